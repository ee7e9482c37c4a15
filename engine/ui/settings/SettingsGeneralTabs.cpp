// The general, backup and project information tabs.
#include "engine/ui/settings/SettingsTabs.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/commands/Markers.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/storage/ProjectBackups.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/toolkit/controls/DropdownControl.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/inputs/ValueFormat.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/settings/SettingsMaintenance.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace pemlark::settings {
namespace {

// Points between the crop button's icon and its title.
constexpr double SETTINGS_CROP_ICON_SPACING = 8;

// The current clip's edit state, read and written through the open editor.
std::optional<PerClipEditState> currentClipState(const SettingsViewController& screen) {
    const auto editor = screen.animationEditor();
    // An editor without a current clip counts as no state at all, so callers have a single empty
    // case to handle.
    if (!editor || !editor->currentClip()) return std::nullopt;
    // The result is a copy. Changing it has no effect until it is handed back through
    // setPerClipEditState.
    return editor->perClipEditState();
}

// This length belongs to the current clip and not to the preferences, so the row goes through the
// animation editor and never calls setPreference.
AnyInspectorControl defaultDrawingLengthInput(const Screen& screen) {
    InputControl<int64_t> input;
    input.label = localized("settings.default_drawing_length");
    input.style = LabelledInputStyle::singleLinePlain();
    input.value = [screen]() -> int64_t {
        const auto s = screen.lock();
        const auto state = s ? currentClipState(*s) : std::nullopt;
        // The fallback of 1 equals the smallest length the row can store, so an empty screen still
        // shows a valid length.
        return state ? state->defaultDrawingDuration : 1;
    };
    input.onValueChange = [screen](const int64_t& value) {
        const auto s = screen.lock();
        const auto editor = s ? s->animationEditor() : nullptr;
        // Tested again at the moment of the change, because the editor or its clip may have gone
        // since the row was built. The typed value is then dropped.
        if (!editor || !editor->currentClip()) return;
        // The editor takes the whole state back, so the current one is read first and the other
        // per-clip settings, such as the start location, are kept.
        PerClipEditState state = editor->perClipEditState();
        // A drawing lasts at least one frame: 0 and -5 are both stored as 1, and 12 stays 12.
        state.defaultDrawingDuration = std::max<int64_t>(value, 1);
        editor->setPerClipEditState(std::move(state));
    };
    return input;
}

// Uses the plain segment builder and not preferenceSegment, because the choice is stored in the
// clip's edit state, which a preference getter cannot reach.
AnyInspectorControl newDrawingStartSegment(const Screen& screen) {
    return makeEnumSegmentControl<NewDrawingStartLocation>(
        localized("settings.new_drawing_start"),
        [screen]() -> std::optional<NewDrawingStartLocation> {
            const auto s = screen.lock();
            const auto state = s ? currentClipState(*s) : std::nullopt;
            // Without a clip no segment is selected, so the row does not pretend that a location
            // has been chosen.
            if (!state) return std::nullopt;
            return state->newDrawingStartLocation;
        },
        [screen](NewDrawingStartLocation value) {
            const auto s = screen.lock();
            const auto editor = s ? s->animationEditor() : nullptr;
            // A choice needs the editor, a current clip and a project. If one is missing nothing
            // is written.
            if (!editor || !editor->currentClip() || !editor->project()) return;
            PerClipEditState state = editor->perClipEditState();
            state.newDrawingStartLocation = value;
            // Hands back the complete state with one field changed, so the default drawing length
            // set by the row above is preserved.
            editor->setPerClipEditState(std::move(state));
        });
}

// The title of the current choice is read anew on request, but the list of choices is filled once,
// when the row is built. A change in the available qualities shows up only after the tab's groups
// are built again.
AnyInspectorControl effectQualityDropdown(const Screen& screen) {
    DropdownControl dropdown;
    dropdown.id = GUID(std::string("effect_render_quality"));
    dropdown.label = localized("settings.effect_render_quality");
    dropdown.current = [screen] {
        const auto s = screen.lock();
        const auto preferences = s ? s->preferences() : nullptr;
        // Shows the description of high when there are no preferences to read. This affects only
        // the display and stores nothing.
        return description(preferences ? preferences->effectRenderQuality() : EffectRenderQuality::high);
    };
    DropdownControl::Group options;
    // The engine decides which qualities are offered. Without a screen or an engine the loop is
    // skipped and the dropdown gets one empty group.
    if (const auto s = screen.lock(); s && s->engine())
        for (const EffectRenderQuality quality : s->engine()->getAvailableEffectRenderQualityOptions())
            options.items.push_back({description(quality), nullptr, nullptr, quality});
    dropdown.options = std::vector<DropdownControl::Group>{std::move(options)};
    dropdown.onChange = [screen](const DropdownControl::Item& item, const DropdownControl::DropdownContext&) {
        // Each item carries its quality as untyped data. The pointer form of any_cast gives null
        // for another type where the reference form would throw, so a foreign item is ignored by
        // the test below.
        const auto* quality = std::any_cast<EffectRenderQuality>(&item.data);
        const auto s = screen.lock();
        if (!quality || !s) return;
        // The quality is copied into the closure, so the closure does not depend on the item that
        // carried it.
        s->setPreference([q = *quality](Preferences& p) { p.setEffectRenderQuality(q); });
    };
    return dropdown;
}

// Visible handles of one resource kind, without the deleted ones.
template <class Handles>
int64_t countLive(const Handles& handles, const std::unordered_set<GUID>& deleted) {
    // Counts the handles whose id is not in the deleted set. With five handles, two of them
    // deleted, the result is 3.
    return std::count_if(handles.begin(), handles.end(), [&](const auto& h) {
        // Some handle types expose the id as a method and others as a plain member. The choice is
        // made at compile time for each type, so one template serves the clips, videos and audio
        // alike.
        if constexpr (requires { h.id(); }) return !deleted.contains(h.id());
        else return !deleted.contains(h.id);
    });
}

// The zero defaults are what a project without resources reports.
struct ResourceCounts {
    int64_t clips = 0, videos = 0, audio = 0;
};

ResourceCounts resourceCounts(const Project& project) {
    ResourceCounts counts;
    const std::shared_ptr<ProjectResources>& resources = project.resources();
    // Returns the zeros before anything below dereferences the resources.
    if (!resources) return counts;
    // Taken once and used for all three counts, so they agree on what has been deleted.
    const std::unordered_set<GUID> deleted = resources->deletedResourceIds.value();
    // The scenes are subtracted so that they do not show up as animations. This relies on each
    // scene having a live entry among the animations: 7 live entries and 2 scenes give 5 clips.
    counts.clips = countLive(resources->animations.value(), deleted) - int64_t(project.scenes().size());
    counts.videos = countLive(resources->videos.value(), deleted);
    counts.audio = countLive(resources->audioClips.value(), deleted);
    return counts;
}

// Measures the folder at each call and keeps no cached size, so the text follows what is on disk
// at that moment.
std::string folderSizeText(const std::filesystem::path& folder) {
    return MemoryFormat::shared()->format(int64_t(FileIO::getSizeOfDirectory(folder)));
}

// Finds the frame in two steps, from the project to the handle of its thumbnail clip and then to
// the loaded clip, whose data holds the number. Each step that finds nothing ends in frame 1, so
// the row always has a number to show.
int64_t thumbnailFrame(const SettingsViewController& screen) {
    const auto& project = screen.project();
    const auto& engine = screen.engine();
    if (!project || !engine) return 1;
    const std::optional<AnimationClipHandle> clip = project->getThumbClip();
    if (!clip) return 1;
    // The handle only names the clip. The clip itself comes from the engine's manager and may be
    // null, which the next line turns into 1.
    const std::shared_ptr<AnimationClip> loaded = engine->animationClips()->get(*clip, project->id(), nullptr);
    return loaded ? loaded->data.thumbFrame : 1;
}

}  // namespace

