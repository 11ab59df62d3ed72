#include "paint/pixel_filters.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "paint/color.h"
#include "raster/span_runs.h"

namespace brix {

namespace {

constexpr int32_t kPasses = 3;

uint32_t* rowOf(Bitmap& bitmap, uint32_t y)
{
    return reinterpret_cast<uint32_t*>(bitmap.data() + size_t(y) * bitmap.stride());
}

bool isPixelBitmap(const Bitmap& bitmap)
{
    return bitmap.data() && bitmap.width() > 0 && bitmap.height() > 0 &&
           (bitmap.format() == BitmapFormat::ARGB32Premultiplied || bitmap.format() == BitmapFormat::ARGB32);
}

// The radii of three box blurs whose sequence is close to a Gaussian of
// sigma: boxes of two neighbouring odd widths, chosen so that the variances
// add up to sigma².
void boxRadii(float sigma, int32_t radii[kPasses])
{
    for (int32_t i = 0; i < kPasses; ++i) radii[i] = 0;
    if (!(sigma > 0.0f)) return;
    const double variance = double(sigma) * sigma;
    const double ideal = std::sqrt(12.0 * variance / kPasses + 1.0);
    int32_t lower = int32_t(std::floor(std::min(ideal, 1e8)));
    if (lower % 2 == 0) --lower;
    if (lower < 1) lower = 1;
    const int32_t upper = lower + 2;
    const double lowerCount =
        (12.0 * variance - kPasses * double(lower) * lower - 4.0 * kPasses * lower - 3.0 * kPasses) /
        (-4.0 * lower - 4.0);
    const long m = std::lround(std::clamp(lowerCount, 0.0, double(kPasses)));
    for (int32_t i = 0; i < kPasses; ++i) radii[i] = ((i < m ? lower : upper) - 1) / 2;
}

// One box blur of radius r along a line of n pixels, zero beyond its ends.
// With alphaOnly the colour bytes of the result are 0.
void boxLine(const uint32_t* in, uint32_t* out, int32_t n, int32_t r, bool alphaOnly)
{
    const uint64_t width = 2 * uint64_t(r) + 1;
    const uint64_t scale = ((uint64_t(1) << 32) + width / 2) / width;
    const uint64_t half = uint64_t(1) << 31;
    uint32_t a = 0, red = 0, green = 0, blue = 0;
    auto add = [&](uint32_t p) {
        a += p >> 24;
        red += (p >> 16) & 0xff;
        green += (p >> 8) & 0xff;
        blue += p & 0xff;
    };
    auto remove = [&](uint32_t p) {
        a -= p >> 24;
        red -= (p >> 16) & 0xff;
        green -= (p >> 8) & 0xff;
        blue -= p & 0xff;
    };
    const int64_t first = std::min<int64_t>(r, int64_t(n) - 1);
    for (int64_t j = 0; j <= first; ++j) add(in[j]);
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t outA = uint32_t(std::min<uint64_t>((a * scale + half) >> 32, 255));
        if (alphaOnly) {
            out[i] = outA << 24;
        } else {
            // Each channel rounds the same way as alpha from no more than
            // alpha's sum, so colour never exceeds alpha.
            const uint32_t outR = uint32_t(std::min<uint64_t>((red * scale + half) >> 32, outA));
            const uint32_t outG = uint32_t(std::min<uint64_t>((green * scale + half) >> 32, outA));
            const uint32_t outB = uint32_t(std::min<uint64_t>((blue * scale + half) >> 32, outA));
            out[i] = (outA << 24) | (outR << 16) | (outG << 8) | outB;
        }
        const int64_t entering = int64_t(i) + r + 1;
        const int64_t leaving = int64_t(i) - r;
        if (entering < n) add(in[entering]);
        if (leaving >= 0) remove(in[leaving]);
    }
}

// boxLine with alphaOnly, summing alpha alone. The box enters and leaves
// the line only near its ends: the middle runs without checks.
void boxLineAlpha(const uint32_t* in, uint32_t* out, int32_t n, int32_t r)
{
    const uint64_t width = 2 * uint64_t(r) + 1;
    const uint64_t scale = ((uint64_t(1) << 32) + width / 2) / width;
    const uint64_t half = uint64_t(1) << 31;
    auto value = [&](uint32_t sum) { return uint32_t(std::min<uint64_t>((sum * scale + half) >> 32, 255)) << 24; };
    uint32_t a = 0;
    const int64_t first = std::min<int64_t>(r, int64_t(n) - 1);
    for (int64_t j = 0; j <= first; ++j) a += in[j] >> 24;
    // Up to r the box only takes pixels in; from n - r - 1 on it only lets
    // them out; in between both.
    const int64_t headEnd = std::min<int64_t>(r, n), middleEnd = std::max<int64_t>(headEnd, int64_t(n) - r - 1);
    int64_t i = 0;
    for (; i < headEnd; ++i) {
        out[i] = value(a);
        if (i + r + 1 < n) a += in[i + r + 1] >> 24;
    }
    for (; i < middleEnd; ++i) {
        out[i] = value(a);
        a += in[i + r + 1] >> 24;
        a -= in[i - r] >> 24;
    }
    for (; i < n; ++i) {
        out[i] = value(a);
        a -= in[i - r] >> 24;
    }
}

// Blurs a line in `line` through three boxes, `spare` holding the passes in
// between; the result ends in `line`.
void blurLine(uint32_t* line, uint32_t* spare, int32_t n, const int32_t radii[kPasses], bool alphaOnly)
{
    uint32_t* from = line;
    uint32_t* to = spare;
    for (int32_t pass = 0; pass < kPasses; ++pass) {
        if (radii[pass] <= 0) continue;
        if (alphaOnly) boxLineAlpha(from, to, n, radii[pass]);
        else boxLine(from, to, n, radii[pass], false);
        std::swap(from, to);
    }
    if (from != line) std::copy(from, from + n, line);
}

inline uint32_t channel(uint32_t p, int32_t shift) { return (p >> shift) & 0xff; }

inline uint32_t pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }

