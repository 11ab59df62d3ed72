// brix sheet: a contact sheet of evenly spaced frames on a checkerboard.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "commands.h"
#include "frame_plan.h"
#include "image.h"
#include "input.h"
#include "progress.h"

namespace brixtool {

namespace {

const char kHelp[] =
    "usage: brix sheet FILE -o SHEET.png|SHEET.webp [--cols N] [--count N] [--size WxH]\n"
    "\n"
    "Draws evenly spaced frames, from the first to the last, side by side on a\n"
    "checkerboard (so transparency shows) into one PNG or lossless WebP.\n"
    "  -o, --output SHEET       where to write: a .png or .webp file\n"
    "  --count N                how many frames (default 12, at most the frame count)\n"
    "  --cols N                 frames per row (default: a near-square grid)\n"
    "  --size WxH               size of each frame (default: the animation's own,\n"
    "                           scaled down to at most 160 pixels a side)\n"
    "  --quiet                  no progress bar\n";

// Pixels between neighbouring cells, and also around the outer edge of the sheet.
constexpr uint32_t kGap = 4;
constexpr uint32_t kDefaultCell = 160;
// An opaque mid grey.
constexpr uint32_t kGutter = 0xFF606060;

} // namespace

int runSheet(const std::vector<std::string>& args)
{
    const std::vector<OptionSpec> specs = {
        {"--output", "-o", true},  {"--cols", nullptr, true}, {"--count", nullptr, true},
        {"--size", nullptr, true}, {"--quiet", "-q", false},  {"--animation", nullptr, true},
    };
    ParsedArgs parsed;
    const int started = startCommand("sheet", kHelp, args, specs, &parsed);
    if (started >= 0) return started;
    std::string error;
    if (!parsed.has("--output")) return fail(kExitUsage, "sheet needs an output: -o SHEET.png");
    const std::string& path = parsed.positional[0];
    const std::string output = parsed.get("--output");
    const bool webp = endsWithNoCase(output, ".webp");
    if (!webp && !endsWithNoCase(output, ".png"))
        return fail(kExitUsage, output + ": unknown sheet kind; name a .png or .webp file");
    // A `cols` of 0 means no --cols was given, and a near-square grid is chosen below.
    int64_t count = 12, cols = 0;
    if (parsed.has("--count") && !parseInteger(parsed.get("--count"), 1, 1000, &count))
        return fail(kExitUsage, "bad count '" + parsed.get("--count") + "': expected 1 to 1000");
    if (parsed.has("--cols") && !parseInteger(parsed.get("--cols"), 1, 1000, &cols))
        return fail(kExitUsage, "bad column count '" + parsed.get("--cols") + "': expected 1 to 1000");
    uint32_t cellW = 0, cellH = 0;
    if (parsed.has("--size") && !parseSize(parsed.get("--size"), 4096, &cellW, &cellH, &error))
        return fail(kExitUsage, error);

    Module module;
    if (!module.open(&error)) return fail(kExitFailure, error);
    Animation animation(module);
    std::vector<unsigned char> bytes;
    if (!loadAnimation(path, &animation, &bytes, &error, parsed.get("--animation"))) return fail(kExitFailure, error);
    if (!parsed.has("--size")) {
        const double w = animation.width, h = animation.height;
        if (!(w >= 1 && h >= 1))
            return fail(kExitFailure, displayName(path) + ": the animation has no size; give --size WxH");
        // The scale never goes above 1, so small animations keep their own size. For example
        // 1920x1080 gives a scale of 160 / 1920 and a cell of 160x90.
        const double scale = std::min(1.0, double(kDefaultCell) / std::max(w, h));
        cellW = uint32_t(std::max(1.0, std::round(w * scale)));
        cellH = uint32_t(std::max(1.0, std::round(h * scale)));
    }

    // The count is capped at the number of frames, so each cell shows a different frame index when
    // the spacing allows it.
    if (uint64_t(count) > animation.totalFrames) count = animation.totalFrames;
    const std::vector<uint32_t> frames = evenlySpacedFrames(animation.totalFrames, uint32_t(count));
    if (frames.empty()) return fail(kExitFailure, displayName(path) + ": the animation has no frames");
    // The columns are the square root of the count, rounded up. For example 12 frames give 4
    // columns and, below, 3 rows.
    if (cols == 0) cols = int64_t(std::ceil(std::sqrt(double(frames.size()))));
    if (uint64_t(cols) > frames.size()) cols = int64_t(frames.size());
    const uint64_t rows = (frames.size() + uint64_t(cols) - 1) / uint64_t(cols);
    // Each cell adds its gap and one more gap closes the edge. For example 4 columns of 160 give 4
    // * 164 + 4 = 660 pixels, and 3 rows of 90 give 3 * 94 + 4 = 286 pixels.
    const uint64_t sheetW = uint64_t(cols) * (cellW + kGap) + kGap, sheetH = rows * (cellH + kGap) + kGap;
    if (sheetW > kMaxSide || sheetH > kMaxSide)
        return fail(kExitUsage, "the sheet would be " + std::to_string(sheetW) + "x" + std::to_string(sheetH) +
                                    " pixels; use fewer frames or a smaller --size");

    // Grey gutters between the frames; each frame on its own checkerboard.
    Picture sheet{uint32_t(sheetW), uint32_t(sheetH)};
    std::fill(sheet.pixels.begin(), sheet.pixels.end(), kGutter);
    // The checkerboard is drawn once and reused under every cell.
    Picture board(cellW, cellH);
    fillCheckerboard(board, 8);
    Picture cell(cellW, cellH);
    Progress progress(frames.size(), parsed.has("--quiet"));
    // Frames are drawn one after another on this thread. `cell` is overwritten by each render, and
    // the board is always drawn before the frame so that transparent pixels show the board.
    for (size_t i = 0; i < frames.size(); ++i) {
        animation.render(frames[i], cell.pixels.data(), cellW, cellH);
        const uint32_t x = kGap + uint32_t(i % uint64_t(cols)) * (cellW + kGap);
        const uint32_t y = kGap + uint32_t(i / uint64_t(cols)) * (cellH + kGap);
        drawOver(sheet, board, x, y);
        drawOver(sheet, cell, x, y);
        progress.step();
    }
    progress.clear();
    const bool written = webp ? writeWebp(output, sheet, &error) : writePng(output, sheet, &error);
    return written ? kExitOk : fail(kExitFailure, error);
}

} // namespace brixtool
