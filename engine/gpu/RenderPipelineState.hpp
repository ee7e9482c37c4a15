#pragma once
// A render pipeline state with the shader and target format it was made for, the blend equation
// that configures colour attachment 0, and getOrCreate, the one routine every render operation
// builds its pipelines with: once per caller-owned slot. Immutable after construction; any thread.
#include "platform/gpu/Forward.hpp"
#include "platform/gpu/PixelFormat.hpp"
#include "platform/gpu/Types.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace pemlark {

class Shader;

// Blend factors of colour attachment 0 (the RGB operation stays add).
struct BlendEquation {
    gpu::BlendFactor src = gpu::BlendFactor::one;
    gpu::BlendFactor dst = gpu::BlendFactor::zero;
    gpu::BlendFactor srcA = gpu::BlendFactor::one;
    gpu::BlendFactor dstA = gpu::BlendFactor::zero;
    gpu::BlendOperation alphaBlendOp = gpu::BlendOperation::add;

    bool operator==(const BlendEquation&) const = default;
    // Over the four factors only (consistent with equality).
    [[nodiscard]] size_t hash() const;
};

class RenderPipelineState {
public:
    RenderPipelineState(std::shared_ptr<Shader> shader, gpu::PixelFormat targetPixelFormat,
                        std::shared_ptr<gpu::RenderPipelineState> state);
    RenderPipelineState(const RenderPipelineState&) = delete;
    RenderPipelineState& operator=(const RenderPipelineState&) = delete;

    [[nodiscard]] const std::shared_ptr<Shader>& shader() const { return mShader; }
    // The format of colour attachment 0.
    [[nodiscard]] gpu::PixelFormat targetPixelFormat() const { return mTargetPixelFormat; }
    [[nodiscard]] const std::shared_ptr<gpu::RenderPipelineState>& state() const { return mState; }

    using Config = std::function<void(gpu::RenderPipelineDescriptor&)>;

    // The state in cached, made on the first call: colour attachment 0 of pixelFormat (blended by
    // the equation, when given), attachment 1 r32Sint, attachment 2 pixelFormat, depth
    // depth32Float, sampleCount samples; config may change the descriptor last. Nothing but the
    // slot is compared: a caller that needs another format or equation keeps another slot. name
    // only labels the state. The device rejecting the descriptor ends the program. The slot is not
    // locked: each caller uses its slots from one thread.
    static std::shared_ptr<RenderPipelineState> getOrCreate(std::shared_ptr<RenderPipelineState>& cached,
                                                            std::string_view name,
                                                            const std::shared_ptr<Shader>& shader,
                                                            const std::optional<BlendEquation>& blendEquation,
                                                            gpu::PixelFormat pixelFormat, int64_t samples,
                                                            const Config& config = {});

private:
    std::shared_ptr<Shader> mShader;
    gpu::PixelFormat mTargetPixelFormat;
    std::shared_ptr<gpu::RenderPipelineState> mState;
};

}  // namespace pemlark

template <>
struct std::hash<pemlark::BlendEquation> {
    size_t operator()(const pemlark::BlendEquation& e) const { return e.hash(); }
};
