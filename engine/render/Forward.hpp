#pragma once
// Declarations of the render area's types, for headers that only name them.

namespace pemlark {

class GPUVectorBufferManager;
class RealtimeThread;
class RenderQueue;
class RenderTimer;
class Renderer;
struct MeshData;
struct TSSAContext;

}  // namespace pemlark
