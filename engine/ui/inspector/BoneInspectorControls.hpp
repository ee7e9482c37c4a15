#pragma once
// The bone effect's inspector groups while the bone tool is active: a warning when an IK chain
// feeds back into itself (with the first affected targets), the selected bone's name and
// strength, its constraints (rotation limits, independent rotation, IK target, ignored by IK,
// stretching), and the rig's entries (hierarchy and bindings pages, handle skinning mode). Each
// change is one undoable edit of the rig's bones, named by its action; consecutive edits of one
// rig in one open group merge. Controls hold the editor weakly; without it, or without the
// selected bone, readers give their defaults and changes do nothing. Main thread only.
#include "engine/foundation/GUID.hpp"

#include <memory>
#include <string>
#include <vector>

namespace pemlark {

class BoneEffect;
class Editor;
struct InspectorControlGroup;

// Appends the groups of the bone effect with that id; nothing unless the editor's selected tool
// is the bone tool and the id names a bone effect.
void addBoneEffectInspectorControls(const GUID& layerId, const std::shared_ptr<Editor>& editor,
                                    std::vector<InspectorControlGroup>& groups);

// The names of the feedback loop's targets as the warning shows them: at most four, joined with
// ", ", and ", …" when more were reported.
[[nodiscard]] std::string ikFeedbackLoopTargetNames(const BoneEffect& effect);

}  // namespace pemlark