// A width of 1920 and a height of 1080 give "1920 x 1080px".
std::string resolutionText(int64_t width, int64_t height) {
    return std::to_string(width) + " x " + std::to_string(height) + "px";
}

std::string frameRateText(float fps) {
    // Constructed at the first call and reused for later rates.
    static const AbsoluteFloatFormat FPS_FORMAT(AbsoluteFloatFormatOptions{1, 0, false, "", true});
    return FPS_FORMAT.format(fps);
}

// Groups appear in the order they are pushed. Most rows pass member functions of Preferences
// directly: std::function calls them with the preferences as the object, so no lambda is needed
// when the getter and setter match the row's value type.
std::vector<InspectorControlGroup> generalTabGroups(const Screen& screen) {
    using P = Preferences;
    std::vector<InspectorControlGroup> groups;
    // The segment rows name their enumeration explicitly because it cannot be deduced through the
    // conversion from a member function pointer to std::function. The toggles need no such
    // argument, as their value is always bool.
    groups.push_back(settingsGroup(
        "settings.tab.general",
        {preferenceToggle(screen, "settings.flip_canvas_horizontally", &P::flipCanvasX, &P::setFlipCanvasX),
         preferenceToggle(screen, "settings.flip_canvas_vertically", &P::flipCanvasY, &P::setFlipCanvasY),
         preferenceToggle(screen, "settings.scrubbing_audio", &P::playAudioWhileScrubbing, &P::setPlayAudioWhileScrubbing),
         preferenceSegment<P::QuickDeleteBehaviour>(screen, "settings.quick_delete", &P::quickDeleteBehaviour,
                                                     &P::setQuickDeleteBehaviour),
         preferenceToggle(screen, "settings.follow_camera", &P::followCameraDuringPlayback,
                          &P::setFollowCameraDuringPlayback),
         preferenceToggle(screen, "settings.reset_frame_on_pause", &P::resetFrameOnPause, &P::setResetFrameOnPause),
         preferenceSegment<P::ForwardsBackwardsButtonBehaviour>(screen, "settings.forward_backward_button_behaviour",
                                                                 &P::forwardsBackwardsButtonBehaviour,
                                                                 &P::setForwardsBackwardsButtonBehaviour),
         preferenceSegment<P::VectorWorkflowPreference>(screen, "settings.vector_workflow_preference",
                                                         &P::vectorWorkflowPreference, &P::setVectorWorkflowPreference)}));
    // This group mixes two stores: the length and the start location belong to the current clip,
    // while the split toggle is a preference. Switching clips can therefore change what the first
    // two rows show but not the third.
    groups.push_back(settingsGroup("settings.drawings",
                                 {defaultDrawingLengthInput(screen), newDrawingStartSegment(screen),
                                  preferenceToggle(screen, "settings.split_drawings_when_adding_new_drawings",
                                                   &P::splitDrawingsWhenAddingNewDrawings,
                                                   &P::setSplitDrawingsWhenAddingNewDrawings)}));
    groups.push_back(settingsGroup(
        "settings.keyframes",
        {preferenceSegment<P::TimelineKeyframeVisibility>(screen, "settings.keyframe_visibility",
                                                           &P::timelineKeyframeVisibility, &P::setTimelineKeyframeVisibility),
         preferenceToggle(screen, "settings.only_show_properties_of_selected_effect", &P::onlyShowChannelsOfSelectedEffect,
                          &P::setOnlyShowChannelsOfSelectedEffect),
         preferenceToggle(screen, "settings.auto_add_keyframes", &P::autoAddKeyframes, &P::setAutoAddKeyframes),
         preferenceToggle(screen, "settings.add_keyframe_on_first_frame", &P::addKeyframeOnFirstFrame,
                          &P::setAddKeyframeOnFirstFrame)}));
    // Built from the plain segment builder so that the row can supply its own fallback.
    // preferenceSegment would leave nothing selected without preferences, whereas this row shows
    // keepDrawingLayersSeparateIfPossible.
    groups.push_back(settingsGroup(
        "settings.merge",
        {makeEnumSegmentControl<P::AnimationLayerMergeBehaviour>(
            localized("settings.merge_behaviour"),
            [screen]() -> std::optional<P::AnimationLayerMergeBehaviour> {
                const auto s = screen.lock();
                const auto preferences = s ? s->preferences() : nullptr;
                return preferences ? preferences->animationLayerMergeBehaviour()
                                   : P::AnimationLayerMergeBehaviour::keepDrawingLayersSeparateIfPossible;
            },
            [screen](P::AnimationLayerMergeBehaviour value) {
                // The value is captured by copy, so the closure does not refer to this callback's
                // parameter.
                if (const auto s = screen.lock())
                    s->setPreference([value](Preferences& p) { p.setAnimationLayerMergeBehaviour(value); });
            })}));
    groups.push_back(settingsGroup("settings.copy_paste",
                                 {preferenceToggle(screen, "settings.auto_merge_layer_after_paste",
                                                   &P::autoMergeLayerAfterPaste, &P::setAutoMergeLayerAfterPaste)}));
    groups.push_back(settingsGroup("settings.effects", {effectQualityDropdown(screen)}));
    return groups;
}

