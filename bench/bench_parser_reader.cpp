// Token reader throughput over a generated Lottie-like document of about 5 MB.
#include "parser/json_reader.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Layers with keyframed properties, shapes with paths: the mix of keys, short
// strings, integers and fractional numbers a real document has.
std::string generateDocument(size_t targetBytes)
{
    std::string s = R"({"v":"5.7.4","fr":30,"ip":0,"op":120,"w":512,"h":512,"layers":[)";
    char buf[256];
    for (int layer = 0; s.size() < targetBytes; ++layer) {
        if (layer) s += ',';
        std::snprintf(buf, sizeof buf,
                      R"({"ddd":0,"ind":%d,"ty":4,"nm":"Layer %d","sr":1,"ks":{"o":{"a":0,"k":100},)"
                      R"("p":{"a":1,"k":[)",
                      layer, layer);
        s += buf;
        for (int k = 0; k < 8; ++k) {
            if (k) s += ',';
            std::snprintf(buf, sizeof buf,
                          R"({"i":{"x":0.833,"y":0.833},"o":{"x":0.167,"y":0.167},"t":%d,)"
                          R"("s":[%.3f,%.3f,0],"to":[1.5,-2.25,0],"ti":[-1.5,2.25,0]})",
                          k * 15, 100.0 + k * 3.125, 250.5 - k * 1.75);
            s += buf;
        }
        s += R"(]}},"shapes":[{"ty":"gr","it":[{"ty":"sh","ks":{"a":0,"k":{"i":[)";
        for (int v = 0; v < 12; ++v) {
            std::snprintf(buf, sizeof buf, "%s[%.2f,%.2f]", v ? "," : "", v * 0.5, -v * 0.25);
            s += buf;
        }
        s += R"(],"o":[[0,0]],"v":[[1,2]],"c":true}}},{"ty":"fl","c":{"a":0,"k":[1,0.5,0,1]},)"
             R"("o":{"a":0,"k":100}}]}],"ip":0,"op":120,"st":0,"bm":0})";
    }
    s += "]}";
    return s;
}

const std::string& document()
{
    static const std::string doc = generateDocument(5u << 20);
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
            if (st == brix::JsonState::ObjectBegin || st == brix::JsonState::ArrayBegin)
                ++depth;
            else if ((st == brix::JsonState::ObjectEnd || st == brix::JsonState::ArrayEnd) && --depth == 0)
                break;
        }
        if (!reader.isValid()) state.SkipWithError("document rejected");
        benchmark::DoNotOptimize(tokens);
    }
    state.counters["tokens/s"] = benchmark::Counter(double(tokens) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
    state.SetBytesProcessed(int64_t(doc.size()) * int64_t(state.iterations()));
}
BENCHMARK(BM_TokenReaderWalk)->Unit(benchmark::kMillisecond);

} // namespace
