// Precomposition layers: a nested composition with its own local time, an
// optional clip to its size, parenting among its children and track mattes
// between neighbouring children.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "base/arena.h"
#include "base/saturate.h"
#include "paint/painter.h"
#include "render/layer_item.h"
#include "render/mask.h"
#include "render/matte.h"

namespace brix {

namespace {

constexpr float kEpsilon = 1e-6f;

} // namespace

// ---- PrecompClipper --------------------------------------------------------

namespace {

// Float edges to whole pixels without overflowing: out to cover, or in to be
// covered.
int32_t pixelFloor(float v) { return clampToInt32(int64_t(std::fmax(std::fmin(std::floor(v), 2e9f), -2e9f))); }
int32_t pixelCeil(float v) { return clampToInt32(int64_t(std::fmax(std::fmin(std::ceil(v), 2e9f), -2e9f))); }

} // namespace

void PrecompClipper::update(const Matrix& m)
{
    mMatrix = m;
    mPathStale = true;
    const PointF corners[4] = {m.map(PointF(0, 0)), m.map(PointF(float(mWidth), 0)),
                               m.map(PointF(float(mWidth), float(mHeight))), m.map(PointF(0, float(mHeight)))};
    float left = corners[0].x, right = left, top = corners[0].y, bottom = top;
    for (const PointF& p : corners) {
        left = std::fmin(left, p.x);
        right = std::fmax(right, p.x);
        top = std::fmin(top, p.y);
        bottom = std::fmax(bottom, p.y);
    }
    mBox = mInterior = Rect();
    for (int i = 0; i < 4; ++i) mCorners[i] = corners[i];
    mAffine = m.isAffine();
    if (!(std::isfinite(left) && std::isfinite(right) && std::isfinite(top) && std::isfinite(bottom))) {
        // What the rasteriser makes of such an outline decides.
        mBox = Rect::fromEdges(INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2);
        return;
    }
    mBox = Rect::fromEdges(pixelFloor(left), pixelFloor(top), pixelCeil(right), pixelCeil(bottom));
    if (m.m12 == 0 && m.m21 == 0) {
        const Rect inner = Rect::fromEdges(pixelCeil(left), pixelCeil(top), pixelFloor(right), pixelFloor(bottom));
        if (!inner.empty()) mInterior = inner;
    }
}

bool PrecompClipper::coversFully(const Rect& box) const
{
    if (intersectRects(box, mInterior) == box) return true;
    if (!mAffine) return false;
    // Every corner of the box lies inside each edge of the (convex) clip
    // area by a margin that outweighs the rounding of its outline to the
    // rasteriser's fixed point; a pixel wholly inside is fully covered.
    // Beyond kReach the rasteriser limits coordinates, which moves edges.
    constexpr double kMargin = 0.125, kReach = 262144;
    double area = 0;
    for (int i = 0; i < 4; ++i) {
        const PointF& a = mCorners[i];
        const PointF& b = mCorners[(i + 1) % 4];
        if (!(std::fabs(a.x) < kReach && std::fabs(a.y) < kReach)) return false;
        area += double(a.x) * b.y - double(b.x) * a.y;
    }
    if (!std::isfinite(area) || std::fabs(area) < 1) return false;
    const double orientation = area > 0 ? 1 : -1;
    const double xs[2] = {double(box.left), double(box.right)};
    const double ys[2] = {double(box.top), double(box.bottom)};
    for (int i = 0; i < 4; ++i) {
        const PointF& a = mCorners[i];
        const PointF& b = mCorners[(i + 1) % 4];
        const double ex = double(b.x) - a.x, ey = double(b.y) - a.y;
        const double length = std::hypot(ex, ey);
        for (const double x : xs) {
            for (const double y : ys) {
                const double cross = ex * (y - a.y) - ey * (x - a.x);
                if (!(cross * orientation >= kMargin * length)) return false;
            }
        }
    }
    return true;
}

SpanRuns PrecompClipper::clip(const SpanRuns& mask, const Rect& frame) const
{
    if (mPathStale) {
        mPath.reset();
        mPath.addRect(RectF(0, 0, float(mWidth), float(mHeight)), PathDirection::Clockwise);
        mPath.transform(mMatrix);
        mPathStale = false;
    }
    Rasteriser rasteriser;
    rasteriser.fill(Path(mPath), FillRule::Winding, frame);
    const SpanRuns area = rasteriser.result();
    return mask.isEmpty() ? area : SpanRuns::intersect(mask, area);
}

// ---- PrecompLayerItem ------------------------------------------------------

PrecompLayerItem::PrecompLayerItem(const LayerModel* model, int32_t depth, BuildContext& build)
    : LayerItem(model, build)
{
    const auto& content = model->content;
    if (mChildren.reserve(std::min<uint32_t>(content.size(), uint32_t(std::max(build.layerBudget, 0))))) {
        for (uint32_t i = content.size(); i > 0; --i) {
            const ModelObject* entry = content[i - 1];
            if (!entry || entry->objectType != ObjectType::Layer) continue;
            LayerItem* child = LayerItem::create(static_cast<const LayerModel*>(entry), depth + 1, build);
            if (child && !mChildren.push(child)) break;
        }
    }
    resolveLinks();
    if (model->width > 0 && model->height > 0) {
        mClipper = build.arena.make<PrecompClipper>(model->width, model->height);
    }
    // Effects work on the children drawn at full opacity, which is then
    // applied to the result.
    mOffscreen = mChildren.size() >= 2 || mEffects;
}

PrecompLayerItem::~PrecompLayerItem() = default;

// A child names its parent, and its matte source, by id; among siblings with
// the same id the first in drawing order wins. One sorted table instead of a
// scan per child keeps this linear-logarithmic on very large compositions.
void PrecompLayerItem::resolveLinks()
{
    struct Entry {
        int32_t id;
        uint32_t index;
    };
    const uint32_t n = mChildren.size();
    bool anyLink = false;
    for (LayerItem* c : mChildren) {
        const LayerModel* m = c->model();
        anyLink |= m->parentId >= 0 || (m->matteType != MatteType::None && m->matteParentId >= 0);
    }
    if (!anyLink) return;

    Entry* table = static_cast<Entry*>(std::malloc(sizeof(Entry) * n));
    if (!table) return;
    for (uint32_t i = 0; i < n; ++i) table[i] = {mChildren[i]->model()->id, i};
    std::sort(table, table + n,
              [](const Entry& a, const Entry& b) { return a.id != b.id ? a.id < b.id : a.index < b.index; });
    auto find = [&](int32_t id) -> LayerItem* {
        if (id < 0) return nullptr;
        const Entry* e = std::lower_bound(table, table + n, id, [](const Entry& a, int32_t key) { return a.id < key; });
        return e != table + n && e->id == id ? mChildren[e->index] : nullptr;
    };
    for (LayerItem* c : mChildren) {
        if (LayerItem* parent = find(c->model()->parentId)) c->setParent(parent);
        if (c->model()->matteType == MatteType::None) continue;
        LayerItem* source = find(c->model()->matteParentId);
        if (source && source != c) {
            c->setMatteSource(source);
            source->setNamedMatte();
        }
    }
    std::free(table);
}

namespace {

// A child time in frames. Remap curves and stretches are evaluated in
// floats, so a time meant to be whole comes out a little off (a stretch of
// 1.2 is read as 1.2000000477); within `snap` frames it is taken as the whole
// frame, so that a layer starting or ending there is not a frame off. NaN
// gives 0, values beyond the 32-bit range its ends.
FrameTime childTime(double t, double snap)
{
    if (!(t == t)) return 0;
    constexpr double kLimit = 2147483647.0;
    t = std::fmax(std::fmin(t, kLimit), -kLimit);
    const double nearest = std::round(t);
    return FrameTime(std::fabs(t - nearest) < snap ? nearest : t);
}

constexpr double kFloatSnap = 1e-3;

} // namespace

// The children's time falls between frames when a remap or a stretch puts it
// there; values are evaluated at that time, not at a whole frame next to it.
FrameTime PrecompLayerItem::childFrame(FrameTime frame) const
{
    const LayerExtras* extras = mModel->extras.get();
    if (extras && extras->hasTimeRemap && extras->composition) {
        // The remapped time is the composition's own time, in seconds: it is
        // not stretched again, nor held to the composition's length (past its
        // end the children go on at later frames, as the remap asks).
        // Exporters write remaps in seconds to the millisecond: within half
        // a millisecond of a whole frame the time is that frame.
        const double rate = double(extras->composition->frameRate);
        const double seconds = extras->timeRemap.value(frame);
        return childTime(seconds * rate, std::fmax(kFloatSnap, 0.0005 * std::fabs(rate)));
    }
    return childTime((double(frame) - double(mModel->startTime)) / double(mModel->timeStretch), kFloatSnap);
}

namespace {

// An inverted matte keeps what its source does not cover: with the source
// absent (outside its in and out points) the matted layer shows whole.
bool isInverted(MatteType type) { return type == MatteType::AlphaInverted || type == MatteType::LumaInverted; }

// Draws a layer (through its matte when matted) into an offscreen covering
// what it draws and composites that with the layer's blend mode; false
// (nothing drawn) when the offscreen cannot be had.
bool renderBlended(Painter& painter, const SpanRuns& mask, RenderContext& context, LayerItem& child, LayerItem* matted,
                   LayerBlendMode mode)
{
    Rect box = intersectRects((matted ? matted : &child)->bounds(context), painter.visibleRect());
    if (matted && !isInverted(matted->model()->matteType)) box = intersectRects(box, child.bounds(context));
    if (!mask.isEmpty()) box = intersectRects(box, mask.boundingBox());
    if (box.empty()) return true;
    Bitmap bitmap = context.takeOffscreen(box);
    if (bitmap.width() == 0) return false;
    {
        Painter offscreen(bitmap);
        offscreen.setWindow(box);
        if (matted) renderMatted(offscreen, mask, context, *matted, child);
        else child.render(offscreen, mask, context);
        offscreen.end();
    }
    painter.blendBitmap(box, bitmap, mode, 255);
    context.pool.give(std::move(bitmap));
    return true;
}

} // namespace

// A layer with a track matte is drawn through the child after it (the layer
// above it in the document), which is then not drawn by itself. A matted
// layer with nothing visible after it is not drawn, unless its matte is
// inverted. A layer that names its matte source by id is drawn in its own
// place through that sibling, which is then not drawn by itself (several
// layers may share one source).
template <class Visit>
void PrecompLayerItem::forEachDrawn(Visit&& visit)
{
    // Draws a visible matted layer through its source, or alone when the
    // source does not show and the matte is inverted.
    auto drawMatted = [&](LayerItem& matted, LayerItem* source) {
        if (!matted.isVisible()) return;
        if (source && source->isVisible()) visit(*source, &matted);
        else if (isInverted(matted.model()->matteType)) visit(matted, nullptr);
    };
    LayerItem* pending = nullptr;
    for (LayerItem* c : mChildren) {
        if (LayerItem* source = c->matteSource()) {
            if (pending) drawMatted(*pending, nullptr);
            drawMatted(*c, source);
            pending = nullptr;
            continue;
        }
        if (c->model()->matteType != MatteType::None) {
            if (pending) drawMatted(*pending, nullptr);
            pending = c;
            continue;
        }
        if (pending) drawMatted(*pending, c);
        else if (c->isVisible() && !c->isNamedMatte()) visit(*c, nullptr);
        pending = nullptr;
    }
    if (pending) drawMatted(*pending, nullptr);
}

void PrecompLayerItem::updateContent()
{
    if (mClipper && has(mDirty, LayerDirty::MatrixChanged)) mClipper->update(mMatrix);
    const FrameTime f = childFrame(mFrame);
    const float childAlpha = mOffscreen ? 1.0f : mAlpha;
    for (LayerItem* c : mChildren) c->update(f, mMatrix, childAlpha);
}

void PrecompLayerItem::preprocessContent(const Rect& clip)
{
    // In the order the children are drawn: a matte source before its layer.
    forEachDrawn([&](LayerItem& child, LayerItem* matted) {
        child.preprocess(clip);
        if (matted) matted->preprocess(clip);
    });
}

void PrecompLayerItem::render(Painter& painter, const SpanRuns& inheritedMask, RenderContext& context)
{
    if (std::fabs(mAlpha) <= kEpsilon) return;
    if (mEffects && renderWithEffects(painter, inheritedMask, context)) return;
    if (std::fabs(mAlpha - 1.0f) < kEpsilon || !mOffscreen) {
        renderContent(painter, inheritedMask, context);
        return;
    }
    renderThroughOffscreen(painter, inheritedMask, context);
}

Rect PrecompLayerItem::childrenBounds(RenderContext& context)
{
    if (context.nestingDepth >= BuildContext::kMaxNesting) return Rect();
    Rect box;
    ++context.nestingDepth;
    forEachDrawn([&](LayerItem& child, LayerItem* matted) {
        if (!matted) {
            box = uniteRects(box, child.bounds(context));
            return;
        }
        // A matte keeps no more than its layer draws; a plain one also no
        // more than the matte source covers.
        Rect r = matted->bounds(context);
        if (!isInverted(matted->model()->matteType)) r = intersectRects(r, child.bounds(context));
        box = uniteRects(box, r);
    });
    --context.nestingDepth;
    return box;
}

Rect PrecompLayerItem::contentBounds(RenderContext& context)
{
    if (std::fabs(mAlpha) <= kEpsilon) return Rect();
    Rect box = childrenBounds(context);
    if (mClipper) box = intersectRects(box, mClipper->box());
    return intersectRects(box, maskBox(context, box));
}

void PrecompLayerItem::renderContent(Painter& painter, const SpanRuns& inheritedMask, RenderContext& context)
{
    if (context.nestingDepth >= BuildContext::kMaxNesting) return;
    SpanRuns mask;
    if (!effectiveMask(context, inheritedMask, mask)) return;
    if (mClipper) {
        // Content wholly inside the fully covered pixels needs no clip.
        const Rect content = childrenBounds(context);
        if (content.empty()) return;
        if (!mClipper->coversFully(content)) {
            mask = mClipper->clip(mask, context.frame);
            if (mask.isEmpty()) return;
        }
    }

    ++context.nestingDepth;
    forEachDrawn([&](LayerItem& child, LayerItem* matted) {
        const LayerBlendMode mode = (matted ? matted : &child)->model()->blendMode;
        if (mode != LayerBlendMode::Normal && renderBlended(painter, mask, context, child, matted, mode)) return;
        if (matted) renderMatted(painter, mask, context, *matted, child);
        else child.render(painter, mask, context);
    });
    --context.nestingDepth;
}

} // namespace brix
