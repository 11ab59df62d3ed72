#include "parser/json_reader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include "parser/json_index.h"
#include "parser/load_report.h"

namespace brix {

namespace {

// The token record is a stream of 32-bit words. The first word of a token holds
// its kind in the low four bits and, for strings and keys, the offset of the
// unescaped text in the upper 28 bits (texts are at most 2^28 bytes), in the
// text itself or in the block of strings an indexed record keeps apart. Numbers follow as one word (32-bit forms) or
// two (64-bit forms and doubles). Structural tokens and strings take 4 bytes, numbers 8 or 12, so the record never
// exceeds four times the text it describes.
using namespace json_record;

// Receives the grammar's events and appends one token per event, stopping
// the grammar when the record would outgrow its budget or the containers
// nest too deep.
class TokenRecorder {
public:
    // The record's bound is known from the text's length and the budget:
    // taking it at once (its pages are only touched as tokens arrive) spares
    // regrowing and copying the record as it fills. Without that much memory
    // the record grows step by step instead.
    TokenRecorder(const char* base, size_t textLength, size_t maxWords) : mBase(base), mMaxWords(maxWords)
    {
        const size_t bound = textLength + 3 < maxWords ? textLength + 3 : maxWords;
        mWords = static_cast<uint32_t*>(std::malloc(bound * sizeof(uint32_t)));
        if (mWords) mCapacity = bound;
    }
    ~TokenRecorder() { std::free(mWords); }
    TokenRecorder(const TokenRecorder&) = delete;
    TokenRecorder& operator=(const TokenRecorder&) = delete;

    // Hands the record over to the caller.
    uint32_t* release(size_t& count)
    {
        uint32_t* w = mWords;
        count = mCount;
        mWords = nullptr;
        mCount = mCapacity = 0;
        return w;
    }

    bool Null() { return push(kNull); }
    bool Bool(bool b) { return push(b ? kTrue : kFalse); }
    bool Int(int i) { return push(kInt, static_cast<uint32_t>(i)); }
    bool Uint(unsigned u) { return push(kUint, u); }
    bool Int64(int64_t i)
    {
        uint64_t u;
        std::memcpy(&u, &i, sizeof u);
        return push64(kInt64, u);
    }
    bool Uint64(uint64_t u) { return push64(kUint64, u); }
    bool Double(double d)
    {
        uint64_t u;
        std::memcpy(&u, &d, sizeof u);
        return push64(kDouble, u);
    }
    bool RawNumber(const char*, rapidjson::SizeType, bool) { return false; }
    bool String(const char* s, rapidjson::SizeType, bool) { return pushText(kString, s); }
    bool Key(const char* s, rapidjson::SizeType, bool) { return pushText(kKey, s); }
    bool StartObject() { return open() && push(kObjectBegin); }
    bool EndObject(rapidjson::SizeType) { return close(kObjectEnd); }
    bool StartArray() { return open() && push(kArrayBegin); }
    bool EndArray(rapidjson::SizeType) { return close(kArrayEnd); }

    // Which limit stopped the grammar, if one did.
    LoadLimit limitMet() const { return mLimit; }

private:
    bool open()
    {
        if (mDepth >= JsonTokenReader::kMaxDepth) {
            mLimit = LoadLimit::NestingDepth;
            return false;
        }
        ++mDepth;
        return true;
    }
    bool close(uint32_t kind)
    {
        --mDepth;
        return push(kind);
    }
    bool reserve(size_t n)
    {
        if (mCount + n <= mCapacity) return true;
        if (mCount + n > mMaxWords) {
            mLimit = LoadLimit::ValueBudget;
            return false;
        }
        size_t cap = mCapacity ? mCapacity * 2 : 1024;
        while (cap < mCount + n) cap *= 2;
        if (cap > mMaxWords) cap = mMaxWords;
        auto* w = static_cast<uint32_t*>(std::realloc(mWords, cap * sizeof(uint32_t)));
        if (!w) return false; // stops the grammar; reported as a parse error
        mWords = w;
        mCapacity = cap;
        return true;
    }
    bool push(uint32_t kind)
    {
        if (!reserve(1)) return false;
        mWords[mCount++] = kind;
        return true;
    }
    bool push(uint32_t kind, uint32_t value)
    {
        if (!reserve(2)) return false;
        mWords[mCount++] = kind;
        mWords[mCount++] = value;
        return true;
    }
    bool push64(uint32_t kind, uint64_t value)
    {
        if (!reserve(3)) return false;
        mWords[mCount++] = kind;
        mWords[mCount++] = static_cast<uint32_t>(value);
        mWords[mCount++] = static_cast<uint32_t>(value >> 32);
        return true;
    }
    bool pushText(uint32_t kind, const char* s)
    {
        // In-place strings lie inside the text, whose length is below 2^28.
        auto offset = static_cast<uint32_t>(s - mBase);
        return push(kind | (offset << kKindBits));
    }

