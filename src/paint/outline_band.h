// A band of colour drawn around the shapes of a bitmap, behind them: the
// stroke a layer style puts on the outside of a layer's pixels.
#pragma once

#include "paint/bitmap.h"
#include "paint/pixel_filters.h"

namespace brix {

// Puts a band `width` pixels wide of `color` at `opacity` (0..1) around what
// the bitmap covers, with round corners, under its pixels. What counts as
// covered is where the alpha reaches half of the bitmap's highest alpha,
// and the band takes that highest alpha, so a layer drawn at half opacity
// gets a band at half opacity. Costs time linear in the pixels whatever the
// width. `scratch` must have the size outlineBandScratchSize gives; false,
// changing nothing, when it does not.
bool outlineBand(Bitmap& bitmap, Bitmap& scratch, FilterColor color, float opacity, float width);

// The size of the scratch outlineBand needs for a bitmap of `bitmap`'s size:
// as wide, a few rows taller.
Size outlineBandScratchSize(Size bitmap);

} // namespace brix
