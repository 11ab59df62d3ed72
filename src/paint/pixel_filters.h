// Whole-bitmap filters on premultiplied ARGB pixels: the colour and blur work
// of layer effects. Each works in place on one bitmap (plus, for a shadow, one
// scratch bitmap of the same size) and costs time linear in its pixels,
// whatever the radius.
#pragma once

#include <cstdint>

#include "paint/bitmap.h"

namespace brix {

// A straight colour, each channel 0..1.
struct FilterColor {
    float r = 0, g = 0, b = 0;
};

// Approximates a Gaussian blur of standard deviation sigmaX across and sigmaY
// down by three box blurs; pixels beyond the bitmap count as transparent.
// alphaOnly blurs the alpha channel alone (colour bytes are left as they
// are). False, changing nothing, when scratch memory is short.
bool gaussianBlur(Bitmap& bitmap, float sigmaX, float sigmaY, bool alphaOnly = false);

// Every pixel takes `color` at its own alpha, mixed with what it was by
// opacity (0..1).
void fillPixels(Bitmap& bitmap, FilterColor color, float opacity);

// Maps each pixel's luminance from black..white onto dark..light, mixed with
// what it was by amount (0..1).
void tintPixels(Bitmap& bitmap, FilterColor dark, FilterColor light, float amount);

// Maps each pixel's luminance onto shadows..midtones..highlights, mixed with
// what it was by (1 - blendWithOriginal).
void tritonePixels(Bitmap& bitmap, FilterColor highlights, FilterColor midtones, FilterColor shadows,
                   float blendWithOriginal);

struct ShadowParams {
    FilterColor color;
    float opacity = 1.0f; // 0..1
    float dx = 0, dy = 0; // pixels
    float sigma = 0;      // blur, pixels
    bool shadowOnly = false;
};

// Puts the bitmap's shadow behind it: its alpha moved by (dx, dy), blurred,
// coloured and faded. `scratch` must have the bitmap's size; false, changing
// nothing, when it does not or memory is short.
bool dropShadow(Bitmap& bitmap, Bitmap& scratch, const ShadowParams& shadow);

} // namespace brix
