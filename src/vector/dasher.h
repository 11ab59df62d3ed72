// Turns a path into its dashed form: only the "on" pieces of a repeating
// (dash, gap) pattern measured along each contour by arc length; the pattern
// restarts at every contour.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vector/geometry.h"
#include "vector/path.h"

namespace brix {

// What a dash of zero length becomes.
enum class ZeroLengthDashes : uint8_t {
    // A piece of kDotLength along the path's direction there, centred on
    // the point, so that a stroke draws its caps (a dot or a square) there.
    Dot,
    // Nothing (cutting a path to a range keeps no empty pieces).
    Drop,
};

class Dasher {
public:
    // Pairs (dash, gap, dash, gap, ...) and, when count is odd, a final dash
    // offset. The list is borrowed and must outlive the dasher.
    Dasher(const float* list, size_t count, ZeroLengthDashes zeroLength = ZeroLengthDashes::Dot);

    // Length of the piece standing for a zero-length dash: far below what
    // the rasteriser resolves, long enough to carry a direction in float.
    static constexpr float kDotLength = 1.0f / 128;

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
    struct Segment;
    void segment(const Segment& s);
    void emitPiece(const Segment& s, double from, double to);
    void emitDot(const Segment& s, double at);
    void beginPiece(PointF start);

    const float* mPattern;
    uint32_t mPairCount;
    PointF mCurrentPoint;
    uint32_t mIndex = 0;
    double mCurrentLength = 0;
    float mOffset = 0;
    Path* mResult = nullptr;
    bool mInGap = false;
    bool mStartNewSegment = true;
    bool mNoDashes = true;
    bool mNoGaps = true;
    bool mKeepZeroLength = true;
    // A negative or non-finite dash or gap: the pattern is ignored and paths
    // pass through undashed.
    bool mInvalid = false;
    // The output reached kMaxOutputPoints.
    bool mFull = false;
};

} // namespace brix
