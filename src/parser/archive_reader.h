// Reading the entries of a ZIP archive held in memory (dotLottie).
#pragma once

#include <cstddef>
#include <cstdint>

#include "parser/byte_buffer.h"

struct zip;

namespace brix {

// Unpacked entries larger than this are not read: the sizes an archive
// declares are written by whoever made it, so the output is bounded instead.
constexpr size_t kMaxArchiveEntrySize = size_t(128) << 20;

// Whether the bytes begin with a ZIP local file header signature.
bool isZipSignature(const uint8_t* bytes, size_t length);

// An archive opened for reading over bytes the caller keeps alive. Archives
// whose end record places the central directory wrongly, but which hold an
// intact directory right before that record, are read through a repaired
// copy of the bytes.
class ZipArchive {
public:
    static constexpr int64_t kNoEntry = -1;

    ZipArchive() = default;
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // False when the bytes are not a readable archive.
    bool open(const uint8_t* bytes, size_t length);
    bool isOpen() const { return mArchive != nullptr; }
    // Whether opening needed the repaired copy.
    bool wasRepaired() const { return !mRepaired.empty(); }

    uint64_t entryCount() const;
    // The entry's name as stored (folders end with "/"); "" when out of range.
    const char* entryName(uint64_t index) const;
    // The index of the entry with exactly this name, or kNoEntry.
    int64_t find(const char* name) const;
    // Folder entries and the resource forks macOS adds under "__MACOSX/".
    bool isIgnorable(uint64_t index) const;

    // The unpacked bytes of an entry in a buffer one byte longer than the
    // entry that ends with a NUL; its own length goes to length. Empty when
    // the entry does not exist, is empty, cannot be read or unpacks to more
    // than maxSize bytes. When unpacked is given it receives how many bytes
    // were unpacked, whether or not reading succeeded.
    ByteBuffer read(uint64_t index, size_t maxSize, size_t* length, size_t* unpacked = nullptr) const;

private:
    bool openBytes(const uint8_t* bytes, size_t length);

    zip* mArchive = nullptr;
    ByteBuffer mRepaired;
};

// The entry at the given index of an archive, read as ZipArchive::read does.
ByteBuffer readArchiveEntry(const uint8_t* bytes, size_t length, uint64_t index, size_t maxSize, size_t* entryLength);

} // namespace brix
