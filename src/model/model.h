// The document model: the immutable records the parser builds from a Lottie
// document and the render tree reads on every frame.
//
// Every named record (layers, groups, shape items, transforms, masks, assets,
// transform data) lives in the composition's arena and dies with it; records
// point to one another without ownership. A few records are owned heap
// allocations of exactly one arena record (a layer's extras, a transform's 3D
// part) and are freed by their owner's destructor.
#pragma once

#include <cstdint>
#include <memory>

#include "base/arena.h"
#include "base/list.h"
#include "base/ref_ptr.h"
#include "base/small_string.h"
#include "base/string_map.h"
#include "model/animated_value.h"
#include "paint/bitmap.h"
#include "paint/image_loader.h"
#include "paint/layer_blend.h"
#include "vector/geometry.h"
#include "vector/matrix.h"
#include "vector/outline_style.h"

namespace brix {

enum class ObjectType : uint8_t {
    Composition = 1,
    Layer = 2,
    Group = 3,
    Transform = 4,
    Fill = 5,
    Stroke = 6,
    GradientFill = 7,
    GradientStroke = 8,
    Rect = 9,
    Ellipse = 10,
    Path = 11,
    Polystar = 12,
    Trim = 13,
    Repeater = 14,
    RoundedCorners = 15,
    Merge = 16,
    Offset = 17,
    PuckerBloat = 18,
    ZigZag = 19,
};

enum class LayerType : uint8_t { Precomp = 0, Solid = 1, Image = 2, Null = 3, Shape = 4, Text = 5 };
enum class MatteType : uint8_t { None = 0, Alpha = 1, AlphaInverted = 2, Luma = 3, LumaInverted = 4 };
enum class MaskMode : uint8_t { None = 0, Add = 1, Subtract = 2, Intersect = 3, Difference = 4 };
// Stored as read: any value other than Linear is drawn radial.
enum class GradientType : int32_t { Linear = 1, Radial = 2 };
enum class PolystarType : uint8_t { Star = 1, Polygon = 2 };
enum class TrimType : uint8_t { Simultaneous = 0, Individual = 1 };
// "mm" 1..5; anything else merges.
enum class MergeMode : uint8_t { Merge = 1, Add = 2, Subtract = 3, Intersect = 4, ExcludeIntersections = 5 };

// Document codes: "ty" 0..5 map to themselves, anything else is Null; "tt"
// 1..4 map to themselves, anything else None; a mask "mode" is chosen by its
// first letter.
constexpr LayerType layerTypeFromCode(int32_t code)
{
    return code >= 0 && code <= 5 ? static_cast<LayerType>(code) : LayerType::Null;
}
constexpr MatteType matteTypeFromCode(int32_t code)
{
    return code >= 1 && code <= 4 ? static_cast<MatteType>(code) : MatteType::None;
}
MaskMode maskModeFromText(const char* text);
// "r" 2 is even-odd, anything else winding; "lc" 1 flat, 2 round, anything
// else square; "lj" 1 miter, 2 round, anything else bevel.
constexpr FillRule fillRuleFromCode(int32_t code) { return code == 2 ? FillRule::EvenOdd : FillRule::Winding; }
constexpr CapStyle capStyleFromCode(int32_t code)
{
    return code == 1 ? CapStyle::Flat : code == 2 ? CapStyle::Round : CapStyle::Square;
}
constexpr JoinStyle joinStyleFromCode(int32_t code)
{
    return code == 1 ? JoinStyle::Miter : code == 2 ? JoinStyle::Round : JoinStyle::Bevel;
}

// The common head of every named record.
struct ModelObject {
    SmallString name;
    ObjectType objectType;
    // No property of the record (or of anything inside a container) is
    // animated.
    bool isStatic = true;
    bool hidden = false;

