#include "engine/ui/timeline/TimelineViewController.hpp"

#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/UniversalGestureRecognizerDelegate.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/HierarchyResolvers.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/keyframes/KeyframeUIState.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/toolkit/panels/SlidingPanelView.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/timeline/FrameNumbersView.hpp"
#include "engine/ui/timeline/SelectedFrameIndicator.hpp"
#include "engine/ui/timeline/TimelineCells.hpp"
#include "engine/ui/timeline/TimelineCollectionLayout.hpp"
#include "platform/media/AudioSession.hpp"
#include "platform/ui/controls/ScrollView.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark {
namespace {

bool intersects(const graphics::Rect& a, const graphics::Rect& b) {
    return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}

}  // namespace

// The rows until the first refresh: an empty tree.
TimelineViewController::TimelineViewController()
    : layerHierarchy(std::make_shared<FlattenedHierarchy>(std::make_shared<DummyHierarchy>(),
                                                          std::make_shared<FlattenedHierarchyState>(),
                                                          FlattenedHierarchy::Order::bottomToTop, true)) {}

TimelineViewController::~TimelineViewController() {
    if (mRouteObserver) media::AudioSession::shared().removeObserver(*mRouteObserver);
}

std::shared_ptr<TimelineViewController> TimelineViewController::self() {
    return std::static_pointer_cast<TimelineViewController>(shared_from_this());
}

void TimelineViewController::inject(std::weak_ptr<AnimationEditor> e, std::weak_ptr<SlidingPanelView> p,
                                    std::weak_ptr<ScreensEngine> engine) {
    editor = std::move(e);
    panel = std::move(p);
    mEngine = std::move(engine);
}

void TimelineViewController::setNeedsRefresh(std::initializer_list<RefreshFlags> reasons) const {
    const auto e = editor.lock();
    if (!e) return;
    for (const RefreshFlags r : reasons) e->editor()->setNeedsRefresh(r);
}

bool TimelineViewController::keyframeMode() const {
    const auto e = editor.lock();
    return e && e->perClipEditState().timelineMode == TimelineMode::keyframes;
}

// --- Views ----------------------------------------------------------------------------------------

std::shared_ptr<ui::View> TimelineViewController::loadView() {
    auto view = std::make_shared<ui::View>(graphics::Rect{{0, 0}, {1024, 324}});
    view->setAccessibilityIdentifier("timeline");
    return view;
}

