#pragma once
// Responders: the objects that handle key presses, key commands and actions along the responder
// chain (a view, then its controller when it is a controller's view, then its superview, up to
// the window and the application's delegate; a presented controller's next is its presenter).
// One responder per window is first: key presses and untargeted actions start there. A key
// command (a key with its modifiers) of a responder on the chain acts on the press before the
// first responder's text editing when it asks for priority, after it otherwise. Ctrl on the
// keyboard stands for command, Alt for alternate (option) and Super for control. Main thread only.
#include "platform/ui/core/Touch.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pemlark::ui {

class Command;
class MenuBuilder;
class Window;

// Modifier flags of a key event (an option set, the platform's raw bits).
enum KeyModifierFlags : uint32_t {
    KEY_MODIFIER_NONE = 0,
    KEY_MODIFIER_ALPHA_SHIFT = 1u << 16,  // caps lock
    KEY_MODIFIER_SHIFT = 1u << 17,
    KEY_MODIFIER_CONTROL = 1u << 18,
    KEY_MODIFIER_ALTERNATE = 1u << 19,
    KEY_MODIFIER_COMMAND = 1u << 20,
    KEY_MODIFIER_NUMERIC_PAD = 1u << 21,
};
// The flags key commands compare (caps lock and the numeric pad do not count).
inline constexpr uint32_t KEY_MODIFIER_COMMAND_MASK =
    KEY_MODIFIER_SHIFT | KEY_MODIFIER_CONTROL | KEY_MODIFIER_ALTERNATE | KEY_MODIFIER_COMMAND;

// The named inputs of keys that type no character, as key commands and stored shortcuts name them.
inline constexpr std::string_view KEY_INPUT_UP_ARROW = "UIKeyInputUpArrow";
inline constexpr std::string_view KEY_INPUT_DOWN_ARROW = "UIKeyInputDownArrow";
inline constexpr std::string_view KEY_INPUT_LEFT_ARROW = "UIKeyInputLeftArrow";
inline constexpr std::string_view KEY_INPUT_RIGHT_ARROW = "UIKeyInputRightArrow";
inline constexpr std::string_view KEY_INPUT_ESCAPE = "UIKeyInputEscape";
inline constexpr std::string_view KEY_INPUT_PAGE_UP = "UIKeyInputPageUp";
inline constexpr std::string_view KEY_INPUT_PAGE_DOWN = "UIKeyInputPageDown";
inline constexpr std::string_view KEY_INPUT_HOME = "UIKeyInputHome";
inline constexpr std::string_view KEY_INPUT_END = "UIKeyInputEnd";
inline constexpr std::string_view KEY_INPUT_DELETE = "UIKeyInputDelete";
// "UIKeyInputF1" … "UIKeyInputF12".
inline constexpr std::string_view KEY_INPUT_FUNCTION_PREFIX = "UIKeyInputF";

// Keyboard usages (the USB HID keyboard page) of the keys the text editors read.
enum KeyboardUsage : int64_t {
    KEYBOARD_A = 0x04,
    KEYBOARD_RETURN = 0x28,
    KEYBOARD_ESCAPE = 0x29,
    KEYBOARD_BACKSPACE = 0x2A,
    KEYBOARD_TAB = 0x2B,
    KEYBOARD_SPACE = 0x2C,
    KEYBOARD_HOME = 0x4A,
    KEYBOARD_PAGE_UP = 0x4B,
    KEYBOARD_DELETE_FORWARD = 0x4C,
    KEYBOARD_END = 0x4D,
    KEYBOARD_PAGE_DOWN = 0x4E,
    KEYBOARD_RIGHT_ARROW = 0x4F,
    KEYBOARD_LEFT_ARROW = 0x50,
    KEYBOARD_DOWN_ARROW = 0x51,
    KEYBOARD_UP_ARROW = 0x52,
    KEYPAD_ENTER = 0x58,
};

// One key of a press: its usage, the characters it types with and without the modifiers (shift
// aside: "k" for Shift+K, "[" for Shift+[ whose characters are "{"), or a named input for keys
// that type none, and the modifiers held.
struct Key {
    int64_t keyCode = 0;
    std::string characters;
    std::string charactersIgnoringModifiers;
    uint32_t modifierFlags = KEY_MODIFIER_NONE;
    bool operator==(const Key&) const = default;
};

enum class PressPhase : uint8_t { began, changed, stationary, ended, cancelled };

