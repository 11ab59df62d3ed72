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

// An image file kept as its bytes until first drawn, then decoded once:
// decoding is most of what loading a document with pictures costs, and many
// pictures show late or never. Not for concurrent use: an animation, which
// owns its images, renders on one thread at a time.
class DeferredImage {
public:
    DeferredImage() = default;
    DeferredImage(const DeferredImage&) = delete;
    DeferredImage& operator=(const DeferredImage&) = delete;
    ~DeferredImage();

    // Keeps a copy of the file, replacing what was held; false (and
    // nothing held) when memory is short.
    bool hold(const uint8_t* bytes, size_t length);
    // Whether there is an image to draw, decoded or not yet.
    bool held() const { return mBytes != nullptr || mBitmap.valid(); }
    bool decoded() const { return mBitmap.valid(); }
    // Decodes at the first call and lets the file go; a null bitmap when the
    // file does not decode (and from then on).
    const Bitmap& bitmap() const;

private:
    void release() const;

    mutable uint8_t* mBytes = nullptr;
    mutable size_t mLength = 0;
    mutable Bitmap mBitmap;
};

} // namespace brix
