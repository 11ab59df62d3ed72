// The styles of a layer ("sy"): an outside stroke, a drop shadow and a colour
// overlay, drawn from the layer's pixels after its effects, in the order the
// authoring tool stacks them whatever the document's order: the overlay
// recolours the layer, the stroke goes around it and the shadow falls from
// both. Styles of other types are left out.
#pragma once

#include <cstdint>
#include <vector>

#include "model/model.h"
#include "paint/bitmap.h"
#include "paint/pixel_filters.h"
#include "render/layer_effects.h"

namespace brix {

struct RenderContext;

enum class LayerStyleKind : uint8_t { Unknown, Stroke, DropShadow, ColorOverlay };

LayerStyleKind layerStyleKindOf(const LayerStyleModel& style);

class LayerStyles {
public:
    // The styles of a layer that draw; null when none does (or memory is
    // short).
    static LayerStyles* create(const LayerModel& layer, Arena& arena);

    // Resolves the parameters at a frame, with sizes in the units of the
    // layer's composition drawn at `scale` pixels per unit, in a frame whose
    // longest side is `longest` pixels; sizes beyond what can show in such a
    // frame are held there.
    void evaluate(FrameTime frame, float scale, float longest);
    bool active() const { return mStroke.active || mShadow.active || mOverlay.active; }
    // How far the styles carry the layer's pixels, each side at most
    // `longest`.
    EffectReach reach() const;
    // Draws the styles on a bitmap of the layer's pixels, paid from the
    // frame's offscreen budget like the effects; once it is spent the rest
    // are left out.
    void apply(Bitmap& bitmap, RenderContext& context) const;

private:
    struct Stroke {
        bool active = false;
        FilterColor color;
        float opacity = 1.0f;
        float width = 0; // pixels
    };
    struct Overlay {
        bool active = false;
        FilterColor color;
        float opacity = 1.0f;
    };
    struct Shadow {
        bool active = false;
        ShadowParams params;
    };

    // The last style of each kind wins: the authoring tool has one of each.
    const LayerStyleModel* mStrokeModel = nullptr;
    const LayerStyleModel* mShadowModel = nullptr;
    const LayerStyleModel* mOverlayModel = nullptr;
    Stroke mStroke;
    Shadow mShadow;
    Overlay mOverlay;
    int32_t mMaxReach = 0;
};

} // namespace brix
