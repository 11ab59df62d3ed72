// Per-frame cost of shape content: update, outline collection and
// rasterisation of a layer's content tree.
#include <benchmark/benchmark.h>

#include <vector>

#include "model/model.h"
#include "render/content_item.h"
#include "render/drawable.h"
#include "render/trim_item.h"

namespace brix {
namespace {

// Builds its content tree once in the constructor, then frame() replays one frame of update,
// outline collection and preprocessing. The tree and its root live in `arena`, and `budget` is
// handed to buildContent with it.
struct Scene {
    RefPtr<CompositionModel> model = CompositionModel::create();
    List<ModelObject*> items;
    Arena arena;
    ContentBudget budget;
    ContentGroupItem* root = nullptr;
    std::vector<Drawable*> drawables;

    // `groups` groups of an ellipse, a rectangle, a fill and a stroke; then a
    // repeater of `copies` copies of a star with a fill.
    Scene(int groups, float copies)
    {
        for (int i = 0; i < groups; ++i) {
            GroupModel* g = model->make<GroupModel>();
            items.push(g);
            auto* e = model->make<EllipseModel>();
            // Positions wrap modulo 460 and start at 20, so every ellipse centre stays within
            // 20..479 of the 512 view; for example, i = 13 gives x = 20 + 481 % 460 = 41.
            e->position.staticValue = PointF(float(20 + (i * 37) % 460), float(20 + (i * 53) % 460));
            e->size.staticValue = PointF(30, 20);
            g->items.push(e);
            auto* r = model->make<RectModel>();
            r->position.staticValue = PointF(float(30 + (i * 41) % 440), float(30 + (i * 29) % 440));
            r->size.staticValue = PointF(25, 25);
            r->roundness.staticValue = 4;
            g->items.push(r);
            auto* f = model->make<FillModel>();
            f->color.staticValue = ColorF(0.2f, 0.5f, 0.8f);
            g->items.push(f);
            auto* s = model->make<StrokeModel>();
            s->width.staticValue = 3;
            g->items.push(s);
        }
        auto* rep = model->make<RepeaterModel>();
        rep->content = model->make<GroupModel>();
        auto* star = model->make<PolystarModel>();
        star->starType = PolystarType::Star;
        star->points.staticValue = 5;
        star->outerRadius.staticValue = 20;
        star->innerRadius.staticValue = 10;
        star->position.staticValue = PointF(256, 256);
        rep->content->items.push(star);
        rep->content->items.push(model->make<FillModel>());
        rep->copies.staticValue = copies;
        // Spreads the copies evenly over a full turn: 24 copies are 15 degrees apart.
        rep->rotation.staticValue = 360.0f / copies;
        rep->anchor.staticValue = PointF(256, 256);
        rep->endOpacity.staticValue = 20;
        rep->updateMaxCopies();
        items.push(rep);

        // The root has no parent and is made in the scene's arena, so it lives as long as the
        // Scene.
        root = arena.make<ContentGroupItem>(nullptr);
        // linkPaints runs only after buildContent has made the whole tree from `items`.
        buildContent(*root, items.data(), items.size(), budget, arena);
        linkPaints(*root, arena);
    }

    void frame(int32_t f, const Matrix& m, LayerDirty dirty)
    {
        // The opacity is 1, so only the matrix and the dirty flags vary between frames.
        root->update(f, m, 1.0f, dirty);
        // Cleared each frame so that the list holds only this frame's drawables.
        drawables.clear();
        const Rect clip(0, 0, 512, 512);
        // Drawables are collected and preprocessed against the same 512 x 512 clip.
        root->renderList(drawables, &clip);
        for (Drawable* d : drawables) d->preprocess(clip);
    }
};

// The layer moves every frame: every outline is re-mapped and re-rasterised.
void BM_ContentMovingLayer(benchmark::State& state)
{
    // state.range(0) is the number of groups, 10 or 100; the repeater always has 24 copies.
    Scene scene(int(state.range(0)), 24);
    int32_t f = 0;
    for (auto _ : state) {
        Matrix m;
        // Both terms change with f, so most consecutive frames get a different matrix; f = 8
        // translates by 1 and rotates by 3.
        m.translate(float(f % 7), 0).rotate(float(f % 5));
        scene.frame(f++, m, LayerDirty::MatrixChanged);
        benchmark::DoNotOptimize(scene.drawables.data());
    }
}
BENCHMARK(BM_ContentMovingLayer)->Arg(10)->Arg(100);

// Nothing changes between frames: no outline is rebuilt or rasterised.
void BM_ContentUnchangedFrames(benchmark::State& state)
{
    Scene scene(int(state.range(0)), 24);
    // The first frame, with every flag set, is outside the timed loop, so the loop measures only
    // frames that carry LayerDirty::None.
    scene.frame(0, Matrix(), LayerDirty::All);
    int32_t f = 1;
    for (auto _ : state) {
        scene.frame(f++, Matrix(), LayerDirty::None);
        benchmark::DoNotOptimize(scene.drawables.data());
    }
}
BENCHMARK(BM_ContentUnchangedFrames)->Arg(10)->Arg(100);

} // namespace
} // namespace brix
