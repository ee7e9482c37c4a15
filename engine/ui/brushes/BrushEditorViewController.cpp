#include "engine/ui/brushes/BrushEditorViewController.hpp"

#include "engine/brush/BrushSettingsContainer.hpp"
#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/core/ExternalSettings.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/thumbnails/ThumbnailManager.hpp"
#include "engine/toolkit/extensions/ViewExtensions.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/inputs/KeyboardOffsetViews.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "engine/tools/brush/BrushToolForBrushEditor.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/brushes/BrushEditorPad.hpp"
#include "engine/ui/brushes/BrushEditorReplayThrottle.hpp"
#include "engine/ui/brushes/BrushSharing.hpp"
#include "engine/ui/brushes/DualBrushSelectorView.hpp"
#include "engine/ui/inspector/InspectorViewController.hpp"
#include "engine/ui/inspector/TabbedInspectorView.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/image/SharedImage.hpp"
#include "platform/text/PlatformFont.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/TextView.hpp"
#include "platform/ui/core/Image.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/window/Window.hpp"

#include <algorithm>
#include <string>
#include <utility>

namespace pemlark {
namespace {

using BrushTab = Preferences::BrushEditorTab;

struct BrushTabEntry {
    BrushTab tab;
    const char* key;
    const Icon* icon;
};

const std::vector<BrushTabEntry>& brushTabTable() {
    static const std::vector<BrushTabEntry> table{
        {BrushTab::stroke, "brush.editor.tab.stroke", &Icon::brush_editor_tab_stroke},
        {BrushTab::shape, "brush.editor.tab.shape", &Icon::brush_editor_tab_shape},
        {BrushTab::grain, "brush.editor.tab.grain", &Icon::brush_editor_tab_grain},
        {BrushTab::scatter, "brush.editor.tab.scatter", &Icon::brush_editor_tab_scatter},
        {BrushTab::size, "brush.editor.tab.size", &Icon::brush_editor_tab_size},
        {BrushTab::opacity, "brush.editor.tab.opacity", &Icon::brush_editor_tab_opacity},
        {BrushTab::rotation, "brush.editor.tab.rotation", &Icon::brush_editor_tab_rotation},
        {BrushTab::dualBrush, "brush.editor.tab.dual_brush", &Icon::brush_editor_tab_dual_brush},
        {BrushTab::wetMix, "brush.editor.tab.wet_mix", &Icon::brush_editor_tab_wet_mix},
        {BrushTab::colorDynamics, "brush.editor.tab.color_dynamics", &Icon::brush_editor_tab_color_dynamics},
        {BrushTab::general, "brush.editor.tab.general", &Icon::brush_editor_tab_general},
    };
    return table;
}

TabbedViewController::Tab brushTabEntry(BrushTab tab) {
    const BrushTabEntry& e = brushTabTable()[size_t(tab)];
    return TabbedViewController::Tab(brushEditorTabId(tab), localized(e.key), e.icon->image());
}

PropertyInspectorView::Options brushInspectorOptions() {
    PropertyInspectorView::Options options;
    options.showToolbar = true;
    options.topContentInset = BrushEditorViewController::DEFAULT_INSPECTOR_TOP_CONTENT_INSET;
    options.sectionBackgroundInset = 7;
    options.dropdownLeftInset = 0;
    options.alwaysBounce = true;
    options.disabledAlpha = 0.3;
    options.sectionTitleFont = theme::sized(theme::fontPrimarySemibold(), 16);
    return options;
}

}  // namespace

const std::vector<BrushTab>& BrushEditorViewController::pixelBrushTabs() {
    static const std::vector<BrushTab> tabs{BrushTab::stroke,   BrushTab::shape,     BrushTab::grain,
                                            BrushTab::scatter,  BrushTab::size,      BrushTab::opacity,
                                            BrushTab::rotation, BrushTab::dualBrush, BrushTab::wetMix,
                                            BrushTab::colorDynamics, BrushTab::general};
    return tabs;
}
const std::vector<BrushTab>& BrushEditorViewController::secondaryBrushTabs() {
    static const std::vector<BrushTab> tabs{BrushTab::stroke,  BrushTab::shape,    BrushTab::grain,
                                            BrushTab::scatter, BrushTab::size,     BrushTab::opacity,
                                            BrushTab::rotation, BrushTab::dualBrush, BrushTab::general};
    return tabs;
}
const std::vector<BrushTab>& BrushEditorViewController::vectorShapeBrushTabs() {
    static const std::vector<BrushTab> tabs{BrushTab::stroke, BrushTab::shape,   BrushTab::grain,    BrushTab::scatter,
                                            BrushTab::size,   BrushTab::opacity, BrushTab::rotation, BrushTab::general};
    return tabs;
}
const std::vector<BrushTab>& BrushEditorViewController::vectorStrokeBrushTabs() {
    static const std::vector<BrushTab> tabs{BrushTab::stroke, BrushTab::scatter, BrushTab::size, BrushTab::opacity,
                                            BrushTab::general};
    return tabs;
}

std::shared_ptr<BrushEditorViewController> BrushEditorViewController::make(std::shared_ptr<ScreensEngine> engine,
                                                                           BrushSettingsHandle brush,
                                                                           TexturePixelFormat pixelFormat,
                                                                           std::optional<graphics::Rect> initialViewFrame) {
    auto screen = std::make_shared<BrushEditorViewController>();
    screen->initialViewFrame = initialViewFrame;
    screen->inject(std::move(engine), std::move(brush), pixelFormat);
    screen->modalPresentationStyle = ui::ModalPresentationStyle::fullScreen;
    return screen;
}

BrushEditorViewController::BrushEditorViewController()
    : mDualBrushSelectorView(DualBrushSelectorView::make(
          {{0, 0}, {DUAL_SELECTOR_INITIAL_SIDE, DUAL_SELECTOR_INITIAL_SIDE}})) {}

BrushEditorViewController::~BrushEditorViewController() {
    mPad.reset();
    if (mSettings && mEngine && mEngine->resourceManager()) mEngine->resourceManager()->release(*mSettings);
}

std::shared_ptr<BrushEditorViewController> BrushEditorViewController::self() {
    return std::static_pointer_cast<BrushEditorViewController>(shared_from_this());
}

void BrushEditorViewController::inject(std::shared_ptr<ScreensEngine> engine, BrushSettingsHandle brush,
                                       TexturePixelFormat pixelFormat) {
    mEngine = std::move(engine);
    mSettingsHandle = std::move(brush);
    mPixelFormat = pixelFormat;
}

std::shared_ptr<ui::View> BrushEditorViewController::loadView() {
    graphics::Rect frame{{0, 0}, {1024, 768}};
    if (initialViewFrame) frame = *initialViewFrame;
    else if (const auto window = ui::Window::keyWindow()) frame = window->bounds();
    return std::make_shared<KeyboardOffsetView>(frame);
}

void BrushEditorViewController::captureBrush() {
    if (!mEngine || !mEngine->resourceManager() || !mSettingsHandle) return;
    mSettings = mEngine->resourceManager()->tryGetAndCapture(std::make_shared<BrushSettingsHandle>(*mSettingsHandle), false);
    if (!mSettings) return;
    mOldBrushSettings = mSettings->settingsValue();
    mOldDualBrushSettings = mSettings->dualBrushSettingsValue();
    mSelectedDualBrush = SelectedDualBrush::primary;
}

void BrushEditorViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    updateWindowedSafeAreaInset(*this, 1);
    const std::shared_ptr<ui::View>& root = view();
    root->setAccessibilityIdentifier("brush_editor");
    root->setBackgroundColor(theme::colors().background_2);
    captureBrush();

