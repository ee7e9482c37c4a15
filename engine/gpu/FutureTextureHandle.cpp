/*
 * Resolves future texture handles from a texture's id, size and format, the sized kind comparing
 * size and format before anything is stored.
 */
#include "engine/gpu/FutureTextureHandle.hpp"

#include "engine/gpu/Texture.hpp"
#include "platform/foundation/Fatal.hpp"

namespace pemlark {

void UnsizedFutureTextureHandle::initialize(const Texture& texture) {
    mHandle.set(TextureHandle(texture.id(), texture.descriptor().size, texture.descriptor().pixelFormat));
}

UnsizedFutureTextureHandle& UnsizedFutureTextureHandle::initialize(const TextureHandle& handle) {
    mHandle.set(handle);
    return *this;
}

void SizedFutureTextureHandle::initialize(const Texture& texture) {
    if (texture.descriptor().size != mSize || texture.descriptor().pixelFormat != mPixelFormat)
        fatalError("Handle size needs to match the texture size!");
    // The qualified name matters: a plain initialize(texture) would call this override again
    // without end.
    UnsizedFutureTextureHandle::initialize(texture);
}

}  // namespace pemlark
