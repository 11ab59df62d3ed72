// Where the command finds the libraries built or installed with it.
#pragma once

#include <string>

namespace brixtool {

// The path of a library beside the executable (a build tree) or in the
// library directory of the same installation; the path beside the executable
// when neither exists, for the error message.
std::string libraryPath(const std::string& fileName);

} // namespace brixtool
