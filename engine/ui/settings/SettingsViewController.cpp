/*
 * Runs the settings sheet: a set of tabs, shown as a column or, on a narrow view, as a bar at the
 * bottom, and one inspector that shows the groups of the selected tab. inject has to come before
 * the view loads, because viewDidLoad stops the app without an engine, preferences and a project.
 * The engine's Preferences object is the shared state: setPreference writes to it and then brings
 * the theme and the open editor into line, and setEditorState goes through setPreference.
 * refresh(true) builds the groups of all tabs anew, while refresh(false) updates what is already
 * there. The preferences are saved when the sheet disappears.
 */
#include "engine/ui/settings/SettingsViewController.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/inputs/KeyboardOffsetViews.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "engine/tools/fill/FillTool.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/inspector/InspectorViewController.hpp"
#include "engine/ui/inspector/TabbedInspectorView.hpp"
#include "engine/ui/settings/SettingsTabs.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/window/Window.hpp"

#include <string_view>
#include <utility>

namespace pemlark {
namespace {

// The tab column's rows and title.
constexpr double SETTINGS_TAB_HEIGHT = 50;
// Used for the tabs and for the title above them, so that both start at the same left edge.
constexpr double SETTINGS_TAB_INSET = 19;
constexpr double SETTINGS_TAB_FONT_SIZE = 19;
constexpr double SETTINGS_TAB_ICON_SIZE = 50;
constexpr double SETTINGS_TAB_LABEL_MARGIN = 5;
constexpr double SETTINGS_TAB_CORNER_RADIUS = 8;
constexpr double SETTINGS_TAB_UNSELECTED_OPACITY = 0.5;
constexpr double SETTINGS_TITLE_FONT_SIZE = 34;
// The inspector's insets and fonts.
constexpr double SETTINGS_INSPECTOR_TOP_INSET = 15;
constexpr double SETTINGS_SECTION_INSET = 7;
constexpr double SETTINGS_SECTION_TITLE_SIZE = 16;
constexpr double SETTINGS_LABEL_SIZE = 14;

// Ties a tab to its name and icon. The name is a localization key, not the text shown.
struct SettingsTabEntry {
    Preferences::SettingsTab tab;
    std::string_view nameKey;
    // Only the address is kept, which lets the table be constexpr; the image is asked for when
    // tabList first runs.
    const Icon* icon;
};

// The order of the rows is the order of the tabs on screen. A new tab needs a row here and a case
// in createControlGroups: rebuildTabs walks all values of the enum and stops the app at one that
// lacks either.
constexpr SettingsTabEntry SETTINGS_TAB_TABLE[] = {
    {Preferences::SettingsTab::general, "settings.tab.general", &Icon::actions_settings},
    {Preferences::SettingsTab::tools, "settings.tab.tools", &Icon::tools_fill},
    {Preferences::SettingsTab::import, "settings.tab.import", &Icon::actions_import},
    {Preferences::SettingsTab::appearance, "settings.tab.appearance", &Icon::general_appearance},
    {Preferences::SettingsTab::gestures, "settings.tab.gestures", &Icon::tools_smudge},
    {Preferences::SettingsTab::keyboard, "settings.tab.keyboard", &Icon::general_keyboard},
    {Preferences::SettingsTab::backup, "settings.tab.backup", &Icon::general_backup},
    {Preferences::SettingsTab::info, "settings.tab.info", &Icon::layers_group},
};

std::string_view settingsTabNameKey(Preferences::SettingsTab tab) {
    for (const SettingsTabEntry& e : SETTINGS_TAB_TABLE)
        if (e.tab == tab) return e.nameKey;
    fatalError("SettingsViewController: a settings tab without a name");
}

}  // namespace

// The namespace prefix is needed: without it the name would find this member first, and the
// function would call itself without end.
const std::string& SettingsViewController::fillToolSectionTitle() { return pemlark::fillToolSectionTitle(); }

const std::vector<TabbedViewController::Tab>& SettingsViewController::tabList() {
    // Built once, at the first call, and shared by all settings sheets.
    static const std::vector<TabbedViewController::Tab> tabs = [] {
        std::vector<TabbedViewController::Tab> list;
        for (const SettingsTabEntry& e : SETTINGS_TAB_TABLE)
            list.emplace_back(GUID(localized(e.nameKey)), localized(e.nameKey), e.icon->image());
        return list;
    }();
    return tabs;
}

// The id of a tab is its localized name, formed just as in tabList; handleTabChange compares the
// same text to get back from an id to the tab. All three must stay in step. The names must also
// differ from each other, because two tabs with one name would share an id and the groups of the
// later one would replace those of the earlier.
GUID SettingsViewController::tabId(Preferences::SettingsTab tab) { return GUID(localized(settingsTabNameKey(tab))); }

SettingsViewController::SettingsViewController() = default;
SettingsViewController::~SettingsViewController() = default;

// Requires that a shared_ptr already owns the sheet, so it cannot be used in the constructor;
// shared_from_this would throw there.
std::shared_ptr<SettingsViewController> SettingsViewController::self() {
    return std::static_pointer_cast<SettingsViewController>(shared_from_this());
}

// The sheet shares ownership of the project and the engine but holds the editor and its services
// weakly. An editor closed in the meantime is therefore not kept alive, and getEditor gives null.
void SettingsViewController::inject(std::shared_ptr<Project> project, std::shared_ptr<ScreensEngine> engine,
                                    std::weak_ptr<AnimationEditor> editor,
                                    std::weak_ptr<ProjectEditorServices> editorServices) {
    mProject = std::move(project);
    mEngine = std::move(engine);
    mEditor = std::move(editor);
    mEditorServices = std::move(editorServices);
}

std::shared_ptr<Preferences> SettingsViewController::preferences() const {
    return mEngine ? mEngine->preferences() : nullptr;
}

// Null in two cases: the animation editor is gone, or it has no tool editor at the moment. Callers
// have to test the result each time and not store it.
std::shared_ptr<Editor> SettingsViewController::getEditor() {
    const auto editor = mEditor.lock();
    return editor ? editor->editor() : nullptr;
}

std::shared_ptr<ui::View> SettingsViewController::loadView() {
    graphics::Size size = preferredContentSize();
    // A preferred width of 0 counts as no preferred size. The key window's size is used then, or a
    // square of PREFERRED_SIDE when there is no window.
    if (size.width == 0) {
        const auto window = ui::Window::keyWindow();
        size = window ? window->bounds().size : graphics::Size{PREFERRED_SIDE, PREFERRED_SIDE};
    }
    // Each side is limited on its own: a preferred 900 x 700 in a window of 600 x 800 becomes 600
    // x 700.
    if (initialWindowSize) {
        size.width = std::min(size.width, initialWindowSize->width);
        size.height = std::min(size.height, initialWindowSize->height);
    }
    return std::make_shared<KeyboardOffsetView>(graphics::Rect{{0, 0}, size});
}

void SettingsViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // Checked once here, since the code below uses the engine and its preferences without testing
    // them again.
    if (!mEngine || !mEngine->preferences() || !mProject) fatalError("The settings sheet was built without a project");
    const std::shared_ptr<ui::View>& root = view();
    root->setAccessibilityIdentifier("settings");
    root->setBackgroundColor(theme::colors().background_3);

