/*
 * Runs a repair pass over a project as a coroutine that gives the main queue a turn between pieces
 * of work. For each clip it can load, it asks the caller's clipStep for a visit, applies the
 * returned layer step to the layers and then runs the closing step. The engine is held weakly and
 * locked only for loading a clip and for the final save, so a suspended walk does not keep it
 * alive. Progress ranges nest the same way as the loops.
 */
#include "engine/editor/repair/ProjectRepair+ClipWalk.hpp"

#include "engine/foundation/Progress.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/storage/ProjectLibraryServices.hpp"
#include "engine/storage/ProjectSaves.hpp"

#include <algorithm>
#include <unordered_set>

namespace pemlark {

// The parameters are taken by value because the coroutine outlives the call: its frame keeps them
// across each suspension, where a reference could dangle.
dispatch::MainTask walkProjectClipsForRepair(std::weak_ptr<ProjectLibraryServices> weakEngine,
                                             std::shared_ptr<Project> project, std::shared_ptr<Progress> progress,
                                             std::function<RepairClipVisit(AnimationClip& clip)> clipStep) {
    const auto resources = project->resources();
    // A copy of the set, so clips added or removed during a yield do not disturb the iteration.
    const std::unordered_set<AnimationClipHandle> handles =
        resources ? resources->animations.value() : std::unordered_set<AnimationClipHandle>{};
    // The lower bound of 1 avoids dividing by zero in a project without clips; four clips get 0.25
    // each.
    const float clipIncrement = 1.0f / static_cast<float>(std::max<size_t>(handles.size(), 1));
    co_await dispatch::yield();

    progress->beginLocalRanges(std::nullopt);
    for (const AnimationClipHandle& handle : handles) {
        progress->setNextLocalRange(std::nullopt, std::nullopt, Progress::Increment{clipIncrement});
        std::shared_ptr<AnimationClip> clip;
        if (const std::shared_ptr<ProjectLibraryServices> engine = weakEngine.lock())
            clip = engine->animationClips().get(handle, project->id());
        // Skipped before the inner range is opened, so every beginLocalRanges in the loop keeps
        // its popLocalRange. The clip's own increment has already been set by then.
        if (!clip) continue;
        progress->beginLocalRanges(std::nullopt);
        const std::vector<std::shared_ptr<BaseLayer>> layers = clip->layers.values();
        const float layerIncrement = 1.0f / static_cast<float>(std::max<size_t>(layers.size(), 1));
        const RepairClipVisit visit = clipStep(*clip);
        if (visit.layerStep) {
            for (const std::shared_ptr<BaseLayer>& layer : layers) {
                progress->setNextLocalRange(std::nullopt, std::nullopt, Progress::Increment{layerIncrement});
                // The lookup by id also passes over a layer that was replaced by another object
                // under the same id. Unchanged layers continue without yielding.
                if (clip->layers[layer->id()] != layer || !visit.layerStep(*layer)) continue;
                co_await dispatch::yield();
            }
            co_await dispatch::yield();
            if (visit.afterLayers) visit.afterLayers();
        }
        progress->popLocalRange();
    }

    if (const std::shared_ptr<ProjectLibraryServices> engine = weakEngine.lock())
        (void)ProjectSaves::save(*project, *engine);  // the repaired clips, committed
    progress->setValue(1.0f);
    progress->endLocalRanges();
}

}  // namespace pemlark
