// brix: renders Lottie animations to pictures through the brix module.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"

namespace {

// Printed to stderr when no command is given, and to stdout with success when help is asked for.
const char kUsage[] =
    "usage: brix COMMAND [options]\n"
    "\n"
    "commands:\n"
    "  render FILE -o OUT [options]   draw frames to .png, animated .webp or .gif, or a directory/\n"
    "  sheet FILE -o SHEET.png        a contact sheet of evenly spaced frames\n"
    "  info FILE [--json]             size, frames, frame rate, duration and features\n"
    "  bench FILE                     load and render times, frames per second, memory\n"
    "\n"
    "FILE is a Lottie JSON document or a dotLottie archive ('-' reads standard input).\n"
    "Run 'brix COMMAND --help' for the options of a command.\n";

} // namespace

// Dispatches on the first argument and hands the remaining arguments, without the command name, to
// the matching subcommand. That subcommand's return value becomes the exit status.
int main(int argc, char** argv)
{
    using namespace brixtool;
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    if (command == "info") return runInfo(args);
    if (command == "render") return runRender(args);
    if (command == "sheet") return runSheet(args);
    if (command == "bench") return runBench(args);
    // Anything else, including an option given before any command, is a usage error.
    return fail(kExitUsage, "unknown command '" + command + "' (try 'brix --help')");
}
