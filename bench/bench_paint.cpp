// Fill rate of the painter: a 512 × 512 span set through each brush kind, and
// bitmap compositing with a constant alpha. Items processed are pixels.
#include <benchmark/benchmark.h>

#include <vector>

#include "paint/painter.h"

namespace brix {
namespace {

constexpr int16_t kSide = 512;

SpanRuns fullSquare()
{
    std::vector<Span> rows;
    for (int16_t y = 0; y < kSide; ++y) rows.push_back({0, y, uint16_t(kSide), 255});
    SpanRuns runs;
    runs.addSpans(rows.data(), int32_t(rows.size()));
    return runs;
}

void runFill(benchmark::State& state, const Brush& brush)
{
    Bitmap target = Bitmap::allocate(kSide, kSide, BitmapFormat::ARGB32Premultiplied);
    Painter painter(target);
    painter.setBrush(brush);
    const SpanRuns runs = fullSquare();
    for (auto _ : state) {
        painter.drawRle(Point{}, runs);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

Gradient twoStopGradient(int32_t type)
{
    Gradient g;
    g.type = type;
    g.stops = {{0, {255, 255, 0, 0}}, {0.5f, {200, 0, 255, 0}}, {1, {255, 0, 0, 255}}};
    const float linear[6] = {0, 0, 512, 300, 0, 0};
    const float radial[6] = {256, 256, 200, 220, 300, 0};
    const float* geometry = type == Gradient::Radial ? radial : linear;
    for (int i = 0; i < 6; ++i) g.geometry[i] = geometry[i];
    g.matrix.rotate(10);
    return g;
}

void BM_FillOpaqueSolid(benchmark::State& state) { runFill(state, Brush(Color{255, 30, 120, 200})); }
void BM_FillTranslucentSolid(benchmark::State& state) { runFill(state, Brush(Color{128, 30, 120, 200})); }

void BM_FillLinearGradient(benchmark::State& state)
{
    const Gradient g = twoStopGradient(Gradient::Linear);
    runFill(state, Brush(&g));
}

void BM_FillRadialGradient(benchmark::State& state)
{
    const Gradient g = twoStopGradient(Gradient::Radial);
    runFill(state, Brush(&g));
}

void BM_CompositeBitmapWithAlpha(benchmark::State& state)
{
    Bitmap source = Bitmap::allocate(kSide, kSide, BitmapFormat::ARGB32Premultiplied);
    auto* pixels = reinterpret_cast<uint32_t*>(source.data());
    for (int i = 0; i < kSide * kSide; ++i) pixels[i] = (i & 1) ? 0xFF336699u : 0x80402010u;
    Bitmap target = Bitmap::allocate(kSide, kSide, BitmapFormat::ARGB32Premultiplied);
    Painter painter(target);
    for (auto _ : state) {
        painter.drawBitmap(Point{}, source, int32_t(state.range(0)));
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

BENCHMARK(BM_FillOpaqueSolid);
BENCHMARK(BM_FillTranslucentSolid);
BENCHMARK(BM_FillLinearGradient);
BENCHMARK(BM_FillRadialGradient);
BENCHMARK(BM_CompositeBitmapWithAlpha)->Arg(128)->Arg(255);

} // namespace
} // namespace brix
