#include "parser/json_index.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include <simdjson.h>

#include "parser/json_reader.h"

namespace brix {

namespace {

using namespace json_record;

constexpr size_t kMaxIndexedDepth = 4096;

// The record the streaming grammar would write for an integer: the narrowest
// class it reports for the value.
uint32_t integerKind(int64_t v)
{
    if (v >= 0) return v <= int64_t(UINT32_MAX) ? kUint : kUint64;
    return v >= int64_t(INT32_MIN) ? kInt : kInt64;
}

bool walkTape(const simdjson::dom::document& doc, size_t maxWords, IndexedRecord& out)
{
    using simdjson::internal::JSON_VALUE_MASK;
    using simdjson::internal::tape_type;
    const uint64_t* tape = doc.tape.get();
    // The opening root word's payload is the index right after the closing
    // root word; the values lie between the two.
    const uint64_t* const end = tape + (size_t(tape[0] & JSON_VALUE_MASK) - 1);
    // A token takes as many words in the record as on the tape, or three for
    // two (numbers of 64 bits): one allocation holds any record.
    const size_t capacity = size_t(end - tape) / 2 * 3 + 3;
    if (capacity > maxWords) return false;
    auto* const words = static_cast<uint32_t*>(std::malloc(capacity * sizeof(uint32_t)));
    if (!words) return false;
    // Whether each open container is an object: a string directly inside an
    // object is a key when no key is waiting for its value. simdjson was
    // given the same depth bound.
    bool inObject[kMaxIndexedDepth + 1];
    size_t depth = 0;
    inObject[0] = false;
    bool object = false; // inObject[depth], kept at hand
    bool keyNext = false;
    uint32_t* w = words;
    // One pass over the tape, testing each word's type byte in the order of
    // how common the types are in documents: numbers (whose value is the
    // tape's next word), arrays, then strings. A jump table costs more than
    // the first few tests.
    const uint64_t* t = tape + 1;
    while (t < end) {
        const uint64_t word = *t++;
        const auto type = tape_type(word >> 56);
        if (type == tape_type::DOUBLE) {
            const uint64_t value = *t++;
            w[0] = kDouble;
            w[1] = uint32_t(value);
            w[2] = uint32_t(value >> 32);
            w += 3;
            keyNext = object;
        } else if (type == tape_type::END_ARRAY || type == tape_type::END_OBJECT) {
            *w++ = type == tape_type::END_OBJECT ? kObjectEnd : kArrayEnd;
            depth -= depth > 0;
            object = inObject[depth];
            keyNext = object;
        } else if (type == tape_type::START_ARRAY || type == tape_type::START_OBJECT) {
            if (depth >= kMaxIndexedDepth) break;
            object = type == tape_type::START_OBJECT;
            *w++ = object ? kObjectBegin : kArrayBegin;
            inObject[++depth] = object;
            keyNext = object;
        } else if (type == tape_type::STRING) {
            // The string buffer holds each string's length in four bytes,
            // then its bytes and a NUL: the record points past the length.
            *w++ = (keyNext ? kKey : kString) | (uint32_t((word & JSON_VALUE_MASK) + sizeof(uint32_t)) << kKindBits);
            keyNext = !keyNext && object;
        } else if (type == tape_type::INT64 || type == tape_type::UINT64) {
            const uint64_t value = *t++;
            const uint32_t kind = type == tape_type::UINT64 ? kUint64 : integerKind(int64_t(value));
            w[0] = kind;
            w[1] = uint32_t(value);
            w[2] = uint32_t(value >> 32);
            w += kind == kInt || kind == kUint ? 2 : 3;
            keyNext = object;
        } else if (type == tape_type::TRUE_VALUE || type == tape_type::FALSE_VALUE || type == tape_type::NULL_VALUE) {
            *w++ = type == tape_type::NULL_VALUE ? kNull : type == tape_type::TRUE_VALUE ? kTrue : kFalse;
            keyNext = object;
        } else {
            break;
        }
    }
    if (t != end) {
        std::free(words);
        return false;
    }
    out.words = words;
    out.count = size_t(w - words);
    return true;
}

} // namespace

bool indexJsonText(const char* text, size_t length, bool padded, size_t maxWords, IndexedRecord& record)
{
    static_assert(JsonTokenReader::kTextPadding >= simdjson::SIMDJSON_PADDING, "padded texts satisfy simdjson");
    // The string buffer holds at most 5/3 bytes per byte of text: its
    // offsets fit the record's 28 bits.
    static_assert(JsonTokenReader::kMaxIndexedLength / 3 * 5 + 4096 < (size_t(1) << (32 - kKindBits)),
                  "string offsets fit the record");
    // A record bounded from the tape of any indexed text stays within the
    // reader's budget: only smaller budgets (tests) send texts the other way.
    static_assert(JsonTokenReader::kMaxIndexedLength / 2 * 3 + 4096 <= JsonTokenReader::kMaxRecordWords,
                  "indexed texts fit the record budget");
    if (length > JsonTokenReader::kMaxIndexedLength) return false;
    // One parser per text: nothing is kept between loads. Documents nest a
    // few dozen levels; deeper texts are left to the streaming grammar, whose
    // stack grows with the text (depth stacks sized for any text would make
    // every load's memory larger and slower to come by).
    simdjson::dom::document doc;
    {
        const size_t capacity = length < 64 ? 64 : length;
        simdjson::dom::parser parser(capacity);
        if (parser.allocate(capacity, kMaxIndexedDepth) != simdjson::SUCCESS) return false;
        // simdjson reads whole blocks past the text's end: a padded text is
        // read where it lies, any other through a padded copy. Either way
        // the text itself stays intact.
        simdjson::dom::element root;
        if (parser.parse(text, length, !padded).get(root) != simdjson::SUCCESS) return false;
        // The index of the text and the copy go before the record is written.
        doc = std::move(parser.doc);
    }
    if (!walkTape(doc, maxWords, record)) return false;
    // The strings stay where simdjson unescaped them; the tape goes.
    record.strings = reinterpret_cast<char*>(doc.string_buf.release());
    return true;
}

void releaseIndexedStrings(char* strings) { delete[] reinterpret_cast<uint8_t*>(strings); }

} // namespace brix
