/*
 * Tests isZipSignature and readArchiveEntry on archives built by makeZip. entryText wraps the
 * reader and checks its output contract: an empty buffer comes with a length of 0, and otherwise
 * the buffer is one byte longer than the length and ends in a NUL. The tests cover entry indexing,
 * truncated and corrupted archives, empty entries, and the unpacked-size limit.
 */
#include "parser/archive_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/zip_builder.h"

namespace brix {
namespace {

using testing::makeZip;

std::string entryText(const std::vector<uint8_t>& zip, uint64_t index, size_t maxSize = kMaxArchiveEntrySize)
{
    // The length is seeded with a non-zero value, so the test sees that the reader also writes it
    // on failure.
    size_t length = 99;
    ByteBuffer b = readArchiveEntry(zip.data(), zip.size(), index, maxSize, &length);
    if (b.empty()) {
        EXPECT_EQ(length, 0u);
        return "<none>";
    }
    EXPECT_EQ(b.size(), length + 1);
    EXPECT_EQ(b.data()[length], '\0');
    return std::string(b.chars(), length);
}

TEST(ArchiveReader, SignatureNeedsFourBytes)
{
    // This is the four-byte ZIP local file header signature.
    const uint8_t zip[] = {'P', 'K', 3, 4};
    EXPECT_TRUE(isZipSignature(zip, 4));
    EXPECT_FALSE(isZipSignature(zip, 3));
    EXPECT_FALSE(isZipSignature(nullptr, 4));
    const uint8_t other[] = {'P', 'K', 5, 6};
    EXPECT_FALSE(isZipSignature(other, 4));
}

TEST(ArchiveReader, ReadsTheRequestedEntryUnpackedAndTerminated)
{
    const std::string doc = R"({"v":"5","layers":[]})";
    const auto zip = makeZip({{"manifest.json", "{}"}, {"a/anim.json", doc}});
    ASSERT_FALSE(zip.empty());
    // Entries are numbered from 0 in archive order, and an index past the last entry gives
    // nothing.
    EXPECT_EQ(entryText(zip, 1), doc);
    EXPECT_EQ(entryText(zip, 0), "{}");
    EXPECT_EQ(entryText(zip, 2), "<none>");
}

TEST(ArchiveReader, BrokenOrUnsuitableArchivesGiveNothing)
{
    const std::string big(300000, 'x'); // several read chunks
    const auto good = makeZip({{"m", "{}"}, {"d", big}});
    ASSERT_EQ(entryText(good, 1), big);

    // Dropping the second half of the archive loses the end of the archive.
    std::vector<uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
    EXPECT_EQ(entryText(truncated, 1), "<none>");

    // Flip bytes in the middle of the compressed data: inflating or the
    // checksum fails.
    std::vector<uint8_t> corrupt = good;
    for (size_t i = 60; i < 90 && i < corrupt.size(); ++i) corrupt[i] ^= 0x5a;
    EXPECT_EQ(entryText(corrupt, 1), "<none>");

    // A single-entry archive has no index 1.
    EXPECT_EQ(entryText(makeZip({{"only", "{}"}}), 1), "<none>");
    // An entry with no bytes is reported the same way as a failure.
    EXPECT_EQ(entryText(makeZip({{"m", "{}"}, {"empty", ""}}), 1), "<none>");

    const std::vector<uint8_t> notZip = {'P', 'K', 3, 4, '{', '}', 0, 0};
    EXPECT_EQ(entryText(notZip, 1), "<none>");
}

TEST(ArchiveReader, StopsUnpackingPastTheLimitWhateverTheArchiveDeclares)
{
    // Highly compressible: a small archive that unpacks beyond the limit.
    const std::string zeros(3u << 20, '0');
    const auto zip = makeZip({{"m", "{}"}, {"bomb", zeros}});
    // The archive is less than a hundredth of its unpacked size, so its packed size alone cannot
    // reveal the problem.
    ASSERT_LT(zip.size(), zeros.size() / 100);
    // A 1 MiB limit against 3 MiB of unpacked data fails.
    EXPECT_EQ(entryText(zip, 1, 1u << 20), "<none>");
    // A limit equal to the exact unpacked size is accepted.
    EXPECT_EQ(entryText(zip, 1, zeros.size()).size(), zeros.size());
}

} // namespace
} // namespace brix
