#pragma once
// The application's state as the system reports it: active in the foreground, inactive (shown
// but not receiving events), or in the background. Headless it stays active unless set. Main
// thread only.
#include <cstdint>

namespace pemlark::ui {

enum class ApplicationState : uint8_t { active, inactive, background };

class Application {
public:
    Application() = delete;
    [[nodiscard]] static ApplicationState state();
    // The window layer (or a test) reports a change.
    static void setState(ApplicationState state);
};

}  // namespace pemlark::ui
