// Scripts on properties, evaluated through the model: tables of (script,
// property, frame -> expected value), each expected value worked out by hand
// from the documented meaning of the expression API.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../parser/parse_fixture.h"
#include "expression/expression_engine.h"
#include "model/model.h"
#include "parser/document_parser.h"

namespace brix {
namespace {

using testing::layerAt;
using testing::parseText;

// JSON string literal of a script.
std::string quoted(const std::string& script)
{
    std::string out = "\"";
    for (char c : script) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

enum class Target { Rotation, Opacity, Scale, Position, FillColor, Path };

// Layer "A" (ind 1): a null with a slider effect and a layer control naming
// B, a position moving from (0,0) at frame 0 to (30,60) at frame 30,
// rotation 10.
// Layer "B" (ind 2): a shape layer whose target property carries the script:
// rotation 5, opacity keyed 0 -> 100 over frames 0..30, scale (50,60),
// position (7,8); group "G" holds ellipse "E" (size 20x30), path "P" (a
// triangle (0,0) (10,0) (10,10), closed) and fill "F" (0.5, 0.5, 0.5).
// 30 frames a second, frames 0..60.
std::string documentWith(Target target, const std::string& script, const std::string& aRotation = "10")
{
    const std::string x = ",\"x\":" + quoted(script);
    auto on = [&](Target t) { return t == target ? x : std::string(); };
    const std::string linear = R"("i":{"x":[1],"y":[1]},"o":{"x":[0],"y":[0]})";
    return std::string(R"({"v":"5.7.1","fr":30,"ip":0,"op":60,"w":100,"h":100,"nm":"Main","layers":[)") +
           R"({"ty":3,"nm":"A","ind":1,"ip":0,"op":60,"st":0,"ks":{"p":{"a":1,"k":[{"t":0,"s":[0,0],)" + linear +
           R"(},{"t":30,"s":[30,60]}]},"r":{"a":0,"k":)" + aRotation + R"(}},)" +
           R"("ef":[{"ty":5,"nm":"Slider Control","mn":"ADBE Slider Control","ef":[{"ty":0,"nm":"Slider",)" +
           R"("mn":"ADBE Slider Control-0001","v":{"a":0,"k":42}}]},)" +
           R"({"ty":5,"nm":"Layer Control","mn":"ADBE Layer Control","ef":[{"ty":10,"nm":"Layer",)" +
           R"("mn":"ADBE Layer Control-0001","v":{"a":0,"k":2}}]}]},)" +
           R"({"ty":4,"nm":"B","ind":2,"ip":0,"op":60,"st":0,"ks":{)" + R"("r":{"a":0,"k":5)" + on(Target::Rotation) +
           "}," + R"("o":{"a":1,"k":[{"t":0,"s":[0],)" + linear + R"(},{"t":30,"s":[100]}])" + on(Target::Opacity) +
           "}," + R"("s":{"a":0,"k":[50,60])" + on(Target::Scale) + "}," + R"("p":{"a":0,"k":[7,8])" +
           on(Target::Position) + "}}," + R"("shapes":[{"ty":"gr","nm":"G","it":[)" +
           R"({"ty":"el","nm":"E","p":{"a":0,"k":[0,0]},"s":{"a":0,"k":[20,30]}},)" +
           R"({"ty":"sh","nm":"P","ks":{"a":0,"k":{"c":true,"v":[[0,0],[10,0],[10,10]],)" +
           R"("i":[[0,0],[0,0],[0,0]],"o":[[0,0],[0,0],[0,0]]})" + on(Target::Path) + "}}," +
           R"({"ty":"fl","nm":"F","c":{"a":0,"k":[0.5,0.5,0.5,1])" + on(Target::FillColor) +
           R"(},"o":{"a":0,"k":100}},)" +
           R"({"ty":"tr","p":{"a":0,"k":[0,0]},"a":{"a":0,"k":[0,0]},"s":{"a":0,"k":[100,100]},)" +
           R"("r":{"a":0,"k":0},"o":{"a":0,"k":100}}]}]}]})";
}

const TransformData& transformOf(const RefPtr<CompositionModel>& comp, uint32_t layer)
{
    return *layerAt(comp, layer)->transform->data;
}

const GroupModel& groupOf(const RefPtr<CompositionModel>& comp)
{
    return *static_cast<const GroupModel*>(layerAt(comp, 1)->content[0]);
}

struct ScalarCase {
    const char* script;
    int32_t frame;
    double expected;
};

class ScalarScript : public ::testing::TestWithParam<ScalarCase> {};

TEST_P(ScalarScript, GivesTheExpectedRotation)
{
    const ScalarCase& c = GetParam();
    RefPtr<CompositionModel> comp = parseText(documentWith(Target::Rotation, c.script));
    ASSERT_TRUE(comp);
    ASSERT_NE(comp->expressions, nullptr);
    EXPECT_NEAR(transformOf(comp, 1).rotation.value(c.frame), c.expected, 1e-3) << c.script;
    EXPECT_EQ(expressionReport(comp->expressions.get()).runFailures, 0u)
        << expressionReport(comp->expressions.get()).firstError;
}

INSTANTIATE_TEST_SUITE_P(
    Api, ScalarScript,
    ::testing::Values(
        // Results: $bm_rt, or the last expression's value.
        ScalarCase{"var $bm_rt;\n$bm_rt = mul(time, 30);", 15, 15.0}, ScalarCase{"value + 1", 0, 6.0},
        ScalarCase{"var $bm_rt;\n$bm_rt = $bm_mul(time, 30);", 45, 45.0},
        // Arithmetic helpers.
        ScalarCase{"$bm_sum(1, 2)", 0, 3.0}, ScalarCase{"sum([1, 2], [3, 4])[1]", 0, 6.0},
        ScalarCase{"$bm_sub(10, 4)", 0, 6.0}, ScalarCase{"$bm_div(9, 3)", 0, 3.0},
        ScalarCase{"$bm_mul(2, [1, 2])[1]", 0, 4.0}, ScalarCase{"mod(7, 3)", 0, 1.0},
        ScalarCase{"$bm_neg(value)", 0, -5.0},
        // Vector helpers.
        ScalarCase{"clamp(250, 0, 100)", 0, 100.0}, ScalarCase{"clamp([-5, 50], 0, 10)[0]", 0, 0.0},
        ScalarCase{"length([3, 4])", 0, 5.0}, ScalarCase{"length([1, 1], [4, 5])", 0, 5.0},
        ScalarCase{"dot([1, 2], [3, 4])", 0, 11.0}, ScalarCase{"cross([1, 0, 0], [0, 1, 0])[2]", 0, 1.0},
        ScalarCase{"normalize([0, 5])[1]", 0, 1.0}, ScalarCase{"add([1, 2], [3, 4])[0]", 0, 4.0},
        // Interpolation.
        ScalarCase{"linear(time, 0, 1, 0, 10)", 15, 5.0}, ScalarCase{"linear(time, 0, 1, 0, 10)", 60, 10.0},
        ScalarCase{"linear(0.25, 0, 8)", 0, 2.0}, ScalarCase{"ease(0.5, 0, 10)", 0, 5.0},
        ScalarCase{"ease(time, 0, 1, 0, 10)", 0, 0.0}, ScalarCase{"easeIn(1, 0, 10)", 0, 10.0},
        ScalarCase{"easeOut(0, 3, 10)", 0, 3.0},
        // Time and conversions.
        ScalarCase{"radiansToDegrees(Math.PI)", 0, 180.0}, ScalarCase{"degreesToRadians(90)", 0, M_PI / 2},
        ScalarCase{"framesToTime(15)", 0, 0.5}, ScalarCase{"timeToFrames(2)", 0, 60.0},
        ScalarCase{"posterizeTime(10); time", 16, 0.5},
        // The layer and its composition.
        ScalarCase{"index", 0, 2.0}, ScalarCase{"outPoint", 0, 2.0}, ScalarCase{"inPoint", 0, 0.0},
        ScalarCase{"thisLayer.name == 'B' ? 1 : 0", 0, 1.0},
        ScalarCase{"thisComp.layer(1).name == 'A' ? 7 : 0", 0, 7.0}, ScalarCase{"thisComp.numLayers", 0, 2.0},
        ScalarCase{"comp('Main').layer('A').transform.rotation", 0, 10.0},
        ScalarCase{"thisComp.layer('A').transform.position[1]", 15, 30.0},
        ScalarCase{"thisComp.layer('A').position[0]", 30, 30.0},
        ScalarCase{"thisComp.layer('A').transform.position.valueAtTime(0.5)[0]", 0, 15.0},
        ScalarCase{"thisLayer.transform.opacity", 15, 50.0},
        // Expression controls.
        ScalarCase{"thisComp.layer('A').effect('Slider Control')('Slider')", 0, 42.0},
        ScalarCase{"thisComp.layer('A').effect('Slider Control')('ADBE Slider Control-0001') + 1", 0, 43.0},
        ScalarCase{"thisComp.layer('A')(4)(1)(1)", 0, 42.0},
        // A layer control gives the layer it names.
        ScalarCase{"thisComp.layer('A').effect('Layer Control')('Layer').name == 'B' ? 1 : 0", 0, 1.0},
        ScalarCase{"thisComp.layer('A').effect('Layer Control')('Layer').transform.position[1]", 0, 8.0},
        // Content.
        ScalarCase{"content('G').content('E').size[1]", 0, 30.0},
        ScalarCase{"thisLayer('ADBE Root Vectors Group')('G')(2)('E')('ADBE Vector Ellipse Size')[0]", 0, 20.0},
        ScalarCase{"content('G').content('F').color[0]", 0, 0.5}, ScalarCase{"content('E').size[0]", 0, 20.0},
        ScalarCase{"thisLayer.content('G').transform.scale[0]", 0, 100.0},
        // Properties by their position in their group, and the groups above
        // them: E is the first item of G, F the third; an ellipse's size is
        // its second property, a fill's colour its fourth, a shape
        // transform's scale its third, a layer transform's rotation its tenth.
        ScalarCase{"content('G').content('E')(2)[1]", 0, 30.0}, ScalarCase{"content('G').content('F')(4)[0]", 0, 0.5},
        ScalarCase{"content('G').transform(3)[1]", 0, 100.0},
        ScalarCase{"content('G').content('E').size.propertyIndex", 0, 2.0},
        ScalarCase{"content('G').content('F').propertyIndex", 0, 3.0},
        ScalarCase{"content('G').content('E').size.propertyGroup(3).name == 'G' ? 1 : 0", 0, 1.0},
        ScalarCase{"thisProperty.propertyIndex", 0, 10.0},
        ScalarCase{"thisProperty.propertyGroup(1)('Position')[0]", 0, 7.0},
        ScalarCase{"thisProperty.propertyGroup(1)(2)[1]", 0, 8.0},
        // toComp: A's position at frame 15 is (15, 30), rotation 10 turns the
        // point (10, 0) to (10 cos 10, 10 sin 10).
        ScalarCase{"thisComp.layer('A').toComp([10, 0])[0]", 15, 15 + 10 * 0.984807753},
        ScalarCase{"thisComp.layer('A').fromComp(thisComp.layer('A').toComp([3, 4]))[1]", 15, 4.0},
        ScalarCase{"fromCompToSurface(toComp([3, 4]))[1]", 15, 4.0},
        ScalarCase{"thisComp.layer('A').toCompVec([10, 0])[0]", 15, 10 * 0.984807753},
        // A's position moves 30 units a second along x: read between frames.
        ScalarCase{"thisComp.layer('A').transform.position.velocityAtTime(0.5)[0]", 0, 30.0},
        ScalarCase{"thisComp.layer('A').transform.position.valueAtTime(0.51)[0]", 0, 15.3},
        // Randomness is repeatable within a frame.
        ScalarCase{"seedRandom(3, true); var a = random(); seedRandom(3, true); random() == a ? 1 : 0", 7, 1.0},
        ScalarCase{"var r = random(10, 20); r >= 10 && r < 20 ? 1 : 0", 3, 1.0},
        ScalarCase{"var g = gaussRandom(); g >= 0 && g <= 1 ? 1 : 0", 3, 1.0},
        ScalarCase{"var w = wiggle(2, 0); w", 9, 5.0},
        ScalarCase{"var w = wiggle(5, 3); Math.abs(w - value) <= 3 ? 1 : 0", 9, 1.0},
        // A script's own names for API words hold within its evaluation.
        ScalarCase{"var position = 3; position * 2", 0, 6.0}));

// Keyframed opacity 0 -> 100 over frames 0..30, linear: the keyframe API.
class KeyframeScript : public ::testing::TestWithParam<ScalarCase> {};

TEST_P(KeyframeScript, GivesTheExpectedOpacity)
{
    const ScalarCase& c = GetParam();
    RefPtr<CompositionModel> comp = parseText(documentWith(Target::Opacity, c.script));
    ASSERT_TRUE(comp);
    EXPECT_NEAR(transformOf(comp, 1).opacity.value(c.frame), c.expected, 1e-2) << c.script;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyframeScript,
    ::testing::Values(ScalarCase{"value", 15, 50.0}, ScalarCase{"valueAtTime(0.5)", 0, 50.0},
                      ScalarCase{"numKeys", 0, 2.0}, ScalarCase{"key(2).value", 0, 100.0},
                      ScalarCase{"key(2).time", 0, 1.0}, ScalarCase{"nearestKey(0.9).index", 0, 2.0},
                      ScalarCase{"velocity", 10, 100.0}, ScalarCase{"speed", 10, 100.0},
                      ScalarCase{"thisProperty.velocityAtTime(0.5)", 0, 100.0},
                      // After the last key (frame 30): cycle from 0, bounce back, add the
                      // change per cycle, or keep the last slope (100 a second).
                      ScalarCase{"loopOut('cycle')", 45, 50.0}, ScalarCase{"loopOut('Cycle')", 75, 50.0},
                      ScalarCase{"loopOut()", 20, 200.0 / 3}, ScalarCase{"loopOut('pingpong')", 40, 200.0 / 3},
                      ScalarCase{"loopOut('offset')", 45, 150.0}, ScalarCase{"loopOut('continue')", 45, 150.0},
                      ScalarCase{"loopOut('cycle', 1)", 45, 50.0},
                      // Before the first key.
                      ScalarCase{"loopIn('cycle')", -15, 50.0}, ScalarCase{"loopIn('offset')", -15, -50.0}));

struct FailCase {
    const char* script;
    const char* why;
};

class FailingScript : public ::testing::TestWithParam<FailCase> {};

// A script that throws, runs away or gives the wrong shape leaves the
// keyframed value and is counted as failed.
TEST_P(FailingScript, LeavesTheKeyframedValue)
{
    const FailCase& c = GetParam();
    RefPtr<CompositionModel> comp = parseText(documentWith(Target::Scale, c.script));
    ASSERT_TRUE(comp);
    const PointF s = transformOf(comp, 1).scale.value(3);
    EXPECT_FLOAT_EQ(s.x, 50.0f) << c.why;
    EXPECT_FLOAT_EQ(s.y, 60.0f) << c.why;
    const ExpressionReport report = expressionReport(comp->expressions.get());
    EXPECT_EQ(report.scripts, 1u);
    EXPECT_EQ(report.compileFailures + report.runFailures, 1u) << c.why;
    EXPECT_NE(report.firstError[0], '\0') << c.why;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FailingScript,
    ::testing::Values(FailCase{"throw new Error('no')", "throws"},
                      FailCase{"undefinedName + 1", "reads an unknown name"},
                      FailCase{"5", "a number where a point is needed"},
                      FailCase{"[1, 'a']", "a string inside the point"}, FailCase{"[NaN, 1]", "not a number"},
                      FailCase{"var $bm_rt = {", "does not compile"}, FailCase{"while (true) {}", "never ends"},
                      FailCase{"function f(n) { return f(n + 1) + 1; } f(0)", "recurses without end"},
                      FailCase{"var s = 'x'; while (true) s = s + s;", "grows a string without end"},
                      FailCase{"var a = []; while (true) a.push([1, 2, 3]);", "grows an array without end"},
                      FailCase{"Date.now()", "reaches for the clock"},
                      FailCase{"Duktape.version", "reaches for the engine"},
                      FailCase{"thisComp.layer('nobody').position", "names no layer"}));

TEST(ExpressionKinds, PointColourAndPositionTakeArrays)
{
    RefPtr<CompositionModel> scale = parseText(documentWith(Target::Scale, "[value[0] * 2, 7]"));
    ASSERT_TRUE(scale);
    EXPECT_EQ(transformOf(scale, 1).scale.value(0), PointF(100, 7));

    RefPtr<CompositionModel> position = parseText(documentWith(Target::Position, "add(value, [1, 2])"));
    ASSERT_TRUE(position);
    EXPECT_EQ(positionAt(transformOf(position, 1).position, 0), PointF(8, 10));

    RefPtr<CompositionModel> color = parseText(documentWith(Target::FillColor, "[1, 0, 0.25, 1]"));
    ASSERT_TRUE(color);
    const auto& fill = *static_cast<const FillModel*>(groupOf(color).items[2]);
    EXPECT_EQ(fill.color.value(0), ColorF(1, 0, 0.25f));
}

TEST(ExpressionStructure, AScriptFindsItsOwnPropertyAndTheGroupsAboveIt)
{
    // Fill F: colour is its fourth property, F the third item of G's
    // contents, and G two levels above F.
    RefPtr<CompositionModel> comp = parseText(documentWith(Target::FillColor,
                                                           "var g = thisProperty.propertyGroup(1);\n"
                                                           "[thisProperty.propertyIndex / 10, g.propertyIndex / 10,\n"
                                                           " g.propertyGroup(2).name == 'G' ? 1 : 0, 1]"));
    ASSERT_TRUE(comp);
    const auto& fill = *static_cast<const FillModel*>(groupOf(comp).items[2]);
    EXPECT_EQ(fill.color.value(0), ColorF(0.4f, 0.3f, 1)) << expressionReport(comp->expressions.get()).firstError;

    // A script on an effect parameter: the parameter is the effect's first,
    // the effect the layer's first.
    std::string doc = documentWith(Target::Rotation, "thisComp.layer('A').effect('Slider Control')('Slider')");
    const std::string from = R"("v":{"a":0,"k":42})";
    doc.replace(doc.find(from), from.size(),
                R"J("v":{"a":0,"k":42,"x":"thisProperty.propertyIndex * 100 + )J"
                R"J(thisProperty.propertyGroup(1).propertyIndex * 10 + )J"
                R"J((thisProperty.propertyGroup(1).name == 'Slider Control' ? 1 : 0)"})J");
    RefPtr<CompositionModel> effect = parseText(doc);
    ASSERT_TRUE(effect);
    EXPECT_EQ(transformOf(effect, 1).rotation.value(0), 111.0f)
        << expressionReport(effect->expressions.get()).firstError;
}

TEST(ExpressionStructure, HiddenShapeLayersDrawNothingButScriptsReadTheirShapes)
{
    // Rigs keep their controls in hidden layers.
    std::string doc = documentWith(Target::Rotation, "thisComp.layer('C').content('R').size[0]");
    const std::string hidden =
        R"(,{"ty":4,"nm":"C","ind":3,"hd":true,"ip":0,"op":60,"st":0,"ks":{},"shapes":[)"
        R"({"ty":"rc","nm":"R","p":{"a":0,"k":[0,0]},"s":{"a":0,"k":[40,40]},"r":{"a":0,"k":0}}]})";
    doc.insert(doc.size() - 2, hidden);
    RefPtr<CompositionModel> comp = parseText(doc);
    ASSERT_TRUE(comp);
    EXPECT_EQ(layerAt(comp, 2)->layerType, LayerType::Null);
    EXPECT_EQ(transformOf(comp, 1).rotation.value(0), 40.0f) << expressionReport(comp->expressions.get()).firstError;
}

TEST(ExpressionKinds, PathScriptsReadAndWriteVertices)
{
    RefPtr<CompositionModel> comp =
        parseText(documentWith(Target::Path,
                               "var p = value.points().map(function (q) { return [q[0] + 1, q[1] * 2]; });\n"
                               "createPath(p, value.inTangents(), value.outTangents(), value.isClosed())"));
    ASSERT_TRUE(comp);
    const auto& path = *static_cast<const PathModel*>(groupOf(comp).items[1]);
    ASSERT_NE(path.shape.expression, nullptr);
    const BezierPathValue* v = evaluatePathExpression(*path.shape.expression, 0);
    ASSERT_NE(v, nullptr) << expressionReport(comp->expressions.get()).firstError;
    // Three vertices, closed: start + 3 segments of three points.
    ASSERT_EQ(v->points.size(), 10u);
    EXPECT_TRUE(v->closed);
    EXPECT_EQ(v->points[0], PointF(1, 0));
    EXPECT_EQ(v->points[3], PointF(11, 0));
    EXPECT_EQ(v->points[6], PointF(11, 20));
    EXPECT_EQ(v->points[9], PointF(1, 0));
}

TEST(ExpressionOrder, AScriptSeesAnotherScriptsValueAtTheSameFrame)
{
    // A's rotation doubles its own value; B reads it.
    std::string doc = documentWith(Target::Rotation, "thisComp.layer('A').transform.rotation + time");
    const std::string from = R"("r":{"a":0,"k":10})";
    doc.replace(doc.find(from), from.size(), R"("r":{"a":0,"k":10,"x":"value * 2"})");
    RefPtr<CompositionModel> comp = parseText(doc);
    ASSERT_TRUE(comp);
    EXPECT_NEAR(transformOf(comp, 1).rotation.value(30), 21.0, 1e-4);
}

TEST(ExpressionOrder, ACycleFallsBackToKeyframedValues)
{
    // A reads B and B reads A: the property read inside the cycle gives its
    // keyframed value, so reading B first yields B = (A = 5 + 1) + 1.
    std::string doc = documentWith(Target::Rotation, "thisComp.layer('A').transform.rotation + 1");
    const std::string from = R"("r":{"a":0,"k":10})";
    doc.replace(doc.find(from), from.size(),
                R"J("r":{"a":0,"k":10,"x":"thisComp.layer('B').transform.rotation + 1"})J");
    RefPtr<CompositionModel> comp = parseText(doc);
    ASSERT_TRUE(comp);
    EXPECT_NEAR(transformOf(comp, 1).rotation.value(0), 7.0, 1e-4);
    EXPECT_NEAR(transformOf(comp, 0).rotation.value(0), 6.0, 1e-4);
}

TEST(ExpressionCaching, TimeIndependentScriptsRunOnce)
{
    // The script counts its own runs in a global it keeps.
    RefPtr<CompositionModel> comp =
        parseText(documentWith(Target::Rotation, "if (typeof runs === 'undefined') runs = 0; runs = runs + 1; runs"));
    ASSERT_TRUE(comp);
    const AnimatedFloat& rotation = transformOf(comp, 1).rotation;
    EXPECT_EQ(rotation.value(0), 1.0f);
    EXPECT_EQ(rotation.value(5), 1.0f);
    EXPECT_EQ(rotation.value(9), 1.0f);

    RefPtr<CompositionModel> timed = parseText(
        documentWith(Target::Rotation, "if (typeof runs === 'undefined') runs = 0; runs = runs + 1; runs + time * 0"));
    ASSERT_TRUE(timed);
    const AnimatedFloat& r = transformOf(timed, 1).rotation;
    EXPECT_EQ(r.value(0), 1.0f);
    EXPECT_EQ(r.value(0), 1.0f);
    EXPECT_EQ(r.value(5), 2.0f);
}

// A script counting its runs in a global, reading the keys of layer A's
// rotation, whose own script gives a constant: keys that move make the
// reading script run again at every new frame, as reading their values does,
// however often the keys have been read before.
struct KeyReadCase {
    const char* aRotation;
    const char* reads;
    float runs[3];
};

class ScriptReadingKeys : public ::testing::TestWithParam<KeyReadCase> {};

TEST_P(ScriptReadingKeys, RunsAgainOnlyWhenTheKeysMove)
{
    const KeyReadCase& c = GetParam();
    const std::string script = std::string("if (typeof runs === 'undefined') runs = 0; runs = runs + 1; ") +
                               "var r = thisComp.layer('A').transform.rotation; " + c.reads + " * 0 + runs";
    RefPtr<CompositionModel> comp = parseText(documentWith(Target::Rotation, script, c.aRotation));
    ASSERT_TRUE(comp);
    const AnimatedFloat& rotation = transformOf(comp, 1).rotation;
    const int32_t frames[] = {0, 5, 9};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rotation.value(frames[i]), c.runs[i]) << c.reads << " at " << frames[i];
    EXPECT_EQ(expressionReport(comp->expressions.get()).runFailures, 0u)
        << expressionReport(comp->expressions.get()).firstError;
}

