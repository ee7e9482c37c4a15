#pragma once
// The editor screen as the animation editor sees it (AnimationEditor::setDelegate).
#include "engine/editor/Forward.hpp"
#include "engine/foundation/Forward.hpp"
#include "engine/model/values/AnimationClipHandle.hpp"
#include "platform/foundation/Result.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace pemlark {

class ProjectEditorServices;
struct HistoryCut;

class AnimationEditorDelegate {
public:
    virtual ~AnimationEditorDelegate() = default;
    // Opens another clip (see ProjectEditContext's edit stack).
    virtual void edit(const AnimationClipHandle& clip, bool pushOnStack, std::optional<int64_t> newFrame,
                      const Transform& newWorldToCanvas, const std::optional<EditStackParentContext>& parentContext) = 0;
    virtual void openSettings(const std::optional<std::string>& focusOnGroupWithTitle) { (void)focusOnGroupWithTitle; }
    virtual void openExportDialog() {}
    virtual void openLibrary() {}
    // The screen's services to the project manager (its backup reminder); none by default.
    [[nodiscard]] virtual std::shared_ptr<ProjectEditorServices> projectEditorServices() { return nullptr; }
    // After each save of the project the editor made: its success, or why it failed.
    virtual void projectSaveDidEnd(const Status& saved) { (void)saved; }
    // After a save, when the undo history was cut short because pixels it keeps could not be
    // written (the project's own files are saved or not whatever this says).
    virtual void historyWasCutShort(const HistoryCut& cut) { (void)cut; }
};

}  // namespace pemlark
