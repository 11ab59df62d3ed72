// Layer items of the render tree: one per drawable layer of the document.
// Each frame a layer computes its local frame, its combined matrix and
// opacity, refreshes what changed, rasterises changed outlines and draws
// itself through its masks.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "base/list.h"
#include "model/model.h"
#include "paint/bitmap.h"
#include "paint/brush.h"
#include "raster/rasteriser.h"
#include "raster/span_runs.h"
#include "render/content_item.h"
#include "render/drawable.h"
#include "render/layer_dirty.h"
#include "vector/geometry.h"
#include "vector/matrix.h"
#include "vector/path.h"

namespace brix {

class Arena;
class LayerEffects;
class LayerMask;
class Painter;

// Offscreen bitmaps for partial layer opacity, mattes and multi-layer
// precompositions. Returned bitmaps are reused last in, first out; the bytes
// of bitmaps handed out at once are capped, so deep nesting cannot hold an
// unbounded number of full-size bitmaps.
class OffscreenPool {
public:
    static constexpr uint64_t kMaxLiveBytes = 256ull << 20;

    explicit OffscreenPool(uint64_t maxLiveBytes = kMaxLiveBytes);
    // A premultiplied bitmap of the given size; its contents are cleared by
    // the painter begun on it. Over the cap, or when memory is short, the
    // bitmap has size 0 and anything drawn through it is lost.
    Bitmap take(Size size);
    void give(Bitmap bitmap);

    uint64_t liveBytes() const { return mLiveBytes; }
    // The most bytes handed out at once so far.
    uint64_t peakBytes() const { return mPeakBytes; }

private:
    std::vector<Bitmap> mPool;
    uint64_t mMaxLiveBytes;
    uint64_t mLiveBytes = 0;
    uint64_t mPeakBytes = 0;
};

// What every render call of one frame shares.
struct RenderContext {
    // Offscreen work one frame may do: pixels cleared and composited, as
    // many times the frame's area, and track matte pairs. Fan-out through
    // precompositions can reach tens of thousands of offscreens; beyond the
    // budget layers that need one are left out.
    static constexpr int64_t kOffscreenFrames = 256;
    static constexpr int32_t kMaxMattePairs = 50000;

    OffscreenPool& pool;
    int32_t nestingDepth = 0;
    // The whole frame in draw coordinates, whatever part of it the current
    // target holds: what inverted masks take as "everything".
    Rect frame;
    int64_t offscreenPixels = 0;         // left for this frame
    int32_t mattePairs = kMaxMattePairs; // left for this frame

    RenderContext(OffscreenPool& offscreens, const Rect& frameRect)
        : pool(offscreens),
          frame(frameRect),
          offscreenPixels(kOffscreenFrames * int64_t(frameRect.width()) * frameRect.height())
    {}
    // Takes `passes` offscreens of `box` out of the budget (a filter that
    // passes over the pixels several times pays for each); false, spending
    // nothing, when the budget cannot pay for all of them.
    bool spendOffscreen(const Rect& box, int32_t passes = 1)
    {
        const int64_t pixels = int64_t(box.width()) * box.height() * passes;
        if (pixels > offscreenPixels) return false;
        offscreenPixels -= pixels;
        return true;
    }
    // A bitmap of `box`'s size from the pool, paid from the budget; an empty
    // one when the budget cannot pay or the pool cannot allocate it.
    Bitmap takeOffscreen(const Rect& box);
};

// Budgets shared by one tree build. Documents are small, the trees they
// describe need not be: fan-out through precompositions multiplies layers,
// content and masks.
struct BuildContext {
    static constexpr int32_t kLayerBudget = 100000;
    static constexpr int32_t kMaskBudget = 15000;
    static constexpr int32_t kMaxNesting = 32;
    // Layers moving along curves that keep their curve's measure (a few
    // kilobytes each); the rest measure it at every frame.
    static constexpr int32_t kMotionMemoBudget = 1024;

    BuildContext(Arena& buildArena, ContentBudget& contentBudget) : arena(buildArena), content(contentBudget) {}

    Arena& arena;
    // Paint items keep drawing against it after the build: it lives as long
    // as the tree.
    ContentBudget& content;
    int32_t layerBudget = kLayerBudget;
    int32_t maskBudget = kMaskBudget;
    int32_t motionMemoBudget = kMotionMemoBudget;
    // Where the layers being built sit in the root's time: their frame t is
    // root frame offset + scale * t unless a time remap breaks that
    // (`mapped` false), and they show at most between root frames from and to.
    struct Timing {
        double offset = 0, scale = 1;
        bool mapped = true;
        double from = -HUGE_VAL, to = HUGE_VAL;
    };
    Timing timing;
    // The root frames the layer being built can show in; its content is
    // charged to them.
    double layerFrom = -HUGE_VAL, layerTo = HUGE_VAL;
    // What the budgets and the nesting limit left out.
    bool leftLayersOut = false;
    bool leftMasksOut = false;
};

class LayerItem {
public:
    static constexpr int32_t kMaxParentDepth = 64;

