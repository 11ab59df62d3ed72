// Animated outputs: frames go in one by one and the file appears, complete,
// only when finish succeeds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image.h"
#include "palette.h"

namespace brixtool {

class AnimationWriter {
public:
    virtual ~AnimationWriter() = default;
    // Adds a frame shown from startMs until the next frame's start.
    virtual bool add(const Picture& picture, uint32_t startMs, std::string* error) = 0;
    // Ends the animation at endMs and writes the file.
    virtual bool finish(uint32_t endMs, std::string* error) = 0;
};

struct WebpOptions {
    int quality = -1; // 0..100 for lossy (mixed with lossless frame by frame), -1 for lossless
};

// The largest side a WebP can have.
constexpr uint32_t kMaxWebpSide = 16383;

// An animated WebP with alpha, looping forever.
std::unique_ptr<AnimationWriter> makeWebpWriter(const std::string& path, uint32_t width, uint32_t height,
                                                WebpOptions options);

struct GifOptions {
    Dither dither = Dither::FloydSteinberg;
    Palette globalPalette; // empty: a palette per frame
};

// An animated GIF, looping forever. Only the rectangle of pixels that change
// is written, unchanged pixels stay exactly as they were, and delays are
// whole centiseconds of at least 2 with the rounding carried over.
std::unique_ptr<AnimationWriter> makeGifWriter(const std::string& path, uint32_t width, uint32_t height,
                                               GifOptions options);

// Counts the colours a GIF of the picture shows, for a palette of the whole
// animation built from some of its frames.
void addGifColours(ColourHistogram& histogram, const Picture& picture);

// The picture as GIF sees it: 0 where transparent, else 0xFF000000 | RGB.
// Alpha is compared with an ordered threshold so that half-transparent
// content keeps half of its pixels instead of vanishing.
std::vector<uint32_t> gifCoverage(const Picture& picture);

// An animated PNG, looping forever; delays in milliseconds.
std::unique_ptr<AnimationWriter> makeApngWriter(const std::string& path, uint32_t width, uint32_t height);

struct VideoOptions {
    bool webm = false; // VP9 with alpha in WebM; otherwise H.264 in MP4 (opaque)
    double fps = 30;   // constant frame rate
};

// A video at a constant frame rate; width and height must be even. Null, with
// *error saying why, when the video library cannot be opened.
std::unique_ptr<AnimationWriter> makeVideoWriter(const std::string& path, uint32_t width, uint32_t height,
                                                 VideoOptions options, std::string* error);

} // namespace brixtool
