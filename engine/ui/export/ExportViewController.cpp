/*
 * Builds the export screen, a title bar above a tabbed view with a panel for each kind of export,
 * and keeps it in step with the project while it covers the editor. Loading reads the project's
 * facts first, then builds the panels from them and opens the stored tab. Later changes are not
 * drawn at once: they raise bits in refreshFlags, and a timer tick rereads an edited project,
 * refreshes the visible panel and clears the bits. Two lists of constraints, filled while the
 * panels are built, hold the wide and the narrow layout, and the width decides which is active.
 * The editor is quieted on loading and appearing, and woken on dismissal.
 */
#include "engine/ui/export/ExportViewController.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/PSDOptions.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/ResourceHandle.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/core/ResourceType.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Metrics.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationEditorPlayback.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/render/RenderTimer.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/inputs/KeyboardOffsetViews.hpp"
#include "engine/toolkit/inspector/InspectorControlGroup.hpp"
#include "engine/toolkit/navigation/NavigationController.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/export/ExportPanel.hpp"
#include "engine/ui/export/ExportPreviewView.hpp"
#include "engine/ui/inspector/InspectorViewController.hpp"
#include "engine/ui/inspector/PropertyInspectorView.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/layout/StackView.hpp"
#include "platform/ui/window/Window.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