struct Press {
    PressPhase phase = PressPhase::began;
    double timestamp = 0;
    std::optional<Key> key;
    // A began sent again while the key is held (the keyboard's repeat).
    bool isRepeat = false;
};
using PressSet = std::vector<Press>;

class PressesEvent final : public Event {
public:
    PressesEvent(double timestamp, PressSet presses, uint32_t modifierFlags)
        : Event(EventType::presses, timestamp), mPresses(std::move(presses)), mModifierFlags(modifierFlags) {}
    [[nodiscard]] const PressSet& allPresses() const { return mPresses; }
    [[nodiscard]] uint32_t modifierFlags() const { return mModifierFlags; }
    // The presses went past the last responder: nobody took them.
    [[nodiscard]] bool reachedEndOfChain() const { return mReachedEnd; }

private:
    friend class Responder;
    PressSet mPresses;
    uint32_t mModifierFlags;
    bool mReachedEnd = false;
};

// A key with its modifiers that acts on its responder: performs the handler, or sends the action
// along the chain from the responder that offered it. With priority it acts before the first
// responder sees the press (so before text editing); without, only on presses nobody took.
// An input that is a shifted character ("{") matches its key with Shift held; the delete input
// matches both backspace and forward delete.
struct KeyCommand {
    std::string input;
    uint32_t modifierFlags = KEY_MODIFIER_NONE;
    std::string action;
    std::function<void()> handler;
    std::string title;
    std::string discoverabilityTitle;
    bool wantsPriorityOverSystemBehavior = false;
    // Held keys repeat the command.
    bool repeats = true;

    // Whether the press's key is this command's.
    [[nodiscard]] bool matches(const Key& key) const;
};

class Responder {
public:
    Responder() = default;
    virtual ~Responder();
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;

    // The next responder on the chain; borrowed, valid until the chain changes.
    [[nodiscard]] virtual Responder* nextResponder() const { return nullptr; }
    // The window this responder acts in (a view's, a controller's view's); none outside one.
    [[nodiscard]] virtual std::shared_ptr<Window> responderWindow() const { return nullptr; }

    // First responder: one per window. Becoming it asks the current one to resign first; a
    // responder outside a window cannot become it.
    [[nodiscard]] virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder();
    [[nodiscard]] virtual bool canResignFirstResponder() const { return true; }
    virtual bool resignFirstResponder();
    [[nodiscard]] bool isFirstResponder() const;

    // The key commands this responder offers, asked at every press.
    [[nodiscard]] virtual std::vector<KeyCommand> keyCommands() { return {}; }

    // Key presses; unhandled ones go to the next responder (the defaults).
    virtual void pressesBegan(const PressSet& presses, const PressesEvent& event);
    virtual void pressesChanged(const PressSet& presses, const PressesEvent& event);
    virtual void pressesEnded(const PressSet& presses, const PressesEvent& event);
    virtual void pressesCancelled(const PressSet& presses, const PressesEvent& event);

    // Actions by name: the responder's own handler of an action, none when it has none. Every
    // responder also answers the shared actions (registerSharedAction).
    using ActionHandler = std::function<void(const Command* sender)>;
    [[nodiscard]] virtual ActionHandler handlerForAction(std::string_view action);
    [[nodiscard]] virtual bool canPerformAction(std::string_view action, const Command* sender);
    // This responder or the first after it that can perform the action.
    [[nodiscard]] Responder* targetForAction(std::string_view action, const Command* sender);
    // Performs the action here; false when this responder has no handler for it.
    bool performAction(std::string_view action, const Command* sender);
    // Before a menu shows a command whose action this responder performs: the chance to disable,
    // retitle or check it.
    virtual void validateCommand(Command& command) { (void)command; }
    // The main menu, built when the application's menus are built (the application delegate).
    virtual void buildMenu(MenuBuilder& builder) { (void)builder; }

    // An action every responder answers, as if it were its own (the handler is given the
    // responder that received it).
    static void registerSharedAction(std::string action, std::function<void(Responder&, const Command*)> handler);

    // The window's first responder, none when nothing is.
    [[nodiscard]] static Responder* firstResponder(const Window& window);
};

// Sends an action to the target, or without one to the first responder of the window (the key
// window when none is given; without a first responder, its top view controller) and on along
// its chain; false when nobody performed it.
bool sendAction(std::string_view action, Responder* target, const Command* sender, const Window* window = nullptr);

}  // namespace pemlark::ui
