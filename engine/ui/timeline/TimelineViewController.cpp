/*
 * Builds the timeline panel's views once and then keeps them in step with the edit state. Changes
 * are noted as refresh reasons with setNeedsRefresh; refresh() turns the reasons it gets into a
 * plan, replaces the row hierarchy and the keyframe state where the plan asks for it, and updates
 * toolbars, panel height, column, ruler, rows, scroll position and selection in that order. Row
 * indexes and geometry come from the last hierarchy built, so they hold until the next one.
 * Editor, panel and engine are held weakly and have to be injected before the view loads, because
 * the views take the edit history while they are built.
 */
#include "engine/ui/timeline/TimelineViewController.hpp"

#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/core/ToolType.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/HierarchyResolvers.hpp"
#include "engine/editor/commands/EditStateEdits.hpp"
#include "engine/editor/commands/TimelineSelection.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/keyframes/KeyframeUIState.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/toolkit/panels/SlidingPanelView.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/layers/LayersView.hpp"
#include "engine/ui/panels/TransformHierarchyViewController.hpp"
#include "engine/ui/timeline/FrameNumbersView.hpp"
#include "engine/ui/timeline/KeyframeUIStateBuilder.hpp"
#include "engine/ui/timeline/SelectedFrameIndicator.hpp"
#include "engine/ui/timeline/TimelineCells.hpp"
#include "engine/ui/timeline/TimelineCollectionLayout.hpp"
#include "engine/ui/timeline/TimelineDataSource.hpp"
#include "engine/ui/timeline/TimelineDragAndDrop.hpp"
#include "engine/ui/timeline/TimelineFrameActions.hpp"
#include "engine/ui/timeline/TimelineLayerActions.hpp"
#include "engine/ui/timeline/TimelineLayerColumn.hpp"
#include "engine/ui/timeline/TimelinePropertyActions.hpp"
#include "engine/ui/timeline/TimelineRuler.hpp"
#include "engine/ui/timeline/TimelineTaps.hpp"
#include "engine/ui/timeline/TimelineToolbars.hpp"
#include "platform/ui/controls/ScrollView.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark {

// Decides from the reasons and the context alone, touching no view. Rebuild stands for a new
// hierarchy and keyframe state, reload for new contents in the views.
TimelineRefreshPlan planTimelineRefresh(RefreshFlags f, const TimelineRefreshContext& c) {
    TimelineRefreshPlan p;
    // Compared for equality: a pinch step carries just these three reasons. With any further
    // reason it is an ordinary layout refresh and gets the full treatment.
    p.zoom = f == (RefreshFlags::changeUILayout | RefreshFlags::changeTimelineLayout | RefreshFlags::changeTimelineZoom);
    // Row changes are not animated during a retiming, where the rows have to follow the finger at
    // once.
    p.animateRows = !c.isRetiming && f.contains(RefreshFlags::undoOrRedo | RefreshFlags::modifyAnimation |
                                                RefreshFlags::groupCollapseChanged);
    if (f.contains(RefreshFlags::changeTimelineLayout)) {
        p.arrangePlaybackToolbar = true;
        // A layout change always arranges the toolbar's groups, but a zoom step skips refreshing
        // its items.
        p.refreshPlaybackToolbar = !p.zoom;
    } else {
        // A change of the drawing layer matters to this toolbar just while the transform tool is
        // selected.
        p.refreshPlaybackToolbar =
            f.contains(RefreshFlags::modifyAnimation | RefreshFlags::changeTool | RefreshFlags::changedPlaybackState |
                       RefreshFlags::onionSkinChanged | RefreshFlags::changeEffect | RefreshFlags::undoOrRedo) ||
            (f.contains(RefreshFlags::changeDrawingLayer) && c.transformToolSelected);
    }
    const RefreshFlags rowReasons = RefreshFlags::changeFrame | RefreshFlags::modifyAnimation |
                                    RefreshFlags::endContinuousInteraction | RefreshFlags::changeAnimationLayer |
                                    RefreshFlags::changeProperty | RefreshFlags::changedLayerLock |
                                    RefreshFlags::changeTimelineLayout;
    const bool rows = f.contains(rowReasons);
    const bool layerOrEffect = f.contains(RefreshFlags::changeDrawingLayer | RefreshFlags::changeEffect);
    bool heightReason = false;
    if (p.zoom) {
        // A collapsed panel shows no rows, so a zoom neither rebuilds nor reloads there.
        p.rebuild = p.reload = c.expanded;
    } else if (!layerOrEffect) {
        const bool update = rows || c.insetChanged || f.contains(RefreshFlags::undoOrRedo);
        p.rebuild = p.reload = update && c.expanded;
    } else {
        // A layer or effect change rebuilds even while collapsed, but reloads just for a further
        // reason. An expanded panel outside keyframe mode that gets changeDrawingLayer alone has
        // rebuild true and reload false; in keyframe mode both are true, and the height is checked
        // as well because the property rows may differ.
        p.rebuild = true;
        p.reload = c.expanded && (rows || c.insetChanged || c.keyframeMode || f.contains(RefreshFlags::undoOrRedo));
        heightReason = c.keyframeMode;
    }
    // A refresh of everything holds this reason too, and without the first test it would open the
    // popover unasked.
    p.openTransformHierarchy = !f.needsRefreshAll() && f.contains(RefreshFlags::changeTransformHierarchy) &&
                               !c.transformHierarchyOpen;
    // A zoom contains changeTimelineLayout, so it has to be ruled out by name, or the panel would
    // be measured again at each pinch step.
    p.refreshHeight = !p.zoom && (f.contains(RefreshFlags::changeTimelineLayout | RefreshFlags::modifyAnimation) ||
                                  heightReason || (c.keyframeMode && f.contains(RefreshFlags::undoOrRedo)));
    p.syncSecondarySelection = f.contains(RefreshFlags::changeSecondarySelection | RefreshFlags::undoOrRedo);
    return p;
}

