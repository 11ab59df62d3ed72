// The module's operation table as a host sees it, and corpus files for the
// tests and benchmarks that play real animations.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "brix.h"
#include "module/module.h"

namespace brix::testing {

// The table, fetched the way a host does (null only if the module refused
// its own valid request).
inline const ModuleApi* moduleApi()
{
    static int host;
    static const ModuleRequest request{1, &host};
    return getApi(&request);
}

// An animation loaded through the table; destroys its handle when it goes.
class LoadedAnimation {
public:
    explicit LoadedAnimation(const std::string& bytes)
    {
        if (const ModuleApi* api = moduleApi())
            mHandle = api->loadData(bytes.data(), uint32_t(bytes.size()), &width, &height, &totalFrames, &frameRate);
    }
    ~LoadedAnimation()
    {
        if (mHandle) moduleApi()->destroy(mHandle);
    }
    LoadedAnimation(const LoadedAnimation&) = delete;
    LoadedAnimation& operator=(const LoadedAnimation&) = delete;

    bool loaded() const { return mHandle != nullptr; }
    void* handle() const { return mHandle; }
    // Frame `frame` drawn at w x h, tightly packed.
    std::vector<uint32_t> render(uint32_t frame, uint32_t w, uint32_t h) const
    {
        std::vector<uint32_t> pixels(size_t(w) * h, 0);
        if (mHandle) moduleApi()->render(mHandle, frame, pixels.data(), w, h, w * 4);
        return pixels;
    }

    uint32_t width = 0, height = 0, totalFrames = 0;
    double frameRate = 0;

private:
    void* mHandle = nullptr;
};

// A whole file's bytes; empty when it cannot be read.
inline std::string readFile(const std::string& path)
{
    std::string bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    char chunk[1 << 16];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
    std::fclose(f);
    return bytes;
}

#ifdef BRIX_CORPUS_DIR
// The path of a corpus file, relative to the corpus folder.
inline std::string corpusPath(const std::string& relative) { return std::string(BRIX_CORPUS_DIR) + "/" + relative; }
#endif

} // namespace brix::testing

// Skips the running test, saying which file is missing, when bytes read from
// the corpus are empty: a run without the corpus must not look like a pass.
#define BRIX_SKIP_WITHOUT_CORPUS(bytes, path) \
  if ((bytes).empty()) GTEST_SKIP() << "corpus file not found: " << (path) << " (the corpus is not installed)"
