#include "paint/bitmap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace brix {

// Bitmaps stay on the rendering thread: the count need not be atomic.
struct Bitmap::BitmapData : RefCounted<Bitmap::BitmapData, LocalCount> {
    uint8_t* owned = nullptr;
    uint8_t* external = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t stride = 0;
    size_t capacity = 0; // bytes of `owned`
    uint8_t depth = 1;
    BitmapFormat format = BitmapFormat::Invalid;

    ~BitmapData() { std::free(owned); }

    uint8_t* pixels() const { return external ? external : owned; }

    void dropPixels()
    {
        width = height = stride = 0;
        std::free(owned);
        owned = nullptr;
        capacity = 0;
    }

    // Replaces the pixels with a zero-filled store of the given size. Any
    // failure (empty size, over the cap, out of memory) leaves the data
    // without pixels and of size 0.
    // With keepStore, an owned store of at least the new size is reused as
    // it is instead.
    void allocatePixels(uint32_t w, uint32_t h, BitmapFormat f, bool keepStore = false)
    {
        external = nullptr;
        format = f;
        depth = bitmapDepth(f);
        if (w == 0 || h == 0) {
            dropPixels();
            return;
        }
        const uint64_t rowBytes = ((uint64_t(depth) * w + 31) >> 5) * 4;
        // Dividing instead of multiplying: rowBytes × h can exceed 64 bits.
        if (rowBytes > kMaxBitmapBytes || h > kMaxBitmapBytes / rowBytes) {
            dropPixels();
            return;
        }
        const size_t total = size_t(rowBytes * h);
        if (keepStore && owned && capacity >= total) {
            width = w;
            height = h;
            stride = uint32_t(rowBytes);
            return;
        }
        auto* fresh = static_cast<uint8_t*>(std::calloc(total, 1));
        if (!fresh) {
            dropPixels();
            return;
        }
        std::free(owned);
        owned = fresh;
        capacity = total;
        width = w;
        height = h;
        stride = uint32_t(rowBytes);
    }
};

uint8_t bitmapDepth(BitmapFormat format)
{
    switch (format) {
    case BitmapFormat::Alpha8: return 8;
    case BitmapFormat::ARGB32:
    case BitmapFormat::ARGB32Premultiplied: return 32;
    default: return 1;
    }
}

Bitmap::Bitmap() = default;

Bitmap::Bitmap(const Bitmap& other) = default;

Bitmap::Bitmap(Bitmap&& other) noexcept = default;

Bitmap::Bitmap(RefPtr<BitmapData> data) : mData(std::move(data)) {}

Bitmap& Bitmap::operator=(const Bitmap& other) = default;

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept = default;

Bitmap::~Bitmap() = default;

Bitmap Bitmap::allocate(uint32_t width, uint32_t height, BitmapFormat format)
{
    if (width == 0 || height == 0 || format == BitmapFormat::Invalid) return Bitmap();
    RefPtr<BitmapData> data = makeRef<BitmapData>();
    if (!data) return Bitmap();
    data->allocatePixels(width, height, format);
    return Bitmap(std::move(data));
}

void Bitmap::wrap(uint8_t* pixels, uint32_t width, uint32_t height, uint32_t bytesPerLine, BitmapFormat format)
{
    if (!mData) {
        mData = makeRef<BitmapData>();
        if (!mData) return;
    }
    std::free(mData->owned);
    mData->owned = nullptr;
    mData->capacity = 0;
    mData->external = pixels;
    mData->width = width;
    mData->height = height;
    mData->stride = bytesPerLine;
    mData->format = format;
    mData->depth = bitmapDepth(format);
}

void Bitmap::reset(uint32_t width, uint32_t height, BitmapFormat format)
{
    if (!mData) {
        *this = allocate(width, height, format);
        return;
    }
    if (mData->width == width && mData->height == height && mData->format == format) return;
    mData->allocatePixels(width, height, format);
}

void Bitmap::reshape(uint32_t width, uint32_t height, BitmapFormat format)
{
    if (!mData) {
        *this = allocate(width, height, format);
        return;
    }
    if (mData->width == width && mData->height == height && mData->format == format) return;
    mData->allocatePixels(width, height, format, true);
}

uint32_t Bitmap::width() const { return mData ? mData->width : 0; }
uint32_t Bitmap::height() const { return mData ? mData->height : 0; }
uint32_t Bitmap::stride() const { return mData ? mData->stride : 0; }
BitmapFormat Bitmap::format() const { return mData ? mData->format : BitmapFormat::Invalid; }
uint8_t* Bitmap::data() const { return mData ? mData->pixels() : nullptr; }

Size Bitmap::size() const { return mData ? Size{int32_t(mData->width), int32_t(mData->height)} : Size{}; }

Rect Bitmap::rect() const { return mData ? Rect(0, 0, int32_t(mData->width), int32_t(mData->height)) : Rect(); }

void Bitmap::updateLuminosity()
{
    if (!mData || mData->format != BitmapFormat::ARGB32Premultiplied) return;
    uint8_t* pixels = mData->pixels();
    if (!pixels) return;
    // A wrapped buffer's rows end at its stride.
    const uint32_t width = mData->width < mData->stride / 4 ? mData->width : mData->stride / 4;
    for (uint32_t y = 0; y < mData->height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(pixels + size_t(y) * mData->stride);
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t p = row[x];
            const uint32_t a = p >> 24;
            if (a == 0) continue;
            // The luminance of the premultiplied colour, which is the pixel
            // seen over black: a half-transparent white pixel is a half
            // matte, and anti-aliased edges stay soft. (Taken from the
            // un-premultiplied colour, every pixel with any alpha at all
            // would count as fully bright.)
            const uint32_t r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
            const double l = double(r) * double(0.299f) + double(g) * double(0.587f) + double(b) * double(0.114f);
            // A malformed pixel (colour above alpha) must not spill past the
            // alpha byte.
            const uint32_t luma = l >= 255.0 ? 255u : uint32_t(l);
            row[x] = luma << 24;
        }
    }
}

void RasterBuffer::prepare(const Bitmap& bitmap)
{
    format = bitmap.format();
    width = bitmap.width();
    height = bitmap.height();
    bytesPerLine = bitmap.stride();
    bytesPerPixel = 4;
    first = bitmap.data();
}

// Zeroes the pixels of every row and nothing else: a caller's buffer may be
// a view into a larger image, whose bytes between rows (and after the last
// row's pixels, possibly past the end of the memory) are not ours.
void RasterBuffer::clear()
{
    if (!first) return;
    const size_t rowBytes = std::min<size_t>(size_t(width) * bytesPerPixel, bytesPerLine);
    if (rowBytes == bytesPerLine) {
        // Rows without padding are cleared a block of rows per call: each
        // call pays a start-up, and a frame has hundreds of rows. Blocks stay
        // small enough that the C library still writes them through the
        // cache, where the drawing that follows wants them.
        constexpr size_t kBlock = 256 * 1024;
        const size_t total = rowBytes * height;
        for (size_t at = 0; at < total; at += kBlock) std::memset(first + at, 0, std::min(kBlock, total - at));
        return;
    }
    for (uint32_t y = 0; y < height; ++y) std::memset(first + size_t(y) * bytesPerLine, 0, rowBytes);
}

} // namespace brix
