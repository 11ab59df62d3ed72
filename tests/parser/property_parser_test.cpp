/*
 * Tests the property parsers on single property objects. The PropertyParse fixture copies each
 * JSON text into a null-terminated buffer and builds a JsonTokenReader on it, advanced to the
 * first token. It then hands that reader and a shared EasingCache to parseProperty,
 * parsePathProperty or parsePositionProperty, and counts a parse as good when the reader is still
 * valid afterwards. The cases cover static value forms, keyframe lists (end values, holds,
 * keyframes without easing), sharing of easing curves in the cache, tangent, path and position
 * objects, and numbers far out of range.
 */
#include "parser/property_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/arena.h"
#include "model/gradient_stops.h"
#include "model/model.h"
#include "vector/easing.h"
#include "vector/path.h"

namespace brix {
namespace {

// Parses one property object held as the whole JSON text.
class PropertyParse : public ::testing::Test {
protected:
    // Each call replaces both the text and the reader, so any reader reference from an earlier
    // call must not be used again. The buffer must outlive the reader built on it.
    JsonTokenReader& reader(const std::string& json)
    {
        mText.assign(json.begin(), json.end());
        mText.push_back('\0');
        mReader.reset(new JsonTokenReader(mText.data()));
        // Loads the first token, so the parsers start on the property's opening brace.
        mReader->advance();
        return *mReader;
    }

    template <class Target>
    bool parse(const std::string& json, Target& target)
    {
        JsonTokenReader& r = reader(json);
        // The parsers signal failure by putting the reader into error rather than by a return
        // value, so validity is read afterwards.
        parseProperty(r, mEasings, target);
        return r.isValid();
    }
    bool parsePath(const std::string& json, AnimatedPath& target)
    {
        JsonTokenReader& r = reader(json);
        parsePathProperty(r, mEasings, target);
        return r.isValid();
    }
    bool parsePosition(const std::string& json, AnimatedPosition& target)
    {
        JsonTokenReader& r = reader(json);
        parsePositionProperty(r, mEasings, target);
        return r.isValid();
    }

