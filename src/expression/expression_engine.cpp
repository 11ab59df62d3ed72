/*
 * Runs the scripts carried by a composition's properties in a Duktape heap and hands their results
 * back to those properties. start registers the layers of the document and its non-image assets,
 * installs the natives and the prelude, and compileAll compiles each distinct text once and binds
 * its slots to their properties. evaluate runs a slot at a layer-local frame through the prelude's
 * __run, converts the result and caches it per frame, or for good when it read nothing that
 * changes with time. Natives give scripts integer ids for properties, layers and compositions, and
 * reading a scripted property evaluates its script nested. Allocator and interrupt hooks charge
 * per-evaluation and per-frame budgets that beginFrame resets.
 */
#include "expression/expression_engine.h"

#include <duktape.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>

#include "base/string_map.h"
#include "expression/prelude.h"
#include "vector/easing.h"
#include "vector/matrix.h"

namespace brix {

namespace {

// The compiled scripts live in this array of the global stash, one function
// for every distinct source.
constexpr const char* kScriptsKey = "scripts";

// Per-script state: the compiled function, the evaluation guards and the last result, which
// evaluate fills and the public accessors read; mSlots[i] belongs to the composition's script i.
struct Slot {
    // The script record from the composition; its kind decides how a result is converted.
    const PropertyScript* script = nullptr;
    // Stored on the property at compile time, so evaluateExpression and its kin reach this slot's
    // index through it.
    ExpressionBinding binding;
    // Index of the property's entry in mProperties; -1 until compileAll registers it.
    int32_t property = -1;
    // The compiled function (kept alive by the scripts array); properties
    // carrying the same text share it (each evaluation brings its own
    // bindings).
    void* function = nullptr;
    // Set only when the text compiled and the property was registered; evaluate refuses other
    // slots.
    bool compiled = false;
    // True while the script runs, so a script that reaches its own value again gets keyframes
    // instead of recursing.
    bool evaluating = false;
    // Makes each slot count at most once in runFailures, however many frames fail.
    bool failedOnce = false;
    // The last result holds at every frame.
    bool constant = false;
    // Some value other than the constant one was given out (a result that
    // changes with time, or the keyframes).
    bool gaveOther = false;
    // The cache holds one frame: a second request for cachedFrame returns cacheOk without running,
    // and values or path hold the result only when cacheOk.
    bool cacheValid = false;
    bool cacheOk = false;
    FrameTime cachedFrame = 0;
    // One component for a scalar, two for a point or position, three for a colour.
    float values[4] = {};
    // The result of a path property, rebuilt by each successful path conversion.
    BezierPathValue path;
};

// A property scripts may read: its kind, its value and the layer whose
// time it follows.
struct PropertyRef {
    PropertyKind kind = PropertyKind::Scalar;
    // Points at the model's animated property of that kind; pushKeyframed and keyTimes cast it
    // back by kind.
    const void* value = nullptr;
    // Index into mLayers whose time mapping applies; -1 means composition time.
    int32_t layer = -1;
    // Slot of the script the property carries, or -1; with a slot, reading the property runs that
    // script.
    int32_t slot = -1;
};

// Entry of the sorted address index layerIndex builds: a layer and its position in mLayers.
struct LayerAddress {
    const LayerModel* layer = nullptr;
    int32_t index = -1;
};

// Entry of mScripted, kept sorted by property address so slotOf can binary-search it.
struct ScriptedProperty {
    const void* property = nullptr;
    int32_t slot = -1;
};

// A layer as scripts hold it: the handle is its position in mLayers, and comp indexes mComps.
struct LayerRef {
    const LayerModel* layer = nullptr;
    int32_t comp = 0;
};

// A composition scripts can address; addComp sets layers for an asset and rootLayers for the
// document, never both.
struct CompRef {
    const char* name = "";
    const List<LayerModel*>* layers = nullptr;
    const List<ModelObject*>* rootLayers = nullptr;
    int32_t width = 0;
    int32_t height = 0;

    // Zero when neither list is set.
    uint32_t size() const { return layers ? layers->size() : rootLayers ? rootLayers->size() : 0; }
    const LayerModel* at(uint32_t i) const
    {
        // The document's root content holds ModelObject pointers, cast to layers here.
        return layers ? (*layers)[i] : static_cast<const LayerModel*>((*rootLayers)[i]);
    }
};

// Bytes reserved in front of each heap block; the first sizeof(size_t) of them store the requested
// size, which release and reallocate read back to keep mHeapBytes exact.
constexpr size_t kAllocHeader = 16;

} // namespace

// Owns the Duktape heap of one composition and every table the natives index into; the heap's user
// data points at it, which is how the static natives and hooks find it.
class ExpressionEngine {
public:
    // Only stores its inputs; nothing can be evaluated until start succeeds.
    ExpressionEngine(CompositionModel& comp, const ExpressionLimits& limits) : mComp(comp), mLimits(limits) {}
    ~ExpressionEngine()
    {
        // Destroying the heap frees its blocks through release while the engine's counters still
        // exist.
        if (mCtx) duk_destroy_heap(mCtx);
    }

    bool start();
    // frame is local to the property's layer; true when the slot's values or path hold a result
    // for it.
    bool evaluate(uint32_t slot, FrameTime frame);
    const Slot& slot(uint32_t i) const { return mSlots[i]; }
    // Whether every value the slot gave out, and every one it will give, is
    // the same.
    bool settled(uint32_t i) const { return i < mSlotCount && mSlots[i].constant && !mSlots[i].gaveOther; }
    // Without this reset a spent frame budget keeps every later evaluation on keyframes.
    void beginFrame()
    {
        mFrameTicks = 0;
        mFrameEvaluations = 0;
        mFrameAllocated = 0;
        mFrameSpent = false;
    }
    const ExpressionReport& report() const { return mReport; }

    // Allocator and interrupt hooks.
    void* allocate(size_t size);
    void* reallocate(void* ptr, size_t size);
    void release(void* ptr);
    bool interrupt();
    // Counts bytes a running evaluation allocates; false past its budgets.
    bool spend(size_t bytes);

    // Natives (see the prelude for their contracts).
    static ExpressionEngine& of(duk_context* ctx)
    {
        // The heap was created with this engine as the user data of its memory functions, so that
        // is where it is recovered.
        duk_memory_functions f;
        duk_get_memory_functions(ctx, &f);
        return *static_cast<ExpressionEngine*>(f.udata);
    }
    static duk_ret_t nativeValue(duk_context* ctx);
    static duk_ret_t nativeKeyTimes(duk_context* ctx);
    static duk_ret_t nativeProp(duk_context* ctx);
    static duk_ret_t nativeProtos(duk_context* ctx);
    static duk_ret_t nativeKeyValue(duk_context* ctx);
    static duk_ret_t nativeNow(duk_context* ctx);
    static duk_ret_t nativeLayer(duk_context* ctx);
    static duk_ret_t nativeLayerInfo(duk_context* ctx);
    static duk_ret_t nativeItems(duk_context* ctx);
    static duk_ret_t nativeEffects(duk_context* ctx);
    static duk_ret_t nativeComp(duk_context* ctx);
    static duk_ret_t nativeCompInfo(duk_context* ctx);
    static duk_ret_t nativeToComp(duk_context* ctx);
    static duk_ret_t nativeWhere(duk_context* ctx);

private:
    // Fills mComps and mLayers; false without a root layer.
    bool registerLayers();
    void addComp(const char* name, const List<LayerModel*>* layers, const List<ModelObject*>* root, int32_t w,
                 int32_t h);
    int32_t layerIndex(const LayerModel* layer) const;
    int32_t addProperty(PropertyKind kind, const void* value, int32_t layer);
    // The slot of the script a property carries; -1 for none.
    int32_t slotOf(const void* property) const;
    bool compileAll();
    void noteError(const char* message);
    bool convertResult(Slot& s);
    bool convertPathResult(Slot& s);
    bool convertNumbersResult(Slot& s);

    // The frame a property's layer sees at a composition frame.
    double localFrame(int32_t layer, double compFrame) const;
    // Inverse of localFrame.
    double compFrame(int32_t layer, double local) const;
    // Pushes a property's value as scripts see it; keyframedOnly skips its script.
    void pushValue(PropertyRef p, double compFrame, bool keyframedOnly);
    void pushKeyframed(const PropertyRef& p, double localFrame);
    void pushPath(const BezierPathValue& v);
    void pushLayerProps(const LayerModel& layer, int32_t layerIndex);
    void pushItem(const ModelObject& item, int32_t layerIndex, uint32_t index);
    void pushEffects(const List<EffectModel*>& effects, int32_t layerIndex, int depth);
    void putProperty(const char* name, PropertyKind kind, const void* value, int32_t layer);
    // The layer-to-composition matrix at a composition frame, parents included.
    Matrix layerMatrix(int32_t layer, double compFrame, int depth);
    // The path of item positions (and the property's name) that leads to
    // `target` in a layer's content or effects.
    bool findInContent(const void* target, const List<ModelObject*>& items, List<int32_t>& path, const char*& key,
                       bool& inTransform, int depth) const;
    bool findInEffects(const void* target, const List<EffectModel*>& effects, List<int32_t>& path, int depth) const;

    // Read by the natives and written by compileAll, which stores bindings into its properties.
    CompositionModel& mComp;
    ExpressionLimits mLimits;
    duk_context* mCtx = nullptr;
    // One per composition script; the bindings handed to properties point into this array.
    std::unique_ptr<Slot[]> mSlots;
    uint32_t mSlotCount = 0;
    // Every property a script has looked up; the index is the id scripts pass to the natives.
    List<PropertyRef> mProperties;
    // Compiled scripts by the address of their property, for slotOf.
    List<ScriptedProperty> mScripted;
    // Mutable because the const layerIndex builds it lazily.
    mutable List<LayerAddress> mLayerAddresses;
    // Every layer of every registered composition; a layer handle is an index here.
    List<LayerRef> mLayers;
    // Index 0 is the document; assets follow.
    List<CompRef> mComps;
    ExpressionReport mReport;