std::vector<InspectorControlGroup> backupTabGroups(const Screen& screen) {
    using B = Preferences::BackupSettings;
    // Turns a pointer to one of the integer fields into the getter and setter that a number input
    // expects. The closures capture just that pointer by value, so they remain usable after this
    // function has returned.
    const auto backupField = [](int64_t B::*field) {
        return std::pair{PreferenceGetter<int64_t>([field](const Preferences& p) { return p.backup().*field; }),
                         PreferenceSetter<int64_t>([field](Preferences& p, int64_t value) {
                             // Reads the stored structure at the time of the change, so editing
                             // the interval does not undo a change made to the number of backups
                             // or to the reminder toggle.
                             B backup = p.backup();
                             backup.*field = value;
                             p.setBackup(backup);
                         })};
    };
    // Each of these functions is moved into exactly one row below, so they must not be used again
    // after that.
    auto [getInterval, setInterval] = backupField(&B::shortBackupInterval);
    auto [getKept, setKept] = backupField(&B::numberOfShortBackupsToKeep);
    std::vector<InspectorControlGroup> groups;
    // The interval has a floor of 1 and shows 30 when the screen is gone; the number of backups
    // uses 1 for both. Typing 0 in either row stores 1, so neither an interval of zero nor keeping
    // no backups can be entered here.
    groups.push_back(settingsGroup(
        std::nullopt,
        {preferenceToggle(
             screen, "settings.backup_reminder_enabled", [](const Preferences& p) { return p.backup().notificationEnabled; },
             [](Preferences& p, bool value) {
                 // The flag shares its structure with the two numbers, so it is also written by
                 // copying the structure, changing one field and storing it again.
                 B backup = p.backup();
                 backup.notificationEnabled = value;
                 p.setBackup(backup);
             }),
         preferenceNumberInput(screen, "backup_reminder_interval", "settings.backup_reminder_interval", 1, 30,
                               std::move(getInterval), std::move(setInterval)),
         preferenceNumberInput(screen, "number_of_backups", "settings.number_of_backups_to_keep", 1, 1, std::move(getKept),
                               std::move(setKept))}));
    groups.push_back(settingsGroup(std::nullopt, {settingsButton(screen, "backup_now", "settings.backup_now",
                                                               [](SettingsViewController& s) {
                                                                   // The project to back up is the one open in the
                                                                   // animation editor. Without an editor the press does
                                                                   // nothing and the screen stays open.
                                                                   const auto editor = s.animationEditor();
                                                                   if (!editor) return;
                                                                   // The pointers are collected before the dismissal,
                                                                   // because the screen reference is only certain to be
                                                                   // valid during this press. They are weak so that a
                                                                   // waiting callback does not keep a closed project or
                                                                   // its engine alive.
                                                                   std::weak_ptr<ScreensEngine> engine = s.engine();
                                                                   std::weak_ptr<Project> project = editor->project();
                                                                   std::weak_ptr<ProjectEditorServices> services =
                                                                       s.editorServices();
                                                                   // The backup is started from the callback given to
                                                                   // dismiss and not from the press itself. That
                                                                   // callback uses the three captured pointers and
                                                                   // never touches the screen.
                                                                   s.dismiss(true, [engine, project, services] {
                                                                       const auto e = engine.lock();
                                                                       const auto p = project.lock();
                                                                       const auto v = services.lock();
                                                                       // All three must still be alive. If one has gone in
                                                                       // the meantime no backup is made.
                                                                       if (e && p && v)
                                                                           e->projectManager()->backups().backupProject(p, v);
                                                                   });
                                                               })}));
    return groups;
}

