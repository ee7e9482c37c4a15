/*
 * Turns one continuous press into slider values and draws the result. The recogniser calls
 * handleDrag, which maps the touch's x to a value, snaps and remaps it, stores it through setValue
 * and reports it, after endDrag's correction when the drag is over. setValue only marks the
 * layout; layoutSubviews places the thumb and active track from mValue. A drag's scratch state
 * lives in the recogniser's tempData, precision.tempData and mLastValues, which beginDrag resets
 * before the first mapping. A slider must be held by a shared_ptr, since animateThumb calls
 * shared_from_this.
 */
#include "engine/toolkit/controls/Slider.hpp"

#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/UniversalGestureRecognizerDelegate.hpp"
#include "engine/toolkit/ToolkitGeometry.hpp"
#include "platform/ui/controls/ScrollView.hpp"
#include "platform/ui/core/Animator.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/core/MediaTime.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark {
namespace {

constexpr double TRACK_HEIGHT = 4;
constexpr double TRACK_CORNER_RADIUS = 2;
constexpr double THUMB_ANIMATION_DURATION = 0.1;
// Seconds without movement that count as a rest before lift-off.
constexpr double REST_BEFORE_LIFT_FINGER = 0.033;
constexpr double REST_BEFORE_LIFT_STYLUS = 0.005;

// The value's place between the ends, 1 when the range is empty.
double fraction(float value, float lo, float hi) {
    // This also spares std::clamp a lower bound above the upper, which is undefined. In a range of
    // 0 to 10, 2.5 gives 0.25 and 12 gives 1.
    if (lo >= hi) return 1;
    return (std::clamp(value, lo, hi) - lo) / double(hi - lo);
}

int sign(float v) { return (v > 0) - (v < 0); }

}  // namespace

std::shared_ptr<Slider> Slider::make(graphics::Rect frame) {
    auto slider = std::make_shared<Slider>(frame);
    installDragRecognizer(slider);
    return slider;
}

// The slider owns the recogniser, so its closures hold the slider weakly; a strong capture would
// keep both alive for good.
void Slider::installDragRecognizer(const std::shared_ptr<Slider>& slider) {
    std::weak_ptr<Slider> weak = slider;
    slider->mDragRec->onChange = [weak](LongPressGestureRecognizer& rec) {
        if (const auto self = weak.lock()) self->handleDrag(rec);
    };
    auto delegate = std::make_shared<UniversalGestureRecognizerDelegate>(
        UniversalGestureRecognizerDelegate::Options::simultaneous |
        UniversalGestureRecognizerDelegate::Options::requiredToFailByScrollView);
    delegate->shouldRequireFailureOf = [weak](ui::GestureRecognizer&, ui::GestureRecognizer& other) {
        const auto self = weak.lock();
        return self && self->waitsFor(other);
    };
    setUniversalDelegate(*slider->mDragRec, delegate);
    slider->addGestureRecognizer(slider->mDragRec);
}

// The thumb's first frame reads mDefaultThumbSize, so that member must stay declared before
// mThumb.
Slider::Slider(graphics::Rect frame)
    : ui::Control(frame),
      mTrackLayer(std::make_shared<ui::Layer>()),
      mActiveTrackView(std::make_shared<ui::View>()),
      mThumb(std::make_shared<ui::View>(graphics::Rect{{0, 0}, mDefaultThumbSize})),
      mDragRec(std::make_shared<LongPressGestureRecognizer>()) {
    mTrackLayer->setCornerRadius(TRACK_CORNER_RADIUS);
    layer().addSublayer(mTrackLayer);
    mActiveTrackView->layer().setCornerRadius(TRACK_CORNER_RADIUS);
    mActiveTrackView->setUserInteractionEnabled(false);
    mThumb->setUserInteractionEnabled(false);
    mDragRec->minimumPressDuration = 0;
    setAccessibilityTraits(ui::ACCESSIBILITY_TRAIT_ADJUSTABLE);
    setTintColor(ui::Color::white(1.0 / 3));
}

Slider::~Slider() = default;

void Slider::setValue(float value) {
    // Kept unclamped, as fraction() clamps only for drawing: 1.4 in a range of 0 to 1 shows the
    // thumb at the right end while value() returns 1.4.
    mValue = value;
    setNeedsLayout();
}

void Slider::setDefaultThumbSize(graphics::Size size) {
    mDefaultThumbSize = size;
    // During a drag the control is highlighted, so the size is only stored and endDrag animates
    // the thumb to it.
    if (state() == ui::CONTROL_STATE_NORMAL && mThumb) mThumb->setFrame({mThumb->frame().origin, size});
}

void Slider::connect(const std::shared_ptr<EditHistory>& history) { mDragRec->connect(history); }

