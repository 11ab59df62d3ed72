/*
 * Tests check how the animation model evaluates its values at a frame: keyframed floats, points,
 * colours and paths, transform and repeater matrices, dash lists and gradient stops. Each test
 * builds the model fields directly and reads them back through value, changed, matrixAt,
 * copyMatrixAt, positionAt, orientationAt, pathAt, dashAt or stopsAt. Most animated values are
 * filled through addKeyframe, which marks the value animated and appends one keyframe that points,
 * by default, at the single shared curve from linearCurve. Expected numbers are worked out by hand
 * from each keyframe's interval and end values.
 */
#include "model/animated_value.h"

#include <gtest/gtest.h>

#include <cmath>

#include "model/gradient_stops.h"
#include "model/model.h"
#include "vector/easing.h"
#include "vector/path.h"

namespace brix {
namespace {

const EasingCurve* linearCurve()
{
    // A function-local static is built once, so the pointer stays valid for every keyframe that
    // stores it. The tests rely on this curve mapping progress to itself: frame 5 of a 0..10
    // keyframe gives the half-way value.
    static const EasingCurve curve = [] {
        EasingCurve c;
        c.init(0, 0, 1, 1);
        return c;
    }();
    return &curve;
}

// Clearing isStatic makes the value read its keyframe list rather than staticValue. The keyframe
// is returned by reference so that callers can set tangents or path lengths on it. Passing nullptr
// as the curve makes a hold keyframe.
template <class T, class K>
K& addKeyframe(AnimatedValue<T, K>& v, float start, float end, T from, T to, const EasingCurve* curve = linearCurve())
{
    v.isStatic = false;
    K* k = v.keyframes.pushDefault();
    k->startFrame = start;
    k->endFrame = end;
    k->interpolator = curve;
    k->startValue = from;
    k->endValue = to;
    return *k;
}

TEST(AnimatedValue, FloatKeyframeClampsOutsideItsInterval)
{
    AnimatedFloat v;
    addKeyframe(v, 0, 10, 0.0f, 100.0f);
    struct Case {
        int32_t frame;
        float value;
    } cases[] = {{-5, 0}, {0, 0}, {5, 50}, {10, 100}, {20, 100}, {INT32_MIN, 0}, {INT32_MAX, 100}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(v.value(c.frame), c.value) << c.frame;
}

TEST(AnimatedValue, StaticValueIsTheSameAtEveryFrame)
{
    AnimatedPoint v(PointF(3, 4));
    // Even the extreme frames return the static value, and a static value never reports a change.
    for (int32_t f : {INT32_MIN, -1, 0, 99, INT32_MAX}) EXPECT_EQ(v.value(f), PointF(3, 4));
    EXPECT_FALSE(v.changed(0, 100));
}

TEST(AnimatedValue, HoldKeyframeKeepsItsStartValue)
{
    AnimatedFloat v;
    addKeyframe(v, 0, 10, 3.0f, 3.0f, nullptr);
    addKeyframe(v, 10, 20, 7.0f, 9.0f);
    // Frame 10 is both the end of the first keyframe and the start of the second. Getting 7 there
    // shows that the later keyframe owns the shared frame.
    for (int32_t f = 0; f < 10; ++f) EXPECT_EQ(v.value(f), 3) << f;
    EXPECT_EQ(v.value(10), 7);

    // A hold keyframe whose end value differs still holds the start.
    AnimatedFloat odd;
    addKeyframe(odd, 0, 10, 1.0f, 5.0f, nullptr);
    EXPECT_EQ(odd.value(5), 1);
}

TEST(AnimatedValue, GapBetweenKeyframesGivesTheZeroValue)
{
    AnimatedFloat f;
    addKeyframe(f, 0, 10, 1.0f, 2.0f);
    addKeyframe(f, 20, 30, 3.0f, 4.0f);
    // Frame 15 lies in no keyframe, so floats and points fall back to zero.
    EXPECT_EQ(f.value(15), 0);

    AnimatedPoint p;
    addKeyframe(p, 0, 10, PointF(1, 1), PointF(2, 2));
    addKeyframe(p, 20, 30, PointF(3, 3), PointF(4, 4));
    EXPECT_EQ(p.value(15), PointF(0, 0));

    AnimatedColor c;
    addKeyframe(c, 0, 10, ColorF(0, 0, 0), ColorF(0.5f, 0, 0));
    addKeyframe(c, 20, 30, ColorF(0, 0, 0), ColorF(0, 0, 0));
    // Colours fall back to white in a gap, not to zero. Frame 5 is half way along 0..0.5 of red,
    // giving 0.25.
    EXPECT_EQ(c.value(15), ColorF::white());
    EXPECT_EQ(c.value(5), ColorF(0.25f, 0, 0));

    // An animated value whose list stayed empty.
    AnimatedColor empty;
    empty.isStatic = false;
    EXPECT_EQ(empty.value(3), ColorF::white());
    EXPECT_FALSE(empty.changed(0, 1));
}

TEST(AnimatedValue, FirstContainingKeyframeWinsWhenIntervalsOverlap)
{
    AnimatedFloat v;
    addKeyframe(v, 0, 20, 0.0f, 20.0f);
    addKeyframe(v, 5, 15, 100.0f, 100.0f);
    // Frame 10 lies in both intervals. The first keyframe gives 10, half of 0..20 over 0..20, and
    // it wins over the second keyframe's 100.
    EXPECT_FLOAT_EQ(v.value(10), 10);
}

TEST(AnimatedValue, ChangedOnlyAroundTheKeyframes)
{
    AnimatedFloat v;
    addKeyframe(v, 5, 30, 0.0f, 1.0f);
    struct Case {
        int32_t previous, current;
        bool changed;
    } cases[] = {{3, 4, false}, {4, 5, true}, {31, 40, false}, {30, 31, true}, {0, 40, true}, {10, 10, true}};
    for (const Case& c : cases)
        EXPECT_EQ(v.changed(c.previous, c.current), c.changed) << c.previous << "," << c.current;
}

TEST(TransformData, MapsAnchorThenScaleThenRotationThenPosition)
{
    TransformData d;
    d.anchor.staticValue = {50, 50};
    d.position.staticValue = {100, 100};
    d.scale.staticValue = {200, 200};
    d.rotation.staticValue = 90;
    // The anchor (50,50) lands on the position (100,100). The point 10 units to the right of the
    // anchor is scaled by 200% to 20 units, then turned 90 degrees with y pointing down, which
    // gives (100,120).
    const Matrix m = d.matrixAt(0, false);
    const PointF anchor = m.map({50, 50});
    const PointF other = m.map({60, 50});
    EXPECT_NEAR(anchor.x, 100, 1e-4);
    EXPECT_NEAR(anchor.y, 100, 1e-4);
    EXPECT_NEAR(other.x, 100, 1e-4);
    EXPECT_NEAR(other.y, 120, 1e-4);

    // In 3D the plain rotation is ignored and rotationZ is used.
    ASSERT_NE(d.ensureExtra3d(), nullptr);
    // With is3D set, the rotation of 90 is ignored, so (60,50) is only scaled, to (120,100).
    // Setting rotationZ to 90 brings back the 2D result.
    d.extra3d->is3D = true;
    const PointF flat = d.matrixAt(0, false).map({60, 50});
    EXPECT_NEAR(flat.x, 120, 1e-4);
    EXPECT_NEAR(flat.y, 100, 1e-4);
    d.extra3d->rotationZ.staticValue = 90;
    const PointF turned = d.matrixAt(0, false).map({60, 50});
    EXPECT_NEAR(turned.x, 100, 1e-4);
    EXPECT_NEAR(turned.y, 120, 1e-4);
}

TEST(TransformData, SplitPositionUsesItsOwnValues)
{
    TransformData d;
    d.position.staticValue = {1000, 1000};
    ASSERT_NE(d.ensureExtra3d(), nullptr);
    d.extra3d->separatePosition = true;
    d.extra3d->positionX.staticValue = 7;
    addKeyframe(d.extra3d->positionY, 0, 10, 0.0f, 20.0f);
    // The position of (1000,1000) is ignored. x comes from positionX (7), and y comes from
    // positionY at frame 5 of 0..20, which is 10.
    const PointF p = d.matrixAt(5, false).map({0, 0});
    EXPECT_FLOAT_EQ(p.x, 7);
    EXPECT_FLOAT_EQ(p.y, 10);
}

TEST(TransformData, AutoOrientFollowsTheMotionCurve)
{
    TransformData d;
    // A straight motion upwards (y down): the derivative (0, -1) has the
    // angle -90 degrees.
    PositionKeyframe& k = addKeyframe(d.position, 0, 10, PointF(0, 100), PointF(0, 0));
    // Both control points lie on the segment from (0,100) to (0,0), so the path is straight and
    // 100 long.
    k.outTangent = {0, 60};
    k.inTangent = {0, 40};
    k.pathLength = 100;
    k.hasSpatialTangents = true;
    EXPECT_NEAR(orientationAt(d.position, 5), -90, 1e-3);
    // The test expects an orientation of 0 at the keyframe's own end frames, 0 and 10.
    EXPECT_EQ(orientationAt(d.position, 0), 0);
    EXPECT_EQ(orientationAt(d.position, 10), 0);

    // Without auto-orient, the unit x vector is only translated. With it, the rotation of -90
    // sends the vector to (0,-1) relative to the position.
    const PointF noOrient = d.matrixAt(5, false).map({1, 0});
    const PointF oriented = d.matrixAt(5, true).map({1, 0});
    const PointF at = positionAt(d.position, 5);
    EXPECT_NEAR(at.x, 0, 1e-3);
    // The looser tolerance on y allows for the length-based pacing along the curve.
    EXPECT_NEAR(at.y, 50, 0.5);
    EXPECT_NEAR(noOrient.x - at.x, 1, 1e-3);
    EXPECT_NEAR(oriented.y - at.y, -1, 1e-3);

    // Without spatial tangents the position is linear and there is no
    // orientation.
    k.hasSpatialTangents = false;
    EXPECT_EQ(positionAt(d.position, 5), PointF(0, 50));
    EXPECT_EQ(orientationAt(d.position, 5), 0);
}

TEST(TransformData, MotionCurvePositionIsEvenlyPacedAlongItsLength)
{
    AnimatedPosition pos;
    // A curve whose control points bunch up at the start: linear in the
    // parameter would be far from half way.
    PositionKeyframe& k = addKeyframe(pos, 0, 10, PointF(0, 0), PointF(90, 0));
    // With both control points on the start point, x equals 90·t³, so the half-way parameter would
    // give only 11.25. The pacing by pathLength must instead reach about 45 at frame 5.
    k.outTangent = {0, 0};
    k.inTangent = {0, 0};
    k.pathLength = 90;
    k.hasSpatialTangents = true;
    const PointF half = positionAt(pos, 5);
    EXPECT_NEAR(half.x, 45, 1.0);
    // Frames past either end clamp to the end points.
    EXPECT_EQ(positionAt(pos, 10), PointF(90, 0));
    EXPECT_EQ(positionAt(pos, -3), PointF(0, 0));
}

TEST(TransformData, KeptCurveMeasureGivesTheSamePositionsAndDirections)
{
    // Two curved keyframes and a straight one, read back and forth with one
    // memo: every value must equal the one measured afresh.
    TransformData d;
    addKeyframe(d.position, 0, 10, PointF(0, 0), PointF(90, 40));
    addKeyframe(d.position, 10, 25, PointF(90, 40), PointF(-30, 10));
    addKeyframe(d.position, 25, 30, PointF(-30, 10), PointF(0, 0));
    PositionKeyframe& a = d.position.keyframes[0];
    PositionKeyframe& b = d.position.keyframes[1];
    PositionKeyframe& c = d.position.keyframes[2];
    a.outTangent = {5, 60};
    a.inTangent = {20, -30};
    b.outTangent = {140, 90};
    b.inTangent = {-80, -50};
    for (PositionKeyframe* k : {&a, &b}) {
        // Tangents serve here as absolute control points for measuring the curve's length. The
        // third keyframe keeps hasSpatialTangents false, so it moves linearly; 31.6 is roughly the
        // distance from (-30,10) to (0,0).
        k->pathLength = Bezier::fromPoints(k->startValue, k->outTangent, k->inTangent, k->endValue).length();
        k->hasSpatialTangents = true;
    }
    c.pathLength = 31.6f;
    // The frames repeat and jump backwards, including fractional frames, so the memo is read in
    // every order. Its results must be bit-identical to fresh ones: the matrix components are
    // compared with ==.
    const float frames[] = {-2, 0, 1.5f, 3, 9.99f, 10, 12, 3, 24.5f, 27, 11, 11, 25, 31, 0.25f};
    MotionMemo memo;
    for (const float f : frames) {
        SCOPED_TRACE(f);
        EXPECT_EQ(positionAt(d.position, f, &memo), positionAt(d.position, f));
        EXPECT_EQ(orientationAt(d.position, f, &memo), orientationAt(d.position, f));
        const Matrix kept = d.matrixAt(f, true, &memo), fresh = d.matrixAt(f, true);
        EXPECT_TRUE(kept.m11 == fresh.m11 && kept.m12 == fresh.m12 && kept.m21 == fresh.m21 && kept.m22 == fresh.m22 &&
                    kept.m31 == fresh.m31 && kept.m32 == fresh.m32);
    }
}

TEST(RepeaterModel, CopyMatrix)
{
    RepeaterModel r;
    r.scale.staticValue = {50, 50};
    r.anchor.staticValue = {10, 10};
    r.position.staticValue = {5, 0};
    r.rotation.staticValue = 30;
    // Copy 0 maps (3,4) to itself whatever the transform is set to.
    const PointF origin = r.copyMatrixAt(0, 0).map({3, 4});
    EXPECT_NEAR(origin.x, 3, 1e-5);
    EXPECT_NEAR(origin.y, 4, 1e-5);

    r.rotation.staticValue = 0;
    r.anchor.staticValue = {0, 0};
    // For copy 2, the 50% scale applies twice, giving 0.25, and the (5,0) offset adds up to 10
    // unscaled: (4,8) maps to (11,2).
    const Matrix two = r.copyMatrixAt(0, 2);
    const PointF p = two.map({4, 8});
    EXPECT_NEAR(p.x, 4 * 0.25f + 10, 1e-5);
    EXPECT_NEAR(p.y, 8 * 0.25f, 1e-5);

    // The rotation acts before the scale.
    RepeaterModel s;
    s.scale.staticValue = {200, 100};
    s.rotation.staticValue = 90;
    // Rotating (1,0) by 90 gives (0,1), and a scale of (2,1) leaves it at (0,1). Scaling first
    // would have given (0,2).
    const PointF q = s.copyMatrixAt(0, 1).map({1, 0});
    EXPECT_NEAR(q.x, 0, 1e-5);
    EXPECT_NEAR(q.y, 1, 1e-5);
}

TEST(PathValue, ToPathBuildsCubicsAndCloses)
{
    BezierPathValue v;
    for (PointF p :
         {PointF(0, 0), PointF(1, 0), PointF(2, 0), PointF(3, 0), PointF(3, 1), PointF(3, 2), PointF(3, 3)}) {
        ASSERT_TRUE(v.points.push(p));
    }
    v.closed = true;
    Path path;
    path.moveTo({50, 50});
    toPath(v, path);
    // Seven points make a start point and two cubics of three points each. The earlier moveTo is
    // gone, so toPath replaces the path's contents.
    ASSERT_EQ(path.pointCount(), 8u); // 7 points and the closing line
    EXPECT_EQ(path.points()[0], PointF(0, 0));
    EXPECT_EQ(path.elements()[0], PathElement::MoveTo);
    EXPECT_EQ(path.elements()[1], PathElement::CubicTo);
    EXPECT_EQ(path.elements()[path.elementCount() - 1], PathElement::Close);

    BezierPathValue empty;
    toPath(empty, path);
    // An empty value leaves the path empty as well.
    EXPECT_TRUE(path.isEmpty());
}

TEST(PathValue, MorphUsesTheSmallerPointCount)
{
    AnimatedPath shape;
    shape.isStatic = false;
    Keyframe<BezierPathValue>* k = shape.keyframes.pushDefault();
    k->startFrame = 0;
    k->endFrame = 10;
    k->interpolator = linearCurve();
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(k->startValue.points.push(PointF(float(i), 0)));
    for (int i = 0; i < 7; ++i) ASSERT_TRUE(k->endValue.points.push(PointF(float(i), 10)));
    k->startValue.closed = false;
    k->endValue.closed = true;

    Path path;
    pathAt(shape, 5, path);
    ASSERT_EQ(path.pointCount(), 4u);
    // At frame 5 only the first 4 point pairs are blended: (3,0) and (3,10) meet at (3,5).
    EXPECT_EQ(path.points()[3], PointF(3, 5));
    // Closing follows the start value.
    EXPECT_NE(path.elements()[path.elementCount() - 1], PathElement::Close);

    pathAt(shape, 10, path);
    // At the end frame the end value's full 7 points appear. Before the start, the start value's 4
    // points appear.
    EXPECT_EQ(path.points()[6], PointF(6, 10));
    pathAt(shape, -1, path);
    EXPECT_EQ(path.pointCount(), 4u);
}

TEST(PathValue, GapAndEmptyListLeaveThePathUntouched)
{
    AnimatedPath shape;
    shape.isStatic = false;
    Path path;
    path.moveTo({1, 2});
    pathAt(shape, 3, path);
    // An empty keyframe list leaves the single (1,2) point in place.
    EXPECT_EQ(path.pointCount(), 1u);

    for (float start : {0.0f, 20.0f}) {
        Keyframe<BezierPathValue>* k = shape.keyframes.pushDefault();
        k->startFrame = start;
        k->endFrame = start + 10;
        k->interpolator = linearCurve();
        ASSERT_TRUE(k->startValue.points.push(PointF(9, 9)));
        ASSERT_TRUE(k->endValue.points.push(PointF(9, 9)));
    }
    // Frame 15 falls between the two keyframes, so the path again keeps its earlier point.
    pathAt(shape, 15, path);
    ASSERT_EQ(path.pointCount(), 1u);
    EXPECT_EQ(path.points()[0], PointF(1, 2));
}

std::vector<float> dashes(std::initializer_list<float> entries)
{
    List<AnimatedFloat> list;
    for (float e : entries) list.push(AnimatedFloat(e));
    List<float> out;
    // The 99 checks that dashAt clears its output before filling it.
    out.push(99); // emptied first
    dashAt(list, 0, out);
    return std::vector<float>(out.begin(), out.end());
}

TEST(DashPattern, RepeatsTheLastDashWhenTheFinalGapIsMissing)
{
    // When the entries before the last one are odd in number, the last of them is repeated:
    // {4,2,3,1} becomes {4,2,3,3,1}. A single entry or none gives an empty list.
    EXPECT_EQ(dashes({4, 2}), (std::vector<float>{4, 4, 2}));
    EXPECT_EQ(dashes({4, 2, 1}), (std::vector<float>{4, 2, 1}));
    EXPECT_EQ(dashes({4, 2, 3, 1}), (std::vector<float>{4, 2, 3, 3, 1}));
    EXPECT_EQ(dashes({4}), std::vector<float>{});
    EXPECT_EQ(dashes({}), std::vector<float>{});
}

struct StopCase {
    std::vector<float> values;
    int32_t colorStopCount;
    std::vector<std::pair<float, Color>> stops;
};

// Values hold groups of four (position, r, g, b) for the colour stops, followed by (position,
// opacity) pairs. colorStopCount says how many groups of four to read.
std::vector<std::pair<float, Color>> stopsOf(const std::vector<float>& values, int32_t colorStopCount)
{
    GradientFillModel g;
    for (float v : values) g.stops.staticValue.push(v);
    g.colorStopCount = colorStopCount;
    List<GradientStop> out;
    stopsAt(g, 0, out);
    std::vector<std::pair<float, Color>> result;
    for (const GradientStop& s : out) result.push_back({s.position, s.color});
    return result;
}

TEST(GradientStops, ColourStopsTakeTheirAlphaFromOpacityStops)
{
    // Colours are written in a, r, g, b order, the same order the failure message prints.
    const Color red(255, 255, 0, 0), blue(255, 0, 0, 255);
    const StopCase cases[] = {
        {{0, 1, 0, 0, 1, 0, 0, 1}, 2, {{0, red}, {1, blue}}},
        {{0, 1, 0, 0, 1, 0, 0, 1, 0, 1, 1, 0.5f}, 2, {{0, red}, {1, Color(127, 0, 0, 255)}}},
        // Odd length: no opacity data.
        {{0, 1, 0, 0, 1, 0, 0, 1, 0.5f}, 2, {{0, red}, {1, blue}}},
        // -1 and counts beyond the list take every colour stop.
        {{0, 1, 0, 0, 1, 0, 0, 1}, -1, {{0, red}, {1, blue}}},
        {{0, 1, 0, 0, 1, 0, 0, 1}, 9, {{0, red}, {1, blue}}},
        // A count of one reads the values after the first stop as opacity.
        {{0, 1, 0, 0, 0, 1, 1, 0.5f}, 1, {{0, red}, {1, Color(127, 255, 0, 0)}}},
        // No colour stop: one opaque white stop.
        {{0.5f, 1}, 0, {{0, Color(255, 255, 255, 255)}}},
        // A colour stop past the last opacity stop keeps that opacity; a
        // single opacity stop holds everywhere.
        {{0, 1, 0, 0, 1, 0, 0, 1, 0, 1, 0.5f, 0.5f},
         2,
         {{0, red}, {0.5f, Color(127, 127, 0, 127)}, {1, Color(127, 0, 0, 255)}}},
        {{0, 1, 0, 0, 1, 0, 0, 1, 0.5f, 0.25f}, 2, {{0, Color(63, 255, 0, 0)}, {1, Color(63, 0, 0, 255)}}},
        // Components outside 0..1 are clamped before becoming bytes.
        {{0, 2, -1, 0.5f, 1, 1e30f, -1e30f, 0}, 2, {{0, Color(255, 255, 0, 127)}, {1, Color(255, 255, 0, 0)}}},
        {{0, 1, 0, 0, 0, -3, 1, 7}, 1, {{0, Color(0, 255, 0, 0)}, {1, Color(255, 255, 0, 0)}}},
        // Two opacity stops at one position: the colour stop there takes the
        // earlier one, and a stop after it carries the later one.
        {{0, 1, 1, 1, 0, 0.25f, 0, 0.75f}, 1, {{0, Color(63, 255, 255, 255)}, {0, Color(191, 255, 255, 255)}}},
        // Opacity bending between colour stops adds a stop with the straight
        // colour there; opacity stops on a straight run add nothing.
        {{0, 1, 0, 0, 1, 0, 0, 1, 0, 1, 0.5f, 0, 1, 1}, 2, {{0, red}, {0.5f, Color(0, 127, 0, 127)}, {1, blue}}},
        {{0, 1, 0, 0, 1, 0, 0, 1, 0, 1, 0.3f, 1, 1, 1}, 2, {{0, red}, {1, blue}}},
        {{0, 1, 0, 0, 1, 0, 0, 1, 0, 1, 0.5f, 0.5f, 1, 0}, 2, {{0, red}, {1, Color(0, 0, 0, 255)}}},
        // Opacity stops outside the colour stops hold the end colours.
        {{0.2f, 1, 0, 0, 0.8f, 0, 0, 1, 0, 0, 1, 1},
         2,
         {{0, Color(0, 255, 0, 0)}, {0.2f, Color(51, 255, 0, 0)}, {0.8f, Color(204, 0, 0, 255)}, {1, blue}}},
    };
    // Positions are compared exactly. A size mismatch reports the input length so the failing case
    // can be found.
    for (const StopCase& c : cases) {
        const auto stops = stopsOf(c.values, c.colorStopCount);
        ASSERT_EQ(stops.size(), c.stops.size()) << c.values.size();
        for (size_t i = 0; i < stops.size(); ++i) {
            EXPECT_EQ(stops[i].first, c.stops[i].first);
            const Color a = stops[i].second, b = c.stops[i].second;
            EXPECT_TRUE(a == b) << "stop " << i << ": " << int(a.a) << "," << int(a.r) << "," << int(a.g) << ","
                                << int(a.b);
        }
    }
}

TEST(GradientStops, AnimatedListsInterpolateOrLeaveTheStopsAlone)
{
    GradientFillModel g;
    g.stops.isStatic = false;
    List<GradientStop> out;
    GradientStop marker;
    marker.position = 0.5f;
    out.push(marker);
    // An animated list with no keyframes leaves the output as it was.
    stopsAt(g, 0, out); // empty keyframe list: untouched
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].position, 0.5f);

    Keyframe<GradientValue>* k = g.stops.keyframes.pushDefault();
    k->startFrame = 0;
    k->endFrame = 10;
    k->interpolator = linearCurve();
    for (float v : {0.0f, 0.0f, 0.0f, 0.0f}) k->startValue.push(v);
    for (float v : {1.0f, 1.0f, 1.0f, 1.0f}) k->endValue.push(v);
    // At frame 5 every component is 0.5 of the way to 1. The colour becomes 127 and the position
    // 0.5, while alpha stays 255 because there is no opacity data.
    stopsAt(g, 5, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].position, 0.5f);
    EXPECT_TRUE(out[0].color == Color(255, 127, 127, 127));

    // Lists of different lengths keep the start list.
    k->endValue.push(1.0f);
    // With 4 start values and 5 end values, the start list is used as it stands, giving a black
    // stop at 0.
    stopsAt(g, 5, out);
    EXPECT_EQ(out[0].position, 0.0f);
    EXPECT_TRUE(out[0].color == Color(255, 0, 0, 0));
}

} // namespace
} // namespace brix
