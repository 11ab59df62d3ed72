/*
 * Gives the document records their behaviour: decoding a mask mode, creating a layer's and a
 * transform's optional parts on demand, building a transform's matrix at a frame, and checking
 * whether a record's properties are animated. TransformModel::settle runs once a transform's
 * properties are read; afterwards matrixAt and opacityAt return stored values for a static
 * transform and evaluate its data otherwise. Repeater helpers give the largest copy count and each
 * copy's matrix, and compositions are made on the heap with nothrow allocation.
 */
#include "model/model.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace brix {

MaskMode maskModeFromText(const char* text)
{
    // Only the first letter is read, so "a" and "add" both give Add, and 'f' selects Difference; a
    // null or empty text gives None.
    if (!text) return MaskMode::None;
    switch (text[0]) {
    case 'a': return MaskMode::Add;
    case 's': return MaskMode::Subtract;
    case 'i': return MaskMode::Intersect;
    case 'f': return MaskMode::Difference;
    default: return MaskMode::None;
    }
}

CompositionModel::~CompositionModel() = default;

LayerExtras* LayerModel::ensureExtras()
{
    // With nothrow allocation a failure leaves extras empty and returns nullptr, so a later call
    // tries again.
    if (!extras) extras.reset(new (std::nothrow) LayerExtras());
    return extras.get();
}

Transform3D* TransformData::ensureExtra3d()
{
    if (!extra3d) extra3d.reset(new (std::nothrow) Transform3D());
    return extra3d.get();
}

bool TransformData::propertiesStatic() const
{
    // The 3D part counts only when it exists.
    return rotation.isStatic && skew.isStatic && skewAxis.isStatic && scale.isStatic && position.isStatic &&
           anchor.isStatic && opacity.isStatic && (!extra3d || extra3d->propertiesStatic());
}

bool TransformData::scripted() const
{
    if (rotation.expression || skew.expression || skewAxis.expression || scale.expression || position.expression ||
        anchor.expression || opacity.expression)
        return true;
    return extra3d && (extra3d->rotationX.expression || extra3d->rotationY.expression ||
                       extra3d->rotationZ.expression || extra3d->positionX.expression || extra3d->positionY.expression);
}

Matrix TransformData::matrixAt(FrameTime frame, bool autoOrient, MotionMemo* memo) const
{
    PointF pos;
    // A split position is two plain floats, so it follows no motion curve and the memo goes
    // unused.
    if (extra3d && extra3d->separatePosition) {
        pos = {extra3d->positionX.value(frame), extra3d->positionY.value(frame)};
    } else {
        pos = positionAt(position, frame, memo);
    }
    const float orientation = autoOrient && !position.isStatic ? orientationAt(position, frame, memo) : 0.0f;
    const PointF a = anchor.value(frame);
    const PointF sp = scale.value(frame);
    // Scale is written in percent: 100 becomes 1.
    const PointF s = {sp.x / 100.0f, sp.y / 100.0f};

    Matrix m;
    // The last call acts on a point first, so the calls run in the reverse of the order a point
    // goes through: anchor, scale, skew, rotation, position.
    m.translate(pos.x, pos.y);
    if (extra3d && extra3d->is3D) {
        // In 3D the auto-orient angle joins the Z rotation and the 2D rotation is not read; with
        // Z, Y, X in this order a point is turned about X first.
        m.rotate(extra3d->rotationZ.value(frame) + orientation, RotationAxis::Z);
        m.rotate(extra3d->rotationY.value(frame), RotationAxis::Y);
        m.rotate(extra3d->rotationX.value(frame), RotationAxis::X);
    } else {
        m.rotate(rotation.value(frame) + orientation, RotationAxis::Z);
    }
    // The slant along the skew axis: turned onto the axis, sheared, turned
    // back. Past +-85 degrees the tangent is held (at 90 it is infinite).
    const float k = std::clamp(skew.value(frame), -85.0f, 85.0f);
    // A skew near zero skips the skew axis entirely.
    if (std::fabs(k) > 1e-6f) {
        const float axis = skewAxis.value(frame);
        m.rotate(-axis, RotationAxis::Z);
        // Degrees to radians: a skew of 45 shears by -1.
        m.shear(-std::tan(k * 0.017453292f), 0);
        m.rotate(axis, RotationAxis::Z);
    }
    m.scale(s.x, s.y);
    m.translate(-a.x, -a.y);
    return m;
}

