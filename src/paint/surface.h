// The caller's pixel buffer as one render sees it.
#pragma once

#include <cstdint>

namespace brix {

// Span coordinates are 16-bit, so nothing is drawn beyond this many pixels in
// either direction; the rest of a larger buffer is only cleared.
constexpr uint32_t kMaxDrawExtent = 32767;

// A view of 32-bit premultiplied ARGB pixels owned by the caller. The draw
// region is the part of the buffer the composition is fitted into.
struct Surface {
    uint32_t* buffer = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bytesPerLine = 0;
    uint32_t drawRegionX = 0;
    uint32_t drawRegionY = 0;
    uint32_t drawRegionWidth = 0;
    uint32_t drawRegionHeight = 0;

    Surface() = default;
    // The draw region is the whole buffer, capped to the drawable extent.
    Surface(uint32_t* pixels, uint32_t w, uint32_t h, uint32_t stride)
        : buffer(pixels),
          width(w),
          height(h),
          bytesPerLine(stride),
          drawRegionWidth(w < kMaxDrawExtent ? w : kMaxDrawExtent),
          drawRegionHeight(h < kMaxDrawExtent ? h : kMaxDrawExtent)
    {}

    // True when the buffer can be written: pixels present, a non-empty size,
    // rows at least as long as their pixels, and every pixel on a 4-byte
    // boundary (rows a whole number of pixels apart, the first one aligned),
    // so that pixels are read and written as 32-bit words.
    bool isUsable() const
    {
        return buffer != nullptr && width != 0 && height != 0 && uint64_t(bytesPerLine) >= uint64_t(width) * 4 &&
               bytesPerLine % 4 == 0 && reinterpret_cast<uintptr_t>(buffer) % alignof(uint32_t) == 0;
    }

    uint32_t* row(uint32_t y) const
    {
        return reinterpret_cast<uint32_t*>(reinterpret_cast<unsigned char*>(buffer) + uint64_t(y) * bytesPerLine);
    }

    // Writes transparent pixels over every row; bytes between rows are not pixels
    // and are left alone.
    void clear() const;
};

} // namespace brix