namespace pemlark {
namespace {

// The button bar at the panel's bottom, its cancel button; in one column the inspector ends
// above the bar.
constexpr double EXPORT_BAR_BOTTOM = 24;
constexpr double EXPORT_CANCEL_WIDTH = 120;
// Has to cover EXPORT_BAR_BOTTOM plus the bar's height, theme::ACTION_BUTTON_HEIGHT; if either
// grows past it, the end of the list runs under the buttons.
constexpr double EXPORT_SINGLE_COLUMN_INSPECTOR_BOTTOM = 80;

// The editor's refresh reasons that may lengthen, shorten or resize a clip, or change what the
// preview draws: an edit, an undo or a redo.
constexpr RefreshFlags PROJECT_EDITED = RefreshFlags::undoOrRedo | RefreshFlags::modifyAnimation |
                                        RefreshFlags::modifyLayerProperty | RefreshFlags::addOrRemoveUndoableAction |
                                        RefreshFlags::addLayer | RefreshFlags::replaceLayer | RefreshFlags::changeProperty;

// One kind of export as a tab. The icon is a pointer to an object owned elsewhere, which has to
// live as long as the static table.
struct TabEntry {
    ExportTab tab;
    std::string_view titleKey;
    const Icon* icon;
};

// The one source for the tabs' order, titles, icons and ids. A new kind needs a row here and a
// panel in viewDidLoad, or its tab has nothing to show.
const std::vector<TabEntry>& tabTable() {
    static const std::vector<TabEntry> table{
        {ExportTab::video, "export.tab.video", &Icon::general_video},
        {ExportTab::gif, "export.tab.gif", &Icon::general_gif},
        {ExportTab::image, "export.tab.image", &Icon::general_image},
        {ExportTab::imageSequence, "export.tab.image_sequence", &Icon::general_image_sequence},
        {ExportTab::psd, "export.tab.psd", &Icon::general_psd},
        {ExportTab::project, "export.tab.project", &Icon::layer_controls_folder},
    };
    return table;
}

std::string_view titleKey(ExportTab tab) {
    for (const TabEntry& e : tabTable())
        if (e.tab == tab) return e.titleKey;
    // A kind without a row takes the PSD key, and through tabId the PSD tab's id as well, so every
    // kind in use should have its row.
    return "export.tab.psd";
}

PropertyInspectorView::Options panelInspectorOptions() {
    PropertyInspectorView::Options options;
    options.showToolbar = false;
    options.dropdownLeftInset = 6;
    return options;
}

// The screen must already be held by a shared_ptr, so this cannot be called from its constructor.
std::shared_ptr<ExportViewController> pointerTo(ExportViewController& screen) {
    return std::static_pointer_cast<ExportViewController>(screen.shared_from_this());
}

// Adds the cancel and export buttons to a panel. The bar's left edge depends on the layout, beside
// the inspector in the wide one and at the panel's margin in the narrow one; its right edge,
// bottom and height hold in both.
void addButtonBar(ExportViewController& screen, ExportPanel& panel, const ui::LayoutXAxisAnchor& inspectorRightAnchor) {
    // The buttons' handlers live in views the screen owns, so a strong pointer in them would keep
    // the screen alive for good.
    const std::weak_ptr<ExportViewController> weak = pointerTo(screen);
    auto cancel = Button::make();
    cancel->setTitle(localized("alert.cancel"));
    cancel->setTitleColor(theme::colors().foreground);
    cancel->setBackgroundColor(theme::colors().foreground.withAlphaComponent(0.1));
    cancel->pressBackgroundColor = theme::colors().foreground.withAlphaComponent(0.05);
    cancel->layer().setCornerRadius(10);
    cancel->setAccessibilityIdentifier("export/cancel");
    cancel->setTranslatesAutoresizingMaskIntoConstraints(false);
    cancel->widthAnchor().constraintEqualToConstant(EXPORT_CANCEL_WIDTH)->setActive(true);
    cancel->onPress = [weak] {
        const auto s = weak.lock();
        if (!s) return;
        // From the screen that presented this one: a notice over it (the saved export's) goes
        // with it, where this screen's own dismissal would only close the notice.
        if (const auto presenter = s->presentingViewController()) presenter->dismiss(true);
        else s->dismiss(true);
    };
    auto exportButton = Button::make();
    exportButton->setTitle(localized("export"));
    exportButton->setTitleColor(theme::colors().selectedForeground);
    exportButton->setBackgroundColor(theme::colors().accent_2);
    exportButton->pressBackgroundColor = theme::colors().accent_3;
    exportButton->layer().setCornerRadius(10);
    exportButton->setAccessibilityIdentifier("export/export");
    exportButton->onPress = [weak] {
        const auto s = weak.lock();
        if (!s) return;
        // The run takes the project as it is now, shown before it starts: an edit the editor has
        // not reported yet counts too. A press while a run starts changes nothing.
        if (!s->run().progress()) {
            followProject(*s);
            // Draws by hand what followProject has just flagged instead of waiting for the next
            // tick, so the panel shows the frames and size the run is about to use.
            s->onUpdateTimer();
        }
        s->run().start();
    };

    auto bar = std::make_shared<ui::StackView>();
    bar->addArrangedSubview(cancel);
    bar->addArrangedSubview(exportButton);
    bar->setAxis(ui::LayoutAxis::horizontal);
    bar->setSpacing(10);
    bar->setDistribution(ui::StackViewDistribution::fillProportionally);
    bar->setAlignment(ui::StackViewAlignment::fill);
    bar->setTranslatesAutoresizingMaskIntoConstraints(false);
    bar->setAccessibilityIdentifier("export/button_bar");
    panel.addSubview(bar);
    // The wide constraint is active from the start and the narrow one is only kept. They place the
    // same edge, so updateLayoutMode swaps them rather than letting both hold.
    const auto wide = bar->leftAnchor().constraint(inspectorRightAnchor, ExportViewController::COLUMN_GAP);
    wide->setActive(true);
    screen.multiColumnModeConstraints.push_back(wide);
    screen.singleColumnModeConstraints.push_back(bar->leftAnchor().constraint(panel.leftAnchor(), ExportViewController::PANEL_MARGIN));
    ui::LayoutConstraint::activate({bar->rightAnchor().constraint(panel.rightAnchor(), -ExportViewController::PANEL_MARGIN),
                                    bar->bottomAnchor().constraint(panel.bottomAnchor(), -EXPORT_BAR_BOTTOM),
                                    bar->heightAnchor().constraintEqualToConstant(theme::ACTION_BUTTON_HEIGHT)});
}

// Dresses a bare panel: its inspector, the constraints of both layouts, its own content, the
// button bar and the first fill of the controls. It needs screen.tabbedViewController to exist,
// since the inspector is created with it, and returns the same panel for registerPanel.
std::shared_ptr<ExportPanel> makePanel(ExportViewController& screen, std::shared_ptr<ExportPanel> panel) {
    panel->setTranslatesAutoresizingMaskIntoConstraints(false);
    panel->exportViewController = pointerTo(screen);
    panel->setBackgroundColor(theme::colors().background_3);
    panel->layer().setCornerRadius(10);
    panel->setAccessibilityIdentifier(std::string("export/panel/") + std::string(titleKey(panel->exportTab())));

    auto inspector = PropertyInspectorView::create(panelInspectorOptions(), screen.tabbedViewController);
    inspector->setTranslatesAutoresizingMaskIntoConstraints(false);
    inspector->setBackgroundColor(ui::Color::clear());
    panel->addSubview(inspector);
    // Held weakly by the panel; the view tree owns the inspector, which is why other methods lock
    // this pointer and skip the panel when it is gone.
    panel->inspector = inspector;
    // Kept on the panel and in neither list, because the inspector has a left edge in both layouts
    // and its inset can then be changed without touching the mode.
    const auto left = inspector->leftAnchor().constraint(panel->leftAnchor(), 0);
    left->setActive(true);
    panel->inspectorLeftConstraint = left;
    for (const auto& c : {inspector->topAnchor().constraint(panel->topAnchor()),
                          inspector->widthAnchor().constraintEqualToConstant(ExportViewController::INSPECTOR_WIDTH),
                          inspector->bottomAnchor().constraint(panel->bottomAnchor())}) {
        // The panel is built in the wide layout. The narrow set below stays inactive, as its
        // bottom edge and full width would clash with these.
        c->setActive(true);
        screen.multiColumnModeConstraints.push_back(c);
    }
    for (const auto& c : {inspector->rightAnchor().constraint(panel->rightAnchor()),
                          inspector->bottomAnchor().constraint(panel->bottomAnchor(), -EXPORT_SINGLE_COLUMN_INSPECTOR_BOTTOM)})
        screen.singleColumnModeConstraints.push_back(c);

    panel->layoutContent(inspector);
    // The bar hangs on the inspector's right anchor, so the inspector must already be in the
    // panel. The controls are filled after that, reloaded first and then refreshed with their
    // values.
    addButtonBar(screen, *panel, inspector->rightAnchor());
    panel->reloadControls();
    panel->refreshControls();
    return panel;
}

void registerPanel(ExportViewController& screen, const std::shared_ptr<ExportPanel>& panel) {
    // Uses the same id that viewDidLoad gives the tab in setTabs; this match is what joins a panel
    // to its tab.
    screen.tabbedViewController->set(panel, ExportViewController::tabId(panel->exportTab()));
    screen.exportPanels.push_back(panel);
}

}  // namespace

const std::vector<ExportTab>& ExportViewController::shownTabs() {
    static const std::vector<ExportTab> tabs = [] {
        std::vector<ExportTab> out;
        for (const TabEntry& e : tabTable()) out.push_back(e.tab);
        return out;
    }();
    return tabs;
}

// The id comes from the title in the current language, so two kinds must not share a title. It is
// not fit for storing, and the preferences keep the ExportTab itself.
GUID ExportViewController::tabId(ExportTab tab) { return GUID(localized(titleKey(tab))); }

// A stored kind that has no tab opens video instead, so selectTab is given an id that exists.
ExportTab ExportViewController::openingTab(ExportTab stored) {
    const std::vector<ExportTab>& tabs = shownTabs();
    return std::find(tabs.begin(), tabs.end(), stored) != tabs.end() ? stored : ExportTab::video;
}

ExportViewController::ExportViewController()
    : mRun(std::make_unique<ExportRun>(*this)), mControls(std::make_unique<ExportControlGroups>(*this)) {}
ExportViewController::~ExportViewController() = default;

std::shared_ptr<ExportViewController> ExportViewController::self() {
    return std::static_pointer_cast<ExportViewController>(shared_from_this());
}

std::shared_ptr<ui::View> ExportViewController::loadView() {
    // The frame is the one set beforehand, else the key window's bounds, else 1024 by 768.
    // viewDidLoad takes its first widths and heights from it, and the constraints take over later.
    graphics::Rect frame{{0, 0}, {1024, 768}};
    if (initialViewFrame) frame = *initialViewFrame;
    else if (const auto window = ui::Window::keyWindow()) frame = window->bounds();
    return std::make_shared<KeyboardOffsetView>(frame);
}

void ExportViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // Comes before the panels are made, since makePanel fills their controls at once and
    // exportSettings should hold this project's values by then.
    updateExportContext();
    const std::shared_ptr<ui::View>& root = view();
    root->setAccessibilityIdentifier("export");
    root->setBackgroundColor(theme::colors().background_0);
    const double width = root->bounds().size.width, height = root->bounds().size.height;

