// brix info: what an animation is and what of it brix draws.
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "archive_contents.h"
#include "commands.h"
#include "document_facts.h"
#include "input.h"

namespace brixtool {

namespace {

const char kHelp[] =
    "usage: brix info FILE [--json | --why]\n"
    "\n"
    "Prints the animation's size, frame count, frame rate and duration, its layer\n"
    "and shape counts, the features it uses that brix does not draw, and how many\n"
    "expressions it carries and how many of them failed (running them on a few\n"
    "frames first).\n"
    "  --json   print one JSON object instead of text\n"
    "  --why    say whether the file loads and, if not, why and where in the text;\n"
    "           list the limits the load met (exit status 1 when it does not load)\n";

// Returns 0 when the frame rate or frame count is not positive. For example, 60 frames at 30 fps
// span 59 / 30, about 1.967 s, because the last frame starts the end of the span rather than
// finishing it.
double durationOf(const Animation& animation)
{
    // The document's own span: from the first frame to the last.
    return animation.frameRate > 0 && animation.totalFrames > 0 ? (animation.totalFrames - 1) / animation.frameRate : 0;
}

// Scripts run as frames render: a few frames spread over the animation,
// drawn small, show most failures.
bool examineExpressions(const Animation& animation, BrixExpressionReport* report)
{
    // When the module cannot report expressions, this returns false, and runInfo then shows no
    // expression figures.
    if (!animation.expressions(report)) return false;
    // With no scripts there is nothing to run, so the renders are skipped.
    if (report->scripts == 0) return true;
    std::vector<uint32_t> pixels(32 * 32);
    const uint32_t last = animation.totalFrames > 0 ? animation.totalFrames - 1 : 0;
    // Renders five frames spread over the animation: for 100 frames, last is 99, so frames 0, 24,
    // 49, 75 and 99 are drawn into a 32 x 32 buffer that is then thrown away.
    for (uint32_t frame : {0u, last / 4, last / 2, last - last / 4, last})
        animation.render(frame, pixels.data(), 32, 32);
    // The report is read again after the renders, so failures those renders caused are counted.
    return animation.expressions(report);
}

void printText(const std::string& path, const Animation& animation, const DocumentFacts& facts,
               const BrixExpressionReport* expressions)
{
    // A path of - stands for standard input.
    std::printf("%s\n", path == "-" ? "(standard input)" : path.c_str());
    std::printf("  size         %u x %u\n", animation.width, animation.height);
    std::printf("  frames       %u\n", animation.totalFrames);
    std::printf("  frame rate   %g fps\n", animation.frameRate);
    if (animation.frameRate > 0) std::printf("  duration     %.3f s\n", durationOf(animation));
    else std::printf("  duration     unknown\n");
    // Without readable document facts, only the module's own figures are printed.
    if (!facts.readable) return;
    std::string types;
    // Layer types become a parenthesised list after the total, such as "3 (2 shape, 1 image)", in
    // the order layerTypes yields them.
    for (const auto& [type, count] : facts.layerTypes)
        types += (types.empty() ? " (" : ", ") + std::to_string(count) + " " + type;
    if (!types.empty()) types += ")";
    std::printf("  layers       %d%s\n", facts.layers, types.c_str());
    std::printf("  shapes       %d\n", facts.shapes);
    std::printf("  masks        %d\n", facts.masks);
    std::printf("  mattes       %d\n", facts.mattes);
    std::printf("  images       %d\n", facts.images);
    std::string missing;
    for (const std::string& f : facts.unsupported) missing += (missing.empty() ? "" : ", ") + f;
    std::printf("  not drawn    %s\n", missing.empty() ? "nothing (every feature is supported)" : missing.c_str());
    // Expression figures appear only when the report was available and counted at least one
    // script; firstError is shown only when it is non-empty.
    if (expressions && expressions->scripts > 0) {
        if (expressions->firstError[0])
            std::printf("  expressions  %u, %u failed (first: %s)\n", expressions->scripts, expressions->failed,
                        expressions->firstError);
        else std::printf("  expressions  %u, %u failed\n", expressions->scripts, expressions->failed);
    }
}

// Image files named next to the document: which were read and which not.
void printImageFiles(const ImageFileReport& images)
{
    // Joins names with commas; each list is printed only when it is non-empty.
    auto list = [](const std::vector<std::string>& files) {
        std::string text;
        for (const std::string& f : files) text += (text.empty() ? "" : ", ") + f;
        return text;
    };
    if (!images.embedded.empty()) std::printf("  image files  %s\n", list(images.embedded).c_str());
    if (!images.missing.empty()) std::printf("  missing      %s\n", list(images.missing).c_str());
    if (!images.refused.empty())
        std::printf("  refused      %s (outside the document's folder)\n", list(images.refused).c_str());
}

void printArchive(const ArchiveContents& archive)
{
    // Nothing is printed for input that is not a readable archive.
    if (!archive.readable) return;
    std::printf("  archive      %s%s\n", archive.layout.c_str(),
                archive.repaired ? " (central directory misplaced by its end record; read anyway)" : "");
    std::printf("  animations   %zu\n", archive.animations.size());
    for (const ArchiveAnimation& a : archive.animations) {
        if (a.loads)
            std::printf("    %-20s %u x %u, %u frames at %g fps  (%s)\n", a.id.c_str(), a.width, a.height,
                        a.totalFrames, a.frameRate, a.entry.c_str());
        else std::printf("    %-20s does not load  (%s)\n", a.id.c_str(), a.entry.c_str());
    }
    size_t bad = 0;
    // Counts the images with a non-empty problem, which are the ones that cannot be decoded.
    for (const ArchiveImage& i : archive.images) bad += !i.problem.empty();
    // The ", N cannot be decoded" suffix is a temporary string that lives until printf returns, so
    // its c_str stays valid for the call.
    std::printf("  image files  %zu in the archive%s\n", archive.images.size(),
                bad ? (", " + std::to_string(bad) + " cannot be decoded").c_str() : "");
    for (const ArchiveImage& i : archive.images) {
        if (i.problem.empty()) std::printf("    %s  %d x %d\n", i.entry.c_str(), i.width, i.height);
        else std::printf("    %s  cannot be decoded: %s\n", i.entry.c_str(), i.problem.c_str());
    }
}

void printJson(const std::string& path, const Animation& animation, const DocumentFacts& facts,
               const ImageFileReport& images, const ArchiveContents& archive, const BrixExpressionReport* expressions)
{
    // Builds one compact JSON object in memory and prints it on a single line.
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> json(buffer);
    json.StartObject();
    json.Key("file");
    json.String(path.c_str(), rapidjson::SizeType(path.size()));
    json.Key("width");
    json.Uint(animation.width);
    json.Key("height");
    json.Uint(animation.height);
    json.Key("frames");
    json.Uint(animation.totalFrames);
    json.Key("frameRate");
    json.Double(animation.frameRate);
    json.Key("duration");
    json.Double(durationOf(animation));
    // Document facts and archive fields are written only when they are available, so readers of
    // the output must treat those keys as optional.
    if (facts.readable) {
        json.Key("layers");
        json.Int(facts.layers);
        json.Key("layerTypes");
        json.StartObject();
        for (const auto& [type, count] : facts.layerTypes) {
            json.Key(type.c_str());
            json.Int(count);
        }
        json.EndObject();
        json.Key("shapes");
        json.Int(facts.shapes);
        json.Key("masks");
        json.Int(facts.masks);
        json.Key("mattes");
        json.Int(facts.mattes);
        json.Key("images");
        json.Int(facts.images);
        json.Key("unsupported");
        json.StartArray();
        for (const std::string& f : facts.unsupported) json.String(f.c_str());
        json.EndArray();
    }
    if (archive.readable) {
        json.Key("archive");
        json.StartObject();
        json.Key("layout");
        json.String(archive.layout.c_str());
        json.Key("repaired");
        json.Bool(archive.repaired);
        json.Key("animations");
        json.StartArray();
        for (const ArchiveAnimation& a : archive.animations) {
            json.StartObject();
            json.Key("id");
            json.String(a.id.c_str());
            json.Key("entry");
            json.String(a.entry.c_str());
            json.Key("loads");
            json.Bool(a.loads);
            json.Key("width");
            json.Uint(a.width);
            json.Key("height");
            json.Uint(a.height);
            json.Key("frames");
            json.Uint(a.totalFrames);
            json.Key("frameRate");
            json.Double(a.frameRate);
            json.EndObject();
        }
        json.EndArray();
        json.Key("images");
        json.StartArray();
        for (const ArchiveImage& i : archive.images) {
            json.StartObject();
            json.Key("entry");
            json.String(i.entry.c_str());
            json.Key("decodes");
            json.Bool(i.problem.empty());
            if (!i.problem.empty()) {
                json.Key("problem");
                json.String(i.problem.c_str());
            }
            json.EndObject();
        }
        json.EndArray();
        json.EndObject();
    }
    // The three image-file lists are always written, as empty arrays when there is nothing to
    // report.
    for (const auto& [key, files] :
         {std::make_pair("imageFiles", &images.embedded), std::make_pair("missingImages", &images.missing),
          std::make_pair("refusedImages", &images.refused)}) {
        json.Key(key);
        json.StartArray();
        for (const std::string& f : *files) json.String(f.c_str());
        json.EndArray();
    }
    // The expressions object appears whenever the module produced a report, even one with a count
    // of 0.
    if (expressions) {
        json.Key("expressions");
        json.StartObject();
        json.Key("count");
        json.Uint(expressions->scripts);
        json.Key("failed");
        json.Uint(expressions->failed);
        json.Key("firstError");
        json.String(expressions->firstError);
        json.EndObject();
    }
    json.EndObject();
    std::printf("%s\n", buffer.GetString());
}

// The load report: why the file is refused and where, and the limits met.
int printWhy(const std::string& path, const std::string& animationId)
{
    std::vector<unsigned char> bytes;
    std::string error;
    if (!readInput(path, &bytes, &error)) return fail(kExitFailure, error);
    // Image files named next to the document are embedded into the bytes first, so the diagnosis
    // covers the document with its images included.
    embedImageFiles(path, &bytes);
    const LoadDiagnosis d = diagnose(bytes, animationId);
    std::printf("%s\n", path == "-" ? "(standard input)" : path.c_str());
    std::printf("  loads        %s\n", d.refused ? "no" : "yes");
    if (d.refused) {
        std::printf("  reason       %s\n", d.reason.c_str());
        std::printf("  at           %s\n", d.position.empty() ? "(not a place in the text)" : d.position.c_str());
    }
    if (d.limits.empty()) std::printf("  limits met   none\n");
    // The first limit line carries the label, and later ones sit under it with an empty label.
    for (size_t i = 0; i < d.limits.size(); ++i)
        std::printf("  %-12s %s\n", i == 0 ? "limits met" : "", d.limits[i].c_str());
    return d.refused ? kExitFailure : kExitOk;
}

} // namespace

int runInfo(const std::vector<std::string>& args)
{
    ParsedArgs parsed;
    const int started =
        startCommand("info", kHelp, args,
                     {{"--json", nullptr, false}, {"--why", nullptr, false}, {"--animation", nullptr, true}}, &parsed);
    if (started >= 0) return started;
    std::string error;
    const std::string& path = parsed.positional[0];
    // --why works from the bytes alone and returns before the module is opened below; it cannot be
    // combined with --json.
    if (parsed.has("--why")) {
        if (parsed.has("--json")) return fail(kExitUsage, "give --json or --why, not both");
        return printWhy(path, parsed.get("--animation"));
    }

    Module module;
    if (!module.open(&error)) return fail(kExitFailure, error);
    Animation animation(module);
    std::vector<unsigned char> bytes;
    ImageFileReport images;
    if (!loadAnimation(path, &animation, &bytes, &error, parsed.get("--animation"), &images))
        return fail(kExitFailure, error);
    // For an archive, the facts are those of the animation shown.
    std::vector<unsigned char> document = bytes;
    ArchiveContents archive;
    // For an archive, document becomes the text of the animation chosen by --animation, or of the
    // default one. If that text cannot be found, the facts are taken from the archive bytes as
    // they are.
    if (looksLikeArchive(bytes)) {
        archive = examineArchive(bytes, module);
        const std::string text = archiveAnimationText(bytes, parsed.get("--animation"));
        if (!text.empty()) document.assign(text.begin(), text.end());
    }
    DocumentFacts facts = examineDocument(document);
    BrixExpressionReport report = {};
    // expressions stays null when the module cannot report them, and printText and printJson then
    // leave out the expression figures.
    const BrixExpressionReport* expressions = examineExpressions(animation, &report) ? &report : nullptr;
    // A module that runs the document's expressions draws them.
    if (expressions && expressions->scripts > 0)
        facts.unsupported.erase(std::remove(facts.unsupported.begin(), facts.unsupported.end(), "expressions"),
                                facts.unsupported.end());
    // Text output prints the image-file lines and the archive section after the main figures,
    // while JSON puts everything into one object.
    if (parsed.has("--json")) {
        printJson(path, animation, facts, images, archive, expressions);
    } else {
        printText(path, animation, facts, expressions);
        printImageFiles(images);
        printArchive(archive);
    }
    return kExitOk;
}

} // namespace brixtool