    auto backdrop = std::make_shared<ui::View>();
    backdrop->setBackgroundColor(theme::colors().background_2);
    backdrop->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(backdrop);

    makeTabbedViewController();
    rebuildTabs();
    makeToolbar();
    makePad();
    addConstraints(backdrop);

    const std::weak_ptr<BrushEditorViewController> weak = self();
    mDualBrushSelectorView->setAccessibilityIdentifier("brush_editor/dual_brush_selector");
    mDualBrushSelectorView->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([weak](TapGestureRecognizer& rec) {
        const auto self = weak.lock();
        if (self) self->onDualBrushSelectorTap(rec.location(self->mDualBrushSelectorView.get()));
    }));
    if (ExternalSettings::Recovery::debugPencilCalibration()) makePencilDebugOverlay();
    onClear();
    updateLayoutMode();
}

void BrushEditorViewController::makeTabbedViewController() {
    mTabbedViewController = std::make_shared<TabbedViewController>();
    TabbedViewController::Options& options = mTabbedViewController->options;
    options.tabWidth = CATEGORY_WIDTH;
    options.compactModeTabWidthPercent = COMPACT_TAB_WIDTH_PERCENT;
    options.tabHeight = TAB_HEIGHT;
    options.font = theme::sized(theme::fontPrimary(), 17);
    options.tabBackgroundColor = theme::colors().background_2;
    options.tabOpacityWhenNotSelected = 0.5;
    options.title = localized("brush.editor");
    options.titleLabelLinesInCompactMode = 2;
    options.allowMultilineTabLabels = true;
    options.changeTabAfterTappingSupplementaryView = false;
    options.highlightBeneathSupplementaryView = false;
    mTabbedViewController->delegate = std::static_pointer_cast<TabbedViewControllerDelegate>(self());
    addChild(mTabbedViewController);
    const std::shared_ptr<ui::View>& tabs = mTabbedViewController->view();
    tabs->setAccessibilityIdentifier("brush_editor/tabs");
    tabs->setFrame({{0, 0}, {CATEGORY_WIDTH + OPTIONS_WIDTH, view()->bounds().size.height}});
    tabs->setTranslatesAutoresizingMaskIntoConstraints(false);
    view()->addSubview(tabs);
    mTabbedViewController->didMoveToParent(this);
}

