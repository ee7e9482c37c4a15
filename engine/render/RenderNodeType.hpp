#pragma once
// The closed set of render-node kinds. The raw value (0 to 58, one byte) indexes the Renderer's
// operation table.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace pemlark {

enum class RenderNodeType : uint8_t {
    composite = 0, compositeGroup = 1, basicComposite = 2, compositeBlit = 3, compositeAndMakeReusable = 4,
    batchedComposite = 5, gaussianBlur = 6, boxBlur = 7, downsampleBlur = 8, mpsBlur = 9, text = 10, shape = 11,
    combinedVector = 12, gpuVector = 13, video = 14, brush = 15, brushAtlasComposite = 16, beginDefiningMask = 17,
    beginMasking = 18, endMasking = 19, debugMarker = 20, beginDisplaySegment = 21, endDisplaySegment = 22,
    blit = 23, createTempTarget = 24, releaseTempTarget = 25, setRenderTarget = 26, getRenderTarget = 27,
    releaseResource = 28, clear = 29, clearColor = 30, clearComposite = 31, premultiply = 32, unpremultiply = 33,
    blitAndPremultiply = 34, presentDrawable = 35, alphaMask = 36, marchingLines = 37, line = 38, circle = 39,
    wetMix = 40, callback = 41, seamlessTexture = 42, grid = 43, fill = 44, brushCursorOutline = 45,
    cameraDarken = 46, adjustments = 47, mixBlit = 48, fxaaBlit = 49, ssaa8Blit = 50, pixelate = 51,
    chromaKey = 52, sharpness = 53, halftone = 54, drawingGuides = 55, ruler = 56, fillToolComposite = 57,
    stroke = 58,
};

inline constexpr int64_t RENDER_NODE_TYPE_COUNT = 59;

// None outside 0 to 58.
[[nodiscard]] std::optional<RenderNodeType> renderNodeTypeFromRaw(int64_t raw);
// Every kind in raw order.
[[nodiscard]] std::span<const RenderNodeType> allRenderNodeTypes();
// The case name ("composite", "setRenderTarget" …).
[[nodiscard]] std::string_view toString(RenderNodeType type);

// clear and clearColor.
[[nodiscard]] constexpr bool isPureClearType(RenderNodeType t) {
    return t == RenderNodeType::clear || t == RenderNodeType::clearColor;
}
// text, shape and combinedVector.
[[nodiscard]] constexpr bool isVectorType(RenderNodeType t) {
    return t >= RenderNodeType::text && t <= RenderNodeType::combinedVector;
}
// The kinds that draw into the current target as one layer does, for display-segment
// optimisation.
[[nodiscard]] constexpr bool isCompositeType(RenderNodeType t) {
    const auto raw = static_cast<uint8_t>(t);
    return raw <= 5 || (raw >= 10 && raw <= 16) || raw == 23 || raw == 38 || raw == 39 || raw == 45 || raw == 46 ||
           raw == 55 || raw == 56 || raw == 57;
}

}  // namespace pemlark