double timelineLeftInset(const TimelineViewController& timeline) {
    const auto rows = timeline.rows();
    // Before the rows exist this gives the inset that viewDidLoad sets on them first.
    return rows ? rows->contentInset.left : TimelineMetrics::DISCRETE_LEFT_INSET;
}

void observeThemeChanges(const std::shared_ptr<ThemeRefreshing>& view, AutoremovedObservers& observations) {
    // The observer holds the view weakly, so observing the theme does not keep a view alive, and a
    // notification after its end does nothing.
    const std::weak_ptr<ThemeRefreshing> weak = view;
    observations.add(themeNotifications().on(std::string(THEME_DID_CHANGE_NOTIFICATION), [weak] {
        if (const auto v = weak.lock()) v->refreshTheme();
    }));
}

namespace {

// Every reason the table above reloads the rows for.
constexpr RefreshFlags TIMELINE_RELOAD_REASONS =
    RefreshFlags::changeFrame | RefreshFlags::modifyAnimation | RefreshFlags::endContinuousInteraction |
    RefreshFlags::changeAnimationLayer | RefreshFlags::changeProperty | RefreshFlags::changedLayerLock |
    RefreshFlags::changeTimelineLayout | RefreshFlags::undoOrRedo | RefreshFlags::changeDrawingLayer |
    RefreshFlags::changeEffect | RefreshFlags::groupCollapseChanged | RefreshFlags::changeTimelineZoom;

// The rows' and the ruler's left inset; whether it changed. An offset past the old inset keeps its
// place in the frames.
bool updateTimelineLeftInset(const TimelineViews& views, double inset) {
    const auto rows = views.rows.lock();
    if (!rows) return false;
    const double old = rows->contentInset.left;
    rows->contentInset.left = inset;
    // The ruler gets the inset even when it is unchanged, which brings a ruler with another value
    // back in line with the rows.
    if (const auto ruler = views.ruler.lock()) ruler->setLeftContentInset(inset);
    if (old == inset) return false;
    const auto scroll = rows->scrollView();
    graphics::Point offset = scroll->contentOffset();
    // With the inset going from 40 to 10, an offset of 100 becomes 70 and the same frames stay at
    // the left edge. An offset of 30 still lies within the old inset and is left alone.
    if (std::abs(offset.x) > old) {
        offset.x += inset - old;
        scroll->setContentOffset(offset);
    }
    return true;
}

// The rows scroll to the indicator when the frame changed (or before the first scroll) and it is
// out of sight: the first time centred, then at the left edge. False without the views.
bool scrollTimelineToCurrentFrame(const TimelineViews& views, bool frameChanged, bool initialScrollDone) {
    const auto rows = views.rows.lock();
    const auto indicator = views.selectedFrameIndicator.lock();
    if (!rows || !indicator) return false;
    // True means that both views were there, not that anything moved; the caller takes it as the
    // first scroll being done.
    if (!frameChanged && initialScrollDone) return true;
    const auto scroll = rows->scrollView();
    const graphics::Rect visible{scroll->contentOffset(), scroll->bounds().size};
    const graphics::Rect f = indicator->frame();
    // Looks at the horizontal overlap alone, and an indicator that merely touches the edge is not
    // in sight.
    const bool shown = f.minX() < visible.maxX() && visible.minX() < f.maxX();
    if (shown) return true;
    const double width = rows->bounds().size.width;
    // With rows 400 wide and the indicator at 1000, the first scroll goes to 800 and a later one
    // to 1000. Near the clip's start the centred position would be negative and becomes 0.
    const double x = initialScrollDone ? f.minX() : std::max(f.minX() - width / 2, 0.0);
    const double y = scroll->contentOffset().y;
    // The rectangle starts at 0 and covers the full content height, which may move the rows
    // vertically. The old y is therefore put back, and the clamp then corrects an offset past the
    // content.
    scroll->scrollRectToVisible({{x, 0}, {width, scroll->contentSize().height}}, false);
    scroll->setContentOffset({scroll->contentOffset().x, y});
    clampContentOffsetToContentSize(*scroll);
    return true;
}

// The layer column scrolls to the selected layer's row, as much of it as fits.
void scrollTimelineToSelectedLayer(const TimelineViews& views, AnimationEditor* e, bool animated) {
    const auto column = views.layerColumn.lock();
    if (!e || !column || !e->editState().selectedAnimationLayer) return;
    const auto frame = column->collectionView()->cellAttributesFrame(*e->editState().selectedAnimationLayer);
    // A layer that has no row in the column leaves the scroll position as it is.
    if (!frame) return;
    const double height = column->collectionView()->bounds().size.height;
    // A row with its property rows can be taller than the column. Cutting the rectangle to the
    // column's height keeps the top of the row, with the layer itself, in sight.
    column->collectionView()->scrollView()->scrollRectToVisible(
        {frame->origin, {frame->size.width, std::min(frame->size.height, height)}}, animated);
}

// The rows' and the column's selection follow the edit state's.
void syncTimelineSelection(TimelineViewController& timeline, RefreshFlags flags, bool laidOut, bool reloaded) {
    const auto e = timeline.editor();
    const auto rows = timeline.rows();
    const auto column = timeline.views().layerColumn.lock();
    if (!e || !rows) return;
    const ProjectEditState& state = e->editState();
    if (laidOut && flags.contains(RefreshFlags::changeSecondarySelection | RefreshFlags::undoOrRedo)) {
        if (column) column->collectionView()->setSecondarySelection(state.secondarySelectedAnimationLayers);
        // The rows get drawings and layers in one set, because a cell there can stand for either;
        // the column gets just the layers.
        std::unordered_set<GUID> wanted = state.secondarySelectedAnimationDrawings;
        wanted.insert(state.secondarySelectedAnimationLayers.begin(), state.secondarySelectedAnimationLayers.end());
        rows->setSecondarySelection(wanted);
    }
    bool changed = false;
    // During a retiming the primary selection is left alone.
    if (!timeline.dragAndDrop().isRetiming() && state.selectedAnimationLayer) {
        const std::optional<GUID> before = rows->primarySelection();
        // The drawings are copied before the primary selection changes and written back after it,
        // so whatever selectCell and deselectCell do to the set in between does not last.
        const std::unordered_set<GUID> drawings = state.secondarySelectedAnimationDrawings;
        if (state.selectedDrawing) {
            rows->selectCell(*state.selectedDrawing, false);
        } else {
            // Without a selected drawing, a cell left over from an earlier selection is dropped
            // first. The layer's own cell is then selected just if the tool's editor works on the
            // same layer.
            if (rows->primarySelection() && rows->primarySelection() != state.selectedAnimationLayer)
                rows->deselectCell(*rows->primarySelection());
            if (e->editor()->selectedLayer() == state.selectedAnimationLayer)
                rows->selectCell(*state.selectedAnimationLayer, false);
        }
        changed = rows->primarySelection() != before;
        setSecondarySelection(*e, SecondarySelectionList::animationDrawings, drawings);
    }
    // Reloading or selecting can change the order of the subviews, so the selection is raised
    // last, and just when one of these happened.
    if (laidOut && (reloaded || changed || flags.contains(RefreshFlags::changeSecondarySelection)))
        timeline.bringSelectionToFront();
}

}  // namespace

