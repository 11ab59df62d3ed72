// The animation behind a handle: frame mapping and the render guard around
// one render tree.
#pragma once

#include <cstdint>
#include <utility>

#include "module/render_guard.h"
#include "paint/surface.h"
#include "render/composition_item.h"

namespace brix {

class Animation {
public:
    explicit Animation(RefPtr<CompositionModel> model);
    Animation(const Animation&) = delete;
    Animation& operator=(const Animation&) = delete;

    // Draws frameNumber (0 is the first frame) into the surface. Returns at
    // once, drawing nothing, while another render of this animation runs.
    void render(uint32_t frameNumber, const Surface& surface, bool keepAspect);

    // The composition frame for a caller's frame number: counted from the
    // first frame, clamped to the last. Never wraps.
    int32_t compositionFrame(uint32_t frameNumber) const;

    // 0xFFFFFFFF when the range is wider than 32 bits can count.
    uint32_t totalFrames() const;

    const CompositionModel& model() const { return *mModel; }
    const CompositionItem& renderer() const { return mRenderer; }

private:
    const CompositionModel* mModel; // kept alive by the renderer
    CompositionItem mRenderer;
    RenderGuard mGuard;
};

// What load returns to the host: sole owner of one animation.
struct AnimationHandle {
    explicit AnimationHandle(RefPtr<CompositionModel> model) : animation(std::move(model)) {}
    Animation animation;
};

} // namespace brix
