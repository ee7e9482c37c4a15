#include "engine/model/project/ProjectResources.hpp"

#include <algorithm>

namespace pemlark {

size_t SharedTextureEntry::hash() const {
    const size_t seed = owner.layer.hash();
    return seed ^ (sharedTexture.id().hash() + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

void ProjectResourcesChangeFlags::markOwnerListChanged(const GUID& texture, size_t from) {
    const auto [entry, added] = sharedOwnerListsChangedFrom.try_emplace(texture, from);
    if (!added) entry->second = std::min(entry->second, from);
}

void ProjectResourcesChangeFlags::clear() {
    animations.clear();
    videos.clear();
    audioClips.clear();
    sharedTextures.clear();
    sharedOwnersChanged = false;
    sharedOwnerListsChangedFrom.clear();
    sharedOwnersLeft.clear();
}

const GUID& AnyProjectResourceHandle::id() const {
    if (const auto* clip = std::get_if<AnimationClipHandle>(&handle))
        return clip->id;
    return std::get<std::shared_ptr<const ResourceHandle>>(handle)->id();
}

ProjectResources::ProjectResources() = default;

namespace {

// Whether the handle was new.
template <class H>
bool registerProjectResource(Atomic<std::unordered_set<H>>& set, const H& handle) {
    return set.update([&](std::unordered_set<H>& handles) { return handles.insert(handle).second; });
}

// Whether the handle was registered.
template <class H>
bool unregisterProjectResource(Atomic<std::unordered_set<H>>& set, const H& handle) {
    return set.update([&](std::unordered_set<H>& handles) { return handles.erase(handle) > 0; });
}

}  // namespace

void ProjectResources::add(const AnimationClipHandle& animationClip) {
    // Only a change of the set is recorded: an addition recorded for a handle already there
    // would cancel its later removal, and the saved registry would keep a deleted handle.
    if (registerProjectResource(animations, animationClip))
        changeFlags.update([&](ProjectResourcesChangeFlags& flags) { flags.animations.markAdded(animationClip); });
}

void ProjectResources::add(const VideoClipHandle& videoClip) {
    // Only a change of the set is recorded: an addition recorded for a handle already there
    // would cancel its later removal, and the saved registry would keep a deleted handle.
    if (registerProjectResource(videos, videoClip))
        changeFlags.update([&](ProjectResourcesChangeFlags& flags) { flags.videos.markAdded(videoClip); });
}

void ProjectResources::add(const AudioClipHandle& audioClip) {
    // Only a change of the set is recorded: an addition recorded for a handle already there
    // would cancel its later removal, and the saved registry would keep a deleted handle.
    if (registerProjectResource(audioClips, audioClip))
        changeFlags.update([&](ProjectResourcesChangeFlags& flags) { flags.audioClips.markAdded(audioClip); });
}

void ProjectResources::remove(const AnimationClipHandle& animationClip) {
    // A handle that was not registered has no row to delete; a removal recorded for it would
    // cancel a later addition and lose that handle's row.
    if (unregisterProjectResource(animations, animationClip))
        changeFlags.update([&](ProjectResourcesChangeFlags& flags) { flags.animations.markRemoved(animationClip); });
    unmarkAsDeleted(animationClip);
    animationsToDelete.insert(animationClip);
}

void ProjectResources::remove(const VideoClipHandle& videoClip) {
    // A handle that was not registered has no row to delete; a removal recorded for it would
    // cancel a later addition and lose that handle's row.
    if (unregisterProjectResource(videos, videoClip))
        changeFlags.update([&](ProjectResourcesChangeFlags& flags) { flags.videos.markRemoved(videoClip); });
    unmarkAsDeleted(videoClip);
    videosToDelete.insert(videoClip);
    removeSharedOwner(Owner{Owner::OwnerType::video, videoClip.id()});
}

void ProjectResources::remove(const AudioClipHandle& audioClip) {
    // A handle that was not registered has no row to delete; a removal recorded for it would
    // cancel a later addition and lose that handle's row.
    if (unregisterProjectResource(audioClips, audioClip))
        changeFlags.update([&](ProjectResourcesChangeFlags& flags) { flags.audioClips.markRemoved(audioClip); });
    unmarkAsDeleted(audioClip);
    audioClipsToDelete.insert(audioClip);
}

void ProjectResources::addSharedOwner(const SharedTexture& sharedTexture, const std::optional<Owner>& currentOwner,
                                      const Owner& newOwner) {
    // The place from which the texture's owner list changes: a new list from its start, a longer
    // one at its end.
    std::optional<size_t> listChangedFrom;
    if (currentOwner) {
        if (isUniquelyOwned(sharedTexture)) {
            sharedTextureOwners.insert_or_assign(sharedTexture.id(), std::vector<Owner>{*currentOwner, newOwner});
            listChangedFrom = 0;
        } else {
            std::vector<Owner>& list = sharedTextureOwners[sharedTexture.id()];
            list.push_back(newOwner);
            listChangedFrom = list.size() - 1;
        }
    }
    sharedTextures.update([&](auto& map) { map.insert_or_assign(newOwner, sharedTexture); });
    changeFlags.update([&](ProjectResourcesChangeFlags& flags) {
        flags.sharedTextures.markAdded(SharedTextureEntry{newOwner, sharedTexture});
        if (listChangedFrom)
            flags.markOwnerListChanged(sharedTexture.id(), *listChangedFrom);
    });
    textures.update([&](std::unordered_set<TextureHandle>& set) { set.insert(sharedTexture.texture); });
    // Owned again (an undone removal): its file must stay, also when a cleanup queued it for
    // the next save's commit already.
    texturesToDelete.erase(sharedTexture.texture);
    texturesSafeToDelete.erase(sharedTexture.texture);
    std::erase_if(filesToRemoveAfterSave, [&](const std::filesystem::path& file) {
        return file.filename() == sharedTexture.id().text() && file.parent_path().filename() == "Textures";
    });
}

void ProjectResources::removeSharedOwner(const Owner& owner) {
    const std::optional<SharedTexture> removed = sharedTextures.update([&](auto& map) -> std::optional<SharedTexture> {
        const auto found = map.find(owner);
        if (found == map.end())
            return std::nullopt;
        SharedTexture value = std::move(found->second);
        map.erase(found);
        return value;
    });
    if (!removed)
        return;
    changeFlags.update(
        [&](ProjectResourcesChangeFlags& flags) { flags.sharedTextures.markRemoved(SharedTextureEntry{owner, *removed}); });
    if (const auto entry = sharedTextureOwners.find(removed->id()); entry != sharedTextureOwners.end()) {
        std::vector<Owner>& list = entry->second;
        const auto listed = std::find(list.begin(), list.end(), owner);
        if (listed == list.end())
            return;  // a state the consistency scan reports
        const size_t place = size_t(listed - list.begin());
        // A list of one is no list: its last owner's row goes too.
        std::vector<Owner> left{owner};
        if (list.size() == 2) {
            left.push_back(list[1 - place]);
            sharedTextureOwners.erase(entry);
        } else {
            list.erase(listed);
        }
        changeFlags.update([&](ProjectResourcesChangeFlags& flags) {
            flags.markOwnerListChanged(removed->id(), place);
            flags.sharedOwnersLeft.insert(left.begin(), left.end());
        });
        return;
    }
    textures.update([&](std::unordered_set<TextureHandle>& set) { set.erase(removed->texture); });
    texturesToDelete.insert(removed->texture);
}

void ProjectResources::shiftSharedTexture(const Owner& owner, IntRect contentArea) {
    const std::optional<SharedTexture> held =
        sharedTextures.read([&](const auto& map) -> std::optional<SharedTexture> {
            const auto found = map.find(owner);
            if (found == map.end()) return std::nullopt;
            return found->second;
        });
    if (!held)
        return;
    const SharedTexture before = *held;
    SharedTexture after = before;
    after.contentArea = contentArea;
    std::vector<Owner> owners{owner};
    if (const auto entry = sharedTextureOwners.find(before.id()); entry != sharedTextureOwners.end()) {
        if (entry->second.empty())
            return;
        owners = entry->second;
    }
    for (const Owner& each : owners) {
        sharedTextures.update([&](auto& shared) { shared.insert_or_assign(each, after); });
        changeFlags.update([&](ProjectResourcesChangeFlags& flags) {
            flags.sharedTextures.markRemoved(SharedTextureEntry{each, before});
            flags.sharedTextures.markAdded(SharedTextureEntry{each, after});
        });
    }
}

bool ProjectResources::isUniquelyOwned(const SharedTexture& sharedTexture) const {
    return !sharedTextureOwners.contains(sharedTexture.id());
}

ProjectResources::OwnerLists ProjectResources::getOwnersPerSharedTexture() const {
    OwnerLists lists;
    for (const auto& [owner, shared] : sharedTextures.value())
        lists[shared.id()].push_back(owner);
    return lists;
}

void ProjectResources::resetSharedTextureOwnersFromSharedTexturesAfterProjectLoad() {
    sharedTextures.update([&](const std::unordered_map<Owner, SharedTexture>& map) {
        sharedTextureOwners.clear();
        for (const auto& [owner, shared] : map)
            sharedTextureOwners[shared.id()].push_back(owner);
        std::erase_if(sharedTextureOwners, [](const auto& entry) { return entry.second.size() < 2; });
        changeFlags.update([](ProjectResourcesChangeFlags& flags) { flags.sharedOwnersChanged = true; });
    });
}

void ProjectResources::cleanupOwnershipsLeakedByClipboardAndHistory() {
    const auto leaked = [](const Owner& owner) {
        return owner.type == Owner::OwnerType::clipboard || owner.type == Owner::OwnerType::history;
    };
    const OwnerLists lists = sharedTextureOwners;
    for (const auto& [texture, owners] : lists)
        for (const Owner& owner : owners)
            if (leaked(owner))
                removeSharedOwner(owner);
    for (const auto& [owner, shared] : sharedTextures.value())
        if (leaked(owner))
            removeSharedOwner(owner);
}

}  // namespace pemlark
