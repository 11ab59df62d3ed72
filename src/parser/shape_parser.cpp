/*
 * Reads a layer's or group's "shapes" array into model records, one per element, appended to the
 * container in document order. For each object, parseShapeItem finds its "ty" key, rewinds to the
 * object's first key when "ty" was not first, and hands the object to the reader chosen by the
 * two-letter type in parseShapeRecord. Each record reader loops over keys, takes "nm" and "hd"
 * through readCommonKey, skips unknown keys, and then derives the record's isStatic from its
 * properties. Groups recurse through parseGroupItems under a depth counter, and a transform
 * closing a group's list becomes the group's own. A rounded-corners record is pushed onto the
 * outlines already read before it, and trim-like modifiers mark the current layer.
 */
#include <cstring>

#include "parser/document_parser.h"

namespace brix {

namespace {

bool is(const char* key, const char* name) { return std::strcmp(key, name) == 0; }

// The rounded corners a geometry record takes; null for other records.
RoundedCornersModel** roundedCornersOf(ModelObject* item)
{
    // Only rectangles, polystars and free paths have a corners slot, so ellipses and every other
    // non-group record get null and are left untouched.
    switch (item->objectType) {
    case ObjectType::Rect: return &static_cast<RectModel*>(item)->roundedCorners;
    case ObjectType::Polystar: return &static_cast<PolystarModel*>(item)->roundedCorners;
    case ObjectType::Path: return &static_cast<PathModel*>(item)->roundedCorners;
    default: return nullptr;
    }
}

// Gives the outlines already in a container (rectangles, polystars and free
// paths), and those in the groups among them, the rounded corners; an
// animated radius makes them and the groups holding them animated. Groups
// nest at most kMaxGroupDepth deep when read.
void applyRoundedCorners(List<ModelObject*>& items, RoundedCornersModel* corners)
{
    // Only the items already in the list are visited, because the caller runs this before pushing
    // the corners record. In [rect, rd, rect2], rect gets the corners and rect2 does not. A later
    // corners record overwrites the slot of every outline before it.
    for (ModelObject* item : items) {
        if (RoundedCornersModel** slot = roundedCornersOf(item)) {
            *slot = corners;
            // A static radius leaves the outline's own isStatic unchanged; only an animated one
            // lowers it.
            if (!corners->radius.isStatic) item->isStatic = false;
        } else if (item->objectType == ObjectType::Group) {
            auto* group = static_cast<GroupModel*>(item);
            applyRoundedCorners(group->items, corners);
            // The recursion above has already cleared isStatic on any inner group that holds
            // outlines, so inner groups count here too. This can only lower the isStatic that
            // parseGroup computed; it never raises it.
            if (!corners->radius.isStatic) {
                for (ModelObject* inner : group->items)
                    if (roundedCornersOf(inner) || !inner->isStatic) group->isStatic = false;
            }
        }
    }
}

} // namespace

void DocumentParser::parseShapes(List<ModelObject*>& container)
{
    // Every element is read into the same container, so a rounded-corners element affects only the
    // elements before it in this array.
    if (!mReader.enterArray()) return;
    while (mReader.nextElement()) parseShapeItem(container);
}

void DocumentParser::parseShapeItem(List<ModelObject*>& container)
{
    if (!mReader.enterObject()) return;
    // The record to build is named by "ty", which may come after other keys
    // (exporters write a shape's direction first; some write keys in
    // alphabetical order). Find it, then read the object again from its first
    // key with the record's reader, which skips "ty" like any unknown key.
    const JsonTokenReader::Mark objectStart = mReader.mark();
    const char* key;
    // When "ty" is the first key, the reader already stands after its value and the record reader
    // simply continues with the next key, so no rewind is needed.
    bool typeFirst = true;
    while ((key = mReader.nextKey()) && !is(key, "ty")) {
        typeFirst = false;
        mReader.skipMember();
    }
    // No "ty" at all: nextKey returned null, so the object has been read to its end and nothing is
    // added.
    if (!key) return;
    const char* type = mReader.readString();
    if (!type) return;
    // After the rewind, the record reader meets the members skipped above, and "ty" is skipped
    // again as an unknown key.
    if (!typeFirst) mReader.rewind(objectStart);

    // A failed allocation in a record reader also returns null here, and it takes the same
    // skipping path.
    ModelObject* record = parseShapeRecord(type);
    if (!record) {
        // A type without a record (twist, text ranges...): skipped.
        while (mReader.nextKey()) mReader.skipMember();
        return;
    }
    // The hidden record has had all its keys read but is not added. A hidden rounded-corners
    // record is therefore neither applied nor kept.
    if (record->hidden) return;
    // This runs before the push, so the corners record is not among the items it visits.
    if (record->objectType == ObjectType::RoundedCorners)
        applyRoundedCorners(container, static_cast<RoundedCornersModel*>(record));
    if (!container.push(record)) fail();
}

ModelObject* DocumentParser::parseShapeRecord(const char* type)
{
    // Only two-character types are dispatched, and the earlier checks keep type[2] from being read
    // past a shorter string. For example, "gr" gives 103 << 8 | 114 = 26482, which matches the
    // group case.
    if (type[0] == '\0' || type[1] == '\0' || type[2] != '\0') return nullptr;
    // As unsigned bytes: a type name with bytes above 127 must not shift a
    // negative char.
    switch (unsigned(static_cast<unsigned char>(type[0])) << 8 | static_cast<unsigned char>(type[1])) {
    case 'g' << 8 | 'r': return parseGroup();
    case 'r' << 8 | 'c': return parseRect();
    case 'r' << 8 | 'd': return parseRoundedCorners();
    case 'e' << 8 | 'l': return parseEllipse();
    case 's' << 8 | 'r': return parsePolystar();
    case 's' << 8 | 'h': return parsePath();
    case 'f' << 8 | 'l': return parseFill();
    case 's' << 8 | 't': return parseStroke();
    case 'g' << 8 | 'f': return parseGradientFill();
    case 'g' << 8 | 's': return parseGradientStroke();
    case 't' << 8 | 'm': return parseTrim();
    case 'm' << 8 | 'm': return parseMerge();
    case 'o' << 8 | 'p': return parseOffset();
    case 'p' << 8 | 'b': return parsePuckerBloat();
    case 'z' << 8 | 'z': return parseZigZag();
    case 'r' << 8 | 'p': return parseRepeater();
    case 't' << 8 | 'r': return parseTransform(false);
    default: return nullptr;
    }
}

bool DocumentParser::readCommonKey(const char* key, ModelObject& object)
{
    // Returns true when the key was consumed, so the caller moves on to the next key; otherwise
    // the caller must handle or skip the member.
    if (is(key, "nm")) {
        readName(object);
        return true;
    }
    if (is(key, "hd")) {
        // readBool runs only when expectBool succeeds; any other value leaves the record visible.
        object.hidden = expectBool() && mReader.readBool();
        return true;
    }
    return false;
}

GroupModel* DocumentParser::parseGroup()
{
    GroupModel* group = make<GroupModel>();
    if (!group) return nullptr;
    while (const char* key = mReader.nextKey()) {
        // A group is never hidden: its "hd" is not read.
        if (is(key, "nm")) readName(*group);
        else if (is(key, "it")) parseGroupItems(*group);
        else mReader.skipMember();
    }
    // With no transform and no items, the group is static. One animated item, or an animated
    // transform, makes the whole group animated.
    bool isStatic = !group->transform || group->transform->isStatic;
    for (const ModelObject* item : group->items) isStatic = isStatic && item->isStatic;
    group->isStatic = isStatic;
    return group;
}

void DocumentParser::parseGroupItems(GroupModel& group)
{
    // At the limit, the whole "it" member is skipped and the group keeps an empty item list; the
    // limit is only noted.
    if (mGroupDepth >= kMaxGroupDepth) {
        noteLimit(LoadLimit::GroupDepth);
        mReader.skipMember();
        return;
    }
    if (!mReader.enterArray()) return;
    // The counter is raised only after the array is entered and is lowered after its last element,
    // so nested groups see their true depth.
    ++mGroupDepth;
    while (mReader.nextElement()) parseShapeItem(group.items);
    --mGroupDepth;
    // Only a transform closing the list is the group's own.
    if (!group.items.empty() && group.items.back()->objectType == ObjectType::Transform) {
        group.transform = static_cast<TransformModel*>(group.items.back());
        group.items.popBack();
    }
}

RectModel* DocumentParser::parseRect()
{
    RectModel* rect = make<RectModel>();
    if (!rect) return nullptr;
    while (const char* key = mReader.nextKey()) {
        if (readCommonKey(key, *rect)) continue;
        // Rectangle "d" is read as a plain integer direction, while "r" is the animatable corner
        // roundness.
        if (is(key, "p")) readPoint(rect->position);
        else if (is(key, "s")) readPoint(rect->size);
        else if (is(key, "r")) readFloat(rect->roundness);
        else if (is(key, "d")) rect->direction = mReader.readInt();
        else mReader.skipMember();
    }
    rect->isStatic = rect->propertiesStatic();
    return rect;
}

EllipseModel* DocumentParser::parseEllipse()
{
    EllipseModel* ellipse = make<EllipseModel>();
    if (!ellipse) return nullptr;
    while (const char* key = mReader.nextKey()) {
        if (readCommonKey(key, *ellipse)) continue;
        if (is(key, "p")) readPoint(ellipse->position);
        else if (is(key, "s")) readPoint(ellipse->size);
        else if (is(key, "d")) ellipse->direction = mReader.readInt();
        else mReader.skipMember();
    }
    ellipse->isStatic = ellipse->propertiesStatic();
    return ellipse;
}

PolystarModel* DocumentParser::parsePolystar()
{
    PolystarModel* star = make<PolystarModel>();
    if (!star) return nullptr;
    while (const char* key = mReader.nextKey()) {
        if (readCommonKey(key, *star)) continue;
        if (is(key, "p")) {
            readPoint(star->position);
        } else if (is(key, "pt")) {
            readFloat(star->points);
        } else if (is(key, "ir")) {
            readFloat(star->innerRadius);
        } else if (is(key, "is")) {
            readFloat(star->innerRoundness);
        } else if (is(key, "or")) {
            readFloat(star->outerRadius);
        } else if (is(key, "os")) {
            readFloat(star->outerRoundness);
        } else if (is(key, "r")) {
            readFloat(star->rotation);
        } else if (is(key, "sy")) {
            // Values other than 1 and 2 leave starType at its default.
            const int32_t sy = mReader.readInt();
            if (sy == 1) star->starType = PolystarType::Star;
            if (sy == 2) star->starType = PolystarType::Polygon;
        } else if (is(key, "d")) {
            star->direction = mReader.readInt();
        } else {
            mReader.skipMember();
        }
    }
    star->isStatic = star->propertiesStatic();
    return star;
}

PathModel* DocumentParser::parsePath()
{
    PathModel* path = make<PathModel>();
    if (!path) return nullptr;
    while (const char* key = mReader.nextKey()) {
        if (readCommonKey(key, *path)) continue;
        if (is(key, "ks")) readPath(path->shape);
        else if (is(key, "d")) path->direction = mReader.readInt();
        else mReader.skipMember();
    }
    path->isStatic = path->propertiesStatic();
    return path;
}

RoundedCornersModel* DocumentParser::parseRoundedCorners()
{
    RoundedCornersModel* corners = make<RoundedCornersModel>();
    if (!corners) return nullptr;
    while (const char* key = mReader.nextKey()) {
        if (readCommonKey(key, *corners)) continue;
        if (is(key, "r")) readFloat(corners->radius);
        else mReader.skipMember();
    }
    corners->isStatic = corners->propertiesStatic();
    return corners;
}

FillModel* DocumentParser::parseFill()
{
    FillModel* fill = make<FillModel>();
    if (!fill) return nullptr;
    while (const char* key = mReader.nextKey()) {
        if (readCommonKey(key, *fill)) continue;
        if (is(key, "c")) {
            readColor(fill->color);
        } else if (is(key, "o")) {
            readFloat(fill->opacity);
        } else if (is(key, "r")) {
            fill->fillRule = fillRuleFromCode(mReader.readInt());
        } else if (is(key, "bm")) {
            fill->blendMode = layerBlendModeFromCode(mReader.readInt());
        } else if (is(key, "fillEnabled")) {
            // The flag is read only to consume it; it changes nothing.
            if (expectBool()) mReader.readBool();
        } else {
            mReader.skipMember();
        }
    }
    fill->isStatic = fill->propertiesStatic();
    return fill;
}

bool DocumentParser::readStrokeStyleKey(const char* key, CapStyle& cap, JoinStyle& join, float& miterLimit,
                                        List<AnimatedFloat>& dashes)
{
    if (is(key, "lc")) {
        cap = capStyleFromCode(mReader.readInt());
    } else if (is(key, "lj")) {
        join = joinStyleFromCode(mReader.readInt());
    } else if (is(key, "ml")) {
        // A non-number miter limit gives 0.
        miterLimit = expectNumber() ? static_cast<float>(mReader.readDouble()) : 0.0f;
    } else if (is(key, "d")) {
        parseDashes(dashes);
    } else {
        return false;
    }
    return true;
}

void DocumentParser::parseDashes(List<AnimatedFloat>& dashes)
{
    if (!mReader.enterArray()) return;
    // An element that is not an object ends the whole dash list at that point.
    while (mReader.nextElement()) {
        if (!mReader.enterObject()) return;
        // Each "v" appends one dash value, so an object without "v" adds nothing, and other
        // members such as a dash's name are skipped.
        while (const char* key = mReader.nextKey()) {
            if (!is(key, "v")) {
                mReader.skipMember();
                continue;
            }
            AnimatedFloat* dash = dashes.pushDefault();
            if (!dash) {
                fail();
                return;
            }
            readFloat(*dash);
        }
    }
}

StrokeModel* DocumentParser::parseStroke()
{
    StrokeModel* stroke = make<StrokeModel>();
    if (!stroke) return nullptr;
    while (const char* key = mReader.nextKey()) {
        if (readCommonKey(key, *stroke)) continue;
        // Style keys are tried first, so in a stroke "d" means the dash list rather than a
        // direction.
        if (readStrokeStyleKey(key, stroke->capStyle, stroke->joinStyle, stroke->miterLimit, stroke->dashes)) continue;
        if (is(key, "c")) {
            readColor(stroke->color);
        } else if (is(key, "o")) {
            readFloat(stroke->opacity);
        } else if (is(key, "w")) {
            readFloat(stroke->width);
        } else if (is(key, "bm")) {
            stroke->blendMode = layerBlendModeFromCode(mReader.readInt());
        } else if (is(key, "fillEnabled")) {
            if (expectBool()) mReader.readBool();
        } else {
            mReader.skipMember();
        }
    }
    stroke->isStatic = stroke->propertiesStatic();
    return stroke;
}

bool DocumentParser::readGradientKey(const char* key, GradientModel& gradient)
{
    if (is(key, "t")) {
        gradient.gradientType = static_cast<GradientType>(mReader.readInt());
    } else if (is(key, "s")) {
        readPoint(gradient.startPoint);
    } else if (is(key, "e")) {
        readPoint(gradient.endPoint);
    } else if (is(key, "h")) {
        readFloat(gradient.highlightLength);
    } else if (is(key, "a")) {
        readFloat(gradient.highlightAngle);
    } else if (is(key, "o")) {
        readFloat(gradient.opacity);
    } else if (is(key, "bm")) {
        gradient.blendMode = layerBlendModeFromCode(mReader.readInt());
    } else if (is(key, "g")) {
        // When "g" is not an object, the key still counts as handled and nothing is read from it.
        if (!mReader.enterObject()) return true;
        while (const char* inner = mReader.nextKey()) {
            // "k" fills the stop values and "p" the number of colour stops, in whichever order
            // they come.
            if (is(inner, "k")) readGradient(gradient.stops);
            else if (is(inner, "p")) gradient.colorStopCount = mReader.readInt();
            else mReader.skipMember();
        }
    } else {
        return false;
    }
    return true;
}

GradientFillModel* DocumentParser::parseGradientFill()
{
    GradientFillModel* fill = make<GradientFillModel>();
    if (!fill) return nullptr;
    while (const char* key = mReader.nextKey()) {
        if (readCommonKey(key, *fill)) continue;
        // "r" is the fill rule and is tested before the gradient keys; no gradient key uses "r".
        if (is(key, "r")) fill->fillRule = fillRuleFromCode(mReader.readInt());
        else if (!readGradientKey(key, *fill)) mReader.skipMember();
    }
    fill->isStatic = fill->propertiesStatic();
    return fill;
}

GradientStrokeModel* DocumentParser::parseGradientStroke()
{
    GradientStrokeModel* stroke = make<GradientStrokeModel>();
    if (!stroke) return nullptr;
    while (const char* key = mReader.nextKey()) {
        if (readCommonKey(key, *stroke)) continue;
        // As in a plain stroke, the style keys come first, so "d" here means dashes.
        if (readStrokeStyleKey(key, stroke->capStyle, stroke->joinStyle, stroke->miterLimit, stroke->dashes)) continue;
        if (is(key, "w")) readFloat(stroke->width);
        else if (!readGradientKey(key, *stroke)) mReader.skipMember();
    }
    stroke->isStatic = stroke->propertiesStatic();
    return stroke;
}

TrimModel* DocumentParser::parseTrim()
{
    TrimModel* trim = make<TrimModel>();
    if (!trim) return nullptr;
    // The layer is marked as soon as the record is made, before "hd" is read, so a hidden trim
    // still marks it. Merge, offset, pucker-bloat and zig-zag do the same.
    if (mCurrentLayer) mCurrentLayer->hasTrim = true;
    while (const char* key = mReader.nextKey()) {
        if (readCommonKey(key, *trim)) continue;
        if (is(key, "s")) {
            readFloat(trim->start);
        } else if (is(key, "e")) {
            readFloat(trim->end);
        } else if (is(key, "o")) {
            readFloat(trim->offset);
        } else if (is(key, "m")) {
            const int32_t m = mReader.readInt();
            // An "m" other than 1 or 2 rejects the document; a missing "m" keeps the default type.
            if (m == 2) trim->trimType = TrimType::Individual;
            else if (m == 1) trim->trimType = TrimType::Simultaneous;
            else fail();
        } else {
            mReader.skipMember();
        }
    }
    trim->isStatic = trim->propertiesStatic();
    return trim;
}

MergeModel* DocumentParser::parseMerge()
{
    MergeModel* merge = make<MergeModel>();
    if (!merge) return nullptr;
    if (mCurrentLayer) mCurrentLayer->hasTrim = true;
    while (const char* key = mReader.nextKey()) {
        if (readCommonKey(key, *merge)) continue;
        if (is(key, "mm")) {
            const int32_t m = mReader.readInt();
            // Out-of-range modes, 0 included, fall back to Merge.
            merge->mode = m >= 1 && m <= 5 ? static_cast<MergeMode>(m) : MergeMode::Merge;
        } else {
            mReader.skipMember();
        }
    }
    return merge;
}

OffsetModel* DocumentParser::parseOffset()
{
    OffsetModel* offset = make<OffsetModel>();
    if (!offset) return nullptr;
    if (mCurrentLayer) mCurrentLayer->hasTrim = true;
    while (const char* key = mReader.nextKey()) {
        if (readCommonKey(key, *offset)) continue;
        if (is(key, "a")) readFloat(offset->amount);
        else if (is(key, "ml")) readFloat(offset->miterLimit);
        else if (is(key, "lj")) offset->joinStyle = joinStyleFromCode(mReader.readInt());
        else mReader.skipMember();
    }
    offset->isStatic = offset->propertiesStatic();
    return offset;
}

PuckerBloatModel* DocumentParser::parsePuckerBloat()
{
    PuckerBloatModel* pb = make<PuckerBloatModel>();
    if (!pb) return nullptr;
    if (mCurrentLayer) mCurrentLayer->hasTrim = true;
    while (const char* key = mReader.nextKey()) {
        if (readCommonKey(key, *pb)) continue;
        if (is(key, "a")) readFloat(pb->amount);
        else mReader.skipMember();
    }
    pb->isStatic = pb->propertiesStatic();
    return pb;
}

ZigZagModel* DocumentParser::parseZigZag()
{
    ZigZagModel* zz = make<ZigZagModel>();
    if (!zz) return nullptr;
    if (mCurrentLayer) mCurrentLayer->hasTrim = true;
    while (const char* key = mReader.nextKey()) {
        if (readCommonKey(key, *zz)) continue;
        if (is(key, "r")) readFloat(zz->ridges);
        else if (is(key, "s")) readFloat(zz->size);
        else if (is(key, "pt")) readFloat(zz->pointType);
        else mReader.skipMember();
    }
    zz->isStatic = zz->propertiesStatic();
    return zz;
}

RepeaterModel* DocumentParser::parseRepeater()
{
    RepeaterModel* repeater = make<RepeaterModel>();
    if (!repeater) return nullptr;
    // The content group is made up front; if that allocation fails, the repeater is dropped like
    // any failed record.
    repeater->content = make<GroupModel>();
    if (!repeater->content) return nullptr;
    while (const char* key = mReader.nextKey()) {
        if (readCommonKey(key, *repeater)) continue;
        if (is(key, "c")) {
            readFloat(repeater->copies);
            // Called after each "c" member, so it reflects the copies value just read.
            repeater->updateMaxCopies();
        } else if (is(key, "o")) {
            readFloat(repeater->offset);
        } else if (is(key, "tr")) {
            parseRepeaterTransform(*repeater);
        } else {
            mReader.skipMember();
        }
    }
    repeater->isStatic = repeater->propertiesStatic();
    return repeater;
}

void DocumentParser::parseRepeaterTransform(RepeaterModel& repeater)
{
    // Only the keys listed below are read from the "tr" object, each into the repeater itself; any
    // other member is skipped.
    if (!mReader.enterObject()) return;
    while (const char* key = mReader.nextKey()) {
        if (is(key, "r")) readFloat(repeater.rotation);
        else if (is(key, "s")) readPoint(repeater.scale);
        else if (is(key, "p")) readPoint(repeater.position);
        else if (is(key, "a")) readPoint(repeater.anchor);
        else if (is(key, "so")) readFloat(repeater.startOpacity);
        else if (is(key, "eo")) readFloat(repeater.endOpacity);
        else mReader.skipMember();
    }
}

} // namespace brix
