#include "library_path.h"

#include <unistd.h>

#include <climits>

namespace brixtool {
namespace {

// The executable's own directory: the libraries found are the ones built or
// installed with it, not ones picked up from the library search path.
std::string executableDirectory()
{
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    std::string exe(path, size_t(n));
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? "." : exe.substr(0, slash);
}

} // namespace

std::string libraryPath(const std::string& fileName)
{
    const std::string here = executableDirectory();
    const std::string beside = here + "/" + fileName;
    if (access(beside.c_str(), F_OK) == 0) return beside;
#ifdef BRIX_MODULE_FROM_BIN
    const std::string installed = here + "/" BRIX_MODULE_FROM_BIN "/" + fileName;
    if (access(installed.c_str(), F_OK) == 0) return installed;
#endif
    return beside;
}

} // namespace brixtool
