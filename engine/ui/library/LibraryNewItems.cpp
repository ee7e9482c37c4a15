/*
 * Builds the configuration screen, presents it for a new project or clip, and turns the
 * configuration chosen there into that project or clip. Control runs in two halves: a configure
 * method presents the screen and returns, and the screen's callback later enters the matching
 * create method with the chosen values. The callbacks hold the library screen weakly, so a choice
 * made after it has gone does nothing. Both create methods put the new item in the innermost open
 * folder, the last entry of the library's open folders, or in no folder when none is open.
 */
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/ui/library/LibraryNewItems.hpp"
#include "engine/ui/library/LibraryViewController+Private.hpp"
#include "engine/ui/library/LibraryViewController.hpp"

#include "engine/core/Preferences.hpp"
#include "engine/core/ProjectConfig.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/commands/ClipRecords.hpp"
#include "engine/editor/commands/Clips.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/library/ProjectConfigurationViewController.hpp"

#include <utility>
#include <vector>

namespace pemlark {

std::shared_ptr<ProjectConfigurationViewController> LibraryNewItems::makeConfigurationScreen(
    std::optional<std::string> title, std::optional<ProjectConfig> config,
    std::function<void(const ProjectConfig&)> onConfigurationSelected) {
    auto screen = std::make_shared<ProjectConfigurationViewController>();
    screen->setTitle(std::move(title));
    if (mScreen.horizontalSizeClass() == ui::UserInterfaceSizeClass::compact) {
        screen->modalPresentationStyle = ui::ModalPresentationStyle::fullScreen;
    } else {
        screen->modalPresentationStyle = ui::ModalPresentationStyle::formSheet;
        if (auto* sheet = screen->sheetPresentationController()) sheet->preferredCornerRadius = 10;
    }
    const std::shared_ptr<ScreensEngine>& engine = mScreen.engine();
    screen->engine = engine;
    screen->onConfigurationSelected = std::move(onConfigurationSelected);
    if (config) {
        screen->config = *config;
    } else if (engine) {
        const std::vector<ProjectConfig> recent = engine->preferences()->recentProjectConfigs();
        if (!recent.empty()) screen->config = recent.front();
    }
    // Runs whichever source filled the config, so neither a recent configuration nor a preset
    // taken from an open clip passes its own name on.
    screen->config.name = localized("default_name.unnamed");
    return screen;
}

void LibraryNewItems::configureNewProject() {
    const std::weak_ptr<LibraryViewController> weak = mScreen.self();
    auto screen = makeConfigurationScreen(std::nullopt, std::nullopt, [weak](const ProjectConfig& config) {
        if (const auto s = weak.lock()) s->newItems().createProject(config);
    });
    // Held weakly, so this record does not prolong the screen's life, and presentedConfiguration()
    // gives null once the screen has gone.
    mPresentedConfiguration = screen;
    mScreen.present(screen, true);
}

void LibraryNewItems::configureNewClip() {
    // Stored before the reload below, so that the list is rebuilt with the clips tab already
    // chosen.
    if (const std::shared_ptr<ScreensEngine>& engine = mScreen.engine())
        engine->preferences()->setLibraryTab(Preferences::LibraryTab::animationClips);
    mScreen.reload();
    const auto d = mScreen.delegate();
    const std::shared_ptr<AnimationEditor> editor = d ? d->getEditor(mScreen) : nullptr;
    std::optional<ProjectConfig> preset;
    if (editor && editor->currentClip()) {
        const AnimationClip& clip = *editor->currentClip();
        // With a 24 fps clip open, the screen starts at that clip's resolution and 24 fps, with
        // the editor's default workflow and bgra8 pixels. The clip's name only fills the first
        // field; makeConfigurationScreen replaces it.
        preset = ProjectConfig{clip.name(), clip.resolution, clip.data.fps, editor->perClipEditState().defaultWorkflow,
                               TexturePixelFormat::bgra8};
    }
    const std::weak_ptr<LibraryViewController> weak = mScreen.self();
    auto screen = makeConfigurationScreen(localized("default_name.new_animation_clip"), preset,
                                          [weak](const ProjectConfig& config) {
                                              if (const auto s = weak.lock()) s->newItems().createClip(config);
                                          });
    mPresentedConfiguration = screen;
    mScreen.present(screen, true);
}

void LibraryNewItems::createProject(const ProjectConfig& config) {
    const std::shared_ptr<ScreensEngine>& engine = mScreen.engine();
    if (!engine) return;
    std::optional<GUID> folder;
    if (const FolderStack& open = mScreen.library().openFolders; !open.openFolders.empty())
        folder = open.openFolders.back();
    const std::shared_ptr<Project> project =
        engine->projectManager()->library().createProject(config, folder, true, engine->projectLibraryServices(), true);
    // Comes before the null check, so the configuration is remembered even when no project came
    // back.
    engine->preferences()->remember(config);
    if (!project) return;
    // The project's place in its folder is part of the library's metadata, written now so that
    // it survives a kill before the next folder edit.
    if (folder) engine->projectManager()->library().saveProjectsLibraryMetadata();
    if (const auto d = mScreen.delegate())
        d->didSelect(mScreen, LibraryResourceHandle::resource(LibraryItemType::project, project->id()));
}

void LibraryNewItems::createClip(const ProjectConfig& config) {
    const auto d = mScreen.delegate();
    const std::shared_ptr<AnimationEditor> editor = d ? d->getEditor(mScreen) : nullptr;
    if (!editor) return;
    std::optional<GUID> folder;
    if (const FolderStack& open = mScreen.library().openFolders; !open.openFolders.empty())
        folder = open.openFolders.back();
    const std::shared_ptr<AddAnimationClipAction> action =
        addClip(*editor, std::make_shared<AddAnimationClipAction>(config, folder));
    // Without an action or a handle in it there is nothing to open, and the library stays on
    // screen.
    if (!action || !action->newClipHandle) return;
    const AnimationClipHandle clip = *action->newClipHandle;
    // The clip is opened right after the dismissal is asked for, not in its completion as
    // openSelectedItem does.
    const std::weak_ptr<AnimationEditor> weakEditor = editor;
    mScreen.dismiss(true);
    openClipInEditor(clip, weakEditor);
}

}  // namespace pemlark
