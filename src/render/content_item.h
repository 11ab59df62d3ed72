// The content tree of a shape layer: groups with their transforms, geometry
// items producing outlines, paints drawing them, trims and repeaters
// modifying them. Built once from the layer's shape records; updated per frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "base/arena.h"
#include "model/model.h"
#include "render/layer_dirty.h"
#include "vector/geometry.h"
#include "vector/matrix.h"
#include "vector/path.h"

namespace brix {

class Drawable;
class PathItem;

enum class ContentType : uint8_t { Group = 1, Shape = 2, Paint = 3, Modifier = 4 };

// Work limits shared by every shape layer of one render tree. Every item
// costs a unit (paints linking outlines make work that grows with the product
// of their counts); outlines also cost their points (work that grows with
// them). What a frame updates and draws is the content of the layers showing
// at that frame, so content is charged to the moments (slices of the root's
// frame range) its layer can show in: layers at different times, such as the
// frames of a precomposition used by several layers, do not crowd each other
// out, while content drawn together stays within kUnits and kPoints. The
// tree totals bound what the tree holds over all its frames.
struct ContentBudget {
    static constexpr int32_t kUnits = 15000;
    static constexpr int32_t kPoints = 40000;
    static constexpr int32_t kTreeUnits = 4 * kUnits;
    static constexpr int32_t kTreePoints = 4 * kPoints;
    static constexpr int32_t kSlices = 64;
    // Points all paints of a tree may hold in their combined outlines: paints
    // linking N outlines each would otherwise let a small document build
    // N x M points.
    static constexpr int64_t kMaxCombinedPoints = int64_t(4) << 20;

    // What the content being built may still spend.
    int32_t units = kUnits;
    int32_t points = kPoints;
    int64_t combinedPoints = 0;
    // Whether the build left items or repeater copies out for want of units.
    bool leftItemsOut = false;

    // The root's frames, first and last, that the slices divide.
    void setFrames(double first, double last);
    // Starts building the content of a layer that can show between root
    // frames `from` and `to` (none when `to` < `from`): `units` and `points`
    // become what every moment of that span and the tree still afford.
    void openLayer(double from, double to);
    // Charges what was spent since openLayer to the layer's moments.
    void closeLayer();

private:
    struct Meter {
        int32_t perMoment, tree;
        int32_t slices[kSlices] = {};
        int32_t treeSpent = 0;
        int32_t opened = 0;
    };
    int32_t sliceOf(double frame) const;
    int32_t open(Meter& meter) const;
    void close(Meter& meter, int32_t left);

    double mFirstFrame = 0;
    double mSliceFrames = 1;
    Meter mUnits{kUnits, kTreeUnits};
    Meter mPoints{kPoints, kTreePoints};
    int32_t mOpenFirst = 0, mOpenLast = -1;
};

class ContentItem {
public:
    virtual ~ContentItem() = default;
    // Evaluates the item at `frame`; `matrix` and `alpha` are the enclosing
    // group's, `dirty` what changed above it.
    virtual void update(FrameTime frame, const Matrix& matrix, float alpha, LayerDirty dirty) = 0;
    // Appends the drawables of this item, in drawing order. Nothing outside
    // `cull` shows (no such bound when null): what the drawables would
    // rasterise wholly outside it may be left ungathered.
    virtual void renderList(std::vector<Drawable*>& list, const Rect* cull) = 0;
    virtual ContentType contentType() const = 0;
};

// Base of the items that modify the outlines above them: each frame, after
// the update, apply() replaces the linked outlines' finalPath.
class ModifierItem : public ContentItem {
public:
    void renderList(std::vector<Drawable*>&, const Rect*) override {}
    ContentType contentType() const final { return ContentType::Modifier; }

    void setShapes(PathItem* const* shapes, size_t count)
    {
        mShapes = shapes;
        mShapeCount = count;
    }
    size_t shapeCount() const { return mShapeCount; }
    virtual void apply() = 0;

protected:
    bool anyShapeChanged() const;

    PathItem* const* mShapes = nullptr;
    size_t mShapeCount = 0;
};

class ContentGroupItem : public ContentItem {
public:
    // `model` is null for a shape layer's root group.
    explicit ContentGroupItem(const GroupModel* source) : model(source) {}

    void update(FrameTime frame, const Matrix& parentMatrix, float alpha, LayerDirty dirty) override;
    void renderList(std::vector<Drawable*>& list, const Rect* cull) override;
    ContentType contentType() const override { return ContentType::Group; }

    // The document's last item first.
    std::vector<ContentItem*> children;
    Matrix matrix;
    const GroupModel* model;
    // The same group in an earlier copy of a repeater (same model, updated
    // first in every frame): an animated transform without scripts is read
    // from it instead of evaluated again for every copy.
    const ContentGroupItem* twin = nullptr;

private:
    // The group's own animated transform and the frame it was evaluated at
    // (none yet: NaN equals no frame, and frames may be negative).
    Matrix mLocal;
    float mLocalOpacity = 1.0f;
    FrameTime mLocalFrame = std::numeric_limits<FrameTime>::quiet_NaN();
};

// Base of the geometry items: keeps the outline in the group's coordinates
// and rebuilds it only when an animated property can have moved.
class PathItem : public ContentItem {
public:
    explicit PathItem(bool isStatic) : staticModel(isStatic) {}

    void update(FrameTime frame, const Matrix& matrix, float alpha, LayerDirty dirty) override;
    void renderList(std::vector<Drawable*>&, const Rect*) override {}
    ContentType contentType() const override { return ContentType::Shape; }

    virtual void updatePath(Path& path, FrameTime frame) = 0;
    virtual bool changedBetween(FrameTime previousFrame, FrameTime frame) const = 0;

    // The box of localPath's points in the group's coordinates, kept until
    // the outline is rebuilt; false when a point is not finite.
    bool localBox(RectF& box);

    ContentGroupItem* parent = nullptr; // set when paints are linked
    Path localPath;
    Path finalPath; // what paints read; a modifier may replace it for one frame
    FrameTime frame = -1;
    bool pathChanged = false;
    bool staticModel;

private:
    RectF mLocalBox;
    bool mLocalBoxKnown = false;
    bool mLocalBoxFinite = false;
};

// Builds `group`'s children from `items` (document order), spending `budget`.
// Items are allocated in `arena`; an item the budget or the arena cannot
// afford is left out.
void buildContent(ContentGroupItem& group, const ModelObject* const* items, size_t count, ContentBudget& budget,
                  Arena& arena);

// Gives every paint the outlines that precede it in its group (and in
// groups before it). Call once after building.
void linkPaints(ContentGroupItem& root, Arena& arena);

// Gives every modifier (trims, merges, offsets...) the outlines that precede
// it in its group (and in groups before it). Call once after linkPaints.
void linkModifiers(ContentGroupItem& root, Arena& arena);

// Applies every modifier of the tree, in document order, after the update.
void applyModifiers(ContentGroupItem& group);

} // namespace brix
