// Parsing a generated document of many keyframed shape layers into the model.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_parser_generator.h"
#include "parser/document_parser.h"

namespace {

void BM_ParseDocument(benchmark::State& state)
{
    const std::string doc = brix::bench::generateDocument(size_t(state.range(0)) << 20);
    std::vector<char> text(doc.size() + 1);
    size_t layers = 0;
    brix::RefPtr<brix::CompositionModel> comp;
    for (auto _ : state) {
        state.PauseTiming();
        comp.reset(); // releasing the previous model is not part of parsing
        std::copy(doc.begin(), doc.end(), text.begin());
        text.back() = '\0';
        state.ResumeTiming();
        comp = brix::parseFront(text.data(), doc.size(), "");
        if (!comp) {
            state.SkipWithError("document rejected");
            break;
        }
        layers = comp->rootLayer->content.size();
        benchmark::DoNotOptimize(comp.get());
    }
    state.counters["layers"] = double(layers);
    state.SetBytesProcessed(int64_t(doc.size()) * int64_t(state.iterations()));
}
BENCHMARK(BM_ParseDocument)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

} // namespace
