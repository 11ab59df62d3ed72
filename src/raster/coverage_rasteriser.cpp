#include "raster/coverage_rasteriser.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <initializer_list>
#include <new>

#include "base/assert.h"

#if defined(__SSE2__)
#  include <emmintrin.h>
#endif

namespace brix {

namespace {

// One pixel cell with accumulated coverage. Cover and area are 64-bit: many
// edges crossing one cell would overflow 32 bits.
struct Cell {
    int32_t x;    // column relative to the band's left edge; -1 gathers what lies left of it
    int32_t next; // next cell of the row (x ascending), or -1
    int64_t cover;
    int64_t area;
};

// A cell of the dense grid, whose place gives its column and row.
struct GridCell {
    int64_t cover;
    int64_t area;
};

constexpr int32_t kCellBytes = 16; // what a cell costs in the pool's budget
constexpr int32_t kMaxPoolBudget = 1 << 22;
constexpr int32_t kBandHeight = 128;
constexpr int32_t kMaxBands = 39;
constexpr int32_t kBandStackSize = 40;
constexpr int32_t kMaxArcs = 32;
constexpr int64_t kMaxLineDelta = 10000000;
constexpr int32_t kSpanCoordinateMax = 32767;
// The grid of cell numbers: 16-bit numbers, and at most this many slots
// (a band 8192 pixels wide and 128 rows tall).
constexpr int32_t kMaxNumberedCells = 65536;
constexpr int64_t kMaxNumberedSlots = int64_t(1) << 20;

struct Pt {
    int64_t x, y;
};

enum DecomposeResult { DecomposeOk = 0, DecomposeInvalid = -1, DecomposePoolFull = -4 };

// How many cells and rows a band may use under a pool budget (bytes), and
// where the list store (row heads, row hints, cells) or the dense grid (cells,
// bits) lie in the memory that holds either: cells first, so that they keep
// the memory's alignment.
struct PoolLayout {
    int32_t budget;
    int32_t maxCells;
    int32_t maxBandRows;

    static constexpr PoolLayout forBudget(int32_t budget)
    {
        return PoolLayout{budget, (budget - 16) / kCellBytes, budget / 4};
    }
    constexpr size_t listBytes() const
    {
        return size_t(maxCells) * sizeof(Cell) + size_t(maxBandRows) * 2 * sizeof(int32_t);
    }
    constexpr size_t denseBytes() const
    {
        return size_t(maxCells) * sizeof(GridCell) + size_t(maxCells + 63) / 64 * sizeof(uint64_t);
    }
    constexpr size_t storageBytes() const { return listBytes() > denseBytes() ? listBytes() : denseBytes(); }
};

constexpr PoolLayout kStackPool = PoolLayout::forBudget(kRasterPoolBytes);

// Where a band keeps its cells: in a grid with a slot per pixel (plus the
// column left of the box); in a grid of cell numbers, the cells themselves
// stored one after another; or in per-row lists ordered by x.
enum class CellStore { Dense, Numbered, Lists };

class Scanner {
public:
    // `storage` holds layout.storageBytes(), 16-byte aligned; `pool`, when
    // given, lends the grid of cell numbers.
    Scanner(const RasterParams& params, bool evenOdd, const PoolLayout& layout, unsigned char* storage,
            RasterPool* pool)
        : mParams(params),
          mEvenOdd(evenOdd),
          mPool(pool),
          mLayout(layout),
          mRows(reinterpret_cast<int32_t*>(storage + size_t(layout.maxCells) * sizeof(Cell))),
          mRowHints(mRows + layout.maxBandRows),
          mCells(reinterpret_cast<Cell*>(storage)),
          mGrid(reinterpret_cast<GridCell*>(storage)),
          mDenseTouched(reinterpret_cast<uint64_t*>(storage + size_t(layout.maxCells) * sizeof(GridCell)))
    {}

    void setBox(int64_t minEx, int64_t maxEx)
    {
        mMinEx = minEx;
        mMaxEx = maxEx;
        mCountEx = maxEx - minEx;
    }

    // Renders rows [top, bottom); false when the pool was too small.
    DecomposeResult renderBand(int64_t top, int64_t bottom)
    {
        const int64_t rows = bottom - top;
        const int64_t rowBytes = (rows * 4 + 15) & ~int64_t(15);
        const int64_t maxCells = (mLayout.budget - rowBytes) / kCellBytes;
        if (rows > mLayout.maxBandRows || maxCells < 2) return DecomposePoolFull;
        mMaxCells = int32_t(std::min<int64_t>(maxCells, mLayout.maxCells));
        // A band whose every cell fits the pool cannot overflow it: its cells
        // are kept in a dense grid (one slot per pixel plus the column left
        // of the box, with a bit per slot saying it holds a cell), which
        // needs no search per cell. A wider band, when the pool lends the
        // memory, keeps in such a grid the number of each cell, the cells
        // themselves in the pool as the lists would, so it overflows where
        // the lists would. The band is the same in every store, and the
        // sweep meets the cells in the same order, so the spans are too.
        mStore = CellStore::Lists;
        const int64_t words = (mCountEx + 1 + 63) >> 6;
        // The grid of numbers has a row of whole words, so that a slot's
        // number and bit have the same index, and the sweep can clear a
        // row's words behind it. The dense grid's bits follow its slots
        // one for one, rows not rounded to words: a slot's cell and bit
        // have the same index too.
        const int64_t slots = words * 64 * rows;
        if (!(mParams.flags & RasterListCells)) {
            if ((mCountEx + 1) * rows <= mMaxCells) {
                mStore = CellStore::Dense;
                mTouched = mDenseTouched;
                mRowSlots = mCountEx + 1;
            } else if (mPool && mMaxCells <= kMaxNumberedCells && slots <= kMaxNumberedSlots &&
                       mPool->reserveGrid(size_t(slots), size_t(words * rows))) {
                // The pool's bits are clear: the sweep clears them behind it.
                mStore = CellStore::Numbered;
                mTouched = mPool->gridBits();
                mNumbers = mPool->gridNumbers();
                mRowSlots = words * 64;
            }
        }
        if (mStore == CellStore::Lists) {
            std::fill(mRows, mRows + rows, -1);
            std::fill(mRowHints, mRowHints + rows, -1);
        } else if (mStore == CellStore::Dense) {
            std::fill(mTouched, mTouched + ((mRowSlots * rows + 63) >> 6), uint64_t(0));
        }
        mNarrow = mCountEx * 256 <= kMaxLineDelta && rows * 256 <= kMaxLineDelta;
        mNumCells = 0;
        mInvalid = true;
        mPoolFull = false;
        mArea = mCover = 0;
        mEx = mEy = 0;
        mMinEy = top;
        mMaxEy = bottom;
        mCountEy = rows;

        const DecomposeResult r = decompose();
        if (r != DecomposeOk) {
            if (mStore == CellStore::Numbered) std::fill(mTouched, mTouched + words * rows, uint64_t(0));
            return r;
        }
        if (mStore == CellStore::Dense) {
            if (mEvenOdd) sweepDense<true>();
            else sweepDense<false>();
        } else if (mStore == CellStore::Numbered) {
            if (mEvenOdd) sweepNumbered<true>();
            else sweepNumbered<false>();
        } else if (mNumCells > 0) {
            if (mEvenOdd) sweep<true>();
            else sweep<false>();
        }
        flush();
        return DecomposeOk;
    }