    // Bytes currently allocated through the hooks, kept under mLimits.memoryBytes.
    size_t mHeapBytes = 0;
    // Interrupt ticks of the innermost evaluation.
    uint32_t mEvaluationTicks = 0;
    // Ticks since beginFrame, across all evaluations.
    uint32_t mFrameTicks = 0;
    // Evaluations started since beginFrame.
    uint32_t mFrameEvaluations = 0;
    // Depth of running evaluations; 0 means no script runs, so allocations are not charged to a
    // budget.
    uint32_t mNesting = 0;
    size_t mEvaluationAllocated = 0;
    size_t mFrameAllocated = 0;
    // Set once an allocation would pass the frame budget; evaluate then gives keyframes until
    // beginFrame.
    bool mFrameSpent = false;
    // The evaluation function of the prelude (kept alive by the global
    // object).
    void* mRun = nullptr;
    // What property values inherit from, by kind (kept alive by the stash).
    void* mArrayProto = nullptr;
    void* mNumberProto = nullptr;
    void* mShapeProto = nullptr;
    // The composition frame of the innermost evaluation, and whether it
    // read anything that changes with time.
    double mNow = 0;
    bool mReadTime = false;
};

namespace {

// Heap hooks: each forwards to the engine passed as user data to duk_create_heap.
void* dukAlloc(void* udata, duk_size_t size) { return static_cast<ExpressionEngine*>(udata)->allocate(size); }
void* dukRealloc(void* udata, void* ptr, duk_size_t size)
{
    return static_cast<ExpressionEngine*>(udata)->reallocate(ptr, size);
}
void dukFree(void* udata, void* ptr) { static_cast<ExpressionEngine*>(udata)->release(ptr); }

// Every call into the heap is protected; a fatal error means the engine
// itself is broken, and Duktape ends the process after this returns.
void dukFatal(void*, const char* message) { std::fprintf(stderr, "brix: expression engine: %s\n", message); }

// Rejects NaN and infinities coming from scripts.
bool isFinite(double v) { return std::isfinite(v); }

// The path of an animated path at a local frame; an interpolated one lives in scratch, so the
// result is valid only while scratch is; nullptr with no keyframe or no memory.
const BezierPathValue* pathKeyAt(const AnimatedPath& v, double frame, BezierPathValue& scratch)
{
    if (v.isStatic) return &v.staticValue;
    // As the shape itself reads it: the last overlapping keyframe wins.
    const auto hit = findKeyframe(v.keyframes, static_cast<float>(frame), KeyframeOverlap::LastWins);
    switch (hit.span) {
    // No keyframe found: the caller pushes undefined.
    case KeyframeSpan::None: return nullptr;
    case KeyframeSpan::BeforeFirst: return &hit.keyframe->startValue;
    case KeyframeSpan::AfterLast: return &hit.keyframe->endValue;
    case KeyframeSpan::Inside: break;
    }
    const Keyframe<BezierPathValue>* k = hit.keyframe;
    const float p = hit.progress;
    const List<PointF>& a = k->startValue.points;
    const List<PointF>& b = k->endValue.points;
    // Keyframes of different sizes interpolate only the points both have.
    const uint32_t n = a.size() < b.size() ? a.size() : b.size();
    scratch.points.clear();
    scratch.closed = k->startValue.closed;
    // Reserving first means the pushes below cannot fail partway.
    if (!scratch.points.reserve(n)) return nullptr;
    for (uint32_t i = 0; i < n; ++i) scratch.points.push(lerp(a[i], b[i], p));
    return &scratch;
}

// Whether keyframed values can change with time: two keys, or one whose span has length. Example:
// a single key from 0 to 0 gives false.
template <class K>
bool hasMotion(const List<K>& keyframes)
{
    return keyframes.size() > 1 || (keyframes.size() == 1 && keyframes[0].endFrame > keyframes[0].startFrame);
}

// Pushes [x, y] as a two-element array.
void pushPoint(duk_context* ctx, double x, double y)
{
    duk_push_array(ctx);
    duk_push_number(ctx, x);
    duk_put_prop_index(ctx, -2, 0);
    duk_push_number(ctx, y);
    duk_put_prop_index(ctx, -2, 1);
}

// The item type code scripts see under ty; empty for other types.
const char* itemCode(ObjectType t)
{
    switch (t) {
    case ObjectType::Group: return "gr";
    case ObjectType::Fill: return "fl";
    case ObjectType::Stroke: return "st";
    case ObjectType::GradientFill: return "gf";
    case ObjectType::GradientStroke: return "gs";
    case ObjectType::Rect: return "rc";
    case ObjectType::Ellipse: return "el";
    case ObjectType::Path: return "sh";
    case ObjectType::Polystar: return "sr";
    case ObjectType::Trim: return "tm";
    case ObjectType::Repeater: return "rp";
    case ObjectType::RoundedCorners: return "rd";
    default: return "";
    }
}

// The animatable properties of a transform, by the names scripts use.
template <class F>
void forEachTransformProperty(const TransformData& d, F&& f)
{
    // Callers that match by address keep the first name found, so the order here decides which
    // name a shared address gets.
    f("anchorPoint", PropertyKind::Point, &d.anchor);
    f("position", PropertyKind::Position, &d.position);
    f("scale", PropertyKind::Point, &d.scale);
    f("rotation", PropertyKind::Scalar, &d.rotation);
    f("opacity", PropertyKind::Scalar, &d.opacity);
    f("skew", PropertyKind::Scalar, &d.skew);
    f("skewAxis", PropertyKind::Scalar, &d.skewAxis);
    // The separate x and y positions exist only with the 3D extras.
    if (d.extra3d) {
        f("xPosition", PropertyKind::Scalar, &d.extra3d->positionX);
        f("yPosition", PropertyKind::Scalar, &d.extra3d->positionY);
    }
}

// The animatable properties of a content item (a group's are its
// transform's).
template <class F>
void forEachItemProperty(const ModelObject& item, F&& f)
{
    // Groups expose their transform's properties, which is how a group matches in findInContent.
    switch (item.objectType) {
    case ObjectType::Group: {
        const auto& g = static_cast<const GroupModel&>(item);
        if (g.transform && g.transform->values) forEachTransformProperty(*g.transform->values, f);
        break;
    }
    case ObjectType::Fill: {
        const auto& fill = static_cast<const FillModel&>(item);
        f("color", PropertyKind::Color, &fill.color);
        f("opacity", PropertyKind::Scalar, &fill.opacity);
        break;
    }
    case ObjectType::Stroke: {
        const auto& st = static_cast<const StrokeModel&>(item);
        f("color", PropertyKind::Color, &st.color);
        f("opacity", PropertyKind::Scalar, &st.opacity);
        f("strokeWidth", PropertyKind::Scalar, &st.width);
        break;
    }
    case ObjectType::GradientFill:
    case ObjectType::GradientStroke: {
        const auto& g = static_cast<const GradientModel&>(item);
        f("startPoint", PropertyKind::Point, &g.startPoint);
        f("endPoint", PropertyKind::Point, &g.endPoint);
        f("opacity", PropertyKind::Scalar, &g.opacity);
        if (item.objectType == ObjectType::GradientStroke)
            f("strokeWidth", PropertyKind::Scalar, &static_cast<const GradientStrokeModel&>(item).width);
        break;
    }
    case ObjectType::Rect: {
        const auto& r = static_cast<const RectModel&>(item);
        f("position", PropertyKind::Point, &r.position);
        f("size", PropertyKind::Point, &r.size);
        f("roundness", PropertyKind::Scalar, &r.roundness);
        break;
    }
    case ObjectType::Ellipse: {
        const auto& el = static_cast<const EllipseModel&>(item);
        f("position", PropertyKind::Point, &el.position);
        f("size", PropertyKind::Point, &el.size);
        break;
    }
    case ObjectType::Path: f("path", PropertyKind::Path, &static_cast<const PathModel&>(item).shape); break;
    case ObjectType::Polystar: {
        const auto& p = static_cast<const PolystarModel&>(item);
        f("position", PropertyKind::Point, &p.position);
        f("points", PropertyKind::Scalar, &p.points);
        f("innerRadius", PropertyKind::Scalar, &p.innerRadius);
        f("outerRadius", PropertyKind::Scalar, &p.outerRadius);
        f("innerRoundness", PropertyKind::Scalar, &p.innerRoundness);
        f("outerRoundness", PropertyKind::Scalar, &p.outerRoundness);
        f("rotation", PropertyKind::Scalar, &p.rotation);
        break;
    }
    case ObjectType::Trim: {
        const auto& t = static_cast<const TrimModel&>(item);
        f("start", PropertyKind::Scalar, &t.start);
        f("end", PropertyKind::Scalar, &t.end);
        f("offset", PropertyKind::Scalar, &t.offset);
        break;
    }
    case ObjectType::Repeater: {
        const auto& r = static_cast<const RepeaterModel&>(item);
        f("copies", PropertyKind::Scalar, &r.copies);
        f("offset", PropertyKind::Scalar, &r.offset);
        break;
    }
    case ObjectType::RoundedCorners:
        f("radius", PropertyKind::Scalar, &static_cast<const RoundedCornersModel&>(item).radius);
        break;
    default: break;
    }
}

} // namespace

// Charges bytes a running script allocates against both budgets; outside an evaluation nothing is
// charged. Example: with a 1 MB frame budget and 900 KB spent, a 200 KB request marks the frame
// spent and fails.
bool ExpressionEngine::spend(size_t bytes)
{
    if (mNesting == 0) return true;
    if (bytes > mLimits.allocationPerFrame || mFrameAllocated + bytes > mLimits.allocationPerFrame) {
        // The rest of the frame keeps keyframes: every refused allocation
        // costs the engine a full collection before it gives up.
        mFrameSpent = true;
        return false;
    }
    // Passing only the evaluation budget fails this allocation but leaves the frame open for other
    // scripts.
    if (mEvaluationAllocated + bytes > mLimits.allocationPerEvaluation) return false;
    mEvaluationAllocated += bytes;
    mFrameAllocated += bytes;
    return true;
}

void* ExpressionEngine::allocate(size_t size)
{
    // Comparing size alone first keeps mHeapBytes + size from wrapping, as mHeapBytes never
    // exceeds the cap.
    if (size > mLimits.memoryBytes || mHeapBytes + size > mLimits.memoryBytes) return nullptr;
    if (!spend(size)) return nullptr;
    // The size is stored in front of the block so release can subtract it.
    unsigned char* p = static_cast<unsigned char*>(std::malloc(size + kAllocHeader));
    if (!p) return nullptr;
    std::memcpy(p, &size, sizeof size);
    mHeapBytes += size;
    return p + kAllocHeader;
}

void* ExpressionEngine::reallocate(void* ptr, size_t size)
{
    // A null pointer makes this a plain allocation.
    if (!ptr) return allocate(size);
    unsigned char* base = static_cast<unsigned char*>(ptr) - kAllocHeader;
    size_t old;
    std::memcpy(&old, base, sizeof old);
    // Size zero frees the block and returns nullptr.
    if (size == 0) {
        release(ptr);
        return nullptr;
    }
    // Only growth is checked and charged; shrinking costs no budget.
    if (size > old && (size - old > mLimits.memoryBytes || mHeapBytes + (size - old) > mLimits.memoryBytes))
        return nullptr;
    if (size > old && !spend(size - old)) return nullptr;
    // On failure realloc leaves the old block and its header intact, so nullptr loses nothing.
    unsigned char* p = static_cast<unsigned char*>(std::realloc(base, size + kAllocHeader));
    if (!p) return nullptr;
    std::memcpy(p, &size, sizeof size);
    // Example: a block grown from 100 to 160 bytes adds 60 to mHeapBytes.
    mHeapBytes = mHeapBytes - old + size;
    return p + kAllocHeader;
}

void ExpressionEngine::release(void* ptr)
{
    if (!ptr) return;
    unsigned char* base = static_cast<unsigned char*>(ptr) - kAllocHeader;
    size_t old;
    std::memcpy(&old, base, sizeof old);
    // Undoes the charge recorded in the header.
    mHeapBytes -= old;
    std::free(base);
}

// Called through brixDuktapeInterrupt while scripts run; true once either tick budget is passed.
bool ExpressionEngine::interrupt()
{
    ++mEvaluationTicks;
    ++mFrameTicks;
    return mEvaluationTicks > mLimits.ticksPerEvaluation || mFrameTicks > mLimits.ticksPerFrame;
}

// Appends the composition and one LayerRef for each of its layers, tagged with the composition's
// index, so a layer's handle is its place across all compositions.
void ExpressionEngine::addComp(const char* name, const List<LayerModel*>* layers, const List<ModelObject*>* root,
                               int32_t w, int32_t h)
{
    CompRef c;
    c.name = name;
    c.layers = layers;
    c.rootLayers = root;
    c.width = w;
    c.height = h;
    // Taken before the push, so it is the index the new entry gets.
    const int32_t index = static_cast<int32_t>(mComps.size());
    if (!mComps.push(c)) return;
    for (uint32_t i = 0; i < c.size(); ++i) {
        LayerRef l;
        l.layer = c.at(i);
        l.comp = index;
        mLayers.push(l);
    }
}

bool ExpressionEngine::registerLayers()
{
    // Without a root layer there is nothing to bind and the engine does not start.
    if (!mComp.rootLayer) return false;
    addComp(mComp.name.c_str(), nullptr, &mComp.rootLayer->content, mComp.width, mComp.height);
    // Image assets have no layers; composition assets are added in the map's iteration order, so
    // their indices follow no document order.
    mComp.assets.forEach([&](const char*, size_t, AssetModel* const& asset) {
        if (asset && !asset->isImage) addComp(asset->id.c_str(), &asset->layers, nullptr, asset->width, asset->height);
    });
    return true;
}

// Maps a layer pointer to its handle by binary search over addresses; -1 when the layer is unknown
// or the index cannot be built.
int32_t ExpressionEngine::layerIndex(const LayerModel* layer) const
{
    // Only at load, once per script: layers by address, sorted on first use.
    auto less = [](const LayerAddress& a, const LayerAddress& b) { return std::less<>()(a.layer, b.layer); };
    // The index is rebuilt whenever mLayers has changed size since it was built.
    if (mLayerAddresses.size() != mLayers.size()) {
        mLayerAddresses.clear();
        if (!mLayerAddresses.reserve(mLayers.size())) return -1;
        for (uint32_t i = 0; i < mLayers.size(); ++i) mLayerAddresses.push({mLayers[i].layer, static_cast<int32_t>(i)});
        std::sort(mLayerAddresses.begin(), mLayerAddresses.end(), less);
    }
    const LayerAddress key{layer, -1};
    const LayerAddress* hit = std::lower_bound(mLayerAddresses.begin(), mLayerAddresses.end(), key, less);
    return hit != mLayerAddresses.end() && hit->layer == layer ? hit->index : -1;
}

// Binary search of mScripted, which must already be sorted; compileAll sorts it before any
// addProperty.
int32_t ExpressionEngine::slotOf(const void* property) const
{
    const ScriptedProperty* first = mScripted.begin();
    const ScriptedProperty* last = mScripted.end();
    const ScriptedProperty* hit = std::lower_bound(
        first, last, property, [](const ScriptedProperty& a, const void* p) { return std::less<>()(a.property, p); });
    return hit != last && hit->property == property ? hit->slot : -1;
}

// Appends an entry on every call, even for a property already listed, and returns its id or -1.
int32_t ExpressionEngine::addProperty(PropertyKind kind, const void* value, int32_t layer)
{
    // Scripts look properties up once and keep them; the bound stops a
    // script that walks everything every frame from growing this list.
    if (mProperties.size() >= 1000000) return -1;
    PropertyRef p;
    p.kind = kind;
    p.value = value;
    p.layer = layer;
    // A property carrying a script remembers its slot, so pushValue runs the script instead of
    // reading keyframes.
    p.slot = slotOf(value);
    if (!mProperties.push(p)) return -1;
    return static_cast<int32_t>(mProperties.size() - 1);
}

// Keeps only the first message; later errors are dropped and snprintf truncates to the buffer.
void ExpressionEngine::noteError(const char* message)
{
    if (mReport.firstError[0]) return;
    std::snprintf(mReport.firstError, sizeof mReport.firstError, "%s", message ? message : "error");
}

// The order matters: layers must be registered before compileAll resolves script layers, the
// natives and __fps must exist before the prelude runs, and __run must be found before any
// evaluation.
bool ExpressionEngine::start()
{
    if (!registerLayers()) return false;
    // this becomes the user data of the memory functions, which of() reads back in every native.
    mCtx = duk_create_heap(dukAlloc, dukRealloc, dukFree, this, dukFatal);
    if (!mCtx) return false;

    struct Native {
        const char* name;
        duk_c_function fn;
        duk_idx_t args;
    };
    // Each native is registered with a fixed argument count, so Duktape hands it exactly that
    // many, missing ones as undefined.
    const Native natives[] = {
        {"__v", nativeValue, 3},         {"__keyTimes", nativeKeyTimes, 1},   {"__now", nativeNow, 1},
        {"__layer", nativeLayer, 2},     {"__layerInfo", nativeLayerInfo, 1}, {"__items", nativeItems, 2},
        {"__effects", nativeEffects, 1}, {"__comp", nativeComp, 1},           {"__compInfo", nativeCompInfo, 1},
        {"__toComp", nativeToComp, 5},   {"__where", nativeWhere, 1},         {"__keyValue", nativeKeyValue, 2},
        {"__prop", nativeProp, 4},       {"__protos", nativeProtos, 3},
    };
    duk_push_global_object(mCtx);
    for (const Native& n : natives) {
        duk_push_c_function(mCtx, n.fn, n.args);
        duk_put_prop_string(mCtx, -2, n.name);
    }
    // A missing or non-positive frame rate is taken as 60.
    duk_push_number(mCtx, mComp.frameRate > 0 ? mComp.frameRate : 60.0);
    duk_put_prop_string(mCtx, -2, "__fps");
    duk_pop(mCtx);

    // A prelude that fails to run leaves its message in the report and the engine unstarted.
    if (duk_peval_string(mCtx, kExpressionPrelude) != 0) {
        noteError(duk_safe_to_string(mCtx, -1));
        duk_pop(mCtx);
        return false;
    }
    duk_pop(mCtx);
    duk_push_global_object(mCtx);
    duk_get_prop_literal(mCtx, -1, "__run");
    // The global object keeps __run reachable, so the raw heap pointer stays valid.
    mRun = duk_is_function(mCtx, -1) ? duk_get_heapptr(mCtx, -1) : nullptr;
    duk_pop_2(mCtx);
    if (!mRun) return false;
    return compileAll();
}

// Three passes: compile each distinct text, build the sorted mScripted table, then register each
// compiled property and hand it its binding; the second must finish before the third because
// addProperty looks slots up in mScripted.
bool ExpressionEngine::compileAll()
{
    const uint32_t n = mComp.scripts.size();
    // Scripts refused while reading count both as scripts and as compile failures.
    mReport.scripts = n + mComp.scriptsRefused;
    mReport.compileFailures = mComp.scriptsRefused;
    if (mComp.scriptsRefused) noteError("script too long, or too many scripts");
    mSlots.reset(new (std::nothrow) Slot[n ? n : 1]);
    if (!mSlots) return false;
    mSlotCount = n;

    // Exporters repeat scripts: many properties often carry one text, which
    // is compiled once. Every slot of a text that does not compile fails.
    // Texts to their functions; null for a text that did not compile.
    StringMap<void*> functions;
    uint32_t functionCount = 0;
    duk_push_global_stash(mCtx);
    // This array keeps every compiled function reachable; once filled it is stored in the stash
    // under kScriptsKey.
    duk_push_array(mCtx);
    for (uint32_t i = 0; i < n; ++i) {
        Slot& s = mSlots[i];
        s.script = mComp.scripts[i];
        s.binding.engine = this;
        s.binding.slot = i;
        const SmallString& source = s.script->source;
        // A text seen before reuses its function, or fails again without recompiling.
        if (void* const* known = functions.find(source.c_str(), source.size())) {
            if (!*known) {
                ++mReport.compileFailures;
                continue;
            }
            s.function = *known;
            s.compiled = true;
            continue;
        }
        // duk_pcompile consumes the source and the file name above it and leaves either the
        // function or the error.
        duk_push_lstring(mCtx, source.c_str(), source.size());
        duk_push_string(mCtx, "expression");
        // Eval code: the completion value of the last statement is the
        // result when $bm_rt stays undefined.
        mEvaluationTicks = 0;
        if (duk_pcompile(mCtx, DUK_COMPILE_EVAL) != 0) {
            ++mReport.compileFailures;
            noteError(duk_safe_to_string(mCtx, -1));
            duk_pop(mCtx);
            // Out of memory for the map only costs compiling the text again.
            functions.set(source.c_str(), source.size(), nullptr);
            continue;
        }
        s.function = duk_get_heapptr(mCtx, -1);
        // Putting it into the array pops it; the heap pointer stays valid because the array holds
        // the function.
        duk_put_prop_index(mCtx, -2, functionCount++);
        functions.set(source.c_str(), source.size(), s.function);
        s.compiled = true;
    }
    duk_put_prop_string(mCtx, -2, kScriptsKey);
    duk_pop(mCtx);

    // Reserved up front, so the pushes below cannot fail.
    if (!mScripted.reserve(n)) return false;
    for (uint32_t i = 0; i < n; ++i) {
        if (!mSlots[i].compiled) continue;
        ScriptedProperty sp;
        sp.property = mSlots[i].script->property;
        sp.slot = static_cast<int32_t>(i);
        mScripted.push(sp);
    }
    std::sort(mScripted.begin(), mScripted.end(), [](const ScriptedProperty& a, const ScriptedProperty& b) {
        return std::less<>()(a.property, b.property);
    });

    for (uint32_t i = 0; i < n; ++i) {
        Slot& s = mSlots[i];
        if (!s.compiled) continue;
        // A script without a layer follows composition time.
        const int32_t layer = s.script->layer ? layerIndex(s.script->layer) : -1;
        s.property = addProperty(s.script->kind, s.script->property, layer);
        // A property that cannot be registered leaves its slot uncompiled and the property
        // unbound.
        if (s.property < 0) {
            s.compiled = false;
            continue;
        }
        // Set explicitly so this slot answers for the property, whatever slotOf found.
        mProperties[static_cast<uint32_t>(s.property)].slot = static_cast<int32_t>(i);
        // From here the property carries this slot's binding, so the engine and mSlots must
        // outlive every evaluation made through it.
        switch (s.script->kind) {
        case PropertyKind::Scalar: static_cast<AnimatedFloat*>(s.script->property)->expression = &s.binding; break;
        case PropertyKind::Point: static_cast<AnimatedPoint*>(s.script->property)->expression = &s.binding; break;
        case PropertyKind::Color: static_cast<AnimatedColor*>(s.script->property)->expression = &s.binding; break;
        case PropertyKind::Path: static_cast<AnimatedPath*>(s.script->property)->expression = &s.binding; break;
        case PropertyKind::Position: static_cast<AnimatedPosition*>(s.script->property)->expression = &s.binding; break;
        }
    }
    return true;
}

// Maps a composition frame to the layer's own, a stretch of 0 taken as 1. Example: startTime 10,
// stretch 2 and frame 30 give 10.
double ExpressionEngine::localFrame(int32_t layer, double comp) const
{
    if (layer < 0) return comp;
    const LayerModel& l = *mLayers[static_cast<uint32_t>(layer)].layer;
    const double stretch = l.timeStretch != 0 ? l.timeStretch : 1.0;
    return (comp - l.startTime) / stretch;
}

// With the same layer, 10 maps back to 30.
double ExpressionEngine::compFrame(int32_t layer, double local) const
{
    if (layer < 0) return local;
    const LayerModel& l = *mLayers[static_cast<uint32_t>(layer)].layer;
    const double stretch = l.timeStretch != 0 ? l.timeStretch : 1.0;
    return local * stretch + l.startTime;
}

// Runs one slot for a layer-local frame and leaves the outcome in the slot. Results that read no
// time are kept for good, others for one frame. Nested calls come from natives, so the outer
// evaluation's state is saved before and restored after.
bool ExpressionEngine::evaluate(uint32_t index, FrameTime frame)
{
    if (index >= mSlotCount) return false;
    Slot& s = mSlots[index];
    if (!s.compiled) return false;
    // A constant slot never runs again; its cached result serves every frame.
    if (s.constant) return s.cacheOk;
    if (s.cacheValid && s.cachedFrame == frame) {
        // A slot cached here is not constant, so a good result changes with time and so does the
        // evaluation that reads it.
        if (s.cacheOk) mReadTime = true;
        return s.cacheOk;
    }
    // A cycle, a chain too deep or a spent frame budget: keyframes.
    if (s.evaluating || mNesting >= mLimits.maxNesting ||
        (mFrameTicks > mLimits.ticksPerFrame || mFrameEvaluations >= mLimits.evaluationsPerFrame || mFrameSpent)) {
        // Handing out keyframes means the slot's values are not the only ones, so it can never be
        // settled.
        s.gaveOther = true;
        return false;
    }
    // Counted against evaluationsPerFrame only once the script really runs.
    ++mFrameEvaluations;

    // Copies: nested scripts may add properties (and move the list).
    const PropertyRef p = mProperties[static_cast<uint32_t>(s.property)];
    const double outerNow = mNow;
    const bool outerReadTime = mReadTime;
    const uint32_t outerTicks = mEvaluationTicks;
    const size_t outerAllocated = mEvaluationAllocated;
    // The evaluation's now is composition time, derived back from the layer-local frame.
    mNow = compFrame(p.layer, frame);
    mReadTime = false;
    // Each evaluation gets its own tick and allocation budget, while the frame counters keep
    // running.
    mEvaluationTicks = 0;
    mEvaluationAllocated = 0;
    s.evaluating = true;
    ++mNesting;

    // Call shape: __run(function, property id, layer handle, composition index, now, slot), with
    // composition 0 for a property without a layer.
    duk_push_heapptr(mCtx, mRun);
    duk_push_heapptr(mCtx, s.function);
    duk_push_int(mCtx, s.property);
    duk_push_int(mCtx, p.layer);
    duk_push_int(mCtx, p.layer >= 0 ? mLayers[static_cast<uint32_t>(p.layer)].comp : 0);
    duk_push_number(mCtx, mNow);
    duk_push_int(mCtx, static_cast<duk_int_t>(index));
    // On failure the error value takes the result's place, so the one pop below clears either.
    bool ok = duk_pcall(mCtx, 6) == 0;
    if (ok) {
        ok = convertResult(s);
        if (!ok) noteError("result of the wrong shape");
    } else if (!mReport.firstError[0]) {
        noteError(duk_safe_to_string(mCtx, -1));
    }
    duk_pop(mCtx);

    --mNesting;
    s.evaluating = false;
    if (!ok && !s.failedOnce) {
        s.failedOnce = true;
        ++mReport.runFailures;
    }
    // Example: a script reading only static properties reads no time, so its slot becomes
    // constant; one reading __now with markTime is run again at the next frame.
    const bool timeDependent = mReadTime;
    s.cacheValid = true;
    s.cachedFrame = frame;
    s.cacheOk = ok;
    // A failed or time-dependent outcome sets gaveOther, which keeps settled false for good.
    if (ok && !timeDependent) s.constant = true;
    else s.gaveOther = true;
    mNow = outerNow;
    // Time read by a nested script makes every enclosing result time-dependent as well.
    mReadTime = outerReadTime || timeDependent;
    mEvaluationTicks = outerTicks;
    mEvaluationAllocated = outerAllocated;
    return ok;
}

namespace {

// Element k of the array at list, a point [x, y] of finite numbers.
bool readPointAt(duk_context* ctx, duk_idx_t list, duk_size_t k, PointF& p)
{
    // Leaves the stack as it found it; coordinates go through duk_to_number, so any value that
    // converts to a finite number is accepted.
    duk_get_prop_index(ctx, list, static_cast<duk_uarridx_t>(k));
    bool good = duk_is_array(ctx, -1);
    if (good) {
        duk_get_prop_index(ctx, -1, 0);
        duk_get_prop_index(ctx, -2, 1);
        const double x = duk_to_number(ctx, -2);
        const double y = duk_to_number(ctx, -1);
        good = isFinite(x) && isFinite(y);
        p = PointF(static_cast<float>(x), static_cast<float>(y));
        duk_pop_2(ctx);
    }
    duk_pop(ctx);
    return good;
}

// The n vertices at vi with their in (ii) and out (oi) tangents, relative,
// as the points of a Bezier path; a closed path ends on its first vertex.
bool readPathPoints(duk_context* ctx, duk_idx_t vi, duk_idx_t ii, duk_idx_t oi, duk_size_t n, BezierPathValue& out)
{
    // Turns vertices with relative tangents into absolute control points, three per segment after
    // the first vertex. Example with two open vertices: v0, v0+o0, v1+i1, v1.
    PointF first, prev, prevOut;
    for (duk_size_t k = 0; k < n; ++k) {
        PointF v, in, o;
        if (!readPointAt(ctx, vi, k, v) || !readPointAt(ctx, ii, k, in) || !readPointAt(ctx, oi, k, o)) return false;
        if (k == 0) {
            out.points.push(v);
            first = v;
        } else {
            out.points.push(prev + prevOut);
            out.points.push(v + in);
            out.points.push(v);
        }
        prev = v;
        prevOut = o;
    }
    // A closed path adds the segment back to the first vertex; the caller's reserve of 3n+1 points
    // covers 1 + 3(n-1) + 3.
    if (!out.closed) return true;
    PointF firstIn;
    // The closing points are pushed even when the first in-tangent is bad; the false result makes
    // the caller reject the whole path.
    const bool ok = readPointAt(ctx, ii, 0, firstIn);
    out.points.push(prev + prevOut);
    out.points.push(first + firstIn);
    out.points.push(first);
    return ok;
}

} // namespace

// The result on top of the stack, checked against the property's kind.
bool ExpressionEngine::convertResult(Slot& s)
{
    // Only path properties take the object form; every other kind takes numbers.
    return s.script->kind == PropertyKind::Path ? convertPathResult(s) : convertNumbersResult(s);
}

// A path result: an object with arrays "v", "i" and "o" of one length, and
// "c" for closed.
bool ExpressionEngine::convertPathResult(Slot& s)
{
    duk_context* ctx = mCtx;
    // Arrays are objects to Duktape, so they are excluded explicitly.
    if (!duk_is_object(ctx, -1) || duk_is_array(ctx, -1)) return false;
    duk_get_prop_string(ctx, -1, "v");
    duk_get_prop_string(ctx, -2, "i");
    duk_get_prop_string(ctx, -3, "o");
    duk_get_prop_string(ctx, -4, "c");
    // c is read by truthiness, so a missing c means open.
    const bool closed = duk_to_boolean(ctx, -1) != 0;
    // After this pop, v, i and o sit at -3, -2 and -1.
    duk_pop(ctx);
    bool ok = duk_is_array(ctx, -1) && duk_is_array(ctx, -2) && duk_is_array(ctx, -3);
    const duk_size_t n = ok ? duk_get_length(ctx, -3) : 0;
    // The cap of 2^20 vertices keeps 3n+1 within uint32 and bounds the reserve.
    ok = ok && duk_get_length(ctx, -2) == n && duk_get_length(ctx, -1) == n && n > 0 && n < (1u << 20);
    BezierPathValue& out = s.path;
    out.points.clear();
    out.closed = closed;
    ok = ok && out.points.reserve(static_cast<uint32_t>(3 * n + 1));
    if (ok) {
        const duk_idx_t vi = duk_normalize_index(ctx, -3), ii = duk_normalize_index(ctx, -2),
                        oi = duk_normalize_index(ctx, -1);
        ok = readPathPoints(ctx, vi, ii, oi, n, out);
    }
    // The result itself stays on the stack for evaluate to pop.
    duk_pop_3(ctx);
    return ok;
}

// A number result: a number or boolean for a scalar, else an array of at
// least as many finite numbers as the kind has components.
bool ExpressionEngine::convertNumbersResult(Slot& s)
{
    duk_context* ctx = mCtx;
    const PropertyKind kind = s.script->kind;
    // Components needed: one for a scalar, three for a colour (alpha ignored), two otherwise.
    uint32_t need = kind == PropertyKind::Scalar ? 1 : kind == PropertyKind::Color ? 3 : 2;
    // A boolean becomes 1 or 0 and is accepted for scalars only.
    if (duk_is_number(ctx, -1) || duk_is_boolean(ctx, -1)) {
        if (need != 1) return false;
        const double v = duk_to_number(ctx, -1);
        if (!isFinite(v)) return false;
        s.values[0] = static_cast<float>(v);
        return true;
    }
    if (!duk_is_array(ctx, -1)) return false;
    const duk_size_t n = duk_get_length(ctx, -1);
    // Longer arrays are accepted and only the first need elements read. Example: [1, 0, 0, 0.5]
    // for a colour gives 1, 0, 0.
    if (n < need) return false;
    for (uint32_t i = 0; i < need; ++i) {
        duk_get_prop_index(ctx, -1, i);
        // Array elements are not coerced: a string element fails even when it looks numeric.
        const bool number = duk_is_number(ctx, -1) != 0;
        const double v = duk_get_number(ctx, -1);
        duk_pop(ctx);
        if (!number || !isFinite(v)) return false;
        s.values[i] = static_cast<float>(v);
    }
    return true;
}

// Builds {v, i, o, c}, the inverse of readPathPoints, with tangents relative to their vertex.
void ExpressionEngine::pushPath(const BezierPathValue& value)
{
    duk_context* ctx = mCtx;
    const List<PointF>& pts = value.points;
    const uint32_t n = pts.size();
    // Closed paths repeat their first vertex at the end.
    uint32_t vertices = n == 0 ? 0 : (n - 1) / 3 + 1;
    if (value.closed && vertices > 1) --vertices;
    duk_push_object(ctx);
    duk_push_array(ctx);
    duk_push_array(ctx);
    duk_push_array(ctx);
    for (uint32_t k = 0; k < vertices; ++k) {
        const PointF v = pts[3 * k];
        pushPoint(ctx, v.x, v.y);
        duk_put_prop_index(ctx, -4, k);
        PointF in;
        if (k > 0) in = pts[3 * k - 1] - v;
        else if (value.closed && n >= 4) in = pts[n - 2] - v;
        pushPoint(ctx, in.x, in.y);
        duk_put_prop_index(ctx, -3, k);
        PointF out;
        // The last vertex of an open path has no out-control point and keeps the
        // default-constructed tangent.
        if (3 * k + 1 < n) out = pts[3 * k + 1] - v;
        pushPoint(ctx, out.x, out.y);
        duk_put_prop_index(ctx, -2, k);
    }
    // Stored in reverse push order, each put popping the top array into the object beneath the
    // rest.
    duk_put_prop_string(ctx, -4, "o");
    duk_put_prop_string(ctx, -3, "i");
    duk_put_prop_string(ctx, -2, "v");
    duk_push_boolean(ctx, value.closed);
    duk_put_prop_string(ctx, -2, "c");
}

// Pushes what the keyframes give at a layer-local frame, never running a script, and marks the
// evaluation time-dependent when the keys can move.
void ExpressionEngine::pushKeyframed(const PropertyRef& p, double local)
{
    duk_context* ctx = mCtx;
    switch (p.kind) {
    case PropertyKind::Scalar: {
        const auto& v = *static_cast<const AnimatedFloat*>(p.value);
        if (hasMotion(v.keyframes)) mReadTime = true;
        duk_push_number(ctx, v.keyframedValue(FrameTime(local)));
        return;
    }
    case PropertyKind::Point: {
        const auto& v = *static_cast<const AnimatedPoint*>(p.value);
        if (hasMotion(v.keyframes)) mReadTime = true;
        const PointF x = v.keyframedValue(FrameTime(local));
        pushPoint(ctx, x.x, x.y);
        return;
    }
    case PropertyKind::Position: {
        const auto& v = *static_cast<const AnimatedPosition*>(p.value);
        if (hasMotion(v.keyframes)) mReadTime = true;
        // Along the motion curve.
        const PointF x = keyframedPositionAt(v, static_cast<float>(local));
        pushPoint(ctx, x.x, x.y);
        return;
    }
    case PropertyKind::Color: {
        const auto& v = *static_cast<const AnimatedColor*>(p.value);
        if (hasMotion(v.keyframes)) mReadTime = true;
        const ColorF c = v.keyframedValue(FrameTime(local));
        duk_push_array(ctx);
        // Colours go out with an alpha of 1.
        const double parts[4] = {c.r, c.g, c.b, 1.0};
        for (duk_uarridx_t i = 0; i < 4; ++i) {
            duk_push_number(ctx, parts[i]);
            duk_put_prop_index(ctx, -2, i);
        }
        return;
    }
    case PropertyKind::Path: {
        const auto& v = *static_cast<const AnimatedPath*>(p.value);
        if (hasMotion(v.keyframes)) mReadTime = true;
        BezierPathValue scratch;
        const BezierPathValue* value = pathKeyAt(v, local, scratch);
        if (value) pushPath(*value);
        else duk_push_undefined(ctx);
        return;
    }
    }
    duk_push_undefined(ctx);
}

// The layer's local time decides both the script's frame and the keyframe sample.
void ExpressionEngine::pushValue(const PropertyRef p, double comp, bool keyframedOnly)
{
    const double local = localFrame(p.layer, comp);
    if (!keyframedOnly && p.slot >= 0) {
        // The script's value at the nearest whole frame of its layer.
        const double rounded = std::floor(local + 0.5);
        // Clamped to ±2e9 before the int32 cast. Example: local 12.5 rounds to 13 and -0.5 to 0.
        const int32_t frame = rounded > 2e9 ? 2000000000 : rounded < -2e9 ? -2000000000 : static_cast<int32_t>(rounded);
        // A script that fails or is refused here falls through to the keyframes.
        if (evaluate(static_cast<uint32_t>(p.slot), frame)) {
            const Slot& s = mSlots[p.slot];
            switch (p.kind) {
            case PropertyKind::Scalar: duk_push_number(mCtx, s.values[0]); return;
            case PropertyKind::Point:
            case PropertyKind::Position: pushPoint(mCtx, s.values[0], s.values[1]); return;
            case PropertyKind::Color:
                duk_push_array(mCtx);
                for (duk_uarridx_t i = 0; i < 4; ++i) {
                    duk_push_number(mCtx, i < 3 ? s.values[i] : 1.0);
                    duk_put_prop_index(mCtx, -2, i);
                }
                return;
            case PropertyKind::Path: pushPath(s.path); return;
            }
        }
    }
    pushKeyframed(p, local);
}

// __v(property, compFrame, keyframedOnly): the property's value.
duk_ret_t ExpressionEngine::nativeValue(duk_context* ctx)
{
    ExpressionEngine& e = of(ctx);
    const duk_int_t id = duk_require_int(ctx, 0);
    const double frame = duk_require_number(ctx, 1);
    const bool keyframedOnly = duk_to_boolean(ctx, 2) != 0;
    // A bad id or a non-finite frame throws a RangeError into the script.
    if (id < 0 || static_cast<uint32_t>(id) >= e.mProperties.size() || !isFinite(frame)) return DUK_RET_RANGE_ERROR;
    const PropertyRef p = e.mProperties[static_cast<uint32_t>(id)];
    e.pushValue(p, frame, keyframedOnly);
    return 1;
}

namespace {

// The frames of a property's keyframes, local to its layer, the last one's
// end included; empty for a property made animated only to carry its script.
void keyTimes(const PropertyRef& p, List<float>& times)
{
    // Key start frames in order, plus the last key's end when it spans time. Example: keys
    // starting at 0 and 30, the last ending at 60, give 0, 30, 60.
    auto collect = [&](const auto& keyframes) {
        for (const auto& k : keyframes) times.push(k.startFrame);
        if (!keyframes.empty() && keyframes.back().endFrame > keyframes.back().startFrame)
            times.push(keyframes.back().endFrame);
    };
    switch (p.kind) {
    case PropertyKind::Scalar: collect(static_cast<const AnimatedFloat*>(p.value)->keyframes); break;
    case PropertyKind::Point: collect(static_cast<const AnimatedPoint*>(p.value)->keyframes); break;
    case PropertyKind::Position: collect(static_cast<const AnimatedPosition*>(p.value)->keyframes); break;
    case PropertyKind::Color: collect(static_cast<const AnimatedColor*>(p.value)->keyframes); break;
    case PropertyKind::Path: collect(static_cast<const AnimatedPath*>(p.value)->keyframes); break;
    }
    // A property made animated only to carry its script has no real keys.
    if (times.size() == 1) times.clear();
}

// The same motion rule pushKeyframed uses when it marks time.
bool keysMove(const PropertyRef& p)
{
    switch (p.kind) {
    case PropertyKind::Scalar: return hasMotion(static_cast<const AnimatedFloat*>(p.value)->keyframes);
    case PropertyKind::Point: return hasMotion(static_cast<const AnimatedPoint*>(p.value)->keyframes);
    case PropertyKind::Position: return hasMotion(static_cast<const AnimatedPosition*>(p.value)->keyframes);
    case PropertyKind::Color: return hasMotion(static_cast<const AnimatedColor*>(p.value)->keyframes);
    case PropertyKind::Path: return hasMotion(static_cast<const AnimatedPath*>(p.value)->keyframes);
    }
    return false;
}

} // namespace

// __keyTimes(property): {t: [compFrame...], m: moving} of the keyframes. The
// times never change, so scripts keep them; their values are read one by
// one. Keys that move make the reading script change with time, as reading
// their values does.
duk_ret_t ExpressionEngine::nativeKeyTimes(duk_context* ctx)
{
    ExpressionEngine& e = of(ctx);
    const duk_int_t id = duk_require_int(ctx, 0);
    if (id < 0 || static_cast<uint32_t>(id) >= e.mProperties.size()) return DUK_RET_RANGE_ERROR;
    const PropertyRef p = e.mProperties[static_cast<uint32_t>(id)];
    List<float> times;
    keyTimes(p, times);
    const bool moving = keysMove(p);
    if (moving) e.mReadTime = true;
    duk_push_object(ctx);
    duk_push_array(ctx);
    for (uint32_t i = 0; i < times.size(); ++i) {
        // Times go out as composition frames, mapped through the property's layer.
        duk_push_number(ctx, e.compFrame(p.layer, times[i]));
        duk_put_prop_index(ctx, -2, i);
    }
    duk_put_prop_literal(ctx, -2, "t");
    duk_push_boolean(ctx, moving);
    duk_put_prop_literal(ctx, -2, "m");
    return 1;
}

// __keyValue(property, k): the keyframed value at the k-th key time.
duk_ret_t ExpressionEngine::nativeKeyValue(duk_context* ctx)
{
    ExpressionEngine& e = of(ctx);
    const duk_int_t id = duk_require_int(ctx, 0);
    const duk_int_t k = duk_require_int(ctx, 1);
    if (id < 0 || static_cast<uint32_t>(id) >= e.mProperties.size()) return DUK_RET_RANGE_ERROR;
    const PropertyRef p = e.mProperties[static_cast<uint32_t>(id)];
    List<float> times;
    // Rebuilt per call, so k indexes the same list __keyTimes gave out.
    keyTimes(p, times);
    if (k < 0 || static_cast<uint32_t>(k) >= times.size()) return DUK_RET_RANGE_ERROR;
    // The times are local frames, which is what pushKeyframed expects.
    e.pushKeyframed(p, times[static_cast<uint32_t>(k)]);
    return 1;
}

namespace {

// Whether a value is true as a condition, leaving it as it is.
bool truthy(duk_context* ctx, duk_idx_t i)
{
    // Duplicated first because duk_to_boolean replaces the value in place.
    duk_dup(ctx, i);
    const bool yes = duk_to_boolean(ctx, -1) != 0;
    duk_pop(ctx);
    return yes;
}

} // namespace

// __protos(array, number, shape): what property values inherit from.
duk_ret_t ExpressionEngine::nativeProtos(duk_context* ctx)
{
    ExpressionEngine& e = of(ctx);
    for (duk_idx_t i = 0; i < 3; ++i) duk_require_object(ctx, i);
    // The stash keeps the three objects reachable, so the raw heap pointers below stay valid.
    duk_push_global_stash(ctx);
    duk_dup(ctx, 0);
    duk_put_prop_literal(ctx, -2, "arrayProto");
    duk_dup(ctx, 1);
    duk_put_prop_literal(ctx, -2, "numberProto");
    duk_dup(ctx, 2);
    duk_put_prop_literal(ctx, -2, "shapeProto");
    e.mArrayProto = duk_get_heapptr(ctx, 0);
    e.mNumberProto = duk_get_heapptr(ctx, 1);
    e.mShapeProto = duk_get_heapptr(ctx, 2);
    return 0;
}

// __prop(property, self, group, index): the property's value at the running
// evaluation's frame (keyframed only for self) as scripts see a property: an
// array, a Number object or a shape, inheriting the property methods and
// carrying the property's id, its group and its position there as hidden
// members. Other values come back as they are.
duk_ret_t ExpressionEngine::nativeProp(duk_context* ctx)
{
    ExpressionEngine& e = of(ctx);
    const duk_int_t id = duk_require_int(ctx, 0);
    const bool self = duk_to_boolean(ctx, 1) != 0;
    // Until __protos has run there is no prototype and the call fails.
    if (id < 0 || static_cast<uint32_t>(id) >= e.mProperties.size() || !isFinite(e.mNow) || !e.mArrayProto)
        return DUK_RET_RANGE_ERROR;
    const PropertyRef p = e.mProperties[static_cast<uint32_t>(id)];
    // self reads only keyframes, so a script reading its own property never runs itself.
    e.pushValue(p, e.mNow, self);
    if (duk_is_array(ctx, -1)) {
        duk_push_heapptr(ctx, e.mArrayProto);
    } else if (duk_is_number(ctx, -1)) {
        // A primitive number cannot carry a prototype or members, so it is boxed first.
        duk_to_object(ctx, -1);
        duk_push_heapptr(ctx, e.mNumberProto);
    } else if (duk_is_object(ctx, -1)) {
        duk_push_heapptr(ctx, e.mShapeProto);
    } else {
        return 1;
    }
    duk_set_prototype(ctx, -2);
    // HAVE flags without the matching values define the members as non-writable, non-enumerable
    // and non-configurable.
    const duk_uint_t hidden = DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_HAVE_WRITABLE | DUK_DEFPROP_HAVE_ENUMERABLE |
                              DUK_DEFPROP_HAVE_CONFIGURABLE;
    duk_push_literal(ctx, "__id");
    duk_push_int(ctx, id);
    duk_def_prop(ctx, -3, hidden);
    duk_push_literal(ctx, "__self");
    duk_push_boolean(ctx, self);
    duk_def_prop(ctx, -3, hidden);
    // Falsy group or index arguments, 0 included, leave the member out.
    if (truthy(ctx, 2)) {
        duk_push_literal(ctx, "__group");
        duk_dup(ctx, 2);
        duk_def_prop(ctx, -3, hidden);
    }
    if (truthy(ctx, 3)) {
        duk_push_literal(ctx, "propertyIndex");
        duk_dup(ctx, 3);
        duk_def_prop(ctx, -3, hidden);
    }
    return 1;
}

// __now(markTime): the composition frame of the running evaluation; reading
// it with markTime makes the result change with time.
duk_ret_t ExpressionEngine::nativeNow(duk_context* ctx)
{
    ExpressionEngine& e = of(ctx);
    // Only a truthy markTime marks the evaluation time-dependent; a plain read does not.
    if (duk_to_boolean(ctx, 0)) e.mReadTime = true;
    duk_push_number(ctx, e.mNow);
    return 1;
}

// __layer(comp, nameOrIndex): the handle of a layer of a composition, by
// name or by its "ind"; -1 when there is none.
duk_ret_t ExpressionEngine::nativeLayer(duk_context* ctx)
{
    ExpressionEngine& e = of(ctx);
    const duk_int_t comp = duk_require_int(ctx, 0);
    const bool byName = duk_is_string(ctx, 1) != 0;
    const char* name = byName ? duk_get_string(ctx, 1) : nullptr;
    // The name is measured with strlen, so it ends at its first NUL.
    const duk_size_t nameLength = byName ? std::strlen(name) : 0;
    const double index = byName ? 0 : duk_to_number(ctx, 1);
    int32_t found = -1;
    int32_t position = 0;
    for (uint32_t i = 0; i < e.mLayers.size() && found < 0; ++i) {
        const LayerRef& l = e.mLayers[i];
        // Only layers of the requested composition count.
        if (l.comp != comp) continue;
        ++position;
        if (byName ? l.layer->name.equals(name, nameLength) : l.layer->id == index) found = static_cast<int32_t>(i);
    }
    // Without an "ind" match, a number counts layers from the top.
    if (found < 0 && !byName) {
        // Second pass: the n-th layer of the composition in mLayers order, counted from 1.
        // Example: index 2 with no layer whose id is 2 gives the composition's second layer.
        position = 0;
        for (uint32_t i = 0; i < e.mLayers.size() && found < 0; ++i) {
            if (e.mLayers[i].comp != comp) continue;
            if (++position == index) found = static_cast<int32_t>(i);
        }
    }
    duk_push_int(ctx, found);
    return 1;
}

// Registers the property and stores its id under name in the object on top; a property that cannot
// be registered is left out.
void ExpressionEngine::putProperty(const char* name, PropertyKind kind, const void* value, int32_t layer)
{
    const int32_t id = addProperty(kind, value, layer);
    if (id < 0) return;
    duk_push_int(mCtx, id);
    duk_put_prop_string(mCtx, -2, name);
}

// Always leaves one object on the stack; without a transform it stays empty.
void ExpressionEngine::pushLayerProps(const LayerModel& layer, int32_t index)
{
    duk_push_object(mCtx);
    const TransformModel* t = layer.transform;
    if (!t || !t->values) return;
    forEachTransformProperty(*t->values, [&](const char* name, PropertyKind kind, const void* value) {
        // Registered with the layer handle, so reads map through this layer's time.
        putProperty(name, kind, value, index);
    });
    if (t->values->extra3d) {
        duk_push_boolean(mCtx, t->values->extra3d->separatePosition);
        duk_put_prop_string(mCtx, -2, "separated");
    }
}

// __layerInfo(layer): name, index, timing, parent and transform properties.
duk_ret_t ExpressionEngine::nativeLayerInfo(duk_context* ctx)
{
    ExpressionEngine& e = of(ctx);
    const duk_int_t h = duk_require_int(ctx, 0);
    if (h < 0 || static_cast<uint32_t>(h) >= e.mLayers.size()) return DUK_RET_RANGE_ERROR;
    const LayerRef& ref = e.mLayers[static_cast<uint32_t>(h)];
    const LayerModel& l = *ref.layer;
    duk_push_object(ctx);
    duk_push_string(ctx, l.name.c_str());
    duk_put_prop_string(ctx, -2, "name");
    duk_push_int(ctx, l.id);
    duk_put_prop_string(ctx, -2, "index");
    duk_push_int(ctx, ref.comp);
    duk_put_prop_string(ctx, -2, "comp");
    // ip, op and st are pushed as the model stores them, without time mapping.
    duk_push_number(ctx, l.inFrame);
    duk_put_prop_string(ctx, -2, "ip");
    duk_push_number(ctx, l.outFrame);
    duk_put_prop_string(ctx, -2, "op");
    duk_push_number(ctx, l.startTime);
    duk_put_prop_string(ctx, -2, "st");
    duk_push_number(ctx, l.width);
    duk_put_prop_string(ctx, -2, "width");
    duk_push_number(ctx, l.height);
    duk_put_prop_string(ctx, -2, "height");
    int32_t parent = -1;
    // The parent is looked up by id within the same composition, skipping the layer itself; -1
    // when unparented or absent.
    if (l.parentId != -1) {
        for (uint32_t i = 0; i < e.mLayers.size(); ++i) {
            const LayerRef& o = e.mLayers[i];
            if (o.comp == ref.comp && o.layer != &l && o.layer->id == l.parentId) {
                parent = static_cast<int32_t>(i);
                break;
            }
        }
    }
    duk_push_int(ctx, parent);
    duk_put_prop_string(ctx, -2, "parent");
    // pushLayerProps leaves its object on top, which is stored as transform.
    e.pushLayerProps(l, h);
    duk_put_prop_string(ctx, -2, "transform");
    return 1;
}

void ExpressionEngine::pushItem(const ModelObject& item, int32_t layer, uint32_t index)
{
    duk_context* ctx = mCtx;
    duk_push_object(ctx);
    duk_push_string(ctx, item.name.c_str());
    duk_put_prop_string(ctx, -2, "name");
    duk_push_string(ctx, itemCode(item.objectType));
    duk_put_prop_string(ctx, -2, "ty");
    // propertyIndex counts from 1.
    duk_push_uint(ctx, index + 1);
    duk_put_prop_string(ctx, -2, "propertyIndex");
    duk_push_object(ctx);
    // Each animatable property is registered anew and stored in props under its script name.
    forEachItemProperty(
        item, [&](const char* name, PropertyKind kind, const void* value) { putProperty(name, kind, value, layer); });
    duk_put_prop_string(ctx, -2, "props");
}

// __items(layer, groupPath): the content items of a layer (groupPath
// undefined) or of the group reached by the array of item positions.
duk_ret_t ExpressionEngine::nativeItems(duk_context* ctx)
{
    ExpressionEngine& e = of(ctx);
    const duk_int_t h = duk_require_int(ctx, 0);
    if (h < 0 || static_cast<uint32_t>(h) >= e.mLayers.size()) return DUK_RET_RANGE_ERROR;
    const LayerModel& l = *e.mLayers[static_cast<uint32_t>(h)].layer;
    // Hidden shape layers are null layers that keep their shapes.
    if (l.layerType != LayerType::Shape && l.layerType != LayerType::Null) {
        duk_push_array(ctx);
        return 1;
    }
    const List<ModelObject*>* items = &l.content;
    // Each step must name a group in the current list; an out-of-range or non-group step gives an
    // empty array. Example: [1, 0] is group 0 inside the layer's group 1.
    if (duk_is_array(ctx, 1)) {
        const duk_size_t depth = duk_get_length(ctx, 1);
        for (duk_size_t d = 0; d < depth && items; ++d) {
            duk_get_prop_index(ctx, 1, static_cast<duk_uarridx_t>(d));
            const duk_int_t k = duk_to_int(ctx, -1);
            duk_pop(ctx);
            if (k < 0 || static_cast<uint32_t>(k) >= items->size() ||
                (*items)[static_cast<uint32_t>(k)]->objectType != ObjectType::Group) {
                items = nullptr;
                break;
            }
            items = &static_cast<const GroupModel*>((*items)[static_cast<uint32_t>(k)])->items;
        }
    }
    duk_push_array(ctx);
    if (!items) return 1;
    for (uint32_t i = 0; i < items->size(); ++i) {
        e.pushItem(*(*items)[i], h, i);
        duk_put_prop_index(ctx, -2, i);
    }
    return 1;
}

void ExpressionEngine::pushEffects(const List<EffectModel*>& effects, int32_t layer, int depth)
{
    duk_context* ctx = mCtx;
    duk_push_array(ctx);
    for (uint32_t i = 0; i < effects.size(); ++i) {
        const EffectModel& ef = *effects[i];
        duk_push_object(ctx);
        duk_push_string(ctx, ef.name.c_str());
        duk_put_prop_string(ctx, -2, "name");
        duk_push_string(ctx, ef.matchName.c_str());
        duk_put_prop_string(ctx, -2, "mn");
        duk_push_int(ctx, ef.type);
        duk_put_prop_string(ctx, -2, "ty");
        // The effect's value field is chosen by its kind: colour, position, else scalar.
        const void* value = ef.kind == PropertyKind::Color      ? static_cast<const void*>(&ef.color)
                            : ef.kind == PropertyKind::Position ? static_cast<const void*>(&ef.point)
                                                                : static_cast<const void*>(&ef.scalar);
        // An id of -1 is pushed when the property cannot be registered.
        duk_push_int(ctx, addProperty(ef.kind, value, layer));
        duk_put_prop_string(ctx, -2, "id");
        // Children are followed only while depth is below 8.
        if (!ef.children.empty() && depth < 8) {
            pushEffects(ef.children, layer, depth + 1);
            duk_put_prop_string(ctx, -2, "children");
        }
        duk_put_prop_index(ctx, -2, i);
    }
}

// __effects(layer): the layer's effects as a tree of {name, mn, ty, id,
// children}.
duk_ret_t ExpressionEngine::nativeEffects(duk_context* ctx)
{
    ExpressionEngine& e = of(ctx);
    const duk_int_t h = duk_require_int(ctx, 0);
    if (h < 0 || static_cast<uint32_t>(h) >= e.mLayers.size()) return DUK_RET_RANGE_ERROR;
    const LayerModel& l = *e.mLayers[static_cast<uint32_t>(h)].layer;
    // A layer without extras reports an empty list.
    static const List<EffectModel*> none;
    e.pushEffects(l.extras ? l.extras->effects : none, h, 0);
    return 1;
}

// __comp(name): a composition by name (the document's) or asset id; -1 when
// there is none.
duk_ret_t ExpressionEngine::nativeComp(duk_context* ctx)
{
    ExpressionEngine& e = of(ctx);
    // The argument is coerced to a string in place; the first composition whose name matches wins.
    const char* name = duk_to_string(ctx, 0);
    int32_t found = -1;
    for (uint32_t i = 0; i < e.mComps.size() && found < 0; ++i)
        if (!std::strcmp(e.mComps[i].name, name)) found = static_cast<int32_t>(i);
    duk_push_int(ctx, found);
    return 1;
}

// __compInfo(comp): {name, width, height, numLayers, duration} of a composition handle.
duk_ret_t ExpressionEngine::nativeCompInfo(duk_context* ctx)
{
    ExpressionEngine& e = of(ctx);
    const duk_int_t c = duk_require_int(ctx, 0);
    if (c < 0 || static_cast<uint32_t>(c) >= e.mComps.size()) return DUK_RET_RANGE_ERROR;
    const CompRef& comp = e.mComps[static_cast<uint32_t>(c)];
    duk_push_object(ctx);
    duk_push_string(ctx, comp.name);
    duk_put_prop_string(ctx, -2, "name");
    duk_push_int(ctx, comp.width);
    duk_put_prop_string(ctx, -2, "width");
    duk_push_int(ctx, comp.height);
    duk_put_prop_string(ctx, -2, "height");
    duk_push_uint(ctx, comp.size());
    duk_put_prop_string(ctx, -2, "numLayers");
    // Duration in seconds of the document's frame range, the same for every composition. Example:
    // frames 0 to 120 at 60 fps give 2.
    duk_push_number(ctx, (e.mComp.endFrame - e.mComp.startFrame) / (e.mComp.frameRate > 0 ? e.mComp.frameRate : 60.0));
    duk_put_prop_string(ctx, -2, "duration");
    return 1;
}

// Combines the layer's matrix at its nearest whole local frame with its parents', found by id in
// the same composition; parenting deeper than 32 levels is cut off.
Matrix ExpressionEngine::layerMatrix(int32_t h, double comp, int depth)
{
    const LayerRef& ref = mLayers[static_cast<uint32_t>(h)];
    const LayerModel& l = *ref.layer;
    const double local = std::floor(localFrame(h, comp) + 0.5);
    const int32_t frame = local > 2e9 ? 2000000000 : local < -2e9 ? -2000000000 : static_cast<int32_t>(local);
    Matrix own;
    if (l.transform) {
        // An animated transform makes the calling evaluation time-dependent.
        if (l.transform->data && !l.transform->isStatic) mReadTime = true;
        own = l.transform->matrixAt(frame, l.autoOrient);
    }
    if (l.parentId == -1 || depth > 32) return own;
    for (uint32_t i = 0; i < mLayers.size(); ++i) {
        const LayerRef& o = mLayers[i];
        if (o.comp == ref.comp && o.layer != &l && o.layer->id == l.parentId)
            return Matrix::multiply(own, layerMatrix(static_cast<int32_t>(i), comp, depth + 1));
    }
    return own;
}

// __toComp(layer, compFrame, x, y, inverse): a point of the layer mapped into
// the composition, or back.
duk_ret_t ExpressionEngine::nativeToComp(duk_context* ctx)
{
    ExpressionEngine& e = of(ctx);
    const duk_int_t h = duk_require_int(ctx, 0);
    const double frame = duk_require_number(ctx, 1);
    if (h < 0 || static_cast<uint32_t>(h) >= e.mLayers.size() || !isFinite(frame)) return DUK_RET_RANGE_ERROR;
    const PointF p(static_cast<float>(duk_to_number(ctx, 2)), static_cast<float>(duk_to_number(ctx, 3)));
    Matrix m = e.layerMatrix(h, frame, 0);
    // inverse maps from composition space back into the layer.
    if (duk_to_boolean(ctx, 4)) m = m.inverted();
    const PointF q = m.map(p);
    pushPoint(ctx, q.x, q.y);
    return 1;
}

// Depth-first search that records item positions in path; a miss pops its position, so path always
// leads to the item being examined.
bool ExpressionEngine::findInContent(const void* target, const List<ModelObject*>& items, List<int32_t>& path,
                                     const char*& key, bool& inTransform, int depth) const
{
    // Nesting deeper than 64 groups is not searched.
    if (depth > 64) return false;
    for (uint32_t i = 0; i < items.size(); ++i) {
        const ModelObject& item = *items[i];
        if (!path.push(static_cast<int32_t>(i))) return false;
        const char* found = nullptr;
        forEachItemProperty(item, [&](const char* name, PropertyKind, const void* value) {
            if (value == target && !found) found = name;
        });
        if (found) {
            key = found;
            // A group matches only through its transform's properties.
            inTransform = item.objectType == ObjectType::Group;
            return true;
        }
        if (item.objectType == ObjectType::Group &&
            findInContent(target, static_cast<const GroupModel&>(item).items, path, key, inTransform, depth + 1))
            return true;
        path.popBack();
    }
    return false;
}

bool ExpressionEngine::findInEffects(const void* target, const List<EffectModel*>& effects, List<int32_t>& path,
                                     int depth) const
{
    if (depth > 8) return false;
    for (uint32_t i = 0; i < effects.size(); ++i) {
        const EffectModel& ef = *effects[i];
        if (!path.push(static_cast<int32_t>(i))) return false;
        // Any of the effect's three value fields counts, whichever its kind uses.
        if (target == &ef.scalar || target == &ef.point || target == &ef.color) return true;
        if (findInEffects(target, ef.children, path, depth + 1)) return true;
        path.popBack();
    }
    return false;
}

// __where(slot): where a script's own property sits in its layer, as
// {area: "transform" | "content" | "effect", path: [positions], key: name,
// transform: in a group's transform}; undefined when it is elsewhere.
duk_ret_t ExpressionEngine::nativeWhere(duk_context* ctx)
{
    ExpressionEngine& e = of(ctx);
    const duk_int_t slot = duk_require_int(ctx, 0);
    if (slot < 0 || static_cast<uint32_t>(slot) >= e.mSlotCount) return DUK_RET_RANGE_ERROR;
    const PropertyScript& script = *e.mSlots[slot].script;
    const LayerModel* layer = script.layer;
    // Returning 0 gives the script undefined.
    if (!layer) return 0;
    const char* area = nullptr;
    const char* key = nullptr;
    bool inTransform = false;
    List<int32_t> path;
    if (layer->transform && layer->transform->values)
        forEachTransformProperty(*layer->transform->values, [&](const char* name, PropertyKind, const void* value) {
            if (value == script.property && !key) key = name;
        });
    // The transform is searched first, then the content of shape and null layers, then effects; an
    // effect match sets no key.
    if (key) area = "transform";
    else if ((layer->layerType == LayerType::Shape || layer->layerType == LayerType::Null) &&
             e.findInContent(script.property, layer->content, path, key, inTransform, 0))
        area = "content";
    else if (layer->extras && e.findInEffects(script.property, layer->extras->effects, path, 0)) area = "effect";
    if (!area) return 0;
    duk_push_object(ctx);
    duk_push_string(ctx, area);
    duk_put_prop_string(ctx, -2, "area");
    duk_push_array(ctx);
    for (uint32_t i = 0; i < path.size(); ++i) {
        duk_push_int(ctx, path[i]);
        duk_put_prop_index(ctx, -2, i);
    }
    duk_put_prop_string(ctx, -2, "path");
    if (key) {
        duk_push_string(ctx, key);
        duk_put_prop_string(ctx, -2, "key");
    }
    duk_push_boolean(ctx, inTransform);
    duk_put_prop_string(ctx, -2, "transform");
    return 1;
}

ExpressionEnginePtr createExpressionEngine(CompositionModel& comp, const ExpressionLimits& limits)
{
    // nothrow: a failed allocation gives null instead of throwing.
    ExpressionEnginePtr e(new (std::nothrow) ExpressionEngine(comp, limits));
    // Not started: nothing was bound, the document renders from its keyframes.
    if (!e || !e->start()) return nullptr;
    return e;
}

void destroyExpressionEngine(ExpressionEngine* engine) { delete engine; }

// Resets the frame budgets; a null engine is ignored.
void beginExpressionFrame(ExpressionEngine* engine)
{
    if (engine) engine->beginFrame();
}

// An empty report when there is no engine.
ExpressionReport expressionReport(const ExpressionEngine* engine)
{
    return engine ? engine->report() : ExpressionReport();
}

// Copies the first min(count, 4) components of the slot's result.
bool evaluateExpression(const ExpressionBinding& binding, FrameTime frame, float* out, uint32_t count)
{
    if (!binding.engine || !binding.engine->evaluate(binding.slot, frame)) return false;
    const Slot& s = binding.engine->slot(binding.slot);
    for (uint32_t i = 0; i < count && i < 4; ++i) out[i] = s.values[i];
    return true;
}

// False without an engine, so an unbound property is never settled.
bool expressionSettled(const ExpressionBinding& binding)
{
    return binding.engine && binding.engine->settled(binding.slot);
}

// The pointer refers into the slot and is overwritten by the slot's next path conversion.
const BezierPathValue* evaluatePathExpression(const ExpressionBinding& binding, FrameTime frame)
{
    if (!binding.engine || !binding.engine->evaluate(binding.slot, frame)) return nullptr;
    return &binding.engine->slot(binding.slot).path;
}

} // namespace brix

// C entry for the heap's interrupt check, given the engine as user data; 1 stops the running
// script.
extern "C" int brixDuktapeInterrupt(void* udata)
{
    return static_cast<brix::ExpressionEngine*>(udata)->interrupt() ? 1 : 0;
}