    explicit ModelObject(ObjectType type) : objectType(type) {}
    ModelObject(const ModelObject&) = delete;
    ModelObject& operator=(const ModelObject&) = delete;
};

struct CompositionModel;
struct LayerModel;
struct TransformModel;

// The shape of an animatable property's value, as scripts see it.
enum class PropertyKind : uint8_t { Scalar, Point, Color, Path, Position };

// A script a property carries ("x"), as read; the expression engine compiles
// it once parsing is done.
struct PropertyScript {
    SmallString source;
    // The AnimatedValue of `kind` (AnimatedPosition for Position).
    void* property = nullptr;
    // The layer whose property it is; null outside layers.
    LayerModel* layer = nullptr;
    PropertyKind kind = PropertyKind::Scalar;
};

// An effect of a layer ("ef") or one of its parameters: expression controls
// (slider, angle, colour, point, checkbox, layer) are effects whose
// parameters hold animatable values that scripts read.
struct EffectModel {
    SmallString name;
    SmallString matchName;
    // "ty": 0 slider, 1 angle, 2 colour, 3 point, 4 checkbox, 5 group,
    // 7 dropdown, 10 layer...
    int32_t type = -1;
    // "en": a switched-off effect changes nothing.
    bool enabled = true;
    // The value of a parameter, in the member its kind selects.
    PropertyKind kind = PropertyKind::Scalar;
    AnimatedFloat scalar;
    // Point controls are written like positions, with spatial tangents.
    AnimatedPosition point;
    AnimatedColor color;
    // Parameters of an effect, or of a parameter group.
    List<EffectModel*> children;
};

// A layer style ("sy"): a look drawn from the layer's pixels after its
// effects. Only the members its type uses are read; the others keep their
// defaults.
struct LayerStyleModel {
    // "ty": 0 stroke, 1 drop shadow, 2 inner shadow, 3 outer glow, 4 inner
    // glow, 5 bevel and emboss, 6 satin, 7 colour overlay, 8 gradient
    // overlay.
    int32_t type = -1;
    AnimatedColor color;
    // "o" (drop shadow) or "so" (colour overlay), percent.
    AnimatedFloat opacity{100.0f};
    // "a": the light's angle, degrees anticlockwise from the right.
    AnimatedFloat angle{120.0f};
    // "s": the stroke's width, or the shadow's blur size.
    AnimatedFloat size;
    // "d": how far the shadow falls.
    AnimatedFloat distance;
};

struct AssetModel {
    SmallString id;
    bool isImage = false;
    // Every layer is static (true when there are none).
    bool isStatic = true;
    List<LayerModel*> layers;
    int32_t width = 0;
    int32_t height = 0;
    DeferredImage image;
};

struct MaskModel {
    AnimatedPath path;
    AnimatedFloat opacity{100.0f};
    // Grows (or shrinks, negative) the outline, in the layer's units.
    AnimatedFloat expansion;
    bool inverted = false;
    MaskMode mode = MaskMode::None;
    bool isStatic = true;

    bool propertiesStatic() const { return path.isStatic && opacity.isStatic && expansion.isStatic; }
};

// Rarely used layer fields, created on first need and owned by the layer.
struct LayerExtras {
    ColorF solidColor = ColorF::white();
    SmallString refId;
    // Seconds. A static remap freezes the precomposition at one time.
    AnimatedFloat timeRemap;
    bool hasTimeRemap = false;
    CompositionModel* composition = nullptr;
    // The resolved asset of an image layer.
    AssetModel* asset = nullptr;
    List<MaskModel*> masks;
    // In document order; records in the composition's arena.
    List<EffectModel*> effects;
    // "sy", in document order; records in the composition's arena.
    List<LayerStyleModel*> styles;
};

struct LayerModel : ModelObject {
    // Shape items of a shape layer; layers of a precomposition layer.
    List<ModelObject*> content;
    TransformModel* transform = nullptr;
    LayerType layerType = LayerType::Null;
    MatteType matteType = MatteType::None;
    LayerBlendMode blendMode = LayerBlendMode::Normal;
    bool hasMask = false;
    // Has trims or other items that modify the outlines above them.
    bool hasTrim = false;
    bool autoOrient = false;
    // Smallest group depth at which repeater regrouping visited this layer's
    // content (0: not yet visited); shared precomposition layers are only
    // revisited from a shallower depth.
    uint8_t regroupDepth = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t parentId = -1;
    // "tp": the id of the layer whose alpha or luminance is this layer's
    // matte, wherever it sits; -1 pairs the matte with the layer above.
    int32_t matteParentId = -1;
    int32_t id = -1;
    float timeStretch = 1.0f;
    int32_t inFrame = 0;
    int32_t outFrame = 0;
    int32_t startTime = 0;
    std::unique_ptr<LayerExtras> extras;

