#include "paint/image_loader.h"

#include <climits>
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

namespace brix {

namespace {

void stbFree(void* block) { stbi_image_free(block); }

uint8_t* stbLoad(const uint8_t* bytes, int length, int* width, int* height, int* channels, int requested)
{
    return stbi_load_from_memory(bytes, length, width, height, channels, requested);
}

int stbInfo(const uint8_t* bytes, int length, int* width, int* height, int* channels)
{
    return stbi_info_from_memory(bytes, length, width, height, channels);
}

// Whether a premultiplied ARGB bitmap of this size fits under the cap.
bool fitsBitmapCap(int width, int height)
{
    return width > 0 && height > 0 && uint64_t(width) * uint64_t(height) * 4 <= kMaxBitmapBytes;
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
            p[0] = uint8_t(p[2] * a / 255);
            p[1] = uint8_t(p[1] * a / 255);
            p[2] = uint8_t(r * a / 255);
        }
    }
    std::memcpy(bitmap.data(), block, count * 4);
    loader.freeBlock(block);
    return bitmap;
}

} // namespace brix
