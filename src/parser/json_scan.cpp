#include "parser/json_scan.h"

#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include <simdjson.h>

#if defined(__SSE2__)
#  include <emmintrin.h>
#endif

#include "parser/json_reader.h"

namespace brix {

namespace {

using namespace json_record;

// Deeper texts are left to the index (which takes 4096 levels) or the
// grammar: documents nest a few dozen levels.
constexpr uint32_t kMaxScanDepth = 512;

// The powers of ten a double holds exactly.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kMaxExactPower = 22;
constexpr uint64_t kMaxExactMantissa = uint64_t(1) << 53;
// Strings are copied in blocks of this many bytes.
constexpr size_t kStringOverhang = 16;

inline bool isDigit(char c) { return uint8_t(c - '0') < 10; }

// One pass over the text, writing the record as it goes. Every step checks
// the JSON grammar; anything the pass does not take stops it.
class TextScan {
public:
    TextScan(const char* text, size_t length, uint32_t* words, char* strings)
        : mAt(text), mEnd(text + length), mFirstWord(words), mWords(words), mStrings(strings), mNextString(strings)
    {}

    bool run();
    size_t wordCount() const { return size_t(mWords - mFirstWord); }
    // Words the index's tape would have taken for the same tokens: numbers
    // take two there, however many they take in the record.
    size_t tapeWords() const { return mTapeWords; }

private:
    void skipSpace()
    {
        // Documents are mostly minified: one test passes a token's start.
        while (uint8_t(*mAt) <= ' ' && (*mAt == ' ' || *mAt == '\n' || *mAt == '\r' || *mAt == '\t')) ++mAt;
    }
    void put(uint32_t word)
    {
        *mWords++ = word;
        ++mTapeWords;
    }
    bool string(uint32_t kind);
    // Ends the string copied up to `out`, whose closing quote is at `quote`.
    bool endString(uint32_t kind, const char* quote, char* out)
    {
        *out++ = '\0';
        put(kind | (uint32_t(mNextString - mStrings) << kKindBits));
        mNextString = out;
        mAt = quote + 1;
        return true;
    }
    bool number();
    bool literal();
    // A key, its colon and what precedes the value after it.
    bool key()
    {
        if (*mAt != '"' || !string(kKey)) return false;
        skipSpace();
        if (*mAt != ':') return false;
        ++mAt;
        skipSpace();
        return true;
    }

