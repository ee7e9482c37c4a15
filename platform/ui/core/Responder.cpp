/*
 * Tracks which responder is first in each window, matches key commands, and passes presses and
 * named actions up the `nextResponder()` chain. Two process-wide tables back this: one maps a
 * window to its first responder, the other holds handlers shared by name. The window table holds
 * plain pointers, so an entry must go when either its responder or its window does. An action is
 * sent in two steps: `targetForAction` walks the chain for a responder that accepts the name, then
 * `performAction` runs the handler on that one.
 */
#include "platform/ui/core/Responder.hpp"

#include "platform/ui/core/Responder+Private.hpp"
#include "platform/ui/window/Window.hpp"

#include <algorithm>
#include <unordered_map>

namespace pemlark::ui {

namespace {

struct SharedAction {
    std::string name;
    std::function<void(Responder&, const Command*)> handler;
};

std::vector<SharedAction>& sharedActions() {
    static std::vector<SharedAction> actions;
    return actions;
}

// The pointer leads into the vector, so it holds only until the next registration, which may move
// the elements.
const SharedAction* sharedAction(std::string_view name) {
    for (const SharedAction& a : sharedActions())
        if (a.name == name) return &a;
    return nullptr;
}

// The first responder of each window that has one.
std::unordered_map<const Window*, Responder*>& firstResponders() {
    static std::unordered_map<const Window*, Responder*> map;
    return map;
}

// The character a US keyboard types with Shift on the key of this character, if it differs.
char shiftedCharacter(char c) {
    // The two strings pair by index: '=' is at 12 in the first and '+' at 12 in the second. A
    // character in neither the letters nor the first string gives 0.
    static constexpr std::string_view PLAIN = "`1234567890-=[]\\;',./";
    static constexpr std::string_view SHIFTED = "~!@#$%^&*()_+{}|:\"<>?";
    if (c >= 'a' && c <= 'z') return char(c - 'a' + 'A');
    const size_t i = PLAIN.find(c);
    return i == std::string_view::npos ? 0 : SHIFTED[i];
}

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

}  // namespace

bool KeyCommand::matches(const Key& key) const {
    if (input.empty()) return false;
    // Delete is either key: backspace or forward delete.
    if (input == KEY_INPUT_DELETE && key.charactersIgnoringModifiers == "\b") {
        // The copy keeps the modifiers, so backspace still has to be held with the ones the
        // command wants.
        Key forward = key;
        forward.charactersIgnoringModifiers = std::string(KEY_INPUT_DELETE);
        return matches(forward);
    }
    // Flags outside the mask are dropped on both sides, so they never prevent a match.
    const uint32_t held = key.modifierFlags & KEY_MODIFIER_COMMAND_MASK;
    const uint32_t wanted = modifierFlags & KEY_MODIFIER_COMMAND_MASK;
    // The key itself: letters match in either case ("z" with Shift is Shift+"z").
    if (held == wanted && equalIgnoringAsciiCase(input, key.charactersIgnoringModifiers)) return true;
    // A shifted character: the key it is on, with Shift held besides the command's modifiers.
    if (input.size() == 1 && !(wanted & KEY_MODIFIER_SHIFT) && held == (wanted | KEY_MODIFIER_SHIFT)) {
        // What the key really typed is tried first, the US table after it. For a command "+" with
        // Command, the key '=' held with Command and Shift matches, since the table turns '=' into
        // '+'.
        if (key.characters == input) return true;
        if (key.charactersIgnoringModifiers.size() == 1 && !(input[0] >= 'A' && input[0] <= 'Z') &&
            shiftedCharacter(key.charactersIgnoringModifiers[0]) == input[0])
            return true;
    }
    return false;
}

// Drops the entry without asking `canResignFirstResponder()`: the pointer must not stay in the
// table.
Responder::~Responder() { dropFirstResponder(*this); }

Responder* Responder::firstResponder(const Window& window) {
    const auto& map = firstResponders();
    const auto it = map.find(&window);
    return it == map.end() ? nullptr : it->second;
}

bool Responder::isFirstResponder() const {
    for (const auto& [w, r] : firstResponders())
        if (r == this) return true;
    return false;
}

bool Responder::becomeFirstResponder() {
    const auto window = responderWindow();
    if (!window || !canBecomeFirstResponder()) return false;
    auto& map = firstResponders();
    Responder* current = firstResponder(*window);
    if (current == this) return true;
    if (current) {
        // A refusal leaves the current first responder in place, and this call fails.
        if (!current->resignFirstResponder()) return false;
        // Resigning may have made another responder first.
        if (Responder* again = firstResponder(*window); again && again != this) return false;
    }
    // Stored before the window is told, so a lookup made from the notification already finds this
    // responder.
    map[window.get()] = this;
    window->firstResponderDidChange();
    return true;
}

// Succeeds also when the responder is first nowhere; only a refusal gives false.
bool Responder::resignFirstResponder() {
    auto& map = firstResponders();
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it->second != this) continue;
        if (!canResignFirstResponder()) return false;
        // Read before the erase, which ends the iterator.
        const Window* w = it->first;
        map.erase(it);
        const_cast<Window*>(w)->firstResponderDidChange();
        return true;
    }
    return true;
}

