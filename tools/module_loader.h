// Loads libbrix.so (named by BRIX_MODULE, else beside the executable or in
// the library directory of its installation) and talks to it only through its
// C ABI, exactly as any host program would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "brix.h"

namespace brixtool {

class Module {
public:
    Module() = default;
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // Opens the library and fetches its table; on failure *error says why.
    bool open(std::string* error);
    const ModuleApi& api() const { return *mApi; }

private:
    void* mLibrary = nullptr;
    const ModuleApi* mApi = nullptr;
};

// A loaded animation; destroys its handle when it goes.
class Animation {
public:
    Animation(const Module& module) : mApi(module.api()) {}
    ~Animation();
    Animation& operator=(const Animation&) = delete;

    Animation(const Animation&) = delete;
    // Loads a Lottie document or dotLottie archive from bytes; a non-empty
    // id picks that animation of an archive.
    bool load(const std::vector<unsigned char>& bytes, const std::string& animationId = std::string());
    // Whether the bytes' default animation loads (this one stays as it is).
    bool defaultLoads(const std::vector<unsigned char>& bytes) const;
    // Draws frame into premultiplied ARGB pixels, width x height, tightly packed.
    void render(uint32_t frame, uint32_t* pixels, uint32_t width, uint32_t height) const;
    // What became of the animation's expressions; false when the module
    // cannot tell.
    bool expressions(BrixExpressionReport* report) const;

    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t totalFrames = 0;
    double frameRate = 0;

private:
    const ModuleApi& mApi;
    void* mHandle = nullptr;
};

} // namespace brixtool
