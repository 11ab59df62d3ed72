#include "parser/property_parser.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "base/arena.h"
#include "vector/bezier.h"
#include "vector/easing.h"

namespace brix {

namespace {

bool keyIs(const char* key, const char* name) { return std::strcmp(key, name) == 0; }

// Reads the elements of an array the reader is already inside, up to and
// including its end: the first `capacity` numbers go to `first`, every number
// to `all` when given. A non-number element puts the reader into Error.
uint32_t readNumberElements(JsonTokenReader& reader, float* first, uint32_t capacity, List<float>* all)
{
    uint32_t count = 0;
    while (reader.nextElement()) {
        if (!all) {
            const uint32_t stored = count < capacity ? count : capacity;
            const uint32_t run = reader.readNumbers(first ? first + stored : nullptr, capacity - stored);
            if (run) {
                count = count + run >= count ? count + run : UINT32_MAX;
                continue;
            }
        }
        const float v = static_cast<float>(reader.readDouble());
        if (count < capacity) first[count] = v;
        if (count < UINT32_MAX) ++count;
        if (all && !all->push(v)) {
            reader.setError();
            break;
        }
    }
    return count;
}

// The float reader inside an already entered array.
float readFloatElements(JsonTokenReader& reader)
{
    float v = 0;
    bool first = true;
    while (reader.nextElement()) {
        if (reader.state() != JsonState::NumberValue) {
            reader.setError();
            return 0;
        }
        float number = 0;
        if (!reader.readNumbers(&number, 1)) {
            reader.setError();
            return 0;
        }
        if (first) v = number;
        first = false;
    }
    return v;
}

// Point and colour components: enters an array when one is held; a single
// number is the first component.
void readComponents(JsonTokenReader& reader, float* out, uint32_t capacity)
{
    if (reader.state() == JsonState::ArrayBegin) reader.enterArray();
    readNumberElements(reader, out, capacity, nullptr);
}

// One value of each type, at the reader's position.
void readValue(JsonTokenReader& reader, float& v) { v = readFloat(reader); }
void readValue(JsonTokenReader& reader, PointF& v) { v = readPoint(reader); }
void readValue(JsonTokenReader& reader, ColorF& v) { v = readColor(reader); }
void readValue(JsonTokenReader& reader, GradientValue& v)
{
    v.clear();
    readFloatList(reader, v);
}
void readValue(JsonTokenReader& reader, BezierPathValue& v) { readPath(reader, v); }

// A static value written as an array whose first element the reader already
// holds: the rest of the array is read and consumed.
void readValueInArray(JsonTokenReader& reader, float& v) { v = readFloatElements(reader); }
void readValueInArray(JsonTokenReader& reader, PointF& v)
{
    float c[2] = {0, 0};
    readNumberElements(reader, c, 2, nullptr);
    v = {c[0], c[1]};
}
void readValueInArray(JsonTokenReader& reader, ColorF& v)
{
    float c[3] = {0, 0, 0};
    readNumberElements(reader, c, 3, nullptr);
    v = {c[0], c[1], c[2]};
}
void readValueInArray(JsonTokenReader& reader, GradientValue& v)
{
    v.clear();
    readNumberElements(reader, nullptr, 0, &v);
}

// A keyframe's "n": a string, or the first non-empty string of an array.
const char* readKeyframeName(JsonTokenReader& reader)
{
    if (reader.state() == JsonState::StringValue) return reader.readString();
    if (reader.state() != JsonState::ArrayBegin) {
        reader.setError();
        return nullptr;
    }
    reader.enterArray();
    const char* name = nullptr;
    while (reader.nextElement()) {
        if ((!name || !*name) && reader.state() == JsonState::StringValue) {
            name = reader.readString();
        } else {
            reader.skipValue();
        }
    }
    return name;
}

// What reading a keyframe object did to the list.
enum class KeyframeRead { ClosedOnly, Appended, AppendedWithoutEnd };

// What one keyframe object says, before it joins the list.
template <class K>
struct KeyframeFields {
    K keyframe;
    PointF inTangent;
    PointF outTangent;
    const char* name = nullptr;
    bool hasIn = false, hasStart = false, hold = false, endMissing = true;
};

// The spatial tangents only position keyframes have; any other key is
// skipped.
template <class K>
void readOtherKeyframeKey(JsonTokenReader& reader, const char* key, K& keyframe)
{
    if constexpr (std::is_same_v<K, PositionKeyframe>) {
        if (keyIs(key, "ti")) {
            keyframe.inTangent = readPoint(reader);
            keyframe.hasSpatialTangents = true;
            return;
        }
        if (keyIs(key, "to")) {
            keyframe.outTangent = readPoint(reader);
            keyframe.hasSpatialTangents = true;
            return;
        }
    }
    reader.skipMember();
}

template <class K>
void readKeyframeFields(JsonTokenReader& reader, KeyframeFields<K>& f)
{
    while (const char* key = reader.nextKey()) {
        if (keyIs(key, "t")) {
            if (reader.state() == JsonState::NumberValue)
                f.keyframe.startFrame = static_cast<float>(reader.readDouble());
            else reader.setError();
        } else if (keyIs(key, "s")) {
            readValue(reader, f.keyframe.startValue);
            f.hasStart = true;
        } else if (keyIs(key, "e")) {
            readValue(reader, f.keyframe.endValue);
            f.endMissing = false;
        } else if (keyIs(key, "i")) {
            f.inTangent = readTangent(reader);
            f.hasIn = true;
        } else if (keyIs(key, "o")) {
            f.outTangent = readTangent(reader);
        } else if (keyIs(key, "n")) {
            f.name = readKeyframeName(reader);
        } else if (keyIs(key, "h")) {
            f.hold = reader.readInt() != 0;
        } else {
            readOtherKeyframeKey(reader, key, f.keyframe);
        }
    }
}

// Reads one keyframe object, closes the previous keyframe with it and
// appends it unless it only closed the previous one.
template <class K>
KeyframeRead parseKeyframe(JsonTokenReader& reader, EasingCache& easings, List<K>& list)
{
    if (!reader.enterObject()) return KeyframeRead::ClosedOnly;
    KeyframeFields<K> fields;
    readKeyframeFields(reader, fields);
    K& keyframe = fields.keyframe;
    const PointF inTangent = fields.inTangent, outTangent = fields.outTangent;
    const char* name = fields.name;
    const bool hasIn = fields.hasIn, hasStart = fields.hasStart, hold = fields.hold, endMissing = fields.endMissing;
    if (!reader.isValid()) return KeyframeRead::ClosedOnly;

    if (!list.empty()) {
        K& previous = list.back();
        previous.endFrame = keyframe.startFrame;
        if (hasStart && endMissing && !copyValue(previous.endValue, keyframe.startValue)) {
            reader.setError();
            return KeyframeRead::ClosedOnly;
        }
    }
    if (hold) {
        if (!copyValue(keyframe.endValue, keyframe.startValue)) {
            reader.setError();
            return KeyframeRead::ClosedOnly;
        }
        keyframe.endFrame = keyframe.startFrame;
        keyframe.interpolator = nullptr;
    } else if (hasIn) {
        keyframe.interpolator = easings.getInterpolator(inTangent.x, inTangent.y, outTangent.x, outTangent.y, name);
        if (!keyframe.interpolator) {
            reader.setError();
            return KeyframeRead::ClosedOnly;
        }
    } else {
        // Only closes the previous keyframe (the usual last element of a list).
        return KeyframeRead::ClosedOnly;
    }
    if (!list.push(std::move(keyframe))) {
        reader.setError();
        return KeyframeRead::ClosedOnly;
    }
    return endMissing && !hold ? KeyframeRead::AppendedWithoutEnd : KeyframeRead::Appended;
}

// A list whose last element is a full keyframe (some exporters write every
// keyframe with its easing, the last one included) would leave that
// keyframe open, ending at frame 0 with no end value, and every frame after
// the first would take that empty value. It becomes the final value instead:
// it ends where it starts and holds its start value (or its "e").
template <class K>
void closeLastKeyframe(JsonTokenReader& reader, List<K>& list, KeyframeRead last)
{
    if (last == KeyframeRead::ClosedOnly || list.empty() || !reader.isValid()) return;
    K& k = list.back();
    k.endFrame = k.startFrame;
    if (last == KeyframeRead::AppendedWithoutEnd && !copyValue(k.endValue, k.startValue)) reader.setError();
}

// Makes the value animated when its first keyframe is met.
template <class T, class K>
void beginAnimated(AnimatedValue<T, K>& target)
{
    if (!target.isStatic) return;
    target.isStatic = false;
    target.keyframes.clear();
}

// The "k" value of a float, point, colour or gradient property.
template <class T, class K>
void parseAnimated(JsonTokenReader& reader, EasingCache& easings, AnimatedValue<T, K>& target)
{
    switch (reader.state()) {
    case JsonState::NumberValue:
        if (!target.isStatic) {
            reader.setError();
            return;
        }
        readValue(reader, target.staticValue);
        return;
    case JsonState::ArrayBegin: {
        reader.enterArray();
        KeyframeRead last = KeyframeRead::ClosedOnly;
        while (reader.nextElement()) {
            if (reader.state() == JsonState::ObjectBegin) {
                beginAnimated(target);
                last = parseKeyframe(reader, easings, target.keyframes);
                continue;
            }
            // A plain array: the static value.
            if (!target.isStatic) {
                reader.setError();
                return;
            }
            readValueInArray(reader, target.staticValue);
            return;
        }
        closeLastKeyframe(reader, target.keyframes, last);
        return;
    }
    default: reader.setError(); return;
    }
}

// Makes the tangents of new position keyframes absolute and measures their
// motion curves.
void completeSpatialTangents(List<PositionKeyframe>& keyframes, uint32_t from)
{
    for (uint32_t i = from; i < keyframes.size(); ++i) {
        PositionKeyframe& k = keyframes[i];
        if (!k.hasSpatialTangents) continue;
        k.outTangent = k.startValue + k.outTangent;
        k.inTangent = k.endValue + k.inTangent;
        k.pathLength = Bezier::fromPoints(k.startValue, k.outTangent, k.inTangent, k.endValue).length();
        if (std::fabs(k.pathLength) <= 1e-6f) k.hasSpatialTangents = false;
    }
}

constexpr PropertyKind kindOf(const AnimatedFloat*) { return PropertyKind::Scalar; }
constexpr PropertyKind kindOf(const AnimatedPoint*) { return PropertyKind::Point; }
constexpr PropertyKind kindOf(const AnimatedColor*) { return PropertyKind::Color; }
constexpr PropertyKind kindOf(const AnimatedPath*) { return PropertyKind::Path; }
constexpr PropertyKind kindOf(const AnimatedPosition*) { return PropertyKind::Position; }

// A static value becomes one keyframe holding it at every frame.
template <class T, class K>
bool animateStatic(AnimatedValue<T, K>& target)
{
    if (!target.isStatic) return true;
    K k;
    if (!copyValue(k.startValue, target.staticValue) || !copyValue(k.endValue, target.staticValue)) return false;
    target.keyframes.clear();
    if (!target.keyframes.push(static_cast<K&&>(k))) return false;
    target.isStatic = false;
    return true;
}

template <class Target, class ValueFn>
void parsePropertyObject(JsonTokenReader& reader, EasingCache& easings, Target& target, ValueFn&& readK)
{
    if (!reader.enterObject()) return;
    // The script may come before "k": it is attached once both are read.
    // Strings stay in place in the text while the parse runs.
    const char* script = nullptr;
    while (const char* key = reader.nextKey()) {
        if (keyIs(key, "k")) {
            readK(target);
        } else if (keyIs(key, "x") && easings.expressions && reader.state() == JsonState::StringValue) {
            script = reader.readString();
        } else {
            reader.skipMember();
        }
    }
    if constexpr (!std::is_same_v<Target, AnimatedGradient>) {
        if (script && reader.isValid()) attachScript(easings, script, std::strlen(script), kindOf(&target), &target);
    }
}

} // namespace

void attachScript(EasingCache& easings, const char* source, size_t length, PropertyKind kind, void* property)
{
    if (!easings.expressions) return;
    bool animated = true;
    switch (kind) {
    case PropertyKind::Scalar: animated = animateStatic(*static_cast<AnimatedFloat*>(property)); break;
    case PropertyKind::Point: animated = animateStatic(*static_cast<AnimatedPoint*>(property)); break;
    case PropertyKind::Color: animated = animateStatic(*static_cast<AnimatedColor*>(property)); break;
    case PropertyKind::Path: animated = animateStatic(*static_cast<AnimatedPath*>(property)); break;
    case PropertyKind::Position: animated = animateStatic(*static_cast<AnimatedPosition*>(property)); break;
    }
    if (animated) easings.expressions->addScript(source, length, kind, property);
}

const EasingCurve* EasingCache::getInterpolator(float inX, float inY, float outX, float outY, const char* name)
{
    // Formatted keys are cut to 19 characters: curves whose texts differ
    // only beyond that share one entry.
    char formatted[20];
    const char* key = name;
    if (!key || !*key) {
        std::snprintf(formatted, sizeof formatted, "%.2f_%.2f_%.2f_%.2f", static_cast<double>(inX),
                      static_cast<double>(inY), static_cast<double>(outX), static_cast<double>(outY));
        key = formatted;
    }
    const size_t length = std::strlen(key);
    if (const EasingCurve* const* cached = mCurves.find(key, length)) return *cached;

    EasingCurve* curve = mArena.make<EasingCurve>();
    if (!curve) return nullptr;
    // The "o" tangent is the first control point, the "i" tangent the second.
    curve->init(outX, outY, inX, inY);
    // A curve that cannot be cached is still correct, only not shared.
    mCurves.set(key, length, curve);
    return curve;
}

float readFloat(JsonTokenReader& reader)
{
    if (reader.state() == JsonState::NumberValue) return static_cast<float>(reader.readDouble());
    if (reader.state() == JsonState::ArrayBegin) {
        reader.enterArray();
        return readFloatElements(reader);
    }
    reader.setError();
    return 0;
}

PointF readPoint(JsonTokenReader& reader)
{
    PointF p;
    if (reader.readPair(p.x, p.y)) return p;
    float c[2] = {0, 0};
    readComponents(reader, c, 2);
    return {c[0], c[1]};
}

ColorF readColor(JsonTokenReader& reader)
{
    float c[3] = {0, 0, 0};
    readComponents(reader, c, 3);
    return {c[0], c[1], c[2]};
}

void readFloatList(JsonTokenReader& reader, List<float>& out)
{
    if (reader.state() == JsonState::ArrayBegin) reader.enterArray();
    readNumberElements(reader, nullptr, 0, &out);
}

namespace {

// A path's vertex or tangent list while it is read: most paths have few
// points, which stay on the stack; only longer ones go to the heap (a list
// growing step by step cost several allocations per keyframe).
class PointScratch {
public:
    bool push(const PointF& p)
    {
        if (mCount < kInline) {
            new (&mLocal.points[mCount++]) PointF(p);
            return true;
        }
        if (mCount == kInline) {
            if (!mSpill.reserve(4 * kInline)) return false;
            for (uint32_t i = 0; i < kInline; ++i) mSpill.push(mLocal.points[i]);
        }
        if (!mSpill.push(p)) return false;
        ++mCount;
        return true;
    }
    // Appends n points given as x0, y0, x1, y1, ...
    bool pushPairs(const float* xy, uint32_t n)
    {
        if (mCount <= kInline && n <= kInline - mCount) {
            for (uint32_t i = 0; i < n; ++i) new (&mLocal.points[mCount + i]) PointF(xy[2 * i], xy[2 * i + 1]);
            mCount += n;
            return true;
        }
        for (uint32_t i = 0; i < n; ++i)
            if (!push(PointF{xy[2 * i], xy[2 * i + 1]})) return false;
        return true;
    }
    uint32_t size() const { return mCount; }
    // The points, in one block wherever they are held.
    const PointF* data() const { return mCount <= kInline ? mLocal.points : mSpill.data(); }

private:
    static constexpr uint32_t kInline = 64;
    // Left uninitialised: a path is read in a few dozen points, and clearing
    // the whole block cost more than reading them.
    union Local {
        Local() {}
        PointF points[kInline];
    } mLocal;
    List<PointF> mSpill;
    uint32_t mCount = 0;
};

bool pushPairs(PointScratch& out, const float* xy, uint32_t n) { return out.pushPairs(xy, n); }
bool pushPairs(List<PointF>& out, const float* xy, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        if (!out.push(PointF{xy[2 * i], xy[2 * i + 1]})) return false;
    return true;
}

template <typename Points>
void readPoints(JsonTokenReader& reader, Points& out)
{
    if (!reader.enterArray()) return;
    constexpr uint32_t kRun = 32;
    float xy[2 * kRun];
    while (reader.nextElement()) {
        if (reader.state() != JsonState::ArrayBegin) {
            reader.setError();
            return;
        }
        // Points are [x, y] nearly always: a run of them is read at once,
        // any other form alone.
        const uint32_t n = reader.readPairs(xy, kRun);
        if (n == 0 ? !out.push(readPoint(reader)) : !pushPairs(out, xy, n)) {
            reader.setError();
            return;
        }
    }
}

} // namespace

void readPointList(JsonTokenReader& reader, List<PointF>& out) { readPoints(reader, out); }

void readPath(JsonTokenReader& reader, BezierPathValue& out)
{
    out.points.clear();
    out.closed = false;

    const bool wrapped = reader.state() == JsonState::ArrayBegin;
    if (wrapped) {
        reader.enterArray();
        if (reader.state() != JsonState::ObjectBegin) {
            reader.setError();
            return;
        }
    }
    if (!reader.enterObject()) return;

    PointScratch inTangents, outTangents, vertices;
    bool closed = false;
    while (const char* key = reader.nextKey()) {
        if (keyIs(key, "i")) {
            readPoints(reader, inTangents);
        } else if (keyIs(key, "o")) {
            readPoints(reader, outTangents);
        } else if (keyIs(key, "v")) {
            readPoints(reader, vertices);
        } else if (keyIs(key, "c")) {
            if (reader.state() == JsonState::BoolValue) {
                closed = reader.readBool();
            } else {
                reader.setError();
                closed = false;
            }
        } else {
            reader.setError();
        }
    }
    if (wrapped) reader.nextElement();
    if (!reader.isValid()) return;

    const uint32_t n = vertices.size();
    if (n == 0 || inTangents.size() != n || outTangents.size() != n) return;
    // 1 + 3 (n - 1) points, and 3 more to close; n is far below 2^30.
    const uint32_t count = 3 * n + 1;
    if (!out.points.reserve(count)) {
        reader.setError();
        return;
    }
    const PointF* v = vertices.data();
    const PointF* in = inTangents.data();
    const PointF* o = outTangents.data();
    out.points.push(v[0]);
    for (uint32_t k = 1; k < n; ++k) {
        out.points.push(v[k - 1] + o[k - 1]);
        out.points.push(v[k] + in[k]);
        out.points.push(v[k]);
    }
    if (closed) {
        out.points.push(v[n - 1] + o[n - 1]);
        out.points.push(v[0] + in[0]);
        out.points.push(v[0]);
    }
    out.closed = closed;
}

PointF readTangent(JsonTokenReader& reader)
{
    PointF p;
    if (!reader.enterObject()) return p;
    while (const char* key = reader.nextKey()) {
        if (keyIs(key, "x")) {
            p.x = readFloat(reader);
        } else if (keyIs(key, "y")) {
            p.y = readFloat(reader);
        } else {
            // Tangent objects have no other keys.
            reader.setError();
            break;
        }
    }
    return p;
}

void readName(JsonTokenReader& reader, SmallString& out)
{
    const char* text = reader.readString();
    if (text && !out.assign(text)) reader.setError();
}

void parsePropertyValue(JsonTokenReader& reader, EasingCache& easings, AnimatedFloat& target)
{
    parseAnimated(reader, easings, target);
}
void parsePropertyValue(JsonTokenReader& reader, EasingCache& easings, AnimatedPoint& target)
{
    parseAnimated(reader, easings, target);
}
void parsePropertyValue(JsonTokenReader& reader, EasingCache& easings, AnimatedColor& target)
{
    parseAnimated(reader, easings, target);
}
void parsePropertyValue(JsonTokenReader& reader, EasingCache& easings, AnimatedGradient& target)
{
    parseAnimated(reader, easings, target);
}

void parsePathValue(JsonTokenReader& reader, EasingCache& easings, AnimatedPath& target)
{
    switch (reader.state()) {
    case JsonState::ObjectBegin:
        if (!target.isStatic) {
            reader.setError();
            return;
        }
        readPath(reader, target.staticValue);
        return;
    case JsonState::ArrayBegin: {
        // Always a keyframe list.
        reader.enterArray();
        KeyframeRead last = KeyframeRead::ClosedOnly;
        while (reader.nextElement()) {
            beginAnimated(target);
            last = parseKeyframe(reader, easings, target.keyframes);
        }
        closeLastKeyframe(reader, target.keyframes, last);
        return;
    }
    default: reader.setError(); return;
    }
}

void parsePositionValue(JsonTokenReader& reader, EasingCache& easings, AnimatedPosition& target)
{
    const uint32_t from = target.isStatic ? 0 : target.keyframes.size();
    parseAnimated(reader, easings, target);
    if (!target.isStatic && reader.isValid()) completeSpatialTangents(target.keyframes, from);
}

void parseProperty(JsonTokenReader& reader, EasingCache& easings, AnimatedFloat& target)
{
    parsePropertyObject(reader, easings, target, [&](AnimatedFloat& t) { parsePropertyValue(reader, easings, t); });
}
void parseProperty(JsonTokenReader& reader, EasingCache& easings, AnimatedPoint& target)
{
    parsePropertyObject(reader, easings, target, [&](AnimatedPoint& t) { parsePropertyValue(reader, easings, t); });
}
void parseProperty(JsonTokenReader& reader, EasingCache& easings, AnimatedColor& target)
{
    parsePropertyObject(reader, easings, target, [&](AnimatedColor& t) { parsePropertyValue(reader, easings, t); });
}
void parseProperty(JsonTokenReader& reader, EasingCache& easings, AnimatedGradient& target)
{
    // Gradient scripts are not run.
    parsePropertyObject(reader, easings, target, [&](AnimatedGradient& t) { parsePropertyValue(reader, easings, t); });
}
void parsePathProperty(JsonTokenReader& reader, EasingCache& easings, AnimatedPath& target)
{
    parsePropertyObject(reader, easings, target, [&](AnimatedPath& t) { parsePathValue(reader, easings, t); });
}
void parsePositionProperty(JsonTokenReader& reader, EasingCache& easings, AnimatedPosition& target)
{
    parsePropertyObject(reader, easings, target, [&](AnimatedPosition& t) { parsePositionValue(reader, easings, t); });
}

} // namespace brix