    // The cache is built on the arena, so the arena must be declared, and so constructed, first.
    // Curves stay cached across every parse in one test, which the sharing checks rely on.
    Arena mArena;
    EasingCache mEasings{mArena};
    std::vector<char> mText;
    // Declared after mText, so it is destroyed first and never outlives the buffer it reads.
    std::unique_ptr<JsonTokenReader> mReader;
};

// Easing members with in tangent (1, 1) and out tangent (0, 0): a straight-line curve.
constexpr const char* kLinear = R"("i":{"x":[1],"y":[1]},"o":{"x":[0],"y":[0]})";

// Wraps a list of keyframe objects as "k", after an "a" key that the parser must pass over.
std::string keyframes(const std::string& list) { return R"({"a":1,"k":[)" + list + "]}"; }

TEST_F(PropertyParse, StaticFloatForms)
{
    // Accepted static forms: a bare number, a list whose first element is taken (extra elements
    // ignored), and unrelated keys such as "a", "ix" and "x" around "k". An empty list leaves the
    // default 42.
    struct Case {
        const char* json;
        float value;
    } cases[] = {
        {R"({"k":100})", 100},      {R"({"k":[100]})", 100},
        {R"({"k":[100, 5]})", 100}, {R"({"a":0,"ix":3,"k":[7.5],"x":"expr"})", 7.5f},
        {R"({"k":[]})", 42}, // empty list keeps the default
    };
    for (const Case& c : cases) {
        AnimatedFloat v(42.0f);
        EXPECT_TRUE(parse(c.json, v)) << c.json;
        EXPECT_TRUE(v.isStatic) << c.json;
        EXPECT_EQ(v.staticValue, c.value) << c.json;
    }
}

TEST_F(PropertyParse, StaticFloatListLeavesTheReaderAfterTheProperty)
{
    // The property is read from inside an outer object, to see where the reader stops afterwards.
    JsonTokenReader& r = reader(R"({"o":{"k":[100, 5]},"after":3})");
    ASSERT_TRUE(r.enterObject());
    ASSERT_STREQ(r.nextKey(), "o");
    AnimatedFloat v;
    parseProperty(r, mEasings, v);
    // The unread second element, 5, must have been consumed, or the next key would not be found
    // here.
    EXPECT_STREQ(r.nextKey(), "after");
    EXPECT_EQ(r.readInt(), 3);
    EXPECT_TRUE(r.isValid());
}

TEST_F(PropertyParse, StaticPointColourAndGradientForms)
{
    AnimatedPoint p;
    // A point takes the first two numbers and drops the third.
    EXPECT_TRUE(parse(R"({"k":[10, 20, 0]})", p));
    EXPECT_TRUE(p.isStatic);
    EXPECT_EQ(p.staticValue, PointF(10, 20));

    AnimatedPoint single;
    // A single number fills x and leaves y at 0.
    EXPECT_TRUE(parse(R"({"k":5})", single));
    EXPECT_EQ(single.staticValue, PointF(5, 0));

    AnimatedColor c;
    EXPECT_TRUE(parse(R"({"k":[0.5, 0.25, 1, 1]})", c));
    // Only the first three numbers become the colour; the fourth is not kept in the ColorF
    // compared here.
    EXPECT_EQ(c.staticValue, ColorF(0.5f, 0.25f, 1));

    AnimatedColor shortColour(ColorF::white());
    EXPECT_TRUE(parse(R"({"k":[0.5]})", shortColour));
    // Missing components become 0, not the white the property started with.
    EXPECT_EQ(shortColour.staticValue, ColorF(0.5f, 0, 0));

    AnimatedGradient g;
    // A gradient keeps every raw number, here ten, for the stop reader to interpret later.
    EXPECT_TRUE(parse(R"({"k":[0, 1, 0, 0, 1, 0, 0, 1, 0.5, 1]})", g));
    ASSERT_EQ(g.staticValue.size(), 10u);
    EXPECT_EQ(g.staticValue[8], 0.5f);
    EXPECT_EQ(g.staticValue[9], 1.0f);
}

TEST_F(PropertyParse, MalformedValuesPutTheReaderIntoError)
{
    // Each is a point property unless it says otherwise.
    const char* pointCases[] = {
        R"({"k":"text"})",
        R"({"k":true})",
        R"({"k":null})",
        R"({"k":{"x":1}})",
        R"({"k":[1, "2"]})",
        R"({"k":5, "a":0})", // a single number read as an array runs into the key
        R"({"k":[{"t":0,"s":[0,0],"e":[1,1],"i":{"x":1,"y":1},"o":{"x":0,"y":0}}, 5]})",
    };
    for (const char* json : pointCases) {
        AnimatedPoint p;
        EXPECT_FALSE(parse(json, p)) << json;
    }
    // Float cases fail on a string element, a nested list, a string "t", a hold "h" that is not an
    // integer and a name "n" that is a number.
    const char* floatCases[] = {
        R"({"k":["1"]})",
        R"({"k":[1, [2]]})",
        R"({"k":[{"t":"0","s":[1]}]})",
        R"({"k":[{"t":0,"s":[1],"h":1.5}]})",
        R"({"k":[{"t":0,"s":[1],"n":5}]})",
    };
    for (const char* json : floatCases) {
        AnimatedFloat f;
        EXPECT_FALSE(parse(json, f)) << json;
    }
}

TEST_F(PropertyParse, KeyframeListWithEndValues)
{
    AnimatedFloat v;
    // Two list elements make one keyframe: the first gives start, end and easing, and the bare
    // {"t":30} supplies only the end frame.
    ASSERT_TRUE(parse(keyframes(std::string(R"({"t":0,"s":[0],"e":[100],)") + kLinear + R"(},{"t":30})"), v));
    EXPECT_FALSE(v.isStatic);
    ASSERT_EQ(v.keyframes.size(), 1u);
    const Keyframe<float>& k = v.keyframes[0];
    EXPECT_EQ(k.startFrame, 0);
    EXPECT_EQ(k.endFrame, 30);
    EXPECT_EQ(k.startValue, 0);
    EXPECT_EQ(k.endValue, 100);
    // kLinear's easing members give the segment an interpolator, and only keyframes with one are
    // appended.
    EXPECT_NE(k.interpolator, nullptr);
}

TEST_F(PropertyParse, KeyframeListWithoutEndValuesTakesTheNextStart)
{
    AnimatedPoint v;
    // With no "e" values, each segment ends at the next element's frame and "s" value, so three
    // elements make two keyframes.
    ASSERT_TRUE(parse(keyframes(std::string(R"({"t":0,"s":[0,0],)") + kLinear + R"(},)" + R"({"t":10,"s":[5,5],)" +
                                kLinear + R"(},{"t":30,"s":[100,50]})"),
                      v));
    ASSERT_EQ(v.keyframes.size(), 2u);
    EXPECT_EQ(v.keyframes[0].endFrame, 10);
    EXPECT_EQ(v.keyframes[0].endValue, PointF(5, 5));
    EXPECT_EQ(v.keyframes[1].startFrame, 10);
    EXPECT_EQ(v.keyframes[1].endFrame, 30);
    EXPECT_EQ(v.keyframes[1].endValue, PointF(100, 50));
}

TEST_F(PropertyParse, NextStartReplacesTheEndOnlyWhenTheNextHasNoEnd)
{
    // The next keyframe carries "s" and "e": the explicit end stays.
    AnimatedFloat both;
    // The first keyframe's explicit "e" 50 outlives the next keyframe's "s" 100, because that next
    // one brings its own "e".
    ASSERT_TRUE(parse(keyframes(std::string(R"({"t":0,"s":[0],"e":[50],)") + kLinear + R"(},)" +
                                R"({"t":10,"s":[100],"e":[0],)" + kLinear + R"(},{"t":20})"),
                      both));
    ASSERT_EQ(both.keyframes.size(), 2u);
    EXPECT_EQ(both.keyframes[0].endValue, 50);
    EXPECT_EQ(both.keyframes[0].endFrame, 10);

    // The next keyframe carries only "s": it is where the previous one ends.
    AnimatedFloat startOnly;
    // The next element has an "s" but no "e", so its "s" 100 and "t" 30 end the first keyframe.
    ASSERT_TRUE(
        parse(keyframes(std::string(R"({"t":0,"s":[0],"e":[50],)") + kLinear + R"(},{"t":30,"s":[100]})"), startOnly));
    ASSERT_EQ(startOnly.keyframes.size(), 1u);
    EXPECT_EQ(startOnly.keyframes[0].endValue, 100);
    EXPECT_EQ(startOnly.keyframes[0].endFrame, 30);
}

TEST_F(PropertyParse, LastKeyframeWithEasingHoldsItsValue)
{
    // Every keyframe written with its easing, the last one included: the
    // last one ends where it starts and holds its start value.
    const std::string list = std::string(R"({"t":0,"s":[10],)") + kLinear + R"(},{"t":10,"s":[30],)" + kLinear +
                             R"(},{"t":20,"s":[10],)" + kLinear + "}";
    AnimatedFloat v;
    ASSERT_TRUE(parse(keyframes(list), v));
    ASSERT_EQ(v.keyframes.size(), 3u);
    EXPECT_EQ(v.keyframes[2].endFrame, 20);
    // Frame 5 is halfway along the linear 10-to-30 segment, so it gives 20. Frame 15 is halfway
    // back, also 20.
    EXPECT_EQ(v.value(0), 10);
    EXPECT_EQ(v.value(5), 20);
    EXPECT_EQ(v.value(10), 30);
    EXPECT_EQ(v.value(15), 20);
    EXPECT_EQ(v.value(20), 10);
    // Past the last keyframe, which ends at its own frame 20, the value stays at its start, 10.
    EXPECT_EQ(v.value(50), 10);

    // The same for a path: the last shape stays after its time.
    AnimatedPath path;
    const std::string shape = R"({"c":false,"i":[[0,0],[0,0]],"o":[[0,0],[0,0]],"v":[[0,0],[X,0]]})";
    // Puts the given x coordinate in place of the placeholder 'X' in the second vertex.
    auto withX = [&](const char* x) { return std::string(shape).replace(shape.find('X'), 1, x); };
    ASSERT_TRUE(parsePath(keyframes(std::string(R"({"t":0,"s":[)") + withX("4") + "]," + kLinear +
                                    R"(},{"t":10,"s":[)" + withX("8") + "]," + kLinear + "}"),
                          path));
    Path p;
    // Frame 30 is past the last path keyframe at frame 10, so that keyframe's shape, with x 8, is
    // what is evaluated.
    pathAt(path, 30, p);
    ASSERT_GT(p.pointCount(), 0u);
    EXPECT_EQ(p.points()[p.pointCount() - 1].x, 8.0f);
}

TEST_F(PropertyParse, HoldKeyframeKeepsItsStartUntilTheNextBegins)
{
    AnimatedFloat v;
    // The hold keyframe carries "e" 5, which must be ignored.
    ASSERT_TRUE(parse(
        keyframes(std::string(R"({"t":0,"s":[3],"e":[5],"h":1},{"t":10,"s":[9],"e":[1],)") + kLinear + R"(},{"t":20})"),
        v));
    ASSERT_EQ(v.keyframes.size(), 2u);
    const Keyframe<float>& hold = v.keyframes[0];
    // A hold has no interpolator, and its end value is forced to its start, 3.
    EXPECT_EQ(hold.interpolator, nullptr);
    EXPECT_EQ(hold.startValue, 3);
    EXPECT_EQ(hold.endValue, 3);
    EXPECT_EQ(hold.endFrame, 10);
    for (int32_t f = 0; f < 10; ++f) EXPECT_EQ(v.value(f), 3) << f;
    // At frame 10 the next keyframe begins, with its start value 9.
    EXPECT_EQ(v.value(10), 9);

    // A hold as the last keyframe jumps to the value that closes it.
    AnimatedFloat last;
    // Two elements: the hold and a closing element whose "s" 9 gives the value after the hold.
    ASSERT_TRUE(parse(keyframes(R"({"t":0,"s":[3],"h":1},{"t":10,"s":[9]})"), last));
    ASSERT_EQ(last.keyframes.size(), 1u);
    EXPECT_EQ(last.value(9), 3);
    EXPECT_EQ(last.value(10), 9);
}

TEST_F(PropertyParse, KeyframesWithoutEasingOnlyCloseThePreviousOne)
{
    AnimatedFloat v;
    // The second element has "o" but no "i" and no hold: it is not appended,
    // so the third closes the first as well.
    ASSERT_TRUE(parse(keyframes(std::string(R"({"t":0,"s":[0],)") + kLinear +
                                R"(},{"t":10,"s":[1],"o":{"x":0,"y":0}},{"t":20,"s":[2]})"),
                      v));
    ASSERT_EQ(v.keyframes.size(), 1u);
    EXPECT_EQ(v.keyframes[0].endFrame, 20);
    EXPECT_EQ(v.keyframes[0].endValue, 2);

    // A list of keyframes that never ease leaves an animated value without
    // keyframes: the zero value everywhere.
    AnimatedFloat empty(7.0f);
    ASSERT_TRUE(parse(keyframes(R"({"t":0,"s":[5]})"), empty));
    EXPECT_FALSE(empty.isStatic);
    EXPECT_TRUE(empty.keyframes.empty());
    EXPECT_EQ(empty.value(0), 0);
}

// The first list makes two segments with the same tangents; the second list makes one segment with
// them again.
TEST_F(PropertyParse, EqualTangentsAndEqualNamesShareOneCurve)
{
    AnimatedFloat a, b;
    const std::string ease = R"("i":{"x":[0.833],"y":[0.833]},"o":{"x":[0.167],"y":[0.167]})";
    ASSERT_TRUE(parse(keyframes(R"({"t":0,"s":[0],)" + ease + R"(},{"t":10,"s":[1],)" + ease + R"(},{"t":20})"), a));
    ASSERT_TRUE(parse(keyframes(R"({"t":0,"s":[0],)" + ease + R"(},{"t":10})"), b));
    ASSERT_EQ(a.keyframes.size(), 2u);
    EXPECT_EQ(a.keyframes[0].interpolator, a.keyframes[1].interpolator);
    // Both properties were parsed with the fixture's one cache, so equal tangents give the same
    // curve pointer across properties too.
    EXPECT_EQ(a.keyframes[0].interpolator, b.keyframes[0].interpolator);

    // Same name, different tangents: still one curve. A name given as an
    // array uses its first non-empty string.
    AnimatedFloat named;
    // The second keyframe's name list yields "ease", the first non-empty entry, and its tangents
    // differ from the first keyframe's.
    ASSERT_TRUE(
        parse(keyframes(R"({"t":0,"s":[0],"n":"ease",)" + ease + R"(},)" +
                        R"({"t":10,"s":[1],"n":["","ease","other"],"i":{"x":0.1,"y":0.9},"o":{"x":0.2,"y":0.3}},)" +
                        R"({"t":20})"),
              named));
    ASSERT_EQ(named.keyframes.size(), 2u);
    EXPECT_EQ(named.keyframes[0].interpolator, named.keyframes[1].interpolator);
    // A given name keys the curve, so the named curve is not the unnamed one with the same
    // tangents.
    EXPECT_NE(named.keyframes[0].interpolator, a.keyframes[0].interpolator);
}

TEST_F(PropertyParse, CurveKeysAreCutAfterNineteenCharacters)
{
    Arena arena;
    EasingCache cache(arena);
    // "-0.10_0.20_0.30_0.40" has 20 characters: the last digit is cut, so
    // out tangents whose y differs only there share a curve.
    const EasingCurve* a = cache.getInterpolator(-0.1f, 0.2f, 0.3f, 0.4f, nullptr);
    // The same key after the cut, since 0.40 and 0.45 differ only in the cut-off last digit.
    const EasingCurve* b = cache.getInterpolator(-0.1f, 0.2f, 0.3f, 0.45f, "");
    // 0.35 changes an earlier character of the key, so this is a new curve.
    const EasingCurve* c = cache.getInterpolator(-0.1f, 0.2f, 0.35f, 0.4f, nullptr);
    // "0.10_0.20_0.30_0.40" fits: every digit counts.
    const EasingCurve* d = cache.getInterpolator(0.1f, 0.2f, 0.3f, 0.4f, nullptr);
    const EasingCurve* e = cache.getInterpolator(0.1f, 0.2f, 0.3f, 0.45f, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(d, e);
    // Four curves: a (shared with b), c, d and e.
    EXPECT_EQ(cache.size(), 4u);
    // The out tangent is the curve's first control point.
    EXPECT_EQ(a->x1, 0.3f);
    EXPECT_EQ(a->y1, 0.4f);
    EXPECT_EQ(a->x2, -0.1f);
    EXPECT_EQ(a->y2, 0.2f);
}

TEST_F(PropertyParse, TangentObjects)
{
    // A list for "x" or "y" gives its first element, and a missing member gives 0. An unknown key,
    // even one holding a nested object, or an array in place of the object puts the reader into
    // error.
    struct Case {
        const char* json;
        bool valid;
        PointF value;
    } cases[] = {
        {R"({"x":[0.5,0.7],"y":[0.2]})", true, {0.5f, 0.2f}},
        {R"({"x":0.25})", true, {0.25f, 0}},
        {R"({})", true, {0, 0}},
        {R"({"x":1,"z":2})", false, {}},
        {R"({"x":1,"z":{"y":2},"y":3})", false, {}},
        {R"([0.5])", false, {}},
    };
    for (const Case& c : cases) {
        JsonTokenReader& r = reader(c.json);
        // The reader was advanced only onto the tangent object's opening token, so readTangent
        // reads just that object.
        const PointF p = readTangent(r);
        EXPECT_EQ(r.isValid(), c.valid) << c.json;
        if (c.valid) {
            EXPECT_EQ(p, c.value) << c.json;
        }
    }
}

TEST_F(PropertyParse, PathObjects)
{
    // points counts control points: an open path of n vertices has 3n - 2, and closing it adds
    // three more. So the closed triangle has 10 and the open one 7, and one closed vertex has 4.
    // Lists of unequal length, or empty ones, still parse but give no points. A non-bool "c", an
    // unknown key, a flat or object "v" and a bare number for "k" all fail.
    struct Case {
        const char* json;
        bool valid;
        uint32_t points;
        bool closed;
    } cases[] = {
        {R"({"k":{"i":[[0,0],[0,0],[0,0]],"o":[[0,0],[0,0],[0,0]],"v":[[0,0],[10,0],[10,10]],"c":true}})", true, 10,
         true},
        {R"({"k":{"i":[[0,0],[0,0],[0,0]],"o":[[0,0],[0,0],[0,0]],"v":[[0,0],[10,0],[10,10]],"c":false}})", true, 7,
         false},
        {R"({"k":[{"t":0,"s":[{"i":[[0,0]],"o":[[0,0]],"v":[[1,1]],"c":true}],"h":1}]})", true, 4, true},
        {R"({"k":{"i":[[0,0],[0,0]],"o":[[0,0],[0,0],[0,0]],"v":[[0,0],[10,0],[10,10]],"c":true}})", true, 0, true},
        {R"({"k":{"i":[],"o":[],"v":[],"c":true}})", true, 0, true},
        {R"({"k":{"v":[[0,0]],"c":1}})", false, 0, false},
        {R"({"k":{"v":[[0,0]],"x":[]}})", false, 0, false},
        {R"({"k":{"v":[0,0]}})", false, 0, false},
        {R"({"k":{"v":{"x":0}}})", false, 0, false},
        {R"({"k":5})", false, 0, false},
    };
    for (const Case& c : cases) {
        AnimatedPath path;
        EXPECT_EQ(parsePath(c.json, path), c.valid) << c.json;
        if (!c.valid) continue;
        // A keyframed path is checked through the start shape of its first keyframe.
        const BezierPathValue& v = path.isStatic ? path.staticValue : path.keyframes[0].startValue;
        EXPECT_EQ(v.points.size(), c.points) << c.json;
        if (c.points) {
            EXPECT_EQ(v.closed, c.closed) << c.json;
        }
    }
}

TEST_F(PropertyParse, PathTangentsBecomeAbsoluteControlPoints)
{
    AnimatedPath path;
    ASSERT_TRUE(parsePath(R"({"k":{"i":[[-1,0],[0,-2]],"o":[[3,0],[0,4]],"v":[[0,0],[10,10]],"c":true}})", path));
    const List<PointF>& p = path.staticValue.points;
    ASSERT_EQ(p.size(), 7u);
    // The order is: vertex 0; vertex 0 plus its out tangent (3, 0); vertex 1 plus its in tangent,
    // (10, 8); vertex 1; vertex 1 plus its out tangent, (10, 14); then the closing segment's
    // vertex 0 plus its in tangent, (-1, 0), and vertex 0 again.
    const PointF expected[] = {{0, 0}, {3, 0}, {10, 8}, {10, 10}, {10, 14}, {-1, 0}, {0, 0}};
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(p[i], expected[i]) << i;
}

// Paths of any length keep every point in order, whether the reader holds
// their lists on the stack or, past a few dozen points, on the heap, and
// whether a point is a plain [x, y] or has more components (every tenth
// vertex here), which breaks a run of plain ones.
TEST_F(PropertyParse, LongPathsKeepEveryPoint)
{
    // The sizes sit on both sides of 32 and 64, so lists on each side of the switch from stack to
    // heap are covered.
    for (const uint32_t n : {1u, 31u, 32u, 33u, 63u, 64u, 65u, 97u, 300u}) {
        std::string v, in, out;
        for (uint32_t k = 0; k < n; ++k) {
            const char* sep = k ? "," : "";
            // Every tenth vertex gets a third component, 7, which the path ignores.
            const char* extra = k % 10 == 9 ? ",7]" : "]";
            v += sep + ("[" + std::to_string(k) + "," + std::to_string(2 * k) + ".5" + extra);
            in += sep + std::string(k % 2 ? "[-1,0.25]" : "[0,0]");
            out += sep + std::string(k % 3 ? "[1.5,-0.25]" : "[0,0]");
        }
        const std::string json = R"({"k":{"i":[)" + in + R"(],"o":[)" + out + R"(],"v":[)" + v + R"(],"c":false}})";
        AnimatedPath path;
        ASSERT_TRUE(parsePath(json, path)) << n;
        const List<PointF>& p = path.staticValue.points;
        // An open path of n vertices gives 3n - 2 points: the first vertex, then three points for
        // each later vertex.
        ASSERT_EQ(p.size(), 3 * n - 2) << n;
        const auto vertex = [](uint32_t k) { return PointF{float(k), float(2 * k) + 0.5f}; };
        const auto inTangent = [](uint32_t k) { return k % 2 ? PointF{-1, 0.25f} : PointF{0, 0}; };
        const auto outTangent = [](uint32_t k) { return k % 3 ? PointF{1.5f, -0.25f} : PointF{0, 0}; };
        EXPECT_EQ(p[0], vertex(0)) << n;
        for (uint32_t k = 1; k < n; ++k) {
            // Each segment k is stored as the previous vertex plus its out tangent, then this
            // vertex plus its in tangent, then this vertex.
            EXPECT_EQ(p[3 * k - 2], vertex(k - 1) + outTangent(k - 1)) << n << " " << k;
            EXPECT_EQ(p[3 * k - 1], vertex(k) + inTangent(k)) << n << " " << k;
            EXPECT_EQ(p[3 * k], vertex(k)) << n << " " << k;
        }
    }
}

TEST_F(PropertyParse, StaticPathAfterKeyframesIsAnError)
{
    AnimatedPath path;
    // A second "k" after a keyframe list is an error, whether it holds a static path or, below, a
    // number.
    EXPECT_FALSE(parsePath(R"({"k":[{"t":0,"s":[{"v":[[0,0]],"i":[[0,0]],"o":[[0,0]]}],"h":1}],)"
                           R"("k":{"v":[[0,0]],"i":[[0,0]],"o":[[0,0]]}})",
                           path));
    AnimatedFloat twice;
    EXPECT_FALSE(parse(std::string(R"({"k":[{"t":0,"s":[0],"h":1}],"k":3})"), twice));
}

TEST_F(PropertyParse, PositionTangentsAreCompletedAndMeasured)
{
    AnimatedPosition pos;
    // The first segment moves from (0, 0) to (30, 0) with "to" [10, 0] and "ti" [-10, 0]. The
    // second has equal ends and zero tangents, and the third has no tangents.
    ASSERT_TRUE(parsePosition(std::string(R"({"k":[)") + R"({"t":0,"s":[0,0],"e":[30,0],"to":[10,0],"ti":[-10,0],)" +
                                  kLinear + "}," + R"({"t":10,"s":[30,0],"e":[30,0],"to":[0,0],"ti":[0,0],)" + kLinear +
                                  "}," + R"({"t":20,"s":[30,0],"e":[60,0],)" + kLinear + "},{\"t\":30}]}",
                              pos));
    ASSERT_EQ(pos.keyframes.size(), 3u);
    const PositionKeyframe& moving = pos.keyframes[0];
    EXPECT_TRUE(moving.hasSpatialTangents);
    // "to" is taken from the start (0, 0), giving (10, 0), and "ti" from the end (30, 0), giving
    // (20, 0).
    EXPECT_EQ(moving.outTangent, PointF(10, 0));
    EXPECT_EQ(moving.inTangent, PointF(20, 0));
    // All points lie on the x axis, so the curve's length equals the straight 30-unit distance.
    EXPECT_FLOAT_EQ(moving.pathLength, 30);
    // Tangents of length 0 between equal values: a straight (still) move.
    EXPECT_FALSE(pos.keyframes[1].hasSpatialTangents);
    // No "ti"/"to": no motion curve.
    EXPECT_FALSE(pos.keyframes[2].hasSpatialTangents);
}

TEST_F(PropertyParse, HugeAndZeroNumbersParseAndEvaluate)
{
    // Legal JSON numbers far outside float range, and zero-length intervals:
    // parsing and evaluation must stay defined (the sanitizers check).
    const std::string huge = "1e300";
    // Easing members with in and out tangents far outside float range.
    const std::string ease = R"("i":{"x":[)" + huge + R"(],"y":[-)" + huge + R"(]},"o":{"x":[0],"y":[)" + huge + "]}";
    AnimatedPosition pos;
    // Keyframes at -1e300, 0, 0 and 1e300, so two segments have zero length and the others reach
    // beyond every int32 frame.
    ASSERT_TRUE(parsePosition(R"({"k":[{"t":-)" + huge + R"(,"s":[)" + huge + R"(,0],"e":[0,-)" + huge + R"(],"to":[)" +
                                  huge + R"(,0],"ti":[0,0],)" + ease + R"(},{"t":0,"s":[0,0],"e":[0,0],)" + ease +
                                  R"(},{"t":0,"s":[1e-300,0],"e":[0,0],)" + ease + R"(},{"t":)" + huge + "}]}",
                              pos));
    ASSERT_EQ(pos.keyframes.size(), 3u);
    // The frames span the whole int32 range, both ends included.
    for (int32_t f : {INT32_MIN, -1, 0, 1, 1000, INT32_MAX}) {
        positionAt(pos, f);
        orientationAt(pos, f);
        pos.value(f);
        // f + 1 is formed in 64 bits, and at INT32_MAX f is passed twice, so the frame argument
        // never overflows.
        EXPECT_TRUE(pos.changed(f, f + int64_t(1) > INT32_MAX ? f : f + 1));
    }

    AnimatedGradient g;
    // Eight numbers far outside every colour and offset range, read as a gradient of two stops.
    ASSERT_TRUE(parse(R"({"k":[)" + huge + ",-" + huge + ",0," + huge + ",0,0,0,-" + huge + "]}", g));
    GradientFillModel model;
    // Copying the raw numbers into the model's stops must succeed before they can be read.
    ASSERT_TRUE(model.stops.staticValue.assign(g.staticValue));
    List<GradientStop> stops;
    stopsAt(model, 0, stops);
    ASSERT_EQ(stops.size(), 2u);
    // The out-of-range input still yields two defined colours, which these two checks fix.
    EXPECT_TRUE(stops[0].color == Color(255, 0, 0, 255));
    EXPECT_TRUE(stops[1].color == Color(255, 0, 0, 0));
}

} // namespace
} // namespace brix
