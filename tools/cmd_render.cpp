// brix render: frames to a PNG, an animated WebP or GIF, or a directory of PNGs.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "animation_writers.h"
#include "commands.h"
#include "frame_plan.h"
#include "input.h"
#include "interrupt.h"
#include "parallel_frames.h"
#include "progress.h"
#include "staged_directory.h"

namespace brixtool {

namespace {

const char kHelp[] =
    "usage: brix render FILE... -o OUT [--size WxH | --scale S] [--frames A..B | --frame N]\n"
    "                   [--fps F] [--background COLOR] [--dither none|fs|ordered]\n"
    "                   [--quality Q | --lossless] [--animated] [-j N] [--force] [--quiet]\n"
    "\n"
    "Draws the animation, scaled to fit and centred, into OUT, chosen by its name:\n"
    "  OUT.png    one frame (the first unless --frame says otherwise)\n"
    "  OUT.apng   an animated PNG (also OUT.png with --animated)\n"
    "  OUT.webp   an animated WebP with the animation's timing and transparency\n"
    "  OUT.gif    an animated GIF (at most 50 frames per second)\n"
    "  OUT.mp4    H.264 video, opaque (on --background, white by default)\n"
    "  OUT.webm   VP9 video with transparency\n"
    "  OUT/       a directory of numbered PNGs (an existing directory, or a name ending in /),\n"
    "             empty or new unless --force\n"
    "\n"
    "  -o, --output OUT      where to write; '-' is standard output (with --format)\n"
    "  --format F            png, apng, webp, gif, mp4 or webm: the kind for '-' and for batches\n"
    "  --size WxH            picture size (default: the animation's own)\n"
    "  --scale S             the animation's own size times S\n"
    "  --frame N             one frame, counted from the first (0); numbers past the end give the last\n"
    "  --frames A..B         frames A to B inclusive (default: all; animations stop before\n"
    "                        the out-point so that loops do not show a frame twice)\n"
    "  --fps F               frames per second of the output (default: the animation's)\n"
    "  --background COLOR    #RRGGBB, #RRGGBBAA or a name (white, black, ...); default transparent\n"
    "                        (videos need even sides: an odd one grows by a pixel)\n"
    "  --quality Q           lossy WebP of quality 0 to 100 (default: lossless)\n"
    "  --lossless            lossless WebP (the default)\n"
    "  --dither MODE         GIF dithering: fs (Floyd-Steinberg, default), ordered or none\n"
    "  -j, --jobs N          threads drawing frames (default: one per core)\n"
    "  --force               write frames into a directory that holds other files,\n"
    "                        replacing the numbered frames of an earlier render\n"
    "  --animation ID        the animation of a dotLottie archive with this id (default: its own choice)\n"
    "  --quiet               no progress bar\n"
    "FILE is a Lottie JSON document or a dotLottie archive; '-' reads standard input.\n"
    "Several FILEs, or a folder of them, go into -o DIR/ as DIR/NAME.F with --format F:\n"
    "one line per file written; the exit status is 1 when any failed.\n";

// Every path the command accepts maps to one of these; Unknown means neither the name nor --format
// chose a kind, and callers turn it into a usage error.
enum class OutputKind { Png, Apng, Webp, Gif, Mp4, Webm, Directory, Unknown };

// A path that cannot be stat'ed, for instance one that does not exist yet, is not a directory.
bool isDirectory(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The kind --format names: "webp", "gif", ...
OutputKind formatKind(const std::string& format);
OutputKind outputKind(const std::string& path);

// A valid --format wins over the file's extension unless the output is a folder (a trailing slash
// or an existing directory). Without a format, '-' has no kind and every other path is judged by
// its name.
OutputKind outputKind(const std::string& path, const std::string& format)
{
    if (!format.empty() && !endsWithNoCase(path, "/") && !isDirectory(path)) return formatKind(format);
    if (path == "-") return OutputKind::Unknown;
    return outputKind(path);
}

// A trailing slash counts as a directory even before the directory exists. Extensions are compared
// without regard to case, so "OUT.GIF" is a GIF.
OutputKind outputKind(const std::string& path)
{
    struct stat st;
    if (endsWithNoCase(path, "/") || (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
        return OutputKind::Directory;
    if (endsWithNoCase(path, ".png")) return OutputKind::Png;
    if (endsWithNoCase(path, ".apng")) return OutputKind::Apng;
    if (endsWithNoCase(path, ".webp")) return OutputKind::Webp;
    if (endsWithNoCase(path, ".gif")) return OutputKind::Gif;
    if (endsWithNoCase(path, ".mp4")) return OutputKind::Mp4;
    if (endsWithNoCase(path, ".webm")) return OutputKind::Webm;
    return OutputKind::Unknown;
}

OutputKind formatKind(const std::string& format)
{
    // Only the six exact lower-case names are accepted. Each is mapped through outputKind by
    // building a name such as "x.webp", so the two functions cannot disagree about which extension
    // means which kind.
    for (const char* known : {"png", "apng", "webp", "gif", "mp4", "webm"})
        if (format == known) return outputKind("x." + format);
    return OutputKind::Unknown;
}

// Lottie documents and archives in a folder, sorted by name.
std::vector<std::string> documentsIn(const std::string& folder)
{
    std::vector<std::string> found;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            // The leading-dot test skips "." and ".." as well as hidden files. Only .json, .lottie
            // and .tgs names are collected, and nothing is searched below the folder.
            if (name[0] != '.' &&
                (endsWithNoCase(name, ".json") || endsWithNoCase(name, ".lottie") || endsWithNoCase(name, ".tgs")))
                found.push_back(folder + "/" + name);
        }
        closedir(d);
    }
    // The paths are sorted as whole strings, which fixes the order in which a batch renders and
    // prints them.
    std::sort(found.begin(), found.end());
    return found;
}

// The file name without its folder and last extension.
std::string stem(const std::string& path)
{
    // For example "anims/walk.cycle.json" gives "walk.cycle". A name that starts with its only
    // dot, such as ".json", is kept whole, so its stem is never empty.
    std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Several inputs, or a folder of them, each rendered into OUT/NAME.FORMAT by
// a render of its own: one line per file, and a failure does not stop the
// others.
int runBatch(const ParsedArgs& parsed, const std::vector<OptionSpec>& specs)
{
    std::string output = parsed.get("--output");
    const std::string format = parsed.get("--format");
    // The batch output must already look like a folder. '-' is refused because several outputs
    // cannot share standard output.
    if (output == "-" || (!endsWithNoCase(output, "/") && !isDirectory(output)))
        return fail(kExitUsage, "several inputs need an output folder: -o DIR/ --format FORMAT");
    if (formatKind(format) == OutputKind::Unknown)
        return fail(kExitUsage, "several inputs need --format png, apng, webp, gif, mp4 or webm");
    while (output.size() > 1 && output.back() == '/') output.pop_back();
    std::vector<std::string> inputs;
    for (const std::string& input : parsed.positional) {
        if (input != "-" && isDirectory(input)) {
            const std::vector<std::string> found = documentsIn(input);
            inputs.insert(inputs.end(), found.begin(), found.end());
        } else {
            inputs.push_back(input);
        }
    }
    // Only folders can make the list empty, since a file input is always added. The message names
    // the first input.
    if (inputs.empty())
        return fail(kExitFailure, "no Lottie documents (.json, .lottie, .tgs) in " + parsed.positional[0]);
    // An existing directory is accepted through EEXIST, so a batch can write into a folder it
    // created earlier.
    if (mkdir(output.c_str(), 0777) != 0 && errno != EEXIST)
        return fail(kExitFailure, output + ": cannot create the directory: " + std::strerror(errno));

    // Every option but the inputs, the output and the format goes to each
    // file's render.
    std::vector<std::string> common;
    // The command line is rebuilt for each file. The option name always goes in, and its value
    // follows only for options whose spec takes one, so switches such as --quiet stay bare.
    for (const auto& [name, value] : parsed.values) {
        if (name == "--output" || name == "--format") continue;
        common.push_back(name);
        for (const OptionSpec& spec : specs)
            if (name == spec.name && spec.takesValue) common.push_back(value);
    }
    size_t failed = 0;
    for (const std::string& input : inputs) {
        const std::string target = output + "/" + stem(input) + "." + format;
        std::vector<std::string> one = {input, "-o", target};
        one.insert(one.end(), common.begin(), common.end());
        // Each file goes back through runRender with a single input and a "-o" that is a file
        // path, so it takes the single-render path. Any error is printed to stderr by that call.
        const int status = runRender(one);
        // An interrupt stops the whole batch at once with 128 plus the signal number. The files
        // not yet reached are skipped and no summary is printed.
        if (interruption()) return 128 + interruption();
        if (status == kExitOk) std::printf("%s -> %s\n", input.c_str(), target.c_str());
        else ++failed;
        // Flushing after every file makes each "input -> target" line appear as soon as that
        // render ends, even when stdout is a pipe.
        std::fflush(stdout);
    }
    if (failed)
        return fail(kExitFailure, std::to_string(failed) + " of " + std::to_string(inputs.size()) + " files failed");
    return kExitOk;
}

} // namespace

int runRender(const std::vector<std::string>& args)
{
    const std::vector<OptionSpec> specs = {
        {"--output", "-o", true},        {"--frame", nullptr, true},     {"--frames", nullptr, true},
        {"--size", nullptr, true},       {"--scale", nullptr, true},     {"--fps", nullptr, true},
        {"--background", nullptr, true}, {"--animation", nullptr, true}, {"--quiet", "-q", false},
        {"--dither", nullptr, true},     {"--quality", nullptr, true},   {"--lossless", nullptr, false},
        {"--jobs", "-j", true},          {"--force", nullptr, false},    {"--format", nullptr, true},
        {"--animated", nullptr, false},
    };
    ParsedArgs parsed;
    // The last argument allows several inputs. A non-negative result means help was printed or the
    // arguments were refused, and the command returns that result as it stands.
    const int started = startCommand("render", kHelp, args, specs, &parsed, true);
    if (started >= 0) return started;
    std::string error;
    if (!parsed.has("--output")) return fail(kExitUsage, "render needs an output: -o OUT");
    // startCommand guarantees at least one positional, so reading [0] is valid here. A single
    // input that is a folder also goes to the batch.
    if (parsed.positional.size() > 1 || (parsed.positional[0] != "-" && isDirectory(parsed.positional[0])))
        return runBatch(parsed, specs);
    const std::string& path = parsed.positional[0];
    std::string output = parsed.get("--output");
    if (parsed.has("--format") && formatKind(parsed.get("--format")) == OutputKind::Unknown)
        return fail(kExitUsage,
                    "bad format '" + parsed.get("--format") + "': expected png, apng, webp, gif, mp4 or webm");
    OutputKind kind = outputKind(output, parsed.get("--format"));
    // --animated changes the kind only for PNG names. It has no effect on any other kind.
    if (kind == OutputKind::Png && parsed.has("--animated")) kind = OutputKind::Apng;
    if (kind == OutputKind::Unknown && output == "-")
        return fail(kExitUsage, "writing to standard output needs --format png, apng, webp, gif, mp4 or webm");
    if (kind == OutputKind::Unknown)
        return fail(kExitUsage,
                    output + ": unknown output kind; name a .png, .webp, .gif, .mp4 or .webm file, or a directory/");
    // Trailing slashes are stripped only after the kind is known, because outputKind depends on
    // them to recognise a new directory.
    if (kind == OutputKind::Directory)
        while (output.size() > 1 && output.back() == '/') output.pop_back();

    // Everything the command line decides is checked before any work.
    if (parsed.has("--frame") && parsed.has("--frames")) return fail(kExitUsage, "give --frame or --frames, not both");
    int64_t single = 0;
    if (parsed.has("--frame") && !parseInteger(parsed.get("--frame"), 0, UINT32_MAX, &single))
        return fail(kExitUsage, "bad frame '" + parsed.get("--frame") + "': expected a whole number from 0");
    uint32_t first = 0, last = 0;
    if (parsed.has("--frames") && !parseFrameRange(parsed.get("--frames"), &first, &last))
        return fail(kExitUsage, "bad frame range '" + parsed.get("--frames") + "': expected A..B with A <= B");
    // A range of one frame, such as "5..5", is still accepted for a PNG. In that case `first`
    // becomes the frame drawn.
    if (kind == OutputKind::Png && parsed.has("--frames") && first != last)
        return fail(kExitUsage,
                    "a PNG holds one frame; write .webp, .gif or a directory/ for " + parsed.get("--frames"));
    // An fps of 0 means no --fps was given, and planFrames then follows the animation's own rate.
    double fps = 0;
    if (parsed.has("--fps") && !parseNumber(parsed.get("--fps"), 0, 1000, &fps))
        return fail(kExitUsage,
                    "bad frame rate '" + parsed.get("--fps") + "': expected a number above 0, at most 1000");
    // A background of 0 means none: the compositing at the PNG step is skipped and drawFrames gets
    // 0.
    uint32_t background = 0;
    if (parsed.has("--background") && !parseColor(parsed.get("--background"), &background))
        return fail(kExitUsage,
                    "bad colour '" + parsed.get("--background") + "': expected #RRGGBB, #RRGGBBAA or a name");
    GifOptions gifOptions;
    if (parsed.has("--dither") && !parseDither(parsed.get("--dither"), &gifOptions.dither))
        return fail(kExitUsage, "bad dither '" + parsed.get("--dither") + "': expected none, fs or ordered");
    WebpOptions webpOptions;
    if (parsed.has("--quality") && parsed.has("--lossless"))
        return fail(kExitUsage, "give --quality (lossy) or --lossless, not both");
    int64_t quality = 0;
    if (parsed.has("--quality") && !parseInteger(parsed.get("--quality"), 0, 100, &quality))
        return fail(kExitUsage, "bad quality '" + parsed.get("--quality") + "': expected a whole number from 0 to 100");
    if (parsed.has("--quality")) webpOptions.quality = int(quality);
    unsigned threads = defaultThreads();
    int64_t jobs = 0;
    if (parsed.has("--jobs") && !parseInteger(parsed.get("--jobs"), 1, 256, &jobs))
        return fail(kExitUsage, "bad thread count '" + parsed.get("--jobs") + "': expected 1 to 256");
    // parseInteger allows no value below 1, so `jobs` is 0 only when -j was not given.
    if (jobs) threads = unsigned(jobs);
    if (parsed.has("--size") && parsed.has("--scale")) return fail(kExitUsage, "give --size or --scale, not both");
    uint32_t width = 0, height = 0;
    if (parsed.has("--size") && !parseSize(parsed.get("--size"), kMaxSide, &width, &height, &error))
        return fail(kExitUsage, error);

    Module module;
    if (!module.open(&error)) return fail(kExitFailure, error);
    Animation animation(module);
    std::vector<unsigned char> bytes;
    // The raw bytes are kept after loading because the FrameJob hands them, with the module, to
    // drawFrames.
    if (!loadAnimation(path, &animation, &bytes, &error, parsed.get("--animation"))) return fail(kExitFailure, error);
    int status = kExitFailure;
    // chooseSize sets `status`, so a bad --scale exits as a usage error while a document without a
    // usable size exits as a failure.
    if (!chooseSize(parsed, animation, path, &width, &height, &error, &status)) return fail(status, error);

    const bool video = kind == OutputKind::Mp4 || kind == OutputKind::Webm;
    if (video) {
        // 4:2:0 video halves the colour resolution: sides must be even. The
        // animation is drawn to fit and centred, so one more pixel is harmless.
        width += width & 1;
        height += height & 1;
        // H.264 has no alpha.
        if (kind == OutputKind::Mp4 && !parsed.has("--background")) background = 0xFFFFFFFF;
        // The high byte is forced on even for a --background the user gave, so MP4 frames are
        // always composited onto an opaque colour.
        if (kind == OutputKind::Mp4) background = 0xFF000000u | background;
    }
    if (kind == OutputKind::Webp && (width > kMaxWebpSide || height > kMaxWebpSide))
        return fail(kExitUsage, output + ": a WebP is at most " + std::to_string(kMaxWebpSide) +
                                    " pixels a side, not " + std::to_string(width) + "x" + std::to_string(height));

    FramePlan plan;
    // --frame gives a one-frame plan for any kind, so an animated output then holds a single
    // frame. That frame lasts one source frame, for example 1000 / 30 = 33 ms at 30 fps, and never
    // less than 1 ms.
    if (kind == OutputKind::Png || parsed.has("--frame")) {
        const uint32_t frame = parsed.has("--frame") ? uint32_t(single) : first;
        plan.frames.push_back({frame, 0});
        plan.endMs = animation.frameRate > 0 ? uint32_t(1000 / animation.frameRate) : 1;
        if (plan.endMs == 0) plan.endMs = 1;
    } else {
        // An animation's last frame sits on its out-point, which is also the
        // first frame of the next loop: animated outputs stop before it.
        const bool loops = kind != OutputKind::Directory;
        // The last frame stays in only for a directory. For example, 61 frames give 0..59 for
        // animated outputs and 0..60 for a directory. Animations with two frames or fewer (one for
        // a directory) are reduced to frame 0.
        if (!parsed.has("--frames"))
            last = animation.totalFrames > (loops ? 2u : 1u) ? animation.totalFrames - (loops ? 2 : 1) : 0;
        // GIF delays are whole centiseconds of at least 2: faster animations
        // drop every second (third...) frame.
        if (kind == OutputKind::Gif) {
            const double rate = fps > 0 ? fps : (animation.frameRate > 0 ? animation.frameRate : 30);
            // The rate is divided by the smallest whole number that brings it to 50 or below: 60
            // fps gives 60 / 2 = 30, and 120 fps gives 120 / 3 = 40. With no --fps and no usable
            // animation rate, 30 is assumed, which needs no change.
            if (rate > 50) fps = rate / std::ceil(rate / 50);
        }
        // A failed plan is the user's mistake only when --frames chose the range. A default range
        // that fails is a failure of the input.
        if (!planFrames(first, last, animation.totalFrames, animation.frameRate, fps, &plan, &error))
            return fail(parsed.has("--frames") ? kExitUsage : kExitFailure, displayName(path) + ": " + error);
    }

    // A PNG is drawn on this thread with no progress bar and no memory check, after which the
    // function returns.
    if (kind == OutputKind::Png) {
        Picture picture(width, height);
        animation.render(plan.frames[0].frame, picture.pixels.data(), width, height);
        if (background) compositeOver(picture, background);
        return writePng(output, picture, &error) ? kExitOk : fail(kExitFailure, error);
    }

    // Memory is checked before any work: each thread keeps two frames in
    // flight and the writers hold a few more of the same size.
    const uint64_t frameBytes = uint64_t(width) * height * 4;
    // The budget is half of physical memory. Threads are dropped one at a time until 2 frames per
    // thread plus 8 more fit, but at least one thread is always kept.
    const uint64_t budget = uint64_t(sysconf(_SC_PHYS_PAGES)) * uint64_t(sysconf(_SC_PAGESIZE)) / 2;
    while (threads > 1 && frameBytes * (2 * threads + 8) > budget) --threads;
    // A budget of 0 turns the check off. For example a 3840x2160 frame is 33,177,600 bytes, so ten
    // of them, about 316 MiB, must fit in half of memory.
    if (budget && frameBytes * 10 > budget)
        return fail(kExitFailure, displayName(path) + ": frames of " + std::to_string(width) + "x" +
                                      std::to_string(height) + " need about " + std::to_string(frameBytes * 10 >> 20) +
                                      " MiB, more than half of this machine's memory; choose a smaller --size");

    // Interrupts are caught only from here on, so an interrupt during the earlier checks and
    // loading is not caught by this code.
    catchInterrupts();
    const FrameJob job = {&module, &bytes, width, height, background, threads, parsed.get("--animation")};
    auto interrupted = [&]() { return fail(128 + interruption(), "interrupted; nothing was written"); };

    if (kind == OutputKind::Directory) {
        StagedDirectory staged(output);
        if (!staged.open(parsed.has("--force"), &error)) return fail(kExitFailure, error);
        std::vector<uint32_t> frames;
        for (const PlannedFrame& f : plan.frames) frames.push_back(f.frame);
        // Names use four digits until there are more than 10000 frames. Then the width comes from
        // the last index: 12000 frames go up to "11999", which has five digits.
        const int digits = frames.size() > 10000 ? int(std::to_string(frames.size() - 1).size()) : 4;
        Progress progress(frames.size(), parsed.has("--quiet"));
        // Each thread encodes the frames it draws.
        const bool drawn = drawFrames(
            job, frames,
            [&](size_t i, Picture& picture, std::string* why) {
                char name[32];
                // The number is the frame's position in the plan, counted from 0, not its frame
                // number in the animation. A range of 10..20 therefore writes frame_0000.png to
                // frame_0010.png.
                std::snprintf(name, sizeof name, "/frame_%0*zu.png", digits, i);
                return writePng(staged.temporaryPath() + name, picture, why);
            },
            [&](size_t, const Picture&, std::string*) {
                progress.step();
                return true;
            },
            &error);
        progress.clear();
        if (interruption()) return interrupted();
        // commit is reached only after every frame was written and no interrupt was seen. A
        // failure leaves it uncalled and returns the error that drawFrames or commit set.
        if (!drawn || !staged.commit(&error)) return fail(kExitFailure, error);
        return kExitOk;
    }

    std::unique_ptr<AnimationWriter> writer;
    if (kind == OutputKind::Webp) writer = makeWebpWriter(output, width, height, webpOptions);
    if (kind == OutputKind::Apng) writer = makeApngWriter(output, width, height);
    if (video) {
        // Only the video writer can fail here. WebM keeps transparency, and the plan's fps sets
        // the video's frame rate.
        writer = makeVideoWriter(output, width, height, VideoOptions{kind == OutputKind::Webm, plan.fps}, &error);
        if (!writer) return fail(kExitFailure, error);
    }
    if (kind == OutputKind::Gif) {
        // One palette for the whole animation when its colours fit, from
        // evenly spread frames.
        std::vector<uint32_t> sampled;
        // Up to 12 frames are spread over the plan, with the first and the last included. For
        // example, 100 planned frames give the plan indices i * 99 / 11, which are 0, 9, 18, ...
        // 99.
        const size_t sampleCount = std::min<size_t>(plan.frames.size(), 12);
        for (size_t i = 0; i < sampleCount; ++i)
            sampled.push_back(
                plan.frames[sampleCount > 1 ? i * (plan.frames.size() - 1) / (sampleCount - 1) : 0].frame);
        ColourHistogram histogram;
        // This first pass only counts colours, so it passes no per-thread callback. It runs before
        // the writer exists, so makeGifWriter receives the finished palette.
        if (!drawFrames(
                job, sampled, nullptr,
                [&](size_t, const Picture& picture, std::string*) {
                    addGifColours(histogram, picture);
                    return true;
                },
                &error))
            return interruption() ? interrupted() : fail(kExitFailure, error);
        // The palette built from the sampled frames is capped at 255 colours.
        gifOptions.globalPalette = histogram.build(255);
        writer = makeGifWriter(output, width, height, std::move(gifOptions));
    }
    std::vector<uint32_t> frames;
    for (const PlannedFrame& f : plan.frames) frames.push_back(f.frame);
    Progress progress(frames.size(), parsed.has("--quiet"));
    bool written = drawFrames(
        job, frames, nullptr,
        [&](size_t i, const Picture& picture, std::string* why) {
            // Each frame's start time in milliseconds comes from the plan entry with the same
            // index. A writer error stops drawing and leaves its message in `why`.
            if (!writer->add(picture, plan.frames[i].startMs, why)) return false;
            progress.step();
            return true;
        },
        &error);
    if (interruption()) return interrupted();
    // finish runs only when every frame was added. It receives the plan's end time, which fixes
    // how long the last frame lasts.
    written = written && writer->finish(plan.endMs, &error);
    progress.clear();
    // A second check covers an interrupt that arrives while the writer is finishing.
    if (interruption()) return interrupted();
    return written ? kExitOk : fail(kExitFailure, error);
}

} // namespace brixtool
