// The symbol records' disposal: the snapshot record they own, and the clip they made once it
// can no longer come back.
#include "engine/editor/commands/SymbolRecords.hpp"

#include "engine/editor/commands/ClipRecords.hpp"
#include "engine/editor/history/GenericEdit.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/project/ProjectResources.hpp"

namespace pemlark {
namespace {

void disposeSymbolRecord(const std::shared_ptr<GenericEdit>& originalClipEdit,
                         const std::optional<AnimationClipHandle>& newClip, const UndoDisposeContext& context) {
    if (originalClipEdit) originalClipEdit->dispose(context);
    if (!newClip || !context.resources) return;
    const bool deleted = context.resources->deletedResourceIds.read(
        [&](const std::unordered_set<GUID>& ids) { return ids.contains(newClip->id); });
    if (deleted) disposeClipOfRecord(*newClip, context);
}

}  // namespace

void CreateSymbolFromLayersAction::dispose(const UndoDisposeContext& context) {
    disposeSymbolRecord(originalClipEdit, newClipHandle, context);
}

void CreateSymbolFromDrawingAction::dispose(const UndoDisposeContext& context) {
    disposeSymbolRecord(originalClipEdit, newClipHandle, context);
}

}  // namespace pemlark
