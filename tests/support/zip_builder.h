// ZIP archives built in memory for the tests, with libzip.
#pragma once

#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace brix::testing {

using ZipEntries = std::vector<std::pair<std::string, std::string>>; // (name, contents)

// Default leaves the compression to libzip; the other two set it per entry, at level 9.
enum class ZipMethod { Default, Stored, Deflated };

// An archive holding the entries in order; empty when libzip fails.
inline std::string zipArchive(const ZipEntries& entries, ZipMethod method = ZipMethod::Default)
{
    std::string bytes;
    zip_error_t error;
    zip_error_init(&error);
    // An empty buffer source for libzip to write into; zip_source_keep adds a reference so that
    // the buffer survives zip_close, which would otherwise free it, and the archive can be read
    // back.
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer) return bytes;
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    bool ok = archive != nullptr;
    for (const auto& [name, content] : entries) {
        if (!ok) break;
        // libzip reads `content` from here without copying it, at zip_close, while `entries` is
        // still alive.
        zip_source_t* s = zip_source_buffer(archive, content.data(), content.size(), 0);
        const zip_int64_t index = zip_file_add(archive, name.c_str(), s, ZIP_FL_ENC_UTF_8);
        ok = index >= 0;
        if (ok && method != ZipMethod::Default)
            ok = zip_set_file_compression(archive, zip_uint64_t(index),
                                          method == ZipMethod::Stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 9) == 0;
    }
    // zip_close writes the archive into the buffer; an earlier failure keeps ok false even when
    // closing succeeds.
    if (archive) ok = zip_close(archive) == 0 && ok;
    if (ok && zip_source_open(buffer) == 0) {
        zip_source_seek(buffer, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(buffer);
        zip_source_seek(buffer, 0, SEEK_SET);
        bytes.resize(size > 0 ? size_t(size) : 0);
        // A short read clears the bytes, so the caller gets the empty result that marks failure.
        if (zip_source_read(buffer, bytes.data(), bytes.size()) != zip_int64_t(bytes.size())) bytes.clear();
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    zip_error_fini(&error);
    return bytes;
}

// The same archive as bytes.
inline std::vector<uint8_t> makeZip(const ZipEntries& entries, ZipMethod method = ZipMethod::Default)
{
    const std::string bytes = zipArchive(entries, method);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

} // namespace brix::testing
