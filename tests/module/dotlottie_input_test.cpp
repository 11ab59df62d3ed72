// dotLottie archives as their makers write them, gzip-compressed stickers and
// documents with a byte order mark, through the public table.
#include <gtest/gtest.h>

#include <webp/encode.h>
#include <zlib.h>

#include <string>
#include <utility>
#include <vector>

#include "../paint/image_writer.h"
#include "brix.h"
#include "module/module.h"
#include "support/module_table.h"
#include "support/zip_builder.h"

namespace brix {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

using brix::testing::moduleApi;

// A document recognisable by its width.
std::string document(int width)
{
    // Builds the smallest document the module accepts, with a height of 8, frames 0 to 10 at 10
    // per second and no layers. Only the width varies, so the width a load reports tells which
    // archive entry was chosen.
    return "{\"v\":\"5.7.0\",\"w\":" + std::to_string(width) + ",\"h\":8,\"ip\":0,\"op\":10,\"fr\":10,\"layers\":[]}";
}

// The width of the animation the bytes load as, or 0 when they do not load.
uint32_t loadedWidth(const std::string& bytes)
{
    // Stays 0 unless a load succeeds and writes it, so 0 stands for "did not load" only because no
    // test document is 0 wide.
    uint32_t width = 0;
    void* handle = moduleApi()->loadData(bytes.data(), uint32_t(bytes.size()), &width, nullptr, nullptr, nullptr);
    // destroy runs before the check, so a failed load hands it a null handle. The width was
    // already copied out during the load, so nothing is read after the animation is gone.
    moduleApi()->destroy(handle);
    return handle ? width : 0;
}

// Copies the builder's byte vector into a string, because the module table takes a char pointer
// and a length.
std::string archive(const Entries& entries)
{
    const std::vector<uint8_t> bytes = testing::makeZip(entries);
    return std::string(bytes.begin(), bytes.end());
}

// Each case zips its entries in the listed order. The expected width names the entry that must
// load. In "first listed", b is stored after a but listed first in the manifest, so the width is
// 22, not 11.
TEST(DotLottieInput, TheManifestChoosesTheDefaultAnimation)
{
    // Content of the __MACOSX resource-fork entries: 100 copies of one byte that is no document,
    // so loading one of them instead of the real entry would fail.
    const std::string kMacFork(100, '\x05');
    // One archive layout: a label for failure messages, the entries in stored order, and the width
    // of the entry expected to load.
    struct Case {
        const char* what;
        Entries entries;
        uint32_t width;
    } cases[] = {
        {"first listed",
         {{"manifest.json", R"({"version":"1.0","animations":[{"id":"b"},{"id":"a"}]})"},
          {"animations/a.json", document(11)},
          {"animations/b.json", document(22)}},
         22},
        {"marked active",
         {{"manifest.json", R"({"animations":[{"id":"a"},{"id":"b"}],"activeAnimationId":"b"})"},
          {"animations/a.json", document(11)},
          {"animations/b.json", document(22)}},
         22},
        {"second layout, marked initial",
         {{"manifest.json", R"({"version":"2","animations":[{"id":"a"},{"id":"b c"}],"initial":{"animation":"b c"}})"},
          {"a/a.json", document(11)},
          {"a/b c.json", document(33)}},
         33},
        {"listed animation missing from the archive",
         {{"manifest.json", R"({"animations":[{"id":"gone"},{"id":"a"}]})"}, {"animations/a.json", document(11)}},
         11},
        {"resource forks and folders around",
         {{"manifest.json", R"({"animations":[{"id":"0"},{"id":"1"}]})"},
          {"__MACOSX/._manifest.json", kMacFork},
          {"animations/", ""},
          {"__MACOSX/animations/._0.json", kMacFork},
          {"animations/0.json", document(44)},
          {"animations/1.json", document(55)}},
         44},
        {"manifest with a byte order mark",
         {{"manifest.json", "\xEF\xBB\xBF{\"animations\":[{\"id\":\"a\"}]}"},
          {"x.txt", "no"},
          {"animations/a.json", document(66)}},
         66},
        {"unreadable manifest, document second",
         {{"manifest.json", "{\"animations\":"}, {"anim.json", document(77)}},
         77},
        {"no manifest, document first", {{"anim.json", document(88)}, {"notes.txt", "hello"}}, 88},
        {"no manifest, document in a folder after resource forks",
         {{"pack/", ""}, {"__MACOSX/pack/._a.json", kMacFork}, {"pack/a.json", document(99)}},
         99},
    };
    // A refusal gives 0 from loadedWidth, so it shows up as a width mismatch labelled with the
    // case's name.
    for (const Case& c : cases) EXPECT_EQ(loadedWidth(archive(c.entries)), c.width) << c.what;
}

// The end-of-central-directory offset of a ZIP held in bytes.
size_t endRecord(const std::string& zip)
{
    // Scans backwards, starting where a 22-byte fixed end record would begin if it filled the tail
    // of the buffer. For a 100-byte ZIP the first position tried is 78, then 77, and so on down to
    // 0. The first signature match found from the end is returned.
    for (size_t at = zip.size() - 22 + 1; at-- > 0;)
        if (zip.compare(at, 4, "PK\x05\x06") == 0) return at;
    // Returned when no position holds the signature.
    return std::string::npos;
}

TEST(DotLottieInput, AnEndRecordThatMisplacesTheDirectoryIsRepaired)
{
    std::string zip =
        archive({{"manifest.json", R"({"animations":[{"id":"a"}]})"}, {"animations/a.json", document(21)}});
    const size_t end = endRecord(zip);
    ASSERT_NE(end, std::string::npos);
    // The directory offset 16 bytes too high, as one widespread archive has it.
    auto offset = reinterpret_cast<unsigned char*>(&zip[end + 16]);
    // Only the low three bytes are read and rewritten. The archive is a few hundred bytes, so its
    // offset is well under 2^24 and adding 16 never carries into the fourth byte.
    const uint32_t stated = uint32_t(offset[0]) | uint32_t(offset[1]) << 8 | uint32_t(offset[2]) << 16;
    const uint32_t wrong = stated + 16;
    // Writes the raised offset back, low byte first.
    for (int i = 0; i < 3; ++i) offset[i] = uint8_t(wrong >> (8 * i));
    // The module still finds the directory and loads the one animation, which is 21 wide.
    EXPECT_EQ(loadedWidth(zip), 21u);

    // A directory that is not right before the end record stays unreadable.
    std::string shifted = zip;
    // Ten bytes between the directory and the end record break the rule that the directory ends
    // right where the end record begins. No corrected offset can be derived then.
    shifted.insert(end, "0123456789");
    EXPECT_EQ(loadedWidth(shifted), 0u);
}

// A 2x2 PNG of one opaque colour.
std::string solidPng(uint8_t r, uint8_t g, uint8_t b)
{
    // 2x2 pixels at 4 channels each is 16 bytes, all starting at 255 so alpha is opaque. The loop
    // then overwrites the three colour channels of each pixel.
    std::vector<uint8_t> rgba(16, 255);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = r;
        rgba[i + 1] = g;
        rgba[i + 2] = b;
    }
    // Arguments are width, height, channels per pixel and the pixel bytes.
    const std::vector<uint8_t> png = test_images::encodePng(2, 2, 4, rgba);
    return std::string(png.begin(), png.end());
}

