#pragma once
// Handles of textures that do not exist yet: temporary render targets and the outputs of effect
// passes, made only when a render queue runs. A future handle is created empty while the queue is
// built, shared by reference between the nodes that write and read the texture, and resolved with
// the texture's handle on the rendering queue. Its id (a fresh GUID) stays the same before and
// after resolution and is never the texture's own id. The resolved handle sits behind a mutex:
// the thread that built the queue may look at it while the rendering queue resolves it.
#include "engine/core/ResourceHandle.hpp"
#include "engine/foundation/Atomic.hpp"
#include "engine/gpu/TextureHandle.hpp"

#include <memory>
#include <optional>
#include <variant>

namespace pemlark {

class Texture;

class UnsizedFutureTextureHandle : public TextureResourceHandle {
public:
    UnsizedFutureTextureHandle() = default;
    UnsizedFutureTextureHandle(const UnsizedFutureTextureHandle&) = delete;
    UnsizedFutureTextureHandle& operator=(const UnsizedFutureTextureHandle&) = delete;

    [[nodiscard]] const GUID& id() const override { return mSafeId; }
    [[nodiscard]] std::optional<TextureHandle> resolvedHandle() const override { return mHandle.value(); }
    [[nodiscard]] const SizedTextureHandle* sizedHandle() const override { return nullptr; }
    [[nodiscard]] bool isInitialized() const { return mHandle.value().has_value(); }

    // Resolves to the texture's handle (its id, its descriptor's size and format), replacing an
    // earlier one.
    virtual void initialize(const Texture& texture);
    // Resolves to the handle as given, unchecked; returns this handle.
    UnsizedFutureTextureHandle& initialize(const TextureHandle& handle);
    // Unresolved again; may be resolved anew.
    void invalidate() { mHandle.set(std::nullopt); }

private:
    Atomic<std::optional<TextureHandle>> mHandle;
    GUID mSafeId;
};

// A future handle of a known size and format: resolving it with a texture of another size or
// format ends the program.
class SizedFutureTextureHandle final : public UnsizedFutureTextureHandle, public SizedTextureHandle {
public:
    SizedFutureTextureHandle(Int2 size, TexturePixelFormat pixelFormat) : mSize(size), mPixelFormat(pixelFormat) {}

    [[nodiscard]] Int2 size() const override { return mSize; }
    [[nodiscard]] TexturePixelFormat pixelFormat() const override { return mPixelFormat; }
    [[nodiscard]] const SizedTextureHandle* sizedHandle() const override { return this; }

    // Ends the program with "Handle size needs to match the texture size!" unless the texture's
    // descriptor has this size and pixel format.
    void initialize(const Texture& texture) override;
    using UnsizedFutureTextureHandle::initialize;

private:
    Int2 mSize;
    TexturePixelFormat mPixelFormat;
};

// Either kind of handle, for render nodes that take both.
struct AnyTextureHandle {
    std::variant<TextureHandle, std::shared_ptr<UnsizedFutureTextureHandle>> handle;

    AnyTextureHandle(TextureHandle h) : handle(std::move(h)) {}  // NOLINT: either payload converts
    AnyTextureHandle(std::shared_ptr<UnsizedFutureTextureHandle> h) : handle(std::move(h)) {}  // NOLINT

    [[nodiscard]] const TextureHandle* textureHandle() const { return std::get_if<TextureHandle>(&handle); }
    [[nodiscard]] const std::shared_ptr<UnsizedFutureTextureHandle>* unsizedFutureTextureHandle() const {
        return std::get_if<std::shared_ptr<UnsizedFutureTextureHandle>>(&handle);
    }
};

}  // namespace pemlark
