#include <gtest/gtest.h>

#include <string>

#include "render_fixture.h"

namespace brix::testing {
namespace {

struct ExpansionCase {
    float expansion;
    int x;
    bool shows;
};

// A white 20x20 solid seen through the mask square [5, 15], grown or shrunk
// by the mask's expansion.
TEST(MaskExpansion, GrowsOrShrinksTheMaskOutline)
{
    const ExpansionCase cases[] = {
        {0, 4, false},  {0, 6, true},  // as drawn
        {2, 3, true},   {2, 1, false}, // grown by 2
        {-2, 6, false}, {-2, 8, true}, // shrunk by 2
    };
    for (const ExpansionCase& c : cases) {
        const std::string mask =
            R"(,"hasMask":true,"masksProperties":[{"inv":false,"mode":"a","o":{"a":0,"k":100},"x":{"a":0,"k":)" +
            std::to_string(c.expansion) +
            R"(},"pt":{"a":0,"k":{"c":true,"v":[[5,5],[15,5],[15,15],[5,15]],"i":[[0,0],[0,0],[0,0],[0,0]],"o":[[0,0],[0,0],[0,0],[0,0]]}}}])";
        Rendered doc(document(20, 20, solid("#ffffff", 20, 20, transform(0, 0), R"(,"ind":1)" + mask)));
        ASSERT_TRUE(doc.loaded());
        const Frame f = doc.render(0, 20, 20);
        EXPECT_EQ(alphaOf(f.at(c.x, 10)) > 128, c.shows) << c.expansion << " at x " << c.x;
    }
}

} // namespace
} // namespace brix::testing