    void reportBox() const
    {
        if (!mParams.boxCallback) return;
        if (mBoxMaxX < mBoxMinX) {
            mParams.boxCallback(0, 0, 0, 0, mParams.userData);
            return;
        }
        mParams.boxCallback(mBoxMinX, mBoxMinY, mBoxMaxX - mBoxMinX, mBoxMaxY - mBoxMinY + 1, mParams.userData);
    }

private:
    // --- cells ---

    void recordCell()
    {
        if (mInvalid || (mArea == 0 && mCover == 0)) return;
        store(mEx, mEy, mCover, mArea);
    }

    // Adds cover and area to cell (ex, ey) of the band, a valid cell.
    void store(int64_t ex, int64_t ey, int64_t cover, int64_t area)
    {
        if (mStore == CellStore::Numbered) {
            storeAt<CellStore::Numbered>(ey * mRowSlots + ex + 1, ex, ey, cover, area);
            return;
        }
        if (mStore == CellStore::Dense) {
            storeAt<CellStore::Dense>(ey * mRowSlots + ex + 1, ex, ey, cover, area);
            return;
        }
        const int32_t x = int32_t(std::min(ex, mCountEx));
        // Walks touch a row's cells in runs, leftwards as often as
        // rightwards, and come back to a row from its other side (a ring):
        // the search starts after the cell before the last one this row
        // touched, when that lies to the left.
        int32_t& hint = mRowHints[ey];
        int32_t before = hint >= 0 && mCells[hint].x < x ? hint : -1;
        int32_t* link = before >= 0 ? &mCells[before].next : &mRows[ey];
        while (*link >= 0 && mCells[*link].x < x) {
            before = *link;
            link = &mCells[before].next;
        }
        hint = before;
        if (*link >= 0 && mCells[*link].x == x) {
            mCells[*link].area += area;
            mCells[*link].cover += cover;
            return;
        }
        if (mNumCells >= mMaxCells) {
            mPoolFull = true;
            return;
        }
        Cell& c = mCells[mNumCells];
        c.x = x;
        c.cover = cover;
        c.area = area;
        c.next = *link;
        *link = mNumCells;
        ++mNumCells;
    }

    // store() for cell (ex, ey) of the band, whose slot in the grid is
    // `at`: the index of its bit, and of its cell in the dense grid or its
    // number in the grid of numbers.
    template <CellStore Store>
    __attribute__((always_inline)) void storeAt(int64_t at, int64_t ex, int64_t ey, int64_t cover, int64_t area)
    {
        if (Store == CellStore::Lists) {
            store(ex, ey, cover, area);
            return;
        }
        BRIX_ASSERT(at == ey * mRowSlots + ex + 1);
        uint64_t& word = mTouched[at >> 6];
        const uint64_t bit = uint64_t(1) << (at & 63);
        if (Store == CellStore::Dense) {
            GridCell& cell = mGrid[at];
            if (word & bit) {
                cell.cover += cover;
                cell.area += area;
            } else {
                word |= bit;
                cell = GridCell{cover, area};
            }
            return;
        }
        if (word & bit) {
            GridCell& cell = mGrid[mNumbers[at]];
            cell.cover += cover;
            cell.area += area;
            return;
        }
        if (mNumCells >= mMaxCells) {
            mPoolFull = true;
            return;
        }
        word |= bit;
        mNumbers[at] = uint16_t(mNumCells);
        mGrid[mNumCells++] = GridCell{cover, area};
    }

    void setCell(int64_t ex, int64_t ey)
    {
        ex = std::min(ex, mMaxEx) - mMinEx;
        if (ex < 0) ex = -1;
        ey -= mMinEy;
        if (ex != mEx || ey != mEy) {
            recordCell();
            mArea = mCover = 0;
            mEx = ex;
            mEy = ey;
        }
        mInvalid = ey < 0 || ey >= mCountEy || ex >= mCountEx;
    }

    // --- segments, all in 24.8 ---

    void moveTo(Pt p)
    {
        recordCell();
        mArea = mCover = 0;
        mX = p.x;
        mY = p.y;
        int64_t ex = std::min(mX >> 8, mMaxEx);
        if (ex < mMinEx) ex = mMinEx - 1;
        mInvalid = false;
        setCell(ex, mY >> 8);
    }

    void lineTo(Pt to) { renderLine(to.x, to.y); }

    // A line clipped to the band's rows and the box's columns before it is
    // walked: outside the rows no cell is recorded; left of the box every
    // cell lands in column -1, where only the cover counts, so that part
    // becomes a vertical line there; right of the box nothing is recorded.
    // The walk therefore never leaves the box, however long the line (huge
    // shapes scaled up to cover the view draw as they should, and a hostile
    // outline costs no more than the box).
    void renderLine(int64_t x2, int64_t y2)
    {
        const int64_t top = mMinEy * 256, bottom = mMaxEy * 256;
        Pt a{mX, mY}, b{x2, y2};
        mX = x2;
        mY = y2;
        if ((a.y >= bottom && b.y >= bottom) || (a.y < top && b.y < top)) return;
        const int64_t left = mMinEx * 256, right = mMaxEx * 256;
        if (!mGeneralWalk && insideBand(a, top, bottom, left, right) && insideBand(b, top, bottom, left, right)) {
            // Nothing to clip or split: the one piece below, without the
            // search for cuts (most lines of a shape inside its box).
            const int64_t mid = a.x / 2 + b.x / 2;
            if (mid >= right || mid < left) return;
            if (mNarrow) walkInside(a, b);
            else walkLine(a, b, true);
            return;
        }
        clipToRows(a, b, top, bottom);

        // Split at the box's left and right edges, in the order of travel.
        Pt cuts[4] = {a, {}, {}, b};
        int n = 1;
        for (const int64_t edge :
             a.x < b.x ? std::array<int64_t, 2>{left, right} : std::array<int64_t, 2>{right, left}) {
            if ((a.x < edge) != (b.x < edge)) cuts[n++] = Pt{edge, yAtX(a, b, edge)};
        }
        cuts[n] = b;
        for (int i = 0; i < n; ++i) {
            const Pt& p = cuts[i];
            const Pt& q = cuts[i + 1];
            const int64_t mid = p.x / 2 + q.x / 2;
            if (mid >= right) continue;
            if (mid < left) walkLine(Pt{left - 1, p.y}, Pt{left - 1, q.y});
            else walkLine(p, q);
        }
    }

    // Whether a point lies where a line needs neither clipping to the band's
    // rows nor a cut at the box's left or right edge.
    static bool insideBand(const Pt& p, int64_t top, int64_t bottom, int64_t left, int64_t right)
    {
        return p.y >= top && p.y <= bottom && p.x >= left && p.x < right;
    }

    // The x of the line a-b at row position y (between a.y and b.y), and the
    // other way round. Outline coordinates reach 2^33 in 24.8, so the product
    // is taken in double: the result lies between the ends and is off by
    // less than a unit.
    static int64_t along(int64_t from, int64_t to, int64_t at, int64_t atFrom, int64_t atTo)
    {
        const double share = double(at - atFrom) / double(atTo - atFrom);
        return from + int64_t(double(to - from) * share);
    }
    static int64_t xAtY(const Pt& a, const Pt& b, int64_t y) { return along(a.x, b.x, y, a.y, b.y); }
    static int64_t yAtX(const Pt& a, const Pt& b, int64_t x) { return along(a.y, b.y, x, a.x, b.x); }