// Most rows here show facts about the project and write nothing. The exceptions are the name,
// which goes straight to the project, and the buttons, which act through the screen they are
// handed.
std::vector<InspectorControlGroup> infoTabGroups(const Screen& screen) {
    std::vector<InspectorControlGroup> groups;

    InputControl<std::string> name;
    name.label = localized("name");
    name.style = LabelledInputStyle::singleLinePlain();
    name.value = [screen] {
        const auto s = screen.lock();
        // An absent screen and an absent project both give an empty name.
        return s && s->project() ? s->project()->name() : std::string();
    };
    // No undo step: the name is the project's, not the document's.
    name.onValueChange = [screen](const std::string& text) {
        // The project is looked up again for each edit, so text entered after it has gone is
        // dropped.
        if (const auto s = screen.lock(); s && s->project()) s->project()->setName(text);
    };
    // The group takes a copy of the control, so any further setup of name has to come before this
    // line.
    groups.push_back(settingsGroup(std::nullopt, {name}));

    ButtonControl crop = settingsButton(screen, std::nullopt, "project_info.crop", [](SettingsViewController& s) {
        // The tool is chosen before the screen is dismissed, while the editor can still be reached
        // through it. Without an editor the button merely closes the settings.
        if (const auto editor = s.getEditor()) editor->setSelectedTool(ToolType::crop);
        s.dismiss(true);
    });
    // settingsButton sets only the colours, label, id and action, so the icon and its spacing are
    // added here, before the button is copied into its group.
    crop.icon = Icon::tool_controls_crop.image();
    crop.iconTitleSpacing = SETTINGS_CROP_ICON_SPACING;
    groups.push_back(settingsGroup(
        std::nullopt, {readOnlyText(screen, "property.resolution",
                                    [](SettingsViewController& s) {
                                        // Asked again at each refresh, so the row follows a crop
                                        // without being rebuilt.
                                        const Resolution& r = s.project()->resolution();
                                        return resolutionText(r.width, r.height);
                                    }),
                       crop,
                       readOnlyText(screen, "project_info.fps",
                                    [](SettingsViewController& s) { return frameRateText(s.project()->fps()); })}));

    // Both sizes are measured when their text is asked for, so after a clean-up or a cleared cache
    // the new figures appear at the next refresh of the rows.
    groups.push_back(settingsGroup(
        "project_info.memory",
        {readOnlyText(screen, "project_info.storage_usage",
                      [](SettingsViewController& s) {
                          return folderSizeText(ProjectPaths::projectFolderPath(s.project()->id()));
                      }),
         readOnlyText(screen, "project_info.cache_usage",
                      [](SettingsViewController& s) {
                          // The cache folder is optional. An empty path takes its place when there
                          // is none, so the row uses the same measuring and formatting either way.
                          const auto folder = projectCacheFolder(s.project()->id());
                          return folderSizeText(folder ? *folder : std::filesystem::path());
                      }),
         settingsButton(screen, std::nullopt, "project_info.cleanup_project_storage", &cleanUpProjectStorage),
         settingsButton(screen, std::nullopt, "project_info.clear_cache", &clearProjectCache)}));

    // Each count is worked out separately when its row is read. The scene count comes directly
    // from the project, whereas the other three leave out deleted resources, and the animations
    // also leave out the scenes.
    groups.push_back(settingsGroup(
        std::nullopt,
        {readOnlyText(screen, "project_info.scene_count",
                      [](SettingsViewController& s) { return std::to_string(s.project()->scenes().size()); }),
         readOnlyText(screen, "project_info.animation_count",
                      [](SettingsViewController& s) { return std::to_string(resourceCounts(*s.project()).clips); }),
         readOnlyText(screen, "project_info.video_count",
                      [](SettingsViewController& s) { return std::to_string(resourceCounts(*s.project()).videos); }),
         readOnlyText(screen, "project_info.audio_count",
                      [](SettingsViewController& s) { return std::to_string(resourceCounts(*s.project()).audio); })}));

    InputControl<int64_t> frame;
    // A fixed id, unlike the random ones of the read-only rows, so the row has the same id each
    // time the tab is built.
    frame.id = GUID(std::string("project_thumbnail_frame"));
    frame.label = localized("frame");
    frame.style = LabelledInputStyle::singleLinePlain();
    frame.value = [screen]() -> int64_t {
        const auto s = screen.lock();
        // The frame is looked up through the project's thumbnail clip on each read, which lets the
        // row pick up the change made by the button next to it.
        return s ? thumbnailFrame(*s) : 1;
    };
    groups.push_back(settingsGroup(
        "project_info.thumbnail",
        {frame, settingsButton(screen, std::nullopt, "project_info.thumbnail.set_current_frame", [](SettingsViewController& s) {
             const auto editor = s.animationEditor();
             if (!editor || !s.project()) return;
             // Takes the frame from the project's edit state at the moment of the press. The
             // refresh has to come afterwards, so that the frame row reads the new number and not
             // the old one.
             setThumbnailFrame(*editor, s.project()->editState().currentFrame);
             s.refresh(false);
         })}));
    // These actions are plain functions taking the screen by reference. settingsButton locks the
    // screen before calling them, so they always receive a living one.
    groups.push_back(settingsGroup(
        "project_info.project_actions",
        {settingsButton(screen, std::nullopt, "project_info.project_actions.remove_partial_vector_overlaps",
                        &removePartialVectorOverlaps),
         settingsButton(screen, std::nullopt, "project_info.project_actions.convert_vector_groups_to_layers",
                        &convertVectorGroupsToLayers)}));
    groups.push_back(settingsGroup("project_info.quick_guides", {settingsButton(screen, std::nullopt,
                                                                               "project_info.quick_guides.reset",
                                                                               &resetQuickGuides)}));
    return groups;
}

}  // namespace pemlark::settings