const char kMovingRotation[] =
    R"([{"t":0,"s":[0],"i":{"x":[1],"y":[1]},"o":{"x":[0],"y":[0]}},{"t":30,"s":[90]}],"x":"1")";
const char kStillRotation[] = R"(10,"x":"1")";

INSTANTIATE_TEST_SUITE_P(Caching, ScriptReadingKeys,
                         ::testing::Values(KeyReadCase{kMovingRotation, "r.numKeys", {1, 2, 3}},
                                           KeyReadCase{kMovingRotation, "r.key(1).time", {1, 2, 3}},
                                           KeyReadCase{kMovingRotation, "r.nearestKey(0).index", {1, 2, 3}},
                                           KeyReadCase{kStillRotation, "r.numKeys", {1, 1, 1}}));

TEST(ExpressionCaching, OnlyAScriptThatGaveOneValueEverLeavesItsPropertyUnchanged)
{
    struct Case {
        const char* script;
        bool changes;
    };
    const Case cases[] = {{"value + 1", false}, {"time", true}, {"throw new Error('no')", true}};
    for (const Case& c : cases) {
        RefPtr<CompositionModel> comp = parseText(documentWith(Target::Rotation, c.script));
        ASSERT_TRUE(comp);
        const AnimatedFloat& rotation = transformOf(comp, 1).rotation;
        // Nothing is known before the script has run.
        EXPECT_TRUE(rotation.changed(0, 5)) << c.script;
        rotation.value(0);
        EXPECT_EQ(rotation.changed(0, 5), c.changes) << c.script;
        EXPECT_FALSE(rotation.changed(5, 5)) << c.script;
    }

    // B reads A and A reads B: reading B first gives A B's keyframes inside
    // the cycle, so B has given two values and A only one.
    std::string doc = documentWith(Target::Rotation, "thisComp.layer('A').transform.rotation + 1");
    const std::string from = R"("r":{"a":0,"k":10})";
    doc.replace(doc.find(from), from.size(),
                R"J("r":{"a":0,"k":10,"x":"thisComp.layer('B').transform.rotation + 1"})J");
    RefPtr<CompositionModel> cycle = parseText(doc);
    ASSERT_TRUE(cycle);
    EXPECT_NEAR(transformOf(cycle, 1).rotation.value(0), 7.0, 1e-4);
    EXPECT_TRUE(transformOf(cycle, 1).rotation.changed(0, 5));
    EXPECT_FALSE(transformOf(cycle, 0).rotation.changed(0, 5));
}