    static void clipToRows(Pt& a, Pt& b, int64_t top, int64_t bottom)
    {
        const Pt a0 = a, b0 = b;
        if (a0.y < top) a = Pt{xAtY(a0, b0, top), top};
        else if (a0.y > bottom) a = Pt{xAtY(a0, b0, bottom), bottom};
        if (b0.y < top) b = Pt{xAtY(a0, b0, top), top};
        else if (b0.y > bottom) b = Pt{xAtY(a0, b0, bottom), bottom};
    }

    // Where a walk is: its cell and its position inside it (0 ... 256).
    struct CellPos {
        int64_t ex, ey, fx, fy;
    };

    // Walks one clipped piece cell by cell, starting in the cell of its
    // first point. `inside`: both ends lie inside the band's rows and the
    // box's columns, so every cell crossed lies in the box.
    void walkLine(Pt from, Pt to, bool inside = false)
    {
        setCell(from.x >> 8, from.y >> 8);
        const int64_t ey1 = from.y >> 8, ey2 = to.y >> 8;
        const int64_t dx = to.x - from.x, dy = to.y - from.y;
        const bool outsideRows = (ey1 >= mMaxEy && ey2 >= mMaxEy) || (ey1 < mMinEy && ey2 < mMinEy);
        const bool tooLong = dx > kMaxLineDelta || dx < -kMaxLineDelta || dy > kMaxLineDelta || dy < -kMaxLineDelta;
        if (outsideRows || tooLong) return;
        CellPos p{from.x >> 8, ey1, from.x & 255, from.y - ey1 * 256};
        const int64_t ex2 = to.x >> 8;
        if (p.ex == ex2 && p.ey == ey2) {
            // Stays in one cell.
        } else if (dy == 0) {
            setCell(ex2, p.ey);
        } else if (dx == 0) {
            walkColumn(p, ey2, dy > 0);
        } else if (!inside) {
            walkCrossings(p, ex2, ey2, dx, dy);
        } else {
            crossInsideFor(p, ex2, ey2, dx, dy);
        }
        if (p.ex != ex2 || p.ey != ey2) {
            // The walk left the band for good: what remains lands in cells
            // that are never recorded, so the pen jumps to the end cell.
            setCell(ex2, ey2);
        }
        const int64_t fx2 = to.x - ex2 * 256, fy2 = to.y - ey2 * 256;
        mCover += fy2 - p.fy;
        mArea += (fy2 - p.fy) * (p.fx + fx2);
    }

    // walkLine for a line whose ends lie inside the band's rows and the
    // box's columns, in a band whose lines inside it are never too long to
    // walk: its cells need no clamping to the box, and only those on the
    // row of the band's bottom edge lie outside it. Kept in its callers:
    // as a call it takes the walk's state from memory for every piece of a
    // curve.
    __attribute__((always_inline)) void walkInside(Pt from, Pt to)
    {
        const int64_t ex1 = from.x >> 8, ey1 = from.y >> 8, ex2 = to.x >> 8, ey2 = to.y >> 8;
        const int64_t cellX = ex1 - mMinEx, cellY = ey1 - mMinEy;
        if (cellX != mEx || cellY != mEy) {
            recordCell();
            mArea = mCover = 0;
            mEx = cellX;
            mEy = cellY;
        }
        mInvalid = cellY >= mCountEy;
        if (ey1 >= mMaxEy && ey2 >= mMaxEy) return;
        const int64_t dx = to.x - from.x, dy = to.y - from.y;
        CellPos p{ex1, ey1, from.x & 255, from.y & 255};
        if (((ex1 ^ ex2) | (ey1 ^ ey2)) == 0) {
            // Stays in one cell (one test: two would each be mispredicted).
        } else if (dy == 0) {
            setCell(ex2, ey1);
        } else if (dx == 0) {
            walkColumn(p, ey2, dy > 0);
        } else {
            crossInsideFor(p, ex2, ey2, dx, dy);
        }
        if (p.ex != ex2 || p.ey != ey2) setCell(ex2, ey2);
        const int64_t fx2 = to.x & 255, fy2 = to.y & 255;
        mCover += fy2 - p.fy;
        mArea += (fy2 - p.fy) * (p.fx + fx2);
    }

    // The inside walk of a sloping line, by the line's direction. Kept in
    // its callers: as a call it costs 3 % of a scan of small shapes.
    __attribute__((always_inline)) void crossInsideFor(CellPos& p, int64_t ex2, int64_t ey2, int64_t dx, int64_t dy)
    {
        if (mStore == CellStore::Dense) crossInsideIn<CellStore::Dense>(p, ex2, ey2, dx, dy);
        else if (mStore == CellStore::Numbered) crossInsideIn<CellStore::Numbered>(p, ex2, ey2, dx, dy);
        else crossInsideIn<CellStore::Lists>(p, ex2, ey2, dx, dy);
    }
    template <CellStore Store>
    __attribute__((always_inline)) void crossInsideIn(CellPos& p, int64_t ex2, int64_t ey2, int64_t dx, int64_t dy)
    {
        if (dx > 0) {
            if (dy > 0) crossInside<true, true, Store>(p, ex2, ey2, dx, dy);
            else crossInside<true, false, Store>(p, ex2, ey2, dx, dy);
        } else {
            if (dy > 0) crossInside<false, true, Store>(p, ex2, ey2, dx, dy);
            else crossInside<false, false, Store>(p, ex2, ey2, dx, dy);
        }
    }

    // A vertical line: crosses rows only, until row ey2 or the band's edge.
    void walkColumn(CellPos& p, int64_t ey2, bool down)
    {
        if (down) {
            while (p.ey != ey2) {
                mCover += 256 - p.fy;
                mArea += (256 - p.fy) * p.fx * 2;
                p.fy = 0;
                ++p.ey;
                setCell(p.ex, p.ey);
                if (p.ey >= mMaxEy) break;
            }
            return;
        }
        while (p.ey != ey2) {
            mCover -= p.fy;
            mArea -= p.fy * p.fx * 2;
            p.fy = 256;
            --p.ey;
            setCell(p.ex, p.ey);
            if (p.ey < mMinEy) break;
        }
    }

