// Builds ZIP archives in memory for the archive tests.
#pragma once

#include <zip.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace brix::testing {

// An archive holding the given (name, content) entries, deflated.
inline std::vector<uint8_t> makeZip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::vector<uint8_t> bytes;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    // Taking an extra reference keeps the buffer alive after zip_close, so the written archive can
    // be read back from it.
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    for (const auto& [name, content] : entries) {
        // With freep 0 the source refers to content in place and does not take ownership of it.
        // The data must outlive zip_close, which is when it is compressed.
        zip_source_t* s = zip_source_buffer(archive, content.data(), content.size(), 0);
        zip_file_add(archive, name.c_str(), s, ZIP_FL_ENC_UTF_8);
    }
    zip_close(archive);
    // After closing, the buffer holds the finished archive. If it cannot be opened for reading, an
    // empty vector is returned.
    if (zip_source_open(buffer) == 0) {
        zip_source_seek(buffer, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(buffer);
        zip_source_seek(buffer, 0, SEEK_SET);
        bytes.resize(static_cast<size_t>(size));
        zip_source_read(buffer, bytes.data(), size);
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    zip_error_fini(&error);
    return bytes;
}

} // namespace brix::testing
