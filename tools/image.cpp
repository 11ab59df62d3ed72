#include "image.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

#include "output_file.h"

namespace brixtool {

std::vector<unsigned char> toStraightRgba(const Picture& picture)
{
    std::vector<unsigned char> rgba(picture.pixels.size() * 4);
    unsigned char* out = rgba.data();
    for (uint32_t p : picture.pixels) {
        const uint32_t a = p >> 24;
        uint32_t r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
        if (a == 0) {
            r = g = b = 0;
        } else if (a < 255) {
            r = (r * 255 + a / 2) / a;
            g = (g * 255 + a / 2) / a;
            b = (b * 255 + a / 2) / a;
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

void writeToOutput(void* context, void* data, int size)
{
    static_cast<OutputFile*>(context)->write(data, size_t(size));
}

} // namespace

bool writePng(const std::string& path, const Picture& picture, std::string* error)
{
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