void TimelineViewController::viewDidLoad() {
    TimelineScreen::viewDidLoad();
    const std::shared_ptr<ui::View>& root = view();
    root->setBackgroundColor(theme::colors().background_2);
    const std::weak_ptr<TimelineViewController> weak = self();
    const auto e = editor.lock();
    const auto history = e ? e->history() : nullptr;

    buildPlaybackToolbar();
    const std::shared_ptr<ui::View>& top = playbackToolbar->view();
    top->setTranslatesAutoresizingMaskIntoConstraints(false);
    top->setAccessibilityIdentifier("timeline.playbackToolbar");
    root->addSubview(top);
    ui::LayoutConstraint::activate({top->leftAnchor().constraint(root->leftAnchor()),
                                    top->rightAnchor().constraint(root->rightAnchor()),
                                    top->topAnchor().constraint(root->topAnchor()),
                                    top->heightAnchor().constraintEqualToConstant(PLAYBACK_TOOLBAR_HEIGHT)});

    // The panel's height follows a drag on the playback toolbar; a tap offers the reset.
    const std::shared_ptr<ui::View> dragHost = playbackToolbar->scrollView() ? std::static_pointer_cast<ui::View>(playbackToolbar->scrollView()) : top;
    auto heightDrag = std::make_shared<LongPressGestureRecognizer>([weak](LongPressGestureRecognizer& r) {
        if (const auto t = weak.lock()) t->handleHeightDrag(r);
    });
    heightDrag->minimumPressDuration = 0.1;
    mHeightDragDelegate = std::make_shared<UniversalGestureRecognizerDelegate>(
        UniversalGestureRecognizerDelegate::Options::ignoreSubviews | UniversalGestureRecognizerDelegate::Options::simultaneous);
    heightDrag->setDelegate(mHeightDragDelegate);
    dragHost->addGestureRecognizer(heightDrag);
    auto resetTap = std::make_shared<TapGestureRecognizer>([weak](TapGestureRecognizer& r) {
        const auto t = weak.lock();
        if (t) t->showResetHeightPopover(r.location(t->view().get()));
    });
    resetTap->requireToFail(heightDrag);
    dragHost->addGestureRecognizer(resetTap);

    // The layer column.
    LayersView::Options columnOptions;
    columnOptions.rowHeight = LAYER_HEIGHT;
    columnOptions.propertyHeight = PROPERTY_HEIGHT;
    columnOptions.toolbarHeight = CONTENTS_TOOLBAR_HEIGHT;
    columnOptions.showAddButtonOnLeft = true;
    columnOptions.addToolbarToView = false;
    auto column = LayersView::create(columnOptions);
    column->setDragAndDropHistory(history ? history->editHistory() : nullptr);
    column->setAccessibilityLabel("animation layer list");
    column->setAccessibilityIdentifier("timeline.layerColumn");
    mLayerRowActions = std::make_shared<ClipLayerRowActions>(
        [weak]() -> std::shared_ptr<Editor> {
            const auto t = weak.lock();
            const auto e = t ? t->editor.lock() : nullptr;
            return e ? e->editor() : nullptr;
        },
        ClipLayerList::animationLayers,
        [weak](LayersView&, LayerCell& cell, const GUID& id) {
            if (const auto t = weak.lock()) t->showLayerActions(id, std::static_pointer_cast<LayerCell>(cell.shared_from_this()));
        });
    LayersView::Host columnHost;
    columnHost.rows = [weak] {
        const auto t = weak.lock();
        return t ? t->layerRows() : LayerRows{};
    };
    columnHost.actions = mLayerRowActions;
    columnHost.propertyActions = weak;
    columnHost.cells = weak;
    columnHost.newLayerActions = [weak] {
        const auto t = weak.lock();
        return t ? t->showAddActions() : nullptr;
    };
    columnHost.presenter = [weak]() -> std::shared_ptr<ui::ViewController> { return weak.lock(); };
    columnHost.engine = [weak]() -> std::shared_ptr<ScreensEngine> {
        const auto t = weak.lock();
        return t ? t->screensEngine() : nullptr;
    };
    columnHost.animationEditor = [weak]() -> std::shared_ptr<AnimationEditor> {
        const auto t = weak.lock();
        return t ? t->editor.lock() : nullptr;
    };
    column->setHost(std::move(columnHost));
    column->setBackgroundColor(theme::colors().layersViewBackground);
    column->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(column);
    layerMastersView = column;
    mColumnToolbarView = column->toolbar() ? column->toolbar()->view() : std::make_shared<ui::View>();
    mColumnToolbarView->setBackgroundColor(theme::colors().layersViewBackground);
    mColumnToolbarView->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(mColumnToolbarView);

    // The rows.
    auto rows = CollectionViewPro::make({}, std::make_unique<TimelineCollectionLayout>(weak),
                                        std::make_unique<CollectionFadeAnimation>());
    rows->setAccessibilityLabel("layer contents");
    rows->setAccessibilityIdentifier("timeline.rows");
    rows->options.animationDuration = 0.14;
    rows->options.dragItemAlphaForValidDrop = 0;
    rows->options.dragItemAlphaForForbiddenDrop = 1;
    rows->options.dragAutoScrollMargin.y = 20;
    rows->options.dragAutoScrollSpeedFactor = 2.5;
    rows->options.resetsScrollOffsetAfterContentSizeChange = true;
    rows->contentInset.left = DISCRETE_LEFT_INSET;
    rows->setBackgroundColor(theme::colors().background_0);
    rows->setBounceHorizontal(true);
    rows->scrollView()->showsHorizontalScrollIndicator = false;
    rows->dataSource = weak;
    rows->delegate = weak;
    rows->dragDelegate = weak;
    rows->dropDelegate = weak;
    rows->dragAndDropOptions().history = history ? history->editHistory() : nullptr;
    rows->registerCell<AnimationDrawingCell>("frameCell");
    rows->registerCell<AnimationBackgroundCell>("backgroundCell");
    rows->registerCell<GroupTimelineLayerCell>("groupCell");
    rows->registerCell<PatternedTimelineLayerCell>("patternCell");
    rows->registerCell<VideoLayerCell>("videoCell");
    rows->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(rows);
    layerContentsCollectionView = rows;

    // Pinch zoom; on the desktop over the whole panel (Ctrl and the wheel pinch too).
    mPinchRec = std::make_shared<PinchGestureRecognizer>([weak](PinchGestureRecognizer& r) {
        if (const auto t = weak.lock()) t->didPinchTimeline(r);
    });
    mSimultaneous = std::make_shared<UniversalGestureRecognizerDelegate>(UniversalGestureRecognizerDelegate::Options::simultaneous);
    mPinchRec->setDelegate(mSimultaneous);
    root->addGestureRecognizer(mPinchRec);

    auto multiselection = std::make_shared<LongPressGestureRecognizer>([weak](LongPressGestureRecognizer& r) {
        if (const auto t = weak.lock()) t->didDragForMultiSelection(r);
    });
    multiselection->minimumPressDuration = 0;
    multiselection->numberOfTapsRequired = 1;
    multiselection->maxDoubleTapDistance = 30;
    multiselection->setDelegate(mSimultaneous);
    rows->addGestureRecognizer(multiselection);
    multiselectionRec = multiselection;

    // The ruler.
    auto ruler = FrameNumbersView::setUp(history);
    ruler->timeline = weak;
    ruler->delegate = weak;
    ruler->setTranslatesAutoresizingMaskIntoConstraints(false);
    ruler->setAccessibilityIdentifier("timeline.frameNumbers");
    ruler->resetsScrollOffsetAfterContentSizeChange = true;
    root->addSubview(ruler);
    frameNumbersView = ruler;
    auto rulerHeight = ruler->heightAnchor().constraintEqualToConstant(NUMBERS_VIEW_HEIGHT);
    frameNumbersViewHeightConstraint = rulerHeight;

    ui::LayoutConstraint::activate({
        column->leftAnchor().constraint(root->leftAnchor()),
        column->bottomAnchor().constraint(root->bottomAnchor(), -CONTENTS_TOOLBAR_HEIGHT),
        column->widthAnchor().constraintEqualToConstant(LAYER_COLUMN_WIDTH),
        mColumnToolbarView->leftAnchor().constraint(root->leftAnchor()),
        mColumnToolbarView->rightAnchor().constraint(column->rightAnchor()),
        mColumnToolbarView->bottomAnchor().constraint(root->bottomAnchor()),
        mColumnToolbarView->heightAnchor().constraintEqualToConstant(CONTENTS_TOOLBAR_HEIGHT),
        rows->leftAnchor().constraint(column->rightAnchor()),
        rows->rightAnchor().constraint(root->rightAnchor()),
        rows->bottomAnchor().constraint(root->bottomAnchor(), -CONTENTS_TOOLBAR_HEIGHT),
        ruler->leftAnchor().constraint(column->rightAnchor()),
        ruler->rightAnchor().constraint(root->rightAnchor()),
        ruler->topAnchor().constraint(root->topAnchor(), PLAYBACK_TOOLBAR_HEIGHT),
        rulerHeight,
        column->topAnchor().constraint(ruler->bottomAnchor()),
        rows->topAnchor().constraint(ruler->bottomAnchor()),
    });

    auto indicator = SelectedFrameIndicator::make({{0, 0}, {82, 400}});
    rows->scrollView()->addSubview(indicator);
    selectedFrameIndicator = indicator;
    indicator->timeline = weak;

    buildContentsToolbar();
    const std::shared_ptr<ui::View>& bottom = layerContentsToolbar->view();
    layerContentsToolbar->layoutMargins.right = 24;
    bottom->setTranslatesAutoresizingMaskIntoConstraints(false);
    bottom->setAccessibilityIdentifier("timeline.contentsToolbar");
    root->addSubview(bottom);
    ui::LayoutConstraint::activate({bottom->leftAnchor().constraint(column->rightAnchor()),
                                    bottom->rightAnchor().constraint(root->rightAnchor()),
                                    bottom->bottomAnchor().constraint(root->bottomAnchor()),
                                    bottom->heightAnchor().constraintEqualToConstant(CONTENTS_TOOLBAR_HEIGHT)});

    // The column and the rows scroll together vertically, the rows and the ruler horizontally.
    const auto columnScroll = column->collectionView()->scrollView();
    const auto rowsScroll = rows->scrollView();
    columnScroll->addSyncTarget(rowsScroll, SynchronizedScrollView::ScrollDirection::vertical);
    rowsScroll->addSyncTarget(columnScroll, SynchronizedScrollView::ScrollDirection::vertical);
    rowsScroll->addSyncTarget(ruler->scrollView(), SynchronizedScrollView::ScrollDirection::horizontal);
    ruler->scrollView()->addSyncTarget(rowsScroll, SynchronizedScrollView::ScrollDirection::horizontal);
    rowsScroll->setDirectionalLockEnabled(true);

    // Playback stops when the output it played on goes away (headphones unplugged).
    mRouteObserver = media::AudioSession::shared().addRouteChangeObserver(
        [weak](const media::AudioSession::RouteChangeInfo& info) {
            const auto t = weak.lock();
            if (!t) return;
            t->handleAudioRouteChange(info.reason == media::AudioSession::ROUTE_CHANGE_REASON_OLD_DEVICE_UNAVAILABLE &&
                                      info.previousOutputWasHeadphones);
        });
}

