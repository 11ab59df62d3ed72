// Property evaluation and property parsing throughput.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/arena.h"
#include "model/gradient_stops.h"
#include "model/model.h"
#include "parser/property_parser.h"
#include "vector/bezier.h"
#include "vector/easing.h"
#include "vector/path.h"

namespace brix {
namespace {

// The number of evaluations in each benchmark iteration; items processed are reported as
// iterations times this, or a tenth of it for the heavier path and gradient cases.
constexpr int kEvaluations = 1000000;

// A typical eased keyframe list: n keyframes of 10 frames each.
template <class T, class K>
void fillKeyframes(AnimatedValue<T, K>& v, const EasingCurve* curve, int count, T a, T b)
{
    // Marks the value as keyframed so that it is evaluated from the keyframes filled below.
    v.isStatic = false;
    for (int i = 0; i < count; ++i) {
        K* k = v.keyframes.pushDefault();
        // Keyframe i covers frames 10i to 10i + 10, and the direction flips each time: with count
        // 2, frames 0-10 go from a to b and frames 10-20 from b back to a, so the value is
        // continuous at each boundary.
        k->startFrame = float(i * 10);
        k->endFrame = float(i * 10 + 10);
        k->interpolator = curve;
        k->startValue = i % 2 ? b : a;
        k->endValue = i % 2 ? a : b;
    }
}

const EasingCurve* easeInOut()
{
    // A function-local static, so the pointer stored in every keyframe stays valid for the whole
    // run.
    static const EasingCurve curve(0.333f, 0.0f, 0.667f, 1.0f);
    return &curve;
}

void BM_FloatValue(benchmark::State& state)
{
    AnimatedFloat v;
    fillKeyframes(v, easeInOut(), int(state.range(0)), 0.0f, 100.0f);
    // Covers the whole keyframe list: with 8 keyframes, i % 80 cycles through frames 0 to 79.
    const int32_t frames = int32_t(state.range(0)) * 10;
    for (auto _ : state) {
        float sum = 0;
        // Summing the values and passing the sum to DoNotOptimize keeps the evaluations from being
        // discarded.
        for (int i = 0; i < kEvaluations; ++i) sum += v.value(i % frames);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kEvaluations);
}
BENCHMARK(BM_FloatValue)->Arg(2)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

void BM_PointValue(benchmark::State& state)
{
    AnimatedPoint v;
    fillKeyframes(v, easeInOut(), 8, PointF(0, 0), PointF(100, 50));
    for (auto _ : state) {
        PointF sum;
        // Eight keyframes of 10 frames each make 80 frames, hence i % 80.
        for (int i = 0; i < kEvaluations; ++i) sum += v.value(i % 80);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kEvaluations);
}
BENCHMARK(BM_PointValue)->Unit(benchmark::kMillisecond);

void BM_MotionCurvePosition(benchmark::State& state)
{
    AnimatedPosition v;
    fillKeyframes(v, easeInOut(), 8, PointF(0, 0), PointF(300, 120));
    for (PositionKeyframe& k : v.keyframes) {
        // The tangents are stored as absolute points offset from the keyframe's ends, and the
        // curve length is measured once here, outside the timed loop.
        k.outTangent = k.startValue + PointF(80, -60);
        k.inTangent = k.endValue + PointF(-40, 90);
        k.pathLength = Bezier::fromPoints(k.startValue, k.outTangent, k.inTangent, k.endValue).length();
        k.hasSpatialTangents = true;
    }
    for (auto _ : state) {
        PointF sum;
        for (int i = 0; i < kEvaluations; ++i) sum += positionAt(v, i % 80);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kEvaluations);
}
BENCHMARK(BM_MotionCurvePosition)->Unit(benchmark::kMillisecond);

void BM_TransformMatrix(benchmark::State& state)
{
    TransformData d;
    // Four keyframes on each property make 40 frames, which the loop cycles through with i % 40.
    fillKeyframes(d.rotation, easeInOut(), 4, 0.0f, 360.0f);
    fillKeyframes(d.scale, easeInOut(), 4, PointF(100, 100), PointF(50, 150));
    fillKeyframes(d.position, easeInOut(), 4, PointF(0, 0), PointF(200, 100));
    d.anchor.staticValue = {25, 25};
    for (auto _ : state) {
        float sum = 0;
        for (int i = 0; i < kEvaluations; ++i) sum += d.matrixAt(i % 40, false).m31;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kEvaluations);
}
BENCHMARK(BM_TransformMatrix)->Unit(benchmark::kMillisecond);

void BM_PathMorph(benchmark::State& state)
{
    AnimatedPath shape;
    shape.isStatic = false;
    for (int i = 0; i < 4; ++i) {
        Keyframe<BezierPathValue>* k = shape.keyframes.pushDefault();
        k->startFrame = float(i * 10);
        k->endFrame = float(i * 10 + 10);
        k->interpolator = easeInOut();
        // Each keyframe's start and end shapes have the same 13 points and are both closed.
        for (int p = 0; p < 13; ++p) {
            k->startValue.points.push(PointF(float(p), float(p * i)));
            k->endValue.points.push(PointF(float(p * 2), float(p)));
        }
        k->startValue.closed = k->endValue.closed = true;
    }
    Path path;
    // These cases run a tenth of kEvaluations, since each evaluation builds a whole path or stop
    // list.
    const int evaluations = kEvaluations / 10;
    for (auto _ : state) {
        for (int i = 0; i < evaluations; ++i) pathAt(shape, i % 40, path);
        benchmark::DoNotOptimize(path.pointCount());
    }
    state.SetItemsProcessed(state.iterations() * evaluations);
}
BENCHMARK(BM_PathMorph)->Unit(benchmark::kMillisecond);

void BM_GradientStops(benchmark::State& state)
{
    GradientFillModel g;
    g.stops.isStatic = false;
    for (int i = 0; i < 4; ++i) {
        Keyframe<GradientValue>* k = g.stops.keyframes.pushDefault();
        k->startFrame = float(i * 10);
        k->endFrame = float(i * 10 + 10);
        k->interpolator = easeInOut();
        // Sixteen floats per keyframe, with the end value mirrored as 1 - v.
        for (float v :
             {0.0f, 1.0f, 0.0f, 0.0f, 0.5f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.5f}) {
            k->startValue.push(v);
            k->endValue.push(1.0f - v);
        }
    }
    // The same output list is passed to every call.
    List<GradientStop> stops;
    const int evaluations = kEvaluations / 10;
    for (auto _ : state) {
        for (int i = 0; i < evaluations; ++i) stopsAt(g, i % 40, stops);
        benchmark::DoNotOptimize(stops.size());
    }
    state.SetItemsProcessed(state.iterations() * evaluations);
}
BENCHMARK(BM_GradientStops)->Unit(benchmark::kMillisecond);

// A long array of keyframed properties in the style of exported animations.
std::string propertyDocument(int properties)
{
    std::string text = "[";
    for (int p = 0; p < properties; ++p) {
        if (p) text += ',';
        text += R"({"a":1,"k":[)";
        for (int k = 0; k < 6; ++k) {
            text += R"({"i":{"x":[0.833,0.833],"y":[0.833,0.833]},"o":{"x":[0.167,0.167],"y":[0.167,0.167]},"t":)";
            // Six keyframes at t = 12k + p % 7, so the latest comes at 66 at most, before the
            // final keyframe at t 90; p = 8 and k = 2 give t 25 and s [8.5,6.25,0].
            text += std::to_string(k * 12 + p % 7);
            text += R"(,"s":[)" + std::to_string(p % 500) + ".5," + std::to_string(k * 3) + R"(.25,0]},)";
        }
        text += R"({"t":90,"s":[12.5,40,0]}],"ix":2})";
    }
    return text + "]";
}

void BM_ParsePointProperties(benchmark::State& state)
{
    // Two thousand properties, matching the 2000 values parsed below.
    const std::string text = propertyDocument(2000);
    std::vector<char> buffer;
    for (auto _ : state) {
        // A fresh copy, null-terminated because the reader is given only a pointer, is made inside
        // the timed region on each iteration.
        buffer.assign(text.begin(), text.end());
        buffer.push_back('\0');
        // A new arena and easing cache for each pass, so no pass reuses the parsed easings of the
        // one before.
        Arena arena;
        EasingCache easings(arena);
        JsonTokenReader reader(buffer.data());
        // The first advance reads the opening bracket, and enterArray steps inside it before the
        // elements are read.
        reader.advance();
        reader.enterArray();
        std::vector<AnimatedPoint> values(2000);
        for (AnimatedPoint& v : values) {
            // Stops early if the array has fewer elements than values.
            if (!reader.nextElement()) break;
            parseProperty(reader, easings, v);
        }
        benchmark::DoNotOptimize(values.back().keyframes.size());
        // Validity is checked only after the whole pass, so a parse failure still costs a full
        // iteration.
        if (!reader.isValid()) state.SkipWithError("parse failed");
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(BM_ParsePointProperties)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace brix
