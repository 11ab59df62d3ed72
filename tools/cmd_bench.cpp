// brix bench: how fast an animation loads and plays.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "commands.h"
#include "input.h"
#include "progress.h"

namespace brixtool {

namespace {

const char kHelp[] =
    "usage: brix bench FILE [--size WxH | --scale S] [--repeat N] [--quiet]\n"
    "\n"
    "Loads the animation and renders every frame, then prints the load time, the\n"
    "time per frame (median and worst), frames per second and peak memory.\n"
    "  --size WxH    render size (default: the animation's own)\n"
    "  --scale S     the animation's own size times S\n"
    "  --repeat N    load and play the animation N times (default 1)\n"
    "  --quiet       no progress bar\n";

// Animations with more frames than this are timed on their first frames only.
constexpr uint32_t kMaxBenchFrames = 10000;

using Clock = std::chrono::steady_clock;

// Returns the elapsed steady-clock time in milliseconds, with fractions.
double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes its vector by value, so sorting leaves the caller's data alone. An even count averages the
// middle pair, so 1, 3, 5, 7 gives 4.
double median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

} // namespace

int runBench(const std::vector<std::string>& args)
{
    const std::vector<OptionSpec> specs = {
        {"--size", nullptr, true}, {"--scale", nullptr, true}, {"--repeat", nullptr, true}, {"--quiet", "-q", false}};
    ParsedArgs parsed;
    const int started = startCommand("bench", kHelp, args, specs, &parsed);
    // A result of 0 or more from startCommand ends the command at once with that status.
    if (started >= 0) return started;
    std::string error;
    const std::string& path = parsed.positional[0];
    int64_t repeat = 1;
    if (parsed.has("--repeat") && !parseInteger(parsed.get("--repeat"), 1, 1000, &repeat))
        return fail(kExitUsage, "bad repeat count '" + parsed.get("--repeat") + "': expected 1 to 1000");
    // --size and --scale both set the render size, so only one of them may be given.
    if (parsed.has("--size") && parsed.has("--scale")) return fail(kExitUsage, "give --size or --scale, not both");
    uint32_t width = 0, height = 0;
    if (parsed.has("--size") && !parseSize(parsed.get("--size"), kMaxSide, &width, &height, &error))
        return fail(kExitUsage, error);

    Module module;
    if (!module.open(&error)) return fail(kExitFailure, error);
    std::vector<unsigned char> bytes;
    if (!readInput(path, &bytes, &error)) return fail(kExitFailure, error);

    std::vector<double> loads, frameTimes;
    uint32_t frames = 0;
    // Each pass loads into a fresh Animation, so every load is timed from scratch, and the frame
    // times of all passes go into one list.
    for (int64_t pass = 0; pass < repeat; ++pass) {
        Animation animation(module);
        const Clock::time_point loadStart = Clock::now();
        if (!animation.load(bytes)) return fail(kExitFailure, loadFailure(path, bytes));
        loads.push_back(millisecondsSince(loadStart));
        int status = kExitFailure;
        // The render size is settled on the first pass and reused by the later passes.
        if (pass == 0 && !chooseSize(parsed, animation, path, &width, &height, &error, &status))
            return fail(status, error);
        // At most kMaxBenchFrames frames are rendered per pass, so an animation with 25000 frames
        // is timed on frames 0 to 9999.
        frames = std::min(animation.totalFrames, kMaxBenchFrames);
        std::vector<uint32_t> pixels(size_t(width) * height);
        Progress progress(frames, parsed.has("--quiet"));
        for (uint32_t f = 0; f < frames; ++f) {
            // Only the render call falls inside the timed span; the progress step does not.
            const Clock::time_point start = Clock::now();
            animation.render(f, pixels.data(), width, height);
            frameTimes.push_back(millisecondsSince(start));
            progress.step();
        }
    }

    double total = 0;
    for (double t : frameTimes) total += t;
    const double worst = frameTimes.empty() ? 0 : *std::max_element(frameTimes.begin(), frameTimes.end());
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%s at %ux%u, %u frames x %lld\n", displayName(path).c_str(), width, height, frames, (long long)repeat);
    std::printf("  load           %.3f ms (median)\n", median(loads));
    std::printf("  frame          %.3f ms median, %.3f ms worst\n", median(frameTimes), worst);
    // Throughput is frames over summed render time, not wall time: 300 frames totalling 1500 ms
    // give 200 frames/s.
    std::printf("  throughput     %.1f frames/s\n", total > 0 ? 1000.0 * double(frameTimes.size()) / total : 0.0);
    // ru_maxrss is treated as kilobytes, so dividing by 1024 gives MiB. It is the peak of the
    // whole process, including the loads and buffers.
    std::printf("  peak memory    %.1f MiB\n", double(usage.ru_maxrss) / 1024.0);
    return kExitOk;
}

} // namespace brixtool
