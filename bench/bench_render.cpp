// Renders whole animations through the module's operation table at 512 x 512,
// every frame, and reports the time per frame. Run one file per process
// (--benchmark_filter) to read its peak memory from the max_rss_kib counter.
#include <sys/resource.h>

#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "brix.h"
#include "module/module.h"

namespace {

const ModuleApi* api()
{
    static int hostCell;
    static const ModuleRequest request{1, &hostCell};
    return brix::getApi(&request);
}

bool readFile(const std::string& path, std::vector<char>& out)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return true;
}

void renderAllFrames(benchmark::State& state, const std::string& relative)
{
    std::vector<char> bytes;
    if (!readFile(std::string(BRIX_CORPUS_DIR) + "/" + relative, bytes) || !api()) {
        state.SkipWithError("cannot read the animation");
        return;
    }
    uint32_t w = 0, h = 0, frames = 0;
    double rate = 0;
    void* handle = api()->loadData(bytes.data(), uint32_t(bytes.size()), &w, &h, &frames, &rate);
    if (!handle) {
        state.SkipWithError("the animation does not load");
        return;
    }
    std::vector<uint32_t> pixels(512 * 512);
    uint64_t rendered = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < frames; ++i) {
            api()->render(handle, i, pixels.data(), 512, 512, 512 * 4);
            benchmark::DoNotOptimize(pixels.data());
        }
        rendered += frames;
    }
    api()->destroy(handle);

    state.SetItemsProcessed(int64_t(rendered));
    state.counters["ms_per_frame"] = benchmark::Counter(double(rendered) / 1000.0,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["max_rss_kib"] = double(usage.ru_maxrss);
}

// A varied dozen of real animations: masks by the hundred (navidad), large
// precomposition trees (bm_ronda, bacon), hold keyframes (books), a luma matte
// (loading), time remapping, radial gradients scaled far beyond the view, a
// dotLottie archive and plain character animation.
const char* const kFiles[] = {
    "lottie-web/bacon.json",
    "lottie-web/navidad.json",
    "lottie-web/bm_ronda.json",
    "lottie-android/lottiefiles/books.json",
    "lottie-ios/LottieLogo1_masked.json",
    "dotlottie-web/toggle.lottie",
    "lottie-android/lottiefiles/loading.json",
    "lottie-ios/timeremap.json",
    "lottie-ios/Watermelon.json",
    "lottie-android/Tests/RadialGradent.json",
    "lottie-android/lottiefiles/jolly_walker.json",
    "lottie-android/Tests/dalek.json",
};

const int kRegistered = [] {
    for (const char* f : kFiles) {
        benchmark::RegisterBenchmark((std::string("RenderAnimation/") + f).c_str(),
                                     [f](benchmark::State& s) { renderAllFrames(s, f); })
            ->Unit(benchmark::kMillisecond);
    }
    return 0;
}();

} // namespace
