/*
 * Builds a shape layer's content tree from model records under a shared budget, links each paint
 * and modifier to the outlines before it, and drives the per-frame update of groups and outlines.
 * Building visits records last-first, so children are stored in reverse document order; linking
 * walks them back in document order into one shared array per kind. Each frame, groups pass their
 * combined matrix, alpha and dirty flags down, and path items rebuild their outline only when
 * their properties can have moved. applyModifiers then lets modifiers replace finalPath. The
 * budget meters units and points per slice of the root's frame range and over the whole tree.
 */
#include "render/content_item.h"

#include <algorithm>
#include <cmath>

#include "render/content_geometry.h"
#include "render/modifier_item.h"
#include "render/paint_item.h"
#include "render/repeater_item.h"
#include "render/trim_item.h"

namespace brix {
namespace {

constexpr float kEpsilon = 1e-6f;
// Cap on the points charged for a polystar whose count is animated, too large or not finite.
constexpr int32_t kMaxOutlineCost = 1024;

// Points an item's outline may hold: its budget cost beyond its unit.
int32_t pointsOf(const ModelObject& item)
{
    switch (item.objectType) {
    case ObjectType::Path: {
        // An animated path costs the most points any keyframe holds: what
        // its per-frame rebuild actually handles.
        const uint32_t points = maxPointCount(static_cast<const PathModel&>(item).shape);
        // Clamped so the cost fits the budget's signed counters.
        return points > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(points);
    }
    case ObjectType::Polystar: {
        const auto& points = static_cast<const PolystarModel&>(item).points;
        if (!points.isStatic) return kMaxOutlineCost;
        const float n = points.staticValue;
        if (!std::isfinite(n) || n > float(kMaxOutlineCost)) return kMaxOutlineCost;
        // A static count is truncated: 5.7 points cost 5, and anything below 1 costs 1.
        return n < 1 ? 1 : int32_t(n);
    }
    default: return 0;
    }
}

ContentItem* createItem(const ModelObject& item, ContentBudget& budget, Arena& arena)
{
    switch (item.objectType) {
    case ObjectType::Group: {
        const auto& group = static_cast<const GroupModel&>(item);
        ContentGroupItem* g = arena.make<ContentGroupItem>(&group);
        // The group's own unit is already spent; its children draw from the same budget.
        if (g) buildContent(*g, group.items.data(), group.items.size(), budget, arena);
        return g;
    }
    case ObjectType::Fill: return arena.make<FillItem>(static_cast<const FillModel*>(&item), &budget);
    case ObjectType::Stroke: return arena.make<StrokeItem>(static_cast<const StrokeModel*>(&item), &budget);
    case ObjectType::GradientFill:
        return arena.make<GradientFillItem>(static_cast<const GradientFillModel*>(&item), &budget);
    case ObjectType::GradientStroke:
        return arena.make<GradientStrokeItem>(static_cast<const GradientStrokeModel*>(&item), &budget);
    case ObjectType::Rect: return arena.make<RectItem>(static_cast<const RectModel*>(&item));
    case ObjectType::Ellipse: return arena.make<EllipseItem>(static_cast<const EllipseModel*>(&item));
    case ObjectType::Polystar: return arena.make<PolystarItem>(static_cast<const PolystarModel*>(&item));
    case ObjectType::Path: return arena.make<FreeformPathItem>(static_cast<const PathModel*>(&item));
    case ObjectType::Trim: return arena.make<TrimItem>(static_cast<const TrimModel*>(&item));
    case ObjectType::Merge: return arena.make<MergeItem>(static_cast<const MergeModel*>(&item));
    case ObjectType::Offset: return arena.make<OffsetItem>(static_cast<const OffsetModel*>(&item));
    case ObjectType::PuckerBloat: return arena.make<PuckerBloatItem>(static_cast<const PuckerBloatModel*>(&item));
    case ObjectType::ZigZag: return arena.make<ZigZagItem>(static_cast<const ZigZagModel*>(&item));
    case ObjectType::Repeater: return buildRepeater(static_cast<const RepeaterModel&>(item), budget, arena);
    default: return nullptr; // transforms, rounded corners: no item of their own
    }
}

// One walk shared by paint and trim linking: outlines are appended to a
// working list in document order, and every item of kind `taker` takes the
// entries appended since its group's walk began. Ranges are recorded and
// resolved once the list is complete, so that all takers share one array.
struct LinkWalk {
    ContentType taker;
    std::vector<PathItem*> outlines;
    struct Taken {
        ContentItem* item;
        size_t begin, end;
    };
    std::vector<Taken> taken;

