/*
 * Shows titles side by side with a block that slides to the selected one, or, in compact mode, a
 * button that opens the titles as a menu. Touches on the segments go through one recognizer to
 * handleDrag, which turns a position into an index and calls setSelectedIndex; that moves the
 * block, at once or animated, and reports a real change through notifyValue. A menu choice goes to
 * notifyValue directly. Call connectHandlers once the object is held by a shared pointer: the
 * constructor builds the parts, but the hierarchy and the closures are set up there.
 */
#include "engine/toolkit/controls/SegmentedControl.hpp"

#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/toolkit/ToolkitGeometry.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/core/Animator.hpp"
#include "platform/ui/core/Image.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pemlark {
namespace {

constexpr double ROOT_CORNER_RADIUS = 8;
constexpr double INDICATOR_INSET = 2;      // between the root's edge and the block
constexpr double SEGMENT_INSET = 4;        // per segment, of the block and of the labels
constexpr double LABEL_FONT_SIZE = 13;
constexpr double COMPACT_FONT_SIZE = 15;
constexpr double ARROW_SIZE = 10;
constexpr double ARROW_SPACING = 8;

// Labels lie above the block and take no touches, which leaves them to the recognizer on the root
// view.
std::shared_ptr<ui::Label> makeSegmentLabel() {
    auto label = std::make_shared<ui::Label>();
    label->setTextAlignment(ui::TextAlignment::center);
    label->setTextColor(theme::colors().segmentedControlText);
    label->setFont(theme::sized(theme::fontPrimary(), LABEL_FONT_SIZE));
    label->setUserInteractionEnabled(false);
    return label;
}

// The nearest controller up the responder chain from view.
std::shared_ptr<ui::ViewController> nearestViewController(const ui::View& view) {
    // The search starts at the view itself and ends with null when the chain holds no controller,
    // so callers must check the result.
    for (const ui::Responder* r = &view; r; r = r->nextResponder())
        if (const auto* controller = dynamic_cast<const ui::ViewController*>(r))
            return std::const_pointer_cast<ui::ViewController>(controller->shared_from_this());
    return nullptr;
}

}  // namespace

// The segment under x, clamped to the ends. With width 300 and 3 segments, 250 gives 2.5 and so
// index 2; -20 gives -1 and so 0; 300 gives 3 and so 2. A zero count also returns 0, which is then
// no valid index, so callers check for titles first.
int64_t SegmentedControlBase::segmentIndexAt(double x, double width, size_t count) {
    if (count == 0) return 0;
    const double i = std::floor(x / (width / double(count)));
    // NaN (0 / 0) picks the first segment; the infinities clamp like any other value.
    if (std::isnan(i)) return 0;
    return int64_t(std::clamp(i, 0.0, double(count - 1)));
}

SegmentedControlBase::SegmentedControlBase()
    : mRoot(std::make_shared<ui::View>()),
      mIndicator(std::make_shared<ui::View>()),
      mCompactButton(Button::make(ui::ButtonType::system)),
      mDisclosureArrow(std::make_shared<ui::ImageView>()),
      mDragRec(std::make_shared<LongPressGestureRecognizer>()) {
    // Looks and flags only. Anything that needs shared_from_this waits for connectHandlers,
    // because no shared pointer owns the object yet while it is being constructed.
    const auto& c = theme::colors();
    mRoot->layer().setCornerRadius(ROOT_CORNER_RADIUS);
    mRoot->setBackgroundColor(c.segmentedControlBackground);
    // Smaller by the inset, 8 - 2 = 6, so that the block's corners run parallel to the root's.
    mIndicator->layer().setCornerRadius(ROOT_CORNER_RADIUS - INDICATOR_INSET);
    mIndicator->setBackgroundColor(c.segmentedControlIndicator);
    mIndicator->setUserInteractionEnabled(false);
    // With no waiting time the press begins at touch down, so this one recognizer serves both taps
    // and drags.
    mDragRec->minimumPressDuration = 0;
    mDragRec->doesNotGenerateHistoryEdits();

    Button& button = *mCompactButton;
    button.setTranslatesAutoresizingMaskIntoConstraints(false);
    button.setBackgroundColor(c.foreground_30);
    button.layer().setCornerRadius(ROOT_CORNER_RADIUS);
    button.pressBackgroundColor = c.foreground_40;
    button.setTintColor(c.foreground);
    button.titleLabel()->setAdjustsFontSizeToFitWidth(true);
    button.titleLabel()->setFont(theme::sized(theme::fontPrimarySemibold(), COMPACT_FONT_SIZE));
    button.setAccessibilityIdentifier("segmentedControl.compact");

    mDisclosureArrow->setTranslatesAutoresizingMaskIntoConstraints(false);
    mDisclosureArrow->setContentMode(ui::ContentMode::scaleAspectFit);
    mDisclosureArrow->setImage(Icon::layer_properties_dropdown_disclosure_arrow.image());
    mDisclosureArrow->setTransform(rotationTransform(std::numbers::pi / 2));
    mDisclosureArrow->setTintColor(c.foreground_70);
    mDisclosureArrow->setUserInteractionEnabled(false);
    button.setHidden(true);
}