    const char* mAt;
    const char* const mEnd;
    const uint32_t* const mFirstWord;
    uint32_t* mWords;
    char* const mStrings;
    char* mNextString;
    size_t mTapeWords = 0;
};

bool TextScan::string(uint32_t kind)
{
    // Strings are copied as they stand, NUL-terminated: only those that need
    // no unescaping and no UTF-8 check are taken.
    const char* in = mAt + 1;
    char* out = mNextString;
#if defined(__SSE2__)
    // Sixteen bytes at a time while the text holds that many: each block is
    // copied whole, then the copy is cut at its first quote, backslash,
    // control or non-ASCII byte (the last two are the bytes below 0x20 when
    // taken as signed). The strings block has room for the overhang.
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i control = _mm_set1_epi8(0x20);
    while (mEnd - in >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
        const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                                          _mm_cmplt_epi8(bytes, control));
        const unsigned mask = unsigned(_mm_movemask_epi8(stop));
        if (mask == 0) {
            in += 16;
            out += 16;
            continue;
        }
        const unsigned length = unsigned(__builtin_ctz(mask));
        in += length;
        out += length;
        if (*in != '"') return false;
        return endString(kind, in, out);
    }
#endif
    for (;;) {
        const uint8_t c = uint8_t(*in);
        if (c == '"') break;
        if (c < 0x20 || c == '\\' || c >= 0x80) return false;
        *out++ = char(c);
        ++in;
    }
    return endString(kind, in, out);
}

bool TextScan::number()
{
    const char* const start = mAt;
    const char* in = start;
    const bool negative = *in == '-';
    in += negative;
    // The digits of the integer part, then of the fraction, make one
    // mantissa (exact up to 19 digits).
    const char* const digits = in;
    uint64_t mantissa = 0;
    if (*in == '0') {
        ++in;
    } else if (isDigit(*in)) {
        while (isDigit(*in)) mantissa = mantissa * 10 + uint64_t(*in++ - '0');
    } else {
        return false;
    }
    const size_t integerDigits = size_t(in - digits);
    size_t fractionDigits = 0;
    bool real = false;
    if (*in == '.') {
        real = true;
        const char* const fraction = ++in;
        while (isDigit(*in)) mantissa = mantissa * 10 + uint64_t(*in++ - '0');
        fractionDigits = size_t(in - fraction);
        if (fractionDigits == 0) return false;
    }
    int written = 0; // the exponent as written
    if ((*in | 0x20) == 'e') {
        real = true;
        ++in;
        const bool negativeExponent = *in == '-';
        if (*in == '-' || *in == '+') ++in;
        const char* const exponentDigits = in;
        while (isDigit(*in)) {
            if (in - exponentDigits == 3) return false;
            written = written * 10 + (*in++ - '0');
        }
        if (in == exponentDigits) return false;
        if (negativeExponent) written = -written;
    }
    if (!real) {
        // Up to 18 digits: a 64-bit integer either way.
        if (integerDigits > 18) return false;
        const int64_t v = negative ? -int64_t(mantissa) : int64_t(mantissa);
        const uint32_t kind = integerKind(v);
        mWords[0] = kind;
        mWords[1] = uint32_t(uint64_t(v));
        mWords[2] = uint32_t(uint64_t(v) >> 32);
        mWords += kind == kInt || kind == kUint ? 2 : 3;
    } else {
        // Numbers are converted to the nearest double, as any correct reader
        // converts them. Nearly always the mantissa and the power of ten are
        // both exact, and one division or multiplication rounds correctly;
        // the others take simdjson's own exact conversion, bounded to
        // magnitudes far from the double's limits.
        const int exponent = written - int(fractionDigits);
        const bool exactMantissa = integerDigits + fractionDigits <= 19 && mantissa <= kMaxExactMantissa;
        double d;
        if (exactMantissa && exponent >= -kMaxExactPower && exponent <= kMaxExactPower) {
            d = double(mantissa);
            d = exponent < 0 ? d / kExactPowers[-exponent] : d * kExactPowers[exponent];
            if (negative) d = -d;
        } else {
            if (integerDigits > 40 || fractionDigits > 40 || written < -250 || written > 250) return false;
            d = simdjson::internal::from_chars(start, in);
        }
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        mWords[0] = kDouble;
        mWords[1] = uint32_t(bits);
        mWords[2] = uint32_t(bits >> 32);
        mWords += 3;
    }
    mTapeWords += 2;
    mAt = in;
    return true;
}

bool TextScan::literal()
{
    // Compared byte by byte: the text may end inside the word.
    const char* in = mAt;
    if (in[0] == 't' && in[1] == 'r' && in[2] == 'u' && in[3] == 'e') {
        put(kTrue);
        mAt = in + 4;
    } else if (in[0] == 'f' && in[1] == 'a' && in[2] == 'l' && in[3] == 's' && in[4] == 'e') {
        put(kFalse);
        mAt = in + 5;
    } else if (in[0] == 'n' && in[1] == 'u' && in[2] == 'l' && in[3] == 'l') {
        put(kNull);
        mAt = in + 4;
    } else {
        return false;
    }
    return true;
}

bool TextScan::run()
{
    // Whether each open container is an object.
    bool inObject[kMaxScanDepth + 1];
    inObject[0] = false;
    uint32_t depth = 0;
    bool object = false; // inObject[depth], kept at hand
    skipSpace();
    for (;;) {
        // A value starts here.
        const char c = *mAt;
        if (c == '{' || c == '[') {
            if (depth == kMaxScanDepth) return false;
            object = c == '{';
            inObject[++depth] = object;
            put(object ? kObjectBegin : kArrayBegin);
            ++mAt;
            skipSpace();
            if (*mAt != (object ? '}' : ']')) {
                if (object && !key()) return false;
                continue;
            }
            // An empty container ends at once, below.
        } else if (c == '"') {
            if (!string(kString)) return false;
        } else if (c == '-' || isDigit(c)) {
            if (!number()) return false;
        } else if (!literal()) {
            return false;
        }
        // A value has ended: close the containers that end with it, then
        // find where the next value starts.
        for (;;) {
            skipSpace();
            if (depth == 0) return mAt == mEnd;
            const char next = *mAt;
            if (next == (object ? '}' : ']')) {
                put(object ? kObjectEnd : kArrayEnd);
                ++mAt;
                object = inObject[--depth];
                continue;
            }
            if (next != ',') return false;
            ++mAt;
            skipSpace();
            if (object && !key()) return false;
            break;
        }
    }
}

} // namespace

bool scanJsonText(const char* text, size_t length, size_t maxWords, IndexedRecord& record)
{
    // The number conversion relies on each operation rounding once, to double.
#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
    return false;
#endif
    if (length == 0 || length > JsonTokenReader::kMaxIndexedLength) return false;
    // Every token takes at most two words per byte of its text (a one-digit
    // integer), and strings with their NULs no more bytes than the text (plus
    // the overhang of copying them in blocks).
    const size_t wordBound = 2 * length + 4;
    if (wordBound > maxWords) return false;
    auto* const words = static_cast<uint32_t*>(std::malloc(wordBound * sizeof(uint32_t)));
    auto* const strings = new (std::nothrow) uint8_t[length + 1 + kStringOverhang];
    if (!words || !strings) {
        std::free(words);
        delete[] strings;
        return false;
    }
    TextScan scan(text, length, words, reinterpret_cast<char*>(strings));
    // The index refuses a record whose bound from its tape exceeds the
    // budget; so does the scan, keeping the two alike.
    if (!scan.run() || (scan.tapeWords() + 1) / 2 * 3 + 3 > maxWords) {
        std::free(words);
        delete[] strings;
        return false;
    }
    record.words = words;
    record.count = scan.wordCount();
    record.strings = reinterpret_cast<char*>(strings);
    return true;
}

} // namespace brix
