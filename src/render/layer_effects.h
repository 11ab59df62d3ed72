// The effects of a layer ("ef") that change its pixels: fill, tint, tritone,
// drop shadow and Gaussian blur, run in document order on the layer drawn
// into an offscreen. Expression controls and effects brix does not draw are
// left out when the list is built.
#pragma once

#include <cstdint>
#include <vector>

#include "model/model.h"
#include "paint/bitmap.h"
#include "paint/pixel_filters.h"
#include "vector/geometry.h"

namespace brix {

struct RenderContext;
class LayerStyles;

enum class EffectKind : uint8_t {
    Unknown,
    // Holds values for scripts and draws nothing.
    Control,
    Fill,
    Tint,
    Tritone,
    DropShadow,
    GaussianBlur,
};

// What an effect record is, by its type code and, for generic records, its
// match name.
EffectKind effectKindOf(const EffectModel& effect);

// How far, in pixels on each side, the effects may carry a layer's pixels
// beyond where it draws.
struct EffectReach {
    int32_t left = 0, top = 0, right = 0, bottom = 0;

    // Each side grown by the whole pixels covering a distance.
    void grow(float byLeft, float byTop, float byRight, float byBottom);
    // Each side held to at most `most` pixels.
    void limit(int32_t most);
};

// `box` grown by reach (mirrored: what can reach into box from outside).
Rect growRect(const Rect& box, const EffectReach& reach, bool mirrored = false);

class LayerEffects {
public:
    // The effects and styles of a layer that draw; null when none does (or
    // memory is short). Styles draw after the effects.
    static LayerEffects* create(const LayerModel& layer, Arena& arena);

    // Resolves the parameters at a frame. Distances and blurs are in the
    // units of the layer's composition, drawn at `scale` pixels per unit,
    // in a frame whose longest side is `longest` pixels. Blurs wider than
    // an eighth of that look alike and are held there; shadows moved
    // further than the frame cannot land on it and are left out; the reach
    // of all effects together is held to the frame's size.
    void evaluate(FrameTime frame, float scale, float longest);
    // Some effect changes pixels at the evaluated frame.
    bool active() const;
    EffectReach reach() const;
    // Runs the effects on a bitmap of the layer's pixels, each paid for from
    // the frame's offscreen budget like an offscreen of the bitmap's size
    // (blurs and shadows, which pass over it many times, eight); once the
    // budget is spent the rest are skipped, as is a shadow without memory
    // for its scratch bitmap.
    void apply(Bitmap& bitmap, RenderContext& context) const;

private:
    struct Step {
        EffectKind kind = EffectKind::Unknown;
        FilterColor colors[3];
        float amount = 0;
        float sigmaX = 0, sigmaY = 0;
        ShadowParams shadow;
    };
    bool resolve(const EffectModel& effect, EffectKind kind, FrameTime frame, float scale, float maxSigma,
                 float farthest, Step& step) const;

    struct Entry {
        const EffectModel* model;
        EffectKind kind;
    };
    std::vector<Entry> mEntries;
    std::vector<Step> mSteps;
    LayerStyles* mStyles = nullptr;
    int32_t mMaxReach = 0;
};

} // namespace brix
