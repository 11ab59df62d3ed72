// Anti-aliased scanline rasteriser: turns an Outline into coverage spans.
//
// Every segment deposits signed cover and area into the pixel cells it
// crosses; a sweep over each row's cells turns running cover and cell area
// into per-pixel coverage under the non-zero or even-odd rule. All working
// memory is a fixed pool on the stack; when it fills, the current band of
// rows is halved and redone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "raster/outline.h"
#include "raster/span_runs.h"

namespace brix {

using RasterBoxCallback = void (*)(int32_t x, int32_t y, int32_t width, int32_t height, void* userData);

enum RasterFlags : int32_t {
    RasterAntiAliased = 1,  // required
    RasterDirect = 2,       // spans go to the callback
    RasterClip = 4,         // use clipBox
    RasterListCells = 8,    // keep every band's cells in the list store (the reference of the grids)
    RasterGeneralWalk = 16, // clip every line and test every curve piece against the band (the
                            // reference of the shortcuts for what lies inside it)
};

class RasterPool;

struct RasterParams {
    const Outline* outline = nullptr;
    // Cell memory for the call; without one, a pool of kRasterPoolBytes on
    // the call's stack.
    RasterPool* pool = nullptr;
    int32_t flags = 0;
    SpanBatchCallback spanCallback = nullptr;
    RasterBoxCallback boxCallback = nullptr;
    void* userData = nullptr;
    // Pixels; xMax and yMax exclusive.
    int32_t clipXMin = 0, clipYMin = 0, clipXMax = 0, clipYMax = 0;
};

// Results of renderOutline.
enum : int32_t {
    RasterInvalidOutline = -1,
    RasterUnsupported = -2,
    RasterNothingToDo = 0,
    RasterDone = 1,
};

// Renders the outline and reports the box of the delivered spans once
// (a box without width or height means nothing was delivered).
int32_t renderOutline(const RasterParams& params);

// Size of the stack pool, in bytes, that bounds the cells of one band.
constexpr int32_t kRasterPoolBytes = 16384;

// Cell memory under a larger budget than the stack pool's, kept by a caller
// that rasterises often: a band whose cells overflow the pool is redone in
// halves, so a larger pool redoes fewer of a large outline's bands. Where the
// bands are split moves where lines are cut, so coverage may differ from the
// stack pool's by rounding.
//
// The pool also keeps, outside the budget, a grid of cell numbers for bands
// too wide for their every pixel to hold a cell: a band's cells are then
// found through the grid rather than searched for in per-row lists. The
// budget still bounds how many cells a band holds, so bands are split where
// they would be without the grid, and the spans are the same.
class RasterPool {
public:
    // Budget in bytes, like kRasterPoolBytes; the memory it needs may not be
    // available (see valid()).
    explicit RasterPool(int32_t budget);
    RasterPool(const RasterPool&) = delete;
    RasterPool& operator=(const RasterPool&) = delete;
    ~RasterPool();

    bool valid() const { return mStorage != nullptr; }
    int32_t budget() const { return mBudget; }
    // 16-byte aligned; null when the memory could not be allocated.
    unsigned char* storage() const { return mStorage; }

    // The grid of cell numbers: at least `count` numbers, and at least
    // `words` words of bits that are all zero, which the caller leaves so;
    // false when the memory could not be allocated. Kept for later calls,
    // and grown when a call needs more.
    bool reserveGrid(size_t count, size_t words);
    uint16_t* gridNumbers() const { return mNumbers; }
    uint64_t* gridBits() const { return mBits; }

private:
    int32_t mBudget = 0;
    unsigned char* mBlock = nullptr;
    unsigned char* mStorage = nullptr;
    uint16_t* mNumbers = nullptr;
    size_t mNumberCount = 0;
    uint64_t* mBits = nullptr;
    size_t mBitWords = 0;
};

} // namespace brix
