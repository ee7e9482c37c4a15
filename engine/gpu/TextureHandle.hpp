#pragma once
// Names a texture resource by id and remembers the size and pixel format it was made with; what
// layers, drawings, brushes and render nodes store. Equal when the ids are equal. Holding one
// keeps nothing loaded (capturing does).
//
// Stored form: {"v": 1, "id": GUID, "sz": {"x", "y"}} and, for a format other than bgra8, "pf"
// with the format's raw value (documents without it name bgra8 textures).
#include "engine/core/ResourceHandle.hpp"
#include "engine/core/TexturePixelFormat.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/Int2.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

#include <cstddef>
#include <functional>
#include <optional>

namespace pemlark {

class Texture;
class TextureHandle;

// What every texture handle presents: the id it is named by and, once the texture exists, the
// handle of the texture.
class UnsizedTextureHandle {
public:
    virtual ~UnsizedTextureHandle() = default;
    [[nodiscard]] virtual const GUID& id() const = 0;
    [[nodiscard]] virtual std::optional<TextureHandle> resolvedHandle() const = 0;
};

// A texture handle that knows its size and pixel format before the texture exists.
class SizedTextureHandle : public virtual UnsizedTextureHandle {
public:
    [[nodiscard]] virtual Int2 size() const = 0;
    [[nodiscard]] virtual TexturePixelFormat pixelFormat() const = 0;
};

// Every resource handle of type texture: the texture's own handle and the future handles of render
// queues. What the texture loader and pool take.
class TextureResourceHandle : public TypedResourceHandle<Texture, ResourceType::texture>,
                              public virtual UnsizedTextureHandle {
public:
    [[nodiscard]] const GUID& id() const override = 0;
    // The handle's size and format, when it knows them before the texture exists; null otherwise.
    [[nodiscard]] virtual const SizedTextureHandle* sizedHandle() const = 0;
};

class TextureHandle final : public TextureResourceHandle, public SizedTextureHandle {
public:
    static constexpr int64_t CURRENT_VERSION = 1;
    // Stored handles name textures of 1 to this many pixels a side.
    static constexpr int64_t MAX_STORED_SIDE = 16384;

    TextureHandle(GUID id, Int2 size, TexturePixelFormat pixelFormat, bool mimapped = false)
        : mId(std::move(id)), mSize(size), mPixelFormat(pixelFormat), mMimapped(mimapped) {}

    [[nodiscard]] const GUID& id() const override { return mId; }
    [[nodiscard]] Int2 size() const override { return mSize; }
    [[nodiscard]] TexturePixelFormat pixelFormat() const override { return mPixelFormat; }
    // Spelled so: whether the texture has a full mipmap chain.
    [[nodiscard]] bool mimapped() const { return mMimapped; }
    // The handle itself.
    [[nodiscard]] std::optional<TextureHandle> resolvedHandle() const override { return *this; }
    [[nodiscard]] const SizedTextureHandle* sizedHandle() const override { return this; }

    bool operator==(const TextureHandle& other) const { return mId == other.mId; }
    [[nodiscard]] size_t hash() const { return mId.hash(); }

    [[nodiscard]] json::Value toJson() const;
    // Reads "v" first (a version above 1 fails); a missing or malformed key, a side outside
    // 1...MAX_STORED_SIDE or an unknown pixel format is an error naming it.
    static Result<TextureHandle> fromJson(const json::Value& value);

private:
    GUID mId;
    Int2 mSize;
    TexturePixelFormat mPixelFormat;
    bool mMimapped = false;
};

}  // namespace pemlark

template <>
struct std::hash<pemlark::TextureHandle> {
    size_t operator()(const pemlark::TextureHandle& h) const { return h.hash(); }
};
