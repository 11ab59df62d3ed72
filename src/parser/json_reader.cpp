#include "parser/json_reader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <rapidjson/error/en.h>
#include <rapidjson/error/error.h>
#include <rapidjson/internal/strtod.h>

#include "parser/load_report.h"

namespace brix {

namespace {

// The token record is a stream of 32-bit words. The first word of a token holds
// its kind in the low four bits and, for strings and keys, the offset of the
// unescaped text in the buffer in the upper 28 bits (texts are at most 2^28
// bytes). Numbers follow as one word (32-bit forms) or two (64-bit forms and
// doubles). Structural tokens and strings take 4 bytes, numbers 8 or 12, so
// the record never exceeds four times the text it describes.
using namespace json_record;

// Reads a JSON text into the token record in one pass over its bytes.
//
// It accepts exactly what RapidJSON's reader accepts with its default flags
// (strict JSON, strings not checked as UTF-8), reports the same error codes
// at the same byte offsets, and converts numbers with the same arithmetic, so
// that a document reads to the same values and fails with the same messages.
// Walking the text here instead of through the reader's event interface keeps
// the hot paths (numbers, short keys, separators) in one tight loop. Nesting
// is kept in a heap stack, never on the C stack.
class Tokenizer {
public:
    // The record's bound is known from the text's length: taking it at once
    // (its pages are only touched as tokens arrive) spares regrowing and
    // copying the record as it fills. Without that much memory the record
    // grows step by step instead.
    Tokenizer(char* text, size_t length) : mBase(text), mLength(length)
    {
        const size_t bound = length + 3;
        mWords = static_cast<uint32_t*>(std::malloc(bound * sizeof(uint32_t)));
        if (mWords) mCapacity = bound;
    }
    ~Tokenizer()
    {
        std::free(mWords);
        std::free(mNesting);
    }
    Tokenizer(const Tokenizer&) = delete;
    Tokenizer& operator=(const Tokenizer&) = delete;

    // False when the text is not one JSON value: the record then holds the
    // tokens read before the error.
    bool run();

    rapidjson::ParseErrorCode errorCode() const { return mErrorCode; }
    size_t errorOffset() const { return mErrorOffset; }

    // Hands the record over to the caller.
    uint32_t* release(size_t& count)
    {
        uint32_t* w = mWords;
        count = mCount;
        mWords = nullptr;
        mCount = mCapacity = 0;
        return w;
    }

private:
    enum Nesting : uint8_t { kInObject, kInArray };

    static bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static char* skipSpace(char* p)
    {
        while (isSpace(*p)) ++p;
        return p;
    }

    bool fail(rapidjson::ParseErrorCode code, const char* at)
    {
        mErrorCode = code;
        mErrorOffset = size_t(at - mBase);
        return false;
    }
    // Room for one more token (at most three words).
    bool reserve()
    {
        if (mCount + 3 <= mCapacity) return true;
        size_t cap = mCapacity ? mCapacity * 2 : 1024;
        auto* w = static_cast<uint32_t*>(std::realloc(mWords, cap * sizeof(uint32_t)));
        if (!w) return false;
        mWords = w;
        mCapacity = cap;
        return true;
    }
    bool push(uint32_t kind, const char* at)
    {
        if (!reserve()) return fail(rapidjson::kParseErrorTermination, at);
        mWords[mCount++] = kind;
        return true;
    }
    bool push(uint32_t kind, uint32_t value, const char* at)
    {
        if (!reserve()) return fail(rapidjson::kParseErrorTermination, at);
        mWords[mCount++] = kind;
        mWords[mCount++] = value;
        return true;
    }
    bool push64(uint32_t kind, uint64_t value, const char* at)
    {
        if (!reserve()) return fail(rapidjson::kParseErrorTermination, at);
        mWords[mCount++] = kind;
        mWords[mCount++] = static_cast<uint32_t>(value);
        mWords[mCount++] = static_cast<uint32_t>(value >> 32);
        return true;
    }
    bool open(Nesting n, const char* at)
    {
        if (mDepth == mNestingCapacity) {
            const size_t cap = mNestingCapacity ? mNestingCapacity * 2 : 256;
            auto* grown = static_cast<uint8_t*>(std::realloc(mNesting, cap));
            if (!grown) return fail(rapidjson::kParseErrorTermination, at);
            mNesting = grown;
            mNestingCapacity = cap;
        }
        mNesting[mDepth++] = n;
        return true;
    }

