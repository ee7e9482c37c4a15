#pragma once
// The brush library as the user sees it: the collections in display order and every shape and
// grain texture brushes may name. A plain value. Stored as the library file:
//     {"v": 1, "collections": [collection id, ...], "textures": [texture entry, ...]}
// SharedLibrary holds the one live copy behind a mutex.
#include "engine/brush/BrushSettings.hpp"
#include "engine/core/BrushHandles.hpp"
#include "engine/core/ColorPaletteLibrary.hpp"
#include "engine/foundation/Atomic.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace pemlark {

struct BrushLibrary {
    static constexpr int64_t CURRENT_VERSION = 1;

    std::vector<BrushCollectionHandle> collections;
    std::vector<BrushTexture> textures;

    bool operator==(const BrushLibrary&) const = default;

    [[nodiscard]] json::Value toJson() const;
    // All three keys are required; other keys are ignored; "v" above 1 fails with
    // ErrorCode::unsupportedVersion.
    static Result<BrushLibrary> fromJson(const json::Value& document);
    // A library file's bytes; JSON null gives none.
    static Result<std::optional<BrushLibrary>> decode(std::span<const std::byte> data);
};

// The libraries the Engine shares among its managers; the brush manager reads and changes
// brushLibrary. Any thread: every read copies under the mutex, every change is made in place
// under it, and no other lock is taken while it is held. The palette library is a plain value of
// the main thread.
class SharedLibrary {
public:
    SharedLibrary() = default;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    Atomic<BrushLibrary> brushLibrary;
    ColorPaletteLibrary colorPaletteLibrary;
};

}  // namespace pemlark
