#include "paint/painter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "base/saturate.h"
#include "paint/pixel_lanes_sse2.h"
#include "paint/texture_fetch.h"

#if defined(__SSE2__)
#  include <emmintrin.h>
#endif

namespace brix {

namespace {

int64_t widthOf(const Rect& r) { return int64_t(r.right) - r.left; }
int64_t heightOf(const Rect& r) { return int64_t(r.bottom) - r.top; }

bool drawableFormat(BitmapFormat format)
{
    return format == BitmapFormat::ARGB32 || format == BitmapFormat::ARGB32Premultiplied;
}

// Hands a batch to the brush's span function with every span cut to the
// drawable clip. Batches already inside it (the usual case) pass as they are.
void clippedSpans(int32_t count, const Span* spans, void* user)
{
    SpanData& d = *static_cast<SpanData*>(user);
    if (!d.spanFunction || count <= 0) return;
    const Rect& c = d.clip;
    const uint32_t opacity = d.opacity;
    int32_t inside = opacity == 255 ? 0 : -1;
    while (inside >= 0 && inside < count) {
        const Span& s = spans[inside];
        if (s.y < c.top || s.y >= c.bottom || s.x < c.left || int64_t(s.x) + s.len > c.right || s.len == 0) break;
        ++inside;
    }
    if (inside == count) {
        d.spanFunction(count, spans, user);
        return;
    }
    Span batch[kSpanBatchSize];
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        const Span& s = spans[i];
        if (s.y < c.top || s.y >= c.bottom) continue;
        const int64_t x0 = std::max<int64_t>(s.x, c.left);
        const int64_t x1 = std::min<int64_t>(int64_t(s.x) + s.len, c.right);
        if (x1 <= x0 || x0 > INT16_MAX) continue;
        const uint8_t coverage = opacity == 255 ? s.coverage : uint8_t(div255(s.coverage * opacity));
        if (coverage == 0) continue;
        batch[n++] = Span{int16_t(x0), s.y, uint16_t(x1 - x0), coverage};
        if (n == kSpanBatchSize) {
            d.spanFunction(n, batch, user);
            n = 0;
        }
    }
    if (n > 0) d.spanFunction(n, batch, user);
}

// interpolate255(color, a, dest, 255 − a) for one pixel: with SSE2 the four
// channels go through one multiply-add of (colour, destination) pairs by
// (a, 255 − a) and the same rounded division by 255, in 32-bit lanes.
inline uint32_t mixOnePixel(uint32_t color, uint32_t a, uint32_t dest)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i c = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(color)), zero);
    const __m128i d = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(dest)), zero);
    const __m128i weights = _mm_set1_epi32(int32_t(a | (255u - a) << 16));
    __m128i x = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(c, d), weights), _mm_set1_epi32(128));
    x = _mm_srli_epi32(_mm_add_epi32(x, _mm_srli_epi32(x, 8)), 8);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(x, x), zero)));
#else
    return interpolate255(color, a, dest, 255u - a);
#endif
}

// A span's coverage times the opacity, as clippedSpans scales it, when kScaled.
template <bool kScaled>
inline uint32_t scaledCoverage(uint8_t coverage, uint32_t opacity)
{
    return kScaled ? div255(coverage * opacity) : coverage;
}

