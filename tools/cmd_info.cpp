// brix info: what an animation is and what of it brix draws.
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>

#include "commands.h"
#include "document_facts.h"
#include "input.h"

namespace brixtool {

namespace {

const char kHelp[] =
    "usage: brix info FILE [--json]\n"
    "\n"
    "Prints the animation's size, frame count, frame rate and duration, its layer\n"
    "and shape counts, and the features it uses that brix does not draw.\n"
    "  --json   print one JSON object instead of text\n";

double durationOf(const Animation& animation)
{
    // The document's own span: from the first frame to the last.
    return animation.frameRate > 0 && animation.totalFrames > 0 ? (animation.totalFrames - 1) / animation.frameRate
                                                                 : 0;
}

void printText(const std::string& path, const Animation& animation, const DocumentFacts& facts)
{
    std::printf("%s\n", path == "-" ? "(standard input)" : path.c_str());
    std::printf("  size         %u x %u\n", animation.width, animation.height);
    std::printf("  frames       %u\n", animation.totalFrames);
    std::printf("  frame rate   %g fps\n", animation.frameRate);
    if (animation.frameRate > 0)
        std::printf("  duration     %.3f s\n", durationOf(animation));
    else
        std::printf("  duration     unknown\n");
    if (!facts.readable) return;
    std::string types;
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
}

void printJson(const std::string& path, const Animation& animation, const DocumentFacts& facts)
{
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
    json.EndObject();
    std::printf("%s\n", buffer.GetString());
}

} // namespace

int runInfo(const std::vector<std::string>& args)
{
    ParsedArgs parsed;
    const int started = startCommand("info", kHelp, args, {{"--json", nullptr, false}, {"--animation", nullptr, true}}, &parsed);
    if (started >= 0) return started;
    std::string error;
    const std::string& path = parsed.positional[0];

    Module module;
    if (!module.open(&error)) return fail(kExitFailure, error);
    Animation animation(module);
    std::vector<unsigned char> bytes;
    if (!loadAnimation(path, &animation, &bytes, &error, parsed.get("--animation"))) return fail(kExitFailure, error);
    const DocumentFacts facts = examineDocument(bytes);
    if (parsed.has("--json"))
        printJson(path, animation, facts);
    else
        printText(path, animation, facts);
    return kExitOk;
}

} // namespace brixtool
