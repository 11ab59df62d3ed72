// Walks any text through the JSON token reader with every accessor, the way
// the document parser does: values read with typed accessors (sometimes the
// wrong one), the rest skipped.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "parser/json_reader.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    char* text = static_cast<char*>(std::malloc(size + 1));
    if (!text) return 0;
    std::memcpy(text, data, size);
    text[size] = 0;
    {
        brix::JsonTokenReader reader(text);
        uint32_t choice = uint32_t(size);
        if (reader.advance()) walk(reader, 0, choice);
        (void)reader.isValid();
    }
    std::free(text);
    return 0;
}
