/*
 * Runs the upkeep of the open project from the settings screen. The storage clean-up and the two
 * vector repairs hold the project open while they work; their completion callback releases the
 * hold and then shows a notice through a weak reference, so the screen may close in the meantime.
 * The repairs ask first and start from the alert's confirming action, whereas the clean-up starts
 * at once. Clearing the cache and resetting the quick guides take no hold and have no callback.
 */
#include "engine/ui/settings/SettingsMaintenance.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/repair/ProjectRepair+PartialOverlaps.hpp"
#include "engine/editor/repair/ProjectRepair+StorageCleanup.hpp"
#include "engine/editor/repair/ProjectRepair+VectorGroups.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "engine/toolkit/alerts/ViewControllerPresenter.hpp"
#include "engine/toolkit/inputs/ValueFormat.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/settings/SettingsViewController.hpp"
#include "platform/dispatch/MainTask.hpp"
#include "platform/ui/window/AlertController.hpp"

#include <memory>
#include <utility>

namespace pemlark::settings {
namespace {

// Seconds the notices stay.
constexpr double SETTINGS_CLEANUP_NOTICE = 2.0;
constexpr double SETTINGS_REPAIR_NOTICE = 1.2;
constexpr double SETTINGS_GUIDES_NOTICE = 1.0;

// Takes the screen weakly because the callbacks can come after it has closed; the notice is then
// dropped.
void showNotice(const std::weak_ptr<SettingsViewController>& screen, std::string_view titleKey, std::string message,
                double seconds) {
    if (const auto s = screen.lock()) (void)Alert::info(localized(titleKey), std::move(message), seconds, s.get());
}

// The confirmation of a repair; the pass runs only after "alert.yes".
void confirmRepair(SettingsViewController& screen, std::string_view titleKey, std::string_view messageKey,
                   std::function<void()> onConfirm) {
    (void)Alert::info(localized(titleKey), localized(messageKey), localized("alert.yes"), "alert.cancel", &screen,
                      ui::AlertActionStyle::destructive, ui::AlertActionStyle::cancel, std::move(onConfirm));
}

}  // namespace

std::optional<std::filesystem::path> projectCacheFolder(const GUID& projectId) {
    const std::string& id = projectId.text();
    // Besides the cases named in the header, "." would mean the cache folder itself, and a null
    // character would cut the path short in calls that take C strings. The test is on the whole
    // name, so "..x" passes as an ordinary file name.
    if (id.empty() || id == "." || id == ".." || id.find('/') != std::string::npos || id.find('\0') != std::string::npos)
        return std::nullopt;
    return ProjectPaths::cacheFolderPath(projectId);
}

// The comparison comes first because the subtraction is unsigned: 150 before and 100 after give
// 50, while 100 and 150 would wrap round to a huge number instead of 0.
uint64_t freedBytes(uint64_t before, uint64_t after) { return before > after ? before - after : 0; }

void cleanUpProjectStorage(SettingsViewController& screen) {
    // References are enough for the engine and the project, as the callback captures neither. The
    // repairs below copy their pointers because their closures run later.
    const std::shared_ptr<ScreensEngine>& engine = screen.engine();
    const std::shared_ptr<Project>& project = screen.project();
    const std::shared_ptr<AnimationEditor> editor = screen.animationEditor();
    const std::shared_ptr<ProjectEditorServices> services = screen.editorServices();
    if (!engine || !project || !editor || !services) return;
    (void)editor->saveUnsavedChanges();
    const std::filesystem::path folder = ProjectPaths::projectFolderPath(project->id());
    // Taken after the save and before the clean-up begins, so that what the save writes is not set
    // against the space freed.
    const uint64_t before = FileIO::getSizeOfDirectory(folder);
    // shared_from_this needs the screen to be owned by a shared_ptr already and throws otherwise.
    // The cast brings the pointer back to the derived type.
    const std::weak_ptr<SettingsViewController> weak =
        std::static_pointer_cast<SettingsViewController>(screen.shared_from_this());
    auto presenter = std::make_shared<ViewControllerPresenter>(weak);
    // The project is held open until the clean-up has ended.
    cleanupProjectStorage(*engine->projectManager(), project, services, presenter,
                          [weak, folder, before, hold = holdProjectOpen(editor.get())] {
        // Released explicitly, so the project does not stay held for as long as the callback
        // object happens to live. The hold is tested because holdProjectOpen may give none.
        if (hold) hold->release();
        const uint64_t freed = freedBytes(before, FileIO::getSizeOfDirectory(folder));
        showNotice(weak, "alert.cleanup_project.title",
                   formatted(localized("alert.cleanup_project.message"), MemoryFormat::shared()->format(int64_t(freed))),
                   SETTINGS_CLEANUP_NOTICE);
        // Comes last and locks the screen again, so rows that show sizes can be read anew after
        // the clean-up.
        if (const auto s = weak.lock()) s->refresh(false);
    });
}

void clearProjectCache(SettingsViewController& screen) {
    const std::shared_ptr<Project>& project = screen.project();
    if (!project) return;
    // An id that projectCacheFolder rejects deletes nothing. The result of the deletion is not
    // looked at, and the refresh follows in either case.
    if (const auto folder = projectCacheFolder(project->id())) (void)FileIO::deleteDirectory(*folder);
    screen.refresh(false);
}

void removePartialVectorOverlaps(SettingsViewController& screen) {
    // Copied, not referenced: the confirmation returns at once and its closure runs later, so
    // these copies keep the engine, the project and the services alive while the alert is up.
    const std::shared_ptr<ScreensEngine> engine = screen.engine();
    const std::shared_ptr<Project> project = screen.project();
    const std::shared_ptr<ProjectEditorServices> services = screen.editorServices();
    if (!engine || !project || !screen.animationEditor() || !services) return;
    // The alert holds the screen weakly: the screen holds the alert while it asks.
    const std::weak_ptr<SettingsViewController> weak =
        std::static_pointer_cast<SettingsViewController>(screen.shared_from_this());
    confirmRepair(screen, "alert.remove_partial_overlaps.title", "alert.remove_partial_overlaps.message",
                  [engine, project, services, weak] {
                      // The screen may have gone between the question and the answer; then no pass
                      // is started.
                      const auto self = weak.lock();
                      if (!self) return;
                      // The project is held open until the pass has ended: it holds the editor
                      // through turns of the main queue and saves the project at its end.
                      const std::shared_ptr<ProjectHolds::Hold> hold = holdProjectOpen(self->animationEditor().get());
                      const dispatch::MainTask task = removePartialOverlaps(
                          *engine->projectManager(), project, services, std::make_shared<ViewControllerPresenter>(weak));
                      // The closure carries the hold, which keeps it alive after this function has
                      // returned and until the pass reports its end.
                      task.onCompletion([weak, hold] {
                          if (hold) hold->release();
                          showNotice(weak, "alert.removed_partial_overlaps", "", SETTINGS_REPAIR_NOTICE);
                      });
                  });
}

void convertVectorGroupsToLayers(SettingsViewController& screen) {
    const std::shared_ptr<ScreensEngine> engine = screen.engine();
    const std::shared_ptr<Project> project = screen.project();
    const std::shared_ptr<AnimationEditor> editor = screen.animationEditor();
    // A missing editor gives a null context, so the single test of the context below covers both.
    const std::shared_ptr<ProjectEditContext> context = editor ? editor->editContext() : nullptr;
    if (!engine || !project || !context) return;
    const std::weak_ptr<SettingsViewController> weak =
        std::static_pointer_cast<SettingsViewController>(screen.shared_from_this());
    confirmRepair(screen, "alert.convert_vector_groups_to_vector_layers.title",
                  "alert.convert_vector_groups_to_vector_layers.message", [engine, project, context, weak] {
                      const auto self = weak.lock();
                      if (!self) return;
                      // Held open as for the partial overlaps' pass.
                      const std::shared_ptr<ProjectHolds::Hold> hold = context->holds->take();
                      const dispatch::MainTask task = convertAllVectorGroupsToVectorLayersIfPossible(
                          *engine->projectManager(), project, context, self);
                      task.onCompletion([weak, hold] {
                          hold->release();
                          showNotice(weak, "alert.converted_vector_groups_to_vector_layers", "", SETTINGS_REPAIR_NOTICE);
                      });
                  });
}

void resetQuickGuides(SettingsViewController& screen) {
    // The editor is only tested for, as a condition of the action; the reset itself goes through
    // the preferences.
    if (!screen.animationEditor()) return;
    if (const auto preferences = screen.preferences()) preferences->resetAllQuickGuides();
    showNotice(std::static_pointer_cast<SettingsViewController>(screen.shared_from_this()),
               "project_info.quick_guides.reset", "", SETTINGS_GUIDES_NOTICE);
}

}  // namespace pemlark::settings