TEST(ExpressionBudget, ARunawayScriptIsStoppedAndOthersStillRun)
{
    std::string doc = documentWith(Target::Rotation, "value + 1");
    const std::string from = R"("s":{"a":0,"k":[50,60])";
    doc.replace(doc.find(from), from.size(), from + R"(,"x":"while (true) {}")");
    RefPtr<CompositionModel> comp = parseText(doc);
    ASSERT_TRUE(comp);
    beginExpressionFrame(comp->expressions.get());
    EXPECT_EQ(transformOf(comp, 1).scale.value(1), PointF(50, 60));
    EXPECT_EQ(transformOf(comp, 1).rotation.value(1), 6.0f);
    EXPECT_EQ(expressionReport(comp->expressions.get()).runFailures, 1u);
}

TEST(ExpressionBudget, AFrameRunsHundredsOfScripts)
{
    // Every layer's rotation adds one to its own: each is its own
    // evaluation, all in one frame.
    constexpr int kLayers = 400;
    std::string layers;
    for (int i = 0; i < kLayers; ++i) {
        if (i) layers += ",";
        layers += R"({"ty":3,"ind":)" + std::to_string(i + 1) + R"(,"ip":0,"op":60,"st":0,"ks":{"r":{"a":0,"k":)" +
                  std::to_string(i) + R"(,"x":"value + 1 + time * 0"}}})";
    }
    RefPtr<CompositionModel> comp =
        parseText(R"({"v":"5.7.1","fr":30,"ip":0,"op":60,"w":100,"h":100,"layers":[)" + layers + "]}");
    ASSERT_TRUE(comp);
    beginExpressionFrame(comp->expressions.get());
    for (int i = 0; i < kLayers; ++i)
        ASSERT_EQ(transformOf(comp, static_cast<uint32_t>(i)).rotation.value(3), float(i + 1)) << "layer " << i;
    EXPECT_EQ(expressionReport(comp->expressions.get()).runFailures, 0u);
}