// The rows until the first refresh: an empty tree.
TimelineViewController::TimelineViewController()
    : mLayerHierarchy(std::make_shared<FlattenedHierarchy>(std::make_shared<DummyHierarchy>(),
                                                           std::make_shared<FlattenedHierarchyState>(),
                                                           FlattenedHierarchy::Order::bottomToTop, true)),
      mDataSource(std::make_shared<TimelineDataSource>(*this)),
      mDragAndDrop(std::make_shared<TimelineDragAndDrop>(*this)),
      mTaps(std::make_shared<TimelineTaps>(*this)),
      mRuler(std::make_shared<TimelineRuler>(*this)),
      mLayerColumn(std::make_shared<TimelineLayerColumn>(*this)),
      mToolbars(std::make_shared<TimelineToolbars>(*this)),
      mFrameActions(std::make_shared<TimelineFrameActions>(*this)),
      mLayerActions(std::make_shared<TimelineLayerActions>(*this)),
      mPropertyActions(std::make_shared<TimelinePropertyActions>(*this)) {}

TimelineViewController::~TimelineViewController() = default;

// Works once a shared_ptr owns the controller, so the constructor cannot call it; the helpers made
// there get a plain reference instead.
std::shared_ptr<TimelineViewController> TimelineViewController::self() {
    return std::static_pointer_cast<TimelineViewController>(shared_from_this());
}

// The pointers stay weak, so each use has to lock them and cope with null. Call this before the
// view loads: viewDidLoad reads the history through the editor and otherwise sets up the drag and
// drop and the ruler without one.
void TimelineViewController::inject(std::weak_ptr<AnimationEditor> e, std::weak_ptr<SlidingPanelView> p,
                                    std::weak_ptr<ScreensEngine> engine) {
    mEditor = std::move(e);
    mPanel = std::move(p);
    mEngine = std::move(engine);
}