void BrushEditorViewController::makeToolbar() {
    const std::weak_ptr<BrushEditorViewController> weak = self();
    const auto button = [&](const char* key, const char* id, ui::Color color, std::function<void(BrushEditorViewController&)> act) {
        ToolbarItem::TitleOptions o;
        o.action = [weak, act = std::move(act)](Button&) {
            if (const auto self = weak.lock()) act(*self);
        };
        o.highlighted = [color] {
            return ToolbarItem::HighlightStyleConditionResult::styled(ToolbarItem::HighlightStyle{
                color, TOOLBAR_BUTTON_CORNER_RADIUS, ui::EdgeInsets{TOOLBAR_BUTTON_PLATE_INSET, 0, TOOLBAR_BUTTON_PLATE_INSET, 0}});
        };
        o.enabledIf = &ToolbarItem::True;
        o.hiddenIf = &ToolbarItem::False;
        o.dynamicButtonWidth = [weak]() -> std::optional<double> {
            const auto self = weak.lock();
            if (!self) return std::nullopt;
            const double width = self->view()->bounds().size.width;
            if (width < MOBILE_MODE_WIDTH_THRESHOLD) return (width - 4 * TOOLBAR_SPACE) / 3;
            return TOOLBAR_BUTTON_WIDTH;
        };
        auto item = ToolbarItem::title(localized(key), std::move(o));
        item->accessibilityId = id;
        return item;
    };
    const auto space = [] { return ToolbarItem::space(float(TOOLBAR_SPACE)); };
    mToolbar = Toolbar::make(Toolbar::Direction::horizontal);
    mToolbar->layoutMargins = {};
    mToolbar->setGroups({ToolbarItemGroup::make(nullptr, {
        space(), button("brush.editor.done", "brush_editor/done", theme::colors().accent_2, [](auto& s) { s.onDone(); }),
        space(), button("brush.editor.cancel", "brush_editor/cancel", theme::colors().brushEditorDefaultButtonColor,
                        [](auto& s) { s.onCancel(); }),
        space(), button("brush.editor.clear", "brush_editor/clear", theme::colors().brushEditorDefaultButtonColor,
                        [](auto& s) { s.onClear(); }),
        space()})});
    const std::shared_ptr<ui::View>& bar = mToolbar->view();
    bar->setBackgroundColor(theme::colors().background_2);
    bar->setAccessibilityIdentifier("brush_editor/toolbar");
    bar->setTranslatesAutoresizingMaskIntoConstraints(false);
    view()->addSubview(bar);
}

