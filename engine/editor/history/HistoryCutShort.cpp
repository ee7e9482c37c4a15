#include "engine/editor/history/HistoryCutShort.hpp"

#include "engine/core/ResourceManager.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/PixelLayerTextureEditAction.hpp"

#include <iterator>
#include <vector>

namespace pemlark {
namespace {

// Why the last write of a history texture of the records failed; none when every one of them is
// written or still in memory unwritten.
template <class Record>
std::optional<Error> unwrittenTexture(const std::vector<std::shared_ptr<Record>>& records,
                                      const ResourceManager& resources) {
    for (const std::shared_ptr<Record>& record : records) {
        const auto* edit = dynamic_cast<const PixelLayerTextureEditAction*>(record.get());
        if (!edit) continue;
        // A texture still owned by its record is no history texture yet: nothing wrote it.
        if (edit->oldContent && !edit->oldContentIsOwnedByAction)
            if (std::optional<Error> failed = resources.failedWrite(edit->oldContent->id())) return failed;
        if (edit->newContent && !edit->newContentIsOwnedByAction)
            if (std::optional<Error> failed = resources.failedWrite(edit->newContent->id())) return failed;
    }
    return std::nullopt;
}

// How many steps from the front of the stack go: up to the last one holding an unwritten
// texture. The first failure found is kept in why.
template <class Group>
size_t stepsToCut(const std::vector<Group>& stack, const ResourceManager& resources, std::optional<Error>& why) {
    size_t cut = 0;
    for (size_t i = 0; i < stack.size(); ++i) {
        std::optional<Error> failed = unwrittenTexture(stack[i].actions, resources);
        if (!failed) continue;
        cut = i + 1;
        if (!why) why = std::move(failed);
    }
    return cut;
}

// The records of the first count groups into removed, those groups out of the stack.
template <class Group, class Record>
std::vector<Group> withoutFirst(std::vector<Group>& stack, size_t count, std::vector<std::shared_ptr<Record>>& removed) {
    for (size_t i = 0; i < count; ++i)
        std::move(stack[i].actions.begin(), stack[i].actions.end(), std::back_inserter(removed));
    return std::vector<Group>(std::make_move_iterator(stack.begin() + std::ptrdiff_t(count)),
                              std::make_move_iterator(stack.end()));
}

}  // namespace

std::optional<HistoryCut> cutShortAtUnwrittenTextures(HistoryManager& history, const ResourceManager& resources) {
    std::optional<Error> why;
    // The undo stack's front is its oldest step; the redo stack's front the step redone last.
    const size_t undoCut = stepsToCut(history.undoStack(), resources, why);
    const size_t redoCut = stepsToCut(history.redoStack(), resources, why);
    if (!why) return std::nullopt;
    history.replaceHistory([&](std::vector<UndoActionGroup>& undoStack, std::vector<RedoActionGroup>& redoStack) {
        HistoryManager::HistoryReplaceResult result;
        result.undoStack = withoutFirst(undoStack, undoCut, result.removedUndoActions);
        result.redoStack = withoutFirst(redoStack, redoCut, result.removedRedoActions);
        return result;
    });
    return HistoryCut{undoCut, redoCut, std::move(*why)};
}

}  // namespace pemlark