// Standard base64. Each group of up to 3 input bytes becomes 4 output characters, padded with '='.
// One byte 0x4D gives v = 0x4D0000, whose digits 19 and 16 are "TQ", followed by "==".
std::string base64(const std::string& bytes)
{
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Bytes left in this group, 3 except possibly in the last group.
        const size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
        uint32_t v = 0;
        // Packs the group into 24 bits, filling positions past the end with zero.
        for (size_t k = 0; k < 3; ++k) v = v << 8 | (k < n ? uint8_t(bytes[i + k]) : 0);
        // n input bytes carry data in n+1 six-bit digits. The rest of the 4 become '='.
        for (size_t k = 0; k < 4; ++k) out += k <= n ? kDigits[(v >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

// A 2x2 composition showing one image asset over its whole area.
std::string imageDocument(const std::string& folder, const std::string& file, int embedded)
{
    // One 2x2 asset "im" whose folder goes into "u", file name into "p" and embedded flag into
    // "e". A single image layer (ty 2) shows it at full opacity, no offset, 100% scale and no
    // rotation, so it covers the whole composition and the top-left pixel carries its colour.
    return R"({"v":"5.7.0","w":2,"h":2,"ip":0,"op":10,"fr":10,"assets":[{"id":"im","w":2,"h":2,"u":")" + folder +
           R"(","p":")" + file + R"(","e":)" + std::to_string(embedded) +
           R"(}],"layers":[{"ddd":0,"ind":1,"ty":2,"refId":"im","ks":{"o":{"a":0,"k":100},"p":{"a":0,"k":[0,0]},"a":{"a":0,"k":[0,0]},"s":{"a":0,"k":[100,100]},"r":{"a":0,"k":0}},"ip":0,"op":10,"st":0}]})";
}

// The top-left pixel of the first frame, 0 when the bytes do not load.
uint32_t firstPixel(const std::string& bytes)
{
    // Null outputs: only the pixel matters here.
    void* handle = moduleApi()->loadData(bytes.data(), uint32_t(bytes.size()), nullptr, nullptr, nullptr, nullptr);
    if (!handle) return 0;
    // Zeroed so that a render that returns early still leaves 0.
    uint32_t pixels[4] = {};
    // Frame 0 into a 2x2 buffer with 8-byte rows, two 4-byte pixels each.
    moduleApi()->render(handle, 0, pixels, 2, 2, 8);
    moduleApi()->destroy(handle);
    // Pixels are read as 0xAARRGGBB. Opaque red is 0xFFFF0000 and opaque blue is 0xFF0000FF.
    return pixels[0];
}

TEST(DotLottieInput, ImageAssetsAreReadFromTheArchive)
{
    // Archive files are red and data URIs blue, so the colour shows which source an asset was read
    // from.
    const std::string png = solidPng(255, 0, 0);
    const std::string blueUri = "data:image/png;base64," + base64(solidPng(0, 0, 255));
    // v1 places documents under animations/ and images under images/. v2, marked by "version":"2",
    // uses a/ and i/ as the cases show.
    const std::string v1 = R"({"animations":[{"id":"a"}]})";
    const std::string v2 = R"({"version":"2","animations":[{"id":"a"}]})";
    struct Case {
        const char* what;
        Entries entries;
        uint32_t pixel;
    } cases[] = {
        {"rooted images folder",
         {{"manifest.json", v1}, {"animations/a.json", imageDocument("/images/", "x.png", 0)}, {"images/x.png", png}},
         0xFFFF0000},
        {"second layout",
         {{"manifest.json", v2}, {"a/a.json", imageDocument("i/", "x.png", 0)}, {"i/x.png", png}},
         0xFFFF0000},
        {"no folder, marked embedded",
         {{"manifest.json", v1}, {"animations/a.json", imageDocument("", "x.png", 1)}, {"images/x.png", png}},
         0xFFFF0000},
        {"image stored before the animation",
         {{"manifest.json", v1}, {"images/x.png", png}, {"animations/a.json", imageDocument("", "x.png", 0)}},
         0xFFFF0000},
        {"folder next to the document",
         {{"pack/", ""}, {"pack/a.json", imageDocument("images/", "x.png", 0)}, {"pack/images/x.png", png}},
         0xFFFF0000},
        {"data URI", {{"manifest.json", v1}, {"animations/a.json", imageDocument("", blueUri, 1)}}, 0xFF0000FF},
        {"missing image file",
         {{"manifest.json", v1}, {"animations/a.json", imageDocument("images/", "gone.png", 0)}},
         0},
        {"image file that is not an image",
         {{"manifest.json", v1},
          {"animations/a.json", imageDocument("images/", "x.png", 0)},
          {"images/x.png", "not a picture"}},
         0},
    };
    for (const Case& c : cases) {
        const std::string zip = archive(c.entries);
        // Every archive must load even when its image is missing or undecodable. Only the pixel, 0
        // when nothing drew, tells the cases apart.
        EXPECT_NE(loadedWidth(zip), 0u) << c.what;
        EXPECT_EQ(firstPixel(zip), c.pixel) << c.what;
    }
    // A plain document cannot reach files at all.
    EXPECT_EQ(firstPixel(imageDocument("images/", "x.png", 0)), 0u);
}

// Declared early because the id test below builds a sticker before the definition. A keep of npos
// returns the whole stream.
std::string gzip(const std::string& text, size_t keep = std::string::npos);

// A 2x2 WebP of one colour (straight alpha), lossless or lossy.
std::string solidWebp(uint8_t r, uint8_t g, uint8_t b, uint8_t a, bool lossless)
{
    // 2x2 pixels of straight (not premultiplied) RGBA, 8 bytes per row.
    uint8_t rgba[16];
    for (int i = 0; i < 16; i += 4) {
        rgba[i] = r;
        rgba[i + 1] = g;
        rgba[i + 2] = b;
        rgba[i + 3] = a;
    }
    uint8_t* out = nullptr;
    // libwebp allocates the output and returns its size, or 0 when encoding fails. The lossy path
    // uses the top quality of 100.
    const size_t size =
        lossless ? WebPEncodeLosslessRGBA(rgba, 2, 2, 8, &out) : WebPEncodeRGBA(rgba, 2, 2, 8, 100, &out);
    std::string bytes(reinterpret_cast<char*>(out), size);
    // The bytes were copied into the string, so libwebp's buffer is released here.
    WebPFree(out);
    return bytes;
}

TEST(DotLottieInput, WebpImagesDecodeFromDataUrisAndArchiveEntries)
{
    const std::string manifest = R"({"animations":[{"id":"a"}]})";
    // Translucent is red at alpha 128. Premultiplied, its red becomes 255*128/255 = 128, which is
    // why the expected pixel is 0x80800000.
    const std::string opaque = solidWebp(0, 0, 255, 255, true), translucent = solidWebp(255, 0, 0, 128, true);
    struct Case {
        const char* what;
        std::string bytes;
        uint32_t pixel;
    } cases[] = {
        {"lossless data URI", imageDocument("", "data:image/webp;base64," + base64(opaque), 1), 0xFF0000FF},
        {"translucent data URI, premultiplied", imageDocument("", "data:image/webp;base64," + base64(translucent), 1),
         0x80800000},
        {"archive entry",
         archive({{"manifest.json", manifest},
                  {"animations/a.json", imageDocument("images/", "x.webp", 0)},
                  {"images/x.webp", opaque}}),
         0xFF0000FF},
        {"truncated data URI",
         imageDocument("", "data:image/webp;base64," + base64(opaque.substr(0, opaque.size() - 6)), 1), 0},
    };
    // The truncated URI loses the last 6 bytes of the WebP and must draw nothing.
    for (const Case& c : cases) EXPECT_EQ(firstPixel(c.bytes), c.pixel) << c.what;

    // Lossy coding may shift a colour by a step or two.
    const uint32_t lossy =
        firstPixel(imageDocument("", "data:image/webp;base64," + base64(solidWebp(0, 255, 0, 255, false)), 1));
    // Alpha stays fully opaque even under lossy coding.
    EXPECT_EQ(lossy >> 24, 0xFFu);
    // Green may drop to 0xF0 and red may rise to 0x10. Blue is not checked.
    EXPECT_GE((lossy >> 8) & 0xFF, 0xF0u);
    EXPECT_LE((lossy >> 16) & 0xFF, 0x10u);
}

// The width of the animation loadAnimation gives for an id, 0 for none.
uint32_t widthOfAnimation(const std::string& bytes, const char* id)
{
    // Like loadedWidth, but the animation is picked by id through loadAnimation.
    uint32_t width = 0;
    void* handle =
        moduleApi()->loadAnimation(bytes.data(), uint32_t(bytes.size()), id, &width, nullptr, nullptr, nullptr);
    moduleApi()->destroy(handle);
    return handle ? width : 0;
}

TEST(DotLottieInput, EachAnimationOfAnArchiveLoadsByItsId)
{
    // Active id "1" makes the 11-wide animation the default, so a null or empty id yields 11
    // rather than the first listed.
    const std::string v1 =
        archive({{"manifest.json", R"({"animations":[{"id":"0"},{"id":"1"},{"id":"2"}],"activeAnimationId":"1"})"},
                 {"animations/0.json", document(10)},
                 {"animations/1.json", document(11)},
                 {"animations/2.json", document(12)}});
    // In the second layout each document sits at a/<id>.json, so an id with a space maps to a file
    // name with one.
    const std::string v2 =
        archive({{"manifest.json", R"({"version":"2","animations":[{"id":"Main Scene"},{"id":"b"}]})"},
                 {"a/Main Scene.json", document(20)},
                 {"a/b.json", document(21)}});
    // Without a manifest, ids are the entry names without folder or extension. "second" still
    // finds second.JSON despite its upper-case extension.
    const std::string bare = archive({{"x/", ""}, {"x/first.json", document(30)}, {"x/second.JSON", document(31)}});
    const std::string plain = document(40);
    // bytes is a reference: v1, v2, bare and plain outlive the case array.
    struct Case {
        const char* what;
        const std::string& bytes;
        const char* id;
        uint32_t width;
    } cases[] = {
        {"first", v1, "0", 10},
        {"second", v1, "1", 11},
        {"third", v1, "2", 12},
        {"default by null", v1, nullptr, 11},
        {"default by empty id", v1, "", 11},
        {"unknown id", v1, "3", 0},
        {"id of a path", v1, "animations/0", 0},
        {"second layout, id with a space", v2, "Main Scene", 20},
        {"second layout", v2, "b", 21},
        {"second layout default", v2, nullptr, 20},
        {"no manifest: the entry's name", bare, "second", 31},
        {"no manifest: the default", bare, nullptr, 30},
        {"plain document, default", plain, nullptr, 40},
        {"plain document, any id", plain, "0", 0},
        {"sticker, any id", gzip(plain), "0", 0},
    };
    // The id must match exactly. "animations/0" is a path, not an id, and gives 0.
    for (const Case& c : cases) EXPECT_EQ(widthOfAnimation(c.bytes, c.id), c.width) << c.what;
    // A null buffer is refused even with a nonzero length.
    EXPECT_EQ(moduleApi()->loadAnimation(nullptr, 10, "0", nullptr, nullptr, nullptr, nullptr), nullptr);
    // A zero length is refused even with a valid pointer.
    EXPECT_EQ(moduleApi()->loadAnimation(v1.data(), 0, "0", nullptr, nullptr, nullptr, nullptr), nullptr);
}

std::string gzip(const std::string& text, size_t keep)
{
    // Zero-initialised so zalloc, zfree and opaque are null and zlib uses its own allocator.
    z_stream z{};
    // Window bits of 15 + 16 ask zlib for a gzip wrapper (header and CRC trailer) instead of a
    // zlib one, at level 9 with the default memory level 8.
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound gives an upper bound on the output, so one Z_FINISH call fits everything and
    // must end the stream.
    std::string out(deflateBound(&z, uLong(text.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = uInt(text.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    // Trims the buffer from the bound down to what was written.
    out.resize(z.total_out);
    deflateEnd(&z);
    // Cutting the stream short gives the truncated and damaged inputs used in the tests.
    return out.substr(0, keep);
}

TEST(DotLottieInput, GzipCompressedAndByteOrderMarkedDocumentsLoad)
{
    const std::string bom = "\xEF\xBB\xBF";
    // A gzip stream of a 512-wide document, unwrapped by the module before parsing.
    const std::string sticker = gzip(document(512));
    struct Case {
        const char* what;
        std::string bytes;
        uint32_t width;
    } cases[] = {
        {"sticker", sticker, 512},
        {"sticker with a byte order mark", gzip(bom + document(31)), 31},
        {"byte order mark", bom + document(41), 41},
        {"truncated sticker", sticker.substr(0, sticker.size() - 12), 0},
        {"cut inside the header", sticker.substr(0, 5), 0},
        {"damaged sticker", sticker.substr(0, 20) + std::string(20, 'x') + sticker.substr(40), 0},
        {"gzip of nothing", gzip(""), 0},
        {"gzip of a gzip", gzip(sticker), 0},
        {"half a byte order mark", "\xEF\xBB" + document(41), 0},
    };
    // The failures: cutting 12 bytes reaches past the 8-byte gzip trailer into the compressed
    // data; 5 bytes end inside the 10-byte header; overwriting bytes 20 to 39 damages the data;
    // gzip of nothing has no document; gzip of a gzip is unwrapped only once; the first two bytes
    // of a byte order mark alone are not skipped.
    for (const Case& c : cases) EXPECT_EQ(loadedWidth(c.bytes), c.width) << c.what;

    // load takes text: a byte order mark is skipped there too.
    const std::string text = bom + document(41);
    uint32_t width = 0;
    // load takes a NUL-terminated string instead of a pointer and a length.
    void* handle = moduleApi()->load(text.c_str(), &width, nullptr, nullptr, nullptr);
    EXPECT_NE(handle, nullptr);
    EXPECT_EQ(width, 41u);
    moduleApi()->destroy(handle);
}

} // namespace
} // namespace brix
