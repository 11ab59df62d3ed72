// Builds hostile documents of our own making (numbers at the edges, deep
// nesting, fan-out, huge counts, bombs, truncated archives) and loads and
// renders each at 512x512 in a child process, reporting load time, worst
// frame time and peak memory. Fails when a document crashes the module, a
// frame takes longer than the time bound, or memory goes over the bound.
//
//   hostile_runner [--memory-mb N] [--frame-seconds S] [--write DIR] [NAME...]
//
// --memory-mb 0 turns the memory bound off (sanitizer builds inflate memory).
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "brix.h"
#include "module/module.h"
#include "parser/json_reader.h"

namespace {

using std::string;

// --- Document building -------------------------------------------------------

string num(double v)
{
    // %.17g keeps enough significant digits to round-trip any double, so 1e308 and 0.00001 reach
    // the document exactly.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// A non-empty header replaces the default entirely, so it must carry every top-level field itself;
// assets and layers are raw JSON arrays spliced in as given.
string doc(const string& layers, const string& assets = "[]", const string& header = "")
{
    string h = header.empty() ? R"("v":"5.7.0","fr":30,"ip":0,"op":60,"w":512,"h":512)" : header;
    return "{" + h + R"(,"assets":)" + assets + R"(,"layers":)" + layers + "}";
}

// Shared by shape, precomposition, solid and image layers: full opacity, no rotation, 100% scale,
// placed at the centre of the 512x512 frame.
const char* kTransform =
    R"("ks":{"o":{"a":0,"k":100},"r":{"a":0,"k":0},"p":{"a":0,"k":[256,256,0]},"a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]}})";

// extra is spliced just before the shapes and must begin with a comma, as the effect and style
// builders' fragments do.
string shapeLayer(const string& shapes, int ind = 1, const string& extra = "")
{
    return R"({"ddd":0,"ind":)" + std::to_string(ind) + R"(,"ty":4,"nm":"s",)" + kTransform +
           R"(,"ao":0,"ip":0,"op":60,"st":0,"sr":1)" + extra + R"(,"shapes":[)" + shapes + "]}";
}

string rect(double size)
{
    return R"({"ty":"rc","d":1,"s":{"a":0,"k":[)" + num(size) + "," + num(size) +
           R"(]},"p":{"a":0,"k":[0,0]},"r":{"a":0,"k":0}})";
}
string ellipse(double size)
{
    return R"({"ty":"el","d":1,"s":{"a":0,"k":[)" + num(size) + "," + num(size) + R"(]},"p":{"a":0,"k":[0,0]}})";
}
string fill() { return R"({"ty":"fl","c":{"a":0,"k":[1,0,0,1]},"o":{"a":0,"k":100},"r":1})"; }
// dashes is a raw JSON array, written as the dash list only when non-empty.
string stroke(double width, double miter = 4, const string& dashes = "")
{
    return R"({"ty":"st","c":{"a":0,"k":[0,0,1,1]},"o":{"a":0,"k":100},"w":{"a":0,"k":)" + num(width) +
           R"(},"lc":2,"lj":1,"ml":)" + num(miter) + (dashes.empty() ? "" : R"(,"d":)" + dashes) + "}";
}
string groupTransform()
{
    return R"({"ty":"tr","p":{"a":0,"k":[0,0]},"a":{"a":0,"k":[0,0]},"s":{"a":0,"k":[100,100]},"r":{"a":0,"k":0},"o":{"a":0,"k":100}})";
}
// The group transform always closes the item list, and the comma before it is written
// unconditionally, so items must not be empty.
string group(const string& items) { return R"({"ty":"gr","it":[)" + items + "," + groupTransform() + "]}"; }
// Each copy is shifted by one unit along x and turned by one unit relative to the previous one,
// with copies as the only large value.
string repeater(double copies)
{
    return R"({"ty":"rp","c":{"a":0,"k":)" + num(copies) +
           R"(},"o":{"a":0,"k":0},"m":1,"tr":{"ty":"tr","p":{"a":0,"k":[1,0]},"a":{"a":0,"k":[0,0]},"s":{"a":0,"k":[100,100]},"r":{"a":0,"k":1},"so":{"a":0,"k":100},"eo":{"a":0,"k":100}}})";
}

// Comma-joined copies of item: n = 3 gives "x,x,x", and n of zero or less gives an empty string.
string repeatJoin(const string& item, int n)
{
    string out;
    out.reserve((item.size() + 1) * size_t(n));
    for (int i = 0; i < n; ++i) {
        if (i) out += ',';
        out += item;
    }
    return out;
}

string edgeNumbers()
{
    // Every number a document can carry at its extremes.
    const string big = num(1e308), neg = num(-1e308);
    string t = R"("ks":{"o":{"a":0,"k":)" + big + R"(},"r":{"a":0,"k":)" + neg + R"(},"p":{"a":0,"k":[)" + big + "," +
               neg + R"(,0]},"a":{"a":0,"k":[)" + big + R"(,0,0]},"s":{"a":0,"k":[)" + big + "," + big + R"(,100]}})";
    // In-point, out-point and start time at opposite extremes, with zero time stretch and a square
    // and stroke of side and width 1e308.
    string layer = R"({"ddd":0,"ind":1,"ty":4,)" + t + R"(,"ip":)" + neg + R"(,"op":)" + big + R"(,"st":)" + big +
                   R"(,"sr":0,"shapes":[)" + rect(1e308) + "," + stroke(1e308, 1e308) + "," + fill() + "]}";
    string solid = R"({"ddd":0,"ind":2,"ty":1,"sc":"#ff0000","sw":)" + big + R"(,"sh":)" + big + "," + kTransform +
                   R"(,"ip":0,"op":60,"st":0,"sr":0})";
    // The header itself carries zero frame rate, zero width and height and an in-to-out span of
    // about 2e308.
    return doc("[" + layer + "," + solid + "]", "[]",
               R"("v":"5.7.0","fr":0,"ip":)" + neg + R"(,"op":)" + big + R"(,"w":0,"h":0)");
}

