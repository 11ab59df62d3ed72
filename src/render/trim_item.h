// Trim items cut the outlines before them in their group down to a segment
// of their length, frame by frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/content_item.h"
#include "vector/path_measure.h"

namespace brix {

// A segment of an outline's length as fractions; start > end wraps past
// the end.
struct TrimSegment {
    float start = 0, end = 0;
};

TrimSegment segmentAt(const TrimModel& model, FrameTime frame);

class TrimItem final : public ModifierItem {
public:
    explicit TrimItem(const TrimModel* source) : model(source) {}

    void update(FrameTime frame, const Matrix& matrix, float alpha, LayerDirty dirty) override;
    // Cuts the linked outlines' finalPath for this frame.
    void apply() override;

    const TrimModel* model;
    float start = 0, end = 0;
    FrameTime frame = -1;
    bool changed = false;
    PathMeasure measure;

private:
    void applyIndividually();
};

} // namespace brix