    bool literal(char*& p, const char* rest, uint32_t kind);
    bool string(char*& p, uint32_t kind);
    bool number(char*& p);
    // The common short literals; false (nothing read) for any other.
    bool shortNumber(char*& p);

    char* mBase;
    size_t mLength;
    uint32_t* mWords = nullptr;
    size_t mCount = 0;
    size_t mCapacity = 0;
    uint8_t* mNesting = nullptr;
    size_t mDepth = 0;
    size_t mNestingCapacity = 0;
    rapidjson::ParseErrorCode mErrorCode = rapidjson::kParseErrorNone;
    size_t mErrorOffset = 0;
};

bool Tokenizer::run()
{
    char* p = skipSpace(mBase);
    // The root value: a closing or separating character there means no value.
    switch (*p) {
    case '\0':
    case ']':
    case '}':
    case ',':
    case ':': return fail(rapidjson::kParseErrorDocumentEmpty, p);
    default: break;
    }
    for (;;) {
        // A value starts at p.
        switch (*p) {
        case '{':
            if (!push(kObjectBegin, p)) return false;
            p = skipSpace(p + 1);
            if (*p == '}') {
                if (!push(kObjectEnd, p)) return false;
                ++p;
                break;
            }
            if (!open(kInObject, p)) return false;
            goto member;
        case '[':
            if (!push(kArrayBegin, p)) return false;
            p = skipSpace(p + 1);
            if (*p == ']') {
                if (!push(kArrayEnd, p)) return false;
                ++p;
                break;
            }
            if (!open(kInArray, p)) return false;
            continue;
        case '"':
            if (!string(p, kString)) return false;
            break;
        case 't':
            if (!literal(p, "rue", kTrue)) return false;
            break;
        case 'f':
            if (!literal(p, "alse", kFalse)) return false;
            break;
        case 'n':
            if (!literal(p, "ull", kNull)) return false;
            break;
        default:
            if (shortNumber(p)) break;
            if (mErrorCode != rapidjson::kParseErrorNone || !number(p)) return false;
            break;
        }
        // After a value: close what ends here, then find the next value.
        for (;;) {
            p = skipSpace(p);
            if (mDepth == 0) {
                if (*p != '\0') return fail(rapidjson::kParseErrorDocumentRootNotSingular, p);
                return true;
            }
            if (mNesting[mDepth - 1] == kInObject) {
                if (*p == ',') {
                    p = skipSpace(p + 1);
                    goto member;
                }
                if (*p != '}') return fail(rapidjson::kParseErrorObjectMissCommaOrCurlyBracket, p);
                if (!push(kObjectEnd, p)) return false;
            } else {
                if (*p == ',') {
                    p = skipSpace(p + 1);
                    break;
                }
                if (*p != ']') return fail(rapidjson::kParseErrorArrayMissCommaOrSquareBracket, p);
                if (!push(kArrayEnd, p)) return false;
            }
            --mDepth;
            ++p;
        }
        continue;
    member:
        // A member's key starts at p.
        if (*p != '"') return fail(rapidjson::kParseErrorObjectMissName, p);
        if (!string(p, kKey)) return false;
        p = skipSpace(p);
        if (*p != ':') return fail(rapidjson::kParseErrorObjectMissColon, p);
        p = skipSpace(p + 1);
    }
}

bool Tokenizer::literal(char*& p, const char* rest, uint32_t kind)
{
    char* s = p + 1;
    for (; *rest; ++rest, ++s) {
        if (*s != *rest) return fail(rapidjson::kParseErrorValueInvalid, s);
    }
    if (!push(kind, p)) return false;
    p = s;
    return true;
}

bool Tokenizer::string(char*& p, uint32_t kind)
{
    char* const head = p + 1;
    char* s = head;
    // Up to the first escape the text stays where it is.
    for (;;) {
        const auto c = static_cast<unsigned char>(*s);
        if (c == '"') {
            *s = '\0';
            p = s + 1;
            // In-place strings lie inside the text, whose length is below 2^28.
            return push(kind | (static_cast<uint32_t>(head - mBase) << kKindBits), p);
        }
        if (c == '\\' || c < 0x20) break;
        ++s;
    }
    char* d = s;
    for (;;) {
        const auto c = static_cast<unsigned char>(*s);
        if (c == '"') {
            *d = '\0';
            p = s + 1;
            return push(kind | (static_cast<uint32_t>(head - mBase) << kKindBits), p);
        }
        if (c < 0x20)
            return fail(
                c == 0 ? rapidjson::kParseErrorStringMissQuotationMark : rapidjson::kParseErrorStringEscapeInvalid, s);
        if (c != '\\') {
            *d++ = *s++;
            continue;
        }
        const char* const escape = s;
        const char e = s[1];
        char simple = 0;
        switch (e) {
        case '"': simple = '"'; break;
        case '\\': simple = '\\'; break;
        case '/': simple = '/'; break;
        case 'b': simple = '\b'; break;
        case 'f': simple = '\f'; break;
        case 'n': simple = '\n'; break;
        case 'r': simple = '\r'; break;
        case 't': simple = '\t'; break;
        case 'u': break;
        default: return fail(rapidjson::kParseErrorStringEscapeInvalid, escape);
        }
        if (simple) {
            *d++ = simple;
            s += 2;
            continue;
        }
        s += 2;
        auto hex4 = [&](unsigned& out) {
            unsigned v = 0;
            for (int i = 0; i < 4; ++i, ++s) {
                const char h = *s;
                v <<= 4;
                if (h >= '0' && h <= '9') v += unsigned(h - '0');
                else if (h >= 'A' && h <= 'F') v += unsigned(h - 'A' + 10);
                else if (h >= 'a' && h <= 'f') v += unsigned(h - 'a' + 10);
                else return false;
            }
            out = v;
            return true;
        };
        unsigned codepoint = 0;
        if (!hex4(codepoint)) return fail(rapidjson::kParseErrorStringUnicodeEscapeInvalidHex, escape);
        if (codepoint >= 0xD800 && codepoint <= 0xDBFF) {
            if (s[0] != '\\' || s[1] != 'u') return fail(rapidjson::kParseErrorStringUnicodeSurrogateInvalid, escape);
            s += 2;
            unsigned low = 0;
            if (!hex4(low)) return fail(rapidjson::kParseErrorStringUnicodeEscapeInvalidHex, escape);
            if (low < 0xDC00 || low > 0xDFFF) return fail(rapidjson::kParseErrorStringUnicodeSurrogateInvalid, escape);
            codepoint = (((codepoint - 0xD800) << 10) | (low - 0xDC00)) + 0x10000;
        }
        // UTF-8 never takes more bytes than the escape it replaces.
        if (codepoint <= 0x7F) {
            *d++ = char(codepoint);
        } else if (codepoint <= 0x7FF) {
            *d++ = char(0xC0 | ((codepoint >> 6) & 0xFF));
            *d++ = char(0x80 | (codepoint & 0x3F));
        } else if (codepoint <= 0xFFFF) {
            *d++ = char(0xE0 | ((codepoint >> 12) & 0xFF));
            *d++ = char(0x80 | ((codepoint >> 6) & 0x3F));
            *d++ = char(0x80 | (codepoint & 0x3F));
        } else {
            *d++ = char(0xF0 | ((codepoint >> 18) & 0xFF));
            *d++ = char(0x80 | ((codepoint >> 12) & 0x3F));
            *d++ = char(0x80 | ((codepoint >> 6) & 0x3F));
            *d++ = char(0x80 | (codepoint & 0x3F));
        }
    }
}

bool Tokenizer::shortNumber(char*& p)
{
    // Literals of at most 15 digits without an exponent, nearly all of a
    // document's: their digits make an integer below 2^53 (exact in a double),
    // and the general path below would reach the same value through the same
    // single division. Anything else is left to it.
    const char* q = p;
    const bool minus = *q == '-';
    if (minus) ++q;
    uint64_t v = 0;
    int digits = 0;
    if (*q == '0') {
        ++q;
        digits = 1;
    } else if (*q >= '1' && *q <= '9') {
        while (isDigit(*q) && digits < 15) {
            v = v * 10 + unsigned(*q++ - '0');
            ++digits;
        }
    } else {
        return false;
    }
    if (isDigit(*q) || *q == 'e' || *q == 'E') return false;
    if (*q == '.') {
        ++q;
        if (!isDigit(*q)) return false;
        int fraction = 0;
        while (isDigit(*q) && digits + fraction < 15) {
            v = v * 10 + unsigned(*q++ - '0');
            ++fraction;
        }
        if (isDigit(*q) || *q == 'e' || *q == 'E') return false;
        double d = rapidjson::internal::StrtodNormalPrecision(static_cast<double>(v), -fraction);
        if (minus) d = -d;
        uint64_t u;
        std::memcpy(&u, &d, sizeof u);
        if (!push64(kDouble, u, p)) return false;
    } else if (minus) {
        // The grammar's classes: Int down to -2^31, Int64 below.
        const bool pushed =
            v <= UINT64_C(2147483648) ? push(kInt, ~static_cast<uint32_t>(v) + 1, p) : push64(kInt64, ~v + 1, p);
        if (!pushed) return false;
    } else {
        const bool pushed =
            v <= UINT64_C(0xFFFFFFFF) ? push(kUint, static_cast<uint32_t>(v), p) : push64(kUint64, v, p);
        if (!pushed) return false;
    }
    p = const_cast<char*>(q);
    return true;
}

bool Tokenizer::number(char*& p)
{
    // The branches and the arithmetic are RapidJSON's (normal precision), so
    // every literal converts to the same double.
    const char* const start = p;
    char* s = p;
    const bool minus = *s == '-';
    if (minus) ++s;

    unsigned i = 0;
    uint64_t i64 = 0;
    bool use64bit = false;
    int significandDigit = 0;
    if (*s == '0') {
        ++s;
    } else if (*s >= '1' && *s <= '9') {
        i = unsigned(*s++ - '0');
        if (minus) {
            while (isDigit(*s)) {
                if (i >= 214748364 && (i != 214748364 || *s > '8')) {
                    i64 = i;
                    use64bit = true;
                    break;
                }
                i = i * 10 + unsigned(*s++ - '0');
                ++significandDigit;
            }
        } else {
            while (isDigit(*s)) {
                if (i >= 429496729 && (i != 429496729 || *s > '5')) {
                    i64 = i;
                    use64bit = true;
                    break;
                }
                i = i * 10 + unsigned(*s++ - '0');
                ++significandDigit;
            }
        }
    } else {
        return fail(rapidjson::kParseErrorValueInvalid, s);
    }

    bool useDouble = false;
    double d = 0.0;
    if (use64bit) {
        const uint64_t limit = minus ? UINT64_C(0x0CCCCCCCCCCCCCCC) : UINT64_C(0x1999999999999999);
        const char last = minus ? '8' : '5';
        while (isDigit(*s)) {
            if (i64 >= limit && (i64 != limit || *s > last)) {
                d = static_cast<double>(i64);
                useDouble = true;
                break;
            }
            i64 = i64 * 10 + unsigned(*s++ - '0');
            ++significandDigit;
        }
    }
    if (useDouble) {
        while (isDigit(*s)) {
            if (d >= 1.7976931348623157e307) return fail(rapidjson::kParseErrorNumberTooBig, start);
            d = d * 10 + (*s++ - '0');
        }
    }

    int expFrac = 0;
    if (*s == '.') {
        ++s;
        if (!isDigit(*s)) return fail(rapidjson::kParseErrorNumberMissFraction, s);
        if (!useDouble) {
            if (!use64bit) i64 = i;
            while (isDigit(*s)) {
                if (i64 > UINT64_C(0x1FFFFFFFFFFFFF)) break; // 2^53 - 1: exact in a double
                i64 = i64 * 10 + unsigned(*s++ - '0');
                --expFrac;
                if (i64 != 0) ++significandDigit;
            }
            d = static_cast<double>(i64);
            useDouble = true;
        }
        while (isDigit(*s)) {
            if (significandDigit < 17) {
                d = d * 10.0 + (*s++ - '0');
                --expFrac;
                if (d > 0.0) ++significandDigit;
            } else {
                ++s;
            }
        }
    }

    int exp = 0;
    if (*s == 'e' || *s == 'E') {
        ++s;
        if (!useDouble) {
            d = static_cast<double>(use64bit ? i64 : i);
            useDouble = true;
        }
        bool expMinus = false;
        if (*s == '+') {
            ++s;
        } else if (*s == '-') {
            expMinus = true;
            ++s;
        }
        if (!isDigit(*s)) return fail(rapidjson::kParseErrorNumberMissExponent, s);
        exp = *s++ - '0';
        if (expMinus) {
            while (isDigit(*s)) {
                exp = exp * 10 + (*s++ - '0');
                if (exp >= 214748364) {
                    while (isDigit(*s)) ++s;
                }
            }
            exp = -exp;
        } else {
            const int maxExp = 308 - expFrac;
            while (isDigit(*s)) {
                exp = exp * 10 + (*s++ - '0');
                if (exp > maxExp) return fail(rapidjson::kParseErrorNumberTooBig, start);
            }
        }
    }

    bool pushed;
    if (useDouble) {
        d = rapidjson::internal::StrtodNormalPrecision(d, exp + expFrac);
        if (minus) d = -d;
        uint64_t u;
        std::memcpy(&u, &d, sizeof u);
        pushed = push64(kDouble, u, start);
    } else if (use64bit) {
        pushed = minus ? push64(kInt64, ~i64 + 1, start) : push64(kUint64, i64, start);
    } else {
        pushed = minus ? push(kInt, ~i + 1, start) : push(kUint, i, start);
    }
    p = s;
    return pushed;
}

} // namespace

JsonTokenReader::JsonTokenReader(char* text) : mText(text) {}

JsonTokenReader::~JsonTokenReader() { std::free(mWords); }

bool JsonTokenReader::tokenize()
{
    mTokenized = true;
    const size_t length = mText ? std::strlen(mText) : 0;
    if (!mText || length > kMaxTextLength) {
        mGrammarError = true;
        mGrammarReason = mText ? "the text is longer than the reader's bound" : "no text";
        return false;
    }
    Tokenizer tokenizer(mText, length);
    mGrammarError = !tokenizer.run();
    if (mGrammarError) {
        mGrammarReason = rapidjson::GetParseError_En(tokenizer.errorCode());
        mGrammarOffset = int64_t(tokenizer.errorOffset());
    }
    mWords = tokenizer.release(mWordCount);
    return true;
}

JsonTokenReader::Mark JsonTokenReader::mark() const
{
    uint64_t bits;
    std::memcpy(&bits, &mNumber, sizeof bits);
    return Mark{mNext, mState, mNumberKind, mBoolValue, mFinished, mString, bits, mCurrent};
}

void JsonTokenReader::rewind(const Mark& m)
{
    if (mState == JsonState::Error) return;
    mNext = m.next;
    mState = m.state;
    mNumberKind = m.numberKind;
    mBoolValue = m.boolValue;
    mFinished = m.finished;
    mString = m.string;
    mCurrent = m.current;
    std::memcpy(&mNumber, &m.numberBits, sizeof m.numberBits);
}

bool JsonTokenReader::advanceAtEnd()
{
    if (mState == JsonState::Error) return false;
    if (!mTokenized) {
        tokenize();
        if (mNext < mWordCount) return take();
    }
    if (mGrammarError) {
        mCurrent = mWordCount;
        setError(mGrammarReason);
        mErrorIsGrammar = true;
        return false;
    }
    // The root value has ended: nothing more to hold. End tokens stay as
    // they are so that readers unwinding over them stay valid; a root
    // scalar is marked consumed.
    mFinished = true;
    return true;
}

const char* JsonTokenReader::keyAtEnd()
{
    switch (mState) {
    case JsonState::ObjectEnd: advance(); return nullptr;
    case JsonState::ObjectBegin:
    case JsonState::ArrayEnd: return nullptr;
    default: setError("expected a key"); return nullptr;
    }
}

int32_t JsonTokenReader::readInt()
{
    if (mState == JsonState::NumberValue && valueRead()) {
        bool fits = false;
        int32_t v = 0;
        switch (mNumberKind) {
        case JsonNumberKind::Int:
        case JsonNumberKind::Int64:
            fits = mNumber.i64 >= INT32_MIN && mNumber.i64 <= INT32_MAX;
            v = static_cast<int32_t>(fits ? mNumber.i64 : 0);
            break;
        case JsonNumberKind::Uint:
        case JsonNumberKind::Uint64:
            fits = mNumber.u64 <= static_cast<uint64_t>(INT32_MAX);
            v = static_cast<int32_t>(fits ? mNumber.u64 : 0);
            break;
        case JsonNumberKind::Double: break;
        }
        if (fits) {
            advance();
            return v;
        }
    }
    setError("expected a 32-bit integer");
    return 0;
}

namespace {

// The number recorded at word `next`, which then moves past it; false (and
// nothing moved) when another token is recorded there. Tokens are recorded
// whole, so a number's words are all there.
bool numberAt(const uint32_t* w, size_t end, size_t& next, double& v)
{
    if (next >= end) return false;
    switch (w[next] & kKindMask) {
    case kInt:
        v = static_cast<double>(static_cast<int32_t>(w[next + 1]));
        next += 2;
        return true;
    case kUint:
        v = static_cast<double>(w[next + 1]);
        next += 2;
        return true;
    case kInt64:
    case kUint64:
    case kDouble: {
        const uint64_t u = w[next + 1] | (static_cast<uint64_t>(w[next + 2]) << 32);
        const uint32_t kind = w[next] & kKindMask;
        if (kind == kDouble) std::memcpy(&v, &u, sizeof v);
        else if (kind == kInt64) v = static_cast<double>(static_cast<int64_t>(u));
        else v = static_cast<double>(u);
        next += 3;
        return true;
    }
    default: return false;
    }
}

} // namespace

uint32_t JsonTokenReader::readNumbers(float* out, uint32_t capacity)
{
    if (mState != JsonState::NumberValue || !valueRead()) return 0;
    // Runs of numbers (path vertices, colours, points) are most of a
    // document: they are converted straight from the record instead of being
    // held one at a time.
    uint32_t count = 0;
    auto put = [&](double v) {
        if (count < capacity) out[count] = static_cast<float>(v);
        ++count;
    };
    switch (mNumberKind) {
    case JsonNumberKind::Int:
    case JsonNumberKind::Int64: put(static_cast<double>(mNumber.i64)); break;
    case JsonNumberKind::Uint:
    case JsonNumberKind::Uint64: put(static_cast<double>(mNumber.u64)); break;
    case JsonNumberKind::Double: put(mNumber.d); break;
    }
    double v;
    while (numberAt(mWords, mWordCount, mNext, v)) put(v);
    advance();
    return count;
}

bool JsonTokenReader::readPair(float& x, float& y)
{
    if (mState != JsonState::ArrayBegin) return false;
    size_t next = mNext;
    double a, b;
    if (!numberAt(mWords, mWordCount, next, a) || !numberAt(mWords, mWordCount, next, b)) return false;
    if (next >= mWordCount || (mWords[next] & kKindMask) != kArrayEnd) return false;
    x = static_cast<float>(a);
    y = static_cast<float>(b);
    mNext = next + 1;
    advance();
    return true;
}

bool JsonTokenReader::readBool()
{
    if (mState != JsonState::BoolValue || !valueRead()) {
        setError("expected true or false");
        return false;
    }
    bool v = mBoolValue;
    advance();
    return v;
}

void JsonTokenReader::readNull()
{
    if (mState != JsonState::NullValue || !valueRead()) {
        setError("expected null");
        return;
    }
    advance();
}

const char* JsonTokenReader::readString()
{
    if (mState != JsonState::StringValue || !valueRead()) {
        setError("expected a string");
        return nullptr;
    }
    const char* v = mString;
    advance();
    return v;
}

std::string JsonTokenReader::readStringCopy()
{
    const char* s = readString();
    return s ? std::string(s) : std::string();
}

void JsonTokenReader::skipNested(int depth)
{
    do {
        switch (mState) {
        case JsonState::ObjectBegin:
        case JsonState::ArrayBegin: ++depth; break;
        case JsonState::ObjectEnd:
        case JsonState::ArrayEnd: --depth; break;
        case JsonState::Error: return;
        default: break;
        }
        // Past the end of the text there is nothing left to skip.
        if (mFinished || !advance()) return;
    } while (depth > 0);
}

JsonType JsonTokenReader::peekType() const
{
    if (mFinished && isValueState(mState)) return JsonType::None;
    switch (mState) {
    case JsonState::NullValue: return JsonType::Null;
    case JsonState::BoolValue: return mBoolValue ? JsonType::True : JsonType::False;
    case JsonState::NumberValue: return JsonType::Number;
    case JsonState::StringValue:
    case JsonState::KeyName: return JsonType::String;
    case JsonState::ObjectBegin: return JsonType::Object;
    case JsonState::ArrayBegin: return JsonType::Array;
    default: return JsonType::None;
    }
}

namespace {

const char* heldName(JsonState s)
{
    switch (s) {
    case JsonState::NullValue: return "null";
    case JsonState::BoolValue: return "a boolean";
    case JsonState::NumberValue: return "a number";
    case JsonState::StringValue: return "a string";
    case JsonState::KeyName: return "a key";
    case JsonState::ObjectBegin: return "an object";
    case JsonState::ArrayBegin: return "an array";
    case JsonState::ObjectEnd: return "the end of an object";
    case JsonState::ArrayEnd: return "the end of an array";
    default: return nullptr;
    }
}

uint32_t tokenWords(uint32_t kind)
{
    switch (kind) {
    case kInt:
    case kUint: return 2;
    case kInt64:
    case kUint64:
    case kDouble: return 3;
    default: return 1;
    }
}

// Appends to a bounded text, cutting what does not fit.
struct PathText {
    char* out;
    size_t size;
    size_t used = 0;