// Notes the reasons with the tool's editor and does not refresh here. Without an editor they are
// dropped.
void TimelineViewController::setNeedsRefresh(std::initializer_list<RefreshFlags> reasons) const {
    const auto e = editor();
    if (!e) return;
    for (const RefreshFlags r : reasons) e->editor()->setNeedsRefresh(r);
}

// False without an editor, so callers then get the plain rows.
bool TimelineViewController::keyframeMode() const {
    const auto e = editor();
    return e && e->perClipEditState().timelineMode == TimelineMode::keyframes;
}

void TimelineViewController::configure(LayersView& list, LayerCell& cell, const GUID& layerId) {
    mLayerColumn->configure(list, cell, layerId);
}

// --- Views ----------------------------------------------------------------------------------------

std::shared_ptr<ui::View> TimelineViewController::loadView() {
    // A starting size; the first layout with another one asks for a refresh through
    // viewDidLayoutSubviews.
    auto view = std::make_shared<ui::View>(graphics::Rect{{0, 0}, {1024, 324}});
    view->setAccessibilityIdentifier("timeline");
    return view;
}

// The order matters: the toolbars are built first because the playback toolbar carries the panel
// drag, and column, rows and ruler all have to be in the root view before the constraints that
// join them are activated.
void TimelineViewController::viewDidLoad() {
    TimelineScreen::viewDidLoad();
    const std::shared_ptr<ui::View>& root = view();
    root->setBackgroundColor(theme::colors().background_2);
    // Views and observers get this weak pointer. A strong one would let the controller's own view
    // tree keep it alive.
    const std::weak_ptr<TimelineViewController> weak = self();
    const auto e = editor();
    const auto history = e ? e->history() : nullptr;
    using M = TimelineMetrics;

    mToolbars->build();
    const std::shared_ptr<Toolbar>& playback = mToolbars->playbackToolbar();
    const std::shared_ptr<ui::View>& top = playback->view();
    top->setTranslatesAutoresizingMaskIntoConstraints(false);
    top->setAccessibilityIdentifier("timeline.playbackToolbar");
    root->addSubview(top);
    ui::LayoutConstraint::activate({top->leftAnchor().constraint(root->leftAnchor()),
                                    top->rightAnchor().constraint(root->rightAnchor()),
                                    top->topAnchor().constraint(root->topAnchor()),
                                    top->heightAnchor().constraintEqualToConstant(M::PLAYBACK_TOOLBAR_HEIGHT)});

    // The layer column.
    LayersView::Options columnOptions;
    columnOptions.rowHeight = M::LAYER_HEIGHT;
    columnOptions.propertyHeight = M::PROPERTY_HEIGHT;
    columnOptions.toolbarHeight = M::CONTENTS_TOOLBAR_HEIGHT;
    columnOptions.showAddButtonOnLeft = true;
    // The column does not place its toolbar itself. It is added to the root below, so it can line
    // up with the contents toolbar at the panel's bottom edge.
    columnOptions.addToolbarToView = false;
    auto column = LayersView::create(columnOptions);
    column->setDragAndDropHistory(history ? history->editHistory() : nullptr);
    column->setAccessibilityLabel("animation layer list");
    column->setAccessibilityIdentifier("timeline.layerColumn");
    // The column's helper fills in the host first, then the property actions and the cell
    // configuration are set on it.
    LayersView::Host columnHost = mLayerColumn->makeHost();
    columnHost.propertyActions = mPropertyActions;
    columnHost.cells = mLayerColumn;
    column->setHost(std::move(columnHost));
    column->setBackgroundColor(theme::colors().layersViewBackground);
    column->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(column);
    mViews.layerColumn = column;
    // If the column has no toolbar, an empty view takes its place, so the constraints below have
    // something to hold on to.
    mViews.layerColumnToolbar = column->toolbar() ? column->toolbar()->view() : std::make_shared<ui::View>();
    const std::shared_ptr<ui::View>& columnToolbar = mViews.layerColumnToolbar;
    columnToolbar->setBackgroundColor(theme::colors().layersViewBackground);
    columnToolbar->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(columnToolbar);

    // The rows.
    auto rows = CollectionViewPro::make({}, std::make_unique<TimelineCollectionLayout>(weak),
                                        std::make_unique<CollectionFadeAnimation>());
    rows->setAccessibilityLabel("layer contents");
    rows->setAccessibilityIdentifier("timeline.rows");
    rows->options.animationDuration = 0.14;
    // The dragged item disappears over a place that takes it and shows in full over one that does
    // not.
    rows->options.dragItemAlphaForValidDrop = 0;
    rows->options.dragItemAlphaForForbiddenDrop = 1;
    rows->options.dragAutoScrollMargin.y = 20;
    rows->options.dragAutoScrollSpeedFactor = 2.5;
    rows->options.resetsScrollOffsetAfterContentSizeChange = true;
    // The inset until the first refresh with changeUILayout, which picks it by mode and frame
    // width.
    rows->contentInset.left = M::DISCRETE_LEFT_INSET;
    rows->setBackgroundColor(theme::colors().background_0);
    rows->setBounceHorizontal(true);
    rows->scrollView()->showsHorizontalScrollIndicator = false;
    // One object serves as data source and delegate, and another as both sides of drag and drop.
    rows->dataSource = mDataSource;
    rows->delegate = mDataSource;
    rows->dragDelegate = mDragAndDrop;
    rows->dropDelegate = mDragAndDrop;
    rows->dragAndDropOptions().history = history ? history->editHistory() : nullptr;
    rows->registerCell<AnimationDrawingCell>("frameCell");
    rows->registerCell<AnimationBackgroundCell>("backgroundCell");
    rows->registerCell<GroupTimelineLayerCell>("groupCell");
    rows->registerCell<PatternedTimelineLayerCell>("patternCell");
    rows->registerCell<VideoLayerCell>("videoCell");
    rows->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(rows);
    mViews.rows = rows;

    // The panel's height follows a drag on the playback toolbar, a tap offers the reset; pinch
    // zoom over the whole panel (on the desktop Ctrl and the wheel pinch too); the rubber band.
    const std::shared_ptr<ui::View> dragHost =
        playback->scrollView() ? std::static_pointer_cast<ui::View>(playback->scrollView()) : top;
    // Comes after the toolbar and the rows, since the gestures are attached to both. A playback
    // toolbar that scrolls offers its scroll view for the panel drag, otherwise its whole view
    // does.
    mTaps->install(*root, *dragHost, *rows);

    // The ruler.
    auto ruler = FrameNumbersView::setUp(history);
    ruler->timeline = weak;
    ruler->delegate = mRuler;
    ruler->setTranslatesAutoresizingMaskIntoConstraints(false);
    ruler->setAccessibilityIdentifier("timeline.frameNumbers");
    ruler->resetsScrollOffsetAfterContentSizeChange = true;
    root->addSubview(ruler);
    mViews.ruler = ruler;
    auto rulerHeight = ruler->heightAnchor().constraintEqualToConstant(M::NUMBERS_VIEW_HEIGHT);
    // Kept so that the ruler's height can be changed once the views are laid out.
    mViews.rulerHeight = rulerHeight;

    // Column and rows both hang from the ruler's bottom edge and end at the same distance from the
    // root's. A taller ruler therefore pushes them down together, and a layer's name stays beside
    // its contents.
    ui::LayoutConstraint::activate({
        column->leftAnchor().constraint(root->leftAnchor()),
        column->bottomAnchor().constraint(root->bottomAnchor(), -M::CONTENTS_TOOLBAR_HEIGHT),
        column->widthAnchor().constraintEqualToConstant(M::LAYER_COLUMN_WIDTH),
        columnToolbar->leftAnchor().constraint(root->leftAnchor()),
        columnToolbar->rightAnchor().constraint(column->rightAnchor()),
        columnToolbar->bottomAnchor().constraint(root->bottomAnchor()),
        columnToolbar->heightAnchor().constraintEqualToConstant(M::CONTENTS_TOOLBAR_HEIGHT),
        rows->leftAnchor().constraint(column->rightAnchor()),
        rows->rightAnchor().constraint(root->rightAnchor()),
        rows->bottomAnchor().constraint(root->bottomAnchor(), -M::CONTENTS_TOOLBAR_HEIGHT),
        ruler->leftAnchor().constraint(column->rightAnchor()),
        ruler->rightAnchor().constraint(root->rightAnchor()),
        ruler->topAnchor().constraint(root->topAnchor(), M::PLAYBACK_TOOLBAR_HEIGHT),
        rulerHeight,
        column->topAnchor().constraint(ruler->bottomAnchor()),
        rows->topAnchor().constraint(ruler->bottomAnchor()),
    });

    // Lies inside the rows' scroll view, so it travels with the frames. The size given here is
    // provisional.
    auto indicator = SelectedFrameIndicator::make({{0, 0}, {82, 400}});
    rows->scrollView()->addSubview(indicator);
    mViews.selectedFrameIndicator = indicator;
    indicator->timeline = weak;

    const std::shared_ptr<Toolbar>& contents = mToolbars->contentsToolbar();
    const std::shared_ptr<ui::View>& bottom = contents->view();
    contents->layoutMargins.right = 24;
    bottom->setTranslatesAutoresizingMaskIntoConstraints(false);
    bottom->setAccessibilityIdentifier("timeline.contentsToolbar");
    root->addSubview(bottom);
    ui::LayoutConstraint::activate({bottom->leftAnchor().constraint(column->rightAnchor()),
                                    bottom->rightAnchor().constraint(root->rightAnchor()),
                                    bottom->bottomAnchor().constraint(root->bottomAnchor()),
                                    bottom->heightAnchor().constraintEqualToConstant(M::CONTENTS_TOOLBAR_HEIGHT)});

    // The column and the rows scroll together vertically, the rows and the ruler horizontally.
    const auto columnScroll = column->collectionView()->scrollView();
    const auto rowsScroll = rows->scrollView();
    // Each pair is linked in both directions, so a drag on either view moves the other. The column
    // never follows horizontally, nor the ruler vertically.
    columnScroll->addSyncTarget(rowsScroll, SynchronizedScrollView::ScrollDirection::vertical);
    rowsScroll->addSyncTarget(columnScroll, SynchronizedScrollView::ScrollDirection::vertical);
    rowsScroll->addSyncTarget(ruler->scrollView(), SynchronizedScrollView::ScrollDirection::horizontal);
    ruler->scrollView()->addSyncTarget(rowsScroll, SynchronizedScrollView::ScrollDirection::horizontal);
    // A drag that begins along one axis stays on it, so scrolling through the layers does not
    // shift the frames.
    rowsScroll->setDirectionalLockEnabled(true);
}

