// Whole documents with scripts through the public table: each draws exactly
// what the same document draws with the scripts' results written in as plain
// values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "brix.h"
#include "module/module.h"
#include "support/document_builder.h"
#include "support/module_table.h"

namespace brix {
namespace {

using brix::testing::moduleApi;

std::vector<uint32_t> draw(const std::string& doc, uint32_t frame)
{
    // Loads through the module table, renders one frame, and requires that scripts reported no
    // failure before destroying the handle.
    void* handle = moduleApi()->load(doc.c_str(), nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(handle, nullptr) << doc;
    // Pixels start as one fixed pattern, so unpainted areas compare equal between documents; the
    // stride is 64 pixels of 4 bytes.
    std::vector<uint32_t> pixels(64 * 64, 0xdeadbeef);
    moduleApi()->render(handle, frame, pixels.data(), 64, 64, 64 * 4);
    BrixExpressionReport report = {};
    EXPECT_EQ(moduleApi()->expressions(handle, &report), 1);
    EXPECT_EQ(report.failed, 0u) << report.firstError;
    moduleApi()->destroy(handle);
    return pixels;
}

std::string doc(const std::string& layers)
{
    testing::Header header;
    header.width = header.height = 64;
    // Frames run to 90 so that frame 45 and frame 60 lie past the 30-frame motion.
    header.lastFrame = 90;
    header.more = R"("nm":"Main")";
    return testing::document(header, layers);
}

// A shape layer drawing a 30 x 10 red bar around its origin.
std::string bar(const std::string& name, int index, const std::string& transform, const std::string& more = "")
{
    return R"({"ty":4,"nm":")" + name + R"(","ind":)" + std::to_string(index) + R"(,"ip":0,"op":90,"st":0,"ks":{)" +
           transform + R"(},"shapes":[{"ty":"rc","d":1,"s":{"a":0,"k":[30,10]},"p":{"a":0,"k":[0,0]},)" +
           R"("r":{"a":0,"k":0}},{"ty":"fl","c":{"a":0,"k":[1,0,0,1]},"o":{"a":0,"k":100}}])" + more + "}";
}

// A slider effect whose value, 45, a script can read.
const char kSlider[] = R"(,"ef":[{"ty":5,"nm":"Slider Control","ef":[{"ty":0,"nm":"Slider","v":{"a":0,"k":45}}]}])";
// A position moving linearly from (16,32) at frame 0 to (48,32) at frame 30.
const char kMove[] =
    R"("p":{"a":1,"k":[{"t":0,"s":[16,32],"i":{"x":[1],"y":[1]},"o":{"x":[0],"y":[0]}},{"t":30,"s":[48,32]}]})";

TEST(ExpressionDocuments, ASliderDrivesARotation)
{
    const std::string scripted = doc(bar(
        "A", 1, R"J("p":{"a":0,"k":[32,32]},"r":{"a":0,"k":0,"x":"effect('Slider Control')('Slider')"})J", kSlider));
    const std::string written = doc(bar("A", 1, R"("p":{"a":0,"k":[32,32]},"r":{"a":0,"k":45})", kSlider));
    // Unrotated drawing must differ from the scripted one, so the equality above proves the slider
    // was read.
    const std::string unscripted = doc(bar("A", 1, R"("p":{"a":0,"k":[32,32]},"r":{"a":0,"k":0})", kSlider));
    EXPECT_EQ(draw(scripted, 0), draw(written, 0));
    EXPECT_NE(draw(scripted, 0), draw(unscripted, 0));
}

TEST(ExpressionDocuments, LoopOutCycleRepeatsAPosition)
{
    std::string cycling = kMove;
    // Inserts the script just before the closing brace of the position object.
    cycling.insert(cycling.size() - 1, R"J(,"x":"var $bm_rt;\n$bm_rt = loopOut('cycle');")J");
    const std::string scripted = doc(bar("A", 1, cycling));
    const std::string plain = doc(bar("A", 1, kMove));
    // Past the last key the motion starts again: frame 45 is frame 15.
    EXPECT_EQ(draw(scripted, 45), draw(plain, 15));
    // Without the script, frame 45 holds the last key, so it differs from the cycled drawing.
    EXPECT_NE(draw(scripted, 45), draw(plain, 45));
    // Before the last key, `loopOut` leaves the keyframed motion as it is.
    EXPECT_EQ(draw(scripted, 20), draw(plain, 20));
}

TEST(ExpressionDocuments, ALayerFollowsAnotherLayersPosition)
{
    const std::string follower =
        bar("B", 2, R"J("p":{"a":0,"k":[0,0],"x":"thisComp.layer('A').transform.position"},"r":{"a":0,"k":90})J");
    const std::string scripted = doc(bar("A", 1, kMove) + "," + follower);
    const std::string written =
        doc(bar("A", 1, kMove) + "," + bar("B", 2, std::string(kMove) + R"(,"r":{"a":0,"k":90})"));
    // Frame 60 checks that the follower keeps matching after A's motion has ended.
    for (uint32_t frame : {0u, 10u, 29u, 60u}) EXPECT_EQ(draw(scripted, frame), draw(written, frame)) << frame;
}

TEST(ExpressionDocuments, AFailingScriptDrawsTheKeyframedDocument)
{
    std::string broken = kMove;
    broken.insert(broken.size() - 1, R"J(,"x":"throw new Error('broken')")J");
    void* handle = moduleApi()->load(doc(bar("A", 1, broken)).c_str(), nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(handle, nullptr);
    std::vector<uint32_t> pixels(64 * 64);
    moduleApi()->render(handle, 12, pixels.data(), 64, 64, 64 * 4);
    BrixExpressionReport report = {};
    ASSERT_EQ(moduleApi()->expressions(handle, &report), 1);
    EXPECT_EQ(report.scripts, 1u);
    EXPECT_EQ(report.failed, 1u);
    EXPECT_NE(std::strstr(report.firstError, "broken"), nullptr) << report.firstError;
    moduleApi()->destroy(handle);
    // A throwing script falls back to its keyframes, drawing exactly the unscripted document.
    EXPECT_EQ(pixels, draw(doc(bar("A", 1, kMove)), 12));
    // A null handle yields 0 instead of a report.
    EXPECT_EQ(moduleApi()->expressions(nullptr, &report), 0);
}

} // namespace
} // namespace brix
