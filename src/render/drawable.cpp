#include "render/drawable.h"

#include <cmath>
#include <utility>

#include "vector/dasher.h"

namespace brix {
namespace {

constexpr float kEpsilon = 1e-6f;
// The rasteriser leaves its previous result for outlines beyond this.
constexpr double kMaxRasterPoints = 32767;

// True when dashing `p` with `dashes` would emit more points than the
// rasteriser accepts: every period of the pattern emits at least one
// piece of two points, and each contour may lose at most one period.
// Skipping such a dash avoids building a path whose only fate is to be
// rejected (a tiny pattern on a huge outline would take unbounded time).
bool dashedOutlineTooLarge(const Path& p, const std::vector<float>& dashes)
{
    const size_t pairs = dashes.size() / 2;
    double period = 0;
    bool anyDash = false, anyGap = false;
    for (size_t i = 0; i < pairs; ++i) {
        const float dash = dashes[2 * i], gap = dashes[2 * i + 1];
        if (std::fabs(dash) >= kEpsilon) anyDash = true;
        if (std::fabs(gap) >= kEpsilon) anyGap = true;
        period += double(dash) + double(gap);
    }
    // Without both dashes and gaps the dasher returns the outline or nothing.
    if (!anyDash || !anyGap || !(period > 0)) return false;
    const double pieces = double(p.length()) / period - double(p.segments());
    return pieces * 2 > kMaxRasterPoints;
}

} // namespace

void Drawable::setPath(const Path& p)
{
    path = p;
    mNeedsRaster = true;
}

void Drawable::setStrokeInfo(CapStyle cap, JoinStyle join, float miterLimit, float width)
{
    if (cap == mStroke.cap && join == mStroke.join && std::fabs(miterLimit - mStroke.miterLimit) < kEpsilon &&
        std::fabs(width - mStroke.width) < kEpsilon)
        return;
    mStroke.cap = cap;
    mStroke.join = join;
    mStroke.miterLimit = miterLimit;
    mStroke.width = width;
    mNeedsRaster = true;
}

void Drawable::setDash(const float* values, size_t count)
{
    if (count == mStroke.dashes.size()) {
        size_t i = 0;
        while (i < count && std::fabs(values[i] - mStroke.dashes[i]) < kEpsilon) ++i;
        if (i == count) return;
    }
    mStroke.dashes.assign(values, values + count);
    mNeedsRaster = true;
}

void Drawable::setStrokeTransform(const Matrix* toDevice)
{
    if (!toDevice) {
        if (!mStroke.transformed) return;
        mStroke.transformed = false;
        mNeedsRaster = true;
        return;
    }
    if (mStroke.transformed && mStroke.toDevice.fuzzyEquals(*toDevice)) return;
    mStroke.transformed = true;
    mStroke.toDevice = *toDevice;
    mNeedsRaster = true;
}

void Drawable::preprocess(const Rect& clip)
{
    if (!mNeedsRaster) return;
    mNeedsRaster = false;
    if (mType == DrawableType::Fill) {
        ++mRasterCount;
        mRasteriser.fill(std::move(path), fillRule, clip);
    } else {
        if (mType == DrawableType::DashedStroke && !mStroke.dashes.empty()) {
            if (dashedOutlineTooLarge(path, mStroke.dashes)) {
                // Same outcome as an oversized outline: the previous spans stay.
                path = Path();
                return;
            }
            Dasher dasher(mStroke.dashes.data(), mStroke.dashes.size());
            path = dasher.dashed(path);
        }
        ++mRasterCount;
        mRasteriser.stroke(std::move(path), mStroke.cap, mStroke.join, mStroke.width, mStroke.miterLimit, clip,
                           mStroke.transformed ? &mStroke.toDevice : nullptr);
    }
    path = Path();
}

} // namespace brix