    void append(const char* text)
    {
        while (*text && used + 1 < size) out[used++] = *text++;
        out[used] = '\0';
    }
};

// The containers open at a token of the record, with the key or element
// index each has reached; the deepest ones are counted but not kept.
class ContainerTrail {
public:
    // One token of the walk; inside is false for the token the path leads
    // to, which opens or closes nothing.
    void step(uint32_t kind, uint32_t payload, bool inside)
    {
        Level* top = mDepth > 0 && mDepth <= kShownLevels ? &mLevels[mDepth - 1] : nullptr;
        if (kind == kObjectEnd || kind == kArrayEnd) {
            // The end of a container stands at its place in the parent.
            if (inside && mDepth > 0) --mDepth;
            return;
        }
        if (kind == kKey) {
            if (top) top->key = payload;
            return;
        }
        if (top && top->array) ++top->index;
        if ((kind == kObjectBegin || kind == kArrayBegin) && inside) {
            if (mDepth < kShownLevels) mLevels[mDepth] = Level{kind == kArrayBegin, -1, 0};
            ++mDepth;
        }
    }

    // As "layers[2].shapes[0]"; text holds the keys.
    void write(PathText& path, const char* text) const
    {
        for (int d = 0; d < mDepth && d < kShownLevels; ++d) {
            const Level& level = mLevels[d];
            if (level.array) {
                if (level.index < 0) continue;
                char index[24];
                std::snprintf(index, sizeof index, "[%lld]", static_cast<long long>(level.index));
                path.append(index);
            } else if (level.key) {
                if (path.used) path.append(".");
                path.append(text + level.key);
            }
        }
        if (mDepth > kShownLevels) path.append("...");
    }

private:
    struct Level {
        bool array;
        int64_t index;
        uint32_t key; // text offset of the current key, 0 for none
    };
    static constexpr int kShownLevels = 48;
    Level mLevels[kShownLevels];
    int mDepth = 0;
};

} // namespace

void JsonTokenReader::setError(const char* reason)
{
    if (mState == JsonState::Error) return;
    mErrorReason = reason;
    mErrorToken = mCurrent;
    mErrorHeld = mState;
    mState = JsonState::Error;
}

int64_t JsonTokenReader::describePath(size_t token, char* out, size_t size) const
{
    // The containers around the token, rebuilt by walking the record from
    // its start: nothing is spent on paths while a valid text is read.
    ContainerTrail trail;
    int64_t nearOffset = -1;
    const size_t end = token < mWordCount ? token + 1 : mWordCount;
    for (size_t i = 0; i < end; i += tokenWords(mWords[i] & kKindMask)) {
        const uint32_t kind = mWords[i] & kKindMask;
        if (kind == kKey || kind == kString) nearOffset = int64_t(mWords[i] >> kKindBits);
        trail.step(kind, mWords[i] >> kKindBits, i < token);
    }
    PathText path{out, size};
    out[0] = '\0';
    trail.write(path, mText);
    return nearOffset;
}

void JsonTokenReader::describeError(LoadReport& report) const
{
    if (mState != JsonState::Error || report.refused()) return;
    char reason[sizeof report.reason];
    const char* held = mErrorIsGrammar ? nullptr : heldName(mErrorHeld);
    if (!mErrorReason) std::snprintf(reason, sizeof reason, "unexpected value: %s", held ? held : "none");
    else if (held) std::snprintf(reason, sizeof reason, "%s, found %s", mErrorReason, held);
    else std::snprintf(reason, sizeof reason, "%s", mErrorReason);
    // The grammar's messages are sentences: make them a clause like the rest.
    if (reason[0] >= 'A' && reason[0] <= 'Z') reason[0] = char(reason[0] - 'A' + 'a');
    const size_t length = std::strlen(reason);
    if (length > 0 && reason[length - 1] == '.') reason[length - 1] = '\0';
    report.refuse(reason);
    if (!mWords) {
        if (mErrorIsGrammar) report.byteOffset = mGrammarOffset;
        return;
    }
    const int64_t near = describePath(mErrorToken, report.path, sizeof report.path);
    report.byteOffset = mErrorIsGrammar ? mGrammarOffset : near;
}

} // namespace brix