// Null layers "L1".."Ln" (ind 1..n, rotation 10 * ind), each rotation
// carrying the given script.
RefPtr<CompositionModel> layersWithScripts(const std::vector<std::string>& scripts)
{
    std::string layers;
    for (size_t i = 0; i < scripts.size(); ++i) {
        const std::string ind = std::to_string(i + 1);
        if (i) layers += ",";
        layers += R"({"ty":3,"nm":"L)" + ind + R"(","ind":)" + ind + R"(,"ip":0,"op":60,"st":0,"ks":{"r":{"a":0,"k":)" +
                  std::to_string(10 * (i + 1)) + R"(,"x":)" + quoted(scripts[i]) + "}}}";
    }
    return parseText(R"({"v":"5.7.1","fr":30,"ip":0,"op":60,"w":100,"h":100,"layers":[)" + layers + "]}");
}

TEST(ExpressionSharing, PropertiesCarryingOneTextKeepTheirOwnBindings)
{
    // One text on three layers: each evaluation sees its own layer, property
    // value and random sequence.
    const std::string text = "thisLayer.index * 1000 + value + thisLayer.name.length + time * 0 + random() * 0";
    RefPtr<CompositionModel> comp = layersWithScripts({text, text, text});
    ASSERT_TRUE(comp);
    for (int32_t frame : {0, 7}) {
        beginExpressionFrame(comp->expressions.get());
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(transformOf(comp, i).rotation.value(frame), float(1000 * (i + 1) + 10 * (i + 1) + 2))
                << "layer " << i << " at " << frame;
    }
    const std::string seeded = "seedRandom(index, true); random(100)";
    RefPtr<CompositionModel> random = layersWithScripts({seeded, seeded});
    ASSERT_TRUE(random);
    EXPECT_NE(transformOf(random, 0).rotation.value(0), transformOf(random, 1).rotation.value(0));
    EXPECT_EQ(expressionReport(comp->expressions.get()).runFailures, 0u);
}