    // The title bar.
    ToolbarOptions barOptions;
    toolbar = Toolbar::make(Toolbar::Direction::horizontal, barOptions);
    toolbar->setGroups({ToolbarItemGroup::make(nullptr, {})});
    toolbar->view()->setBackgroundColor(theme::colors().background_2);
    toolbar->view()->setFrame({{0, 0}, {width, TITLE_BAR_HEIGHT}});
    toolbar->view()->setTranslatesAutoresizingMaskIntoConstraints(false);
    toolbar->view()->setAccessibilityIdentifier("export/title_bar");
    root->addSubview(toolbar->view());
    ui::LayoutConstraint::activate({toolbar->view()->leftAnchor().constraint(root->leftAnchor()),
                                    toolbar->view()->topAnchor().constraint(root->topAnchor()),
                                    toolbar->view()->rightAnchor().constraint(root->rightAnchor()),
                                    toolbar->view()->heightAnchor().constraintEqualToConstant(TITLE_BAR_HEIGHT)});
    toolbar->setTitle(localized("export"));
    toolbar->setTitleColor(theme::colors().foreground);
    toolbar->setTitleFont(theme::sized(theme::fontPrimarySemibold(), 35));
    toolbar->titleTopInset = 10;
    toolbar->layoutMargins = {0, 16, 0, 4};
    toolbar->refresh();

