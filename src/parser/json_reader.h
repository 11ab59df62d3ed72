// A pull reader over a JSON text held in a writable buffer.
//
// The reader holds exactly one token of lookahead (a key, a scalar, or the start
// or end of an object or array) and offers operations that consume it. Strings
// and keys are unescaped in place: the pointers it returns point into the
// caller's buffer and stay valid for as long as that buffer does.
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

// How the grammar classified a number: the narrowest of these that holds it
// exactly, or Double for literals with a fraction or an exponent (and integer
// literals beyond 64 bits).
enum class JsonNumberKind : uint8_t { Int, Uint, Int64, Uint64, Double };

class JsonTokenReader {
public:
    // Texts longer than this are rejected: the first `advance` fails.
    static constexpr size_t kMaxTextLength = size_t(1) << 28;

    // `text` must be writable and NUL-terminated; it is modified while read.
    explicit JsonTokenReader(char* text);
    ~JsonTokenReader();
    JsonTokenReader(const JsonTokenReader&) = delete;
    JsonTokenReader& operator=(const JsonTokenReader&) = delete;

    bool advance();

    bool enterObject();
    bool enterArray();
    // The next key of the object being read, or nullptr at its end.
    const char* nextKey();
    // Whether an element of the array being read is held.
    bool nextElement();

    int32_t readInt();
    double readDouble();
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
    };
    Mark mark() const;
    // Returns to a mark taken by this reader; an error since then stays.
    void rewind(const Mark& m);
    bool isValid() const { return mState != JsonState::Error; }
    JsonState state() const { return mState; }
    // Classification of the held number; meaningful only in NumberValue.
    JsonNumberKind numberKind() const { return mNumberKind; }

    void setError() { mState = JsonState::Error; }

private:
    bool tokenize();
    bool valueRead();

    char* mText;
    // The token record: the whole text is tokenised on the first advance into a
    // stream of 32-bit words (see json_reader.cpp), then pulled one token at a time.
    uint32_t* mWords = nullptr;
    size_t mWordCount = 0;
    size_t mNext = 0;
    bool mTokenized = false;
    bool mGrammarError = false; // the grammar failed after the last recorded token
    bool mFinished = false;     // every token has been consumed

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
