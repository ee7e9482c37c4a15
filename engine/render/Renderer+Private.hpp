#pragma once
// The Renderer's work lists of GPU vector nodes, shared by its + files only.
#include "engine/render/GPUVectorOperation.hpp"
#include "engine/render/Renderer.hpp"

#include <optional>
#include <vector>

namespace pemlark {

struct Renderer::GPUVectorWork {
    struct GPUNodeIndexWithoutCachedData {
        size_t nodeIndex = 0;     // in the linear nodes
        size_t gpuNodeIndex = 0;  // among the gpuVector nodes: the slot
        bool hasVisibleFill = false;
        bool hasVisibleStroke = false;
    };
    // Capacities are kept between executions.
    std::vector<std::optional<GPUVectorOperation::OperationRenderData>> gpuShapeRenderData;
    std::vector<GPUNodeIndexWithoutCachedData> gpuNodeIndicesWithoutCachedData;
    std::shared_ptr<GPUVectorOperation> operation;  // the table's, for this execution
};

}  // namespace pemlark