    // A slanted line of extent dx, dy: crosses one cell edge at a time
    // until cell (ex2, ey2) or the band's edge.
    void walkCrossings(CellPos& p, int64_t ex2, int64_t ey2, int64_t dx, int64_t dy)
    {
        // Reciprocals replace one division per crossing; prod tracks
        // (in 64 bits) on which side of each cell corner the line runs.
        const int64_t rx = 16777215 / dx, ry = 16777215 / dy;
        auto udiv = [](int64_t a, int64_t r) { return int64_t(uint64_t(a * r) >> 24); };
        int64_t prod = dx * p.fy - dy * p.fx;
        // The current cell and what it gathered are kept in locals while
        // walking (setCell's work, without reloading them after each store).
        int64_t cover = mCover, area = mArea, cellX = mEx, cellY = mEy;
        bool invalid = mInvalid;
        // Every crossing moves one cell closer to the end cell.
        int64_t steps = (ex2 > p.ex ? ex2 - p.ex : p.ex - ex2) + (ey2 > p.ey ? ey2 - p.ey : p.ey - ey2);
        while ((p.ex != ex2 || p.ey != ey2) && steps-- > 0) {
            if (prod <= 0 && prod - dx * 256 > 0) { // left
                const int64_t fy2 = udiv(prod, rx);
                prod -= dy * 256;
                cover += fy2 - p.fy;
                area += (fy2 - p.fy) * p.fx;
                p.fx = 256;
                p.fy = fy2;
                --p.ex;
            } else if (prod - dx * 256 <= 0 && prod - dx * 256 + dy * 256 > 0) { // up
                prod -= dx * 256;
                const int64_t fx2 = udiv(-prod, ry);
                cover += 256 - p.fy;
                area += (256 - p.fy) * (p.fx + fx2);
                p.fx = fx2;
                p.fy = 0;
                ++p.ey;
            } else if (prod - dx * 256 + dy * 256 <= 0 && prod + dy * 256 >= 0) { // right
                prod += dy * 256;
                const int64_t fy2 = udiv(prod, rx);
                cover += fy2 - p.fy;
                area += (fy2 - p.fy) * (p.fx + 256);
                p.fx = 0;
                p.fy = fy2;
                ++p.ex;
            } else { // down
                const int64_t fx2 = udiv(prod, -ry);
                prod += dx * 256;
                cover -= p.fy;
                area -= p.fy * (p.fx + fx2);
                p.fx = fx2;
                p.fy = 256;
                --p.ey;
            }
            // setCell(p.ex, p.ey) on the locals.
            int64_t ex = std::min(p.ex, mMaxEx) - mMinEx;
            if (ex < 0) ex = -1;
            const int64_t ey = p.ey - mMinEy;
            if (ex != cellX || ey != cellY) {
                if (!invalid && (area != 0 || cover != 0)) store(cellX, cellY, cover, area);
                cover = area = 0;
                cellX = ex;
                cellY = ey;
            }
            invalid = ey < 0 || ey >= mCountEy || ex >= mCountEx;
            if (dy > 0 ? p.ey >= mMaxEy : p.ey < mMinEy) break;
        }
        mCover = cover;
        mArea = area;
        mEx = cellX;
        mEy = cellY;
        mInvalid = invalid;
    }

    // walkCrossings for a line inside the box, of known direction (Right:
    // dx > 0, Down: dy > 0, rows growing). The line's position against the
    // cell corners keeps prod within bounds that leave only two of the four
    // crossings possible, told apart by one comparison; the crossings and
    // their arithmetic are walkCrossings' own, so are the cells. No cell of
    // the walk lies outside the box's columns, and only the row at the
    // band's bottom edge (where a line may end or start) lies outside its
    // rows: nothing there is recorded.
    //
    // The walk keeps its cell's slot in the store's grid and moves it along
    // with the cell, so that a crossing finds where to add without working
    // it out from the cell's column and row.
    template <bool Right, bool Down, CellStore Store>
    void crossInside(CellPos& p, int64_t ex2, int64_t ey2, int64_t dx, int64_t dy)
    {
        // The box spans at most 2^16 pixels: dx and dy fit 32 bits, whose
        // division is the cheaper one.
        const int64_t rx = 16777215 / int32_t(dx), ry = 16777215 / int32_t(dy);
        auto udiv = [](int64_t a, int64_t r) { return int64_t(uint64_t(a * r) >> 24); };
        int64_t prod = dx * p.fy - dy * p.fx;
        int64_t cover = mCover, area = mArea;
        int64_t fx = p.fx, fy = p.fy;
        bool invalid = mInvalid;
        // The cell in the band's terms only (fewer counters to keep).
        int64_t cellX = p.ex - mMinEx, cellY = p.ey - mMinEy;
        const int64_t countEy = mCountEy;
        const int64_t rowSlots = mRowSlots;
        int64_t at = cellY * rowSlots + cellX + 1;
        // The grids find a cell by its slot alone: the column is worked out
        // from the slot once the walk ends, not counted along (one counter
        // fewer to keep in a register).
        constexpr bool kCountColumn = Store == CellStore::Lists;
        int64_t steps = (Right ? ex2 - p.ex : p.ex - ex2) + (Down ? ey2 - p.ey : p.ey - ey2);
        // A line going down starts above the band's bottom edge, in a cell
        // of the band; one going up may start on the edge's row, outside it.
        BRIX_ASSERT(!Down || !invalid);
        // Each crossing takes the walk one cell nearer its end cell (the
        // steps count them), unless it left the band.
        while (steps-- > 0) {
            // Which edge the line leaves the cell by: the other edge of the
            // two the direction allows when the test fails.
            bool vertical; // through the top or bottom edge
            if (Right && Down) vertical = prod > (dx - dy) * 256;
            else if (Down) vertical = prod <= dx * 256;
            else if (Right) vertical = prod < -dy * 256;
            else vertical = prod > 0;
            // The part of the line inside the cell it leaves, and the cell
            // it enters. Both crossings are worked out and the one taken is
            // picked by a mask: along a slanted line which one comes next is
            // as good as random, and a branch on it would often be
            // mispredicted. The mask is hidden from the compiler, which would
            // otherwise turn the picks back into branches.
            int64_t pick = -int64_t(vertical);
            __asm__("" : "+r"(pick));
            auto choose = [pick](int64_t ifVertical, int64_t otherwise) {
                return otherwise ^ ((ifVertical ^ otherwise) & pick);
            };
            const int64_t prodH = prod + (Right ? dy * 256 : 0);
            const int64_t prodV = prod - (Down ? dx * 256 : 0);
            const int64_t fyH = udiv(prodH, rx);
            const int64_t fxV = Down ? udiv(-prodV, ry) : udiv(prodV, -ry);
            const int64_t fx2 = choose(fxV, Right ? 256 : 0);
            const int64_t fy2 = choose(Down ? 256 : 0, fyH);
            prod = choose(prodV + (Down ? 0 : dx * 256), prodH - (Right ? 0 : dy * 256));
            cover += fy2 - fy;
            area += (fy2 - fy) * (fx + fx2);
            if ((Down || !invalid) && (area != 0 || cover != 0)) {
                storeAt<Store>(at, kCountColumn ? cellX : at - 1 - cellY * rowSlots, cellY, cover, area);
            }
            cover = area = 0;
            fx = choose(fx2, 256 - fx2);
            fy = choose(256 - fy2, fy2);
            if (kCountColumn) cellX += choose(0, Right ? 1 : -1);
            cellY += choose(Down ? 1 : -1, 0);
            at += choose(Down ? rowSlots : -rowSlots, Right ? 1 : -1);
            if (Down && cellY >= countEy) {
                invalid = true;
                break;
            }
            if (!Down) invalid = cellY >= countEy;
        }
        if (!kCountColumn) cellX = at - 1 - cellY * rowSlots;
        p = CellPos{cellX + mMinEx, cellY + mMinEy, fx, fy};
        mCover = cover;
        mArea = area;
        mEx = cellX;
        mEy = cellY;
        mInvalid = invalid;
    }

    // Whether a curve piece whose control polygon is `points` lies wholly
    // above, below, right or left of the band: it then draws exactly like
    // the line between its ends (nothing is recorded above, below or right
    // of the box, and left of it only the cover counts), so it need not be
    // split further. Without this, curves far outside the box would be split
    // down to flatness in every band.
    bool outsideBand(std::initializer_list<Pt> points) const
    {
        int64_t minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN;
        for (const Pt& q : points) {
            minX = std::min(minX, q.x);
            maxX = std::max(maxX, q.x);
            minY = std::min(minY, q.y);
            maxY = std::max(maxY, q.y);
        }
        return maxY < mMinEy * 256 || minY >= mMaxEy * 256 || minX >= mMaxEx * 256 || maxX < mMinEx * 256;
    }

