#include "parser/document_parser.h"

#include "expression/expression_engine.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/saturate.h"
#include "parser/archive_reader.h"
#include "parser/gzip_reader.h"
#include "parser/package.h"

namespace brix {

int32_t roundFrame(double v) { return toInt32(std::round(v)); }

namespace {

// Exporters before 4.1.9 wrote fill and stroke colours on the 0-255 scale;
// later ones on 0-1. Read as 0-1, an old document's colours come out as
// garbage bytes.
bool writesByteColours(const SmallString& version)
{
    int parts[3] = {0, 0, 0};
    const char* p = version.c_str();
    for (int& part : parts) {
        int value = 0;
        while (*p >= '0' && *p <= '9' && value < 100000) value = value * 10 + (*p++ - '0');
        part = value;
        if (*p != '.') break;
        ++p;
    }
    const int64_t ordinal = int64_t(parts[0]) * 1000000 + int64_t(parts[1]) * 1000 + parts[2];
    return ordinal < 4001009;
}

void scaleColour(AnimatedColor& colour)
{
    auto scale = [](ColorF& c) { c = ColorF{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f}; };
    scale(colour.staticValue);
    for (auto& k : colour.keyframes) {
        scale(k.startValue);
        scale(k.endValue);
    }
}

// Groups nest at most kMaxGroupDepth deep, which bounds the recursion.
void scaleShapeColours(List<ModelObject*>& items)
{
    for (ModelObject* item : items) {
        switch (item->objectType) {
        case ObjectType::Fill: scaleColour(static_cast<FillModel*>(item)->color); break;
        case ObjectType::Stroke: scaleColour(static_cast<StrokeModel*>(item)->color); break;
        case ObjectType::Group: scaleShapeColours(static_cast<GroupModel*>(item)->items); break;
        case ObjectType::Repeater: {
            auto* repeater = static_cast<RepeaterModel*>(item);
            if (repeater->content) scaleShapeColours(repeater->content->items);
            break;
        }
        default: break;
        }
    }
}

// Every layer belongs to one list, the top level's or one asset's; a
// precomposition layer's content points into an asset and is not walked.
template <class Layers>
void scaleLayerColours(const Layers& layers)
{
    for (auto* entry : layers) {
        if (!entry || entry->objectType != ObjectType::Layer) continue;
        auto* layer = static_cast<LayerModel*>(entry);
        // Hidden shape layers are null layers that keep their shapes.
        if (layer->layerType == LayerType::Shape || layer->layerType == LayerType::Null)
            scaleShapeColours(layer->content);
    }
}

void scaleByteColours(CompositionModel& comp)
{
    if (comp.rootLayer) scaleLayerColours(comp.rootLayer->content);
    comp.assets.forEach([](const char*, size_t, AssetModel* asset) {
        if (asset) scaleLayerColours(asset->layers);
    });
}

} // namespace

namespace {

RefPtr<CompositionModel> refused(LoadReport* report, const char* reason, LoadLimit limit = LoadLimit(0))
{
    if (report) {
        report->refuse(reason);
        report->limits |= uint32_t(limit);
    }
    return nullptr;
}

} // namespace

char* copyForParse(const void* bytes, size_t length)
{
    const size_t size = length + 1 + JsonTokenReader::kTextPadding;
    if (size < length) return nullptr;
    auto* copy = static_cast<char*>(std::malloc(size));
    if (!copy) return nullptr;
    std::memcpy(copy, bytes, length);
    // The NUL and the padding: the padding is read (and ignored), so it holds
    // defined bytes.
    std::memset(copy + length, 0, size - length);
    return copy;
}

namespace {

bool isPacked(const uint8_t* raw, size_t length) { return isZipSignature(raw, length) || isGzipSignature(raw, length); }

// An archive or a gzip document, unpacked from bytes that are only read.
RefPtr<CompositionModel> parsePacked(const uint8_t* raw, size_t length, const char* animationId, LoadReport* report)
{
    if (isZipSignature(raw, length)) return parseArchive(raw, length, animationId, report);
    // Plain documents hold one unnamed animation.
    if (animationId && animationId[0]) return refused(report, "an animation id needs a dotLottie archive");
    size_t unpacked = 0;
    ByteBuffer text = inflateGzip(raw, length, kMaxInflatedDocument, &unpacked);
    if (unpacked > kMaxInflatedDocument || unpacked > JsonTokenReader::kMaxTextLength)
        return refused(report, "the gzip document unpacks beyond its bound", LoadLimit::InflatedDocument);
    if (text.empty()) return refused(report, "the gzip data is damaged or empty");
    return parseDocument(text.chars(), nullptr, report);
}

// Why a plain text is refused before it is read; null when it is not.
const char* refusePlainText(size_t length, const char* animationId, LoadLimit& limit)
{
    if (animationId && animationId[0]) return "an animation id needs a dotLottie archive";
    limit = LoadLimit::TextLength;
    return length > JsonTokenReader::kMaxTextLength ? "the text is longer than the reader's bound" : nullptr;
}

} // namespace

RefPtr<CompositionModel> parseFront(char* bytes, size_t length, const char* animationId, LoadReport* report,
                                    TextPadding padding)
{
    if (!bytes) return refused(report, "no input");
    const auto* raw = reinterpret_cast<const uint8_t*>(bytes);
    if (isPacked(raw, length)) return parsePacked(raw, length, animationId, report);
    LoadLimit limit = LoadLimit(0);
    if (const char* why = refusePlainText(length, animationId, limit)) return refused(report, why, limit);
    return parseDocument(bytes, nullptr, report, padding);
}

RefPtr<CompositionModel> parseBytes(const void* bytes, size_t length, const char* animationId, LoadReport* report)
{
    if (!bytes || length == 0) return refused(report, "no input");
    const auto* raw = static_cast<const uint8_t*>(bytes);
    if (isPacked(raw, length)) return parsePacked(raw, length, animationId, report);
    LoadLimit limit = LoadLimit(0);
    if (const char* why = refusePlainText(length, animationId, limit)) return refused(report, why, limit);
    char* copy = copyForParse(bytes, length);
    if (!copy) return refused(report, "out of memory");
    RefPtr<CompositionModel> model = parseDocument(copy, nullptr, report, TextPadding::Present);
    std::free(copy);
    return model;
}

namespace {

// The image files of one animation of an archive.
class PackageImages final : public ImageFiles {
public:
    PackageImages(Package& package, uint64_t entry) : mPackage(package), mEntry(entry) {}
    ByteBuffer read(const char* folder, const char* name) override { return mPackage.readImage(mEntry, folder, name); }

private:
    Package& mPackage;
    uint64_t mEntry;
};

RefPtr<CompositionModel> parsePackageAnimation(Package& package, uint32_t index, LoadReport* report)
{
    const uint64_t entry = package.animations()[index].entry;
    size_t length = 0;
    ByteBuffer text = package.readEntry(entry, &length);
    if (text.empty()) {
        char why[sizeof LoadReport::reason];
        std::snprintf(why, sizeof why, "the archive entry \"%s\" cannot be unpacked",
                      package.archive().entryName(entry));
        return refused(report, why, LoadLimit::ArchiveEntry);
    }
    if (length > JsonTokenReader::kMaxTextLength)
        return refused(report, "the text is longer than the reader's bound", LoadLimit::TextLength);
    PackageImages images(package, entry);
    return parseDocument(text.chars(), &images, report);
}

} // namespace

RefPtr<CompositionModel> parseArchive(const uint8_t* bytes, size_t length, const char* animationId, LoadReport* report)
{
    Package package;
    if (!package.open(bytes, length)) return refused(report, "not a readable ZIP archive");
    if (package.animations().empty()) return refused(report, "the archive holds no animation");
    if (animationId && animationId[0]) {
        const int64_t index = package.find(animationId);
        return index >= 0 ? parsePackageAnimation(package, uint32_t(index), report)
                          : refused(report, "the archive has no animation with this id");
    }
    if (package.layout() != PackageLayout::NoManifest)
        return parsePackageAnimation(package, package.defaultAnimation(), report);
    // Without a manifest the first candidate that is a document wins; the
    // report keeps the first candidate's failure.
    for (uint32_t i = 0; i < package.animations().size(); ++i)
        if (RefPtr<CompositionModel> model = parsePackageAnimation(package, i, report)) return model;
    return nullptr;
}

RefPtr<CompositionModel> parseDocument(char* text, ImageFiles* files, LoadReport* report, TextPadding padding)
{
    if (!text) return refused(report, "no text");
    // Some editors on Windows start UTF-8 files with a byte order mark.
    const auto* b = reinterpret_cast<const uint8_t*>(text);
    if (b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) text += 3;
    DocumentParser parser(text, files, report, padding);
    return parser.parse();
}

DocumentParser::DocumentParser(char* text, ImageFiles* files, LoadReport* report, TextPadding padding)
    : mReader(text, padding), mImageFiles(files), mReport(report)
{}

void DocumentParser::refuseModel()
{
    noteLimit(LoadLimit::ModelBudget);
    fail("the document's model outgrows its budget");
}

RefPtr<CompositionModel> DocumentParser::parse()
{
    RefPtr<CompositionModel> model = parseModel();
    // The reader's failure comes first: a refusal after it follows from it.
    if (!model && mReport) {
        mReader.describeError(*mReport);
        mReport->refuse("out of memory");
    }
    return model;
}

RefPtr<CompositionModel> DocumentParser::parseModel()
{
    if (!mReader.advance()) return nullptr;
    mComposition = CompositionModel::create();
    if (!mComposition) return nullptr;
    EasingCache easings(mComposition->arena);
#if defined(BRIX_EXPRESSIONS)
    easings.expressions = &mScripts;
#endif
    mEasings = &easings;
    const bool ok = parseComposition(*mComposition);
    mEasings = nullptr;
    if (!ok) return nullptr;
    if (!groupRepeaters()) return nullptr;
    if (writesByteColours(mComposition->version)) scaleByteColours(*mComposition);
    if (!mComposition->scripts.empty() || mComposition->scriptsRefused > 0)
        mComposition->expressions = createExpressionEngine(*mComposition);
    return std::move(mComposition);
}

void DocumentParser::ScriptCollector::addScript(const char* source, size_t length, PropertyKind kind, void* property)
{
    CompositionModel& comp = *mParser.mComposition;
    if (length > kMaxScriptLength || comp.scripts.size() >= kMaxScripts) {
        mParser.noteLimit(length > kMaxScriptLength ? LoadLimit::ScriptLength : LoadLimit::ScriptCount);
        ++comp.scriptsRefused;
        return;
    }
    PropertyScript* script = comp.make<PropertyScript>();
    if (!script || !script->source.assign(source, length) || !comp.scripts.push(script)) {
        mParser.fail();
        return;
    }
    script->property = property;
    script->layer = mParser.mCurrentLayer;
    script->kind = kind;
}

bool DocumentParser::expectNumber()
{
    if (mReader.peekType() == JsonType::Number) return true;
    fail();
    return false;
}

bool DocumentParser::expectBool()
{
    const JsonType t = mReader.peekType();
    if (t == JsonType::True || t == JsonType::False) return true;
    fail();
    return false;
}

bool DocumentParser::parseComposition(CompositionModel& comp)
{
    mReader.enterObject();
    while (const char* key = mReader.nextKey()) readCompositionMember(comp, key);

    if (!mReader.isValid()) return false;
    if (const char* defect = compositionDefect(comp)) {
        refuse(defect);
        return false;
    }
    if (!resolveLayers()) return false;
    comp.isStatic = comp.rootLayer->isStatic;
    comp.rootLayer->inFrame = comp.startFrame;
    comp.rootLayer->outFrame = comp.endFrame;
    return true;
}

void DocumentParser::readCompositionMember(CompositionModel& comp, const char* key)
{
    if (!std::strcmp(key, "v")) {
        const char* v = mReader.readString();
        if (v && !comp.version.assign(v)) fail();
    } else if (!std::strcmp(key, "w")) {
        comp.width = mReader.readInt();
    } else if (!std::strcmp(key, "h")) {
        comp.height = mReader.readInt();
    } else if (!std::strcmp(key, "ip")) {
        comp.startFrame = expectNumber() ? roundFrame(mReader.readDouble()) : 0;
    } else if (!std::strcmp(key, "op")) {
        comp.endFrame = expectNumber() ? roundFrame(mReader.readDouble()) : 0;
    } else if (!std::strcmp(key, "nm")) {
        readName(comp);
    } else if (!std::strcmp(key, "fr")) {
        comp.frameRate = expectNumber() ? static_cast<float>(mReader.readDouble()) : 0.0f;
    } else if (!std::strcmp(key, "assets")) {
        parseAssets();
    } else if (!std::strcmp(key, "layers")) {
        parseLayers();
    } else if (!std::strcmp(key, "markers")) {
        parseMarkers();
    } else {
        mReader.skipMember();
    }
}

const char* DocumentParser::compositionDefect(const CompositionModel& comp)
{
    if (comp.version.empty()) return "no version (\"v\")";
    if (!comp.rootLayer) return "no layers (\"layers\")";
    if (comp.startFrame > comp.endFrame) return "the first frame (\"ip\") is after the last (\"op\")";
    return nullptr;
}

void DocumentParser::parseLayers()
{
    LayerModel* root = make<LayerModel>();
    if (!root) return;
    root->layerType = LayerType::Precomp;
    if (!root->name.assign("__")) fail();
    mComposition->rootLayer = root;

    root->isStatic = parseLayerArray(root->content);
}

void DocumentParser::parseAssets()
{
    if (!mReader.enterArray()) return;
    while (mReader.nextElement()) {
        AssetModel* asset = parseAsset();
        if (!asset) continue;
        if (!mComposition->assets.set(asset->id.c_str(), asset->id.size(), asset)) {
            fail();
            break;
        }
    }
}

void DocumentParser::parseMarkers()
{
    // Markers are not used; they only have to be well-formed.
    if (!mReader.enterArray()) return;
    while (mReader.nextElement()) {
        if (!mReader.enterObject()) return;
        while (const char* key = mReader.nextKey()) {
            if (!std::strcmp(key, "cm")) {
                mReader.readString();
            } else if (!std::strcmp(key, "tm") || !std::strcmp(key, "dr")) {
                if (expectNumber()) mReader.readDouble();
            } else {
                mReader.skipMember();
            }
        }
    }
}

namespace {

// Finds the assets that reach themselves through precomposition references:
// the members of strongly connected components with more than one asset, and
// assets that refer to themselves. Tarjan's algorithm, iterative, linear in
// assets plus references.
class CycleFinder {
public:
    bool run(const CompositionModel& comp)
    {
        if (!collectReferences(comp) || !clearMarks()) return false;
        for (uint32_t i = 0; i < mAssets.size(); ++i)
            if (mOrder[i] == kUnvisited && !strongConnect(i)) return false;
        return true;
    }