// Runs its check once per controller. Appearance and layout may come in either order and the panel
// may not be there yet, so both callbacks call this and it returns without marking the check as
// done until everything is known.
void TimelineViewController::openRowsWhereTall() {
    if (!mHasAppeared || mRowsChecked) return;
    const auto e = editor();
    const auto screen = e ? e->editor()->viewController() : nullptr;
    const double height = screen && screen->isViewLoaded() ? screen->view()->bounds().size.height : 0;
    if (height <= 0 || !mPanel.lock()) return;  // not laid out yet
    // Set before expanding, because expandTimeline refreshes and a layout during that would come
    // back here. A panel the user collapses later is not opened again.
    mRowsChecked = true;
    if (!isExpanded() && height >= TIMELINE_MINIMUM_EDITOR_HEIGHT_FOR_OPEN_ROWS) expandTimeline();
}

void TimelineViewController::viewDidAppear(bool animated) {
    TimelineScreen::viewDidAppear(animated);
    // Has to be set before the next call, which returns at once without it.
    mHasAppeared = true;
    openRowsWhereTall();
    setNeedsRefresh({RefreshFlags::changeUILayout, RefreshFlags::changeTimelineLayout});
}

void TimelineViewController::viewDidLayoutSubviews() {
    TimelineScreen::viewDidLayoutSubviews();
    openRowsWhereTall();
    // Only a new size asks for the layout refresh: that refresh lays the views out again, and an
    // idle panel must not refresh itself over and over.
    const graphics::Size size = view()->bounds().size;
    if (size == mLastLayoutSize) return;
    // Stored before the refresh is asked for, so the layout that follows finds the same size and
    // stops.
    mLastLayoutSize = size;
    setNeedsRefresh({RefreshFlags::changeUILayout, RefreshFlags::changeTimelineLayout});
}

