// A pull reader over a JSON text held in a writable buffer.
//
// The reader holds exactly one token of lookahead (a key, a scalar, or the start
// or end of an object or array) and offers operations that consume it. The
// strings and keys it returns are unescaped and stay valid for as long as the
// reader and the caller's buffer do (the buffer may be unescaped in place).
//
// Every misuse (reading a number where a string is held, entering an object
// where an array is held, ...) and every grammar error puts the reader into a
// sticky error state, after which all reads yield defaults. Callers check
// `isValid` once at the end instead of after every read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace brix {

struct LoadReport;

enum class JsonState : uint8_t {
    Start,
    Error,
    NullValue,
    BoolValue,
    NumberValue,
    StringValue,
    KeyName,
    ObjectBegin,
    ObjectEnd,
    ArrayBegin,
    ArrayEnd,
};

// The answer of `peekType`.
enum class JsonType : int8_t {
    None = -1,
    Null = 0,
    False = 1,
    True = 2,
    Object = 3,
    Array = 4,
    String = 5,
    Number = 6,
};

// The token record's layout (json_reader.cpp describes it); here so that
// the reader's stepping compiles into its callers' loops.
namespace json_record {
enum Kind : uint32_t {
    kNull,
    kFalse,
    kTrue,
    kInt,
    kUint,
    kInt64,
    kUint64,
    kDouble,
    kString,
    kKey,
    kObjectBegin,
    kObjectEnd,
    kArrayBegin,
    kArrayEnd,
};
constexpr uint32_t kKindBits = 4;
constexpr uint32_t kKindMask = (1u << kKindBits) - 1;
} // namespace json_record

// Whether a text's buffer runs on past the text: with JsonTokenReader::
// kTextPadding readable bytes after the terminating NUL, the index reads the
// text where it lies instead of first copying it into a padded block.
enum class TextPadding : uint8_t { Absent, Present };

// How the grammar classified a number: the narrowest of these that holds it
// exactly, or Double for literals with a fraction or an exponent (and integer
// literals beyond 64 bits).
enum class JsonNumberKind : uint8_t { Int, Uint, Int64, Uint64, Double };

class JsonTokenReader {
public:
    // Texts longer than this are rejected: the first `advance` fails. The
    // same bound as unpacked archive entries and gzip documents.
    static constexpr size_t kMaxTextLength = size_t(1) << 27;
    // Texts up to this long are tokenised through simdjson's index, longer
    // ones by the streaming grammar. The index takes up to about 13 bytes per
    // byte of text for a moment (a text of nothing but numbers: 4 for the
    // structural positions, 8 for the tape, then 4 for the record): this
    // length keeps that near 100 MiB. Documents are rarely a tenth of it.
    static constexpr size_t kMaxIndexedLength = size_t(1) << 23;
    // The token record's budget in words (4 bytes each), checked as the
    // record grows: a text holding more values is refused. Documents take
    // about half a word per byte, so this admits some 32 MiB of vector data;
    // a text of nothing but numbers reaches it at 16 MiB.
    static constexpr size_t kMaxRecordWords = size_t(1) << 24;
    // Containers nested deeper than this refuse the text: the grammar's stack
    // would grow with it.
    static constexpr uint32_t kMaxDepth = 1u << 16;
    // The spare bytes TextPadding::Present promises: the index reads whole
    // blocks of 64 bytes, past the end of the text's last one.
    static constexpr size_t kTextPadding = 64;

    // `text` must be writable and NUL-terminated; it is modified while read.
    // `maxRecordWords` bounds the token record (tests give smaller budgets).
    explicit JsonTokenReader(char* text, TextPadding padding = TextPadding::Absent,
                             size_t maxRecordWords = kMaxRecordWords);
    ~JsonTokenReader();
    JsonTokenReader(const JsonTokenReader&) = delete;
    JsonTokenReader& operator=(const JsonTokenReader&) = delete;

