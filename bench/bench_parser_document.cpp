// Parsing a generated document of many keyframed shape layers into the model,
// and loading real animations through the module (the big documents, and
// documents whose embedded images dominate their load).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_parser_generator.h"
#include "brix.h"
#include "module/module.h"
#include "parser/document_parser.h"
#include "support/module_table.h"

namespace {

// state.range(0) is the target size in MiB: Arg(5) asks for 5 << 20 = 5242880 bytes, and the
// generator overshoots by up to one layer.
void BM_ParseDocument(benchmark::State& state)
{
    const std::string doc = brix::bench::generateDocument(size_t(state.range(0)) << 20);
    // One byte more than the document, for the terminating null.
    std::vector<char> text(doc.size() + 1);
    size_t layers = 0;
    brix::RefPtr<brix::CompositionModel> comp;
    for (auto _ : state) {
        // The fresh copy and the release of the last model are made with timing paused, so only
        // parseFront is measured.
        state.PauseTiming();
        comp.reset(); // releasing the previous model is not part of parsing
        std::copy(doc.begin(), doc.end(), text.begin());
        text.back() = '\0';
        state.ResumeTiming();
        // The length passed leaves out the terminating null.
        comp = brix::parseFront(text.data(), doc.size(), "");
        if (!comp) {
            state.SkipWithError("document rejected");
            break;
        }
        // The layer count comes from the last iteration and is reported as a counter.
        layers = comp->rootLayer->content.size();
        benchmark::DoNotOptimize(comp.get());
    }
    state.counters["layers"] = double(layers);
    state.SetBytesProcessed(int64_t(doc.size()) * int64_t(state.iterations()));
}
BENCHMARK(BM_ParseDocument)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

using brix::testing::moduleApi;

void BM_LoadCorpusFile(benchmark::State& state, const char* relative)
{
    const std::string path = brix::testing::corpusPath(relative);
    const std::string bytes = brix::testing::readFile(path);
    // A null operation table is reported with the same message as a missing file.
    if (bytes.empty() || !moduleApi()) {
        state.SkipWithError(("corpus file not found: " + path).c_str());
        return;
    }
    for (auto _ : state) {
        // Only the load is timed; the destroy below runs with timing paused.
        void* handle = moduleApi()->loadData(bytes.data(), uint32_t(bytes.size()), nullptr, nullptr, nullptr, nullptr);
        if (!handle) {
            state.SkipWithError("the animation does not load");
            break;
        }
        state.PauseTiming();
        moduleApi()->destroy(handle); // releasing the model is not part of loading
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(bytes.size()) * int64_t(state.iterations()));
}
BENCHMARK_CAPTURE(BM_LoadCorpusFile, bm_ronda, "lottie-web/bm_ronda.json")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadCorpusFile, bm, "lottie-android/Tests/bm.json")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadCorpusFile, books, "lottie-android/lottiefiles/books.json")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadCorpusFile, base64Test, "lottie-ios/Nonanimating/base64Test.json")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadCorpusFile, issue_1882, "lottie-ios/Issues/issue_1882.json")->Unit(benchmark::kMillisecond);
// The one corpus entry here that is not a .json file.
BENCHMARK_CAPTURE(BM_LoadCorpusFile, Heart, "lottie-android/Tests/Heart.lottie")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadCorpusFile, trim_group, "lottiefiles-test-files/shape-modifiers/trim-group.json")
    ->Unit(benchmark::kMillisecond);

} // namespace
