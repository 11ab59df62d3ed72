// Pixel storage: a reference-counted bitmap that either owns its pixels or
// wraps someone else's, and the row-addressing view the painter draws through.
//
// The working pixel format is 32-bit premultiplied ARGB: alpha in bits 24-31,
// then red, green and blue; no colour channel exceeds alpha.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/ref_ptr.h"
#include "vector/geometry.h"

namespace brix {

enum class BitmapFormat : uint8_t {
    Invalid = 0,
    Alpha8 = 1,
    ARGB32 = 2,
    ARGB32Premultiplied = 3,
};

// Bits per pixel of a format; unknown formats count as 1.
uint8_t bitmapDepth(BitmapFormat format);

// Largest pixel store a bitmap may own, in bytes.
constexpr uint64_t kMaxBitmapBytes = 128u * 1024u * 1024u;

// A shared handle to pixel storage. Copies share the storage (the count is not
// atomic: bitmaps stay on the rendering thread). A bitmap whose allocation
// failed is still valid but has size 0 and no pixels.
class Bitmap {
public:
    Bitmap();
    Bitmap(const Bitmap& other);
    Bitmap(Bitmap&& other) noexcept;
    Bitmap& operator=(const Bitmap& other);
    Bitmap& operator=(Bitmap&& other) noexcept;
    ~Bitmap();

    // Zero-filled owned pixels; a null bitmap when a dimension or the format
    // is 0.
    static Bitmap allocate(uint32_t width, uint32_t height, BitmapFormat format);

    // Refers to pixels owned by someone else from now on (any owned pixels are
    // freed).
    void wrap(uint8_t* pixels, uint32_t width, uint32_t height, uint32_t bytesPerLine, BitmapFormat format);

    // Like allocate without data; with data, re-allocates only when the size
    // or format differ, otherwise keeps the pixels as they are.
    void reset(uint32_t width, uint32_t height, BitmapFormat format);
    // Like reset, but an owned store at least as large as the new size is
    // kept instead of re-allocated: the pixels are then left as they were
    // (not a picture). For scratch bitmaps that are cleared before use.
    void reshape(uint32_t width, uint32_t height, BitmapFormat format);

    bool valid() const { return bool(mData); }
    uint32_t width() const;
    uint32_t height() const;
    uint32_t stride() const;
    BitmapFormat format() const;
    uint8_t* data() const;
    Size size() const;
    Rect rect() const;

    // Luma matte: every pixel's alpha becomes the luminance of its colour and
    // the colour channels become 0. Only premultiplied ARGB bitmaps change.
    void updateLuminosity();

    // True when both refer to the same storage (or both are null).
    bool sharesDataWith(const Bitmap& other) const { return mData == other.mData; }

private:
    struct BitmapData;

    explicit Bitmap(RefPtr<BitmapData> data);

    RefPtr<BitmapData> mData;
};

// Row addressing of a target or texture bitmap: row y starts at
// first + y * bytesPerLine.
struct RasterBuffer {
    BitmapFormat format = BitmapFormat::Invalid;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bytesPerLine = 0;
    uint32_t bytesPerPixel = 4;
    uint8_t* first = nullptr;

    void prepare(const Bitmap& bitmap);
    void clear();

    uint32_t* row(int32_t y) const
    {
        return reinterpret_cast<uint32_t*>(first + ptrdiff_t(y) * ptrdiff_t(bytesPerLine));
    }
};

} // namespace brix