SegmentedControlBase::~SegmentedControlBase() { stopAnimator(); }

void SegmentedControlBase::connectHandlers() {
    addSubview(mRoot);
    ui::fill(std::static_pointer_cast<ui::View>(shared_from_this()), mRoot);
    mRoot->addSubview(mIndicator);
    // The closures below are stored in parts this control owns, so they hold it weakly; a strong
    // pointer would keep it alive through its own children.
    const std::weak_ptr<SegmentedControlBase> weak =
        std::static_pointer_cast<SegmentedControlBase>(shared_from_this());
    mDragRec->onChange = [weak](LongPressGestureRecognizer& rec) {
        if (const auto self = weak.lock()) self->handleDrag(rec);
    };
    mRoot->addGestureRecognizer(mDragRec);

    addSubview(mCompactButton);
    mCompactButton->addSubview(mDisclosureArrow);
    // Activated after the arrow was added to the button, since constraints between two views need
    // a common ancestor.
    ui::LayoutConstraint::activate({
        mDisclosureArrow->centerYAnchor().constraint(mCompactButton->centerYAnchor()),
        // Inside the button's trailing end: placed past the right edge it would overlap the next view.
        mDisclosureArrow->rightAnchor().constraint(mCompactButton->rightAnchor(), -ARROW_SPACING),
        mDisclosureArrow->widthAnchor().constraintEqualToConstant(ARROW_SIZE),
        mDisclosureArrow->heightAnchor().constraintEqualToConstant(ARROW_SIZE),
    });
    mCompactButton->onPress = [weak] {
        if (const auto self = weak.lock()) self->showCompactPopover();
    };
    ui::fill(std::static_pointer_cast<ui::View>(shared_from_this()), mCompactButton);
    // Starts on the first segment without animation and without telling the owner.
    setSelectedIndex(0, false, false);
}

void SegmentedControlBase::setCompactMode(bool compact) {
    mCompactMode = compact;
    // Both views fill the control, so exactly one of them is shown at a time.
    mRoot->setHidden(compact);
    mCompactButton->setHidden(!compact);
}

void SegmentedControlBase::setTitles(std::vector<std::string> titles) {
    // Views are rebuilt when the number of titles changes; otherwise the texts alone are replaced.
    // This keeps one label per title, which the indexing below and in layoutSubviews relies on.
    if (titles.size() != mTitles.size()) {
        for (const auto& label : mLabels) label->removeFromSuperview();
        for (const auto& separator : mSeparators) separator->removeFromSuperview();
        mLabels.clear();
        mSeparators.clear();
        if (titles.size() > 2) {
            // One separator fewer than titles: four titles give three, while one or two titles
            // give none.
            for (size_t i = 0; i + 1 < titles.size(); ++i) {
                auto separator = std::make_shared<ui::View>();
                separator->layer().setCornerRadius(1);
                separator->setBackgroundColor(theme::colors().foreground_10);
                separator->setUserInteractionEnabled(false);
                mRoot->addSubview(separator);
                // Behind the block, which was added earlier and would otherwise be drawn under the
                // separators.
                mRoot->sendSubviewToBack(*separator);
                mSeparators.push_back(std::move(separator));
            }
        }
        for (size_t i = 0; i < titles.size(); ++i) {
            auto label = makeSegmentLabel();
            mRoot->addSubview(label);
            mLabels.push_back(std::move(label));
        }
    }
    mTitles = std::move(titles);
    for (size_t i = 0; i < mTitles.size(); ++i) mLabels[i]->setText(mTitles[i]);
    // Marks the layout as stale first; without that, layoutIfNeeded could do nothing and new
    // labels would stay without frames.
    setNeedsLayout();
    layoutIfNeeded();
}