    uint32_t size() const { return mAssets.size(); }
    AssetModel* asset(uint32_t i) const { return mAssets[i]; }
    bool cyclic(uint32_t i) const { return mCyclic[i]; }

private:
    static constexpr uint32_t kUnvisited = UINT32_MAX;

    struct Frame {
        uint32_t node;
        uint32_t nextEdge;
    };

    // The assets, and their references as an adjacency array: edges of
    // asset i are mEdges[mFirstEdge[i] .. mFirstEdge[i + 1]).
    bool collectReferences(const CompositionModel& comp)
    {
        const uint32_t count = comp.assets.size();
        if (!mAssets.reserve(count) || !mFirstEdge.reserve(count + 1)) return false;
        comp.assets.forEach([&](const char*, size_t, AssetModel* a) { mAssets.push(a); });
        StringMap<uint32_t> index;
        for (uint32_t i = 0; i < count; ++i)
            if (!index.set(mAssets[i]->id.c_str(), mAssets[i]->id.size(), i)) return false;

        for (uint32_t i = 0; i < count; ++i) {
            mFirstEdge.push(mEdges.size());
            for (const LayerModel* layer : mAssets[i]->layers)
                if (!addReference(index, layer)) return false;
        }
        mFirstEdge.push(mEdges.size());
        return true;
    }

