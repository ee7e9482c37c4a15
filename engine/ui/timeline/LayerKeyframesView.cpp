/*
 * Shows one layer's keyframes as rows of diamonds and turns taps, rectangle selection and drags on
 * them into changes of the editor's state. Collection sections stand for the visible property rows
 * and items for the keyframes in each, and both are looked up by layer id in the timeline's
 * keyframe state on each call. refresh() makes the collection view, so it comes first, and later
 * runs bring the selected cells back in line with the editor's selected rows. A tap goes through
 * three steps: remember the selection, change it, then compare the two to decide whether to offer
 * actions. A drag moves keyframes while it hovers, and its end asks for a render and a refresh.
 */
#include "engine/ui/timeline/LayerKeyframesView.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/commands/EditStateEdits.hpp"
#include "engine/editor/commands/KeyframeRecords.hpp"
#include "engine/editor/commands/Keyframes.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/toolkit/animation/AnimatedPressView.hpp"
#include "engine/toolkit/collection/CollectionAnimation.hpp"
#include "engine/toolkit/collection/DragAndDropController.hpp"
#include "engine/ui/timeline/KeyframeRowsGeometry.hpp"
#include "engine/ui/timeline/TimelineFrameActions.hpp"
#include "engine/ui/timeline/TimelineTaps.hpp"
#include "engine/ui/timeline/TimelineViewController.hpp"
#include "platform/ui/controls/ScrollView.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pemlark {

using timeline::KeyframeRowsMetrics;

// --- KeyframeCell ------------------------------------------------------------------------------

KeyframeCell::KeyframeCell(graphics::Rect frame) : CollectionViewProCell(frame) {}

// Builds the nesting cell > press view > content > diamond. The diamond has to exist before
// refreshTheme() and setSelected() run, since both skip their styling of it while it is null.
void KeyframeCell::setUp() {
    CollectionViewProCell::setUp();
    AnimatedPressView::Options options;
    options.pressScale = 0.8;
    auto [content, press] = AnimatedPressView::wrap<ui::View>(options);
    mContent = content;
    mPress = press;
    // Frames, not constraints: a row holds many cells and they come and go while scrolling.
    press->setTranslatesAutoresizingMaskIntoConstraints(true);
    content->setTranslatesAutoresizingMaskIntoConstraints(true);
    addSubview(press);
    mDiamond = std::make_shared<ui::View>();
    mDiamond->setUserInteractionEnabled(false);
    mDiamond->layer().setCornerRadius(3);
    mContent->addSubview(mDiamond);
    mContent->setUserInteractionEnabled(false);
    setAccessibilityIdentifier("timeline.keyframe");
    // The border colour comes from refreshTheme() and the fill and border width from
    // setSelected(), so both are called once here to give a fresh cell its full unselected look.
    refreshTheme();
    setSelected(false, false);
    observeThemeChanges(std::static_pointer_cast<KeyframeCell>(shared_from_this()), mObservations);
}

// Does nothing of its own until setUp() has made the three views, as a layout pass can come
// earlier.
void KeyframeCell::layoutSubviews() {
    CollectionViewProCell::layoutSubviews();
    if (!mDiamond || !mContent || !mPress) return;
    const graphics::Rect b{{0, 0}, bounds().size};
    if (mPress->frame() != b) mPress->setFrame(b);
    if (mContent->frame() != b) mContent->setFrame(b);
    const graphics::Size size = b.size;
    const double side = KeyframeRowsMetrics::DIAMOND_SIDE;
    // The rotation is taken off before the frame is set and put back after it. A frame assigned to
    // a rotated view describes its bounding box, so without this step the square would come out at
    // the wrong size on a repeated layout.
    mDiamond->setTransform(graphics::AffineTransform::identity);
    mDiamond->setFrame({{(size.width - side) / 2, (size.height - side) / 2}, {side, side}});
    // Cosine and sine of 45 degrees, both about 0.707, turn the centred square onto its corner.
    const double c = std::cos(std::numbers::pi / 4), s = std::sin(std::numbers::pi / 4);
    mDiamond->setTransform({c, s, -s, c, 0, 0});
}

// A layer border takes a fixed colour value that does not follow the theme, so it is assigned
// again on each theme change. The fill is not touched here.
void KeyframeCell::refreshTheme() {
    if (mDiamond) mDiamond->layer().setBorderColor(themeCGColor(theme::colors().selectedForeground_90));
}

void KeyframeCell::setSelected(bool selected, bool secondary) {
    CollectionViewProCell::setSelected(selected, secondary);
    mSelected = selected;
    if (!mDiamond) return;
    mDiamond->setBackgroundColor(selected ? theme::colors().accent_3 : theme::colors().foreground_90);
    mDiamond->layer().setBorderWidth(selected ? 1 : 0);
}

