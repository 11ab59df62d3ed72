// Reading a Lottie document into the immutable animation model.
//
// One forward pass over the JSON text through a JsonTokenReader builds the
// composition: header and markers, layers with transforms and masks, shape
// items, animated properties and assets with embedded images. Then layers are
// linked to the assets they show, and the items each repeater repeats are
// moved into it. A value of the wrong type anywhere rejects the document.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/model.h"
#include "parser/byte_buffer.h"
#include "parser/json_reader.h"
#include "parser/load_report.h"
#include "parser/property_parser.h"

namespace brix {

// Where image assets that name a file ("u" a folder, "p" a file name) find
// their bytes. Documents read from memory alone have none.
class ImageFiles {
public:
    // The file's bytes, or an empty buffer when there is no such file.
    virtual ByteBuffer read(const char* folder, const char* name) = 0;

protected:
    ~ImageFiles() = default;
};

// Gzip-compressed documents unpack to at most this many bytes.
constexpr size_t kMaxInflatedDocument = size_t(128) << 20;

// The entry of load: a ZIP archive (bytes starting with the local file header
// signature) or a gzip-compressed document is unpacked first; anything else
// is parsed in place. The bytes must be followed by a NUL and may be
// modified. animationId names one animation of an archive; null or empty
// picks its default, and plain documents have no named animations. Null for
// a rejected document or an unknown animation. A report, when given, says why
// and which limits the load met. `padding` tells whether the bytes' buffer
// runs on past their NUL (see copyForParse).
RefPtr<CompositionModel> parseFront(char* bytes, size_t length, const char* animationId = nullptr,
                                    LoadReport* report = nullptr, TextPadding padding = TextPadding::Absent);

// parseFront over a caller's read-only bytes: archives and gzip documents are
// unpacked from them directly and only a plain text within the reader's
// bound is copied (with copyForParse) to be parsed in place, so that no
// input costs a copy of itself before it is found too long.
RefPtr<CompositionModel> parseBytes(const void* bytes, size_t length, const char* animationId = nullptr,
                                    LoadReport* report = nullptr);

// A private copy of length bytes for parseFront: NUL-terminated and followed
// by the padding that lets the text be tokenised where it lies
// (TextPadding::Present). Released with std::free; null when memory is short.
char* copyForParse(const void* bytes, size_t length);

// An animation of a dotLottie archive, with the image files it names.
RefPtr<CompositionModel> parseArchive(const uint8_t* bytes, size_t length, const char* animationId = nullptr,
                                      LoadReport* report = nullptr);

// Parses a writable NUL-terminated text in place (a UTF-8 byte order mark in
// front is skipped); no pointer into the text survives the call.
RefPtr<CompositionModel> parseDocument(char* text, ImageFiles* files = nullptr, LoadReport* report = nullptr,
                                       TextPadding padding = TextPadding::Absent);

class DocumentParser {
public:
    // Scripts longer than this are not kept (real ones are a few kilobytes),
    // nor any beyond the count.
    static constexpr size_t kMaxScriptLength = 64 * 1024;
    static constexpr uint32_t kMaxScripts = 10000;

    // Nested groups and repeaters deeper than this are not read (groups) or
    // not regrouped (repeaters).
    static constexpr int kMaxGroupDepth = 32;
    // Decoded image bytes one document may hold; further images stay empty.
    static constexpr uint64_t kMaxImageBytes = uint64_t(256) << 20;
    // The composition's records (layers, shape items, transforms, easing
    // curves) one document may take: a text of tiny items ("{\"ty\":3}"
    // repeated) would otherwise build some 25 bytes of model per byte of
    // record. Documents take a few megabytes.
    static constexpr uint64_t kMaxModelBytes = uint64_t(64) << 20;

    DocumentParser(char* text, ImageFiles* files, LoadReport* report = nullptr,
                   TextPadding padding = TextPadding::Absent);
    DocumentParser(const DocumentParser&) = delete;
    DocumentParser& operator=(const DocumentParser&) = delete;

    RefPtr<CompositionModel> parse();

private:
    RefPtr<CompositionModel> parseModel();
    // Composition (document_parser.cpp).
    bool parseComposition(CompositionModel& comp);
    void readCompositionMember(CompositionModel& comp, const char* key);
    // Why a composition as read cannot be shown, or null.
    static const char* compositionDefect(const CompositionModel& comp);
    void parseLayers();
    void parseAssets();
    void parseMarkers();
    bool resolveLayers();
    bool groupRepeaters();
    bool regroup(List<ModelObject*>& items, int depth);
    bool regroupLayer(LayerModel* layer, int depth);

