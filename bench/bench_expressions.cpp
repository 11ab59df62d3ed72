// Frames of the corpus animations that carry expressions, with their
// scripts run and with the scripts removed (the "x" members renamed so that
// the parser skips them): what running expressions costs a frame.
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

const char* const kFiles[] = {
    "lottie-web/starfish.json",
    "lottie-web/lights.json",
    "lottie-web/navidad.json",
    "lottie-android/lottiefiles/walking_arrow.json",
    "lottie-android/lottiefiles/jolly_walker.json",
    "lottie-android/lottiefiles/intelia_logo_animation.json",
    "lottie-ios/Issues/issue_2330.json",
    "lottie-ios/LottieFiles/growth.json",
};

std::string corpusFile(const char* name, bool scripts)
{
    std::string s = brix::testing::readFile(brix::testing::corpusPath(name));
    if (!scripts) {
        // "x":"..." becomes "x_":"...", a member nothing reads.
        for (size_t at = s.find("\"x\":\""); at != std::string::npos; at = s.find("\"x\":\"", at + 5))
            s.replace(at, 4, "\"x_\":");
    }
    return s;
}

// Every frame in turn at 256 x 256.
void BM_ExpressionFile(benchmark::State& state, const char* name, bool scripts)
{
    const std::string text = corpusFile(name, scripts);
    uint32_t frames = 0;
    void* animation = moduleApi()->loadData(text.data(), uint32_t(text.size()), nullptr, nullptr, &frames, nullptr);
    if (!animation) {
        state.SkipWithError(text.empty() ? ("corpus file not found: " + brix::testing::corpusPath(name)).c_str()
                                         : "the file does not load");
        return;
    }
    std::vector<uint32_t> pixels(256 * 256);
    uint32_t frame = 0;
    for (auto _ : state) {
        moduleApi()->render(animation, frame, pixels.data(), 256, 256, 256 * 4);
        frame = frames ? (frame + 1) % frames : 0;
    }
    moduleApi()->destroy(animation);
}

void registerAll()
{
    for (const char* name : kFiles) {
        benchmark::RegisterBenchmark((std::string("BM_ExpressionsOn/") + name).c_str(), BM_ExpressionFile, name, true);
        benchmark::RegisterBenchmark((std::string("BM_ExpressionsOff/") + name).c_str(), BM_ExpressionFile, name,
                                     false);
    }
}

const bool registered = (registerAll(), true);

} // namespace
} // namespace brix