// Widens the touch area beyond the cell's bounds, which matters when frames are narrower than the
// diamond drawn in them. A point straight left of the centre by exactly half the diagonal is the
// diamond's corner and still counts. A point half that far both across and down also lies on the
// edge.
bool KeyframeCell::pointInside(graphics::Point p, const ui::Event* event) const {
    if (CollectionViewProCell::pointInside(p, event)) return true;
    // The rotated square: |dx| + |dy| within half its diagonal of the centre.
    const graphics::Size size = bounds().size;
    const double dx = std::abs(p.x - size.width / 2), dy = std::abs(p.y - size.height / 2);
    return dx + dy <= KeyframeRowsMetrics::DIAMOND_DIAGONAL / 2;
}

// --- KeyframesFlowLayout --------------------------------------------------------------------------

void KeyframesFlowLayout::performLayout(Layout& layout) {
    // The layout reaches its view through a weak reference. With the view, the timeline, the
    // keyframe state or this layer's entry gone it returns early and adds no sections or items.
    const auto view = keyframesView.lock();
    if (!view) return;
    const auto t = view->timeline.lock();
    if (!t || !t->keyframeState()) return;
    const auto entry = t->keyframeState()->keyframes.find(view->layerId);
    if (entry == t->keyframeState()->keyframes.end()) return;
    // Uses the same frame width and continuous flag as the drop hover code, so that a hover
    // position and a drawn position are worked out on one scale.
    const timeline::KeyframeRowsLayout rows = timeline::layoutKeyframeRows(entry->second, view->frameWidth(), view->continuous());
    layout.itemsPerSection = rows.itemsPerSection;
    layout.sectionFrames = rows.sectionFrames;
    layout.itemAttributes.reserve(rows.items.size());
    for (const auto& item : rows.items) layout.itemAttributes.push_back({item.indexPath, item.frame, 1});
    layout.contentSize = rows.contentSize;
}

// --- PropertyHighlightView -------------------------------------------------------------------------

std::shared_ptr<PropertyHighlightView> PropertyHighlightView::make() {
    // The band paints the layers view background and its child carries the highlight colour on
    // top, so refresh() recolours the child alone when it reuses a band. Interaction is off on
    // both to leave touches to the rows.
    auto view = std::make_shared<PropertyHighlightView>();
    view->layer().setCornerRadius(4);
    view->setBackgroundColor(theme::colors().layersViewBackground);
    view->setUserInteractionEnabled(false);
    view->highlight = std::make_shared<ui::View>();
    view->highlight->layer().setCornerRadius(4);
    view->highlight->setUserInteractionEnabled(false);
    view->addSubview(view->highlight);
    return view;
}

void PropertyHighlightView::layoutSubviews() {
    ui::View::layoutSubviews();
    if (highlight) highlight->setFrame({{0, 0}, bounds().size});
}

// --- LayerKeyframesView ----------------------------------------------------------------------------

std::shared_ptr<AnimationEditor> LayerKeyframesView::editor() const {
    const auto t = timeline.lock();
    return t ? t->editor() : nullptr;
}

// The result points into the timeline's keyframe state, so fetch it again rather than keep it past
// a rebuild of that state. Null means there is no timeline, no state or no entry for this layer.
const KeyframeUIState::KeyframesInLayer* LayerKeyframesView::rows() const {
    const auto t = timeline.lock();
    if (!t || !t->keyframeState()) return nullptr;
    const auto it = t->keyframeState()->keyframes.find(layerId);
    return it == t->keyframeState()->keyframes.end() ? nullptr : &it->second;
}

// Held at a minimum because selectRowAndFrame() divides by it and the layout spaces cells with it.
// The default stands in while no timeline or editor is attached.
double LayerKeyframesView::frameWidth() const {
    const auto t = timeline.lock();
    if (!t || !editor()) return TimelineMetrics::DEFAULT_FRAME_WIDTH;
    return std::max(t->singleFrameWidth(), TimelineMetrics::MIN_SINGLE_FRAME_WIDTH);
}

// Compares the timeline's own width, not the clamped one from frameWidth(). In this mode diamonds
// may hang over the left edge, which pointInside() and hitTest() allow for.
bool LayerKeyframesView::continuous() const {
    const auto t = timeline.lock();
    return t && editor() && t->singleFrameWidth() < TimelineMetrics::MIN_DISCRETE_FRAME_WIDTH;
}

// Needs the view to be owned by a shared pointer already, because of shared_from_this(). That is
// why refresh() calls it on first use instead of a constructor.
void LayerKeyframesView::makeCollectionView() {
    const auto self = std::static_pointer_cast<LayerKeyframesView>(shared_from_this());
    auto view = CollectionViewPro::make(bounds(), std::make_unique<KeyframesFlowLayout>(self),
                                        std::make_unique<CollectionFadeAnimation>());
    addSubview(view);
    view->registerCell<KeyframeCell>("cell");
    view->dataSource = std::static_pointer_cast<CollectionViewProDataSource>(self);
    view->delegate = std::static_pointer_cast<CollectionViewProDelegate>(self);
    view->dragDelegate = std::static_pointer_cast<CollectionViewProDragDelegate>(self);
    view->dropDelegate = std::static_pointer_cast<CollectionViewProDropDelegate>(self);
    // Gives the collection's drag and drop the editor's own edit history, when there is one.
    if (const auto e = editor())
        if (const auto history = e->history()) view->dragAndDropOptions().history = history->editHistory();
    if (const auto scroll = view->scrollView()) {
        // This inner scroll view must not scroll by itself, since the timeline's rows view does
        // the scrolling. Clipping is turned off so that a diamond reaching past the edge, such as
        // one on the first frame, is still drawn whole.
        scroll->setScrollEnabled(false);
        scroll->setClipsToBounds(false);
    }
    view->setClipsToBounds(false);
    view->options.dragItemAlphaForValidDrop = 0.3;
    view->options.dragItemAlphaForForbiddenDrop = 0.1;
    view->setAccessibilityIdentifier("timeline.keyframeRows");
    mCollectionView = view;
}