    explicit LayerItem(const LayerModel* model, BuildContext& build);
    virtual ~LayerItem();
    LayerItem(const LayerItem&) = delete;
    LayerItem& operator=(const LayerItem&) = delete;

    // Builds the item for a layer model; none for text layers, beyond the
    // layer budget or deeper than the nesting limit.
    static LayerItem* create(const LayerModel* model, int32_t depth, BuildContext& build);

    void update(FrameTime frame, const Matrix& parentMatrix, float parentAlpha);
    // Rasterises what changed, when the layer shows at its frame.
    void preprocess(const Rect& clip);
    // The drawables to draw at this frame; empty for precompositions, null
    // layers and layers that do not show.
    virtual const std::vector<Drawable*>& renderList();
    virtual void render(Painter& painter, const SpanRuns& inheritedMask, RenderContext& context);
    // Where render can draw at this frame, in draw coordinates, before any
    // inherited mask: what the content covers, cut by the layer's own masks
    // and clip, grown by what its effects spread. Empty when it draws
    // nothing. Offscreens are sized by it.
    Rect bounds(RenderContext& context);

    // The alpha render would leave in a cleared bitmap whose visible part is
    // `clip`, as coverage: true, with `out` set, when that alpha is exactly
    // the coverage of the layer's spans (a shape or solid layer drawing one
    // opaque solid colour at full opacity, with no effect or blend mode);
    // false when only drawing the layer tells.
    bool alphaAsCoverage(const SpanRuns& inheritedMask, RenderContext& context, const Rect& clip, SpanRuns& out);

    const LayerModel* model() const { return mModel; }
    const Matrix& matrix() const { return mMatrix; }
    float alpha() const { return mAlpha; }
    FrameTime frame() const { return mFrame; }
    // The frame of the last update lies within the layer's in and out points.
    bool isVisible() const { return mFrame >= mModel->inFrame && mFrame <= mModel->outFrame; }
    // Visible and not fully transparent.
    bool isShowing() const;
    LayerItem* parent() const { return mParent; }
    void setParent(LayerItem* p) { mParent = p; }
    // The sibling named as this layer's matte ("tp"), if any.
    LayerItem* matteSource() const { return mMatteSource; }
    void setMatteSource(LayerItem* source) { mMatteSource = source; }
    // Named as a matte by a sibling: not drawn on its own.
    bool isNamedMatte() const { return mIsNamedMatte; }
    void setNamedMatte() { mIsNamedMatte = true; }
    bool offscreen() const { return mOffscreen; }
    void setOffscreen(bool v) { mOffscreen = v; }

    // This layer's transform followed by those of its parents, at frame.
    Matrix localMatrix(FrameTime frame) const;

protected:
    virtual void updateContent() {}
    virtual void preprocessContent(const Rect&) {}

    // Combines the layer's masks with the inherited mask into `out`; false
    // when the masks leave nothing to draw.
    bool effectiveMask(const RenderContext& context, const SpanRuns& inheritedMask, SpanRuns& out);
    // The bounding box of the layer's masks; `everything` when it has none.
    Rect maskBox(const RenderContext& context, const Rect& everything);
    // bounds before effects.
    virtual Rect contentBounds(RenderContext& context);
    // Draws the layer into an offscreen as large as its pixels and their
    // effects need, runs the effects there and composites the result with
    // the layer's opacity; false (nothing drawn) when no effect changes
    // pixels at this frame.
    bool renderWithEffects(Painter& painter, const SpanRuns& inheritedMask, RenderContext& context);
    // The effects resolved for this frame and render size; null when the
    // layer has none that draw.
    const LayerEffects* effectsFor(const RenderContext& context);
    // The layer's opacity is in what renderContent draws (a solid's colour,
    // an image's alpha), not applied over it.
    virtual bool opacityInContent() const { return true; }
    // Draws the render list through the effective mask, with its coverage
    // scaled by opacity.
    void renderDrawables(Painter& painter, const SpanRuns& inheritedMask, RenderContext& context,
                         uint8_t opacity = 255);
    // True when the layer's opacity can go into the paint of each drawable
    // instead of an offscreen: they do not overlap, so fading each equals
    // fading them as a whole. Only short lists are checked.
    static bool drawnApart(const std::vector<Drawable*>& list);
    // Draws renderContent into an offscreen bitmap and composites that with
    // the layer's opacity, so overlapping parts do not darken each other.
    // The bitmap covers only what the content covers within the target.
    void renderThroughOffscreen(Painter& painter, const SpanRuns& inheritedMask, RenderContext& context);
    // What the layer draws at full opacity.
    virtual void renderContent(Painter& painter, const SpanRuns& inheritedMask, RenderContext& context);

    static const std::vector<Drawable*>& emptyList();

