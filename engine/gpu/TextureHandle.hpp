#pragma once
// Names a texture resource by id and remembers the size and pixel format it was made with.
// Equal when the ids are equal.
#include "engine/core/Resource.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/Int2.hpp"
#include "engine/gpu/TexturePixelFormat.hpp"

#include <cstddef>
#include <functional>

namespace pemlark {

class TextureHandle final : public ResourceHandle {
public:
    TextureHandle(GUID id, Int2 size, TexturePixelFormat pixelFormat)
        : mId(std::move(id)), mSize(size), mPixelFormat(pixelFormat) {}

    [[nodiscard]] const GUID& id() const override { return mId; }
    [[nodiscard]] int64_t type() const override { return ResourceTypeTexture; }
    [[nodiscard]] Int2 size() const { return mSize; }
    [[nodiscard]] TexturePixelFormat pixelFormat() const { return mPixelFormat; }
    [[nodiscard]] bool mimapped() const { return mMimapped; }

    bool operator==(const TextureHandle& other) const { return mId == other.mId; }
    [[nodiscard]] size_t hash() const { return mId.hash(); }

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