    void walk(ContentGroupItem& group)
    {
        const size_t start = outlines.size();
        // Children are stored last item first, so walking backwards visits them in document order.
        for (size_t i = group.children.size(); i-- > 0;) {
            ContentItem* child = group.children[i];
            const ContentType type = child->contentType();
            if (type == ContentType::Shape) {
                auto* shape = static_cast<PathItem*>(child);
                shape->parent = &group;
                outlines.push_back(shape);
            } else if (type == ContentType::Group) {
                walk(*static_cast<ContentGroupItem*>(child));
            } else if (type == taker) {
                // A taker gets every outline appended since this group's walk began: those of
                // preceding siblings and of nested groups before it, but none from enclosing
                // groups.
                taken.push_back({child, start, outlines.size()});
            }
        }
    }

    // Copies the list into the arena; false when it cannot be allocated.
    PathItem* const* commit(Arena& arena) const
    {
        // With no outlines at all, every taker keeps a null array and zero count.
        if (outlines.empty()) return nullptr;
        PathItem** array = arena.makeArray<PathItem*>(outlines.size());
        if (!array) return nullptr;
        for (size_t i = 0; i < outlines.size(); ++i) array[i] = outlines[i];
        return array;
    }
};

// Links every item of kind `taker` (all of class Taker) to its outlines.
template <class Taker>
void linkOutlines(ContentType taker, ContentGroupItem& root, Arena& arena)
{
    LinkWalk links{taker, {}, {}};
    links.walk(root);
    PathItem* const* shared = links.commit(arena);
    // If the array cannot be allocated, every taker keeps no outlines.
    if (!shared) return;
    for (const LinkWalk::Taken& t : links.taken)
        static_cast<Taker*>(t.item)->setShapes(shared + t.begin, t.end - t.begin);
}

} // namespace

void ContentGroupItem::update(FrameTime f, const Matrix& parentMatrix, float alpha, LayerDirty dirty)
{
    LayerDirty d = dirty;
    const TransformModel* t = model ? model->transform : nullptr;
    if (t) {
        // An animated transform is evaluated at most once per frame; a static one uses its
        // precomputed matrix and opacity.
        if (!t->isStatic && mLocalFrame != f) {
            // Repeater copies share models, so a twin already evaluated at this frame gives the
            // same result.
            if (twin && twin->mLocalFrame == f) {
                mLocal = twin->mLocal;
                mLocalOpacity = twin->mLocalOpacity;
            } else {
                mLocal = t->matrixAt(f, false);
                mLocalOpacity = t->opacityAt(f);
            }
            mLocalFrame = f;
        }
        const Matrix m = Matrix::multiply(t->isStatic ? t->staticMatrix : mLocal, parentMatrix);
        // Raised here only for an animated transform whose result differs from the last frame's; a
        // static one passes down what the parent reported.
        if (!has(d, LayerDirty::MatrixChanged) && !t->isStatic && m.notEquals(matrix)) d |= LayerDirty::MatrixChanged;
        matrix = m;
        const float opacity = t->isStatic ? t->staticOpacity : mLocalOpacity;
        // Flags whenever the group's opacity noticeably scales alpha, not only when it changed:
        // alpha 0.5 with opacity 0.9 differs by 0.05 and flags it.
        if (std::fabs(opacity * alpha - alpha) >= kEpsilon) d |= LayerDirty::AlphaChanged;
        alpha *= opacity;
    } else {
        matrix = parentMatrix;
    }
    for (ContentItem* child : children) child->update(f, matrix, alpha, d);
}

void ContentGroupItem::renderList(std::vector<Drawable*>& list, const Rect* cull)
{
    for (ContentItem* child : children) child->renderList(list, cull);
}

void PathItem::update(FrameTime f, const Matrix&, float, LayerDirty dirty)
{
    const FrameTime previous = frame;
    pathChanged = false;
    frame = f;
    // The first update always builds; after that, a static model never rebuilds and an animated
    // one does only when it reports a change between the two frames.
    if (previous == -1 || (!staticModel && f != previous && changedBetween(previous, f))) {
        finalPath = Path(); // so that rebuilding does not copy a shared outline
        updatePath(localPath, f);
        mLocalBoxKnown = false;
        pathChanged = true;
    }
    // Restores the unmodified outline each frame, dropping whatever a modifier put there before;
    // modifiers apply after the update.
    finalPath = localPath;
    // A moved group changes where the outline lands, even when its local points stay the same.
    if (has(dirty, LayerDirty::MatrixChanged)) pathChanged = true;
}

bool PathItem::localBox(RectF& box)
{
    if (!mLocalBoxKnown) {
        mLocalBoxKnown = true;
        // Computed on first request and kept until the next rebuild clears mLocalBoxKnown.
        mLocalBoxFinite = localPath.pointBox(mLocalBox);
    }
    box = mLocalBox;
    return mLocalBoxFinite;
}

void ContentBudget::setFrames(double first, double last)
{
    // Non-finite or reversed ranges keep the defaults: one frame per slice, starting at 0.
    if (!(std::isfinite(first) && std::isfinite(last)) || last < first) return;
    mFirstFrame = first;
    // Whole frames: a slice never splits one.
    mSliceFrames = std::max(1.0, std::ceil((last - first + 1) / kSlices));
}

int32_t ContentBudget::sliceOf(double frame) const
{
    // Frames before the first fall in slice 0 and frames past the range in the last slice; with 2
    // frames per slice, frame 5 is in slice 2.
    const double slice = std::floor((frame - mFirstFrame) / mSliceFrames);
    if (!(slice >= 0)) return 0; // NaN too
    return slice >= kSlices - 1 ? kSlices - 1 : int32_t(slice);
}

int32_t ContentBudget::open(Meter& meter) const
{
    int32_t afford = meter.tree - meter.treeSpent;
    // The layer may spend only what the tree and each of its slices still have; with no slice
    // open, only the tree total limits it.
    for (int32_t i = mOpenFirst; i <= mOpenLast; ++i) afford = std::min(afford, meter.perMoment - meter.slices[i]);
    meter.opened = std::max(afford, 0);
    return meter.opened;
}

void ContentBudget::close(Meter& meter, int32_t left)
{
    // Spending is the opened allowance minus what the build left, charged once to the tree and
    // once to every slice the layer spans.
    const int32_t spent = meter.opened - left;
    meter.treeSpent += spent;
    for (int32_t i = mOpenFirst; i <= mOpenLast; ++i) meter.slices[i] += spent;
    meter.opened = left;
}

void ContentBudget::openLayer(double from, double to)
{
    mOpenFirst = 0;
    mOpenLast = -1;
    if (to >= from) {
        mOpenFirst = sliceOf(from);
        mOpenLast = sliceOf(to);
    }
    units = open(mUnits);
    points = open(mPoints);
}

void ContentBudget::closeLayer()
{
    close(mUnits, units);
    close(mPoints, points);
}

void buildContent(ContentGroupItem& group, const ModelObject* const* items, size_t count, ContentBudget& budget,
                  Arena& arena)
{
    for (size_t i = count; i-- > 0;) {
        const ModelObject* item = items[i];
        if (!item) continue;
        const int32_t points = pointsOf(*item);
        // A record that cannot be afforded is skipped, but later, cheaper ones may still fit.
        if (budget.units < 1 || budget.points < points) {
            budget.leftItemsOut = true;
            continue;
        }
        budget.units -= 1;
        budget.points -= points;
        // The unit and points are spent even when the arena cannot make the item.
        if (ContentItem* created = createItem(*item, budget, arena)) group.children.push_back(created);
    }
}

void linkPaints(ContentGroupItem& root, Arena& arena) { linkOutlines<PaintItem>(ContentType::Paint, root, arena); }

void linkModifiers(ContentGroupItem& root, Arena& arena)
{
    linkOutlines<ModifierItem>(ContentType::Modifier, root, arena);
}

void applyModifiers(ContentGroupItem& group)
{
    // Backwards over the children is document order, so modifiers apply in that order.
    for (size_t i = group.children.size(); i-- > 0;) {
        ContentItem* child = group.children[i];
        if (child->contentType() == ContentType::Modifier) static_cast<ModifierItem*>(child)->apply();
        else if (child->contentType() == ContentType::Group) applyModifiers(*static_cast<ContentGroupItem*>(child));
    }
}

bool ModifierItem::anyShapeChanged() const
{
    // True when any linked outline was rebuilt or its group moved this frame.
    for (size_t i = 0; i < mShapeCount; ++i)
        if (mShapes[i]->pathChanged) return true;
    return false;
}

} // namespace brix
