/*
 * Checks for the gzip signature and inflates one gzip member into a buffer that grows in 256 KiB
 * steps. Output is capped at maxSize bytes, and the result carries a trailing NUL.
 */
#include "parser/gzip_reader.h"

#include <climits>

#include <zlib.h>

namespace brix {

bool isGzipSignature(const uint8_t* bytes, size_t length)
{
    return bytes && length >= 2 && bytes[0] == 0x1f && bytes[1] == 0x8b;
}

ByteBuffer inflateGzip(const uint8_t* bytes, size_t length, size_t maxSize, size_t* unpackedLength)
{
    *unpackedLength = 0;
    // avail_in is a uInt, so the whole input must fit one zlib call.
    if (!isGzipSignature(bytes, length) || length > UINT_MAX) return ByteBuffer();

    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return ByteBuffer(); // gzip wrapper only
    stream.next_in = const_cast<Bytef*>(bytes);
    stream.avail_in = uInt(length);

    constexpr size_t kChunk = 256 * 1024;
    ByteBuffer out;
    size_t used = 0;
    int status = Z_OK;
    while (status == Z_OK) {
        if (out.size() - used < kChunk + 1) {
            // Grow geometrically, but never past what the limit can need.
            size_t want = out.size() ? out.size() * 2 : 4 * kChunk;
            // With maxSize 1 MiB, cap is 1 MiB + 256 KiB + 1, so one chunk past the bound still
            // fits and the overrun is detected.
            const size_t cap = maxSize + kChunk + 1;
            if (want > cap) want = cap;
            if (want <= out.size() || !out.resize(want)) break;
        }
        stream.next_out = out.data() + used;
        stream.avail_out = uInt(kChunk);
        status = inflate(&stream, Z_NO_FLUSH);
        used += kChunk - stream.avail_out;
        if (used > maxSize) break;
        // No progress with input left means the stream is cut short.
        if (status == Z_BUF_ERROR || (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0)) break;
    }
    inflateEnd(&stream);
    if (used > maxSize) {
        *unpackedLength = used; // tells the bound from damage
        return ByteBuffer();
    }
    // The extra byte holds the NUL that callers can rely on.
    if (status != Z_STREAM_END || used == 0 || !out.resize(used + 1)) return ByteBuffer();
    out.data()[used] = '\0';
    *unpackedLength = used;
    return out;
}

} // namespace brix
