// Renders small inline documents through the module's operation table and
// reads back chosen pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "brix.h"
#include "support/document_builder.h"
#include "support/module_table.h"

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
        mApi = moduleApi();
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

} // namespace brix::testing
