// The module's request state, for the tests of the request rules: kept out
// of the module's headers, defined next to the request handling.
#pragma once

namespace brix::module_probe {

// The host pointer of the last accepted request; null before the first.
void* lastHostPointer();

// How many times the one-time initialisation has run (0 or 1).
int initialisationCount();

} // namespace brix::module_probe