void TimelineViewController::viewDidAppear(bool animated) {
    TimelineScreen::viewDidAppear(animated);
    if (!mHasAppeared) {
        mHasAppeared = true;
        const auto e = editor.lock();
        const auto screen = e ? e->editor()->viewController() : nullptr;
        const double height = screen && screen->isViewLoaded() ? screen->view()->bounds().size.height : 0;
        if (!isExpanded() && panel.lock() && height >= MINIMUM_EDITOR_HEIGHT_FOR_OPEN_ROWS) expandTimeline();
    }
    setNeedsRefresh({RefreshFlags::changeUILayout, RefreshFlags::changeTimelineLayout});
}

void TimelineViewController::viewDidLayoutSubviews() {
    TimelineScreen::viewDidLayoutSubviews();
    // Only a new size asks for the layout refresh: that refresh lays the views out again, and an
    // idle panel must not refresh itself over and over.
    const graphics::Size size = view()->bounds().size;
    if (size == mLastLayoutSize) return;
    mLastLayoutSize = size;
    setNeedsRefresh({RefreshFlags::changeUILayout, RefreshFlags::changeTimelineLayout});
}

// --- Panel ---------------------------------------------------------------------------------------

double TimelineViewController::timelineTop() const {
    const auto p = panel.lock();
    if (!p) return 0;
    double top = p->options().collapsedMargin;
    if (p->slidingState() == SlidingState::expanded)
        top += p->options().slidingDistance.value_or(p->options().fixedDimension);
    return top;
}