// Secondary ids come first and the primary last. The collection view must exist. The result is a
// copy, so callers can deselect cells while looping over it.
std::vector<GUID> LayerKeyframesView::selectedIds() const {
    std::vector<GUID> out(mCollectionView->secondarySelection().begin(), mCollectionView->secondarySelection().end());
    if (const auto& p = mCollectionView->primarySelection()) out.push_back(*p);
    return out;
}

void LayerKeyframesView::deselectAll() {
    if (!mCollectionView) return;
    if (const auto p = mCollectionView->primarySelection()) mCollectionView->deselectCell(*p);
    // Copied first, because deselectCell() changes the very set that would be iterated.
    const std::vector<GUID> ids(mCollectionView->secondarySelection().begin(), mCollectionView->secondarySelection().end());
    for (const GUID& id : ids) {
        mCollectionView->deselectCell(id);
        // The delegate method is called by hand so that the keyframe also leaves the editor's
        // selection. It needs the cell's index path, so an id without a live cell is deselected in
        // the collection alone.
        if (const auto cell = mCollectionView->cell(id)) collectionViewProDidDeselect(*mCollectionView, *cell);
    }
}

void LayerKeyframesView::layoutSubviews() {
    CollectionViewProSupplementaryCell::layoutSubviews();
    if (mCollectionView && mCollectionView->frame() != bounds()) mCollectionView->setFrame(bounds());
}

// Reloads the cells, lays the highlight bands again and prunes the keyframe selection to the
// highlighted rows. The reload comes first because the later steps read index paths from the
// cells.
void LayerKeyframesView::refresh() {
    if (!mCollectionView) makeCollectionView();
    if (mCollectionView->frame() != bounds()) mCollectionView->setFrame(bounds());
    if (const auto t = timeline.lock()) mCollectionView->collectionViewForAutoScroll = t->views().rows;
    mCollectionView->reloadData(false);
    // Bands go back to the pool on each refresh and are taken out again below, so no new views are
    // made unless more rows are highlighted than ever before.
    for (const auto& band : mSelectedHighlights) {
        band->removeFromSuperview();
        mHighlightPool.push_back(band);
    }
    mSelectedHighlights.clear();

    const auto e = editor();
    const KeyframeUIState::KeyframesInLayer* entry = rows();
    if (!e || !entry || e->editState().selectedAnimationLayer != layerId) {
        deselectAll();
        // Zeroing the count makes the next refresh with this layer selected see a difference, if
        // it has any keyframes, and so start from an empty cell selection.
        mPreviousKeyframeCount = 0;
        return;
    }
    const ProjectEditState& state = e->editState();
    const double w = frameWidth();
    std::unordered_set<int64_t> highlighted;
    for (size_t i = 0; i < entry->visiblePropertiesOrGroups.size(); ++i) {
        const KeyframeTrack& t = entry->visiblePropertiesOrGroups[i];
        // A row is highlighted when it is selected itself or when the group it was expanded from
        // is. With a group in row 0 and its channels in rows 1 and 2, selecting the group alone
        // highlights rows 0, 1 and 2.
        bool selected = state.selectedChannelsOrGroups.contains(t);
        if (!selected)
            if (const auto g = entry->groupsOfExpandedChannels.find(t); g != entry->groupsOfExpandedChannels.end())
                selected = state.selectedChannelsOrGroups.contains(g->second);
        if (!selected) continue;
        std::shared_ptr<PropertyHighlightView> band;
        if (mHighlightPool.empty()) {
            band = PropertyHighlightView::make();
        } else {
            band = mHighlightPool.back();
            mHighlightPool.pop_back();
        }
        const bool group = t.channel.kind == KeyframeChannel::Kind::channel && t.channel.name == "property_group";
        band->highlight->setBackgroundColor(group ? theme::colors().propertyGroupHighlight : theme::colors().propertyHighlight);
        addSubview(band);
        // Keeps the bands behind the collection view, which would otherwise have them drawn over
        // its diamonds.
        sendSubviewToBack(*band);
        mSelectedHighlights.push_back(band);
        band->setFrame(timeline::propertyHighlightFrame(entry->continuitySegmentRange, int64_t(i), w));
        highlighted.insert(int64_t(i));
    }
    const int64_t count = timeline::keyframeCount(*entry);
    // Item ids are built from a track and a position, not from the keyframe itself. If item 1 of 4
    // is deleted, the old item 2 becomes item 1, and a kept selection would silently name a
    // different keyframe. A changed count therefore clears the selection.
    if (count != mPreviousKeyframeCount) deselectAll();
    std::unordered_map<KeyframeTrack, std::unordered_set<int64_t>> kept;
    // Keeps the selected cells whose row is still highlighted and deselects the others. Ids
    // without a live cell are passed over, since their row cannot be read, and so do not reach the
    // set handed to the editor.
    for (const GUID& id : selectedIds()) {
        const auto cell = mCollectionView->cell(id);
        if (!cell) continue;
        const int64_t section = cell->indexPath.section;
        if (highlighted.contains(section) && section < int64_t(entry->visiblePropertiesOrGroups.size()))
            kept[entry->visiblePropertiesOrGroups[size_t(section)]].insert(cell->indexPath.item);
        else
            mCollectionView->deselectCell(id);
    }
    if (state.selectedAnimationLayer == layerId) setSelectedKeyframes(*e, std::move(kept));
    mPreviousKeyframeCount = count;
    // With no highlighted row no keyframe may stay selected, and the zeroed count has the next
    // highlight start clean.
    if (highlighted.empty()) {
        deselectAll();
        mPreviousKeyframeCount = 0;
    }
}