    // Whether every point lies inside the band's rows and the box's
    // columns (then so does every piece of the curve they control).
    bool hullInsideBand(std::initializer_list<Pt> points) const
    {
        for (const Pt& q : points) {
            if (q.y < mMinEy * 256 || q.y >= mMaxEy * 256 || q.x < mMinEx * 256 || q.x >= mMaxEx * 256) return false;
        }
        return true;
    }

    void conicTo(Pt c, Pt p)
    {
        const Pt p0{mX, mY};
        int64_t d = std::max(std::llabs(p0.x + p.x - 2 * c.x), std::llabs(p0.y + p.y - 2 * c.y));
        const int64_t minY = std::min({p0.y, c.y, p.y}) >> 8, maxY = std::max({p0.y, c.y, p.y}) >> 8;
        if (d < 64 || minY >= mMaxEy || maxY < mMinEy) {
            renderLine(p.x, p.y);
            return;
        }
        int32_t level = 0;
        do {
            d >>= 2;
            ++level;
        } while (d > 64);

        struct Arc {
            Pt end, ctrl, start;
            int32_t level;
        };
        Arc stack[kMaxArcs];
        int32_t top = 0;
        stack[top++] = Arc{p, c, p0, level};
        const bool mayLeave = mGeneralWalk || !hullInsideBand({p0, c, p});
        while (top > 0 && !mPoolFull) {
            Arc& arc = stack[top - 1];
            if (arc.level > 0 && !(mayLeave && outsideBand({arc.start, arc.ctrl, arc.end}))) {
                if (top == kMaxArcs) return;
                const Pt c01{(arc.start.x + arc.ctrl.x) >> 1, (arc.start.y + arc.ctrl.y) >> 1};
                const Pt c12{(arc.ctrl.x + arc.end.x) >> 1, (arc.ctrl.y + arc.end.y) >> 1};
                const Pt mid{(arc.start.x + 2 * arc.ctrl.x + arc.end.x) >> 2,
                             (arc.start.y + 2 * arc.ctrl.y + arc.end.y) >> 2};
                const Arc far{arc.end, c12, mid, arc.level - 1};
                const Arc nearHalf{mid, c01, arc.start, arc.level - 1};
                stack[top - 1] = far;
                stack[top++] = nearHalf;
                continue;
            }
            renderLine(arc.end.x, arc.end.y);
            --top;
        }
    }

    // Takes the outline's points as they are (each fits a register, where
    // the scaled ones would pass through memory and be read back whole).
    void cubicTo(fixed::Vector v1, fixed::Vector v2, fixed::Vector to)
    {
        const Pt c1 = scaled(v1), c2 = scaled(v2), p = scaled(to);
        const Pt p0{mX, mY};
        const int64_t ys[4] = {p0.y >> 8, c1.y >> 8, c2.y >> 8, p.y >> 8};
        if ((ys[0] >= mMaxEy && ys[1] >= mMaxEy && ys[2] >= mMaxEy && ys[3] >= mMaxEy) ||
            (ys[0] < mMinEy && ys[1] < mMinEy && ys[2] < mMinEy && ys[3] < mMinEy)) {
            mX = p.x;
            mY = p.y;
            return;
        }
        // Control points on the ends make a straight segment (documents
        // write every sharp corner that way): one line, not a subdivision.
        if (c1.x == p0.x && c1.y == p0.y && c2.x == p.x && c2.y == p.y) {
            renderLine(p.x, p.y);
            return;
        }
        struct Arc {
            Pt a0, a1, a2, a3; // end, control 2, control 1, start
        };
        Arc stack[kMaxArcs];
        int32_t top = 0;
        stack[top++] = Arc{p, c2, c1, p0};
        // Pieces of a curve lie inside its control points' box: when that
        // box lies inside the band, no piece lies outside it.
        const bool mayLeave = mGeneralWalk || !hullInsideBand({p0, c1, c2, p});
#if defined(__SSE2__)
        if (!mayLeave) {
            cubicInside(c1, c2, p);
            return;
        }
#endif
        while (top > 0 && !mPoolFull) {
            const Arc& arc = stack[top - 1]; // read in full before the stack is written
            const bool flat = (std::llabs(2 * arc.a0.x - 3 * arc.a1.x + arc.a3.x) <= 128 &&
                               std::llabs(2 * arc.a0.y - 3 * arc.a1.y + arc.a3.y) <= 128 &&
                               std::llabs(arc.a0.x - 3 * arc.a2.x + 2 * arc.a3.x) <= 128 &&
                               std::llabs(arc.a0.y - 3 * arc.a2.y + 2 * arc.a3.y) <= 128) ||
                              (mayLeave && outsideBand({arc.a0, arc.a1, arc.a2, arc.a3}));
            if (flat) {
                renderLine(arc.a0.x, arc.a0.y);
                --top;
                continue;
            }
            if (top == kMaxArcs) return;
            auto half = [](int64_t u, int64_t v) { return (u + v) >> 1; };
            auto quarter = [](int64_t u, int64_t v, int64_t w) { return (u + 2 * v + w) >> 2; };
            auto eighth = [](int64_t u, int64_t v, int64_t w, int64_t z) { return (u + 3 * v + 3 * w + z) >> 3; };
            const Pt s = arc.a3, q1 = arc.a2, q2 = arc.a1, e = arc.a0;
            const Pt m01{half(s.x, q1.x), half(s.y, q1.y)};
            const Pt m23{half(q2.x, e.x), half(q2.y, e.y)};
            const Pt m012{quarter(s.x, q1.x, q2.x), quarter(s.y, q1.y, q2.y)};
            const Pt m123{quarter(q1.x, q2.x, e.x), quarter(q1.y, q2.y, e.y)};
            const Pt mid{eighth(s.x, q1.x, q2.x, e.x), eighth(s.y, q1.y, q2.y, e.y)};
            stack[top - 1] = Arc{e, m23, m123, mid};
            stack[top++] = Arc{mid, m012, m01, s};
        }
    }

#if defined(__SSE2__)
    // cubicTo's subdivision for a curve whose control points lie inside the
    // band and the box: the same pieces, split by the same flatness test,
    // with the four points of a piece in two vectors of 32-bit lanes (x, y
    // of two points each). Coordinates inside the box stay below 2^23, so
    // no sum overflows and the shifts floor as the 64-bit ones do. Every
    // piece lies inside its control points' box, so each line is walked
    // without clipping.
    void cubicInside(Pt c1, Pt c2, Pt p)
    {
        // A piece: lo = (end, control 2), hi = (control 1, start).
        struct Arc {
            __m128i lo, hi;
        };
        auto pair = [](const Pt& a, const Pt& b) {
            return _mm_set_epi32(int32_t(b.y), int32_t(b.x), int32_t(a.y), int32_t(a.x));
        };
        auto low = [](__m128i a, __m128i b) { return _mm_unpacklo_epi64(a, b); };  // (a.lo, b.lo)
        auto high = [](__m128i a, __m128i b) { return _mm_unpackhi_epi64(a, b); }; // (a.hi, b.hi)
        auto cross = [](__m128i a, __m128i b) {                                    // (a.hi, b.lo)
            return _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(a), _mm_castsi128_pd(b), 1));
        };
        auto ends = [](__m128i a, __m128i b) { // (a.lo, b.hi)
            return _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(a), _mm_castsi128_pd(b), 2));
        };
        const __m128i limitHigh = _mm_set1_epi32(128), limitLow = _mm_set1_epi32(-128);
        // The piece being tested stays in registers; the stack holds the far
        // halves still to come (a round trip through memory per piece
        // delays the test that decides what comes next).
        Arc stack[kMaxArcs - 1];
        int32_t pending = 0;
        __m128i a = pair(p, c2), b = pair(c1, Pt{mX, mY});
        if (mPoolFull) return;
        for (;;) {
            // (2 end - 3 control 2 + start, end - 3 control 1 + 2 start).
            const __m128i controls = cross(a, b);
            const __m128i doubled = _mm_add_epi32(_mm_add_epi32(low(a, a), high(b, b)), ends(a, b));
            const __m128i t = _mm_sub_epi32(doubled, _mm_add_epi32(controls, _mm_add_epi32(controls, controls)));
            const __m128i rough = _mm_or_si128(_mm_cmpgt_epi32(t, limitHigh), _mm_cmplt_epi32(t, limitLow));
            if (_mm_movemask_epi8(rough) == 0) {
                lineInside(_mm_cvtsi128_si32(a), _mm_cvtsi128_si32(_mm_srli_si128(a, 4)));
                if (pending == 0 || mPoolFull) return;
                --pending;
                a = stack[pending].lo;
                b = stack[pending].hi;
                continue;
            }
            if (pending == kMaxArcs - 1) return;
            const __m128i d = _mm_add_epi32(a, controls);                                      // (end + c2, c2 + c1)
            const __m128i h = _mm_add_epi32(controls, b);                                      // (c2 + c1, c1 + start)
            const __m128i f = _mm_add_epi32(d, h);                                             // 4 (m123, m012)
            const __m128i g = _mm_add_epi32(f, _mm_shuffle_epi32(f, _MM_SHUFFLE(1, 0, 3, 2))); // 8 mid, twice
            const __m128i m23 = _mm_srai_epi32(d, 1), m01 = _mm_srai_epi32(h, 1);
            const __m128i quarters = _mm_srai_epi32(f, 2), mid = _mm_srai_epi32(g, 3);
            stack[pending++] = Arc{low(a, m23), low(quarters, mid)};
            a = ends(mid, quarters);
            b = high(m01, b);
        }
    }