    mTabbedViewController = std::make_shared<TabbedViewController>();
    mTabbedViewController->delegate = std::static_pointer_cast<TabbedViewControllerDelegate>(self());
    TabbedViewController::Options& options = mTabbedViewController->options;
    options.tabWidth = TAB_WIDTH;
    // The column takes no width in compact mode, where the tabs are in mCompactTabsToolbar
    // instead.
    options.compactModeTabWidthPercent = 0;
    options.tabHeight = SETTINGS_TAB_HEIGHT;
    options.tabHorizontalInset = SETTINGS_TAB_INSET;
    options.font = theme::sized(theme::fontPrimaryBold(), SETTINGS_TAB_FONT_SIZE);
    options.tabBackgroundColor = ui::Color::clear();
    options.tabOpacityWhenNotSelected = SETTINGS_TAB_UNSELECTED_OPACITY;
    options.iconSize = SETTINGS_TAB_ICON_SIZE;
    options.iconMargin = 0;
    options.labelLeftMargin = SETTINGS_TAB_LABEL_MARGIN;
    options.cornerRadius = SETTINGS_TAB_CORNER_RADIUS;
    options.title = localized("settings");
    options.styleTitle = [](ui::Label& label) {
        label.setFont(theme::sized(theme::fontPrimaryBold(), SETTINGS_TITLE_FONT_SIZE));
        label.setTextAlignment(ui::TextAlignment::left);
        label.setTextColor(theme::colors().foreground);
    };
    options.titleLeftInset = SETTINGS_TAB_INSET;
    addChild(mTabbedViewController);
    const std::shared_ptr<ui::View>& tabs = mTabbedViewController->view();
    tabs->setBackgroundColor(ui::Color::clear());
    tabs->setFrame(root->bounds());
    tabs->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(tabs);
    mTabbedViewController->didMoveToParent(this);
    // The bottom edge is left open here. It depends on the compact bar, which does not exist yet,
    // and on the layout in use; mRegularBottom and mCompactBottom supply it below.
    ui::LayoutConstraint::activate({tabs->leftAnchor().constraint(root->leftAnchor()),
                                    tabs->rightAnchor().constraint(root->rightAnchor()),
                                    tabs->topAnchor().constraint(root->topAnchor())});
    mTabbedViewController->setTabs(tabList());

