// The pixel layer's texture in the project resources: lookup, and the ownership moves of
// clearing the layer and undoing the clear.
#include "engine/model/layers/pixel/PixelLayer.hpp"

#include "engine/model/project/ProjectResources.hpp"

namespace pemlark {

std::optional<SharedTexture> PixelLayer::getTexture(const ProjectResources& resources) const {
    // Looked up under the map's lock: a copy of the whole map would cost every render a walk
    // over all owners of the project.
    const SharedTexture::Owner own = owner();
    return resources.sharedTextures.read([&](const auto& map) -> std::optional<SharedTexture> {
        const auto found = map.find(own);
        if (found == map.end()) return std::nullopt;
        return found->second;
    });
}

std::optional<PixelLayer::ClearedTexture> PixelLayer::clearTexture(ProjectResources& resources) const {
    const std::optional<SharedTexture> texture = getTexture(resources);
    if (!texture) return std::nullopt;
    ClearedTexture cleared{*texture, SharedTexture::Owner::newHistoryOwner(id())};
    resources.addSharedOwner(cleared.sharedTexture, owner(), cleared.historyOwner);
    resources.removeSharedOwner(owner());
    return cleared;
}

void PixelLayer::restoreClearedTexture(ProjectResources& resources, const ClearedTexture& cleared) const {
    if (getTexture(resources)) resources.removeSharedOwner(owner());
    // The history owner shares the texture only while it still holds it (an editor that opened
    // since has let go of every history owner).
    const bool historyHoldsIt = resources.sharedTextures.update([&](const auto& map) {
        const auto held = map.find(cleared.historyOwner);
        return held != map.end() && held->second.id() == cleared.sharedTexture.id();
    });
    const std::optional<SharedTexture::Owner> current =
        historyHoldsIt ? std::optional<SharedTexture::Owner>(cleared.historyOwner) : std::nullopt;
    resources.addSharedOwner(cleared.sharedTexture, current, owner());
    if (historyHoldsIt) resources.removeSharedOwner(cleared.historyOwner);
}

}  // namespace pemlark