    bool advance()
    {
        if (mNext < mWordCount && mState != JsonState::Error) return take();
        return advanceAtEnd();
    }

    bool enterObject()
    {
        if (mState != JsonState::ObjectBegin) {
            setError("expected an object");
            return false;
        }
        advance();
        return true;
    }
    bool enterArray()
    {
        if (mState != JsonState::ArrayBegin) {
            setError("expected an array");
            return false;
        }
        advance();
        return true;
    }
    // The next key of the object being read, or nullptr at its end.
    const char* nextKey()
    {
        if (mState == JsonState::KeyName) {
            const char* key = mString;
            advance();
            return key;
        }
        return keyAtEnd();
    }
    // Whether an element of the array being read is held.
    bool nextElement()
    {
        switch (mState) {
        case JsonState::ArrayEnd: advance(); return false;
        case JsonState::ObjectEnd: return false;
        case JsonState::Error:
        case JsonState::KeyName: setError("expected an array element"); return false;
        default: return valueRead() || !isValueState(mState);
        }
    }

    int32_t readInt();
    double readDouble()
    {
        if (mState != JsonState::NumberValue || !valueRead()) {
            setError("expected a number");
            return 0.0;
        }
        double v = 0.0;
        switch (mNumberKind) {
        case JsonNumberKind::Int:
        case JsonNumberKind::Int64: v = static_cast<double>(mNumber.i64); break;
        case JsonNumberKind::Uint:
        case JsonNumberKind::Uint64: v = static_cast<double>(mNumber.u64); break;
        case JsonNumberKind::Double: v = mNumber.d; break;
        }
        advance();
        return v;
    }
    // Reads the held number and the numbers that directly follow it, as
    // readDouble would one by one, and holds the first token after them that
    // is not a number (the end of their array, usually). The first
    // `capacity` values go to `out`. Returns how many numbers were read, 0
    // (reading nothing) when no number is held.
    uint32_t readNumbers(float* out, uint32_t capacity);
    // Reads an array of exactly two numbers, as entering it and reading them
    // with readDouble would, and holds the token after it. False (reading
    // nothing) when anything else is held.
    bool readPair(float& x, float& y);
    // Reads a run of such arrays (the elements of an array of points, held
    // from the first of them on), as readPair would one by one: up to
    // `capacity` pairs go to `xy` as x0, y0, x1, y1, ... and the token after
    // the last one read is held. Returns how many were read; 0 (reading
    // nothing) when the held token is not such an array.
    uint32_t readPairs(float* xy, uint32_t capacity);
    bool readBool();
    void readNull();
    const char* readString();
    std::string readStringCopy();

    void skipNested(int depth);
    void skipValue() { skipNested(0); }
    void skipArray() { skipNested(1); }
    void skipObject() { skipNested(1); }
    void skipMember() { skipNested(0); }

    JsonType peekType() const;

    // A reading position to come back to: the whole text is tokenised before
    // reading starts, so going back re-reads the same tokens (strings were
    // unescaped once, when tokenised).
    struct Mark {
        size_t next;
        JsonState state;
        JsonNumberKind numberKind;
        bool boolValue;
        bool finished;
        const char* string;
        uint64_t numberBits;
        size_t current;
    };
    Mark mark() const;
    // Returns to a mark taken by this reader; an error since then stays.
    void rewind(const Mark& m);
    bool isValid() const { return mState != JsonState::Error; }
    // Whether the text was tokenised through simdjson's index (known once
    // the first token is held) rather than by the streaming grammar.
    bool indexed() const { return mStrings != nullptr; }
    JsonState state() const { return mState; }
    // Classification of the held number; meaningful only in NumberValue.
    JsonNumberKind numberKind() const { return mNumberKind; }

