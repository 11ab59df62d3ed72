/*
 * Zeroes each row's pixels in a usable surface, leaving row padding untouched.
 */
#include "paint/surface.h"

#include <cstring>

namespace brix {

void Surface::clear() const
{
    if (!isUsable()) return;
    // Widened before multiplying so large widths cannot wrap in 32 bits.
    const size_t rowBytes = size_t(width) * 4;
    for (uint32_t y = 0; y < height; ++y) std::memset(row(y), 0, rowBytes);
}

} // namespace brix
