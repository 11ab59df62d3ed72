// Different animations rendered on different threads at once: every thread
// gets exactly the pixels a single-threaded render of the same frames gives.
// Built alone under ThreadSanitizer too, so keep it small.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "brix.h"
#include "module/module.h"
#include "support/module_table.h"

namespace {

// Each frame is a kSide by kSide square, so one document's result holds kSide * kSide * kFrames
// pixels, and kFrames must stay above 1 because the frame spread below divides by kFrames - 1.
constexpr uint32_t kSide = 40;
constexpr uint32_t kFrames = 5;

// Paths relative to the test corpus; every entry is loaded once for the reference and again on its
// own thread in each round.
const char* const kAnimations[] = {
    "lottiefiles-test-files/shape-style/gradient-linear-alpha.json",
    "lottiefiles-test-files/shape-style/stroke-gradient.json",
    "lottiefiles-test-files/properties/position-path-auto-orient.json",
    "lottiefiles-test-files/layers/precomp-time-stretch.json",
    "lottie-android/Tests/MaskInv.json",
    "lottiefiles-test-files/properties/multidimensional-ease.json",
    "dotlottie-web/hamster.lottie",
    "lottie-web/starfish.json",
};

// Loads, renders kFrames frames spread over the animation, destroys.
std::vector<uint32_t> renderFrames(const ModuleApi* api, const std::string& bytes)
{
    // Frame k fills pixels from k * kSide * kSide onward; the stride passed to render is in bytes,
    // four per pixel.
    std::vector<uint32_t> pixels(size_t(kSide) * kSide * kFrames);
    uint32_t frames = 0;
    // Only the frame count is asked for, with null for the other outputs; a failed load returns an
    // empty vector, which the test reports as a document that does not load.
    void* animation = api->loadData(bytes.data(), uint32_t(bytes.size()), nullptr, nullptr, &frames, nullptr);
    if (!animation) return {};
    for (uint32_t k = 0; k < kFrames; ++k) {
        // Frames spread evenly over the animation: with 60 frames, k = 0..4 gives 0, 14, 29, 44
        // and 59. The 64-bit product cannot overflow, and a document of zero or one frame renders
        // frame 0 each time.
        const uint32_t frame = frames > 1 ? uint32_t(uint64_t(frames - 1) * k / (kFrames - 1)) : 0;
        api->render(animation, frame, pixels.data() + size_t(k) * kSide * kSide, kSide, kSide, kSide * 4);
    }
    api->destroy(animation);
    return pixels;
}

TEST(AnimationThreads, EachThreadDrawsWhatOneThreadDraws)
{
    const ModuleApi* api = brix::testing::moduleApi();
    ASSERT_NE(api, nullptr);

    // References are rendered one at a time on this thread before any worker starts, so they serve
    // as the single-threaded baseline.
    std::vector<std::string> documents;
    std::vector<std::vector<uint32_t>> expected;
    for (const char* name : kAnimations) {
        const std::string path = brix::testing::corpusPath(name);
        documents.push_back(brix::testing::readFile(path));
        BRIX_SKIP_WITHOUT_CORPUS(documents.back(), path);
        expected.push_back(renderFrames(api, documents.back()));
        ASSERT_FALSE(expected.back().empty()) << name << " does not load";
    }
    size_t drawn = 0;
    for (const auto& frames : expected)
        for (uint32_t pixel : frames) drawn += pixel != 0;
    ASSERT_GT(drawn, 0u) << "nothing drawn: the comparison would prove nothing";

    std::vector<std::vector<uint32_t>> got[2];
    for (int round = 0; round < 2; ++round) {
        // Sized before any thread starts, so each thread writes only its own slot and the outer
        // vector never changes while threads run.
        got[round].resize(documents.size());
        // Every thread spins until go is set, so the renders overlap instead of running in
        // creation order.
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (size_t i = 0; i < documents.size(); ++i) {
            // i and round are captured by value because the loop changes them; everything else by
            // reference, and all of it outlives the joins.
            threads.emplace_back([&, i, round] {
                while (!go.load()) std::this_thread::yield();
                got[round][i] = renderFrames(api, documents[i]);
            });
        }
        go.store(true);
        for (auto& t : threads) t.join();
    }
    for (int round = 0; round < 2; ++round)
        for (size_t i = 0; i < documents.size(); ++i)
            EXPECT_TRUE(got[round][i] == expected[i]) << kAnimations[i] << " differs in round " << round;
}

} // namespace
