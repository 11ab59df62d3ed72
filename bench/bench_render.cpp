// Renders whole animations through the module's operation table at 512 x 512,
// every frame, and reports the time per frame (mean and median). Run one file per process
// (--benchmark_filter) to read its peak memory from the max_rss_kib counter.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "brix.h"
#include "module/module.h"
#include "support/module_table.h"

namespace {

using brix::testing::moduleApi;

// Loads a corpus animation through the module, or marks the benchmark
// skipped and returns null.
void* loadCorpusAnimation(benchmark::State& state, const std::string& relative, uint32_t& frames)
{
    const std::string path = brix::testing::corpusPath(relative);
    const std::string bytes = brix::testing::readFile(path);
    if (bytes.empty() || !moduleApi()) {
        state.SkipWithError(("corpus file not found: " + path).c_str());
        return nullptr;
    }
    uint32_t w = 0, h = 0;
    double rate = 0;
    void* handle = moduleApi()->loadData(bytes.data(), uint32_t(bytes.size()), &w, &h, &frames, &rate);
    if (!handle) state.SkipWithError("the animation does not load");
    return handle;
}

void renderAllFrames(benchmark::State& state, const std::string& relative)
{
    uint32_t frames = 0;
    void* handle = loadCorpusAnimation(state, relative, frames);
    if (!handle) return;
    std::vector<uint32_t> pixels(512 * 512);
    std::vector<double> frameMs;
    uint64_t rendered = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < frames; ++i) {
            const auto start = std::chrono::steady_clock::now();
            moduleApi()->render(handle, i, pixels.data(), 512, 512, 512 * 4);
            benchmark::DoNotOptimize(pixels.data());
            frameMs.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        rendered += frames;
    }
    if (!frameMs.empty()) {
        std::nth_element(frameMs.begin(), frameMs.begin() + frameMs.size() / 2, frameMs.end());
        state.counters["median_ms"] = frameMs[frameMs.size() / 2];
    }
    moduleApi()->destroy(handle);

    state.SetItemsProcessed(int64_t(rendered));
    state.counters["ms_per_frame"] =
        benchmark::Counter(double(rendered) / 1000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["max_rss_kib"] = double(usage.ru_maxrss);
}

// The same frame drawn again and again: it is only redrawn from the kept
// coverage, nothing is evaluated or rasterised again. Compare with the mean
// time per frame of the animation played through.
void renderSameFrame(benchmark::State& state, const std::string& relative)
{
    uint32_t frames = 0;
    void* handle = loadCorpusAnimation(state, relative, frames);
    if (!handle) return;
    std::vector<uint32_t> pixels(512 * 512);
    const uint32_t frame = frames / 2;
    moduleApi()->render(handle, frame, pixels.data(), 512, 512, 512 * 4);
    for (auto _ : state) {
        moduleApi()->render(handle, frame, pixels.data(), 512, 512, 512 * 4);
        benchmark::DoNotOptimize(pixels.data());
    }
    moduleApi()->destroy(handle);
}

const int kSameFrameRegistered = [] {
    for (const char* f :
         {"lottie-web/bacon.json", "lottie-android/lottiefiles/rocket.json", "lottie-web/navidad.json"}) {
        benchmark::RegisterBenchmark((std::string("RenderSameFrameAgain/") + f).c_str(), [f](benchmark::State& s) {
            renderSameFrame(s, f);
        })->Unit(benchmark::kMillisecond);
    }
    return 0;
}();

// The animations bench/compare.sh plays too: bench/render_files.txt, one
// corpus path per line.
std::vector<std::string> listedFiles()
{
    std::vector<std::string> files;
    FILE* f = std::fopen(BRIX_SOURCE_DIR "/bench/render_files.txt", "r");
    if (!f) return files;
    char line[1024];
    while (std::fgets(line, sizeof line, f)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
        if (!s.empty() && s[0] != '#') files.push_back(s);
    }
    std::fclose(f);
    return files;
}

const int kRegistered = [] {
    for (const std::string& f : listedFiles()) {
        benchmark::RegisterBenchmark(("RenderAnimation/" + f).c_str(), [f](benchmark::State& s) {
            renderAllFrames(s, f);
        })->Unit(benchmark::kMillisecond);
    }
    return 0;
}();

} // namespace