    // Fills the root below the title bar in the code's order but above it in the stack, which is
    // why the bar is brought to the front near the end.
    auto container = std::make_shared<KeyboardOffsetView>(root->bounds());
    container->setAutoresizingMask(ui::AUTORESIZING_FLEXIBLE_WIDTH | ui::AUTORESIZING_FLEXIBLE_HEIGHT);
    root->addSubview(container);

    tabbedViewController = std::make_shared<TabbedViewController>();
    // Set before the tabs are made and selected, so that the delegate is in place for the first
    // selection too.
    tabbedViewController->delegate = std::static_pointer_cast<TabbedViewControllerDelegate>(self());
    TabbedViewController::Options& options = tabbedViewController->options;
    options.tabWidth = 250;
    options.compactModeTabWidthPercent = 0;
    options.tabHeight = 50;
    options.tabHorizontalInset = 12;
    options.font = theme::sized(theme::fontPrimaryBold(), 19);
    options.tabBackgroundColor = theme::colors().background_2;
    options.tabOpacityWhenNotSelected = 0.5;
    options.iconSize = 50;
    options.iconMargin = 0;
    options.labelLeftMargin = 5;
    options.cornerRadius = 8;
    // The order of adding a child controller: first the child, then its view, then didMoveToParent
    // to tell it the move is complete.
    addChild(tabbedViewController);
    const std::shared_ptr<ui::View>& tabs = tabbedViewController->view();
    container->addSubview(tabs);
    tabbedViewController->didMoveToParent(this);
    tabs->setFrame({{0, TITLE_BAR_HEIGHT}, {width, height - TITLE_BAR_HEIGHT}});
    tabs->setTranslatesAutoresizingMaskIntoConstraints(false);
    ui::LayoutConstraint::activate({tabs->leftAnchor().constraint(root->leftAnchor()),
                                    tabs->topAnchor().constraint(root->topAnchor(), TITLE_BAR_HEIGHT),
                                    tabs->widthAnchor().constraint(root->widthAnchor()),
                                    tabs->bottomAnchor().constraint(root->bottomAnchor())});

    std::vector<TabbedViewController::Tab> list;
    // Ids and titles come from the same rows that registerPanel reads through tabId, so the list
    // and the panels agree.
    for (const TabEntry& e : tabTable()) list.emplace_back(tabId(e.tab), localized(e.titleKey), e.icon->image());
    tabbedViewController->setTabs(std::move(list));
    tabs->setBackgroundColor(theme::colors().background_2);

