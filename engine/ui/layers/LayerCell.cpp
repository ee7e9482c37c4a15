#include "engine/ui/layers/LayerCell.hpp"

#include "engine/core/Preferences.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/thumbnails/ThumbnailManager.hpp"
#include "engine/thumbnails/ThumbnailResources.hpp"
#include "engine/toolkit/animation/AnimatedPressView.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/controls/SmallViews.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/icons/Pattern.hpp"
#include "engine/toolkit/inputs/TextInputs.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/layers/LayersView.hpp"
#include "platform/image/SharedImage.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/core/Traits.hpp"

#include <algorithm>
#include <numbers>

namespace pemlark {

// --- Row layout ------------------------------------------------------------------------------

//  |m| clip 14 |6| arrow 24 |s| thumb |s| thumb |14| name ... |14| look 22 | look 22 | action 38 |14|
// m: 5 with the clipping arrow, 4 with the disclosure arrow alone, else 14. Hidden parts take no
// room and no spacing.
LayerCell::RowLayout LayerCell::rowLayout(const RowParts& p, graphics::Size container) {
    RowLayout l;
    l.leftMargin = p.clipping ? 5 : p.disclosure ? 4 : 14;
    struct Part {
        graphics::Rect* frame;
        double width, height, spacingAfter;
        bool flexible = false;
    };
    std::vector<Part> parts;
    if (p.clipping) parts.push_back({&l.clippingArrow, 14, 38, 6});
    if (p.disclosure) parts.push_back({&l.disclosureArrow, 24, 38, p.spacingAfterDisclosure});
    if (p.primary) parts.push_back({&l.primaryThumbnail, p.primarySize, p.primarySize, p.spacingAfterPrimary});
    if (p.secondary) parts.push_back({&l.secondaryThumbnail, p.secondarySize, p.secondarySize, p.spacingAfterSecondary});
    parts.push_back({&l.name, 0, 24, 14, true});
    if (p.quickLookColumns >= 1) parts.push_back({&l.quickLook, 22, 44, 0});
    if (p.quickLookColumns >= 2) parts.push_back({&l.quickLook2, 22, 44, 0});
    if (p.quickAction) parts.push_back({&l.quickAction, 38, 38, 0});
    double fixed = l.leftMargin + l.rightMargin;
    for (size_t i = 0; i < parts.size(); ++i) fixed += parts[i].width + (i + 1 < parts.size() ? parts[i].spacingAfter : 0);
    double x = l.leftMargin;
    for (size_t i = 0; i < parts.size(); ++i) {
        Part& part = parts[i];
        const double width = part.flexible ? std::max(0.0, container.width - fixed) : part.width;
        *part.frame = {{x, (container.height - part.height) / 2}, {width, part.height}};
        x += width + (i + 1 < parts.size() ? part.spacingAfter : 0);
    }
    return l;
}

LayerCell::RowParts LayerCell::rowParts() const {
    RowParts p;
    p.clipping = mClippingShown;
    p.disclosure = mDisclosureShown;
    p.primary = !mPrimary->isHidden();
    p.secondary = !mSecondary->isHidden();
    p.primaryStyle = mPrimary->style();
    p.secondaryStyle = mSecondary->style();
    p.primarySize = mPrimary->buttonWidth();
    p.secondarySize = mSecondary->buttonWidth();
    p.quickLookColumns = mShowsSecondColumn ? 2 : mShowsFirstColumn ? 1 : 0;
    p.quickAction = !mQuickActionWrapper->isHidden();
    p.spacingAfterDisclosure = mSpacingAfterDisclosure;
    p.spacingAfterPrimary = mSpacingAfterPrimary;
    p.spacingAfterSecondary = mSpacingAfterSecondary;
    return p;
}

// --- Thumbnails ------------------------------------------------------------------------------

LayerCell::Thumbnail::Thumbnail(LayerCell& cell, int64_t id) : mCell(&cell), mId(id) {
    mButton = Button::make(ui::ButtonType::custom);
    mButton->setUserInteractionEnabled(false);
    mButton->onPress = [this] { didPress(); };
}

void LayerCell::Thumbnail::set(Style style) {
    mStyle = style;
    const auto& c = theme::colors();
    Button& b = *mButton;
    b.setBackgroundColor(ui::Color::clear());
    b.setClipsToBounds(true);
    b.layer().setCornerRadius(4);
    b.layer().setBorderWidth(1);
    b.setContentMode(ui::ContentMode::scaleAspectFit);
    b.setTintColor(c.foreground);
    mWidth = mHeight = 40;
    switch (style) {
    case Style::image: {
        std::shared_ptr<ScreensEngine> engine;
        if (const auto list = mCell->layersView.lock()) engine = list->engine();
        const auto preferences = engine ? engine->preferences() : nullptr;
        if (preferences && !preferences->appearance().thumbnailCheckerPattern) b.setBackgroundColor(c.foregroundDark);
        else b.setBackgroundColor(Pattern::light_checker_pattern());
        b.setTintColor(ui::Color::white(1));
        b.layer().setBorderWidth(0);
        break;
    }
    case Style::icon: b.layer().setBorderColor(graphics::Color{0, 0, 0, 0}); break;
    case Style::typeIndicator:
        mWidth = mHeight = 22;
        b.layer().setCornerRadius(11);
        b.layer().setBorderWidth(0);
        b.setBackgroundColor(c.foreground_10);
        b.setTintColor(mCell->isSelected() ? c.selectedForeground_80 : c.foreground_80);
        break;
    }
    mCell->applyThumbnailSpacing(*this);
    mCell->setNeedsLayout();
}

void LayerCell::Thumbnail::set(std::shared_ptr<const ui::Image> image) { mButton->setImage(std::move(image)); }

bool LayerCell::Thumbnail::isHidden() const { return mButton->isHidden(); }

void LayerCell::Thumbnail::setHidden(bool hidden) {
    mButton->setHidden(hidden);
    mButton->setAlpha(hidden ? 0 : 1);
    mCell->setNeedsLayout();
}

void LayerCell::Thumbnail::setUserInteractionEnabled(bool enabled) { mButton->setUserInteractionEnabled(enabled); }

void LayerCell::Thumbnail::didPress() {
    if (onPress) onPress();
    if (mCell->mDisclosureShown) mCell->mDisclosure->set(!mCell->mDisclosure->isOpen(), true, true);
}

void LayerCell::applyThumbnailSpacing(const Thumbnail& thumbnail) {
    const Thumbnail::Style style = *thumbnail.style();
    if (thumbnail == *mPrimary) {
        mSpacingAfterDisclosure = style == Thumbnail::Style::icon ? -4 : 2;
    } else {
        const double spacing = style == Thumbnail::Style::typeIndicator ? 6 : 14;
        mSpacingAfterPrimary = spacing;
        mSpacingAfterSecondary = spacing;
    }
}

// --- Construction ----------------------------------------------------------------------------

LayerCell::LayerCell(graphics::Rect frame)
    : CollectionViewProCell(frame), defaultCellColor(theme::colors().defaultLayerCell) {}

void LayerCell::setUp() {
    CollectionViewProCell::setUp();
    build();
}

LayerCell::~LayerCell() = default;

void LayerCell::build() {
    const auto& c = theme::colors();
    mContainer = std::make_shared<ui::View>();
    // The row places the wrapper and what it wraps by frame.
    mWrapper = AnimatedPressView::wrap(mContainer).second;
    mWrapper->setTranslatesAutoresizingMaskIntoConstraints(true);
    addSubview(mWrapper);
    mContainer->layer().setCornerRadius(4);
    mContainer->setClipsToBounds(true);

    auto clipping = std::make_shared<ui::ImageView>(Icon::layer_controls_clipping_mask.image());
    clipping->setContentMode(ui::ContentMode::scaleAspectFill);
    clipping->setClipsToBounds(true);
    clipping->setTintColor(c.foreground_70);
    mClippingArrow = clipping;
    mContainer->addSubview(mClippingArrow);

    mDisclosure = DisclosureTriangleView::make();
    mDisclosure->valueDidChange = [this](bool open) { toggleCollapsed(open); };  // the cell owns the arrow
    mContainer->addSubview(mDisclosure);

    mPrimary = std::make_unique<Thumbnail>(*this, 0);
    mSecondary = std::make_unique<Thumbnail>(*this, 1);
    mContainer->addSubview(mPrimary->button());
    mContainer->addSubview(mSecondary->button());

    mNameLabel = TextField::make();
    mNameLabel->setUserInteractionEnabled(false);
    mNameLabel->setFont(theme::sized(theme::fontPrimary(), 15));
    mNameLabel->setTextColor(c.foreground);
    mNameLabel->addAction(ui::CONTROL_EVENT_EDITING_DID_END, [this](ui::Control&) { didEditName(); });
    mContainer->addSubview(mNameLabel);

    mQuickActionButton = Button::make(ui::ButtonType::custom);
    mQuickActionButton->setImage(Icon::layer_controls_visibility_on.image());
    mQuickActionButton->setTintColor(c.foreground);
    mQuickActionButton->onPress = [this] { quickActionPressed(); };
    mQuickActionWrapper = AnimatedPressView::wrap(mQuickActionButton, {.pressScale = 0.85}).second;
    mQuickActionWrapper->setTranslatesAutoresizingMaskIntoConstraints(true);
    mContainer->addSubview(mQuickActionWrapper);
    mQuickActionWrapper->setHidden(true);

    set(false, false, true, false);

    mPropertiesList = LayerPropertyListView::make();
    addSubview(mPropertiesList);

    setMultipleTouchEnabled(false);
    setBackgroundColor(c.defaultLayerCellBackground);
    setClipsToBounds(true);
    mContainer->setBackgroundColor(defaultCellColor);
}

void LayerCell::layoutSubviews() {
    CollectionViewProCell::layoutSubviews();
    if (mPropertiesList->delegate.expired())
        mPropertiesList->delegate = std::static_pointer_cast<LayerCell>(shared_from_this());
    const graphics::Size size = bounds().size;
    const double left = double(mDepth * groupInset);
    mWrapper->setFrame({{left, 0}, {std::max(0.0, size.width - left), mContainerHeight}});
    mContainer->setFrame(mWrapper->bounds());
    mPropertiesList->setFrame({{PROPERTIES_LEFT_INSET, mContainerHeight},
                               {std::max(0.0, size.width - PROPERTIES_LEFT_INSET),
                                std::max(0.0, size.height - mContainerHeight)}});
    const RowLayout l = rowLayout(rowParts(), mWrapper->bounds().size);
    mClippingArrow->setFrame(l.clippingArrow);
    mDisclosure->setFrame(l.disclosureArrow);
    mPrimary->button()->setFrame(l.primaryThumbnail);
    mSecondary->button()->setFrame(l.secondaryThumbnail);
    mNameLabel->setFrame(l.name);
    for (size_t column = 0; column < 2; ++column) {
        const auto& views = column == 0 ? mQuickLook : mQuickLook2;
        const graphics::Rect frame = column == 0 ? l.quickLook : l.quickLook2;
        const double h = 22;
        const double top = frame.origin.y + (frame.size.height - h * double(views.size())) / 2;
        for (size_t i = 0; i < views.size(); ++i) views[i]->setFrame({{frame.origin.x, top + h * double(i)}, {22, h}});
    }
    mQuickActionWrapper->setFrame(l.quickAction);
    mQuickActionButton->setFrame({{0, 0}, l.quickAction.size});
}

// --- Configuration ---------------------------------------------------------------------------

void LayerCell::setName(const std::string& name) {
    if (mNameLabel->text() != name) mNameLabel->setText(name);
}

std::string LayerCell::name() const { return mNameLabel->text(); }

void LayerCell::setAutoAdjustFontSizeToFitName(bool adjust) {
    // The platform's field draws its text at one size; the flag is kept for the hosts that read it.
    mAutoAdjustFontSize = adjust;
}

void LayerCell::set(bool clipping, bool disclosure, bool primaryThumbnail, bool secondaryThumbnail) {
    mDisclosureShown = disclosure;
    mDisclosure->setHidden(!disclosure);
    mDisclosure->setAlpha(disclosure ? 1 : 0);
    mPrimary->setUserInteractionEnabled(disclosure);
    mClippingShown = clipping;
    mClippingArrow->setHidden(!clipping);
    mClippingArrow->setAlpha(clipping ? 1 : 0);
    mPrimary->setHidden(!primaryThumbnail);
    mSecondary->setHidden(!secondaryThumbnail);
    setNeedsLayout();
}

std::shared_ptr<ui::ImageView> LayerCell::takeImageView() {
    if (!mCachedImageViews.empty()) {
        auto view = mCachedImageViews.back();
        mCachedImageViews.pop_back();
        return view;
    }
    auto view = std::make_shared<ui::ImageView>();
    view->setContentMode(ui::ContentMode::scaleAspectFit);
    return view;
}

void LayerCell::setQuickLookIcons(const std::optional<std::vector<QuickLookIcon>>& icons) {
    const size_t n = icons ? icons->size() : 0;
    mShowsFirstColumn = n > 0;
    mShowsSecondColumn = mHasSecondColumn && n >= 3;
    for (auto* column : {&mQuickLook, &mQuickLook2}) {
        for (const auto& view : *column) {
            view->removeFromSuperview();
            mCachedImageViews.push_back(view);
        }
        column->clear();
    }
    mQuickLookValues = icons.value_or(std::vector<QuickLookIcon>{});
    const auto& c = theme::colors();
    for (size_t i = 0; i < n; ++i) {
        if (i == 2 && !mHasSecondColumn) {
            mHasSecondColumn = true;
            mShowsSecondColumn = true;
        }
        const QuickLookIcon& icon = (*icons)[i];
        auto view = takeImageView();
        view->setImage(icon.image);
        view->setTintColor(!icon.stateEnabled ? c.foreground_40 : mSelected ? c.selectedForeground : c.foreground);
        mContainer->addSubview(view);
        (i < 2 ? mQuickLook : mQuickLook2).push_back(std::move(view));
    }
    setNeedsLayout();
}

void LayerCell::setQuickAction(std::optional<QuickActionToggle> toggle) {
    mQuickAction = std::move(toggle);
    updateQuickActionVisibility();
}

void LayerCell::updateQuickActionVisibility() {
    mQuickActionWrapper->setHidden(!mQuickAction);
    if (!mQuickActionButton->isHidden()) mQuickActionButton->setAlpha(1);
    refreshQuickActionButton();
    setNeedsLayout();
}

bool LayerCell::isOnQuickAction(graphics::Point p) const {
    if (!mQuickAction || mQuickActionWrapper->isHidden() || mQuickActionButton->isHidden()) return false;
    return mQuickActionButton->pointInside(mQuickActionButton->convertFromView(p, this), nullptr);
}

void LayerCell::refreshQuickActionButton() {
    if (!mQuickAction) return;
    const bool v = mQuickAction->value ? mQuickAction->value() : false;
    mQuickActionButton->setImage(v ? mQuickAction->enabledIcon : mQuickAction->disabledIcon);
    const auto& c = theme::colors();
    mQuickActionButton->setTintColor(!v ? c.foreground_50 : mSelected ? c.selectedForeground : c.foreground);
}

void LayerCell::quickActionPressed() {
    if (!mQuickAction) return;
    const bool v = mQuickAction->value ? mQuickAction->value() : false;
    if (mQuickAction->onValueChanged) mQuickAction->onValueChanged(!v);
    refreshQuickActionButton();
    refreshViaLayersView();
}

void LayerCell::setCornerRadius(double radius) { mContainer->layer().setCornerRadius(radius); }

void LayerCell::setHierarchyDepth(int64_t depth) {
    if (mDepth == depth) return;
    mDepth = depth;
    setNeedsLayout();
}

void LayerCell::setContainerHeight(double height) {
    if (mContainerHeight == height) return;
    mContainerHeight = height;
    setNeedsLayout();
}

void LayerCell::setSelected(bool selected, bool secondary) {
    mSelected = selected;
    const auto& c = theme::colors();
    mContainer->setBackgroundColor(!selected ? defaultCellColor : secondary ? c.accent_4 : c.accent_3);
    mNameLabel->setTextColor(selected ? c.selectedForeground : c.foreground);
    if (mSecondary->style()) mSecondary->set(*mSecondary->style());
    for (size_t i = 0; i < mQuickLookValues.size(); ++i) {
        const auto& view = i < 2 ? mQuickLook[i] : mQuickLook2[i - 2];
        view->setTintColor(!mQuickLookValues[i].stateEnabled ? c.foreground_40
                           : mSelected                         ? c.selectedForeground
                                                               : c.foreground);
    }
    refreshQuickActionButton();
}

// --- Names -----------------------------------------------------------------------------------

void LayerCell::editName() {
    mNameLabel->setUserInteractionEnabled(true);
    mNameLabel->becomeFirstResponder();
}

bool LayerCell::isEditingName() const { return mNameLabel->isFirstResponder(); }

void LayerCell::didEditName() {
    if (const auto list = layersView.lock())
        if (const auto a = list->actions()) a->rename(id, mNameLabel->text());
    mNameLabel->setUserInteractionEnabled(false);
}

void LayerCell::refreshViaLayersView() {
    if (const auto list = layersView.lock()) list->refreshCell(*this);
}

void LayerCell::toggleCollapsed(bool open) {
    if (const auto list = layersView.lock())
        if (const auto a = list->actions()) a->setCollapsed(id, !open);
}

// --- Rendered thumbnail ----------------------------------------------------------------------

void LayerCell::requestRenderedThumbnail() {
    const auto list = layersView.lock();
    if (!list || !list->options().needsRenderedLayerThumbnail || mPrimary->isHidden() || !list->host().rows) {
        mRequestedThumb.reset();
        return;
    }
    const auto engine = list->animationEditor() ? list->engine() : nullptr;
    if (!engine || !engine->thumbnailManager()) return;
    ThumbnailManager& thumbnails = *engine->thumbnailManager();
    if (thumbnails.layerThumbnails.beginDefiningActiveThumbnailCalls <= 0) return;
    const auto rows = list->loadedRows();
    const LayerRow* row = rows->row(id);
    if (!row || !row->thumbnail) return;
    mRequestedThumb = *row->thumbnail;
    std::weak_ptr<LayerCell> weakSelf = std::static_pointer_cast<LayerCell>(shared_from_this());
    thumbnails.layerThumbnails.defineActiveThumbnail(*mRequestedThumb, [weakSelf](const auto& update) {
        if (const auto self = weakSelf.lock()) self->onThumbnailUpdate(update);
    });
}

void LayerCell::onThumbnailUpdate(const OnUpdateData<LayerThumbnailHandle, LayerThumbnail>& update) {
    if (update.updateState == OnUpdateState::refreshThumbnailAlreadyCaptured) return;
    if (!mRequestedThumb || !(update.thumbHandle == *mRequestedThumb)) return;
    if (mPrimary->isHidden()) return;
    const auto picture = update.thumbnail->image();
    mPrimary->set(picture ? ui::Image::make(picture->pixels(), picture->scale()) : nullptr);
}

void LayerCell::cellWillBePooledForReuse() {
    CollectionViewProCell::cellWillBePooledForReuse();
    mPrimary->set(std::shared_ptr<const ui::Image>());
}

void LayerCell::refresh() {
    const auto list = layersView.lock();
    if (!list) return;
    requestRenderedThumbnail();
    if (!getVisiblePropertyIds(*mPropertiesList).empty()) mPropertiesList->refresh(true);
}

void LayerCell::onCollectionViewDidScroll() { requestRenderedThumbnail(); }

// --- Property rows ---------------------------------------------------------------------------

const LayerPropertyRow* LayerCell::propertyRow(const LayerRows& rows, const KeyframeTrack& track) const {
    if (const LayerRow* row = rows.row(id))
        for (const LayerPropertyRow& property : row->properties)
            if (property.track == track) return &property;
    return nullptr;
}

std::vector<KeyframeTrack> LayerCell::getVisiblePropertyIds(LayerPropertyListView&) {
    const auto list = layersView.lock();
    std::vector<KeyframeTrack> tracks;
    if (!list) return tracks;
    const auto rows = list->loadedRows();
    if (const LayerRow* row = rows->row(id))
        for (const LayerPropertyRow& property : row->properties) tracks.push_back(property.track);
    return tracks;
}

double LayerCell::getPropertyCellHeight(LayerPropertyListView&) {
    const auto list = layersView.lock();
    return list ? list->options().propertyHeight : LayerPropertyListView::DEFAULT_ROW_HEIGHT;
}

std::unordered_set<KeyframeTrack> LayerCell::getSelectedProperties(LayerPropertyListView&) {
    const auto list = layersView.lock();
    std::unordered_set<KeyframeTrack> selected;
    if (!list) return selected;
    const auto rows = list->loadedRows();
    if (const LayerRow* row = rows->row(id))
        for (const LayerPropertyRow& property : row->properties)
            if (property.selected) selected.insert(property.track);
    return selected;
}

std::optional<std::string> LayerCell::getNameForProperty(LayerPropertyListView&, const KeyframeTrack& property) {
    const auto list = layersView.lock();
    if (!list) return std::nullopt;
    const auto rows = list->loadedRows();
    const LayerPropertyRow* row = propertyRow(*rows, property);
    return row ? row->name : std::nullopt;
}

void LayerCell::hideProperty(const KeyframeTrack& property, LayerPropertyListView&) {
    const auto list = layersView.lock();
    if (const auto p = list ? list->propertyActions() : nullptr) p->hideProperty(id, property);
}

void LayerCell::selectProperty(const KeyframeTrack& property, bool deselectOthers, LayerPropertyListView&) {
    if (const auto list = layersView.lock()) list->selectProperty(property, deselectOthers, *this);
}

void LayerCell::deselectProperty(const KeyframeTrack& property, LayerPropertyListView&) {
    const auto list = layersView.lock();
    if (const auto p = list ? list->propertyActions() : nullptr) p->deselectProperty(id, property);
}

}  // namespace pemlark
