#include "base/ref_ptr.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>

namespace brix {
namespace {

// Counts its destructions into a counter the test owns.
template <class Count>
struct Tracked : RefCounted<Tracked<Count>, Count> {
    explicit Tracked(int* counter) : destroyed(counter) {}
    ~Tracked() { ++*destroyed; }
    int* destroyed;
};

template <class Count>
class RefCountedTest : public ::testing::Test {};
using Counts = ::testing::Types<std::atomic<int32_t>, LocalCount>;
TYPED_TEST_SUITE(RefCountedTest, Counts);

TYPED_TEST(RefCountedTest, LastReferenceDeletesTheObjectOnce)
{
    int destroyed = 0;
    {
        RefPtr<Tracked<TypeParam>> a = makeRef<Tracked<TypeParam>>(&destroyed);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->refCount(), 1);
        RefPtr<Tracked<TypeParam>> b = a;
        RefPtr<Tracked<TypeParam>> c(std::move(b));
        EXPECT_FALSE(b);
        EXPECT_EQ(a->refCount(), 2);
        RefPtr<Tracked<TypeParam>>& alias = c;
        c = alias; // assigning a holder to itself keeps the reference
        b = c;
        EXPECT_EQ(a->refCount(), 3);
        a.reset();
        c.reset();
        EXPECT_EQ(destroyed, 0);
        EXPECT_EQ(b->refCount(), 1);
    }
    EXPECT_EQ(destroyed, 1);
}

TYPED_TEST(RefCountedTest, ExclusiveOnlyWithASingleHolder)
{
    int destroyed = 0;
    RefPtr<Tracked<TypeParam>> a = makeRef<Tracked<TypeParam>>(&destroyed);
    EXPECT_TRUE(a->isExclusive());
    {
        const RefPtr<Tracked<TypeParam>> b = a;
        EXPECT_FALSE(a->isExclusive());
        EXPECT_EQ(a, b);
    }
    EXPECT_TRUE(a->isExclusive());
}

// A static instance shared by every empty holder, like the empty storage of
// paths and spans.
struct Immortal : RefCounted<Immortal> {
    constexpr Immortal() : RefCounted(kStaticInstance) {}
};

TEST(RefCounted, StaticInstanceIsNeverCountedExclusiveNorDeleted)
{
    static Immortal shared;
    // Reached through an opaque pointer, as holders elsewhere reach it: the
    // compiler would otherwise warn about the delete it cannot rule out.
    Immortal* volatile instance = &shared;
    const int32_t count = shared.refCount();
    {
        RefPtr<Immortal> a(instance);
        EXPECT_FALSE(a->isExclusive());
        RefPtr<Immortal> b = a;
        RefPtr<Immortal> c = std::move(b);
        EXPECT_FALSE(c->isExclusive());
        EXPECT_EQ(shared.refCount(), count);
    }
    // Deleting a static would crash (and ASan would report it).
    EXPECT_EQ(shared.refCount(), count);
    EXPECT_FALSE(shared.isExclusive());
}

TEST(RefCounted, ThreadsCopyingAndDroppingReferencesKeepTheCountExact)
{
    int destroyed = 0;
    RefPtr<Tracked<std::atomic<int32_t>>> shared = makeRef<Tracked<std::atomic<int32_t>>>(&destroyed);
    auto churn = [&shared] {
        for (int i = 0; i < 100000; ++i) {
            RefPtr<Tracked<std::atomic<int32_t>>> copy = shared;
            RefPtr<Tracked<std::atomic<int32_t>>> another = copy;
        }
    };
    std::thread first(churn), second(churn);
    first.join();
    second.join();
    EXPECT_EQ(shared->refCount(), 1);
    EXPECT_EQ(destroyed, 0);
    shared.reset();
    EXPECT_EQ(destroyed, 1);
}

} // namespace
} // namespace brix
