// Walks any text through the JSON token reader with every accessor, the way
// the document parser does: values read with typed accessors (sometimes the
// wrong one), the rest skipped. Every text the one-pass scan records must be
// recorded alike by simdjson's index.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "parser/json_index.h"
#include "parser/json_reader.h"
#include "parser/json_scan.h"

namespace {

void walk(brix::JsonTokenReader& reader, int depth, uint32_t& choice)
{
    using brix::JsonType;
    choice = choice * 1103515245u + 12345u;
    const bool skip = (choice >> 16) % 7 == 0;
    switch (reader.peekType()) {
    case JsonType::Object:
        if (depth > 40 || skip) {
            reader.skipValue();
            return;
        }
        reader.enterObject();
        while (reader.nextKey()) walk(reader, depth + 1, choice);
        break;
    case JsonType::Array:
        if (depth > 40 || skip) {
            reader.skipValue();
            return;
        }
        reader.enterArray();
        while (reader.nextElement()) walk(reader, depth + 1, choice);
        break;
    case JsonType::Number:
        if ((choice >> 16) & 1) reader.readInt();
        else reader.readDouble();
        break;
    case JsonType::String: reader.readString(); break;
    case JsonType::True:
    case JsonType::False: reader.readBool(); break;
    case JsonType::Null: reader.readNull(); break;
    default:
        // Misuse on purpose: it must only set the error state.
        reader.readDouble();
        break;
    }
}

uint32_t recordWords(uint32_t kind)
{
    using namespace brix::json_record;
    switch (kind) {
    case kInt:
    case kUint: return 2;
    case kInt64:
    case kUint64:
    case kDouble: return 3;
    default: return 1;
    }
}

bool sameRecord(const brix::IndexedRecord& a, const brix::IndexedRecord& b)
{
    using namespace brix::json_record;
    if (a.count != b.count) return false;
    for (size_t i = 0; i < a.count;) {
        const uint32_t kind = a.words[i] & kKindMask;
        if (kind != (b.words[i] & kKindMask)) return false;
        if (kind == kString || kind == kKey) {
            if (std::strcmp(a.strings + (a.words[i] >> kKindBits), b.strings + (b.words[i] >> kKindBits)) != 0)
                return false;
        } else if (std::memcmp(a.words + i, b.words + i, recordWords(kind) * sizeof(uint32_t)) != 0) {
            return false;
        }
        i += recordWords(kind);
    }
    return true;
}

void checkScan(const char* text)
{
    const size_t length = std::strlen(text);
    brix::IndexedRecord scanned;
    if (!brix::scanJsonText(text, length, brix::JsonTokenReader::kMaxRecordWords, scanned)) return;
    brix::IndexedRecord indexed;
    const bool index = brix::indexJsonText(text, length, false, brix::JsonTokenReader::kMaxRecordWords, indexed);
    if (!index || !sameRecord(scanned, indexed)) __builtin_trap();
    std::free(scanned.words);
    std::free(indexed.words);
    brix::releaseIndexedStrings(scanned.strings);
    brix::releaseIndexedStrings(indexed.strings);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    char* text = static_cast<char*>(std::malloc(size + 1));
    if (!text) return 0;
    std::memcpy(text, data, size);
    text[size] = 0;
    checkScan(text);
    {
        brix::JsonTokenReader reader(text);
        uint32_t choice = uint32_t(size);
        if (reader.advance()) walk(reader, 0, choice);
        (void)reader.isValid();
    }
    std::free(text);
    return 0;
}