void TransformModel::settle()
{
    if (!data) {
        isStatic = true;
        return;
    }
    // Kept before data may be dropped, so scripts can still read the properties as parsed.
    values = data;
    if (!data->propertiesStatic()) {
        isStatic = false;
        return;
    }
    // The properties are static, so any frame gives the same matrix; auto-orientation is left out.
    staticMatrix = data->matrixAt(0, false);
    staticOpacity = data->opacity.staticValue / 100.0f;
    isStatic = true;
    // From here on matrixAt and opacityAt use only the stored values.
    data = nullptr;
}

Matrix TransformModel::matrixAt(FrameTime frame, bool autoOrient, MotionMemo* memo) const
{
    // A transform without data returns the stored matrix, the identity unless settle stored one.
    if (isStatic || !data) return staticMatrix;
    return data->matrixAt(frame, autoOrient, memo);
}

bool TransformModel::movesAlongCurves() const
{
    // A static position has no keyframes to move along.
    if (isStatic || !data || data->position.isStatic) return false;
    for (const PositionKeyframe& k : data->position.keyframes)
        if (k.hasSpatialTangents) return true;
    return false;
}

float TransformModel::opacityAt(FrameTime frame) const
{
    if (isStatic || !data) return staticOpacity;
    return data->opacity.value(frame) / 100.0f;
}

namespace {

// An empty list counts as static.
bool allStatic(const List<AnimatedFloat>& values)
{
    for (const AnimatedFloat& v : values) {
        if (!v.isStatic) return false;
    }
    return true;
}

} // namespace

bool StrokeModel::propertiesStatic() const
{
    return color.isStatic && opacity.isStatic && width.isStatic && allStatic(dashes);
}

bool GradientModel::gradientStatic() const
{
    return opacity.isStatic && startPoint.isStatic && endPoint.isStatic && highlightAngle.isStatic &&
           highlightLength.isStatic && stops.isStatic;
}

bool GradientStrokeModel::propertiesStatic() const { return gradientStatic() && width.isStatic && allStatic(dashes); }

bool RectModel::propertiesStatic() const
{
    return position.isStatic && size.isStatic && roundness.isStatic &&
           (!roundedCorners || roundedCorners->radius.isStatic);
}

bool PolystarModel::propertiesStatic() const
{
    return position.isStatic && points.isStatic && innerRadius.isStatic && innerRoundness.isStatic &&
           outerRadius.isStatic && outerRoundness.isStatic && rotation.isStatic;
}

bool RepeaterModel::propertiesStatic() const
{
    return copies.isStatic && offset.isStatic && rotation.isStatic && scale.isStatic && position.isStatic &&
           anchor.isStatic && startOpacity.isStatic && endOpacity.isStatic;
}

void RepeaterModel::updateMaxCopies()
{
    if (copies.isStatic) {
        maxCopies = copies.staticValue;
        return;
    }
    // Starting from 0 keeps negative keyframed counts from lowering the result below 0.
    float most = 0;
    for (const Keyframe<float>& k : copies.keyframes) {
        if (k.startValue > most) most = k.startValue;
        if (k.endValue > most) most = k.endValue;
    }
    maxCopies = most;
}

Matrix RepeaterModel::copyMatrixAt(FrameTime frame, float k) const
{
    const PointF sp = scale.value(frame);
    const PointF s = {sp.x / 100.0f, sp.y / 100.0f};
    const PointF a = anchor.value(frame);
    const PointF p = position.value(frame);
    const float r = rotation.value(frame);

    // With k = 2, a 30-degree rotation and a 50% scale, copy 2 is turned by 60 degrees and scaled
    // by 0.25 about the anchor, then moved by twice the position.
    Matrix m;
    m.translate(k * p.x, k * p.y);
    m.translate(a.x, a.y);
    // powf lets k be fractional, so a partly shown copy gets a partial scale.
    m.scale(powf(s.x, k), powf(s.y, k));
    m.rotate(k * r, RotationAxis::Z);
    m.translate(-a.x, -a.y);
    return m;
}

RefPtr<CompositionModel> CompositionModel::create()
{
    // Nothrow allocation yields null when memory is short, and that null is what the returned
    // pointer holds.
    CompositionModel* c = new (std::nothrow) CompositionModel();
    return RefPtr<CompositionModel>(c);
}

} // namespace brix
