// Decoding of the base64 text of embedded images.
#pragma once

#include <cstddef>

#include "parser/byte_buffer.h"

namespace brix {

// Decodes n characters of base64 text, leniently: both the standard and the
// URL-safe alphabet are understood ("." and "," too), every other character
// ("=" and white space included) counts as 0, and nothing is validated. A
// final group of two characters gives one byte, of three characters two
// bytes; "=" stops a final group early. Empty when n is 0 or memory is short.
ByteBuffer decodeBase64(const char* text, size_t n);

} // namespace brix
