#pragma once
// A vector shape drawn on the GPU. Display-segment optimisation reads its blend mode; the GPU
// vector operation draws it.
#include "engine/render/BlendMode.hpp"
#include "engine/render/RenderNode.hpp"

namespace pemlark {

struct GPUVectorNode final : RenderNodeOf<GPUVectorNode, RenderNodeType::gpuVector> {
    BlendMode blendMode = BlendMode::normal;
};

}  // namespace pemlark
