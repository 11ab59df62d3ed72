// dotLottie (ZIP) input through the public table: archives are only
// reachable through loadData, and broken ones fail cleanly.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "brix.h"
#include "module/module.h"
#include "support/module_table.h"
#include "support/zip_builder.h"

namespace brix {
namespace {

using brix::testing::moduleApi;

// A minimal document: 64x32, frames 0 to 24 at 24 fps, and no layers.
const char kDocument[] = "{\"v\":\"5.7.0\",\"w\":64,\"h\":32,\"ip\":0,\"op\":24,\"fr\":24,\"layers\":[]}";
// The manifest names one animation, "a", which the archives store as animations/a.json.
const char kManifest[] = "{\"version\":\"1\",\"animations\":[{\"id\":\"a\"}]}";

// A ZIP archive of (name, contents) entries, deflated.
std::vector<unsigned char> makeArchive(const testing::ZipEntries& entries)
{
    const std::vector<uint8_t> bytes = testing::makeZip(entries, testing::ZipMethod::Deflated);
    // A failed build shows up as an empty vector. EXPECT is used here because gtest's ASSERT
    // cannot return from a function returning a value.
    EXPECT_FALSE(bytes.empty());
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

void* loadData(const std::vector<unsigned char>& bytes, uint32_t* width = nullptr, uint32_t* height = nullptr,
               uint32_t* frames = nullptr)
{
    // The size is narrowed to uint32_t for the module call, and the last argument is passed as
    // null.
    return moduleApi()->loadData(bytes.data(), uint32_t(bytes.size()), width, height, frames, nullptr);
}

TEST(ArchiveInput, TheSecondEntryLoadsThroughLoadData)
{
    const std::vector<unsigned char> archive =
        makeArchive({{"manifest.json", kManifest}, {"animations/a.json", kDocument}});
    // More than 30 bytes means at least one 30-byte local file header plus some content was
    // written.
    ASSERT_GT(archive.size(), 30u);
    uint32_t width = 0, height = 0, frames = 0;
    void* handle = loadData(archive, &width, &height, &frames);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(width, 64u);
    EXPECT_EQ(height, 32u);
    // ip 0 and op 24 give 25 frames, so both ends of the range count.
    EXPECT_EQ(frames, 25u);
    std::vector<uint32_t> pixels(16, 0xFFFFFFFF);
    // Renders frame 3 into a 4x4 buffer whose rows are 16 bytes apart.
    moduleApi()->render(handle, 3, pixels.data(), 4, 4, 16);
    // The layer list is empty, so the pixel ends up 0 even though the buffer started as
    // 0xFFFFFFFF.
    EXPECT_EQ(pixels[0], 0u);
    moduleApi()->destroy(handle);
}

TEST(ArchiveInput, LoadStopsAtTheArchivesFirstNulAndFails)
{
    std::vector<unsigned char> archive = makeArchive({{"manifest.json", kManifest}, {"animations/a.json", kDocument}});
    // The trailing 0 makes the bytes a C string. load reads only up to the first NUL, and the ZIP
    // header fields contain zero bytes, so it never sees a whole archive.
    archive.push_back(0);
    uint32_t width = 7;
    EXPECT_EQ(moduleApi()->load(reinterpret_cast<const char*>(archive.data()), &width, nullptr, nullptr, nullptr),
              nullptr);
    // A failed load leaves the width output untouched.
    EXPECT_EQ(width, 7u);
}

TEST(ArchiveInput, BrokenArchivesFailCleanly)
{
    const std::vector<unsigned char> good =
        makeArchive({{"manifest.json", kManifest}, {"animations/a.json", kDocument}});
    std::vector<std::pair<const char*, std::vector<unsigned char>>> cases;
    cases.emplace_back("only entry is not a document", makeArchive({{"animations/a.json", "hello"}}));
    cases.emplace_back("no entry is a document", makeArchive({{"a.json", "[]"}, {"b.txt", "hello"}}));
    cases.emplace_back("the documents are empty", makeArchive({{"a.json", ""}, {"b.json", ""}}));
    // Only the four-byte local header signature, with nothing after it.
    cases.emplace_back("just the signature", std::vector<unsigned char>{'P', 'K', 3, 4});
    // The cuts are at half the archive, 10 bytes short of the end, and 40 bytes, which ends inside
    // the first entry's 30-byte header plus its 13-byte name.
    for (size_t cut : {good.size() / 2, good.size() - 10, size_t(40)})
        cases.emplace_back("truncated", std::vector<unsigned char>(good.begin(), good.begin() + long(cut)));
    // Damage the compressed bytes of the document entry.
    std::vector<unsigned char> corrupt = good;
    size_t second = 0;
    // Scans from offset 4, past the first entry's signature, for the next PK\3\4, which starts the
    // document entry. The bound keeps a full 30-byte header within the buffer.
    for (size_t i = 4, seen = 0; i + 30 <= corrupt.size() && !second; ++i)
        if (corrupt[i] == 'P' && corrupt[i + 1] == 'K' && corrupt[i + 2] == 3 && corrupt[i + 3] == 4 && ++seen == 1)
            second = i;
    ASSERT_NE(second, 0u);
    auto le16 = [&](size_t at) { return size_t(corrupt[at]) | size_t(corrupt[at + 1]) << 8; };
    // The local header has 30 fixed bytes followed by the file name and extra field, whose lengths
    // are little-endian 16-bit values at offsets 26 and 28. Their sum locates the compressed data.
    const size_t data = second + 30 + le16(second + 26) + le16(second + 28);
    // Flips bits in the first 12 compressed bytes, stopping at the end of the buffer.
    for (size_t i = data; i < data + 12 && i < corrupt.size(); ++i) corrupt[i] ^= 0xA5;
    cases.emplace_back("corrupt data", corrupt);
    // A central directory claiming more than the file holds.
    std::vector<unsigned char> lying = good;
    // PK\5\6 marks the end of central directory record, and byte 12 is the low byte of the
    // directory size.
    for (size_t i = 0; i + 22 <= lying.size(); ++i)
        if (lying[i] == 'P' && lying[i + 1] == 'K' && lying[i + 2] == 5 && lying[i + 3] == 6) lying[i + 12] = 0xFF;
    cases.emplace_back("end record with a wrong directory size", lying);

    for (const auto& [what, bytes] : cases) {
        uint32_t width = 0xABCD;
        void* handle = loadData(bytes, &width);
        EXPECT_EQ(handle, nullptr) << what;
        // Every failure must leave the width output as it was.
        EXPECT_EQ(width, 0xABCDu) << what;
        // destroy is called on every result, including the null handles.
        moduleApi()->destroy(handle);
    }
}

} // namespace
} // namespace brix
