/*
 * Builds an alert's card and turns a press, a key or a direct call into one chosen action.
 * loadView reads the title, message and actions once to make the views, so these must be in place
 * before it runs; layoutCard then only sets frames, on each layout pass. Buttons and key commands
 * carry an index into mActions and all end in performAction, which lets the first choice through
 * and ignores later ones. mButtons and mSeparators run in parallel in buttonOrder's order, so a
 * position in them is not an action index.
 */
#include "platform/ui/window/AlertController.hpp"

#include "platform/text/PlatformFont.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/PushButton.hpp"
#include "platform/ui/controls/ScrollView.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/core/SystemColors.hpp"

#include <algorithm>

namespace pemlark::ui {

namespace {

constexpr double CARD_CORNER_RADIUS = 14;
// Used both inside the card, around its text, and outside it, as the least margin to the window's
// edges.
constexpr double CARD_PADDING = 16;
constexpr double TITLE_FONT_SIZE = 17;
constexpr double MESSAGE_FONT_SIZE = 13;
constexpr double LABEL_GAP = 4;
constexpr double SEPARATOR = 0.5;
constexpr double DIMMING_ALPHA = 0.2;
constexpr double CARD_EDGE = 1;
constexpr double CARD_SHADOW_OPACITY = 0.2;
constexpr double CARD_SHADOW_RADIUS = 8;
constexpr graphics::Size CARD_SHADOW_OFFSET{0, 4};
// The scroller of a message taller than its room: a rounded bar in the card's right padding,
// never shorter than SCROLLER_MINIMUM.
constexpr double SCROLLER_WIDTH = 3;
constexpr double SCROLLER_MINIMUM = 24;
// The least of a long message shown, however short the window.
constexpr double MESSAGE_MINIMUM_HEIGHT = 40;

// The card is set off as the menus are, by a line of the separator colour and a shadow: its grey
// may be the very grey of the dimmed screen under it (a dark screen). The line's colour is resolved
// again when the appearance changes.
class AlertCard final : public View {
public:
    AlertCard() {
        layer().setBorderWidth(CARD_EDGE);
        layer().setShadowOpacity(CARD_SHADOW_OPACITY);
        layer().setShadowRadius(CARD_SHADOW_RADIUS);
        layer().setShadowOffset(CARD_SHADOW_OFFSET);
        resolveEdge();
    }
    // The colour resolved in the constructor predates any window, so it is resolved again on each
    // move to one.
    void didMoveToWindow() override { resolveEdge(); }
    void traitCollectionDidChange(const TraitCollection& previous) override {
        View::traitCollectionDidChange(previous);
        resolveEdge();
    }

private:
    void resolveEdge() { layer().setBorderColor(resolvedColor(separatorColor())); }
};

// The message's scroll view: every change of its offset moves the scroller beside it.
class MessageScroll final : public ScrollView {
public:
    // Weak because the card holds the bar as a subview beside this view. Until loadView sets it,
    // placeScroller does nothing.
    std::weak_ptr<View> scroller;
    // The base runs first because placeScroller reads the offset back from contentOffset.
    void setContentOffset(graphics::Point offset) override {
        ScrollView::setContentOffset(offset);
        placeScroller();
    }
    using ScrollView::setContentOffset;
    // The bar's length is the share of the message shown, its place the share scrolled past;
    // hidden while the whole message shows.
    void placeScroller() {
        // The bar is a sibling of this view in the card, so frame() is already in the coordinates
        // the bar's frame needs. Frame and content size must be current before this runs.
        const std::shared_ptr<View> bar = scroller.lock();
        if (!bar) return;
        const graphics::Rect f = frame();
        const double content = contentSize().height, shown = f.height();
        // The half point of tolerance keeps the bar hidden when the heights differ by no more than
        // a rounding.
        bar->setHidden(!(content > shown + 0.5));
        if (bar->isHidden()) return;
        // With 200 shown of 400 the bar is 200 * 200 / 400 = 100 long; with 40 shown of 1000 the
        // share would be 1.6, so the minimum of 24 holds.
        const double length = std::max(SCROLLER_MINIMUM, shown * shown / content);
        const double travel = std::max(0.0, content - shown);
        // Clamped so that an offset past either end leaves the bar at the end of its track. With
        // 200 shown of 400 and an offset of 50, the share is 50 / 200 = 0.25 and the bar starts
        // (200 - 100) * 0.25 = 25 below the top of the message.
        const double share = travel > 0 ? std::clamp(contentOffset().y / travel, 0.0, 1.0) : 0;
        bar->setFrame({{f.maxX() + (CARD_PADDING - SCROLLER_WIDTH) / 2, f.minY() + (shown - length) * share},
                       {SCROLLER_WIDTH, length}});
    }
};

}  // namespace

// Creation goes through here because the object must be owned by a shared_ptr: performAction calls
// shared_from_this, and the button and key handlers lock a pointer from weak_from_this.
std::shared_ptr<AlertController> AlertController::make(std::optional<std::string> title,
                                                       std::optional<std::string> message, AlertControllerStyle style) {
    return std::make_shared<AlertController>(Passkey{}, std::move(title), std::move(message), style);
}

AlertController::AlertController(Passkey, std::optional<std::string> title, std::optional<std::string> message,
                                 AlertControllerStyle style)
    : mTitle(std::move(title)), mMessage(std::move(message)), mStyle(style) {
    // The root view is a translucent black, so the screen below has to stay visible under it.
    modalPresentationStyle = ModalPresentationStyle::overFullScreen;
    modalTransitionStyle = ModalTransitionStyle::crossDissolve;
}

// A second cancel action is dropped without notice. buttonOrder relies on this: it remembers a
// single cancel index, and an earlier one would vanish from the order.
void AlertController::addAction(AlertAction action) {
    if (action.style == AlertActionStyle::cancel &&
        std::any_of(mActions.begin(), mActions.end(), [](const AlertAction& a) { return a.style == AlertActionStyle::cancel; }))
        return;
    mActions.push_back(std::move(action));
}

// The set index is checked here and not when it is set, so it may be set before its action is
// added; one past the end counts as unset. Otherwise a lone default-style action is taken: default
// and cancel give 0, two defaults and a cancel give none.
std::optional<size_t> AlertController::preferredAction() const {
    if (mPreferred && *mPreferred < mActions.size()) return mPreferred;
    std::optional<size_t> only;
    for (size_t i = 0; i < mActions.size(); ++i) {
        if (mActions[i].style != AlertActionStyle::default_) continue;
        if (only) return std::nullopt;
        only = i;
    }
    return only;
}

void AlertController::performAction(size_t index) {
    // mChosen is never cleared, so an alert performs at most one action in its life, also when it
    // was not presented.
    if (index >= mActions.size() || mChosen) return;
    mChosen = true;
    // The alert lives until its handler has run (the handler may drop the last other owner).
    const std::shared_ptr<ViewController> keep = shared_from_this();
    // A copy, so that the handler and its argument do not depend on mActions by the time the
    // completion runs.
    const AlertAction action = mActions[index];
    if (presentingViewController() == nullptr) {
        // Not presented: nothing to dismiss.
        if (action.handler) action.handler(action);
        return;
    }
    // Alone: what was presented over the alert since (a hand-off's progress) stays.
    withdraw(true, [keep, action] {
        if (action.handler) action.handler(action);
    });
}

// Moves the cancel action to its place and keeps the others as added. For an alert with a default
// and then a cancel action the result is {1, 0}; for a cancel action followed by two others it is
// {1, 2, 0}.
std::vector<size_t> AlertController::buttonOrder() const {
    std::vector<size_t> order;
    std::optional<size_t> cancel;
    for (size_t i = 0; i < mActions.size(); ++i) {
        if (mActions[i].style == AlertActionStyle::cancel) cancel = i;
        else order.push_back(i);
    }
    if (cancel) {
        if (buttonsSideBySide()) order.insert(order.begin(), *cancel);
        else order.push_back(*cancel);
    }
    return order;
}

// An action sheet stacks its buttons even when there are two.
bool AlertController::buttonsSideBySide() const { return mStyle == AlertControllerStyle::alert && mActions.size() == 2; }

std::vector<KeyCommand> AlertController::keyCommands() {
    std::vector<KeyCommand> commands;
    // Weak, so that a command kept by whoever asked for it does not keep the alert alive.
    std::weak_ptr<ViewController> weak = weak_from_this();
    if (const auto preferred = preferredAction()) {
        KeyCommand ret;
        ret.input = "\r";
        ret.wantsPriorityOverSystemBehavior = true;
        // Holding the key down does not fire the command again.
        ret.repeats = false;
        ret.handler = [weak, i = *preferred] {
            if (const auto self = weak.lock()) static_cast<AlertController&>(*self).performAction(i);
        };
        commands.push_back(ret);
    }
    // addAction admits one cancel action, so this adds at most one Escape command.
    for (size_t i = 0; i < mActions.size(); ++i) {
        if (mActions[i].style != AlertActionStyle::cancel) continue;
        KeyCommand escape;
        escape.input = std::string(KEY_INPUT_ESCAPE);
        escape.wantsPriorityOverSystemBehavior = true;
        escape.repeats = false;
        escape.handler = [weak, i] {
            if (const auto self = weak.lock()) static_cast<AlertController&>(*self).performAction(i);
        };
        commands.push_back(escape);
    }
    return commands;
}

void AlertController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    // Keys go to the alert, not to a field below it.
    if (!isNotice()) becomeFirstResponder();
}

