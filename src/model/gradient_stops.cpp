#include "model/gradient_stops.h"

#include "model/model.h"
#include "vector/saturate.h"

namespace brix {

namespace {

// NaN gives 0.
float clamp01(float v) { return v > 0 ? (v < 1 ? v : 1) : 0; }

uint8_t toByte(float v) { return saturateCast<uint8_t>(clamp01(v) * 255.0f); }

// The float list of the gradient at a frame, written into scratch when it has
// to be interpolated; nullptr when the list must be left as it was.
const GradientValue* gradientValueAt(const AnimatedGradient& stops, int32_t frame, GradientValue& scratch)
{
    if (stops.isStatic) return &stops.staticValue;
    const KeyframeHit<Keyframe<GradientValue>> hit = findKeyframe(stops.keyframes, static_cast<float>(frame));
    switch (hit.span) {
    case KeyframeSpan::None: return nullptr;
    case KeyframeSpan::BeforeFirst: return &hit.keyframe->startValue;
    case KeyframeSpan::AfterLast: return &hit.keyframe->endValue;
    case KeyframeSpan::Inside: break;
    }
    const GradientValue& from = hit.keyframe->startValue;
    const GradientValue& to = hit.keyframe->endValue;
    if (from.size() != to.size()) return &from;
    scratch.clear();
    if (!scratch.reserve(from.size())) return &from;
    for (uint32_t i = 0; i < from.size(); ++i) scratch.push(lerp(from[i], to[i], hit.progress));
    return &scratch;
}

} // namespace

float opacityAt(float x, const float* pairs, uint32_t count)
{
    for (uint32_t i = 2; i + 1 < count; i += 2) {
        if (x <= pairs[i]) {
            // Two stops at the same position give 0/0: take the earlier one.
            float t = (x - pairs[i - 2]) / (pairs[i] - pairs[i - 2]);
            t = clamp01(t);
            return pairs[i - 1] + t * (pairs[i + 1] - pairs[i - 1]);
        }
    }
    // Past the last opacity stop (or with a single one) its opacity holds; a
    // colour stop there is not made transparent.
    return count >= 2 ? pairs[(count / 2 - 1) * 2 + 1] : 0;
}

void stopsAt(const GradientModel& gradient, int32_t frame, List<GradientStop>& stops)
{
    GradientValue scratch;
    const GradientValue* values = gradientValueAt(gradient.stops, frame, scratch);
    if (!values || values->empty()) return;

    const uint32_t n = values->size();
    uint32_t colorStops = n / 4;
    if (gradient.colorStopCount >= 0 && static_cast<uint32_t>(gradient.colorStopCount) < colorStops) {
        colorStops = static_cast<uint32_t>(gradient.colorStopCount);
    }
    // An odd count carries no opacity stops.
    const uint32_t opacityCount = n % 2 == 0 ? n - 4 * colorStops : 0;
    const float* v = values->data();
    const float* opacities = v + 4 * colorStops;

    stops.clear();
    stops.reserve(colorStops ? colorStops : 1);
    for (uint32_t i = 0; i < colorStops; ++i) {
        const float* s = v + 4 * i;
        const float alpha = opacityCount > 0 ? opacityAt(s[0], opacities, opacityCount) : 1.0f;
        GradientStop stop;
        stop.position = s[0];
        stop.color = Color(toByte(alpha), toByte(s[1]), toByte(s[2]), toByte(s[3]));
        if (!stops.push(stop)) break;
    }
    if (stops.empty()) {
        GradientStop white;
        white.color = Color(255, 255, 255, 255);
        stops.push(white);
    }
}

} // namespace brix
