#pragma once
// What the Editor's copy-on-write and pixel texture edits share: making, capturing and giving
// back textures, and finding the pixel layer a record names.
#include "engine/core/Forward.hpp"
#include "engine/core/TexturePixelFormat.hpp"
#include "engine/foundation/Int2.hpp"
#include "engine/gpu/Forward.hpp"
#include "engine/gpu/TextureHandle.hpp"
#include "engine/model/Forward.hpp"
#include "engine/render/TargetNodes.hpp"

#include <memory>
#include <string_view>

namespace pemlark {

namespace editor_textures {

// A new texture of the descriptor, captured once.
std::shared_ptr<Texture> makeTexture(ResourceManager& manager, const TextureDescriptor& descriptor);
// A new texture of the size and format: shared storage, one level and sample; captured once.
std::shared_ptr<Texture> makeTexture(ResourceManager& manager, Int2 size, TexturePixelFormat pixelFormat);
// The texture captured once more, loaded first when it is not in memory; null, logged with what
// it was wanted for, when it cannot be had (its file is gone or unreadable).
std::shared_ptr<Texture> captureOrLog(ResourceManager& manager, const TextureHandle& texture, std::string_view purpose);
// Gives back one capture of the texture when the queue runs.
ReleaseResourceNode releaseNode(const TextureHandle& texture);
// The pixel layer with that id; anything else ends the program, naming the operation.
std::shared_ptr<PixelLayer> resolvePixelLayer(const LayerResolver& resolver, const GUID& id, std::string_view operation);

}  // namespace editor_textures
}  // namespace pemlark
