// The GPU vector operation's pipelines and passes.
#include "engine/render/GPUVectorOperation.hpp"

namespace pemlark {

GPUVectorOperation::GPUVectorOperation()
    : mTempBufferPool(SPool<TempBuffers>(TEMP_BUFFER_POOL_CAPACITY, [] { return TempBuffers{}; })) {}

GPUVectorOperation::~GPUVectorOperation() = default;

}  // namespace pemlark
