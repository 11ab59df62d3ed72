/*
 * Reference blend functions that work one pixel at a time for the four modes, and the dispatch
 * that gives callers a table of them. blendFunctions prefers the AVX2 table, then the SSE2 table,
 * then these scalar ones. The lookup functions index the chosen table by mode after rejecting
 * values outside the enum. Every function takes ca == 255 as a fast path; otherwise the source is
 * weighted by ca and the destination by 255 − ca.
 */
#include "paint/blend.h"

#include <cstring>

#include "raster/span_runs.h"

namespace brix {

namespace {

// The destination's share when a scalar factor x is applied under constant
// alpha ca: x where covered, 255 where not (so a factor of 255 keeps the
// destination whatever the coverage).
inline uint32_t mixFactor(uint32_t x, uint32_t ca) { return div255(ca * x) + 255 - ca; }

// The destination scaled by a factor; 255 keeps it as it is.
inline uint32_t keepBy(uint32_t p, uint32_t factor) { return factor == 255 ? p : byteMul(p, factor); }

void colorSrc(uint32_t* dest, int32_t length, uint32_t color, uint32_t ca)
{
    if (ca == 255) {
        memfill(dest, color, length);
        return;
    }
    const uint32_t keep = 255 - ca;
    // With ca = 0 the weights are 0 and 255, so each pixel comes back as the destination
    // unchanged.
    for (int32_t i = 0; i < length; ++i) dest[i] = interpolate255(color, ca, dest[i], keep);
}

void colorSrcOver(uint32_t* dest, int32_t length, uint32_t color, uint32_t ca)
{
    const uint32_t c = ca == 255 ? color : byteMul(color, ca);
    // Nothing to add and nothing taken away.
    if (alphaOf(c) == 0) return;
    const uint32_t keep = 255 - alphaOf(c);
    for (int32_t i = 0; i < length; ++i) dest[i] = c + byteMul(dest[i], keep);
}

void colorDestIn(uint32_t* dest, int32_t length, uint32_t color, uint32_t ca)
{
    const uint32_t factor = ca == 255 ? alphaOf(color) : mixFactor(alphaOf(color), ca);
    // A factor of 255 would leave every pixel as it is, so the loop is skipped.
    if (factor == 255) return;
    for (int32_t i = 0; i < length; ++i) dest[i] = byteMul(dest[i], factor);
}

void colorDestOut(uint32_t* dest, int32_t length, uint32_t color, uint32_t ca)
{
    const uint32_t factor = ca == 255 ? 255 - alphaOf(color) : mixFactor(255 - alphaOf(color), ca);
    if (factor == 255) return;
    for (int32_t i = 0; i < length; ++i) dest[i] = byteMul(dest[i], factor);
}

void bufferSrc(uint32_t* dest, int32_t length, const uint32_t* src, uint32_t ca)
{
    // A negative length converted to size_t would become a huge copy size, so runs of zero or
    // fewer pixels return first.
    if (length <= 0) return;
    if (ca == 255) {
        std::memcpy(dest, src, size_t(length) * 4);
        return;
    }
    const uint32_t keep = 255 - ca;
    for (int32_t i = 0; i < length; ++i) dest[i] = interpolate255(src[i], ca, dest[i], keep);
}

void bufferSrcOver(uint32_t* dest, int32_t length, const uint32_t* src, uint32_t ca)
{
    if (ca == 255) {
        for (int32_t i = 0; i < length; ++i) {
            const uint32_t s = src[i];
            // Opaque source pixels replace the destination outright, and all-zero ones leave it
            // alone, matching srcOverPixel.
            if (alphaOf(s) == 255) dest[i] = s;
            else if (s != 0) dest[i] = s + byteMul(dest[i], 255 - alphaOf(s));
        }
        return;
    }
    for (int32_t i = 0; i < length; ++i) {
        // The source is scaled by ca before the zero test, so a pixel that scales to 0 leaves its
        // destination untouched.
        const uint32_t s = byteMul(src[i], ca);
        if (s != 0) dest[i] = s + byteMul(dest[i], 255 - alphaOf(s));
    }
}

void bufferDestIn(uint32_t* dest, int32_t length, const uint32_t* src, uint32_t ca)
{
    if (ca == 255) {
        for (int32_t i = 0; i < length; ++i) dest[i] = keepBy(dest[i], alphaOf(src[i]));
        return;
    }
    // Example: a source alpha of 0 under ca = 128 gives mixFactor(0, 128) = 127, so the
    // destination keeps about half.
    for (int32_t i = 0; i < length; ++i) dest[i] = keepBy(dest[i], mixFactor(alphaOf(src[i]), ca));
}

void bufferDestOut(uint32_t* dest, int32_t length, const uint32_t* src, uint32_t ca)
{
    if (ca == 255) {
        for (int32_t i = 0; i < length; ++i) dest[i] = keepBy(dest[i], 255 - alphaOf(src[i]));
        return;
    }
    for (int32_t i = 0; i < length; ++i) dest[i] = keepBy(dest[i], mixFactor(255 - alphaOf(src[i]), ca));
}

// The unsigned cast turns a negative mode such as −1 into 0xFFFFFFFF, which is rejected along with
// values ≥ 4.
bool knownMode(BlendMode mode) { return uint32_t(mode) < uint32_t(kBlendModeCount); }

} // namespace

const BlendFunctionTable& scalarBlendFunctions()
{
    // Entries follow the BlendMode values 0–3, because lookups index this table by the mode's
    // integer value.
    static constexpr BlendFunctionTable table = {
        {colorSrc, colorSrcOver, colorDestIn, colorDestOut},
        {bufferSrc, bufferSrcOver, bufferDestIn, bufferDestOut},
    };
    return table;
}

const BlendFunctionTable& blendFunctions()
{
    // Asked on every call; only the AVX2 query checks the processor at run time.
    if (const BlendFunctionTable* avx2 = avx2BlendFunctions()) return *avx2;
    const BlendFunctionTable* sse2 = sse2BlendFunctions();
    return sse2 ? *sse2 : scalarBlendFunctions();
}

ColorBlendFunction colorBlendFunction(BlendMode mode)
{
    return knownMode(mode) ? blendFunctions().color[int(mode)] : nullptr;
}

BufferBlendFunction bufferBlendFunction(BlendMode mode)
{
    return knownMode(mode) ? blendFunctions().buffer[int(mode)] : nullptr;
}

} // namespace brix
