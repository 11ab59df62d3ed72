// Reading the animation a command works on.
#pragma once

#include <string>
#include <vector>

namespace brixtool {

// Reads a whole file, or standard input for "-". On failure *error names the
// file and the reason.
bool readInput(const std::string& path, std::vector<unsigned char>* bytes, std::string* error);

// "standard input" for "-", the path otherwise.
std::string displayName(const std::string& path);

// True when the bytes start like a ZIP archive (a dotLottie file).
bool looksLikeArchive(const std::vector<unsigned char>& bytes);

} // namespace brixtool
