#include "model/gradient_stops.h"

#include <cmath>

#include "base/saturate.h"
#include "model/model.h"

namespace brix {

namespace {

// NaN gives 0.
float clamp01(float v) { return v > 0 ? (v < 1 ? v : 1) : 0; }

uint8_t toByte(float v) { return saturateCast<uint8_t>(clamp01(v) * 255.0f); }

// The float list of the gradient at a frame, written into scratch when it has
// to be interpolated; nullptr when the list must be left as it was.
const GradientValue* gradientValueAt(const AnimatedGradient& stops, FrameTime frame, GradientValue& scratch)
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

// The colour (r, g, b on the 0-1 scale) at position x from colour stops of
// four floats each, interpolated straight within the first stop at or after
// x; the end stops' colours hold beyond them.
void colorAt(float x, const float* stops, uint32_t count, float rgb[3])
{
    uint32_t i = 0;
    while (i + 1 < count && x > stops[4 * i]) ++i;
    const float* b = stops + 4 * i;
    if (i == 0) {
        for (int c = 0; c < 3; ++c) rgb[c] = b[1 + c];
        return;
    }
    const float* a = b - 4;
    const float t = clamp01((x - a[0]) / (b[0] - a[0]));
    for (int c = 0; c < 3; ++c) rgb[c] = a[1 + c] + t * (b[1 + c] - a[1 + c]);
}

// Whether the opacity changes course at pair k: a stop on the straight line
// between its neighbours (or, at an end, equal to its one neighbour, since
// the end opacities hold beyond) adds nothing to the colour stops.
bool opacityBends(const float* pairs, uint32_t count, uint32_t k)
{
    constexpr float kTolerance = 1e-6f;
    const uint32_t n = count / 2;
    const float* p = pairs + 2 * k;
    if (n < 2) return false;
    if (k == 0) return p[2] == p[0] || std::fabs(p[3] - p[1]) > kTolerance;
    if (k == n - 1) return p[-2] == p[0] || std::fabs(p[1] - p[-1]) > kTolerance;
    if (p[-2] == p[0] || p[2] == p[0]) return true;
    const float expected = p[-1] + (p[3] - p[-1]) * (p[0] - p[-2]) / (p[2] - p[-2]);
    return !(std::fabs(p[1] - expected) <= kTolerance);
}

// The opacity at x, where the pairs before `next` lie at or before x and
// the others after it: interpolated between the two around x; the end
// opacities hold beyond the first and last pair.
float opacityBetween(float x, const float* pairs, uint32_t count, uint32_t next)
{
    const uint32_t n = count / 2;
    if (next == 0) return pairs[1];
    if (next >= n) return pairs[2 * n - 1];
    const float* a = pairs + 2 * (next - 1);
    const float t = clamp01((x - a[0]) / (a[2] - a[0]));
    return a[1] + t * (a[3] - a[1]);
}

bool pushDistinct(List<GradientStop>& stops, const GradientStop& stop)
{
    if (!stops.empty() && stops.back() == stop) return true;
    return stops.push(stop);
}

} // namespace

void stopsAt(const GradientModel& gradient, FrameTime frame, List<GradientStop>& stops)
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

    // Colour and opacity are separate ramps: the stop list holds the colour
    // stops with the opacity there, and, where the opacity bends between
    // them, stops with the colour there. Interpolating that list straight
    // follows both ramps exactly.
    stops.clear();
    stops.reserve(colorStops ? colorStops : 1);
    uint32_t k = 0; // next opacity pair
    for (uint32_t i = 0; i < colorStops || (colorStops > 0 && 2 * k < opacityCount);) {
        const float* s = v + 4 * i;
        const bool takeOpacity = 2 * k < opacityCount && (i == colorStops || opacities[2 * k] <= s[0]);
        GradientStop stop;
        if (takeOpacity) {
            const float* o = opacities + 2 * k++;
            if (!opacityBends(opacities, opacityCount, k - 1)) continue;
            float rgb[3];
            colorAt(o[0], v, colorStops, rgb);
            stop.position = o[0];
            stop.color = Color(toByte(o[1]), toByte(rgb[0]), toByte(rgb[1]), toByte(rgb[2]));
        } else {
            const float alpha = opacityCount > 0 ? opacityBetween(s[0], opacities, opacityCount, k) : 1.0f;
            stop.position = s[0];
            stop.color = Color(toByte(alpha), toByte(s[1]), toByte(s[2]), toByte(s[3]));
            ++i;
        }
        if (!pushDistinct(stops, stop)) break;
    }
    if (stops.empty()) {
        GradientStop white;
        white.color = Color(255, 255, 255, 255);
        stops.push(white);
    }
}

} // namespace brix