// --- Panel ---------------------------------------------------------------------------------------

double TimelineViewController::timelineTop() const {
    // The height the timeline takes up at present: a collapsed margin of 50 and a sliding distance
    // of 250 give 300 when expanded and 50 otherwise. Without a set distance the panel's full
    // dimension counts; without a panel the result is 0.
    const auto p = mPanel.lock();
    if (!p) return 0;
    double top = p->options().collapsedMargin;
    if (p->slidingState() == SlidingState::expanded)
        top += p->options().slidingDistance.value_or(p->options().fixedDimension);
    return top;
}

// What timelineTop gives for a collapsed panel, whatever the panel's present state.
double TimelineViewController::collapsedTimelineTop() const {
    const auto p = mPanel.lock();
    return p ? p->options().collapsedMargin : 0;
}

bool TimelineViewController::isExpanded() const {
    const auto p = mPanel.lock();
    // A missing panel counts as collapsed, so refresh() reloads no rows for it.
    return p && p->slidingState() == SlidingState::expanded;
}

// The rows are not reloaded while the panel is collapsed, so their contents may be out of date.
// The editor is refreshed at once instead of at the next occasion, and just then does the column
// look up the selected layer's row to scroll to it.
void TimelineViewController::expandTimeline() {
    if (const auto p = mPanel.lock()) p->present(true, [] {});
    setNeedsRefresh({RefreshFlags::changeUILayout, RefreshFlags::changeTimelineLayout});
    if (const auto e = editor()) e->editor()->refresh();
    scrollTimelineToSelectedLayer(mViews, editor().get(), false);
}

// Needs no immediate refresh, as nothing has to be scrolled to in a collapsed panel.
void TimelineViewController::collapseTimeline() {
    if (const auto p = mPanel.lock()) p->dismiss([] {});
    setNeedsRefresh({RefreshFlags::changeUILayout, RefreshFlags::changeTimelineLayout});
}

// Any state but collapsed leads to collapsing, a missing panel included.
void TimelineViewController::toggleTimeline() {
    const auto p = mPanel.lock();
    if (p && p->slidingState() == SlidingState::collapsed) expandTimeline();
    else collapseTimeline();
}

