// Checks of internal invariants: conditions the code itself guarantees, never
// facts about a document (input is validated and refused, it must not trip a
// check). Debug and sanitizer builds stop at a failed check with its file and
// line; release builds compile the checks out without evaluating them.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#  define BRIX_SANITIZED_BUILD 1
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#    define BRIX_SANITIZED_BUILD 1
#  endif
#endif

#if !defined(NDEBUG) || defined(BRIX_SANITIZED_BUILD)
#  define BRIX_ASSERTIONS_ENABLED 1

namespace brix {
[[noreturn]] void assertionFailed(const char* condition, const char* file, int line);
} // namespace brix

#  define BRIX_ASSERT(condition) ((condition) ? void(0) : ::brix::assertionFailed(#  condition, __FILE__, __LINE__))
#else
#  define BRIX_ASSERTIONS_ENABLED 0
// Still compiled, so a check cannot rot, but never evaluated.
#  define BRIX_ASSERT(condition) static_cast<void>(sizeof(!(condition)))
#endif