    // An edge to the asset a precomposition layer names, if it exists.
    bool addReference(const StringMap<uint32_t>& index, const LayerModel* layer)
    {
        if (layer->objectType != ObjectType::Layer || layer->layerType != LayerType::Precomp || !layer->extras ||
            layer->extras->refId.empty())
            return true;
        const SmallString& ref = layer->extras->refId;
        const uint32_t* target = index.find(ref.c_str(), ref.size());
        return !target || mEdges.push(*target);
    }

    bool clearMarks()
    {
        const uint32_t count = mAssets.size();
        if (!mOrder.reserve(count) || !mLow.reserve(count) || !mOnStack.reserve(count) || !mCyclic.reserve(count))
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            mOrder.push(kUnvisited);
            mLow.push(0);
            mOnStack.push(false);
            mCyclic.push(false);
        }
        return true;
    }

    bool strongConnect(uint32_t start)
    {
        if (!enter(start)) return false;
        while (!mCalls.empty()) {
            Frame& f = mCalls.back();
            const uint32_t v = f.node;
            if (f.nextEdge < mFirstEdge[v + 1]) {
                if (!follow(v, mEdges[f.nextEdge++])) return false;
                continue;
            }
            leave(v);
        }
        return true;
    }

    // The reference from v to w: a visit when w is new, else a lower link
    // for v when w is on the stack.
    bool follow(uint32_t v, uint32_t w)
    {
        if (w == v) mCyclic[v] = true;
        if (mOrder[w] == kUnvisited) return enter(w);
        if (mOnStack[w] && mOrder[w] < mLow[v]) mLow[v] = mOrder[w];
        return true;
    }

