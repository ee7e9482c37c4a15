/*
 * Lays out two thumbnails with a rounded plate behind each and works out which of the two a tap
 * means. The make function builds the subviews once the view is owned by a shared pointer, and
 * each layout pass then recomputes one common side length and the stack's direction from the
 * bounds. Hit testing reads the direction that pass left on the stack, so taps are judged against
 * the arrangement last laid out. Images arrive separately and are matched by texture id.
 */
#include "engine/ui/brushes/DualBrushSelectorView.hpp"

#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/layout/StackView.hpp"

#include <algorithm>
#include <utility>

namespace pemlark {

namespace {
// The stack area leaves this much more at the top than the side insets do.
constexpr double DUAL_SELECTOR_TOP_EXTRA = 6;
constexpr float SIDE_PRIORITY = ui::LayoutPriority::required - 1;
}  // namespace

std::shared_ptr<DualBrushSelectorView> DualBrushSelectorView::make(graphics::Rect frame) {
    auto view = std::make_shared<DualBrushSelectorView>(frame);
    // Building needs shared_from_this, which works only once a shared pointer owns the view, so it
    // cannot move into the constructor.
    view->build();
    return view;
}

DualBrushSelectorView::DualBrushSelectorView(graphics::Rect frame) : ui::View(frame) {}
DualBrushSelectorView::~DualBrushSelectorView() = default;

void DualBrushSelectorView::build() {
    auto stack = std::make_shared<ui::StackView>();
    stack->setTranslatesAutoresizingMaskIntoConstraints(false);
    stack->setAxis(ui::LayoutAxis::horizontal);
    stack->setDistribution(ui::StackViewDistribution::fillEqually);
    stack->setAlignment(ui::StackViewAlignment::center);
    stack->setSpacing(THUMBNAIL_SPACING);
    addSubview(stack);
    ui::fill(std::static_pointer_cast<ui::View>(shared_from_this()), stack, {INSET_TOP, INSET_SIDE, INSET_SIDE, INSET_SIDE});
    // Only a weak reference is kept: the subview list is what keeps the stack alive after this
    // method returns.
    mStackView = stack;
    mPrimaryImageView = std::make_shared<ui::ImageView>();
    mSecondaryImageView = std::make_shared<ui::ImageView>();
    for (const auto& imageView : {mPrimaryImageView, mSecondaryImageView}) {
        imageView->setContentMode(ui::ContentMode::scaleAspectFit);
        stack->addArrangedSubview(imageView);
        // The side follows the view's size at each layout (layoutSubviews): until then a side
        // of the size before bends to the stack's room rather than pushing the insets away.
        auto width = imageView->widthAnchor().constraintEqualToConstant(0);
        auto height = imageView->heightAnchor().constraintEqualToConstant(0);
        width->setPriority(SIDE_PRIORITY);
        height->setPriority(SIDE_PRIORITY);
        ui::LayoutConstraint::activate({width, height});
        mSideConstraints.push_back(width);
        mSideConstraints.push_back(height);
    }
    mPrimaryHighlight = makeSelectionHighlight(mPrimaryImageView);
    mSecondaryHighlight = makeSelectionHighlight(mSecondaryImageView);
    // The plates were added after the stack and would otherwise cover the thumbnails.
    bringSubviewToFront(*stack);
}

std::shared_ptr<ui::View> DualBrushSelectorView::makeSelectionHighlight(const std::shared_ptr<ui::ImageView>& imageView) {
    auto plate = std::make_shared<ui::View>();
    plate->setTranslatesAutoresizingMaskIntoConstraints(false);
    // The plate joins the hierarchy before its constraints are activated, because they tie it to
    // an image view inside the stack and need a common ancestor.
    addSubview(plate);
    plate->layer().setCornerRadius(PLATE_CORNER_RADIUS);
    plate->layer().setMasksToBounds(true);
    // The margin counts on both sides: a 96-point thumbnail gets a 120-point plate.
    constexpr double plateGrowth = 2 * PLATE_MARGIN;
    ui::LayoutConstraint::activate({plate->widthAnchor().constraint(imageView->widthAnchor(), 1, plateGrowth),
                                    plate->heightAnchor().constraint(imageView->heightAnchor(), 1, plateGrowth),
                                    plate->centerXAnchor().constraint(imageView->centerXAnchor()),
                                    plate->centerYAnchor().constraint(imageView->centerYAnchor())});
    return plate;
}

double DualBrushSelectorView::thumbnailSide(graphics::Size size) {
    // For 300 × 126, h is 120, the smaller of 150 and 120 is 120, and the side is 96. For 150 ×
    // 306, h is 300, both limits give 150, and the side is 126.
    const double w = size.width, h = size.height - DUAL_SELECTOR_TOP_EXTRA;
    // A selector too small for a thumbnail shows none (never a negative side).
    return std::max(0.0, std::min(std::max(size.width, h) * 0.5, std::min(h, w)) - 2 * PLATE_MARGIN);
}

void DualBrushSelectorView::layoutSubviews() {
    const graphics::Size size = bounds().size;
    const double side = thumbnailSide(size);
    for (const auto& imageView : {mPrimaryImageView, mSecondaryImageView})
        if (imageView) imageView->setBounds({imageView->bounds().origin, {side, side}});
    // The constants change before the base class's pass, so that it works with the new side.
    for (const auto& c : mSideConstraints) c->setConstant(side);
    if (const auto stack = stackView())
        stack->setAxis(size.height >= size.width ? ui::LayoutAxis::vertical : ui::LayoutAxis::horizontal);
    ui::View::layoutSubviews();
}

bool DualBrushSelectorView::tapSelectsSecondary(graphics::Point location) const {
    const graphics::Size size = bounds().size;
    const auto stack = stackView();
    // At a height of 306 the split is at 300 × 0.5 + 6 = 156, midway between the stack's insets at
    // 18 and 294. A tap exactly on the split counts as secondary.
    if (!stack || stack->axis() == ui::LayoutAxis::vertical)
        return location.y >= (size.height - DUAL_SELECTOR_TOP_EXTRA) * 0.5 + DUAL_SELECTOR_TOP_EXTRA;
    return location.x >= size.width * 0.5;
}

void DualBrushSelectorView::showThumbnail(const GUID& textureId, std::shared_ptr<const ui::Image> image) {
    // Both checks run independently, since the two brushes may share a texture and then both views
    // take the image.
    if (primaryTextureId && *primaryTextureId == textureId && mPrimaryImageView) mPrimaryImageView->setImage(image);
    if (secondaryTextureId && *secondaryTextureId == textureId && mSecondaryImageView) mSecondaryImageView->setImage(image);
}

}  // namespace pemlark