    // The order here need not follow the tabs: panels are joined to them by id, and panel()
    // searches by kind. What matters is that each row of tabTable has its panel.
    for (std::shared_ptr<ExportPanel> panel :
         std::vector<std::shared_ptr<ExportPanel>>{std::make_shared<VideoExportPanel>(), std::make_shared<GifExportPanel>(),
                                                   std::make_shared<ImageExportPanel>(),
                                                   std::make_shared<ImageSequenceExportPanel>(),
                                                   std::make_shared<PSDExportPanel>(),
                                                   std::make_shared<ProjectExportPanel>()})
        registerPanel(*this, makePanel(*this, std::move(panel)));

    const std::shared_ptr<ScreensEngine> engine = screensEngine();
    if (!engine || !engine->preferences()) fatalError("The export screen was built without an editor");
    Preferences& preferences = *engine->preferences();
    // With two or more resources selected the screen opens on the project tab. This is done by
    // rewriting the stored preference, so the tab is also the one remembered for the next visit.
    if (selectedResources.size() >= 2) {
        PersistentExportSettings stored = preferences.exportSettings();
        stored.exportTab = ExportTab::project;
        preferences.setExportSettings(stored);
    }
    tabbedViewController->selectTab(tabId(openingTab(preferences.exportSettings().exportTab)));
    toolbar->refresh();
    tabbedViewController->refresh();
    root->bringSubviewToFront(*toolbar->view());

    const std::shared_ptr<AnimationEditor> editor = animationEditor.lock();
    // Stops the canvas's own drawing and the playback while the screen covers them.
    // viewDidDisappear turns the timer back on at dismissal; playback is not started again there.
    if (editor->editor() && editor->editor()->canvas() && editor->editor()->canvas()->renderTimer())
        editor->editor()->canvas()->renderTimer()->setEnabled(false);
    stopPlayback(*editor);

    // The observers and the timer belong to the screen, so their callbacks hold it weakly and do
    // nothing once it is gone.
    const std::weak_ptr<ExportViewController> weak = self();
    mObservations.add(engine->resourceManager()->notifications().on<ResourceHandlePtr>(
        std::string(ResourceManager::RESOURCE_FINISHED_LOADING_NOTIFICATION), [weak](ResourceHandlePtr resource) {
            if (const auto s = weak.lock(); s && resource) s->onResourceFinishedLoading(int64_t(resource->type()));
        }));
    // Edits, undo and redo reach the project through the editor, also while this screen covers it
    // (a file handed to the program, the menu's Undo).
    if (const std::shared_ptr<Editor>& ed = editor->editor())
        mObservations.add(ed->notifications().on<RefreshFlags>(
            std::string(EditorNotifications::DID_REFRESH), [weak](RefreshFlags flags) {
                // Raises a bit and does no work here: ten edits between two ticks cost one reread
                // of the project, made by followProject in onUpdateTimer.
                if (const auto s = weak.lock(); s && flags.contains(PROJECT_EDITED)) s->refreshFlags |= REFRESH_PROJECT_CHANGED;
            }));
    // viewDidAppear enables this timer and a dismissal disables it.
    updateTimer = RenderTimer::make(UPDATE_RATE, nullptr, [weak] {
        if (const auto s = weak.lock()) s->onUpdateTimer();
    });

    // Makes the first tick refresh the preview and the controls, whatever was flagged while
    // loading.
    refreshFlags = REFRESH_ALL;
    // The panels were built for the wide layout, so a narrow view needs the switch before it is
    // first shown.
    updateLayoutMode();
}

// Puts together a panel's control groups. In compact mode a dropdown for choosing the kind of
// export goes in front of them; customizeTypeGroup may be empty, and otherwise gets that group
// before it is moved into the list.
std::vector<InspectorControlGroup> ExportViewController::controlGroups(
    ExportTab tab, const std::function<void(InspectorControlGroup&)>& customizeTypeGroup) {
    std::vector<InspectorControlGroup> groups = mControls->makeControlGroups(tab);
    if (tabbedViewController && tabbedViewController->compactMode()) {
        InspectorControlGroup exportTypeDropdownGroup(
            std::vector<AnyInspectorControl>{tabbedViewController->createDropdownControlForTabs(localized("export.type"))});
        if (customizeTypeGroup) customizeTypeGroup(exportTypeDropdownGroup);
        groups.insert(groups.begin(), std::move(exportTypeDropdownGroup));
    }
    return groups;
}

