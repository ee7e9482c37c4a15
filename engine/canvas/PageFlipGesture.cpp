/*
 * Turns a vertical three-finger swipe into frame changes and shows a picker of the frames within
 * reach. The recogniser carries the gesture's state: began stores a context, changed computes the
 * target from it, and the end states clear it, so events without a context do nothing. The
 * indicator outlives a gesture and is reused; whether it has a superview tells if its rows are set
 * up for the current one.
 */
#include "engine/canvas/PageFlipGesture.hpp"

#include "engine/core/Theme+Style.hpp"
#include "engine/model/keyframes/KeyframeLookup.hpp"
#include "platform/graphics/BitmapContext.hpp"
#include "platform/ui/controls/Label.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace pemlark {

namespace {

constexpr double MAX_SWIPE_RANGE = 200;  // points: the whole range at sensitivity 0
constexpr double MIN_SWIPE_RANGE = 4;    // points
// Until the editor places it.
constexpr graphics::Rect INDICATOR_FRAME{{0, 0}, {60, 160}};

int64_t decimalDigits(int64_t number) {
    int64_t digits = number < 0 ? 2 : 1;  // a minus sign takes a digit's room
    // Negated as unsigned, because the lowest int64_t has no positive counterpart. -120 counts 2
    // for the sign and first digit plus two more, 4 in all.
    for (uint64_t n = number < 0 ? 0 - static_cast<uint64_t>(number) : static_cast<uint64_t>(number); n >= 10; n /= 10)
        ++digits;
    return digits;
}

}  // namespace

// Indicator.

int64_t PageFlipIndicatorView::FrameRange::rowCount() const { return std::max<int64_t>(0, upper - lower + 1); }

// In frames mode lower is a frame number and rows simply count up from it; in drawings mode lower
// and upper are indices into drawingFrames, and a row outside them shows 1.
int64_t PageFlipIndicatorView::FrameRange::numberAt(int64_t row) const {
    if (kind == Kind::frames) return lower + row;
    const int64_t index = lower + row;
    if (row < 0 || index > upper || index < 0 || index >= static_cast<int64_t>(drawingFrames.size())) return 1;
    return drawingFrames[static_cast<size_t>(index)];
}

// The reverse of numberAt. It needs drawingFrames in ascending order for the binary search. With
// drawings 1, 5, 9, 12 and indices 1 to 3, frame 9 is row 1, while frame 7 is no drawing and falls
// back to row 0.
int64_t PageFlipIndicatorView::FrameRange::rowOf(int64_t frame) const {
    if (kind == Kind::frames) return std::max<int64_t>(0, frame - lower);
    const int64_t count = static_cast<int64_t>(drawingFrames.size());
    // Clamped to the list, so that the iterators stay valid when the range reaches past it or the
    // list is empty.
    const int64_t first = std::clamp<int64_t>(lower, 0, count), end = std::clamp<int64_t>(upper + 1, first, count);
    const auto begin = drawingFrames.begin() + first, stop = drawingFrames.begin() + end;
    const auto at = std::lower_bound(begin, stop, frame);
    return at != stop && *at == frame ? at - begin : 0;
}

std::shared_ptr<PageFlipIndicatorView> PageFlipIndicatorView::make(graphics::Rect frame) {
    auto view = std::make_shared<PageFlipIndicatorView>(Passkey{}, frame);
    // The picker is given the view as a shared_ptr, which is not available in the constructor.
    view->mPickerView->setDataSource(view);
    view->mPickerView->setDelegate(view);
    return view;
}

PageFlipIndicatorView::PageFlipIndicatorView(Passkey, graphics::Rect frame)
    : View(frame), mPickerView(std::make_shared<ui::PickerView>(bounds())) {
    addSubview(mPickerView);
    // Display only: rows move through selectRow and not by touch.
    setUserInteractionEnabled(false);
}

PageFlipIndicatorView::~PageFlipIndicatorView() = default;

void PageFlipIndicatorView::geometryDidChange() { mPickerView->setFrame(bounds()); }