    LayerModel() : ModelObject(ObjectType::Layer) {}

    // The layer's extras, created with their defaults when missing; nullptr
    // when memory is short.
    LayerExtras* ensureExtras();
};

// The rotation about x and y and the split position of a transform.
struct Transform3D {
    AnimatedFloat rotationX;
    AnimatedFloat rotationY;
    AnimatedFloat rotationZ;
    AnimatedFloat positionX;
    AnimatedFloat positionY;
    bool separatePosition = false;
    bool is3D = false;

    bool propertiesStatic() const
    {
        return rotationX.isStatic && rotationY.isStatic && rotationZ.isStatic && positionX.isStatic &&
               positionY.isStatic;
    }
};

struct TransformData {
    AnimatedFloat rotation;
    // Degrees: the slant, and the direction it slants along.
    AnimatedFloat skew;
    AnimatedFloat skewAxis;
    AnimatedPoint scale{PointF(100, 100)};
    AnimatedPosition position;
    AnimatedPoint anchor;
    AnimatedFloat opacity{100.0f};
    std::unique_ptr<Transform3D> extra3d;

    TransformData() = default;
    TransformData(const TransformData&) = delete;
    TransformData& operator=(const TransformData&) = delete;

    // The 3D part, created when missing; nullptr when memory is short.
    Transform3D* ensureExtra3d();
    bool propertiesStatic() const;

    // The transform's matrix at a frame: a point is moved by -anchor, scaled,
    // skewed, rotated and moved by the position. With autoOrient the rotation follows
    // the motion curve of an animated position. `memo` (when given) keeps
    // the measure of the position's motion curve for later frames.
    Matrix matrixAt(FrameTime frame, bool autoOrient, MotionMemo* memo = nullptr) const;
    // Whether any property runs a script.
    bool scripted() const;
};

struct TransformModel : ModelObject {
    // While static, the precomputed opacity (fraction) and matrix.
    float staticOpacity = 1.0f;
    Matrix staticMatrix;
    // The animated properties; nullptr once the transform is static.
    TransformData* data = nullptr;
    // The properties as read, kept after settling for scripts that read
    // them (records in the arena).
    const TransformData* values = nullptr;

    TransformModel() : ModelObject(ObjectType::Transform) {}

    // Ends parsing of the transform: when every property of data is static,
    // stores the matrix at frame 0 (no auto-orientation) and the opacity,
    // and drops data; otherwise marks the transform animated.
    void settle();

    Matrix matrixAt(FrameTime frame, bool autoOrient, MotionMemo* memo = nullptr) const;
    // Whether the position moves along a curve (a memo helps matrixAt).
    bool movesAlongCurves() const;
    // Opacity as a fraction (document percent / 100).
    float opacityAt(FrameTime frame) const;
};

struct GroupModel : ModelObject {
    // Items in document order, without hidden items and without the group's
    // own transform.
    List<ModelObject*> items;
    TransformModel* transform = nullptr;

    GroupModel() : ModelObject(ObjectType::Group) {}
};

struct FillModel : ModelObject {
    AnimatedColor color{ColorF::white()};
    AnimatedFloat opacity{100.0f};
    FillRule fillRule = FillRule::Winding;
    LayerBlendMode blendMode = LayerBlendMode::Normal;

    FillModel() : ModelObject(ObjectType::Fill) {}
    bool propertiesStatic() const { return color.isStatic && opacity.isStatic; }
};

struct StrokeModel : ModelObject {
    AnimatedColor color{ColorF::white()};
    AnimatedFloat opacity{100.0f};
    AnimatedFloat width;
    LayerBlendMode blendMode = LayerBlendMode::Normal;
    CapStyle capStyle = CapStyle::Flat;
    JoinStyle joinStyle = JoinStyle::Miter;
    float miterLimit = 0;
    // One entry per element of "d", in document order (see dashAt).
    List<AnimatedFloat> dashes;

