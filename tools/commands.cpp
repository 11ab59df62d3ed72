/*
 * Holds the steps that the brix commands share: argument start-up, reporting errors, loading an
 * animation and choosing the picture size. A command calls startCommand first and continues only
 * on -1, then calls loadAnimation, which reads the input, embeds image files, prints warnings and
 * loads. When loading fails, diagnose and loadFailure turn the library's load report into one
 * message. fail prints to stderr with a "brix: " prefix and returns the status it was given, so
 * callers can write `return fail(...)`.
 */
#include "commands.h"

#include <cmath>
#include <cstdio>

#include "input.h"
#include "module/load_diagnosis.h"

namespace brixtool {

int fail(int status, const std::string& message)
{
    std::fprintf(stderr, "brix: %s\n", message.c_str());
    return status;
}

int startCommand(const char* name, const char* help, const std::vector<std::string>& args,
                 const std::vector<OptionSpec>& specs, ParsedArgs* parsed, bool manyInputs)
{
    // Help is looked for before parsing, so --help anywhere prints help and exits 0 even when the
    // other arguments are invalid.
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") {
            std::fputs(help, stdout);
            return kExitOk;
        }
    std::string error;
    if (!parseArgs(args, specs, parsed, &error)) return fail(kExitUsage, error);
    // Exactly one input is required unless manyInputs is set, which allows one or more. No input
    // at all is always refused.
    if (parsed->positional.size() != 1 && !(manyInputs && !parsed->positional.empty()))
        return fail(kExitUsage, std::string(name) + " takes one FILE (try 'brix " + name + " --help')");
    return -1;
}

LoadDiagnosis diagnose(const std::vector<unsigned char>& bytes, const std::string& animationId)
{
    const brix::LoadReport report = brix::diagnoseLoad(bytes.data(), bytes.size(), animationId.c_str());
    LoadDiagnosis d;
    d.refused = report.refused();
    d.reason = report.reason;
    const std::string path = report.path;
    // A negative offset means the report has no byte position.
    const std::string byte = report.byteOffset >= 0 ? "byte " + std::to_string(report.byteOffset) : std::string();
    // The position reads like "PATH, near byte N", or gives just one of the two parts, or stays
    // empty when there is neither.
    if (!path.empty()) d.position = byte.empty() ? path : path + ", near " + byte;
    else d.position = byte;
    // Each bit from 0 to kLoadLimitCount - 1 is tried as a LoadLimit flag, and a description is
    // added for each limit the load hit.
    for (uint32_t bit = 0; bit < brix::kLoadLimitCount; ++bit) {
        const auto limit = brix::LoadLimit(1u << bit);
        if (report.hasHit(limit)) d.limits.push_back(brix::describeLimit(limit));
    }
    return d;
}

std::string loadFailure(const std::string& path, const std::vector<unsigned char>& bytes,
                        const std::string& animationId)
{
    std::string message = displayName(path) + (looksLikeArchive(bytes) ? ": not a supported dotLottie archive"
                                                                       : ": not a valid Lottie document");
    const LoadDiagnosis d = diagnose(bytes, animationId);
    // When the report does not refuse the input, only the generic message is given, with no reason
    // or position.
    if (!d.refused) return message;
    message += ": " + d.reason + (d.position.empty() ? std::string() : " (at " + d.position + ")");
    return message;
}

bool loadAnimation(const std::string& path, Animation* animation, std::vector<unsigned char>* bytes, std::string* error,
                   const std::string& animationId, ImageFileReport* images)
{
    if (!readInput(path, bytes, error)) return false;
    const ImageFileReport report = embedImageFiles(path, bytes);
    for (const std::string& line : imageWarnings(path, report))
        std::fprintf(stderr, "brix: warning: %s\n", line.c_str());
    if (images) *images = report;
    if (!animation->load(*bytes, animationId)) {
        *error = loadFailure(path, *bytes, animationId);
        // Telling a wrong id from a broken archive: the default still loads.
        if (!animationId.empty()) {
            // The checks run in order. An id on a file that is not an archive gets its own
            // message, and an archive whose default animation loads means the id was wrong.
            // Otherwise the loadFailure message is kept.
            if (!looksLikeArchive(*bytes)) *error = displayName(path) + ": --animation needs a dotLottie archive";
            else if (animation->defaultLoads(*bytes))
                *error = displayName(path) + ": no animation with id '" + animationId + "' (brix info lists them)";
        }
        return false;
    }
    return true;
}

bool chooseSize(const ParsedArgs& args, const Animation& animation, const std::string& path, uint32_t* width,
                uint32_t* height, std::string* error, int* status)
{
    *status = kExitUsage;
    if (args.has("--size") && args.has("--scale")) {
        *error = "give --size or --scale, not both";
        return false;
    }
    // --size is checked against kMaxSide and returned without looking at the animation's size.
    if (args.has("--size")) return parseSize(args.get("--size"), kMaxSide, width, height, error);
    double scale = 1;
    if (args.has("--scale") && !parseNumber(args.get("--scale"), 0, 1000, &scale)) {
        *error = "bad scale '" + args.get("--scale") + "': expected a number above 0";
        return false;
    }
    // Sides are rounded to whole pixels. For example 512 at scale 0.3 is 153.6, which becomes 154.
    const double w = std::round(animation.width * scale), h = std::round(animation.height * scale);
    // The condition is written negated so that a NaN side also fails, since every comparison with
    // NaN is false.
    if (!(w >= 1 && h >= 1 && w <= kMaxSide && h <= kMaxSide)) {
        // A scale the command line chose is a bad value; a document without
        // a usable size is a failure of the input.
        *status = args.has("--scale") ? kExitUsage : kExitFailure;
        char size[64];
        std::snprintf(size, sizeof size, "%.0fx%.0f", w, h);
        *error = displayName(path) + ": cannot draw at " + size + " (each side must be 1 to " +
                 std::to_string(kMaxSide) + "); give --size WxH";
        return false;
    }
    *width = uint32_t(w);
    *height = uint32_t(h);
    return true;
}

} // namespace brixtool
