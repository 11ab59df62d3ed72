// A directory of frames that appears complete or not at all: frames are
// written into a temporary folder beside it, which takes the directory's
// place when everything is written and is removed otherwise.
#pragma once

#include <string>

namespace brixtool {

class StagedDirectory {
public:
    explicit StagedDirectory(std::string path) : mPath(std::move(path)) {}
    ~StagedDirectory(); // removes the temporary folder unless committed
    StagedDirectory(const StagedDirectory&) = delete;
    StagedDirectory& operator=(const StagedDirectory&) = delete;

    // Refuses an existing directory holding anything unless force is set
    // (old numbered frames must not mix with new ones), then creates the
    // temporary folder.
    bool open(bool force, std::string* error);
    const std::string& temporaryPath() const { return mTemporary; }
    // Puts the frames in place. A forced directory loses its earlier
    // numbered frames and keeps its other files.
    bool commit(std::string* error);

private:
    std::string mPath;
    std::string mTemporary;
    bool mCommitted = false;
};

} // namespace brixtool