void Slider::doesNotGenerateHistoryEdits() { mDragRec->doesNotGenerateHistoryEdits(); }

void Slider::tintColorDidChange() {
    const ui::Color tint = tintColor();
    mActiveTrackView->setBackgroundColor(tint);
    mThumb->setBackgroundColor(tint);
    updateTrackColor();
}

void Slider::updateTrackColor() {
    if (mTrackLayer) mTrackLayer->setBackgroundColor(themeCGColor(tintColor().withAlphaComponent(0.3)));
}

void Slider::refreshTheme() { updateTrackColor(); }

void Slider::layoutSubviews() {
    ui::Control::layoutSubviews();
    if (mThumb->superview().get() != this) {
        addSubview(mActiveTrackView);
        addSubview(mThumb);
        tintColorDidChange();
    }
    const graphics::Size b = bounds().size;
    const double e = fraction(mValue, minimumValue, maximumValue);
    graphics::Rect thumb = mThumb->frame();
    // The thumb stays within the width: at 330 wide, with a thumb of 30 and e = 0.5, its left edge
    // is at 150 and the active track ends at its centre, 165.
    thumb.origin = {e * (b.width - thumb.size.width), (b.height - thumb.size.height) / 2};
    mThumb->setFrame(thumb);
    if (mThumb->layer().cornerRadius() != thumb.size.width / 2) mThumb->layer().setCornerRadius(thumb.size.width / 2);
    const graphics::Rect track{{0, (b.height - TRACK_HEIGHT) / 2}, {b.width, TRACK_HEIGHT}};
    mTrackLayer->setFrame(track);
    mActiveTrackView->setFrame({track.origin, {thumb.origin.x + thumb.size.width / 2, TRACK_HEIGHT}});
}

bool Slider::pointInside(graphics::Point p, const ui::Event* event) const {
    return ui::Control::pointInside(p, event) || rectContains(mThumb->frame(), p);
}

void Slider::animateThumb(graphics::Size size) {
    if (mThumbSizeAnimator && mThumbSizeAnimator->state() == ui::AnimatingState::active) {
        mThumbSizeAnimator->stopAnimation(false);
        mThumbSizeAnimator->finishAnimation(ui::AnimatingPosition::current);
    }
    std::weak_ptr<Slider> weak = std::static_pointer_cast<Slider>(shared_from_this());
    mThumbSizeAnimator = ui::Animator::make(THUMB_ANIMATION_DURATION, ui::AnimationCurve::easeInOut, [weak, size] {
        const auto self = weak.lock();
        if (!self) return;
        self->mThumb->setFrame({self->mThumb->frame().origin, size});
        // Laying out inside the animation block moves the thumb to its place for the new size in
        // the same motion.
        self->setNeedsLayout();
        self->layoutIfNeeded();
    });
    mThumbSizeAnimator->startAnimation();
}

bool Slider::waitsFor(ui::GestureRecognizer& other) const {
    if (!dynamic_cast<ui::PanRecognizer*>(&other) || !dynamic_cast<ui::ScrollView*>(other.view().get()))
        return false;
    // A press near the thumb drags at once: 30 by 30 gives an area of 45 by 45 around its centre.
    // Farther out the scroll view's pan goes first, so scrolling that starts on the track does not
    // change the value.
    const graphics::Size grab{1.5 * draggedThumbSize.width, 1.5 * draggedThumbSize.height};
    return !rectContains(rectCentered(rectCenter(mThumb->frame()), grab), mDragRec->location(this));
}

void Slider::beginDrag(graphics::Point p) {
    // On the samples' clock: a press handled late must not read as a pause before its first sample.
    const double now = mDragRec->eventTimestamp() > 0 ? mDragRec->eventTimestamp() : ui::mediaTime();
    // Fills all five places of the ring without gaps, so samples of an earlier drag cannot pass
    // for a rest in endDrag.
    for (int i = 0; i < 5; ++i) mLastValues.add({0, now, mValue});
    const graphics::Rect t = mThumb->frame();
    const bool onThumb = rectContains(t, p);
    // A grab on the thumb keeps its distance from the centre, so the thumb does not jump: centre
    // 115 and touch 120 give 5. A press elsewhere gives 0 and brings the centre under the finger.
    mDragRec->tempData = TempDragData{onThumb ? p.x - (t.origin.x + t.size.width / 2) : 0};
    dragBeganOnThumb = onThumb;
    valueBeforeDragBegin = mValue;
    animateThumb(draggedThumbSize);
    precision.tempData = {};
    setHighlighted(true);
}

