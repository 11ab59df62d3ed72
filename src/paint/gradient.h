// Gradients: the stop list expanded into a 1024-entry colour table, the cache
// that shares tables between draws and frames, spreads, and the fetchers that
// compute a run of gradient pixels for one device row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/ref_ptr.h"
#include "paint/color.h"
#include "vector/matrix.h"

namespace brix {

enum class Spread : int32_t { Pad = 0, Repeat = 1, Reflect = 2 };

constexpr int32_t kGradientTableSize = 1024;

struct GradientStop {
    float position = 0;
    Color color;

    bool operator==(const GradientStop& o) const { return position == o.position && color == o.color; }
    bool operator!=(const GradientStop& o) const { return !(*this == o); }
};

struct Gradient {
    enum Type : int32_t { Linear = 0, Radial = 1 };

    int32_t type = Linear;
    Spread spread = Spread::Pad;
    std::vector<GradientStop> stops; // ascending positions, normally within 0-1
    float opacity = 1.0f;            // multiplies every stop's alpha
    // Linear: x1, y1, x2, y2 (the last two unused); radial: cx, cy, fx, fy,
    // centre radius, focal radius.
    float geometry[6] = {};
    Matrix matrix; // gradient space to device space
};

// Tables stay on the rendering thread: their counts need not be atomic.
struct GradientTable : RefCounted<GradientTable, LocalCount> {
    uint32_t pixels[kGradientTableSize];
    std::vector<GradientStop> stops;
};

// A counted reference to a table: the cache and every draw using the table
// hold one, so an evicted table lives on until its last draw lets go.
using GradientTableRef = RefPtr<const GradientTable>;

// Expands stops into n premultiplied pixels: colour and alpha are blended
// straight between stops, then premultiplied. Opacity is clamped to [0, 1].
void buildTable(const std::vector<GradientStop>& stops, float opacity, uint32_t* dest, int32_t n);

// The cache key of a stop list: a sum over its first three stops.
uint64_t gradientTableKey(const std::vector<GradientStop>& stops, float opacity);

// A bounded store of shared tables; when full, the oldest entries go first.
class GradientTableCache {
public:
    static constexpr size_t kCapacity = 60;
    static constexpr size_t kEvictCount = 6;

    GradientTableRef find(uint64_t key, const std::vector<GradientStop>& stops) const;
    void insert(uint64_t key, GradientTableRef table);
    size_t size() const { return mEntries.size(); }
    void clear() { mEntries.clear(); }

private:
    struct Entry {
        uint64_t key;
        GradientTableRef table;
    };
    std::vector<Entry> mEntries; // oldest first
};

// The cache of this thread, created on first use.
GradientTableCache& gradientTableCache();

// The shared table for a gradient's stops, built on a miss; none when memory
// runs out.
GradientTableRef tableFor(const Gradient& gradient);

// Maps any table index into 0 … 1023.
inline int32_t applySpread(int32_t i, Spread spread)
{
    switch (spread) {
    case Spread::Repeat: return i & (kGradientTableSize - 1);
    case Spread::Reflect: {
        const int32_t j = i & (2 * kGradientTableSize - 1);
        return j >= kGradientTableSize ? 2 * kGradientTableSize - 1 - j : j;
    }
    default: return i < 0 ? 0 : (i >= kGradientTableSize ? kGradientTableSize - 1 : i);
    }
}

struct LinearSetup {
    float dx = 0, dy = 0, l = 0, off = 0;
};

struct RadialSetup {
    float dx = 0, dy = 0, dr = 0, sqrfr = 0, a = 0, inv2a = 0;
    bool extended = false;
};

// Everything a fetcher reads, prepared once per draw.
struct GradientFetchData {
    const uint32_t* table = nullptr; // kGradientTableSize pixels
    Spread spread = Spread::Pad;
    float geometry[6] = {};
    Matrix inverse; // device space to gradient space
    LinearSetup linear;
    RadialSetup radial;

    void setupLinear();
    void setupRadial();

    // Change of the linear gradient's table position from one pixel to the
    // next along a row (affine maps only).
    float linearRowStep() const;
    // Whether the linear fetchers write one colour for a whole run (no
    // length between the ends, or a change along rows too small to count):
    // the colour at a run's first pixel then stands for the run.
    bool linearRunsAreConstant() const;
};

// Writes length pixels of device row y from column x.
using GradientFetchFunction = void (*)(uint32_t* out, const GradientFetchData& data, int32_t y, int32_t x,
                                       int32_t length);

struct GradientFetchers {
    GradientFetchFunction linear;
    GradientFetchFunction radial;
};

// One pixel at a time: the reference every faster set must match byte for
// byte.
const GradientFetchers& scalarGradientFetchers();
// Four pixels at a time with SSE2 where nearly all pixels go (affine
// transforms); none where the build has no SSE2.
const GradientFetchers* sse2GradientFetchers();

// The fastest fetchers of this build.
void fetchLinearGradient(uint32_t* out, const GradientFetchData& data, int32_t y, int32_t x, int32_t length);
void fetchRadialGradient(uint32_t* out, const GradientFetchData& data, int32_t y, int32_t x, int32_t length);

} // namespace brix
