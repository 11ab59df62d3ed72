// Composites coverage and bitmaps onto one target bitmap through a brush and a
// blend mode.
#pragma once

#include <cstdint>

#include "paint/bitmap.h"
#include "paint/blend.h"
#include "paint/brush.h"
#include "paint/gradient.h"
#include "paint/layer_blend.h"
#include "raster/span_runs.h"
#include "vector/geometry.h"
#include "vector/matrix.h"

namespace brix {

// Pixels of a gradient or texture fetched per chunk of a span.
constexpr int32_t kFetchChunk = 2048;

// A texture as the span functions read it.
struct TextureView {
    Bitmap bitmap; // keeps the pixels alive while the brush is set
    RasterBuffer buffer;
    int32_t left = 0, top = 0, right = -1, bottom = -1; // inclusive bounds
    uint8_t alpha = 255;
};

// Everything a span function needs for one draw.
struct SpanData {
    BlendMode blendMode = BlendMode::SrcOver;
    // Scales the coverage of every span drawRle draws.
    uint8_t opacity = 255;
    RasterBuffer* target = nullptr;
    SpanBatchCallback spanFunction = nullptr;
    BrushKind brushKind = BrushKind::NoBrush;
    GradientTableRef gradientTable;
    int32_t offsetX = 0, offsetY = 0;
    int32_t regionWidth = 0, regionHeight = 0;
    // The part of the draw region inside the target, in region coordinates;
    // no pixel outside it is touched.
    Rect clip;
    uint32_t solidColor = 0;
    GradientFetchData gradient;
    TextureView texture;
    Matrix inverse; // texture: device to bitmap space
    MatrixType inverseType = MatrixType::None;

    uint32_t* pixelAt(int32_t x, int32_t y) const { return target->row(y + offsetY) + (x + offsetX); }
};

// Whether a painter begun on a bitmap clears it first.
enum class BeginWith : uint8_t { ClearedPixels, PixelsAsTheyAre };

class Painter {
public:
    explicit Painter(const Bitmap& target, BeginWith start = BeginWith::ClearedPixels);
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    // Targets the bitmap, clears it (unless told to keep its pixels), resets
    // region and brush.
    bool begin(const Bitmap& target, BeginWith start = BeginWith::ClearedPixels);
    void end() {}

    // Later draws are placed at the rectangle's top-left corner and limited
    // to its size.
    void setDrawRegion(const Rect& region);
    // Makes the target stand for `window` of a larger drawing: a point (x, y)
    // lands on pixel (x - window.left, y - window.top), and nothing outside
    // the window is touched. Offscreens hold only the part of a frame their
    // content covers.
    void setWindow(const Rect& window);
    // The part of the draw region that can be drawn, in draw coordinates.
    const Rect& visibleRect() const { return mData.clip; }
    void setBrush(const Brush& brush);
    void setBlendMode(BlendMode mode) { mData.blendMode = mode; }
    // Coverage drawn by drawRle is multiplied by opacity / 255: a layer's
    // opacity applied to what it draws, where that equals fading the layer
    // as a whole.
    void setOpacity(uint8_t opacity) { mData.opacity = opacity; }
    Rect clipBoundingRect() const { return Rect(0, 0, mData.regionWidth, mData.regionHeight); }

    void drawRle(Point position, const SpanRuns& rle);
    // Makes every pixel a span of area touches transparent, whatever the
    // span's coverage: an offscreen read back only there needs no other
    // clearing.
    void clearRle(const SpanRuns& area);
    // The coverage of rle inside clip.
    void drawRle(const SpanRuns& rle, const SpanRuns& clip);

    void drawBitmap(Point point, const Bitmap& bitmap, int32_t alpha);
    // Copies source (same size as target, no scaling) with a constant alpha.
    void drawBitmap(const Rect& target, const Bitmap& bitmap, const Rect& source, int32_t alpha);

    // Composites a bitmap of the draw region's size over the target with a
    // blend mode and a constant alpha (0-255).
    void blendBitmap(const Bitmap& bitmap, LayerBlendMode mode, int32_t alpha);
    // The same for a bitmap of target's size placed at target (in draw
    // coordinates): offscreens that hold only what they cover.
    void blendBitmap(const Rect& target, const Bitmap& bitmap, LayerBlendMode mode, int32_t alpha);

    const SpanData& spanData() const { return mData; }

private:
    void updateClip();
    bool setupTexture(const Bitmap& bitmap, int32_t alpha, const Rect& source);
    void fillRect(const Rect& rect);

    RasterBuffer mBuffer;
    SpanData mData;
};

} // namespace brix
