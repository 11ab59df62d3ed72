// The render tree root's update: when it re-evaluates and how it fits the
// composition into the viewport.
#include <gtest/gtest.h>

#include <cmath>

#include "model/model.h"
#include "render/composition_item.h"

namespace brix {
namespace {

// Builds a composition of the given size, spanning frames 0 to 60, with an empty precomp root. The
// root is assigned even when make returns null.
RefPtr<CompositionModel> composition(int32_t width, int32_t height)
{
    RefPtr<CompositionModel> model = CompositionModel::create();
    model->width = width;
    model->height = height;
    model->startFrame = 0;
    model->endFrame = 60;
    // An empty root, as a document with an empty "layers" array gets.
    LayerModel* root = model->make<LayerModel>();
    if (root) {
        root->layerType = LayerType::Precomp;
        root->outFrame = 60;
    }
    model->rootLayer = root;
    return model;
}

void expectMaps(const Matrix& m, PointF from, PointF to)
{
    const PointF p = m.map(from);
    // Compares within 1e-4 and tags any failure with the source point.
    EXPECT_NEAR(p.x, to.x, 1e-4) << from.x << "," << from.y;
    EXPECT_NEAR(p.y, to.y, 1e-4) << from.x << "," << from.y;
}

TEST(CompositionFit, ScalesUniformlyAndCentres)
{
    struct Case {
        Size composition, viewport;
        PointF origin, farCorner; // where (0, 0) and (w, h) land
    };
    // Keeping the aspect uses the smaller scale and centres the rest. For example, 100x50 in
    // 200x200 scales by 2 to 200x100, leaving 50 above and below, so (0,0) lands on (0,50) and
    // (100,50) on (200,150).
    const Case cases[] = {
        {{100, 50}, {200, 200}, {0, 50}, {200, 150}},
        {{50, 100}, {200, 200}, {50, 0}, {150, 200}},
        {{100, 100}, {50, 50}, {0, 0}, {50, 50}},
        {{100, 100}, {300, 100}, {100, 0}, {200, 100}},
        // One missing side takes the scale of the other.
        {{0, 50}, {200, 200}, {100, 0}, {100, 200}},
    };
    // For the 0x50 case, the height alone gives a scale of 4, so both corners land on x = 100, the
    // middle of the viewport.
    for (const Case& c : cases) {
        CompositionItem item(composition(c.composition.width, c.composition.height));
        EXPECT_TRUE(item.update(0, c.viewport, true));
        EXPECT_TRUE(item.fits());
        expectMaps(item.fitMatrix(), {0, 0}, c.origin);
        expectMaps(item.fitMatrix(), {float(c.composition.width), float(c.composition.height)}, c.farCorner);
    }
}

TEST(CompositionFit, StretchesWithoutKeepingTheAspect)
{
    CompositionItem item(composition(100, 50));
    // Without the aspect, each axis scales on its own: x by 200/100 = 2 and y by 200/50 = 4.
    EXPECT_TRUE(item.update(0, {200, 200}, false));
    expectMaps(item.fitMatrix(), {0, 0}, {0, 0});
    expectMaps(item.fitMatrix(), {100, 50}, {200, 200});
}

TEST(CompositionFit, ACompositionWithoutSizeCannotBeFitted)
{
    CompositionItem item(composition(0, 0));
    // update still reports an evaluation, but a 0x0 composition cannot be fitted in either aspect
    // mode.
    EXPECT_TRUE(item.update(0, {64, 64}, true));
    EXPECT_FALSE(item.fits());
    CompositionItem stretched(composition(0, 0));
    EXPECT_TRUE(stretched.update(0, {64, 64}, false));
    EXPECT_FALSE(stretched.fits());
}

TEST(CompositionUpdate, ReEvaluatesOnlyWhenFrameViewportOrAspectChange)
{
    CompositionItem item(composition(100, 50));
    EXPECT_FALSE(item.hasFrame());
    // The first update always evaluates, even for the composition's own size.
    EXPECT_TRUE(item.update(0, {100, 50}, true));
    // The same frame, viewport and aspect again report no change.
    EXPECT_FALSE(item.update(0, {100, 50}, true));

    struct Step {
        int32_t frame;
        Size viewport;
        bool keepAspect;
        bool changes;
    };
    // Each step is judged against the previous one: a new frame, viewport or aspect flag gives
    // true, and a repeat gives false.
    const Step steps[] = {
        {0, {100, 50}, true, false},   {0, {200, 200}, true, true},    {0, {200, 200}, true, false},
        {1, {200, 200}, true, true},   {1, {200, 200}, false, true},   {1, {200, 200}, false, false},
        {-1, {200, 200}, false, true}, {-1, {200, 200}, false, false},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(item.update(s.frame, s.viewport, s.keepAspect), s.changes)
            << s.frame << " " << s.viewport.width << "x" << s.viewport.height << " " << s.keepAspect;
        // currentFrame follows the last requested frame, whether or not that update re-evaluated.
        EXPECT_EQ(item.currentFrame(), s.frame);
    }
}

TEST(CompositionUpdate, TheFirstFrameIsEvaluatedWhateverItsNumber)
{
    // No frame number doubles as the "nothing evaluated yet" marker.
    for (int32_t frame : {-1, 0, INT32_MIN, INT32_MAX}) {
        CompositionItem item(composition(10, 10));
        // Even INT32_MIN and -1 count as a first frame, and afterwards hasFrame reports true.
        EXPECT_TRUE(item.update(frame, {10, 10}, true)) << frame;
        EXPECT_TRUE(item.hasFrame());
    }
}

TEST(CompositionRender, ClearsTheCallersPixels)
{
    CompositionItem item(composition(4, 4));
    // The buffer is 6 pixels wide, but the surface uses only 5 columns, with rows 24 bytes apart.
    uint32_t pixels[6 * 3];
    std::fill(std::begin(pixels), std::end(pixels), 0xFF123456u);
    const Surface surface(pixels, 5, 3, 6 * 4);
    // The viewport is the surface's 5x3 draw region, so the 4x4 composition is fitted into it.
    item.update(0, {int32_t(surface.drawRegionWidth), int32_t(surface.drawRegionHeight)}, true);
    item.render(surface);
    // Only the 5 drawn columns of each row are checked; the sixth pixel of each row lies outside
    // the draw region.
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 5; ++x) EXPECT_EQ(pixels[y * 6 + x], 0u);
}

} // namespace
} // namespace brix