// Selects the keyframes under a rectangle given in this view's coordinates and adds the rows it
// spans to the selected ones. Works for the selected layer alone.
void LayerKeyframesView::selectKeyframesIn(graphics::Rect rect) {
    const auto e = editor();
    if (!e || e->editState().selectedAnimationLayer != layerId || !mCollectionView) return;
    // A rectangle with an infinite or undefined side would spoil the conversion and the row lookup
    // below, so that side collapses to zero.
    if (!std::isfinite(rect.size.width)) rect.size.width = 0;
    if (!std::isfinite(rect.size.height)) rect.size.height = 0;
    mCollectionView->secondarySelectCells(mCollectionView->convertToView(rect, mCollectionView->scrollView().get()), true);
    if (const KeyframeUIState::KeyframesInLayer* entry = rows()) {
        const auto count = int64_t(entry->visiblePropertiesOrGroups.size());
        const int64_t r0 = timeline::propertyRowAtY(rect.origin.y, count);
        const int64_t r1 = timeline::propertyRowAtY(rect.origin.y + rect.size.height, count);
        // A negative row stands for no row. The indexing below relies on both results staying
        // under count. For r0 = 1 and r1 = 3, rows 1, 2 and 3 join the tracks already selected and
        // none is removed.
        if (r0 >= 0 && r1 >= r0) {
            ProjectEditState::TrackSet tracks = e->editState().selectedChannelsOrGroups;
            for (int64_t r = r0; r <= r1; ++r) tracks.insert(entry->visiblePropertiesOrGroups[size_t(r)]);
            setSelectedTracks(*e, std::move(tracks));
        }
    }
    if (const auto& tap = mCollectionView->backgroundTapRec(); tap && tap->isEnabled()) {
        // Switching a gesture recogniser off and on cancels the touch it is tracking, so the end
        // of a rectangle selection does not also arrive as a background tap, which would clear the
        // selection just made.
        tap->setEnabled(false);
        tap->setEnabled(true);
    }
}

// In continuous mode the view also accepts touches a little to its left, within its own height,
// for diamonds that stick out there. Keep the reach equal to the one in hitTest().
bool LayerKeyframesView::pointInside(graphics::Point p, const ui::Event* event) const {
    if (continuous() && p.x < 0) {
        const graphics::Rect b = bounds();
        return p.x >= b.origin.x - KeyframeRowsMetrics::LEFT_TOUCH_REACH && p.y >= b.origin.y &&
               p.y < b.origin.y + b.size.height;
    }
    return CollectionViewProSupplementaryCell::pointInside(p, event);
}

std::shared_ptr<ui::View> LayerKeyframesView::hitTest(graphics::Point p, const ui::Event* event) {
    // The usual hit test asks each view on the way down whether it holds the point, and the
    // collection view would refuse a negative x. Cells that start left of zero are therefore tried
    // directly. With a shared origin, a cell at x = -6 and 12 wide is hit by a touch at -4, which
    // is 2 inside the cell.
    if (continuous() && p.x < 0 && p.x >= -KeyframeRowsMetrics::LEFT_TOUCH_REACH && mCollectionView) {
        if (const auto scroll = mCollectionView->scrollView())
            for (const auto& v : scroll->subviews()) {
                const auto cell = std::dynamic_pointer_cast<KeyframeCell>(v);
                if (!cell || cell->frame().origin.x >= 0) continue;
                const graphics::Point inCell = convertToView(p, cell.get());
                const graphics::Rect b = cell->bounds();
                if (inCell.x >= 0 && inCell.x < b.size.width && inCell.y >= 0 && inCell.y < b.size.height) return cell;
            }
    }
    return CollectionViewProSupplementaryCell::hitTest(p, event);
}