void SegmentedControlBase::showCompactTitle() {
    // An index outside the titles leaves the button's present title alone.
    if (mSelectedIndex >= 0 && size_t(mSelectedIndex) < mTitles.size())
        mCompactButton->setTitle(mTitles[size_t(mSelectedIndex)], ui::CONTROL_STATE_NORMAL);
}

//   root  ┌──────────────────────────────┐   2 points around the block, 4 around each label;
//         │ ┌────────┐ ┊          ┊       │   separators (only with three or more segments)
//         │ │ block  │ ┊  label   ┊ label │   sit on the borders, H / 2 high, hidden next to
//         │ └────────┘ ┊          ┊       │   the selection.
//         └──────────────────────────────┘
void SegmentedControlBase::layoutSubviews() {
    ui::View::layoutSubviews();
    const double w = bounds().width(), h = bounds().height();
    // The first layout counts as a change too, which places the block initially.
    const bool widthChanged = !mPreviousBoundsWidth || *mPreviousBoundsWidth != w;
    mPreviousBoundsWidth = w;
    const size_t n = mTitles.size();
    if (n == 0) return;
    const double segment = w / double(n);
    // For width 300, height 32 and 3 titles, a segment is 100 wide and the block is (300 - 12) / 3
    // = 96 by 28, at y = 2.
    const graphics::Size indicator{(w - SEGMENT_INSET * double(n)) / double(n), h - 2 * INDICATOR_INSET};
    graphics::Rect frame = mIndicator->frame();
    mIndicator->setBounds({{0, 0}, indicator});
    frame.size = indicator;
    frame.origin.y = (h - indicator.height) / 2;
    // The lower bound keeps the range valid for clamp, whose result is undefined when the maximum
    // is below the minimum. A root not yet laid out, with width 0, would give 0 - 2 - 96 = -98;
    // here it becomes 2.
    const double maxX = std::max(mRoot->bounds().width() - INDICATOR_INSET - indicator.width, INDICATOR_INSET);
    frame.origin.x = std::clamp(mIndicator->frame().origin.x, INDICATOR_INSET, maxX);
    mIndicator->setFrame(frame);
    // The block jumps to the selection when the width changes, as its old x belonged to other
    // segment widths. Other layout passes keep its x within the limits and leave a running
    // animation alone. The animator is stopped first, so that it can't go on towards the old
    // place.
    if (widthChanged) {
        stopAnimator();
        updateIndicator();
    }
    for (size_t i = 0; i < n; ++i)
        mLabels[i]->setFrame({{double(i) * segment + SEGMENT_INSET, SEGMENT_INSET},
                              {segment - 2 * SEGMENT_INSET, h - 2 * SEGMENT_INSET}});
    // Centred on the border: with segments of 100, the first spans 99 to 101.
    for (size_t i = 0; i < mSeparators.size(); ++i)
        mSeparators[i]->setFrame({{double(i + 1) * segment - 1, h / 4}, {2, h / 2}});
}

void SegmentedControlBase::updateIndicator() {
    const size_t n = mTitles.size();
    graphics::Rect frame = mIndicator->frame();
    // With width 300 and 3 titles, index 1 puts the block at 100 + 2 = 102. Size and y are left to
    // layoutSubviews.
    frame.origin.x = n > 0 ? bounds().width() / double(n) * double(mSelectedIndex) + INDICATOR_INSET : 0;
    mIndicator->setFrame(frame);
    for (size_t i = 0; i < mSeparators.size(); ++i) {
        // Separator i stands between segments i and i + 1, so it hides when either is selected.
        // Index 1 hides separators 0 and 1; index 0 hides the first alone.
        const bool borders = int64_t(i) == mSelectedIndex || int64_t(i) + 1 == mSelectedIndex;
        mSeparators[i]->setAlpha(borders ? 0 : 1);
    }
    for (size_t i = 0; i < mLabels.size(); ++i) {
        const bool selected = int64_t(i) == mSelectedIndex;
        mLabels[i]->setFont(
            theme::sized(selected ? theme::fontPrimaryMedium() : theme::fontPrimary(), LABEL_FONT_SIZE));
    }
}

