#pragma once
// What model-level edits (duplication, the whole-clip copy) record in the undo history; the
// editor's history implements it. Main thread.
#include "engine/model/Forward.hpp"
#include "engine/model/clip/AnimationClip.hpp"

#include <memory>

namespace pemlark {

class ClipEditHistory {
public:
    virtual ~ClipEditHistory() = default;

    // Opens a group or nests one level deeper; the number of records already in the group.
    virtual int64_t beginEdits() = 0;
    virtual void endEdits() = 0;
    // Snapshots that follow belong to that clip; clearing drops the merge candidates and the
    // group's generic edit and returns them to the current clip.
    virtual void setClipBeingEdited(const GUID& clipId) = 0;
    virtual void clearClipBeingEdited() = 0;
    // The clip data before its first change in the group.
    virtual void registerClipDataChange(const AnimationClip::Data& data) = 0;
    virtual void registerAddedLayer(const std::shared_ptr<BaseLayer>& layer, AnimationClip& clip, bool isTransfer) = 0;
    virtual void registerAddedDrawing(const AnimationDrawing& drawing, AnimationClip& clip) = 0;
};

}  // namespace pemlark
