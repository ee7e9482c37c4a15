/*
 * Feeds a collection view from a cached copy of the owner's tracks and turns taps, swipes and
 * button presses into calls back to the owner. A refresh replaces the cache, reloads the rows and
 * then applies the owner's selection, so the cache and the rows change together. Handlers act on
 * tracks, not row numbers, and selection changes are only requested here: the rows follow what the
 * owner reports at the next refresh.
 */
#include "engine/ui/layers/LayerPropertyListView.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/ThemeStyles.hpp"
#include "engine/toolkit/animation/AnimatedPressView.hpp"
#include "engine/toolkit/collection/CollectionAnimation.hpp"
#include "engine/toolkit/collection/CollectionViewProCell.hpp"
#include "engine/toolkit/collection/SwipeController.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/ui/controls/Label.hpp"

namespace pemlark {
namespace {

// Registration and dequeuing must use the same identifier.
constexpr const char* PROPERTY_CELL = "cell";

// One property row: a rounded ground with the title and, on plain rows of lists of two or more,
// a button that hides the property.
class PropertyCell final : public CollectionViewProCell {
public:
    enum class Style : uint8_t { default_ = 0, propertyGroupHeading = 1 };

    explicit PropertyCell(graphics::Rect frame = {}) : CollectionViewProCell(frame) {}
    // Once shared: its views hold it as their superview.
    void setUp() {
        CollectionViewProCell::setUp();
        mContainer = std::make_shared<ui::View>();
        // Placed by frame, with what it wraps.
        auto [_, wrapper] = AnimatedPressView::wrap(mContainer);
        mWrapper = wrapper;
        // The frames are set by hand in layoutSubviews, so the wrapper must not wait for
        // constraints.
        mWrapper->setTranslatesAutoresizingMaskIntoConstraints(true);
        addSubview(mWrapper);
        mContainer->layer().setCornerRadius(4);
        mContainer->setClipsToBounds(true);
        mNameLabel = std::make_shared<ui::Label>();
        mContainer->addSubview(mNameLabel);
        mHideButton = Button::make(ui::ButtonType::system);
        mHideButton->setImage(Icon::actions_close.image());
        mHideButton->setTintColor(theme::colors().foreground_70);
        mContainer->addSubview(mHideButton);
        set(Style::default_);
    }