void ExportViewController::applyPanelControls(ExportPanel& panel) {
    // The panel's own reload: groups for the mode, the list's visibility and the left inset.
    panel.reloadControls();
}

// Reloads the hidden panels too, so that a tab opened later does not show controls from before the
// change.
void ExportViewController::rebuildPanelControls() {
    for (const std::shared_ptr<ExportPanel>& panel : exportPanels) {
        const auto inspector = panel->inspector.lock();
        if (!inspector) continue;
        applyPanelControls(*panel);
        inspector->refresh();
    }
}

// Chooses the layout from the view's width. Two thresholds act on their own: one turns the tabs
// into a dropdown, the other puts the inspector and the preview's side into one column or two.
// Runs once at the end of loading and again when the size changes.
void ExportViewController::updateLayoutMode() {
    if (!tabbedViewController) return;
    const double w = view()->bounds().size.width;
    // Read before setCompactMode, as the test below needs to know whether the mode flipped.
    const bool wasCompact = tabbedViewController->compactMode();
    tabbedViewController->setCompactMode(w < COMPACT_MODE_WIDTH_THRESHOLD);
    const bool single = w < SINGLE_COLUMN_WIDTH_THRESHOLD;
    // Deactivations first, so that the two sets never hold at once.
    for (const auto& c : single ? multiColumnModeConstraints : singleColumnModeConstraints) c->setActive(false);
    for (const auto& c : single ? singleColumnModeConstraints : multiColumnModeConstraints) c->setActive(true);
    if (toolbar) toolbar->refresh();
    const bool compact = tabbedViewController->compactMode();
    for (const std::shared_ptr<ExportPanel>& panel : exportPanels) {
        const auto inspector = panel->inspector.lock();
        if (!inspector) continue;
        // The groups depend on compact mode, through the dropdown controlGroups adds, so they are
        // made again for every panel with a live inspector.
        applyPanelControls(*panel);
        // When the mode flips, the panel on show goes back one page if something was pushed over
        // its list. Panels outside a window are left as they are, and a plain change of width that
        // keeps the mode does not disturb the open page.
        if (compact != wasCompact && panel->window()) {
            if (!inspector->navigationController()) fatalError("An export panel's inspector has no navigation");
            if (inspector->navigationController()->viewControllers().size() > 1)
                inspector->navigationController()->popViewController(true);
        }
    }
}

void ExportViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    const std::weak_ptr<ExportViewController> weak = self();
    // Put off until this layout pass is over, because updateLayoutMode changes constraints and so
    // asks for layout itself. The screen may be gone by the time the block runs, hence the weak
    // pointer.
    dispatch::Queue::main().async([weak] {
        const auto s = weak.lock();
        if (!s || !s->isViewLoaded()) return;
        const graphics::Size size = s->view()->bounds().size;
        // Stops the loop: the layout that a mode change causes arrives with the same size and goes
        // no further. Several blocks queued for one resize also do the work once.
        if (size != s->mPreviousViewSize) s->updateLayoutMode();
        s->mPreviousViewSize = size;
    });
}

std::shared_ptr<ExportPanel> ExportViewController::panel(ExportTab tab) const {
    for (const std::shared_ptr<ExportPanel>& p : exportPanels)
        if (p->exportTab() == tab) return p;
    return nullptr;
}

// The one place where flagged changes are drawn; a tick with no bits set costs nothing.
void ExportViewController::onUpdateTimer() {
    if (refreshFlags == 0) return;
    // Comes first because followProject raises further bits, among them those for frames and
    // resolution, which the mask test below has to see in this same tick.
    if (refreshFlags & REFRESH_PROJECT_CHANGED) followProject(*this);
    if (tabbedViewController) {
        // The cast gives null when the visible view is no export panel, and then nothing is drawn.
        // Hidden panels are not refreshed here.
        if (const auto panel = std::dynamic_pointer_cast<ExportPanel>(tabbedViewController->currentlyVisibleView())) {
            if ((refreshFlags & PREVIEW_REFRESH_MASK) != 0) refreshPreview(*panel);
            panel->refreshControls();
            ++mControlRefreshCount;
        }
    }
    refreshFlags = 0;
}