string keyframedEdges()
{
    // The first keyframe swings between 1e308 and -1e308 with an easing handle far out of range,
    // and the second sits at time 1e308.
    string kf = R"({"t":0,"s":[)" + num(1e308) + R"(],"e":[)" + num(-1e308) +
                R"(],"i":{"x":[1e308],"y":[-1e308]},"o":{"x":[0],"y":[0]}},{"t":1e308,"s":[0]})";
    // The colour channels lie far outside the usual 0 to 1 range.
    string shapes =
        rect(100) + R"(,{"ty":"fl","c":{"a":0,"k":[1e308,-1e308,1e308,1]},"o":{"a":1,"k":[)" + kf + R"(]},"r":1})";
    return doc("[" + shapeLayer(shapes) + "]");
}

string deepGroups(int depth)
{
    string inner = rect(50) + "," + fill();
    // Each pass wraps the previous content in one more group, so depth 5000 puts the square and
    // fill 5000 groups deep.
    for (int i = 0; i < depth; ++i) inner = group(inner);
    return doc("[" + shapeLayer(inner) + "]");
}

string nestedRepeaters(int depth, double copies)
{
    string inner = rect(10) + "," + fill();
    // Every level groups the previous content with its own repeater, so copies multiply: 10 copies
    // over 200 levels nominally make 10^200 squares.
    for (int i = 0; i < depth; ++i) inner = group(inner + "," + repeater(copies));
    return doc("[" + shapeLayer(inner) + "]");
}

// A 512x512 precomposition layer showing asset ref for the whole animation.
string precompLayer(const string& ref, int ind)
{
    return R"({"ddd":0,"ind":)" + std::to_string(ind) + R"(,"ty":0,"refId":")" + ref + R"(",)" + kTransform +
           R"(,"w":512,"h":512,"ip":0,"op":60,"st":0,"sr":1})";
}

// Asset k holds `fanOut` layers referencing asset k+1; the last one draws.
string precompFanOut(int depth, int fanOut)
{
    string assets = "[";
    for (int k = 0; k < depth; ++k) {
        string layers;
        // With depth 12 and fan-out 10, eleven levels fan out tenfold, so the leaf asset is
        // reached through 10^11 layer paths.
        if (k + 1 < depth) {
            for (int j = 0; j < fanOut; ++j)
                layers += (j ? "," : "") + precompLayer("a" + std::to_string(k + 1), j + 1);
        } else {
            layers = shapeLayer(rect(20) + "," + fill());
        }
        // Asset ids run "a0" to "a" followed by depth - 1, matching the references built above.
        assets += (k ? "," : "") + (R"({"id":"a)" + std::to_string(k) + R"(","layers":[)" + layers + "]}");
    }
    assets += "]";
    return doc("[" + precompLayer("a0", 1) + "]", assets);
}

// A precomposition layer of its own size (so that it clips its children)
// placed at (x, y).
string sizedPrecompLayer(const string& ref, int ind, int x, int y, int size)
{
    return R"({"ddd":0,"ind":)" + std::to_string(ind) + R"(,"ty":0,"refId":")" + ref +
           R"(","ks":{"o":{"a":0,"k":100},"r":{"a":0,"k":0},"p":{"a":0,"k":[)" + std::to_string(x) + "," +
           std::to_string(y) + R"(,0]},"a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]}},"w":)" +
           std::to_string(size) + R"(,"h":)" + std::to_string(size) + R"(,"ip":0,"op":60,"st":0,"sr":1})";
}

// Asset k holds `fanOut` clipping precomposition layers of asset k+1, spread
// over the frame; the last asset draws `leaf`. Every precomposition item
// clips its children to its own rectangle.
string clippedFanOut(int depth, int fanOut, const string& leaf)
{
    string assets = "[";
    for (int k = 0; k < depth; ++k) {
        string layers;
        if (k + 1 < depth) {
            for (int j = 0; j < fanOut; ++j)
                layers += (j ? "," : "") +
                          sizedPrecompLayer("a" + std::to_string(k + 1), j + 1, (j * 7) % 60, (j * 11) % 60, 400);
        } else {
            layers = leaf;
        }
        assets += (k ? "," : "") + (R"({"id":"a)" + std::to_string(k) + R"(","layers":[)" + layers + "]}");
    }
    assets += "]";
    return doc("[" + sizedPrecompLayer("a0", 1, 0, 0, 512) + "]", assets);
}

// A 20 x 20 rectangle matted by another one above it.
string smallMattePair()
{
    // The source sits at (10, 10) and the matted square at (15, 15), so the two 20x20 squares
    // overlap only in part.
    const string source =
        R"({"ddd":0,"ind":1,"ty":4,"nm":"m","ks":{"o":{"a":0,"k":100},"r":{"a":0,"k":0},"p":{"a":0,"k":[10,10,0]},"a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]}},"ao":0,"ip":0,"op":60,"st":0,"sr":1,"td":1,"shapes":[)" +
        rect(20) + "," + fill() + "]}";
    const string matted =
        R"({"ddd":0,"ind":2,"ty":4,"nm":"l","ks":{"o":{"a":0,"k":100},"r":{"a":0,"k":0},"p":{"a":0,"k":[15,15,0]},"a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]}},"ao":0,"ip":0,"op":60,"st":0,"sr":1,"tt":1,"shapes":[)" +
        rect(20) + "," + fill() + "]}";
    return source + "," + matted;
}

string precompCycle()
{
    // Asset a holds a layer of b and b holds a layer of a, so expanding the root's reference never
    // reaches a leaf.
    string assets =
        R"([{"id":"a","layers":[)" + precompLayer("b", 1) + R"(]},{"id":"b","layers":[)" + precompLayer("a", 1) + "]}]";
    return doc("[" + precompLayer("a", 1) + "]", assets);
}

string manyLayers(int count)
{
    string layers = "[";
    for (int i = 0; i < count; ++i) {
        layers += (i ? "," : "");
        // Each layer's parent is the next index, forming a parent chain 100000 long whose last
        // link names a layer that does not exist; the transform is left empty.
        layers += R"({"ty":1,"ind":)" + std::to_string(i + 1) + R"(,"parent":)" + std::to_string(i + 2) +
                  R"(,"sc":"#00ff00","sw":10,"sh":10,"ks":{},"ip":0,"op":60,"st":0})";
    }
    return doc(layers + "]");
}

// One square and fill under a repeater of a billion copies.
string hugeRepeater() { return doc("[" + shapeLayer(rect(10) + "," + fill() + "," + repeater(1e9)) + "]"); }

