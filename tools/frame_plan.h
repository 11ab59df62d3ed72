// Which frames of an animation a command draws, and for how long each shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brixtool {

struct PlannedFrame {
    uint32_t frame;   // frame number, counted from the animation's first frame
    uint32_t startMs; // when it appears, from the start of the output
};

struct FramePlan {
    std::vector<PlannedFrame> frames;
    uint32_t endMs = 0; // when the last frame ends
    double fps = 0;     // output frames per second
};

// Output animations longer than this are refused rather than silently cut.
constexpr size_t kMaxPlannedFrames = 10000;

// Reads "A..B" (inclusive frame numbers).
bool parseFrameRange(const std::string& text, uint32_t* first, uint32_t* last);

// Plans frames first..last of an animation with totalFrames frames at
// animationFps, shown at outputFps (resampled when the two differ).
bool planFrames(uint32_t first, uint32_t last, uint32_t totalFrames, double animationFps, double outputFps,
                FramePlan* plan, std::string* error);

// Frame numbers of count frames spread evenly from the first to the last.
std::vector<uint32_t> evenlySpacedFrames(uint32_t totalFrames, uint32_t count);

} // namespace brixtool
