/*
 * Converts raw numbers to node types, lists the types and names them. All of this rests on the
 * enumerators running from 0 to RENDER_NODE_TYPE_COUNT - 1 without gaps, as the numeric value
 * serves as the index.
 */
#include "engine/render/RenderNodeType.hpp"

#include <array>

namespace pemlark {

namespace {
// Must follow the order of the enumerators, since toString indexes by value. A surplus name does
// not compile, but a missing one leaves the last entry empty.
constexpr std::array<std::string_view, RENDER_NODE_TYPE_COUNT> NAMES = {
    "composite", "compositeGroup", "basicComposite", "compositeBlit", "compositeAndMakeReusable",
    "batchedComposite", "gaussianBlur", "boxBlur", "downsampleBlur", "mpsBlur", "text", "shape",
    "combinedVector", "gpuVector", "video", "brush", "brushAtlasComposite", "beginDefiningMask",
    "beginMasking", "endMasking", "debugMarker", "beginDisplaySegment", "endDisplaySegment", "blit",
    "createTempTarget", "releaseTempTarget", "setRenderTarget", "getRenderTarget", "releaseResource", "clear",
    "clearColor", "clearComposite", "premultiply", "unpremultiply", "blitAndPremultiply", "presentDrawable",
    "alphaMask", "marchingLines", "line", "circle", "wetMix", "callback", "seamlessTexture", "grid", "fill",
    "brushCursorOutline", "cameraDarken", "adjustments", "mixBlit", "fxaaBlit", "ssaa8Blit", "pixelate",
    "chromaKey", "sharpness", "halftone", "drawingGuides", "ruler", "fillToolComposite", "stroke",
};

constexpr std::array<RenderNodeType, RENDER_NODE_TYPE_COUNT> ALL_NODE_TYPES = [] {
    std::array<RenderNodeType, RENDER_NODE_TYPE_COUNT> all{};
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<RenderNodeType>(i);
    return all;
}();
}  // namespace

std::optional<RenderNodeType> renderNodeTypeFromRaw(int64_t raw) {
    // The check comes before the cast, so negative numbers and the count itself give none.
    if (raw < 0 || raw >= RENDER_NODE_TYPE_COUNT) return std::nullopt;
    return static_cast<RenderNodeType>(raw);
}

std::span<const RenderNodeType> allRenderNodeTypes() { return ALL_NODE_TYPES; }

// The type must be a declared enumerator, as its value indexes the array directly.
std::string_view toString(RenderNodeType type) { return NAMES[static_cast<size_t>(type)]; }

}  // namespace pemlark