string outlinesThenPaints(int outlines, int paints)
{
    // All outlines come before all paints, so each paint can apply to every outline: 7500 by 7500
    // is 56.25 million pairs.
    string shapes = repeatJoin(ellipse(100), outlines) + "," + repeatJoin(fill(), paints);
    return doc("[" + shapeLayer(shapes) + "]");
}

// One heavy layer (as outlinesThenPaints) in a precomposition used by
// `uses` layers, each showing at its own frame, those built first at the
// frames rendered: content charged per moment must still be bounded over the
// whole tree.
string heavyContentTakingTurns(int uses)
{
    const string heavy = shapeLayer(repeatJoin(ellipse(100), 7500) + "," + repeatJoin(fill(), 7500));
    // For a 60-frame animation these are exactly the frames loadAndRender picks: 0, 59 / 4 = 14,
    // 29, 30 and 59.
    const int rendered[] = {59, 30, 29, 14, 0};
    std::vector<int> frames;
    // Adds other frames from 1 to 58 until, with the five rendered frames, there are uses layers;
    // 60 uses takes all 55 of them.
    for (int f = 1; f < 59 && int(frames.size()) + 5 < uses; ++f)
        if (f != 14 && f != 29 && f != 30) frames.push_back(f);
    frames.insert(frames.end(), std::begin(rendered), std::end(rendered));
    string layers;
    for (size_t j = 0; j < frames.size(); ++j) {
        string layer = precompLayer("h", int(j) + 1);
        const string span = R"("ip":0,"op":60)";
        // Relies on precompLayer writing exactly this span; the in and out points both become the
        // chosen frame.
        layer.replace(layer.find(span), span.size(),
                      R"("ip":)" + std::to_string(frames[j]) + R"(,"op":)" + std::to_string(frames[j]));
        layers += (j ? "," : "") + layer;
    }
    return doc("[" + layers + "]", R"([{"id":"h","layers":[)" + heavy + "]}]");
}

string tinyDashesOnHugePath()
{
    // Dashes and gaps of 1e-5 along a square of side 1e8: a perimeter of 4e8 would hold 2e13 dash
    // pairs.
    string dashes =
        R"([{"n":"d","nm":"d","v":{"a":0,"k":0.00001}},{"n":"g","nm":"g","v":{"a":0,"k":0.00001}},{"n":"o","nm":"o","v":{"a":0,"k":0}}])";
    return doc("[" + shapeLayer(rect(1e8) + "," + stroke(2, 4, dashes)) + "]");
}

string negativeDashes()
{
    // A dash length of -5 with a normal gap of 5 around a 300-unit square.
    string dashes = R"([{"n":"d","nm":"d","v":{"a":0,"k":-5}},{"n":"g","nm":"g","v":{"a":0,"k":5}}])";
    return doc("[" + shapeLayer(rect(300) + "," + stroke(2, 4, dashes)) + "]");
}

string hugeStrokes()
{
    // Stroke widths of 1e7 and 1e9 with matching miter limits, around a square and an ellipse of
    // size 1e6.
    return doc("[" + shapeLayer(rect(300) + "," + stroke(1e7, 1e6) + "," + ellipse(1e6) + "," + stroke(1e9, 1e9)) +
               "]");
}

// One path of `points` vertices, each nearly opposite the last on a circle
// far larger than the view, filled and stroked: every edge crosses the view.
string hugeLineFan(int points)
{
    string v, t;
    for (int i = 0; i < points; ++i) {
        // Each step turns by 0.9993 of a half turn, so consecutive vertices lie almost opposite on
        // a circle of radius 4e5 around the frame; zero tangents keep every edge straight.
        const double angle = i * 3.14159265 * 0.9993;
        v += (i ? "," : "") + ("[" + num(4e5 * std::cos(angle)) + "," + num(4e5 * std::sin(angle)) + "]");
        t += (i ? "," : "") + string("[0,0]");
    }
    const string path =
        R"({"ty":"sh","ks":{"a":0,"k":{"c":true,"v":[)" + v + "],\"i\":[" + t + "],\"o\":[" + t + "]}}}";
    return doc("[" + shapeLayer(path + "," + fill() + "," + stroke(3)) + "]");
}

// `fans` line fans of `points` vertices each, each in its own group, filled
// and stroked: as many crossing edges as one moment's content allows.
string hugeLineFans(int fans, int points)
{
    string groups;
    for (int k = 0; k < fans; ++k) {
        string v, t;
        for (int i = 0; i < points; ++i) {
            // The 0.3 step phase per fan keeps the fans from sharing vertices.
            const double angle = (i + 0.3 * k) * 3.14159265 * 0.9993;
            v += (i ? "," : "") + ("[" + num(4e5 * std::cos(angle)) + "," + num(4e5 * std::sin(angle)) + "]");
            t += (i ? "," : "") + string("[0,0]");
        }
        const string path =
            R"({"ty":"sh","ks":{"a":0,"k":{"c":true,"v":[)" + v + "],\"i\":[" + t + "],\"o\":[" + t + "]}}}";
        groups += (k ? "," : "") + group(path + "," + fill() + "," + stroke(3));
    }
    return doc("[" + shapeLayer(groups) + "]");
}

// Two paths of `points` vertices swinging far outside the view, merged with
// boolean modes: flattening the curved ones would make millions of vertices,
// the straight ones cross each other millions of times.
string mergeHugePaths(int points, bool curved = true)
{
    string shapes;
    for (int k = 0; k < 2; ++k) {
        string v, in, out;
        for (int i = 0; i < points; ++i) {
            // The second path is offset by half a step, and the curved variant's tangents of 3e5
            // push control points far outside the circle as well.
            const double angle = (i + 0.5 * k) * 3.14159265 * 0.9993;
            v += (i ? "," : "") + ("[" + num(4e5 * std::cos(angle)) + "," + num(4e5 * std::sin(angle)) + "]");
            in += (i ? "," : "") + string(curved ? "[3e5,-3e5]" : "[0,0]");
            out += (i ? "," : "") + string(curved ? "[-3e5,3e5]" : "[0,0]");
        }
        // The trailing comma is wanted: the two merge items and the fill follow.
        shapes += R"({"ty":"sh","ks":{"a":0,"k":{"c":true,"v":[)" + v + "],\"i\":[" + in + "],\"o\":[" + out + "]}}},";
    }
    // Two merge items of different modes applied in turn to the same two paths.
    return doc("[" + shapeLayer(shapes + R"({"ty":"mm","mm":2},{"ty":"mm","mm":5},)" + fill()) + "]");
}

