#include "render/repeater_item.h"

#include <cmath>

namespace brix {
namespace {

// Number of copies to build for the largest copy count of the document.
int32_t copiesFor(float maxCopies)
{
    if (!std::isfinite(maxCopies) || maxCopies <= 0) return 0;
    if (maxCopies > float(RepeaterItem::kMaxCopies)) return RepeaterItem::kMaxCopies;
    return int32_t(maxCopies); // 0 below 1
}

} // namespace

RepeaterItem* buildRepeater(const RepeaterModel& model, ContentBudget& budget, Arena& arena)
{
    RepeaterItem* repeater = arena.make<RepeaterItem>(&model);
    if (!repeater) return nullptr;
    const int32_t n = copiesFor(model.maxCopies);
    const GroupModel* content = model.content;
    for (int32_t i = 0; i < n && budget.units > 0; ++i) {
        budget.units -= 1;
        ContentGroupItem* copy = arena.make<ContentGroupItem>(content);
        if (!copy) break;
        if (content) buildContent(*copy, content->items.data(), content->items.size(), budget, arena);
        repeater->children.push_back(copy);
    }
    if (int32_t(repeater->children.size()) < n || model.maxCopies > float(RepeaterItem::kMaxCopies))
        budget.leftItemsOut = true;
    return repeater;
}

void RepeaterItem::update(FrameTime f, const Matrix& parentMatrix, float alpha, LayerDirty dirty)
{
    const RepeaterModel& m = *repeaterModel;
    const float copies = m.copies.value(f);
    // The count may be anything a document holds; only its sign and whether
    // it is zero matter for the comparisons below.
    const double k = std::trunc(double(copies));
    if (k == 0 || std::isnan(copies)) {
        hidden = true;
        return;
    }
    hidden = false;
    LayerDirty d = dirty;
    if (!m.isStatic) d |= LayerDirty::MatrixChanged;
    d |= LayerDirty::AlphaChanged;
    const float offset = m.offset.value(f);
    const float startOpacity = m.startOpacity.value(f) / 100.0f;
    const float endOpacity = m.endOpacity.value(f) / 100.0f;
    for (size_t i = 0; i < children.size(); ++i) {
        const float copyAlpha =
            double(i) < k ? ((float(i) / copies) * (endOpacity - startOpacity) + startOpacity) * alpha : 0.0f;
        const Matrix copyMatrix = Matrix::multiply(m.copyMatrixAt(f, float(i) + offset), parentMatrix);
        children[i]->update(f, copyMatrix, copyAlpha, d);
    }
}

void RepeaterItem::renderList(std::vector<Drawable*>& list)
{
    if (hidden) return;
    ContentGroupItem::renderList(list);
}

} // namespace brix
