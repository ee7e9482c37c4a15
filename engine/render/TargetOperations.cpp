// The operations of the target nodes: switch, record, create and release targets, release a
// resource, clear the current target, and present a drawable.
#include "engine/core/ResourceManager.hpp"
#include "engine/gpu/Geometry.hpp"
#include "engine/gpu/RenderPipelineState.hpp"
#include "engine/gpu/ShaderLib.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/render/CallbackNodes.hpp"
#include "engine/render/EncoderBytes.hpp"
#include "engine/render/RenderContext.hpp"
#include "engine/render/RenderOperation.hpp"
#include "engine/render/TargetNodes.hpp"
#include "platform/gpu/BlitCommandEncoder.hpp"
#include "platform/gpu/CommandBuffer.hpp"
#include "platform/gpu/RenderCommandEncoder.hpp"
#include "platform/gpu/Texture.hpp"

#include <map>

namespace pemlark {

namespace {

// The bound texture of a future handle, captured once by the context.
std::shared_ptr<Texture> captureBound(RenderContext& context, const UnsizedFutureTextureHandle& handle) {
    // Resolved when the node runs, not when it is recorded: the handle may have been bound by a
    // node just before this one, such as CreateTempTargetNode.
    const std::optional<TextureHandle> bound = handle.resolvedHandle();
    if (!bound) fatalError("SetRenderTargetOperation: the target's texture handle is not bound");
    return context.getAndCaptureTexture(*bound, false);
}

// Switches by replacing the context's render target. A node that asks for the state already in
// force returns early and captures nothing.
class SetRenderTargetOperation final : public RenderOperation {
public:
    void render(const AnyRenderNode& any, RenderContext& context) override {
        const auto& node = any.as<SetRenderTargetNode>();
        const FutureRenderTarget& target = *node.target;
        const std::optional<TextureHandle> texture = target.texture->resolvedHandle();
        if (!texture) fatalError("SetRenderTargetOperation: the target's texture handle is not bound");
        std::optional<TextureHandle> resolve;
        if (target.resolveTexture) resolve = target.resolveTexture->resolvedHandle();

        const RenderTarget& current = context.renderTarget;
        // Equal when both sides have no resolve texture or both have the same one; a resolve
        // texture on one side only counts as a change.
        const bool sameResolve = current.resolveTexture ? resolve && resolve->id() == current.resolveTexture->id()
                                                        : !resolve.has_value();
        // The load action is part of the comparison. After endPass has turned the current action
        // to load, setting the same texture with clear is a real change and clears again.
        if (texture->id() == current.texture->id() && node.loadAction == current.loadAction &&
            target.scissorRect == current.scissorRect && sameResolve)
            return;

        std::shared_ptr<Texture> resolveTexture;
        if (resolve) resolveTexture = captureBound(context, *target.resolveTexture);
        // The load action comes from the node, not from the future target. A target recorded while
        // it was clearing can so be restored with load and keep its pixels.
        context.renderTarget =
            RenderTarget(captureBound(context, *target.texture), node.loadAction, target.scissorRect, resolveTexture);
    }
};

// Writes the current target into the node's future target, which a later SetRenderTargetNode
// sharing that object uses to return to it. It has to run before the switch away.
class GetRenderTargetOperation final : public RenderOperation {
public:
    void render(const AnyRenderNode& any, RenderContext& context) override {
        const auto& node = any.as<GetRenderTargetNode>();
        node.handle->texture->initialize(*context.renderTarget.texture);
        node.handle->loadAction = context.renderTarget.loadAction;
        node.handle->scissorRect = context.renderTarget.scissorRect;
    }
};

// Makes the texture behind a future handle at run time; nodes that resolve the handle must come
// after it in the queue.
class CreateTempTargetOperation final : public RenderOperation {
public:
    void render(const AnyRenderNode& any, RenderContext& context) override {
        const auto& node = any.as<CreateTempTargetNode>();
        // The size comes from the handle but the pixel format from the current target, so the
        // result depends on which target is current when the node runs.
        TextureDescriptor d = TextureDescriptor::create(node.textureHandle->size(),
                                                        context.renderTarget.texture->descriptor().pixelFormat);
        d.storageMode = d.size == context.mainRenderTargetSize ? TextureStorageMode::shared : TextureStorageMode::aliased;
        // Taken from the context's reusable textures, to which ReleaseTempTargetOperation gives it
        // back.
        std::shared_ptr<Texture> texture = context.takeReusableTexture(d);
        texture->mtlTexture()->setLabel("tmp render target");
        // From here on, nodes sharing this handle can resolve it.
        node.textureHandle->initialize(*texture);
    }
};

// The counterpart of CreateTempTargetOperation. An unbound handle is fatal, so the release has to
// follow the create.
class ReleaseTempTargetOperation final : public RenderOperation {
public:
    void render(const AnyRenderNode& any, RenderContext& context) override {
        const auto& node = any.as<ReleaseTempTargetNode>();
        const std::optional<TextureHandle> bound = node.textureHandle->resolvedHandle();
        if (!bound) fatalError("ReleaseTempTargetOperation: the handle is not bound");
        // The handle yields only an id; the texture object itself is looked up among the captured
        // resources.
        auto texture = std::dynamic_pointer_cast<Texture>(context.renderer->resourceManager()->getCapturedResource(bound->id()));
        if (!texture) fatalError("ReleaseTempTargetOperation: the captured resource is not a texture");
        context.returnReusableTexture(texture);
        // The texture may now serve another temporary target, so the handle must no longer lead to
        // it.
        node.textureHandle->invalidate();
    }
};

class ReleaseResourceOperation final : public RenderOperation {
public:
    void render(const AnyRenderNode& any, RenderContext& context) override {
        const auto& node = any.as<ReleaseResourceNode>();
        const std::shared_ptr<ResourceManager> manager = context.renderer->resourceManager();
        // The node's resource serves only for its id; what is released is the captured object the
        // manager holds under that id.
        manager->release(manager->getCapturedResource(node.resource->id()));
    }
};

// A full-target quad without blending; one pipeline per target pixel format.
class ClearOperationBase : public RenderOperation {
protected:
    // Shared by both clears; color is null for the one whose shader takes no uniforms.
    void draw(RenderContext& context, const std::shared_ptr<Shader>& shader, const char* name,
              const gpu::shader::ClearColorUniforms* color) {
        gpu::RenderCommandEncoder& encoder = context.renderEncoder();
        const gpu::PixelFormat format = context.renderTarget.pixelFormat();
        // The map slot for the format is handed over to be filled on first use and is found again
        // by later clears to the same format.
        auto state = RenderPipelineState::getOrCreate(mPipelines[format], name, shader, std::nullopt, format, 1);
        encoder.setRenderPipelineState(state->state());
        const auto& quad = GeometryLib::fullscreenQuad();
        encoder.setVertexBuffer(quad.buffer(), 0, 0);
        if (color) setFragmentBytes(encoder, *color, 0);
        // Four strip vertices make the two triangles of the quad.
        encoder.drawPrimitives(gpu::PrimitiveType::triangleStrip, 0, 4);
    }

private:
    // Each operation object has its own map. The key holds only the format, so a map shared by the
    // two clears would confuse their pipelines.
    std::map<gpu::PixelFormat, std::shared_ptr<RenderPipelineState>> mPipelines;
};

class ClearOperation final : public ClearOperationBase {
public:
    void render(const AnyRenderNode& any, RenderContext& context) override {
        (void)any.as<ClearNode>();
        // A pass that begins by clearing leaves the target as the clear draw would: begun, not drawn.
        if (beginsClearedPass(context)) {
            (void)context.renderEncoder();
            return;
        }
        // A target set with load, as for supersampling steps limited to an area, keeps its old
        // pixels at the start of the pass, so the quad has to overwrite them.
        draw(context, ShaderLib::clear(), "clear", nullptr);
    }
};

// Always draws the quad, even at the start of a pass that clears, since the color comes from the
// node and reaches the shader as a uniform.
class ClearColorOperation final : public ClearOperationBase {
public:
    void render(const AnyRenderNode& any, RenderContext& context) override {
        const auto& node = any.as<ClearColorNode>();
        gpu::shader::ClearColorUniforms uniforms;
        uniforms.color = gpu::shader::float4{node.color.rgb.r(), node.color.rgb.g(), node.color.rgb.b(), node.color.a};
        draw(context, ShaderLib::clearColor(), "clear color", &uniforms);
    }
};

class PresentDrawableOperation final : public RenderOperation {
public:
    void render(const AnyRenderNode& any, RenderContext& context) override {
        const auto& node = any.as<PresentDrawableNode>();
        // The open pass is closed first, so that its drawing belongs to the command buffer whose
        // completion triggers the present.
        context.endEncoding();
        // The handler holds its own reference to the drawable, which may outlive the node while
        // the command buffer is still executing.
        context.commandBuffer->addCompletedHandler(
            [drawable = node.drawable](gpu::CommandBuffer&) { drawable->present(); });
    }
};

// Ends the open pass after the target's pending clear; the target loads from then on.
void endPass(RenderContext& context) {
    // A pending clear happens only when a pass opens. Asking for the encoder opens one even if
    // nothing was drawn; otherwise the clear would be lost once the action becomes load.
    if (context.renderTarget.loadAction != gpu::LoadAction::load) (void)context.renderEncoder();
    context.endEncoding();
    // Set after the pass has ended. Left at clear, the next pass on this target would wipe what
    // the ended one drew.
    context.renderTarget.loadAction = gpu::LoadAction::load;
}

}  // namespace

AnyRenderNode endRenderPassNode() { return CallbackNode(endPass); }

// Only the null check happens while recording. The target is known when the callback runs, so its
// size, format and resolve texture are checked there.
AnyRenderNode copyTargetPixelsNode(std::shared_ptr<Texture> kept, TargetPixelsCopy direction) {
    precondition(kept != nullptr, "copyTargetPixelsNode: no texture to keep the pixels in");
    return CallbackNode([kept = std::move(kept), direction](RenderContext& context) {
        const RenderTarget& target = context.renderTarget;
        precondition(!target.resolveTexture, "copyTargetPixelsNode: a multisampled target");
        const Int2 size = target.texture->descriptor().size;
        precondition(kept->descriptor().size == size && kept->descriptor().pixelFormat == target.texture->descriptor().pixelFormat,
                     "copyTargetPixelsNode: the kept texture is not of the target's size and format");
        // A blit encoder cannot be made while a render encoder is open on the same command buffer.
        // Ending the pass first also carries out a pending clear, so the copy sees finished
        // pixels.
        endPass(context);
        // Capturing ties the kept texture to this render, which needs it until the copy has
        // executed.
        context.captureTexture(*kept);
        IntRect region(Int2::zero, size);
        // The scissor rectangle may reach past the texture: on a target 100 wide, one at x = 90
        // with width 20 is cut to width 10.
        if (target.scissorRect) region = target.scissorRect->intersect(region);
        // An empty intersection copies nothing, though the pass has still been ended. The test
        // also keeps negative sizes from becoming huge in the unsigned casts below.
        if (region.width() > 0 && region.height() > 0) {
            std::shared_ptr<gpu::Texture> from = target.texture->mtlTexture(), to = kept->mtlTexture();
            // The default direction is target to kept; restoring only exchanges the two ends, as
            // origin and extent are the same for both.
            if (direction == TargetPixelsCopy::fromKept) std::swap(from, to);
            const gpu::Origin origin{uint32_t(region.x()), uint32_t(region.y()), 0};
            const gpu::Size extent{uint32_t(region.width()), uint32_t(region.height()), 1};
            const std::shared_ptr<gpu::BlitCommandEncoder> blit = context.commandBuffer->makeBlitCommandEncoder();
            blit->copyFromTexture(from, 0, origin, extent, to, 0, origin);
            blit->endEncoding();
        }
    });
}

// Fills the table slots of the node types handled here, indexed by the type's numeric value. One
// object serves all nodes of a type, so what it stores, such as the clear pipelines, carries over
// from node to node. The nodes made by endRenderPassNode and copyTargetPixelsNode are callbacks
// and get no slot here.
void registerTargetOperations(RenderOperationTable& table) {
    const auto put = [&](RenderNodeType type, std::shared_ptr<RenderOperation> operation) {
        table[size_t(type)] = std::move(operation);
    };
    put(RenderNodeType::setRenderTarget, std::make_shared<SetRenderTargetOperation>());
    put(RenderNodeType::getRenderTarget, std::make_shared<GetRenderTargetOperation>());
    put(RenderNodeType::createTempTarget, std::make_shared<CreateTempTargetOperation>());
    put(RenderNodeType::releaseTempTarget, std::make_shared<ReleaseTempTargetOperation>());
    put(RenderNodeType::releaseResource, std::make_shared<ReleaseResourceOperation>());
    put(RenderNodeType::clear, std::make_shared<ClearOperation>());
    put(RenderNodeType::clearColor, std::make_shared<ClearColorOperation>());
    put(RenderNodeType::presentDrawable, std::make_shared<PresentDrawableOperation>());
}

}  // namespace pemlark
