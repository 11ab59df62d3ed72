// Writing an output file so that a failure never leaves half of it behind:
// everything goes to a temporary name beside the target, renamed at the end.
// The path "-" is standard output, which gets the file once it is complete.
#pragma once

#include <cstdio>
#include <string>

namespace brixtool {

class OutputFile {
public:
    explicit OutputFile(std::string path) : mPath(std::move(path)) {}
    ~OutputFile(); // removes the temporary file unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the temporary file; on failure *error says why.
    bool open(std::string* error);
    std::FILE* stream() { return mStream; }
    // The temporary file's name, for writers that open it themselves.
    const std::string& temporaryPath() const { return mTemporary; }
    bool write(const void* data, size_t size);
    // Flushes, closes and renames over the target.
    bool commit(std::string* error);

private:
    bool toStdout() const { return mPath == "-"; }
    bool copyToStdout(std::string* error);

    std::string mPath;
    std::string mTemporary;
    std::FILE* mStream = nullptr;
    bool mFailed = false;
    int mErrno = 0;
    bool mCommitted = false;
};

} // namespace brixtool
