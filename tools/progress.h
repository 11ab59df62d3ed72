// A progress bar on standard error for renders of many frames, shown only
// when standard error is a terminal, redrawn in place within its width.
#pragma once

#include <cstddef>
#include <string>

namespace brixtool {

class Progress {
public:
    Progress(size_t total, bool quiet);
    ~Progress() { clear(); }
    void step();  // one more frame done
    void clear(); // removes the bar, so that messages start on a clean line

private:
    void draw();

    size_t mTotal;
    size_t mDone = 0;
    bool mShown;
    std::string mLast; // the line on screen
};

} // namespace brixtool
