#include "render/matte.h"

#include "paint/painter.h"
#include "render/layer_item.h"

namespace brix {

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
