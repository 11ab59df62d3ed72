#include "parser/archive_reader.h"

#include <zip.h>

namespace brix {

bool isZipSignature(const uint8_t* bytes, size_t length)
{
    return bytes && length >= 4 && bytes[0] == 'P' && bytes[1] == 'K' && bytes[2] == 3 && bytes[3] == 4;
}

namespace {

// Reads an open entry in chunks into out (plus one spare byte); false when
// reading fails or the entry grows beyond maxSize.
bool readAll(zip_file_t* file, size_t maxSize, ByteBuffer& out, size_t* length)
{
    constexpr size_t kChunk = 64 * 1024;
    size_t used = 0;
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
    *length = used;
    return true;
}

} // namespace

ByteBuffer readArchiveEntry(const uint8_t* bytes, size_t length, uint64_t index, size_t maxSize,
                            size_t* entryLength)
{
    ByteBuffer out;
    *entryLength = 0;
    if (!bytes || length == 0) return out;

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes, length, 0, &error);
    if (!source) {
        zip_error_fini(&error);
        return out;
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (!archive) {
        zip_source_free(source); // not taken over when opening fails
        return out;
    }

    size_t used = 0;
    bool ok = false;
    if (zip_file_t* file = zip_fopen_index(archive, index, 0)) {
        ok = readAll(file, maxSize, out, &used);
        zip_fclose(file);
    }
    zip_discard(archive); // read-only: nothing to write back; frees the source

    if (!ok || used == 0 || !out.resize(used + 1)) return ByteBuffer();
    out.data()[used] = '\0';
    *entryLength = used;
    return out;
}

} // namespace brix