// Offsets and mask expansions far beyond any size, growing and shrinking,
// with round corners whose point count grows with the offset.
string hugeOffsets()
{
    string shapes;
    for (double amount : {1e9, -1e9, 1e30}) {
        shapes +=
            group(
                ellipse(100) + "," + rect(50) + R"(,{"ty":"op","a":{"a":0,"k":)" + num(amount) +
                R"(},"lj":2,"ml":{"a":0,"k":1e9}},{"ty":"zz","s":{"a":0,"k":1e9},"r":{"a":0,"k":1e9},"pt":{"a":0,"k":2}},{"ty":"pb","a":{"a":0,"k":1e9}},)" +
                fill() + "," + stroke(2)) +
            ",";
    }
    // Drops the comma left after the last group.
    shapes.pop_back();
    string masks;
    for (double amount : {1e9, -1e9, 1e30})
        masks +=
            string(masks.empty() ? "" : ",") +
            R"({"inv":false,"mode":"a","pt":{"a":0,"k":{"c":true,"v":[[0,0],[100,0],[100,100]],"i":[[0,0],[0,0],[0,0]],"o":[[0,0],[0,0],[0,0]]}},"o":{"a":0,"k":100},"x":{"a":0,"k":)" +
            num(amount) + "}}";
    // A 512x512 solid carrying the three masks, whose expansion amounts are 1e9, -1e9 and 1e30.
    const string masked = R"({"ddd":0,"ind":2,"ty":1,"sc":"#0000ff","sw":512,"sh":512,)" + string(kTransform) +
                          R"(,"ip":0,"op":60,"st":0,"hasMask":true,"masksProperties":[)" + masks + "]}";
    return doc("[" + shapeLayer(shapes) + "," + masked + "]");
}

// Layer effects at sizes no frame can hold: blurs and shadows of 1e6 and
// more, and a long stack of wide blurs on one layer.
string hugeEffects()
{
    auto slider = [](double v) { return R"({"ty":0,"v":{"a":0,"k":)" + num(v) + "}}"; };
    auto blur = [&](double size) { return R"({"ty":29,"ef":[)" + slider(size) + "," + slider(1) + "]}"; };
    auto shadow = [&](double distance, double softness) {
        // Only the distance and softness sliders vary; the colour and the other sliders stay fixed
        // across every shadow.
        return R"({"ty":25,"ef":[{"ty":2,"v":{"a":0,"k":[0,0,0,1]}},)" + slider(255) + "," + slider(135) + "," +
               slider(distance) + "," + slider(softness) + "," + slider(0) + "]}";
    };
    string layers;
    const string effects[] = {blur(1e6),          blur(1e308),      shadow(1e9, 1e6),
                              shadow(-1e308, 10), shadow(200, 1e6), repeatJoin(blur(1e6), 500)};
    int ind = 1;
    for (const string& e : effects)
        layers += (layers.empty() ? "" : ",") + shapeLayer(rect(300) + "," + fill(), ind++, R"(,"ef":[)" + e + "]");
    return doc("[" + layers + "]");
}

// Layer styles at sizes no frame can hold: strokes and shadows of 1e6 and
// more, and a thousand styles on one layer.
string hugeStyles()
{
    auto value = [](double v) { return R"({"a":0,"k":)" + num(v) + "}"; };
    const string black = R"({"a":0,"k":[0,0,0,1]})";
    // This stroke is a local style builder and hides the shape-stroke function of the same name
    // within this function.
    auto stroke = [&](double size) { return R"({"ty":0,"c":)" + black + R"(,"s":)" + value(size) + "}"; };
    auto shadow = [&](double distance, double size) {
        return R"({"ty":1,"c":)" + black + R"(,"o":)" + value(100) + R"(,"a":)" + value(120) + R"(,"s":)" +
               value(size) + R"(,"d":)" + value(distance) + "}";
    };
    const string styles[] = {stroke(1e6),
                             stroke(1e308),
                             shadow(1e9, 1e6),
                             shadow(-1e308, 10),
                             shadow(200, 1e6) + "," + stroke(1e6),
                             repeatJoin(stroke(1e6) + "," + shadow(300, 1e6), 500)};
    string layers;
    int ind = 1;
    for (const string& s : styles)
        layers += (layers.empty() ? "" : ",") + shapeLayer(rect(300) + "," + fill(), ind++, R"(,"sy":[)" + s + "]");
    return doc("[" + layers + "]");
}

string manyMasks(int count)
{
    string mask =
        R"({"inv":false,"mode":"a","pt":{"a":0,"k":{"c":true,"v":[[0,0],[100,0],[100,100]],"i":[[0,0],[0,0],[0,0]],"o":[[0,0],[0,0],[0,0]]}},"o":{"a":0,"k":100}})";
    string maskS =
        R"({"inv":true,"mode":"s","pt":{"a":0,"k":{"c":true,"v":[[10,0],[90,50],[0,100]],"i":[[0,0],[0,0],[0,0]],"o":[[0,0],[0,0],[0,0]]}},"o":{"a":0,"k":50}})";
    string masks;
    // Alternates two masks that differ in mode, inversion, outline and opacity.
    for (int i = 0; i < count; ++i) masks += (i ? "," : "") + ((i % 2) ? maskS : mask);
    string layer = R"({"ddd":0,"ind":1,"ty":1,"sc":"#0000ff","sw":512,"sh":512,)" + string(kTransform) +
                   R"(,"ip":0,"op":60,"st":0,"hasMask":true,"masksProperties":[)" + masks + "]}";
    // The same masked solid appears directly and inside asset x through a precomposition layer, so
    // its 3000 masks are applied at two levels.
    return doc("[" + layer + "," + precompLayer("x", 2) + "]", R"([{"id":"x","layers":[)" + layer + "]}]");
}

string base64(const std::vector<unsigned char>& bytes)
{
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    string out;
    // Each group of three bytes becomes four characters; a final group of one or two bytes is
    // padded with '=', and empty input gives an empty string.
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t v = uint32_t(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= uint32_t(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) v |= bytes[i + 2];
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[v & 63] : '=';
    }
    return out;
}

void putBig32(std::vector<unsigned char>& out, uint32_t v)
{
    // Most significant byte first, as PNG stores chunk lengths and CRCs.
    for (int s = 24; s >= 0; s -= 8) out.push_back((v >> s) & 0xff);
}

