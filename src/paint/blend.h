// Blending of one horizontal run of premultiplied ARGB pixels with a solid
// colour or with a run of source pixels, under a constant alpha (a span's
// coverage, possibly combined with a layer alpha).
#pragma once

#include <cstdint>

namespace brix {

enum class BlendMode : int32_t {
    Src = 0,     // d = s
    SrcOver = 1, // d = s + d × (1 − alpha(s))
    DestIn = 2,  // d = d × alpha(s)
    DestOut = 3, // d = d × (1 − alpha(s))
};

constexpr int kBlendModeCount = 4;

inline uint32_t alphaOf(uint32_t p) { return p >> 24; }

// Every channel c of p becomes c × a / 255 rounded to nearest, two channels
// per multiply. Exact, so a factor of 255 keeps p and an opaque pixel scaled
// by (255 − x) and topped up by x stays opaque.
inline uint32_t byteMul(uint32_t p, uint32_t a)
{
    uint32_t rb = (p & 0x00FF00FFu) * a + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    uint32_t ag = ((p >> 8) & 0x00FF00FFu) * a + 0x00800080u;
    ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
    return ag | rb;
}

// Every channel becomes (cp × a + cq × b) / 255 rounded to nearest; a + b
// must not exceed 255.
inline uint32_t interpolate255(uint32_t p, uint32_t a, uint32_t q, uint32_t b)
{
    uint32_t rb = (p & 0x00FF00FFu) * a + (q & 0x00FF00FFu) * b + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    uint32_t ag = ((p >> 8) & 0x00FF00FFu) * a + ((q >> 8) & 0x00FF00FFu) * b + 0x00800080u;
    ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
    return ag | rb;
}

// Every channel becomes (cp × a + cq × b) >> 8; a + b must not exceed 256
// (weights summing to 256 keep both ends exact).
inline uint32_t interpolate(uint32_t p, uint32_t a, uint32_t q, uint32_t b)
{
    const uint32_t rb = (((p & 0x00FF00FFu) * a + (q & 0x00FF00FFu) * b) >> 8) & 0x00FF00FFu;
    const uint32_t ag = (((p >> 8) & 0x00FF00FFu) * a + ((q >> 8) & 0x00FF00FFu) * b) & 0xFF00FF00u;
    return ag | rb;
}

// One pixel of source over destination under constant alpha ca, as the
// reference function blends it: the vectorised functions finish their runs
// with it instead of a call per remainder.
inline uint32_t srcOverPixel(uint32_t dest, uint32_t src, uint32_t ca)
{
    if (ca != 255) src = byteMul(src, ca);
    else if (alphaOf(src) == 255) return src;
    return src == 0 ? dest : src + byteMul(dest, 255 - alphaOf(src));
}

inline void memfill(uint32_t* dest, uint32_t value, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) dest[i] = value;
}

// (destination, length in pixels, premultiplied colour, constant alpha 0-255)
using ColorBlendFunction = void (*)(uint32_t* dest, int32_t length, uint32_t color, uint32_t constAlpha);
// (destination, length in pixels, length source pixels, constant alpha 0-255)
using BufferBlendFunction = void (*)(uint32_t* dest, int32_t length, const uint32_t* src, uint32_t constAlpha);

// One colour and one buffer function per mode, indexed by the mode's value.
struct BlendFunctionTable {
    ColorBlendFunction color[kBlendModeCount];
    BufferBlendFunction buffer[kBlendModeCount];
};

// The functions every draw uses: the fastest set this processor runs.
const BlendFunctionTable& blendFunctions();
// One pixel at a time: the reference every faster set must match byte for
// byte.
const BlendFunctionTable& scalarBlendFunctions();
// Four pixels at a time with SSE2; none where the build has no SSE2.
const BlendFunctionTable* sse2BlendFunctions();
// Eight pixels at a time with AVX2; none where the build is not for x86-64
// or the processor cannot run AVX2 code.
const BlendFunctionTable* avx2BlendFunctions();

// The function for a mode, or none for a value that names no mode.
ColorBlendFunction colorBlendFunction(BlendMode mode);
BufferBlendFunction bufferBlendFunction(BlendMode mode);

} // namespace brix
