/*
 * Worker threads each load their own Animation, take frame indices from a shared counter, draw
 * into one of 2 × threads reusable slots, run the optional work callback and mark the slot ready.
 * The calling thread waits until slot i % slots holds frame i and hands it to the sink, so frames
 * reach it in order. One mutex and condition variable guard the counters, the slot flags and
 * mError. mError also serves as the stop signal: the first reason wins, and kDone marks a normal
 * end.
 */
#include "parallel_frames.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "interrupt.h"

namespace brixtool {

namespace {

// Frames drawn ahead of the one handed back wait in a ring of slots, two per
// thread, which bounds the memory used.
class Pipeline {
public:
    Pipeline(const FrameJob& job, const std::vector<uint32_t>& frames, const FrameWork& work)
        : mJob(job), mFrames(frames), mWork(work), mSlots(size_t(job.threads) * 2)
    {
        // Each slot's picture is allocated once at the job's size and redrawn in place.
        for (Slot& slot : mSlots) slot.picture = Picture(job.width, job.height);
    }

    bool run(const FrameSink& sink, std::string* error)
    {
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < mJob.threads; ++t) threads.emplace_back([this] { drawLoop(); });
        bool ok = true;
        for (size_t i = 0; i < mFrames.size() && ok; ++i) {
            Slot& slot = mSlots[i % mSlots.size()];
            {
                std::unique_lock<std::mutex> lock(mMutex);
                // The wait wakes at least every 50 ms so an interruption is noticed even when no
                // thread signals.
                while (!(slot.ready && slot.index == i) && mError.empty() && !interruption())
                    mChanged.wait_for(lock, std::chrono::milliseconds(50));
                if (!mError.empty() || interruption()) break;
            }
            std::string why;
            if (!sink(i, slot.picture, &why)) {
                stop(why);
                break;
            }
            // Clearing ready and advancing mHandedBack frees this slot for a drawer waiting to
            // reuse it.
            std::lock_guard<std::mutex> lock(mMutex);
            slot.ready = false;
            ++mHandedBack;
            mChanged.notify_all();
        }
        if (interruption()) stop("interrupted");
        // An empty reason stores kDone unless a real error came first; either way the drawers wake
        // and return before the join.
        stop("");
        for (std::thread& t : threads) t.join();
        if (!mError.empty() && mError != kDone) {
            *error = mError;
            return false;
        }
        return true;
    }

private:
    static constexpr const char* kDone = "\n";

    struct Slot {
        Picture picture;
        size_t index = 0;
        bool ready = false;
    };

    // Ends the work; the first reason given wins.
    void stop(const std::string& why)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mError.empty()) mError = why.empty() ? kDone : why;
        mChanged.notify_all();
    }

    void drawLoop()
    {
        Animation animation(*mJob.module);
        if (!animation.load(*mJob.bytes, mJob.animationId)) {
            stop("cannot load the animation again");
            return;
        }
        for (;;) {
            size_t i;
            {
                std::unique_lock<std::mutex> lock(mMutex);
                // Frame i may be claimed only while i < mHandedBack + slots, so no unread slot is
                // overwritten; with 2 threads (4 slots) and 2 frames handed back, frames up to 5
                // may be drawn.
                while (mError.empty() && mNext < mFrames.size() && mNext >= mHandedBack + mSlots.size())
                    mChanged.wait(lock);
                if (!mError.empty() || mNext >= mFrames.size()) return;
                i = mNext++;
            }
            if (interruption()) return;
            Slot& slot = mSlots[i % mSlots.size()];
            animation.render(mFrames[i], slot.picture.pixels.data(), mJob.width, mJob.height);
            if (mJob.background) compositeOver(slot.picture, mJob.background);
            std::string why;
            // The work callback runs on this drawing thread, after the background is applied, so
            // it sees the final pixels.
            if (mWork && !mWork(i, slot.picture, &why)) {
                stop(why);
                return;
            }
            std::lock_guard<std::mutex> lock(mMutex);
            slot.index = i;
            slot.ready = true;
            mChanged.notify_all();
        }
    }

    const FrameJob& mJob;
    const std::vector<uint32_t>& mFrames;
    const FrameWork& mWork;
    std::vector<Slot> mSlots;
    std::mutex mMutex;
    std::condition_variable mChanged;
    size_t mNext = 0, mHandedBack = 0;
    std::string mError;
};

} // namespace

bool drawFrames(const FrameJob& job, const std::vector<uint32_t>& frames, const FrameWork& work, const FrameSink& sink,
                std::string* error)
{
    FrameJob bounded = job;
    if (bounded.threads < 1) bounded.threads = 1;
    // At least one thread and no more threads than frames; with no frames one thread still loads
    // the animation before finding nothing to do.
    if (bounded.threads > frames.size()) bounded.threads = unsigned(frames.size() ? frames.size() : 1);
    return Pipeline(bounded, frames, work).run(sink, error);
}

unsigned defaultThreads()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return cores ? cores : 1;
}

} // namespace brixtool
