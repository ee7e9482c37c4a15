#pragma once
// Vector content rasterised on the CPU into a texture that is then composited like a layer: text,
// vector shapes, and runs of them drawn into one texture. Display-segment optimisation folds
// groups into shapes and combines runs of plain text and combined nodes; the vector operations
// draw them.
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/Color.hpp"
#include "engine/foundation/IntRect.hpp"
#include "engine/geometry/VectorShape.hpp"
#include "engine/gpu/FutureTextureHandle.hpp"
#include "engine/gpu/ShapeTextureContent.hpp"
#include "engine/gpu/VectorShapeBlendMode.hpp"
#include "engine/render/BlendMode.hpp"
#include "engine/render/RenderNode.hpp"
#include "engine/render/TextDescriptor.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pemlark {

class AnyRenderNode;

// The common view of text, shape and combined nodes. A combined node keeps opacity, blend mode,
// mv, outTarget and composite at these defaults. As the content of a shape texture, a node is
// equal to another that renders the same content.
class VectorNode : public RenderNode, public ShapeTextureContent {
public:
    float opacity = 1;
    BlendMode blendMode = BlendMode::normal;
    AffineTransform mv;  // local drawing space to the current target's pixels (y down)
    std::shared_ptr<SizedFutureTextureHandle> outTarget;  // bound to the rasterised texture when present
    bool composite = true;  // the rasterised texture is composited into the current target
    std::optional<RGBColor> tint;
    bool selectionIdRendering = false;

    // True when both rasterise to the same pixels; false for a node of another kind.
    [[nodiscard]] virtual bool rendersSameContent(const VectorNode& other) const = 0;
    // The pixels of the current target the drawing can touch (padded by 10 on every side), or
    // none when the node cannot tell.
    [[nodiscard]] virtual std::optional<IntRect> getSafeAABB() const = 0;
    using RenderNode::getSafeAABB;

    [[nodiscard]] bool isEqual(const ShapeTextureContent& other) const override;

protected:
    using RenderNode::RenderNode;
    VectorNode(const VectorNode&) = default;
    VectorNode& operator=(const VectorNode&) = default;
};

// The vector view of a node of kind text, shape or combinedVector; none for any other node.
[[nodiscard]] const VectorNode* vectorNodeView(const AnyRenderNode& node);

struct TextNode final : RenderNodeOf<TextNode, RenderNodeType::text, VectorNode> {
    TextDescriptor textDescriptor;
    std::optional<TextLayoutData> textLayoutData;  // a layout of textDescriptor, computed when none

    // Same descriptor and mv; the layout and the compositing fields are not compared.
    [[nodiscard]] bool rendersSameContent(const VectorNode& other) const override;
    // The layout's visual bounds through mv; none without a layout or for non-finite bounds.
    [[nodiscard]] std::optional<IntRect> getSafeAABB() const override;
    // The same, whatever the screen.
    [[nodiscard]] std::optional<IntRect> getSafeAABB(const IntRect& screenSize) const override;
};

struct VectorShapeNode final : RenderNodeOf<VectorShapeNode, RenderNodeType::shape, VectorNode> {
    enum class FillRule : uint8_t { evenOdd = 0, nonZero = 1 };

    std::vector<VectorShape> shapes;  // drawn in order
    RGBAColor clearColor;             // fills the texture before the shapes
    FillRule fillRule = FillRule::evenOdd;  // solid fills and the outside clip of outside strokes
    std::optional<std::vector<VectorShapeBlendMode>> shapeBlendModes;  // by shape; normal past its end

    // The mode shape i is drawn with.
    [[nodiscard]] VectorShapeBlendMode shapeBlendMode(size_t i) const;
    // Same mv, shapes, clear colour, fill rule and per-shape blend modes.
    [[nodiscard]] bool rendersSameContent(const VectorNode& other) const override;
    // The paths' control points from the local origin on, grown by the strokes, through mv; the
    // zero rectangle when that is not finite.
    [[nodiscard]] std::optional<IntRect> getSafeAABB() const override;
    // The same, whatever the screen.
    [[nodiscard]] std::optional<IntRect> getSafeAABB(const IntRect& screenSize) const override;
};

// Text and shape nodes drawn in order into one texture.
struct CombinedVectorNode final : RenderNodeOf<CombinedVectorNode, RenderNodeType::combinedVector, VectorNode> {
    std::vector<std::shared_ptr<const VectorNode>> nodes;

    // Same count, and each element renders the same content as the other's at its index.
    [[nodiscard]] bool rendersSameContent(const VectorNode& other) const override;
    // The union of the elements' rectangles (zero-sized ones take no part); none when one of
    // them has none; the zero rectangle without elements.
    [[nodiscard]] std::optional<IntRect> getSafeAABB() const override;
    using VectorNode::getSafeAABB;  // for a screen: none
};

}  // namespace pemlark
