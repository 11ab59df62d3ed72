#include "render/paint_item.h"

#include <cmath>

#include "base/saturate.h"

namespace brix {
namespace {

constexpr float kEpsilon = 1e-6f;
// The rasteriser leaves its previous result for outlines beyond this.
constexpr int64_t kMaxRasterPoints = 32767;

Color solidColor(const ColorF& c, float opacity)
{
    return Color{unitToByte(opacity), unitToByte(c.r), unitToByte(c.g), unitToByte(c.b)};
}

// Half the mapped length of a diagonal just short of unit length on both
// axes: the uniform scale of a matrix without skew.
float strokeScale(const Matrix& m)
{
    const PointF a = m.map(PointF(0, 0));
    const PointF b = m.map(PointF(1.41421f, 1.41421f));
    const float dx = b.x - a.x, dy = b.y - a.y;
    return 0.5f * std::sqrt(dx * dx + dy * dy);
}

// Largest stretch of the matrix's linear part (its larger singular value)
// and whether that part is a similarity (rotation, uniform scale, mirror),
// under which a stroke may be drawn in target coordinates.
struct LinearShape {
    double largest = 0;
    bool similarity = true;
};

LinearShape linearShapeOf(const Matrix& m)
{
    const double a = m.m11, b = m.m12, c = m.m21, d = m.m22;
    const double sum = a * a + b * b + c * c + d * d, det = a * d - b * c;
    LinearShape shape;
    shape.largest = std::sqrt((sum + std::sqrt(std::fmax(0.0, sum * sum - 4 * det * det))) / 2);
    if (!(shape.largest > 0) || !std::isfinite(shape.largest)) return shape;
    // Departures below this are far below a pixel on any stroke and keep
    // the drawing (and its pixels) of a plain uniform scale.
    const double tolerance = shape.largest * 1e-4;
    const bool rotation = std::fabs(a - d) <= tolerance && std::fabs(b + c) <= tolerance;
    const bool mirror = std::fabs(a + d) <= tolerance && std::fabs(b - c) <= tolerance;
    // A (nearly) flattened shape keeps the uniform width rather than being
    // stroked through a map it cannot come back from.
    const bool flat = std::fabs(det) / shape.largest < tolerance;
    shape.similarity = rotation || mirror || flat;
    return shape;
}

} // namespace

void PaintItem::setStrokeSpace(const Matrix& m)
{
    const LinearShape shape = linearShapeOf(m);
    StrokeSpace space;
    if (!shape.similarity) {
        space.local = true;
        space.scale = float(shape.largest);
        space.group = m;
        space.toDevice = m;
        const float inverse = float(1 / shape.largest);
        space.toDevice.m11 *= inverse;
        space.toDevice.m12 *= inverse;
        space.toDevice.m21 *= inverse;
        space.toDevice.m22 *= inverse;
    } else {
        space.scale = strokeScale(m);
    }
    const bool same = space.local == mStrokeSpace.local && space.scale == mStrokeSpace.scale &&
                      (!space.local || space.group.fuzzyEquals(mStrokeSpace.group));
    if (!same) mStrokeSpaceChanged = true;
    mStrokeSpace = space;
    drawable.setStrokeTransform(space.local ? &mStrokeSpace.toDevice : nullptr);
}

namespace {

// Stroke width, style and dash pattern, shared by solid and gradient
// strokes, at the paint's stroke scale.
template <class StrokeModelT>
void applyStroke(Drawable& drawable, const StrokeModelT& model, FrameTime f, float s)
{
    drawable.setStrokeInfo(model.capStyle, model.joinStyle, model.miterLimit, model.width.value(f) * s);
    if (model.dashes.empty()) return;
    List<float>& dashes = dashScratch();
    dashAt(model.dashes, f, dashes);
    for (float& d : dashes) d *= s;
    if (!dashes.empty()) drawable.setDash(dashes.data(), dashes.size());
}

// Gradient stops and geometry at frame f; the stops of a static gradient
// are computed once.
// The stops are evaluated into `stops`, which the item keeps (the model
// leaves it as it was at frames without values), and copied into the
// gradient.
void refillStops(Gradient& gradient, List<GradientStop>& stops, const GradientModel& model, FrameTime f)
{
    stopsAt(model, f, stops);
    gradient.stops.assign(stops.begin(), stops.end());
}

void updateGradient(GradientPaint& paint, const GradientModel& model, FrameTime f)
{
    Gradient& gradient = paint.gradient;
    if (!paint.hasGradient) {
        paint.hasGradient = true;
        gradient.type = model.isRadial() ? Gradient::Radial : Gradient::Linear;
        refillStops(gradient, paint.stops, model, f);
    } else if (!model.stops.isStatic) {
        refillStops(gradient, paint.stops, model, f);
    }
    const PointF s = model.startPoint.value(f);
    const PointF e = model.endPoint.value(f);
    if (gradient.type == Gradient::Linear) {
        gradient.geometry[0] = s.x;
        gradient.geometry[1] = s.y;
        gradient.geometry[2] = e.x;
        gradient.geometry[3] = e.y;
        return;
    }
    // The outer circle runs through the end point: its radius is the true
    // distance, which an estimate would stretch by up to 8 % off the axes.
    const float dx = e.x - s.x, dy = e.y - s.y;
    const float radius = float(std::hypot(double(dx), double(dy)));
    float h = model.highlightLength.value(f) / 100.0f;
    if (std::fabs(h - 1) < kEpsilon) h = 0.99f;
    const float theta = (model.highlightAngle.value(f) + std::atan2(dy, dx) * 180.0f / 3.141592f) * 0.017453292f;
    gradient.geometry[0] = s.x;
    gradient.geometry[1] = s.y;
    gradient.geometry[2] = s.x + h * radius * std::cos(theta);
    gradient.geometry[3] = s.y + h * radius * std::sin(theta);
    gradient.geometry[4] = radius;
    gradient.geometry[5] = 0;
}

// Evaluates the gradient and makes it the drawable's brush, mapped by the
// group matrix m; returns the paint's opacity.
float applyGradient(GradientPaint& paint, Drawable& drawable, const GradientModel& model, FrameTime f, const Matrix& m,
                    float alpha)
{
    const float opacity = model.opacity.value(f) / 100.0f * alpha;
    updateGradient(paint, model, f);
    paint.gradient.opacity = opacity;
    paint.gradient.matrix = m;
    drawable.brush = Brush(&paint.gradient);
    return opacity;
}

DrawableType strokeType(size_t dashEntries) { return dashEntries ? DrawableType::DashedStroke : DrawableType::Stroke; }

} // namespace

List<float>& dashScratch()
{
    thread_local List<float> list;
    return list;
}

void PaintItem::update(FrameTime f, const Matrix& m, float alpha, LayerDirty)
{
    needsPathRebuild = true;
    visible = updateContent(f, m, alpha);
}

void PaintItem::renderList(std::vector<Drawable*>& list, const Rect* cull)
{
    if (needsPathRebuild) {
        needsPathRebuild = false;
        collectOutlines(visible ? cull : nullptr);
    }
    if (visible) list.push_back(&drawable);
}

void PaintItem::collectOutlines(const Rect* cull)
{
    bool changed = mStrokeSpaceChanged || mCombinedStale;
    for (size_t i = 0; i < mShapeCount && !changed; ++i) changed = mShapes[i]->pathChanged;
    if (changed && cull && drawable.drawableType() == DrawableType::Fill && mayLeave(*cull) && fillOutside(*cull) &&
        holdCombinedPoints()) {
        // It would rasterise to nothing: the drawable is given no outline,
        // and the combined one is gathered when next needed.
        mCombinedStale = true;
        drawable.setPath(Path());
    } else if (changed && rebuildCombinedPath()) {
        drawable.setPath(combinedPath);
    } else if (drawable.needsRaster()) {
        drawable.restorePath(combinedPath);
    }
}

bool PaintItem::mayLeave(const Rect& cull) const
{
    // What drew well inside the clip at the last frame is seldom wholly
    // outside it at the next; only fills that drew nothing, or reached the
    // clip's edge, are worth testing.
    const SpanRuns last = drawable.spans();
    if (last.isEmpty()) return true;
    const Rect box = last.boundingBox();
    return box.left <= cull.left || box.top <= cull.top || box.right >= cull.right || box.bottom >= cull.bottom;
}

bool PaintItem::holdCombinedPoints()
{
    int64_t points = 0;
    for (size_t i = 0; i < mShapeCount; ++i)
        points += int64_t(mShapes[i]->finalPath.pointCount()) + int64_t(mShapes[i]->finalPath.segments());
    // An outline the rasteriser would refuse, or one that would take the
    // tree over its point allowance, is not built: the paint keeps the
    // spans of its previous outline.
    if (points > kMaxRasterPoints || mBudget->combinedPoints - mHeldPoints + points > ContentBudget::kMaxCombinedPoints)
        return false;
    mBudget->combinedPoints += points - mHeldPoints;
    mHeldPoints = points;
    mStrokeSpaceChanged = false;
    return true;
}

namespace {

// The larger of a and b; NaN when either is.
inline float larger(float a, float b) { return a > b || a != a ? a : b; }

// The smaller and the larger of a × lo and a × hi.
inline void scaledRange(float a, float lo, float hi, float& low, float& high)
{
    const float p = a * lo, q = a * hi;
    low = p < q ? p : q;
    high = p < q ? q : p;
}

} // namespace

bool PaintItem::fillOutside(const Rect& cull) const
{
    // The rasteriser drops an outline whose points all lie more than two
    // pixels beyond the clip; the mapped box of the outlines' points, held a
    // little further out, lies beyond that too (float rounding moves it by
    // far less than the extra margin within kReach of the origin; beyond,
    // the rasteriser decides).
    constexpr float kMargin = 4, kReach = 1e6f;
    if (cull.empty()) return false;
    float left = kReach, top = kReach, right = -kReach, bottom = -kReach;
    for (size_t i = 0; i < mShapeCount; ++i) {
        PathItem& shape = *mShapes[i];
        if (shape.finalPath.isEmpty()) continue;
        // An outline a modifier replaced has no kept box.
        RectF box;
        if (!shape.finalPath.sharesStorageWith(shape.localPath) || !shape.localBox(box)) return false;
        const Matrix& m = shape.parent->matrix;
        if (m.m13 != 0 || m.m23 != 0 || m.m33 != 1) return false;
        // x' = x m11 + y m21 + m31 and y' = x m12 + y m22 + m32 over the box.
        float xa, xb, ya, yb, xc, xd, yc, yd;
        scaledRange(m.m11, box.left, box.right, xa, xb);
        scaledRange(m.m21, box.top, box.bottom, ya, yb);
        scaledRange(m.m12, box.left, box.right, xc, xd);
        scaledRange(m.m22, box.top, box.bottom, yc, yd);
        // Every term held within kReach too, so that neither this sum nor
        // the rasteriser's can lose more than a fraction of a pixel (also
        // false for NaN).
        const float reach =
            larger(larger(std::fabs(box.left), std::fabs(box.right)),
                   larger(std::fabs(box.top), std::fabs(box.bottom))) *
            larger(larger(std::fabs(m.m11), std::fabs(m.m12)), larger(std::fabs(m.m21), std::fabs(m.m22)));
        if (!(reach < kReach && std::fabs(m.m31) < kReach && std::fabs(m.m32) < kReach)) return false;
        const float l = xa + ya + m.m31, r = xb + yb + m.m31, t = xc + yc + m.m32, b = xd + yd + m.m32;
        left = l < left ? l : left;
        right = r > right ? r : right;
        top = t < top ? t : top;
        bottom = b > bottom ? b : bottom;
    }
    // Nothing to draw at all is the rasteriser's to settle.
    if (!(left <= right && top <= bottom)) return false;
    return right + kMargin < cull.left || left - kMargin > cull.right || bottom + kMargin < cull.top ||
           top - kMargin > cull.bottom;
}

bool PaintItem::rebuildCombinedPath()
{
    if (!holdCombinedPoints()) return false;
    mCombinedStale = false;
    combinedPath.reset();
    if (mStrokeSpace.local) {
        // The stroke's own space is the paint's group space scaled by the
        // group's largest stretch, so that fixed-point precision and curve
        // flatness are no worse there than in the target.
        Matrix toStroke;
        toStroke.scale(mStrokeSpace.scale, mStrokeSpace.scale);
        const Matrix groupInverse = mStrokeSpace.group.inverted();
        for (size_t i = 0; i < mShapeCount; ++i) {
            const PathItem& shape = *mShapes[i];
            if (shape.finalPath.isEmpty()) continue;
            const Matrix& own = shape.parent->matrix;
            const Matrix m = own.fuzzyEquals(mStrokeSpace.group)
                                 ? toStroke
                                 : Matrix::multiply(Matrix::multiply(own, groupInverse), toStroke);
            combinedPath.addPath(shape.finalPath, &m);
        }
    } else {
        for (size_t i = 0; i < mShapeCount; ++i) {
            const PathItem& shape = *mShapes[i];
            if (!shape.finalPath.isEmpty()) combinedPath.addPath(shape.finalPath, &shape.parent->matrix);
        }
    }
    return true;
}

bool FillItem::updateContent(FrameTime f, const Matrix&, float alpha)
{
    const bool still = model->propertiesStatic() && !model->color.expression && !model->opacity.expression;
    if (!mBrushKept || alpha != mKeptAlpha) {
        drawable.brush = Brush(solidColor(model->color.value(f), model->opacity.value(f) / 100.0f * alpha));
        mBrushKept = still;
        mKeptAlpha = alpha;
    }
    drawable.fillRule = model->fillRule;
    drawable.blendMode = model->blendMode;
    return drawable.brush.color.a != 0;
}

StrokeItem::StrokeItem(const StrokeModel* m, ContentBudget* budget)
    : PaintItem(strokeType(m->dashes.size()), budget), model(m)
{}

bool StrokeItem::updateContent(FrameTime f, const Matrix& m, float alpha)
{
    const Color color = solidColor(model->color.value(f), model->opacity.value(f) / 100.0f * alpha);
    drawable.brush = Brush(color);
    drawable.blendMode = model->blendMode;
    setStrokeSpace(m);
    applyStroke(drawable, *model, f, strokeSpace().scale);
    return color.a != 0;
}

bool GradientFillItem::updateContent(FrameTime f, const Matrix& m, float alpha)
{
    const float opacity = applyGradient(paint, drawable, *model, f, m, alpha);
    drawable.fillRule = model->fillRule;
    drawable.blendMode = model->blendMode;
    return std::fabs(opacity) > kEpsilon;
}

GradientStrokeItem::GradientStrokeItem(const GradientStrokeModel* m, ContentBudget* budget)
    : PaintItem(strokeType(m->dashes.size()), budget), model(m)
{}

bool GradientStrokeItem::updateContent(FrameTime f, const Matrix& m, float alpha)
{
    const float opacity = applyGradient(paint, drawable, *model, f, m, alpha);
    drawable.blendMode = model->blendMode;
    setStrokeSpace(m);
    applyStroke(drawable, *model, f, strokeSpace().scale);
    return std::fabs(opacity) > kEpsilon;
}

} // namespace brix
