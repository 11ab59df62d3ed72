// The blend modes layers and paints can be composited with: a colour of the
// source and one of the backdrop are mixed by the mode, and the mix replaces
// the backdrop where both are opaque (source over elsewhere).
#pragma once

#include <cstdint>

namespace brix {

// Document codes 0..16 ("bm"); anything else is Normal.
enum class LayerBlendMode : uint8_t {
    Normal = 0,
    Multiply = 1,
    Screen = 2,
    Overlay = 3,
    Darken = 4,
    Lighten = 5,
    ColorDodge = 6,
    ColorBurn = 7,
    HardLight = 8,
    SoftLight = 9,
    Difference = 10,
    Exclusion = 11,
    Hue = 12,
    Saturation = 13,
    Color = 14,
    Luminosity = 15,
    Add = 16,
};

constexpr LayerBlendMode layerBlendModeFromCode(int32_t code)
{
    return code >= 0 && code <= 16 ? static_cast<LayerBlendMode>(code) : LayerBlendMode::Normal;
}

// Composites n premultiplied source pixels onto the backdrop with `mode`,
// the source first scaled by alpha (0-255), with the fastest code this
// processor runs.
void blendRow(uint32_t* backdrop, const uint32_t* source, int32_t n, LayerBlendMode mode, uint32_t alpha);

using LayerBlendRowFunction = void (*)(uint32_t* backdrop, const uint32_t* source, int32_t n, LayerBlendMode mode,
                                       uint32_t alpha);
// One pixel at a time: the reference every faster version must match byte
// for byte.
void blendRowScalar(uint32_t* backdrop, const uint32_t* source, int32_t n, LayerBlendMode mode, uint32_t alpha);
// Four pixels at a time with SSE2; none where the build has no SSE2.
LayerBlendRowFunction sse2BlendRow();
// Eight pixels at a time with AVX2; none where the build is not for x86-64
// or the processor cannot run AVX2 code.
LayerBlendRowFunction avx2BlendRow();

} // namespace brix
