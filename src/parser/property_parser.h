// Reading animatable properties and their keyframes from a Lottie document.
//
// A property object's "k" member holds either one value or a list of
// keyframes. Every malformed value puts the reader into its error state,
// which rejects the document; out-of-memory does the same.
#pragma once

#include <cstdint>

#include "base/small_string.h"
#include "base/string_map.h"
#include "model/animated_value.h"
#include "model/model.h"
#include "parser/json_reader.h"

namespace brix {

class Arena;
class EasingCurve;

// Receives the scripts ("x") property objects carry, with the property they
// belong to; the property is then animated (its static value becomes a
// keyframe) so that everything drawing it looks again every frame.
class ExpressionSink {
public:
    virtual void addScript(const char* source, size_t length, PropertyKind kind, void* property) = 0;

protected:
    ~ExpressionSink() = default;
};

// The easing curves of one document, shared by every keyframe with the same
// key, and where scripts go. The curves live in the composition's arena; the
// cache itself lives for one parse.
class EasingCache {
public:
    explicit EasingCache(Arena& arena) : mArena(arena) {}

    // Null (the default) ignores scripts.
    ExpressionSink* expressions = nullptr;

    // The curve with control points (outX, outY) and (inX, inY). The key is
    // the name when it is not empty, otherwise the four coordinates as
    // "%.2f_%.2f_%.2f_%.2f" cut to 19 characters. nullptr when memory is
    // short.
    const EasingCurve* getInterpolator(float inX, float inY, float outX, float outY, const char* name);

    uint32_t size() const { return mCurves.size(); }

private:
    Arena& mArena;
    StringMap<const EasingCurve*> mCurves;
};

// Value readers. Each reads one value at the reader's position.

// A number, or an array whose first element is the value (the rest are read
// and discarded).
float readFloat(JsonTokenReader& reader);
// An array of numbers: x and y are the first two (missing ones 0). A single
// number is taken as the first component.
PointF readPoint(JsonTokenReader& reader);
// An array of numbers: red, green and blue are the first three.
ColorF readColor(JsonTokenReader& reader);
// An array of numbers, all appended to the list in order.
void readFloatList(JsonTokenReader& reader, List<float>& out);
// An array of point arrays, appended in order.
void readPointList(JsonTokenReader& reader, List<PointF>& out);
// A path object {"i", "o", "v", "c"} (possibly wrapped in an array): the
// vertices with their relative tangents become absolute cubic segments. Lists
// of different or zero length give an empty path.
void readPath(JsonTokenReader& reader, BezierPathValue& out);
// An easing tangent object {"x", "y"}; (0, 0) when absent.
PointF readTangent(JsonTokenReader& reader);
// A "nm" string, copied.
void readName(JsonTokenReader& reader, SmallString& out);

// Property objects: the reader holds the start of the object; keys other
// than "k" are skipped.
void parseProperty(JsonTokenReader& reader, EasingCache& easings, AnimatedFloat& target);
void parseProperty(JsonTokenReader& reader, EasingCache& easings, AnimatedPoint& target);
void parseProperty(JsonTokenReader& reader, EasingCache& easings, AnimatedColor& target);
void parseProperty(JsonTokenReader& reader, EasingCache& easings, AnimatedGradient& target);
void parsePathProperty(JsonTokenReader& reader, EasingCache& easings, AnimatedPath& target);
// A transform position ("k" plus optional "ti"/"to" tangents per keyframe).
void parsePositionProperty(JsonTokenReader& reader, EasingCache& easings, AnimatedPosition& target);

// The value of a "k" member: the reader holds it (a number, an array of
// numbers or an array of keyframe objects).
void parsePropertyValue(JsonTokenReader& reader, EasingCache& easings, AnimatedFloat& target);
void parsePropertyValue(JsonTokenReader& reader, EasingCache& easings, AnimatedPoint& target);
void parsePropertyValue(JsonTokenReader& reader, EasingCache& easings, AnimatedColor& target);
void parsePropertyValue(JsonTokenReader& reader, EasingCache& easings, AnimatedGradient& target);
// A path object or an array of path keyframes.
void parsePathValue(JsonTokenReader& reader, EasingCache& easings, AnimatedPath& target);
// A position "k" value. Keyframes read by it are completed: their spatial
// tangents become absolute control points, the motion curve's length is
// stored, and a curve of length at most 1e-6 loses its tangents.
void parsePositionValue(JsonTokenReader& reader, EasingCache& easings, AnimatedPosition& target);

// Hands a property's script to the easings' sink (if any) and makes a static
// property animated, its value held by one keyframe.
void attachScript(EasingCache& easings, const char* source, size_t length, PropertyKind kind, void* property);

} // namespace brix
