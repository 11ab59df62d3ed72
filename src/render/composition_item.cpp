#include "render/composition_item.h"

#include <cmath>
#include <utility>

namespace brix {

CompositionItem::CompositionItem(RefPtr<CompositionModel> model)
    : mModel(std::move(model)),
      mViewport{mModel->width, mModel->height}
{
}

bool CompositionItem::update(int32_t frame, Size viewport, bool keepAspect)
{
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
    mFitMatrix = mFits ? m : Matrix();
    return true;
}

void CompositionItem::render(const Surface& surface)
{
    surface.clear();
    // A composition that cannot be fitted leaves the frame transparent.
    if (!mFits) return;
}

} // namespace brix
