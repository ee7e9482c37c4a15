#pragma once
// The start screen, the root of the app's window: it lists the user's projects (the library
// browser's project mode, folders at the top level, sorted as the preferences say) and turns a choice
// into the opened project shown in the editor screen, which it presents over itself full screen
// and which returns here by asking it to dismiss it. A project the library marked as damaged is
// not opened: a menu offers to restore it from its latest backup or to delete it. Until the
// library browser takes its place, the projects show in a plain list (ProjectListView) whose rows
// carry the accessibility identifiers "projects/item/<id>". Main thread only.
#include "engine/foundation/GUID.hpp"
#include "engine/ui/editor/AnimationEditorViewController.hpp"
#include "engine/ui/library/AssetLibrary.hpp"
#include "platform/ui/ViewController.hpp"

#include <memory>
#include <optional>

namespace pemlark {

class Project;
class ProjectListView;
class ScreensEngine;

class ProjectsViewController final : public ui::ViewController, public AnimationEditorViewControllerDelegate {
public:
    // A clip file larger than this is loaded behind a progress screen before the editor shows.
    static constexpr uint64_t LARGE_CLIP_FILE_SIZE = 250'000;

    ProjectsViewController();
    ~ProjectsViewController() override;

    // Before the view loads.
    void inject(std::shared_ptr<ScreensEngine> engine);
    // The start screen whose view loaded last, while it lives.
    [[nodiscard]] static std::shared_ptr<ProjectsViewController> current();

    // The new-project screen: nothing while no list is shown (the editor screen is up). The
    // configuration screen is not built yet; the request is counted.
    void configureNewProject();
    [[nodiscard]] int64_t newProjectRequests() const { return mNewProjectRequests; }
    // A project chosen in the list: a damaged one gets the corruption menu, a listed one opens,
    // any other id is ignored.
    void didSelect(const GUID& projectId);
    // Opens the project in the editor screen and presents it.
    void openProject(const std::shared_ptr<Project>& project);
    // The list shown, none while the editor screen is up.
    [[nodiscard]] const std::shared_ptr<ProjectListView>& projectList() const { return mList; }
    // Lists the projects again.
    void reloadList();

    // AnimationEditorViewControllerDelegate
    void dismiss(AnimationEditorViewController& animationEditor) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    // Presents the editor (from the progress screen of a large clip's load, when there is one),
    // then drops the list and the progress screen.
    void presentEditor(const std::shared_ptr<AnimationEditorViewController>& editor,
                       const std::shared_ptr<ui::ViewController>& progressScreen);
    void showCorruptionMenu(const GUID& projectId);
    void restoreFromBackup(const GUID& projectId);
    void deleteCorrupted(const GUID& projectId);

    std::shared_ptr<ScreensEngine> mEngine;
    std::shared_ptr<ProjectListView> mList;
    // The projects library's items as the library browser orders them.
    AssetLibrary mLibrary;
    int64_t mNewProjectRequests = 0;
};

}  // namespace pemlark
