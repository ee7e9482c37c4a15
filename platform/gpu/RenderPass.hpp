#pragma once
// What a render pass draws into: up to three colour attachments, depth and stencil, each with
// its load and store actions, and resolve textures for multisample attachments.
#include "platform/gpu/Shader.hpp"
#include "platform/gpu/Types.hpp"

#include <array>
#include <memory>

namespace pemlark::gpu {

class Texture;

struct RenderPassAttachmentDescriptor {
    std::shared_ptr<Texture> texture;
    uint32_t level = 0;
    LoadAction loadAction = LoadAction::dontCare;
    StoreAction storeAction = StoreAction::dontCare;
    std::shared_ptr<Texture> resolveTexture;
    uint32_t resolveLevel = 0;
};

struct RenderPassColorAttachmentDescriptor : RenderPassAttachmentDescriptor {
    RenderPassColorAttachmentDescriptor() { storeAction = StoreAction::store; }
    ClearColor clearColor{0, 0, 0, 1};
};

struct RenderPassDepthAttachmentDescriptor : RenderPassAttachmentDescriptor {
    double clearDepth = 1.0;
};

struct RenderPassStencilAttachmentDescriptor : RenderPassAttachmentDescriptor {
    uint32_t clearStencil = 0;
};

struct RenderPassDescriptor {
    std::array<RenderPassColorAttachmentDescriptor, MAX_COLOR_ATTACHMENTS> colorAttachments;
    RenderPassDepthAttachmentDescriptor depthAttachment;
    RenderPassStencilAttachmentDescriptor stencilAttachment;
};

}  // namespace pemlark::gpu