// A PNG whose header claims 100000 x 100000 pixels.
string giantPngHeader()
{
    std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The IHDR data: a width and a height of 100000 each, then the five remaining header fields.
    std::vector<unsigned char> chunk = {'I', 'H', 'D', 'R'};
    putBig32(chunk, 100000);
    putBig32(chunk, 100000);
    chunk.insert(chunk.end(), {8, 6, 0, 0, 0});
    // The length of 13 counts only the chunk data (4 + 4 + 5), while the CRC covers the type and
    // data, which is what chunk holds.
    putBig32(png, 13);
    png.insert(png.end(), chunk.begin(), chunk.end());
    putBig32(png, uint32_t(crc32(0, chunk.data(), uInt(chunk.size()))));
    // Fixed bytes closing the image after the header chunk.
    const unsigned char idat[] = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xaf, 0x06, 0x1e,
                                  0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82};
    png.insert(png.end(), std::begin(idat), std::end(idat));
    // The image is inlined as a base64 data URI, with the asset also claiming 100000 x 100000.
    string asset =
        R"([{"id":"img","w":100000,"h":100000,"e":1,"u":"","p":"data:image/png;base64,)" + base64(png) + R"("}])";
    string layer = R"({"ddd":0,"ind":1,"ty":2,"refId":"img",)" + string(kTransform) + R"(,"ip":0,"op":60,"st":0})";
    return doc("[" + layer + "]", asset);
}

string escapedStrings()
{
    string escapes;
    for (int i = 0; i < 20000; ++i) escapes += (i % 3 == 0) ? "\\u00e9" : (i % 3 == 1 ? "\\n" : "\\\"");
    string layer = shapeLayer(rect(100) + "," + fill());
    // Inserted before the layer's closing brace, which leaves the layer with two "nm" keys.
    layer.insert(layer.size() - 1, R"(,"nm":")" + escapes + "\"");
    return doc("[" + layer + "]", "[]",
               R"("v":")" + escapes + R"(","nm":")" + escapes + R"(","fr":30,"ip":0,"op":60,"w":512,"h":512)");
}

string manyKeyframes(int count)
{
    string kfs;
    for (int i = 0; i < count; ++i) {
        kfs += (i ? "," : "");
        // One keyframe per frame, with values cycling modulo 300 and easing heights cycling
        // through seven steps.
        kfs += R"({"t":)" + std::to_string(i) + R"(,"s":[)" + std::to_string(i % 300) +
               R"(,100],"i":{"x":[0.5],"y":[)" + num(0.1 * (i % 7)) + R"(]},"o":{"x":[0.5],"y":[0.5]}})";
    }
    string shapes =
        R"({"ty":"rc","d":1,"s":{"a":1,"k":[)" + kfs + R"(]},"p":{"a":0,"k":[0,0]},"r":{"a":0,"k":0}},)" + fill();
    // The out-point of 100000 keeps every keyframe inside the animation.
    return doc("[" + shapeLayer(shapes) + "]", "[]", R"("v":"5.7.0","fr":30,"ip":0,"op":100000,"w":512,"h":512)");
}

// --- Texts made of numbers ---------------------------------------------------
// Reading costs memory per value, not per byte: texts of tiny values, as long
// as each way of reading them takes, must be read (or refused) within the
// memory bound.

// As many copies of `body` (comma-separated) as fit in `bytes` bytes, built
// by doubling: texts of a hundred megabytes take a moment.
string repeatTo(const string& body, size_t bytes)
{
    // n copies take n * unit - 1 bytes, having no trailing comma: body "1" and 10 bytes give unit
    // 2 and 5 copies, "1,1,1,1,1" of 9 bytes.
    const size_t unit = body.size() + 1;
    const size_t copies = (bytes + 1) / unit;
    string out;
    if (copies == 0) return out;
    out.reserve(copies * unit);
    out = body;
    size_t made = 1;
    // Each pass appends a comma and the whole text so far: 1, 2, 4 copies; a final partial append
    // brings 4 up to 5.
    for (; made * 2 <= copies; made *= 2) {
        out += ',';
        out.append(out, 0, made * unit - 1);
    }
    if (made < copies) {
        out += ',';
        out.append(out, 0, (copies - made) * unit - 1);
    }
    return out;
}

// A bare array of ones as long as the index reads.
string indexedOnes() { return "[" + repeatTo("1", brix::JsonTokenReader::kMaxIndexedLength - 64) + "]"; }

// A fill whose colour holds millions of numbers, as long as a text may be.
string colourOfNumbers()
{
    // The 4096-byte margin leaves room for the document around the numbers within the text-length
    // limit.
    const string numbers = repeatTo("1", brix::JsonTokenReader::kMaxTextLength - 4096);
    return doc("[" + shapeLayer(rect(100) + R"(,{"ty":"fl","c":{"a":0,"k":[)" + numbers + "]}}") + "]");
}

// One path of `vertices` vertices (tangents included), all at one point.
string pathOfVertices(int vertices)
{
    // The same list serves as vertices and both tangent lists, so 900000 vertices make 2.7 million
    // points.
    const string points = repeatJoin("[1,1]", vertices);
    return doc("[" +
               shapeLayer(R"({"ty":"sh","ks":{"a":0,"k":{"c":true,"v":[)" + points + "],\"i\":[" + points +
                          "],\"o\":[" + points + "]}}}," + fill()) +
               "]");
}

// A size animated by `count` keyframes.
string keyframeList(int count)
{
    return doc("[" +
                   shapeLayer(R"({"ty":"rc","d":1,"s":{"a":1,"k":[)" + repeatJoin(R"({"t":1,"s":[1,1]})", count) +
                              R"(]},"p":{"a":0,"k":[0,0]},"r":{"a":0,"k":0}},)" + fill()) +
                   "]",
               "[]", R"("v":"5.7.0","fr":30,"ip":0,"op":60,"w":512,"h":512)");
}

// Null layers by the million: a few bytes of text, a layer record each.
string tinyLayers(int count) { return doc("[" + repeatJoin(R"({"ty":3})", count) + "]"); }

// Arrays nested as deep as a text of this length allows.
string deepArrays(size_t bytes) { return string(bytes / 2, '[') + string(bytes / 2, ']'); }

// --- Expressions -------------------------------------------------------------

