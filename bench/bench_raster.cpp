// Rasterisation speed: fills, strokes and span-set operations.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "raster/rasteriser.h"
#include "raster/span_runs.h"
#include "vector/path.h"

namespace brix {
namespace {

// A default-constructed Rect, passed wherever a benchmark does not clip.
const Rect kNoClip;

void BM_FillCircle512(benchmark::State& state)
{
    Path circle;
    // Radius 256 centred at 256.5, so the disc spans the whole 512 x 512 area.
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
    // x steps by 12 and y alternates between 84 and 100, so each segment is 12 by 16, which is 20
    // px long.
    for (int i = 1; i <= 100; ++i) line.lineTo(10.f + 12.f * i, (i % 2) ? 84.f : 100.f);
    Rasteriser r;
    for (auto _ : state) {
        r.stroke(line, CapStyle::Round, JoinStyle::Round, 4.f, 4.f, kNoClip);
        benchmark::DoNotOptimize(r.result().size());
    }
}
BENCHMARK(BM_StrokePolyline2000RoundJoins);

// A thin ring across most of a 512 x 512 view: bands far wider than the
// cells they hold, as growing rings and outlines of large circles give.
void BM_StrokeThinRing512(benchmark::State& state)
{
    Path circle;
    circle.addCircle(256.5f, 256.5f, 220.f);
    const Rect view(0, 0, 512, 512);
    Rasteriser r;
    for (auto _ : state) {
        // The stroke is 2 px wide and is clipped to the 512 x 512 view.
        r.stroke(circle, CapStyle::Flat, JoinStyle::Miter, 2.f, 4.f, view);
        benchmark::DoNotOptimize(r.result().size());
    }
}
BENCHMARK(BM_StrokeThinRing512);

// Confetti: 210 ribbons of two curves and four lines, each about 25 px
// across and turned by its own angle, as a party animation throws them.
void BM_FillSmallRotatedShapes(benchmark::State& state)
{
    std::vector<Path> ribbons;
    for (int i = 0; i < 210; ++i) {
        // Halving cos and sin scales each ribbon by 0.5, so the shape, 50 units wide from -25 to
        // 25, ends up about 25 px across.
        const float angle = float(i) * 0.37f, c = std::cos(angle) * 0.5f, s = std::sin(angle) * 0.5f;
        // Fifteen ribbons per row, 32 px apart, and 14 rows 34 px apart; the last row is at y = 20
        // + 13 * 34 = 462.
        const float cx = 20.f + float(i % 15) * 32.f, cy = 20.f + float(i / 15) * 34.f;
        // Rotates and scales a point of the unit shape, then moves it to the ribbon's centre.
        auto at = [&](float x, float y) { return PointF(cx + x * c - y * s, cy + x * s + y * c); };
        Path p;
        const PointF p0 = at(25, -10), p1 = at(-1.4f, -14.6f), p2 = at(-25, -10), p3 = at(-25, 7), p4 = at(-0.2f, 2.6f),
                     p5 = at(25, 7);
        p.moveTo(p0);
        const PointF c1 = at(11.6f, -14.8f), c2 = at(-15.6f, -14.4f);
        p.cubicTo(p0, c1, p1);
        p.cubicTo(c2, p2, p2);
        p.lineTo(p3);
        const PointF c3 = at(-20.6f, 2.6f), c4 = at(20.2f, 2.6f);
        p.cubicTo(p3, c3, p4);
        p.cubicTo(c4, p5, p5);
        p.close();
        ribbons.push_back(p);
    }
    Rasteriser r;
    // Unlike the other fills, each ribbon is clipped to the 512 x 512 view.
    const Rect clip = Rect::fromEdges(0, 0, 512, 512);
    for (auto _ : state) {
        // One rasteriser is reused for every ribbon, and each result is consumed before the next
        // fill.
        for (const Path& p : ribbons) {
            r.fill(p, FillRule::Winding, clip);
            benchmark::DoNotOptimize(r.result().size());
        }
    }
}
BENCHMARK(BM_FillSmallRotatedShapes);

// Two discs of radius 256 whose centres are 144 px apart in x and 44 px apart in y, so they
// overlap partly; both are rasterised once, outside the timed loops.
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
    // Each iteration builds a new span set from the two fixed inputs.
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