void BrushEditorViewController::makePad() {
    const graphics::Rect frame{{CATEGORY_WIDTH + OPTIONS_WIDTH, 0},
                               {std::max(view()->bounds().size.width, 1.0), view()->bounds().size.height}};
    if (mSettings && mEngine) {
        mPad = BrushEditorPad::make(mEngine, mSettings, mPixelFormat, frame, currentTheme() == Theme::dark);
        mPadView = mPad->view();
    } else {
        // Nothing captured: an empty pad.
        mPadView = std::make_shared<ui::View>(frame);
        mPadView->setAccessibilityIdentifier("brush_editor/pad");
    }
    mPadView->setTranslatesAutoresizingMaskIntoConstraints(false);
    view()->addSubview(mPadView);
    if (!mPad) return;
    const std::shared_ptr<EditorScreen>& host = mPad->editor()->viewController();
    addChild(host);
    mPadView->addSubview(host->view());
    ui::fill(mPadView, host->view());
    host->didMoveToParent(this);
}

void BrushEditorViewController::addConstraints(const std::shared_ptr<ui::View>& backdrop) {
    const std::shared_ptr<ui::View>& root = view();
    const std::shared_ptr<ui::LayoutGuide>& safe = root->safeAreaLayoutGuide();
    const std::shared_ptr<ui::View>& tabs = mTabbedViewController->view();
    const std::shared_ptr<ui::View>& bar = mToolbar->view();
    const auto named = [](std::shared_ptr<ui::LayoutConstraint> c, const char* name) {
        c->identifier = std::string("brush_editor.") + name;
        return c;
    };
    ui::LayoutConstraint::activate({named(backdrop->topAnchor().constraint(root->topAnchor()), "backdrop.top"),
                                    named(backdrop->leftAnchor().constraint(root->leftAnchor()), "backdrop.left"),
                                    named(backdrop->rightAnchor().constraint(root->rightAnchor()), "backdrop.right"),
                                    named(backdrop->bottomAnchor().constraint(safe->topAnchor()), "backdrop.bottom"),
                                    named(tabs->leftAnchor().constraint(root->leftAnchor()), "tabs.left"),
                                    named(tabs->bottomAnchor().constraint(root->bottomAnchor()), "tabs.bottom"),
                                    named(bar->topAnchor().constraint(safe->topAnchor()), "toolbar.top"),
                                    named(bar->rightAnchor().constraint(tabs->rightAnchor()), "toolbar.right"),
                                    named(bar->heightAnchor().constraintEqualToConstant(TOOLBAR_HEIGHT), "toolbar.height"),
                                    named(mPadView->rightAnchor().constraint(root->rightAnchor()), "pad.right")});
    const auto width = named(tabs->widthAnchor().constraintEqualToConstant(CATEGORY_WIDTH + OPTIONS_WIDTH), "tabs.width");
    const auto left = named(bar->leftAnchor().constraint(root->leftAnchor(), CATEGORY_WIDTH), "toolbar.left");
    mTabbedViewControllerWidthConstraint = width;
    mToolbarLeftConstraint = left;
    mMobileConstraints.add(named(tabs->topAnchor().constraint(safe->topAnchor()), "tabs.top"),
                           named(tabs->topAnchor().constraint(safe->centerYAnchor()), "tabs.top.mobile"));
    mMobileConstraints.add(width, named(tabs->widthAnchor().constraint(root->widthAnchor()), "tabs.width.mobile"));
    mMobileConstraints.add(left, named(bar->leftAnchor().constraint(root->leftAnchor()), "toolbar.left.mobile"));
    mMobileConstraints.add(named(mPadView->leftAnchor().constraint(tabs->rightAnchor()), "pad.left"),
                           named(mPadView->leftAnchor().constraint(root->leftAnchor()), "pad.left.mobile"));
    mMobileConstraints.add(named(mPadView->topAnchor().constraint(safe->topAnchor()), "pad.top"),
                           named(mPadView->topAnchor().constraint(bar->bottomAnchor()), "pad.top.mobile"));
    mMobileConstraints.add(named(mPadView->bottomAnchor().constraint(root->bottomAnchor()), "pad.bottom"),
                           named(mPadView->bottomAnchor().constraint(tabs->topAnchor()), "pad.bottom.mobile"));
}

