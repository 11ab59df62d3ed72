/*
 * Turns a layer's style models into per-frame parameters and draws them on the layer's pixels.
 * create keeps one model per kind in an arena object. evaluate must run for a frame before reach
 * or apply, which read only what it resolved. apply recolours with the overlay, then draws the
 * stroke band, then the shadow.
 */
#include "render/layer_styles.h"

#include <algorithm>
#include <cmath>

#include "base/arena.h"
#include "base/saturate.h"
#include "paint/outline_band.h"
#include "render/filter_values.h"
#include "render/layer_item.h"

namespace brix {

using namespace filter_values;

namespace {

// A shadow's size is how far beyond the edge it fades out: about three
// standard deviations of the blur.
constexpr float kSizeToSigma = 1.0f / 3.0f;

FilterColor colorOf(const AnimatedColor& property, FrameTime frame) { return unitColor(property.value(frame)); }

// Percent to fraction: a non-finite value reads as 0 and the result is clamped, so 50 gives 0.5,
// 150 gives 1 and -20 gives 0.
float percentOf(const AnimatedFloat& property, FrameTime frame)
{
    return std::clamp(finiteOr(property.value(frame), 0.0f) / 100.0f, 0.0f, 1.0f);
}

} // namespace

LayerStyleKind layerStyleKindOf(const LayerStyleModel& style)
{
    switch (style.type) {
    case 0: return LayerStyleKind::Stroke;
    case 1: return LayerStyleKind::DropShadow;
    case 7: return LayerStyleKind::ColorOverlay;
    default: return LayerStyleKind::Unknown;
    }
}

LayerStyles* LayerStyles::create(const LayerModel& layer, Arena& arena)
{
    if (!layer.extras || layer.extras->styles.empty()) return nullptr;
    const LayerStyleModel *stroke = nullptr, *shadow = nullptr, *overlay = nullptr;
    // Null entries are skipped and a later style of a kind replaces an earlier one; with none of
    // the three kinds found, nothing is made.
    for (const LayerStyleModel* s : layer.extras->styles) {
        if (!s) continue;
        switch (layerStyleKindOf(*s)) {
        case LayerStyleKind::Stroke: stroke = s; break;
        case LayerStyleKind::DropShadow: shadow = s; break;
        case LayerStyleKind::ColorOverlay: overlay = s; break;
        default: break;
        }
    }
    if (!stroke && !shadow && !overlay) return nullptr;
    LayerStyles* styles = arena.make<LayerStyles>();
    if (!styles) return nullptr;
    styles->mStrokeModel = stroke;
    styles->mShadowModel = shadow;
    styles->mOverlayModel = overlay;
    return styles;
}

void LayerStyles::evaluate(FrameTime frame, float scale, float longest)
{
    // All styles are switched off first, so a zero, negative or non-finite scale, or a longest
    // side that is not positive, leaves none active.
    mStroke.active = mShadow.active = mOverlay.active = false;
    if (!(scale > 0) || !std::isfinite(scale) || !(longest > 0)) return;
    mMaxReach = reachOf(longest);
    if (const LayerStyleModel* m = mOverlayModel) {
        mOverlay.color = colorOf(m->color, frame);
        mOverlay.opacity = percentOf(m->opacity, frame);
        mOverlay.active = mOverlay.opacity > 0;
    }
    // A size of 4 at scale 2 gives an 8 pixel band; a zero or non-finite width leaves the stroke
    // off.
    if (const LayerStyleModel* m = mStrokeModel) {
        mStroke.color = colorOf(m->color, frame);
        mStroke.opacity = percentOf(m->opacity, frame);
        // A band wider than the frame covers all of it: no wider one shows
        // more.
        mStroke.width = std::min(std::fabs(finiteOr(m->size.value(frame), 0.0f)) * scale, longest);
        mStroke.active = mStroke.opacity > 0 && std::isfinite(mStroke.width) && mStroke.width > 0;
    }
    if (const LayerStyleModel* m = mShadowModel) {
        ShadowParams& s = mShadow.params;
        s.color = colorOf(m->color, frame);
        s.opacity = percentOf(m->opacity, frame);
        // The light shines from the angle: the shadow falls the other way,
        // in a frame whose y axis points down.
        const float angle = finiteOr(m->angle.value(frame), 120.0f) * kDegrees;
        const float distance = finiteOr(m->distance.value(frame), 0.0f) * scale;
        // Blur stops at an eighth of the longest side, and at least 1, which is 100 for an 800
        // pixel frame. A non-finite sigma takes that cap, and one under kMinSigma becomes 0, an
        // unblurred shadow.
        const float maxSigma = std::max(longest / 8.0f, 1.0f);
        const float sigma = std::fabs(finiteOr(m->size.value(frame), 0.0f)) * kSizeToSigma * scale;
        s.sigma = std::isfinite(sigma) ? std::min(sigma, maxSigma) : maxSigma;
        if (s.sigma < kMinSigma) s.sigma = 0;
        // A zero angle gives dx = -distance and dy = 0; non-finite products fall back to no
        // offset.
        s.dx = finiteOr(-std::cos(angle) * distance, 0.0f);
        s.dy = finiteOr(std::sin(angle) * distance, 0.0f);
        s.shadowOnly = false;
        // A shadow moved beyond the frame cannot land on it.
        const float farthest = longest + 3.0f * maxSigma;
        mShadow.active = s.opacity > 0 && std::fabs(s.dx) <= farthest && std::fabs(s.dy) <= farthest;
    }
}

EffectReach LayerStyles::reach() const
{
    EffectReach total;
    if (mStroke.active) {
        const int32_t band = reachOf(mStroke.width + 1.0f);
        total = {band, band, band, band};
    }
    if (mShadow.active) {
        const ShadowParams& s = mShadow.params;
        // Three sigmas of blur on every side, plus the offset on the side the shadow moves to: dx
        // 10, dy -4 and sigma 2 give 6, 10, 16 and 6, in grow's argument order.
        const float blur = 3 * s.sigma;
        total.grow(std::max(-s.dx, 0.0f) + blur, std::max(-s.dy, 0.0f) + blur, std::max(s.dx, 0.0f) + blur,
                   std::max(s.dy, 0.0f) + blur);
    }
    // Each side is held at the reach of the longest side, which evaluate sets.
    total.limit(mMaxReach);
    return total;
}

void LayerStyles::apply(Bitmap& bitmap, RenderContext& context) const
{
    const Rect area = bitmap.rect();
    if (mOverlay.active) {
        // A step the budget refuses ends apply: later styles are left out, while earlier ones stay
        // on the bitmap.
        if (!context.spendOffscreen(area)) return;
        fillPixels(bitmap, mOverlay.color, mOverlay.opacity);
    }
    if (mStroke.active) {
        if (!context.spendOffscreen(area, kFilterPasses)) return;
        Bitmap scratch = context.pool.take(outlineBandScratchSize(bitmap.size()));
        outlineBand(bitmap, scratch, mStroke.color, mStroke.opacity, mStroke.width);
        context.pool.give(std::move(scratch));
    }
    if (mShadow.active) {
        if (!context.spendOffscreen(area, kFilterPasses)) return;
        Bitmap scratch = context.pool.take(bitmap.size());
        dropShadow(bitmap, scratch, mShadow.params);
        context.pool.give(std::move(scratch));
    }
}

} // namespace brix