// One span in the blend mode kMode, its coverage scaled by the opacity when
// kScaled.
template <BlendMode kMode, bool kScaled>
inline void solidSpan(const Span& s, uint32_t color, const RasterBuffer& target, int32_t offsetX, int32_t offsetY,
                      ColorBlendFunction blend, uint32_t opacity)
{
    const uint32_t coverage = scaledCoverage<kScaled>(s.coverage, opacity);
    uint32_t* dest = target.row(s.y + offsetY) + (s.x + offsetX);
    // Single pixels (most spans along a shape's edge) are blended here, as
    // the blend functions blend them, without a call each.
    if (s.len == 1 && kMode == BlendMode::Src) {
        *dest = coverage == 255 ? color : mixOnePixel(color, coverage, *dest);
#if defined(__SSE2__)
    } else if (kMode == BlendMode::Src && coverage == 255 && s.len >= 4 && s.len <= 16) {
        // The inside of a small shape: overlapping stores of four pixels
        // from both ends.
        const __m128i four = _mm_set1_epi32(int32_t(color));
        lanes4::store(dest, four);
        lanes4::store(dest + (s.len - 4), four);
        if (s.len > 8) lanes4::store(dest + 4, four);
        if (s.len > 12) lanes4::store(dest + 8, four);
#endif
    } else if (s.len == 1 && kMode == BlendMode::SrcOver) {
        const uint32_t c = coverage == 255 ? color : byteMul(color, coverage);
        if (alphaOf(c) != 0) *dest = c + byteMul(*dest, 255 - alphaOf(c));
    } else {
        blend(dest, s.len, color, coverage);
    }
}

// The spans of a batch in the blend mode kMode.
template <BlendMode kMode, bool kScaled>
void solidRun(int32_t count, const Span* spans, uint32_t color, const RasterBuffer& target, int32_t offsetX,
              int32_t offsetY, ColorBlendFunction blend, uint32_t opacity)
{
    for (int32_t i = 0; i < count; ++i)
        solidSpan<kMode, kScaled>(spans[i], color, target, offsetX, offsetY, blend, opacity);
}

#if defined(__SSE2__)
static_assert(sizeof(Span) == 8 && offsetof(Span, x) == 0 && offsetof(Span, y) == 2 && offsetof(Span, len) == 4 &&
                  offsetof(Span, coverage) == 6,
              "four spans are read as two 16-byte vectors");

// interpolate255(color, a, dest, 255 − a) for four pixels, each under its own
// coverage a, in the 16-bit lanes the blend functions use: color16 holds the
// colour's channels twice, coverage16 the four coverages in lanes 4-7.
inline __m128i mixFourPixels(__m128i color16, __m128i dest, __m128i coverage16)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i pairs = _mm_unpackhi_epi16(coverage16, coverage16); // a0 a0 a1 a1 a2 a2 a3 a3
    const __m128i aLo = _mm_unpacklo_epi32(pairs, pairs);
    const __m128i aHi = _mm_unpackhi_epi32(pairs, pairs);
    const __m128i full = _mm_set1_epi16(255);
    const __m128i lo = lanes4::div255Epi16(_mm_add_epi16(
        _mm_mullo_epi16(color16, aLo), _mm_mullo_epi16(_mm_unpacklo_epi8(dest, zero), _mm_sub_epi16(full, aLo))));
    const __m128i hi = lanes4::div255Epi16(_mm_add_epi16(
        _mm_mullo_epi16(color16, aHi), _mm_mullo_epi16(_mm_unpackhi_epi8(dest, zero), _mm_sub_epi16(full, aHi))));
    return _mm_packus_epi16(lo, hi);
}

// One-pixel spans of the source mode, four at a time. Along a shape's
// anti-aliased edge most spans are single pixels, and what each costs is
// mostly finding its pixel: the four spans are read as vectors and their
// byte offsets made by one multiply-add of (column, row) pairs, which needs
// 16-bit columns, rows and row length (true of all but huge targets; spans
// are inside the target).
class FourPixelSpans {
public:
    FourPixelSpans(uint32_t color, const RasterBuffer& target, int32_t offsetX, int32_t offsetY, uint32_t opacity)
        : mColor(color),
          mOpacity(opacity),
          mOpacity16(_mm_set1_epi16(int16_t(opacity))),
          mColor16(_mm_unpacklo_epi8(_mm_set1_epi32(int32_t(color)), _mm_setzero_si128())),
          mOffsets(_mm_setr_epi16(int16_t(offsetX), int16_t(offsetX), int16_t(offsetX), int16_t(offsetX),
                                  int16_t(offsetY), int16_t(offsetY), int16_t(offsetY), int16_t(offsetY))),
          mSteps(_mm_set1_epi32(int32_t(4u | target.bytesPerLine << 16))),
          mFirst(target.first)
    {}

