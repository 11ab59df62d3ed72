// Decoding of embedded PNG, JPEG and WebP images into premultiplied ARGB bitmaps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "paint/bitmap.h"

namespace brix {

// The decoder's entry points. Blocks returned by loadFromMemory hold width ×
// height pixels of four bytes (red, green, blue, alpha) and are released with
// freeBlock.
struct ImageLoader {
    using FreeFn = void (*)(void* block);
    using LoadFn = uint8_t* (*)(const uint8_t* bytes, int length, int* width, int* height, int* channelsInFile,
                                int requestedChannels);
    // Reads only the header: returns 0 when the data is not a readable image.
    using InfoFn = int (*)(const uint8_t* bytes, int length, int* width, int* height, int* channelsInFile);

    FreeFn freeBlock = nullptr;
    LoadFn loadFromMemory = nullptr;
    InfoFn info = nullptr;
};

// The loader of this thread, set up on first use.
ImageLoader& imageLoader();

// A premultiplied ARGB bitmap of the image, or a null bitmap when the data is
// unreadable, unsupported, empty or larger than a bitmap may be.
Bitmap loadImageData(const uint8_t* bytes, size_t length);

} // namespace brix
