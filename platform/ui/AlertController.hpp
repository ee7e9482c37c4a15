#pragma once
// An alert or action sheet: a title, a message and buttons, each with a style and a handler.
// Choosing a button dismisses the alert and then runs that button's handler. Headless, a test
// chooses a button with performAction. Main thread only.
#include "platform/ui/ViewController.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark::ui {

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
    static std::shared_ptr<AlertController> make(std::optional<std::string> title, std::optional<std::string> message,
                                                 AlertControllerStyle style);
    AlertController(Passkey, std::optional<std::string> title, std::optional<std::string> message,
                    AlertControllerStyle style);

    [[nodiscard]] const std::optional<std::string>& title() const { return mTitle; }
    [[nodiscard]] const std::optional<std::string>& message() const { return mMessage; }
    [[nodiscard]] AlertControllerStyle preferredStyle() const { return mStyle; }
    [[nodiscard]] const std::vector<AlertAction>& actions() const { return mActions; }
    // Buttons show in the order added.
    void addAction(AlertAction action);
    // Dismisses the alert and runs the handler of the button at index; an index past the buttons
    // does nothing.
    void performAction(size_t index);

private:
    std::optional<std::string> mTitle;
    std::optional<std::string> mMessage;
    AlertControllerStyle mStyle;
    std::vector<AlertAction> mActions;
};

}  // namespace pemlark::ui
