#include "render/matte.h"

#include <algorithm>
#include <utility>

#include "paint/painter.h"
#include "render/layer_item.h"

namespace brix {

namespace {

// Runs of one row closer than this many pixels are drawn as one: the span
// functions pay per run, and the few pixels between them cost less.
constexpr int32_t kMergedGap = 8;

// Full coverage over every pixel `runs` touches, and over the short gaps
// between runs of a row.
SpanRuns mergedArea(const SpanRuns& runs)
{
    SpanRuns out;
    const Span* spans = runs.data();
    const int32_t count = runs.size();
    if (count == 0) return out;
    Span batch[kSpanBatchSize];
    int32_t n = 0;
    // The run being grown is held here until a span starts another: read
    // back from the batch, each span would wait for the store before it.
    int32_t x = spans[0].x, y = spans[0].y, end = x + spans[0].len;
    for (int32_t i = 1; i < count; ++i) {
        const Span& s = spans[i];
        if (s.y == y && s.x - end <= kMergedGap && s.x + s.len - x <= UINT16_MAX) {
            end = std::max<int32_t>(end, s.x + s.len);
            continue;
        }
        if (n == kSpanBatchSize) {
            out.addSpans(batch, n);
            n = 0;
        }
        batch[n++] = Span{int16_t(x), int16_t(y), uint16_t(end - x), 255};
        x = s.x;
        y = s.y;
        end = x + s.len;
    }
    if (n == kSpanBatchSize) {
        out.addSpans(batch, n);
        n = 0;
    }
    batch[n++] = Span{int16_t(x), int16_t(y), uint16_t(end - x), 255};
    out.addSpans(batch, n);
    return out;
}

// An alpha matte whose source alpha is `coverage`: the layer is drawn into
// an offscreen only around that coverage (clipping by full coverage changes
// no pixel there) and composited through the coverage, which scales each
// pixel as a matte bitmap holding it as alpha would. Nothing else of the
// offscreen is read, so nothing else of it is cleared.
void renderThroughCoverage(Painter& painter, const SpanRuns& mask, RenderContext& context, LayerItem& matted,
                           const SpanRuns& coverage)
{
    if (coverage.isEmpty()) return;
    const Rect box = coverage.boundingBox();
    const SpanRuns area = mergedArea(coverage);
    const SpanRuns layerMask = mask.isEmpty() ? area : SpanRuns::intersect(mask, area);
    if (area.isEmpty() || layerMask.isEmpty()) return;
    Bitmap layer = context.takeOffscreen(box);
    if (layer.width() == 0) return;
    {
        Painter p(layer, BeginWith::PixelsAsTheyAre);
        p.setWindow(box);
        p.clearRle(area);
        matted.render(p, layerMask, context);
        p.end();
    }
    Texture texture;
    texture.bitmap = layer;
    texture.matrix.translate(float(box.left), float(box.top));
    const uint8_t opacity = painter.spanData().opacity;
    painter.setOpacity(255);
    painter.setBrush(Brush(&texture));
    painter.drawRle(Point(), coverage);
    painter.setBrush(Brush());
    painter.setOpacity(opacity);
    context.pool.give(std::move(layer));
}

} // namespace

void renderMatted(Painter& painter, const SpanRuns& mask, RenderContext& context, LayerItem& matted, LayerItem& matte)
{
    const MatteType type = matted.model()->matteType;
    const bool inverted = type == MatteType::AlphaInverted || type == MatteType::LumaInverted;

    // Only where the layer draws (and, for a plain matte, where the source
    // covers) can anything show: both offscreens hold just that box.
    Rect box = intersectRects(matted.bounds(context), painter.visibleRect());
    if (!mask.isEmpty()) box = intersectRects(box, mask.boundingBox());
    if (!inverted) box = intersectRects(box, matte.bounds(context));
    if (box.empty() || context.mattePairs <= 0) return;
    --context.mattePairs;

    SpanRuns coverage;
    if (type == MatteType::Alpha && matte.alphaAsCoverage(mask, context, box, coverage)) {
        renderThroughCoverage(painter, mask, context, matted, coverage);
        return;
    }

    if (!context.spendOffscreen(box, 2)) return;
    const Size size{box.width(), box.height()};

    Bitmap source = context.pool.take(size);
    {
        Painter p(source);
        p.setWindow(box);
        matte.render(p, mask, context);
        p.end();
    }

    Bitmap layer = context.pool.take(size);
    {
        Painter p(layer);
        p.setWindow(box);
        matted.render(p, mask, context);
        p.setBlendMode(inverted ? BlendMode::DestOut : BlendMode::DestIn);
        if (type == MatteType::Luma || type == MatteType::LumaInverted) source.updateLuminosity();
        p.drawBitmap(box, source, source.rect(), 255);
        p.end();
        painter.drawBitmap(box, layer, layer.rect(), 255);
    }

    context.pool.give(std::move(source));
    context.pool.give(std::move(layer));
}

} // namespace brix
