// Builds small shape-layer content trees from hand-made model records and
// runs them through update, trimming, collection and rasterisation the way a
// shape layer does.
#pragma once

#include <cstdint>
#include <vector>

#include "model/model.h"
#include "raster/span_runs.h"
#include "render/content_item.h"
#include "render/drawable.h"
#include "render/trim_item.h"

namespace brix::test {

// Coverage of pixel (x, y) in a set of span runs; 0 where nothing covers it.
inline int coverageAt(const SpanRuns& spans, int x, int y)
{
    const Span* s = spans.data();
    for (int32_t i = 0; i < spans.size(); ++i) {
        if (s[i].y == y && x >= s[i].x && x < s[i].x + s[i].len) return s[i].coverage;
    }
    return 0;
}

// Keyframes that hold `from` before frame `at` and `to` from then on.
template <class Value>
void holdThenJump(Value& property, typename Value::ValueType from, typename Value::ValueType to, float at)
{
    property.isStatic = false;
    typename Value::KeyframeType* k = property.keyframes.pushDefault();
    k->startFrame = at - 1;
    k->endFrame = at;
    k->interpolator = nullptr;
    k->startValue = from;
    k->endValue = to;
}

class ContentScene {
public:
    ContentScene() : model(CompositionModel::create()) {}

    template <class T>
    T* add(List<ModelObject*>& into)
    {
        T* record = model->make<T>();
        into.push(record);
        return record;
    }

    RectModel* rect(List<ModelObject*>& into, PointF centre, PointF size)
    {
        RectModel* r = add<RectModel>(into);
        r->position.staticValue = centre;
        r->size.staticValue = size;
        return r;
    }
    EllipseModel* ellipse(List<ModelObject*>& into, PointF centre, PointF size)
    {
        EllipseModel* e = add<EllipseModel>(into);
        e->position.staticValue = centre;
        e->size.staticValue = size;
        return e;
    }
    // An open polyline through the given points.
    PathModel* polyline(List<ModelObject*>& into, std::initializer_list<PointF> points)
    {
        PathModel* p = add<PathModel>(into);
        BezierPathValue& v = p->shape.staticValue;
        bool first = true;
        PointF previous;
        for (PointF pt : points) {
            if (!first) {
                v.points.push(previous); // straight segment: tangents on the end points
                v.points.push(pt);
            }
            v.points.push(pt);
            previous = pt;
            first = false;
        }
        return p;
    }
    FillModel* fill(List<ModelObject*>& into, ColorF color, float opacity = 100)
    {
        FillModel* f = add<FillModel>(into);
        f->color.staticValue = color;
        f->opacity.staticValue = opacity;
        return f;
    }
    StrokeModel* stroke(List<ModelObject*>& into, ColorF color, float width)
    {
        StrokeModel* s = add<StrokeModel>(into);
        s->color.staticValue = color;
        s->width.staticValue = width;
        return s;
    }
    GroupModel* group(List<ModelObject*>& into) { return add<GroupModel>(into); }
    TransformModel* transform(GroupModel& g, const Matrix& m, float opacity = 1)
    {
        TransformModel* t = model->make<TransformModel>();
        t->staticMatrix = m;
        t->staticOpacity = opacity;
        g.transform = t;
        return t;
    }

    // Builds the content tree from `items` and links paints and trims.
    void build(const List<ModelObject*>& items)
    {
        root = arena.make<ContentGroupItem>(nullptr);
        buildContent(*root, items.data(), items.size(), budget, arena);
        linkPaints(*root, arena);
        linkModifiers(*root, arena);
    }

    // One frame as a shape layer runs it; returns the drawables in drawing
    // order, rasterised.
    const std::vector<Drawable*>& render(int32_t frame, const Matrix& layerMatrix = Matrix(),
                                         LayerDirty dirty = LayerDirty::All)
    {
        root->update(frame, layerMatrix, 1.0f, dirty);
        applyModifiers(*root);
        drawables.clear();
        const Rect clip(0, 0, 256, 256);
        root->renderList(drawables, &clip);
        for (Drawable* d : drawables) d->preprocess(clip);
        return drawables;
    }

    RefPtr<CompositionModel> model;
    List<ModelObject*> layer; // the shape layer's items
    Arena arena;
    ContentBudget budget;
    ContentGroupItem* root = nullptr;
    std::vector<Drawable*> drawables;
};

} // namespace brix::test
