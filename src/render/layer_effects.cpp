/*
 * Turns a layer's effect records into pixel operations. create keeps the enabled records whose
 * kind draws, together with the layer's styles. evaluate must run before reach or apply: it
 * resolves each kept record at a frame into a Step and drops those that would change nothing.
 * reach adds up how far the steps can carry pixels, held to the frame's longest side. apply runs
 * the steps in order on one offscreen bitmap, charging the frame's offscreen budget for each step,
 * and then hands the bitmap to the styles.
 */
#include "render/layer_effects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/arena.h"
#include "base/saturate.h"
#include "render/filter_values.h"
#include "render/layer_item.h"
#include "render/layer_styles.h"

namespace brix {

using namespace filter_values;

namespace {

// Blur sizes (drop shadow softness, Gaussian blurriness) as standard
// deviations of the blur: measured against drawn shadows of known softness.
constexpr float kBlurSizeToSigma = 0.28f;

// Only the prefix's length is compared, so a name equal to the prefix also matches.
bool startsWith(const SmallString& text, const char* prefix)
{
    return std::strncmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

bool endsWith(const SmallString& text, const char* suffix)
{
    // The length check comes first so that text + n - m never points before the start of the text.
    const size_t n = std::strlen(text.c_str()), m = std::strlen(suffix);
    return n >= m && std::strcmp(text.c_str() + n - m, suffix) == 0;
}

const EffectModel* parameter(const EffectModel& effect, uint32_t index)
{
    // Parameters are the effect's children, addressed by position; an index past the end gives
    // null, so callers fall back to their default.
    return index < effect.children.size() ? effect.children[index] : nullptr;
}

float scalarAt(const EffectModel& effect, uint32_t index, FrameTime frame, float fallback)
{
    // A missing parameter, one of another kind, or a value that is non-finite at the frame gives
    // the fallback; a parameter animated to NaN reads as the fallback.
    const EffectModel* p = parameter(effect, index);
    if (!p || p->kind != PropertyKind::Scalar) return fallback;
    const float v = p->scalar.value(frame);
    return std::isfinite(v) ? v : fallback;
}

FilterColor colorAt(const EffectModel& effect, uint32_t index, FrameTime frame, FilterColor fallback)
{
    // Channels are clamped to [0, 1] by unitColor; a missing or wrongly typed parameter gives the
    // fallback unchanged.
    const EffectModel* p = parameter(effect, index);
    if (!p || p->kind != PropertyKind::Color) return fallback;
    return unitColor(p->color.value(frame));
}

} // namespace

void EffectReach::grow(float byLeft, float byTop, float byRight, float byBottom)
{
    // Sums in 64 bits and saturates back to int32, so repeated growth by huge distances stops at
    // the int32 limit instead of wrapping; reachOf rounds up, so 2.4 pixels adds 3.
    left = clampToInt32(int64_t(left) + reachOf(byLeft));
    top = clampToInt32(int64_t(top) + reachOf(byTop));
    right = clampToInt32(int64_t(right) + reachOf(byRight));
    bottom = clampToInt32(int64_t(bottom) + reachOf(byBottom));
}

void EffectReach::limit(int32_t most)
{
    // Caps each side from above only; sides already at or below `most` stay as they are.
    left = std::min(left, most);
    top = std::min(top, most);
    right = std::min(right, most);
    bottom = std::min(bottom, most);
}

EffectKind effectKindOf(const EffectModel& effect)
{
    // The numeric type code is tried first; a code not listed here falls through to the match
    // name.
    switch (effect.type) {
    case 20: return EffectKind::Tint;
    case 21: return EffectKind::Fill;
    case 23: return EffectKind::Tritone;
    case 25: return EffectKind::DropShadow;
    case 29: return EffectKind::GaussianBlur;
    default: break;
    }
    const SmallString& name = effect.matchName;
    if (!std::strcmp(name.c_str(), "ADBE Tint")) return EffectKind::Tint;
    if (!std::strcmp(name.c_str(), "ADBE Fill")) return EffectKind::Fill;
    if (!std::strcmp(name.c_str(), "ADBE Tritone")) return EffectKind::Tritone;
    if (!std::strcmp(name.c_str(), "ADBE Drop Shadow")) return EffectKind::DropShadow;
    // The blur is matched by prefix, so names that extend it map to the same kind; the names above
    // must match exactly.
    if (startsWith(name, "ADBE Gaussian Blur")) return EffectKind::GaussianBlur;
    // Expression controls, and pseudo effects: parameter sets for scripts.
    if ((startsWith(name, "ADBE ") && endsWith(name, " Control")) || startsWith(name, "Pseudo/"))
        return EffectKind::Control;
    // create drops Unknown records just as it drops Control ones.
    return EffectKind::Unknown;
}

Rect growRect(const Rect& box, const EffectReach& reach, bool mirrored)
{
    // An empty box stays empty rather than growing into a rect around nothing.
    if (box.empty()) return Rect();
    // Mirroring swaps opposite sides: content that spreads right by r reaches a box from its left,
    // so the box grows left by r. Edges are computed in 64 bits and then saturated.
    const int64_t left = mirrored ? reach.right : reach.left, right = mirrored ? reach.left : reach.right;
    const int64_t top = mirrored ? reach.bottom : reach.top, bottom = mirrored ? reach.top : reach.bottom;
    return Rect::fromEdges(clampToInt32(box.left - left), clampToInt32(box.top - top), clampToInt32(box.right + right),
                           clampToInt32(box.bottom + bottom));
}

LayerEffects* LayerEffects::create(const LayerModel& layer, Arena& arena)
{
    // Without extras there are no effects, and styles are not consulted either.
    if (!layer.extras) return nullptr;
    std::vector<Entry> entries;
    // The entries keep pointers to the model's records, which evaluate reads again at every frame.
    for (const EffectModel* e : layer.extras->effects) {
        if (!e || !e->enabled) continue;
        const EffectKind kind = effectKindOf(*e);
        if (kind != EffectKind::Unknown && kind != EffectKind::Control) entries.push_back({e, kind});
    }
    LayerStyles* styles = LayerStyles::create(layer, arena);
    if (entries.empty() && !styles) return nullptr;
    // The arena gives null when it cannot allocate, and that is treated the same as having nothing
    // to draw.
    LayerEffects* effects = arena.make<LayerEffects>();
    if (!effects) return nullptr;
    effects->mStyles = styles;
    effects->mEntries = std::move(entries);
    // Reserving here lets evaluate, which pushes at most one step per entry, stay within this
    // capacity.
    effects->mSteps.reserve(effects->mEntries.size());
    return effects;
}

bool LayerEffects::resolve(const EffectModel& e, EffectKind kind, FrameTime frame, float scale, float maxSigma,
                           float farthest, Step& step) const
{
    // Returns whether the step changes pixels; evaluate discards steps that return false.
    // Parameter indices are positions among the record's children.
    step.kind = kind;
    const FilterColor black, white{1, 1, 1};
    // Sigma is |size| × factor × scale, with a non-finite result taken as maxSigma and anything
    // larger capped there; size 10 at scale 2 gives 10 × 0.28 × 2 = 5.6.
    auto sigmaOf = [&](float size, float factor) {
        const float sigma = std::fabs(finiteOr(size, 0)) * factor * scale;
        return std::min(std::isfinite(sigma) ? sigma : maxSigma, maxSigma);
    };
    switch (kind) {
    case EffectKind::Fill:
        step.colors[0] = colorAt(e, 2, frame, {1, 0, 0});
        // An amount of zero leaves pixels as they were, so the step is dropped.
        step.amount = std::clamp(scalarAt(e, 6, frame, 1.0f), 0.0f, 1.0f);
        return step.amount > 0;
    case EffectKind::Tint:
        step.colors[0] = colorAt(e, 0, frame, black);
        step.colors[1] = colorAt(e, 1, frame, white);
        // The amount is read in percent, so 50 gives 0.5.
        step.amount = std::clamp(scalarAt(e, 2, frame, 100.0f) / 100.0f, 0.0f, 1.0f);
        return step.amount > 0;
    case EffectKind::Tritone:
        step.colors[0] = colorAt(e, 0, frame, white);
        step.colors[1] = colorAt(e, 1, frame, {0.5f, 0.5f, 0.5f});
        step.colors[2] = colorAt(e, 2, frame, black);
        // Also read in percent; the step is dropped once the clamped amount reaches 1 (100 or
        // more).
        step.amount = std::clamp(scalarAt(e, 3, frame, 0.0f) / 100.0f, 0.0f, 1.0f);
        return step.amount < 1;
    case EffectKind::DropShadow: {
        ShadowParams& s = step.shadow;
        s.color = colorAt(e, 0, frame, black);
        // Opacity is read on a 0–255 scale, so the default 127.5 gives 0.5.
        s.opacity = std::clamp(scalarAt(e, 1, frame, 127.5f) / 255.0f, 0.0f, 1.0f);
        // Direction: degrees clockwise from straight up.
        const float angle = scalarAt(e, 2, frame, 135.0f) * kDegrees;
        const float distance = scalarAt(e, 3, frame, 5.0f) * scale;
        s.sigma = sigmaOf(scalarAt(e, 4, frame, 0.0f), kBlurSizeToSigma);
        s.shadowOnly = scalarAt(e, 5, frame, 0.0f) != 0.0f;
        // At 135° and distance 5: dx = sin(135°)·5 ≈ 3.54 and dy = −cos(135°)·5 ≈ 3.54, which is
        // down and to the right.
        s.dx = finiteOr(std::sin(angle) * distance, 0);
        s.dy = finiteOr(-std::cos(angle) * distance, 0);
        if (std::fabs(s.dx) > farthest || std::fabs(s.dy) > farthest) {
            // The shadow lands beyond the frame: only "shadow only" still
            // changes what shows (it hides the layer).
            if (!s.shadowOnly) return false;
            // Zeroing the offset, opacity and blur gives the step no reach, while shadowOnly still
            // hides the layer.
            s.dx = s.dy = 0;
            s.opacity = 0;
            s.sigma = 0;
        }
        return s.opacity > 0 || s.shadowOnly;
    }
    case EffectKind::GaussianBlur: {
        const float sigma = sigmaOf(scalarAt(e, 0, frame, 0.0f), kBlurSizeToSigma);
        // Dimensions: 1 both, 2 across only, 3 down only.
        const int32_t dimensions = int32_t(scalarAt(e, 1, frame, 1.0f));
        step.sigmaX = dimensions == 3 ? 0 : sigma;
        step.sigmaY = dimensions == 2 ? 0 : sigma;
        // The step is kept if either direction reaches kMinSigma.
        return step.sigmaX >= kMinSigma || step.sigmaY >= kMinSigma;
    }
    default: return false;
    }
}

void LayerEffects::evaluate(FrameTime frame, float scale, float longest)
{
    // Steps are cleared first, so a non-positive or non-finite scale or frame size leaves no
    // steps; the styles are still evaluated before that check.
    mSteps.clear();
    if (mStyles) mStyles->evaluate(frame, scale, longest);
    if (!(scale > 0) || !std::isfinite(scale) || !(longest > 0)) return;
    // maxSigma is an eighth of the longest side but at least 1; farthest adds three of those
    // sigmas of blur beyond the side. A longest side of 800 gives maxSigma 100 and farthest 1100.
    const float maxSigma = std::max(longest / 8.0f, 1.0f);
    const float farthest = longest + 3.0f * maxSigma;
    mMaxReach = reachOf(longest);
    for (const Entry& entry : mEntries) {
        Step step;
        if (resolve(*entry.model, entry.kind, frame, scale, maxSigma, farthest, step)) mSteps.push_back(step);
    }
}

bool LayerEffects::active() const { return !mSteps.empty() || (mStyles && mStyles->active()); }

EffectReach LayerEffects::reach() const
{
    EffectReach total;
    // Reaches add up rather than taking the largest, because each step runs on the result of the
    // previous one.
    for (const Step& s : mSteps) {
        if (s.kind == EffectKind::GaussianBlur) {
            total.grow(3 * s.sigmaX, 3 * s.sigmaY, 3 * s.sigmaX, 3 * s.sigmaY);
        } else if (s.kind == EffectKind::DropShadow) {
            // Three sigmas per side. A shadow grows only the sides it moves toward, plus its blur:
            // dx 4, dy −2 and sigma 1 give left 3, top 5, right 7 and bottom 3.
            const float blur = 3 * s.shadow.sigma;
            total.grow(std::max(-s.shadow.dx, 0.0f) + blur, std::max(-s.shadow.dy, 0.0f) + blur,
                       std::max(s.shadow.dx, 0.0f) + blur, std::max(s.shadow.dy, 0.0f) + blur);
        }
    }
    if (mStyles && mStyles->active()) {
        const EffectReach styles = mStyles->reach();
        // The styles' reach is already in whole pixels, and reachOf maps a whole number n back to
        // n.
        total.grow(float(styles.left), float(styles.top), float(styles.right), float(styles.bottom));
    }
    total.limit(mMaxReach);
    return total;
}

void LayerEffects::apply(Bitmap& bitmap, RenderContext& context) const
{
    OffscreenPool& pool = context.pool;
    const Rect area = bitmap.rect();
    for (const Step& s : mSteps) {
        const bool filters = s.kind == EffectKind::GaussianBlur || s.kind == EffectKind::DropShadow;
        const int32_t passes = filters ? kFilterPasses : 1;
        // Stops at the first step the budget refuses; the return also skips the styles below.
        if (!context.spendOffscreen(area, passes)) return;
        switch (s.kind) {
        case EffectKind::Fill: fillPixels(bitmap, s.colors[0], s.amount); break;
        case EffectKind::Tint: tintPixels(bitmap, s.colors[0], s.colors[1], s.amount); break;
        case EffectKind::Tritone: tritonePixels(bitmap, s.colors[0], s.colors[1], s.colors[2], s.amount); break;
        case EffectKind::GaussianBlur: gaussianBlur(bitmap, s.sigmaX, s.sigmaY); break;
        case EffectKind::DropShadow: {
            // The scratch bitmap comes from the pool and goes back to it; give ignores an invalid
            // bitmap handed out by a pool that is over its cap.
            Bitmap scratch = pool.take(bitmap.size());
            dropShadow(bitmap, scratch, s.shadow);
            pool.give(std::move(scratch));
            break;
        }
        default: break;
        }
    }
    if (mStyles && mStyles->active()) mStyles->apply(bitmap, context);
}

} // namespace brix
