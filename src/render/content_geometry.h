// Geometry items: rectangles, ellipses, stars and polygons, free-form paths.
#pragma once

#include "render/content_item.h"

namespace brix {

// Outline of a rectangle, centred on its position, with its own or an attached corner radius.
class RectItem final : public PathItem {
public:
    explicit RectItem(const RectModel* model);
    void updatePath(Path& path, FrameTime frame) override;
    bool changedBetween(FrameTime previousFrame, FrameTime frame) const override;
    // Points into the composition model without owning it.
    const RectModel* model;
};

// Outline of an ellipse centred on its position with the given size.
class EllipseItem final : public PathItem {
public:
    explicit EllipseItem(const EllipseModel* model);
    void updatePath(Path& path, FrameTime frame) override;
    bool changedBetween(FrameTime previousFrame, FrameTime frame) const override;
    const EllipseModel* model;
};

// Outline of a star or regular polygon, placed at its position and turned by its rotation.
class PolystarItem final : public PathItem {
public:
    explicit PolystarItem(const PolystarModel* model);
    void updatePath(Path& path, FrameTime frame) override;
    bool changedBetween(FrameTime previousFrame, FrameTime frame) const override;
    const PolystarModel* model;
};

// Outline read from an animatable path shape, optionally with rounded corners.
class FreeformPathItem final : public PathItem {
public:
    explicit FreeformPathItem(const PathModel* model);
    void updatePath(Path& path, FrameTime frame) override;
    bool changedBetween(FrameTime previousFrame, FrameTime frame) const override;
    const PathModel* model;
};

} // namespace brix
