#include "paint/image_loader.h"

#include <climits>
#include <cstdlib>
#include <cstring>

// The decoder is built here only, for the two formats documents embed.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_NO_FAILURE_STRINGS
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb_image.h>
#pragma GCC diagnostic pop

#include <webp/decode.h>

namespace brix {

namespace {

// "RIFF", a size, "WEBP".
bool isWebp(const uint8_t* bytes, int length)
{
    return length >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WEBP", 4) == 0;
}

int webpInfo(const uint8_t* bytes, int length, int* width, int* height, int* channels)
{
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(bytes, size_t(length), &features) != VP8_STATUS_OK) return 0;
    *width = features.width;
    *height = features.height;
    *channels = features.has_alpha ? 4 : 3;
    return 1;
}

// WebP pixels decoded into a block the PNG and JPEG decoder's allocator
// made, so that one free releases either.
uint8_t* webpLoad(const uint8_t* bytes, int length, int* width, int* height, int* channels)
{
    int w = 0, h = 0;
    if (!webpInfo(bytes, length, &w, &h, channels) || w <= 0 || h <= 0) return nullptr;
    const uint64_t size = uint64_t(w) * uint64_t(h) * 4;
    if (size > kMaxBitmapBytes) return nullptr;
    auto* block = static_cast<uint8_t*>(STBI_MALLOC(size_t(size)));
    if (!block) return nullptr;
    if (!WebPDecodeRGBAInto(bytes, size_t(length), block, size_t(size), w * 4)) {
        STBI_FREE(block);
        return nullptr;
    }
    *width = w;
    *height = h;
    return block;
}

void stbFree(void* block) { stbi_image_free(block); }

uint8_t* stbLoad(const uint8_t* bytes, int length, int* width, int* height, int* channels, int requested)
{
    if (isWebp(bytes, length)) return requested == 4 ? webpLoad(bytes, length, width, height, channels) : nullptr;
    return stbi_load_from_memory(bytes, length, width, height, channels, requested);
}

int stbInfo(const uint8_t* bytes, int length, int* width, int* height, int* channels)
{
    if (isWebp(bytes, length)) return webpInfo(bytes, length, width, height, channels);
    return stbi_info_from_memory(bytes, length, width, height, channels);
}

// Whether a premultiplied ARGB bitmap of this size fits under the cap.
bool fitsBitmapCap(int width, int height)
{
    return width > 0 && height > 0 && uint64_t(width) * uint64_t(height) * 4 <= kMaxBitmapBytes;
}

uint32_t bigEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Whether every chunk of a PNG fits in the data. The decoder grows its buffer
// to a chunk's stated length before reading it, so a few bytes claiming a
// 1 GiB chunk would allocate that much; such data cannot decode anyway.
// Anything that is not a PNG passes.
bool pngChunksFit(const uint8_t* bytes, size_t length)
{
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (length < 8 || std::memcmp(bytes, kSignature, 8) != 0) return true;
    size_t at = 8;
    while (length - at >= 12) {
        const uint64_t chunk = uint64_t(bigEndian32(bytes + at)) + 12; // length, type and CRC
        if (chunk > length - at) return false;
        if (std::memcmp(bytes + at + 4, "IEND", 4) == 0) return true;
        at += size_t(chunk);
    }
    return true;
}

} // namespace

ImageLoader& imageLoader()
{
    thread_local ImageLoader loader{stbFree, stbLoad, stbInfo};
    return loader;
}

Bitmap loadImageData(const uint8_t* bytes, size_t length)
{
    const ImageLoader& loader = imageLoader();
    if (!loader.loadFromMemory || !loader.freeBlock) return Bitmap();
    if (!bytes || length == 0 || length > size_t(INT_MAX)) return Bitmap();
    const int byteCount = int(length);

    // The header decides whether decoding may start at all: a few bytes can
    // claim a size whose decoding would take gigabytes.
    if (!pngChunksFit(bytes, length)) return Bitmap();
    if (loader.info) {
        int w = 0, h = 0, channels = 0;
        if (!loader.info(bytes, byteCount, &w, &h, &channels) || !fitsBitmapCap(w, h)) return Bitmap();
    }

    int width = 0, height = 0, channels = 0;
    uint8_t* block = loader.loadFromMemory(bytes, byteCount, &width, &height, &channels, 4);
    if (!block) return Bitmap();
    if (!fitsBitmapCap(width, height)) {
        loader.freeBlock(block);
        return Bitmap();
    }

    Bitmap bitmap = Bitmap::allocate(uint32_t(width), uint32_t(height), BitmapFormat::ARGB32Premultiplied);
    if (!bitmap.data() || bitmap.width() != uint32_t(width) || bitmap.height() != uint32_t(height) ||
        bitmap.stride() != uint32_t(width) * 4) {
        loader.freeBlock(block);
        return Bitmap();
    }

    // RGBA bytes become premultiplied BGRA bytes, the in-memory order of an
    // ARGB word. Every pixel is premultiplied, whatever the file's channel
    // count: grey-with-alpha and colour-keyed images carry alpha too, and for
    // opaque pixels premultiplying changes nothing.
    const size_t count = size_t(width) * size_t(height);
    uint8_t* p = block;
    for (size_t i = 0; i < count; ++i, p += 4) {
        const uint32_t a = p[3];
        const uint8_t r = p[0];
        if (a == 255) {
            p[0] = p[2];
            p[2] = r;
        } else {
            // x × 0x8081 >> 23 is x / 255 truncated for every x up to
            // 255 × 255, without a division per channel.
            p[0] = uint8_t((p[2] * a * 0x8081u) >> 23);
            p[1] = uint8_t((p[1] * a * 0x8081u) >> 23);
            p[2] = uint8_t((r * a * 0x8081u) >> 23);
        }
    }
    std::memcpy(bitmap.data(), block, count * 4);
    loader.freeBlock(block);
    return bitmap;
}

DeferredImage::~DeferredImage() { release(); }

void DeferredImage::release() const
{
    std::free(mBytes);
    mBytes = nullptr;
    mLength = 0;
}

bool DeferredImage::hold(const uint8_t* bytes, size_t length)
{
    release();
    mBitmap = Bitmap();
    if (!bytes || length == 0) return false;
    mBytes = static_cast<uint8_t*>(std::malloc(length));
    if (!mBytes) return false;
    std::memcpy(mBytes, bytes, length);
    mLength = length;
    return true;
}

const Bitmap& DeferredImage::bitmap() const
{
    if (mBytes) {
        mBitmap = loadImageData(mBytes, mLength);
        release();
    }
    return mBitmap;
}

} // namespace brix
