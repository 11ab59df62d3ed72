#include "progress.h"

#include <unistd.h>

#include <cstdio>

namespace brixtool {

Progress::Progress(size_t total, bool quiet) : mTotal(total), mShown(!quiet && total > 1 && isatty(STDERR_FILENO))
{
    if (mShown) draw();
}

void Progress::clear()
{
    if (mShown) std::fputs("\r\033[K", stderr);
    mShown = false;
}

void Progress::step()
{
    ++mDone;
    if (mShown) draw();
}

void Progress::draw() const
{
    constexpr size_t kWidth = 30;
    const size_t filled = mTotal ? mDone * kWidth / mTotal : kWidth;
    char bar[kWidth + 1];
    for (size_t i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
    bar[kWidth] = '\0';
    std::fprintf(stderr, "\r[%s] %zu/%zu frames", bar, mDone, mTotal);
    std::fflush(stderr);
}

} // namespace brixtool
