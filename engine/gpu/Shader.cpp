/*
 * Turns function names into GPU function objects through the shared graphics device. A Shader
 * keeps just the vertex and fragment pair, while a ComputeKernel also builds its pipeline state in
 * the constructor, so that dispatching code can bind it at once.
 */
#include "engine/gpu/Shader.hpp"

#include "engine/gpu/GraphicsDevice.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/gpu/Device.hpp"
#include "platform/gpu/Library.hpp"
#include "platform/gpu/Pipeline.hpp"

#include <string>

namespace pemlark {

Shader::Shader(std::string_view vertexFunctionName, std::string_view fragmentFunctionName)
    : mVertexFunction(GraphicsDevice::shared().makeFunction(vertexFunctionName)),
      mFragmentFunction(GraphicsDevice::shared().makeFunction(fragmentFunctionName)) {}

Shader::Shader(std::shared_ptr<gpu::Function> vertexFunction, std::shared_ptr<gpu::Function> fragmentFunction)
    : mVertexFunction(std::move(vertexFunction)), mFragmentFunction(std::move(fragmentFunction)) {
    // Checked on the members, because the parameters have been moved from and are null by now.
    precondition(mVertexFunction && mFragmentFunction, "Shader: both functions are required");
}

ComputeKernel::ComputeKernel(std::string_view functionName)
    : mFunction(GraphicsDevice::shared().makeFunction(functionName)) {
    // The device is read under its mutex; the pipeline is made outside it.
    const std::shared_ptr<gpu::Device> device = GraphicsDevice::shared().device().value();
    Result<std::shared_ptr<gpu::ComputePipelineState>> pso = device->makeComputePipelineState(mFunction);
    if (!pso)
        fatalError("Failed to create compute pipeline state for " + std::string(functionName) + ": " +
                   pso.error().message);
    // Reached only on success, since fatalError ends the program.
    mPso = *pso;
}

}  // namespace pemlark