    const char* mBase;
    size_t mMaxWords;
    uint32_t* mWords = nullptr;
    size_t mCount = 0;
    size_t mCapacity = 0;
    uint32_t mDepth = 0;
    LoadLimit mLimit = LoadLimit(0);
};

// The streaming grammar's record of a text, unescaping its strings in place.
// False when the grammar stops; the tokens before the failure are kept.
struct GrammarRecord {
    uint32_t* words = nullptr;
    size_t count = 0;
    const char* reason = nullptr;
    int64_t offset = -1;
    LoadLimit limit = LoadLimit(0);
};

bool recordWithGrammar(char* text, size_t length, size_t maxWords, GrammarRecord& out)
{
    // Iterative mode keeps the C stack flat however deeply the text nests;
    // in-place mode unescapes strings inside the buffer and terminates them.
    // (Its full-precision number mode is left off: it reaches undefined
    // behaviour on some malformed numbers.)
    constexpr unsigned kFlags =
        rapidjson::kParseDefaultFlags | rapidjson::kParseInsituFlag | rapidjson::kParseIterativeFlag;
    TokenRecorder recorder(text, length, maxWords);
    rapidjson::InsituStringStream stream(text);
    rapidjson::Reader grammar;
    rapidjson::ParseResult result = grammar.Parse<kFlags>(stream, recorder);
    if (result.IsError()) {
        out.limit = recorder.limitMet();
        out.reason = out.limit == LoadLimit::ValueBudget    ? "the text holds more values than the reader's budget"
                     : out.limit == LoadLimit::NestingDepth ? "the text nests deeper than the reader's bound"
                                                            : rapidjson::GetParseError_En(result.Code());
        out.offset = int64_t(result.Offset());
    }
    out.words = recorder.release(out.count);
    return !result.IsError();
}

} // namespace

JsonTokenReader::JsonTokenReader(char* text, TextPadding padding, size_t maxRecordWords)
    : mText(text), mPadding(padding), mStringBase(text), mMaxRecordWords(maxRecordWords)
{}

JsonTokenReader::~JsonTokenReader()
{
    std::free(mWords);
    releaseIndexedStrings(mStrings);
}

bool JsonTokenReader::tokenize()
{
    mTokenized = true;
    const size_t length = mText ? std::strlen(mText) : 0;
    if (!mText || length > kMaxTextLength) {
        mGrammarError = true;
        mGrammarReason = mText ? "the text is longer than the reader's bound" : "no text";
        return false;
    }
    // simdjson's index takes about 13 bytes per byte of text for a moment
    // (more than the streaming record's 4 at most): the largest texts are
    // read by the streaming grammar, as is every text simdjson turns away,
    // which also finds where it breaks.
    IndexedRecord indexed;
    if (indexJsonText(mText, length, mPadding == TextPadding::Present, mMaxRecordWords, indexed)) {
        mWords = indexed.words;
        mWordCount = indexed.count;
        mStrings = indexed.strings;
        mStringBase = mStrings;
        return true;
    }
    GrammarRecord record;
    mGrammarError = !recordWithGrammar(mText, length, mMaxRecordWords, record);
    mGrammarReason = record.reason;
    mGrammarOffset = record.offset;
    mGrammarLimit = uint32_t(record.limit);
    mWords = record.words;
    mWordCount = record.count;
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
        // A text refused by a load limit is not read at all: what was
        // recorded before the limit would only be built to be thrown away.
        if (mNext < mWordCount && mGrammarLimit == 0) return take();
        mNext = mWordCount;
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

uint32_t JsonTokenReader::readPairs(float* xy, uint32_t capacity)
{
    if (mState != JsonState::ArrayBegin || capacity == 0) return 0;
    // Paths hold long runs of [x, y]: they are converted straight from the
    // record instead of being held token by token.
    uint32_t count = 0;
    size_t at = mCurrent; // the held '['
    while (count < capacity && at < mWordCount && (mWords[at] & kKindMask) == kArrayBegin) {
        // Most often two doubles: [ d lo hi d lo hi ].
        if (at + 7 < mWordCount && mWords[at + 1] == kDouble && mWords[at + 4] == kDouble &&
            mWords[at + 7] == kArrayEnd) {
            const uint64_t ua = mWords[at + 2] | (static_cast<uint64_t>(mWords[at + 3]) << 32);
            const uint64_t ub = mWords[at + 5] | (static_cast<uint64_t>(mWords[at + 6]) << 32);
            double a, b;
            std::memcpy(&a, &ua, sizeof a);
            std::memcpy(&b, &ub, sizeof b);
            xy[2 * count] = static_cast<float>(a);
            xy[2 * count + 1] = static_cast<float>(b);
            ++count;
            at += 8;
            continue;
        }
        size_t next = at + 1;
        double a, b;
        if (!numberAt(mWords, mWordCount, next, a) || !numberAt(mWords, mWordCount, next, b)) break;
        if (next >= mWordCount || (mWords[next] & kKindMask) != kArrayEnd) break;
        xy[2 * count] = static_cast<float>(a);
        xy[2 * count + 1] = static_cast<float>(b);
        ++count;
        at = next + 1;
    }
    if (count > 0) {
        mNext = at;
        advance();
    }
    return count;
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

// The path to the token starting at word `token` of a record whose strings
// lie in `text`; returns the offset of the last key or string before it, or -1.
int64_t describePath(const uint32_t* words, size_t count, const char* text, size_t token, char* out, size_t size)
{
    // The containers around the token, rebuilt by walking the record from
    // its start: nothing is spent on paths while a valid text is read.
    ContainerTrail trail;
    int64_t nearOffset = -1;
    const size_t end = token < count ? token + 1 : count;
    for (size_t i = 0; i < end; i += tokenWords(words[i] & kKindMask)) {
        const uint32_t kind = words[i] & kKindMask;
        if (kind == kKey || kind == kString) nearOffset = int64_t(words[i] >> kKindBits);
        trail.step(kind, words[i] >> kKindBits, i < token);
    }
    PathText path{out, size};
    out[0] = '\0';
    trail.write(path, text);
    return nearOffset;
}

// The first word of the token of `to` that stands where the token starting
// at word `token` of `from` does (both records of one text).
size_t sameToken(const uint32_t* from, size_t token, const uint32_t* to, size_t toCount)
{
    size_t ordinal = 0;
    for (size_t i = 0; i < token; i += tokenWords(from[i] & kKindMask)) ++ordinal;
    size_t at = 0;
    for (; at < toCount && ordinal > 0; at += tokenWords(to[at] & kKindMask)) --ordinal;
    return at < toCount ? at : toCount;
}

} // namespace

void JsonTokenReader::setError(const char* reason)
{
    if (mState == JsonState::Error) return;
    mErrorReason = reason;
    mErrorToken = mCurrent;
    mErrorHeld = mState;
    mState = JsonState::Error;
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
    if (mErrorIsGrammar) report.limits |= mGrammarLimit;
    if (!mWords) {
        if (mErrorIsGrammar) report.byteOffset = mGrammarOffset;
        return;
    }
    if (!mStrings) {
        const int64_t near = describePath(mWords, mWordCount, mText, mErrorToken, report.path, sizeof report.path);
        report.byteOffset = mErrorIsGrammar ? mGrammarOffset : near;
        return;
    }
    // The indexed record's strings lie apart from the text, which is still
    // intact: the streaming grammar reads a copy of it again to place the
    // failing token in the text.
    const size_t textLength = std::strlen(mText);
    char* copy = static_cast<char*>(std::malloc(textLength + 1));
    GrammarRecord again;
    if (copy) {
        std::memcpy(copy, mText, textLength + 1);
        recordWithGrammar(copy, textLength, mMaxRecordWords, again);
    }
    if (again.words) {
        const size_t token = sameToken(mWords, mErrorToken, again.words, again.count);
        report.byteOffset = describePath(again.words, again.count, copy, token, report.path, sizeof report.path);
    } else {
        // Short of memory the path still holds; the position is unknown.
        describePath(mWords, mWordCount, mStrings, mErrorToken, report.path, sizeof report.path);
        report.byteOffset = -1;
    }
    std::free(again.words);
    std::free(copy);
}

} // namespace brix
