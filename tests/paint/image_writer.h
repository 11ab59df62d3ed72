// Encodes test images in memory, for decoding tests.
#pragma once

#include <cstdint>
#include <vector>

namespace brix::test_images {

// Rows of width × channels bytes, back to back.
std::vector<uint8_t> encodePng(int width, int height, int channels, const std::vector<uint8_t>& pixels);
// RGB rows, quality 100.
std::vector<uint8_t> encodeJpeg(int width, int height, const std::vector<uint8_t>& rgb);

} // namespace brix::test_images
