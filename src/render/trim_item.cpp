/*
 * Cuts the linked outlines' finalPath each frame to the stretch a trim keeps. segmentAt turns
 * start, end and offset into fractions, update stores them and flags a change only when they move,
 * and apply cuts every outline by the same fractions or all outlines as one run, marking each one
 * it touched pathChanged.
 */
#include "render/trim_item.h"

#include <algorithm>
#include <cmath>

namespace brix {
namespace {

constexpr float kEpsilon = 1e-6f;

} // namespace

TrimSegment segmentAt(const TrimModel& model, FrameTime f)
{
    float s = model.start.value(f) / 100.0f;
    float e = model.end.value(f) / 100.0f;
    // The offset is in degrees; a full turn shifts the segment by the whole length.
    const float o = std::fmod(model.offset.value(f), 360.0f);
    const float diff = std::fabs(s - e);
    if (diff < kEpsilon) return {0, 0};
    if (std::fabs(diff - 1) < kEpsilon) return {0, 1};
    const float turn = o / 360.0f;
    s += turn;
    e += turn;
    // After the shift one end may pass 1 (or 0), and the segment then wraps and comes back with
    // start > end: start 0.2, end 0.9 and offset 72 give turn 0.2, ends 0.4 and 1.1, and the
    // result {0.4, 0.1}.
    if (turn > 0) {
        if (s <= 1 && e <= 1) return {std::min(s, e), std::max(s, e)};
        if (s > 1 && e > 1) return {std::min(s - 1, e - 1), std::max(s - 1, e - 1)};
        if (s <= 1) return {std::max(s, e - 1), std::min(s, e - 1)};
        return {std::max(e, s - 1), std::min(e, s - 1)};
    }
    if (s >= 0 && e >= 0) return {std::min(s, e), std::max(s, e)};
    if (s < 0 && e < 0) return {std::min(s + 1, e + 1), std::max(s + 1, e + 1)};
    if (s >= 0) return {std::max(s, e + 1), std::min(s, e + 1)};
    return {std::max(e, s + 1), std::min(e, s + 1)};
}

void TrimItem::update(FrameTime f, const Matrix&, float, LayerDirty)
{
    changed = false;
    // Reset on every call so that apply sees a change only at the frame it happened; a repeated
    // frame keeps the stored segment.
    if (f == frame) return;
    const TrimSegment segment = segmentAt(*model, f);
    frame = f;
    if (std::fabs(segment.start - start) < kEpsilon && std::fabs(segment.end - end) < kEpsilon) return;
    start = segment.start;
    end = segment.end;
    changed = true;
}

void TrimItem::apply()
{
    if (!changed && !anyShapeChanged()) return;

    const float span = std::fabs(start - end);
    if (span < kEpsilon) {
        for (size_t i = 0; i < mShapeCount; ++i) {
            mShapes[i]->finalPath = Path();
            mShapes[i]->pathChanged = true;
        }
    } else if (std::fabs(span - 1) < kEpsilon) {
        // The whole length is kept, so finalPath stays as it is but is still marked for the paints
        // to gather again.
        for (size_t i = 0; i < mShapeCount; ++i) mShapes[i]->pathChanged = true;
    } else if (model->trimType == TrimType::Simultaneous) {
        measure.start = start;
        measure.end = end;
        for (size_t i = 0; i < mShapeCount; ++i) {
            mShapes[i]->finalPath = measure.trim(mShapes[i]->finalPath);
            mShapes[i]->pathChanged = true;
        }
    } else {
        applyIndividually();
    }
}

// The outlines are cut as one run in linking order.
void TrimItem::applyIndividually()
{
    float total = 0;
    for (size_t i = 0; i < mShapeCount; ++i) total += mShapes[i]->finalPath.length();
    const float s = total * start, e = total * end;
    // Also false for NaN; the outlines are then left as they are.
    if (!(e > s)) return;

    float offset = 0;
    for (size_t i = 0; i < mShapeCount; ++i) {
        PathItem& shape = *mShapes[i];
        const float length = shape.finalPath.length();
        const float from = offset;
        if (from > e) {
            shape.finalPath = Path();
            shape.pathChanged = true;
            continue;
        }
        offset = from + length;
        if (s <= from && e >= offset) continue; // wholly inside
        if (s > offset) {
            shape.finalPath = Path();
        } else {
            // Fractions of this outline's own length: with lengths 100 and 50 and the segment 0.5
            // to 0.9, s is 75 and e is 135, so the first is cut from 0.75 to 1 and the second from
            // 0 to 0.7.
            measure.start = std::max(s - from, 0.0f) / length;
            measure.end = (e > offset ? length : e - from) / length;
            shape.finalPath = measure.trim(shape.finalPath);
        }
        shape.pathChanged = true;
    }
}

} // namespace brix
