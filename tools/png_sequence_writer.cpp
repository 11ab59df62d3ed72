/*
 * Writes each added picture as its own numbered PNG in a directory, frame_0000.png onward, with
 * nothing left to do at finish.
 */
#include <cstdio>

#include "animation_writers.h"

namespace brixtool {

namespace {

class PngSequenceWriter : public AnimationWriter {
public:
    PngSequenceWriter(std::string directory, uint32_t frameCount) : mDirectory(std::move(directory))
    {
        // Digits start at 4 and gain one per factor of ten from 10000 frames: 9999 frames keep 4,
        // 10000 use 5, so names sort in frame order.
        while (frameCount >= 10000) {
            ++mDigits;
            frameCount /= 10;
        }
    }

    bool add(const Picture& picture, uint32_t, std::string* error) override
    {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%0*u.png", mDigits, mIndex++);
        return writePng(mDirectory + "/" + name, picture, error);
    }

    bool finish(uint32_t, std::string*) override { return true; }

private:
    std::string mDirectory;
    int mDigits = 4;
    unsigned mIndex = 0;
};

} // namespace

std::unique_ptr<AnimationWriter> makePngSequenceWriter(const std::string& directory, uint32_t frameCount)
{
    return std::make_unique<PngSequenceWriter>(directory, frameCount);
}

} // namespace brixtool
