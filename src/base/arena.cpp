/*
 * Allocates objects by bumping a cursor, first through a caller-given buffer and then through
 * malloc'd blocks. Behind each object that needs destroying it records a footer holding a destroy
 * function and an alignment gap, so everything can be torn down newest first. The footers form a
 * chain back from mHead: walk calls each footer's function with the footer's end, the function
 * returns the object's start, and subtracting the gap gives the previous footer's end. Raw
 * allocations carry no footer; the next footed allocation bridges them with a marker word and a
 * skipRun footer. Each grown block starts with the previous head and a releaseBlock footer, and a
 * valid initial buffer starts with a sentinel that ends the chain.
 */
#include "base/arena.h"

#include "base/assert.h"

#include <cstdlib>

namespace brix {

namespace {

// Power of two up to kMaxAlignment: 8 passes, 24 fails because 24 & 23 is 16, and 0 fails.
bool validAlignment(size_t a) { return a != 0 && (a & (a - 1)) == 0 && a <= Arena::kMaxAlignment; }

// Words sit at arbitrary cursor positions, so reads and writes go through memcpy rather than
// aligned loads.
uintptr_t readWord(uintptr_t at)
{
    uintptr_t v;
    std::memcpy(&v, reinterpret_cast<const void*>(at), sizeof v);
    return v;
}

void writeWord(uintptr_t at, uintptr_t v) { std::memcpy(reinterpret_cast<void*>(at), &v, sizeof v); }

} // namespace

void Arena::init(void* buffer, uint32_t size, uint32_t blockSize)
{
    const uintptr_t b = reinterpret_cast<uintptr_t>(buffer);
    mHead = mCursor = mInitialBuffer = b;
    mInitialSize = size;
    mBlockEnd = b + size;
    mGrowthA = mGrowthB = 1;
    mGrownBytes = 0;
    if (blockSize == 0) blockSize = size ? size : 1024;
    mBlockSize = blockSize;
    if (b != 0 && size >= kFooterSize) {
        writeFooter(reinterpret_cast<char*>(b), &sentinel, 0);
        mHead = mCursor = b + kFooterSize;
    } else {
        // The buffer is too small for the sentinel, so everything is zeroed and the first
        // allocation grows a block.
        mHead = mCursor = mBlockEnd = 0;
    }
}

void Arena::writeFooter(char* at, DestroyFn fn, uint32_t gap)
{
    // Alignments up to kMaxAlignment leave gaps that fit the 32-bit footer's
    // six bits.
    BRIX_ASSERT(gap < 64);
    const uintptr_t f = reinterpret_cast<uintptr_t>(fn);
    if constexpr (kWide) {
        const uintptr_t words[2] = {f, gap};
        std::memcpy(at, words, sizeof words);
    } else {
        const uint64_t v = (uint64_t(f) << 6) | (gap & 63u);
        std::memcpy(at, &v, sizeof v);
    }
}

void Arena::readFooter(const char* footerEnd, DestroyFn* fn, uint32_t* gap)
{
    const char* at = footerEnd - kFooterSize;
    if constexpr (kWide) {
        uintptr_t words[2];
        std::memcpy(words, at, sizeof words);
        *fn = reinterpret_cast<DestroyFn>(words[0]);
        *gap = static_cast<uint32_t>(words[1]);
    } else {
        uint64_t v;
        std::memcpy(&v, at, sizeof v);
        *fn = reinterpret_cast<DestroyFn>(static_cast<uintptr_t>(v >> 6));
        *gap = static_cast<uint32_t>(v & 63u);
    }
}

char* Arena::sentinel(char*) { return nullptr; }

char* Arena::skipRun(char* footerEnd)
{
    const uintptr_t marker = reinterpret_cast<uintptr_t>(footerEnd) - kMarkerSize;
    // The marker word holds the run's length, so this returns the head before the run: a run from
    // 1000 to 1040 gets a marker saying 40 and steps back to 1000.
    return reinterpret_cast<char*>(marker - readWord(marker));
}

// Everything older than a block is destroyed before the block is freed, so
// blocks are released oldest first. The recursion is one level per block,
// and blocks grow to kMaxGrownBlock, so its depth stays small.
char* Arena::releaseBlock(char* footerEnd)
{
    const uintptr_t block = reinterpret_cast<uintptr_t>(footerEnd) - kHeaderSize;
    walk(readWord(block));
    std::free(reinterpret_cast<void*>(block));
    // Returning null stops the outer walk, which this call has already carried on through the
    // older blocks.
    return nullptr;
}

void Arena::walk(uintptr_t from)
{
    uintptr_t x = from;
    while (x != 0) {
        DestroyFn fn;
        uint32_t gap;
        readFooter(reinterpret_cast<const char*>(x), &fn, &gap);
        char* start = fn(reinterpret_cast<char*>(x));
        if (!start) break;
        x = reinterpret_cast<uintptr_t>(start) - gap;
    }
}

bool Arena::grow(size_t size, size_t alignment)
{
    // 64-bit arithmetic: nothing here can wrap, and anything beyond the block
    // cap fails instead of aborting.
    uint64_t need = uint64_t(size) + kGrowSlack;
    if (alignment > 8) need += alignment - 1;
    if (size > kMaxBlock || need > kMaxBlock) return false;

    const uint64_t factor = mGrowthA;
    const uint64_t limit = mBlockSize > kMaxGrownBlock ? mBlockSize : kMaxGrownBlock;
    uint64_t blockBytes = uint64_t(mBlockSize) * factor;
    if (blockBytes > limit) blockBytes = limit;
    // The schedule stops advancing once it reaches the cap, so the factors
    // never overflow.
    if (uint64_t(mBlockSize) * mGrowthB < limit) {
        // Fibonacci factors: with mBlockSize 1024, blocks are 1024, 1024, 2048, 3072, 5120 and so
        // on, up to the cap.
        const uint32_t next = mGrowthA + mGrowthB;
        mGrowthA = mGrowthB;
        mGrowthB = next;
    } else {
        mGrowthA = mGrowthB;
    }

    uint64_t bytes = blockBytes > need ? blockBytes : need;
    // Rounds to 16 bytes up to 32 KiB and to 4096 above it: 5000 becomes 5008, and 40000 becomes
    // 40960.
    bytes = bytes <= 0x8000 ? (bytes + 15) & ~uint64_t(15) : (bytes + 4095) & ~uint64_t(4095);
    if (bytes > kMaxBlock) return false;

    char* block = static_cast<char*>(std::malloc(static_cast<size_t>(bytes)));
    if (!block) return false;
    mGrownBytes += bytes;
    const uintptr_t b = reinterpret_cast<uintptr_t>(block);
    writeWord(b, mHead);
    writeFooter(block + sizeof(uintptr_t), &releaseBlock, 0);
    mBlockEnd = b + static_cast<uintptr_t>(bytes);
    mCursor = mHead = b + kHeaderSize;
    return true;
}

void* Arena::allocate(size_t size, size_t alignment)
{
    if (!validAlignment(alignment) || size > kMaxBlock) return nullptr;
    uintptr_t p;
    for (;;) {
        const uintptr_t extra = mCursor != mHead ? kMarkerSize : 0;
        p = (mCursor + extra + alignment - 1) & ~uintptr_t(alignment - 1);
        // The comparison is signed, so a p past mBlockEnd fails instead of wrapping. After grow
        // the cursor equals the head, so the retry needs no marker.
        if (intptr_t(mBlockEnd - p) >= intptr_t(extra + size)) break;
        if (!grow(extra + size, alignment)) return nullptr;
    }
    if (mCursor != mHead) {
        writeWord(mCursor, mCursor - mHead);
        writeFooter(reinterpret_cast<char*>(mCursor + sizeof(uintptr_t)), &skipRun, 0);
        mCursor += kMarkerSize;
        mHead = mCursor;
    }
    return reinterpret_cast<void*>(p);
}

void Arena::pushFooter(DestroyFn fn, uint32_t gap)
{
    writeFooter(reinterpret_cast<char*>(mCursor), fn, gap);
    mCursor += kFooterSize;
    mHead = mCursor;
}

void* Arena::allocateRaw(size_t size, size_t alignment)
{
    if (!validAlignment(alignment) || size > kMaxBlock) return nullptr;
    uintptr_t gap = (0 - mCursor) & (alignment - 1);
    if (mBlockEnd - mCursor < gap + size) {
        if (!grow(size, alignment)) return nullptr;
        gap = (0 - mCursor) & (alignment - 1);
    }
    const uintptr_t p = mCursor + gap;
    mCursor = p + size;
    return reinterpret_cast<void*>(p);
}

char* Arena::placeWithFooter(size_t size, size_t alignment, DestroyFn fn)
{
    if (size > kMaxBlock) return nullptr;
    char* p = static_cast<char*>(allocate(size + kFooterSize, alignment));
    if (!p) return nullptr;
    // The padding between the previous footer's end and the object, which walk subtracts after the
    // destroy function returns p.
    const uint32_t gap = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p) - mCursor);
    mCursor = reinterpret_cast<uintptr_t>(p) + size;
    pushFooter(fn, gap);
    return p;
}

void Arena::destroyAll()
{
    walk(mHead);
    // Resets to the initial buffer, keeping the block size and restarting the growth schedule.
    init(reinterpret_cast<void*>(mInitialBuffer), mInitialSize, mBlockSize);
}

} // namespace brix