    // All references of v are done: v closes a component when it is its
    // root.
    void leave(uint32_t v)
    {
        mCalls.popBack();
        if (!mCalls.empty()) {
            const uint32_t parent = mCalls.back().node;
            if (mLow[v] < mLow[parent]) mLow[parent] = mLow[v];
        }
        if (mLow[v] == mOrder[v]) closeComponent(v);
    }

    void closeComponent(uint32_t root)
    {
        const bool several = mStack.back() != root;
        for (;;) {
            const uint32_t w = mStack.back();
            mStack.popBack();
            mOnStack[w] = false;
            if (several) mCyclic[w] = true;
            if (w == root) break;
        }
    }

    bool enter(uint32_t v)
    {
        mOrder[v] = mLow[v] = mNextOrder++;
        mOnStack[v] = true;
        return mStack.push(v) && mCalls.push(Frame{v, mFirstEdge[v]});
    }

    List<AssetModel*> mAssets;
    List<uint32_t> mFirstEdge;
    List<uint32_t> mEdges;
    List<uint32_t> mOrder;
    List<uint32_t> mLow;
    List<bool> mOnStack;
    List<bool> mCyclic;
    List<uint32_t> mStack;
    List<Frame> mCalls;
    uint32_t mNextOrder = 0;
};

} // namespace

