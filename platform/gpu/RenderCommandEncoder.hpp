#pragma once
// Records the draws of one render pass. The pass is drawn tile by tile when its command buffer
// executes: tiles run in parallel, and inside a tile the primitives run in submission order, so
// a fragment function may read and write its pixels of every attachment. One thread at a time
// (the encoding thread).
#include "platform/gpu/RenderPass.hpp"
#include "platform/gpu/Types.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace pemlark::gpu {

class Buffer;
class CommandBuffer;
class DepthStencilState;
class RenderPipelineState;
class SamplerState;
class Texture;
struct RenderPassRecording;
struct BindingTable;

class RenderCommandEncoder {
public:
    RenderCommandEncoder(std::shared_ptr<CommandBuffer> commandBuffer, const RenderPassDescriptor& pass);
    RenderCommandEncoder(const RenderCommandEncoder&) = delete;
    RenderCommandEncoder& operator=(const RenderCommandEncoder&) = delete;
    ~RenderCommandEncoder();

    void setLabel(std::string label);

    void setRenderPipelineState(std::shared_ptr<RenderPipelineState> state);
    void setVertexBuffer(std::shared_ptr<Buffer> buffer, size_t offset, int index);
    void setVertexBytes(const void* bytes, size_t length, int index);
    void setVertexTexture(std::shared_ptr<Texture> texture, int index);
    void setVertexSamplerState(std::shared_ptr<SamplerState> sampler, int index);
    void setFragmentBuffer(std::shared_ptr<Buffer> buffer, size_t offset, int index);
    void setFragmentBytes(const void* bytes, size_t length, int index);
    void setFragmentTexture(std::shared_ptr<Texture> texture, int index);
    void setFragmentSamplerState(std::shared_ptr<SamplerState> sampler, int index);

    // Defaults: the whole target, depth range 0 to 1.
    void setViewport(const Viewport& viewport);
    // Cut to the target; the default is the whole target.
    void setScissorRect(const ScissorRect& rect);
    void setBlendColor(float red, float green, float blue, float alpha);
    // Front faces wind clockwise on screen.
    void setCullMode(CullMode mode);
    void setDepthStencilState(std::shared_ptr<DepthStencilState> state);
    void setStencilReferenceValue(uint32_t value);

    void drawPrimitives(PrimitiveType type, uint32_t vertexStart, uint32_t vertexCount, uint32_t instanceCount = 1);
    // 16-bit indices; 0xFFFF restarts a strip.
    void drawIndexedPrimitives(PrimitiveType type, uint32_t indexCount, std::shared_ptr<Buffer> indexBuffer,
                               size_t indexBufferOffset, uint32_t instanceCount = 1);

    void endEncoding();

private:
    void stateChanged();
    BindingTable& writable(std::shared_ptr<BindingTable>& table);
    void addDraw(PrimitiveType type, uint32_t start, uint32_t count, std::shared_ptr<Buffer> indices, size_t offset,
                 uint32_t instances);

    std::shared_ptr<CommandBuffer> mCommandBuffer;
    std::unique_ptr<RenderPassRecording> mRecording;
    bool mEnded = false;
};

}  // namespace pemlark::gpu
