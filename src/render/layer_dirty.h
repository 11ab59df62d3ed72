// What changed in a layer since its last update; handed down through the
// layer's content so that items refresh only what depends on it.
#pragma once

#include <cstdint>

namespace brix {

enum class LayerDirty : uint8_t {
    None = 0,
    MatrixChanged = 1,
    AlphaChanged = 2,
    All = 3,
};

constexpr LayerDirty operator|(LayerDirty a, LayerDirty b) { return LayerDirty(uint8_t(a) | uint8_t(b)); }
constexpr LayerDirty operator&(LayerDirty a, LayerDirty b) { return LayerDirty(uint8_t(a) & uint8_t(b)); }
inline LayerDirty& operator|=(LayerDirty& a, LayerDirty b) { return a = a | b; }

// True when any bit of `flags` is set in `d`.
constexpr bool has(LayerDirty d, LayerDirty flags) { return (uint8_t(d) & uint8_t(flags)) != 0; }

} // namespace brix
