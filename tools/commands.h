// The brix subcommands. Each takes its arguments after the subcommand name
// and returns the process exit status.
#pragma once

#include <string>
#include <vector>

namespace brixtool {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;   // the work could not be done
constexpr int kExitUsage = 2;     // the command line is wrong

int runInfo(const std::vector<std::string>& args);
int runRender(const std::vector<std::string>& args);

// Prints "brix: message" on standard error and returns status.
int fail(int status, const std::string& message);

} // namespace brixtool