void BrushEditorViewController::makePencilDebugOverlay() {
    mDebugInfoTextField = ui::TextView::make({});
    mDebugInfoTextField->setAccessibilityIdentifier("brush_editor/pencil_debug");
    mDebugInfoTextField->setUserInteractionEnabled(false);
    mDebugInfoTextField->setEditable(false);
    mDebugInfoTextField->setSelectable(false);
    mDebugInfoTextField->setFont(text::PlatformFont::monospacedSystemFont(PENCIL_DEBUG_FONT_SIZE));
    mDebugInfoTextField->setTextColor(theme::colors().foreground);
    mDebugInfoTextField->setBackgroundColor(ui::Color::clear());
    mDebugInfoTextField->setTranslatesAutoresizingMaskIntoConstraints(false);
    mPadView->addSubview(mDebugInfoTextField);
    ui::LayoutConstraint::activate(
        {mDebugInfoTextField->topAnchor().constraint(mPadView->topAnchor(), PENCIL_DEBUG_TOP_OFFSET),
         mDebugInfoTextField->leftAnchor().constraint(mPadView->leftAnchor()),
         mDebugInfoTextField->rightAnchor().constraint(mPadView->rightAnchor()),
         mDebugInfoTextField->heightAnchor().constraint(mPadView->heightAnchor())});
    const std::weak_ptr<BrushEditorViewController> weak = self();
    mPadView->addGestureRecognizer(std::make_shared<PencilDebugTouchObserver>(
        [weak](const ui::TouchSet& touches) {
            if (const auto self = weak.lock()) self->touchesBegan(touches);
        },
        [weak](const ui::TouchSet& touches) {
            if (const auto self = weak.lock()) self->touchesMoved(touches);
        }));
}

void BrushEditorViewController::touchesBegan(const ui::TouchSet& touches) {
    mPencilDebugInfo = PencilDebugInfo{};
    updatePencilDebugInfo(touches.empty() ? nullptr : touches.front().get());
}

void BrushEditorViewController::touchesMoved(const ui::TouchSet& touches) {
    updatePencilDebugInfo(touches.empty() ? nullptr : touches.front().get());
}

void BrushEditorViewController::updatePencilDebugInfo(const ui::Touch* touch) {
    if (!mDebugInfoTextField || !touch) return;
    const PencilDebugReading reading = pencilDebugReading(*touch);
    widenPencilDebugInfo(mPencilDebugInfo, reading);
    mDebugInfoTextField->setText(pencilDebugText(reading, mPencilDebugInfo));
}

const std::vector<BrushTab>& BrushEditorViewController::visibleTabList() const {
    const BrushMode mode = mSettings ? mSettings->settingsValue().brushMode : BrushMode::pixel;
    if (mode == BrushMode::vectorShape) return vectorShapeBrushTabs();
    if (mode == BrushMode::vectorStroke) return vectorStrokeBrushTabs();
    if (mSelectedDualBrush == SelectedDualBrush::secondary && mSettings && mSettings->hasDualBrushSettings())
        return secondaryBrushTabs();
    return pixelBrushTabs();
}

void BrushEditorViewController::rebuildTabs() {
    if (!mSettings || !mTabbedViewController) return;
    auto inspector = TabbedInspectorView::create(*mTabbedViewController, brushInspectorOptions());
    inspector->setFrame({{mTabbedViewController->tabWidth(), 0}, {OPTIONS_WIDTH, view()->bounds().size.height}});
    inspector->setBackgroundColor(mTabbedViewController->options.tabBackgroundColor);
    inspector->setAccessibilityIdentifier("brush_editor/inspector");
    if (const auto properties = inspector->inspectorView())
        properties->delegate = std::static_pointer_cast<PropertyInspectorDelegate>(self());
    mTabbedInspector = inspector;
    const std::shared_ptr<BrushEditorRowHost> host = self();
    for (const BrushTabEntry& e : brushTabTable())
        inspector->tabs.insert_or_assign(brushEditorTabId(e.tab), brushEditorTabGroups(e.tab, host));

    std::vector<TabbedViewController::Tab> list;
    for (const BrushTab tab : visibleTabList()) {
        TabbedViewController::Tab entry = brushTabEntry(tab);
        if (tab == BrushTab::dualBrush && mSettings->hasDualBrushSettings()) {
            const TabbedViewController::Options& o = mTabbedViewController->options;
            entry.customHeight = o.tabHeight + o.tabWidth * 0.5 + DUAL_TAB_EXTRA_HEIGHT;
            entry.supplementaryView = mDualBrushSelectorView;
        }
        list.push_back(std::move(entry));
    }
    const std::vector<GUID> ids = [&] {
        std::vector<GUID> out;
        for (const auto& t : list) out.push_back(t.id);
        return out;
    }();
    mTabbedViewController->setTabs(std::move(list));
    for (const GUID& id : ids) mTabbedViewController->set(inspector, id);

    if (const std::shared_ptr<Preferences> preferences = tabPreferences()) {
        const auto& tabs = visibleTabList();
        if (std::find(tabs.begin(), tabs.end(), preferences->brushEditorTab()) == tabs.end())
            preferences->setBrushEditorTab(BrushTab::stroke);
        mTabbedViewController->selectTab(brushEditorTabId(preferences->brushEditorTab()));
    }
    if (mToolbar) mToolbar->view()->setHidden(false);
}