    PropertyInspectorView::Options inspectorOptions;
    inspectorOptions.topContentInset = SETTINGS_INSPECTOR_TOP_INSET;
    inspectorOptions.sectionBackgroundInset = SETTINGS_SECTION_INSET;
    inspectorOptions.sectionTitleFont = theme::sized(theme::fontPrimarySemibold(), SETTINGS_SECTION_TITLE_SIZE);
    inspectorOptions.styleLabel = [](ui::Label& label) {
        label.setFont(theme::sized(theme::fontPrimarySemibold(), SETTINGS_LABEL_SIZE));
    };
    mTabbedInspector = TabbedInspectorView::create(*mTabbedViewController, std::move(inspectorOptions));
    mTabbedInspector->setAccessibilityIdentifier("settings/inspector");

    // The compact tab bar above the safe area's bottom; the tabbed view ends on it in the compact
    // layout and on the view's bottom otherwise.
    ToolbarOptions barOptions;
    barOptions.scrollable = true;
    mCompactTabsToolbar = Toolbar::make(Toolbar::Direction::horizontal, barOptions);
    mCompactTabsToolbar->setGroups({mTabbedViewController->createToolbarItems()});
    const std::shared_ptr<ui::View>& bar = mCompactTabsToolbar->view();
    bar->setAccessibilityIdentifier("settings/compact_tabs");
    // Hidden until updateLayout has compared the width with the threshold.
    bar->setHidden(true);
    bar->setBackgroundColor(ui::Color::clear());
    bar->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(bar);
    // The bar gets its height from two constraints on the same line: its bottom lies on the safe
    // area's bottom, and its top COMPACT_TAB_BAR_HEIGHT above that.
    ui::LayoutConstraint::activate(
        {bar->leftAnchor().constraint(root->leftAnchor(), COMPACT_TAB_BAR_INSET),
         bar->rightAnchor().constraint(root->rightAnchor(), -COMPACT_TAB_BAR_INSET),
         bar->bottomAnchor().constraint(root->safeAreaLayoutGuide()->bottomAnchor()),
         bar->topAnchor().constraint(root->safeAreaLayoutGuide()->bottomAnchor(), -COMPACT_TAB_BAR_HEIGHT)});
    mRegularBottom = tabs->bottomAnchor().constraint(root->bottomAnchor());
    mCompactBottom = tabs->bottomAnchor().constraint(bar->topAnchor());
    mRegularBottom->setActive(true);

    if (const auto inspector = mTabbedInspector->inspectorView())
        inspector->delegate = std::static_pointer_cast<PropertyInspectorDelegate>(self());
    mTabbedInspector->tabs.clear();
    rebuildTabs();
    // One inspector serves all tabs, registered under each id; its own tabs map, filled by
    // rebuildTabs under the same ids, says which groups belong to which tab.
    for (const TabbedViewController::Tab& tab : tabList()) mTabbedViewController->set(mTabbedInspector, tab.id);

    // Opens the tab that handleTabChange stored last. mFinishedInitializing is still false, so a
    // tab change reported during this step does not clear the focus on a group.
    mTabbedViewController->selectTab(tabId(mEngine->preferences()->settingsTab()));
    updateLayout();
    // Lays the inspector out now, so that scrollToGroup at the end of this method works with
    // groups already in place.
    mTabbedInspector->layoutIfNeeded();

