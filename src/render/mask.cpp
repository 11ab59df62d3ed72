/*
 * Evaluates mask outlines at a frame, maps and grows them into device pixels, rasterises them
 * lazily and combines their coverage by mode. A LayerMask is driven by update, then by preprocess,
 * which rasterises only outlines marked changed, then by combinedSpans. combinedSpans keeps its
 * result until an update reaches the masks.
 */
#include "render/mask.h"

#include <algorithm>
#include <cmath>

#include "base/saturate.h"
#include "vector/path_boolean.h"

namespace brix {

namespace {

constexpr float kEpsilon = 1e-6f;

} // namespace

int32_t maskCost(const MaskModel& model)
{
    // An outline with no points still costs 1, and counts past INT32_MAX are held there so the
    // budget arithmetic stays in range.
    const uint32_t points = maxPointCount(model.path);
    if (points < 1) return 1;
    return points > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(points);
}

void MaskItem::update(FrameTime frame, const Matrix& layerMatrix, LayerDirty dirty)
{
    if (dirty == LayerDirty::None && mModel->isStatic) return;

    bool rebuilt = false;
    // A static path is evaluated once; one that evaluates empty is evaluated again on each call.
    if (!mModel->path.isStatic || mLocalPath.isEmpty()) {
        pathAt(mModel->path, frame, mLocalPath);
        rebuilt = true;
    }
    mOpacity = mModel->opacity.value(frame) / 100.0f;
    const float expansion = mModel->expansion.value(frame);
    if (expansion != mExpansion) {
        mExpansion = expansion;
        rebuilt = true;
    }
    // Opacity is refreshed on every call, but the outline is remapped and marked for rasterising
    // only when the matrix, the outline or the expansion changed.
    if (!has(dirty, LayerDirty::MatrixChanged) && !rebuilt) return;

    mFinalPath = mLocalPath;
    mFinalPath.transform(layerMatrix);
    if (mExpansion != 0 && std::isfinite(mExpansion)) {
        // Grown in device pixels: the expansion scaled like the outline.
        const PointF o = layerMatrix.map(PointF(0, 0));
        const PointF x = layerMatrix.map(PointF(1, 0)) - o, y = layerMatrix.map(PointF(0, 1)) - o;
        // Square root of the area factor: scaling x by 2 and y by 8 gives 4, so an expansion of 3
        // grows the outline by 12 pixels.
        const float scale = std::sqrt(std::fabs(x.x * y.y - x.y * y.x));
        Path grown;
        // Over the vertex budget the outline stays as it is.
        if (offsetPath({&mFinalPath, nullptr}, mExpansion * scale, JoinStyle::Round, 4.0f, grown)) mFinalPath = grown;
    }
    mNeedsRaster = true;
}

void MaskItem::preprocess(const Rect& clip)
{
    if (!mNeedsRaster) return;
    // The rasteriser takes its path over; the mask keeps its own reference.
    mRasteriser.fill(Path(mFinalPath), FillRule::Winding, clip);
    mNeedsRaster = false;
}

LayerMask::LayerMask(const LayerModel& layer, int32_t& maskBudget)
{
    const LayerExtras* extras = layer.extras.get();
    if (!extras) return;
    const auto& models = extras->masks;
    if (!mMasks.reserve(models.size())) return;
    for (const MaskModel* m : models) {
        const int32_t cost = maskCost(*m);
        // A mask that costs too much is skipped, while later cheaper ones may still fit; the
        // caller's budget shrinks by each mask kept.
        if (maskBudget < cost) continue;
        maskBudget -= cost;
        mMasks.push(MaskItem(m));
        if (!m->isStatic) mIsStatic = false;
    }
}

void LayerMask::update(FrameTime frame, const Matrix& layerMatrix, float, LayerDirty dirty)
{
    if (dirty == LayerDirty::None && mIsStatic) return;
    for (MaskItem& m : mMasks) m.update(frame, layerMatrix, dirty);
    mDirty = true;
}

void LayerMask::preprocess(const Rect& clip)
{
    for (MaskItem& m : mMasks) m.preprocess(clip);
}

SpanRuns LayerMask::combinedSpans(const Rect& clipBox)
{
    if (!mDirty) return mCombined;

    SpanRuns acc;
    // The first combined mask subtracts from or intersects with everything;
    // later ones act on what the masks before them left, even when that is
    // nothing (an empty set must not turn back into everything).
    bool first = true;
    for (const MaskItem& m : mMasks) {
        // Masks of mode None do not count as the first, so the next mask still starts from
        // clipBox.
        if (m.model()->mode == MaskMode::None) continue;
        SpanRuns s = m.spans();
        if (std::fabs(m.opacity() - 1.0f) >= kEpsilon) {
            SpanRuns scaled;
            scaled.clone(s);
            scaled.multiplyCoverage(saturateCast<uint8_t>(255.0 * m.opacity()));
            s = scaled;
        }
        if (m.model()->inverted) s = SpanRuns::rectSubtract(clipBox, s);

        switch (m.model()->mode) {
        case MaskMode::Add: acc = SpanRuns::unite(acc, s); break;
        case MaskMode::Subtract:
            // With an empty clipBox, a first Subtract or Intersect works on the empty accumulator
            // and keeps it empty; Add and Difference on an empty accumulator just take the mask's
            // coverage.
            if (first && !clipBox.empty()) acc = SpanRuns::rectSubtract(clipBox, s);
            else acc = SpanRuns::subtract(acc, s);
            break;
        case MaskMode::Intersect:
            if (first && !clipBox.empty()) acc = SpanRuns::rectIntersect(clipBox, s);
            else acc = SpanRuns::intersect(acc, s);
            break;
        case MaskMode::Difference: acc = SpanRuns::exclusiveOr(acc, s); break;
        default: break;
        }
        first = false;
    }
    mCombined = acc;
    mDirty = false;
    return mCombined;
}

} // namespace brix