bool DocumentParser::resolveLayers()
{
    if (mLayersToResolve.empty()) return true;
    CycleFinder cycles;
    if (!cycles.run(*mComposition)) return false;
    // The asset's position in the finder, to look its cycle flag up.
    StringMap<uint32_t> position;
    for (uint32_t i = 0; i < cycles.size(); ++i) {
        const SmallString& id = cycles.asset(i)->id;
        if (!position.set(id.c_str(), id.size(), i)) return false;
    }

    for (LayerModel* layer : mLayersToResolve) {
        LayerExtras* extras = layer->ensureExtras();
        if (!extras) return false;
        const uint32_t* at = position.find(extras->refId.c_str(), extras->refId.size());
        if (!at) continue;
        AssetModel* asset = cycles.asset(*at);
        if (layer->layerType == LayerType::Image) {
            extras->asset = asset;
        } else if (layer->layerType == LayerType::Precomp) {
            if (cycles.cyclic(*at)) continue;
            layer->content.clear();
            if (!layer->content.reserve(asset->layers.size())) return false;
            for (LayerModel* l : asset->layers) layer->content.push(l);
            layer->isStatic = layer->isStatic && asset->isStatic;
        }
    }
    return true;
}

// A repeater repeats everything before it in its container. Scanning each
// container from the back, the first repeater met takes the items before it
// into its content group, and the scan continues inside that group, so two
// repeaters in one container end up nested.
//
// Repeater levels count toward the group depth limit like groups do, so a
// container of many repeaters cannot nest without bound; and a layer shared
// by several precompositions is only scanned again when it is reached at a
// smaller depth than before, which keeps shared assets from being walked once
// per path through the precomposition graph.
bool DocumentParser::groupRepeaters()
{
    LayerModel* root = mComposition->rootLayer;
    return !root || regroupLayer(root, 1);
}

bool DocumentParser::regroupLayer(LayerModel* layer, int depth)
{
    if (layer->regroupDepth != 0 && layer->regroupDepth <= depth) return true;
    layer->regroupDepth = static_cast<uint8_t>(depth);
    return regroup(layer->content, depth);
}

bool DocumentParser::regroup(List<ModelObject*>& items, int depth)
{
    List<ModelObject*>* container = &items;
    uint32_t i = container->size();
    while (i > 0) {
        ModelObject* item = (*container)[--i];
        switch (item->objectType) {
        case ObjectType::Layer:
            if (depth < kMaxGroupDepth && !regroupLayer(static_cast<LayerModel*>(item), depth + 1)) return false;
            break;
        case ObjectType::Group:
            if (depth < kMaxGroupDepth && !regroup(static_cast<GroupModel*>(item)->items, depth + 1)) return false;
            break;
        case ObjectType::Repeater: {
            auto* repeater = static_cast<RepeaterModel*>(item);
            if (repeater->processed || depth >= kMaxGroupDepth || !repeater->content) break;
            repeater->processed = true;
            GroupModel& content = *repeater->content;
            if (!content.items.reserve(content.items.size() + i)) return false;
            for (uint32_t k = 0; k < i; ++k) {
                ModelObject* moved = (*container)[k];
                content.items.push(moved);
                content.isStatic = content.isStatic && moved->isStatic;
            }
            container->eraseFront(i);
            // Everything after the repeater has been scanned already.
            container = &content.items;
            i = container->size();
            ++depth;
            break;
        }
        default: break;
        }
    }
    return true;
}

} // namespace brix