// A shape layer whose rotation, scale and opacity carry the given scripts
// (JSON string bodies), repeated `layers` times.
string scriptedLayers(const string& script, int layers)
{
    string all;
    for (int i = 0; i < layers; ++i) {
        // The script goes raw into three JSON strings per layer, so it must hold no double quotes
        // or backslashes; the scripts here use single quotes.
        string layer = R"({"ddd":0,"ind":)" + std::to_string(i + 1) +
                       R"(,"ty":4,"nm":"s","ks":{"o":{"a":0,"k":100,"x":")" + script + R"("},"r":{"a":0,"k":0,"x":")" +
                       script +
                       R"("},"p":{"a":0,"k":[256,256,0]},"a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100],"x":")" +
                       script + R"("}},"shapes":[)" + rect(100) + "," + fill() + R"(],"ip":0,"op":60,"st":0})";
        all += (i ? "," : "") + layer;
    }
    return "[" + all + "]";
}

string scriptDoc(const string& layers)
{
    return doc(layers, "[]", R"("v":"5.7.0","fr":30,"ip":0,"op":60,"w":512,"h":512)");
}

// 40 layers with three properties each give 120 endless loops.
string scriptLoops() { return scriptDoc(scriptedLayers("while (true) {}", 40)); }
string scriptRecursion() { return scriptDoc(scriptedLayers("function f(n) { return f(n + 1) + 1; } f(0)", 40)); }
string scriptHugeString()
{
    // Doubling a string towards 100 MB and beyond, every frame.
    return scriptDoc(scriptedLayers("var s = 'xxxxxxxxxx'; while (s.length < 200000000) s = s + s; s.length", 20));
}
string scriptHugeLiteral()
{
    // One script that is itself 100 MB long.
    string layer = R"({"ddd":0,"ind":1,"ty":4,"nm":"s","ks":{"r":{"a":0,"k":0,"x":"1 + )" + string(100u << 20, '1') +
                   R"("},"p":{"a":0,"k":[256,256,0]}},"shapes":[)" + rect(100) + "," + fill() +
                   R"(],"ip":0,"op":60,"st":0})";
    return scriptDoc("[" + layer + "]");
}
string manyScripts(int count)
{
    // count scripts, each reading time (so none is evaluated only once).
    const int layers = count / 3;
    return scriptDoc(scriptedLayers("value + time", layers));
}
string scriptsReadingEachOther(int count)
{
    // A chain: each layer's rotation reads the one above, the first reads
    // the last (a cycle through every layer).
    string all;
    for (int i = 0; i < count; ++i) {
        // Layer i + 1 reads layer i, and layer 1 reads layer count: with 2000, layer 1 reads 2000
        // and layer 2 reads 1.
        const int other = i == 0 ? count : i;
        string script = "thisComp.layer(" + std::to_string(other) + ").transform.rotation + 1";
        all += (i ? "," : "") +
               (R"({"ddd":0,"ind":)" + std::to_string(i + 1) + R"(,"ty":4,"nm":"s","ks":{"r":{"a":0,"k":0,"x":")" +
                script + R"("},"p":{"a":0,"k":[256,256,0]}},"shapes":[)" + rect(10) + "," + fill() +
                R"(],"ip":0,"op":60,"st":0})");
    }
    return scriptDoc("[" + all + "]");
}

// --- ZIP archives ------------------------------------------------------------

void put16(string& out, uint32_t v)
{
    // Least significant byte first, as ZIP stores every field.
    out += char(v & 0xff);
    out += char((v >> 8) & 0xff);
}
void put32(string& out, uint32_t v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

struct ZipEntry {
    string name;
    string data; // stored as is (method 0) unless deflated is set
    bool deflated = false;
    // CRC-32 and size of the unpacked data; rawSize is clamped to 32 bits when an entry claims
    // more.
    uint32_t crc = 0;
    uint32_t rawSize = 0;
};

ZipEntry stored(const string& name, const string& data)
{
    ZipEntry e{name, data};
    e.crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
    e.rawSize = uint32_t(data.size());
    return e;
}

// An entry of `size` zero bytes, deflated (about 1000:1).
ZipEntry zeroBomb(const string& name, uint64_t size)
{
    ZipEntry e{name, ""};
    e.deflated = true;
    z_stream z{};
    // Negative window bits give raw deflate with no zlib wrapper, as ZIP method 8 stores it.
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::vector<unsigned char> zeros(1 << 20, 0), out(1 << 16);
    uint32_t crc = uint32_t(crc32(0, nullptr, 0));
    // Feeds whole 1 MiB blocks and adds each one to the CRC; the sizes used, 1 GiB and 300 MiB,
    // are whole numbers of blocks.
    for (uint64_t done = 0; done < size; done += zeros.size()) {
        const bool last = done + zeros.size() >= size;
        z.next_in = zeros.data();
        z.avail_in = uInt(zeros.size());
        crc = uint32_t(crc32(crc, zeros.data(), uInt(zeros.size())));
        // Drains output while the buffer fills, and on the last block until all input is consumed
        // under Z_FINISH.
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            e.data.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
        } while (z.avail_out == 0 || (last && z.avail_in));
    }
    deflateEnd(&z);
    e.crc = crc;
    e.rawSize = uint32_t(size > 0xffffffffu ? 0xffffffffu : size);
    return e;
}

string zip(const std::vector<ZipEntry>& entries)
{
    string out, central;
    for (const auto& e : entries) {
        // Local header offsets are 32-bit, so the whole archive must stay under 4 GiB.
        const uint32_t offset = uint32_t(out.size());
        const uint32_t method = e.deflated ? 8 : 0;
        // Local file header in ZIP order: signature, version needed, flags, method, time, date,
        // CRC-32, packed and unpacked sizes, name length, extra length.
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0);
        put16(out, method);
        put16(out, 0);
        put16(out, 0x21);
        put32(out, e.crc);
        put32(out, uint32_t(e.data.size()));
        put32(out, e.rawSize);
        put16(out, uint32_t(e.name.size()));
        put16(out, 0);
        out += e.name;
        out += e.data;
        // The matching central directory record gathers in a separate string, written after all
        // entry data, with the offset of this entry's local header.
        put32(central, 0x02014b50);
        put16(central, 20);
        put16(central, 20);
        put16(central, 0);
        put16(central, method);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, e.crc);
        put32(central, uint32_t(e.data.size()));
        put32(central, e.rawSize);
        put16(central, uint32_t(e.name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, offset);
        central += e.name;
    }
    const uint32_t centralOffset = uint32_t(out.size());
    out += central;
    // End-of-central-directory record: disk numbers, entry counts on this disk and in all,
    // directory size and offset, and an empty comment.
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, uint32_t(entries.size()));
    put16(out, uint32_t(entries.size()));
    put32(out, uint32_t(central.size()));
    put32(out, centralOffset);
    put16(out, 0);
    return out;
}

