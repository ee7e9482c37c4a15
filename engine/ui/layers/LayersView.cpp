#include "engine/ui/layers/LayersView.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/toolkit/collection/CollectionLayout.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Layer.hpp"
#include "platform/ui/LayoutConstraint.hpp"

namespace pemlark {
namespace {

constexpr double INDENT = 16;          // per depth level
constexpr double NAME_INSET = 12;      // from the cell's leading edge
constexpr double QUICK_ACTION_SIZE = 40;
constexpr double QUICK_LOOK_SIZE = 18;

// One row per node, stacked from the top, each as high as its layer row and property rows.
class LayerRowsLayout final : public CollectionLayout {
public:
    explicit LayerRowsLayout(std::function<double(int64_t)> rowHeight) : mRowHeight(std::move(rowHeight)) {}
    void performLayout(Layout& layout) override {
        const auto view = collectionView();
        const int64_t sections = view && view->dataSource.lock()
                                     ? view->dataSource.lock()->numberOfSections(*view)
                                     : 0;
        const double width = view ? view->bounds().size.width : 0;
        double y = 0;
        layout.itemsPerSection = std::vector<int64_t>(size_t(sections), 1);
        for (int64_t s = 0; s < sections; ++s) {
            const double h = mRowHeight(s);
            layout.sectionFrames.push_back({{0, y}, {width, h}});
            layout.itemAttributes.push_back({{0, s}, {{0, y}, {width, h}}, 1});
            y += h;
        }
        layout.contentSize = {width, y};
    }

private:
    std::function<double(int64_t)> mRowHeight;
};

}  // namespace

LayerCell::LayerCell(graphics::Rect frame) : CollectionViewProCell(frame) {
    mNameLabel = std::make_shared<ui::Label>();
    mNameLabel->setFont(theme::sized(theme::fontPrimaryMedium(), 14));
    mNameLabel->setTextColor(theme::colors().foreground);
    addSubview(mNameLabel);
    mQuickActionButton = std::make_shared<ui::Button>(ui::ButtonType::system);
    mQuickActionButton->setTintColor(theme::colors().foreground_70);
    mQuickActionButton->setHidden(true);
    addSubview(mQuickActionButton);
    mQuickActionButton->addAction(ui::CONTROL_EVENT_TOUCH_UP_INSIDE, [this](ui::Control&) {
        if (!quickAction || !quickAction->value || !quickAction->onValueChanged) return;
        quickAction->onValueChanged(!quickAction->value());
        updateQuickActionVisibility();
    });
    setBackgroundColor(theme::colors().defaultLayerCellBackground);
}

void LayerCell::setName(const std::string& name) {
    mName = name;
    mNameLabel->setText(name);
    setAccessibilityValue(name);
}

void LayerCell::set(bool clipping, bool disclosure, bool primaryThumbnail, bool secondaryThumbnail) {
    (void)secondaryThumbnail;
    mClipping = clipping;
    mDisclosure = disclosure;
    if (primaryThumbnail && !mPrimaryThumbnail.button) {
        mPrimaryThumbnail.button = std::make_shared<ui::Button>(ui::ButtonType::system);
        mPrimaryThumbnail.button->setTintColor(theme::colors().foreground_70);
        addSubview(mPrimaryThumbnail.button);
    }
    if (mPrimaryThumbnail.button) mPrimaryThumbnail.button->setHidden(!primaryThumbnail);
    setNeedsLayout();
}

void LayerCell::setQuickLookIcons(std::optional<std::vector<QuickLookIcon>> icons) {
    mQuickLookIcons = std::move(icons);
    for (const auto& v : mQuickLookViews) v->removeFromSuperview();
    mQuickLookViews.clear();
    if (mQuickLookIcons)
        for (const QuickLookIcon& icon : *mQuickLookIcons) {
            auto view = std::make_shared<ui::ImageView>();
            view->setImage(icon.image);
            view->setTintColor(theme::colors().foreground_50);
            view->setContentMode(ui::ContentMode::scaleAspectFit);
            addSubview(view);
            mQuickLookViews.push_back(view);
        }
    setNeedsLayout();
}

void LayerCell::updateQuickActionVisibility() {
    if (!quickAction) {
        mQuickActionButton->setHidden(true);
        return;
    }
    const bool on = quickAction->value ? quickAction->value() : false;
    mQuickActionButton->setImage(on ? quickAction->enabledIcon : quickAction->disabledIcon);
    mQuickActionButton->setHidden(false);
}

void LayerCell::setSelected(bool selected, bool secondary) {
    mSelected = selected;
    mSecondary = secondary;
    const auto& c = theme::colors();
    setBackgroundColor(selected ? (secondary ? c.accent.withAlphaComponent(0.35) : c.accent)
                                : c.defaultLayerCellBackground);
    mNameLabel->setTextColor(selected && !secondary ? c.selectedForeground : c.foreground);
}

void LayerCell::layoutSubviews() {
    CollectionViewProCell::layoutSubviews();
    const graphics::Rect b = bounds();
    const double row = std::min(b.size.height, 50.0);
    double x = NAME_INSET + INDENT * double(depth);
    if (mPrimaryThumbnail.button && !mPrimaryThumbnail.button->isHidden()) {
        mPrimaryThumbnail.button->setFrame({{x, (row - 38) / 2}, {38, 38}});
        x += 44;
    }
    const double right = b.size.width - QUICK_ACTION_SIZE - 4;
    mQuickActionButton->setFrame({{right, (row - QUICK_ACTION_SIZE) / 2}, {QUICK_ACTION_SIZE, QUICK_ACTION_SIZE}});
    double iconX = right - 2;
    for (auto it = mQuickLookViews.rbegin(); it != mQuickLookViews.rend(); ++it) {
        iconX -= QUICK_LOOK_SIZE + 2;
        (*it)->setFrame({{iconX, (row - QUICK_LOOK_SIZE) / 2}, {QUICK_LOOK_SIZE, QUICK_LOOK_SIZE}});
    }
    mNameLabel->setFrame({{x, 0}, {std::max(iconX - x - 4, 0.0), row}});
}

class LayersView::Source final : public CollectionViewProDataSource, public CollectionViewProDelegate {
public:
    explicit Source(LayersView& owner) : mOwner(owner) {}
    int64_t numberOfSections(CollectionViewPro&) override {
        const auto d = mOwner.delegate.lock();
        const FlattenedHierarchy* h = d ? d->getLayerHierarchy(mOwner) : nullptr;
        return h ? int64_t(h->nodes().size()) : 0;
    }
    int64_t collectionViewProNumberOfItemsInSection(CollectionViewPro&, int64_t) override { return 1; }
    GUID collectionViewProIdForItemAt(CollectionViewPro&, PMIndexPath p) override {
        const auto node = nodeAt(p.section);
        return node ? node->id : GUID();
    }
    std::shared_ptr<CollectionViewProCell> collectionViewProCellForItemAt(CollectionViewPro& view,
                                                                         PMIndexPath p) override {
        auto cell = std::static_pointer_cast<LayerCell>(view.dequeueReusableCell("layerCell", p));
        if (const auto node = nodeAt(p.section)) {
            cell->layerId = node->id;
            cell->depth = node->depth;
            cell->setAccessibilityIdentifier("layers.cell." + node->id.text());
        }
        cell->layersView = std::static_pointer_cast<LayersView>(mOwner.shared_from_this());
        mOwner.refresh(*cell);
        return cell;
    }
    void collectionViewProDidTap(CollectionViewPro&, CollectionViewProCell& cell) override {
        if (const auto d = mOwner.delegate.lock()) d->layersViewSelectLayer(mOwner, cell.id, false);
    }
    double rowHeight(int64_t section) {
        const auto d = mOwner.delegate.lock();
        const auto node = nodeAt(section);
        if (!d || !node) return mOwner.mOptions.rowHeight;
        return mOwner.mOptions.rowHeight +
               mOwner.mOptions.propertyHeight * double(d->numberOfPropertyRows(mOwner, node->id));
    }

private:
    std::optional<FlattenedNode> nodeAt(int64_t section) const {
        const auto d = mOwner.delegate.lock();
        const FlattenedHierarchy* h = d ? d->getLayerHierarchy(mOwner) : nullptr;
        if (!h || section < 0 || section >= int64_t(h->nodes().size())) return std::nullopt;
        return h->nodes()[size_t(section)];
    }
    LayersView& mOwner;
};

std::shared_ptr<LayersView> LayersView::create(Options options) {
    auto view = std::make_shared<LayersView>(Passkey{}, std::move(options));
    view->mSource = std::make_shared<Source>(*view);
    Source* source = view->mSource.get();
    view->mCollectionView = CollectionViewPro::make(
        {}, std::make_unique<LayerRowsLayout>([source](int64_t s) { return source->rowHeight(s); }));
    view->mCollectionView->dataSource = view->mSource;
    view->mCollectionView->delegate = view->mSource;
    view->mCollectionView->registerCell<LayerCell>("layerCell");
    view->mCollectionView->setTranslatesAutoresizingMaskIntoConstraints(false);
    view->addSubview(view->mCollectionView);
    ui::fill(view, view->mCollectionView);
    if (view->mOptions.showToolbar) {
        view->mToolbar = Toolbar::make(Toolbar::Direction::horizontal);
        if (view->mOptions.addToolbarToView) view->addSubview(view->mToolbar->view());
    }
    return view;
}

LayersView::LayersView(Passkey, Options options) : mOptions(std::move(options)) {}
LayersView::~LayersView() = default;

std::map<GUID, std::shared_ptr<LayerCell>> LayersView::cells() const {
    std::map<GUID, std::shared_ptr<LayerCell>> out;
    for (const auto& [id, cell] : mCollectionView->cells()) out[id] = std::static_pointer_cast<LayerCell>(cell);
    return out;
}

void LayersView::reloadData(bool animated) {
    mCollectionView->reloadData(animated);
    const auto d = delegate.lock();
    if (!d) return;
    const std::optional<GUID> selected = d->getSelectedLayerId(*this);
    if (selected && mCollectionView->primarySelection() != selected) mCollectionView->selectCell(*selected, false);
    if (!selected && mCollectionView->primarySelection()) mCollectionView->deselectCell(*mCollectionView->primarySelection());
    mCollectionView->setSecondarySelection(d->getSecondarySelection(*this));
}

void LayersView::refresh(LayerCell& cell) {
    if (const auto configuration = cellConfigurationDelegate.lock())
        configuration->configure(*this, cell, cell.layerId);
    cell.setNeedsLayout();
}

void LayersView::setDragAndDropHistory(const std::shared_ptr<HistoryManager>& history) {
    mCollectionView->dragAndDropOptions().history = history ? history->editHistory() : nullptr;
}

}  // namespace pemlark