    static bool fits(const RasterBuffer& target)
    {
        return target.bytesPerLine <= uint32_t(INT16_MAX) && target.height <= uint32_t(INT16_MAX) + 1;
    }

    // How many of the four spans from q on are single pixels before the
    // first that is not: 4 when all are, and then they are drawn (their
    // coverage scaled by the opacity when kScaled).
    template <bool kScaled>
    int32_t draw(const Span* q) const
    {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));     // x0 y0 l0 c0 x1 y1 l1 c1
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 2)); // x2 y2 l2 c2 x3 y3 l3 c3
        const __m128i t0 = _mm_unpacklo_epi16(a, b);                                // x0 x2 y0 y2 l0 l2 c0 c2
        const __m128i t1 = _mm_unpackhi_epi16(a, b);                                // x1 x3 y1 y3 l1 l3 c1 c3
        const __m128i places = _mm_unpacklo_epi16(t0, t1);                          // x0 x1 x2 x3 y0 y1 y2 y3
        const __m128i rest = _mm_unpackhi_epi16(t0, t1);                            // l0 l1 l2 l3 c0 c1 c2 c3
        const int single = _mm_movemask_epi8(_mm_cmpeq_epi16(rest, _mm_set1_epi16(1))) & 0xFF;
        if (single != 0xFF) return __builtin_ctz(~unsigned(single)) / 2;
        const __m128i moved = _mm_add_epi16(places, mOffsets);
        const __m128i offsets = _mm_madd_epi16(_mm_unpacklo_epi16(moved, _mm_unpackhi_epi64(moved, moved)), mSteps);
        __m128i coverage16 = _mm_and_si128(rest, _mm_set1_epi16(0xFF));
        if (kScaled) coverage16 = lanes4::div255Epi16(_mm_mullo_epi16(coverage16, mOpacity16));
        const int32_t first = _mm_cvtsi128_si32(offsets);
        uint32_t* p0 = reinterpret_cast<uint32_t*>(mFirst + first);
        const __m128i row = _mm_add_epi32(_mm_set1_epi32(first), _mm_setr_epi32(0, 4, 8, 12));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(offsets, row)) == 0xFFFF) {
            lanes4::store(p0, mixFourPixels(mColor16, lanes4::load(p0), coverage16));
            return 4;
        }
        const __m128i next = _mm_srli_si128(offsets, 4);
        uint32_t* p1 = reinterpret_cast<uint32_t*>(mFirst + _mm_cvtsi128_si32(next));
        uint32_t* p2 = reinterpret_cast<uint32_t*>(mFirst + _mm_cvtsi128_si32(_mm_srli_si128(offsets, 8)));
        uint32_t* p3 = reinterpret_cast<uint32_t*>(mFirst + _mm_cvtsi128_si32(_mm_srli_si128(offsets, 12)));
        // Pixels that do not rise could be one pixel twice: each is then
        // blended in turn, so that it reads what the one before wrote.
        if ((_mm_movemask_epi8(_mm_cmpgt_epi32(next, offsets)) & 0xFFF) != 0xFFF) {
            uint32_t* const pixels[4] = {p0, p1, p2, p3};
            for (int k = 0; k < 4; ++k)
                *pixels[k] = mixOnePixel(mColor, scaledCoverage<kScaled>(q[k].coverage, mOpacity), *pixels[k]);
            return 4;
        }
        const __m128i dest =
            _mm_unpacklo_epi64(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int32_t(*p0)), _mm_cvtsi32_si128(int32_t(*p1))),
                               _mm_unpacklo_epi32(_mm_cvtsi32_si128(int32_t(*p2)), _mm_cvtsi32_si128(int32_t(*p3))));
        const __m128i mixed = mixFourPixels(mColor16, dest, coverage16);
        *p0 = uint32_t(_mm_cvtsi128_si32(mixed));
        *p1 = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(mixed, 4)));
        *p2 = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(mixed, 8)));
        *p3 = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(mixed, 12)));
        return 4;
    }