double TimelineViewController::computeTimelineHeight() const {
    using M = TimelineMetrics;
    const auto e = editor();
    // Without an editor there are no rows to count, and the three fixed bars make up the height.
    if (!e) return M::PLAYBACK_TOOLBAR_HEIGHT + M::NUMBERS_VIEW_HEIGHT + M::CONTENTS_TOOLBAR_HEIGHT;
    timeline::TimelineHeightInput in;
    in.hasFrameMarkers = !e->currentClip()->data.markers.empty();
    // Built afresh from the editor instead of taken from mLayerHierarchy, so the sum follows the
    // clip's present layers even if the last refresh kept the old hierarchy.
    const FlattenedHierarchy rows(std::make_shared<AnimationLayerVisualHierarchyResolver>(e), nullptr,
                                  FlattenedHierarchy::Order::bottomToTop, false);
    const bool keyframes = e->perClipEditState().timelineMode == TimelineMode::keyframes;
    // Property rows count just in keyframe mode and once their state is built; otherwise a layer
    // has the height for zero property rows.
    for (const FlatHierarchyNode& node : rows.nodes())
        in.rowsContentHeight +=
            timeline::rowHeight(keyframes && mKeyframeState ? mKeyframeState->propertyRowCount(node.id) : 0);
    in.customTimelineHeight = e->perClipEditState().customTimelineHeight;
    // Without a view controller the editor's height keeps the input's default.
    if (const auto screen = e->editor()->viewController()) in.editorViewHeight = screen->view()->bounds().size.height;
    return timeline::computeTimelineHeight(in);
}

void TimelineViewController::refreshTimelineHeight() {
    const double a = computeTimelineHeight();
    if (const auto p = mPanel.lock()) {
        SlidingPanelOptions options = p->options();
        // Resizes just on a real change. The panel slides by its height less the playback toolbar,
        // which stays in sight when collapsed: with a toolbar of 44, a height of 324 slides by
        // 280. A distance not set yet differs from any number, so the first call sets it.
        if (options.fixedDimension != a || options.slidingDistance != a - TimelineMetrics::PLAYBACK_TOOLBAR_HEIGHT)
            p->resize(a, a - TimelineMetrics::PLAYBACK_TOOLBAR_HEIGHT, true);
    }
    // Runs even if the panel kept its size.
    mRuler->refreshMarkerArea();
}

// --- Rows ----------------------------------------------------------------------------------------

double TimelineViewController::singleFrameWidth() const {
    const auto e = editor();
    // The stored width is clamped on each read, so callers get a width within the limits even if
    // the edit state holds one outside them.
    return e ? timeline::clampedFrameWidth(e->perClipEditState().singleFrameWidth) : TimelineMetrics::DEFAULT_FRAME_WIDTH;
}

// A snapshot in which layers and heights share their indexes. It does not follow later changes, so
// take a new one after a refresh or a zoom.
TimelineRowGeometry TimelineViewController::rowGeometry() const {
    TimelineRowGeometry g;
    const auto& nodes = mLayerHierarchy->nodes();
    g.layers.reserve(nodes.size());
    g.heights.reserve(nodes.size());
    for (const FlatHierarchyNode& node : nodes) {
        g.layers.push_back(node.id);
        // Needs no test of the mode, because a rebuild outside keyframe mode clears
        // mKeyframeState.
        g.heights.push_back(timeline::rowHeight(mKeyframeState ? mKeyframeState->propertyRowCount(node.id) : 0));
    }
    g.leftInset = timelineLeftInset(*this);
    g.frameWidth = singleFrameWidth();
    return g;
}

std::shared_ptr<BaseLayer> TimelineViewController::layerAtRow(int64_t row) const {
    const auto e = editor();
    const auto& nodes = mLayerHierarchy->nodes();
    // Rows come from positions on the screen and can lie before the first or past the last layer;
    // those give null, as does a missing editor.
    if (!e || row < 0 || row >= int64_t(nodes.size())) return nullptr;
    return e->currentClip()->layers[nodes[size_t(row)].id];
}

void TimelineViewController::bringSelectionToFront() {
    const auto rows = mViews.rows.lock();
    if (!rows) return;
    const auto scroll = rows->scrollView();
    // The indicator is raised first and the selected cell after it, so the cell ends in front
    // wherever both share a parent.
    if (const auto indicator = mViews.selectedFrameIndicator.lock()) scroll->bringSubviewToFront(*indicator);
    const auto e = editor();
    const auto& primary = rows->primarySelection();
    // Just drawings and groups are raised; the cell of a plain layer stays where it is.
    if (!e || !primary || !e->currentClip()->idIsDrawingOrTimelineGroup(*primary)) return;
    if (const auto cell = rows->cell(*primary); cell && cell->superview()) cell->superview()->bringSubviewToFront(*cell);
}

// --- Refresh -------------------------------------------------------------------------------------
// What each refresh reason rebuilds and reloads: a frame change during playback only reloads the
// rows of an expanded panel; toolbars and the panel height move only for their own reasons.

