#include "render/modifier_item.h"

#include <cmath>

#include "vector/path_boolean.h"
#include "vector/path_modifiers.h"

namespace brix {
namespace {

// Sets value, reporting whether it moved.
bool assign(float& value, float next)
{
    if (value == next) return false;
    value = next;
    return true;
}

// The mean scale of a matrix: how far one unit of the outline travels.
float meanScale(const Matrix& m)
{
    const PointF o = m.map(PointF(0, 0));
    const PointF x = m.map(PointF(1, 0)) - o;
    const PointF y = m.map(PointF(0, 1)) - o;
    return std::sqrt(std::fabs(x.x * y.y - x.y * y.x));
}

// Brings a result computed in device coordinates back into the outline's
// own; an outline whose matrix flattens it draws nothing anyway.
void toLocal(Path& path, const Matrix& matrix)
{
    bool invertible = false;
    const Matrix inverse = matrix.inverted(&invertible);
    if (invertible) path.transform(inverse);
    else path.reset();
}

// Merge collects the outlines; every other mode is a set operation.
PathCombine combineOf(MergeMode mode)
{
    switch (mode) {
    case MergeMode::Merge: return PathCombine::Collect;
    case MergeMode::Subtract: return PathCombine::Difference;
    case MergeMode::Intersect: return PathCombine::Intersection;
    case MergeMode::ExcludeIntersections: return PathCombine::Xor;
    default: return PathCombine::Union;
    }
}

} // namespace

void MergeItem::apply()
{
    if (mShapeCount == 0) return;
    const bool shapesChanged = anyShapeChanged();
    // Refused once, refused again until the outlines move.
    if (mRefused && !shapesChanged) return;
    if (shapesChanged || !mHasResult) {
        std::vector<MatrixPath> inputs;
        inputs.reserve(mShapeCount);
        for (size_t i = 0; i < mShapeCount; ++i)
            inputs.push_back({&mShapes[i]->finalPath, &mShapes[i]->parent->matrix});
        Path result;
        // Over the budget the outlines are left as they are.
        mRefused = !combinePaths(inputs.data(), inputs.size(), combineOf(model->mode), result);
        if (mRefused) return;
        toLocal(result, mShapes[0]->parent->matrix);
        mResult = result;
        mHasResult = true;
        for (size_t i = 0; i < mShapeCount; ++i) mShapes[i]->pathChanged = true;
    }
    mShapes[0]->finalPath = mResult;
    for (size_t i = 1; i < mShapeCount; ++i) mShapes[i]->finalPath = Path();
}

void EachShapeModifierItem::apply()
{
    if (mResults.size() != mShapeCount) {
        mResults.assign(mShapeCount, Path());
        mChanged = true;
    }
    for (size_t i = 0; i < mShapeCount; ++i) {
        PathItem& shape = *mShapes[i];
        if (mChanged || shape.pathChanged) {
            Path path = shape.finalPath;
            modify(shape, path);
            mResults[i] = path;
            shape.pathChanged = true;
        }
        shape.finalPath = mResults[i];
    }
    mChanged = false;
}

void OffsetItem::update(FrameTime f, const Matrix&, float, LayerDirty)
{
    mChanged |= assign(mAmount, model->amount.value(f));
    mChanged |= assign(mMiterLimit, model->miterLimit.value(f));
}

void OffsetItem::modify(const PathItem& shape, Path& path)
{
    if (mAmount == 0 || !std::isfinite(mAmount)) return;
    const Matrix& m = shape.parent->matrix;
    Path result;
    if (!offsetPath({&path, &m}, mAmount * meanScale(m), model->joinStyle, mMiterLimit, result)) return;
    toLocal(result, m);
    path = result;
}

void PuckerBloatItem::update(FrameTime f, const Matrix&, float, LayerDirty)
{
    mChanged |= assign(mAmount, model->amount.value(f));
}

void PuckerBloatItem::modify(const PathItem&, Path& path)
{
    if (mAmount != 0) path = puckerBloat(path, mAmount);
}

void ZigZagItem::update(FrameTime f, const Matrix&, float, LayerDirty)
{
    mChanged |= assign(mRidges, model->ridges.value(f));
    mChanged |= assign(mSize, model->size.value(f));
    const bool smooth = model->pointType.value(f) > 1.5f;
    mChanged |= smooth != mSmooth;
    mSmooth = smooth;
}

void ZigZagItem::modify(const PathItem&, Path& path)
{
    if (mSize != 0) path = zigZag(path, mRidges, mSize, mSmooth);
}

} // namespace brix