void Responder::pressesBegan(const PressSet& presses, const PressesEvent& event) {
    // An override that handles the press without calling this one ends the walk, and the end mark
    // is then not set here.
    if (Responder* next = nextResponder()) next->pressesBegan(presses, event);
    else const_cast<PressesEvent&>(event).mReachedEnd = true;
}

void Responder::pressesChanged(const PressSet& presses, const PressesEvent& event) {
    if (Responder* next = nextResponder()) next->pressesChanged(presses, event);
}

void Responder::pressesEnded(const PressSet& presses, const PressesEvent& event) {
    if (Responder* next = nextResponder()) next->pressesEnded(presses, event);
    else const_cast<PressesEvent&>(event).mReachedEnd = true;
}

void Responder::pressesCancelled(const PressSet& presses, const PressesEvent& event) {
    if (Responder* next = nextResponder()) next->pressesCancelled(presses, event);
}

Responder::ActionHandler Responder::handlerForAction(std::string_view) { return {}; }

bool Responder::canPerformAction(std::string_view action, const Command* sender) {
    // A shared name is accepted by whichever responder is asked first, so by default the chain
    // walk stops at its start.
    if (sharedAction(action)) return true;
    (void)sender;
    return static_cast<bool>(handlerForAction(action));
}

Responder* Responder::targetForAction(std::string_view action, const Command* sender) {
    for (Responder* r = this; r; r = r->nextResponder())
        if (r->canPerformAction(action, sender)) return r;
    return nullptr;
}

// The responder's own handler wins over a shared one of the same name. The chain is not walked
// here.
bool Responder::performAction(std::string_view action, const Command* sender) {
    if (ActionHandler handler = handlerForAction(action)) {
        handler(sender);
        return true;
    }
    if (const SharedAction* shared = sharedAction(action)) {
        const auto handler = shared->handler;  // the table may grow while it runs
        handler(*this, sender);
        return true;
    }
    return false;
}

void Responder::registerSharedAction(std::string action, std::function<void(Responder&, const Command*)> handler) {
    auto& actions = sharedActions();
    for (SharedAction& a : actions)
        if (a.name == action) {
            // A name has one entry: registering it again replaces the handler.
            a.handler = std::move(handler);
            return;
        }
    actions.push_back({std::move(action), std::move(handler)});
}

// The window is not notified, unlike in the other removals.
void forgetFirstResponder(const Window& window) { firstResponders().erase(&window); }

// Cannot be refused, and checks every entry instead of stopping at the first.
void dropFirstResponder(const Responder& responder) {
    auto& map = firstResponders();
    for (auto it = map.begin(); it != map.end();) {
        if (it->second != &responder) {
            ++it;
            continue;
        }
        const Window* w = it->first;
        it = map.erase(it);
        const_cast<Window*>(w)->firstResponderDidChange();
    }
}

bool sendAction(std::string_view action, Responder* target, const Command* sender, const Window* window) {
    if (target) {
        // A target that cannot perform it passes it on along its chain.
        Responder* t = target->targetForAction(action, sender);
        return t && t->performAction(action, sender);
    }
    // Held until the return, so the key window outlives the handler even if that closes it.
    const std::shared_ptr<Window> key = window ? nullptr : Window::keyWindow();
    const Window* w = window ? window : key.get();
    if (!w) return false;
    Responder* t = const_cast<Window*>(w)->actionChainStart()->targetForAction(action, sender);
    return t && t->performAction(action, sender);
}

}  // namespace pemlark::ui
