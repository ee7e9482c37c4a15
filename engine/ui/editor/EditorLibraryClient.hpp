#pragma once
// The editor screen as the client of the library it opens: no title of its own, the open
// editor's clips, editable; an export of the library's selection opens the export screen over
// the editor. Owned by its screen, which outlives it; the library holds it weakly. Main thread
// only.
#include "engine/ui/library/LibraryViewController.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark {

class AnimationEditorViewController;

class EditorLibraryClient final : public LibraryViewControllerDelegate {
public:
    explicit EditorLibraryClient(AnimationEditorViewController& screen) : mScreen(screen) {}

    std::optional<std::string> getTitle(LibraryViewController& library) override;
    std::shared_ptr<AnimationEditor> getEditor(LibraryViewController& library) override;
    std::shared_ptr<ui::ViewController> getViewController() override;
    bool allowsEditing(LibraryViewController& library) override;
    std::optional<int64_t> getResourceTypeForSelection(LibraryViewController& library) override;
    // The export screen of the selection.
    void exportItems(LibraryViewController& library, const std::vector<LibraryResourceHandle>& resources,
                     const std::vector<GUID>& folders) override;
    void didSelect(LibraryViewController& library, const LibraryResourceHandle& resource) override;
    void libraryDidDisappear(LibraryViewController& library) override;

private:
    AnimationEditorViewController& mScreen;
};

}  // namespace pemlark
