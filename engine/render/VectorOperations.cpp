/*
 * Draws text and shape nodes with a CPU bitmap context and places the result in the current render
 * target as a textured quad. VectorOperation::render picks a texture frame, fetches a pooled
 * texture for it, queues rasterize when the texture's cached node differs, and encodes the
 * composite straight away. The queued tasks therefore have to finish before the GPU reads the
 * textures. rasterize prepares background and transform, then hands each node to the static render
 * of its kind, which expects both to be set already.
 */
#include "engine/render/VectorOperations.hpp"

#include "engine/core/ResourceManager.hpp"
#include "engine/gpu/Geometry.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/RenderContext.hpp"
#include "engine/render/VectorNodes.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/gpu/Buffer.hpp"
#include "platform/gpu/PixelConversion.hpp"
#include "platform/graphics/BitmapContext.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/text/Line.hpp"

#include <cmath>
#include <vector>

namespace pemlark {

namespace {

graphics::Color graphicsColor(const RGBAColor& c) { return {c.r(), c.g(), c.b(), c.a}; }

// Tests the colour channels too: red with zero alpha is not transparent here, so textureFrame
// takes the whole target for it and rasterize fills instead of clearing.
bool isTransparent(const RGBAColor& c) { return c.rI() == 0 && c.gI() == 0 && c.bI() == 0 && c.aI() == 0; }

graphics::Gradient graphicsGradient(const GradientFill& fill) {
    graphics::Gradient g;
    g.stops.reserve(fill.gradient.colors.size());
    for (const GradientColor& c : fill.gradient.colors) g.stops.push_back({c.location, graphicsColor(c.color)});
    g.start = {fill.start.x, fill.start.y};
    if (fill.type == GradientType::linear) {
        g.end = {fill.end.x, fill.end.y};
    } else {
        // Both circles at the start, growing from nothing to the end's distance.
        g.kind = graphics::Gradient::Kind::radial;
        g.end = g.start;
        // A start of (10, 10) and an end of (13, 14) give a radius of 5.
        g.endRadius = std::hypot(double(fill.end.x) - fill.start.x, double(fill.end.y) - fill.start.y);
    }
    return g;
}

graphics::BlendMode graphicsBlendMode(VectorShapeBlendMode mode) {
    // Both special modes act on what earlier shapes drew, so the order of shapes matters. With a
    // shape alpha of 0.25, subtract keeps a quarter of the pixels beneath and clears those outside
    // the shape, while erase keeps three quarters beneath and leaves the outside alone.
    switch (mode) {
    case VectorShapeBlendMode::subtract: return graphics::BlendMode::destinationIn;
    case VectorShapeBlendMode::erase: return graphics::BlendMode::destinationOut;
    case VectorShapeBlendMode::normal: break;
    }
    return graphics::BlendMode::normal;
}

graphics::FillRule graphicsFillRule(VectorShapeNode::FillRule rule) {
    return rule == VectorShapeNode::FillRule::evenOdd ? graphics::FillRule::evenOdd : graphics::FillRule::winding;
}

// Other kinds draw nothing, and that includes a combined node nested in another.
void drawVectorElement(const VectorNode& node, graphics::BitmapContext& context) {
    if (node.type == RenderNodeType::shape)
        VectorShapeOperation::render(static_cast<const VectorShapeNode&>(node), context);
    else if (node.type == RenderNodeType::text)
        TextOperation::render(static_cast<const TextNode&>(node), context);
}

// The drawing of a texture in another format than the context's 8-bit BGRA, converted into the
// texture's rows.
void convertVectorDrawing(graphics::BitmapContext& context, TexturePixelFormat format, std::byte* rows,
                          int64_t bytesPerRow) {
    const auto width = size_t(context.width());
    // One row of floats per channel, reused for every row: at a width of 100 the planes start at
    // 0, 100, 200 and 300. Source and target rows advance by their own strides, which may differ.
    std::vector<float> planes(width * 4);
    float* const channels[4] = {planes.data(), planes.data() + width, planes.data() + 2 * width,
                                planes.data() + 3 * width};
    const std::byte* src = context.pixels();
    const gpu::PixelFormat target = mtlPixelFormat(format);
    for (int64_t y = 0; y < context.height(); ++y) {
        gpu::convertRowToPlanes(gpu::PixelFormat::bgra8Unorm, src + y * context.bytesPerRow(), width, channels);
        gpu::convertPlanesToRow(target, channels, width, rows + y * bytesPerRow);
    }
}

}  // namespace

VectorOperation::TextureFrame VectorOperation::textureFrame(const VectorNode& node, const RGBAColor& clearColor,
                                                            Int2 targetSize, Int2 mainTargetSize) {
    // The handle fixes the size, so the bounds are ignored and mv has to place the drawing
    // relative to (0, 0).
    if (node.outTarget) return {Int2::zero, node.outTarget->size()};
    const std::optional<IntRect> bounds = node.getSafeAABB();
    if (!bounds || !isTransparent(clearColor)) return {Int2::zero, targetSize};
    const IntRect clipped = bounds->intersect(IntRect(Int2::zero, targetSize));
    const Int2 needed = clipped.size;
    Int2 size;
    if (needed.x <= mainTargetSize.x && needed.y <= mainTargetSize.y) {
        // Sizes move in coarse steps, so small changes of the bounds keep asking for the same
        // texture size. With a main target of 1920 by 1080 and bounds of 200 by 100, the halving
        // below ends at 240 by 135, because 120 would be narrower than 200. A zero side stays zero
        // and makes render return early.
        size = {needed.x == 0 ? 0 : mainTargetSize.x, needed.y == 0 ? 0 : mainTargetSize.y};
    } else {
        const auto powerOfTwo = [](int64_t v) {
            // Zero is handled apart because its logarithm is not finite. A side of 1500 has a log2
            // of about 10.55, rounded up to 11, which gives 2048.
            return v <= 0 ? int64_t(0) : int64_t(std::exp2(std::ceil(std::log2(float(v)))));
        };
        size = {powerOfTwo(needed.x), powerOfTwo(needed.y)};
        // The target's size still holds the bounds, since they were clipped to it.
        if (size.x > 4096 || size.y > 4096) size = targetSize;
    }
    while (size.x > 64 && size.y > 64 && size.x / 2 >= needed.x && size.y / 2 >= needed.y) size = {size.x / 2, size.y / 2};
    return {clipped.origin, size};
}

void VectorOperation::render(const AnyRenderNode& any, RenderContext& context) {
    const VectorNode* view = vectorNodeView(any);
    if (!view) fatalError("VectorOperation: the node is not a vector node");
    // Shares ownership with the node behind any but points at its vector view, so the queued task
    // can use the node after this call has returned.
    const std::shared_ptr<const VectorNode> node(any.shared(), view);
    // A combined node starts from a transparent texture; the clear colours of shapes inside it are
    // not read.
    const RGBAColor clearColor =
        node->type == RenderNodeType::shape ? static_cast<const VectorShapeNode&>(*node).clearColor : RGBAColor::clear;

    const Int2 targetSize = context.renderTarget.texture->size();
    const TextureFrame frame = textureFrame(*node, clearColor, targetSize, context.mainRenderTargetSize);
    if (frame.size.x <= 0 || frame.size.y <= 0) return;

    // The context holds its manager for its whole life.
    ResourceManager& manager = *context.renderer->resourceManager();
    TextureDescriptor descriptor = TextureDescriptor::create(frame.size, context.renderTarget.texture->descriptor().pixelFormat);
    descriptor.storageMode = TextureStorageMode::shape;
    const VectorNodeKey key = node;
    const std::shared_ptr<Texture> texture = getAndCaptureTexture(manager, descriptor, key);
    // From here the context alone holds the texture, until the command buffer completes.
    context.captureTexture(*texture);
    // Released after the capture above, so that the texture has a holder throughout.
    manager.release(*texture);

    const GPUTexture& gpuTexture = texture->gpuTexture();
    const std::shared_ptr<graphics::BitmapContext> cgContext = gpuTexture.cgContext;
    if (!cgContext) fatalError("VectorOperation: a shape texture without a drawing context");
    // The pointer form of any_cast gives null for an empty key or one of another type, and the
    // texture is then drawn.
    const VectorNodeKey* cached = std::any_cast<VectorNodeKey>(&gpuTexture.cgContextCacheKey);
    const auto* cachedNode = cached ? dynamic_cast<const VectorNode*>(cached->get()) : nullptr;
    if (!cachedNode || !node->rendersSameContent(*cachedNode)) {
        const TexturePixelFormat format = descriptor.pixelFormat;
        std::shared_ptr<gpu::Buffer> buffer = gpuTexture.buffer;
        const GPUTexture::BufferData rows = gpuTexture.bufferData.value_or(GPUTexture::BufferData{});
        // Everything is captured by value because the task runs after this function returns. The
        // task does not read buffer itself; capturing it keeps that object alive until the drawing
        // is done.
        context.vectorRenderTasks.emplace_back([cgContext, clearColor, frame, node, format, buffer, rows] {
            rasterize(*node, *cgContext, frame.origin, frame.size, clearColor);
            if (format != TexturePixelFormat::bgra8 && rows.ptr) convertVectorDrawing(*cgContext, format, rows.ptr, rows.bytesPerRow);
        });
        // Set when the drawing is queued, not when it is done. A later node with the same content
        // that gets this texture then skips a second drawing, but a queued task must not be
        // dropped, or the key would describe pixels that were not drawn.
        texture->setCGContextCacheKey(key);
    }

    if (node->outTarget) node->outTarget->initialize(*texture);
    if (!node->composite) return;

    const auto W = float(targetSize.x), H = float(targetSize.y);
    const auto w = float(frame.size.x), h = float(frame.size.y);
    const auto x = float(frame.origin.x), y = float(frame.origin.y);
    // Maps a quad from (0, 0) to (1, 1) onto the frame in clip space, with y flipped. For a target
    // of 200 by 100 and a frame of 100 by 50 at (50, 25), the scales are 1 and -1 and the offsets
    // -0.5 and 0.5, so the quad runs from (-0.5, 0.5) to (0.5, -0.5).
    const AffineTransform mvp(2 * w / W, 0, 0, -2 * h / H, 2 * x / W - 1, 1 - 2 * y / H);
    // The empty owner makes this a pointer that deletes nothing; the library's quad has to outlive
    // it.
    CompositeNode composite(std::shared_ptr<const Geometry<CompositeVertex>>(std::shared_ptr<void>(), &GeometryLib::quad()),
                            mvp, texture->handle());
    composite.blendMode = node->blendMode;
    composite.opacity = node->opacity;
    composite.tint = node->tint;
    composite.selectionIdRendering = node->selectionIdRendering;
    // The quad covers as many target pixels as the texture has, at a whole-pixel origin, so no
    // filtering between texels is needed.
    composite.textureFiltering = TextureFilteringMode::nearest;
    const std::shared_ptr<RenderOperation>& compositeOperation =
        context.renderer->operations()[size_t(RenderNodeType::composite)];
    if (!compositeOperation) fatalError("VectorOperation: the operation table has no composite operation");
    compositeOperation->render(AnyRenderNode(std::move(composite)), context);
}

void VectorOperation::rasterize(const VectorNode& node, graphics::BitmapContext& context, Int2 origin, Int2 size,
                                const RGBAColor& clearColor) {
    // A context that failed in an earlier drawing draws again; its pixels are all replaced.
    context.reset();
    context.saveGState();
    const graphics::Rect whole{{0, 0}, {double(size.x), double(size.y)}};
    if (isTransparent(clearColor)) {
        context.clearRect(whole);
    } else {
        context.setFillColor(graphicsColor(clearColor));
        context.fill({&whole, 1});
    }
    // The context's y already runs down from the top row: target pixel origin lands on (0, 0).
    context.concatCTM({1, 0, 0, 1, -double(origin.x), -double(origin.y)});
    // Concatenated after the shift, so mv applies to a point first. With an origin of (50, 25), a
    // point that mv sends to target pixel (60, 30) lands on (10, 5).
    context.concatCTM(node.mv.cgTransform());
    context.setShouldAntialias(true);
    if (node.type == RenderNodeType::combinedVector) {
        for (const auto& element : static_cast<const CombinedVectorNode&>(node).nodes) {
            // Saved per element, so that one element's mv does not carry over to the next.
            context.saveGState();
            context.concatCTM(element->mv.cgTransform());
            drawVectorElement(*element, context);
            context.restoreGState();
        }
    } else {
        drawVectorElement(node, context);
    }
    context.restoreGState();
}

void TextOperation::render(const TextNode& node, graphics::BitmapContext& context) {
    // Laying text out is the text layout's; a node without a layout has nothing to draw.
    if (!node.textLayoutData) return;
    context.saveGState();
    // Lines draw in a space whose y runs up from their baselines.
    context.concatCTM({1, 0, 0, -1, 0, 0});
    // In the flipped space a baseline origin of (0, -20) lands 20 below the local origin. A line
    // without a ctLine is skipped and the others still draw.
    for (const TextLine& line : node.textLayoutData->lines)
        if (line.ctLine) text::drawLine(*line.ctLine, context, line.baselineOrigin);
    context.restoreGState();
}

void VectorShapeOperation::drawGradient(const GradientFill& gradient, graphics::BitmapContext& context) {
    context.drawGradient(graphicsGradient(gradient));
}

void VectorShapeOperation::render(const VectorShapeNode& node, graphics::BitmapContext& context) {
    const graphics::FillRule fillRule = graphicsFillRule(node.fillRule);
    for (size_t i = 0; i < node.shapes.size(); ++i) {
        const VectorShape& shape = node.shapes[i];
        const VectorShapeBlendMode mode = node.shapeBlendMode(i);
        // Keeps clip, dash, line width and blend mode within the shape. The dash is set just for
        // strokes that have one, so a leftover would otherwise show on the next solid stroke.
        context.saveGState();
        context.setBlendMode(graphicsBlendMode(mode));
        const PathStroke* stroke = shape.stroke ? &*shape.stroke : nullptr;
        if (stroke) {
            context.setLineCap(stroke->lineCap == LineCapStyle::round    ? graphics::LineCap::round
                               : stroke->lineCap == LineCapStyle::square ? graphics::LineCap::square
                                                                         : graphics::LineCap::butt);
            context.setLineJoin(stroke->lineJoin == LineJoinStyle::round   ? graphics::LineJoin::round
                                : stroke->lineJoin == LineJoinStyle::bevel ? graphics::LineJoin::bevel
                                                                           : graphics::LineJoin::miter);
            context.setMiterLimit(10);
        }
        // Each shape starts a path of its own: an undrawn shape's path never joins the next one.
        const graphics::Path path = shape.path.toCGPath();
        context.beginPath();
        context.addPath(path);

        // Under subtract even a fully transparent colour has to be drawn, as it clears what lies
        // beneath. In the other modes it would change nothing and is skipped.
        const auto visible = [&](const RGBAColor& c) { return mode == VectorShapeBlendMode::subtract || c.aI() != 0; };
        const RGBAColor* fillColor = shape.fill ? shape.fill->asColor() : nullptr;
        const GradientFill* fillGradient = shape.fill ? shape.fill->asGradient() : nullptr;
        const bool solidFill = fillColor && visible(*fillColor);
        const bool solidStroke = stroke && stroke->color && visible(*stroke->color);
        const GradientFill* strokeGradient = stroke && stroke->gradient ? &*stroke->gradient : nullptr;
        const bool anyStroke = solidStroke || strokeGradient;

        if (solidFill) context.setFillColor(graphicsColor(*fillColor));
        if (solidStroke) {
            context.setStrokeColor(graphicsColor(*stroke->color));
            context.setLineWidth(stroke->width);
            if (stroke->dash) context.setLineDash(stroke->dash->phase, stroke->dash->lengths);
        }
        if (fillGradient) {
            // The gradient paints the entire clip, so the path becomes the clip first. The inner
            // save keeps that clip off the stroke, which needs the path added again.
            context.saveGState();
            context.clip(graphics::FillRule::winding);
            drawGradient(*fillGradient, context);
            context.restoreGState();
            if (anyStroke) context.addPath(path);
        }
        // The gradient of a stroke over whatever was drawn of the shape: the stroke's outline at
        // the width, painted with the gradient.
        const auto strokeWithGradient = [&](double width) {
            context.beginPath();
            context.addPath(path);
            context.setLineWidth(width);
            context.strokePath(graphicsGradient(*strokeGradient));
        };

        if (stroke && stroke->alignment == StrokeAlignment::center) {
            if (solidFill && solidStroke) {
                context.fillAndStrokePath(fillRule);
            } else {
                if (solidFill) context.fillPath(fillRule);
                else if (solidStroke) context.strokePath();
                if (strokeGradient) strokeWithGradient(stroke->width);
            }
        } else {
            // Shapes without a stroke also come through here, and are just filled.
            if (solidFill) {
                context.fillPath(fillRule);
                if (anyStroke) context.addPath(path);
            }
            if (stroke && anyStroke) {
                // Twice the width, clipped to one side of the path: the stroke's width on that side.
                if (stroke->alignment == StrokeAlignment::inside) {
                    // A width of 3 is drawn 6 wide, 3 on each side of the path, and the clip keeps
                    // the inner 3.
                    context.clip(graphics::FillRule::winding);
                } else {
                    // The added rectangle turns the clip inside out: under the even-odd rule a
                    // point inside a simple path is now enclosed twice and drops out, while one
                    // outside is enclosed once and stays.
                    context.addRectCoveringSurface();
                    context.clip(fillRule);
                }
                if (solidStroke) {
                    context.addPath(path);
                    context.setLineWidth(2.0 * stroke->width);
                    context.strokePath();
                }
                if (strokeGradient) strokeWithGradient(2.0 * stroke->width);
            }
        }
        // A shape with an invisible fill and no stroke leaves its path unused, and this discards
        // it.
        context.beginPath();
        context.restoreGState();
    }
}

// The three entries share VectorOperation::render, and the kinds part ways in rasterize. The
// composite entry is not set here, yet render stops with a fatal error without it.
void registerVectorOperations(RenderOperationTable& table) {
    table[size_t(RenderNodeType::text)] = std::make_shared<TextOperation>();
    table[size_t(RenderNodeType::shape)] = std::make_shared<VectorShapeOperation>();
    table[size_t(RenderNodeType::combinedVector)] = std::make_shared<CombinedVectorOperation>();
}

}  // namespace pemlark