    const LayerModel* mModel;
    LayerItem* mParent = nullptr;
    // The measure of the curve the layer last moved along; none when its
    // position does not follow curves (or the budget ran out).
    MotionMemo* mMotion = nullptr;
    LayerItem* mMatteSource = nullptr;
    bool mIsNamedMatte = false;
    LayerMask* mMasks = nullptr;
    Matrix mMatrix;
    float mAlpha = 0;
    FrameTime mFrame = -1;
    LayerDirty mDirty = LayerDirty::All;
    bool mOffscreen = false;
    LayerEffects* mEffects = nullptr;
    // Pixels per unit of the composition the layer sits in.
    float mContainerScale = 1.0f;

private:
    // What effectsFor last resolved.
    FrameTime mEffectsFrame = -3.0e38f;
    float mEffectsScale = 0;
    Rect mEffectsViewport;

    Matrix localMatrixAt(FrameTime frame, int32_t depth) const;
};

// A rectangle the size of the precomposition, in target coordinates, that
// clips its children. Nothing of it is kept between renders: it is
// rasterised only for a render whose content reaches past the pixels it
// covers fully, and that coverage lives as long as the render of the
// children. (One kept per precomposition item made memory grow with items
// times rows under fan-out.)
class PrecompClipper {
public:
    PrecompClipper(int32_t width, int32_t height) : mWidth(width), mHeight(height) {}
    void update(const Matrix& m);
    // The box of the clip area (what it may cover at all).
    Rect box() const { return mBox; }
    // Whether the clip covers every pixel of box fully, so that clipping
    // there changes nothing (also when the transform turns or skews the
    // rectangle).
    bool coversFully(const Rect& box) const;
    // mask ∩ the clip area (the clip area alone when mask is empty), within
    // frame.
    SpanRuns clip(const SpanRuns& mask, const Rect& frame) const;

private:
    int32_t mWidth;
    int32_t mHeight;
    // The outline is built when a clip is first drawn after a move, from
    // this map, and kept while the layer stays.
    Matrix mMatrix;
    mutable Path mPath;
    mutable bool mPathStale = true;
    Rect mBox;
    Rect mInterior;     // whole pixels inside an unturned clip
    PointF mCorners[4]; // of the clip area, in order around it
    bool mAffine = false;
};

class PrecompLayerItem final : public LayerItem {
public:
    PrecompLayerItem(const LayerModel* model, int32_t depth, BuildContext& build);
    ~PrecompLayerItem() override;

    void render(Painter& painter, const SpanRuns& inheritedMask, RenderContext& context) override;

    uint32_t childCount() const { return mChildren.size(); }
    LayerItem* child(uint32_t i) const { return mChildren[i]; }
    // The composition frame the children see at `frame` of this layer.
    FrameTime childFrame(FrameTime frame) const;

protected:
    void updateContent() override;
    void preprocessContent(const Rect& clip) override;
    Rect contentBounds(RenderContext& context) override;
    bool opacityInContent() const override { return !mOffscreen; }

private:
    void resolveLinks();
    // The union of the boxes of the children drawn at this frame.
    Rect childrenBounds(RenderContext& context);
    // Calls visit(child, matted layer or null) for every child drawn at this
    // frame, in drawing order.
    template <class Visit>
    void forEachDrawn(Visit&& visit);
    void renderContent(Painter& painter, const SpanRuns& inheritedMask, RenderContext& context) override;

    List<LayerItem*> mChildren; // drawing order: the document's last layer first
    PrecompClipper* mClipper = nullptr;
};

class SolidLayerItem final : public LayerItem {
public:
    SolidLayerItem(const LayerModel* model, BuildContext& build);
    const std::vector<Drawable*>& renderList() override;
    const Drawable& drawable() const { return mDrawable; }

protected:
    void updateContent() override;
    void preprocessContent(const Rect& clip) override;

private:
    Drawable mDrawable;
    Path mPath;
    std::vector<Drawable*> mList;
};

class ImageLayerItem final : public LayerItem {
public:
    ImageLayerItem(const LayerModel* model, BuildContext& build);
    const std::vector<Drawable*>& renderList() override;

protected:
    void updateContent() override;
    void preprocessContent(const Rect& clip) override;

private:
    const AssetModel* mAsset = nullptr; // none: the layer draws nothing
    Texture mTexture;
    Drawable mDrawable;
    Path mPath;
    std::vector<Drawable*> mList;
};

class ShapeLayerItem final : public LayerItem {
public:
    ShapeLayerItem(const LayerModel* model, BuildContext& build);
    const std::vector<Drawable*>& renderList() override;
    void render(Painter& painter, const SpanRuns& inheritedMask, RenderContext& context) override;

protected:
    void updateContent() override;
    void preprocessContent(const Rect& clip) override;
    bool opacityInContent() const override { return false; }

private:
    // The render list, gathered once per update; nothing outside `cull`
    // shows (no bound when null).
    const std::vector<Drawable*>& gatherList(const Rect* cull);

    ContentGroupItem* mRoot = nullptr;
    std::vector<Drawable*> mList;
    bool mListStale = true; // updated since mList was gathered
};

class NullLayerItem final : public LayerItem {
public:
    NullLayerItem(const LayerModel* model, BuildContext& build) : LayerItem(model, build) {}
};

} // namespace brix
