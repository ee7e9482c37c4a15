#pragma once
// Declarations of the software GPU's types for headers that only name them.

namespace pemlark::gpu {

class BlitCommandEncoder;
class Buffer;
class CachedTexture;
class CommandBuffer;
class CommandQueue;
class ComputeCommandEncoder;
class ComputePipelineState;
class Device;
class Function;
class FunctionConstantValues;
class Heap;
class ImageBuffer;
class Library;
class RenderCommandEncoder;
class RenderPipelineState;
class SamplerState;
class Texture;
class TextureCache;
struct HeapDescriptor;
struct RenderPassDescriptor;
struct RenderPipelineDescriptor;
struct SamplerDescriptor;
struct TextureDescriptor;

}  // namespace pemlark::gpu
