// A layer's masks: outlines in the layer's coordinates, rasterised and
// combined by mode into one coverage set that clips everything the layer
// draws.
#pragma once

#include <cstdint>

#include "base/list.h"
#include "model/model.h"
#include "raster/rasteriser.h"
#include "raster/span_runs.h"
#include "render/layer_dirty.h"
#include "vector/geometry.h"
#include "vector/matrix.h"
#include "vector/path.h"

namespace brix {

class MaskItem {
public:
    explicit MaskItem(const MaskModel* model) : mModel(model) {}

    void update(FrameTime frame, const Matrix& layerMatrix, LayerDirty dirty);
    // Rasterises the outline when it changed since the last time.
    void preprocess(const Rect& clip);

    const MaskModel* model() const { return mModel; }
    float opacity() const { return mOpacity; }
    SpanRuns spans() const { return mRasteriser.result(); }

private:
    const MaskModel* mModel;
    Path mLocalPath; // layer coordinates
    Path mFinalPath; // mapped by the layer matrix
    Rasteriser mRasteriser;
    float mOpacity = 0;
    float mExpansion = 0;
    bool mNeedsRaster = false;
};

// Cost of a mask against the tree's mask budget: the points of its largest
// outline, at least 1. Masks are rasterised and combined on every change, and
// precompositions repeat them per instance, so a tree holds a bounded amount.
int32_t maskCost(const MaskModel& model);

class LayerMask {
public:
    // Builds one item per mask of the layer while the budget lasts; masks
    // beyond it are left out.
    LayerMask(const LayerModel& layer, int32_t& maskBudget);

    void update(FrameTime frame, const Matrix& layerMatrix, float layerAlpha, LayerDirty dirty);
    void preprocess(const Rect& clip);
    // The masks combined by mode; `clipBox` stands for "everything" where a
    // mode or an inversion needs it. Cached until the next update that
    // reaches the masks.
    SpanRuns combinedSpans(const Rect& clipBox);

    uint32_t count() const { return mMasks.size(); }

private:
    List<MaskItem> mMasks;
    SpanRuns mCombined;
    bool mIsStatic = true;
    bool mDirty = true;
};

} // namespace brix