#endif

    // A line to (x, y) from a pen whose cell and the line's end lie inside
    // the band and the box (renderLine without its tests).
    void lineInside(int64_t x, int64_t y)
    {
        const Pt a{mX, mY}, b{x, y};
        mX = x;
        mY = y;
        const int64_t mid = a.x / 2 + b.x / 2;
        if (mid >= mMaxEx * 256 || mid < mMinEx * 256) return;
        if (mNarrow) walkInside(a, b);
        else walkLine(a, b, true);
    }

    // --- outline walk ---

    static Pt scaled(const fixed::Vector& v) { return Pt{int64_t(v.x) * 4, int64_t(v.y) * 4}; }
    static fixed::Vector midpoint(const fixed::Vector& a, const fixed::Vector& b)
    {
        return fixed::Vector{int32_t((int64_t(a.x) + b.x) / 2), int32_t((int64_t(a.y) + b.y) / 2)};
    }

    DecomposeResult decompose()
    {
        const Outline& o = *mParams.outline;
        DecomposeResult result = DecomposeOk;
        int32_t first = 0;
        for (int32_t n = 0; n < o.contourCount && result == DecomposeOk; ++n) {
            const int32_t last = o.contourEnds[n];
            // Ends must rise and stay inside the point array.
            if (last < first || last >= o.pointCount) {
                result = DecomposeInvalid;
                break;
            }
            result = decomposeContour(o, first, last);
            first = last + 1;
            if (mPoolFull) result = DecomposePoolFull;
        }
        if (result != DecomposePoolFull) recordCell();
        if (mPoolFull) result = DecomposePoolFull;
        return result;
    }

    DecomposeResult decomposeContour(const Outline& o, int32_t first, int32_t last)
    {
        const fixed::Vector* pts = o.points;
        fixed::Vector vStart = pts[first];
        int32_t limit = last;
        int32_t i = first + 1;
        const int firstTag = tagOf(o, first);
        if (firstTag != OutlineTagOn && firstTag != OutlineTagConic) return DecomposeInvalid;
        if (firstTag == OutlineTagConic) {
            if (tagOf(o, last) == OutlineTagOn) {
                vStart = pts[last];
                --limit;
            } else {
                vStart = midpoint(pts[first], pts[last]);
            }
            i = first; // the first point is the first control point
        }
        moveTo(scaled(vStart));

        Run run = Run::More;
        while (i <= limit && run == Run::More) {
            if (mPoolFull) return DecomposePoolFull;
            const int tag = tagOf(o, i);
            if (tag == OutlineTagOn) {
                lineTo(scaled(pts[i]));
                ++i;
            } else if (tag == OutlineTagConic) {
                run = conicRun(o, i, limit, vStart);
            } else {
                run = cubicSegment(o, i, limit, vStart);
            }
        }
        if (run == Run::Invalid) return DecomposeInvalid;
        if (run == Run::More) lineTo(scaled(vStart));
        return DecomposeOk;
    }

    // A run of segments from point i (moved past it) up to point `limit`;
    // the one that passes the limit closes back to the contour's start.
    enum class Run { More, Closed, Invalid };

    static int tagOf(const Outline& o, int32_t i) { return o.tags[i] & 3; }

    Run conicRun(const Outline& o, int32_t& i, int32_t limit, fixed::Vector contourStart)
    {
        fixed::Vector c = o.points[i++];
        for (;;) {
            if (i > limit) {
                conicTo(scaled(c), scaled(contourStart));
                return Run::Closed;
            }
            const int next = tagOf(o, i);
            if (next == OutlineTagOn) {
                conicTo(scaled(c), scaled(o.points[i]));
                ++i;
                return Run::More;
            }
            if (next != OutlineTagConic) return Run::Invalid;
            conicTo(scaled(c), scaled(midpoint(c, o.points[i])));
            c = o.points[i++];
        }
    }

    Run cubicSegment(const Outline& o, int32_t& i, int32_t limit, fixed::Vector contourStart)
    {
        if (tagOf(o, i) != OutlineTagCubic || i + 1 > limit || tagOf(o, i + 1) != OutlineTagCubic) {
            return Run::Invalid;
        }
        const fixed::Vector c1 = o.points[i], c2 = o.points[i + 1];
        i += 2;
        if (i > limit) {
            cubicTo(c1, c2, contourStart);
            return Run::Closed;
        }
        cubicTo(c1, c2, o.points[i]);
        ++i;
        return Run::More;
    }

    // --- sweep and span output ---

    // Coverage 0 ... 255 of a cell's area (cover * 512 - area) under the
    // fill rule.
    template <bool EvenOdd>
    static int32_t coverageOf(int64_t area)
    {
        int64_t coverage = area >> 9;
        if (coverage < 0) coverage = -coverage;
        if (EvenOdd) {
            coverage &= 511;
            if (coverage > 256) coverage = 512 - coverage;
            else if (coverage == 256) coverage = 255;
        } else if (coverage > 255) {
            coverage = 255;
        }
        return int32_t(coverage);
    }

    // The spans of one row as the sweep meets them, left to right: a span
    // touching the one before with the same coverage lengthens it, so the
    // latest one is held here until one that does not join it comes.
    template <bool EvenOdd>
    struct RowSpans {
        Scanner& scanner;
        int32_t y;
        int32_t x = 0, len = 0, coverage = 0;
        int32_t first = INT32_MAX; // x of the row's first span

        void add(int64_t cellX, int64_t area, int64_t n)
        {
            if (n <= 0) return;
            const int32_t c = coverageOf<EvenOdd>(area);
            if (c == 0) return;
            // The clip keeps the box inside span coordinates.
            const int32_t ax = int32_t(cellX + scanner.mMinEx);
            BRIX_ASSERT(ax >= -kSpanCoordinateMax - 1 && ax + n <= kSpanCoordinateMax);
            const int32_t count = int32_t(n);
            if (len > 0) {
                if (x + len == ax && coverage == c && len + count <= UINT16_MAX) {
                    len += count;
                    return;
                }
                scanner.put(x, y, len, coverage);
            } else {
                first = ax;
            }
            x = ax;
            len = count;
            coverage = c;
        }
        // add() of one pixel while no span is held.
        void begin(int64_t cellX, int64_t area)
        {
            BRIX_ASSERT(len == 0);
            const int32_t c = coverageOf<EvenOdd>(area);
            if (c == 0) return;
            const int32_t ax = int32_t(cellX + scanner.mMinEx);
            BRIX_ASSERT(ax >= -kSpanCoordinateMax - 1 && ax + 1 <= kSpanCoordinateMax);
            first = ax;
            x = ax;
            len = 1;
            coverage = c;
        }
        // Begins row rowY, after finish().
        void restart(int32_t rowY)
        {
            y = rowY;
            len = 0;
        }
        // Puts the held span and grows the box of what was delivered.
        void finish()
        {
            if (len == 0) return;
            scanner.put(x, y, len, coverage);
            scanner.mBoxMinX = std::min(scanner.mBoxMinX, first);
            scanner.mBoxMaxX = std::max(scanner.mBoxMaxX, x + len);
            scanner.mBoxMinY = std::min(scanner.mBoxMinY, y);
            scanner.mBoxMaxY = std::max(scanner.mBoxMaxY, y);
        }
    };

    int32_t spanRow(int64_t y) const
    {
        BRIX_ASSERT(y + mMinEy >= -kSpanCoordinateMax - 1 && y + mMinEy < kSpanCoordinateMax);
        return int32_t(y + mMinEy);
    }

    template <bool EvenOdd>
    void sweep()
    {
        for (int32_t y = 0; y < mCountEy; ++y) {
            int32_t idx = mRows[y];
            if (idx < 0) continue;
            RowSpans<EvenOdd> row{*this, spanRow(y)};
            int64_t c = 0;
            int64_t x = 0;
            while (idx >= 0) {
                const Cell& cell = mCells[idx];
                c += cell.cover;
                const int64_t a = c * 512 - cell.area;
                if (a != 0 && cell.x >= 0) row.add(cell.x, a, 1);
                x = int64_t(cell.x) + 1;
                idx = cell.next;
                if (idx >= 0 && mCells[idx].x > x && c != 0) row.add(x, c * 512, mCells[idx].x - x);
            }
            if (c != 0) row.add(x, c * 512, mCountEx - x);
            row.finish();
        }
    }

    // The cells of the grid of numbers row by row in x order, as sweep()
    // meets the list's: a cell's own area, then the running cover up to the
    // next one.
    template <bool EvenOdd>
    void sweepNumbered()
    {
        const int64_t stride = mRowSlots, words = stride >> 6;
        for (int64_t y = 0; y < mCountEy; ++y) {
            const uint16_t* numbers = mNumbers + y * stride;
            uint64_t* rowWords = mTouched + y * words;
            RowSpans<EvenOdd> row{*this, spanRow(y)};
            int64_t c = 0;
            int64_t x = 0;
            for (int64_t w = 0; w < words; ++w) {
                uint64_t bits = rowWords[w];
                rowWords[w] = 0; // the pool's bits stay clear between bands
                for (; bits != 0; bits &= bits - 1) {
                    const int64_t slot = w * 64 + __builtin_ctzll(bits);
                    const int64_t cellX = slot - 1;
                    if (cellX > x && c != 0) row.add(x, c * 512, cellX - x);
                    const GridCell& cell = mGrid[numbers[slot]];
                    c += cell.cover;
                    const int64_t a = c * 512 - cell.area;
                    if (a != 0 && cellX >= 0) row.add(cellX, a, 1);
                    x = cellX + 1;
                }
            }
            if (c != 0) row.add(x, c * 512, mCountEx - x);
            row.finish();
        }
    }

    // The dense grid's bits in one run over the whole band (its rows are
    // not rounded to words): a row starts at its first cell, and ends where
    // the next row's first cell comes; rows without cells deliver nothing.
    template <bool EvenOdd>
    void sweepDense()
    {
        const int64_t stride = mRowSlots, words = (stride * mCountEy + 63) >> 6;
        RowSpans<EvenOdd> row{*this, 0};
        int64_t rowStart = -stride, rowEnd = 0; // the current row's slots
        int64_t y = -1;
        int64_t c = 0;
        int64_t x = 0;
        for (int64_t w = 0; w < words; ++w) {
            for (uint64_t bits = mTouched[w]; bits != 0; bits &= bits - 1) {
                const int64_t slot = w * 64 + __builtin_ctzll(bits);
                if (slot >= rowEnd) {
                    if (y >= 0) {
                        if (c != 0) row.add(x, c * 512, mCountEx - x);
                        row.finish();
                    }
                    do {
                        ++y;
                        rowStart = rowEnd;
                        rowEnd += stride;
                    } while (slot >= rowEnd);
                    row.restart(spanRow(y));
                    // The row's first cell: no cover runs into it and no
                    // span is held, which the tests below would find out
                    // with a branch that is mispredicted at every row.
                    const int64_t cellX = slot - rowStart - 1;
                    const GridCell& cell = mGrid[slot];
                    c = cell.cover;
                    const int64_t a = c * 512 - cell.area;
                    if (a != 0 && cellX >= 0) row.begin(cellX, a);
                    x = cellX + 1;
                    continue;
                }
                const int64_t cellX = slot - rowStart - 1;
                if (cellX > x && c != 0) row.add(x, c * 512, cellX - x);
                const GridCell& cell = mGrid[slot];
                c += cell.cover;
                const int64_t a = c * 512 - cell.area;
                if (a != 0 && cellX >= 0) row.add(cellX, a, 1);
                x = cellX + 1;
            }
        }
        if (y < 0) return;
        if (c != 0) row.add(x, c * 512, mCountEx - x);
        row.finish();
    }

    void put(int32_t x, int32_t y, int32_t len, int32_t coverage)
    {
        if (mSpanCount == kSpanBatchSize) flush();
        mSpans[mSpanCount++] = Span{int16_t(x), int16_t(y), uint16_t(len), uint8_t(coverage)};
    }

    // Hands the batch on (the box of what was delivered grows row by row as
    // the spans are put).
    void flush()
    {
        if (mSpanCount == 0) return;
        if (mParams.spanCallback) mParams.spanCallback(mSpanCount, mSpans, mParams.userData);
        mSpanCount = 0;
    }

    const RasterParams& mParams;
    const bool mEvenOdd;
    RasterPool* const mPool;
    const bool mGeneralWalk = (mParams.flags & RasterGeneralWalk) != 0;

    int64_t mEx = 0, mEy = 0;
    int64_t mMinEx = 0, mMaxEx = 0, mMinEy = 0, mMaxEy = 0, mCountEx = 0, mCountEy = 0;
    int64_t mArea = 0, mCover = 0;
    bool mInvalid = true;
    bool mPoolFull = false;
    int64_t mX = 0, mY = 0;
    int32_t mMaxCells = 0, mNumCells = 0;

    int32_t mBoxMinX = INT32_MAX, mBoxMinY = INT32_MAX, mBoxMaxX = INT32_MIN, mBoxMaxY = INT32_MIN;
    int32_t mSpanCount = 0;
    Span mSpans[kSpanBatchSize];
    CellStore mStore = CellStore::Lists;
    bool mNarrow = false;  // no line inside the band is too long to walk
    int64_t mRowSlots = 0; // slots per row of the current grid
    // The list store (row heads, the cell before the last one each row
    // touched, cells) or the dense grid (cells, and a bit per slot of the
    // grid), one at a time in the same memory. The grid of cell
    // numbers keeps its cells where the dense grid does, its bits and
    // numbers in the pool's grid memory.
    const PoolLayout mLayout;
    int32_t* const mRows;
    int32_t* const mRowHints;
    Cell* const mCells;
    GridCell* const mGrid;
    uint64_t* const mDenseTouched;
    uint64_t* mTouched = nullptr; // the current grid's bits
    uint16_t* mNumbers = nullptr; // the grid of cell numbers
};

