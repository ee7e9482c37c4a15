// The gestures playground: its views, its recognisers and the log.
#include "engine/ui/debug/UIGesturesPlayground.hpp"

#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/canvas/PageFlipGesture.hpp"
#include "engine/canvas/UniversalGestureRecognizerDelegate.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/foundation/PrintLine.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/views/SynchronizedScrollView.hpp"
#include "platform/ui/controls/TextView.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

#include <algorithm>

namespace pemlark {

namespace {

using Options = UniversalGestureRecognizerDelegate::Options;

// Every recogniser on this screen ends in log(), which keeps the line, rebuilds the on-screen text
// from all kept lines and prints the line. viewDidLoad runs addViews before addRecognizers because
// the second attaches to mScrollArea and mChild, which the first creates. The recognisers are held
// in mRecognizers, so their handlers reach the screen through weak pointers and do nothing once it
// is gone. The clear button empties the same store that log() fills.
void withDelegate(ui::GestureRecognizer& recognizer, Options options) {
    setUniversalDelegate(recognizer, std::make_shared<UniversalGestureRecognizerDelegate>(options));
}

}  // namespace

void UIGesturesPlayground::viewDidLoad() {
    view()->setAccessibilityIdentifier("playground.gestures");
    view()->setBackgroundColor(ui::Color::white(1));
    addViews();
    addRecognizers();
}

void UIGesturesPlayground::addViews() {
    ui::View& root = *view();
    const std::weak_ptr<UIGesturesPlayground> weak = std::static_pointer_cast<UIGesturesPlayground>(shared_from_this());

    auto clear = Button::make(ui::ButtonType::system);
    clear->setImage(Icon::actions_clear.image());
    clear->setTintColor(ui::Color::white(0.5));
    clear->setAccessibilityIdentifier("playground.gestures.clear");
    // The button sits in the screen's own view tree, so a strong capture here would form an
    // ownership cycle and keep the screen alive.
    clear->onPress = [weak] {
        if (const auto self = weak.lock()) self->clearLogs();
    };
    root.addSubview(clear);
    ui::LayoutConstraint::activate({clear->leftAnchor().constraint(root.leftAnchor()),
                                    clear->bottomAnchor().constraint(root.bottomAnchor()),
                                    clear->widthAnchor().constraintEqualToConstant(Metrics::CLEAR_WIDTH),
                                    clear->heightAnchor().constraintEqualToConstant(Metrics::CLEAR_HEIGHT)});

    auto textView = ui::TextView::make({});
    textView->setFont(theme::fontPrimary());
    textView->setTextColor(ui::Color::white(0));
    textView->setTextAlignment(ui::TextAlignment::left);
    textView->setScrollEnabled(true);
    textView->setEditable(false);
    textView->setAccessibilityIdentifier("playground.gestures.log");
    root.addSubview(textView);
    // The member is weak: after this function returns, the view tree is what keeps the text view
    // alive. log() and clearLogs() lock it first and skip the display if it has gone.
    mTextView = textView;
    ui::LayoutConstraint::activate({textView->leftAnchor().constraint(root.leftAnchor(), Metrics::LOG_LEFT),
                                    textView->widthAnchor().constraintEqualToConstant(Metrics::LOG_WIDTH),
                                    textView->heightAnchor().constraint(root.heightAnchor()),
                                    textView->topAnchor().constraint(root.topAnchor())});

    auto scroll = SynchronizedScrollView::make({});
    scroll->setBackgroundColor(ui::Color::white(0.83));
    // The content is as wide as the view, 200 points, and 10000 tall, so the distance to scroll is
    // vertical.
    scroll->setContentSize({Metrics::SCROLL_CONTENT_WIDTH, Metrics::SCROLL_CONTENT_HEIGHT});
    scroll->setAccessibilityIdentifier("playground.gestures.scroll");
    root.addSubview(scroll);
    mScrollArea = scroll;
    ui::LayoutConstraint::activate({scroll->rightAnchor().constraint(root.rightAnchor()),
                                    scroll->topAnchor().constraint(root.topAnchor()),
                                    scroll->bottomAnchor().constraint(root.bottomAnchor()),
                                    scroll->widthAnchor().constraintEqualToConstant(Metrics::SCROLL_WIDTH)});

    // Placed by a fixed frame instead of constraints, reaching from (400, 100) to (700, 400). It
    // is not in the view tree yet: addRecognizers adds it, after the log and the scroll area.
    mChild = std::make_shared<ui::View>(
        graphics::Rect{{Metrics::CHILD_X, Metrics::CHILD_Y}, {Metrics::CHILD_SIDE, Metrics::CHILD_SIDE}});
    mChild->setBackgroundColor(ui::Color{0.8, 0.2, 0.3, 1});
    mChild->setAccessibilityIdentifier("playground.gestures.child");
}

void UIGesturesPlayground::addRecognizers() {
    ui::View& root = *view();
    const std::weak_ptr<UIGesturesPlayground> weak = std::static_pointer_cast<UIGesturesPlayground>(shared_from_this());
    // Each call returns a closure with its own copy of the text, so a handler can run long after
    // addRecognizers has returned.
    const auto logger = [weak](std::string line) {
        return [weak, line] {
            if (const auto self = weak.lock()) self->log(line);
        };
    };
    Recognizers& r = mRecognizers;

    // The pinch handler is passed its recogniser while the logger's closure takes no argument, so
    // the lambda drops it.
    r.scrollViewPinch = std::make_shared<PinchGestureRecognizer>([l = logger("scroll view pinch")](PinchGestureRecognizer&) { l(); });
    withDelegate(*r.scrollViewPinch, Options::simultaneous);
    r.scrollViewPinch->doesNotGenerateHistoryEdits();
    mScrollArea->addGestureRecognizer(r.scrollViewPinch);

    // Attached to the root view: its failure requirements then hold for one-finger taps.
    r.tap = std::make_shared<TapGestureRecognizer>(std::function<void()>(logger("tap")));
    withDelegate(*r.tap, Options::simultaneous);

    r.doubleTap = std::make_shared<TapGestureRecognizer>(std::function<void()>(logger("double tap")));
    // "Double" counts fingers, not repeated taps: one tap with two fingers logs this line. The
    // triple tap below works the same way with three.
    r.doubleTap->numberOfTouchesRequired = 2;
    withDelegate(*r.doubleTap, Options::simultaneous);
    root.addGestureRecognizer(r.doubleTap);

    r.tripleTap = std::make_shared<TapGestureRecognizer>(std::function<void()>(logger("triple tap")));
    r.tripleTap->numberOfTouchesRequired = 3;
    withDelegate(*r.tripleTap, Options::simultaneous);
    root.addGestureRecognizer(r.tripleTap);

    // Unlike the scroll view's pinch, this one gets no universal delegate and so is not given the
    // simultaneous option.
    r.pinch = std::make_shared<PinchGestureRecognizer>([l = logger("pinch")](PinchGestureRecognizer&) { l(); });
    r.pinch->doesNotGenerateHistoryEdits();
    root.addGestureRecognizer(r.pinch);

    PageFlipFunctions flip;
    flip.shouldBegin = [] { return true; };
    // Preferences are read again at each call, so a changed page flip setting applies without
    // rebuilding the recogniser.
    flip.options = [] { return Preferences::Gestures().pageFlipOptions; };
    flip.currentFrame = [weak] {
        const auto self = weak.lock();
        return self ? self->mPageFlipFrame : int64_t(0);
    };
    flip.drawingFrames = [] { return std::vector<int64_t>(); };
    // Stores the frame before logging it, so the next currentFrame call returns the new value:
    // setFrame(3) logs "page flip 3" and pageFlipFrame() then gives 3. Nothing clamps the number.
    flip.setFrame = [weak](int64_t frame) {
        const auto self = weak.lock();
        if (!self) return;
        self->mPageFlipFrame = frame;
        self->log("page flip " + std::to_string(frame));
    };
    r.pageFlip = makeThreeFingerTouchRecognizer(std::move(flip));
    r.pageFlip->doesNotGenerateHistoryEdits();
    root.addGestureRecognizer(r.pageFlip);

    // The line carries the state at the time of the call, so one drag can add several lines, one
    // for each time the handler runs.
    r.touchAndDrag = std::make_shared<LongPressGestureRecognizer>([weak](LongPressGestureRecognizer& rec) {
        if (const auto self = weak.lock())
            self->log("touch and drag " + continuousInputState(rec.state()).debugDescription());
    });
    // With no minimum duration the press is recognised as soon as one finger lands, which lets the
    // drag be followed from its start.
    r.touchAndDrag->minimumPressDuration = 0;
    r.touchAndDrag->numberOfTouchesRequired = 1;
    r.touchAndDrag->doesNotGenerateHistoryEdits();
    withDelegate(*r.touchAndDrag, Options::ignoreSubviews | Options::simultaneous);
    root.addGestureRecognizer(r.touchAndDrag);

    // Each receiver waits until its argument has failed, and the waits chain: tap waits for the
    // two- and three-finger taps, and both of those wait for the pinch. Two fingers that turn into
    // a pinch therefore log no double tap. The page flip waits for the three-finger tap.
    r.tap->requireToFail(r.tripleTap);
    r.tap->requireToFail(r.doubleTap);
    r.doubleTap->requireToFail(r.pinch);
    r.tripleTap->requireToFail(r.pinch);
    r.pageFlip->requireToFail(r.tripleTap);

    r.parentTap = std::make_shared<TapGestureRecognizer>(std::function<void()>(logger("tapped parent")));
    root.addGestureRecognizer(r.parentTap);
    // A touch in the child lies in both views. No failure requirement links parentTap and
    // childTap, so the platform's own arbitration decides which of them logs.
    root.addSubview(mChild);
    r.childTap = std::make_shared<TapGestureRecognizer>(std::function<void()>(logger("tapped child")));
    mChild->addGestureRecognizer(r.childTap);
    // Left open which view the one-finger tap belongs to: the root view, so that it can be seen.
    root.addGestureRecognizer(r.tap);
}

void UIGesturesPlayground::log(const std::string& line) {
    // The line is kept even when the text view is gone. The store grows until clearLogs() runs.
    mLogs.push_back(line);
    if (const auto textView = mTextView.lock()) {
        std::string joined;
        // The line break goes before each line except the first, so "tap" and "pinch" join without
        // a trailing empty line.
        for (size_t i = 0; i < mLogs.size(); ++i) joined += (i ? "\n" : "") + mLogs[i];
        textView->setText(joined);
        // The content height must reflect the new text before the bottom is worked out from it;
        // otherwise the scroll below would use the old height.
        textView->layoutIfNeeded();
        const double bottom = textView->contentSize().height - textView->bounds().height();
        // Content 1000 high in an 800 high view scrolls to 200. Content 300 high would give -500,
        // which the maximum turns into 0, so short logs stay at the top.
        textView->setContentOffset({0, std::max(0.0, bottom)});
    }
    printLine(line);
}

void UIGesturesPlayground::clearLogs() {
    // The store has to go along with the text: log() rebuilds the display from it, so old lines
    // would return with the next gesture.
    mLogs.clear();
    if (const auto textView = mTextView.lock()) textView->setText("");
}

}  // namespace pemlark
