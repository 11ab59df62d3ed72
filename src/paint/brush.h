// What colour each covered pixel receives.
#pragma once

#include <cstdint>

#include "paint/bitmap.h"
#include "paint/color.h"
#include "paint/gradient.h"
#include "vector/matrix.h"

namespace brix {

enum class BrushKind : int32_t {
    NoBrush = 0,
    Solid = 1,
    LinearGradient = 2,
    RadialGradient = 3,
    Texture = 4,
};

// A bitmap seen through a matrix (bitmap space to device space).
struct Texture {
    Bitmap bitmap;
    Matrix matrix;
    int32_t alpha = 255; // 0-255
};

// Does not own the gradient or texture it refers to.
struct Brush {
    BrushKind kind = BrushKind::NoBrush;
    Color color;
    const Gradient* gradient = nullptr;
    const Texture* texture = nullptr;

    Brush() = default;
    explicit Brush(Color c) : kind(BrushKind::Solid), color(c) {}
    explicit Brush(const Gradient* g)
        : kind(!g ? BrushKind::NoBrush
                  : (g->type == Gradient::Radial ? BrushKind::RadialGradient : BrushKind::LinearGradient)),
          gradient(g)
    {}
    explicit Brush(const Texture* t) : kind(t ? BrushKind::Texture : BrushKind::NoBrush), texture(t) {}
};

} // namespace brix