double PageFlipIndicatorView::fontSizeFor(int64_t number) const {
    // Shares 80% of the width among the digits: 60 points and a three-digit number give 48 / 3 =
    // 16, unless MAX_FONT_SIZE is smaller.
    return std::min(bounds().size.width * 0.8 / static_cast<double>(decimalDigits(number)), MAX_FONT_SIZE);
}

int64_t PageFlipIndicatorView::pickerViewNumberOfRowsInComponent(ui::PickerView&, int64_t) {
    return mFrameRange.rowCount();
}

std::shared_ptr<ui::View> PageFlipIndicatorView::pickerViewViewForRow(ui::PickerView&, int64_t row, int64_t,
                                                                      const std::shared_ptr<ui::View>& reusing) {
    // A row view handed back by the picker is reused, so everything that depends on the row is set
    // again below.
    std::shared_ptr<ui::Label> label = std::dynamic_pointer_cast<ui::Label>(reusing);
    if (!label) label = std::make_shared<ui::Label>();
    const int64_t number = mFrameRange.numberAt(row);
    label->setFont(themeFontPrimary(fontSizeFor(number)));
    label->setTextColor(graphics::Color{0.5, 0.5, 0.5, 1});
    label->setTextAlignment(ui::TextAlignment::center);
    label->setText(std::to_string(number));
    return label;
}

// The step.

double pageFlipSwipeLength(float swipeSensitivity) {
    // The distance for the full range shrinks as sensitivity grows: 0.5 gives 100 points, while 1
    // would give 0 and is held at the minimum, which keeps the division in pageFlipOffset valid.
    const double length = (1 - static_cast<double>(swipeSensitivity)) * MAX_SWIPE_RANGE;
    return length > MIN_SWIPE_RANGE ? length : MIN_SWIPE_RANGE;  // also for a sensitivity that is not a number
}

int64_t pageFlipOffset(double dy, const PageFlipOptions& options) {
    const double v = pageFlipSwipeLength(options.swipeSensitivity);
    double direction = dy > 0 ? 1 : dy < 0 ? -1 : 0;
    if (direction == 0) return 0;  // also for a move that is not a number
    if (options.inverted) direction = -direction;
    // The move is capped at v, so the offset never exceeds the frame range. With v = 100 and a
    // range of 10, a dy of -35 gives -3.5, cut towards zero to -3; small moves either way
    // therefore give 0.
    const double fraction = std::min(std::min(std::abs(dy), v) * direction / v, 1.0);
    return static_cast<int64_t>(std::trunc(fraction * static_cast<double>(options.frameRange)));
}

std::shared_ptr<PageFlipGestureRecognizer> makeThreeFingerTouchRecognizer(PageFlipFunctions functions) {
    auto rec = std::make_shared<PageFlipGestureRecognizer>();
    rec->numberOfTouchesRequired = 3;
    rec->minimumPressDuration = 0;
    // The closure is stored in the recogniser itself, so a strong pointer would keep it alive for
    // ever.
    const std::weak_ptr<PageFlipGestureRecognizer> weak = rec;
    rec->onChange = [weak, functions = std::move(functions)](LongPressGestureRecognizer&) {
        if (auto self = weak.lock()) pageFlipStep(*self, functions);
    };
    return rec;
}

