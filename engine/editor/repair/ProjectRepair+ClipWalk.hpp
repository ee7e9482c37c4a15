#pragma once
// The walk the repair passes share: every clip of the project and, per clip, its layers, with a
// progress range a clip and a sub-range a layer, then the save of the repaired clips.
#include "engine/model/Forward.hpp"
#include "engine/storage/Forward.hpp"
#include "platform/dispatch/MainTask.hpp"

#include <functional>
#include <memory>

namespace pemlark {

class Progress;

// What a pass does with one clip it reached: the step for each of its layers (true when it
// changed the layer, which yields to the main queue after it) and what ends the clip's visit.
// No layer step passes the clip over.
struct RepairClipVisit {
    std::function<bool(BaseLayer& layer)> layerStep;
    std::function<void()> afterLayers;
};

// Yields once, then visits each clip the engine can read in turn. The layers are those of the
// clip when it was reached (taken before clipStep runs); one removed meanwhile is passed over.
// After a clip's layers it yields once more and runs afterLayers. At the end the project is saved
// (when the engine is still there), the progress stands at one and its ranges end. Main thread.
dispatch::MainTask walkProjectClipsForRepair(std::weak_ptr<ProjectLibraryServices> weakEngine,
                                             std::shared_ptr<Project> project, std::shared_ptr<Progress> progress,
                                             std::function<RepairClipVisit(AnimationClip& clip)> clipStep);

}  // namespace pemlark
