/*
 * Stages frames in a directory made by mkdtemp beside the target and moves them into place on
 * commit. open checks the target and creates the staging directory; callers write into
 * temporaryPath; commit renames the whole directory over a missing or empty target, or, for a
 * forced non-empty one, deletes its frame files and moves the new files in one at a time. Unless
 * commit succeeds, the destructor removes the staging directory and its files.
 */
#include "staged_directory.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace brixtool {

namespace {

std::vector<std::string> entries(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// The names this command gives frames: frame_ and digits, .png.
bool isFrameName(const std::string& name)
{
    // 6 characters for frame_ and 4 for .png plus at least one digit: the shortest accepted name,
    // frame_0.png, has 11.
    if (name.size() < 11 || name.compare(0, 6, "frame_") != 0 || name.compare(name.size() - 4, 4, ".png") != 0)
        return false;
    for (size_t i = 6; i < name.size() - 4; ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

} // namespace

StagedDirectory::~StagedDirectory()
{
    if (mCommitted || mTemporary.empty()) return;
    // Only files directly inside are removed; rmdir then succeeds only if nothing else is left.
    for (const std::string& name : entries(mTemporary)) unlink((mTemporary + "/" + name).c_str());
    rmdir(mTemporary.c_str());
}

bool StagedDirectory::open(bool force, std::string* error)
{
    struct stat st;
    if (stat(mPath.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
            *error = mPath + ": not a directory";
            return false;
        }
        if (!force && !entries(mPath).empty()) {
            *error = mPath + ": the directory holds other files; name a new or empty one, or add --force";
            return false;
        }
    }
    std::string pattern = mPath + ".tmp-XXXXXX";
    if (!mkdtemp(&pattern[0])) {
        *error = mPath + ": cannot create the directory: " + std::strerror(errno);
        return false;
    }
    mTemporary = pattern;
    // mkdtemp creates the directory for its owner only; this widens it to 0777 minus the umask,
    // 0755 with a 022 mask.
    chmod(
        mTemporary.c_str(), 0777 & ~[] {
            const mode_t m = umask(0);
            umask(m);
            return m;
        }());
    return true;
}

bool StagedDirectory::commit(std::string* error)
{
    struct stat st;
    const bool exists = stat(mPath.c_str(), &st) == 0;
    // An empty existing target is removed so the staging directory can be renamed into its place.
    if (exists && entries(mPath).empty()) rmdir(mPath.c_str());
    // The whole directory is renamed when the target never existed or is gone after that rmdir.
    if (!exists || stat(mPath.c_str(), &st) != 0) {
        if (std::rename(mTemporary.c_str(), mPath.c_str()) != 0) {
            *error = mPath + ": cannot create the directory: " + std::strerror(errno);
            return false;
        }
        mCommitted = true;
        return true;
    }
    // Only frame_ digits .png names are deleted, so other files in a forced directory survive.
    for (const std::string& name : entries(mPath))
        if (isFrameName(name) && unlink((mPath + "/" + name).c_str()) != 0) {
            *error = mPath + "/" + name + ": cannot remove: " + std::strerror(errno);
            return false;
        }
    for (const std::string& name : entries(mTemporary))
        if (std::rename((mTemporary + "/" + name).c_str(), (mPath + "/" + name).c_str()) != 0) {
            *error = mPath + "/" + name + ": cannot write: " + std::strerror(errno);
            return false;
        }
    // Every file has been moved out by now, so the staging directory is empty.
    rmdir(mTemporary.c_str());
    mCommitted = true;
    return true;
}

} // namespace brixtool