    // Weak, because the list holds the collection view that holds its cells; a strong pointer back
    // would keep them all alive.
    std::weak_ptr<LayerPropertyListView> propertyListView;
    [[nodiscard]] Style style() const { return mStyle; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& nameLabel() const { return mNameLabel; }
    [[nodiscard]] const std::shared_ptr<Button>& hideButton() const { return mHideButton; }

    // Colours depend on style and selection together, so both setters end here. An unselected
    // heading has no ground at all. Layout is asked for because the style also decides whether the
    // hide button shows.
    void set(Style style) {
        mStyle = style;
        const auto& c = theme::colors();
        const bool heading = style == Style::propertyGroupHeading;
        if (mSelected) mContainer->setBackgroundColor(heading ? c.propertyGroupHighlight : c.propertyHighlight);
        else mContainer->setBackgroundColor(heading ? std::nullopt : std::optional(c.defaultLayerCell));
        if (heading) stylePropertyCellHeadingLabel(*mNameLabel, mSelected);
        else stylePropertyCellLabel(*mNameLabel, mSelected);
        setNeedsLayout();
    }

    [[nodiscard]] bool supportsSwipeActions() const override { return true; }
    void setSelected(bool selected, bool) override {
        mSelected = selected;
        set(mStyle);
    }
    [[nodiscard]] bool isSelected() const { return mSelected; }

    //  |16| name ............................ |35|
    //                                    [x] |3|   the button 25 × 25, centred
    void layoutSubviews() override {
        // In a row of 200 × 30 the name starts at x 16, y 8 and is 149 wide, ending at 165; the
        // button sits at x 172, y 2.5 and ends 3 short of the edge. Below a width of 51 the name's
        // width is held at 0 rather than going negative.
        CollectionViewProCell::layoutSubviews();
        const graphics::Size size = bounds().size;
        mWrapper->setFrame({{0, 0}, size});
        mContainer->setFrame({{0, 0}, size});
        mNameLabel->setFrame({{16, (size.height - 14) / 2}, {std::max(0.0, size.width - 16 - 35), 14}});
        mHideButton->setFrame({{size.width - 3 - 25, (size.height - 25) / 2}, {25, 25}});
        const auto list = propertyListView.lock();
        // Headings count as tracks here, so a heading with one property makes two and that
        // property gets its button. The test runs only in layout, so a changed count shows once
        // the cell is laid out again.
        const bool shown = list && list->cachedVisibleKeyframeTracks().size() >= 2 && mStyle == Style::default_;
        mHideButton->setHidden(!shown);
    }

private:
    Style mStyle = Style::default_;
    bool mSelected = false;
    std::shared_ptr<ui::View> mContainer, mWrapper;
    std::shared_ptr<ui::Label> mNameLabel;
    std::shared_ptr<Button> mHideButton;
};

}  // namespace

// The layer is part of the id because one list can hold the same channel for several layers.
GUID LayerPropertyListView::rowId(const KeyframeTrack& track) {
    return GUID(track.layerId.text() + "//" + track.channel.stringValue());
}

bool LayerPropertyListView::isHeading(const KeyframeTrack& track) {
    return track.channel == KeyframeChannel::channel("property_group");
}

// setUp calls shared_from_this, which needs an owning shared_ptr and so can't run in the
// constructor.
std::shared_ptr<LayerPropertyListView> LayerPropertyListView::make(graphics::Rect frame) {
    auto list = std::make_shared<LayerPropertyListView>(frame);
    list->setUp();
    return list;
}

LayerPropertyListView::LayerPropertyListView(graphics::Rect frame) : ui::View(frame) {}

void LayerPropertyListView::setUp() {
    auto layout = std::make_unique<CollectionFlowLayout>();
    const auto self = std::static_pointer_cast<LayerPropertyListView>(shared_from_this());
    // Set while the layout is still held here, before it moves into the collection view.
    layout->delegate = self;
    mCollectionView = CollectionViewPro::make(bounds(), std::move(layout), std::make_unique<CollectionFadeAnimation>());
    addSubview(mCollectionView);
    mCollectionView->dataSource = self;
    mCollectionView->delegate = self;
    if (const auto scroll = mCollectionView->scrollView()) scroll->setScrollEnabled(false);
    mCollectionView->registerCell<PropertyCell>(PROPERTY_CELL);
}

void LayerPropertyListView::layoutSubviews() {
    ui::View::layoutSubviews();
    // Unchanged bounds leave the collection view alone, so repeated layout passes cost nothing.
    if (mCollectionView->frame() == bounds()) return;
    mCollectionView->setFrame(bounds());
    if (const auto scroll = mCollectionView->scrollView()) scroll->setFrame(mCollectionView->bounds());
}

// An index outside the cache gives nothing, so callers can pass a cell's index path even after the
// cache has shrunk.
std::optional<KeyframeTrack> LayerPropertyListView::track(int64_t index) const {
    if (index < 0 || index >= int64_t(mTracks.size())) return std::nullopt;
    return mTracks[size_t(index)];
}

void LayerPropertyListView::refresh(bool animated) {
    const auto owner = delegate.lock();
    // The cache is filled before the reload, since the data source methods answer from it. Without
    // an owner the list becomes empty.
    mTracks = owner ? owner->getVisiblePropertyIds(*this) : std::vector<KeyframeTrack>{};
    mCollectionView->reloadData(animated);
    const auto selected = owner ? owner->getSelectedProperties(*this) : std::unordered_set<KeyframeTrack>{};
    if (!selected.empty()) {
        std::unordered_set<GUID> ids;
        // The owner may report selected tracks that have no row here; only those in the cache are
        // turned into row ids.
        for (const KeyframeTrack& t : mTracks)
            if (selected.contains(t)) ids.insert(rowId(t));
        mCollectionView->setSecondarySelection(ids);
    } else {
        // With nothing selected both kinds of selection are cleared, as a tapped row may still be
        // the primary one.
        if (const auto primary = mCollectionView->primarySelection()) mCollectionView->deselectCell(*primary);
        mCollectionView->resetSecondarySelection();
    }
}

// The owner's name wins; without an owner or a name, the row id's text serves as the localization
// key.
std::string LayerPropertyListView::title(const KeyframeTrack& t) {
    if (const auto owner = delegate.lock())
        if (auto name = owner->getNameForProperty(*this, t)) return *name;
    return localized(rowId(t).text());
}

int64_t LayerPropertyListView::collectionViewProNumberOfItemsInSection(CollectionViewPro&, int64_t) {
    return int64_t(mTracks.size());
}

GUID LayerPropertyListView::collectionViewProIdForItemAt(CollectionViewPro&, PMIndexPath indexPath) {
    if (const auto t = track(indexPath.item)) return rowId(*t);
    return GUID();
}

std::shared_ptr<CollectionViewProCell> LayerPropertyListView::collectionViewProCellForItemAt(CollectionViewPro& view,
                                                                                            PMIndexPath indexPath) {
    auto cell = std::static_pointer_cast<PropertyCell>(view.dequeueReusableCell(PROPERTY_CELL, indexPath));
    // Set before the style, as layout reads the list to decide on the hide button.
    cell->propertyListView = std::static_pointer_cast<LayerPropertyListView>(shared_from_this());
    const auto t = track(indexPath.item);
    if (!t) return cell;
    cell->nameLabel()->setText(title(*t));
    cell->set(isHeading(*t) ? PropertyCell::Style::propertyGroupHeading : PropertyCell::Style::default_);
    cell->setAccessibilityIdentifier("layers.property." + rowId(*t).text());
    std::weak_ptr<LayerPropertyListView> weakSelf = cell->propertyListView;
    // A reused cell gets a new handler each time, replacing the one for its former row. The track
    // is captured by value, so the press hides the right property even if rows have moved.
    cell->hideButton()->onPress = [weakSelf, t = *t] {
        const auto self = weakSelf.lock();
        const auto owner = self ? self->delegate.lock() : nullptr;
        if (owner) owner->hideProperty(t, *self);
    };
    return cell;
}

void LayerPropertyListView::collectionViewProRefreshCell(CollectionViewPro&, CollectionViewProCell& cell) {
    // Only the title is renewed; style and hide handler stay as they were when the cell was
    // filled.
    if (const auto t = track(cell.indexPath.item)) static_cast<PropertyCell&>(cell).nameLabel()->setText(title(*t));
}

void LayerPropertyListView::collectionViewProDidTap(CollectionViewPro&, CollectionViewProCell& cell) {
    const auto t = track(cell.indexPath.item);
    const auto owner = delegate.lock();
    if (!t || !owner) return;
    // The tapped row goes first and clears the rest, then the heading's other rows are added
    // without clearing. With rows [L1 heading, L1 a, L1 b, L2 c], a tap on row 0 selects it alone,
    // then adds rows 1 and 2 and leaves row 3 out.
    owner->selectProperty(*t, true, *this);
    if (!isHeading(*t)) return;
    for (size_t i = 0; i < mTracks.size(); ++i)
        if (int64_t(i) != cell.indexPath.item && mTracks[i].layerId == t->layerId)
            owner->selectProperty(mTracks[i], false, *this);
}

std::shared_ptr<SwipeActionsConfiguration> LayerPropertyListView::collectionViewProSwipeActionsFor(
    CollectionViewPro&, SwipeDirection direction, PMIndexPath indexPath) {
    const auto t = track(indexPath.item);
    if (direction == SwipeDirection::left || !t) return nullptr;
    std::weak_ptr<LayerPropertyListView> weakSelf = std::static_pointer_cast<LayerPropertyListView>(shared_from_this());
    auto action = std::make_shared<SwipeAction>(std::nullopt, [weakSelf, t = *t](SwipeAction&, std::function<void()>) {
        const auto self = weakSelf.lock();
        const auto owner = self ? self->delegate.lock() : nullptr;
        if (!owner) return;
        // Selection is asked for when the action runs, not when the swipe is set up, so the toggle
        // follows the current state.
        if (owner->getSelectedProperties(*self).contains(t)) owner->deselectProperty(t, *self);
        else owner->selectProperty(t, false, *self);
    });
    action->backgroundColor = theme::colors().background_3;
    return SwipeActionsConfiguration::immediate(std::move(action));
}

graphics::Size LayerPropertyListView::sizeForItem(PMIndexPath) {
    const auto owner = delegate.lock();
    // The layout gets its delegate before the collection view is assigned, so a size asked for in
    // between has width 0. Each row has the same height, whatever its index.
    return {mCollectionView ? mCollectionView->bounds().size.width : 0,
            owner ? owner->getPropertyCellHeight(*this) : DEFAULT_ROW_HEIGHT};
}

}  // namespace pemlark
