#pragma once
// A recorded render pass and what its execution needs. Internal to the GPU layer.
#include "platform/gpu/Command+Private.hpp"
#include "platform/gpu/PixelConversion.hpp"
#include "platform/gpu/RenderPass.hpp"
#include "platform/gpu/Types.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pemlark::gpu {

class Buffer;
class DepthStencilState;
class RenderPipelineState;

// Why a pass cannot be drawn, or none.
[[nodiscard]] const char* renderPassProblem(const RenderPassDescriptor& pass);

struct DrawState {
    std::shared_ptr<RenderPipelineState> pipeline;
    std::shared_ptr<BindingTable> vertexBindings;
    std::shared_ptr<BindingTable> fragmentBindings;
    Viewport viewport;
    ScissorRect scissor;
    Rgba blendColor;
    CullMode cullMode = CullMode::none;
    std::shared_ptr<DepthStencilState> depthStencil;
    uint32_t stencilReference = 0;
};

struct DrawCall {
    uint32_t state = 0;
    PrimitiveType type = PrimitiveType::triangle;
    uint32_t start = 0, count = 0;  // first vertex or index, and how many
    std::shared_ptr<Buffer> indexBuffer;
    size_t indexOffset = 0;
    uint32_t instances = 1;
};

struct RenderPassRecording {
    RenderPassDescriptor pass;
    std::string label;
    uint32_t width = 0, height = 0, samples = 1;
    std::vector<DrawState> states;
    std::vector<DrawCall> draws;
    // The encoder's current state; copied into states when a draw follows a change.
    DrawState current;
    bool dirty = true;
    // An encoding error ends the recording: draws after it are not kept.
    std::string error;
};

// Draws a recorded pass into its attachments.
Status executeRenderPass(const RenderPassRecording& recording, ExecutionContext& context);

}  // namespace pemlark::gpu
