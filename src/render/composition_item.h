// The root of the render tree: evaluates a composition at a frame, fitted
// into the caller's viewport, and draws it into a surface.
#pragma once

#include <cstdint>

#include "base/arena.h"
#include "model/model.h"
#include "paint/bitmap.h"
#include "paint/surface.h"
#include "render/layer_item.h"
#include "vector/geometry.h"
#include "vector/matrix.h"

namespace brix {

class CompositionItem {
public:
    explicit CompositionItem(RefPtr<CompositionModel> model);
    ~CompositionItem();
    CompositionItem(const CompositionItem&) = delete;
    CompositionItem& operator=(const CompositionItem&) = delete;

    // Evaluates the tree at frame for the viewport. Returns false, evaluating
    // nothing, when the frame, viewport and keepAspect equal the last update's.
    bool update(int32_t frame, Size viewport, bool keepAspect);

    // Clears the surface's whole buffer and draws the last update into it.
    void render(const Surface& surface);

    const CompositionModel& model() const { return *mModel; }
    bool hasFrame() const { return mHasFrame; }
    int32_t currentFrame() const { return mCurrentFrame; }
    Size viewport() const { return mViewport; }
    bool keepAspect() const { return mKeepAspect; }
    // Maps composition coordinates into the viewport.
    const Matrix& fitMatrix() const { return mFitMatrix; }
    // False when the composition cannot be fitted (a zero size on both sides,
    // or a scale that overflows); such a frame draws nothing.
    bool fits() const { return mFits; }
    // The item of the model's root layer; null when it could not be built.
    LayerItem* rootLayer() const { return mRootLayer; }
    // The offscreen bitmaps frames are drawn through.
    const OffscreenPool& offscreens() const { return mPool; }
    // What the build's budgets and nesting limit left out of the tree.
    bool leftLayersOut() const { return mLeftLayersOut; }
    bool leftMasksOut() const { return mLeftMasksOut; }
    bool leftContentOut() const { return mContentBudget.leftItemsOut; }

private:
    // Declared before the arena: the items die first, then the model they
    // point into.
    RefPtr<CompositionModel> mModel;
    Arena mArena{2048};
    ContentBudget mContentBudget;
    LayerItem* mRootLayer = nullptr;
    OffscreenPool mPool;
    Bitmap mTarget;
    bool mHasFrame = false; // no update has run yet
    int32_t mCurrentFrame = 0;
    Size mViewport;
    bool mKeepAspect = true;
    bool mFits = false;
    bool mLeftLayersOut = false;
    bool mLeftMasksOut = false;
    Matrix mFitMatrix;
};

} // namespace brix