// --- Data source and delegate ----------------------------------------------------------------------

int64_t LayerKeyframesView::numberOfSections(CollectionViewPro&) {
    const auto* entry = rows();
    return entry ? int64_t(entry->visiblePropertiesOrGroups.size()) : 0;
}

// A visible row without a keyframe list still keeps its section and reports zero items, so section
// numbers go on matching row numbers.
int64_t LayerKeyframesView::collectionViewProNumberOfItemsInSection(CollectionViewPro&, int64_t section) {
    const auto* entry = rows();
    if (!entry || section < 0 || section >= int64_t(entry->visiblePropertiesOrGroups.size())) return 0;
    const auto it = entry->keyframes.find(entry->visiblePropertiesOrGroups[size_t(section)]);
    return it == entry->keyframes.end() ? 0 : int64_t(it->second.size());
}

// The id depends on the item's position in its row, so it stays the same for a position and not
// for a keyframe. Code that reorders or removes keyframes has to drop the selection, as refresh()
// and the hover code do. An index path outside the rows gives an empty GUID.
GUID LayerKeyframesView::collectionViewProIdForItemAt(CollectionViewPro&, PMIndexPath indexPath) {
    const auto* entry = rows();
    if (!entry || indexPath.section < 0 || indexPath.section >= int64_t(entry->visiblePropertiesOrGroups.size()))
        return GUID();
    return timeline::keyframeItemId(entry->visiblePropertiesOrGroups[size_t(indexPath.section)], indexPath.item);
}

std::shared_ptr<CollectionViewProCell> LayerKeyframesView::collectionViewProCellForItemAt(CollectionViewPro& view,
                                                                                         PMIndexPath indexPath) {
    auto cell = view.dequeueReusableCell("cell", indexPath);
    // Found by the row's layer, channel and position ("timeline.keyframe.Apos1").
    if (cell) cell->setAccessibilityIdentifier("timeline.keyframe." + collectionViewProIdForItemAt(view, indexPath).text());
    return cell;
}

void LayerKeyframesView::collectionViewProDidSelect(CollectionViewPro&, CollectionViewProCell& cell, bool) {
    const auto e = editor();
    const auto* entry = rows();
    const int64_t section = cell.indexPath.section;
    // A cell can still carry the index path of a longer row list, so the section is checked before
    // it is used as an index.
    if (!e || !entry || section < 0 || section >= int64_t(entry->visiblePropertiesOrGroups.size())) return;
    addSelectedKeyframe(*e, entry->visiblePropertiesOrGroups[size_t(section)], cell.indexPath.item);
}

void LayerKeyframesView::collectionViewProDidDeselect(CollectionViewPro&, CollectionViewProCell& cell) {
    const auto e = editor();
    const auto* entry = rows();
    const int64_t section = cell.indexPath.section;
    if (!e || !entry || section < 0 || section >= int64_t(entry->visiblePropertiesOrGroups.size())) return;
    removeSelectedKeyframe(*e, entry->visiblePropertiesOrGroups[size_t(section)], cell.indexPath.item);
}

// Has to be taken before a tap changes anything. offerActionsAfterTap() compares against it to
// learn whether the tap landed on what was already selected.
LayerKeyframesView::TapMemory LayerKeyframesView::remember() const {
    TapMemory m;
    m.selected = selectedIds();
    if (const auto e = editor()) {
        m.currentFrame = e->currentFrame();
        m.selectedLayer = e->editState().selectedAnimationLayer;
        m.selectedRows = e->editState().selectedChannelsOrGroups;
    }
    return m;
}

