// Animatable property values: a static value or a list of keyframes, and
// their evaluation at a frame.
#pragma once

#include <cstdint>
#include <memory>

#include "base/list.h"
#include "vector/bezier.h"
#include "vector/geometry.h"

namespace brix {

// A time in frames of a composition. Whole at the top of the tree; inside a
// precomposition whose time is remapped it falls between frames, and values
// are evaluated there, not at the nearest whole frame.
using FrameTime = float;

class EasingCurve;
class ExpressionEngine;
class Path;

// A colour with components as written in the document (normally 0..1).
struct ColorF {
    float r = 0, g = 0, b = 0;

    constexpr ColorF() = default;
    constexpr ColorF(float red, float green, float blue) : r(red), g(green), b(blue) {}
    constexpr bool operator==(ColorF o) const { return r == o.r && g == o.g && b == o.b; }
    constexpr bool operator!=(ColorF o) const { return !(*this == o); }
    static constexpr ColorF white() { return {1, 1, 1}; }
};

// A start point followed by groups of three points per cubic segment
// (out-tangent, in-tangent, end point), all absolute.
struct BezierPathValue {
    List<PointF> points;
    bool closed = false;

    bool assign(const BezierPathValue& o)
    {
        closed = o.closed;
        return points.assign(o.points);
    }
};

// Colour stops (position, r, g, b) followed by opacity stops (position, alpha).
using GradientValue = List<float>;

template <class T>
struct Keyframe {
    float startFrame = 0;
    // End of the interval, exclusive for the search.
    float endFrame = 0;
    // None for a hold keyframe.
    const EasingCurve* interpolator = nullptr;
    T startValue{};
    T endValue{};
};

// A keyframe of a transform's position: it may move along a cubic curve.
struct PositionKeyframe : Keyframe<PointF> {
    // Control points of the motion curve, absolute once parsing completes
    // them (start value + "to", end value + "ti").
    PointF outTangent;
    PointF inTangent;
    float pathLength = 0;
    bool hasSpatialTangents = false;
};

// A script attached to a property: slot in the engine of the property's
// animation. Where it yields a value of the property's shape, that value
// replaces the keyframed one.
struct ExpressionBinding {
    ExpressionEngine* engine = nullptr;
    uint32_t slot = 0;
};

// The script's value at a frame as count numbers; false leaves the keyframed
// value (the script failed, ran out of budget or gave another shape). Paths
// come back as a value the engine owns until its next evaluation.
bool evaluateExpression(const ExpressionBinding& binding, FrameTime frame, float* out, uint32_t count);
const BezierPathValue* evaluatePathExpression(const ExpressionBinding& binding, FrameTime frame);
// Whether the script has given one value at every frame so far and will give
// it at every frame from now on (it reads nothing that changes).
bool expressionSettled(const ExpressionBinding& binding);

// Ends an engine (null is allowed); defined by the expression layer.
void destroyExpressionEngine(ExpressionEngine* engine);

struct ExpressionEngineDeleter {
    void operator()(ExpressionEngine* engine) const { destroyExpressionEngine(engine); }
};
// The owner of an engine.
using ExpressionEnginePtr = std::unique_ptr<ExpressionEngine, ExpressionEngineDeleter>;

inline bool expressionValue(const ExpressionBinding& b, FrameTime frame, float& v)
{
    return evaluateExpression(b, frame, &v, 1);
}
inline bool expressionValue(const ExpressionBinding& b, FrameTime frame, PointF& v)
{
    float c[2];
    if (!evaluateExpression(b, frame, c, 2)) return false;
    v = PointF(c[0], c[1]);
    return true;
}
inline bool expressionValue(const ExpressionBinding& b, FrameTime frame, ColorF& v)
{
    float c[3];
    if (!evaluateExpression(b, frame, c, 3)) return false;
    v = ColorF(c[0], c[1], c[2]);
    return true;
}
inline bool expressionValue(const ExpressionBinding&, FrameTime, GradientValue&) { return false; }
inline bool expressionValue(const ExpressionBinding&, FrameTime, BezierPathValue&) { return false; }

// Copies one value into another; false when memory is short.
inline bool copyValue(float& dst, float src)
{
    dst = src;
    return true;
}
inline bool copyValue(PointF& dst, PointF src)
{
    dst = src;
    return true;
}
inline bool copyValue(ColorF& dst, ColorF src)
{
    dst = src;
    return true;
}
inline bool copyValue(GradientValue& dst, const GradientValue& src) { return dst.assign(src); }
inline bool copyValue(BezierPathValue& dst, const BezierPathValue& src) { return dst.assign(src); }

// The eased progress of a keyframe at the linear progress t: 0 for a hold
// keyframe (no curve).
float easedProgress(const EasingCurve* curve, float t);

// What the keyframe search found for a frame.
enum class KeyframeSpan : uint8_t {
    None,        // no keyframes, or a gap between them
    BeforeFirst, // at or before the first keyframe's start
    AfterLast,   // at or after the last keyframe's end
    Inside,      // inside `keyframe`, at eased `progress`
};

template <class K>
struct KeyframeHit {
    KeyframeSpan span = KeyframeSpan::None;
    const K* keyframe = nullptr;
    float progress = 0;
};

// Which keyframe holds a frame that several overlapping intervals hold.
enum class KeyframeOverlap : uint8_t {
    FirstWins, // values: the earliest in list order
    LastWins,  // paths: the latest in list order
};

// Finds the keyframe for frame f: before the first keyframe, after the last,
// or the one whose [start, end) holds f.
template <class K>
KeyframeHit<K> findKeyframe(const List<K>& keyframes, float f, KeyframeOverlap overlap = KeyframeOverlap::FirstWins)
{
    KeyframeHit<K> hit;
    if (keyframes.empty()) return hit;
    if (keyframes.front().startFrame >= f) {
        hit.span = KeyframeSpan::BeforeFirst;
        hit.keyframe = &keyframes.front();
        return hit;
    }
    if (keyframes.back().endFrame <= f) {
        hit.span = KeyframeSpan::AfterLast;
        hit.keyframe = &keyframes.back();
        return hit;
    }
    const uint32_t n = keyframes.size();
    for (uint32_t i = 0; i < n; ++i) {
        const K& k = keyframes[overlap == KeyframeOverlap::FirstWins ? i : n - 1 - i];
        if (k.startFrame <= f && f < k.endFrame) {
            hit.span = KeyframeSpan::Inside;
            hit.keyframe = &k;
            hit.progress = easedProgress(k.interpolator, (f - k.startFrame) / (k.endFrame - k.startFrame));
            return hit;
        }
    }
    return hit;
}

inline float lerp(float a, float b, float p) { return a + p * (b - a); }
inline PointF lerp(PointF a, PointF b, float p) { return {lerp(a.x, b.x, p), lerp(a.y, b.y, p)}; }
inline ColorF lerp(ColorF a, ColorF b, float p) { return {lerp(a.r, b.r, p), lerp(a.g, b.g, p), lerp(a.b, b.b, p)}; }

// The value of a plain property when no keyframe applies.
template <class T>
constexpr T zeroValue()
{
    return T{};
}
template <>
constexpr ColorF zeroValue<ColorF>()
{
    return ColorF::white();
}

template <class T, class K = Keyframe<T>>
struct AnimatedValue {
    using ValueType = T;
    using KeyframeType = K;

