// Unpacking of gzip-compressed documents (Telegram stickers, .tgs).
#pragma once

#include <cstddef>
#include <cstdint>

#include "parser/byte_buffer.h"

namespace brix {

// Whether the bytes begin with the gzip magic bytes 1f 8b.
bool isGzipSignature(const uint8_t* bytes, size_t length);

// The unpacked bytes of the first gzip member in a buffer one byte longer
// than the content that ends with a NUL; the content's length goes to length.
// Empty when the data is damaged, truncated, empty or unpacks to more than
// maxSize bytes (the size a gzip trailer states is not trusted); length is
// then above maxSize when the bound stopped it, else 0.
ByteBuffer inflateGzip(const uint8_t* bytes, size_t length, size_t maxSize, size_t* unpackedLength);

} // namespace brix
