// Token reader throughput over a generated Lottie-like document of about 5 MB.
#include "bench_parser_generator.h"
#include "parser/json_reader.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const std::string& document()
{
    static const std::string doc = brix::bench::generateDocument(5u << 20);
    return doc;
}

// Pulls every token: what a full walk of the document costs.
void BM_TokenReaderWalk(benchmark::State& state)
{
    const std::string& doc = document();
    std::vector<char> text(doc.size() + 1);
    size_t tokens = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(doc.begin(), doc.end(), text.begin());
        text.back() = '\0';
        state.ResumeTiming();
        brix::JsonTokenReader reader(text.data());
        tokens = 0;
        int depth = 0;
        // Pull token by token until the root value closes.
        while (reader.advance()) {
            ++tokens;
            brix::JsonState st = reader.state();
            if (st == brix::JsonState::ObjectBegin || st == brix::JsonState::ArrayBegin) ++depth;
            else if ((st == brix::JsonState::ObjectEnd || st == brix::JsonState::ArrayEnd) && --depth == 0) break;
        }
        if (!reader.isValid()) state.SkipWithError("document rejected");
        benchmark::DoNotOptimize(tokens);
    }
    state.counters["tokens/s"] =
        benchmark::Counter(double(tokens) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(int64_t(doc.size()) * int64_t(state.iterations()));
}
BENCHMARK(BM_TokenReaderWalk)->Unit(benchmark::kMillisecond);

} // namespace
