// Parses any bytes into the document model (JSON and ZIP paths), the way
// loading does before the render tree is built.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "parser/document_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    char* bytes = static_cast<char*>(std::malloc(size + 1));
    if (!bytes) return 0;
    std::memcpy(bytes, data, size);
    bytes[size] = 0;
    brix::RefPtr<brix::CompositionModel> model = brix::parseFront(bytes, size);
    (void)model;
    std::free(bytes);
    return 0;
}
