// Tokenising a whole JSON text with simdjson: its index of the text (a tape
// of every value) is rewritten into the reader's token record.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brix {

// A token record (see json_reader.cpp) whose strings and keys point into a
// block of their own, where each is unescaped and NUL-terminated. The words
// are malloc'd and the strings released by releaseIndexedStrings; both are
// owned by whoever takes them.
struct IndexedRecord {
    uint32_t* words = nullptr;
    size_t count = 0;
    char* strings = nullptr;
};

// Records the text's tokens exactly as the streaming grammar would (same
// tokens, same number classes). False, keeping nothing, when simdjson
// rejects the text, memory runs short or the record might exceed
// `maxWords`: the caller reads the text the other way then, which also says
// where it breaks and holds the record to its budget. `padded`: at least
// JsonTokenReader::kTextPadding readable bytes follow text[length], so the
// text is read where it lies.
bool indexJsonText(const char* text, size_t length, bool padded, size_t maxWords, IndexedRecord& record);

void releaseIndexedStrings(char* strings);

} // namespace brix