// A box in whole pixels, max edges excluded.
struct PixelBox {
    int64_t xMin, yMin, xMax, yMax;
};

// Span coordinates are 16-bit: every clip lies inside that range.
PixelBox clipOf(const RasterParams& params)
{
    PixelBox clip{-32768, -32768, 32767, 32767};
    if (params.flags & RasterClip) {
        clip.xMin = std::max<int64_t>(clip.xMin, params.clipXMin);
        clip.yMin = std::max<int64_t>(clip.yMin, params.clipYMin);
        clip.xMax = std::min<int64_t>(clip.xMax, params.clipXMax);
        clip.yMax = std::min<int64_t>(clip.yMax, params.clipYMax);
    }
    return clip;
}

// The pixels the outline's points reach (26.6 coordinates rounded outwards).
PixelBox pixelBoundsOf(const Outline& o)
{
    int64_t minX = o.points[0].x, maxX = minX, minY = o.points[0].y, maxY = minY;
    for (int32_t i = 1; i < o.pointCount; ++i) {
        minX = std::min<int64_t>(minX, o.points[i].x);
        maxX = std::max<int64_t>(maxX, o.points[i].x);
        minY = std::min<int64_t>(minY, o.points[i].y);
        maxY = std::max<int64_t>(maxY, o.points[i].y);
    }
    return PixelBox{minX >> 6, minY >> 6, (maxX + 63) >> 6, (maxY + 63) >> 6};
}

