// What a dotLottie archive holds, as the command reads it for brix info: its
// layout, its animations and its images, and which images cannot be decoded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "module_loader.h"

namespace brixtool {

struct ArchiveAnimation {
    std::string id;
    std::string entry;
    bool loads = false;
    uint32_t width = 0, height = 0, totalFrames = 0;
    double frameRate = 0;
};

struct ArchiveImage {
    std::string entry;
    std::string problem; // why it cannot be decoded; empty when it can
    int width = 0, height = 0;
};

struct ArchiveContents {
    bool readable = false;
    bool repaired = false; // the end record misplaced the central directory
    std::string layout;    // "dotLottie v1", "dotLottie v2" or "ZIP without manifest"
    std::vector<ArchiveAnimation> animations;
    std::vector<ArchiveImage> images;
};

// Reads the archive itself; the sizes come from the module, which loads each
// animation by its id.
ArchiveContents examineArchive(const std::vector<unsigned char>& bytes, const Module& module);

// The text of the archive's entry holding the animation with this id (the
// default animation for an empty id), or "" when there is none.
std::string archiveAnimationText(const std::vector<unsigned char>& bytes, const std::string& id);

} // namespace brixtool