// Refreshes a panel's preview, and asks its canvas for a new image when the single frame on show
// has changed. Panels without a live preview are skipped.
void ExportViewController::refreshPreview(ExportPanel& panel) {
    const std::shared_ptr<ExportPreviewView> preview = panel.previewView.lock();
    if (!preview) return;
    const auto editor = animationEditor.lock();
    const auto engine = editor ? screensEngine() : nullptr;
    // True for the image tab and for PSD in single-frame mode, the cases where the preview has to
    // stand on imageExportFrame. It reads the tab from the preferences, so these must already name
    // the open tab.
    const bool singleFrame = engine && engine->preferences() && [&] {
        const PersistentExportSettings& stored = engine->preferences()->exportSettings();
        return stored.exportTab == ExportTab::image ||
               (stored.exportTab == ExportTab::psd && stored.psdExportOptions.mode == PSDExportMode::singleFrame);
    }();
    // The exchange stores the new frame and compares the old one in a single step. Going from 12
    // to 15 stores 15 and draws; the next tick finds 15 and does not draw again. The canvas is
    // tested last, so the frame is noted even before there is a canvas.
    if (singleFrame && std::exchange(preview->previewFrame, exportSettings.imageExportFrame) != exportSettings.imageExportFrame &&
        preview->canvas)
        preview->canvas->setNeedsRender(std::nullopt, true, true);
    preview->refresh();
}

void ExportViewController::onResourceFinishedLoading(int64_t resourceType) {
    // Other kinds of resources are ignored; a loaded video frame is left for the next tick to take
    // up.
    if (resourceType == int64_t(ResourceType::videoFrame)) refreshFlags |= REFRESH_RESOURCE_LOADED;
}

// Turns the id back into a kind by making the id of each shown tab and comparing; an unknown id
// changes nothing. The kind is stored in the preferences at once, where refreshPreview reads it
// and the next visit finds it.
void ExportViewController::tabbedViewControllerDidChangeSelectedTab(TabbedViewController&, const GUID& tab) {
    for (const ExportTab t : shownTabs()) {
        if (tabId(t) != tab) continue;
        if (const std::shared_ptr<ScreensEngine> engine = screensEngine(); engine && engine->preferences()) {
            PersistentExportSettings stored = engine->preferences()->exportSettings();
            stored.exportTab = t;
            engine->preferences()->setExportSettings(stored);
        }
        refreshFlags |= REFRESH_EXPORT_TAB_CHANGED;
        return;
    }
}

void ExportViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    if (updateTimer) updateTimer->setEnabled(true);
    const std::shared_ptr<AnimationEditor> editor = animationEditor.lock();
    if (!editor || !editor->editor()) return;
    Editor& ed = *editor->editor();
    if (ed.canvas()) {
        const bool wasActive = ed.active();
        // The editor is inactive during the flush and then gets its former state back; the check
        // after this block is what leaves it inactive for the visit, also when there is no canvas.
        if (wasActive) ed.setActive(false);
        ed.canvas()->flush();
        if (wasActive) ed.setActive(true);
    }
    if (ed.active()) ed.setActive(false);
    // Saving stays off while the screen is up. viewDidDisappear is the counterpart that turns it
    // on again, so a change to one needs the same change in the other.
    if (const auto context = editor->editContext()) context->savingEnabled = false;
}

void ExportViewController::viewDidDisappear(bool animated) {
    ui::ViewController::viewDidDisappear(animated);
    // Disappearing without being dismissed, as when another screen covers this one, leaves a run
    // going and the editor quiet.
    if (!isBeingDismissed()) return;
    // Dismissed while it exports (the app ends): the run stops, before the editor saves again.
    if (mRun && mRun->progress()) mRun->progress()->cancel();
    const std::shared_ptr<AnimationEditor> editor = animationEditor.lock();
    if (editor && editor->editor()) {
        Editor& ed = *editor->editor();
        // Undoes what viewDidLoad and viewDidAppear switched off: the canvas's timer, saving and,
        // last, the editor itself. An editor that is already active is not activated twice.
        if (ed.canvas() && ed.canvas()->renderTimer()) ed.canvas()->renderTimer()->setEnabled(true);
        if (const auto context = editor->editContext()) context->savingEnabled = true;
        if (!ed.active()) ed.setActive(true);
    }
    if (updateTimer) updateTimer->setEnabled(false);
}

}  // namespace pemlark
