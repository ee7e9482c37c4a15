#pragma once
// The desktop's light or dark preference, read from the XDG desktop portal's settings
// (org.freedesktop.portal.Settings on the session bus: namespace "org.freedesktop.appearance",
// key "color-scheme"; 0 no preference, 1 dark, 2 light) over GDBus, and followed: the system
// interface style of every window becomes the desktop's now and at each change.
#include "platform/ui/core/Traits.hpp"

#include <chrono>
#include <memory>
#include <optional>

namespace pemlark::ui {

enum class DesktopColorScheme : uint8_t { noPreference, preferDark, preferLight };

// The style a scheme asks for: dark for dark, light otherwise.
[[nodiscard]] UserInterfaceStyle interfaceStyle(DesktopColorScheme scheme);

// The scheme now; none without a session bus, a portal or the setting. Any thread; blocks up to
// the timeout.
[[nodiscard]] std::optional<DesktopColorScheme> readDesktopColorScheme(
    std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));

// While it lives, a thread of its own listens to the portal; the main queue sets the system
// interface style from the setting at the start and after every change.
class DesktopAppearanceFollower {
public:
    DesktopAppearanceFollower();
    ~DesktopAppearanceFollower();
    DesktopAppearanceFollower(const DesktopAppearanceFollower&) = delete;
    DesktopAppearanceFollower& operator=(const DesktopAppearanceFollower&) = delete;

    // Whether it reached the bus (else it does nothing).
    [[nodiscard]] bool isConnected() const;

private:
    struct State;
    std::shared_ptr<State> mState;
};

}  // namespace pemlark::ui
