/*
 * Tests loadImageData, which decodes PNG and JPEG bytes into a Bitmap of premultiplied ARGB pixels
 * and otherwise returns an invalid Bitmap. The tests cover channel placement, pixel positions,
 * lossy JPEG colours and unreadable input. Other tests replace the shared loader's loadFromMemory
 * function with countingDecode, then restore a saved copy. This shows that oversized header or
 * chunk claims are refused before that function is ever called.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "paint/image_loader.h"

#include "image_writer.h"

namespace brix {
namespace {

using test_images::encodeJpeg;
using test_images::encodePng;

// Rows are found through stride rather than width × 4, so padded rows are still read correctly.
uint32_t pixelAt(const Bitmap& bitmap, int x, int y)
{
    return reinterpret_cast<const uint32_t*>(bitmap.data() + size_t(y) * bitmap.stride())[x];
}

TEST(ImageDecoding, PngPixelsBecomePremultipliedArgb)
{
    struct Case {
        int channels;
        std::vector<uint8_t> pixel;
        uint32_t expected;
    };
    // Straight RGBA is multiplied by its alpha: red 255 at alpha 128 becomes 255 × 128 / 255 = 128
    // = 0x80. Grey 255 at alpha 51 becomes 0x33 in every byte.
    const Case cases[] = {
        {4, {255, 0, 0, 128}, 0x80800000u},   // alpha multiplies every colour
        {4, {10, 20, 30, 0}, 0x00000000u},    // fully transparent is 0
        {4, {10, 20, 200, 255}, 0xFF0A14C8u}, // opaque keeps its bytes
        {3, {200, 100, 50}, 0xFFC86432u},     // RGB: red and blue in their ARGB places
        {1, {90}, 0xFF5A5A5Au},               // grey
        {2, {255, 51}, 0x33333333u},          // grey with alpha is premultiplied too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        std::vector<uint8_t> pixels;
        // Six copies of the one pixel fill the 3 × 2 image.
        for (int i = 0; i < 6; ++i) pixels.insert(pixels.end(), c.pixel.begin(), c.pixel.end());
        const std::vector<uint8_t> png = encodePng(3, 2, c.channels, pixels);
        ASSERT_FALSE(png.empty());
        Bitmap bitmap = loadImageData(png.data(), png.size());
        ASSERT_TRUE(bitmap.valid());
        ASSERT_EQ(bitmap.size(), (Size{3, 2}));
        EXPECT_EQ(bitmap.format(), BitmapFormat::ARGB32Premultiplied);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) EXPECT_EQ(pixelAt(bitmap, x, y), c.expected) << x << "," << y;
    }
}

TEST(ImageDecoding, PngKeepsPixelPositions)
{
    // Four distinct opaque pixels in a 2 × 2 image.
    const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    const std::vector<uint8_t> png = encodePng(2, 2, 4, rgba);
    Bitmap bitmap = loadImageData(png.data(), png.size());
    ASSERT_EQ(bitmap.size(), (Size{2, 2}));
    EXPECT_EQ(pixelAt(bitmap, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(pixelAt(bitmap, 1, 0), 0xFF00FF00u);
    EXPECT_EQ(pixelAt(bitmap, 0, 1), 0xFF0000FFu);
    EXPECT_EQ(pixelAt(bitmap, 1, 1), 0xFFFFFFFFu);
}

TEST(ImageDecoding, JpegRoundTripsToOpaqueNearbyColours)
{
    const int w = 16, h = 8;
    std::vector<uint8_t> rgb;
    for (int i = 0; i < w * h; ++i) rgb.insert(rgb.end(), {200, 40, 90});
    const std::vector<uint8_t> jpeg = encodeJpeg(w, h, rgb);
    ASSERT_FALSE(jpeg.empty());
    Bitmap bitmap = loadImageData(jpeg.data(), jpeg.size());
    ASSERT_TRUE(bitmap.valid());
    ASSERT_EQ(bitmap.size(), (Size{w, h}));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t p = pixelAt(bitmap, x, y);
            ASSERT_EQ(p >> 24, 255u);
            // Lossy: each channel within a few steps of the original.
            EXPECT_NEAR(int((p >> 16) & 0xff), 200, 4);
            EXPECT_NEAR(int((p >> 8) & 0xff), 40, 4);
            EXPECT_NEAR(int(p & 0xff), 90, 4);
        }
    }
}

TEST(ImageDecoding, UnreadableDataGivesANullBitmap)
{
    const std::vector<uint8_t> png = encodePng(4, 4, 3, std::vector<uint8_t>(4 * 4 * 3, 7));
    const std::vector<uint8_t> truncated(png.begin(), png.begin() + png.size() / 2);
    const uint8_t garbage[] = "GIF89a not a supported image";
    const uint8_t one = 0;

    // A zero length, a null pointer with a length, a single byte, an unsupported format and a half
    // PNG must each give an invalid bitmap.
    EXPECT_FALSE(loadImageData(png.data(), 0).valid());
    EXPECT_FALSE(loadImageData(nullptr, 100).valid());
    EXPECT_FALSE(loadImageData(&one, 1).valid());
    EXPECT_FALSE(loadImageData(garbage, sizeof garbage).valid());
    EXPECT_FALSE(loadImageData(truncated.data(), truncated.size()).valid());
}

// Bitwise reflected CRC-32, as PNG chunks carry. The term 0u − (crc & 1) is all ones when the low
// bit is set and zero otherwise, so the polynomial is folded in only for set bits.
uint32_t crc32(const uint8_t* data, size_t length)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// PNG stores sizes and chunk lengths big-endian.
void putBigEndian(uint8_t* at, uint32_t v)
{
    at[0] = uint8_t(v >> 24);
    at[1] = uint8_t(v >> 16);
    at[2] = uint8_t(v >> 8);
    at[3] = uint8_t(v);
}

// Reset before each case, so it counts the decode calls of that case alone.
int gDecodeCalls = 0;

// Counts the call and returns null, so no bitmap comes out even when the header passes.
uint8_t* countingDecode(const uint8_t*, int, int*, int*, int*, int)
{
    ++gDecodeCalls;
    return nullptr;
}

// A valid small PNG whose header is rewritten to claim another size.
std::vector<uint8_t> pngClaiming(uint32_t width, uint32_t height)
{
    // The 8-byte signature and 4-byte IHDR length put the chunk type at 12, width at 16 and height
    // at 20. The 13 data bytes end at 29, where the CRC over type and data sits, so the edited
    // header still checks out.
    std::vector<uint8_t> png = encodePng(2, 2, 4, std::vector<uint8_t>(16, 255));
    putBigEndian(&png[16], width);
    putBigEndian(&png[20], height);
    putBigEndian(&png[29], crc32(&png[12], 17)); // chunk type and data of IHDR
    return png;
}

TEST(ImageDecoding, HeaderClaimingAHugeImageIsRefusedBeforeDecoding)
{
    ImageLoader& loader = imageLoader();
    // The loader is shared, so a copy is kept and restored after the cases.
    const ImageLoader saved = loader;
    loader.loadFromMemory = countingDecode;
    struct Case {
        uint32_t width, height;
        bool decoded;
    };
    // At 4 bytes a pixel, 8192 × 4096 × 4 = 134217728 bytes is exactly 128 MiB, while 5793² × 4 =
    // 134235396 bytes is just over it.
    const Case cases[] = {
        {100000, 100000, false},
        {8000, 8000, false}, // 244 MiB of pixels
        {5793, 5793, false}, // just over 128 MiB
        {8192, 4096, true},  // exactly 128 MiB may be decoded
        {2, 2, true},
    };
    for (const Case& c : cases) {
        gDecodeCalls = 0;
        const std::vector<uint8_t> png = pngClaiming(c.width, c.height);
        // Every case is invalid: refused headers never reach the decoder, and allowed ones reach
        // countingDecode, which returns null.
        EXPECT_FALSE(loadImageData(png.data(), png.size()).valid());
        EXPECT_EQ(gDecodeCalls, c.decoded ? 1 : 0) << c.width << " x " << c.height;
    }
    loader = saved;

    const std::vector<uint8_t> png = pngClaiming(2, 2);
    // With the loader restored, the rewritten 2 × 2 file decodes, so the header and CRC edits
    // leave a readable PNG.
    EXPECT_TRUE(loadImageData(png.data(), png.size()).valid());
}

TEST(ImageDecoding, ChunkClaimingMoreThanTheDataIsRefusedBeforeDecoding)
{
    ImageLoader& loader = imageLoader();
    const ImageLoader saved = loader;
    loader.loadFromMemory = countingDecode;
    gDecodeCalls = 0;
    // The first chunk after IHDR (IDAT) claims 1 GiB; the decoder would
    // allocate that before noticing the data ends.
    std::vector<uint8_t> png = pngClaiming(2, 2);
    // Offset 33 is the length field of the chunk that follows IHDR.
    putBigEndian(&png[33], 1u << 30);
    EXPECT_FALSE(loadImageData(png.data(), png.size()).valid());
    EXPECT_EQ(gDecodeCalls, 0);
    loader = saved;
}

TEST(ImageDecoding, MissingDecoderGivesANullBitmap)
{
    const std::vector<uint8_t> png = encodePng(1, 1, 3, {1, 2, 3});
    ImageLoader& loader = imageLoader();
    const ImageLoader saved = loader;
    // With no decode function set, even a valid file must give an invalid bitmap.
    loader.loadFromMemory = nullptr;
    EXPECT_FALSE(loadImageData(png.data(), png.size()).valid());
    loader = saved;
    EXPECT_TRUE(loadImageData(png.data(), png.size()).valid());
}

} // namespace
} // namespace brix
