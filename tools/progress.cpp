#include "progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace brixtool {

namespace {

// The terminal's width, re-read at every redraw so a resized window is
// followed.
size_t terminalColumns()
{
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

} // namespace

Progress::Progress(size_t total, bool quiet) : mTotal(total), mShown(!quiet && total > 1 && isatty(STDERR_FILENO))
{
    if (mShown) draw();
}

void Progress::clear()
{
    if (mShown) std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    mShown = false;
}

void Progress::step()
{
    ++mDone;
    if (mShown) draw();
}

void Progress::draw()
{
    const std::string count = " " + std::to_string(mDone) + "/" + std::to_string(mTotal) + " frames";
    const size_t columns = terminalColumns();
    // One line that never wraps: the bar takes what the count leaves, and
    // the last column stays free.
    std::string line;
    if (columns > count.size() + 8) {
        const size_t width = std::min<size_t>(50, columns - count.size() - 3);
        const size_t filled = mTotal ? mDone * width / mTotal : width;
        line = "[" + std::string(filled, '#') + std::string(width - filled, '.') + "]";
    }
    line += count;
    if (line.size() >= columns) line = line.substr(line.size() - (columns - 1));
    // Redraw only when what shows changes.
    if (line == mLast) return;
    mLast = line;
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    std::fflush(stderr);
}

} // namespace brixtool
