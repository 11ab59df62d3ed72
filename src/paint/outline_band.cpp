#include "paint/outline_band.h"

#include <algorithm>
#include <cmath>

#include "paint/color.h"
#include "raster/span_runs.h"

namespace brix {

namespace {

// A column with no covered pixel near enough to matter, and the first
// column of a row with none at all.
constexpr int32_t kNone = -1, kNoneInRow = -2;
// Rows standing for "no covered pixel this way": farther than any distance
// the band reaches, and their differences with real rows fit an int32.
constexpr int32_t kNoneAbove = -(1 << 30), kNoneBelow = 1 << 30;
// Lines of scratch the rows' pass works in, below the bitmap's rows: the
// lower envelope's columns, rows and starts, and the columns' sweep.
constexpr uint32_t kLines = 4;

// The rows of a bitmap, addressed without going back to the bitmap.
struct Rows {
    uint8_t* first = nullptr;
    size_t stride = 0;

    explicit Rows(const Bitmap& bitmap) : first(bitmap.data()), stride(bitmap.stride()) {}
    uint32_t* operator[](uint32_t y) const { return reinterpret_cast<uint32_t*>(first + size_t(y) * stride); }
    int32_t* lines(uint32_t y) const { return reinterpret_cast<int32_t*>((*this)[y]); }
};

bool isPixelBitmap(const Bitmap& bitmap)
{
    return bitmap.data() && bitmap.width() > 0 && bitmap.height() > 0 &&
           (bitmap.format() == BitmapFormat::ARGB32Premultiplied || bitmap.format() == BitmapFormat::ARGB32);
}

// What the band's passes share. Distances are in whole pixels between pixel
// centres: squared, they are exact in 64-bit integers for any bitmap size.
struct Band {
    int32_t w = 0, h = 0;
    uint32_t top = 0;       // the bitmap's strongest alpha
    uint32_t threshold = 0; // alpha from which a pixel counts as covered
    float a = 0;            // the band's alpha
    uint32_t solid = 0;     // alpha from which a pixel hides the band
    float width = 0;
    int64_t maxD2 = 0; // the farthest squared distance the band reaches
    int32_t maxDy = 0; // the farthest row distance within it
};

// The lower envelope of one row's parabolas x -> (x - column)^2 + height,
// sampled at whole pixels: the k-th stands lowest from starts[k] on. Ties go
// to the parabola of the larger column.
struct Envelope {
    int32_t* columns = nullptr;
    int32_t* rows = nullptr; // the covered pixel each stands for
    int32_t* starts = nullptr;
    int32_t last = -1;
};

// The strongest alpha of the bitmap (counting stops at 255).
uint32_t strongestAlpha(const Rows& bitmap, uint32_t w, uint32_t h)
{
    uint32_t top = 0;
    for (uint32_t y = 0; y < h && top < 255; ++y) {
        const uint32_t* row = bitmap[y];
        uint32_t any = 0;
        for (uint32_t x = 0; x < w; ++x) any = std::max(any, row[x]);
        top = std::max(top, any >> 24);
    }
    return top;
}

// All bits set where `condition` holds, and a choice by such a mask: the
// sweeps below are written with them so that the compiler runs them in
// vector lanes.
int32_t maskOf(bool condition) { return -int32_t(condition); }
int32_t choose(int32_t mask, int32_t ifSet, int32_t otherwise) { return (ifSet & mask) | (otherwise & ~mask); }

// Down the columns: the row of the nearest covered pixel in the same column
// (the upper one of two as near), kNone when it lies farther than the band
// reaches, into the scratch's rows. Covered pixels that hide the band,
// between covered neighbours along the row, are nearest to themselves alone:
// they are kNone too, so that the inside of shapes costs little afterwards.
// Rows without any covered pixel near start with kNoneInRow.
void nearestInColumns(const Rows& bitmap, const Rows& scratch, const Band& band, int32_t* __restrict below)
{
    const int32_t w = band.w, h = band.h, maxDy = band.maxDy;
    // A pixel hides the band where it is covered and at least as opaque.
    const uint32_t threshold = band.threshold, hides = std::max(band.solid, band.threshold);
    for (int32_t y = 0; y < h; ++y) {
        int32_t* __restrict nearest = scratch.lines(uint32_t(y));
        const uint32_t* __restrict pixels = bitmap[uint32_t(y)];
        const int32_t* __restrict above = y > 0 ? scratch.lines(uint32_t(y - 1)) : nullptr;
        if (above) {
            for (int32_t x = 0; x < w; ++x) nearest[x] = choose(maskOf((pixels[x] >> 24) >= threshold), y, above[x]);
        } else {
            for (int32_t x = 0; x < w; ++x) nearest[x] = choose(maskOf((pixels[x] >> 24) >= threshold), y, kNoneAbove);
        }
    }
    std::fill(below, below + w, kNoneBelow);
    for (int32_t y = h; y-- > 0;) {
        int32_t* __restrict nearest = scratch.lines(uint32_t(y));
        const uint32_t* __restrict pixels = bitmap[uint32_t(y)];
        int32_t any = kNone;
        for (int32_t x = 0; x < w; ++x) {
            const int32_t n = nearest[x];
            const int32_t b = choose(maskOf(n == y), y, below[x]);
            below[x] = b;
            const int32_t up = y - n, down = b - y;
            const int32_t found = choose(maskOf(std::min(up, down) > maxDy), kNone, choose(maskOf(up <= down), n, b));
            nearest[x] = found;
            any = std::max(any, found);
        }
        // Beyond the row's ends counts as covered.
        const uint32_t left = pixels[0] >> 24, right = pixels[w - 1] >> 24;
        if (w == 1) {
            if (left >= hides) nearest[0] = kNone;
        } else {
            if (left >= hides && (pixels[1] >> 24) >= threshold) nearest[0] = kNone;
            if (right >= hides && (pixels[w - 2] >> 24) >= threshold) nearest[w - 1] = kNone;
        }
        for (int32_t x = 1; x + 1 < w; ++x) {
            const bool hidden = ((pixels[x] >> 24) >= hides) & ((pixels[x - 1] >> 24) >= threshold) &
                                ((pixels[x + 1] >> 24) >= threshold);
            nearest[x] = choose(maskOf(hidden), kNone, nearest[x]);
        }
        if (any == kNone) nearest[0] = kNoneInRow;
    }
}

int64_t square(int64_t v) { return v * v; }

// The smallest integer at least n / d, for d > 0.
int64_t ceilDiv(int64_t n, int64_t d) { return n >= 0 ? (n + d - 1) / d : -((-n) / d); }

// The envelope of the parabolas of one row's columns.
void buildEnvelope(Envelope& e, const int32_t* nearest, const Band& band, int32_t y)
{
    const int32_t w = band.w;
    int32_t k = -1;
    for (int32_t u = 0; u < w; ++u) {
        // Four columns without a parabola at a time: all their sign bits set.
        while (u + 4 <= w && (nearest[u] & nearest[u + 1] & nearest[u + 2] & nearest[u + 3]) < 0) u += 4;
        if (u == w) break;
        const int32_t n = nearest[u];
        if (n < 0) continue;
        const int64_t g = square(int64_t(n) - y);
        while (k >= 0) {
            // The new parabola lies no higher where the top one starts: that
            // one is lowest nowhere.
            const int64_t t = e.starts[k];
            if (square(t - u) + g > square(t - e.columns[k]) + square(int64_t(e.rows[k]) - y)) break;
            --k;
        }
        int32_t start = 0;
        if (k >= 0) {
            const int64_t c = e.columns[k];
            const int64_t s = ceilDiv(square(u) + g - square(c) - square(int64_t(e.rows[k]) - y), 2 * (u - c));
            if (s >= w) continue;
            start = int32_t(s);
        }
        ++k;
        e.columns[k] = u;
        e.rows[k] = n;
        e.starts[k] = start;
    }
    e.last = k;
}

// The band's alpha over a pixel of alpha `alpha`, at squared distance d2
// from the nearest covered pixel, of alpha `covered`.
uint32_t bandAlpha(const Band& band, uint32_t alpha, uint32_t covered, int64_t d2)
{
    // The covered pixel's centre lies up to half a pixel inside the edge, by
    // how much of it is covered.
    const float inside = std::clamp(float(covered) / float(band.top) - 0.5f, 0.0f, 0.5f);
    const float coverage = std::clamp(band.width + 0.5f + inside - float(std::sqrt(double(d2))), 0.0f, 1.0f);
    // Only what the layer leaves uncovered shows the band.
    const float value = coverage * band.a - float(alpha);
    // Rounded half away from zero, exactly: a float plus a half is exact in
    // a double.
    return value > 0.0f ? uint32_t(double(value) + 0.5) : 0;
}

// Along one row: the band's alpha, replacing the row's column data in the
// scratch. Each parabola of the envelope is walked only where it is lowest
// and within the band's reach.
void bandRow(const Rows& bitmap, const Envelope& e, uint32_t* out, const Band& band, int32_t y)
{
    const uint32_t* pixels = bitmap[uint32_t(y)];
    std::fill(out, out + band.w, 0u);
    for (int32_t j = 0; j <= e.last; ++j) {
        const int32_t column = e.columns[j], row = e.rows[j];
        const int64_t g = square(int64_t(row) - y);
        int64_t across = int64_t(std::sqrt(double(band.maxD2 - g)));
        while (square(across) > band.maxD2 - g) --across;
        while (square(across + 1) <= band.maxD2 - g) ++across;
        const int64_t from = std::max<int64_t>(e.starts[j], column - across);
        const int64_t to = std::min<int64_t>(j < e.last ? e.starts[j + 1] : band.w, column + across + 1);
        if (from >= to) continue;
        const uint32_t covered = bitmap[uint32_t(row)][column] >> 24;
        for (int32_t x = int32_t(from); x < int32_t(to); ++x) {
            const uint32_t alpha = pixels[x] >> 24;
            if (alpha < band.solid) out[x] = bandAlpha(band, alpha, covered, square(x - column) + g);
        }
    }
}

// Adds the band's alpha in the scratch to the bitmap, in the colour.
void addBand(const Rows& bitmap, const Rows& scratch, FilterColor color, uint32_t w, uint32_t h)
{
    const uint32_t r = uint32_t(std::lround(std::clamp(color.r, 0.0f, 1.0f) * 255.0f));
    const uint32_t g = uint32_t(std::lround(std::clamp(color.g, 0.0f, 1.0f) * 255.0f));
    const uint32_t b = uint32_t(std::lround(std::clamp(color.b, 0.0f, 1.0f) * 255.0f));
    for (uint32_t y = 0; y < h; ++y) {
        uint32_t* row = bitmap[y];
        const uint32_t* band = scratch[y];
        for (uint32_t x = 0; x < w; ++x) {
            // Four pixels without band at a time.
            while (x + 4 <= w && (band[x] | band[x + 1] | band[x + 2] | band[x + 3]) == 0) x += 4;
            if (x == w) break;
            if (band[x] == 0) continue;
            const uint32_t p = row[x];
            const uint32_t ba = std::min(band[x], 255 - (p >> 24));
            row[x] = ((p >> 24) + ba) << 24 | (((p >> 16) & 0xff) + div255(r * ba)) << 16 |
                     (((p >> 8) & 0xff) + div255(g * ba)) << 8 | ((p & 0xff) + div255(b * ba));
        }
    }
}

} // namespace

Size outlineBandScratchSize(Size bitmap)
{
    if (bitmap.width <= 0 || bitmap.height <= 0) return Size{};
    return Size{bitmap.width, bitmap.height + int32_t(kLines)};
}

bool outlineBand(Bitmap& bitmap, Bitmap& scratch, FilterColor color, float opacity, float width)
{
    if (!isPixelBitmap(bitmap) || !(width > 0.0f) || !(opacity > 0.0f)) return true;
    const uint32_t w = bitmap.width(), h = bitmap.height();
    if (!isPixelBitmap(scratch) || scratch.width() != w || scratch.height() < h || scratch.height() - h < kLines)
        return false;
    Band band;
    band.w = int32_t(w);
    band.h = int32_t(h);
    const Rows pixels(bitmap), lines(scratch);
    band.top = strongestAlpha(pixels, w, h);
    if (band.top == 0) return true;
    band.threshold = (band.top + 1) / 2;
    band.a = std::min(opacity, 1.0f) * float(band.top);
    band.solid = uint32_t(std::ceil(band.a));
    band.width = width;
    // Distances beyond the bitmap's diagonal are all alike.
    const double reach = double(width) + 1.5;
    const double diagonal = double(square(w - 1) + square(h - 1));
    band.maxD2 = int64_t(std::floor(std::min(reach * reach, diagonal)));
    int64_t dy = int64_t(std::sqrt(double(band.maxD2)));
    while (square(dy) > band.maxD2) --dy;
    while (square(dy + 1) <= band.maxD2) ++dy;
    band.maxDy = int32_t(dy);

    Envelope e;
    e.columns = lines.lines(h);
    e.rows = lines.lines(h + 1);
    e.starts = lines.lines(h + 2);
    nearestInColumns(pixels, lines, band, lines.lines(h + 3));
    for (uint32_t y = 0; y < h; ++y) {
        uint32_t* out = lines[y];
        if (lines.lines(y)[0] == kNoneInRow) {
            std::fill(out, out + w, 0u);
            continue;
        }
        buildEnvelope(e, lines.lines(y), band, int32_t(y));
        bandRow(pixels, e, out, band, int32_t(y));
    }
    addBand(pixels, lines, color, w, h);
    return true;
}

} // namespace brix
