// Bilinear sampling of a scaled, rotated or sheared image: the centre of each
// target pixel is mapped into the image and the four image pixels around it
// are blended by distance. Premultiplied pixels blend without dark fringes at
// transparent edges.
#pragma once

#include <cstdint>

#include "paint/bitmap.h"
#include "vector/matrix.h"

namespace brix {

// The pixels one fetch reads: inclusive bounds inside the buffer; positions
// beyond them take the nearest edge pixel.
struct SampledImage {
    RasterBuffer buffer;
    int32_t left = 0, top = 0, right = -1, bottom = -1;
};

// Samples `count` pixels of target row y from x on, through the inverse
// (target to image) matrix, into out.
using TextureFetchFunction = void (*)(const SampledImage& image, const Matrix& inverse, int32_t x, int32_t y,
                                      int32_t count, uint32_t* out);

// One pixel at a time: the reference the vectorised fetch equals byte for byte.
void fetchTransformedScalar(const SampledImage& image, const Matrix& inverse, int32_t x, int32_t y, int32_t count,
                            uint32_t* out);

// Four pixels at a time with SSE2; nullptr where SSE2 is not available.
TextureFetchFunction fetchTransformedSse2();

// The fastest of the above.
TextureFetchFunction fetchTransformed();

// The horizontal half of sampling through a matrix that only scales and
// moves: every target row then reads the same image columns with the same
// weights, so they are worked out once for a range of target columns and
// read back for every row. Gives the bytes fetchTransformed gives.
class ScaledColumns {
public:
    static constexpr int32_t kMaxColumns = 1024;

    // Works out target columns [x, x + count). False, and nothing to fetch
    // with, unless the matrix neither rotates nor shears, the range fits,
    // the image is at least two pixels wide and SSE2 is there.
    bool prepare(const SampledImage& image, const Matrix& inverse, int32_t x, int32_t count);
    // Samples `count` pixels of target row y from x on, all inside the
    // prepared range, through the matrix it was prepared with.
    void fetch(const SampledImage& image, const Matrix& inverse, int32_t x, int32_t y, int32_t count,
               uint32_t* out) const;

private:
    int32_t mX = 0, mCount = 0;
    // Per column, the image column whose pixel and the next are mixed, and
    // the next one's weight (0-256).
    int32_t mFirst[kMaxColumns + 3];
    uint16_t mWeight[kMaxColumns + 3];
};

} // namespace brix
