/*
 * Runs a load's parse and build steps, filling one report with either the refusal reason or every
 * render-tree budget the build exhausted; the animation is freed on return.
 */
#include "module/load_diagnosis.h"

#include <memory>
#include <new>
#include <utility>

#include "module/animation.h"
#include "parser/document_parser.h"

namespace brix {

LoadReport diagnoseLoad(const void* bytes, size_t length, const char* animationId)
{
    LoadReport report;
    if (!bytes || length == 0) {
        report.refuse("no input");
        return report;
    }
    // The report is handed to the parser too, so its findings land in the same report.
    RefPtr<CompositionModel> model = parseBytes(bytes, length, animationId, &report);
    if (!model) {
        report.refuse("not a Lottie document");
        return report;
    }
    // The render tree's budgets are spent when the animation is built.
    const std::unique_ptr<Animation> animation(new (std::nothrow) Animation(std::move(model)));
    if (!animation) {
        report.refuse("out of memory");
        return report;
    }
    const CompositionItem& tree = animation->renderer();
    // Each budget is checked separately, so one load can report several limits.
    if (tree.leftLayersOut()) report.hit(LoadLimit::LayerBudget);
    if (tree.leftMasksOut()) report.hit(LoadLimit::MaskBudget);
    if (tree.leftContentOut()) report.hit(LoadLimit::ContentBudget);
    return report;
}

} // namespace brix