private:
    uint32_t mColor, mOpacity;
    __m128i mOpacity16, mColor16, mOffsets, mSteps;
    uint8_t* mFirst;
};
#endif

// The source mode: single pixels go four at a time where four come in a row.
template <bool kScaled>
void solidSrcRun(int32_t count, const Span* spans, uint32_t color, const RasterBuffer& target, int32_t offsetX,
                 int32_t offsetY, ColorBlendFunction blend, uint32_t opacity)
{
    int32_t i = 0;
#if defined(__SSE2__)
    if (FourPixelSpans::fits(target)) {
        const FourPixelSpans four(color, target, offsetX, offsetY, opacity);
        while (i + 4 <= count) {
            const int32_t singles = four.draw<kScaled>(spans + i);
            if (singles == 4) {
                i += 4;
                continue;
            }
            // The singles and the span that ends them.
            for (const int32_t end = i + singles + 1; i < end; ++i)
                solidSpan<BlendMode::Src, kScaled>(spans[i], color, target, offsetX, offsetY, blend, opacity);
        }
    }
#endif
    for (; i < count; ++i)
        solidSpan<BlendMode::Src, kScaled>(spans[i], color, target, offsetX, offsetY, blend, opacity);
}

// A solid colour over the spans; with kScaled their coverage is first scaled
// by the draw's opacity, as clippedSpans would, without copying them.
template <bool kScaled>
void solidSpansOf(int32_t count, const Span* spans, void* user)
{
    const SpanData& d = *static_cast<const SpanData*>(user);
    BlendMode mode = d.blendMode;
    // An opaque colour over anything is a plain fill at full coverage.
    if (mode == BlendMode::SrcOver && alphaOf(d.solidColor) == 255) mode = BlendMode::Src;
    const ColorBlendFunction blend = colorBlendFunction(mode);
    if (!blend) return;
    // Held here: the stores below could alias the span data as far as the
    // compiler knows, and it would reload them for every span.
    const RasterBuffer target = *d.target;
    const uint32_t color = d.solidColor, opacity = d.opacity;
    switch (mode) {
    case BlendMode::Src: solidSrcRun<kScaled>(count, spans, color, target, d.offsetX, d.offsetY, blend, opacity); break;
    case BlendMode::SrcOver:
        solidRun<BlendMode::SrcOver, kScaled>(count, spans, color, target, d.offsetX, d.offsetY, blend, opacity);
        break;
    default:
        solidRun<BlendMode::DestIn, kScaled>(count, spans, color, target, d.offsetX, d.offsetY, blend, opacity);
        break;
    }
}

void solidSpans(int32_t count, const Span* spans, void* user) { solidSpansOf<false>(count, spans, user); }

void clearSpans(int32_t count, const Span* spans, void* user)
{
    const SpanData& d = *static_cast<const SpanData*>(user);
    for (int32_t i = 0; i < count; ++i) std::memset(d.pixelAt(spans[i].x, spans[i].y), 0, size_t(spans[i].len) * 4);
}

// A premultiplied pixel: no channel above its alpha.
bool wellFormed(uint32_t p)
{
    const uint32_t a = alphaOf(p);
    return ((p >> 16) & 0xFF) <= a && ((p >> 8) & 0xFF) <= a && (p & 0xFF) <= a;
}

