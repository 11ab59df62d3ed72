// Stroker: turns the contours of an Outline into the outline of their stroke.
//
// For every contour two offset curves (borders) are built at distance
// `radius`, one on each side, with joins at corners and caps at the ends of
// open contours; both are exported as closed contours that the rasteriser
// fills with the non-zero rule. Coordinates are 26.6, angles 16.16 degrees.
#pragma once

#include <cstdint>

#include "raster/fixed_trig.h"
#include "raster/outline.h"

namespace brix {

enum StrokeCap : int32_t { StrokeCapButt = 0, StrokeCapRound = 1, StrokeCapSquare = 2 };
enum StrokeJoin : int32_t {
    StrokeJoinRound = 0,
    StrokeJoinBevel = 1,
    StrokeJoinMiterVariable = 2, // miter clipped at the limit
    StrokeJoinMiterFixed = 3,    // miter, bevelled beyond the limit
};

// Tag bits of border points.
enum : uint8_t {
    BorderTagOn = 1,
    BorderTagCubic = 2,
    BorderTagBegin = 4,
    BorderTagEnd = 8,
};

class StrokeBorder {
public:
    StrokeBorder() = default;
    StrokeBorder(const StrokeBorder&) = delete;
    StrokeBorder& operator=(const StrokeBorder&) = delete;
    ~StrokeBorder();

    void reset();
    void lineTo(fixed::Vector p, bool movable);
    void conicTo(fixed::Vector control, fixed::Vector to);
    void cubicTo(fixed::Vector c1, fixed::Vector c2, fixed::Vector to);
    void moveTo(fixed::Vector p);
    void close(bool reverse);
    // Appends other's points from its last back to index `from`, with the
    // contour begin and end marks cleared.
    void appendReversed(const StrokeBorder& other, uint32_t from);
    // Checks the tag structure; false when it is inconsistent (or the
    // arrays could not grow). Sets `valid` either way.
    bool counts(int32_t& points, int32_t& contours);

    fixed::Vector* points = nullptr;
    uint8_t* tags = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;
    bool movable = false;
    int32_t start = -1;
    bool valid = false;
    bool failed = false; // an array could not grow: the border is lost

private:
    bool reserve(uint32_t extra);
    void append(fixed::Vector p, uint8_t tag);
};

class Stroker {
public:
    // Radius 26.6, cap and join codes, miter limit 16.16 (at least 1.0).
    void set(int32_t radius, int32_t cap, int32_t join, fixed::Fixed miterLimit);
    // Strokes every contour; 0, or -1 without an outline, -2 for an invalid
    // one (what was built so far stays).
    int32_t parseOutline(const Outline* outline);
    // Point and contour counts of the stroke outline (both 0 when a border
    // is inconsistent; nothing is exported then).
    void getCounts(int32_t& points, int32_t& contours);
    // Appends the valid borders to the outline.
    void exportTo(Outline& outline) const;

    const StrokeBorder& border(int side) const { return mBorders[side]; }

private:
    void beginSubPath(fixed::Vector to, bool open);
    void endSubPath();
    // The caps of a contour of one point, facing `angle`: a dot for round
    // caps, a square for square caps.
    void dot(fixed::Vector at, fixed::Angle angle);
    void lineTo(fixed::Vector to);
    void conicTo(fixed::Vector control, fixed::Vector to);
    void cubicTo(fixed::Vector control1, fixed::Vector control2, fixed::Vector to);
    void subpathStart(fixed::Angle startAngle, int32_t lineLength);
    void processCorner(int32_t lineLength);
    void insideCorner(int side, int32_t lineLength);
    void outsideCorner(int side, int32_t lineLength);
    void arc(int side);
    void cap(fixed::Angle angle);
    void roundCornerAt(fixed::Vector center, fixed::Angle angle);
    // When the border of a curve turns back against the curve (the radius
    // exceeds the curvature), walks round the negative sector instead.
    bool turnsBack(StrokeBorder& border, fixed::Vector arcStart, fixed::Vector arcEnd, fixed::Vector end,
                   fixed::Vector& start, fixed::Vector& corner) const;
    // Curves are stroked in pieces flat enough to offset: the first piece
    // starts the sub-path or makes the corner with what came before, a later
    // one turning further from `incoming` than the tolerance (its cosine) gets a
    // round corner.
    void joinCurvePiece(bool& firstPiece, fixed::Vector pieceStart, fixed::Direction incoming, fixed::Direction in,
                        double toleranceCosine);
    // Offsets one piece of a conic (degree 2: in and out directions) or a
    // cubic (degree 3: in, mid and out), stack order: end first, on both
    // borders.
    void strokePiece(const fixed::Vector* a, int degree, fixed::Direction in, fixed::Direction mid,
                     fixed::Direction out, fixed::Angle outAngle);
    // Strokes the curve on the stack piece by piece, splitting the pieces
    // that bend too much (see ConicPieces and CubicPieces).
    template <class Pieces>
    void strokeCurve(fixed::Vector* stack, fixed::Vector to);
    void endCurve(fixed::Vector to);
    // One contour of the outline (points first ... last): 0, or -2 for an
    // invalid one.
    int32_t strokeContour(const Outline& outline, int32_t contour, int32_t first, int32_t last);
    // A run of segments from point i (moved past it), up to point `limit`;
    // the run that passes the limit closes back to the contour's start.
    enum class Segments { More, Closed, Invalid };
    Segments strokeConics(const Outline& outline, int32_t& i, int32_t limit, fixed::Vector contourStart);
    Segments strokeCubic(const Outline& outline, int32_t& i, int32_t limit, fixed::Vector contourStart);

    fixed::Angle mAngleIn = 0, mAngleOut = 0;
    fixed::Vector mCenter;
    int32_t mLineLength = 0;
    bool mFirstPoint = true;
    bool mSubpathOpen = false;
    fixed::Angle mSubpathAngle = 0;
    fixed::Vector mSubpathStart;
    int32_t mSubpathLineLength = 0;
    bool mHandleWideStrokes = false;
    int32_t mCap = StrokeCapButt;
    int32_t mJoin = StrokeJoinRound;
    int32_t mSavedJoin = StrokeJoinRound;
    fixed::Fixed mMiterLimit = 0x10000;
    int32_t mRadius = 0;
    StrokeBorder mBorders[2];
};

// The per-thread stroker the raster front-end reuses.
Stroker& rasterStroker();

} // namespace brix
