// Paint items: solid and gradient fills and strokes. Each gathers the
// outlines linked to it into one path in layer coordinates and hands it,
// with its brush and stroke style, to its drawable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/gradient_stops.h"
#include "paint/brush.h"
#include "render/content_item.h"
#include "render/drawable.h"

namespace brix {

// The scratch list stroke items evaluate their dash pattern into; one per
// thread, shared by all animations rendered on it.
List<float>& dashScratch();

class PaintItem : public ContentItem {
public:
    PaintItem(DrawableType type, ContentBudget* budget) : drawable(type), mBudget(budget) {}

    void update(FrameTime frame, const Matrix& matrix, float alpha, LayerDirty dirty) final;
    void renderList(std::vector<Drawable*>& list, const Rect* cull) final;
    ContentType contentType() const final { return ContentType::Paint; }
    // Evaluates colour, opacity and stroke style; returns whether the paint
    // shows anything.
    virtual bool updateContent(FrameTime frame, const Matrix& matrix, float alpha) = 0;

    // The outlines this paint draws, in linking order; the array is shared
    // and outlives the item.
    void setShapes(PathItem* const* shapes, size_t count)
    {
        mShapes = shapes;
        mShapeCount = count;
    }
    size_t shapeCount() const { return mShapeCount; }
    PathItem* shape(size_t i) const { return mShapes[i]; }

    Drawable drawable;
    Path combinedPath;
    bool needsPathRebuild = false;
    bool visible = false;

    // Where a stroke is drawn: in target coordinates at a uniform scale, or
    // (under a non-uniform scale or a skew) in the group's own space scaled
    // by `scale`, its outline then mapped to the target by `toDevice`.
    struct StrokeSpace {
        bool local = false;
        float scale = 1; // stroke width and dash multiplier
        Matrix group;    // the paint's group matrix (local only)
        Matrix toDevice; // local only
    };
    const StrokeSpace& strokeSpace() const { return mStrokeSpace; }

protected:
    // Chooses the stroke space for the group matrix m and tells the drawable.
    void setStrokeSpace(const Matrix& m);

private:
    void collectOutlines(const Rect* cull);
    // Charges the points the linked outlines would hold to the budget; false
    // (nothing charged) when that would be too many.
    bool holdCombinedPoints();
    // Gathers the linked outlines into combinedPath in layer coordinates;
    // false (combinedPath unchanged) when that would hold too many points.
    bool rebuildCombinedPath();
    // Whether the fill of the linked outlines lies so far outside `cull`
    // that rasterising it gives no spans.
    bool fillOutside(const Rect& cull) const;
    // Whether testing fillOutside is worth it, judged by the last spans.
    bool mayLeave(const Rect& cull) const;

    PathItem* const* mShapes = nullptr;
    size_t mShapeCount = 0;
    ContentBudget* mBudget;
    int64_t mHeldPoints = 0; // points of combinedPath counted in the budget
    StrokeSpace mStrokeSpace;
    bool mStrokeSpaceChanged = false; // combinedPath must be rebuilt in the new space
    bool mCombinedStale = false;      // combinedPath was not gathered for the current outlines
};

class FillItem final : public PaintItem {
public:
    FillItem(const FillModel* source, ContentBudget* budget) : PaintItem(DrawableType::Fill, budget), model(source) {}
    bool updateContent(FrameTime frame, const Matrix& matrix, float alpha) override;
    const FillModel* model;

private:
    // The brush of a still colour is kept while the opacity above stays.
    bool mBrushKept = false;
    float mKeptAlpha = 0;
};

class StrokeItem final : public PaintItem {
public:
    StrokeItem(const StrokeModel* model, ContentBudget* budget);
    bool updateContent(FrameTime frame, const Matrix& matrix, float alpha) override;
    const StrokeModel* model;
};

// The gradient descriptor of a gradient paint, created on first use.
struct GradientPaint {
    Gradient gradient;
    List<GradientStop> stops; // the last evaluated stops
    bool hasGradient = false;
};

class GradientFillItem final : public PaintItem {
public:
    GradientFillItem(const GradientFillModel* source, ContentBudget* budget)
        : PaintItem(DrawableType::Fill, budget), model(source)
    {}
    bool updateContent(FrameTime frame, const Matrix& matrix, float alpha) override;
    const GradientFillModel* model;
    GradientPaint paint;
};

class GradientStrokeItem final : public PaintItem {
public:
    GradientStrokeItem(const GradientStrokeModel* model, ContentBudget* budget);
    bool updateContent(FrameTime frame, const Matrix& matrix, float alpha) override;
    const GradientStrokeModel* model;
    GradientPaint paint;
};

} // namespace brix
