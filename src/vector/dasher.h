// Turns a path into its dashed form: only the "on" pieces of a repeating
// (dash, gap) pattern measured along each contour. Lengths use the same
// estimates as the rest of the vector geometry (the distance estimate for
// lines, Bezier length for cubics); the pattern restarts at every contour.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vector/geometry.h"
#include "vector/path.h"

namespace brix {

class Dasher {
public:
    // Pairs (dash, gap, dash, gap, ...) and, when count is odd, a final dash
    // offset. The list is borrowed and must outlive the dasher.
    Dasher(const float* list, size_t count);

    Path dashed(const Path& path);
    void dashedInto(const Path& path, Path& result);

    // Output beyond this many points is never rasterised; dashing stops there.
    static constexpr size_t kMaxOutputPoints = 32767;

private:
    float dash(uint32_t i) const { return mPattern[2 * i]; }
    float gap(uint32_t i) const { return mPattern[2 * i + 1]; }

    void walk(const Path& path, Path& out);
    void move(PointF p);
    void advance();
    void line(PointF p);
    void cubic(PointF c1, PointF c2, PointF e);
    void emitLine(PointF p);
    void emitCubic(PointF c1, PointF c2, PointF e);
    void beginPiece();

    const float* mPattern;
    uint32_t mPairCount;
    PointF mCurrentPoint;
    uint32_t mIndex = 0;
    float mCurrentLength = 0;
    float mOffset = 0;
    Path* mResult = nullptr;
    bool mInGap = false;
    bool mStartNewSegment = true;
    bool mNoDashes = true;
    bool mNoGaps = true;
    // A negative or non-finite dash or gap: the pattern is ignored and paths
    // pass through undashed.
    bool mInvalid = false;
    // The output reached kMaxOutputPoints.
    bool mFull = false;
};

} // namespace brix
