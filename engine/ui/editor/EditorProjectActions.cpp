/*
 * Builds the project part of the editor's toolbar and the actions popover, and opens the export,
 * settings, library and help screens on top of the editor. A toolbar press or popover entry locks
 * a weak pointer to the screen, then calls the screen itself or comes back here through its
 * projectActions(). Both layouts are built together, and width tests choose between them whenever
 * the hidden conditions are evaluated. Export, settings and library requests are counted only once
 * their preconditions hold, so a request turned away early leaves its counter alone.
 */
#include "engine/ui/editor/EditorProjectActions.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationEditorPlayback.hpp"
#include "engine/editor/LibraryPresenter.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorCanvasFit.hpp"
#include "engine/editor/toolhost/EditorGuides.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/media/AudioClipHandle.hpp"
#include "engine/media/VideoClipHandle.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/toolkit/AppUtilities.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/inspector/LibraryResourceHandle.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/editor/AnimationEditorViewController.hpp"
#include "engine/ui/editor/EditorViewController.hpp"
#include "engine/ui/export/ExportViewController.hpp"
#include "engine/ui/help/HelpPopover.hpp"
#include "engine/ui/settings/SettingsViewController.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/ui/window/Window.hpp"

namespace pemlark {

// The threshold itself counts as compact, because the test is <=. Until the view is loaded the
// answer is false, which selects the wide layout.
bool EditorProjectActions::isCompact() const {
    return mScreen.isViewLoaded() &&
           mScreen.viewIfLoaded()->bounds().size.width <= EditorViewController::MOBILE_WIDTH_THRESHOLD;
}

// Creates the compact menu button and the three wide text buttons in one group. Their hidden
// conditions are opposites while the screen lives, so either the menu or the three texts are
// visible. The group need not be rebuilt when the width changes.
std::shared_ptr<ToolbarItemGroup> EditorProjectActions::makeProjectToolbarGroup() {
    const std::weak_ptr<AnimationEditorViewController> weak = mScreen.self();
    // With the screen gone both conditions return true, so every button is hidden instead of one
    // layout being left on show. They reach isCompact() through the locked screen instead of
    // capturing this, since this object lives no longer than its screen.
    const auto hiddenUnlessCompact = [weak] {
        const auto screen = weak.lock();
        return !screen || !screen->projectActions().isCompact();
    };
    const auto hiddenWhenCompact = [weak] {
        const auto screen = weak.lock();
        return !screen || screen->projectActions().isCompact();
    };

    ToolbarItem::ButtonOptions menu;
    menu.highlighted = &ToolbarItem::NotHighlighted;
    menu.hiddenIf = hiddenUnlessCompact;
    menu.if_ = &ToolbarItem::True;
    // Runs when the popover is asked for, so its guide and ruler titles come from the project's
    // state at that moment. The compact menu passes true to include projects and library, which
    // have no visible buttons of their own in that layout.
    menu.popover = [weak]() -> std::optional<ToolbarItem::PopoverContent> {
        const auto screen = weak.lock();
        if (!screen) return std::nullopt;
        return ToolbarItem::PopoverContent{screen, screen->projectActions().makeActionsPopover(true), std::nullopt};
    };
    auto menuItem = ToolbarItem::image(Icon::general_burger_menu.image(), std::move(menu));
    menuItem->accessibilityId = "editor/menu";

    // One key gives both the localized title and the identifier: "library" becomes the title
    // localized("library") and the id "editor/library". The options are taken by value because
    // highlighted is filled in here before they are moved on.
    const auto textItem = [](const std::string& key, ToolbarItem::TitleOptions options) {
        options.highlighted = &ToolbarItem::NotHighlighted;
        auto item = ToolbarItem::title(localized(key), std::move(options));
        item->accessibilityId = "editor/" + key;
        return item;
    };
    ToolbarItem::TitleOptions projects;
    projects.hiddenIf = hiddenWhenCompact;
    projects.action = [weak](Button&) {
        if (const auto screen = weak.lock()) screen->goToProjects();
    };
    ToolbarItem::TitleOptions library;
    library.hiddenIf = hiddenWhenCompact;
    library.action = [weak](Button&) {
        if (const auto screen = weak.lock()) screen->openLibrary();
    };
    ToolbarItem::TitleOptions actions;
    actions.hiddenIf = hiddenWhenCompact;
    actions.if_ = &ToolbarItem::True;
    // The popover never outlives the screen that presents it; a screen gone shows nothing.
    actions.popover = [weak]() -> std::optional<ToolbarItem::PopoverContent> {
        const auto screen = weak.lock();
        if (!screen) return std::nullopt;
        return ToolbarItem::PopoverContent{screen, screen->projectActions().makeActionsPopover(false), std::nullopt};
    };

    std::vector<std::shared_ptr<ToolbarItem>> items{menuItem,
                                                    ToolbarItem::space(20, &ToolbarItem::False),
                                                    textItem("projects", std::move(projects)),
                                                    ToolbarItem::space(20, &ToolbarItem::False),
                                                    textItem("library", std::move(library)),
                                                    ToolbarItem::space(20, &ToolbarItem::False),
                                                    textItem("actions", std::move(actions))};
    // The identifier set on an item is copied to its button here, once all items exist. Items
    // without an identifier or without a button are passed over.
    for (const auto& item : items)
        if (item->accessibilityId && item->type.button) item->type.button->setAccessibilityIdentifier(*item->accessibilityId);
    return ToolbarItemGroup::make({}, std::move(items));
}

// Assembles the entries in groups: optional navigation, then screens, canvas flips and guides. The
// project must exist, because its guide state is read while building. The entries themselves look
// up the screen and editor only when pressed.
std::shared_ptr<ActionsPopover> EditorProjectActions::makeActionsPopover(bool includeNavigation) {
    auto popover = std::make_shared<ActionsPopover>();
    popover->options.accessibilityId = "editor/actionsPopover";
    popover->options.width = 200;
    popover->options.tintColor = theme::colors().foreground_80;
    // Every action holds the screen weakly: a popover or its action outliving it does nothing.
    const std::weak_ptr<AnimationEditorViewController> weak = mScreen.self();
    if (includeNavigation) {
        popover->addGroupIfNotEmpty({{localized("projects"), Icon::actions_go_to_projects.image(),
                                      [weak] {
                                          if (const auto screen = weak.lock()) screen->goToProjects();
                                      }},
                                     {localized("library"), Icon::actions_go_to_library.image(), [weak] {
                                          if (const auto screen = weak.lock()) screen->openLibrary();
                                      }}});
    }
    popover->addGroupIfNotEmpty({{"export", Icon::actions_export.image(),
                                  [weak] {
                                      if (const auto screen = weak.lock()) screen->openExportDialog();
                                  }},
                                 {"settings", Icon::actions_settings.image(),
                                  [weak] {
                                      if (const auto screen = weak.lock()) screen->openSettings(std::nullopt);
                                  }},
                                 {"help", Icon::actions_help.image(), [weak] {
                                      if (const auto screen = weak.lock()) screen->projectActions().showHelp();
                                  }}});
    // Both flip entries share this closure and differ only in the flag, true for horizontal. It is
    // captured by copy, so each entry carries its own weak pointer after this method has returned.
    const auto flip = [weak](bool horizontally) {
        const auto screen = weak.lock();
        if (screen && screen->editor()) toggleCanvasFlip(*screen->editor()->editor(), horizontally);
    };
    popover->addGroupIfNotEmpty({{"editor.flip_canvas_x", Icon::tool_controls_flip_horizontally.image(), [flip] { flip(true); }},
                                 {"editor.flip_canvas_y", Icon::tool_controls_flip_vertically.image(), [flip] { flip(false); }}});
    // This reference is used only while the titles are chosen below. No entry captures it, so a
    // later press does not depend on it.
    const std::optional<GuidesAndRulerState>& guides = mScreen.project()->drawingGuidesState();
    // Turns a plain function taking an Editor into an entry's action, adding the same screen and
    // editor check to all three guide entries. The function pointer is copied into the returned
    // closure, which therefore outlives this call.
    const auto withEditor = [weak](void (*action)(Editor&)) {
        return [weak, action] {
            const auto screen = weak.lock();
            if (screen && screen->editor()) action(*screen->editor()->editor());
        };
    };
    // The titles name what a press will do, not the current state. With guides on and the ruler
    // off they are "guides.disable_guides" and "guides.enable_ruler"; a project with no guide
    // state yet gets both enable titles.
    popover->addGroupIfNotEmpty(
        {{guides && guides->guidesEnabled ? "guides.disable_guides" : "guides.enable_guides",
          Icon::actions_toggle_guides.image(), withEditor(&toggleDrawingGuides)},
         {guides && guides->rulerEnabled ? "guides.disable_ruler" : "guides.enable_ruler", Icon::actions_toggle_ruler.image(),
          withEditor(&toggleRuler)},
         {"guides.edit", Icon::actions_edit_guide_properties.image(), withEditor(&editDrawingGuideSettings)}});
    return popover;
}

// Settles which clip the export screen starts on, then hands it the selected resources and
// folders. Without an editor or a current clip it returns before playback, the counter or the last
// export clip is touched.
void EditorProjectActions::export_(const std::vector<LibraryResourceHandle>& selectedResources,
                                   const std::vector<GUID>& folders) {
    const std::shared_ptr<AnimationEditor>& editor = mScreen.editor();
    const std::shared_ptr<Project>& project = mScreen.project();
    const std::shared_ptr<ScreensEngine>& engine = mScreen.engine();
    if (!editor || !editor->currentClip()) return;
    // One selected clip is exported; otherwise the clip being edited.
    GUID clip = editor->currentClip()->id();
    // The selected clip replaces the open one only if it is the sole selection, is an animation
    // and is found for this project. Two selected clips, or a single video, therefore keep the
    // open clip as the starting one, though they are still passed on below.
    if (selectedResources.size() == 1 && selectedResources.front().kind == LibraryResourceHandle::Kind::animation &&
        engine->animationClips()->get(AnimationClipHandle{selectedResources.front().id}, project->id(), nullptr))
        clip = selectedResources.front().id;
    // Playback stops before the export screen is given the same editor, and only after the early
    // return, so a refused request does not interrupt it.
    stopPlayback(*editor);
    mLastExportClip = clip;
    ++mExportRequests;

    auto exporting = std::make_shared<ExportViewController>();
    exporting->initialViewFrame = mScreen.view()->bounds();
    exporting->animationEditor = editor;
    exporting->engine = engine;
    exporting->modalPresentationStyle = ui::ModalPresentationStyle::fullScreen;
    exporting->currentClipId = clip;
    // Clips stay clips; of the other resources, the project's video and audio clips are handed on
    // (a package takes no other kind).
    const std::shared_ptr<ProjectResources> resources = std::dynamic_pointer_cast<ProjectResources>(project->resources());
    // The selection's order is kept. Clips are passed on by id without a lookup, while other
    // handles must be matched against the project's lists; one found in neither list is dropped.
    for (const LibraryResourceHandle& handle : selectedResources) {
        if (handle.kind == LibraryResourceHandle::Kind::animation) {
            exporting->selectedResources.push_back(AnyProjectResourceHandle{AnimationClipHandle{handle.id}});
            continue;
        }
        // When the project's resources are not of the expected type the cast gives null, and only
        // animation clips reach the export screen.
        if (!resources) continue;
        // Held as the common base so that a video or an audio handle fits. The match is copied
        // inside the read callback, so nothing refers to the list's elements after the callback
        // ends.
        std::shared_ptr<const ResourceHandle> found;
        resources->videos.read([&](const auto& videos) {
            for (const VideoClipHandle& v : videos)
                if (v.id() == handle.id) found = std::make_shared<VideoClipHandle>(v);
        });
        // Audio is searched only when no video matched, so a video wins if both lists hold the id.
        if (!found)
            resources->audioClips.read([&](const auto& audio) {
                for (const AudioClipHandle& a : audio)
                    if (a.id() == handle.id) found = std::make_shared<AudioClipHandle>(a);
            });
        if (found) exporting->selectedResources.push_back(AnyProjectResourceHandle{std::move(found)});
    }
    exporting->selectedFolders = folders;
    mScreen.presentAfterDismissingPresented(exporting);
}

// A missing project or engine is a fatal error here, not a quiet return, so callers must have
// both. The editor is passed on without such a check.
void EditorProjectActions::openSettings(const std::optional<std::string>& focusOnGroupWithTitle) {
    if (!mScreen.project() || !mScreen.engine()) fatalError("Settings opened without a project");
    ++mSettingsRequests;
    auto sheet = std::make_shared<SettingsViewController>();
    sheet->inject(mScreen.project(), mScreen.engine(), mScreen.editor(), mScreen.services());
    sheet->initialWindowSize = mScreen.view()->bounds().size;
    // Everything the sheet needs is set before it is presented in the last step. An empty title
    // asks for no particular group.
    sheet->focusOnGroupWithTitle = focusOnGroupWithTitle;
    sheet->modalPresentationStyle = ui::ModalPresentationStyle::formSheet;
    sheet->sheetPresentationController()->preferredCornerRadius = SettingsViewController::SHEET_CORNER_RADIUS;
    sheet->setPreferredContentSize({SettingsViewController::PREFERRED_SIDE, SettingsViewController::PREFERRED_SIDE});
    mScreen.presentAfterDismissingPresented(sheet);
}

// Does nothing and counts nothing until the screen has an editor. The library opens with default
// presentation options.
void EditorProjectActions::openLibrary() {
    if (!mScreen.editor()) return;
    ++mLibraryRequests;
    presentLibrary(*mScreen.editor(), LibraryPresentation{});
}

// Shown without an arrow and without an anchor in the window. Help requests are not counted, and
// with no window nothing is created.
void EditorProjectActions::showHelp() {
    const std::shared_ptr<ui::Window> window = getWindow();
    if (!window) return;
    const std::shared_ptr<ui::ViewController> presenter = mScreen.self();
    (void)pemlark::present(mScreen, createHelpPopover(presenter), window, std::nullopt, {PopoverArrowDirection::none}, true);
}

}  // namespace pemlark
