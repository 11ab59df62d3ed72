// Track mattes: a layer drawn through the alpha or luminance of the layer
// above it.
#pragma once

#include "raster/span_runs.h"

namespace brix {

class LayerItem;
class Painter;
struct RenderContext;

// Draws `matted` kept only where (or, inverted, only where not) `matte` has
// alpha or luminance. The matte layer itself is not drawn.
void renderMatted(Painter& painter, const SpanRuns& mask, RenderContext& context, LayerItem& matted, LayerItem& matte);

} // namespace brix