// Picks the frame first, from the diamond under the point or else from the x position, then the
// property row from the y position. The point is in the inner scroll view's coordinates.
void LayerKeyframesView::selectRowAndFrame(graphics::Point p) {
    const auto e = editor();
    const auto t = timeline.lock();
    const auto* entry = rows();
    if (!e || !t || !entry) return;
    bool selectedFrame = false;
    if (const auto scroll = mCollectionView->scrollView()) {
        const auto& subviews = scroll->subviews();
        // Goes from the last subview to the first, so where diamonds overlap the one drawn on top
        // wins. The keyframe's own frame is used, as its diamond can reach over neighbouring
        // frames.
        for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
            const auto cell = std::dynamic_pointer_cast<KeyframeCell>(*it);
            if (!cell || !cell->pointInside(scroll->convertToView(p, cell.get()))) continue;
            const PMIndexPath ip = cell->indexPath;
            if (ip.section >= 0 && ip.section < int64_t(entry->visiblePropertiesOrGroups.size())) {
                const auto list = entry->keyframes.find(entry->visiblePropertiesOrGroups[size_t(ip.section)]);
                if (list != entry->keyframes.end() && ip.item >= 0 && ip.item < int64_t(list->second.size())) {
                    t->taps().select(layerId, list->second[size_t(ip.item)].frame);
                    selectedFrame = true;
                }
            }
            // The search ends at the topmost cell hit, even if its index path no longer matches a
            // keyframe. The position-based choice below then takes over.
            break;
        }
        if (!selectedFrame)
            if (const auto rowsView = t->rows(); rowsView && rowsView->scrollView()) {
                const graphics::Point q = scroll->convertToView(p, rowsView->scrollView().get());
                if (const auto row = t->rowGeometry().rowIndexAtY(q.y))
                    if (const auto layer = t->layerAtRow(*row); layer && e->currentClip()->layers.contains(layer->id())) {
                        // Frames count from 1. With an inset of 20 and a width of 10, q.x = 57
                        // gives 3.7, cut to 3, so frame 4. A point left of the first frame is
                        // raised to 1, and the clamp keeps the value within what a 64-bit integer
                        // can hold before the cast.
                        const double f = std::trunc((q.x - rowsView->contentInset.left) / frameWidth()) + 1;
                        t->taps().select(layer->id(), std::max<int64_t>(int64_t(std::clamp(f, -1e15, 1e15)), 1));
                    }
            }
    }
    const auto count = int64_t(entry->visiblePropertiesOrGroups.size());
    // A tap at 2.4 row heights falls in row 2, and one above the rows counts as row 0. Below the
    // last row the method returns with the row selection unchanged.
    const int64_t n = std::max<int64_t>(int64_t(std::floor(p.y / KeyframeRowsMetrics::ROW_HEIGHT)), 0);
    if (n >= count) return;
    const KeyframeTrack track = entry->visiblePropertiesOrGroups[size_t(n)];
    ProjectEditState::TrackSet selectedRows = e->editState().selectedChannelsOrGroups;
    // Tapping an unselected row replaces the selection, while tapping a selected one keeps its
    // companions. The latter leaves the set unchanged, which is what lets offerActionsAfterTap()
    // go on.
    if (!selectedRows.contains(track)) selectedRows.clear();
    selectedRows.insert(track);
    // A group row brings in each visible row that shares its layer id.
    if (track.channel.kind == KeyframeChannel::Kind::channel && track.channel.name == "property_group")
        for (const KeyframeTrack& other : entry->visiblePropertiesOrGroups)
            if (other.layerId == track.layerId) selectedRows.insert(other);
    setSelectedTracks(*e, std::move(selectedRows));
    e->editor()->setNeedsRefresh(RefreshFlags::changeSelection);
    e->editor()->setNeedsRefresh(RefreshFlags::changeProperty);
}

void LayerKeyframesView::offerActionsAfterTap(const TapMemory& before, const std::shared_ptr<ui::View>& anchor,
                                              std::optional<graphics::Rect> anchorRect, bool fromKeyframe) {
    const auto e = editor();
    const auto t = timeline.lock();
    const auto* entry = rows();
    if (!e || !t || !entry) return;
    // Actions are offered for a tap on something already selected. If the tap changed the layer or
    // the rows, it was a selecting tap and ends here.
    if (e->editState().selectedAnimationLayer != before.selectedLayer ||
        e->editState().selectedChannelsOrGroups != before.selectedRows)
        return;
    const std::vector<GUID> after = selectedIds();
    std::vector<KeyframeTrack> tracks;
    int64_t low = 0, high = 0;
    if (!after.empty()) {
        // A keyframe that was not selected before the tap also makes it a selecting tap.
        for (const GUID& id : after)
            if (std::find(before.selected.begin(), before.selected.end(), id) == before.selected.end()) return;
        // Restores keyframes the tap dropped, so the actions cover the whole earlier selection.
        // With A, B and C selected and B alone left after the tap, A and C are selected again. Ids
        // that no longer have a place in the layout are skipped.
        for (const GUID& id : before.selected) {
            if (std::find(after.begin(), after.end(), id) != after.end()) continue;
            if (!mCollectionView->cellAttributesFrame(id)) continue;
            mCollectionView->selectCell(id, true);
            if (const auto cell = mCollectionView->cell(id)) collectionViewProDidSelect(*mCollectionView, *cell, true);
        }
        bool any = false;
        for (const GUID& id : before.selected) {
            const auto cell = mCollectionView->cell(id);
            if (!cell) continue;
            const PMIndexPath ip = cell->indexPath;
            if (ip.section < 0 || ip.section >= int64_t(entry->visiblePropertiesOrGroups.size())) continue;
            const KeyframeTrack& track = entry->visiblePropertiesOrGroups[size_t(ip.section)];
            if (std::find(tracks.begin(), tracks.end(), track) == tracks.end()) tracks.push_back(track);
            const auto list = entry->keyframes.find(track);
            if (list == entry->keyframes.end() || ip.item < 0 || ip.item >= int64_t(list->second.size())) continue;
            const int64_t f = list->second[size_t(ip.item)].frame;
            low = any ? std::min(low, f) : f;
            high = any ? std::max(high, f) : f;
            any = true;
        }
        const int64_t current = e->currentFrame();
        // The current frame must be the first or last of the selected frames. For keyframes at 3,
        // 7 and 12, frames 3 and 12 go on to the actions and frame 7 does not, though the restored
        // selection stays.
        if (!any || (low != current && high != current)) return;
    } else {
        // With no keyframes selected, the tap must have stayed on the same frame. The actions then
        // cover the selected rows at that single frame, so low and high are equal.
        if (e->currentFrame() != before.currentFrame) return;
        for (const KeyframeTrack& track : entry->visiblePropertiesOrGroups)
            if (e->editState().selectedChannelsOrGroups.contains(track)) tracks.push_back(track);
        low = high = before.currentFrame;
    }
    // The call runs after a delay, so it holds weak references and copies of the tracks and
    // frames. If the timeline or the anchor is gone by then, or the anchor was null from the
    // start, nothing is shown.
    const std::weak_ptr<TimelineViewController> weakTimeline = t;
    const std::weak_ptr<ui::View> weakAnchor = anchor;
    t->taps().performAfterTapDelay([weakTimeline, weakAnchor, tracks, low, high, anchorRect, fromKeyframe] {
        const auto timeline = weakTimeline.lock();
        const auto view = weakAnchor.lock();
        if (!timeline || !view) return;
        timeline->frameActions().showKeyframeActions(tracks, fromKeyframe, {low, high}, false, view, anchorRect);
    });
}