void BrushEditorViewController::refresh() {
    if (mTabbedViewController && mTabbedViewController->isViewLoaded()) mTabbedViewController->refresh();
    if (mPad) mPad->canvas()->setNeedsRender(std::nullopt, true, true);
    if (!mSettings || !mSettings->hasDualBrushSettings()) return;
    refreshDualBrushSelector();
}

void BrushEditorViewController::refreshDualBrushSelector() {
    const GUID primary = mSettings->settingsValue().shapeTexture;
    const std::optional<BrushSettings> dual = mSettings->dualBrushSettingsValue();
    if (!dual) return;
    DualBrushSelectorView& selector = *mDualBrushSelectorView;
    selector.primaryTextureId = primary;
    selector.secondaryTextureId = dual->shapeTexture;
    if (const auto manager = mEngine ? mEngine->thumbnailManager() : nullptr) {
        const std::weak_ptr<BrushEditorViewController> weak = self();
        for (const GUID& texture : {primary, dual->shapeTexture})
            manager->brushTextureThumbnails.requestThumbnail(
                BrushTextureThumbnail::handle(texture),
                [weak](const ThumbnailManager::BrushTextureThumbnails::Update& u) {
                    const auto self = weak.lock();
                    if (!self || !u.thumbnail) return;
                    const ThumbnailImage& image = u.thumbnail->image();
                    self->mDualBrushSelectorView->showThumbnail(
                        u.thumbHandle.brushTextureId,
                        image ? ui::Image::make(image->pixels(), image->scale()) : nullptr);
                },
                *manager);
    }
    const bool primarySelected = mSelectedDualBrush == SelectedDualBrush::primary;
    selector.primarySelectionHighlight()->setBackgroundColor(primarySelected ? theme::colors().accent_2 : ui::Color::clear());
    selector.secondarySelectionHighlight()->setBackgroundColor(primarySelected ? ui::Color::clear() : theme::colors().accent_2);
    updateDualBrushSelectorCorners();
}

void BrushEditorViewController::updateDualBrushSelectorCorners() {
    const auto& selected = mTabbedViewController ? mTabbedViewController->selectedTabId() : std::nullopt;
    mDualBrushSelectorView->layer().setCornerRadius(
        selected && *selected == dualBrushTabId() ? 0 : DualBrushSelectorView::CORNER_RADIUS);
}

void BrushEditorViewController::onDualBrushSelectorTap(graphics::Point location) {
    mSelectedDualBrush =
        mDualBrushSelectorView->tapSelectsSecondary(location) ? SelectedDualBrush::secondary : SelectedDualBrush::primary;
    rebuildTabs();
    refresh();
}

void BrushEditorViewController::updateLayoutMode() {
    const double width = view()->bounds().size.width;
    const bool mobile = width < MOBILE_MODE_WIDTH_THRESHOLD;
    mMobileConstraints.setSizeClass(mobile ? MobileConstraintsManager::SizeClass::mobile
                                           : MobileConstraintsManager::SizeClass::default_);
    mTabbedViewController->setCompactMode(width < COMPACT_MODE_WIDTH_THRESHOLD);
    ui::Layer& layer = mTabbedViewController->view()->layer();
    layer.setCornerRadius(mobile ? MOBILE_TOP_CORNER_RADIUS : 0);
    layer.setMaskedCorners(mobile ? uint8_t(ui::CORNER_MIN_X_MIN_Y | ui::CORNER_MAX_X_MIN_Y) : uint8_t(ui::CORNERS_ALL));
    if (const auto inspector = tabbedInspector())
        if (const auto properties = inspector->inspectorView(); properties && properties->inspector()) {
            InspectorViewController::Options options = properties->inspector()->options();
            options.topContentInset = mobile ? MOBILE_INSPECTOR_TOP_CONTENT_INSET : DEFAULT_INSPECTOR_TOP_CONTENT_INSET;
            properties->inspector()->setOptions(options);
        }
    refresh();
}

void BrushEditorViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    const std::weak_ptr<BrushEditorViewController> weak = self();
    dispatch::Queue::main().async([weak] {
        if (const auto self = weak.lock()) self->updateAfterLayout();
    });
    if (mToolbar) mToolbar->refresh();
}

void BrushEditorViewController::updateAfterLayout() {
    const graphics::Size size = view()->bounds().size;
    if (size != mPreviousViewSize) {
        updateWindowedSafeAreaInset(*this, 1);
        updateLayoutMode();
    }
    if (mPad) mPad->fitSketchTexture();
    mPreviousViewSize = size;
}

BrushSettings BrushEditorViewController::currentSettings() const {
    if (mSelectedDualBrush == SelectedDualBrush::secondary)
        if (std::optional<BrushSettings> dual = mSettings->dualBrushSettingsValue()) return std::move(*dual);
    return mSettings->settingsValue();
}

std::shared_ptr<BrushEditorReplayThrottle> BrushEditorViewController::replayThrottle() {
    if (!mThrottle) {
        const std::weak_ptr<BrushEditorViewController> weak = self();
        mThrottle = BrushEditorReplayThrottle::make([weak](std::function<void()> completion) {
            const auto self = weak.lock();
            if (!self) return completion();
            self->onSettingsChanged(std::move(completion));
        });
    }
    return mThrottle;
}

void BrushEditorViewController::brushDidChange() {
    if (mSettings) mSettings->setLastModifiedDate(Date::now());
    replayThrottle()->call();
}

void BrushEditorViewController::onSettingsChanged(std::function<void()> completion) {
    if (!mPad) return completion();
    mPad->replay(std::move(completion));
}

void BrushEditorViewController::close() {
    if (dismissThroughPresenter) dismissThroughPresenter(true);
    else dismiss(true);
}

void BrushEditorViewController::onDone() { close(); }

void BrushEditorViewController::onCancel() {
    if (mSettings && mOldBrushSettings) {
        mSettings->settings()->set(*mOldBrushSettings);
        mSettings->dualBrushSettings()->set(mOldDualBrushSettings);
        mSettings->setLastModifiedDate(Date::now());
    }
    close();
}

void BrushEditorViewController::onClear() {
    if (mPad) mPad->clearSketch();
}

void BrushEditorViewController::cancelPadStroke() {
    if (BrushToolForBrushEditor* tool = mPad ? mPad->brushTool() : nullptr) tool->cancelCurrentStroke();
}

void BrushEditorViewController::padToolStateChanged() {
    if (mPad) mPad->editor()->setNeedsRefresh(RefreshFlags::changeToolState);
}

void BrushEditorViewController::reverseSketchPathLayers() {
    if (mPad) mPad->reverseSketchPathLayers();
}

void BrushEditorViewController::shareEditedBrush() {
    if (!mSettingsHandle || !mEngine) return;
    brushes::shareBrush(mEngine, mSettingsHandle->id(), self());
}

std::shared_ptr<Preferences> BrushEditorViewController::tabPreferences() const {
    return mEngine ? mEngine->preferences() : nullptr;
}

void BrushEditorViewController::popSubInspector() {
    const auto inspector = tabbedInspector();
    const auto properties = inspector ? inspector->inspectorView() : nullptr;
    if (properties && properties->navigationController()) properties->navigationController()->popViewController(true);
}

void BrushEditorViewController::tabbedViewControllerDidChangeSelectedTab(TabbedViewController&, const GUID& tab) {
    brushEditorDidChangeSelectedTab(*this, tab);
}

void BrushEditorViewController::tabbedViewControllerDidChangeTabWidth(TabbedViewController&, double width) {
    brushEditorDidChangeTabWidth(*this, width);
}

std::shared_ptr<Editor> BrushEditorViewController::getEditor() { return mPad ? mPad->editor() : nullptr; }

void BrushEditorViewController::inspectorWillHideNavigationBar() {
    if (mToolbar) mToolbar->view()->setHidden(false);
}

void BrushEditorViewController::inspectorWillShowNavigationBar() {
    if (mToolbar) mToolbar->view()->setHidden(true);
}

}  // namespace pemlark
