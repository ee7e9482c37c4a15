/*
 * Answers the library's questions from the editor screen and hands an export request to the
 * screen's project actions, keeping no state but the reference to the screen.
 */
#include "engine/ui/editor/EditorLibraryClient.hpp"

#include "engine/ui/editor/AnimationEditorViewController.hpp"

namespace pemlark {

std::optional<std::string> EditorLibraryClient::getTitle(LibraryViewController&) { return std::nullopt; }

// Read from the screen at each call, so the library gets the editor the screen holds at that
// moment.
std::shared_ptr<AnimationEditor> EditorLibraryClient::getEditor(LibraryViewController&) { return mScreen.editor(); }

std::shared_ptr<ui::ViewController> EditorLibraryClient::getViewController() { return mScreen.self(); }

bool EditorLibraryClient::allowsEditing(LibraryViewController&) { return true; }

std::optional<int64_t> EditorLibraryClient::getResourceTypeForSelection(LibraryViewController&) { return std::nullopt; }

void EditorLibraryClient::exportItems(LibraryViewController&, const std::vector<LibraryResourceHandle>& resources,
                                      const std::vector<GUID>& folders) {
    mScreen.projectActions().export_(resources, folders);
}

// Choosing an item has no effect on the editor.
void EditorLibraryClient::didSelect(LibraryViewController&, const LibraryResourceHandle&) {}

void EditorLibraryClient::libraryDidDisappear(LibraryViewController&) {}

}  // namespace pemlark