void TimelineViewController::refresh(RefreshFlags flags) {
    using M = TimelineMetrics;
    const auto e = editor();
    if (!e) return;
    ++mStats.refreshes;
    (void)view();
    const bool keyframes = keyframeMode();
    bool insetChanged = false;
    // Has to come before the plan, which needs to know whether the inset changed. The continuous
    // inset is used just in keyframe mode with frames too narrow to show singly.
    if (flags.contains(RefreshFlags::changeUILayout))
        insetChanged = updateTimelineLeftInset(mViews, keyframes && singleFrameWidth() < M::MIN_DISCRETE_FRAME_WIDTH
                                                           ? M::CONTINUOUS_LEFT_INSET
                                                           : M::DISCRETE_LEFT_INSET);
    TimelineRefreshContext context;
    context.keyframeMode = keyframes;
    context.expanded = isExpanded();
    context.insetChanged = insetChanged;
    context.isRetiming = mDragAndDrop->isRetiming();
    context.transformToolSelected = e->editor()->selectedTool() == ToolType::transform;
    context.transformHierarchyOpen = TransformHierarchyViewController::isOpen;
    const TimelineRefreshPlan plan = planTimelineRefresh(flags, context);
    mStats.lastPlan = plan;
    // When the frame is the only reason to reload, the hierarchy, the rows' items and cells and
    // the layer column stay as they are (none of them shows the frame); the ruler, the indicator,
    // the contents toolbar, the scroll position and the selection follow it.
    const bool frameOnly = plan.reload && !plan.zoom && !insetChanged && mHasPerformedInitialScrollToFrame &&
                           (flags.rawValue & TIMELINE_RELOAD_REASONS.rawValue) == RefreshFlags::changeFrame.rawValue;

    if (plan.arrangePlaybackToolbar) mToolbars->arrangePlaybackToolbarGroups();
    if (plan.refreshPlaybackToolbar && mToolbars->playbackToolbar()) mToolbars->playbackToolbar()->refresh();

    // A frame-only refresh keeps the old hierarchy even though the plan asks for a rebuild. It
    // stays frame-only if a reason outside the reload table, such as changeSecondarySelection,
    // arrives with changeFrame.
    if (plan.rebuild && !frameOnly) {
        mLayerHierarchy = std::make_shared<FlattenedHierarchy>(std::make_shared<AnimationLayerVisualHierarchyResolver>(e),
                                                               std::make_shared<FlattenedHierarchyState>(),
                                                               FlattenedHierarchy::Order::bottomToTop, false);
    }
    // A selected layer the clip lost (an undone addition) gives way to the top layer; a clip
    // without layers leaves the selection as it is.
    const AnimationClip& clip = *e->currentClip();
    const std::optional<GUID> selected = e->editState().selectedAnimationLayer;
    // Done before the views are reloaded and the selection is synced, so both already see the new
    // layer. The top layer is the last one in the order.
    if (selected && !clip.layers.contains(*selected) && !clip.data.animationLayerOrder.empty())
        selectLayer(*e, clip.data.animationLayerOrder.back(), true);
    if (plan.openTransformHierarchy)
        if (const auto item = mToolbars->transformHierarchyItem()) item->presentPopover();
    // The property rows of keyframe mode.
    if (plan.rebuild && !frameOnly)
        mKeyframeState = keyframes && mLayerHierarchy ? makeKeyframeUIState(*e, *mLayerHierarchy) : nullptr;

    const auto column = mViews.layerColumn.lock();
    const auto rows = mViews.rows.lock();
    // A column without a width has not been laid out. Heights and reloads are skipped then, and
    // the initial scroll stays open for the first refresh after the layout.
    const bool laidOut = column && column->frame().size.width != 0;
    if (laidOut) {
        // The panel takes its new height before the reload, so the contents are laid out for the
        // size they end up with.
        if (plan.refreshHeight) refreshTimelineHeight();
        if (plan.reload && rows) {
            if (!frameOnly) {
                ++mStats.rowsReloads;
                // The column animates for an undo and a collapsed group, but unlike the rows not
                // for every change of the animation.
                column->reloadData(flags.contains(RefreshFlags::undoOrRedo | RefreshFlags::groupCollapseChanged));
            }
            if (const auto ruler = mViews.ruler.lock()) ruler->refreshCells();
            if (!frameOnly) rows->reloadData(plan.animateRows);
            if (!plan.zoom && mToolbars->contentsToolbar()) mToolbars->contentsToolbar()->refresh();
            // Has to precede the scroll, which reads the indicator's frame to find out whether the
            // current frame is in sight.
            if (const auto indicator = mViews.selectedFrameIndicator.lock()) indicator->refresh();
            if (scrollTimelineToCurrentFrame(mViews, flags.contains(RefreshFlags::changeFrame),
                                             mHasPerformedInitialScrollToFrame))
                mHasPerformedInitialScrollToFrame = true;
            // A layout change jumps to the selected layer without animation, as the column's own
            // size is changing then.
            if (flags.contains(RefreshFlags::changeAnimationLayer))
                scrollTimelineToSelectedLayer(mViews, e.get(), !flags.contains(RefreshFlags::changeTimelineLayout));
        }
    }
    // Comes after the reload, when the cells to be selected exist. It runs before the layout too,
    // where it sets the primary selection but leaves the secondary one and the order of the views
    // alone.
    syncTimelineSelection(*this, flags, laidOut, plan.reload && laidOut);
    mTaps->refreshMultiselectionRecognizer();
}

}  // namespace pemlark
