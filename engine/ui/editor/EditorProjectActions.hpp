#pragma once
// The open project's actions on the editor screen: the project group of the editor's toolbar
// (the menu when compact, else projects, library and actions) and the actions popover, and the
// export, settings, library and help screens they open over the editor. The export's, the
// settings' and the library's requests are counted. Owned by its screen, which outlives it; what
// it hands out holds the screen weakly. Main thread only.
#include "engine/foundation/GUID.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark {

class ActionsPopover;
class AnimationEditorViewController;
struct LibraryResourceHandle;
class ToolbarItemGroup;

class EditorProjectActions {
public:
    explicit EditorProjectActions(AnimationEditorViewController& screen) : mScreen(screen) {}

    [[nodiscard]] std::shared_ptr<ToolbarItemGroup> makeProjectToolbarGroup();
    [[nodiscard]] std::shared_ptr<ActionsPopover> makeActionsPopover(bool includeNavigation);
    [[nodiscard]] bool isCompact() const;
    // Opens the export screen over the editor: one selected clip is exported, else the open clip.
    void export_(const std::vector<LibraryResourceHandle>& selectedResources, const std::vector<GUID>& folders);
    // Presents the settings sheet over the editor, on the one group of that title when given.
    void openSettings(const std::optional<std::string>& focusOnGroupWithTitle);
    void openLibrary();
    void showHelp();
    [[nodiscard]] int64_t settingsRequests() const { return mSettingsRequests; }
    [[nodiscard]] int64_t exportRequests() const { return mExportRequests; }
    [[nodiscard]] int64_t libraryRequests() const { return mLibraryRequests; }
    // The clip the last export request preselected.
    [[nodiscard]] const std::optional<GUID>& lastExportClip() const { return mLastExportClip; }

private:
    AnimationEditorViewController& mScreen;
    int64_t mSettingsRequests = 0;
    int64_t mExportRequests = 0;
    int64_t mLibraryRequests = 0;
    std::optional<GUID> mLastExportClip;
};

}  // namespace pemlark
