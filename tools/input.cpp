/*
 * Reads the command's input whole into memory, from a path or from standard input, capped at the
 * 32-bit length the module accepts. It recognises archives by their leading bytes, and displayName
 * gives the form used in messages.
 */
#include "input.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace brixtool {

namespace {

// The module takes a 32-bit length.
constexpr size_t kMaxInput = UINT32_MAX;

} // namespace

std::string displayName(const std::string& path) { return path == "-" ? "standard input" : path; }

bool readInput(const std::string& path, std::vector<unsigned char>* bytes, std::string* error)
{
    std::FILE* f = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (!f) {
        *error = path + ": cannot read: " + std::strerror(errno);
        return false;
    }
    bytes->clear();
    unsigned char chunk[65536];
    bool tooLarge = false;
    size_t n;
    // Each 64 KiB chunk is checked before it is appended, so the buffer never grows past
    // kMaxInput.
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        if (bytes->size() + n > kMaxInput) {
            tooLarge = true;
            break;
        }
        bytes->insert(bytes->end(), chunk, chunk + n);
    }
    const bool failed = std::ferror(f);
    // errno is saved first because fclose may change it, and standard input is left open. A read
    // error is reported ahead of size, and empty input is an error.
    const int savedErrno = errno;
    if (f != stdin) std::fclose(f);
    if (failed) {
        *error = displayName(path) + ": cannot read: " + std::strerror(savedErrno);
        return false;
    }
    if (tooLarge) {
        *error = displayName(path) + ": too large (over 4 GiB)";
        return false;
    }
    if (bytes->empty()) {
        *error = displayName(path) + ": empty file";
        return false;
    }
    return true;
}

bool looksLikeArchive(const std::vector<unsigned char>& bytes)
{
    return bytes.size() >= 4 && bytes[0] == 'P' && bytes[1] == 'K' && bytes[2] == 3 && bytes[3] == 4;
}

} // namespace brixtool
