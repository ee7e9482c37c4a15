// BrushManager: display names, collection icons, collection names carried in handles and the
// stroke of brush thumbnails.
#include "engine/brush/BrushManager.hpp"

#include "engine/brush/BrushCollection.hpp"
#include "engine/brush/BrushSettingsContainer.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace pemlark {
namespace {

// Stands between id and name in an encoded handle. The encoder and the decoder share it, so handle
// text made with another marker decodes to none.
constexpr std::string_view NAME_MARKER = "#?name=";

struct CollectionIcon {
    std::string_view collectionId;
    std::string_view icon;
};

// Ids are matched whole and the first match wins. Keep the array size equal to the rows: a spare
// entry would be empty and would match an empty id with an empty icon.
constexpr std::array<CollectionIcon, 8> COLLECTION_ICONS{{
    {"pemlark.brushes.sketching", "brush_collection/sketching"},
    {"pemlark.brushes.inking", "tools/path"},
    {"pemlark.brushes.painting", "tools/brush"},
    {"pemlark.brushes.vector", "brush_collection/vector"},
    {"pemlark.brushes.pixel", "layers/pixel"},
    {"pemlark.brushes.airbrush", "brush_collection/airbrush"},
    {"pemlark.brushes.watercolor", "brush_collection/watercolor"},
    {"pemlark.brushes.fill", "tools/fill"},
}};

constexpr std::string_view OTHER_COLLECTION_ICON = "layers/group";

BrushInputPath makeThumbnailInputPath() {
    constexpr int SAMPLES = 50;
    BrushInputPath path;
    path.hasEnded = false;
    path.inputs.reserve(SAMPLES);
    for (int j = 0; j < SAMPLES; ++j) {
        // Runs from 0 to 0.98, so the last sample stops one step short of the full period.
        const float t = static_cast<float>(j) / static_cast<float>(SAMPLES);
        const float angle = 2 * 3.1415925f * t;
        // A triangle with its peak at the middle sample: j = 0 gives -0.01, clamped to 0, and j =
        // 25 gives 1. The smoothstep below rounds it, so j = 49 ends at a force of about 0.003.
        const float s = std::clamp((1 - 2 * std::abs(t - 0.5f) - 0.01f) / 0.99f, 0.0f, 1.0f);
        PencilInput input;
        // x runs from 35 to 456.4 and y swings between 60 and 100, around the middle of the
        // image's height.
        input.position = Float2(8.6f * static_cast<float>(j) + 35, 80 - 20 * std::sin(angle));
        input.screenPosition = input.position;
        input.force = s * s * (3 - 2 * s);
        input.altitude = 1.5707963f;
        input.azimuth = 0;
        input.roll = 0;
        input.type = ui::TouchType::pencil;
        input.timestamp = static_cast<double>(angle);
        path.inputs.push_back(input);
    }
    return path;
}

}  // namespace

std::string BrushManager::getDisplayName(const BrushSettingsContainer& brush) { return brush.localizedName(); }

std::string BrushManager::getDisplayName(const BrushCollection& collection) { return collection.localizedName(); }

std::string_view BrushManager::getIcon(const BrushCollection& collection) { return getIcon(collection.id()); }

// The view refers to a string literal, so it stays valid after the collection is gone.
std::string_view BrushManager::getIcon(const GUID& collectionId) {
    for (const CollectionIcon& entry : COLLECTION_ICONS)
        if (entry.collectionId == collectionId.text()) return entry.icon;
    return OTHER_COLLECTION_ICON;
}

// Id "a" and name "Ink" give "a#?name=Ink". That text is no longer the collection's own id:
// getIcon() answers it with the general icon until it is decoded.
BrushCollectionHandle BrushManager::encodeCollectionNameInHandle(const BrushCollection& collection) {
    return BrushCollectionHandle(GUID(collection.id().text() + std::string(NAME_MARKER) + collection.name().value()));
}

std::optional<std::pair<BrushCollectionHandle, std::string>> BrushManager::decodeCollectionNameFromHandle(
    const BrushCollectionHandle& handle) {
    // Split at every marker: the first part is the id, the second the name.
    const std::string& text = handle.id().text();
    const size_t first = text.find(NAME_MARKER);
    if (first == std::string::npos) return std::nullopt;
    // In "a#?name=Ink" the marker is found at 1 and the name starts at 8. With nothing after the
    // marker the name is empty, which still counts as decoded.
    const size_t nameStart = first + NAME_MARKER.size();
    const size_t second = text.find(NAME_MARKER, nameStart);
    std::string name = text.substr(nameStart, second == std::string::npos ? std::string::npos : second - nameStart);
    return std::pair{BrushCollectionHandle(GUID(text.substr(0, first))), std::move(name)};
}

const BrushInputPath& BrushManager::thumbnailInputPath() {
    // Built on the first call; initialisation of a local static is thread-safe, and the reference
    // stays valid for later callers.
    static const BrushInputPath path = makeThumbnailInputPath();
    return path;
}

}  // namespace pemlark