    // The tools tab shows the live tool options. The copy is not marked as updated: applying it
    // back at the next change would undo tool options changed on the sheet since.
    if (const std::shared_ptr<Editor> editor = getEditor()) {
        Preferences& preferences = *mEngine->preferences();
        preferences.setEditorState(editor->getState());
        preferences.setDidUpdateEditorState(false);
    }
    if (focusOnGroupWithTitle)
        if (const auto inspector = mTabbedInspector->inspectorView())
            if (const auto page = inspector->inspector()) page->scrollToGroup(*focusOnGroupWithTitle);
    // From here on a tab change counts as the user's and ends the focus on a single group.
    mFinishedInitializing = true;
}

void SettingsViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    const graphics::Size size = view()->bounds().size;
    // Only the first pass and a changed size go further. updateLayout itself changes constraints
    // and refreshes, so a further layout pass at the same size has to stop here.
    if (!mDidPerformInitialLayout || !mPreviousViewSize || *mPreviousViewSize != size) {
        mDidPerformInitialLayout = true;
        mPreviousViewSize = size;
        updateLayout();
    }
}

// A failed save is logged and otherwise ignored; the changed values remain in the preferences
// object in memory.
void SettingsViewController::viewDidDisappear(bool animated) {
    ui::ViewController::viewDidDisappear(animated);
    // What the sheet changed survives a crash of the app later on.
    if (const auto preferences = this->preferences())
        if (const Status saved = Preferences::save(*preferences); !saved) Logger::shared().error(saved.error().message);
}

std::vector<InspectorControlGroup> SettingsViewController::createControlGroups(Preferences::SettingsTab tab) {
    // Converted to the weak screen the tab functions take, so that the controls, which the sheet
    // holds through its inspector, do not own the sheet in turn.
    const settings::Screen screen = self();
    switch (tab) {
    case Preferences::SettingsTab::general: return settings::generalTabGroups(screen);
    case Preferences::SettingsTab::tools: return settings::toolsTabGroups(screen);
    case Preferences::SettingsTab::backup: return settings::backupTabGroups(screen);
    case Preferences::SettingsTab::info: return settings::infoTabGroups(screen);
    case Preferences::SettingsTab::import: return settings::importTabGroups(screen);
    case Preferences::SettingsTab::appearance: return settings::appearanceTabGroups(screen);
    case Preferences::SettingsTab::gestures: return settings::gesturesTabGroups(screen);
    case Preferences::SettingsTab::keyboard: return settings::keyboardTabGroups(screen);
    }
    fatalError("SettingsViewController: a settings tab without contents");
}

// Builds all tabs, not just the visible one. While a group is in focus, a tab that has a group
// with that title is cut down to that group, and the others keep all of theirs. With the fill
// section's title, for example, the tools tab shows the fill group alone.
void SettingsViewController::rebuildTabs() {
    for (const Preferences::SettingsTab tab : Preferences::settingsTabAllCases) {
        std::vector<InspectorControlGroup> groups = createControlGroups(tab);
        if (focusOnGroupWithTitle) {
            for (const InspectorControlGroup& group : groups)
                if (group.title && *group.title == *focusOnGroupWithTitle) {
                    // The braces copy the group before the vector's contents are replaced. After
                    // that the loop's reference and iterators are no longer valid, so the break
                    // has to follow at once.
                    groups = {group};
                    break;
                }
        }
        // Replaces the groups of an earlier build under the same id. Before viewDidLoad has made
        // the inspector there is nothing to fill.
        if (mTabbedInspector) mTabbedInspector->tabs.insert_or_assign(tabId(tab), std::move(groups));
    }
}

// Rebuilding comes first, so that the views refreshed after it show the new groups. A rebuild is
// needed when the list of rows changes; for new values in the same rows, false is enough.
void SettingsViewController::refresh(bool rebuildGroups) {
    if (rebuildGroups) rebuildTabs();
    // The test for a loaded view keeps a refresh from loading it early.
    if (mTabbedViewController && mTabbedViewController->isViewLoaded()) mTabbedViewController->refresh();
    // A hidden bar is skipped. updateLayout shows the bar before it calls refresh, so it is
    // brought up to date as it appears.
    if (mCompactTabsToolbar && !mCompactTabsToolbar->view()->isHidden()) mCompactTabsToolbar->refresh();
}