void LayerKeyframesView::collectionViewProDidTap(CollectionViewPro& view, CollectionViewProCell& cell) {
    const auto e = editor();
    const auto location = cell.getTapLocation();
    if (!e || !location || !cell.tapRec()) return;
    // Shifts the tap from the cell's coordinates to the scroll content's, which
    // selectRowAndFrame() expects. A tap at (3, 5) in a cell at (40, 20) becomes (43, 25).
    const graphics::Point p{location->x + cell.frame().origin.x, location->y + cell.frame().origin.y};
    const TapMemory before = remember();
    selectRowAndFrame(p);
    const GUID id = cell.id;
    // A keyframe that was not selected starts a new selection: the other secondary cells are
    // dropped and the row selection shrinks to the tapped row. With rows 1, 2 and 3 selected,
    // tapping such a keyframe in row 2 leaves row 2, and that change stops the actions from being
    // offered.
    if (!view.secondarySelection().contains(id) && view.primarySelection() != id) {
        const std::vector<GUID> ids(view.secondarySelection().begin(), view.secondarySelection().end());
        for (const GUID& other : ids) {
            view.deselectCell(other);
            if (const auto c = view.cell(other)) collectionViewProDidDeselect(view, *c);
        }
        if (const auto* entry = rows(); entry && cell.indexPath.section >= 0 &&
                                        cell.indexPath.section < int64_t(entry->visiblePropertiesOrGroups.size())) {
            ProjectEditState::TrackSet selectedRows = e->editState().selectedChannelsOrGroups;
            bool changed = false;
            for (size_t r = 0; r < entry->visiblePropertiesOrGroups.size(); ++r) {
                if (int64_t(r) == cell.indexPath.section) continue;
                changed |= selectedRows.erase(entry->visiblePropertiesOrGroups[r]) != 0;
            }
            if (changed) {
                setSelectedTracks(*e, std::move(selectedRows));
                e->editor()->setNeedsRefresh(RefreshFlags::changeSelection);
                e->editor()->setNeedsRefresh(RefreshFlags::changeProperty);
            }
        }
    }
    // Comes before the comparison in offerActionsAfterTap(), which reads the selection as the tap
    // leaves it.
    view.selectCell(id, false);
    const auto anchor = view.cell(id);
    offerActionsAfterTap(before, anchor ? std::static_pointer_cast<ui::View>(anchor) : nullptr, std::nullopt, true);
}

void LayerKeyframesView::collectionViewProDidTapScrollView(CollectionViewPro& view, graphics::Point location) {
    const auto e = editor();
    const auto scroll = view.scrollView();
    if (!e || !scroll) return;
    const double w = frameWidth();
    // A zero-sized rectangle at the middle of the current frame's column and the tapped row. With
    // frame 5 and a width of 10, x is 45. Taking the frame before the tap is applied is fine,
    // because the actions need it unchanged.
    const graphics::Rect anchorRect{{(double(e->currentFrame()) - 1 + 0.5) * w,
                                     (std::floor(location.y / KeyframeRowsMetrics::ROW_HEIGHT) + 0.5) * KeyframeRowsMetrics::ROW_HEIGHT},
                                    {0, 0}};
    const TapMemory before = remember();
    // Cleared after remember() and before the comparison, so a background tap takes the branch
    // without selected keyframes.
    if (const auto p = view.primarySelection()) view.deselectCell(*p);
    view.resetSecondarySelection();
    selectRowAndFrame(location);
    offerActionsAfterTap(before, scroll, anchorRect, false);
}

// --- Drag and drop ---------------------------------------------------------------------------------