string smallDocument() { return doc("[" + shapeLayer(rect(100) + "," + fill()) + "]"); }

string zipBomb() { return zip({stored("manifest.json", "{}"), zeroBomb("animations/a.json", uint64_t(1) << 30)}); }

string truncatedZip()
{
    string z = zip({stored("manifest.json", "{}"), stored("animations/a.json", smallDocument())});
    // Drops the last third, and with it the end record that closes the archive.
    return z.substr(0, z.size() * 2 / 3);
}

string corruptZip()
{
    string z = zip({stored("manifest.json", "{}"), stored("animations/a.json", smallDocument())});
    // Flips the bits of every 37th byte from offset 40 on, leaving the first signature and leading
    // header fields intact while hitting names, data and directory.
    for (size_t i = 40; i < z.size(); i += 37) z[i] = char(z[i] ^ 0x5a);
    return z;
}

string oneEntryZip() { return zip({stored("animations/a.json", smallDocument())}); }

// No manifest, so every ".json" entry is tried in turn: each unpacks to far
// more than an entry may, and together to more than an archive may.
string zipManyBombs()
{
    // Deflated once and copied under 40 names: 40 times 300 MiB is 12000 MiB of nominal content.
    ZipEntry bomb = zeroBomb("", uint64_t(300) << 20);
    std::vector<ZipEntry> entries;
    for (int i = 0; i < 40; ++i) {
        bomb.name = "b" + std::to_string(i) + ".json";
        entries.push_back(bomb);
    }
    return zip(entries);
}

// A small animation whose many image assets all name one entry that unpacks
// to a gigabyte.
string zipImageBombs()
{
    string assets, layers;
    for (int i = 0; i < 200; ++i) {
        assets += (i ? "," : "") +
                  (R"({"id":"i)" + std::to_string(i) + R"(","w":10,"h":10,"u":"images/","p":"x.png","e":0})");
        layers += (i ? "," : "") + (R"({"ddd":0,"ind":)" + std::to_string(i + 1) + R"(,"ty":2,"refId":"i)" +
                                    std::to_string(i) + R"(",)" + kTransform + R"(,"ip":0,"op":60,"st":0})");
    }
    return zip({stored("manifest.json", R"({"animations":[{"id":"a"}]})"),
                stored("animations/a.json", doc("[" + layers + "]", "[" + assets + "]")),
                zeroBomb("images/x.png", uint64_t(1) << 30)});
}

// A gzip-compressed document that unpacks to a gigabyte of spaces.
string gzipBomb()
{
    string out;
    z_stream z{};
    // Adding 16 to the window bits makes zlib write a gzip wrapper instead of a zlib one.
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    std::vector<unsigned char> spaces(1 << 20, ' '), buffer(1 << 16);
    const uint64_t size = uint64_t(1) << 30;
    for (uint64_t done = 0; done < size; done += spaces.size()) {
        const bool last = done + spaces.size() >= size;
        z.next_in = spaces.data();
        z.avail_in = uInt(spaces.size());
        do {
            z.next_out = buffer.data();
            z.avail_out = uInt(buffer.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - z.avail_out);
        } while (z.avail_out == 0 || (last && z.avail_in));
    }
    deflateEnd(&z);
    return out;
}

// build makes the bytes on demand, so only the documents selected on the command line are built.
struct Hostile {
    const char* name;
    std::function<string()> build;
};

const std::vector<Hostile>& hostileDocuments()
{
    // Built once on first use; the order here is the order documents run and are reported in.
    static const std::vector<Hostile> all = {
        {"edge-numbers", edgeNumbers},
        {"keyframed-edges", keyframedEdges},
        {"deep-groups", [] { return deepGroups(5000); }},
        {"nested-repeaters", [] { return nestedRepeaters(200, 10); }},
        {"precomp-fan-out", [] { return precompFanOut(12, 10); }},
        {"precomp-cycle", precompCycle},
        {"clipped-fan-out", [] { return clippedFanOut(5, 18, shapeLayer(rect(20) + "," + fill())); }},
        {"matte-fan-out", [] { return clippedFanOut(4, 35, smallMattePair()); }},
        {"many-layers", [] { return manyLayers(100000); }},
        {"huge-repeater", hugeRepeater},
        {"outlines-then-paints", [] { return outlinesThenPaints(7500, 7500); }},
        {"content-taking-turns", [] { return heavyContentTakingTurns(60); }},
        {"tiny-dashes-huge-path", tinyDashesOnHugePath},
        {"negative-dashes", negativeDashes},
        {"huge-strokes", hugeStrokes},
        {"huge-line-fan", [] { return hugeLineFan(4000); }},
        {"huge-line-fans", [] { return hugeLineFans(6, 2200); }},
        {"many-masks", [] { return manyMasks(3000); }},
        {"merge-huge-paths", [] { return mergeHugePaths(100000); }},
        {"merge-curved-paths", [] { return mergeHugePaths(2400); }},
        {"merge-crossing-fans", [] { return mergeHugePaths(2400, false); }},
        {"huge-offsets", hugeOffsets},
        {"huge-effects", hugeEffects},
        {"huge-styles", hugeStyles},
        {"giant-png-header", giantPngHeader},
        {"escaped-strings", escapedStrings},
        {"many-keyframes", [] { return manyKeyframes(100000); }},
        {"indexed-ones", indexedOnes},
        {"colour-of-numbers", colourOfNumbers},
        {"path-of-vertices", [] { return pathOfVertices(900000); }},
        {"keyframe-list", [] { return keyframeList(1300000); }},
        {"tiny-layers", [] { return tinyLayers(3000000); }},
        {"deep-arrays", [] { return deepArrays(size_t(16) << 20); }},
        {"zip-bomb", zipBomb},
        {"zip-truncated", truncatedZip},
        {"zip-corrupt", corruptZip},
        {"zip-one-entry", oneEntryZip},
        {"zip-many-bombs", zipManyBombs},
        {"zip-image-bombs", zipImageBombs},
        {"gzip-bomb", gzipBomb},
        {"script-loops", scriptLoops},
        {"script-recursion", scriptRecursion},
        {"script-huge-string", scriptHugeString},
        {"script-huge-literal", scriptHugeLiteral},
        {"many-scripts", [] { return manyScripts(100000); }},
        {"scripts-reading-each-other", [] { return scriptsReadingEachOther(2000); }},
    };
    return all;
}