std::shared_ptr<View> AlertController::loadView() {
    auto root = std::make_shared<View>();
    root->setBackgroundColor(Color{0, 0, 0, DIMMING_ALPHA});
    root->setAccessibilityIdentifier("ui/alert");
    mCard = std::make_shared<AlertCard>();
    mCard->setBackgroundColor(secondarySystemBackgroundColor());
    mCard->layer().setCornerRadius(CARD_CORNER_RADIUS);
    mCard->setClipsToBounds(true);
    mCard->setAccessibilityIdentifier("ui/alert/card");
    root->addSubview(mCard);
    if (mTitle && !mTitle->empty()) {
        mTitleLabel = std::make_shared<Label>();
        mTitleLabel->setFont(text::PlatformFont::systemFont(TITLE_FONT_SIZE, text::FontWeightTrait::semibold));
        mTitleLabel->setTextAlignment(TextAlignment::center);
        mTitleLabel->setNumberOfLines(0);
        mTitleLabel->setTextColor(labelColor());
        mTitleLabel->setText(*mTitle);
        mTitleLabel->setAccessibilityIdentifier("ui/alert/title");
        mCard->addSubview(mTitleLabel);
    }
    if (mMessage && !mMessage->empty()) {
        mMessageLabel = std::make_shared<Label>();
        mMessageLabel->setFont(text::PlatformFont::systemFont(MESSAGE_FONT_SIZE));
        mMessageLabel->setTextAlignment(mMessageAlignment);
        mMessageLabel->setNumberOfLines(0);
        mMessageLabel->setTextColor(labelColor());
        mMessageLabel->setText(*mMessage);
        mMessageLabel->setAccessibilityIdentifier("ui/alert/message");
        auto scroll = std::make_shared<MessageScroll>();
        scroll->setUp();
        scroll->setAccessibilityIdentifier("ui/alert/message/scroll");
        scroll->addSubview(mMessageLabel);
        mCard->addSubview(scroll);
        mScroller = std::make_shared<View>();
        mScroller->setBackgroundColor(placeholderTextColor());
        mScroller->layer().setCornerRadius(SCROLLER_WIDTH / 2);
        mScroller->setUserInteractionEnabled(false);
        mScroller->setHidden(true);
        mScroller->setAccessibilityIdentifier("ui/alert/message/scroller");
        mCard->addSubview(mScroller);
        // Set before the first layout, which shows, sizes and places the bar; until then the bar
        // stays hidden.
        scroll->scroller = mScroller;
        mMessageScroll = scroll;
    }
    // The alert holds the buttons and they hold their handlers, so a strong pointer here would be
    // a cycle that never frees the alert.
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Here i is the action's index, not the button's position: with a default action and then a
    // cancel one in an alert, the first button made is "ui/alert/button/1" and performs action 1.
    for (const size_t i : buttonOrder()) {
        const AlertAction& action = mActions[i];
        auto button = PushButton::make(ButtonType::system);
        button->setTitle(action.title);
        if (action.style == AlertActionStyle::destructive) button->setTitleColor(systemRedColor());
        if (action.style == AlertActionStyle::cancel || preferredAction() == i)
            button->titleLabel()->setFont(text::PlatformFont::systemFont(TITLE_FONT_SIZE, text::FontWeightTrait::semibold));
        else
            button->titleLabel()->setFont(text::PlatformFont::systemFont(TITLE_FONT_SIZE));
        button->setAccessibilityIdentifier("ui/alert/button/" + std::to_string(i));
        button->addAction(CONTROL_EVENT_TOUCH_UP_INSIDE, [weak, i](Control&) {
            if (const auto self = weak.lock()) static_cast<AlertController&>(*self).performAction(i);
        });
        mCard->addSubview(button);
        mButtons.push_back(button);
        auto separator = std::make_shared<View>();
        separator->setBackgroundColor(separatorColor());
        separator->setUserInteractionEnabled(false);
        // Each button gets exactly one separator, pushed at the same position; layoutCard indexes
        // both lists with one counter.
        mCard->addSubview(separator);
        mSeparators.push_back(separator);
    }
    return root;
}

