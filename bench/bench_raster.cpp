// Rasterisation speed: fills, strokes and span-set operations.
#include <benchmark/benchmark.h>

#include <cmath>

#include "raster/rasteriser.h"
#include "raster/span_runs.h"
#include "vector/path.h"

namespace brix {
namespace {

const Rect kNoClip;

void BM_FillCircle512(benchmark::State& state)
{
    Path circle;
    circle.addCircle(256.5f, 256.5f, 256.f);
    Rasteriser r;
    for (auto _ : state) {
        r.fill(circle, FillRule::Winding, kNoClip);
        benchmark::DoNotOptimize(r.result().size());
    }
}
BENCHMARK(BM_FillCircle512);

void BM_FillStar256(benchmark::State& state)
{
    Path star;
    star.addPolystar(256.f, 120.f, 250.f, 0.f, 0.f, 0.f, 256.f, 256.f);
    Rasteriser r;
    for (auto _ : state) {
        r.fill(star, FillRule::Winding, kNoClip);
        benchmark::DoNotOptimize(r.result().size());
    }
}
BENCHMARK(BM_FillStar256);

void BM_StrokePolyline2000RoundJoins(benchmark::State& state)
{
    // A zig-zag of 100 segments of 20 px each.
    Path line;
    line.moveTo(10, 100);
    for (int i = 1; i <= 100; ++i) line.lineTo(10.f + 12.f * i, (i % 2) ? 84.f : 100.f);
    Rasteriser r;
    for (auto _ : state) {
        r.stroke(line, CapStyle::Round, JoinStyle::Round, 4.f, 4.f, kNoClip);
        benchmark::DoNotOptimize(r.result().size());
    }
}
BENCHMARK(BM_StrokePolyline2000RoundJoins);

struct TwoDiscs {
    SpanRuns a, b;
    TwoDiscs()
    {
        Path pa, pb;
        pa.addCircle(256.f, 256.f, 256.f);
        pb.addCircle(400.f, 300.f, 256.f);
        Rasteriser ra, rb;
        ra.fill(pa, FillRule::Winding, kNoClip);
        rb.fill(pb, FillRule::Winding, kNoClip);
        a = ra.result();
        b = rb.result();
    }
};

void BM_Unite512(benchmark::State& state)
{
    const TwoDiscs d;
    for (auto _ : state) benchmark::DoNotOptimize(SpanRuns::unite(d.a, d.b).size());
}
BENCHMARK(BM_Unite512);

void BM_Intersect512(benchmark::State& state)
{
    const TwoDiscs d;
    for (auto _ : state) benchmark::DoNotOptimize(SpanRuns::intersect(d.a, d.b).size());
}
BENCHMARK(BM_Intersect512);

} // namespace
} // namespace brix
