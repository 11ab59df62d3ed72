// Animated outputs: frames go in one by one and the file appears, complete,
// only when finish succeeds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "image.h"

namespace brixtool {

class AnimationWriter {
public:
    virtual ~AnimationWriter() = default;
    // Adds a frame shown from startMs until the next frame's start.
    virtual bool add(const Picture& picture, uint32_t startMs, std::string* error) = 0;
    // Ends the animation at endMs and writes the file.
    virtual bool finish(uint32_t endMs, std::string* error) = 0;
};

// An animated WebP with alpha, looping forever.
std::unique_ptr<AnimationWriter> makeWebpWriter(const std::string& path, uint32_t width, uint32_t height);

// An animated GIF, looping forever, with a palette per frame and 1-bit
// transparency (pixels under half opacity become transparent).
std::unique_ptr<AnimationWriter> makeGifWriter(const std::string& path, uint32_t width, uint32_t height);

// Numbered PNGs in a directory.
std::unique_ptr<AnimationWriter> makePngSequenceWriter(const std::string& directory, uint32_t frameCount);

} // namespace brixtool
