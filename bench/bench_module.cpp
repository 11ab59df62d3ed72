// Loading and rendering whole animations through the operation table, as a
// host does: the end-to-end cost of one document and one frame.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "brix.h"
#include "module/module.h"
#include "support/module_table.h"

namespace brix {
namespace {

using brix::testing::moduleApi;

// Reads a whole example file in binary; a file that cannot be opened yields an empty string.
std::string example(const char* name)
{
    std::ifstream file(std::string(BRIX_SOURCE_DIR "/examples/") + name, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void BM_LoadExample(benchmark::State& state, const char* name)
{
    const std::string text = example(name);
    for (auto _ : state) {
        // Each iteration both loads and destroys the animation, so the timed cost includes
        // releasing it.
        void* animation = moduleApi()->loadData(text.data(), uint32_t(text.size()), nullptr, nullptr, nullptr, nullptr);
        if (!animation) {
            state.SkipWithError("the example does not load");
            break;
        }
        moduleApi()->destroy(animation);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// Every frame in turn at size x size pixels, so each render re-evaluates.
void BM_RenderExample(benchmark::State& state, const char* name)
{
    const std::string text = example(name);
    uint32_t frames = 0;
    void* animation = moduleApi()->loadData(text.data(), uint32_t(text.size()), nullptr, nullptr, &frames, nullptr);
    if (!animation) {
        state.SkipWithError("the example does not load");
        return;
    }
    // The row stride is size * 4 bytes, one uint32_t per pixel: 1024 bytes at 256.
    const uint32_t size = uint32_t(state.range(0));
    std::vector<uint32_t> pixels(size_t(size) * size);
    uint32_t frame = 0;
    for (auto _ : state) {
        moduleApi()->render(animation, frame, pixels.data(), size, size, size * 4);
        // Wraps at the frame count; if the load reported no frames, frame 0 is rendered every
        // time.
        frame = frames ? (frame + 1) % frames : 0;
        benchmark::DoNotOptimize(pixels.data());
    }
    // One item is one rendered frame.
    state.SetItemsProcessed(state.iterations());
    moduleApi()->destroy(animation);
}

BENCHMARK_CAPTURE(BM_LoadExample, sample, "sample.json");
BENCHMARK_CAPTURE(BM_LoadExample, masks_and_mattes, "masks_and_mattes.json");
// The larger examples render at 256 and 1024 pixels square; trim_paths and repeater render only at
// 256.
BENCHMARK_CAPTURE(BM_RenderExample, sample, "sample.json")->Arg(256)->Arg(1024);
BENCHMARK_CAPTURE(BM_RenderExample, masks_and_mattes, "masks_and_mattes.json")->Arg(256)->Arg(1024);
BENCHMARK_CAPTURE(BM_RenderExample, trim_paths, "trim_paths.json")->Arg(256);
BENCHMARK_CAPTURE(BM_RenderExample, repeater, "repeater.json")->Arg(256);

} // namespace
} // namespace brix