float Slider::snapped(float v, double scale) const {
    const auto& list = *snapping.snapValues;
    const float c = mValue;
    // A value on a snap value holds until the drag leaves the threshold, which shrinks with the
    // scale: 0.03 at scale 1, about 0.017 at 1.75.
    if (std::find(list.begin(), list.end(), c) != list.end())
        return std::abs(v - c) < snapping.snapThreshold / scale ? c : v;
    if (list.empty()) return v;
    float nearest = list.front();
    for (const float k : list) {
        if (std::abs(k - v) < std::abs(nearest - v)) nearest = k;
        if (k >= v) break;
    }
    // A step that crosses the nearest snap value stops on it: from 0.48 to 0.53 with a snap at 0.5
    // gives 0.5.
    if (v != nearest && sign(v - nearest) != sign(c - nearest)) return nearest;
    return v;
}

void Slider::handleDrag(LongPressGestureRecognizer& rec) {
    using State = ui::GestureRecognizer::State;
    const graphics::Point p = rec.location(this);
    if (rec.state() == State::began) beginDrag(p);
    const auto* drag = std::any_cast<TempDragData>(&rec.tempData);
    if (!drag) return;
    const double width = bounds().size.width;
    const double grip = drag->dragOffset + mThumb->frame().size.width / 2;
    const double dw = draggedThumbSize.width;
    double start = 0, end = width, scale = 1;
    if (precision.enabled) {
        auto& temp = precision.tempData;
        const double midY = bounds().origin.y + bounds().size.height / 2;
        // With the defaults, a touch 50 points from the centre is in zone floor(50 / 40) = 1. The
        // scale is 1.75, so a width of 330 becomes a virtual track of 577.5 and the same movement
        // changes the value less.
        const auto zone = int64_t(std::floor(std::abs(p.y - midY) / precision.stepHeight));
        const int64_t s = std::min(precision.numberOfPrecisionSteps - 1, std::max<int64_t>(0, zone));
        scale = double(precision.stepFactor) * double(s) + 1;
        const double span = width * scale;
        if (s != temp.currentPrecisionSegmentIndex) {
            // Re-anchored so that the previous touch keeps the current value.
            temp.precisionRangeStartX = temp.lastDragX - grip - fraction(mValue, minimumValue, maximumValue) * (span - dw);
        }
        temp.currentPrecisionSegmentIndex = s;
        temp.lastDragX = p.x;
        // Re-anchoring can leave the track of zone 0 shifted. With the value at an end and the
        // finger beyond the slider's width, it returns to 0 and matches the drawn track again.
        if (s == 0 && (mValue <= minimumValue || mValue >= maximumValue) && (p.x < 0 || p.x > width))
            temp.precisionRangeStartX = 0;
        start = temp.precisionRangeStartX;
        end = start + span;
    }
    // A track no longer than the thumb has no travel: the value stays (never a division by 0).
    const double travel = end - dw - start;
    float v = mValue;
    if (travel > 0) {
        const double at = std::min(end - dw, std::max(start, p.x - grip));
        v = float(minimumValue + double(maximumValue - minimumValue) * (at - start) / travel);
    }
    if (snapping.snapValues) v = snapped(v, scale);
    setValue(valueRemapping(v));
    // The contact's own time: a drag handled late (a busy program) keeps its pauses as they were.
    const double now = rec.eventTimestamp() > 0 ? rec.eventTimestamp() : ui::mediaTime();
    // v is stored before remapping because endDrag remaps it itself. The gap is read from
    // element(0) before add() makes this sample the newest.
    mLastValues.add({std::abs(now - mLastValues.element(0).time), now, v});

    const State s = rec.state();
    ContinuousInputState phase = ContinuousInputState::ended;
    if (s == State::began) phase = ContinuousInputState::began;
    else if (s == State::changed) phase = ContinuousInputState::changed;
    else if (s == State::cancelled || s == State::failed) phase = ContinuousInputState::cancelled;
    // Runs before the report, so the last one carries the corrected value. A cancelled drag is not
    // rolled back here; valueBeforeDragBegin still holds its start.
    if (phase == ContinuousInputState::ended || phase == ContinuousInputState::cancelled) endDrag(rec);
    if (onValueChanged) onValueChanged({mValue, phase});
    sendActions(ui::CONTROL_EVENT_VALUE_CHANGED);
}

void Slider::endDrag(const LongPressGestureRecognizer& rec) {
    setHighlighted(false);
    const double rest = rec.touchType == ui::TouchType::pencil ? REST_BEFORE_LIFT_STYLUS : REST_BEFORE_LIFT_FINGER;
    // Newest to oldest: the sample before the first pause is where the finger rested.
    for (int64_t i = 0; i > -4; --i) {
        if (mLastValues.element(i).timeSinceLastDrag > rest) {
            setValue(valueRemapping(mLastValues.element(i - 1).value));
            break;
        }
    }
    animateThumb(mDefaultThumbSize);
}

}  // namespace pemlark
