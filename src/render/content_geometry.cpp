/*
 * Turns each geometry model into its outline at a frame and reports whether two frames can give
 * different outlines, so the PathItem base rebuilds only when needed. Rectangles and ellipses are
 * centred on their position. Stars and polygons are built around the origin, then placed and
 * turned. Stars, polygons and free-form paths are then rounded by an attached rounded-corners
 * item.
 */
#include "render/content_geometry.h"

#include "vector/path_corners.h"

namespace brix {
namespace {

PathDirection directionOf(int32_t direction)
{
    // A direction value of 3 selects counterclockwise winding; every other value gives clockwise.
    return direction == 3 ? PathDirection::CounterClockwise : PathDirection::Clockwise;
}

// The rectangle centred on `position` with the given size.
RectF centredRect(PointF position, PointF size)
{
    // Example: position (50, 40) and size (20, 10) give left 40, top 35, right 60, bottom 45.
    const float left = position.x - size.x / 2;
    const float top = position.y - size.y / 2;
    return RectF::fromEdges(left, top, size.x + left, size.y + top);
}

// Rounds the corners of a freshly built outline when a rounded-corners item
// applies to it.
void applyCorners(const RoundedCornersModel* corners, Path& path, FrameTime f)
{
    if (!corners) return;
    const float radius = corners->radius.value(f);
    // A zero, negative or NaN radius leaves the outline untouched.
    if (!(radius > 0)) return;
    Path rounded;
    roundCorners(path, radius, rounded);
    path = rounded;
}

bool cornersChanged(const RoundedCornersModel* corners, FrameTime a, FrameTime b)
{
    return corners && corners->radius.changed(a, b);
}

} // namespace

RectItem::RectItem(const RectModel* m) : PathItem(m->isStatic), model(m) {}

void RectItem::updatePath(Path& path, FrameTime f)
{
    // An attached rounded-corners item replaces the rectangle's own roundness rather than adding
    // to it, since the rectangle rounds its corners itself.
    const float radius = model->roundedCorners ? model->roundedCorners->radius.value(f) : model->roundness.value(f);
    path.reset();
    path.addRoundRect(centredRect(model->position.value(f), model->size.value(f)), radius,
                      directionOf(model->direction));
}

bool RectItem::changedBetween(FrameTime a, FrameTime b) const
{
    // Tests the same radius source updatePath reads, so an animated radius in use always triggers
    // a rebuild.
    const bool radius =
        model->roundedCorners ? model->roundedCorners->radius.changed(a, b) : model->roundness.changed(a, b);
    return model->position.changed(a, b) || model->size.changed(a, b) || radius;
}

EllipseItem::EllipseItem(const EllipseModel* m) : PathItem(m->isStatic), model(m) {}

void EllipseItem::updatePath(Path& path, FrameTime f)
{
    path.reset();
    path.addOval(centredRect(model->position.value(f), model->size.value(f)), directionOf(model->direction));
}

bool EllipseItem::changedBetween(FrameTime a, FrameTime b) const
{
    return model->position.changed(a, b) || model->size.changed(a, b);
}

PolystarItem::PolystarItem(const PolystarModel* m) : PathItem(m->isStatic), model(m) {}

void PolystarItem::updatePath(Path& path, FrameTime f)
{
    const PointF position = model->position.value(f);
    const float points = model->points.value(f);
    const float outerRadius = model->outerRadius.value(f);
    const float outerRoundness = model->outerRoundness.value(f);
    const PathDirection direction = directionOf(model->direction);
    path.reset();
    // Inner radius and inner roundness are read only for stars; polygons use the outer values
    // alone.
    if (model->starType == PolystarType::Star) {
        path.addPolystar(points, model->innerRadius.value(f), outerRadius, model->innerRoundness.value(f),
                         outerRoundness, 0, 0, 0, direction);
    } else {
        path.addPolygon(points, outerRadius, outerRoundness, 0, 0, 0, direction);
    }
    Matrix m;
    m.translate(position.x, position.y).rotate(model->rotation.value(f), RotationAxis::Z);
    path.transform(m);
    // Corners are rounded on the placed and turned outline.
    applyCorners(model->roundedCorners, path, f);
}

bool PolystarItem::changedBetween(FrameTime a, FrameTime b) const
{
    // Lists every property updatePath reads; leaving one out would keep a stale outline while that
    // property animates.
    return model->position.changed(a, b) || model->points.changed(a, b) || model->innerRadius.changed(a, b) ||
           model->outerRadius.changed(a, b) || model->innerRoundness.changed(a, b) ||
           model->outerRoundness.changed(a, b) || model->rotation.changed(a, b) ||
           cornersChanged(model->roundedCorners, a, b);
}

FreeformPathItem::FreeformPathItem(const PathModel* m) : PathItem(m->isStatic), model(m) {}

void FreeformPathItem::updatePath(Path& path, FrameTime f)
{
    pathAt(model->shape, f, path);
    applyCorners(model->roundedCorners, path, f);
}

bool FreeformPathItem::changedBetween(FrameTime a, FrameTime b) const
{
    return model->shape.changed(a, b) || cornersChanged(model->roundedCorners, a, b);
}

} // namespace brix
