/*
 * Builds the render tree of one composition, refits it to a viewport and frame in update, and
 * paints the last update into a surface in render. Render draws content only after an update has
 * run and the composition fits; otherwise it just clears the buffer.
 */
#include "render/composition_item.h"

#include "expression/expression_engine.h"

#include <cmath>
#include <utility>

#include "paint/painter.h"

namespace brix {

CompositionItem::CompositionItem(RefPtr<CompositionModel> model)
    : mModel(std::move(model)), mViewport{mModel->width, mModel->height}
{
    // Slices the content budget over the model's frame range, so layers shown at different frames
    // are charged to different moments.
    mContentBudget.setFrames(mModel->startFrame, mModel->endFrame);
    BuildContext build{mArena, mContentBudget};
    mRootLayer = LayerItem::create(mModel->rootLayer, 0, build);
    if (mRootLayer) mRootLayer->setOffscreen(false);
    mLeftLayersOut = build.leftLayersOut;
    mLeftMasksOut = build.leftMasksOut;
}

CompositionItem::~CompositionItem()
{
    // Items first: they hold paths, span runs and bitmaps but point into the
    // model without owning it.
    mArena.destroyAll();
}

bool CompositionItem::update(int32_t frame, Size viewport, bool keepAspect)
{
    // Repeated calls with identical arguments skip evaluation entirely, scripts included.
    if (mHasFrame && frame == mCurrentFrame && viewport == mViewport && keepAspect == mKeepAspect) return false;
    mHasFrame = true;
    mCurrentFrame = frame;
    mViewport = viewport;
    mKeepAspect = keepAspect;

    const float viewW = float(viewport.width);
    const float viewH = float(viewport.height);
    const float w = float(mModel->width);
    const float h = float(mModel->height);
    const float sx = viewW / w;
    const float sy = viewH / h;

    Matrix m;
    if (keepAspect) {
        // Keeping the aspect takes the smaller scale and centres the leftover: a 200x100
        // composition in a 400x400 viewport gets s = 2, tx = 0, ty = 100.
        const float s = sx > sy ? sy : sx;
        const float tx = (viewW - w * s) * 0.5f;
        const float ty = (viewH - h * s) * 0.5f;
        // A composition without a size divides by zero above: there is
        // nothing sensible to draw then.
        mFits = std::isfinite(s) && std::isfinite(tx) && std::isfinite(ty);
        m.translate(tx, ty).scale(s, s);
    } else {
        mFits = std::isfinite(sx) && std::isfinite(sy);
        m.scale(sx, sy);
    }
    // An unfit composition keeps the identity matrix, and its tree is not updated.
    mFitMatrix = mFits ? m : Matrix();
    // Scripts evaluate as the tree reads their properties, within one
    // budget per frame.
    beginExpressionFrame(mModel->expressions.get());
    if (mRootLayer && mFits) mRootLayer->update(frame, mFitMatrix, 1.0f);
    return true;
}

void CompositionItem::render(const Surface& surface)
{
    if (!surface.isUsable()) return;
    mTarget.wrap(reinterpret_cast<uint8_t*>(surface.buffer), surface.width, surface.height, surface.bytesPerLine,
                 BitmapFormat::ARGB32Premultiplied);
    const Rect region(int32_t(surface.drawRegionX), int32_t(surface.drawRegionY), int32_t(surface.drawRegionWidth),
                      int32_t(surface.drawRegionHeight));
    const bool draw = mRootLayer && mFits && mHasFrame;
    // Preprocessing and drawing both use the draw region's size placed at the origin, not the
    // whole surface.
    if (draw) mRootLayer->preprocess(Rect(0, 0, region.width(), region.height()));

    Painter painter(mTarget); // clears the whole buffer
    painter.setDrawRegion(region);
    if (draw) {
        RenderContext context(mPool, Rect(0, 0, region.width(), region.height()));
        mRootLayer->render(painter, SpanRuns(), context);
    }
    painter.end();
}

} // namespace brix
