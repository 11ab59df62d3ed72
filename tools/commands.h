// The brix subcommands and what they share. Each subcommand takes the
// arguments after its name and returns the process exit status.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image_files.h"
#include "module_loader.h"
#include "options.h"

namespace brixtool {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1; // the work could not be done
constexpr int kExitUsage = 2;   // the command line is wrong

// Output pictures larger than this on a side are refused: the buffer alone
// would take gigabytes.
constexpr uint32_t kMaxSide = 16384;

int runInfo(const std::vector<std::string>& args);
int runRender(const std::vector<std::string>& args);
int runSheet(const std::vector<std::string>& args);
int runBench(const std::vector<std::string>& args);

// Prints "brix: message" on standard error and returns status.
int fail(int status, const std::string& message);

// Shared start of every subcommand: prints help when asked, parses the
// options and checks that exactly one FILE (at least one with manyInputs) is
// given. Returns -1 to go on, otherwise the exit status to return.
int startCommand(const char* name, const char* help, const std::vector<std::string>& args,
                 const std::vector<OptionSpec>& specs, ParsedArgs* parsed, bool manyInputs = false);

// Why bytes read from path did not load: the kind of input, then the core's
// reason and where in the text it lies.
std::string loadFailure(const std::string& path, const std::vector<unsigned char>& bytes,
                        const std::string& animationId = std::string());

// The core's account of loading bytes: why they are refused, where, and the
// limits the load met. The module's table says only whether a load worked, so
// this asks the core linked into the command, never the module.
struct LoadDiagnosis {
    bool refused = false;
    std::string reason;   // empty when the bytes load
    std::string position; // "layers[3].ks.p.k[2], near byte 1234", "byte 57", or empty
    std::vector<std::string> limits;
};
LoadDiagnosis diagnose(const std::vector<unsigned char>& bytes, const std::string& animationId);

// Reads FILE (or standard input) and loads it, or the archive's animation
// with the given id; *bytes keeps what was loaded. Image files a JSON
// document names next to itself are read into it; a one-line warning names
// each one missing or refused, and *images (when given) receives them all.
bool loadAnimation(const std::string& path, Animation* animation, std::vector<unsigned char>* bytes, std::string* error,
                   const std::string& animationId = std::string(), ImageFileReport* images = nullptr);

// The output size from --size WxH or --scale S, else the animation's own.
bool chooseSize(const ParsedArgs& args, const Animation& animation, const std::string& path, uint32_t* width,
                uint32_t* height, std::string* error, int* status);

} // namespace brixtool