double TimelineViewController::collapsedTimelineTop() const {
    const auto p = panel.lock();
    return p ? p->options().collapsedMargin : 0;
}

bool TimelineViewController::isExpanded() const {
    const auto p = panel.lock();
    return p && p->slidingState() == SlidingState::expanded;
}

void TimelineViewController::expandTimeline() {
    if (const auto p = panel.lock()) p->present(true, [] {});
    setNeedsRefresh({RefreshFlags::changeUILayout, RefreshFlags::changeTimelineLayout});
    if (const auto e = editor.lock()) e->editor()->refresh();
    scrollToSelectedLayer(false);
}

void TimelineViewController::collapseTimeline() {
    if (const auto p = panel.lock()) p->dismiss([] {});
    setNeedsRefresh({RefreshFlags::changeUILayout, RefreshFlags::changeTimelineLayout});
}

void TimelineViewController::toggleTimeline() {
    const auto p = panel.lock();
    if (p && p->slidingState() == SlidingState::collapsed) expandTimeline();
    else collapseTimeline();
}

double TimelineViewController::computeTimelineHeight() const {
    const auto e = editor.lock();
    if (!e) return PLAYBACK_TOOLBAR_HEIGHT + NUMBERS_VIEW_HEIGHT + CONTENTS_TOOLBAR_HEIGHT;
    timeline::TimelineHeightInput in;
    in.hasFrameMarkers = !e->currentClip()->data.markers.empty();
    const FlattenedHierarchy rows(std::make_shared<AnimationLayerVisualHierarchyResolver>(e), nullptr,
                                  FlattenedHierarchy::Order::bottomToTop, false);
    const bool keyframes = e->perClipEditState().timelineMode == TimelineMode::keyframes;
    for (const FlatHierarchyNode& node : rows.nodes())
        in.rowsContentHeight +=
            timeline::rowHeight(keyframes && keyframeState ? keyframeState->propertyRowCount(node.id) : 0);
    in.customTimelineHeight = e->perClipEditState().customTimelineHeight;
    if (const auto screen = e->editor()->viewController()) in.editorViewHeight = screen->view()->bounds().size.height;
    return timeline::computeTimelineHeight(in);
}

