// Vector geometry: path building, curve lengths, dashing, easing, arena.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "base/arena.h"
#include "vector/bezier.h"
#include "vector/dasher.h"
#include "vector/easing.h"
#include "vector/path.h"
#include "vector/path_measure.h"

namespace brix {
namespace {

// A wavy 1000-segment path, alternating lines and cubics.
void buildWave(Path& p, int segments)
{
    p.moveTo(0, 0);
    for (int i = 0; i < segments; ++i) {
        const float x = float(i) * 10;
        // Odd segments are lines to sin(x) * 20 and even ones are cubics ending on the axis; each
        // advances x by 10, so 1000 segments reach x = 10000.
        if (i & 1) p.lineTo(x + 10, std::sin(x) * 20);
        else p.cubicTo({x + 3, 30}, {x + 7, -30}, {x + 10, 0});
    }
}

void BM_PathBuildAndTransform(benchmark::State& state)
{
    Matrix m;
    m.translate(5, 7).rotate(30).scale(1.5f, 0.5f);
    Path p;
    for (auto _ : state) {
        // Resetting keeps the path at one wave, so each iteration builds and transforms the same
        // 1000 segments.
        p.reset();
        buildWave(p, 1000);
        p.transform(m);
        benchmark::DoNotOptimize(p.points());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_PathBuildAndTransform);

void BM_CubicLength(benchmark::State& state)
{
    std::vector<Bezier> curves;
    // The sizes repeat every 50 curves, but the end point's y rises by 0.1 per curve, so no two
    // curves are equal.
    for (int i = 0; i < 1000; ++i) {
        const float s = 20 + float(i % 50) * 4; // 20 ... 216 px curves
        curves.push_back(Bezier::fromPoints({0, 0}, {s * 0.3f, s}, {s * 0.7f, -s}, {s, 0.1f * float(i)}));
    }
    for (auto _ : state) {
        float total = 0;
        for (const Bezier& b : curves) total += b.length();
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_CubicLength);

// A 10000-px stroke: a polyline and a curved path, dashed [12, 6].
void BM_DashStroke(benchmark::State& state)
{
    Path p;
    // Argument 0 gives 100 lines of 100 px with y alternating between 0 and 3, about 10000 px;
    // argument 1 gives 100 cubics.
    if (state.range(0) == 0) {
        p.moveTo(0, 0);
        for (int i = 1; i <= 100; ++i) p.lineTo(float(i) * 100, (i & 1) ? 0.0f : 3.0f);
    } else {
        p.moveTo(0, 0);
        for (int i = 0; i < 100; ++i) {
            const float x = float(i) * 75;
            p.cubicTo({x + 25, 40}, {x + 50, -40}, {x + 75, 0}); // ~100 px each
        }
    }
    state.counters["length"] = p.length();
    const float pattern[] = {12, 6};
    // An 18 px period, so a 10000 px path holds about 555 dashes.
    Dasher dasher(pattern, 2);
    Path out;
    for (auto _ : state) {
        dasher.dashedInto(p, out);
        benchmark::DoNotOptimize(out.points());
    }
    state.counters["dashes"] = float(out.segments());
}
BENCHMARK(BM_DashStroke)->Arg(0)->Arg(1)->ArgNames({"curved"});

void BM_TrimCircle(benchmark::State& state)
{
    Path circle;
    circle.addCircle(100, 100, 80);
    PathMeasure measure;
    // Keeps the part of the circle from 10% to 85% of its length.
    measure.start = 0.1f;
    measure.end = 0.85f;
    for (auto _ : state) benchmark::DoNotOptimize(measure.trim(circle).points());
}
BENCHMARK(BM_TrimCircle);

void BM_EasingValue(benchmark::State& state)
{
    // These are the control points of CSS ease-in-out; the inputs run from 0 to 0.999999 in steps
    // of 1e-6.
    const EasingCurve curve(0.42f, 0, 0.58f, 1);
    for (auto _ : state) {
        float sum = 0;
        for (int i = 0; i < 1000000; ++i) sum += curve.value(float(i) * 1e-6f);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_EasingValue)->Unit(benchmark::kMillisecond);

// A path plus six zeroed floats, so the arena places an object larger than a bare Path.
struct Record {
    Path path;
    float values[6] = {};
};

void BM_ArenaMake(benchmark::State& state)
{
    for (auto _ : state) {
        // A new arena each iteration, so the timing covers its destruction at the end of the
        // iteration as well as the 20000 placements.
        Arena arena;
        for (int i = 0; i < 10000; ++i) {
            benchmark::DoNotOptimize(arena.make<Record>());
            benchmark::DoNotOptimize(arena.make<EasingCurve>());
        }
    }
    state.SetItemsProcessed(state.iterations() * 20000);
}
BENCHMARK(BM_ArenaMake);

} // namespace
} // namespace brix