void AlertController::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    layoutCard();
}

// Stacks the parts from the top with y as the running edge in the card's coordinates, then sizes
// the card to where y ends. The card's frame comes last because its height is known only then.
void AlertController::layoutCard() {
    if (!mCard) return;
    const graphics::Rect b = view()->bounds();
    const double width = std::min(CARD_WIDTH, std::max(0.0, b.width() - 2 * CARD_PADDING));
    const double inner = std::max(0.0, width - 2 * CARD_PADDING);
    // Side by side, the buttons take one row however many there are; stacked, one row each. Two in
    // an alert need 44.5, three need 133.5.
    const double buttonsHeight = double(buttonsSideBySide() ? std::min<size_t>(mButtons.size(), 1) : mButtons.size()) *
                                 (BUTTON_HEIGHT + SEPARATOR);
    const double room = std::max(0.0, b.height() - 2 * CARD_PADDING);
    double y = CARD_PADDING + 4;
    if (mTitleLabel) {
        // The height of 1e6 is in effect no limit, so the answer is the full height of the text
        // wrapped to the inner width.
        const graphics::Size s = mTitleLabel->sizeThatFits({inner, 1e6});
        mTitleLabel->setFrame({{CARD_PADDING, y}, {inner, s.height}});
        y += s.height + LABEL_GAP;
    }
    // The gap already added after the last label is taken off again: 16 - 4 = 12 above the
    // buttons, and 4 when there are none.
    const double below = CARD_PADDING - LABEL_GAP - (mButtons.empty() ? CARD_PADDING / 2 : 0);
    if (mMessageLabel) {
        const graphics::Size s = mMessageLabel->sizeThatFits({inner, 1e6});
        // What the window leaves the message between the title and the buttons; the rest scrolls.
        const double shown =
            std::min(s.height, std::max(MESSAGE_MINIMUM_HEIGHT, room - y - LABEL_GAP - below - buttonsHeight));
        mMessageLabel->setFrame({{0, 0}, {inner, s.height}});
        // Content size and frame are set before the offset, since setting the offset places the
        // scroller from both.
        mMessageScroll->setContentSize({inner, s.height});
        mMessageScroll->setFrame({{CARD_PADDING, y}, {inner, shown}});
        // The offset kept within the list (a taller window leaves less to scroll), and the
        // scroller placed for the new frame even where the offset stays.
        const double lowest = std::max(0.0, s.height - shown);
        mMessageScroll->setContentOffset({0, std::clamp(mMessageScroll->contentOffset().y, 0.0, lowest)});
        // The cast holds because loadView stores nothing but a MessageScroll in mMessageScroll.
        static_cast<MessageScroll&>(*mMessageScroll).placeScroller();
        y += shown + LABEL_GAP;
    }
    y += below;
    if (buttonsSideBySide()) {
        const double half = width / 2;
        for (size_t k = 0; k < mButtons.size(); ++k) {
            mButtons[k]->setFrame({{half * double(k), y + SEPARATOR}, {half, BUTTON_HEIGHT}});
            // The line above both, then the line between them.
            if (k == 0) mSeparators[k]->setFrame({{0, y}, {width, SEPARATOR}});
            else mSeparators[k]->setFrame({{half, y}, {SEPARATOR, BUTTON_HEIGHT + SEPARATOR}});
        }
        y += BUTTON_HEIGHT + SEPARATOR;
    } else {
        for (size_t k = 0; k < mButtons.size(); ++k) {
            mSeparators[k]->setFrame({{0, y}, {width, SEPARATOR}});
            mButtons[k]->setFrame({{0, y + SEPARATOR}, {width, BUTTON_HEIGHT}});
            y += BUTTON_HEIGHT + SEPARATOR;
        }
    }
    // In a 320 by 480 window the card is 270 wide. With a title 20 high, a message 30 high and two
    // buttons side by side, y goes 20, 44, 78, 90 and 134.5, so the card sits at (25, 172.75). The
    // cap at room keeps the padding free above and below.
    const double height = std::min(y, room);
    mCard->setFrame({{(b.width() - width) / 2, (b.height() - height) / 2}, {width, height}});
}

}  // namespace pemlark::ui