    bool isStatic = true;
    // The value while static.
    T staticValue{};
    // The keyframes in document order while animated (may be empty).
    List<K> keyframes;
    // The property's script, when it has one (never on a static value).
    const ExpressionBinding* expression = nullptr;

    AnimatedValue() = default;
    explicit AnimatedValue(const T& v) : staticValue(v) {}

    // The value at a frame (float, PointF and ColorF values).
    T value(FrameTime frame) const
    {
        if (expression) {
            T v;
            if (expressionValue(*expression, frame, v)) return v;
        }
        return keyframedValue(frame);
    }

    // The value the keyframes give at a frame, whatever the script says.
    T keyframedValue(FrameTime frame) const
    {
        if (isStatic) return staticValue;
        const KeyframeHit<K> hit = findKeyframe(keyframes, static_cast<float>(frame));
        switch (hit.span) {
        case KeyframeSpan::BeforeFirst: return hit.keyframe->startValue;
        case KeyframeSpan::AfterLast: return hit.keyframe->endValue;
        case KeyframeSpan::Inside: return lerp(hit.keyframe->startValue, hit.keyframe->endValue, hit.progress);
        case KeyframeSpan::None: break;
        }
        return zeroValue<T>();
    }

    // Whether the value can differ between two frames: false when static,
    // when its script has settled on one value, or when both frames lie
    // before the first or after the last keyframe.
    bool changed(FrameTime previous, FrameTime current) const
    {
        if (expression) return previous != current && !expressionSettled(*expression);
        if (isStatic || keyframes.empty()) return false;
        const float a = static_cast<float>(previous);
        const float b = static_cast<float>(current);
        const float first = keyframes.front().startFrame;
        const float last = keyframes.back().endFrame;
        if (first > a && first > b) return false;
        if (a > last && b > last) return false;
        return true;
    }
};

using AnimatedFloat = AnimatedValue<float>;
using AnimatedPoint = AnimatedValue<PointF>;
using AnimatedColor = AnimatedValue<ColorF>;
using AnimatedPath = AnimatedValue<BezierPathValue>;
using AnimatedGradient = AnimatedValue<GradientValue>;
using AnimatedPosition = AnimatedValue<PointF, PositionKeyframe>;

// The measure of the last motion curve a position was read on, kept by the
// reader from frame to frame: reading along the same curve again skips
// measuring it (the measure is the same every time).
struct MotionMemo {
    const PositionKeyframe* keyframe = nullptr;
    CurveMeasure measure{Bezier()};
};

// A transform position at a frame, following the motion curve of keyframes
// with spatial tangents; `memo` (when given) keeps the curve's measure.
PointF positionAt(const AnimatedPosition& position, FrameTime frame, MotionMemo* memo = nullptr);
// The keyframed value alone, at any time (scripts read between frames).
PointF keyframedPositionAt(const AnimatedPosition& position, float frame, MotionMemo* memo = nullptr);
// The direction of the motion curve at a frame, in degrees; 0 where the
// position does not move along a curve.
float orientationAt(const AnimatedPosition& position, FrameTime frame, MotionMemo* memo = nullptr);

// Rebuilds the path from a path value.
void toPath(const BezierPathValue& value, Path& path);
// Rebuilds the path for a frame; leaves it untouched when no keyframe applies.
void pathAt(const AnimatedPath& property, FrameTime frame, Path& path);
// The most points the path holds at any frame (its static value, or the
// largest keyframe value).
uint32_t maxPointCount(const AnimatedPath& property);

// The stroke dash pattern at a frame: dash/gap pairs and, last, the offset.
// Empty (no dashing) with fewer than two entries.
void dashAt(const List<AnimatedFloat>& dashes, FrameTime frame, List<float>& out);

} // namespace brix