TEST(ExpressionSharing, ATextThatDoesNotCompileFailsEveryPropertyCarryingIt)
{
    RefPtr<CompositionModel> comp = layersWithScripts({"1 +", "value + 1", "1 +"});
    ASSERT_TRUE(comp);
    const ExpressionReport report = expressionReport(comp->expressions.get());
    EXPECT_EQ(report.scripts, 3u);
    EXPECT_EQ(report.compileFailures, 2u);
    EXPECT_NE(report.firstError[0], '\0');
    EXPECT_EQ(transformOf(comp, 0).rotation.value(0), 10.0f);
    EXPECT_EQ(transformOf(comp, 1).rotation.value(0), 21.0f);
    EXPECT_EQ(transformOf(comp, 2).rotation.value(0), 30.0f);
}

TEST(ExpressionParsing, DocumentsWithoutScriptsHaveNoEngine)
{
    RefPtr<CompositionModel> comp = parseText(documentWith(Target::Rotation, "1"));
    ASSERT_TRUE(comp);
    EXPECT_NE(comp->expressions, nullptr);
    std::string plain = documentWith(Target::Rotation, "1");
    plain.replace(plain.find(",\"x\":\"1\""), 8, "");
    RefPtr<CompositionModel> none = parseText(plain);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->expressions, nullptr);
    // Without a script a static rotation stays static.
    EXPECT_TRUE(transformOf(none, 1).rotation.isStatic);
}

TEST(ExpressionParsing, TooLongScriptsAreRefusedAndCounted)
{
    RefPtr<CompositionModel> comp =
        parseText(documentWith(Target::Rotation, "1 + " + std::string(DocumentParser::kMaxScriptLength, ' ')));
    ASSERT_TRUE(comp);
    const ExpressionReport report = expressionReport(comp->expressions.get());
    EXPECT_EQ(report.scripts, 1u);
    EXPECT_EQ(report.compileFailures, 1u);
    EXPECT_EQ(transformOf(comp, 1).rotation.value(0), 5.0f);
}

} // namespace
} // namespace brix
