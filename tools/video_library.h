// The video writers live in a library of their own (built from tools/video/)
// that the command opens only when it writes a video.
#pragma once

#include <cstdint>

#include "animation_writers.h"

namespace brixtool {

// The library's one entry point. The writer it returns must be deleted while
// the library is still open (its code is there).
using OpenVideoWriter = AnimationWriter* (*)(const char* path, uint32_t width, uint32_t height,
                                             const VideoOptions* options);

constexpr const char kVideoLibraryFile[] = "libbrix_video.so";

} // namespace brixtool
