// Renders of one animation from two threads: the guard lets one through at a
// time and turns the other away. Built alone under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "brix.h"
#include "module/module.h"

namespace {

const char kDocument[] =
    "{\"v\":\"5.7.0\",\"w\":32,\"h\":32,\"ip\":0,\"op\":30,\"fr\":30,\"layers\":["
    "{\"ty\":4,\"ind\":1,\"ip\":0,\"op\":30,\"st\":0,\"ks\":{\"p\":{\"a\":1,\"k\":["
    "{\"t\":0,\"s\":[4,4]},{\"t\":30,\"s\":[28,28]}]}},\"shapes\":["
    "{\"ty\":\"rc\",\"p\":{\"a\":0,\"k\":[0,0]},\"s\":{\"a\":0,\"k\":[8,8]},\"r\":{\"a\":0,\"k\":0}},"
    "{\"ty\":\"fl\",\"c\":{\"a\":0,\"k\":[1,0,0,1]},\"o\":{\"a\":0,\"k\":100}}]}]}";

TEST(RenderThreads, TwoThreadsRenderingOneAnimationStayApart)
{
    int host = 0;
    const ModuleRequest request = {1, &host};
    const ModuleApi* api = brix::getApi(&request);
    ASSERT_NE(api, nullptr);
    void* animation = api->load(kDocument, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(animation, nullptr);

    std::atomic<bool> go{false};
    auto worker = [&](uint32_t size, uint32_t firstFrame) {
        std::vector<uint32_t> pixels(size_t(size) * size);
        while (!go.load()) std::this_thread::yield();
        for (uint32_t i = 0; i < 40; ++i) api->render(animation, firstFrame + i, pixels.data(), size, size, size * 4);
    };
    std::thread a(worker, 24u, 0u);
    std::thread b(worker, 40u, 7u);
    go.store(true);
    a.join();
    b.join();

    // The animation is intact afterwards: a render from this thread works. The
    // square never reaches the far corner, which the render clears.
    std::vector<uint32_t> pixels(16 * 16, 0xFFFFFFFF);
    api->render(animation, 15, pixels.data(), 16, 16, 64);
    EXPECT_EQ(pixels[16 * 16 - 1], 0u);
    api->destroy(animation);
}

} // namespace
