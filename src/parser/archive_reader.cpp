#include "parser/archive_reader.h"

#include <cstring>

#include <zip.h>

namespace brix {

bool isZipSignature(const uint8_t* bytes, size_t length)
{
    return bytes && length >= 4 && bytes[0] == 'P' && bytes[1] == 'K' && bytes[2] == 3 && bytes[3] == 4;
}

namespace {

uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool hasSignature(const uint8_t* bytes, size_t length, size_t at, uint8_t third, uint8_t fourth)
{
    return at <= length && length - at >= 4 && bytes[at] == 'P' && bytes[at + 1] == 'K' && bytes[at + 2] == third &&
           bytes[at + 3] == fourth;
}

// The position of the end-of-central-directory record: the last one within
// the largest comment's reach of the end. Returns length when there is none.
size_t findEndRecord(const uint8_t* bytes, size_t length)
{
    constexpr size_t kRecord = 22;
    if (length < kRecord) return length;
    const size_t lowest = length - kRecord > 0xFFFF ? length - kRecord - 0xFFFF : 0;
    for (size_t at = length - kRecord + 1; at-- > lowest;)
        if (hasSignature(bytes, length, at, 5, 6)) return at;
    return length;
}

// Where the central directory really starts when the end record's offset
// misses it but the directory sits right before the record (archives whose
// maker miscounted, or whose bytes were shifted after writing). Returns 0
// when no repair applies.
uint32_t repairedDirectoryOffset(const uint8_t* bytes, size_t length)
{
    const size_t end = findEndRecord(bytes, length);
    if (end == length) return 0;
    const uint32_t size = le32(bytes + end + 12);
    const uint32_t offset = le32(bytes + end + 16);
    if (hasSignature(bytes, length, offset, 1, 2) || size > end) return 0;
    const size_t start = end - size;
    if (start == offset || !hasSignature(bytes, length, start, 1, 2)) return 0;
    return uint32_t(start);
}

// Reads an open entry in chunks into out (plus one spare byte); false when
// reading fails or the entry grows beyond maxSize.
bool readAll(zip_file_t* file, size_t maxSize, ByteBuffer& out, size_t* length)
{
    constexpr size_t kChunk = 64 * 1024;
    size_t& used = *length;
    for (;;) {
        if (out.size() - used < kChunk + 1) {
            // Grow geometrically, but never past what the limit can need.
            size_t want = out.size() ? out.size() * 2 : 4 * kChunk;
            const size_t cap = maxSize + kChunk + 1;
            if (want > cap) want = cap;
            if (want <= out.size() || !out.resize(want)) return false;
        }
        const zip_int64_t got = zip_fread(file, out.data() + used, kChunk);
        if (got < 0) return false;
        if (got == 0) break;
        used += static_cast<size_t>(got);
        if (used > maxSize) return false;
    }
    return true;
}

} // namespace

ZipArchive::~ZipArchive()
{
    if (mArchive) zip_discard(mArchive); // read-only: nothing to write back; frees the source
}

bool ZipArchive::openBytes(const uint8_t* bytes, size_t length)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes, length, 0, &error);
    if (!source) {
        zip_error_fini(&error);
        return false;
    }
    mArchive = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (!mArchive) zip_source_free(source); // not taken over when opening fails
    return mArchive != nullptr;
}

bool ZipArchive::open(const uint8_t* bytes, size_t length)
{
    if (mArchive || !bytes || length == 0) return false;
    if (openBytes(bytes, length)) return true;
    const uint32_t offset = repairedDirectoryOffset(bytes, length);
    if (offset == 0 || !mRepaired.allocate(length)) return false;
    std::memcpy(mRepaired.data(), bytes, length);
    uint8_t* field = mRepaired.data() + findEndRecord(bytes, length) + 16;
    for (int i = 0; i < 4; ++i) field[i] = uint8_t(offset >> (8 * i));
    if (openBytes(mRepaired.data(), length)) return true;
    mRepaired.allocate(0);
    return false;
}

uint64_t ZipArchive::entryCount() const
{
    if (!mArchive) return 0;
    const zip_int64_t n = zip_get_num_entries(mArchive, 0);
    return n > 0 ? uint64_t(n) : 0;
}

const char* ZipArchive::entryName(uint64_t index) const
{
    const char* name = mArchive ? zip_get_name(mArchive, index, 0) : nullptr;
    return name ? name : "";
}

int64_t ZipArchive::find(const char* name) const
{
    if (!mArchive || !name || !name[0]) return kNoEntry;
    const zip_int64_t index = zip_name_locate(mArchive, name, 0);
    return index >= 0 ? int64_t(index) : kNoEntry;
}

bool ZipArchive::isIgnorable(uint64_t index) const
{
    const char* name = entryName(index);
    const size_t n = std::strlen(name);
    return n == 0 || name[n - 1] == '/' || std::strncmp(name, "__MACOSX/", 9) == 0;
}

ByteBuffer ZipArchive::read(uint64_t index, size_t maxSize, size_t* length, size_t* unpacked) const
{
    ByteBuffer out;
    *length = 0;
    if (unpacked) *unpacked = 0;
    if (!mArchive) return out;
    size_t used = 0;
    bool ok = false;
    if (zip_file_t* file = zip_fopen_index(mArchive, index, 0)) {
        ok = readAll(file, maxSize, out, &used);
        zip_fclose(file);
    }
    if (unpacked) *unpacked = used;
    if (!ok || used == 0 || !out.resize(used + 1)) return ByteBuffer();
    out.data()[used] = '\0';
    *length = used;
    return out;
}

ByteBuffer readArchiveEntry(const uint8_t* bytes, size_t length, uint64_t index, size_t maxSize, size_t* entryLength)
{
    *entryLength = 0;
    ZipArchive archive;
    if (!archive.open(bytes, length)) return ByteBuffer();
    return archive.read(index, maxSize, entryLength);
}

} // namespace brix
