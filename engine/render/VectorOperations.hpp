#pragma once
// Text, vector shapes and runs of them drawn on the CPU into a shape texture whose memory the GPU
// reads, then composited into the current target like a layer texture. The operation encodes the
// composite at once and queues the drawing as a task of the render context; the Renderer runs the
// tasks in parallel before it commits. A pooled texture whose last drawing renders the same
// content is composited again without drawing.
#include "engine/foundation/Color.hpp"
#include "engine/foundation/Int2.hpp"
#include "engine/render/RenderOperation.hpp"

namespace pemlark {

namespace graphics {
class BitmapContext;
}

class VectorNode;
struct GradientFill;
struct TextNode;
struct VectorShapeNode;

class VectorOperation : public RenderOperation {
public:
    // The node's texture in pixels of the current target; a zero side means nothing is drawn.
    struct TextureFrame {
        Int2 origin;
        Int2 size;
        bool operator==(const TextureFrame&) const = default;
    };

    void render(const AnyRenderNode& node, RenderContext& context) override;

    // An output target's size at (0, 0); the whole target for a node without bounds or with a
    // clear colour that is not transparent; otherwise the bounds clipped to the target, in a
    // texture of the main target's size or a power of two (the target's size beyond 4096),
    // halved while both sides exceed 64 and the halves still hold the bounds.
    [[nodiscard]] static TextureFrame textureFrame(const VectorNode& node, const RGBAColor& clearColor, Int2 targetSize,
                                                   Int2 mainTargetSize);
    // The task's drawing: the texture cleared to the clear colour, target pixel origin at its top
    // left, then the node drawn by its kind.
    static void rasterize(const VectorNode& node, graphics::BitmapContext& context, Int2 origin, Int2 size,
                          const RGBAColor& clearColor);
};

class TextOperation final : public VectorOperation {
public:
    using VectorOperation::render;
    // The node's laid-out lines, into a context whose transform maps the node's local space to
    // the pixels. A node without a layout draws nothing.
    static void render(const TextNode& node, graphics::BitmapContext& context);
};

class VectorShapeOperation final : public VectorOperation {
public:
    using VectorOperation::render;
    // The node's shapes in order, each with its fill, stroke and shape blend mode.
    static void render(const VectorShapeNode& node, graphics::BitmapContext& context);
    // Paints the gradient over the context's clip, padded before its start and after its end;
    // nothing for a gradient without colours.
    static void drawGradient(const GradientFill& gradient, graphics::BitmapContext& context);
};

class CombinedVectorOperation final : public VectorOperation {};

}  // namespace pemlark
