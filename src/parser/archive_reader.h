// Unpacking of a document held in a ZIP archive (dotLottie).
#pragma once

#include <cstddef>
#include <cstdint>

#include "parser/byte_buffer.h"

namespace brix {

// Unpacked entries larger than this are not read: the sizes an archive
// declares are written by whoever made it, so the output is bounded instead.
constexpr size_t kMaxArchiveEntrySize = size_t(128) << 20;

// Whether the bytes begin with a ZIP local file header signature.
bool isZipSignature(const uint8_t* bytes, size_t length);

// The decompressed bytes of the entry at the given index of the archive's
// central directory, in a buffer one byte longer than the entry that ends
// with a NUL; the entry's own length goes to entryLength. Empty when the
// archive cannot be opened, has no such entry, the entry is empty or cannot
// be read, or it unpacks to more than maxSize bytes.
ByteBuffer readArchiveEntry(const uint8_t* bytes, size_t length, uint64_t index, size_t maxSize,
                            size_t* entryLength);

} // namespace brix
