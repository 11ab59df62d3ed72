/*
 * Reads one layer object of the document into a LayerModel and settles it. parseLayer hands each
 * key to four reader groups in turn (identity, timing, content, compositing), and the first group
 * that knows the key reads it; keys none of them claims are skipped. The 3D flag from "ddd" lives
 * only in parseLayer and reaches the transform when "ks" is read, so it counts only if it comes
 * before "ks". Effects, layer styles, masks, the transform and its position each have their own
 * helper. Most helpers skip members of unexpected types, and they call fail() when allocation or
 * list growth fails.
 */
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/saturate.h"
#include "parser/document_parser.h"

namespace brix {

// Parses "#RRGGBB" into three components in 0..1, e.g. "#FF8000" gives 1, 128/255 ≈ 0.502 and 0.
// Any text that is not exactly seven characters starting with '#', or a null pointer, gives white.
ColorF parseHexColor(const char* text)
{
    if (!text || std::strlen(text) != 7 || text[0] != '#') return ColorF::white();
    float c[3];
    for (int i = 0; i < 3; ++i) {
        // Two characters read as one base-16 number; an invalid character ends
        // it. A sign would make the component negative: it counts as 0.
        const char pair[3] = {text[1 + 2 * i], text[2 + 2 * i], '\0'};
        // A pair like "FG" reads as 15, and "G0" as 0.
        long v = std::strtol(pair, nullptr, 16);
        if (v < 0) v = 0;
        c[i] = static_cast<float>(v / 255.0);
    }
    return {c[0], c[1], c[2]};
}

LayerModel* DocumentParser::parseLayer()
{
    // Null only when the record cannot be made; the caller gets null and the object is left
    // unread.
    LayerModel* layer = make<LayerModel>();
    if (!layer) return nullptr;
    // Saved and restored around this object, so a layer read inside it leaves mCurrentLayer as it
    // found it.
    LayerModel* const outer = mCurrentLayer;
    mCurrentLayer = layer;
    bool threeD = false;

    mReader.enterObject();
    while (const char* key = mReader.nextKey()) {
        // Short-circuit order decides ownership: a key is read by the first group that returns
        // true and is never offered to the later ones.
        if (!readLayerIdentity(*layer, key, threeD) && !readLayerTiming(*layer, key) &&
            !readLayerContent(*layer, key, threeD) && !readLayerCompositing(*layer, key))
            mReader.skipMember();
    }
    mCurrentLayer = outer;
    // May still return null, for example when the object had no "ks".
    return settleLayer(layer);
}

bool DocumentParser::readLayerIdentity(LayerModel& layer, const char* key, bool& threeD)
{
    if (!std::strcmp(key, "ty")) {
        layer.layerType = layerTypeFromCode(mReader.readInt());
    } else if (!std::strcmp(key, "nm")) {
        readName(layer);
    } else if (!std::strcmp(key, "ind")) {
        layer.id = mReader.readInt();
    } else if (!std::strcmp(key, "ddd")) {
        // Read into a local that reaches the transform only through readLayerContent, so a "ddd"
        // that follows "ks" has no effect.
        threeD = mReader.readInt() != 0;
    } else if (!std::strcmp(key, "parent")) {
        layer.parentId = mReader.readInt();
    } else if (!std::strcmp(key, "refId")) {
        LayerExtras* extras = layer.ensureExtras();
        const char* ref = mReader.readString();
        // A non-string value leaves refId unset, but the layer is still queued for resolution. A
        // failed extras record, copy or queue push refuses the document.
        if (!extras || (ref && !extras->refId.assign(ref)) || !mLayersToResolve.push(&layer)) fail();
    } else {
        return false;
    }
    return true;
}

bool DocumentParser::readLayerTiming(LayerModel& layer, const char* key)
{
    if (!std::strcmp(key, "sr")) {
        // A value that is not a number gives 0 rather than the default stretch.
        layer.timeStretch = expectNumber() ? static_cast<float>(mReader.readDouble()) : 0.0f;
    } else if (!std::strcmp(key, "tm")) {
        if (LayerExtras* extras = layer.ensureExtras()) {
            readFloat(extras->timeRemap);
            // Marks the remap as given, whatever readFloat made of the value.
            extras->hasTimeRemap = true;
        } else fail();
    } else if (!std::strcmp(key, "ip")) {
        layer.inFrame = expectNumber() ? roundFrame(mReader.readDouble()) : 0;
    } else if (!std::strcmp(key, "op")) {
        layer.outFrame = expectNumber() ? roundFrame(mReader.readDouble()) : 0;
    } else if (!std::strcmp(key, "st")) {
        layer.startTime = expectNumber() ? toInt32(mReader.readDouble()) : 0;
    } else {
        return false;
    }
    return true;
}

bool DocumentParser::readLayerContent(LayerModel& layer, const char* key, bool threeD)
{
    if (!std::strcmp(key, "ks")) {
        // Only an object is read. Otherwise the transform stays null, and settleLayer then drops
        // the whole layer.
        if (mReader.enterObject()) layer.transform = parseTransform(threeD);
    } else if (!std::strcmp(key, "shapes")) {
        parseShapes(layer.content);
    } else if (!std::strcmp(key, "w") || !std::strcmp(key, "sw")) {
        // "w" and "sw" both set the width, so whichever comes later in the text wins. The same
        // holds for "h" and "sh".
        layer.width = mReader.readInt();
    } else if (!std::strcmp(key, "h") || !std::strcmp(key, "sh")) {
        layer.height = mReader.readInt();
    } else if (!std::strcmp(key, "sc")) {
        LayerExtras* extras = layer.ensureExtras();
        // The colour string is consumed before extras is checked, so the value is read either way.
        const ColorF color = parseHexColor(mReader.readString());
        if (extras) extras->solidColor = color;
        else fail();
    } else if (!std::strcmp(key, "ao")) {
        layer.autoOrient = mReader.readInt() != 0;
    } else {
        return false;
    }
    return true;
}

bool DocumentParser::readLayerCompositing(LayerModel& layer, const char* key)
{
    if (!std::strcmp(key, "bm")) {
        layer.blendMode = layerBlendModeFromCode(mReader.readInt());
    } else if (!std::strcmp(key, "tt")) {
        layer.matteType = matteTypeFromCode(mReader.readInt());
    } else if (!std::strcmp(key, "tp")) {
        layer.matteParentId = mReader.readInt();
    } else if (!std::strcmp(key, "hasMask")) {
        // A value that is not a bool gives false.
        layer.hasMask = expectBool() && mReader.readBool();
    } else if (!std::strcmp(key, "masksProperties")) {
        parseMasks(layer);
    } else if (!std::strcmp(key, "hd")) {
        layer.hidden = expectBool() && mReader.readBool();
    } else if (!std::strcmp(key, "ef") && mReader.state() == JsonState::ArrayBegin) {
        // Starts at depth 0; parseEffect raises the depth for each nested "ef", which bounds the
        // recursion.
        if (LayerExtras* extras = layer.ensureExtras()) parseEffects(extras->effects, 0);
        else fail();
    } else if (!std::strcmp(key, "sy") && mReader.state() == JsonState::ArrayBegin) {
        if (LayerExtras* extras = layer.ensureExtras()) parseStyles(extras->styles);
        else fail();
    } else {
        return false;
    }
    return true;
}

LayerModel* DocumentParser::settleLayer(LayerModel* layer)
{
    // Every drawn layer needs a transform; without one the layer is refused.
    if (!layer->transform) return nullptr;
    // -1 means no parent. A layer naming itself as parent, e.g. "ind": 5 with "parent": 5, is
    // refused.
    if (layer->parentId != -1 && layer->parentId == layer->id) return nullptr;
    if (layer->extras) layer->extras->composition = mComposition.get();

    // A hidden layer returns before the static check below, so its static flag depends on the
    // transform alone.
    if (layer->hidden) {
        // Still a parent for others, but draws nothing. A hidden shape
        // layer keeps its shapes: rigs keep their controls there, and
        // scripts read them.
        if (layer->layerType != LayerType::Shape) layer->content.clear();
        layer->layerType = LayerType::Null;
        layer->isStatic = layer->transform->isStatic;
        return layer;
    }
    bool isStatic = layer->transform->isStatic;
    // Static only when the transform and every content item are static. An empty content list
    // leaves the transform's flag.
    for (const ModelObject* item : layer->content) isStatic = isStatic && item->isStatic;
    // Masks count only when "hasMask" was true: a layer with masks but no "hasMask" ignores them
    // here.
    if (layer->hasMask && layer->extras)
        for (const MaskModel* mask : layer->extras->masks) isStatic = isStatic && mask->isStatic;
    layer->isStatic = isStatic;
    return layer;
}

void DocumentParser::parseEffects(List<EffectModel*>& out, int depth)
{
    if (!mReader.enterArray()) return;
    while (mReader.nextElement()) {
        // Too deep a nesting is noted as a limit. Elements that are not objects are skipped
        // silently.
        if (depth >= kMaxGroupDepth || mReader.state() != JsonState::ObjectBegin) {
            if (depth >= kMaxGroupDepth) noteLimit(LoadLimit::GroupDepth);
            mReader.skipValue();
            continue;
        }
        EffectModel* effect = parseEffect(depth);
        // Null means allocation failed: the rest of the array is left unread.
        if (!effect) return;
        if (!out.push(effect)) {
            fail();
            return;
        }
    }
}

EffectModel* DocumentParser::parseEffect(int depth)
{
    EffectModel* effect = make<EffectModel>();
    if (!effect) return nullptr;
    mReader.enterObject();
    while (const char* key = mReader.nextKey()) {
        // Effects are only read for scripts: members of unexpected types
        // are skipped rather than refusing the document.
        const JsonState state = mReader.state();
        if (!std::strcmp(key, "nm") && state == JsonState::StringValue) {
            brix::readName(mReader, effect->name);
        } else if (!std::strcmp(key, "mn") && state == JsonState::StringValue) {
            // The match name must come before "ef" for the puppet-pin test to see it; when it
            // comes later, the pin data is parsed like any child list.
            brix::readName(mReader, effect->matchName);
        } else if (!std::strcmp(key, "ty") && mReader.peekType() == JsonType::Number) {
            effect->type = mReader.readInt();
        } else if (!std::strcmp(key, "en") && mReader.peekType() == JsonType::Number) {
            effect->enabled = mReader.readInt() != 0;
        } else if (!std::strcmp(key, "en") && state == JsonState::BoolValue) {
            effect->enabled = mReader.readBool();
        } else if (!std::strcmp(key, "ef") && state == JsonState::ArrayBegin &&
                   std::strncmp(effect->matchName.c_str(), "ADBE FreePin", 12) != 0) {
            // Puppet pins hold mesh data no script reads, with keyframes
            // this reader refuses ("t": null): they are skipped whole.
            parseEffects(effect->children, depth + 1);
        } else if (!std::strcmp(key, "v") && mReader.state() == JsonState::ObjectBegin) {
            // The value's shape follows the type, which comes first in
            // exported documents; a colour or point read before it stays a
            // scalar.
            if (effect->type == 2) {
                effect->kind = PropertyKind::Color;
                readColor(effect->color);
            } else if (effect->type == 3) {
                effect->kind = PropertyKind::Position;
                // Read through the shared easing table, like other position properties.
                parsePositionProperty(mReader, *mEasings, effect->point);
            } else {
                readFloat(effect->scalar);
            }
        } else {
            mReader.skipMember();
        }
    }
    return effect;
}

void DocumentParser::parseStyles(List<LayerStyleModel*>& out)
{
    if (!mReader.enterArray()) return;
    while (mReader.nextElement()) {
        // Elements that are not objects are skipped. Null from parseStyle means allocation failed,
        // and the list stops there.
        if (mReader.state() != JsonState::ObjectBegin) {
            mReader.skipValue();
            continue;
        }
        LayerStyleModel* style = parseStyle();
        if (!style) return;
        if (!out.push(style)) {
            fail();
            return;
        }
    }
}

LayerStyleModel* DocumentParser::parseStyle()
{
    LayerStyleModel* style = make<LayerStyleModel>();
    if (!style) return nullptr;
    mReader.enterObject();
    while (const char* key = mReader.nextKey()) {
        // A style's members are properties or plain numbers; members of
        // other kinds (and those of styles brix does not draw) are skipped.
        const bool property = mReader.state() == JsonState::ObjectBegin;
        // "ty" is taken only as a number. A later "ty" overwrites an earlier one.
        if (!std::strcmp(key, "ty") && mReader.peekType() == JsonType::Number) {
            style->type = mReader.readInt();
        } else if (!std::strcmp(key, "c") && property) {
            readColor(style->color);
        } else if ((!std::strcmp(key, "o") || !std::strcmp(key, "so")) && property) {
            readFloat(style->opacity);
        } else if (!std::strcmp(key, "a") && property) {
            readFloat(style->angle);
        } else if (!std::strcmp(key, "s") && property) {
            readFloat(style->size);
        } else if (!std::strcmp(key, "d") && property) {
            readFloat(style->distance);
        } else {
            mReader.skipMember();
        }
    }
    return style;
}

void DocumentParser::parseMasks(LayerModel& layer)
{
    if (!mReader.enterArray()) return;
    while (mReader.nextElement()) {
        // Each array element is read as a mask object. Null means allocation failed and ends the
        // list.
        MaskModel* mask = parseMask();
        if (!mask) return;
        // Extras are made when the first mask arrives, so an empty array creates none.
        LayerExtras* extras = layer.ensureExtras();
        if (!extras || !extras->masks.push(mask)) {
            fail();
            return;
        }
    }
}

MaskModel* DocumentParser::parseMask()
{
    MaskModel* mask = make<MaskModel>();
    if (!mask) return nullptr;
    mReader.enterObject();
    while (const char* key = mReader.nextKey()) {
        if (!std::strcmp(key, "inv")) {
            mask->inverted = expectBool() && mReader.readBool();
        } else if (!std::strcmp(key, "mode")) {
            mask->mode = maskModeFromText(mReader.readString());
        } else if (!std::strcmp(key, "pt")) {
            readPath(mask->path);
        } else if (!std::strcmp(key, "o")) {
            readFloat(mask->opacity);
        } else if (!std::strcmp(key, "x")) {
            readFloat(mask->expansion);
        } else {
            mReader.skipMember();
        }
    }
    // Fixed after every member is read, so the key order does not matter.
    mask->isStatic = mask->propertiesStatic();
    return mask;
}

// The caller must already have entered the transform object. This function reads its keys but
// never enters it.
TransformModel* DocumentParser::parseTransform(bool is3D)
{
    TransformModel* transform = make<TransformModel>();
    if (!transform) return nullptr;
    TransformData* data = make<TransformData>();
    if (!data) return nullptr;
    transform->data = data;
    // Marked before any member is read, so "rx", "ry" and "rz" are accepted wherever they appear
    // in the object.
    if (is3D) {
        Transform3D* extra = data->ensureExtra3d();
        if (!extra) {
            fail();
            return nullptr;
        }
        extra->is3D = true;
    }

    // One refused member drops the whole transform, which makes the layer drop as well.
    while (const char* key = mReader.nextKey())
        if (!readTransformMember(*transform, key)) return nullptr;
    transform->settle();
    return transform;
}

bool DocumentParser::readTransformMember(TransformModel& transform, const char* key)
{
    TransformData& data = *transform.data;
    if (!std::strcmp(key, "nm")) {
        readName(transform);
    } else if (!std::strcmp(key, "a")) {
        readPoint(data.anchor);
    } else if (!std::strcmp(key, "p")) {
        parsePosition(data);
    } else if (!std::strcmp(key, "r")) {
        readFloat(data.rotation);
    } else if (!std::strcmp(key, "sk")) {
        readFloat(data.skew);
    } else if (!std::strcmp(key, "sa")) {
        readFloat(data.skewAxis);
    } else if (!std::strcmp(key, "s")) {
        readPoint(data.scale);
    } else if (!std::strcmp(key, "o")) {
        readFloat(data.opacity);
    } else if (!std::strcmp(key, "hd")) {
        transform.hidden = expectBool() && mReader.readBool();
    } else if (!std::strcmp(key, "rx") || !std::strcmp(key, "ry") || !std::strcmp(key, "rz")) {
        // Rotations about other axes need a three-dimensional layer (or a
        // split position); elsewhere the document is refused.
        Transform3D* extra = data.extra3d.get();
        if (!extra) {
            fail();
            return false;
        }
        // The second character picks the axis: "rx" → rotationX, "ry" → rotationY, and anything
        // else → rotationZ.
        readFloat(key[1] == 'x' ? extra->rotationX : key[1] == 'y' ? extra->rotationY : extra->rotationZ);
    } else {
        mReader.skipMember();
    }
    return true;
}

void DocumentParser::parsePosition(TransformData& data)
{
    if (!mReader.enterObject()) return;
    bool split = false;
    // A string "x" is the position's script; an object "x" the split x.
    const char* script = nullptr;
    while (const char* key = mReader.nextKey()) {
        if (!std::strcmp(key, "k")) {
            // Keyframes come back with absolute motion-curve control points.
            parsePositionValue(mReader, *mEasings, data.position);
        } else if (!std::strcmp(key, "s")) {
            // A split position creates the 3D extras. When "p" comes before them, this also lets
            // "rx", "ry" and "rz" through on a 2D layer.
            Transform3D* extra = data.ensureExtra3d();
            if (!extra) {
                fail();
                return;
            }
            extra->separatePosition = expectBool() && mReader.readBool();
            split = true;
        } else if (split && (!std::strcmp(key, "x") || !std::strcmp(key, "y"))) {
            // extra3d is non-null here because split is set only after ensureExtra3d succeeded.
            readFloat(key[0] == 'x' ? data.extra3d->positionX : data.extra3d->positionY);
        } else if (!std::strcmp(key, "x") && mReader.state() == JsonState::StringValue) {
            script = mReader.readString();
        } else {
            mReader.skipMember();
        }
    }
    // A script is attached only to an unsplit position read without a grammar error. For example,
    // {"k": …, "x": "wiggle(1,2)"} gets the script and {"s": true, "x": {…}} does not.
    if (script && !split && mReader.isValid())
        attachScript(*mEasings, script, std::strlen(script), PropertyKind::Position, &data.position);
}

} // namespace brix
