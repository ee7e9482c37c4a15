#pragma once
// Declarations of the engine GPU area's types, for headers that only name them.

namespace pemlark {

class IRenderTarget;
class MaskRenderNodeList;
class SizedFutureTextureHandle;
class Texture;
class TextureHandle;
struct OverlayRenderContext;
struct SelectionMaskSource;
struct TextureDescriptor;

}  // namespace pemlark