// Walks the spans in runs of at most one fetch buffer: fn(dest, y, x, length,
// coverage) for each.
template <typename ChunkFn>
void forEachChunk(int32_t count, const Span* spans, const SpanData& d, ChunkFn&& fn)
{
    for (int32_t i = 0; i < count; ++i) {
        const Span& s = spans[i];
        int32_t x = s.x;
        int32_t length = s.len;
        uint32_t* dest = d.pixelAt(s.x, s.y);
        while (length > 0) {
            const int32_t chunk = std::min(length, kFetchChunk);
            fn(dest, s.y, x, chunk, s.coverage);
            x += chunk;
            dest += chunk;
            length -= chunk;
        }
    }
}

// A linear gradient whose fetch gives one colour per run (across rows, say):
// each run, in the chunks gradientSpans fetches, takes the colour of its
// first pixel and is blended as a solid colour. For premultiplied colours the
// colour blend gives the bytes of the buffer blend of that colour repeated.
void constantGradientSpans(int32_t count, const Span* spans, const SpanData& d, BufferBlendFunction bufferBlend)
{
    const ColorBlendFunction blend = colorBlendFunction(d.blendMode);
    forEachChunk(count, spans, d, [&](uint32_t* dest, int32_t y, int32_t x, int32_t chunk, uint8_t coverage) {
        uint32_t color;
        fetchLinearGradient(&color, d.gradient, y, x, 1);
        if (wellFormed(color)) {
            blend(dest, chunk, color, coverage);
        } else {
            uint32_t buffer[kFetchChunk];
            memfill(buffer, color, chunk);
            bufferBlend(dest, chunk, buffer, coverage);
        }
    });
}

void gradientSpans(int32_t count, const Span* spans, void* user)
{
    const SpanData& d = *static_cast<const SpanData*>(user);
    const BufferBlendFunction blend = bufferBlendFunction(d.blendMode);
    if (!blend || !d.gradient.table) return;
    const auto fetch = d.brushKind == BrushKind::RadialGradient ? fetchRadialGradient : fetchLinearGradient;
    if (d.brushKind == BrushKind::LinearGradient && d.gradient.linearRunsAreConstant()) {
        constantGradientSpans(count, spans, d, blend);
        return;
    }
    uint32_t buffer[kFetchChunk];
    forEachChunk(count, spans, d, [&](uint32_t* dest, int32_t y, int32_t x, int32_t chunk, uint8_t coverage) {
        fetch(buffer, d.gradient, y, x, chunk);
        blend(dest, chunk, buffer, coverage);
    });
}

// Texture alpha times coverage; full alpha at full coverage stays full, so an
// opaque bitmap is copied exactly.
inline uint32_t textureAlpha(const SpanData& d, uint8_t coverage)
{
    return div255(uint32_t(d.texture.alpha) * coverage);
}

void untransformedTextureSpans(int32_t count, const Span* spans, void* user)
{
    const SpanData& d = *static_cast<const SpanData*>(user);
    const RasterBuffer& tex = d.texture.buffer;
    const BufferBlendFunction blend = bufferBlendFunction(d.blendMode);
    if (!blend || !tex.first || !drawableFormat(tex.format)) return;
    const int64_t tx = toInt32(d.inverse.m31), ty = toInt32(d.inverse.m32);
    const int64_t width = tex.width, height = tex.height;
    const bool over = d.blendMode == BlendMode::SrcOver;
    for (int32_t i = 0; i < count; ++i) {
        const Span& s = spans[i];
        const int64_t sy = s.y + ty;
        if (sy < 0 || sy >= height) continue;
        int64_t sx = s.x + tx;
        int64_t x = s.x;
        int64_t length = s.len;
        if (sx >= width || sx + length <= 0) continue;
        if (sx < 0) {
            x -= sx;
            length += sx;
            sx = 0;
        }
        if (sx + length > width) length = width - sx;
        uint32_t* dest = d.pixelAt(int32_t(x), s.y);
        const uint32_t* src = tex.row(int32_t(sy)) + sx;
        const uint32_t alpha = textureAlpha(d, s.coverage);
        // A pixel or two (a matte's anti-aliased edge) is blended here, as
        // the blend function would, without a call.
        if (over && length <= 2) {
            for (int64_t k = 0; k < length; ++k) dest[k] = srcOverPixel(dest[k], src[k], alpha);
            continue;
        }
        blend(dest, int32_t(length), src, alpha);
    }
}

