// Repeaters draw the content before them several times, each copy with its
// own transform and opacity. The copies are built once; copies beyond the
// current count are kept but invisible.
#pragma once

#include "render/content_item.h"

namespace brix {

class RepeaterItem final : public ContentGroupItem {
public:
    static constexpr int32_t kMaxCopies = 10000;

    explicit RepeaterItem(const RepeaterModel* source) : ContentGroupItem(nullptr), repeaterModel(source) {}

    void update(FrameTime frame, const Matrix& parentMatrix, float alpha, LayerDirty dirty) override;
    void renderList(std::vector<Drawable*>& list, const Rect* cull) override;

    // children holds the copies, copy 0 first.
    int32_t copyCount() const { return int32_t(children.size()); }

    const RepeaterModel* repeaterModel;
    bool hidden = false;

private:
    // Each copy's own matrix and opacity factor: worked out at every frame
    // when the repeater's properties animate, once when they do not.
    struct CopyPlacement {
        Matrix matrix;
        float alpha;
    };
    std::vector<CopyPlacement> mPlacements;
};

// Builds a repeater and its copies, spending the budget; null when the arena
// cannot allocate it.
RepeaterItem* buildRepeater(const RepeaterModel& model, ContentBudget& budget, Arena& arena);

} // namespace brix