    // Puts the reader into the error state. The first failure keeps its
    // reason (a static text; null says the held token was not expected) and
    // the token it happened at.
    void setError(const char* reason = nullptr);
    // Writes the first failure's reason, the JSON path of the token it
    // happened at and a byte position near it into the report. Meaningful
    // only while the text read is still intact.
    void describeError(LoadReport& report) const;

private:
    static bool isValueState(JsonState s) { return s >= JsonState::NullValue && s <= JsonState::KeyName; }
    bool tokenize();
    // A value state left over after the end of the text holds nothing.
    bool valueRead() const { return !mFinished; }
    // Holds the next token of the record.
    bool take()
    {
        using namespace json_record;
        mCurrent = mNext;
        const uint32_t head = mWords[mNext++];
        switch (head & kKindMask) {
        case kNull: mState = JsonState::NullValue; break;
        case kFalse:
        case kTrue:
            mState = JsonState::BoolValue;
            mBoolValue = (head & kKindMask) == kTrue;
            break;
        case kInt:
            mState = JsonState::NumberValue;
            mNumberKind = JsonNumberKind::Int;
            mNumber.i64 = static_cast<int32_t>(mWords[mNext++]);
            break;
        case kUint:
            mState = JsonState::NumberValue;
            mNumberKind = JsonNumberKind::Uint;
            mNumber.u64 = mWords[mNext++];
            break;
        case kInt64:
        case kUint64:
        case kDouble: {
            const uint64_t u = mWords[mNext] | (static_cast<uint64_t>(mWords[mNext + 1]) << 32);
            mNext += 2;
            mState = JsonState::NumberValue;
            const uint32_t kind = head & kKindMask;
            mNumberKind = kind == kInt64    ? JsonNumberKind::Int64
                          : kind == kUint64 ? JsonNumberKind::Uint64
                                            : JsonNumberKind::Double;
            mNumber.u64 = u;
            break;
        }
        case kString:
            mState = JsonState::StringValue;
            mString = mStringBase + (head >> kKindBits);
            break;
        case kKey:
            mState = JsonState::KeyName;
            mString = mStringBase + (head >> kKindBits);
            break;
        case kObjectBegin: mState = JsonState::ObjectBegin; break;
        case kObjectEnd: mState = JsonState::ObjectEnd; break;
        case kArrayBegin: mState = JsonState::ArrayBegin; break;
        case kArrayEnd: mState = JsonState::ArrayEnd; break;
        default: setError("damaged token record"); return false;
        }
        return true;
    }
    // advance() before the text is tokenised, past the record's end and in
    // the error state.
    bool advanceAtEnd();
    // nextKey() when no key is held.
    const char* keyAtEnd();
    char* mText;
    TextPadding mPadding;
    // Where the record's string offsets point: the text itself (unescaped in
    // place by the streaming grammar) or mStrings.
    const char* mStringBase;
    // The strings of a record built from simdjson's index, apart from the text.
    char* mStrings = nullptr;
    // The token record: the whole text is tokenised on the first advance into a
    // stream of 32-bit words (see json_reader.cpp), then pulled one token at a time.
    uint32_t* mWords = nullptr;
    size_t mWordCount = 0;
    size_t mNext = 0;
    size_t mCurrent = 0; // first word of the held token
    bool mTokenized = false;
    bool mGrammarError = false; // the grammar failed after the last recorded token
    bool mFinished = false;     // every token has been consumed
    size_t mMaxRecordWords;
    // Why the text did not tokenise, and the byte where it broke.
    const char* mGrammarReason = nullptr;
    int64_t mGrammarOffset = -1;
    // The load limit (LoadLimit bits) that stopped the tokenising, if any.
    uint32_t mGrammarLimit = 0;
    // The first failure: its reason, the token it was at and what it held.
    const char* mErrorReason = nullptr;
    size_t mErrorToken = 0;
    JsonState mErrorHeld = JsonState::Start;
    bool mErrorIsGrammar = false;

    JsonState mState = JsonState::Start;
    JsonNumberKind mNumberKind = JsonNumberKind::Int;
    bool mBoolValue = false;
    const char* mString = nullptr;
    union {
        int64_t i64;
        uint64_t u64;
        double d;
    } mNumber = {0};
};

} // namespace brix
