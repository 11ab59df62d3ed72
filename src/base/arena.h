// A bump allocator for many small objects that all die together.
//
// Objects that need destruction are followed in memory by a footer naming
// their destroy function and the alignment gap skipped before them; the
// footers form a backward chain through all blocks, which destroyAll walks
// newest first. Objects without destructors are placed without a footer; a
// raw-run marker lets the walk skip a run of them.
//
// Layout (W = pointer width):
//   32-bit: footer = one 64-bit word, (function address << 6) | gap;
//           block header = head (4) + footer (8); raw-run marker = length (4) + footer (8).
//   64-bit: footer = function address (8) + gap (8);
//           block header = head (8) + footer (16); raw-run marker = length (8) + footer (16).
//
// The arena never aborts: an allocation that cannot be satisfied (a block
// that cannot be allocated, a size that would overflow, a block beyond the
// size cap) returns nullptr and the caller takes its empty result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace brix {

class Arena {
public:
    // Receives the address just past a footer, destroys what precedes the
    // footer and returns the first byte of it (nullptr ends the walk).
    using DestroyFn = char* (*)(char* footerEnd);

    static constexpr bool kWide = sizeof(void*) > 4;
    static constexpr uint32_t kFooterSize = kWide ? 16 : 8;
    static constexpr uint32_t kHeaderSize = sizeof(uintptr_t) + kFooterSize;
    static constexpr uint32_t kMarkerSize = sizeof(uintptr_t) + kFooterSize;
    // Block space beyond a request: the header plus the worst alignment step
    // after it for alignments up to 8.
    static constexpr uint32_t kGrowSlack = kWide ? kHeaderSize + 8 : 20;
    static constexpr uint32_t kMaxAlignment = 64;
    // No block grows beyond this by the Fibonacci schedule, and no single
    // request may need a block larger than kMaxBlock.
    static constexpr uint32_t kMaxGrownBlock = 8u << 20;
    static constexpr uint32_t kMaxBlock = 64u << 20;
    static constexpr uint32_t kDefaultBlockSize = 2048;

    explicit Arena(uint32_t blockSize = kDefaultBlockSize) { init(nullptr, 0, blockSize); }
    Arena(void* buffer, uint32_t size, uint32_t blockSize) { init(buffer, size, blockSize); }
    ~Arena() { destroyAll(); }
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    // Sets up an empty arena; a buffer of more than one footer becomes the
    // first block (it is never freed by the arena).
    void init(void* buffer, uint32_t size, uint32_t blockSize);

    // Reserves size bytes (object plus its footer) at the given alignment;
    // inserts a raw-run marker first when raw objects were placed since the
    // last footer. The cursor is not moved. nullptr on failure.
    void* allocate(size_t size, size_t alignment);
    // Writes a footer at the cursor and makes it the newest.
    void pushFooter(DestroyFn fn, uint32_t gap);
    // Space without a footer. nullptr on failure.
    void* allocateRaw(size_t size, size_t alignment);
    // Starts a new block able to hold size bytes at the alignment.
    bool grow(size_t size, size_t alignment);
    // Runs every destroy function, newest first, releases the blocks and
    // leaves the arena empty and reusable.
    void destroyAll();

    // Places an object (with a footer when it has a non-trivial destructor).
    // nullptr when the arena cannot allocate.
    template <class T, class... Args>
    T* make(Args&&... args)
    {
        static_assert(alignof(T) <= kMaxAlignment, "alignment beyond the footer's gap field");
        if constexpr (std::is_trivially_destructible_v<T>) {
            void* p = allocateRaw(sizeof(T), alignof(T));
            return p ? new (p) T(std::forward<Args>(args)...) : nullptr;
        } else {
            char* p = placeWithFooter(sizeof(T), alignof(T), &destroyOne<T>);
            return p ? new (p) T(std::forward<Args>(args)...) : nullptr;
        }
    }

    // Places count value-initialised objects in one run; the destroy function
    // of a non-trivial array finds its count stored just before the footer.
    // nullptr when count is 0 or the arena cannot allocate.
    template <class T>
    T* makeArray(size_t count)
    {
        static_assert(alignof(T) <= kMaxAlignment, "alignment beyond the footer's gap field");
        if (count == 0 || count > kMaxBlock / sizeof(T)) return nullptr;
        char* p;
        if constexpr (std::is_trivially_destructible_v<T>) {
            p = static_cast<char*>(allocateRaw(sizeof(T) * count, alignof(T)));
        } else {
            p = placeWithFooter(sizeof(T) * count + sizeof(size_t), alignof(T), &destroyArray<T>);
            if (p) std::memcpy(p + sizeof(T) * count, &count, sizeof(size_t));
        }
        if (!p) return nullptr;
        T* first = reinterpret_cast<T*>(p);
        for (size_t i = 0; i < count; ++i) new (first + i) T();
        return first;
    }

    // Inspection, for tests and diagnostics.
    const void* cursor() const { return reinterpret_cast<const void*>(mCursor); }
    size_t remaining() const { return mBlockEnd - mCursor; }
    // The bytes of the blocks the arena has allocated (not its initial buffer).
    uint64_t grownBytes() const { return mGrownBytes; }

    // Reads the footer ending at footerEnd.
    static void readFooter(const char* footerEnd, DestroyFn* fn, uint32_t* gap);

private:
    char* placeWithFooter(size_t size, size_t alignment, DestroyFn fn);
    static void writeFooter(char* at, DestroyFn fn, uint32_t gap);
    static void walk(uintptr_t from);

    static char* sentinel(char* footerEnd);
    static char* skipRun(char* footerEnd);
    static char* releaseBlock(char* footerEnd);

    template <class T>
    static char* destroyOne(char* footerEnd)
    {
        char* obj = footerEnd - kFooterSize - sizeof(T);
        reinterpret_cast<T*>(obj)->~T();
        return obj;
    }

    template <class T>
    static char* destroyArray(char* footerEnd)
    {
        size_t count;
        std::memcpy(&count, footerEnd - kFooterSize - sizeof(size_t), sizeof(size_t));
        char* first = footerEnd - kFooterSize - sizeof(size_t) - sizeof(T) * count;
        T* items = reinterpret_cast<T*>(first);
        for (size_t i = count; i > 0; --i) items[i - 1].~T();
        return first;
    }

    // Addresses are kept as integers: the arena starts with none, and
    // arithmetic on them must stay defined.
    uintptr_t mHead = 0;
    uintptr_t mCursor = 0;
    uintptr_t mBlockEnd = 0;
    uintptr_t mInitialBuffer = 0;
    uint32_t mInitialSize = 0;
    uint32_t mBlockSize = 0;
    uint32_t mGrowthA = 1;
    uint32_t mGrowthB = 1;
    uint64_t mGrownBytes = 0;
};

} // namespace brix