// --- Running -----------------------------------------------------------------

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct ChildReport {
    int loaded;
    double loadSeconds;
    double worstFrameSeconds;
    uint32_t frames;
};

// Runs in the child: load, render first/middle/last and a spread of frames.
ChildReport loadAndRender(const string& bytes)
{
    ChildReport report{0, 0, 0, 0};
    // Static, so the request and the address it carries outlive every call into the module.
    static int host;
    static const ModuleRequest request = {1, &host};
    const ModuleApi* api = brix::getApi(&request);
    if (!api) return report;
    uint32_t w = 0, h = 0, frames = 0;
    double rate = 0;
    auto start = std::chrono::steady_clock::now();
    void* anim = api->loadData(bytes.data(), uint32_t(bytes.size()), &w, &h, &frames, &rate);
    // The load time is recorded even when the load fails, so rejected documents still report it.
    report.loadSeconds = secondsSince(start);
    if (!anim) return report;
    report.loaded = 1;
    report.frames = frames;
    constexpr uint32_t kSide = 512;
    std::vector<uint32_t> pixels(kSide * kSide);
    // A zero-frame animation renders frame 0 five times; 60 frames give frames 0, 14, 29, 30 and
    // 59.
    const uint32_t last = frames ? frames - 1 : 0;
    for (uint32_t frame : {0u, last / 4, last / 2, last / 2 + 1, last}) {
        auto t = std::chrono::steady_clock::now();
        api->render(anim, frame, pixels.data(), kSide, kSide, kSide * 4);
        const double s = secondsSince(t);
        if (s > report.worstFrameSeconds) report.worstFrameSeconds = s;
    }
    api->destroy(anim);
    return report;
}

int run(const Hostile& hostile, long memoryMb, double frameSeconds)
{
    // Built in the parent before the fork, so building time never counts against the child and
    // both processes hold the same bytes.
    const string bytes = hostile.build();
    int fds[2];
    if (pipe(fds) != 0) return 1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (memoryMb > 0) {
            // A hard ceiling well above the bound, so a runaway ends as a
            // failed allocation instead of taking the machine down.
            rlimit limit{rlim_t(memoryMb * 4) << 20, rlim_t(memoryMb * 4) << 20};
            setrlimit(RLIMIT_AS, &limit);
        }
        // With the default 10-second bound the child gets 160 seconds in all; SIGALRM then ends it
        // and it is reported as killed by a signal.
        alarm(unsigned(frameSeconds * 10 + 60));
        ChildReport report = loadAndRender(bytes);
        // The report goes over the pipe as raw bytes; parent and child are the same program, so
        // the layout matches.
        ssize_t written = write(fds[1], &report, sizeof report);
        // _exit skips exit handlers and does not flush stdio buffers copied from the parent.
        _exit(written == ssize_t(sizeof report) ? 0 : 3);
    }
    // With the write end closed here, read returns 0 if the child dies before writing, and the
    // size check then fails.
    close(fds[1]);
    ChildReport report{};
    const ssize_t got = read(fds[0], &report, sizeof report);
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    // Peak resident size of that child; ru_maxrss is in KiB on Linux, so dividing by 1024 gives
    // MiB.
    const long peakMb = usage.ru_maxrss / 1024;

    // A rejected document still passes; only a crash, a missing report, a slow frame or too much
    // memory fails, and only the first reason is kept.
    bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == ssize_t(sizeof report);
    string why;
    if (!ok) why = WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status)) : "child failed";
    if (ok && report.worstFrameSeconds > frameSeconds) ok = false, why = "frame too slow";
    if (ok && memoryMb > 0 && peakMb > memoryMb) ok = false, why = "memory over the bound";
    std::printf("%-22s %8zu bytes  %-8s load %7.3f s  worst frame %7.3f s  peak %5ld MiB  %s%s\n", hostile.name,
                bytes.size(), report.loaded ? "loaded" : "rejected", report.loadSeconds, report.worstFrameSeconds,
                peakMb, ok ? "ok" : "FAIL: ", why.c_str());
    std::fflush(stdout);
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    long memoryMb = 512;
    double frameSeconds = 10;
    const char* writeDir = nullptr;
    std::vector<string> names;
    for (int i = 1; i < argc; ++i) {
        // Anything not a known flag with its value, including a flag given last without one, is
        // taken as a document name.
        if (!std::strcmp(argv[i], "--memory-mb") && i + 1 < argc) memoryMb = std::atol(argv[++i]);
        else if (!std::strcmp(argv[i], "--frame-seconds") && i + 1 < argc) frameSeconds = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--write") && i + 1 < argc) writeDir = argv[++i];
        else names.push_back(argv[i]);
    }
    int failures = 0, count = 0;
    for (const auto& hostile : hostileDocuments()) {
        // Names that match no document select nothing, giving "0 passed, 0 failed" and exit status
        // 0.
        if (!names.empty() && std::find(names.begin(), names.end(), hostile.name) == names.end()) continue;
        if (writeDir) {
            if (!std::strcmp(hostile.name, "zip-bomb")) continue; // tiny, but slow to build
            // The directory is made for each document and any error ignored, so an existing
            // directory is fine.
            mkdir(writeDir, 0755);
            const string path = string(writeDir) + "/" + hostile.name + ".bin";
            const string bytes = hostile.build();
            FILE* f = std::fopen(path.c_str(), "wb");
            // A file that cannot be opened or is written short counts as a failure.
            if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) ++failures;
            if (f) std::fclose(f);
            continue;
        }
        ++count;
        failures += run(hostile, memoryMb, frameSeconds);
    }
    // The summary is printed only when documents were run; the exit status reflects failures
    // either way.
    if (!writeDir) std::printf("%d passed, %d failed\n", count - failures, failures);
    return failures ? 1 : 0;
}
