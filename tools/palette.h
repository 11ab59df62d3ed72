// Reducing true-colour pictures to a palette of at most 255 colours (GIF):
// histogram, median cut refined by k-means in a weighted colour space, and
// mapping with optional dithering.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brixtool {

// Colours are 0xRRGGBB words.
using Palette = std::vector<uint32_t>;

enum class Dither { None, FloydSteinberg, Ordered };

// "none", "fs" or "ordered".
bool parseDither(const std::string& text, Dither* dither);

// Exact colour counts, reusable: clear() costs only what was added.
class ColourHistogram {
public:
    void add(uint32_t rgb);
    void clear();
    size_t distinct() const { return mUsed.size(); }

    // At most maxColours colours representing what was added. Colours that
    // fit are kept exactly; a colour that dominates its cluster is kept exactly
    // too (flat areas, such as a white background, stay exact).
    Palette build(size_t maxColours) const;

private:
    void grow();

    // Open addressing: keys are colour + 1 (0 marks a free slot).
    std::vector<uint32_t> mKeys, mCounts;
    std::vector<uint32_t> mUsed; // slots in use, in order of arrival
};

// Nearest-colour lookups in a palette, remembered for repeated colours.
class PaletteMatcher {
public:
    explicit PaletteMatcher(const Palette& palette);
    uint8_t nearest(int r, int g, int b);
    const Palette& palette() const { return mPalette; }
    // Mean squared error per channel of mapping these colours (no dithering).
    double meanSquaredError(const std::vector<uint32_t>& colours);
    // Typical distance between neighbouring palette colours, per channel.
    int spacing() const { return mSpacing; }

private:
    Palette mPalette;
    std::vector<uint32_t> mKeys; // colour | valid bit
    std::vector<uint8_t> mIndex;
    int mSpacing = 8;
};

// Squared distance weighted for the eye (green counts most, blue least).
inline int colourDistance(int dr, int dg, int db) { return 2 * dr * dr + 4 * dg * dg + 3 * db * db; }

} // namespace brixtool
