// The rasteriser's input: closed or open contours of on-curve points and
// quadratic or cubic control points, in signed 26.6 fixed point.
#pragma once

#include <cstdint>

#include "raster/fixed_trig.h"
#include "vector/geometry.h"

namespace brix {

enum OutlineTag : uint8_t {
    OutlineTagConic = 0, // quadratic control point
    OutlineTagOn = 1,    // on-curve point
    OutlineTagCubic = 2, // cubic control point
};

// Bit of `Outline::flags` selecting the even-odd fill rule (non-zero otherwise).
constexpr int32_t kOutlineEvenOdd = 2;

class Outline {
public:
    Outline() = default;
    Outline(const Outline&) = delete;
    Outline& operator=(const Outline&) = delete;
    ~Outline();

    int32_t contourCount = 0;
    int32_t pointCount = 0;
    fixed::Vector* points = nullptr;
    uint8_t* tags = nullptr;        // low two bits: OutlineTag
    int32_t* contourEnds = nullptr; // index of each contour's last point
    uint8_t* contourOpen = nullptr; // 1: the path left the contour open
    // Direction of travel of each contour, read by the stroker for contours
    // of a single point (whose caps need a direction); 0 (+x) by default.
    fixed::Angle* contourAngles = nullptr;
    uint32_t pointCapacity = 0;   // of points and tags
    uint32_t contourCapacity = 0; // of contourEnds, contourOpen and contourAngles
    int32_t flags = 0;
    // Stroke set-up read by the stroker: 26.6 radius, its cap and join codes
    // and a 16.16 miter limit.
    int32_t strokeRadius = 0;
    int32_t strokeCap = 0;
    int32_t strokeJoin = 0;
    int32_t strokeMiterLimit = 0;

    // Empties the outline and makes room for `points` points plus one closing
    // point per contour, and for `contours` contours. Old contents are not
    // kept. False when the arrays could not be allocated (the outline is then
    // empty and stays empty until the next successful grow).
    bool grow(int32_t points, int32_t contours);

    // Building from float pixels; each coordinate becomes value * 64,
    // truncated toward zero. A point that does not fit the arrays marks the
    // outline as overflowed and is dropped.
    void moveTo(PointF p);
    void lineTo(PointF p);
    void cubicTo(PointF c1, PointF c2, PointF p);
    void close();
    void end();
    // Sets the direction of the contour begun by the last moveTo.
    void setContourAngle(fixed::Angle angle);

    // Appends one point; false (and overflowed) when there is no room.
    bool appendPoint(fixed::Vector p, uint8_t tag);
    // True when a building step found no room: the outline must not be used.
    bool overflowed() const { return mOverflowed; }

private:
    bool mOverflowed = false;
};

// Converts a float pixel coordinate to 26.6, truncating toward zero, after
// limiting it to +-2^19 pixels.
int32_t toFixed266(float v);

} // namespace brix