    // Layers (layer_parser.cpp).
    LayerModel* parseLayer();
    // One member of a layer each, by what it describes; false when the key
    // is not theirs.
    bool readLayerIdentity(LayerModel& layer, const char* key, bool& threeD);
    bool readLayerTiming(LayerModel& layer, const char* key);
    bool readLayerContent(LayerModel& layer, const char* key, bool threeD);
    bool readLayerCompositing(LayerModel& layer, const char* key);
    // The layer as read, checked and marked static or hidden; null when it
    // is left out.
    LayerModel* settleLayer(LayerModel* layer);
    // Reads a layers array, appending the layers that are kept; whether all
    // of them are static.
    template <class LayerPointer>
    bool parseLayerArray(List<LayerPointer>& out)
    {
        bool allStatic = true;
        if (!mReader.enterArray()) return allStatic;
        while (mReader.nextElement()) {
            LayerModel* layer = parseLayer();
            if (!layer) continue;
            if (!out.push(layer)) {
                fail();
                break;
            }
            allStatic = allStatic && layer->isStatic;
        }
        return allStatic;
    }
    TransformModel* parseTransform(bool is3D);
    // False when the document is refused.
    bool readTransformMember(TransformModel& transform, const char* key);
    void parseEffects(List<EffectModel*>& out, int depth);
    EffectModel* parseEffect(int depth);
    void parseStyles(List<LayerStyleModel*>& out);
    LayerStyleModel* parseStyle();
    void parsePosition(TransformData& data);
    void parseMasks(LayerModel& layer);
    MaskModel* parseMask();

    // Shapes (shape_parser.cpp).
    void parseShapes(List<ModelObject*>& container);
    void parseShapeItem(List<ModelObject*>& container);
    ModelObject* parseShapeRecord(const char* type);
    bool readCommonKey(const char* key, ModelObject& object);
    GroupModel* parseGroup();
    void parseGroupItems(GroupModel& group);
    RectModel* parseRect();
    EllipseModel* parseEllipse();
    PolystarModel* parsePolystar();
    PathModel* parsePath();
    RoundedCornersModel* parseRoundedCorners();
    FillModel* parseFill();
    StrokeModel* parseStroke();
    GradientFillModel* parseGradientFill();
    GradientStrokeModel* parseGradientStroke();
    bool readGradientKey(const char* key, GradientModel& gradient);
    bool readStrokeStyleKey(const char* key, CapStyle& cap, JoinStyle& join, float& miterLimit,
                            List<AnimatedFloat>& dashes);
    void parseDashes(List<AnimatedFloat>& dashes);
    TrimModel* parseTrim();
    MergeModel* parseMerge();
    OffsetModel* parseOffset();
    PuckerBloatModel* parsePuckerBloat();
    ZigZagModel* parseZigZag();
    RepeaterModel* parseRepeater();
    void parseRepeaterTransform(RepeaterModel& repeater);

    // Assets (asset_parser.cpp).
    AssetModel* parseAsset();
    void readAssetId(AssetModel& asset);
    void loadAssetImage(AssetModel& asset, const char* fileName, const char* directory, bool embedded);
    void decodeAssetImage(AssetModel& asset, const ByteBuffer& bytes);

    // A record in the composition's arena; a failed allocation rejects the
    // document, as does an arena grown beyond the model's budget.
    template <class T>
    T* make()
    {
        if (mComposition->arena.grownBytes() > kMaxModelBytes) {
            refuseModel();
            return nullptr;
        }
        T* p = mComposition->make<T>();
        if (!p) fail();
        return p;
    }
    void refuseModel();
    // Stops the walk and rejects the document (memory exhausted, or input the
    // parser refuses); reason is a static text, null for a value of the wrong
    // kind.
    void fail(const char* reason = nullptr) { mReader.setError(reason); }
    // Rejects the document for a reason that is not about the value held.
    void refuse(const char* reason)
    {
        if (mReport) mReport->refuse(reason);
    }
    void noteLimit(LoadLimit limit)
    {
        if (mReport) mReport->hit(limit);
    }
    void readName(ModelObject& object) { brix::readName(mReader, object.name); }
    // Whether a number is held; otherwise the reader fails.
    bool expectNumber();
    bool expectBool();

    // The property readers.
    void readFloat(AnimatedFloat& v) { parseProperty(mReader, *mEasings, v); }
    void readPoint(AnimatedPoint& v) { parseProperty(mReader, *mEasings, v); }
    void readColor(AnimatedColor& v) { parseProperty(mReader, *mEasings, v); }
    void readGradient(AnimatedGradient& v) { parseProperty(mReader, *mEasings, v); }
    void readPath(AnimatedPath& v) { parsePathProperty(mReader, *mEasings, v); }

    // Keeps the scripts properties carry in the composition, with the layer
    // being read.
    class ScriptCollector final : public ExpressionSink {
    public:
        explicit ScriptCollector(DocumentParser& parser) : mParser(parser) {}
        void addScript(const char* source, size_t length, PropertyKind kind, void* property) override;

    private:
        DocumentParser& mParser;
    };

    JsonTokenReader mReader;
    RefPtr<CompositionModel> mComposition;
    ScriptCollector mScripts{*this};
    ImageFiles* mImageFiles;
    LoadReport* mReport;
    // Every layer that carried "refId", in document order.
    List<LayerModel*> mLayersToResolve;
    // The document's shared easing curves; lives for the parse.
    EasingCache* mEasings = nullptr;
    LayerModel* mCurrentLayer = nullptr;
    int mGroupDepth = 0;
    uint64_t mImageBytes = 0;
    bool mFailed = false;
};

// Rounds a document number to the nearest integer (halves away from zero),
// saturating at the 32-bit range.
int32_t roundFrame(double v);

// "#rrggbb" as a colour with components in 0..1; white for anything else.
ColorF parseHexColor(const char* text);

} // namespace brix
