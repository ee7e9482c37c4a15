/*
 * Lays out a side panel with two sliding containers, layers and properties, and shares the panel's
 * height between them. Construction runs in steps: add installs and builds the views,
 * setEditorViewController connects the host and the drag history, and setUp puts the inspector
 * into the properties container. Afterwards toggle and collapse change a container's state, the
 * panel follows by sliding in or out, and applyContainerHeights recomputes both heights from the
 * resulting states. The parts are held through weak pointers and owned by the view tree, so the
 * methods check them before use.
 */
#include "engine/ui/panels/LayersPanelView.hpp"

#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/UniversalGestureRecognizerDelegate.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Metrics.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/FlattenedHierarchy.hpp"
#include "engine/editor/commands/Paste.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/ui/inspector/PropertyInspectorView.hpp"
#include "engine/ui/layers/LayersView.hpp"
#include "engine/ui/panels/LayerPanelsHost.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <algorithm>

namespace pemlark {

// Gives a plain pointer that owns nothing, valid only as long as the screen lives. It is null when
// the editor has no view controller or when that controller does not implement the interface.
LayerPanelsHost* layerPanelsHost(Editor& editor) {
    return dynamic_cast<LayerPanelsHost*>(editor.viewController().get());
}

namespace {

SlidingPanelView::Options containerOptions(SlidingDirection direction) {
    SlidingPanelView::Options o;
    // A starting size only: applyContainerHeights later resizes both containers.
    o.fixedDimension = 200;
    o.slideOutDirection = direction;
    o.slidingDuration = 0.3;
    o.animationType = SlidingAnimationType::spring(0.8);
    return o;
}

}  // namespace

// Pure arithmetic on its arguments, so it can be checked without any views. The row count matters
// only when both containers are open, and the current heights only when both are closed.
LayersPanelView::ContainerHeights LayersPanelView::containerHeights(double H, int64_t rows, bool layersOpen,
                                                                    bool propertiesOpen, double currentLayers,
                                                                    double currentProperties) {
    if (layersOpen && propertiesOpen) {
        // One extra row height is added to the listed rows. With H = 800, 3 rows give 50 * 3 + 50
        // = 200 for the layers and 600 for the properties; 10 rows would need 550 and are cut to
        // 400, leaving 400. The minimum height is not applied in this case.
        const double layers = std::min(H * 0.5, ROW_HEIGHT_ESTIMATE * double(rows) + ROW_HEIGHT_ESTIMATE);
        return {layers, H - layers};
    }
    // The open container takes the full height and the closed one still gets 100, so the two
    // heights add up to more than H.
    if (layersOpen) return {H, MINIMUM_CONTAINER_HEIGHT};
    if (propertiesOpen) return {MINIMUM_CONTAINER_HEIGHT, H};
    // With both closed each keeps its height but is raised to the minimum: 40 becomes 100, 260
    // stays 260.
    return {std::max(currentLayers, MINIMUM_CONTAINER_HEIGHT), std::max(currentProperties, MINIMUM_CONTAINER_HEIGHT)};
}

// Building is a separate step because build calls shared_from_this, which does not work inside a
// constructor.
std::shared_ptr<LayersPanelView> LayersPanelView::add(const std::shared_ptr<ui::View>& parent, const Options& options) {
    auto panel = SlidingPanelView::add<LayersPanelView>(parent, options);
    panel->build();
    return panel;
}

LayersPanelView::LayersPanelView() = default;

LayersPanelView::~LayersPanelView() = default;

void LayersPanelView::build() {
    const auto self = std::static_pointer_cast<LayersPanelView>(shared_from_this());
    setBackgroundColor(theme::colors().background_1);
    setAccessibilityLabel("Panel");
    setAccessibilityIdentifier("editor.layersPanel");

    // The strip starts at the panel's right edge, x = 300, and so lies outside its bounds;
    // clipping the panel to its bounds would hide it. The flexible height lets it follow later
    // changes of the panel's height.
    auto gap = std::make_shared<ui::View>(graphics::Rect{{WIDTH, 0}, {GAP_FILL_WIDTH, bounds().size.height}});
    gap->setAutoresizingMask(ui::AUTORESIZING_FLEXIBLE_HEIGHT);
    gap->setBackgroundColor(theme::colors().background_1);
    addSubview(gap);
    mGapFill = gap;

    // The closures below are stored in views that this panel holds itself. A strong pointer in
    // them would form a cycle and keep the panel alive for good.
    std::weak_ptr<LayersPanelView> weakSelf = self;
    auto layers = SlidingPanelView::add(self, containerOptions(SlidingDirection::down));
    layers->setAccessibilityLabel("Layers");
    layers->setAccessibilityIdentifier("editor.layersPanel.layers");
    layers->onSlidingStateWillChange = [weakSelf] {
        // The callback is looked up when the state changes, not here, so the screen may assign or
        // replace onPanelStateWillChange after the panel is built.
        if (const auto s = weakSelf.lock(); s && s->onPanelStateWillChange) s->onPanelStateWillChange(Panel::layers);
    };
    mLayersContainer = layers;
    auto properties = SlidingPanelView::add(self, containerOptions(SlidingDirection::up));
    properties->setAccessibilityLabel("Properties");
    properties->setAccessibilityIdentifier("editor.layersPanel.properties");
    properties->onSlidingStateWillChange = [weakSelf] {
        if (const auto s = weakSelf.lock(); s && s->onPanelStateWillChange) s->onPanelStateWillChange(Panel::properties);
    };
    mPropertiesContainer = properties;

    LayersView::Options listOptions;
    listOptions.title = localized("drawing_layers");
    listOptions.toolbarHeight = theme::TOOLBAR_HEIGHT;
    listOptions.toolbarRightInset = 8;
    listOptions.needsRenderedLayerThumbnail = true;
    auto list = LayersView::create(listOptions);
    list->setAccessibilityIdentifier("editor.layers");
    layers->addSubview(list);
    ui::fill(layers, list);
    mLayersView = list;

    mBackgroundTap = std::make_shared<TapGestureRecognizer>([weakSelf](TapGestureRecognizer& rec) {
        const auto s = weakSelf.lock();
        const auto l = s ? s->layersView() : nullptr;
        if (s && l) s->showBackgroundActions(rec.location(l.get()));
    });
    // Lets the tap be recognized together with the list's other gestures instead of competing with
    // them.
    setUniversalDelegate(*mBackgroundTap, std::make_shared<UniversalGestureRecognizerDelegate>(
                                              UniversalGestureRecognizerDelegate::Options::simultaneous));
    list->addGestureRecognizer(mBackgroundTap);
}

// A null host is allowed and clears the list's drag history. The history is read once here, so
// call this again when the host's editor changes.
void LayersPanelView::setEditorViewController(const std::shared_ptr<LayerPanelsHost>& host) {
    mHost = host;
    const auto list = layersView();
    if (!list) return;
    const auto editor = host ? host->layerPanelsEditor() : nullptr;
    const auto history = editor ? editor->history() : nullptr;
    list->setDragAndDropHistory(history ? history->editHistory() : nullptr);
}

// Needs the containers from build. Each call adds another inspector to the properties container,
// so call it once.
void LayersPanelView::setUp(const std::shared_ptr<ui::ViewController>& parent) {
    const auto properties = propertiesContainer();
    if (!properties || !parent) return;
    PropertyInspectorView::Options o;
    auto inspector = PropertyInspectorView::create(o, parent);
    inspector->setAccessibilityIdentifier("editor.inspector");
    properties->addSubview(inspector);
    ui::fill(properties, inspector);
    mInspector = inspector;
}

void LayersPanelView::applyContainerHeights(bool animated) {
    const auto layers = layersContainer();
    const auto properties = propertiesContainer();
    if (!layers || !properties) return;
    const bool layersOpen = layers->slidingState() == SlidingState::expanded;
    const bool propertiesOpen = properties->slidingState() == SlidingState::expanded;
    int64_t rows = 0;
    if (layersOpen && propertiesOpen) {
        const auto host = editorViewController();
        // Without a host the row count is unknown, so the present heights are kept. A host without
        // a hierarchy counts as 0 rows, which gives the list 50 points at most.
        if (!host) return;
        if (const auto h = host->layerHierarchy()) rows = int64_t(h->nodes().size());
    }
    const ContainerHeights heights = containerHeights(bounds().size.height, rows, layersOpen, propertiesOpen,
                                                      layers->frame().size.height, properties->frame().size.height);
    layers->resize(heights.layers, std::nullopt, animated);
    properties->resize(heights.properties, std::nullopt, animated);
}

void LayersPanelView::collapsePanelIfEmpty() {
    const auto layers = layersContainer();
    const auto properties = propertiesContainer();
    if (!layers || !properties) return;
    if (layers->slidingState() == SlidingState::collapsed && properties->slidingState() == SlidingState::collapsed)
        dismiss();
}

void LayersPanelView::presentIfNeeded() {
    const auto layers = layersContainer();
    const auto properties = propertiesContainer();
    if (!layers || !properties) return;
    if (layers->slidingState() == SlidingState::expanded || properties->slidingState() == SlidingState::expanded)
        present(true);
}

void LayersPanelView::present(bool animated, Completion completion) {
    // The base call comes first and takes over the completion. The list is then reloaded without
    // animation, so its rows are current as the panel comes in.
    SlidingPanelView::present(animated, std::move(completion));
    if (const auto layers = layersContainer(); layers && layers->slidingState() == SlidingState::expanded)
        if (const auto list = layersView()) list->reloadData(false);
}

// The container changes first, since the two calls after it read its new state. At most one of
// them acts: the first needs both containers collapsed, the second at least one expanded.
void LayersPanelView::toggle(Panel panel) {
    const auto container = panel == Panel::layers ? layersContainer() : propertiesContainer();
    if (!container) return;
    container->toggle();
    collapsePanelIfEmpty();
    presentIfNeeded();
    if (const auto host = editorViewController())
        if (const auto editor = host->layerPanelsEditor()) editor->setNeedsRefresh(RefreshFlags::changeUILayout);
    refreshPanels();
}

void LayersPanelView::refreshPanels() {
    const auto layers = layersContainer();
    const auto properties = propertiesContainer();
    if (!layers || !properties) return;
    if (layers->slidingState() == SlidingState::expanded)
        if (const auto list = layersView()) list->reloadData(true);
    // The inspector is told of a refresh even while its container is closed, through a separate
    // call; the closed layer list is simply skipped, and toggle reloads it on opening by way of
    // this method.
    if (const auto inspector = this->inspector()) {
        if (properties->slidingState() == SlidingState::expanded) inspector->refresh();
        else inspector->refreshWhileHidden();
    }
    applyContainerHeights(true);
}

// Closes the container whatever its state, where toggle would open a closed one. It neither
// reloads the contents nor asks the editor for a refresh.
void LayersPanelView::collapse(Panel panel) {
    const auto container = panel == Panel::layers ? layersContainer() : propertiesContainer();
    if (!container) return;
    container->dismiss();
    collapsePanelIfEmpty();
    applyContainerHeights(true);
}

void LayersPanelView::setLeadingInset(double inset) {
    if (!leadingConstraint()) return;
    leadingConstraint()->setConstant(inset);
    // The layout must run before the heights are computed, because applyContainerHeights reads the
    // panel's bounds.
    if (const auto parent = superview()) parent->layoutIfNeeded();
    applyContainerHeights(true);
}

void LayersPanelView::setTrailingInset(double inset) {
    if (!trailingConstraint()) return;
    // The inset is negated because a trailing edge moves inwards with a negative constant: an
    // inset of 20 gives -20.
    trailingConstraint()->setConstant(-inset);
    if (const auto parent = superview()) parent->layoutIfNeeded();
    applyContainerHeights(false);
}

void LayersPanelView::positionTrailingGapFillView(bool leftHanded) {
    const auto gap = trailingGapFillView();
    if (!gap) return;
    graphics::Rect f = gap->frame();
    // Left-handed, the strip covers x from -50 to 0; otherwise it covers 300 to 350. Only x is
    // changed, so the height set by autoresizing stays.
    f.origin.x = leftHanded ? -GAP_FILL_WIDTH : WIDTH;
    gap->setFrame(f);
}

// The location is in the list's coordinates, as the menu is anchored to the list with an empty
// rectangle at that point. Nothing opens while a layer is selected or when there is nothing that
// can be pasted.
void LayersPanelView::showBackgroundActions(graphics::Point location) {
    const auto host = editorViewController();
    const auto editor = host ? host->layerPanelsEditor() : nullptr;
    const auto animationEditor = editor ? editor->animationEditor() : nullptr;
    const auto list = layersView();
    if (!animationEditor || !list) return;
    if (editor->selectedLayer() || !canPasteContentLayers(*animationEditor)) return;
    const auto presenter = std::dynamic_pointer_cast<ui::ViewController>(editor->viewController());
    if (!presenter) return;
    auto menu = std::make_shared<ActionsPopover>();
    menu->options.actionHeight = theme::MENU_ACTION_HEIGHT;
    menu->options.width = 230;
    menu->options.tintColor = theme::colors().foreground_80;
    menu->options.accessibilityId = "editor/layers/actions";
    // The menu can outlive the editor, so its action holds the editor weakly and does nothing once
    // it is gone.
    std::weak_ptr<AnimationEditor> weakEditor = animationEditor;
    menu->addGroupIfNotEmpty({{localized("editor.paste"), Icon::actions_paste.image(), [weakEditor] {
                                   if (const auto e = weakEditor.lock()) pasteContentLayers(*e);
                               }}});
    // The namespace is spelled out because the member function present would otherwise hide the
    // free one.
    mPastePopover = pemlark::present(*presenter, menu, list, graphics::Rect{location, {0, 0}},
                            {PopoverArrowDirection::right, PopoverArrowDirection::left}, true);
}

}  // namespace pemlark