// Renders rows top ... bottom, halving a band whose cells overflow the pool;
// false when rendering must stop (an invalid outline, or a band that cannot
// be split further).
bool renderBandSplitting(Scanner& scanner, int64_t top, int64_t bottom)
{
    struct Band {
        int64_t top, bottom;
    };
    Band stack[kBandStackSize];
    int32_t depth = 0;
    stack[depth++] = Band{top, bottom};
    while (depth > 0) {
        Band& band = stack[depth - 1];
        const DecomposeResult r = scanner.renderBand(band.top, band.bottom);
        if (r == DecomposeOk) {
            --depth;
            continue;
        }
        if (r != DecomposePoolFull) return false;
        const int64_t middle = band.top + ((band.bottom - band.top) >> 1);
        if (middle == band.top || depth == kBandStackSize) return false;
        const Band upper{band.top, middle};
        band.top = middle;
        stack[depth++] = upper;
    }
    return true;
}

int32_t renderOnStack(const RasterParams& params);
int32_t renderWithPool(const RasterParams& params, const PoolLayout& layout, unsigned char* storage);

} // namespace

int32_t renderOutline(const RasterParams& params)
{
    const Outline* o = params.outline;
    if (!o) return RasterInvalidOutline;
    if (!(params.flags & RasterAntiAliased)) return RasterUnsupported;
    if (o->pointCount <= 0 || o->contourCount < 1) return RasterNothingToDo;
    if (!o->points || !o->tags || !o->contourEnds) return RasterInvalidOutline;
    if (int64_t(o->contourEnds[o->contourCount - 1]) + 1 != o->pointCount) return RasterInvalidOutline;

    if (params.pool && params.pool->valid())
        return renderWithPool(params, PoolLayout::forBudget(params.pool->budget()), params.pool->storage());
    return renderOnStack(params);
}

namespace {

// The cells live on this call's stack.
__attribute__((noinline)) int32_t renderOnStack(const RasterParams& params)
{
    alignas(16) unsigned char storage[kStackPool.storageBytes()];
    return renderWithPool(params, kStackPool, storage);
}

int32_t renderWithPool(const RasterParams& params, const PoolLayout& layout, unsigned char* storage)
{
    const Outline* o = params.outline;
    const PixelBox clip = clipOf(params);
    const PixelBox bounds = pixelBoundsOf(*o);
    RasterPool* pool = params.pool && params.pool->valid() ? params.pool : nullptr;
    Scanner local(params, (o->flags & kOutlineEvenOdd) != 0, layout, storage, pool);
    Scanner* scanner = &local;

    if (clip.xMin >= bounds.xMax || bounds.xMin >= clip.xMax || bounds.yMax <= clip.yMin || bounds.yMin >= clip.yMax) {
        scanner->reportBox();
        return RasterDone;
    }
    const int64_t xMin = std::max(bounds.xMin, clip.xMin), yMin = std::max(bounds.yMin, clip.yMin);
    const int64_t xMax = std::min(bounds.xMax, clip.xMax), yMax = std::min(bounds.yMax, clip.yMax);
    scanner->setBox(xMin, xMax);

    int64_t bandCount = (yMax - yMin) / kBandHeight;
    if (bandCount == 0) bandCount = 1;
    if (bandCount > kMaxBands - 1) bandCount = kMaxBands;

    for (int64_t k = 0; k < bandCount; ++k) {
        const int64_t top = yMin + kBandHeight * k;
        const int64_t bottom = (k == bandCount - 1 || top + kBandHeight > yMax) ? yMax : top + kBandHeight;
        if (!renderBandSplitting(*scanner, top, bottom)) break;
    }
    scanner->reportBox();
    return RasterDone;
}

} // namespace

RasterPool::RasterPool(int32_t budget)
{
    budget = std::min(std::max(budget, kRasterPoolBytes), kMaxPoolBudget);
    const size_t bytes = PoolLayout::forBudget(budget).storageBytes();
    mBlock = new (std::nothrow) unsigned char[bytes + 15];
    if (!mBlock) return;
    mBudget = budget;
    mStorage = mBlock + ((16 - reinterpret_cast<uintptr_t>(mBlock) % 16) % 16);
}

RasterPool::~RasterPool()
{
    delete[] mBlock;
    delete[] mNumbers;
    delete[] mBits;
}

bool RasterPool::reserveGrid(size_t count, size_t words)
{
    // Rounded up so that growing bands reallocate rarely.
    if (count > mNumberCount) {
        delete[] mNumbers;
        const size_t rounded = (count + 32767) & ~size_t(32767);
        mNumbers = new (std::nothrow) uint16_t[rounded];
        mNumberCount = mNumbers ? rounded : 0;
    }
    if (words > mBitWords) {
        delete[] mBits;
        const size_t rounded = (words + 1023) & ~size_t(1023);
        mBits = new (std::nothrow) uint64_t[rounded]();
        mBitWords = mBits ? rounded : 0;
    }
    return mNumbers && mBits;
}

} // namespace brix
