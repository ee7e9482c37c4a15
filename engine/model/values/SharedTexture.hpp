#pragma once
// A pixel texture shared by owners instead of copied: the texture and the rectangle of layer
// space it covers, and the owners (pixel layers, clipboard copies, undo records, video clips)
// that the project resources record for it.
//
// Stored forms: {"v": 1, "tx": TextureHandle, "cA": IntRect} and an owner {"v": 1, "t": raw type,
// "l": id}.
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/IntRect.hpp"
#include "engine/gpu/TextureHandle.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace pemlark {

struct SharedTexture {
    static constexpr int64_t CURRENT_VERSION = 1;

    struct Owner {
        enum class OwnerType : uint8_t { clipboard = 0, layer = 1, history = 2, video = 3 };
        static constexpr int64_t CURRENT_VERSION = 1;

        OwnerType type = OwnerType::layer;
        GUID layer;  // the layer, clipboard copy, history token or video clip that owns

        // A new owner of type history for a cleared layer: the layer's id, "##", a new UUID.
        [[nodiscard]] static Owner newHistoryOwner(const GUID& clearedLayer);

        bool operator==(const Owner&) const = default;
        [[nodiscard]] size_t hash() const;
        [[nodiscard]] json::Value toJson() const;
        static Result<Owner> fromJson(const json::Value& value);
    };

    TextureHandle texture;
    IntRect contentArea;

    [[nodiscard]] const GUID& id() const { return texture.id(); }
    // Equal for equal texture ids and content areas; size and format of the handle take no part.
    bool operator==(const SharedTexture&) const = default;
    [[nodiscard]] size_t hash() const;
    [[nodiscard]] json::Value toJson() const;
    static Result<SharedTexture> fromJson(const json::Value& value);
};

[[nodiscard]] std::optional<SharedTexture::Owner::OwnerType> ownerTypeFromRaw(uint64_t raw);

}  // namespace pemlark

template <>
struct std::hash<pemlark::SharedTexture> {
    size_t operator()(const pemlark::SharedTexture& t) const { return t.hash(); }
};
template <>
struct std::hash<pemlark::SharedTexture::Owner> {
    size_t operator()(const pemlark::SharedTexture::Owner& o) const { return o.hash(); }
};