uint32_t toByte(float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// Luminance of straight colour channels 0..1.
inline float luminance(float r, float g, float b) { return 0.299f * r + 0.587f * g + 0.114f * b; }

// Runs map(r, g, b, out) on the straight colour (0..1) of every pixel that
// is not transparent and stores out, mixed with the colour it had by
// amount, at the pixel's alpha.
// The columns one vertical pass blurs together.
constexpr int32_t kBlock = 16;

// Replaces every pixel that is not transparent by recolor(pixel, alpha).
template <class Recolor>
void recolorVisiblePixels(Bitmap& bitmap, Recolor&& recolor)
{
    for (uint32_t y = 0; y < bitmap.height(); ++y) {
        uint32_t* row = rowOf(bitmap, y);
        for (uint32_t x = 0; x < bitmap.width(); ++x) {
            const uint32_t p = row[x];
            const uint32_t a = p >> 24;
            if (a != 0) row[x] = recolor(p, a);
        }
    }
}

template <class Map>
void mapColors(Bitmap& bitmap, float amount, Map&& map)
{
    if (!isPixelBitmap(bitmap)) return;
    const float mix = std::clamp(amount, 0.0f, 1.0f);
    if (mix <= 0.0f) return;
    recolorVisiblePixels(bitmap, [&](uint32_t p, uint32_t a) {
        const float unit = 1.0f / float(a);
        const float r = float(channel(p, 16)) * unit, g = float(channel(p, 8)) * unit, b = float(channel(p, 0)) * unit;
        float mapped[3];
        map(r, g, b, mapped);
        const float af = float(a) / 255.0f;
        auto premultiplied = [&](float original, float target) {
            return std::min(toByte((original + (target - original) * mix) * af), a);
        };
        return pack(a, premultiplied(r, mapped[0]), premultiplied(g, mapped[1]), premultiplied(b, mapped[2]));
    });
}

// Every pixel of the line is 0.
bool isClear(const uint32_t* line, int32_t n)
{
    uint32_t any = 0;
    for (int32_t i = 0; i < n; ++i) any |= line[i];
    return any == 0;
}

// Each row through a line buffer (the line and spare hold a row).
void blurRows(Bitmap& bitmap, uint32_t* line, uint32_t* spare, const int32_t radii[kPasses], bool alphaOnly)
{
    const int32_t w = int32_t(bitmap.width()), h = int32_t(bitmap.height());
    for (int32_t y = 0; y < h; ++y) {
        uint32_t* row = rowOf(bitmap, uint32_t(y));
        // A transparent line stays transparent.
        if (isClear(row, w)) continue;
        std::copy(row, row + w, line);
        blurLine(line, spare, w, radii, alphaOnly);
        std::copy(line, line + w, row);
    }
}

// Columns are blurred a block at a time, copied out as lines: reading them
// one by one down the bitmap would touch a new cache line per pixel. The
// block holds kBlock columns, the spare one.
void blurColumns(Bitmap& bitmap, uint32_t* block, uint32_t* spare, const int32_t radii[kPasses], bool alphaOnly)
{
    const int32_t w = int32_t(bitmap.width()), h = int32_t(bitmap.height());
    for (int32_t x0 = 0; x0 < w; x0 += kBlock) {
        const int32_t columns = std::min(kBlock, w - x0);
        for (int32_t y = 0; y < h; ++y) {
            const uint32_t* row = rowOf(bitmap, uint32_t(y)) + x0;
            for (int32_t c = 0; c < columns; ++c) block[size_t(c) * h + size_t(y)] = row[c];
        }
        for (int32_t c = 0; c < columns; ++c) {
            uint32_t* column = block + size_t(c) * h;
            if (!isClear(column, h)) blurLine(column, spare, h, radii, alphaOnly);
        }
        for (int32_t y = 0; y < h; ++y) {
            uint32_t* row = rowOf(bitmap, uint32_t(y)) + x0;
            for (int32_t c = 0; c < columns; ++c) row[c] = block[size_t(c) * h + size_t(y)];
        }
    }
}

} // namespace

