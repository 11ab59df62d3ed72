/*
 * Maps a caller's frame number onto the model's frame range and drives the render tree, with the
 * guard turning away a second concurrent render of the same animation.
 */
#include "module/animation.h"

#include "model/model.h"

namespace brix {

// mModel is declared before mRenderer, so model.get() is read before the reference moves into the
// renderer.
Animation::Animation(RefPtr<CompositionModel> model) : mModel(model.get()), mRenderer(std::move(model)) {}

int32_t Animation::compositionFrame(uint32_t frameNumber) const
{
    const int64_t first = mModel->startFrame;
    const int64_t last = mModel->endFrame;
    // 64-bit sums cannot overflow; with frames 10 to 60, frame 100 gives 110, clamped to 60.
    const int64_t f = first + int64_t(frameNumber);
    if (f > last) return int32_t(last);
    if (f < first) return int32_t(first);
    return int32_t(f);
}

uint32_t Animation::totalFrames() const
{
    // Frames 0 to 59 give 60; an end before the start gives 0.
    const int64_t count = int64_t(mModel->endFrame) - int64_t(mModel->startFrame) + 1;
    if (count <= 0) return 0;
    return count > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(count);
}

void Animation::render(uint32_t frameNumber, const Surface& surface, bool keepAspect)
{
    if (!mGuard.tryEnter()) return;
    mRenderer.update(compositionFrame(frameNumber),
                     Size{int32_t(surface.drawRegionWidth), int32_t(surface.drawRegionHeight)}, keepAspect);
    mRenderer.render(surface);
    mGuard.leave();
}

} // namespace brix