void TimelineViewController::refreshTimelineHeight() {
    const double a = computeTimelineHeight();
    if (const auto p = panel.lock()) {
        SlidingPanelOptions options = p->options();
        if (options.fixedDimension != a || options.slidingDistance != a - PLAYBACK_TOOLBAR_HEIGHT)
            p->resize(a, a - PLAYBACK_TOOLBAR_HEIGHT, true);
    }
    const auto e = editor.lock();
    isShowingFrameMarkers = e && !e->currentClip()->data.markers.empty();
    if (const auto c = frameNumbersViewHeightConstraint.lock())
        c->setConstant(isShowingFrameMarkers ? NUMBERS_VIEW_HEIGHT + MARKER_AREA_HEIGHT : NUMBERS_VIEW_HEIGHT);
}

void TimelineViewController::handleHeightDrag(LongPressGestureRecognizer& rec) {
    const auto e = editor.lock();
    const auto screen = e ? e->editor()->viewController() : nullptr;
    if (!isExpanded() || !screen) return;
    const std::shared_ptr<ui::View>& editorView = screen->view();
    const double c = rec.location(editorView.get()).y;
    if (rec.state() == ui::GestureRecognizer::State::began) {
        const double bottomInMe = editorView->convertToView(graphics::Point{0, editorView->bounds().maxY()}, view().get()).y;
        rec.tempData = TempDragData{rec.location(view().get()).y, bottomInMe - view()->bounds().size.height};
    }
    if (const auto* data = std::any_cast<TempDragData>(&rec.tempData)) {
        PerClipEditState state = e->perClipEditState();
        state.customTimelineHeight = data->offsetFromTimelineTop + std::abs(editorView->bounds().maxY() - c) - data->timelineBottomGap;
        e->setPerClipEditState(state);
        setNeedsRefresh({RefreshFlags::changeUILayout, RefreshFlags::changeTimelineLayout});
    }
}

