/*
 * Turns an inclusive frame range and two frame rates into a list of frames to draw, each with its
 * start time, and spreads a given number of frames evenly over an animation. planFrames expects a
 * range already read by parseFrameRange, so that first does not exceed last.
 */
#include "frame_plan.h"

#include <cmath>

#include "options.h"

namespace brixtool {

bool parseFrameRange(const std::string& text, uint32_t* first, uint32_t* last)
{
    // The text splits at the first ".."; each side must parse within the bounds passed and the
    // first may not exceed the last, so "5..5" gives one frame and "7..3" is refused.
    const size_t dots = text.find("..");
    int64_t a = 0, b = 0;
    if (dots == std::string::npos || !parseInteger(text.substr(0, dots), 0, UINT32_MAX, &a) ||
        !parseInteger(text.substr(dots + 2), 0, UINT32_MAX, &b) || a > b)
        return false;
    *first = uint32_t(a);
    *last = uint32_t(b);
    return true;
}

bool planFrames(uint32_t first, uint32_t last, uint32_t totalFrames, double animationFps, double outputFps,
                FramePlan* plan, std::string* error)
{
    if (totalFrames == 0 || last >= totalFrames) {
        *error = "frame range " + std::to_string(first) + ".." + std::to_string(last) + " is outside the animation (" +
                 std::to_string(totalFrames) + " frames: 0.." + std::to_string(totalFrames ? totalFrames - 1 : 0) + ")";
        return false;
    }
    // A missing or invalid animation rate falls back to 30, and a missing output rate shows the
    // frames at the animation's own rate.
    if (!(animationFps > 0) || !std::isfinite(animationFps)) animationFps = 30;
    if (!(outputFps > 0)) outputFps = animationFps;
    // The span of time the range covers, one frame duration per frame.
    const double seconds = double(last - first + 1) / animationFps;
    // For example, frames 0..59 at 30 fps last 2 s; at 15 fps output that makes ceil(30 - 1e-9) =
    // 30 frames, and the 1e-9 stops rounding noise from adding a 31st.
    const double count = std::ceil(seconds * outputFps - 1e-9);
    if (count > double(kMaxPlannedFrames)) {
        *error = "too many frames (" + std::to_string(uint64_t(count)) + "); choose fewer with --frames or --fps";
        return false;
    }
    plan->frames.clear();
    plan->fps = outputFps;
    for (uint32_t i = 0; i < uint32_t(count); ++i) {
        const double t = double(i) / outputFps;
        // Each output time picks the source frame showing then: in the same example, output frame
        // i at i/15 s takes frame floor(2i), so 0, 2, …, 58, starting at 0, 67, 133 ms and so on,
        // and endMs is 2000.
        double f = std::floor(t * animationFps + 1e-9);
        if (f > double(last - first)) f = double(last - first);
        plan->frames.push_back({first + uint32_t(f), uint32_t(std::lround(t * 1000.0))});
    }
    if (plan->frames.empty()) plan->frames.push_back({first, 0});
    plan->endMs = uint32_t(std::lround(seconds * 1000.0));
    // The last frame always lasts at least 1 ms.
    if (plan->endMs <= plan->frames.back().startMs) plan->endMs = plan->frames.back().startMs + 1;
    return true;
}

std::vector<uint32_t> evenlySpacedFrames(uint32_t totalFrames, uint32_t count)
{
    std::vector<uint32_t> frames;
    if (totalFrames == 0 || count == 0) return frames;
    if (count == 1) return {0};
    for (uint32_t i = 0; i < count; ++i)
        frames.push_back(uint32_t(std::lround(double(i) * double(totalFrames - 1) / double(count - 1))));
    return frames;
}

} // namespace brixtool
