// What the command reads from a document by itself, beyond what the module
// reports: how many layers and shapes it has and which of its features brix
// does not draw.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace brixtool {

struct DocumentFacts {
    bool readable = false;                 // the JSON could be read (from the archive's animation entry for dotLottie)
    int layers = 0;                        // top-level layers and the layers of precomposition assets
    std::map<std::string, int> layerTypes; // "shape", "precomp", ... -> count
    int shapes = 0;                        // shape items, groups included, at every depth
    int masks = 0;
    int mattes = 0;                       // layers drawn through a track matte
    int images = 0;                       // image assets
    std::vector<std::string> unsupported; // features present that brix does not draw
};

// Examines a Lottie JSON document or a dotLottie archive's animation entry.
DocumentFacts examineDocument(const std::vector<unsigned char>& bytes);

} // namespace brixtool
