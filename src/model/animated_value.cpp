/*
 * Evaluates animated properties at a frame: transform positions along straight lines or cubic
 * motion curves, the direction of that motion, path outlines and stroke dash patterns. Readers
 * that honour scripts try the property's script first, then fall back to the static value or to
 * what findKeyframe finds for the frame. A motion curve is rebuilt from its keyframe's start,
 * tangents and end on every read, and an optional caller-kept MotionMemo holds the last curve's
 * measure so repeated reads on the same keyframe skip measuring it.
 */
#include "model/animated_value.h"

#include <algorithm>

#include "vector/bezier.h"
#include "vector/easing.h"
#include "vector/path.h"

namespace brix {

// A hold keyframe has no curve, so its progress stays 0 and its start value holds until the
// interval ends.
float easedProgress(const EasingCurve* curve, float t) { return curve ? curve->value(t) : 0.0f; }

namespace {

Bezier motionCurve(const PositionKeyframe& k)
{
    return Bezier::fromPoints(k.startValue, k.outTangent, k.inTangent, k.endValue);
}

// The parameter at `progress` of the keyframe's motion along its curve.
float motionParameter(const Bezier& curve, const PositionKeyframe& k, float progress, MotionMemo* memo)
{
    // The eased progress becomes a target arc length: progress 0.25 on a curve 200 long asks for
    // the parameter at length 50.
    const float l = progress * k.pathLength;
    if (!memo) return curve.tAtLength(l, k.pathLength);
    // The memo is keyed by the keyframe's address: a first use or a different keyframe remeasures,
    // and a record moved to another address would be remeasured too.
    if (memo->keyframe != &k) {
        memo->measure = CurveMeasure(curve);
        memo->keyframe = &k;
    }
    return memo->measure.tAtLength(l, k.pathLength);
}

} // namespace

PointF positionAt(const AnimatedPosition& position, FrameTime frame, MotionMemo* memo)
{
    if (position.expression) {
        PointF v;
        // A failed script, or one of another shape, falls through to the keyframes.
        if (expressionValue(*position.expression, frame, v)) return v;
    }
    return keyframedPositionAt(position, static_cast<float>(frame), memo);
}

PointF keyframedPositionAt(const AnimatedPosition& position, float frame, MotionMemo* memo)
{
    if (position.isStatic) return position.staticValue;
    const KeyframeHit<PositionKeyframe> hit = findKeyframe(position.keyframes, frame);
    switch (hit.span) {
    case KeyframeSpan::BeforeFirst: return hit.keyframe->startValue;
    case KeyframeSpan::AfterLast: return hit.keyframe->endValue;
    // No keyframes, or a gap between them, gives the origin.
    case KeyframeSpan::None: return PointF();
    case KeyframeSpan::Inside: break;
    }
    const PositionKeyframe& k = *hit.keyframe;
    // Without spatial tangents the point moves on the straight line at the eased progress.
    if (!k.hasSpatialTangents) return lerp(k.startValue, k.endValue, hit.progress);
    const Bezier curve = motionCurve(k);
    return curve.pointAt(motionParameter(curve, k, hit.progress, memo));
}

float orientationAt(const AnimatedPosition& position, FrameTime frame, MotionMemo* memo)
{
    // Reads the keyframes only, never the script, so a scripted position still turns with its
    // keyframes.
    if (position.isStatic) return 0;
    const KeyframeHit<PositionKeyframe> hit = findKeyframe(position.keyframes, static_cast<float>(frame));
    // Before the first keyframe, after the last, in a gap or on a straight keyframe the direction
    // is 0.
    if (hit.span != KeyframeSpan::Inside || !hit.keyframe->hasSpatialTangents) return 0;
    const PositionKeyframe& k = *hit.keyframe;
    const Bezier curve = motionCurve(k);
    return curve.angleAt(motionParameter(curve, k, hit.progress, memo));
}

void toPath(const BezierPathValue& value, Path& path)
{
    path.reset();
    const uint32_t n = value.points.size();
    if (n == 0) return;
    path.reserve(n + 1, n / 3 + 2);
    const PointF* p = value.points.data();
    path.moveTo(p[0]);
    // Values hold 1 + 3k points; a stray tail shorter than a segment is
    // never read.
    for (uint32_t i = 1; i + 2 < n; i += 3) path.cubicTo(p[i], p[i + 1], p[i + 2]);
    if (value.closed) path.close();
}

uint32_t maxPointCount(const AnimatedPath& property)
{
    // Counts both ends of every keyframe, since either may be the larger outline.
    if (property.isStatic) return property.staticValue.points.size();
    uint32_t points = 0;
    for (const auto& k : property.keyframes)
        points = std::max(points, std::max(k.startValue.points.size(), k.endValue.points.size()));
    return points;
}

void pathAt(const AnimatedPath& property, FrameTime frame, Path& path)
{
    if (property.expression) {
        // The engine owns this value only until its next evaluation, so it is copied into the path
        // at once.
        if (const BezierPathValue* v = evaluatePathExpression(*property.expression, frame)) {
            toPath(*v, path);
            return;
        }
    }
    if (property.isStatic) {
        toPath(property.staticValue, path);
        return;
    }
    // Overlapping intervals: the last keyframe holding the frame wins.
    const auto hit = findKeyframe(property.keyframes, static_cast<float>(frame), KeyframeOverlap::LastWins);
    switch (hit.span) {
    // With no keyframe for the frame the path keeps its previous outline, as the header promises.
    case KeyframeSpan::None: return;
    case KeyframeSpan::BeforeFirst: toPath(hit.keyframe->startValue, path); return;
    case KeyframeSpan::AfterLast: toPath(hit.keyframe->endValue, path); return;
    case KeyframeSpan::Inside: break;
    }
    const Keyframe<BezierPathValue>* k = hit.keyframe;
    const float progress = hit.progress;

    path.reset();
    const List<PointF>& from = k->startValue.points;
    const List<PointF>& to = k->endValue.points;
    // An empty start or end value leaves the path reset and empty.
    if (from.empty() || to.empty()) return;
    // Only the points both values have are blended: 7 and 10 points give n = 7, a start point and
    // two segments.
    const uint32_t n = from.size() < to.size() ? from.size() : to.size();
    path.reserve(n + 1, n / 3 + 2);
    path.moveTo(lerp(from[0], to[0], progress));
    for (uint32_t i = 1; i + 2 < n; i += 3) {
        path.cubicTo(lerp(from[i], to[i], progress), lerp(from[i + 1], to[i + 1], progress),
                     lerp(from[i + 2], to[i + 2], progress));
    }
    // Closedness comes from the start value alone.
    if (k->startValue.closed) path.close();
}

void dashAt(const List<AnimatedFloat>& dashes, FrameTime frame, List<float>& out)
{
    out.clear();
    const uint32_t count = dashes.size();
    // A single entry, or none, gives an empty list: no dashing.
    if (count < 2) return;
    // When memory is short the list stays empty, which also means no dashing.
    if (!out.reserve(count + 1)) return;
    for (const AnimatedFloat& d : dashes) out.push(d.value(frame));
    // With entries d0, g0, d1, offset the list becomes d0, g0, d1, offset, offset and then d0, g0,
    // d1, d1, offset. An odd count already ends with the offset and is left as it is.
    if (count % 2 == 0) {
        // The final gap is missing: repeat the last dash as its gap so that
        // the offset stays last.
        out.push(out[count - 1]);
        out[count - 1] = out[count - 2];
    }
}

} // namespace brix
