// Sixteen animations rendered from one thread, then split over two threads:
// the speed-up of rendering different animations in parallel.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "brix.h"
#include "module/module.h"
#include "support/module_table.h"

namespace {

// loadSixteen loads these eight files twice; all of them must be readable and loadable to reach
// sixteen handles.
const char* const kAnimations[] = {
    "lottie-web/starfish.json",
    "lottie-web/banner.json",
    "dotlottie-web/hamster.lottie",
    "lottie-android/Tests/MaskInv.json",
    "lottiefiles-test-files/shape-style/stroke-gradient.json",
    "lottiefiles-test-files/shape-style/gradient-linear-alpha.json",
    "lottiefiles-test-files/properties/position-path-auto-orient.json",
    "lottiefiles-test-files/layers/precomp-time-stretch.json",
};

struct Loaded {
    void* animation;
    uint32_t frames;
};

using brix::testing::moduleApi;

std::vector<Loaded> loadSixteen()
{
    std::vector<Loaded> out;
    // Each pass makes new handles, so the two copies of a file are separate animations and the two
    // threads never render one handle.
    for (int copy = 0; copy < 2; ++copy) {
        for (const char* name : kAnimations) {
            const std::string bytes = brix::testing::readFile(brix::testing::corpusPath(name));
            uint32_t frames = 0;
            // A missing file reads as empty bytes, and a zero length makes loadData return NULL,
            // so that file is left out.
            void* a = moduleApi()->loadData(bytes.data(), uint32_t(bytes.size()), nullptr, nullptr, &frames, nullptr);
            if (a) out.push_back({a, frames});
        }
    }
    return out;
}

// Renders 30 frames of each of animations [first, first + count) at 256 x 256.
void renderRange(const std::vector<Loaded>& all, size_t first, size_t count)
{
    std::vector<uint32_t> pixels(256 * 256);
    // Frames wrap: a 12-frame animation renders 0 to 11, 0 to 11 again, then 0 to 5; a zero frame
    // count renders frame 0 rather than dividing by zero.
    for (size_t i = first; i < first + count && i < all.size(); ++i)
        for (uint32_t k = 0; k < 30; ++k)
            moduleApi()->render(all[i].animation, all[i].frames ? k % all[i].frames : 0, pixels.data(), 256, 256, 1024);
}

void BM_SixteenAnimations(benchmark::State& state)
{
    const auto all = loadSixteen();
    if (all.size() < 2 * std::size(kAnimations)) {
        // Fewer animations would measure another workload.
        for (const Loaded& a : all) moduleApi()->destroy(a.animation);
        state.SkipWithError("corpus files not found under " BRIX_CORPUS_DIR);
        return;
    }
    const size_t threads = size_t(state.range(0));
    for (auto _ : state) {
        if (threads == 1) {
            renderRange(all, 0, all.size());
        } else {
            // For 16 animations half is 8; an odd count gives this thread the extra one. Joining
            // inside the loop makes each iteration time both threads.
            const size_t half = (all.size() + 1) / 2;
            std::thread other(renderRange, std::cref(all), half, all.size() - half);
            renderRange(all, 0, half);
            other.join();
        }
    }
    state.counters["animations"] = double(all.size());
    for (const auto& a : all) moduleApi()->destroy(a.animation);
}
// range(0) is the thread count; real time includes the second thread's work, which the main
// thread's CPU time would miss.
BENCHMARK(BM_SixteenAnimations)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
