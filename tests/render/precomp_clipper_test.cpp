/*
 * Tests PrecompClipper, a rectangle of a given width and height placed by a matrix through
 * update(). coversFully(box) answers whether a box lies wholly inside it so that clipping can be
 * skipped, and clip() rasterises it into spans. The first test checks, over random turned, skewed,
 * mirrored and upright placements, that every box answered yes is covered at 255 by the rasterised
 * spans. The others pin fixed answers for a turned clip and require flattened, huge or
 * not-a-number matrices to answer no.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "render/layer_item.h"

namespace brix {
namespace {

const Rect kFrame = Rect::fromEdges(0, 0, 256, 256);

// Coverage of every pixel of the frame, row-major.
std::vector<uint8_t> coverageOf(const SpanRuns& spans)
{
    // Pixels outside the frame are dropped one by one, a later span overwrites an earlier one on
    // the same pixel, and pixels no span reaches stay 0.
    std::vector<uint8_t> cover(size_t(kFrame.width()) * kFrame.height(), 0);
    const Span* s = spans.data();
    for (int32_t i = 0; i < spans.size(); ++i) {
        for (int32_t x = s[i].x; x < s[i].x + s[i].len; ++x) {
            if (x >= 0 && x < kFrame.width() && s[i].y >= 0 && s[i].y < kFrame.height())
                cover[size_t(s[i].y) * kFrame.width() + x] = s[i].coverage;
        }
    }
    return cover;
}

// The box must lie inside kFrame; the caller ensures this by intersecting each box with the frame
// first.
bool fullyCovered(const std::vector<uint8_t>& cover, const Rect& box)
{
    for (int32_t y = box.top; y < box.bottom; ++y)
        for (int32_t x = box.left; x < box.right; ++x)
            if (cover[size_t(y) * kFrame.width() + x] != 255) return false;
    return true;
}

// The clip is skipped for content said to be fully covered: every pixel of
// such a box must then be covered fully by the rasterised clip, whether the
// clip is turned, skewed, mirrored or upright.
TEST(PrecompClipper, BoxesSaidToBeFullyCoveredAreFullyCoveredByTheRasterisedClip)
{
    // A fixed seed makes every run try the same 200 placements and the same boxes.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> angle(-180.f, 180.f), shear(-0.5f, 0.5f), scale(0.5f, 2.5f),
        offset(40.f, 200.f);
    std::uniform_int_distribution<int32_t> corner(0, 250), side(1, 60);
    int covered = 0, notCovered = 0;
    for (int trial = 0; trial < 200; ++trial) {
        Matrix m;
        m.translate(offset(random), offset(random));
        // Trial 0, for example, is upright, sheared and mirrored, since 0 is a multiple of 4, 3
        // and 5.
        if (trial % 4 != 0) m.rotate(angle(random)); // every fourth upright
        if (trial % 3 == 0) m.shear(shear(random), shear(random));
        m.scale(trial % 5 == 0 ? -scale(random) : scale(random), scale(random));
        // Applied to points before the steps above, as in the turned test below, this centres the
        // 80 × 60 clip on the origin so that turning, shearing and scaling act about its middle.
        m.translate(-40, -30);
        PrecompClipper clipper(80, 60);
        clipper.update(m);
        const std::vector<uint8_t> cover = coverageOf(clipper.clip(SpanRuns(), kFrame));
        for (int k = 0; k < 50; ++k) {
            const int32_t left = corner(random), top = corner(random);
            const Rect box =
                intersectRects(Rect::fromEdges(left, top, left + side(random), top + side(random)), kFrame);
            // Corners run to 250 and sides to 60, so a box can reach past the 256-pixel frame; the
            // intersection above trims it to the frame.
            if (box.empty()) continue;
            if (!clipper.coversFully(box)) {
                ++notCovered;
                continue;
            }
            ++covered;
            EXPECT_TRUE(fullyCovered(cover, box)) << "trial " << trial << " box " << box.left << "," << box.top << " "
                                                  << box.width() << "x" << box.height();
        }
    }
    // Both answers occur, so the property above is not checked vacuously.
    EXPECT_GT(covered, 200);
    // Up to 200 × 50 = 10 000 boxes are asked about; both counts above 200 show that yes and no
    // each come up often.
    EXPECT_GT(notCovered, 200);
}

// The clip is 100 long and 40 high, turned 30 degrees and centred on (128, 128).
TEST(PrecompClipper, TurnedClipCoversWhatLiesWellInsideAndNotWhatCrossesItsEdge)
{
    // 100 x 40 turned by 30 degrees about its centre, placed at (128, 128).
    Matrix m;
    m.translate(128, 128).rotate(30).translate(-50, -20);
    PrecompClipper clipper(100, 40);
    clipper.update(m);
    struct Case {
        const char* what;
        Rect box;
        bool covered;
    };
    // The second box reaches y 100, 28 above the centre, about 28 × cos 30° ≈ 24 across the long
    // axis and so past the half-height of 20. A turned rectangle's bounding box includes corners
    // outside the rectangle, so it is not covered either.
    const Case cases[] = {
        {"small box at the centre", Rect::fromEdges(120, 120, 136, 136), true},
        {"box across the long edge", Rect::fromEdges(120, 100, 136, 136), false},
        {"box outside", Rect::fromEdges(0, 0, 10, 10), false},
        {"the clip's own bounding box", clipper.box(), false},
    };
    for (const Case& c : cases) EXPECT_EQ(clipper.coversFully(c.box), c.covered) << c.what;
}

// Each matrix leaves no usable area: scale 1 × 0 flattens the clip, 1e30 pushes coordinates far
// beyond any pixel, and NaN spoils every coordinate, so coversFully must answer no.
TEST(PrecompClipper, DegenerateOrNonFiniteTransformsCoverNothing)
{
    struct Case {
        const char* what;
        Matrix m;
    };
    Matrix flat;
    flat.scale(1, 0);
    Matrix huge;
    huge.scale(1e30f, 1e30f).rotate(10);
    Matrix nan;
    nan.scale(std::numeric_limits<float>::quiet_NaN(), 1);
    const Case cases[] = {{"flattened", flat}, {"huge", huge}, {"not a number", nan}};
    for (const Case& c : cases) {
        PrecompClipper clipper(100, 100);
        clipper.update(c.m);
        EXPECT_FALSE(clipper.coversFully(Rect::fromEdges(10, 10, 20, 20))) << c.what;
    }
}

} // namespace
} // namespace brix
