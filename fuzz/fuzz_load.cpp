// Loads any bytes through the module's operation table (JSON and ZIP paths)
// and renders the first, a middle and the last frame into a small buffer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "brix.h"
#include "module/module.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int host;
    static const ModuleRequest request = {1, &host};
    const ModuleApi* api = brix::getApi(&request);
    if (!api || !api->loadData || size > (64u << 20)) return 0;

    uint32_t width = 0, height = 0, frames = 0;
    double rate = 0;
    void* anim = api->loadData(data, uint32_t(size), &width, &height, &frames, &rate);
    if (!anim) return 0;

    constexpr uint32_t kSide = 48;
    std::vector<uint32_t> pixels(kSide * kSide);
    const uint32_t last = frames ? frames - 1 : 0;
    for (uint32_t frame : {0u, last / 2, last}) api->render(anim, frame, pixels.data(), kSide, kSide, kSide * 4);
    api->destroy(anim);
    return 0;
}
