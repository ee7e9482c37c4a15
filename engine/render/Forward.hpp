#pragma once
// Declarations of the render area's types, for headers that only name them.

#include <cstdint>

namespace pemlark {

class AnyRenderNode;
class GPUVectorBufferManager;
class RealtimeThread;
class RenderQueue;
class RenderTimer;
class Renderer;
struct CompositeEffectProps;
struct CompositeNode;
struct MeshData;
struct TSSAContext;
enum class BlendMode : uint8_t;
enum class RenderMode : uint8_t;

}  // namespace pemlark
