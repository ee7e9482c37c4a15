// ProjectResources: deletion marks, the save hook and the deferred deletion of files.
#include "engine/model/ProjectResources.hpp"

namespace pemlark {

namespace {

// All four mark and unmark calls pass through here, so each change is made inside one update of
// the atomic set. Marking an id twice or unmarking one that is not marked changes nothing.
void markProjectResourceDeleted(Atomic<std::unordered_set<GUID>>& marks, const GUID& id, bool marked) {
    marks.update([&](std::unordered_set<GUID>& ids) {
        if (marked)
            ids.insert(id);
        else
            ids.erase(id);
    });
}

}  // namespace

// Only records the id; no file is touched here, and unmarkAsDeleted takes the mark back.
void ProjectResources::markAsDeleted(const AnimationClipHandle& resource) {
    markProjectResourceDeleted(deletedResourceIds, resource.id, true);
}

void ProjectResources::markAsDeleted(const ResourceHandle& resource) {
    markProjectResourceDeleted(deletedResourceIds, resource.id(), true);
}

void ProjectResources::unmarkAsDeleted(const AnimationClipHandle& resource) {
    markProjectResourceDeleted(deletedResourceIds, resource.id, false);
}

void ProjectResources::unmarkAsDeleted(const ResourceHandle& resource) {
    markProjectResourceDeleted(deletedResourceIds, resource.id(), false);
}

bool ProjectResources::isMarkedAsDeleted(const AnimationClipHandle& resource) const {
    return deletedResourceIds.value().contains(resource.id);
}

// Clips and other resources share one set of marks, told apart by id alone.
bool ProjectResources::isMarkedAsDeleted(const ResourceHandle& resource) const {
    return deletedResourceIds.value().contains(resource.id());
}

// Textures waiting for deletion join the safe set only at this call. The waiting set is not
// emptied here.
void ProjectResources::onProjectWasSaved() {
    texturesSafeToDelete.insert(texturesToDelete.begin(), texturesToDelete.end());
}

}  // namespace pemlark
