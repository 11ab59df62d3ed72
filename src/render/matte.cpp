#include "render/matte.h"

#include "paint/painter.h"
#include "render/layer_item.h"

namespace brix {

void renderMatted(Painter& painter, const SpanRuns& mask, RenderContext& context, LayerItem& matted,
                  LayerItem& matte)
{
    const Rect box = painter.clipBoundingRect();
    const Size size{box.width(), box.height()};

    Bitmap source = context.pool.take(size);
    {
        Painter p(source);
        matte.render(p, mask, context);
        p.end();
    }

    Bitmap layer = context.pool.take(size);
    {
        Painter p(layer);
        matted.render(p, mask, context);

        const MatteType type = matted.model()->matteType;
        const bool inverted = type == MatteType::AlphaInverted || type == MatteType::LumaInverted;
        p.setBlendMode(inverted ? BlendMode::DestOut : BlendMode::DestIn);
        if (type == MatteType::Luma || type == MatteType::LumaInverted) source.updateLuminosity();

        // A layer of one drawable covers no more than that drawable's spans:
        // only that box needs compositing.
        Rect region = p.clipBoundingRect();
        const std::vector<Drawable*>& list = matted.renderList();
        if (list.size() == 1) region = list[0]->spans().boundingBox();

        p.drawBitmap(region, source, region, 255);
        p.end();
        painter.drawBitmap(region, layer, region, 255);
    }

    context.pool.give(std::move(source));
    context.pool.give(std::move(layer));
}

} // namespace brix
