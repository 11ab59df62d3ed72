#include "parser/base64.h"

namespace brix {

namespace {

constexpr uint32_t sextetOf(char c)
{
    if (c >= 'A' && c <= 'Z') return uint32_t(c - 'A');
    if (c >= 'a' && c <= 'z') return uint32_t(c - 'a' + 26);
    if (c >= '0' && c <= '9') return uint32_t(c - '0' + 52);
    switch (c) {
    case '+':
    case '-':
    case '.': return 62;
    case '/':
    case '_':
    case ',': return 63;
    default: return 0;
    }
}

// The value of every byte, looked up instead of compared: embedded images
// run to megabytes of text.
struct SextetTable {
    uint8_t value[256] = {};
    constexpr SextetTable()
    {
        for (int i = 0; i < 256; ++i) value[i] = uint8_t(sextetOf(char(i)));
    }
};

constexpr SextetTable kSextets;

inline uint32_t sextet(char c) { return kSextets.value[uint8_t(c)]; }

} // namespace

ByteBuffer decodeBase64(const char* text, size_t n)
{
    ByteBuffer out;
    if (n == 0 || !text) return out;

    // Whole groups of four characters; a shorter or "="-padded last group is
    // decoded separately.
    const bool allWhole = n % 4 == 0 && text[n - 1] != '=';
    const size_t whole = allWhole ? n : (n + 3) / 4 * 4 - 4;
    const size_t tail = n - whole;
    size_t size = whole / 4 * 3;
    if (tail > 0) size += (tail >= 3 && text[whole + 2] != '=') ? 2 : 1;
    if (!out.allocate(size)) return out;

    uint8_t* dst = out.data();
    for (size_t i = 0; i < whole; i += 4) {
        const uint32_t v =
            sextet(text[i]) << 18 | sextet(text[i + 1]) << 12 | sextet(text[i + 2]) << 6 | sextet(text[i + 3]);
        *dst++ = uint8_t(v >> 16);
        *dst++ = uint8_t(v >> 8);
        *dst++ = uint8_t(v);
    }
    if (tail > 0) {
        // A last group of one character has no second one to read.
        const uint32_t a = sextet(text[whole]);
        const uint32_t b = tail >= 2 ? sextet(text[whole + 1]) : 0;
        uint32_t v = a << 18 | b << 12;
        *dst++ = uint8_t(v >> 16);
        if (tail >= 3 && text[whole + 2] != '=') {
            v |= sextet(text[whole + 2]) << 6;
            *dst++ = uint8_t(v >> 8);
        }
    }
    return out;
}

} // namespace brix