void TimelineViewController::showResetHeightPopover(graphics::Point location) {
    const auto e = editor.lock();
    if (!e || !e->perClipEditState().customTimelineHeight || !isExpanded()) return;
    const std::weak_ptr<TimelineViewController> weak = self();
    auto menu = std::make_shared<ActionsPopover>();
    menu->options.actionHeight = 38;
    menu->options.width = 300;
    menu->options.tintColor = theme::colors().foreground_80;
    menu->options.accessibilityId = "timeline/resetHeight";
    menu->addGroupIfNotEmpty({{localized("editor.reset_timeline_height"), nullptr, [weak] {
                                   const auto t = weak.lock();
                                   const auto ed = t ? t->editor.lock() : nullptr;
                                   if (!ed) return;
                                   PerClipEditState state = ed->perClipEditState();
                                   state.customTimelineHeight.reset();
                                   ed->setPerClipEditState(state);
                                   t->setNeedsRefresh({RefreshFlags::changeUILayout, RefreshFlags::changeTimelineLayout});
                               }}});
    auto popover = std::make_shared<Popover>(menu);
    popover->sourceView = view();
    popover->sourceRect = graphics::Rect{{location.x, 0}, {0, 0}};
    popover->options.permittedArrowDirections = {PopoverArrowDirection::down};
    popover->options.dismissAnimatedOnTap = true;
    pemlark::present(*this, popover, true);
}

// --- Frame width, insets, rows ---------------------------------------------------------------------

double TimelineViewController::singleFrameWidth() const {
    const auto e = editor.lock();
    return e ? timeline::clampedFrameWidth(e->perClipEditState().singleFrameWidth) : DEFAULT_FRAME_WIDTH;
}

double TimelineViewController::thumbnailFrameWidth() const {
    return isChangingTimelineZoom ? singleFrameWithAtStartOfPinch : singleFrameWidth();
}

double TimelineViewController::leftContentInset() const {
    const auto rows = layerContentsCollectionView.lock();
    return rows ? rows->contentInset.left : DISCRETE_LEFT_INSET;
}

bool TimelineViewController::updateLeftContentInset(double inset) {
    const auto rows = layerContentsCollectionView.lock();
    if (!rows) return false;
    const double old = rows->contentInset.left;
    rows->contentInset.left = inset;
    if (const auto ruler = frameNumbersView.lock()) ruler->setLeftContentInset(inset);
    if (old == inset) return false;
    const auto scroll = rows->scrollView();
    graphics::Point offset = scroll->contentOffset();
    if (std::abs(offset.x) > old) {
        offset.x += inset - old;
        scroll->setContentOffset(offset);
    }
    return true;
}

std::vector<double> TimelineViewController::rowHeights() const {
    std::vector<double> out;
    out.reserve(layerHierarchy->nodes().size());
    for (const FlatHierarchyNode& node : layerHierarchy->nodes())
        out.push_back(timeline::rowHeight(keyframeState ? keyframeState->propertyRowCount(node.id) : 0));
    return out;
}

int64_t TimelineViewController::frameAtX(double x) const {
    return timeline::frameAtX(x, leftContentInset(), singleFrameWidth());
}

std::optional<int64_t> TimelineViewController::rowIndexAtY(double y) const {
    const std::vector<double> heights = rowHeights();
    return timeline::rowIndexAtY(heights, y);
}

std::optional<double> TimelineViewController::rowTop(int64_t row) const {
    const std::vector<double> heights = rowHeights();
    return timeline::rowTop(heights, row);
}

std::pair<double, double> TimelineViewController::rowVerticalRange(int64_t row) const {
    const double top = rowTop(row).value_or(0);
    return {top, top + rowHeightAt(row)};
}

double TimelineViewController::rowHeightAt(int64_t row) const {
    const auto& nodes = layerHierarchy->nodes();
    if (!keyframeState || row < 0 || row >= int64_t(nodes.size())) return LAYER_HEIGHT;
    return timeline::rowHeight(keyframeState->propertyRowCount(nodes[size_t(row)].id));
}

