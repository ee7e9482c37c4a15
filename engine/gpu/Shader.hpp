#pragma once
// The objects that bind the engine's GPU programs, which the code names by function name only:
// a vertex and a fragment function, and a compute function with its ready pipeline state.
// Immutable after construction; any thread.
#include "platform/gpu/Forward.hpp"

#include <memory>
#include <string_view>

namespace pemlark {

class Shader {
public:
    // Looks both names up in the shared device's library; a missing name ends the program.
    Shader(std::string_view vertexFunctionName, std::string_view fragmentFunctionName);
    // Functions the caller made (specialised with function-constant values, for example).
    Shader(std::shared_ptr<gpu::Function> vertexFunction, std::shared_ptr<gpu::Function> fragmentFunction);
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    [[nodiscard]] const std::shared_ptr<gpu::Function>& vertexFunction() const { return mVertexFunction; }
    [[nodiscard]] const std::shared_ptr<gpu::Function>& fragmentFunction() const { return mFragmentFunction; }

private:
    std::shared_ptr<gpu::Function> mVertexFunction;
    std::shared_ptr<gpu::Function> mFragmentFunction;
};

class ComputeKernel {
public:
    // A missing name, or a function the device cannot make a pipeline of, ends the program.
    explicit ComputeKernel(std::string_view functionName);
    ComputeKernel(const ComputeKernel&) = delete;
    ComputeKernel& operator=(const ComputeKernel&) = delete;

    [[nodiscard]] const std::shared_ptr<gpu::Function>& function() const { return mFunction; }
    [[nodiscard]] const std::shared_ptr<gpu::ComputePipelineState>& pso() const { return mPso; }

private:
    std::shared_ptr<gpu::Function> mFunction;
    std::shared_ptr<gpu::ComputePipelineState> mPso;
};

}  // namespace pemlark
