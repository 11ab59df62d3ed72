/*
 * Prints a failed internal check with its file and line to stderr, then aborts.
 */
#include "base/assert.h"

#include <cstdio>
#include <cstdlib>

#if BRIX_ASSERTIONS_ENABLED
namespace brix {

void assertionFailed(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: internal check failed: %s\n", file, line, condition);
    std::abort();
}

} // namespace brix
#endif