std::shared_ptr<DragData> LayerKeyframesView::collectionViewProDragDataFor(CollectionViewPro&, CollectionViewProCell& cell,
                                                                           graphics::Point) {
    const auto t = timeline.lock();
    const auto* entry = rows();
    // Returns no drag data while the timeline zoom is changing, so a pinch is not mixed up with a
    // keyframe drag.
    if (!t || !entry || t->taps().isChangingTimelineZoom()) return nullptr;
    const PMIndexPath ip = cell.indexPath;
    if (ip.section < 0 || ip.section >= int64_t(entry->visiblePropertiesOrGroups.size())) return nullptr;
    const KeyframeTrack& track = entry->visiblePropertiesOrGroups[size_t(ip.section)];
    const auto list = entry->keyframes.find(track);
    if (list == entry->keyframes.end() || ip.item < 0 || ip.item >= int64_t(list->second.size())) return nullptr;
    return std::make_shared<DragData>(KeyframesMoveData::DragItemData{track.channel, list->second[size_t(ip.item)]});
}

void LayerKeyframesView::collectionViewProWillBeginDragWith(CollectionViewPro&, CollectionDragSession&) {
    // Stops the timeline from scrolling under the drag. Both ways a drag can finish go through
    // endDrag(), which turns scrolling on again.
    if (const auto t = timeline.lock())
        if (const auto rowsView = t->rows(); rowsView && rowsView->scrollView()) rowsView->scrollView()->setScrollEnabled(false);
}

std::optional<CollectionViewDropProposalIntent> LayerKeyframesView::collectionViewProDropIntentForHoverAt(
    CollectionViewPro& view, graphics::Point location, CollectionDragSession& session) {
    const auto e = editor();
    if (!e || session.dragItems.empty()) return CollectionViewDropProposalIntent::forbidden;
    const auto scroll = view.scrollView();
    const double width = scroll ? scroll->bounds().size.width : view.bounds().size.width;
    const std::optional<int64_t> frame = timeline::keyframeHoverFrame(location.x, width, frameWidth(), continuous());
    if (!frame) return CollectionViewDropProposalIntent::forbidden;
    // The first hover gathers the dragged keyframes into one move record and stores it in the
    // session. Later hovers find that record and update it, so the drag keeps its state from one
    // position to the next.
    auto* data = std::any_cast<std::shared_ptr<KeyframesMoveData>>(&session.localData);
    if (!data) {
        std::vector<KeyframesMoveData::DragItemData> items;
        int64_t reference = -1;
        for (size_t i = 0; i < session.dragItems.size(); ++i) {
            const auto& item = session.dragItems[i];
            if (reference < 0 && item->isMainDragItem) reference = int64_t(i);
            if (!item->data) continue;
            if (const auto* d = std::any_cast<KeyframesMoveData::DragItemData>(&item->data->data)) items.push_back(*d);
        }
        session.localData = std::make_shared<KeyframesMoveData>(std::move(items), std::max<int64_t>(reference, 0));
        // Fetched again because the earlier lookup gave null, and the record now lives inside the
        // session's storage.
        data = std::any_cast<std::shared_ptr<KeyframesMoveData>>(&session.localData);
    }
    moveKeyframesAndUpdateMoveData(*e, MoveKeyframesAction{*frame, *data});
    // Once keyframes have changed order, the position-based ids of the selected cells would name
    // other keyframes, so the selection is dropped.
    if ((*data)->movesDidReorderKeyframes) {
        if (const auto p = view.primarySelection()) view.deselectCell(*p);
        view.resetSecondarySelection();
    }
    return (*data)->moves.empty() ? CollectionViewDropProposalIntent::forbidden : CollectionViewDropProposalIntent::insertAt;
}

// Shared by cancel and drop. Scrolling is turned on before the early returns, so a null session or
// a lost editor cannot leave the timeline locked.
void LayerKeyframesView::endDrag(CollectionDragSession* session) {
    const auto t = timeline.lock();
    if (t)
        if (const auto rowsView = t->rows(); rowsView && rowsView->scrollView()) rowsView->scrollView()->setScrollEnabled(true);
    const auto e = editor();
    if (!e || !session) return;
    // The record exists only if a hover got as far as making one. Without it there is nothing to
    // render or refresh.
    if (const auto* data = std::any_cast<std::shared_ptr<KeyframesMoveData>>(&session->localData); data && *data) {
        if (const auto& canvas = e->canvas()) canvas->setNeedsRender(std::nullopt, true, true);
        e->editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
    }
}

void LayerKeyframesView::collectionViewProDidCancelDragWith(CollectionViewPro&, CollectionDragSession* session) {
    endDrag(session);
}

void LayerKeyframesView::collectionViewProPerformDropWith(CollectionViewPro&, CollectionViewProDropCoordinator& coordinator) {
    endDrag(&coordinator.dragSession);
    // Skips the drop when the coordinator has already started one.
    if (!coordinator.didInitiateDrop) {
        if (coordinator.dropIntent == CollectionViewDropIntent::insertInto) coordinator.dropIntoHoveringCell();
        else coordinator.dropToPlaceholder();
    }
}

}  // namespace pemlark
