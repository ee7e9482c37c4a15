#pragma once
// What one opened project shares among everything that edits it while the editor screen shows
// it: the undo history, the editor of the clip being edited, the stack of entered clips, whether
// saving is allowed, the work under way that holds the project open, the in-app clipboard and
// the system pasteboard's change count when last looked at. Data only; the editor screen owns
// it, the others hold it weakly. Main thread.
#include "engine/editor/Forward.hpp"
#include "engine/editor/clipboard/Clipboard.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/Transform.hpp"
#include "engine/model/values/AnimationClipHandle.hpp"
#include "engine/storage/ProjectHolds.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pemlark {

// How an entered clip was entered from its parent.
struct EditStackParentContext {
    std::optional<GUID> enteredThroughSymbol;  // the parent's symbol layer; none for a clip opened directly
    AffineTransform localToParentClip;         // the entered clip's space into the parent clip's
    bool effectsEnabledInParent = true;
};

// One entered clip; its clip's id identifies it.
struct EditStackItem {
    AnimationClipHandle clipHandle;
    int64_t lastOpenedFrame = 1;  // current when the clip was last left
    Transform lastWorldToCanvas;  // the canvas view when the clip was last left
    EditStackParentContext parentContext;
};

class ProjectEditContext {
public:
    explicit ProjectEditContext(std::shared_ptr<HistoryManager> history) : history(std::move(history)) {}
    ProjectEditContext(const ProjectEditContext&) = delete;
    ProjectEditContext& operator=(const ProjectEditContext&) = delete;

    std::shared_ptr<HistoryManager> history;
    // Set each time the editor screen opens a clip, cleared when the project is left.
    std::weak_ptr<AnimationEditor> currentEditor;
    // The last item is the clip being edited.
    std::vector<EditStackItem> editingClips;
    // While false the animation editor skips saving its unsaved changes.
    bool savingEnabled = true;
    // Leaving the project waits while something holds it open.
    std::shared_ptr<ProjectHolds> holds = std::make_shared<ProjectHolds>();
    Clipboard clipboard;
    int64_t lastPasteboardChangeCount = 0;

    // Sets the current editor's active state (see AnimationEditor::setEditorActive); nothing
    // without a current editor.
    void setCurrentEditorActive(bool active);
};

// How opening a clip changes the stack: through the stack, the clip's item is appended, or, when
// the clip is in the stack already, its item is replaced and every item after it dropped;
// without the stack, the stack becomes that item alone.
void enterClip(std::vector<EditStackItem>& editingClips, EditStackItem item, bool pushOnStack);

// A hold on the project the editor edits, stopped by stop (see ProjectHolds::take); none without
// an editor or its edit context.
[[nodiscard]] std::shared_ptr<ProjectHolds::Hold> holdProjectOpen(const AnimationEditor* editor,
                                                                  std::function<void()> stop = {});

}  // namespace pemlark