void pageFlipStep(PageFlipGestureRecognizer& rec, const PageFlipFunctions& functions) {
    using State = ui::GestureRecognizer::State;
    const double y = rec.location(rec.view().get()).y;
    switch (rec.state()) {
    case State::possible: return;
    case State::began: {
        // Refusing here leaves no context, which makes the rest of this gesture a no-op. A missing
        // shouldBegin also refuses.
        if (!functions.shouldBegin || !functions.shouldBegin()) return;
        PageFlipContext context;
        context.options = functions.options ? functions.options() : PageFlipOptions{};
        // A stored range outside its bounds would make the indicator's range end before it starts.
        context.options.frameRange =
            std::clamp(context.options.frameRange, PageFlipOptions::minFrameRange, PageFlipOptions::maxFrameRange);
        context.initialFrame = functions.currentFrame ? functions.currentFrame() : 0;
        if (context.options.flipDrawings && functions.drawingFrames) {
            std::vector<int64_t> frames = functions.drawingFrames();
            // Without any drawings the gesture falls back to flipping through plain frames.
            if (!frames.empty()) {
                context.initialDrawingFrameIndex = findKeyframeIndex(frames, context.initialFrame).value_or(0);
                context.drawingFlipFrames = std::move(frames);
            }
        }
        context.startY = y;
        rec.context = std::move(context);
        // Taken off screen so that the first changed event finds no superview and sets up the rows
        // for this gesture's range.
        if (rec.indicator) rec.indicator->removeFromSuperview();
        return;
    }
    case State::changed: {
        if (!rec.context) return;
        const PageFlipContext& c = *rec.context;
        // Measured from the start of the gesture and not from the last event, so moving the
        // fingers back returns to the initial frame.
        const int64_t offset = pageFlipOffset(y - c.startY, c.options);
        const int64_t range = c.options.frameRange;
        int64_t target = c.initialFrame + offset;
        if (c.drawingFlipFrames) {
            const auto& frames = *c.drawingFlipFrames;
            const int64_t last = static_cast<int64_t>(frames.size()) - 1;
            // Past either end the flip stops at the first or last drawing: from index 2 of 4
            // drawings, an offset of 5 gives index 3.
            target = frames[static_cast<size_t>(std::clamp<int64_t>(c.initialDrawingFrameIndex + offset, 0, last))];
        }
        if (functions.setFrame) functions.setFrame(target);
        if (!rec.indicator) rec.indicator = PageFlipIndicatorView::make(INDICATOR_FRAME);
        PageFlipIndicatorView& indicator = *rec.indicator;
        // Range and rows are set only while the indicator is not in a view, so later moves just
        // select a row. showIndicator is what puts it in one.
        if (!indicator.superview()) {
            if (functions.showIndicator) functions.showIndicator(rec.indicator);
            if (c.drawingFlipFrames) {
                const int64_t count = static_cast<int64_t>(c.drawingFlipFrames->size());
                const int64_t lower = std::max<int64_t>(c.initialDrawingFrameIndex - range, 0);
                // Kept inside the list and never below lower: 10 drawings, index 2 and a range of
                // 5 give indices 0 to 7.
                const int64_t upper = std::max(std::min(count - 1, c.initialDrawingFrameIndex + range), lower);
                indicator.setFrameRange(PageFlipIndicatorView::FrameRange::drawings(*c.drawingFlipFrames, lower, upper));
            } else {
                // Frames start at 1 here: initial frame 3 with a range of 5 lists 1 to 8.
                indicator.setFrameRange(PageFlipIndicatorView::FrameRange::framesFrom(
                    std::max<int64_t>(c.initialFrame - range, 1), c.initialFrame + range));
            }
            indicator.pickerView()->reloadAllComponents();
        }
        // Read back after setFrame, so the picker shows the frame that is current and not just the
        // one asked for.
        const int64_t current = functions.currentFrame ? functions.currentFrame() : target;
        indicator.pickerView()->selectRow(indicator.frameRange().rowOf(current), 0, false);
        return;
    }
    case State::ended:
    case State::cancelled:
    case State::failed: {
        // All three ways of ending are treated alike: even a cancelled flip keeps its frame unless
        // resetToInitialFrame is set.
        if (!rec.context) return;
        const PageFlipContext c = std::move(*rec.context);
        if (c.options.resetToInitialFrame && functions.setFrame) functions.setFrame(c.initialFrame);
        rec.context.reset();
        if (functions.showIndicator) functions.showIndicator(nullptr);
        // Removed here as well, so it leaves the screen even without a showIndicator; the view
        // itself is kept for the next gesture.
        if (rec.indicator) rec.indicator->removeFromSuperview();
        return;
    }
    }
}

}  // namespace pemlark
