#pragma once
// What the asset library reports as picked and lists: an animation clip, or a resource of a
// library item type (the table below, or the resource manager's type of an audio or video clip).
// The inspector's library control hands it to its owner. Plain values.
#include "engine/foundation/GUID.hpp"
#include "engine/model/values/FrameMarker.hpp"
#include "engine/model/values/LayerType.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace pemlark {

// The item types the library and its clients speak of.
namespace LibraryItemType {
inline constexpr int64_t project = -1;
inline constexpr int64_t brushTexture = -2;
inline constexpr int64_t frameMarker = -3;
inline constexpr int64_t effect = -4;
inline constexpr int64_t animationClip = -5;  // a selection type only
inline constexpr int64_t audioClip = 4;
inline constexpr int64_t videoClip = 9;
}  // namespace LibraryItemType

struct LibraryResourceHandle {
    enum class Kind : uint8_t { resource, animation };
    Kind kind = Kind::resource;
    int64_t type = 0;  // resources only
    GUID id{std::string()};
    // A frame marker's position and copy; an effect's kind.
    int64_t markerIndex = 0;
    std::optional<FrameMarker> marker;
    std::optional<LayerType> effectType;

    static LibraryResourceHandle animation(const GUID& clip) { return {Kind::animation, 0, clip}; }
    static LibraryResourceHandle resource(int64_t type, const GUID& id) { return {Kind::resource, type, id}; }
    [[nodiscard]] bool isProject() const { return kind == Kind::resource && type == LibraryItemType::project; }
};

}  // namespace pemlark
