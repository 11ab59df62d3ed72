// Tokenising a whole JSON text in the form documents nearly always take
// (minified, plain ASCII strings, short decimal numbers) straight into the
// reader's token record, without simdjson's index in between.
#pragma once

#include <cstddef>

#include "parser/json_index.h"

namespace brix {

// Records the text's tokens exactly as indexJsonText would: the same words,
// and strings with the same bytes (in a block of their own, released by
// releaseIndexedStrings). False, keeping nothing, for any text outside that
// form (escapes or non-ASCII bytes in strings, integers beyond 18 digits,
// numbers of extreme magnitude, nesting deeper than a few hundred levels,
// texts longer than the index takes, records beyond `maxWords`) and for
// every text that is not JSON: the index and the streaming grammar read
// those. `text` is NUL-terminated at text[length] and read no further.
bool scanJsonText(const char* text, size_t length, size_t maxWords, IndexedRecord& record);

} // namespace brix