void SegmentedControlBase::stopAnimator() {
    if (!mAnimator) return;
    if (mAnimator->state() == ui::AnimatingState::active) mAnimator->stopAnimation(true);
    // Dropped whether or not it was still active, so mAnimator is null after this call.
    mAnimator.reset();
}

void SegmentedControlBase::setSelectedIndex(int64_t index, bool animated, bool notify) {
    const int64_t old = mSelectedIndex;
    // Set before any movement starts, because updateIndicator reads the target from here.
    mSelectedIndex = index;
    // A drag reports the same index many times. Once an animation towards it was started, repeated
    // animated calls skip this block, so it runs on instead of restarting with every move.
    if (!animated || !mAnimationTarget || *mAnimationTarget != index) {
        stopAnimator();
        if (animated) {
            mAnimationTarget = index;
            const std::weak_ptr<SegmentedControlBase> weak =
                std::static_pointer_cast<SegmentedControlBase>(shared_from_this());
            mAnimator = ui::Animator::make(ANIMATION_DURATION, ui::AnimationCurve::easeOut, [weak] {
                if (const auto self = weak.lock()) self->updateIndicator();
            });
            // Held until it ends, so that a width change can stop it where it stands.
            mAnimator->addCompletion([weak, animator = std::weak_ptr<ui::Animator>(mAnimator)](ui::AnimatingPosition) {
                const auto self = weak.lock();
                // A newer animation may have taken the member over by now; the comparison stops an
                // old completion from dropping it.
                if (self && self->mAnimator == animator.lock()) self->mAnimator.reset();
            });
            mAnimator->startAnimation();
        } else {
            updateIndicator();
            // Forgets the target, so that a later animated call starts an animation even for the
            // same index.
            mAnimationTarget.reset();
        }
    }
    // Choosing the segment already selected reports nothing, nor does an index without a title,
    // such as 0 while there are no titles.
    if (notify && mSelectedIndex != old && index >= 0 && size_t(index) < mTitles.size()) notifyValue(size_t(index));
}

void SegmentedControlBase::handleDrag(LongPressGestureRecognizer& rec) {
    const size_t n = mTitles.size();
    if (n == 0) return;
    const double x = rec.location(this).x;
    using State = ui::GestureRecognizer::State;
    const State state = rec.state();
    if (state == State::began) {
        const graphics::Rect f = mIndicator->frame();
        // Decided at the start and kept for the whole gesture. The block's frame is in the root's
        // coordinates and x in the control's; they agree because the root fills the control.
        mDraggingIndicator = x >= f.minX() && x <= f.maxX();
    }
    const int64_t i = segmentIndexAt(x, bounds().width(), n);
    // A press on the block selects each segment as the finger reaches it; a press elsewhere
    // selects at the lift. With width 300, 3 titles and index 0, the block spans 2 to 98: dragging
    // from 50 to 150 selects 1 at once, while a press at 250 selects 2 on release. A cancelled
    // gesture selects nothing further.
    if (state == State::changed && mDraggingIndicator) setSelectedIndex(i, true, true);
    if (state == State::ended && !mDraggingIndicator) setSelectedIndex(i, true, true);
}

void SegmentedControlBase::showCompactPopover() {
    const auto presenter = nearestViewController(*this);
    // Without a controller to present from, the button press has no effect.
    if (!presenter) return;
    auto menu = std::make_shared<ActionsPopover>();
    menu->options.width = MENU_WIDTH;
    ActionsPopover::Group group;
    const std::weak_ptr<SegmentedControlBase> weak =
        std::static_pointer_cast<SegmentedControlBase>(shared_from_this());
    for (size_t i = 0; i < mTitles.size(); ++i) {
        group.actions.push_back({mTitles[i], nullptr, [weak, i] {
                                     // The choice is reported without passing through
                                     // setSelectedIndex, so picking the current title again is
                                     // reported as well. The weak pointer lets the control go away
                                     // while the menu is open.
                                     if (const auto self = weak.lock()) self->notifyValue(i);
                                 }});
    }
    menu->actions.push_back(std::move(group));
    (void)present(*presenter, menu, std::static_pointer_cast<ui::View>(shared_from_this()), std::nullopt,
                  {PopoverArrowDirection::down}, true);
}

}  // namespace pemlark
