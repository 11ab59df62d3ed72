// Drawing many frames on every core: each thread loads its own instance of
// the animation (the module lets different animations render in parallel),
// draws frames taken in turn, and the frames are handed back in order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "image.h"
#include "module_loader.h"

namespace brixtool {

struct FrameJob {
    const Module* module;
    const std::vector<unsigned char>* bytes; // the document every thread loads
    uint32_t width, height;
    uint32_t background; // premultiplied ARGB put under each frame; 0 for none
    unsigned threads;
    std::string animationId; // of an archive; empty for its default
};

// Work done on the drawing thread right after a frame is drawn (encoding).
using FrameWork = std::function<bool(size_t index, Picture& picture, std::string* error)>;
// Called on the calling thread for frames 0, 1, 2... in order.
using FrameSink = std::function<bool(size_t index, const Picture& picture, std::string* error)>;

// Draws frames[i] for every i. Stops at the first failure or interruption
// (then *error says why). Pixels do not depend on the number of threads.
bool drawFrames(const FrameJob& job, const std::vector<uint32_t>& frames, const FrameWork& work, const FrameSink& sink,
                std::string* error);

// The number of threads to use by default: the machine's cores.
unsigned defaultThreads();

} // namespace brixtool
