// Shape layers: a tree of content items evaluated at full opacity, drawn with
// the layer's opacity applied once to the whole layer.
#include <cmath>

#include "base/arena.h"
#include "base/saturate.h"
#include "paint/painter.h"
#include "render/content_item.h"
#include "render/drawable.h"
#include "render/layer_item.h"

namespace brix {

namespace {

constexpr float kEpsilon = 1e-6f;

} // namespace

ShapeLayerItem::ShapeLayerItem(const LayerModel* model, BuildContext& build) : LayerItem(model, build)
{
    mRoot = build.arena.make<ContentGroupItem>(nullptr);
    if (!mRoot) return;
    build.content.openLayer(build.layerFrom, build.layerTo);
    buildContent(*mRoot, model->content.data(), model->content.size(), build.content, build.arena);
    build.content.closeLayer();
    linkPaints(*mRoot, build.arena);
    if (model->hasTrim) linkModifiers(*mRoot, build.arena);
}

const std::vector<Drawable*>& ShapeLayerItem::renderList() { return gatherList(nullptr); }

const std::vector<Drawable*>& ShapeLayerItem::gatherList(const Rect* cull)
{
    if (!isShowing() || !mRoot) return emptyList();
    // What is drawn changes only with an update: the list is gathered once
    // for the preprocessing, the boxes and the drawing of a frame.
    if (mListStale) {
        mList.clear();
        mRoot->renderList(mList, cull);
        mListStale = false;
    }
    return mList;
}

void ShapeLayerItem::updateContent()
{
    if (!mRoot) return;
    mListStale = true;
    mRoot->update(mFrame, mMatrix, 1.0f, mDirty);
    if (mModel->hasTrim) applyModifiers(*mRoot);
}

void ShapeLayerItem::preprocessContent(const Rect& clip)
{
    if (!mRoot) return;
    // Nothing outside the clip is rasterised: outlines wholly outside it
    // need not be gathered either.
    for (Drawable* d : gatherList(&clip)) d->preprocess(clip);
}

void ShapeLayerItem::render(Painter& painter, const SpanRuns& inheritedMask, RenderContext& context)
{
    if (std::fabs(mAlpha) <= kEpsilon) return;
    // Nothing to draw needs no offscreen bitmap either.
    const std::vector<Drawable*>& list = renderList();
    if (list.empty()) return;
    if (mEffects && renderWithEffects(painter, inheritedMask, context)) return;
    if (std::fabs(mAlpha - 1.0f) < kEpsilon) renderContent(painter, inheritedMask, context);
    else if (drawnApart(list)) renderDrawables(painter, inheritedMask, context, unitToByte(mAlpha));
    else renderThroughOffscreen(painter, inheritedMask, context);
}

} // namespace brix
