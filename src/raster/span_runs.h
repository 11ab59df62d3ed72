// Run-length anti-aliased coverage: rows of horizontal runs with one 8-bit
// coverage each, held in shared copy-on-write storage, and the set operations
// masks and mattes combine them with.
#pragma once

#include <cstdint>

#include "base/ref_ptr.h"
#include "vector/geometry.h"

namespace brix {

// One run of pixels on one row.
struct Span {
    int16_t x;
    int16_t y;
    uint16_t len;     // at least 1
    uint8_t coverage; // 255 = fully covered
};

// Receives a batch of spans that is valid only during the call.
using SpanBatchCallback = void (*)(int32_t count, const Span* spans, void* userData);

enum class SpanCombineOp : uint8_t { Add = 0, Xor = 1, Subtract = 2 };

// v / 255 rounded to nearest, exact for every v <= 255 * 255 (a product of
// two 8-bit values, or a sum of such products weighted to stay in range), so
// 255 × 255 stays 255.
constexpr uint32_t div255(uint32_t v) { return (v + 128 + ((v + 128) >> 8)) >> 8; }

// Spans per batch handed to callbacks and built by the set operations.
constexpr int32_t kSpanBatchSize = 256;

// Shared storage of a SpanRuns value. Spans are ordered by y, then x, and the
// runs of one row do not overlap.
struct SpanStore : RefCounted<SpanStore> {
    Span* spans = nullptr; // malloc'ed
    int32_t count = 0;
    int32_t capacity = 0;
    Rect box;
    bool stale = true;

    // Grows the array to hold at least `needed` spans; false when that fails.
    bool reserve(int64_t needed);
    // Appends; on allocation failure all spans are dropped (empty coverage)
    // and false is returned.
    bool append(const Span* src, int32_t n);
    void clear()
    {
        count = 0;
        box = Rect();
        stale = false;
    }
    void release(); // frees the array

    constexpr SpanStore() = default;
    constexpr explicit SpanStore(StaticInstance tag) : RefCounted(tag) {}
    ~SpanStore() { release(); }
};

class SpanRuns {
public:
    SpanRuns();
    SpanRuns(const SpanRuns& other);
    SpanRuns(SpanRuns&& other) noexcept;
    SpanRuns& operator=(const SpanRuns& other);
    SpanRuns& operator=(SpanRuns&& other) noexcept;
    ~SpanRuns();

    bool isEmpty() const { return mStore->count == 0; }
    const Span* data() const { return mStore->spans; }
    int32_t size() const { return mStore->count; }
    // True when both values refer to the same storage.
    bool sharesStorageWith(const SpanRuns& other) const { return mStore == other.mStore; }

    void addSpans(const Span* spans, int32_t count);
    // One full-coverage span per row of r. Coordinates are limited to the
    // 16-bit range of a span.
    void addRect(const Rect& r);
    void reset();
    Rect boundingBox() const;
    void setBoundingBox(const Rect& box);
    // coverage := coverage * (alpha & 255) / 255 for every span.
    void multiplyCoverage(int32_t alpha);
    // Replaces this value's spans, box and stale flag with copies of other's.
    void clone(const SpanRuns& other);

    // Delivers the spans clipped to `clip` in batches; the set is unchanged.
    void clipToRect(const Rect& clip, SpanBatchCallback callback, void* userData) const;
    // Delivers the intersection with `other` in batches.
    void intersectWith(const SpanRuns& other, SpanBatchCallback callback, void* userData) const;
    // Whether every pixel of `box` is fully covered.
    bool coversFully(const Rect& box) const;

    static SpanRuns intersect(const SpanRuns& a, const SpanRuns& b);
    void intersectAssign(const SpanRuns& b);
    static SpanRuns rectIntersect(const Rect& r, const SpanRuns& b);
    static SpanRuns subtract(const SpanRuns& a, const SpanRuns& b);
    static SpanRuns rectSubtract(const Rect& r, const SpanRuns& b);
    static SpanRuns unite(const SpanRuns& a, const SpanRuns& b);
    static SpanRuns exclusiveOr(const SpanRuns& a, const SpanRuns& b);

private:
    explicit SpanRuns(RefPtr<SpanStore> store) : mStore(std::move(store)) {}
    // A value with new, exclusive, empty storage (the shared empty value when
    // allocation fails).
    static SpanRuns fresh();
    // Makes the storage exclusive to this value; false when no storage could
    // be allocated (the value then stays as it was).
    bool detach();
    // A new value holding a copy of `src`; the empty value when src is empty
    // or allocation fails.
    static SpanRuns copyOf(const SpanStore& src);
    static SpanRuns combine(const SpanRuns& a, const SpanRuns& b, SpanCombineOp op);

    RefPtr<SpanStore> mStore;
};

} // namespace brix
