#pragma once
// The start screen, the root of the app's window: it lists the user's projects (the library
// browser's project mode, folders at the top level, sorted as the preferences say) and turns a choice
// into the opened project shown in the editor screen, which it presents over itself full screen
// and which returns here by asking it to dismiss it. A project the library marked as damaged is
// not opened: a menu offers to restore it from its latest backup or to delete it. The projects
// show in the hosted library screen (project mode), whose cells carry the accessibility
// identifiers "library/item/<id>". Main thread only.
#include "engine/foundation/GUID.hpp"
#include "engine/ui/editor/AnimationEditorViewController.hpp"
#include "engine/ui/library/LibraryViewController.hpp"
#include "platform/ui/core/Observation.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <memory>
#include <optional>

namespace pemlark {

class Project;
class ScreensEngine;

class ProjectsViewController final : public ui::ViewController,
                                     public AnimationEditorViewControllerDelegate,
                                     public LibraryViewControllerDelegate {
public:
    // A clip file larger than this is loaded behind a progress screen before the editor shows.
    static constexpr uint64_t LARGE_CLIP_FILE_SIZE = 250'000;

    ProjectsViewController();
    ~ProjectsViewController() override;

    // Before the view loads.
    void inject(std::shared_ptr<ScreensEngine> engine);
    // The start screen whose view loaded last, while it lives.
    [[nodiscard]] static std::shared_ptr<ProjectsViewController> current();

    // The new-project screen, through the hosted library: nothing while none is hosted (the
    // editor screen is up).
    void configureNewProject();
    // A project chosen in the library: a damaged one gets the corruption menu, a listed one
    // opens, any other id is ignored.
    void didSelect(const GUID& projectId);
    // Opens the project in the editor screen and presents it.
    void openProject(const std::shared_ptr<Project>& project);
    // The hosted library, none while the editor screen is up.
    [[nodiscard]] const std::shared_ptr<LibraryViewController>& libraryViewController() const { return mLibraryController; }
    // Lists the projects again.
    void reloadLibrary();

    // AnimationEditorViewControllerDelegate
    void dismiss(AnimationEditorViewController& animationEditor) override;
    // LibraryViewControllerDelegate
    std::optional<std::string> getTitle(LibraryViewController& library) override;
    std::shared_ptr<AnimationEditor> getEditor(LibraryViewController& library) override;
    std::shared_ptr<ui::ViewController> getViewController() override;
    bool allowsEditing(LibraryViewController& library) override;
    std::optional<int64_t> getResourceTypeForSelection(LibraryViewController& library) override;
    void exportItems(LibraryViewController& library, const std::vector<LibraryResourceHandle>& resources,
                     const std::vector<GUID>& folders) override;
    void didSelect(LibraryViewController& library, const LibraryResourceHandle& resource) override;
    void libraryDidDisappear(LibraryViewController& library) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    // Presents the editor (from the progress screen of a large clip's load, when there is one),
    // then drops the list and the progress screen. While this screen presents anything but a
    // passing notice, the editor waits for it to be dismissed, and for anything after it.
    void presentEditor(const std::shared_ptr<AnimationEditorViewController>& editor,
                       const std::shared_ptr<ui::ViewController>& progressScreen);
    void showCorruptionMenu(const GUID& projectId);
    void restoreFromBackup(const GUID& projectId);
    // Says what the export of a damaged project is for; its confirmation exports the package.
    void explainSubmission(const GUID& projectId);
    void deleteCorrupted(const GUID& projectId);

    std::shared_ptr<ScreensEngine> mEngine;
    std::shared_ptr<LibraryViewController> mLibraryController;
    ui::Observation mEditorWait;  // of what the editor waits for
};

}  // namespace pemlark