bool gaussianBlur(Bitmap& bitmap, float sigmaX, float sigmaY, bool alphaOnly)
{
    if (!isPixelBitmap(bitmap)) return true;
    int32_t radiiX[kPasses], radiiY[kPasses];
    boxRadii(sigmaX, radiiX);
    boxRadii(sigmaY, radiiY);
    const bool across = radiiX[0] + radiiX[1] + radiiX[2] > 0;
    const bool down = radiiY[0] + radiiY[1] + radiiY[2] > 0;
    if (!across && !down) return true;
    const int32_t w = int32_t(bitmap.width()), h = int32_t(bitmap.height());
    const size_t lineLength = size_t(std::max(w, h));
    const size_t blockLength = size_t(h) * kBlock;
    uint32_t* scratch = static_cast<uint32_t*>(std::malloc((2 * lineLength + blockLength) * sizeof(uint32_t)));
    if (!scratch) return false;
    uint32_t* line = scratch;
    uint32_t* spare = scratch + lineLength;
    uint32_t* block = spare + lineLength;
    if (across) blurRows(bitmap, line, spare, radiiX, alphaOnly);
    if (down) blurColumns(bitmap, block, spare, radiiY, alphaOnly);
    std::free(scratch);
    return true;
}

void fillPixels(Bitmap& bitmap, FilterColor color, float opacity)
{
    if (!isPixelBitmap(bitmap)) return;
    const uint32_t mix = uint32_t(std::lround(std::clamp(opacity, 0.0f, 1.0f) * 256.0f));
    if (mix == 0) return;
    const uint32_t r = toByte(color.r), g = toByte(color.g), b = toByte(color.b);
    recolorVisiblePixels(bitmap, [&](uint32_t p, uint32_t a) {
        auto mixed = [&](int32_t shift, uint32_t target) {
            return (channel(p, shift) * (256 - mix) + div255(target * a) * mix) >> 8;
        };
        return pack(a, mixed(16, r), mixed(8, g), mixed(0, b));
    });
}

void tintPixels(Bitmap& bitmap, FilterColor dark, FilterColor light, float amount)
{
    mapColors(bitmap, amount, [&](float r, float g, float b, float out[3]) {
        const float l = luminance(r, g, b);
        out[0] = dark.r + (light.r - dark.r) * l;
        out[1] = dark.g + (light.g - dark.g) * l;
        out[2] = dark.b + (light.b - dark.b) * l;
    });
}

void tritonePixels(Bitmap& bitmap, FilterColor highlights, FilterColor midtones, FilterColor shadows,
                   float blendWithOriginal)
{
    mapColors(bitmap, 1.0f - blendWithOriginal, [&](float r, float g, float b, float out[3]) {
        const float l = luminance(r, g, b);
        const bool upper = l >= 0.5f;
        const FilterColor& from = upper ? midtones : shadows;
        const FilterColor& to = upper ? highlights : midtones;
        const float t = upper ? (l - 0.5f) * 2.0f : l * 2.0f;
        out[0] = from.r + (to.r - from.r) * t;
        out[1] = from.g + (to.g - from.g) * t;
        out[2] = from.b + (to.b - from.b) * t;
    });
}