// A scaled, rotated or sheared image is sampled bilinearly, a chunk at a time,
// then blended.
void transformedTextureSpans(int32_t count, const Span* spans, void* user)
{
    const SpanData& d = *static_cast<const SpanData*>(user);
    const TextureView& tex = d.texture;
    const BufferBlendFunction blend = bufferBlendFunction(d.blendMode);
    if (!blend || !tex.buffer.first || !drawableFormat(tex.buffer.format)) return;
    if (tex.right < tex.left || tex.bottom < tex.top) return;
    const SampledImage image{tex.buffer, tex.left, tex.top, tex.right, tex.bottom};
    const TextureFetchFunction fetch = fetchTransformed();
    // A scaled image's columns are worked out once for all the rows of the
    // batch (usually the whole image).
    ScaledColumns columns;
    bool scaled = false;
    if (count > 0 && d.inverse.m12 == 0.0f && d.inverse.m21 == 0.0f) {
        int32_t left = spans[0].x, right = spans[0].x;
        for (int32_t i = 0; i < count; ++i) {
            left = std::min<int32_t>(left, spans[i].x);
            right = std::max<int32_t>(right, spans[i].x + spans[i].len);
        }
        scaled = columns.prepare(image, d.inverse, left, right - left);
    }
    uint32_t buffer[kFetchChunk];
    forEachChunk(count, spans, d, [&](uint32_t* dest, int32_t y, int32_t x, int32_t chunk, uint8_t coverage) {
        if (scaled) columns.fetch(image, d.inverse, x, y, chunk, buffer);
        else fetch(image, d.inverse, x, y, chunk, buffer);
        blend(dest, chunk, buffer, textureAlpha(d, coverage));
    });
}

} // namespace

Painter::Painter(const Bitmap& target, BeginWith start)
{
    mData.blendMode = BlendMode::SrcOver;
    mData.inverseType = MatrixType::None;
    begin(target, start);
}

bool Painter::begin(const Bitmap& target, BeginWith start)
{
    mBuffer.prepare(target);
    mData.target = &mBuffer;
    mData.offsetX = mData.offsetY = 0;
    mData.regionWidth = int32_t(target.width());
    mData.regionHeight = int32_t(target.height());
    mData.brushKind = BrushKind::NoBrush;
    mData.spanFunction = nullptr;
    mData.texture = TextureView();
    mData.opacity = 255;
    updateClip();
    if (start == BeginWith::ClearedPixels) mBuffer.clear();
    return true;
}

void Painter::updateClip()
{
    // Only 32-bit targets are drawn, and never past the row length the
    // stride allows.
    int64_t targetWidth = 0, targetHeight = 0;
    if (mBuffer.first && drawableFormat(mBuffer.format)) {
        targetWidth = std::min<int64_t>(mBuffer.width, mBuffer.bytesPerLine / 4);
        targetHeight = mBuffer.height;
    }
    const int64_t left = std::max<int64_t>(0, -int64_t(mData.offsetX));
    const int64_t top = std::max<int64_t>(0, -int64_t(mData.offsetY));
    const int64_t right = std::min<int64_t>(mData.regionWidth, targetWidth - mData.offsetX);
    const int64_t bottom = std::min<int64_t>(mData.regionHeight, targetHeight - mData.offsetY);
    if (right <= left || bottom <= top) {
        mData.clip = Rect();
        return;
    }
    mData.clip = Rect::fromEdges(clampToInt32(left), clampToInt32(top), clampToInt32(right), clampToInt32(bottom));
}

