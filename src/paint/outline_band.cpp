#include "paint/outline_band.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "paint/color.h"
#include "raster/span_runs.h"

namespace brix {

namespace {

constexpr uint32_t kNone = 0xffffffffu;

uint32_t* rowOf(Bitmap& bitmap, uint32_t y)
{
    return reinterpret_cast<uint32_t*>(bitmap.data() + size_t(y) * bitmap.stride());
}

bool isPixelBitmap(const Bitmap& bitmap)
{
    return bitmap.data() && bitmap.width() > 0 && bitmap.height() > 0 &&
           (bitmap.format() == BitmapFormat::ARGB32Premultiplied || bitmap.format() == BitmapFormat::ARGB32);
}

// Scratch lines for the pass along the rows: the lower envelope of the
// parabolas rooted at the covered pixels' column distances (Felzenszwalb and
// Huttenlocher's distance transform).
struct Envelope {
    int32_t* sites = nullptr;  // column of each parabola
    uint32_t* rows = nullptr;  // row of the covered pixel it stands for
    double* heights = nullptr; // its squared distance down the column
    double* starts = nullptr;  // where it starts being the lowest
    uint32_t* below = nullptr; // per column, the next covered row below
};

// The strongest alpha of the bitmap (counting stops at 255).
uint32_t strongestAlpha(Bitmap& bitmap)
{
    uint32_t top = 0;
    for (uint32_t y = 0; y < bitmap.height() && top < 255; ++y) {
        const uint32_t* row = rowOf(bitmap, y);
        for (uint32_t x = 0; x < bitmap.width(); ++x) top = std::max(top, row[x] >> 24);
    }
    return top;
}

// Down the columns: the row of the nearest covered pixel in the same
// column, above (first sweep) or below (second), into the scratch.
void nearestInColumns(Bitmap& bitmap, Bitmap& scratch, uint32_t threshold, uint32_t* below)
{
    const uint32_t w = bitmap.width(), h = bitmap.height();
    for (uint32_t y = 0; y < h; ++y) {
        uint32_t* nearest = rowOf(scratch, y);
        const uint32_t* above = y > 0 ? rowOf(scratch, y - 1) : nullptr;
        const uint32_t* pixels = rowOf(bitmap, y);
        for (uint32_t x = 0; x < w; ++x) nearest[x] = (pixels[x] >> 24) >= threshold ? y : above ? above[x] : kNone;
    }
    std::fill(below, below + w, kNone);
    for (uint32_t y = h; y-- > 0;) {
        uint32_t* nearest = rowOf(scratch, y);
        for (uint32_t x = 0; x < w; ++x) {
            if (nearest[x] == y) below[x] = y;
            const uint32_t b = below[x];
            if (b != kNone && (nearest[x] == kNone || b - y < y - nearest[x])) nearest[x] = b;
        }
    }
}

// The lower envelope of the parabolas of one row's covered columns; the
// index of its last parabola, -1 for none.
int32_t buildEnvelope(Envelope& e, const uint32_t* nearest, uint32_t w, uint32_t y)
{
    int32_t k = -1;
    for (uint32_t q = 0; q < w; ++q) {
        if (nearest[q] == kNone) continue;
        const double dy = double(nearest[q]) - double(y);
        const double fq = dy * dy;
        double s = 0;
        while (k >= 0) {
            const double p = e.sites[k];
            s = ((fq + double(q) * q) - (e.heights[k] + p * p)) / (2.0 * (double(q) - p));
            if (s <= e.starts[k]) --k;
            else break;
        }
        ++k;
        e.sites[k] = int32_t(q);
        e.rows[k] = nearest[q];
        e.heights[k] = fq;
        e.starts[k] = k == 0 ? -std::numeric_limits<double>::infinity() : s;
    }
    return k;
}

// Along one row: the nearest covered pixel anywhere, and from it the band's
// coverage, replacing the row's column data in the scratch.
void bandRow(Bitmap& bitmap, const Envelope& e, int32_t k, uint32_t* out, uint32_t y, uint32_t top, float a,
             float width)
{
    const uint32_t* pixels = rowOf(bitmap, y);
    const double reach = double(width) + 1.5;
    int32_t j = 0;
    for (uint32_t x = 0; x < bitmap.width(); ++x) {
        out[x] = 0;
        if (k < 0) continue;
        while (j < k && e.starts[j + 1] <= double(x)) ++j;
        const double dx = double(x) - e.sites[j];
        const double d2 = dx * dx + e.heights[j];
        if (d2 > reach * reach) continue;
        // The covered pixel's centre lies up to half a pixel inside the
        // edge, by how much of it is covered.
        const uint32_t covered = rowOf(bitmap, e.rows[j])[uint32_t(e.sites[j])] >> 24;
        const float inside = std::clamp(float(covered) / float(top) - 0.5f, 0.0f, 0.5f);
        const float coverage = std::clamp(width + 0.5f + inside - float(std::sqrt(d2)), 0.0f, 1.0f);
        // Only what the layer leaves uncovered shows the band.
        const float band = coverage * a - float(pixels[x] >> 24);
        if (band > 0.0f) out[x] = uint32_t(std::lround(band));
    }
}

// Adds the band's alpha in the scratch to the bitmap, in the colour.
void addBand(Bitmap& bitmap, Bitmap& scratch, FilterColor color)
{
    const uint32_t r = uint32_t(std::lround(std::clamp(color.r, 0.0f, 1.0f) * 255.0f));
    const uint32_t g = uint32_t(std::lround(std::clamp(color.g, 0.0f, 1.0f) * 255.0f));
    const uint32_t b = uint32_t(std::lround(std::clamp(color.b, 0.0f, 1.0f) * 255.0f));
    for (uint32_t y = 0; y < bitmap.height(); ++y) {
        uint32_t* row = rowOf(bitmap, y);
        const uint32_t* band = rowOf(scratch, y);
        for (uint32_t x = 0; x < bitmap.width(); ++x) {
            const uint32_t ba = std::min(band[x], 255 - (row[x] >> 24));
            if (ba == 0) continue;
            const uint32_t p = row[x];
            row[x] = ((p >> 24) + ba) << 24 | (((p >> 16) & 0xff) + div255(r * ba)) << 16 |
                     (((p >> 8) & 0xff) + div255(g * ba)) << 8 | ((p & 0xff) + div255(b * ba));
        }
    }
}

} // namespace

bool outlineBand(Bitmap& bitmap, Bitmap& scratch, FilterColor color, float opacity, float width)
{
    if (!isPixelBitmap(bitmap) || !(width > 0.0f) || !(opacity > 0.0f)) return true;
    if (!isPixelBitmap(scratch) || scratch.width() != bitmap.width() || scratch.height() != bitmap.height())
        return false;
    const uint32_t w = bitmap.width(), h = bitmap.height();
    const uint32_t top = strongestAlpha(bitmap);
    if (top == 0) return true;

    const size_t lineBytes =
        size_t(w) * (sizeof(int32_t) + 2 * sizeof(uint32_t) + sizeof(double)) + (size_t(w) + 1) * sizeof(double);
    void* lines = std::malloc(lineBytes);
    if (!lines) return false;
    Envelope e;
    e.heights = static_cast<double*>(lines);
    e.starts = e.heights + w;
    e.sites = reinterpret_cast<int32_t*>(e.starts + w + 1);
    e.rows = reinterpret_cast<uint32_t*>(e.sites + w);
    e.below = e.rows + w;

    nearestInColumns(bitmap, scratch, (top + 1) / 2, e.below);
    const float a = std::min(opacity, 1.0f) * float(top);
    for (uint32_t y = 0; y < h; ++y) {
        uint32_t* out = rowOf(scratch, y);
        const int32_t k = buildEnvelope(e, out, w, y);
        bandRow(bitmap, e, k, out, y, top, a, width);
    }
    std::free(lines);
    addBand(bitmap, scratch, color);
    return true;
}

} // namespace brix
