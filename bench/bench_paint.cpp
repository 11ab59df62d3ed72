// Fill rate of the painter: a 512 × 512 span set through each brush kind, and
// bitmap compositing with a constant alpha; then the pixel kernels alone, each
// set (one pixel at a time, SSE2, AVX2) on the same runs, so one run of the
// benchmark compares them. Items processed are pixels.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "paint/blend.h"
#include "paint/gradient.h"
#include "paint/painter.h"

namespace brix {
namespace {

// The side of the square, in pixels, for both target bitmaps and the span set.
constexpr int16_t kSide = 512;

SpanRuns fullSquare()
{
    std::vector<Span> rows;
    // One span per row, starting at x 0, kSide long, with coverage 255, so the runs cover the full
    // square.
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
        // Each iteration paints the same 262144 pixels at the origin again.
        painter.drawRle(Point{}, runs);
        benchmark::DoNotOptimize(target.data());
        // ClobberMemory makes the pixel writes count as observed on every pass.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

Gradient twoStopGradient(int32_t type)
{
    Gradient g;
    g.type = type;
    // Three stops, at 0, 0.5 and 1.
    g.stops = {{0, {255, 255, 0, 0}}, {0.5f, {200, 0, 255, 0}}, {1, {255, 0, 0, 255}}};
    const float linear[6] = {0, 0, 512, 300, 0, 0};
    const float radial[6] = {256, 256, 200, 220, 300, 0};
    // Any type other than Radial gets the linear geometry.
    const float* geometry = type == Gradient::Radial ? radial : linear;
    for (int i = 0; i < 6; ++i) g.geometry[i] = geometry[i];
    g.matrix.rotate(10);
    return g;
}

// The two solid cases differ only in the colour's first component, 255 or 128.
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
    // Pixels alternate: odd ones have alpha 0xFF and even ones alpha 0x80, whose colour channels
    // are all below 0x80, as premultiplied pixels need.
    for (int i = 0; i < kSide * kSide; ++i) pixels[i] = (i & 1) ? 0xFF336699u : 0x80402010u;
    Bitmap target = Bitmap::allocate(kSide, kSide, BitmapFormat::ARGB32Premultiplied);
    Painter painter(target);
    for (auto _ : state) {
        // state.range(0) is the constant alpha, 128 or 255.
        painter.drawBitmap(Point{}, source, int32_t(state.range(0)));
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

// Kernel sets by the first argument: 0 one pixel at a time, 1 SSE2, 2 AVX2.
const BlendFunctionTable* blendSet(int64_t index)
{
    // The scalar set is always returned; the SSE2 and AVX2 getters may return null, which the
    // benchmark reports as a skip. Any index above 1 selects AVX2.
    if (index == 0) return &scalarBlendFunctions();
    return index == 1 ? sse2BlendFunctions() : avx2BlendFunctions();
}

// `buffer` selects the kernel that blends a source run rather than one colour; `constAlpha` is
// passed to the kernel as its constant alpha.
struct KernelCase {
    const char* name;
    bool buffer;
    BlendMode mode;
    uint32_t constAlpha;
};

// What draws do most: solid and gradient spans, layers composited, mattes.
const KernelCase kKernelCases[] = {
    {"colour src partial", false, BlendMode::Src, 128},
    {"colour src-over", false, BlendMode::SrcOver, 200},
    {"colour dest-in partial", false, BlendMode::DestIn, 128},
    {"buffer src partial", true, BlendMode::Src, 128},
    {"buffer src-over", true, BlendMode::SrcOver, 255},
    {"buffer src-over partial", true, BlendMode::SrcOver, 128},
    {"buffer dest-in", true, BlendMode::DestIn, 255},
    {"buffer dest-out partial", true, BlendMode::DestOut, 100},
};

// A run of premultiplied pixels, a third of them opaque and a tenth empty.
std::vector<uint32_t> mixedPixels(size_t n, uint32_t seed)
{
    // Fixed seeds make the runs the same on every execution and for every kernel set.
    std::mt19937 random(seed);
    std::vector<uint32_t> pixels(n);
    for (uint32_t& p : pixels) {
        // pick is in 0..29: values 0-9 give opaque pixels (a third), 10-12 give empty ones (a
        // tenth), and the rest get a random alpha.
        const uint32_t pick = random() % 30;
        const uint32_t a = pick < 10 ? 255 : (pick < 13 ? 0 : random() % 256);
        // Each channel is drawn from 0..a, so no channel exceeds alpha; an alpha of 0 gives a zero
        // pixel.
        p = a ? a << 24 | (random() % (a + 1)) << 16 | (random() % (a + 1)) << 8 | random() % (a + 1) : 0;
    }
    return pixels;
}

constexpr int32_t kKernelRun = 1024;

void BM_BlendKernel(benchmark::State& state)
{
    const BlendFunctionTable* set = blendSet(state.range(0));
    // state.range(1) indexes kKernelCases, and its values 0..7 match the eight cases.
    const KernelCase& c = kKernelCases[state.range(1)];
    // The label is set before the skip check, so a skipped run is still named.
    state.SetLabel(c.name);
    if (!set) {
        state.SkipWithError("set not available here");
        return;
    }
    // The destination is not reset between passes: no kernel's work depends
    // on the destination's values.
    std::vector<uint32_t> dest = mixedPixels(kKernelRun, 1);
    const std::vector<uint32_t> source = mixedPixels(kKernelRun, 2);
    for (auto _ : state) {
        if (c.buffer) set->buffer[int(c.mode)](dest.data(), kKernelRun, source.data(), c.constAlpha);
        else set->color[int(c.mode)](dest.data(), kKernelRun, 0xC0604020u, c.constAlpha);
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kKernelRun);
}

void BM_GradientFetch(benchmark::State& state)
{
    // Argument 0 selects the scalar fetchers; any other value selects SSE2, which may be null.
    const GradientFetchers* set = state.range(0) == 0 ? &scalarGradientFetchers() : sse2GradientFetchers();
    if (!set) {
        state.SkipWithError("set not available here");
        return;
    }
    const int64_t kind = state.range(1);
    static const char* const kNames[] = {"linear pad", "linear reflect", "radial pad", "radial focal circle"};
    state.SetLabel(kNames[kind]);
    // A random table of kGradientTableSize pixels.
    const std::vector<uint32_t> table = mixedPixels(kGradientTableSize, 3);
    GradientFetchData data;
    data.table = table.data();
    data.spread = kind == 1 ? Spread::Reflect : Spread::Pad;
    const float linear[6] = {0, 0, 300, 120, 0, 0};
    // Kind 3 differs from kind 2 only in the sixth radial value.
    const float radial[6] = {256, 256, 200, 220, 300, kind == 3 ? 40.0f : 0.0f};
    for (int i = 0; i < 6; ++i) data.geometry[i] = kind < 2 ? linear[i] : radial[i];
    data.inverse.rotate(10);
    // Both setups run for every kind; the fetch function is what chooses between linear and
    // radial.
    data.setupLinear();
    data.setupRadial();
    const GradientFetchFunction fetch = kind < 2 ? set->linear : set->radial;
    std::vector<uint32_t> out(kKernelRun);
    int32_t y = 0;
    for (auto _ : state) {
        fetch(out.data(), data, y, 0, kKernelRun);
        // Steps through rows 0 to 511 and wraps, so successive passes fetch different rows.
        y = (y + 1) & 511;
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kKernelRun);
}

BENCHMARK(BM_FillOpaqueSolid);
BENCHMARK(BM_FillTranslucentSolid);
BENCHMARK(BM_FillLinearGradient);
BENCHMARK(BM_FillRadialGradient);
BENCHMARK(BM_CompositeBitmapWithAlpha)->Arg(128)->Arg(255);
// Three kernel sets by eight cases make 24 runs.
BENCHMARK(BM_BlendKernel)->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3, 4, 5, 6, 7}});
// Two fetcher sets by four gradient kinds make 8 runs.
BENCHMARK(BM_GradientFetch)->ArgsProduct({{0, 1}, {0, 1, 2, 3}});

} // namespace
} // namespace brix
