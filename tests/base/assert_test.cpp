/*
 * Checks `BRIX_ASSERT`: with assertions enabled, a false condition stops the process with file,
 * line and condition, and a true one is evaluated once; otherwise the condition is never
 * evaluated.
 */
#include "base/assert.h"

#include <gtest/gtest.h>

namespace brix {
namespace {

#if BRIX_ASSERTIONS_ENABLED
TEST(InternalCheck, FailureStopsNamingTheFileLineAndCondition)
{
    EXPECT_DEATH(BRIX_ASSERT(1 + 1 == 3), "assert_test\\.cpp:[0-9]+: internal check failed: 1 \\+ 1 == 3");
}

TEST(InternalCheck, PassingCheckEvaluatesItsConditionOnce)
{
    int evaluated = 0;
    BRIX_ASSERT(++evaluated == 1);
    EXPECT_EQ(evaluated, 1);
}
#else
TEST(InternalCheck, ReleaseBuildsNeverEvaluateTheCondition)
{
    int evaluated = 0;
    BRIX_ASSERT(++evaluated == 5);
    EXPECT_EQ(evaluated, 0);
}
#endif

} // namespace
} // namespace brix