void Painter::setDrawRegion(const Rect& region)
{
    mData.offsetX = region.left;
    mData.offsetY = region.top;
    mData.regionWidth = clampToInt32(widthOf(region));
    mData.regionHeight = clampToInt32(heightOf(region));
    updateClip();
}

void Painter::setWindow(const Rect& window)
{
    setDrawRegion(Rect::fromEdges(clampToInt32(-int64_t(window.left)), clampToInt32(-int64_t(window.top)),
                                  window.right - window.left, window.bottom - window.top));
}

void Painter::setBrush(const Brush& brush)
{
    mData.inverseType = MatrixType::None;
    mData.brushKind = brush.kind;
    mData.spanFunction = nullptr;
    mData.texture = TextureView();
    switch (brush.kind) {
    case BrushKind::Solid:
        mData.solidColor = brush.color.premultiplied();
        mData.spanFunction = solidSpans;
        break;
    case BrushKind::LinearGradient:
    case BrushKind::RadialGradient: {
        if (!brush.gradient) break;
        const Gradient& g = *brush.gradient;
        mData.gradientTable = tableFor(g);
        if (!mData.gradientTable) break;
        GradientFetchData& f = mData.gradient;
        f.table = mData.gradientTable->pixels;
        f.spread = g.spread;
        std::copy(std::begin(g.geometry), std::end(g.geometry), f.geometry);
        f.inverse = g.matrix.inverted();
        mData.inverse = f.inverse;
        mData.inverseType = f.inverse.type();
        if (brush.kind == BrushKind::LinearGradient) f.setupLinear();
        else f.setupRadial();
        mData.spanFunction = gradientSpans;
        break;
    }
    case BrushKind::Texture: {
        if (!brush.texture) break;
        const Texture& t = *brush.texture;
        if (!setupTexture(t.bitmap, t.alpha, t.bitmap.rect())) break;
        mData.inverse = t.matrix.inverted();
        mData.inverseType = mData.inverse.type();
        // Only a whole-pixel move copies pixels as they are; a move by a
        // fraction of a pixel is sampled like any other transform.
        const bool wholeMove = mData.inverseType <= MatrixType::Translate &&
                               mData.inverse.m31 == std::floor(mData.inverse.m31) &&
                               mData.inverse.m32 == std::floor(mData.inverse.m32);
        mData.spanFunction = wholeMove ? untransformedTextureSpans : transformedTextureSpans;
        break;
    }
    default: break;
    }
}

bool Painter::setupTexture(const Bitmap& bitmap, int32_t alpha, const Rect& source)
{
    if (!bitmap.data() || !drawableFormat(bitmap.format())) return false;
    TextureView& view = mData.texture;
    view.bitmap = bitmap;
    view.buffer.prepare(bitmap);
    view.left = std::max(source.left, 0);
    view.top = std::max(source.top, 0);
    view.right = clampToInt32(std::min<int64_t>(source.right, bitmap.width()) - 1);
    view.bottom = clampToInt32(std::min<int64_t>(source.bottom, bitmap.height()) - 1);
    view.alpha = uint8_t(std::clamp(alpha, 0, 255));
    return view.left <= view.right && view.top <= view.bottom;
}

void Painter::drawRle(Point, const SpanRuns& rle)
{
    if (rle.isEmpty() || !mData.spanFunction || mData.clip.empty()) return;
    // Cut to the clip already, the spans need no second look unless their
    // coverage changes, which a solid colour does as it draws them.
    SpanBatchCallback draw = mData.spanFunction;
    if (mData.opacity != 255) draw = draw == solidSpans ? solidSpansOf<true> : clippedSpans;
    rle.clipToRect(mData.clip, draw, &mData);
}

void Painter::clearRle(const SpanRuns& area)
{
    if (area.isEmpty() || mData.clip.empty()) return;
    area.clipToRect(mData.clip, clearSpans, &mData);
}