std::shared_ptr<BaseLayer> TimelineViewController::layerAtRow(int64_t row) const {
    const auto e = editor.lock();
    const auto& nodes = layerHierarchy->nodes();
    if (!e || row < 0 || row >= int64_t(nodes.size())) return nullptr;
    return e->currentClip()->layers[nodes[size_t(row)].id];
}

std::optional<int64_t> TimelineViewController::indexOfSelectedLayer() const {
    const auto e = editor.lock();
    if (!e || !e->editState().selectedAnimationLayer) return std::nullopt;
    const auto& nodes = layerHierarchy->nodes();
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].id == *e->editState().selectedAnimationLayer) return int64_t(i);
    return std::nullopt;
}

void TimelineViewController::scrollToSelectedLayer(bool animated) {
    const auto e = editor.lock();
    const auto column = layerMastersView.lock();
    if (!e || !column || !e->editState().selectedAnimationLayer) return;
    const auto frame = column->collectionView()->cellAttributesFrame(*e->editState().selectedAnimationLayer);
    if (!frame) return;
    const double height = column->collectionView()->bounds().size.height;
    column->collectionView()->scrollView()->scrollRectToVisible(
        {frame->origin, {frame->size.width, std::min(frame->size.height, height)}}, animated);
}

void TimelineViewController::bringSelectionToFront() {
    const auto rows = layerContentsCollectionView.lock();
    if (!rows) return;
    const auto scroll = rows->scrollView();
    if (const auto indicator = selectedFrameIndicator.lock()) scroll->bringSubviewToFront(*indicator);
    const auto e = editor.lock();
    const auto& primary = rows->primarySelection();
    if (!e || !primary || !e->currentClip()->idIsDrawingOrTimelineGroup(*primary)) return;
    if (const auto cell = rows->cell(*primary); cell && cell->superview()) cell->superview()->bringSubviewToFront(*cell);
}

std::vector<int64_t> TimelineViewController::snapFrames(const std::optional<GUID>& excludingDrawing, int64_t startOffset,
                                                         int64_t endOffset, bool onlyVisible) const {
    std::vector<int64_t> out;
    const auto e = editor.lock();
    if (!e) return out;
    const auto rows = layerContentsCollectionView.lock();
    const AnimationClip& clip = *e->currentClip();
    const auto visible = [&](const GUID& id) {
        if (!onlyVisible) return true;
        const auto cell = rows ? rows->cell(id) : nullptr;
        if (!cell) return false;
        return intersects(cell->convertToView(cell->bounds(), rows.get()), rows->bounds());
    };
    for (const FlatHierarchyNode& node : layerHierarchy->nodes()) {
        const auto layer = clip.layers[node.id];
        if (!layer) continue;
        if (layer->type() == LayerType::group) {
            const auto& group = static_cast<const GroupLayer&>(*layer);
            if (excludingDrawing == group.id() || !visible(group.id())) continue;
            if (group.startFrame) out.push_back(*group.startFrame + startOffset);
            if (group.endFrame) out.push_back(*group.endFrame + endOffset);
        } else if (layer->type() == LayerType::standard) {
            for (const GUID& id : static_cast<const StandardAnimationLayer&>(*layer).drawings) {
                const auto drawing = clip.drawings[id];
                if (excludingDrawing == id || !drawing || !visible(id)) continue;
                out.push_back(drawing->start + startOffset);
                out.push_back(drawing->end + endOffset);
            }
        }
    }
    return out;
}

void TimelineViewController::observeThemeChanges(const std::shared_ptr<ThemeRefreshing>& view,
                                                 AutoremovedObservers& observations) {
    const std::weak_ptr<ThemeRefreshing> weak = view;
    observations.add(themeNotifications().on(std::string(THEME_DID_CHANGE_NOTIFICATION), [weak] {
        if (const auto v = weak.lock()) v->refreshTheme();
    }));
}

}  // namespace pemlark
