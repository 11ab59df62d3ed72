/*
 * Writes output to a temporary file made by mkstemp, beside the target (path plus ".tmp-XXXXXX")
 * or, for "-", under TMPDIR or /tmp, and shows it only on commit. open must come first. write
 * keeps the first failure and its errno so commit can report it. commit flushes and closes, then
 * renames the temporary over the target or copies it to standard output. The destructor closes any
 * open stream and removes the temporary unless commit finished.
 */
#include "output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace brixtool {

OutputFile::~OutputFile()
{
    if (mStream) std::fclose(mStream);
    // A failed rename leaves mCommitted false, so the partial temporary is deleted here.
    if (!mCommitted && !mTemporary.empty()) unlink(mTemporary.c_str());
}

bool OutputFile::open(std::string* error)
{
    // Standard output gets the finished file only: it is written aside first.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        toStdout() ? std::string(tmp && *tmp ? tmp : "/tmp") + "/brix-output-XXXXXX" : mPath + ".tmp-XXXXXX";
    // mkstemp replaces the six X's in place, so pattern holds the real name afterwards.
    const int fd = mkstemp(&pattern[0]);
    if (fd < 0) {
        *error = mPath + ": cannot write: " + std::strerror(errno);
        return false;
    }
    mTemporary = pattern;
    // mkstemp creates the file readable by its owner only; give it the usual
    // permissions of a new file.
    const mode_t mask = umask(0);
    // The umask can only be read by setting it, so the old mask is put straight back; a mask of
    // 022 gives 0644.
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    mStream = fdopen(fd, "wb");
    if (!mStream) {
        close(fd);
        *error = mPath + ": cannot write: " + std::strerror(errno);
        return false;
    }
    return true;
}

bool OutputFile::write(const void* data, size_t size)
{
    // After the first failed write every later call returns false at once, keeping that first
    // errno.
    if (mFailed || !mStream) return false;
    if (size && std::fwrite(data, 1, size, mStream) != size) {
        mFailed = true;
        mErrno = errno;
    }
    return !mFailed;
}

bool OutputFile::commit(std::string* error)
{
    if (!mStream) {
        *error = mPath + ": cannot write";
        return false;
    }
    // Flushing brings out errors still held in the stdio buffer before the file is closed.
    if (!mFailed && (std::fflush(mStream) != 0 || std::ferror(mStream))) {
        mFailed = true;
        mErrno = errno;
    }
    // A close failure is recorded only if nothing failed earlier, so the first errno is the one
    // reported.
    if (std::fclose(mStream) != 0 && !mFailed) {
        mFailed = true;
        mErrno = errno;
    }
    mStream = nullptr;
    if (mFailed) {
        *error = mPath + ": cannot write: " + std::strerror(mErrno ? mErrno : EIO);
        return false;
    }
    // Standard output receives data only once the whole temporary file was written without error.
    if (toStdout()) return copyToStdout(error);
    if (std::rename(mTemporary.c_str(), mPath.c_str()) != 0) {
        *error = mPath + ": cannot write: " + std::strerror(errno);
        return false;
    }
    mCommitted = true;
    return true;
}

bool OutputFile::copyToStdout(std::string* error)
{
    std::FILE* in = std::fopen(mTemporary.c_str(), "rb");
    bool ok = in != nullptr;
    char buffer[1 << 16];
    while (ok) {
        const size_t n = std::fread(buffer, 1, sizeof buffer, in);
        if (n == 0) break;
        ok = std::fwrite(buffer, 1, n, stdout) == n;
    }
    ok = ok && !std::ferror(in) && std::fflush(stdout) == 0;
    if (in) std::fclose(in);
    // The temporary is removed and mCommitted set even when the copy fails, so the destructor does
    // not unlink it again.
    unlink(mTemporary.c_str());
    mCommitted = true;
    if (!ok) *error = "standard output: cannot write: " + std::string(std::strerror(errno ? errno : EIO));
    return ok;
}

} // namespace brixtool