void Painter::drawRle(const SpanRuns& rle, const SpanRuns& clip)
{
    if (rle.isEmpty() || clip.isEmpty() || !mData.spanFunction || mData.clip.empty()) return;
    rle.intersectWith(clip, clippedSpans, &mData);
}

void Painter::drawBitmap(Point point, const Bitmap& bitmap, int32_t alpha)
{
    const Rect target = Rect::fromEdges(point.x, point.y, clampToInt32(int64_t(point.x) + bitmap.width()),
                                        clampToInt32(int64_t(point.y) + bitmap.height()));
    drawBitmap(target, bitmap, bitmap.rect(), alpha);
}

void Painter::drawBitmap(const Rect& target, const Bitmap& bitmap, const Rect& source, int32_t alpha)
{
    if (!bitmap.valid()) return;
    setBrush(Brush());
    if (widthOf(target) != widthOf(source) || heightOf(target) != heightOf(source)) return;
    if (!setupTexture(bitmap, alpha, source)) return;
    mData.spanFunction = untransformedTextureSpans;
    // Target pixel (x, y) reads source pixel (x, y) + (source − target).
    mData.inverse = Matrix();
    mData.inverse.m31 = float(int64_t(source.left) - target.left);
    mData.inverse.m32 = float(int64_t(source.top) - target.top);
    fillRect(target);
    // The bitmap is only borrowed for this call.
    mData.spanFunction = nullptr;
    mData.texture = TextureView();
}

void Painter::blendBitmap(const Bitmap& bitmap, LayerBlendMode mode, int32_t alpha)
{
    if (!bitmap.valid() || alpha <= 0) return;
    const Rect& c = mData.clip;
    const int32_t left = std::max<int32_t>(c.left, 0);
    const int32_t right = std::min<int64_t>(c.right, int64_t(bitmap.width()));
    const int32_t bottom = std::min<int64_t>(c.bottom, int64_t(bitmap.height()));
    if (right <= left) return;
    for (int32_t y = std::max<int32_t>(c.top, 0); y < bottom; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(bitmap.data() + size_t(y) * bitmap.stride());
        blendRow(mData.pixelAt(left, y), row + left, right - left, mode, uint32_t(std::min(alpha, 255)));
    }
}

void Painter::blendBitmap(const Rect& target, const Bitmap& bitmap, LayerBlendMode mode, int32_t alpha)
{
    if (!bitmap.valid() || !bitmap.data() || alpha <= 0) return;
    if (widthOf(target) != int64_t(bitmap.width()) || heightOf(target) != int64_t(bitmap.height())) return;
    const Rect area = intersectRects(target, mData.clip);
    if (area.empty()) return;
    for (int32_t y = area.top; y < area.bottom; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(bitmap.data() + size_t(y - target.top) * bitmap.stride());
        blendRow(mData.pixelAt(area.left, y), row + (area.left - target.left), area.width(), mode,
                 uint32_t(std::min(alpha, 255)));
    }
}

void Painter::fillRect(const Rect& rect)
{
    const Rect& c = mData.clip;
    // Spans hold 16-bit columns and rows and 16-bit lengths.
    const int64_t left = std::max<int64_t>(rect.left, c.left);
    const int64_t top = std::max<int64_t>(rect.top, c.top);
    const int64_t right = std::min<int64_t>({rect.right, c.right, left + UINT16_MAX});
    const int64_t bottom = std::min<int64_t>({rect.bottom, c.bottom, int64_t(INT16_MAX) + 1});
    if (right <= left || bottom <= top || left > INT16_MAX || !mData.spanFunction) return;
    Span batch[kSpanBatchSize];
    int32_t n = 0;
    for (int64_t y = top; y < bottom; ++y) {
        batch[n++] = Span{int16_t(left), int16_t(y), uint16_t(right - left), 255};
        if (n == kSpanBatchSize) {
            mData.spanFunction(n, batch, &mData);
            n = 0;
        }
    }
    if (n > 0) mData.spanFunction(n, batch, &mData);
}

} // namespace brix
