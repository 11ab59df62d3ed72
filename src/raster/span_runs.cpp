#include "raster/span_runs.h"

#include "base/assert.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace brix {

namespace {

// The storage every empty SpanRuns refers to. It holds its own reference, so
// its count never drops to zero, and nothing ever writes to it. Constant-
// initialised and never destroyed: values in other static objects may let go
// of it at any point of the exit.
union EmptySpanStore {
    SpanStore store;
    constexpr EmptySpanStore() : store(kStaticInstance) {}
    ~EmptySpanStore() {}
};

SpanStore* emptySpanStore()
{
    static EmptySpanStore empty;
    return &empty.store;
}

// Working storage of the operators that build a new set.
SpanStore& spanScratch()
{
    static thread_local SpanStore scratch;
    return scratch;
}

Rect boxOf(const Span* spans, int32_t count)
{
    if (count == 0) return Rect();
    int32_t left = spans[0].x, right = spans[0].x + spans[0].len;
    for (int32_t i = 1; i < count; ++i) {
        left = std::min<int32_t>(left, spans[i].x);
        right = std::max<int32_t>(right, spans[i].x + spans[i].len);
    }
    return Rect::fromEdges(left, spans[0].y, right, spans[count - 1].y + 1);
}

bool boxesOverlap(const Rect& a, const Rect& b)
{
    return a.right > b.left && a.left < b.right && a.bottom > b.top && a.top < b.bottom;
}

int16_t clampToInt16(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

struct Cursor {
    const Span* p;
    const Span* end;
    bool done() const { return p == end; }
};

// Appends to a store and remembers whether any append failed, so that a
// half-built result can be turned into empty coverage.
struct SpanSink {
    SpanStore& store;
    bool failed = false;

    void add(const Span* spans, int32_t n)
    {
        if (!failed && n > 0) failed = !store.append(spans, n);
    }
    void add(Cursor from, const Span* to) { add(from.p, static_cast<int32_t>(to - from.p)); }
};

// Fills `out` with up to one batch of the intersection of a and b; the
// cursors persist between calls. Coverages multiply.
int32_t intersectBatch(Cursor& a, Cursor& b, Span* out)
{
    int32_t n = 0;
    while (n < kSpanBatchSize && !a.done()) {
        if (b.done()) {
            a.p = a.end;
            break;
        }
        if (b.p->y < a.p->y) {
            ++b.p;
            continue;
        }
        if (b.p->y > a.p->y) {
            ++a.p;
            continue;
        }
        const int32_t ax = a.p->x, ae = ax + a.p->len;
        const int32_t bx = b.p->x, be = bx + b.p->len;
        if (bx < ax && be < ax) {
            ++b.p;
        } else if (ax < bx && ae < bx) {
            ++a.p;
        } else {
            const int32_t x = std::max(ax, bx), end = std::min(ae, be);
            if (end != x) {
                out[n++] = Span{static_cast<int16_t>(x), a.p->y, static_cast<uint16_t>(end - x),
                                static_cast<uint8_t>(div255(uint32_t(a.p->coverage) * b.p->coverage))};
            }
            if (ae >= be) ++b.p;
            else ++a.p;
        }
    }
    return n;
}

void alignForIntersection(Cursor& a, Cursor& b)
{
    while (!a.done() && a.p->y < b.p->y) ++a.p;
    while (!a.done() && !b.done() && b.p->y < a.p->y) ++b.p;
}

// The coverage of a pixel covered ca by the first operand and cb by the
// second; either may be 0.
uint32_t combineCoverage(uint32_t ca, uint32_t cb, SpanCombineOp op)
{
    switch (op) {
    case SpanCombineOp::Add: return cb + div255(ca * (255 - cb));
    case SpanCombineOp::Xor: return div255(cb * (255 - ca) + (255 - cb) * ca);
    default: return div255(ca * (255 - cb));
    }
}

constexpr int32_t kNoEdge = INT32_MAX;
constexpr int32_t kColumnEnd = int32_t(INT16_MAX) + 1;

// Collects the runs of one row in x order, joins neighbours of equal
// coverage, and hands them to the sink a batch at a time.
class RowBatch {
public:
    RowBatch(SpanSink& sink, int16_t y) : mSink(sink), mY(y) {}

    // Pixels x0 ... x1 (excluded) at coverage v; nothing for v == 0.
    void emit(int32_t x0, int32_t x1, uint32_t v)
    {
        x1 = std::min(x1, kColumnEnd);
        while (v != 0 && x0 < x1) {
            const int32_t len = std::min<int32_t>(x1 - x0, UINT16_MAX);
            if (!extendLast(x0, len, v)) push(x0, len, v);
            x0 += len;
        }
    }
    void flush() { mSink.add(mBatch, mCount); }

private:
    bool extendLast(int32_t x0, int32_t len, uint32_t v)
    {
        if (mCount == 0) return false;
        Span& last = mBatch[mCount - 1];
        if (last.coverage != v || last.x + last.len != x0 || last.len + len > UINT16_MAX) return false;
        last.len = static_cast<uint16_t>(last.len + len);
        return true;
    }
    void push(int32_t x0, int32_t len, uint32_t v)
    {
        if (mCount == kSpanBatchSize) {
            mSink.add(mBatch, mCount);
            mCount = 0;
        }
        mBatch[mCount++] = Span{static_cast<int16_t>(x0), mY, static_cast<uint16_t>(len), static_cast<uint8_t>(v)};
    }

    SpanSink& mSink;
    const int16_t mY;
    Span mBatch[kSpanBatchSize];
    int32_t mCount = 0;
};

// The first edge after x of a row's runs (s is the first run not ending at
// or before x): the end of the run x is inside, else the start of the next.
int32_t nextEdge(const Span* s, const Span* end, bool inside)
{
    if (s == end) return kNoEdge;
    return inside ? s->x + s->len : s->x;
}

// Combines one row's runs of both operands by sweeping their edges, and
// appends the result to the sink: rows of any width and any number of runs.
void mergeRowInto(SpanSink& sink, const Span* a, const Span* aEnd, const Span* b, const Span* bEnd, SpanCombineOp op)
{
    RowBatch batch(sink, a->y);
    int32_t x = std::min<int32_t>(a->x, b->x);
    for (;;) {
        // Runs that end at or before x are done; each list is in x order.
        while (a != aEnd && a->x + a->len <= x) ++a;
        while (b != bEnd && b->x + b->len <= x) ++b;
        const bool inA = a != aEnd && a->x <= x, inB = b != bEnd && b->x <= x;
        const int32_t next = std::min(nextEdge(a, aEnd, inA), nextEdge(b, bEnd, inB));
        if (next == kNoEdge) break;
        if (inA || inB) batch.emit(x, next, combineCoverage(inA ? a->coverage : 0, inB ? b->coverage : 0, op));
        x = next;
    }
    batch.flush();
}

// Appends the combination of a and b to the sink while both have rows left:
// rows only one operand has are copied (those of b dropped when subtracting),
// rows both have are merged.
void mergeInto(SpanSink& sink, Cursor& a, Cursor& b, SpanCombineOp op)
{
    while (!a.done() && !b.done()) {
        if (a.p->y < b.p->y) {
            const Span* from = a.p;
            while (!a.done() && a.p->y < b.p->y) ++a.p;
            sink.add(from, static_cast<int32_t>(a.p - from));
            continue;
        }
        if (b.p->y < a.p->y) {
            const Span* from = b.p;
            while (!b.done() && b.p->y < a.p->y) ++b.p;
            if (op != SpanCombineOp::Subtract) sink.add(from, static_cast<int32_t>(b.p - from));
            continue;
        }
        const Span *aRow = a.p, *bRow = b.p;
        const int16_t y = a.p->y;
        while (!a.done() && a.p->y == y) ++a.p;
        while (!b.done() && b.p->y == y) ++b.p;
        mergeRowInto(sink, aRow, a.p, bRow, b.p, op);
    }
}

// a - b into `sink`.
void subtractInto(SpanSink& sink, Cursor a, const Rect& aBox, Cursor b, const Rect& bBox)
{
    if (!boxesOverlap(aBox, bBox)) {
        sink.add(a, a.end);
        return;
    }
    Cursor above = a;
    while (!a.done() && a.p->y < b.p->y) ++a.p;
    sink.add(above, a.p);
    while (!a.done() && !b.done() && b.p->y < a.p->y) ++b.p;
    mergeInto(sink, a, b, SpanCombineOp::Subtract);
    sink.add(a, a.end);
}

// Both sets in (y, x) order; for sets whose boxes do not overlap the runs of
// one row never overlap, so no merging is needed.
void interleaveInto(SpanSink& sink, Cursor a, Cursor b)
{
    while (!a.done() && !b.done()) {
        const bool takeB = b.p->y < a.p->y || (b.p->y == a.p->y && b.p->x < a.p->x);
        Cursor& from = takeB ? b : a;
        const Span* start = from.p;
        const Cursor& other = takeB ? a : b;
        ++from.p;
        // Copy the whole stretch that comes before the other set's next span.
        while (!from.done() && (from.p->y < other.p->y || (from.p->y == other.p->y && from.p->x < other.p->x)))
            ++from.p;
        sink.add(start, static_cast<int32_t>(from.p - start));
    }
    sink.add(a, a.end);
    sink.add(b, b.end);
}

// Appends one full-coverage span per row of r and makes r the box. The
// rectangle is first limited to the 16-bit coordinates of a span, and a
// rectangle without width adds no rows.
bool appendRect(SpanStore& s, const Rect& r)
{
    const int16_t left = clampToInt16(r.left), right = clampToInt16(r.right);
    const int16_t top = clampToInt16(r.top), bottom = clampToInt16(r.bottom);
    if (right > left && bottom > top) {
        if (!s.reserve(int64_t(s.count) + (bottom - top))) {
            s.count = 0;
            s.stale = true;
            return false;
        }
        const uint16_t len = static_cast<uint16_t>(right - left);
        for (int32_t y = top; y < bottom; ++y) s.spans[s.count++] = Span{left, static_cast<int16_t>(y), len, 255};
    }
    s.box = Rect::fromEdges(left, top, right, bottom);
    return true;
}

} // namespace

bool SpanStore::reserve(int64_t needed)
{
    if (needed <= capacity) return true;
    if (needed > INT32_MAX / 2) return false;
    int64_t grown = capacity + capacity / 2 + 16;
    if (grown < needed) grown = needed;
    if (grown > INT32_MAX / 2) grown = INT32_MAX / 2;
    void* p = std::realloc(spans, static_cast<size_t>(grown) * sizeof(Span));
    if (!p) return false;
    spans = static_cast<Span*>(p);
    capacity = static_cast<int32_t>(grown);
    return true;
}

bool SpanStore::append(const Span* src, int32_t n)
{
    if (n <= 0) return true;
    if (!reserve(int64_t(count) + n)) {
        count = 0;
        stale = true;
        return false;
    }
    BRIX_ASSERT(int64_t(count) + n <= capacity);
    std::memcpy(spans + count, src, sizeof(Span) * static_cast<size_t>(n));
    count += n;
    return true;
}

void SpanStore::release()
{
    std::free(spans);
    spans = nullptr;
    count = capacity = 0;
}

SpanRuns::SpanRuns() : mStore(emptySpanStore()) {}

SpanRuns::SpanRuns(const SpanRuns& other) = default;

SpanRuns::SpanRuns(SpanRuns&& other) noexcept : mStore(std::move(other.mStore))
{
    other.mStore = RefPtr<SpanStore>(emptySpanStore());
}

SpanRuns& SpanRuns::operator=(const SpanRuns& other) = default;

SpanRuns& SpanRuns::operator=(SpanRuns&& other) noexcept
{
    mStore.swap(other.mStore);
    return *this;
}

SpanRuns::~SpanRuns() = default;

bool SpanRuns::detach()
{
    if (mStore->isExclusive()) return true;
    RefPtr<SpanStore> copy = makeRef<SpanStore>();
    if (!copy || !copy->append(mStore->spans, mStore->count)) return false;
    copy->box = mStore->box;
    copy->stale = mStore->stale;
    mStore = std::move(copy);
    return true;
}

SpanRuns SpanRuns::copyOf(const SpanStore& src)
{
    if (src.count == 0) return SpanRuns();
    RefPtr<SpanStore> copy = makeRef<SpanStore>();
    if (!copy || !copy->append(src.spans, src.count)) return SpanRuns();
    copy->box = src.box;
    copy->stale = src.stale;
    return SpanRuns(std::move(copy));
}

void SpanRuns::addSpans(const Span* spans, int32_t count)
{
    if (!spans || count <= 0 || !detach()) return;
    mStore->append(spans, count);
    mStore->stale = true;
}

void SpanRuns::addRect(const Rect& r)
{
    if (detach()) appendRect(*mStore, r);
}

SpanRuns SpanRuns::fresh()
{
    RefPtr<SpanStore> s = makeRef<SpanStore>();
    return s ? SpanRuns(std::move(s)) : SpanRuns();
}

void SpanRuns::reset()
{
    if (mStore->isExclusive()) {
        mStore->clear();
    } else {
        *this = SpanRuns();
    }
}

Rect SpanRuns::boundingBox() const
{
    if (mStore->count == 0) return Rect();
    if (mStore->stale) {
        mStore->box = boxOf(mStore->spans, mStore->count);
        mStore->stale = false;
    }
    return mStore->box;
}

void SpanRuns::setBoundingBox(const Rect& box)
{
    if (!detach()) return;
    mStore->box = box;
    mStore->stale = false;
}

void SpanRuns::multiplyCoverage(int32_t alpha)
{
    if (isEmpty() || !detach()) return;
    const uint32_t a = static_cast<uint32_t>(alpha) & 255;
    for (int32_t i = 0; i < mStore->count; ++i)
        mStore->spans[i].coverage = static_cast<uint8_t>(div255(mStore->spans[i].coverage * a));
}

void SpanRuns::clone(const SpanRuns& other)
{
    if (mStore == other.mStore) return;
    if (other.isEmpty()) {
        *this = SpanRuns();
        return;
    }
    SpanRuns copy = copyOf(*other.mStore);
    *this = std::move(copy);
}

void SpanRuns::clipToRect(const Rect& clip, SpanBatchCallback callback, void* userData) const
{
    if (isEmpty() || !callback) return;
    const Rect box = boundingBox();
    if (clip.left <= box.left && clip.right >= box.right && clip.top <= box.top && clip.bottom >= box.bottom) {
        callback(mStore->count, mStore->spans, userData);
        return;
    }
    Span batch[kSpanBatchSize];
    int32_t n = 0;
    for (int32_t i = 0; i < mStore->count; ++i) {
        const Span& s = mStore->spans[i];
        if (s.y >= clip.bottom) break;
        // 64-bit so that clip edges far outside the 16-bit span range
        // cannot overflow the width computations.
        const int64_t x = s.x, end = x + s.len;
        if (s.y < clip.top || x >= clip.right || end <= clip.left) continue;
        int64_t nx, len;
        if (x < clip.left) {
            nx = clip.left;
            len = std::min<int64_t>(end - clip.left, int64_t(clip.right) - clip.left);
        } else {
            nx = x;
            len = std::min<int64_t>(s.len, int64_t(clip.right) - x);
        }
        if (len <= 0) continue;
        batch[n++] = Span{static_cast<int16_t>(nx), s.y, static_cast<uint16_t>(len), s.coverage};
        if (n == kSpanBatchSize) {
            callback(n, batch, userData);
            n = 0;
        }
    }
    if (n > 0) callback(n, batch, userData);
}

bool SpanRuns::coversFully(const Rect& box) const
{
    if (box.empty()) return true;
    const Span* spans = data();
    const Span* end = spans + size();
    const Span* p = std::lower_bound(spans, end, box.top, [](const Span& s, int32_t y) { return s.y < y; });
    for (int32_t y = box.top; y < box.bottom; ++y) {
        // The row's runs must cover left ... right without a gap, all full.
        int64_t reach = box.left;
        for (; p != end && p->y == y; ++p) {
            const int64_t x = p->x, spanEnd = x + p->len;
            if (spanEnd <= reach) continue;
            if (x > reach || p->coverage != 255) return false;
            reach = spanEnd;
            if (reach >= box.right) break;
        }
        if (reach < box.right) return false;
        while (p != end && p->y == y) ++p;
    }
    return true;
}

void SpanRuns::intersectWith(const SpanRuns& other, SpanBatchCallback callback, void* userData) const
{
    if (isEmpty() || other.isEmpty() || !callback) return;
    // Inside a fully covered part of the other set (a drawable inside its
    // layer's clip) the intersection is this set as it is.
    if (other.coversFully(boundingBox())) {
        callback(size(), data(), userData);
        return;
    }
    Cursor a{data(), data() + size()}, b{other.data(), other.data() + other.size()};
    alignForIntersection(a, b);
    Span batch[kSpanBatchSize];
    while (!a.done()) {
        const int32_t n = intersectBatch(a, b, batch);
        if (n > 0) callback(n, batch, userData);
    }
}

namespace {

void intersectInto(SpanSink& sink, Cursor a, Cursor b)
{
    alignForIntersection(a, b);
    Span batch[kSpanBatchSize];
    while (!a.done()) sink.add(batch, intersectBatch(a, b, batch));
}

// Settles a finished sink: empty coverage when an append failed, and either
// an exact bounding box or a stale one.
void finishSink(SpanSink& sink, bool computeBox)
{
    if (sink.failed) sink.store.count = 0;
    if (computeBox) {
        sink.store.box = boxOf(sink.store.spans, sink.store.count);
        sink.store.stale = false;
    } else {
        sink.store.stale = true;
    }
}

SpanStore& clearedScratch()
{
    SpanStore& scratch = spanScratch();
    scratch.clear();
    return scratch;
}

Cursor cursorOf(const SpanStore& s) { return Cursor{s.spans, s.spans + s.count}; }

} // namespace

SpanRuns SpanRuns::intersect(const SpanRuns& a, const SpanRuns& b)
{
    if (a.isEmpty() || b.isEmpty()) return SpanRuns();
    SpanSink sink{clearedScratch()};
    intersectInto(sink, cursorOf(*a.mStore), cursorOf(*b.mStore));
    finishSink(sink, true);
    return copyOf(sink.store);
}

void SpanRuns::intersectAssign(const SpanRuns& b)
{
    if (isEmpty()) return;
    if (b.isEmpty()) {
        reset();
        return;
    }
    SpanSink sink{clearedScratch()};
    intersectInto(sink, cursorOf(*mStore), cursorOf(*b.mStore));
    finishSink(sink, true);
    if (sink.store.count == 0 || !detach()) {
        reset();
        return;
    }
    mStore->count = 0;
    if (!mStore->append(sink.store.spans, sink.store.count)) return;
    mStore->box = sink.store.box;
    mStore->stale = false;
}

SpanRuns SpanRuns::rectIntersect(const Rect& r, const SpanRuns& b)
{
    if (r.empty() || b.isEmpty()) return SpanRuns();
    SpanStore& rect = clearedScratch();
    if (!appendRect(rect, r)) return SpanRuns();
    SpanRuns result = fresh();
    if (result.mStore.get() == emptySpanStore()) return result;
    SpanSink sink{*result.mStore};
    intersectInto(sink, cursorOf(rect), cursorOf(*b.mStore));
    finishSink(sink, true);
    return result.isEmpty() ? SpanRuns() : result;
}

SpanRuns SpanRuns::subtract(const SpanRuns& a, const SpanRuns& b)
{
    if (a.isEmpty()) return SpanRuns();
    if (b.isEmpty()) return a;
    const Rect aBox = a.boundingBox(), bBox = b.boundingBox();
    if (!boxesOverlap(aBox, bBox)) return copyOf(*a.mStore);
    SpanSink sink{clearedScratch()};
    subtractInto(sink, cursorOf(*a.mStore), aBox, cursorOf(*b.mStore), bBox);
    finishSink(sink, false);
    return copyOf(sink.store);
}

SpanRuns SpanRuns::rectSubtract(const Rect& r, const SpanRuns& b)
{
    if (r.empty()) return SpanRuns();
    SpanStore& rect = clearedScratch();
    if (!appendRect(rect, r)) return SpanRuns();
    if (b.isEmpty()) return copyOf(rect);
    SpanRuns result = fresh();
    if (result.mStore.get() == emptySpanStore()) return result;
    SpanSink sink{*result.mStore};
    subtractInto(sink, cursorOf(rect), rect.box, cursorOf(*b.mStore), b.boundingBox());
    finishSink(sink, false);
    return result.isEmpty() ? SpanRuns() : result;
}

SpanRuns SpanRuns::unite(const SpanRuns& a, const SpanRuns& b) { return combine(a, b, SpanCombineOp::Add); }

SpanRuns SpanRuns::exclusiveOr(const SpanRuns& a, const SpanRuns& b) { return combine(a, b, SpanCombineOp::Xor); }

SpanRuns SpanRuns::combine(const SpanRuns& a, const SpanRuns& b, SpanCombineOp op)
{
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    SpanSink sink{clearedScratch()};
    if (!sink.store.reserve(int64_t(a.size()) + b.size())) return SpanRuns();
    Cursor ca = cursorOf(*a.mStore), cb = cursorOf(*b.mStore);
    if (!boxesOverlap(a.boundingBox(), b.boundingBox())) {
        interleaveInto(sink, ca, cb);
    } else {
        Cursor from = ca;
        while (!ca.done() && ca.p->y < cb.p->y) ++ca.p;
        sink.add(from, ca.p);
        from = cb;
        while (!cb.done() && (ca.done() || cb.p->y < ca.p->y)) ++cb.p;
        sink.add(from, cb.p);
        mergeInto(sink, ca, cb, op);
        sink.add(ca, ca.end);
        sink.add(cb, cb.end);
    }
    finishSink(sink, false);
    return copyOf(sink.store);
}

} // namespace brix
