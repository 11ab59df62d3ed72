// Lottie documents for the tests, built from JSON fragments: one header, the
// layers and assets a test names, and the common layer kinds.
#pragma once

#include <cstdio>
#include <string>

namespace brix::testing {

// The top-level members every document carries.
struct Header {
    int width = 100;
    int height = 100;
    double frameRate = 30;
    double firstFrame = 0; // "ip"
    double lastFrame = 60; // "op"
    std::string version = "5.7.1";
    std::string more; // further top-level members, without a leading comma
};

inline std::string number(double v)
{
    // Integers stay integers, so that members read as integers take them.
    if (v > -1e15 && v < 1e15 && v == double(static_cast<long long>(v)))
        return std::to_string(static_cast<long long>(v));
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// A document of the header's size and frames holding `layers` (the body of
// the layers array) and `assets` (the body of the assets array).
inline std::string document(const Header& header, const std::string& layers, const std::string& assets = "")
{
    return R"({"v":")" + header.version + R"(","fr":)" + number(header.frameRate) + R"(,"ip":)" +
           number(header.firstFrame) + R"(,"op":)" + number(header.lastFrame) + R"(,"w":)" +
           std::to_string(header.width) + R"(,"h":)" + std::to_string(header.height) + R"(,"assets":[)" + assets +
           R"(],"layers":[)" + layers + "]" + (header.more.empty() ? "" : "," + header.more) + "}";
}

// A 100 x 100 document of frames 0..60 holding `layers`; `more` adds top-level
// members.
inline std::string document(const std::string& layers, const std::string& more = "")
{
    Header header;
    header.more = more;
    return document(header, layers);
}

// A document of the given size, frames 0..60 at 30 per second.
inline std::string document(int width, int height, const std::string& layers, const std::string& assets = "")
{
    Header header;
    header.width = width;
    header.height = height;
    return document(header, layers, assets);
}

// A shape layer holding `shapes` (the body of its shapes array); `more` adds
// members.
inline std::string shapeLayer(const std::string& shapes, const std::string& more = "")
{
    return R"({"ty":4,"ks":{},"shapes":[)" + shapes + "]" + (more.empty() ? "" : "," + more) + "}";
}

// A static transform at position (x, y) with the given scale percent and opacity.
inline std::string transform(float x, float y, float scale = 100, float opacity = 100)
{
    return R"({"o":{"a":0,"k":)" + std::to_string(opacity) + R"(},"r":{"a":0,"k":0},"p":{"a":0,"k":[)" +
           std::to_string(x) + "," + std::to_string(y) + R"(,0]},"a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[)" +
           std::to_string(scale) + "," + std::to_string(scale) + R"(,100]}})";
}

// A solid layer; `extra` adds keys (with a leading comma).
inline std::string solid(const std::string& colour, int w, int h, const std::string& ks, const std::string& extra = "")
{
    return R"({"ty":1,"ip":0,"op":60,"st":0,"sc":")" + colour + R"(","sw":)" + std::to_string(w) + R"(,"sh":)" +
           std::to_string(h) + R"(,"ks":)" + ks + extra + "}";
}

} // namespace brix::testing
