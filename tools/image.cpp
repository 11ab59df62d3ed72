/*
 * Converts between the premultiplied ARGB words of a Picture and the straight RGBA bytes PNG
 * needs, and parses colour text into the same premultiplied form. Compositing goes through one
 * shared source-over helper. writePng converts the pixels, lets stb encode them with zlib doing
 * the deflate, and streams the encoded bytes through a callback into an OutputFile. That file is
 * committed only after encoding succeeds.
 */
#include "image.h"

#include <zlib.h>

#include <cstdlib>

namespace {

// zlib deflates PNG data several times faster than stb's own compressor, and
// smaller.
unsigned char* deflateWithZlib(unsigned char* data, int length, int* outLength, int)
{
    // compressBound gives the worst-case compressed size, so compress2 never runs out of room. The
    // buffer comes from malloc because stb releases it with free. The trailing int, the quality
    // stb asks for, is ignored in favour of level 6.
    uLongf size = compressBound(uLong(length));
    auto* out = static_cast<unsigned char*>(std::malloc(size));
    if (!out || compress2(out, &size, data, uLong(length), 6) != Z_OK) {
        std::free(out);
        // A null result makes stb's PNG writer fail, which writePng reports as an encoding error.
        return nullptr;
    }
    *outLength = int(size);
    return out;
}

} // namespace

// These must come before the include: the macro swaps stb's compressor for deflateWithZlib, and
// STATIC keeps the implementation private to this file.
#define STBIW_ZLIB_COMPRESS deflateWithZlib
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

#include "output_file.h"

namespace brixtool {

std::vector<unsigned char> toStraightRgba(const Picture& picture)
{
    // Un-premultiplies each pixel into R, G, B, A byte order with rounding to nearest. For
    // example, r = 128 at a = 128 gives (32640 + 64) / 128 = 255.
    std::vector<unsigned char> rgba(picture.pixels.size() * 4);
    unsigned char* out = rgba.data();
    for (uint32_t p : picture.pixels) {
        const uint32_t a = p >> 24;
        uint32_t r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
        // Zero alpha carries no colour, so it becomes transparent black instead of dividing by
        // zero; opaque pixels pass through unchanged.
        if (a == 0) {
            r = g = b = 0;
        } else if (a < 255) {
            r = (r * 255 + a / 2) / a;
            g = (g * 255 + a / 2) / a;
            b = (b * 255 + a / 2) / a;
            // A component above its alpha, such as r = 200 at a = 100, would come out as 510, so
            // results are clamped to a byte.
            if (r > 255) r = 255;
            if (g > 255) g = 255;
            if (b > 255) b = 255;
        }
        out[0] = (unsigned char)r;
        out[1] = (unsigned char)g;
        out[2] = (unsigned char)b;
        out[3] = (unsigned char)a;
        out += 4;
    }
    return rgba;
}

namespace {

// Source-over for premultiplied pixels: d = s + d * (255 - sa) / 255.
uint32_t over(uint32_t s, uint32_t d)
{
    // All four channels, alpha included, use the same formula, and an opaque source returns early.
    // For source alpha 128 over opaque white, inv = 127 and each channel gains (255 * 127 + 127) /
    // 255 = 127, so alpha becomes 255.
    const uint32_t inv = 255 - (s >> 24);
    if (inv == 0) return s;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t c = ((s >> shift) & 255) + (((d >> shift) & 255) * inv + 127) / 255;
        out |= (c > 255 ? 255 : c) << shift;
    }
    return out;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void writeToOutput(void* context, void* data, int size)
{
    static_cast<OutputFile*>(context)->write(data, size_t(size));
}

} // namespace

bool parseColor(const std::string& text, uint32_t* argb)
{
    static const struct {
        const char* name;
        uint32_t argb;
    } named[] = {
        {"transparent", 0},    {"white", 0xFFFFFFFF}, {"black", 0xFF000000}, {"red", 0xFFFF0000},
        {"green", 0xFF00FF00}, {"blue", 0xFF0000FF},  {"grey", 0xFF808080},  {"gray", 0xFF808080},
    };
    for (const auto& n : named)
        if (text == n.name) {
            *argb = n.argb;
            return true;
        }
    // Names are matched exactly and case-sensitively before any hex. Hex digits accept either
    // case, "#abc" expands to "aabbcc", and six digits get an opaque alpha.
    if (text.empty() || text[0] != '#') return false;
    std::string hex = text.substr(1);
    if (hex.size() == 3) hex = {hex[0], hex[0], hex[1], hex[1], hex[2], hex[2]};
    if (hex.size() == 6) hex += "FF";
    if (hex.size() != 8) return false;
    uint32_t channels[4];
    for (int i = 0; i < 4; ++i) {
        const int hi = hexDigit(hex[size_t(i) * 2]), lo = hexDigit(hex[size_t(i) * 2 + 1]);
        if (hi < 0 || lo < 0) return false;
        channels[i] = uint32_t(hi * 16 + lo);
    }
    const uint32_t a = channels[3];
    // Colour is premultiplied with rounding: "#FF000080" has a = 128 and red (255 * 128 + 127) /
    // 255 = 128, giving 0x80800000.
    auto premultiply = [a](uint32_t c) { return (c * a + 127) / 255; };
    *argb = a << 24 | premultiply(channels[0]) << 16 | premultiply(channels[1]) << 8 | premultiply(channels[2]);
    return true;
}

void compositeOver(Picture& picture, uint32_t background)
{
    for (uint32_t& p : picture.pixels) p = over(p, background);
}

void fillCheckerboard(Picture& picture, uint32_t cell)
{
    // A zero cell would divide by zero, so it becomes one pixel. With cell 8, pixel (8, 0) has 1 +
    // 0 odd and is grey; both colours are opaque.
    if (cell == 0) cell = 1;
    for (uint32_t y = 0; y < picture.height; ++y)
        for (uint32_t x = 0; x < picture.width; ++x)
            picture.pixels[size_t(y) * picture.width + x] = ((x / cell + y / cell) & 1) ? 0xFFCCCCCC : 0xFFFFFFFF;
}

void drawOver(Picture& dst, const Picture& src, uint32_t x, uint32_t y)
{
    for (uint32_t row = 0; row < src.height; ++row) {
        // Rows are addressed by each picture's own width, which lets src be narrower than dst.
        uint32_t* d = &dst.pixels[size_t(y + row) * dst.width + x];
        const uint32_t* s = &src.pixels[size_t(row) * src.width];
        for (uint32_t col = 0; col < src.width; ++col) d[col] = over(s[col], d[col]);
    }
}

bool writePng(const std::string& path, const Picture& picture, std::string* error)
{
    // The pixels are converted before the output file is opened. The row stride given to stb is
    // width * 4 bytes, matching the tightly packed RGBA rows.
    const std::vector<unsigned char> rgba = toStraightRgba(picture);
    OutputFile file(path);
    if (!file.open(error)) return false;
    if (!stbi_write_png_to_func(writeToOutput, &file, int(picture.width), int(picture.height), 4, rgba.data(),
                                int(picture.width * 4))) {
        *error = path + ": cannot encode the PNG";
        return false;
    }
    return file.commit(error);
}

} // namespace brixtool
