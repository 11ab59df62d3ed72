/*
 * Builds the per-layer render items and draws them. create walks the layer model, charging a layer
 * budget and a nesting depth, narrowing the root-frame span each layer shows in and giving
 * precomposition children their own timing. At each frame, update folds the parent matrix and
 * alpha into the item, records in mDirty what changed and lets the subclass refresh its drawables
 * through updateContent. preprocess then rasterises the masks and drawables against the clip, and
 * render draws the render list through the masks, or first draws the content into a pooled
 * offscreen when effects are active. OffscreenPool recycles bitmaps and caps the bytes live at
 * once.
 */
#include "render/layer_item.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/arena.h"
#include "base/saturate.h"
#include "paint/painter.h"
#include "render/layer_effects.h"
#include "render/mask.h"

namespace brix {

namespace {

constexpr float kEpsilon = 1e-6f;

// A mask of mode None is switched off; a layer with no other mask is drawn
// unmasked, not hidden.
bool hasActiveMask(const LayerModel& model)
{
    // Needs both the flag and extras; a single mask of any mode other than None is enough.
    if (!model.hasMask || !model.extras) return false;
    for (const MaskModel* m : model.extras->masks)
        if (m->mode != MaskMode::None) return true;
    return false;
}

} // namespace

// ---- OffscreenPool ---------------------------------------------------------

OffscreenPool::OffscreenPool(uint64_t maxLiveBytes) : mMaxLiveBytes(maxLiveBytes) { mPool.reserve(10); }

Bitmap OffscreenPool::take(Size size)
{
    const uint64_t w = size.width > 0 ? uint64_t(size.width) : 0;
    // Negative sizes count as zero. The check is against the room left: with a 16 MiB cap and 12
    // MiB live, a 1200×1000 bitmap (4.8 MB) is refused.
    const uint64_t h = size.height > 0 ? uint64_t(size.height) : 0;
    // Over the cap the caller gets a null bitmap, which draws nothing.
    if (w * h * 4 > mMaxLiveBytes - mLiveBytes) return Bitmap();
    Bitmap b;
    // The most recently returned bitmap is reused, reshaped to the new size, before a fresh one is
    // made.
    if (!mPool.empty()) {
        b = std::move(mPool.back());
        mPool.pop_back();
    }
    b.reshape(uint32_t(w), uint32_t(h), BitmapFormat::ARGB32Premultiplied);
    // Counts stride × height, the same figure give subtracts, so taking and giving back balance.
    mLiveBytes += uint64_t(b.stride()) * b.height();
    if (mLiveBytes > mPeakBytes) mPeakBytes = mLiveBytes;
    return b;
}

void OffscreenPool::give(Bitmap bitmap)
{
    // Invalid bitmaps are neither pooled nor counted.
    if (!bitmap.valid()) return;
    const uint64_t bytes = uint64_t(bitmap.stride()) * bitmap.height();
    // The subtraction floors at zero, so a bitmap that take never counted cannot wrap the total
    // around.
    mLiveBytes = bytes > mLiveBytes ? 0 : mLiveBytes - bytes;
    mPool.push_back(std::move(bitmap));
}

// ---- LayerItem -------------------------------------------------------------

LayerItem::LayerItem(const LayerModel* model, BuildContext& build) : mModel(model)
{
    // A mask budget shared across the build can leave LayerMask with fewer masks than the model
    // has; leftMasksOut records that.
    if (hasActiveMask(*model)) mMasks = build.arena.make<LayerMask>(*model, build.maskBudget);
    if (mMasks && model->extras && mMasks->count() < model->extras->masks.size()) build.leftMasksOut = true;
    // Null layers draw nothing, so they never get effects.
    if (model->layerType != LayerType::Null) mEffects = LayerEffects::create(*model, build.arena);
    // Memos go only to transforms that move along curves, one for each unit of motionMemoBudget; a
    // failed arena allocation spends none.
    if (model->transform && model->transform->movesAlongCurves() && build.motionMemoBudget > 0) {
        mMotion = build.arena.make<MotionMemo>();
        if (mMotion) --build.motionMemoBudget;
    }
}

LayerItem::~LayerItem() = default;

namespace {

// Child times are snapped to whole frames within a small distance; the span
// a layer shows in is widened by as much.
constexpr double kTimeSlack = 0.01;

// Sets the root frames `model` can show in from its in and out points and
// its composition's timing.
void showingSpan(const LayerModel& model, BuildContext& build)
{
    // Without a mapping, the span is the parent's whole range. With one, the in and out frames are
    // mapped to root frames and widened by kTimeSlack: offset 10, scale 2, in 0 and out 30 give
    // [9.99, 70.01] before narrowing to the parent's range.
    const BuildContext::Timing& t = build.timing;
    double from = t.from, to = t.to;
    if (t.mapped) {
        double a = t.offset + t.scale * model.inFrame, b = t.offset + t.scale * model.outFrame;
        // A negative scale maps the in point after the out point; swapping keeps from ≤ to.
        if (a > b) std::swap(a, b);
        // Non-finite ends leave the parent's span unchanged.
        if (std::isfinite(a) && std::isfinite(b)) {
            from = std::max(from, a - kTimeSlack);
            to = std::min(to, b + kTimeSlack);
        }
    }
    build.layerFrom = from;
    build.layerTo = to;
}

// The timing of a precomposition layer's children: they show only while it
// does, at its start time and stretch unless a time remap picks their time.
BuildContext::Timing childTiming(const LayerModel& model, const BuildContext& build)
{
    // Child frames map to root frames as offset + scale × frame. The start time is converted with
    // the outer scale before the stretch is multiplied in, so outer offset 0, scale 1, start 20
    // and stretch 2 give offset 20 and scale 2.
    BuildContext::Timing child = build.timing;
    child.from = build.layerFrom;
    child.to = build.layerTo;
    const LayerExtras* extras = model.extras.get();
    const bool remapped = extras && extras->hasTimeRemap && extras->composition;
    child.offset += child.scale * double(model.startTime);
    child.scale *= double(model.timeStretch);
    // Under a time remap, or with a map that is non-finite or flat, the children are marked
    // unmapped and take the span as given, without narrowing.
    if (remapped || !std::isfinite(child.offset) || !std::isfinite(child.scale) || child.scale == 0)
        child.mapped = false;
    return child;
}

} // namespace

LayerItem* LayerItem::create(const LayerModel* model, int32_t depth, BuildContext& build)
{
    if (!model) return nullptr;
    // Each created layer costs one unit of layerBudget; a layer too deep or over budget is dropped
    // and leftLayersOut is set.
    if (depth >= BuildContext::kMaxNesting || build.layerBudget <= 0) {
        build.leftLayersOut = true;
        return nullptr;
    }
    --build.layerBudget;
    // Sets layerFrom and layerTo, which childTiming reads for a precomposition's children.
    showingSpan(*model, build);
    Arena& arena = build.arena;
    switch (model->layerType) {
    case LayerType::Precomp: {
        // The child timing is in place only while the precomposition item is constructed, then
        // restored so that siblings see the outer timing.
        const BuildContext::Timing outer = build.timing;
        build.timing = childTiming(*model, build);
        LayerItem* item = arena.make<PrecompLayerItem>(model, depth, build);
        build.timing = outer;
        return item;
    }
    case LayerType::Solid: return arena.make<SolidLayerItem>(model, build);
    case LayerType::Image: return arena.make<ImageLayerItem>(model, build);
    case LayerType::Shape: return arena.make<ShapeLayerItem>(model, build);
    case LayerType::Null: return arena.make<NullLayerItem>(model, build);
    // An unknown layer type produces no item but has still used a unit of the budget.
    default: return nullptr;
    }
}

bool LayerItem::isShowing() const { return isVisible() && std::fabs(mAlpha) > kEpsilon; }

Matrix LayerItem::localMatrix(FrameTime frame) const { return localMatrixAt(frame, 0); }

Matrix LayerItem::localMatrixAt(FrameTime frame, int32_t depth) const
{
    // Past kMaxParentDepth the parent chain is cut with an identity matrix, which bounds the
    // recursion on long or cyclic parent links.
    if (depth > kMaxParentDepth) return Matrix();
    Matrix own;
    if (const TransformModel* t = mModel->transform) own = t->matrixAt(frame, mModel->autoOrient, mMotion);
    if (!mParent) return own;
    return Matrix::multiply(own, mParent->localMatrixAt(frame, depth + 1));
}

void LayerItem::update(FrameTime frame, const Matrix& parentMatrix, float parentAlpha)
{
    // The frame is stored even for a hidden layer, so effectsFor compares against the current
    // frame.
    mFrame = frame;
    if (!isVisible()) return;

    const float opacity = mModel->transform ? mModel->transform->opacityAt(frame) : 1.0f;
    const float alpha = opacity * parentAlpha;
    // A zero alpha stops here before the matrix or content is touched; mAlpha of 0 makes isShowing
    // false. mDirty is left as it is for the next visible update.
    if (std::fabs(alpha) <= kEpsilon) {
        mAlpha = 0;
        return;
    }

    if (mEffects) {
        // The square root of the parent's area scale: a uniform scale s gives s, and scales of 2
        // and 0.5 on the two axes give 1.
        const float det = parentMatrix.m11 * parentMatrix.m22 - parentMatrix.m12 * parentMatrix.m21;
        mContainerScale = std::sqrt(std::fabs(det));
    }
    const Matrix m = Matrix::multiply(localMatrix(frame), parentMatrix);
    if (mMatrix.notEquals(m)) {
        mDirty |= LayerDirty::MatrixChanged;
        mMatrix = m;
    }
    if (std::fabs(mAlpha - alpha) >= kEpsilon) {
        mDirty |= LayerDirty::AlphaChanged;
        mAlpha = alpha;
    }
    // Masks are handed the dirty bits before they are cleared below.
    if (mMasks) mMasks->update(frame, mMatrix, mAlpha, mDirty);
    // Static layers with nothing changed skip updateContent; precompositions always go on to it.
    if (mModel->layerType != LayerType::Precomp && mDirty == LayerDirty::None && mModel->isStatic) return;

    updateContent();
    mDirty = LayerDirty::None;
}

void LayerItem::preprocess(const Rect& clip)
{
    if (!isShowing()) return;
    if (mMasks) mMasks->preprocess(clip);
    preprocessContent(clip);
}

const std::vector<Drawable*>& LayerItem::emptyList()
{
    // A function-local static gives every item one shared empty list to return by reference.
    static const std::vector<Drawable*> empty;
    return empty;
}

const std::vector<Drawable*>& LayerItem::renderList() { return emptyList(); }

bool LayerItem::effectiveMask(const RenderContext& context, const SpanRuns& inheritedMask, SpanRuns& out)
{
    // Returns false when the masks leave nothing to draw; true with an empty out means draw
    // unclipped. The item's own masks are intersected with the inherited mask when there is one.
    if (!mMasks) {
        out = inheritedMask;
        return true;
    }
    out = mMasks->combinedSpans(context.frame);
    if (!inheritedMask.isEmpty()) out = SpanRuns::intersect(out, inheritedMask);
    return !out.isEmpty();
}

Bitmap RenderContext::takeOffscreen(const Rect& box)
{
    // The budget is spent before the take; a zero-width result (the pool is over its cap, or the
    // box is empty) goes back to the pool and the caller gets a null bitmap.
    if (!spendOffscreen(box)) return Bitmap();
    Bitmap bitmap = pool.take(Size{box.width(), box.height()});
    if (bitmap.width() == 0) {
        pool.give(std::move(bitmap));
        return Bitmap();
    }
    return bitmap;
}

namespace {

// Draws a drawable alone into a bitmap covering what it draws and
// composites that with the drawable's mode; false (nothing drawn) when the
// bitmap cannot be had.
bool drawBlended(Painter& painter, const Drawable& d, const SpanRuns& spans, const SpanRuns& mask,
                 RenderContext& context)
{
    Rect box = intersectRects(spans.boundingBox(), painter.visibleRect());
    if (!mask.isEmpty()) box = intersectRects(box, mask.boundingBox());
    // An empty box counts as drawn, so the caller does not fall back to drawing the drawable
    // unblended.
    if (box.empty()) return true;
    Bitmap bitmap = context.takeOffscreen(box);
    // Returning false makes renderDrawables draw this drawable with normal blending instead.
    if (bitmap.width() == 0) return false;
    {
        Painter separate(bitmap);
        separate.setWindow(box);
        separate.setBrush(d.brush);
        // The painter's current opacity is applied inside the offscreen, and the bitmap is then
        // blended at a full 255.
        separate.setOpacity(painter.spanData().opacity);
        if (mask.isEmpty()) separate.drawRle(Point(), spans);
        else separate.drawRle(spans, mask);
    }
    painter.blendBitmap(box, bitmap, d.blendMode, 255);
    context.pool.give(std::move(bitmap));
    return true;
}

} // namespace

Rect LayerItem::maskBox(const RenderContext& context, const Rect& everything)
{
    // Without masks the given rect passes through, so contentBounds leaves its box uncut.
    return mMasks ? mMasks->combinedSpans(context.frame).boundingBox() : everything;
}

Rect LayerItem::bounds(RenderContext& context)
{
    const Rect box = contentBounds(context);
    const LayerEffects* effects = effectsFor(context);
    return effects ? growRect(box, effects->reach()) : box;
}

Rect LayerItem::contentBounds(RenderContext& context)
{
    Rect box;
    // The union of the rasterised spans reflects the last preprocess, not the current path.
    for (const Drawable* d : renderList()) box = uniteRects(box, d->spans().boundingBox());
    return intersectRects(box, maskBox(context, box));
}

void LayerItem::renderDrawables(Painter& painter, const SpanRuns& inheritedMask, RenderContext& context,
                                uint8_t opacity)
{
    const std::vector<Drawable*>& list = renderList();
    if (list.empty()) return;
    SpanRuns mask;
    // Nothing is drawn when the masks leave no coverage.
    if (!effectiveMask(context, inheritedMask, mask)) return;
    painter.setOpacity(opacity);
    for (Drawable* d : list) {
        const SpanRuns spans = d->spans();
        // Blended drawables go through drawBlended; one that cannot get a bitmap falls through to
        // normal drawing.
        if (d->blendMode != LayerBlendMode::Normal && drawBlended(painter, *d, spans, mask, context)) continue;
        painter.setBrush(d->brush);
        if (mask.isEmpty()) painter.drawRle(Point(), spans);
        else painter.drawRle(spans, mask);
    }
    // Resetting the opacity keeps it from affecting later drawing on the same painter.
    painter.setOpacity(255);
}

bool LayerItem::drawnApart(const std::vector<Drawable*>& list)
{
    // Pairwise: beyond a handful of drawables the test costs more than the
    // offscreen it saves.
    constexpr size_t kMaxChecked = 16;
    // True when every drawable blends normally and no two bounding boxes overlap; lists longer
    // than 16 answer false without a check, and an empty list answers true.
    if (list.size() > kMaxChecked) return false;
    // The size check above keeps the list within this fixed array.
    Rect boxes[kMaxChecked];
    for (size_t i = 0; i < list.size(); ++i) {
        // A blended drawable is composited from a bitmap of its own.
        if (list[i]->blendMode != LayerBlendMode::Normal) return false;
        boxes[i] = list[i]->spans().boundingBox();
        for (size_t j = 0; j < i; ++j)
            if (!intersectRects(boxes[i], boxes[j]).empty()) return false;
    }
    return true;
}

bool LayerItem::alphaAsCoverage(const SpanRuns& inheritedMask, RenderContext& context, const Rect& clip, SpanRuns& out)
{
    // True means out holds the layer's whole result as coverage; true with an empty out means the
    // layer covers nothing.
    out = SpanRuns();
    // Shape and solid layers draw their render list and nothing else; a
    // solid's opacity is in its colour, a shape layer's would scale
    // coverage or go through an offscreen.
    const LayerType type = mModel->layerType;
    if (type != LayerType::Shape && type != LayerType::Solid) return false;
    // Active effects change pixels in ways coverage cannot express.
    if (mEffects && isShowing() && effectsFor(context)) return false;
    const std::vector<Drawable*>& list = renderList();
    if (list.empty()) return true;
    if (list.size() != 1) return false;
    if (type == LayerType::Shape && std::fabs(mAlpha - 1.0f) >= kEpsilon) return false;
    const Drawable& d = *list.front();
    if (d.blendMode != LayerBlendMode::Normal || d.brush.kind != BrushKind::Solid || d.brush.color.a != 255)
        return false;
    // An opaque colour over nothing leaves the coverage as alpha, clipped
    // as renderDrawables clips it.
    SpanRuns mask;
    // Masks that leave nothing still give a valid answer: no coverage.
    if (!effectiveMask(context, inheritedMask, mask)) return true;
    out = mask.isEmpty() ? d.spans() : SpanRuns::intersect(d.spans(), mask);
    // Full coverage keeps coverage as it is: spans inside the clip need no
    // copy.
    const Rect box = out.boundingBox();
    // The spans are cut to the clip only when they stick out of it.
    if (intersectRects(box, clip) != box) out = SpanRuns::rectIntersect(clip, out);
    return true;
}

void LayerItem::renderThroughOffscreen(Painter& painter, const SpanRuns& inheritedMask, RenderContext& context)
{
    // The content is drawn at full opacity into the offscreen and the bitmap is then drawn once at
    // the layer's alpha, so the alpha applies to the composed content rather than to each
    // drawable.
    Rect box = intersectRects(bounds(context), painter.visibleRect());
    if (!inheritedMask.isEmpty()) box = intersectRects(box, inheritedMask.boundingBox());
    if (box.empty() || !context.spendOffscreen(box)) return;
    Bitmap bitmap = context.pool.take(Size{box.width(), box.height()});
    {
        Painter offscreen(bitmap);
        offscreen.setWindow(box);
        renderContent(offscreen, inheritedMask, context);
        offscreen.end();
    }
    painter.drawBitmap(box, bitmap, bitmap.rect(), unitToByte(mAlpha));
    context.pool.give(std::move(bitmap));
}

void LayerItem::renderContent(Painter& painter, const SpanRuns& inheritedMask, RenderContext& context)
{
    renderDrawables(painter, inheritedMask, context);
}

void LayerItem::render(Painter& painter, const SpanRuns& inheritedMask, RenderContext& context)
{
    // When the effects path declines (hidden, or no active effects), the content draws directly.
    if (mEffects && renderWithEffects(painter, inheritedMask, context)) return;
    renderContent(painter, inheritedMask, context);
}

const LayerEffects* LayerItem::effectsFor(const RenderContext& context)
{
    if (!mEffects) return nullptr;
    // Re-evaluates only when the frame, the container scale or the viewport changed since the last
    // evaluation; otherwise the cached steps are reused.
    if (mFrame != mEffectsFrame || mContainerScale != mEffectsScale || context.frame != mEffectsViewport) {
        mEffectsFrame = mFrame;
        mEffectsScale = mContainerScale;
        mEffectsViewport = context.frame;
        mEffects->evaluate(mFrame, mContainerScale, float(std::max(context.frame.width(), context.frame.height())));
    }
    // Null when no effect or style changes pixels at this frame.
    return mEffects->active() ? mEffects : nullptr;
}

bool LayerItem::renderWithEffects(Painter& painter, const SpanRuns& inheritedMask, RenderContext& context)
{
    // Returning true means the layer is handled, even when nothing is drawn because the box is
    // empty or the budget or pool refused.
    if (!isShowing()) return false;
    const LayerEffects* effects = effectsFor(context);
    if (!effects) return false;
    // Only pixels within the effects' reach of what shows matter, and only
    // those the content can spread to.
    Rect visible = painter.visibleRect();
    if (!inheritedMask.isEmpty()) visible = intersectRects(visible, inheritedMask.boundingBox());
    const EffectReach reach = effects->reach();
    // The content grown by the reach is intersected with the visible area grown in mirror. With a
    // reach of 6 on each side, content [0, 100] and visible [50, 80] give [44, 86] on that axis.
    const Rect box = intersectRects(growRect(contentBounds(context), reach), growRect(visible, reach, true));
    if (box.empty() || !context.spendOffscreen(box)) return true;
    Bitmap bitmap = context.pool.take(Size{box.width(), box.height()});
    if (bitmap.width() == 0) {
        context.pool.give(std::move(bitmap));
        return true;
    }
    {
        // The inherited mask cuts the result, not what the effects start from.
        Painter offscreen(bitmap);
        offscreen.setWindow(box);
        renderContent(offscreen, SpanRuns(), context);
        offscreen.end();
    }
    effects->apply(bitmap, context);
    // When opacityInContent reports the alpha already drawn into the content, drawing at 255 keeps
    // it from being applied twice.
    const int32_t alpha = opacityInContent() ? 255 : unitToByte(mAlpha);
    if (inheritedMask.isEmpty()) {
        painter.drawBitmap(box, bitmap, bitmap.rect(), alpha);
    } else {
        // With an inherited mask, the bitmap becomes a texture brush moved to the box's corner and
        // painted through the mask's spans.
        Texture texture;
        texture.bitmap = bitmap;
        texture.matrix.translate(float(box.left), float(box.top));
        texture.alpha = alpha;
        painter.setBrush(Brush(&texture));
        painter.drawRle(Point(), inheritedMask);
        // The brush is reset because it points at the local texture, which goes away at the end of
        // this block.
        painter.setBrush(Brush());
    }
    context.pool.give(std::move(bitmap));
    return true;
}

// ---- SolidLayerItem --------------------------------------------------------

SolidLayerItem::SolidLayerItem(const LayerModel* model, BuildContext& build)
    : LayerItem(model, build), mDrawable(DrawableType::Fill)
{
    // The list always holds the one drawable; renderList hides it while the layer is not showing.
    mList.push_back(&mDrawable);
}

const std::vector<Drawable*>& SolidLayerItem::renderList() { return isShowing() ? mList : emptyList(); }

void SolidLayerItem::updateContent()
{
    // The path is rebuilt only when the matrix changes: the width × height rect in layer space,
    // mapped by the full matrix.
    if (has(mDirty, LayerDirty::MatrixChanged)) {
        mPath.reset();
        mPath.addRect(RectF(0, 0, float(mModel->width), float(mModel->height)), PathDirection::Clockwise);
        mPath.transform(mMatrix);
        mDrawable.setPath(mPath);
    }
    if (has(mDirty, LayerDirty::AlphaChanged)) {
        const ColorF c = mModel->extras ? mModel->extras->solidColor : ColorF::white();
        // The alpha is folded into the colour's alpha byte; without extras the colour is white.
        mDrawable.brush = Brush(Color{unitToByte(mAlpha), unitToByte(c.r), unitToByte(c.g), unitToByte(c.b)});
    }
}

void SolidLayerItem::preprocessContent(const Rect& clip) { mDrawable.preprocess(clip); }

// ---- ImageLayerItem --------------------------------------------------------

ImageLayerItem::ImageLayerItem(const LayerModel* model, BuildContext& build)
    : LayerItem(model, build), mDrawable(DrawableType::Fill)
{
    const AssetModel* asset = model->extras ? model->extras->asset : nullptr;
    // Without an asset holding an image, the render list stays empty and updateContent and
    // preprocessContent do nothing.
    if (!asset || !asset->image.held()) return;
    mAsset = asset;
    // The brush points at the member texture, so later changes to its matrix and alpha reach
    // drawing without a new brush.
    mDrawable.brush = Brush(&mTexture);
    mList.push_back(&mDrawable);
}

const std::vector<Drawable*>& ImageLayerItem::renderList() { return isShowing() ? mList : emptyList(); }

void ImageLayerItem::updateContent()
{
    if (!mAsset) return;
    if (has(mDirty, LayerDirty::MatrixChanged)) {
        mPath.reset();
        mPath.addRect(RectF(0, 0, float(mAsset->width), float(mAsset->height)), PathDirection::Clockwise);
        mPath.transform(mMatrix);
        mDrawable.setPath(mPath);
        // The texture follows the same matrix, so the image maps onto the transformed rect.
        mTexture.matrix = mMatrix;
    }
    if (has(mDirty, LayerDirty::AlphaChanged)) mTexture.alpha = unitToByte(mAlpha);
}

void ImageLayerItem::preprocessContent(const Rect& clip)
{
    if (!mAsset) return;
    if (!mTexture.bitmap.valid()) {
        // The image is decoded when the layer first shows; one that does not
        // decode draws nothing.
        mTexture.bitmap = mAsset->image.bitmap();
        if (!mTexture.bitmap.valid()) {
            // Clearing mAsset and the list makes every later update and preprocess return early,
            // so the item draws nothing from then on.
            mAsset = nullptr;
            mList.clear();
            return;
        }
    }
    mDrawable.preprocess(clip);
}

} // namespace brix