void SettingsViewController::updateLayout() {
    if (!mTabbedViewController) return;
    ++mLayoutUpdates;
    // A width equal to the threshold still gets the regular layout.
    const bool compact = view()->bounds().size.width < COMPACT_MODE_WIDTH_THRESHOLD;
    mCompact = compact;
    if (mTabbedViewController->compactMode() != compact) mTabbedViewController->setCompactMode(compact);
    mCompactTabsToolbar->view()->setHidden(!compact);
    // Deactivate first: both never hold at once.
    (compact ? mRegularBottom : mCompactBottom)->setActive(false);
    (compact ? mCompactBottom : mRegularBottom)->setActive(true);
    refresh(false);
}

// The write happens first, because everything after it reads the result. The editor is marked for
// redrawing on any change, as no check is made of which preference was written. Theme and editor
// state follow only if they differ or are flagged.
void SettingsViewController::setPreference(const std::function<void(Preferences&)>& write) {
    const std::shared_ptr<Preferences> preferences = this->preferences();
    if (preferences) write(*preferences);
    const std::shared_ptr<Editor> editor = getEditor();
    if (editor) {
        editor->setNeedsRefresh(RefreshFlags::all);
        if (editor->canvas()) editor->canvas()->setNeedsRender(std::nullopt, true, true);
    }
    if (!preferences) return;
    // Compared with the theme in force and not with the value before the write, so the switch runs
    // once and later writes pass by.
    if (const Theme theme = preferences->appearance().theme; theme != currentTheme()) {
        setCurrentTheme(theme);
        // view() is asked for only once it is loaded, and the window is null while the sheet is
        // not on screen. The new theme is set in either case; only the restyling of the window is
        // left out.
        if (const std::shared_ptr<ui::Window> window = isViewLoaded() ? view()->window() : nullptr) {
            window->setOverrideUserInterfaceStyle(uiStyle(theme));
            if (const auto rootController = window->rootViewController()) applyThemeForTraitCollection(*rootController);
        }
        refresh(false);
    }
    if (preferences->didUpdateEditorState()) {
        // The stored state reaches the editor only when flagged as updated. Clearing the flag
        // keeps the next unrelated preference from applying this state again over tool options
        // changed since.
        if (editor) editor->setState(preferences->editorState());
        preferences->setDidUpdateEditorState(false);
    }
}

// Changes one part of the tool state and leaves the rest as it is. For a brush toggle with an open
// editor: the live state is copied, the flag changed in the copy, the copy stored in the
// preferences, and setPreference then hands it to the editor if it is flagged as updated. Without
// preferences the change function is not called at all.
void SettingsViewController::setEditorState(const std::function<void(EditorState&)>& change) {
    const std::shared_ptr<Editor> editor = getEditor();
    setPreference([&](Preferences& preferences) {
        // Starts from the live state when there is one; starting from the stored copy would undo
        // tool options changed in the editor since that copy was made.
        EditorState state = editor ? editor->getState() : preferences.editorState();
        change(state);
        preferences.setEditorState(std::move(state));
    });
}

// Remembers the tab for the next time the sheet opens. An id that matches no tab name leaves the
// stored tab as it was.
void SettingsViewController::handleTabChange(const GUID& tab) {
    const std::shared_ptr<Preferences> preferences = this->preferences();
    if (!preferences) fatalError("SettingsViewController: a tab change without an engine");
    for (const Preferences::SettingsTab candidate : Preferences::settingsTabAllCases)
        if (localized(settingsTabNameKey(candidate)) == tab.text()) {
            preferences->setSettingsTab(candidate);
            break;
        }
    if (focusOnGroupWithTitle && mFinishedInitializing) {
        // Cleared before the refresh, because rebuildTabs reads it and would otherwise cut the tab
        // down to the one group again. The rebuild brings back all groups.
        focusOnGroupWithTitle.reset();
        refresh(true);
    }
}

void SettingsViewController::tabbedViewControllerDidChangeSelectedTab(TabbedViewController&, const GUID& tab) {
    handleTabChange(tab);
}

}  // namespace pemlark
