// Raster front-end: turns a filled or stroked Path into coverage SpanRuns.
//
// Requests run at once on the caller's thread. The outline and stroker they
// work in are per-thread objects reused by every request, so requests on one
// thread must not nest.
#pragma once

#include <cstdint>

#include "base/ref_ptr.h"
#include "raster/span_runs.h"
#include "vector/geometry.h"
#include "vector/outline_style.h"
#include "vector/path.h"

namespace brix {

class Outline;

// Paths with more points than this (counting one closing point per
// contour) are not rasterised; the previous result stays.
constexpr int64_t kMaxRasterPathPoints = 32767;

class Rasteriser {
public:
    Rasteriser();
    Rasteriser(const Rasteriser& other);
    Rasteriser& operator=(const Rasteriser& other);
    ~Rasteriser();

    // Rasterises the filled path. An empty clip (left >= right or top >=
    // bottom) means no clip.
    void fill(Path path, FillRule rule, const Rect& clip);
    // Rasterises the outline of the path stroked with `width`. With
    // `toDevice`, the path is in the stroke's own space: its stroke outline
    // is mapped by that matrix before it is scanned (a stroke under a
    // non-uniform scale or a skew is the transformed stroke of the shape).
    void stroke(Path path, CapStyle cap, JoinStyle join, float width, float miterLimit, const Rect& clip,
                const Matrix* toDevice = nullptr);
    // The spans of the last completed request (empty before the first).
    SpanRuns result() const;

private:
    struct State;
    State* state();
    static void run(State& s);

    // Shared by copies; made on the first request.
    RefPtr<State> mState;
};

// Fills `outline` from the path's elements in 26.6; false when the outline
// could not hold them. For a stroke, a contour too short to have a
// direction in fixed point (a one-point path, a zero-length dash) becomes a
// single point with its direction taken in float, so that the stroker draws
// its caps.
bool convertPath(Outline& outline, const Path& path, bool stroked = false);
// Maps every point of the outline by the matrix (control points included:
// the map is affine).
void transformOutline(Outline& outline, const Matrix& matrix);
// Replaces the outline's contours by the outline of their stroke; false when
// it could not be built (memory).
bool strokeOutline(Outline& outline, CapStyle cap, JoinStyle join, float width, float miterLimit);

} // namespace brix
