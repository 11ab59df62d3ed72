// The unit the render tree draws: one path in target coordinates, how it is
// rasterised (a fill rule, or a stroke style with an optional dash pattern)
// and the brush it is painted with. The rasteriser runs only when the path or
// the stroke style changed since the last rasterisation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "paint/brush.h"
#include "paint/layer_blend.h"
#include "raster/rasteriser.h"
#include "raster/span_runs.h"
#include "vector/geometry.h"
#include "vector/path.h"

namespace brix {

enum class DrawableType : uint8_t { Fill = 0, Stroke = 1, DashedStroke = 2 };

struct StrokeInfo {
    float width = 0;
    float miterLimit = 10;
    CapStyle cap = CapStyle::Flat;
    JoinStyle join = JoinStyle::Bevel;
    std::vector<float> dashes; // DashedStroke only
    // The path, width and dashes are in the stroke's own space, and the
    // stroke outline is mapped to the target by toDevice.
    bool transformed = false;
    Matrix toDevice;
};

class Drawable {
public:
    explicit Drawable(DrawableType type = DrawableType::Fill) : mType(type) {}

    DrawableType drawableType() const { return mType; }
    bool needsRaster() const { return mNeedsRaster; }
    const StrokeInfo& strokeInfo() const { return mStroke; }

    void setPath(const Path& p);
    // Hands back the outline of the last setPath when only the stroke style
    // changed; does not mark the drawable for rasterisation by itself.
    void restorePath(const Path& p) { path = p; }
    void setStrokeInfo(CapStyle cap, JoinStyle join, float miterLimit, float width);
    void setDash(const float* values, size_t count);
    // The map from the stroke's own space to the target; nullptr when the
    // path is already in target coordinates.
    void setStrokeTransform(const Matrix* toDevice);

    // Rasterises when something changed since the last call; otherwise
    // the span runs of the last rasterisation stay.
    void preprocess(const Rect& clip);
    SpanRuns spans() const { return mRasteriser.result(); }

    // How many times this drawable ran its rasteriser.
    uint32_t rasterCount() const { return mRasterCount; }

    Path path;
    Brush brush;
    FillRule fillRule = FillRule::Winding;
    // How the drawable mixes with what is under it.
    LayerBlendMode blendMode = LayerBlendMode::Normal;

private:
    Rasteriser mRasteriser;
    StrokeInfo mStroke;
    uint32_t mRasterCount = 0;
    DrawableType mType;
    bool mNeedsRaster = true;
};

} // namespace brix
