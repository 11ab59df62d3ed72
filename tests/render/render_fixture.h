// Renders small inline documents through the module's operation table and
// reads back chosen pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "brix.h"
#include "module/module.h"

namespace brix::testing {

inline uint32_t alphaOf(uint32_t p) { return p >> 24; }
inline uint32_t redOf(uint32_t p) { return (p >> 16) & 0xff; }
inline uint32_t greenOf(uint32_t p) { return (p >> 8) & 0xff; }
inline uint32_t blueOf(uint32_t p) { return p & 0xff; }

// Pixels of one render, row-major.
struct Frame {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;

    uint32_t at(uint32_t x, uint32_t y) const { return pixels[size_t(y) * width + x]; }
};

// A loaded document; renders into fresh buffers filled with a marker colour
// first, so that an uncleared pixel shows.
class Rendered {
public:
    explicit Rendered(const std::string& json)
    {
        static int hostCell;
        const ModuleRequest request{1, &hostCell};
        mApi = getApi(&request);
        if (mApi) mHandle = mApi->load(json.c_str(), &mWidth, &mHeight, &mFrames, &mRate);
    }
    ~Rendered()
    {
        if (mApi) mApi->destroy(mHandle);
    }
    Rendered(const Rendered&) = delete;
    Rendered& operator=(const Rendered&) = delete;

    bool loaded() const { return mHandle != nullptr; }

    Frame render(uint32_t frame, uint32_t width, uint32_t height, uint32_t fill = 0xDEADBEEF) const
    {
        Frame f;
        f.width = width;
        f.height = height;
        f.pixels.assign(size_t(width) * height, fill);
        if (mHandle) mApi->render(mHandle, frame, f.pixels.data(), width, height, width * 4);
        return f;
    }

private:
    const ModuleApi* mApi = nullptr;
    void* mHandle = nullptr;
    uint32_t mWidth = 0, mHeight = 0, mFrames = 0;
    double mRate = 0;
};

// A composition of the given size, frames 0..60 at 30 per second, holding
// `layers` (a JSON array body) and `assets`.
inline std::string document(int w, int h, const std::string& layers, const std::string& assets = "")
{
    return R"({"v":"5.7.0","fr":30,"ip":0,"op":60,"w":)" + std::to_string(w) + R"(,"h":)" + std::to_string(h) +
           R"(,"assets":[)" + assets + R"(],"layers":[)" + layers + "]}";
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
