#pragma once
// An alert or action sheet: a title, a message and buttons, each with a style and a handler.
// Presented, it shows as a card centred over a dimmed window, edged by a line of the separator
// colour and a shadow: two buttons side by side (the cancel button left), more stacked (the cancel
// button last), a destructive button's title red. A message taller than the window leaves it
// scrolls between the title and the buttons, a thin bar at its right showing where it is. Return
// chooses the preferred button (else the only default-style one), Escape the cancel button.
// Choosing a button dismisses the alert and then runs that button's handler. Headless, a test
// chooses a button with performAction. Main thread only.
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark::ui {

class PushButton;
class ScrollView;

enum class AlertActionStyle : uint8_t { default_, cancel, destructive };
enum class AlertControllerStyle : uint8_t { actionSheet, alert };

struct AlertAction {
    std::string title;
    AlertActionStyle style = AlertActionStyle::default_;
    std::function<void(const AlertAction&)> handler;  // may be empty
};

class AlertController final : public ViewController {
    struct Passkey {};

public:
    static constexpr double CARD_WIDTH = 270;
    static constexpr double BUTTON_HEIGHT = 44;

    static std::shared_ptr<AlertController> make(std::optional<std::string> title, std::optional<std::string> message,
                                                 AlertControllerStyle style);
    AlertController(Passkey, std::optional<std::string> title, std::optional<std::string> message,
                    AlertControllerStyle style);

    [[nodiscard]] const std::optional<std::string>& title() const { return mTitle; }
    [[nodiscard]] const std::optional<std::string>& message() const { return mMessage; }
    [[nodiscard]] AlertControllerStyle preferredStyle() const { return mStyle; }
    // Centred unless set (before the view loads): a list reads down its left edge.
    [[nodiscard]] TextAlignment messageAlignment() const { return mMessageAlignment; }
    void setMessageAlignment(TextAlignment alignment) { mMessageAlignment = alignment; }
    [[nodiscard]] const std::vector<AlertAction>& actions() const { return mActions; }
    // Buttons are added in order; at most one may be a cancel button (a second is refused).
    void addAction(AlertAction action);
    // The button Return chooses (an index into actions), if any.
    [[nodiscard]] std::optional<size_t> preferredAction() const;
    void setPreferredAction(std::optional<size_t> index) { mPreferred = index; }
    // Takes the alert off by itself (withdraw: what was presented over it stays) and runs the
    // handler of the button at index once it is gone; an index past the buttons, or a choice
    // while one is under way, does nothing.
    void performAction(size_t index);

    // The card's buttons in the order shown (left to right, or top to bottom) as indices into
    // actions, and whether they are side by side.
    [[nodiscard]] std::vector<size_t> buttonOrder() const;
    [[nodiscard]] bool buttonsSideBySide() const;
    // The card and its buttons, once the view is loaded (in buttonOrder's order).
    [[nodiscard]] const std::shared_ptr<View>& card() const { return mCard; }
    [[nodiscard]] const std::vector<std::shared_ptr<PushButton>>& buttons() const { return mButtons; }
    // What the message scrolls in, once the view is loaded with a message; it scrolls only when
    // the message is taller than the room the window leaves it.
    [[nodiscard]] const std::shared_ptr<ScrollView>& messageScroll() const { return mMessageScroll; }

    // An alert without buttons is a notice that closes by itself: presses and keys go to the
    // screen under it.
    [[nodiscard]] bool isNotice() const { return mActions.empty(); }
    // A notice makes room for what is presented after it.
    [[nodiscard]] bool givesWayToPresentations() const override { return isNotice(); }

    [[nodiscard]] bool canBecomeFirstResponder() const override { return !isNotice(); }
    [[nodiscard]] std::vector<KeyCommand> keyCommands() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

protected:
    std::shared_ptr<View> loadView() override;

private:
    void layoutCard();
    std::optional<std::string> mTitle;
    std::optional<std::string> mMessage;
    AlertControllerStyle mStyle;
    TextAlignment mMessageAlignment = TextAlignment::center;
    std::vector<AlertAction> mActions;
    std::optional<size_t> mPreferred;
    bool mChosen = false;
    std::shared_ptr<View> mCard;
    std::shared_ptr<Label> mTitleLabel, mMessageLabel;
    std::shared_ptr<ScrollView> mMessageScroll;
    std::shared_ptr<View> mScroller;
    std::vector<std::shared_ptr<PushButton>> mButtons;
    std::vector<std::shared_ptr<View>> mSeparators;
};

}  // namespace pemlark::ui
