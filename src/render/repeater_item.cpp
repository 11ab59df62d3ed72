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

// Points every group of `copy` to the group of `first` holding the same
// animated transform, so that the copy reads the transform evaluated for the
// first copy. Groups are paired by position and only where the models agree:
// a copy the budget cut short pairs only what it has.
void linkTwins(ContentGroupItem& copy, const ContentGroupItem& first)
{
    if (copy.children.size() != first.children.size()) return;
    for (size_t i = 0; i < copy.children.size(); ++i) {
        ContentItem* item = copy.children[i];
        const ContentItem* twin = first.children[i];
        if (item->contentType() != ContentType::Group || twin->contentType() != ContentType::Group) continue;
        auto* group = static_cast<ContentGroupItem*>(item);
        const auto* twinGroup = static_cast<const ContentGroupItem*>(twin);
        if (group->model != twinGroup->model) continue;
        const TransformModel* t = group->model ? group->model->transform : nullptr;
        if (t && !t->isStatic && t->data && !t->data->scripted()) group->twin = twinGroup;
        linkTwins(*group, *twinGroup);
    }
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
        if (!repeater->children.empty()) linkTwins(*copy, *static_cast<ContentGroupItem*>(repeater->children[0]));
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
    // A repeater whose properties do not animate places its copies once.
    if (!m.isStatic || mPlacements.size() != children.size()) {
        mPlacements.resize(children.size());
        const float offset = m.offset.value(f);
        const float startOpacity = m.startOpacity.value(f) / 100.0f;
        const float endOpacity = m.endOpacity.value(f) / 100.0f;
        for (size_t i = 0; i < children.size(); ++i) {
            const float copyAlpha = (float(i) / copies) * (endOpacity - startOpacity) + startOpacity;
            mPlacements[i] = {m.copyMatrixAt(f, float(i) + offset), copyAlpha};
        }
    }
    for (size_t i = 0; i < children.size(); ++i) {
        const CopyPlacement& copy = mPlacements[i];
        const float copyAlpha = double(i) < k ? copy.alpha * alpha : 0.0f;
        children[i]->update(f, Matrix::multiply(copy.matrix, parentMatrix), copyAlpha, d);
    }
}

void RepeaterItem::renderList(std::vector<Drawable*>& list, const Rect* cull)
{
    if (hidden) return;
    ContentGroupItem::renderList(list, cull);
}

} // namespace brix
