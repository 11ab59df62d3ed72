#include "parser/json_reader.h"

#include <cstdlib>
#include <cstring>

#include <rapidjson/reader.h>

namespace brix {

namespace {

// The token record is a stream of 32-bit words. The first word of a token holds
// its kind in the low four bits and, for strings and keys, the offset of the
// unescaped text in the buffer in the upper 28 bits (texts are at most 2^28
// bytes). Numbers follow as one word (32-bit forms) or two (64-bit forms and
// doubles). Structural tokens and strings take 4 bytes, numbers 8 or 12, so
// the record never exceeds four times the text it describes.
enum TokenKind : uint32_t {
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

// Receives the grammar's events and appends one token per event.
class TokenRecorder {
public:
    // The record's bound is known from the text's length: taking it at once
    // (its pages are only touched as tokens arrive) spares regrowing and
    // copying the record as it fills. Without that much memory the record
    // grows step by step instead.
    TokenRecorder(const char* base, size_t textLength) : base_(base)
    {
        const size_t bound = textLength + 3;
        words_ = static_cast<uint32_t*>(std::malloc(bound * sizeof(uint32_t)));
        if (words_) capacity_ = bound;
    }
    ~TokenRecorder() { std::free(words_); }

    // Hands the record over to the caller.
    uint32_t* release(size_t& count)
    {
        uint32_t* w = words_;
        count = count_;
        words_ = nullptr;
        count_ = capacity_ = 0;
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
    bool StartObject() { return push(kObjectBegin); }
    bool EndObject(rapidjson::SizeType) { return push(kObjectEnd); }
    bool StartArray() { return push(kArrayBegin); }
    bool EndArray(rapidjson::SizeType) { return push(kArrayEnd); }

private:
    bool reserve(size_t n)
    {
        if (count_ + n <= capacity_) return true;
        size_t cap = capacity_ ? capacity_ * 2 : 1024;
        while (cap < count_ + n) cap *= 2;
        auto* w = static_cast<uint32_t*>(std::realloc(words_, cap * sizeof(uint32_t)));
        if (!w) return false; // stops the grammar; reported as a parse error
        words_ = w;
        capacity_ = cap;
        return true;
    }
    bool push(uint32_t kind)
    {
        if (!reserve(1)) return false;
        words_[count_++] = kind;
        return true;
    }
    bool push(uint32_t kind, uint32_t value)
    {
        if (!reserve(2)) return false;
        words_[count_++] = kind;
        words_[count_++] = value;
        return true;
    }
    bool push64(uint32_t kind, uint64_t value)
    {
        if (!reserve(3)) return false;
        words_[count_++] = kind;
        words_[count_++] = static_cast<uint32_t>(value);
        words_[count_++] = static_cast<uint32_t>(value >> 32);
        return true;
    }
    bool pushText(uint32_t kind, const char* s)
    {
        // In-place strings lie inside the text, whose length is below 2^28.
        auto offset = static_cast<uint32_t>(s - base_);
        return push(kind | (offset << kKindBits));
    }

    const char* base_;
    uint32_t* words_ = nullptr;
    size_t count_ = 0;
    size_t capacity_ = 0;
};

bool isValueState(JsonState s) { return s >= JsonState::NullValue && s <= JsonState::KeyName; }

} // namespace

JsonTokenReader::JsonTokenReader(char* text) : text_(text) {}

JsonTokenReader::~JsonTokenReader() { std::free(words_); }

bool JsonTokenReader::tokenize()
{
    tokenized_ = true;
    const size_t length = text_ ? std::strlen(text_) : 0;
    if (!text_ || length > kMaxTextLength) {
        grammarError_ = true;
        return false;
    }
    // Iterative mode keeps the C stack flat however deeply the text nests;
    // in-place mode unescapes strings inside the buffer and terminates them.
    constexpr unsigned kFlags =
        rapidjson::kParseDefaultFlags | rapidjson::kParseInsituFlag | rapidjson::kParseIterativeFlag;
    TokenRecorder recorder(text_, length);
    rapidjson::InsituStringStream stream(text_);
    rapidjson::Reader grammar;
    rapidjson::ParseResult result = grammar.Parse<kFlags>(stream, recorder);
    grammarError_ = result.IsError();
    words_ = recorder.release(wordCount_);
    return true;
}

JsonTokenReader::Mark JsonTokenReader::mark() const
{
    uint64_t bits;
    std::memcpy(&bits, &number_, sizeof bits);
    return Mark{next_, state_, numberKind_, boolValue_, finished_, string_, bits};
}

void JsonTokenReader::rewind(const Mark& m)
{
    if (state_ == JsonState::Error) return;
    next_ = m.next;
    state_ = m.state;
    numberKind_ = m.numberKind;
    boolValue_ = m.boolValue;
    finished_ = m.finished;
    string_ = m.string;
    std::memcpy(&number_, &m.numberBits, sizeof m.numberBits);
}

bool JsonTokenReader::advance()
{
    if (state_ == JsonState::Error) return false;
    if (!tokenized_) tokenize();
    if (next_ >= wordCount_) {
        if (grammarError_) {
            state_ = JsonState::Error;
            return false;
        }
        // The root value has ended: nothing more to hold. End tokens stay as
        // they are so that readers unwinding over them stay valid; a root
        // scalar is marked consumed.
        finished_ = true;
        return true;
    }
    uint32_t head = words_[next_++];
    switch (head & kKindMask) {
    case kNull: state_ = JsonState::NullValue; break;
    case kFalse:
        state_ = JsonState::BoolValue;
        boolValue_ = false;
        break;
    case kTrue:
        state_ = JsonState::BoolValue;
        boolValue_ = true;
        break;
    case kInt:
        state_ = JsonState::NumberValue;
        numberKind_ = JsonNumberKind::Int;
        number_.i64 = static_cast<int32_t>(words_[next_++]);
        break;
    case kUint:
        state_ = JsonState::NumberValue;
        numberKind_ = JsonNumberKind::Uint;
        number_.u64 = words_[next_++];
        break;
    case kInt64:
    case kUint64:
    case kDouble: {
        uint64_t u = words_[next_] | (static_cast<uint64_t>(words_[next_ + 1]) << 32);
        next_ += 2;
        state_ = JsonState::NumberValue;
        uint32_t kind = head & kKindMask;
        numberKind_ = kind == kInt64    ? JsonNumberKind::Int64
                      : kind == kUint64 ? JsonNumberKind::Uint64
                                        : JsonNumberKind::Double;
        std::memcpy(&number_, &u, sizeof u);
        break;
    }
    case kString:
    case kKey:
        state_ = (head & kKindMask) == kString ? JsonState::StringValue : JsonState::KeyName;
        string_ = text_ + (head >> kKindBits);
        break;
    case kObjectBegin: state_ = JsonState::ObjectBegin; break;
    case kObjectEnd: state_ = JsonState::ObjectEnd; break;
    case kArrayBegin: state_ = JsonState::ArrayBegin; break;
    case kArrayEnd: state_ = JsonState::ArrayEnd; break;
    default: state_ = JsonState::Error; return false;
    }
    return true;
}

bool JsonTokenReader::valueRead()
{
    // A value state left over after the end of the text holds nothing.
    return !finished_;
}

bool JsonTokenReader::enterObject()
{
    if (state_ != JsonState::ObjectBegin) {
        state_ = JsonState::Error;
        return false;
    }
    advance();
    return true;
}

bool JsonTokenReader::enterArray()
{
    if (state_ != JsonState::ArrayBegin) {
        state_ = JsonState::Error;
        return false;
    }
    advance();
    return true;
}

const char* JsonTokenReader::nextKey()
{
    switch (state_) {
    case JsonState::KeyName: {
        const char* key = string_;
        advance();
        return key;
    }
    case JsonState::ObjectEnd: advance(); return nullptr;
    case JsonState::ObjectBegin:
    case JsonState::ArrayEnd: return nullptr;
    default: state_ = JsonState::Error; return nullptr;
    }
}

bool JsonTokenReader::nextElement()
{
    switch (state_) {
    case JsonState::ArrayEnd: advance(); return false;
    case JsonState::ObjectEnd: return false;
    case JsonState::Error:
    case JsonState::KeyName: state_ = JsonState::Error; return false;
    default: return valueRead() || !isValueState(state_);
    }
}

int32_t JsonTokenReader::readInt()
{
    if (state_ == JsonState::NumberValue && valueRead()) {
        bool fits = false;
        int32_t v = 0;
        switch (numberKind_) {
        case JsonNumberKind::Int:
        case JsonNumberKind::Int64:
            fits = number_.i64 >= INT32_MIN && number_.i64 <= INT32_MAX;
            v = static_cast<int32_t>(fits ? number_.i64 : 0);
            break;
        case JsonNumberKind::Uint:
        case JsonNumberKind::Uint64:
            fits = number_.u64 <= static_cast<uint64_t>(INT32_MAX);
            v = static_cast<int32_t>(fits ? number_.u64 : 0);
            break;
        case JsonNumberKind::Double: break;
        }
        if (fits) {
            advance();
            return v;
        }
    }
    state_ = JsonState::Error;
    return 0;
}

double JsonTokenReader::readDouble()
{
    if (state_ != JsonState::NumberValue || !valueRead()) {
        state_ = JsonState::Error;
        return 0.0;
    }
    double v = 0.0;
    switch (numberKind_) {
    case JsonNumberKind::Int:
    case JsonNumberKind::Int64: v = static_cast<double>(number_.i64); break;
    case JsonNumberKind::Uint:
    case JsonNumberKind::Uint64: v = static_cast<double>(number_.u64); break;
    case JsonNumberKind::Double: v = number_.d; break;
    }
    advance();
    return v;
}

bool JsonTokenReader::readBool()
{
    if (state_ != JsonState::BoolValue || !valueRead()) {
        state_ = JsonState::Error;
        return false;
    }
    bool v = boolValue_;
    advance();
    return v;
}

void JsonTokenReader::readNull()
{
    if (state_ != JsonState::NullValue || !valueRead()) {
        state_ = JsonState::Error;
        return;
    }
    advance();
}

const char* JsonTokenReader::readString()
{
    if (state_ != JsonState::StringValue || !valueRead()) {
        state_ = JsonState::Error;
        return nullptr;
    }
    const char* v = string_;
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
        switch (state_) {
        case JsonState::ObjectBegin:
        case JsonState::ArrayBegin: ++depth; break;
        case JsonState::ObjectEnd:
        case JsonState::ArrayEnd: --depth; break;
        case JsonState::Error: return;
        default: break;
        }
        // Past the end of the text there is nothing left to skip.
        if (finished_ || !advance()) return;
    } while (depth > 0);
}

JsonType JsonTokenReader::peekType() const
{
    if (finished_ && isValueState(state_)) return JsonType::None;
    switch (state_) {
    case JsonState::NullValue: return JsonType::Null;
    case JsonState::BoolValue: return boolValue_ ? JsonType::True : JsonType::False;
    case JsonState::NumberValue: return JsonType::Number;
    case JsonState::StringValue:
    case JsonState::KeyName: return JsonType::String;
    case JsonState::ObjectBegin: return JsonType::Object;
    case JsonState::ArrayBegin: return JsonType::Array;
    default: return JsonType::None;
    }
}

} // namespace brix
