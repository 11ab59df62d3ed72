// brix: renders Lottie animations to pictures through the brix module.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"

namespace {

const char kUsage[] =
    "usage: brix COMMAND [options]\n"
    "\n"
    "commands:\n"
    "  info FILE                         size, frames, frame rate and duration\n"
    "  render FILE -o OUT.png [options]  draw one frame to a PNG\n"
    "\n"
    "FILE is a Lottie JSON document or a dotLottie archive ('-' reads standard input).\n"
    "Run 'brix COMMAND --help' for the options of a command.\n";

} // namespace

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
    return fail(kExitUsage, "unknown command '" + command + "' (try 'brix --help')");
}
