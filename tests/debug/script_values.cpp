// Prints every script value of documents at every frame, exactly (floats in
// hexadecimal), so that two builds of the script engine can be compared with
// diff: a change meant only to make scripts faster must print the same text.
//
//   brix_script_values FILE...
//
// Per document, loaded twice: its name, then per frame and script (in
// document order on the first load, in reverse on the second, since scripts
// reading scripts may depend on the order; the engine's frame budget started
// at each frame) the value, "keyframes" when the script left the keyframed
// value, or "unbound" for a script that never compiled; then the engine's
// report.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "expression/expression_engine.h"
#include "model/model.h"
#include "parser/document_parser.h"

namespace brix {
namespace {

const ExpressionBinding* bindingOf(const PropertyScript& s)
{
    switch (s.kind) {
    case PropertyKind::Scalar: return static_cast<const AnimatedFloat*>(s.property)->expression;
    case PropertyKind::Point: return static_cast<const AnimatedPoint*>(s.property)->expression;
    case PropertyKind::Color: return static_cast<const AnimatedColor*>(s.property)->expression;
    case PropertyKind::Path: return static_cast<const AnimatedPath*>(s.property)->expression;
    case PropertyKind::Position: return static_cast<const AnimatedPosition*>(s.property)->expression;
    }
    return nullptr;
}

void printValue(const PropertyScript& s, const ExpressionBinding& b, FrameTime frame)
{
    if (s.kind == PropertyKind::Path) {
        const BezierPathValue* path = evaluatePathExpression(b, frame);
        if (!path) {
            std::printf(" keyframes\n");
            return;
        }
        std::printf(" closed=%d", path->closed ? 1 : 0);
        for (const PointF& p : path->points) std::printf(" %a,%a", p.x, p.y);
        std::printf("\n");
        return;
    }
    float v[4] = {};
    const uint32_t n = s.kind == PropertyKind::Scalar ? 1 : s.kind == PropertyKind::Color ? 3 : 2;
    if (!evaluateExpression(b, frame, v, n)) {
        std::printf(" keyframes\n");
        return;
    }
    for (uint32_t i = 0; i < n; ++i) std::printf(" %a", v[i]);
    std::printf("\n");
}

bool dump(const char* file, bool reverse)
{
    std::FILE* f = std::fopen(file, "rb");
    if (!f) return false;
    std::vector<char> bytes;
    char chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    char* copy = copyForParse(bytes.data(), bytes.size());
    if (!copy) return false;
    RefPtr<CompositionModel> comp = parseFront(copy, bytes.size(), nullptr, nullptr, TextPadding::Present);
    std::free(copy);
    if (!comp) return false;
    std::printf("document %s%s: %u scripts\n", file, reverse ? " (reverse order)" : "", comp->scripts.size());
    for (int32_t frame = comp->startFrame; frame < comp->endFrame; ++frame) {
        beginExpressionFrame(comp->expressions.get());
        for (uint32_t k = 0; k < comp->scripts.size(); ++k) {
            const uint32_t i = reverse ? comp->scripts.size() - 1 - k : k;
            const PropertyScript& s = *comp->scripts[i];
            const ExpressionBinding* b = bindingOf(s);
            std::printf("%d %u", frame, i);
            if (!b) std::printf(" unbound\n");
            else printValue(s, *b, static_cast<FrameTime>(frame));
        }
    }
    const ExpressionReport r = expressionReport(comp->expressions.get());
    std::printf("report: %u scripts, %u not compiled, %u failed; %s\n", r.scripts, r.compileFailures, r.runFailures,
                r.firstError);
    return true;
}

} // namespace
} // namespace brix

int main(int argc, char** argv)
{
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        if (!brix::dump(argv[i], false) || !brix::dump(argv[i], true)) {
            std::fprintf(stderr, "brix_script_values: cannot load %s\n", argv[i]);
            status = 1;
        }
    }
    return status;
}
