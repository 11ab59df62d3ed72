// The render tree built from a parsed document: what one update and one
// render evaluate and rasterise.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "parser/document_parser.h"
#include "render/composition_item.h"
#include "render_fixture.h"

namespace brix::testing {
namespace {

// Copies the JSON into a buffer with a trailing '\0' but passes only the JSON's own length, so the
// parsed text is exactly the document and the terminator lies past it.
RefPtr<CompositionModel> parse(std::string json)
{
    std::vector<char> bytes(json.begin(), json.end());
    bytes.push_back('\0');
    return parseFront(bytes.data(), json.size(), "");
}

// Each call clears a square of size × size pixels, updates the item for that frame and size, then
// renders with a stride of size × 4 bytes, one uint32_t per pixel. For size 100 that is 10000
// pixels and a stride of 400.
void renderInto(CompositionItem& item, uint32_t frame, std::vector<uint32_t>& pixels, uint32_t size)
{
    // Clearing on every call means a pixel that reads 0 afterwards was not drawn in this call.
    pixels.assign(size_t(size) * size, 0);
    item.update(int32_t(frame), Size{int32_t(size), int32_t(size)}, true);
    item.render(Surface(pixels.data(), size, size, size * 4));
}

// rasterCount tells whether the solid's drawable rasterised again or reused its spans. Pixels are
// indexed as y × size + x.
TEST(CompositionItem, UnchangedFrameIsDrawnWithoutRasterisingAgain)
{
    RefPtr<CompositionModel> model = parse(document(100, 100, solid("#ff0000", 50, 50, transform(0, 0))));
    ASSERT_TRUE(model);
    CompositionItem item(model);
    // The casts take it as given that the root is a precomposition layer whose only child is the
    // solid.
    auto* root = static_cast<PrecompLayerItem*>(item.rootLayer());
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->childCount(), 1u);
    const auto& solidItem = static_cast<const SolidLayerItem&>(*root->child(0));

    std::vector<uint32_t> pixels;
    renderInto(item, 0, pixels, 100);
    EXPECT_EQ(solidItem.drawable().rasterCount(), 1u);
    EXPECT_EQ(pixels[10 * 100 + 10], 0xFFFF0000u);

    // Same frame and size: drawn again from the kept spans.
    renderInto(item, 0, pixels, 100);
    EXPECT_EQ(solidItem.drawable().rasterCount(), 1u);
    EXPECT_EQ(pixels[10 * 100 + 10], 0xFFFF0000u);

    // Another frame of a static layer changes nothing either.
    renderInto(item, 5, pixels, 100);
    EXPECT_EQ(solidItem.drawable().rasterCount(), 1u);

    // A new size moves the rectangle: rasterised once more.
    renderInto(item, 5, pixels, 50);
    // At a 50-pixel target the 100-unit composition is halved, so the 50 × 50 solid covers pixels
    // 0 to 24. Pixel (20, 20) is inside it and (30, 30) stays cleared.
    EXPECT_EQ(solidItem.drawable().rasterCount(), 2u);
    EXPECT_EQ(pixels[30 * 50 + 30], 0u);
    EXPECT_EQ(pixels[20 * 50 + 20], 0xFFFF0000u);
}

// Checks that the asset is not decoded while its layer is before its in-point, and that it is
// decoded at the first frame the layer shows.
TEST(CompositionItem, ImagesAreDecodedWhenTheirLayerFirstShows)
{
    // A 2×1 PNG: opaque red, then blue at alpha 128; the layer shows from frame 5.
    const std::string png =
        "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAYAAAD0In+KAAAADklEQVR4nGP4z8AAQg0AD3oDfnfpf5cAAAAASUVORK5CYII=";
    // The image is embedded in the asset as a base64 data URI, with the asset sized 2 × 1.
    const std::string asset = R"({"id":"im","w":2,"h":1,"e":1,"p":"data:image/png;base64,)" + png + "\"}";
    const std::string layer = R"({"ty":2,"refId":"im","ip":5,"op":60,"ks":)" + transform(0, 0) + "}";
    RefPtr<CompositionModel> model = parse(document(2, 2, layer, asset));
    ASSERT_TRUE(model);
    const AssetModel* image = model->findAsset("im", 2);
    ASSERT_NE(image, nullptr);
    CompositionItem item(model);

    std::vector<uint32_t> pixels;
    renderInto(item, 0, pixels, 2);
    // Frame 0 is before the layer's in-point of 5, so nothing is decoded and the first pixel stays
    // cleared.
    EXPECT_FALSE(image->image.decoded());
    EXPECT_EQ(pixels[0], 0u);

    renderInto(item, 5, pixels, 2);
    EXPECT_TRUE(image->image.decoded());
    EXPECT_EQ(pixels[0], 0xFFFF0000u);
    EXPECT_EQ(alphaOf(pixels[1]), 128u);
}

// While the precomposition's opacity is 0, its child is never updated and reports frame -1. Once
// the opacity reaches 100, the child is updated and draws.
TEST(CompositionItem, TransparentPrecompositionDoesNotUpdateItsChildren)
{
    // Opacity 0 up to frame 10, 100 from frame 11.
    const std::string opacity =
        R"({"a":1,"k":[{"t":10,"s":[0],"e":[100],"i":{"x":[1],"y":[1]},"o":{"x":[0],"y":[0]}},{"t":11}]})";
    const std::string ks =
        R"({"o":)" + opacity + R"(,"p":{"a":0,"k":[0,0]},"a":{"a":0,"k":[0,0]},"s":{"a":0,"k":[100,100]}})";
    const std::string layer = R"({"ty":0,"refId":"c","ip":0,"op":60,"w":100,"h":100,"ks":)" + ks + "}";
    const std::string asset = R"({"id":"c","layers":[)" + solid("#ff0000", 100, 100, transform(0, 0)) + "]}";
    RefPtr<CompositionModel> model = parse(document(100, 100, layer, asset));
    ASSERT_TRUE(model);
    CompositionItem item(model);
    auto* root = static_cast<PrecompLayerItem*>(item.rootLayer());
    ASSERT_NE(root, nullptr);
    auto* precomp = static_cast<PrecompLayerItem*>(root->child(0));
    ASSERT_EQ(precomp->childCount(), 1u);

    std::vector<uint32_t> pixels;
    // A 20-pixel target scales the 100-unit composition by 0.2, so pixel (10, 10) samples the
    // middle of the full-size red solid.
    renderInto(item, 3, pixels, 20);
    EXPECT_EQ(precomp->child(0)->frame(), -1);
    EXPECT_EQ(pixels[10 * 20 + 10], 0u);

    renderInto(item, 12, pixels, 20);
    // The child now reports the frame it was updated at.
    EXPECT_EQ(precomp->child(0)->frame(), 12);
    EXPECT_EQ(pixels[10 * 20 + 10], 0xFFFF0000u);
}

} // namespace
} // namespace brix::testing
