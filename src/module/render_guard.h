// Lets one render of an animation through at a time. A render that finds
// another one running turns away at once instead of waiting: a host's thread
// is never blocked by another's.
#pragma once

#include <atomic>

namespace brix {

class RenderGuard {
public:
    // Whether the caller may render now; if so it calls leave() when done.
    // One exchange decides: a separate read and write would let two renders
    // through together.
    bool tryEnter() { return !mBusy.exchange(true, std::memory_order_acquire); }
    void leave() { mBusy.store(false, std::memory_order_release); }

private:
    std::atomic<bool> mBusy{false};
};

} // namespace brix
