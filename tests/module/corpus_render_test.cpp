// Every real animation of the shared corpus loads and renders through the
// module: under the sanitizer build this is the check that real files leak
// nothing and touch no memory they should not.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "brix.h"
#include "module/module.h"
#include "support/module_table.h"

namespace brix {
namespace {

namespace fs = std::filesystem;

using brix::testing::moduleApi;

std::vector<std::string> corpusAnimations()
{
    std::vector<std::string> files;
    std::error_code error;
    const fs::path root(BRIX_CORPUS_DIR);
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        const fs::path& p = it->path();
        const std::string ext = p.extension().string();
        if (!it->is_regular_file() || (ext != ".json" && ext != ".lottie" && ext != ".zip")) continue;
        files.push_back(fs::relative(p, root).generic_string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(CorpusRender, EveryAnimationLoadsAndRendersItsFirstMiddleAndLastFrame)
{
    const std::vector<std::string> files = corpusAnimations();
    if (files.empty()) GTEST_SKIP() << "corpus not found at " << BRIX_CORPUS_DIR << " (the corpus is not installed)";
    ASSERT_NE(moduleApi(), nullptr);

    // Every file loads, the archives laid out in every way and the damaged one
    // among them.
    const std::set<std::string> expectedFailures = {};
    std::set<std::string> failures;
    size_t drawing = 0;
    constexpr uint32_t kSide = 48;
    std::vector<uint32_t> pixels(kSide * kSide);
    for (const std::string& name : files) {
        const std::string bytes = testing::readFile(testing::corpusPath(name));
        uint32_t frames = 0;
        void* animation =
            moduleApi()->loadData(bytes.data(), uint32_t(bytes.size()), nullptr, nullptr, &frames, nullptr);
        if (!animation) {
            failures.insert(name);
            continue;
        }
        bool drew = false;
        for (uint32_t frame : {0u, frames / 2, frames ? frames - 1 : 0u}) {
            moduleApi()->render(animation, frame, pixels.data(), kSide, kSide, kSide * 4);
            drew = drew || std::any_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p != 0; });
        }
        drawing += drew;
        moduleApi()->destroy(animation);
    }
    EXPECT_EQ(failures, expectedFailures);
    EXPECT_GE(files.size(), 200u);
    // Nearly every animation shows something at one of those frames; a few
    // draw only text or start and end empty.
    EXPECT_GE(drawing, (files.size() - expectedFailures.size()) * 9 / 10);
}

} // namespace
} // namespace brix