bool dropShadow(Bitmap& bitmap, Bitmap& scratch, const ShadowParams& shadow)
{
    if (!isPixelBitmap(bitmap)) return true;
    if (!isPixelBitmap(scratch) || scratch.width() != bitmap.width() || scratch.height() != bitmap.height())
        return false;
    const int32_t w = int32_t(bitmap.width()), h = int32_t(bitmap.height());
    // The shadow of pixel (x, y) is the alpha at (x - dx, y - dy), sampled
    // between pixels; a move past the bitmap leaves no shadow on it.
    const bool onBitmap = std::fabs(shadow.dx) < float(w) + 1.0f && std::fabs(shadow.dy) < float(h) + 1.0f;
    const float fx = std::floor(shadow.dx), fy = std::floor(shadow.dy);
    const int32_t shiftX = onBitmap ? int32_t(fx) : 0, shiftY = onBitmap ? int32_t(fy) : 0;
    const uint32_t wx = uint32_t(std::lround((shadow.dx - fx) * 256.0f));
    const uint32_t wy = uint32_t(std::lround((shadow.dy - fy) * 256.0f));
    // Alpha of a source row at column x, 0 beyond the row.
    auto alphaAt = [w](const uint32_t* row, int32_t x) -> uint32_t {
        return uint32_t(x) < uint32_t(w) ? row[x] >> 24 : 0;
    };
    // Output columns whose two samples, at x - shift - 1 and x - shift, both
    // lie on the row: there no bounds are checked.
    const int32_t inFrom = std::clamp(shiftX + 1, 0, w);
    const int32_t inTo = std::clamp(int32_t(std::min<int64_t>(int64_t(w) + shiftX, w)), inFrom, w);
    // Adds a source row's alpha, blended across by the fraction, times
    // `weight` into the output row.
    auto addRow = [&](uint32_t* out, int32_t sy, uint32_t weight) {
        if (sy < 0 || sy >= h || weight == 0) return;
        const uint32_t* row = rowOf(bitmap, uint32_t(sy));
        auto edge = [&](int32_t x) {
            const int32_t sx = x - shiftX;
            out[x] += (alphaAt(row, sx) * (256 - wx) + alphaAt(row, sx - 1) * wx) * weight;
        };
        for (int32_t x = 0; x < inFrom; ++x) edge(x);
        const uint32_t* source = row - shiftX;
        for (int32_t x = inFrom; x < inTo; ++x)
            out[x] += ((source[x] >> 24) * (256 - wx) + (source[x - 1] >> 24) * wx) * weight;
        for (int32_t x = inTo; x < w; ++x) edge(x);
    };
    for (int32_t y = 0; y < h; ++y) {
        uint32_t* out = rowOf(scratch, uint32_t(y));
        std::fill(out, out + w, 0u);
        if (!onBitmap) continue;
        // Moving by shift + fraction: the sample sits between source pixels
        // (x - shift - 1, x - shift) with weight fraction on the first, and
        // between rows alike.
        addRow(out, y - shiftY, 256 - wy);
        addRow(out, y - shiftY - 1, wy);
        for (int32_t x = 0; x < w; ++x) out[x] = ((out[x] + (1u << 15)) >> 16) << 24;
    }
    if (!gaussianBlur(scratch, shadow.sigma, shadow.sigma, true)) return false;

    const uint32_t opacity = toByte(shadow.opacity);
    const uint32_t r = toByte(shadow.color.r), g = toByte(shadow.color.g), b = toByte(shadow.color.b);
    for (int32_t y = 0; y < h; ++y) {
        uint32_t* row = rowOf(bitmap, uint32_t(y));
        const uint32_t* shade = rowOf(scratch, uint32_t(y));
        for (int32_t x = 0; x < w; ++x) {
            // No shadow leaves the layer as it is.
            if (shade[x] == 0 && !shadow.shadowOnly) continue;
            const uint32_t sa = div255((shade[x] >> 24) * opacity);
            const uint32_t under = pack(sa, div255(r * sa), div255(g * sa), div255(b * sa));
            if (shadow.shadowOnly) {
                row[x] = under;
                continue;
            }
            const uint32_t p = row[x];
            const uint32_t rest = 255 - (p >> 24);
            if (rest == 0) continue;
            // The layer over its shadow.
            row[x] = pack((p >> 24) + div255((under >> 24) * rest), channel(p, 16) + div255(channel(under, 16) * rest),
                          channel(p, 8) + div255(channel(under, 8) * rest),
                          channel(p, 0) + div255(channel(under, 0) * rest));
        }
    }
    return true;
}

} // namespace brix
