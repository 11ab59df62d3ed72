/*
 * Tests the arena allocator through its public calls. `make` and `makeArray` construct objects.
 * Those with non-trivial destructors get a footer holding a destroy function and an alignment gap,
 * and `destroyAll` or the destructor walks these footers newest first across blocks. `allocateRaw`
 * runs carry no footer, so the next object carries a marker that lets the walk skip them. Block
 * growth, caller-supplied buffers and the failure paths that return null are also checked.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/arena.h"

namespace brix {
namespace {

// Records its id into a shared log when destroyed.
struct Tracked {
    Tracked(std::vector<int>* into, int ident) : log(into), id(ident) {}
    ~Tracked() { log->push_back(id); }
    std::vector<int>* log;
    int id;
    char payload[200] = {};
};

struct alignas(64) WideTracked {
    explicit WideTracked(std::vector<int>* into) : log(into) {}
    ~WideTracked() { log->push_back(-64); }
    std::vector<int>* log;
};

struct Counted {
    Counted() { ++constructed; }
    ~Counted() { ++destroyed; }
    static inline int constructed = 0;
    static inline int destroyed = 0;
};

// Rounds up to a multiple of 16: 17 gives (17 + 15) & ~15 = 32, while 16 stays 16.
constexpr uint32_t roundUp16(uint32_t v) { return (v + 15) & ~15u; }

TEST(Arena, EmptyArenaDestroysWithoutCallingAnything)
{
    std::vector<int> log;
    {
        Arena arena;
        EXPECT_EQ(arena.remaining(), 0u);
        arena.destroyAll();
    }
    EXPECT_TRUE(log.empty());
}

TEST(Arena, DestroysNewestFirstAcrossBlocks)
{
    std::vector<int> log;
    {
        Arena arena;
        // 200-byte objects in 2048-byte blocks span several blocks.
        for (int i = 0; i < 60; ++i) ASSERT_NE(arena.make<Tracked>(&log, i), nullptr);
    }
    ASSERT_EQ(log.size(), 60u);
    // The newest object is destroyed first, so the log runs 59, 58, … down to 0.
    for (int i = 0; i < 60; ++i) EXPECT_EQ(log[i], 59 - i);
}

TEST(Arena, RawRunIsSkippedAndTheNextObjectCarriesAMarker)
{
    std::vector<int> log;
    Arena arena;
    Tracked* a = arena.make<Tracked>(&log, 1);
    char* raw = static_cast<char*>(arena.allocateRaw(10, 1));
    ASSERT_NE(raw, nullptr);
    std::memset(raw, 0xff, 10); // the walk must not read it as a footer
    Tracked* c = arena.make<Tracked>(&log, 3);
    ASSERT_TRUE(a && c);
    const uintptr_t rawEnd = reinterpret_cast<uintptr_t>(raw + 10);
    const uintptr_t cAt = reinterpret_cast<uintptr_t>(c);
    // The object after a raw run sits past a marker, plus at most alignment padding before it.
    EXPECT_GE(cAt - rawEnd, Arena::kMarkerSize);
    EXPECT_LT(cAt - rawEnd, Arena::kMarkerSize + alignof(Tracked));
    arena.destroyAll();
    EXPECT_EQ(log, (std::vector<int>{3, 1}));
}

TEST(Arena, TriviallyDestructibleObjectsTakeNoFooter)
{
    Arena arena;
    int* a = arena.make<int>(7);
    int* b = arena.make<int>(8);
    ASSERT_TRUE(a && b);
    // Adjacent ints with no footer between them are exactly one element apart.
    EXPECT_EQ(b - a, 1);
    EXPECT_EQ(*a + *b, 15);
}

TEST(Arena, OversizedFirstRequestGetsAnExactBlock)
{
    Arena arena;
    const uint32_t request = 3000;
    ASSERT_NE(arena.allocate(request, 8), nullptr);
    // An oversized first request gets a block of the request plus `kGrowSlack`, rounded up to 16;
    // the header is taken from that block.
    EXPECT_EQ(arena.remaining(), roundUp16(request + Arena::kGrowSlack) - Arena::kHeaderSize);
}

TEST(Arena, BlocksGrowByFibonacciFactorsAndStopAtTheCap)
{
    Arena arena;
    // After the first two sizes, each size is the sum of the two before it: 2048 + 4096 = 6144,
    // and 4096 + 6144 = 10240.
    const uint32_t expected[] = {2048, 2048, 4096, 6144, 10240, 16384, 26624};
    for (uint32_t size : expected) {
        ASSERT_TRUE(arena.grow(16, 8));
        EXPECT_EQ(arena.remaining(), size - Arena::kHeaderSize);
    }
    size_t last = 0;
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(arena.grow(16, 8));
        EXPECT_LE(arena.remaining(), Arena::kMaxGrownBlock);
        EXPECT_GE(arena.remaining(), last);
        last = arena.remaining();
    }
    // Forty further grows must reach the cap and stay there.
    EXPECT_EQ(last, Arena::kMaxGrownBlock - Arena::kHeaderSize);
}

TEST(Arena, HonoursAlignmentUpToSixtyFour)
{
    std::vector<int> log;
    {
        Arena arena;
        for (int i = 0; i < 50; ++i) {
            // Raw runs of 1 to 7 bytes misalign the cursor, so each 64-aligned object needs
            // padding.
            ASSERT_NE(arena.allocateRaw(1 + i % 7, 1), nullptr);
            WideTracked* w = arena.make<WideTracked>(&log);
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(w) % 64, 0u);
            double* d = arena.make<double>(1.5);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(d) % alignof(double), 0u);
        }
    }
    EXPECT_EQ(log.size(), 50u);
}

TEST(Arena, FailedRequestsReturnNullAndLeaveTheArenaUsable)
{
    std::vector<int> log;
    {
        Arena arena;
        ASSERT_NE(arena.make<Tracked>(&log, 1), nullptr);
        EXPECT_EQ(arena.allocate(size_t(Arena::kMaxBlock) + 1, 8), nullptr);
        EXPECT_EQ(arena.allocateRaw(SIZE_MAX - 4, 8), nullptr);
        EXPECT_EQ(arena.allocate(64, 128), nullptr);  // alignment beyond the gap field
        EXPECT_EQ(arena.allocateRaw(64, 3), nullptr); // not a power of two
        // Every failed request above must leave the arena able to take this object, and must add
        // nothing to the destruction walk.
        EXPECT_EQ(arena.makeArray<Counted>(SIZE_MAX / 2), nullptr);
        EXPECT_EQ(arena.makeArray<int>(0), nullptr);
        ASSERT_NE(arena.make<Tracked>(&log, 2), nullptr);
    }
    // Only the two tracked objects are destroyed, newest first, so none of the failed requests
    // left a footer.
    EXPECT_EQ(log, (std::vector<int>{2, 1}));
}

TEST(Arena, ArraysAreConstructedAndDestroyedWhole)
{
    Counted::constructed = Counted::destroyed = 0;
    {
        Arena arena;
        Counted* items = arena.makeArray<Counted>(1000); // larger than a base block
        ASSERT_NE(items, nullptr);
        EXPECT_EQ(Counted::constructed, 1000);
        int* values = arena.makeArray<int>(5);
        ASSERT_NE(values, nullptr);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(values[i], 0);
        ASSERT_NE(arena.makeArray<Counted>(3), nullptr);
    }
    // Every element of both `Counted` arrays is destroyed, 1000 + 3.
    EXPECT_EQ(Counted::destroyed, 1003);
}

TEST(Arena, CallerBufferIsUsedFirstAndNeverFreed)
{
    std::vector<int> log;
    alignas(16) static char buffer[512];
    {
        Arena arena(buffer, sizeof buffer, 2048);
        Tracked* first = arena.make<Tracked>(&log, 1);
        ASSERT_NE(first, nullptr);
        EXPECT_GE(reinterpret_cast<char*>(first), buffer);
        EXPECT_LT(reinterpret_cast<char*>(first), buffer + sizeof buffer);
        for (int i = 2; i <= 10; ++i) ASSERT_NE(arena.make<Tracked>(&log, i), nullptr);
        arena.destroyAll();
        EXPECT_EQ(log, (std::vector<int>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
        // Reusable after destruction, starting in the buffer again.
        Tracked* again = arena.make<Tracked>(&log, 11);
        // `destroyAll` resets the cursor to the start of the caller buffer, so the first object
        // lands at the same address again.
        EXPECT_EQ(again, first);
    }
    EXPECT_EQ(log.back(), 11);
}

TEST(Arena, FooterRecordsTheAlignmentGap)
{
    std::vector<int> log;
    Arena arena;
    for (size_t rawBytes = 1; rawBytes <= 64; rawBytes += 9) {
        ASSERT_NE(arena.allocateRaw(rawBytes, 1), nullptr);
        const uintptr_t before = reinterpret_cast<uintptr_t>(arena.cursor());
        WideTracked* w = arena.make<WideTracked>(&log);
        ASSERT_NE(w, nullptr);
        const char* footerEnd = static_cast<const char*>(arena.cursor());
        // A distance over 200 bytes means the object went to a fresh block, where the marker and
        // gap layout does not apply.
        if (reinterpret_cast<uintptr_t>(w) - before > 200) continue; // landed in a new block
        Arena::DestroyFn fn = nullptr;
        uint32_t gap = 99;
        Arena::readFooter(footerEnd, &fn, &gap);
        EXPECT_NE(fn, nullptr);
        // The gap is the padding between the end of the marker and the object.
        EXPECT_EQ(gap, reinterpret_cast<uintptr_t>(w) - (before + Arena::kMarkerSize));
        // The footer follows the object directly, and the cursor ends right after the footer.
        EXPECT_EQ(footerEnd, reinterpret_cast<const char*>(w + 1) + Arena::kFooterSize);
    }
}

} // namespace
} // namespace brix
