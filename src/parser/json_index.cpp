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

bool walkTape(const simdjson::dom::document& doc, IndexedRecord& out)
{
    using simdjson::internal::JSON_VALUE_MASK;
    using simdjson::internal::tape_type;
    const uint64_t* tape = doc.tape.get();
    // The opening root word's payload is the index right after the closing
    // root word; the values lie between the two.
    const size_t end = size_t(tape[0] & JSON_VALUE_MASK) - 1;
    // A token takes as many words in the record as on the tape, or three for
    // two (numbers of 64 bits).
    const size_t capacity = end / 2 * 3 + 3;
    auto* words = static_cast<uint32_t*>(std::malloc(capacity * sizeof(uint32_t)));
    if (!words) return false;
    // Whether each open container is an object: a string directly inside an
    // object is a key when no key is waiting for its value. simdjson was
    // given the same depth bound.
    bool inObject[kMaxIndexedDepth + 1];
    size_t depth = 0;
    inObject[0] = false;
    bool keyNext = false;
    size_t n = 0;
    for (size_t i = 1; i < end; ++i) {
        const uint64_t word = tape[i];
        switch (tape_type(word >> 56)) {
        case tape_type::STRING:
            // The string buffer holds each string's length in four bytes,
            // then its bytes and a NUL: the record points past the length.
            words[n++] =
                (keyNext ? kKey : kString) | (uint32_t((word & JSON_VALUE_MASK) + sizeof(uint32_t)) << kKindBits);
            keyNext = !keyNext && inObject[depth];
            break;
        case tape_type::DOUBLE:
        case tape_type::INT64:
        case tape_type::UINT64: {
            const uint64_t value = tape[++i];
            uint32_t kind = kDouble;
            if (tape_type(word >> 56) == tape_type::INT64) kind = integerKind(int64_t(value));
            else if (tape_type(word >> 56) == tape_type::UINT64) kind = kUint64;
            words[n] = kind;
            words[n + 1] = uint32_t(value);
            words[n + 2] = uint32_t(value >> 32);
            n += kind == kInt || kind == kUint ? 2 : 3;
            keyNext = inObject[depth];
            break;
        }
        case tape_type::START_OBJECT:
        case tape_type::START_ARRAY: {
            const bool object = tape_type(word >> 56) == tape_type::START_OBJECT;
            if (depth >= kMaxIndexedDepth) {
                std::free(words);
                return false;
            }
            words[n++] = object ? kObjectBegin : kArrayBegin;
            inObject[++depth] = object;
            keyNext = object;
            break;
        }
        case tape_type::END_OBJECT:
        case tape_type::END_ARRAY:
            words[n++] = tape_type(word >> 56) == tape_type::END_OBJECT ? kObjectEnd : kArrayEnd;
            depth -= depth > 0;
            keyNext = inObject[depth];
            break;
        case tape_type::TRUE_VALUE:
            words[n++] = kTrue;
            keyNext = inObject[depth];
            break;
        case tape_type::FALSE_VALUE:
            words[n++] = kFalse;
            keyNext = inObject[depth];
            break;
        case tape_type::NULL_VALUE:
            words[n++] = kNull;
            keyNext = inObject[depth];
            break;
        default: std::free(words); return false;
        }
    }
    out.words = words;
    out.count = n;
    return true;
}

} // namespace

bool indexJsonText(const char* text, size_t length, IndexedRecord& record)
{
    // The string buffer holds at most 5/3 bytes per byte of text: its
    // offsets fit the record's 28 bits.
    static_assert(JsonTokenReader::kMaxIndexedLength / 3 * 5 + 4096 < (size_t(1) << (32 - kKindBits)),
                  "string offsets fit the record");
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
        // simdjson reads a padded copy of the text; the text itself stays intact.
        simdjson::dom::element root;
        if (parser.parse(text, length, true).get(root) != simdjson::SUCCESS) return false;
        // The index of the text and the copy go before the record is written.
        doc = std::move(parser.doc);
    }
    if (!walkTape(doc, record)) return false;
    // The strings stay where simdjson unescaped them; the tape goes.
    record.strings = reinterpret_cast<char*>(doc.string_buf.release());
    return true;
}

void releaseIndexedStrings(char* strings) { delete[] reinterpret_cast<uint8_t*>(strings); }

} // namespace brix
