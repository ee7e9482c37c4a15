#pragma once
// Turns the editor's selection into a mask texture of the canvas's size on the GPU: the selected
// region opaque black, the rest transparent. The mask code only builds render nodes; the renderer
// runs them later on the rendering queue. The mask texture is made on first use and reused by
// handle afterwards.
//
// The renderer's render queue and node lists implement MaskRenderNodeList, and its vector-shape
// and blur operations draw what MaskShapesNode and appendGaussianBlur describe. The editor's
// selection provides SelectionMaskSource and its overlay context OverlayRenderContext.
#include "engine/core/ResourceHandle.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/Color.hpp"
#include "engine/foundation/Int2.hpp"
#include "engine/foundation/IntRect.hpp"
#include "engine/gpu/FutureTextureHandle.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/TextureHandle.hpp"
#include "engine/gpu/VectorShapeBlendMode.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/gpu/Types.hpp"

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace pemlark {

class ResourceManager;

// The dashed outline of an area still being drawn: butt caps, miter joins, centred on the path.
struct MaskOutlineStroke {
    RGBAColor color;
    float width = 0;
    std::array<float, 2> dashLengths{};
    float dashPhase = 0;
};

struct MaskShape {
    graphics::Path path;  // in selection coordinates
    std::optional<RGBAColor> fill;
    std::optional<MaskOutlineStroke> stroke;
    VectorShapeBlendMode blendMode = VectorShapeBlendMode::normal;
};

// One vector-shape node: the shapes composited at opacity 1 with the normal layer blend mode,
// drawn through mv into the current target after clearing it to clearColor, non-zero fill rule,
// no output target, no tint, not selection-ID rendering.
struct MaskShapesNode {
    std::vector<MaskShape> shapes;
    AffineTransform mv;
    RGBAColor clearColor;
};

// An ordered list of render nodes (a render queue, or an array of nodes).
class MaskRenderNodeList {
public:
    virtual ~MaskRenderNodeList() = default;
    // Makes the target's texture the current render target (no composite group).
    virtual void appendSetRenderTarget(const std::shared_ptr<FutureRenderTarget>& target, gpu::LoadAction loadAction) = 0;
    // When it runs: resolves the target's texture to the current render target's and copies the
    // current target's load action, scissor rectangle and resolve texture into it.
    virtual void appendGetRenderTarget(const std::shared_ptr<FutureRenderTarget>& target) = 0;
    virtual void appendClear() = 0;
    virtual void appendVectorShapes(MaskShapesNode node) = 0;
    // Blurs the current target; radius in target pixels, taps 0 for full quality. The mask
    // changes from pixel to pixel only within changingWithin (target pixels; empty: anywhere).
    virtual void appendGaussianBlur(float radius, int64_t taps, std::vector<IntRect> changingWithin) = 0;
    // Releases one capture of the resource when it runs.
    virtual void appendReleaseResource(ResourceHandlePtr handle) = 0;
};

struct SelectionArea {
    bool additive = true;
    graphics::Path path;  // in selection coordinates
};

// What the mask reads of a selection.
struct SelectionMaskSource {
    bool inverted = false;
    float softEdge = 0;  // in selection units
    std::vector<SelectionArea> areas;
    AffineTransform selectionToWorld;
    // The area still being drawn: the freehand one, else the rectangle, else the ellipse.
    std::optional<graphics::Path> unfinishedArea;
};

struct OverlayRenderContext {
    AffineTransform viewMat;
    AffineTransform projMat;
    AffineTransform viewProjection;
    Int2 canvasSize;
    std::shared_ptr<ResourceManager> resourceManager;
};

// Appends the nodes that draw the mask into the texture of reusing, or of a new texture of the
// canvas's size and the pixel format (captured for the caller, who keeps the returned handle and
// passes it back next time), and restores the queue's render target afterwards. The texture is
// captured once more until the appended release node runs. Takes the manager's map locks; a mask
// handle the manager cannot produce ends the program.
TextureHandle renderSelectionMask(const SelectionMaskSource& selection, MaskRenderNodeList& queue,
                                  const OverlayRenderContext& context, const std::optional<TextureHandle>& reusing,
                                  TexturePixelFormat pixelFormat, bool fullQualityBlur);

// Small boxes, in target pixels, that hold every outline of the shapes drawn through mv (each
// segment cut until its control points span a few pixels: a curve stays inside the hull of its
// controls); away from them the mask is uniform. None when a shape has a stroke.
[[nodiscard]] std::vector<IntRect> maskShapeOutlineBoxes(const MaskShapesNode& node);

// Appends the nodes that draw the selection into the current target: one vector-shape node and,
// for a soft edge, a blur near the outlines. A selection without areas selects everything.
void appendSelectionMaskNodes(const SelectionMaskSource& selection, MaskRenderNodeList& nodes,
                              const OverlayRenderContext& context, bool fullQualityBlur);

}  // namespace pemlark
