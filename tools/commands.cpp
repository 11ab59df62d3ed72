#include "commands.h"

#include <cstdio>

#include "image.h"
#include "input.h"
#include "module_loader.h"
#include "options.h"

namespace brixtool {

namespace {

// Output pictures larger than this on a side are refused: the buffer alone
// would take gigabytes.
constexpr uint32_t kMaxSide = 16384;

const char kInfoHelp[] =
    "usage: brix info FILE\n"
    "\n"
    "Prints the animation's size, frame count, frame rate and duration.\n";

const char kRenderHelp[] =
    "usage: brix render FILE -o OUT.png [--frame N] [--size WxH]\n"
    "\n"
    "Draws one frame of the animation into a PNG with a transparent background.\n"
    "  -o, --output OUT   the PNG to write\n"
    "  --frame N          frame number counted from the first frame (default 0;\n"
    "                     numbers past the end give the last frame)\n"
    "  --size WxH         picture size (default: the animation's own); the\n"
    "                     animation is scaled to fit and centred\n";

// Loads FILE through the module; on failure reports it and returns false.
bool loadAnimation(const std::string& path, Animation* animation, std::string* error)
{
    std::vector<unsigned char> bytes;
    if (!readInput(path, &bytes, error)) return false;
    if (!animation->load(bytes)) {
        const std::string name = path == "-" ? "standard input" : path;
        *error = name + (looksLikeArchive(bytes) ? ": not a supported dotLottie archive"
                                                 : ": not a valid Lottie document");
        return false;
    }
    return true;
}

bool wantsHelp(const std::vector<std::string>& args)
{
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") return true;
    return false;
}

} // namespace

int fail(int status, const std::string& message)
{
    std::fprintf(stderr, "brix: %s\n", message.c_str());
    return status;
}

int runInfo(const std::vector<std::string>& args)
{
    if (wantsHelp(args)) {
        std::fputs(kInfoHelp, stdout);
        return kExitOk;
    }
    ParsedArgs parsed;
    std::string error;
    if (!parseArgs(args, {}, &parsed, &error)) return fail(kExitUsage, error);
    if (parsed.positional.size() != 1) return fail(kExitUsage, "info takes one FILE (try 'brix info --help')");
    const std::string& path = parsed.positional[0];

    Module module;
    if (!module.open(&error)) return fail(kExitFailure, error);
    Animation animation(module);
    if (!loadAnimation(path, &animation, &error)) return fail(kExitFailure, error);

    std::printf("%s\n", path == "-" ? "(standard input)" : path.c_str());
    std::printf("  size        %u x %u\n", animation.width, animation.height);
    std::printf("  frames      %u\n", animation.totalFrames);
    std::printf("  frame rate  %g fps\n", animation.frameRate);
    if (animation.frameRate > 0 && animation.totalFrames > 0)
        std::printf("  duration    %.3f s\n", double(animation.totalFrames - 1) / animation.frameRate);
    else
        std::printf("  duration    unknown\n");
    return kExitOk;
}

int runRender(const std::vector<std::string>& args)
{
    if (wantsHelp(args)) {
        std::fputs(kRenderHelp, stdout);
        return kExitOk;
    }
    ParsedArgs parsed;
    std::string error;
    const std::vector<OptionSpec> specs = {
        {"--output", "-o", true},
        {"--frame", nullptr, true},
        {"--size", nullptr, true},
    };
    if (!parseArgs(args, specs, &parsed, &error)) return fail(kExitUsage, error);
    if (parsed.positional.size() != 1) return fail(kExitUsage, "render takes one FILE (try 'brix render --help')");
    if (!parsed.has("--output")) return fail(kExitUsage, "render needs an output: -o OUT.png");
    const std::string& path = parsed.positional[0];
    const std::string output = parsed.get("--output");

    int64_t frame = 0;
    if (parsed.has("--frame") && !parseInteger(parsed.get("--frame"), 0, UINT32_MAX, &frame))
        return fail(kExitUsage, "bad frame '" + parsed.get("--frame") + "': expected a whole number from 0");
    uint32_t width = 0, height = 0;
    if (parsed.has("--size") && !parseSize(parsed.get("--size"), kMaxSide, &width, &height, &error))
        return fail(kExitUsage, error);

    Module module;
    if (!module.open(&error)) return fail(kExitFailure, error);
    Animation animation(module);
    if (!loadAnimation(path, &animation, &error)) return fail(kExitFailure, error);
    if (!parsed.has("--size")) {
        width = animation.width;
        height = animation.height;
        if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
            return fail(kExitFailure, path + ": the animation's own size " + std::to_string(width) + "x" +
                                          std::to_string(height) + " cannot be drawn; give --size WxH");
    }

    Picture picture(width, height);
    animation.render(uint32_t(frame), picture.pixels.data(), width, height);
    if (!writePng(output, picture, &error)) return fail(kExitFailure, error);
    return kExitOk;
}

} // namespace brixtool