    StrokeModel() : ModelObject(ObjectType::Stroke) {}
    bool propertiesStatic() const;
};

// The fields gradient fills and gradient strokes share.
struct GradientModel : ModelObject {
    GradientType gradientType = GradientType::Linear;
    AnimatedPoint startPoint;
    AnimatedPoint endPoint;
    // Percent.
    AnimatedFloat highlightLength;
    // Degrees.
    AnimatedFloat highlightAngle;
    AnimatedFloat opacity{100.0f};
    AnimatedGradient stops;
    // Number of colour stops in stops; -1 for all.
    int32_t colorStopCount = -1;
    LayerBlendMode blendMode = LayerBlendMode::Normal;

    bool isRadial() const { return gradientType != GradientType::Linear; }
    bool gradientStatic() const;

protected:
    explicit GradientModel(ObjectType type) : ModelObject(type) {}
};

struct GradientFillModel : GradientModel {
    FillRule fillRule = FillRule::Winding;

    GradientFillModel() : GradientModel(ObjectType::GradientFill) {}
    bool propertiesStatic() const { return gradientStatic(); }
};

struct GradientStrokeModel : GradientModel {
    AnimatedFloat width;
    CapStyle capStyle = CapStyle::Flat;
    JoinStyle joinStyle = JoinStyle::Miter;
    float miterLimit = 0;
    List<AnimatedFloat> dashes;

    GradientStrokeModel() : GradientModel(ObjectType::GradientStroke) {}
    bool propertiesStatic() const;
};

struct RoundedCornersModel : ModelObject {
    AnimatedFloat radius;

    RoundedCornersModel() : ModelObject(ObjectType::RoundedCorners) {}
    bool propertiesStatic() const { return radius.isStatic; }
};

// Geometry records: direction 3 draws counter-clockwise, anything else
// clockwise.
struct RectModel : ModelObject {
    int32_t direction = 1;
    // Centre.
    AnimatedPoint position;
    AnimatedPoint size;
    // Corner radius, unless roundedCorners is set.
    AnimatedFloat roundness;
    RoundedCornersModel* roundedCorners = nullptr;

    RectModel() : ModelObject(ObjectType::Rect) {}
    bool propertiesStatic() const;
};

struct EllipseModel : ModelObject {
    int32_t direction = 1;
    AnimatedPoint position;
    AnimatedPoint size;

    EllipseModel() : ModelObject(ObjectType::Ellipse) {}
    bool propertiesStatic() const { return position.isStatic && size.isStatic; }
};

struct PathModel : ModelObject {
    int32_t direction = 1;
    AnimatedPath shape;
    // Rounds the corners between straight segments, when set.
    RoundedCornersModel* roundedCorners = nullptr;

    PathModel() : ModelObject(ObjectType::Path) {}
    bool propertiesStatic() const { return shape.isStatic; }
};

struct PolystarModel : ModelObject {
    int32_t direction = 1;
    PolystarType starType = PolystarType::Polygon;
    AnimatedPoint position;
    AnimatedFloat points;
    AnimatedFloat innerRadius;
    AnimatedFloat outerRadius;
    AnimatedFloat innerRoundness;
    AnimatedFloat outerRoundness;
    AnimatedFloat rotation;
    // Rounds the corners between straight segments, when set.
    RoundedCornersModel* roundedCorners = nullptr;

    PolystarModel() : ModelObject(ObjectType::Polystar) {}
    bool propertiesStatic() const;
};

struct TrimModel : ModelObject {
    // Percent, percent and degrees.
    AnimatedFloat start;
    AnimatedFloat end;
    AnimatedFloat offset;
    TrimType trimType = TrimType::Simultaneous;

    TrimModel() : ModelObject(ObjectType::Trim) {}
    bool propertiesStatic() const { return start.isStatic && end.isStatic && offset.isStatic; }
};

// Combines the outlines above it in its group into one.
struct MergeModel : ModelObject {
    MergeMode mode = MergeMode::Merge;

