/*
 * Descriptors are plain values that a caller fills in; a state object takes over a descriptor or a
 * function at construction and from then on offers only const accessors. The two pipeline classes
 * also keep the entry pointer found through their functions, so reading it later needs no further
 * lookup. State objects can be neither copied nor moved, since deleting the copy operations also
 * suppresses the implicit moves.
 */
#pragma once
// Render and compute pipeline states and depth-stencil states, made by the device.
#include "platform/gpu/PixelFormat.hpp"
#include "platform/gpu/Shader.hpp"
#include "platform/gpu/Types.hpp"

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace pemlark::gpu {

class Function;

struct RenderPipelineColorAttachmentDescriptor {
    PixelFormat pixelFormat = PixelFormat::invalid;
    bool blendingEnabled = false;
    // With the defaults, blending gives source * 1 + destination * 0, so turning it on without
    // setting factors still replaces: 0.25 drawn over 0.75 leaves 0.25.
    BlendFactor sourceRGBBlendFactor = BlendFactor::one;
    BlendFactor destinationRGBBlendFactor = BlendFactor::zero;
    BlendOperation rgbBlendOperation = BlendOperation::add;
    BlendFactor sourceAlphaBlendFactor = BlendFactor::one;
    BlendFactor destinationAlphaBlendFactor = BlendFactor::zero;
    BlendOperation alphaBlendOperation = BlendOperation::add;
    bool operator==(const RenderPipelineColorAttachmentDescriptor&) const = default;
};

// Unlike the other descriptors here it has no operator==, and copying it shares the functions, not
// duplicates them.
struct RenderPipelineDescriptor {
    std::string label;
    std::shared_ptr<Function> vertexFunction;
    std::shared_ptr<Function> fragmentFunction;  // none: depth and stencil only
    std::array<RenderPipelineColorAttachmentDescriptor, MAX_COLOR_ATTACHMENTS> colorAttachments;
    PixelFormat depthAttachmentPixelFormat = PixelFormat::invalid;
    PixelFormat stencilAttachmentPixelFormat = PixelFormat::invalid;
    uint32_t sampleCount = 1;
};

// The formats recorded here are what the pipeline was made for; it draws into attachments of
// any colour format of the same kind (float-valued or integer), converting at the attachment.
class RenderPipelineState {
public:
    explicit RenderPipelineState(RenderPipelineDescriptor descriptor);
    RenderPipelineState(const RenderPipelineState&) = delete;
    RenderPipelineState& operator=(const RenderPipelineState&) = delete;

    [[nodiscard]] const std::string& label() const { return mDescriptor.label; }
    [[nodiscard]] const RenderPipelineDescriptor& descriptor() const { return mDescriptor; }
    // Null when the descriptor brought no vertex function.
    [[nodiscard]] VertexFunctionPointer vertexEntry() const { return mVertexEntry; }
    // The count given where the function is registered: line_vertex registers 4 and writes
    // varyings 0 to 3.
    [[nodiscard]] uint32_t varyingCount() const { return mVaryingCount; }
    [[nodiscard]] FragmentFunctionPointer fragmentEntry() const { return mFragmentEntry; }
    [[nodiscard]] bool fragmentDiscards() const { return mFragmentDiscards; }
    [[nodiscard]] const std::optional<TextureCopy>& fragmentTextureCopy() const { return mFragmentTextureCopy; }
    [[nodiscard]] const std::optional<TextureOver>& fragmentTextureOver() const { return mFragmentTextureOver; }
    [[nodiscard]] const std::optional<ColorOver>& fragmentColorOver() const { return mFragmentColorOver; }
    // The colour attachments the fragment function uses (bit i for attachment i); none without one.
    [[nodiscard]] uint8_t fragmentAttachments() const { return mFragmentAttachments; }

private:
    // Holds the shared pointers to both functions, so they live at least as long as this state.
    RenderPipelineDescriptor mDescriptor;
    VertexFunctionPointer mVertexEntry = nullptr;
    uint32_t mVaryingCount = 0;
    FragmentFunctionPointer mFragmentEntry = nullptr;
    bool mFragmentDiscards = false;
    // These three are copies of what the fragment function declares; each stays empty where it
    // declares none or there is no fragment function.
    std::optional<TextureCopy> mFragmentTextureCopy;
    std::optional<TextureOver> mFragmentTextureOver;
    std::optional<ColorOver> mFragmentColorOver;
    // One bit per attachment, so eight can be told apart: attachments 0 and 2 give 1 + 4 = 5.
    uint8_t mFragmentAttachments = 0;
};

class ComputePipelineState {
public:
    explicit ComputePipelineState(std::shared_ptr<Function> function);
    ComputePipelineState(const ComputePipelineState&) = delete;
    ComputePipelineState& operator=(const ComputePipelineState&) = delete;

    [[nodiscard]] const std::shared_ptr<Function>& function() const { return mFunction; }
    [[nodiscard]] KernelFunctionPointer entry() const { return mEntry; }
    // Threads a group should have along x, and the most a group may have.
    [[nodiscard]] uint32_t threadExecutionWidth() const { return 32; }
    // A group 32 wide can thus be 32 rows deep: 32 * 32 = 1024.
    [[nodiscard]] uint32_t maxTotalThreadsPerThreadgroup() const { return 1024; }

private:
    // Must stay declared before mEntry: members are initialised in declaration order, and the
    // constructor reads the entry through this one.
    std::shared_ptr<Function> mFunction;
    KernelFunctionPointer mEntry;
};

struct StencilDescriptor {
    // By default the test passes and each outcome keeps the stored value.
    CompareFunction stencilCompareFunction = CompareFunction::always;
    StencilOperation stencilFailureOperation = StencilOperation::keep;
    StencilOperation depthFailureOperation = StencilOperation::keep;
    StencilOperation depthStencilPassOperation = StencilOperation::keep;
    uint32_t readMask = 0xFF;
    uint32_t writeMask = 0xFF;
    bool operator==(const StencilDescriptor&) const = default;
};

struct DepthStencilDescriptor {
    // By default depth neither rejects a fragment nor is changed by one.
    CompareFunction depthCompareFunction = CompareFunction::always;
    bool depthWriteEnabled = false;
    // A default StencilDescriptor set here also passes everything, yet compares unequal to none.
    std::optional<StencilDescriptor> frontFaceStencil;  // none: no stencil test
    std::optional<StencilDescriptor> backFaceStencil;
    std::string label;
    // The label takes part, so two descriptors that differ in nothing else are unequal.
    bool operator==(const DepthStencilDescriptor&) const = default;
};

class DepthStencilState {
public:
    explicit DepthStencilState(DepthStencilDescriptor descriptor) : mDescriptor(std::move(descriptor)) {}
    DepthStencilState(const DepthStencilState&) = delete;
    DepthStencilState& operator=(const DepthStencilState&) = delete;
    [[nodiscard]] const DepthStencilDescriptor& descriptor() const { return mDescriptor; }
    [[nodiscard]] const std::string& label() const { return mDescriptor.label; }

private:
    DepthStencilDescriptor mDescriptor;
};

}  // namespace pemlark::gpu
