// Pictures as the module draws them (premultiplied ARGB words) and as image
// files want them (straight RGBA bytes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brixtool {

struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels; // premultiplied ARGB, rows tightly packed

    Picture() = default;
    Picture(uint32_t w, uint32_t h) : width(w), height(h), pixels(size_t(w) * h, 0) {}
};

// Reads "#RGB", "#RRGGBB", "#RRGGBBAA" or a name (white, black, transparent,
// red, green, blue, grey) into a premultiplied ARGB word.
bool parseColor(const std::string& text, uint32_t* argb);

// Puts the picture over an opaque or translucent background colour.
void compositeOver(Picture& picture, uint32_t background);

// Fills the picture with a light checkerboard of cell-sized squares.
void fillCheckerboard(Picture& picture, uint32_t cell);

// Draws src over dst with its top-left corner at (x, y); src must fit.
void drawOver(Picture& dst, const Picture& src, uint32_t x, uint32_t y);

// Straight-alpha RGBA bytes, colour rounded back from premultiplied.
std::vector<unsigned char> toStraightRgba(const Picture& picture);

// Writes a PNG under a temporary name and renames it over path.
bool writePng(const std::string& path, const Picture& picture, std::string* error);

// The same for a lossless still WebP.
bool writeWebp(const std::string& path, const Picture& picture, std::string* error);

} // namespace brixtool
