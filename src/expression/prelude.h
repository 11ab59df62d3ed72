// The expression API scripts see, written in JavaScript over the engine's
// natives; evaluated once in every engine's heap.
#pragma once

namespace brix {

extern const char kExpressionPrelude[];

} // namespace brix