    MergeModel() : ModelObject(ObjectType::Merge) {}
};

// Grows (or with a negative amount shrinks) the outlines above it.
struct OffsetModel : ModelObject {
    AnimatedFloat amount;
    AnimatedFloat miterLimit{4.0f};
    JoinStyle joinStyle = JoinStyle::Round;

    OffsetModel() : ModelObject(ObjectType::Offset) {}
    bool propertiesStatic() const { return amount.isStatic && miterLimit.isStatic; }
};

// Percent: positive pulls the vertices towards the outline's centre and
// pushes the tangents out, negative the reverse.
struct PuckerBloatModel : ModelObject {
    AnimatedFloat amount;

    PuckerBloatModel() : ModelObject(ObjectType::PuckerBloat) {}
    bool propertiesStatic() const { return amount.isStatic; }
};

// Turns every segment into ridges of a given size.
struct ZigZagModel : ModelObject {
    AnimatedFloat ridges;
    AnimatedFloat size;
    // 1: corners, 2: smooth.
    AnimatedFloat pointType{1.0f};

    ZigZagModel() : ModelObject(ObjectType::ZigZag) {}
    bool propertiesStatic() const { return ridges.isStatic && size.isStatic && pointType.isStatic; }
};

struct RepeaterModel : ModelObject {
    // The items the repeater repeats, moved here after parsing.
    GroupModel* content = nullptr;
    AnimatedFloat copies;
    AnimatedFloat offset;
    AnimatedFloat rotation;
    AnimatedPoint scale{PointF(100, 100)};
    AnimatedPoint position;
    AnimatedPoint anchor;
    AnimatedFloat startOpacity{100.0f};
    AnimatedFloat endOpacity{100.0f};
    // The largest copies value: the static one, or the largest start or end
    // value of all keyframes (and at least 0).
    float maxCopies = 0;
    // Set once repeater regrouping has moved the preceding items into content.
    bool processed = false;

    RepeaterModel() : ModelObject(ObjectType::Repeater) {}
    bool propertiesStatic() const;
    // Recomputes maxCopies from copies.
    void updateMaxCopies();

    // The matrix of copy k at a frame: a point is moved by -anchor, rotated
    // by k x rotation, scaled by scale^k, moved back by the anchor and then
    // by k x position.
    Matrix copyMatrixAt(FrameTime frame, float k) const;
};

struct CompositionModel : ModelObject, RefCounted<CompositionModel> {
    // Every record of the document lives here. Declared first so that it is
    // destroyed last, after the fields that point into it.
    Arena arena{2048};
    SmallString version;
    int32_t width = 0;
    int32_t height = 0;
    int32_t startFrame = 0;
    int32_t endFrame = 0;
    float frameRate = 60.0f;
    // A synthesised precomposition layer holding the top-level layers.
    LayerModel* rootLayer = nullptr;
    StringMap<AssetModel*> assets;
    // The scripts properties carry, in document order (records in the arena).
    List<PropertyScript*> scripts;
    // Scripts not kept: too long, or beyond the most a document may carry.
    uint32_t scriptsRefused = 0;
    // Runs the scripts; null when there are none (or expressions are not
    // built in). Renders of one animation never overlap, so it is only ever
    // used by one thread at a time.
    ExpressionEnginePtr expressions;

    // A new empty composition holding one reference; null when memory is
    // short.
    static RefPtr<CompositionModel> create();

    // Allocates a record in the arena; nullptr when memory is short.
    template <class T, class... Args>
    T* make(Args&&... args)
    {
        return arena.make<T>(static_cast<Args&&>(args)...);
    }

    AssetModel* findAsset(const char* id, size_t length) const
    {
        AssetModel* const* a = assets.find(id, length);
        return a ? *a : nullptr;
    }

private:
    friend class RefCounted<CompositionModel>;

    CompositionModel() : ModelObject(ObjectType::Composition) {}
    ~CompositionModel();
};

} // namespace brix
