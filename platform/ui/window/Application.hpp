#pragma once
// The application as the system reports it: its state (active in the foreground, inactive
// (shown but not receiving events), or in the background), its delegate at the end of every
// responder chain (the main menu's builder, the memory warnings) and its connected scenes.
// Headless it stays active unless set. Memory warnings come when the memory the process may
// still allocate falls below MEMORY_WARNING_SHARE of the budget the app set, once per crossing
// (again after it rose above MEMORY_WARNING_REARM_SHARE). Main thread only.
#include "platform/ui/core/Responder.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace pemlark::ui {

class WindowScene;

enum class ApplicationState : uint8_t { active, inactive, background };

class ApplicationDelegate : public Responder {
public:
    virtual void applicationDidReceiveMemoryWarning() {}
};

class Application {
public:
    Application() = delete;
    [[nodiscard]] static ApplicationState state();
    // The window layer (or a test) reports a change.
    static void setState(ApplicationState state);

    // Held strongly for the process's life (or until replaced); the main menu is built again.
    static void setDelegate(std::shared_ptr<ApplicationDelegate> delegate);
    [[nodiscard]] static std::shared_ptr<ApplicationDelegate> delegate();

    // The scenes connected now, in the order they connected.
    [[nodiscard]] static std::vector<std::shared_ptr<WindowScene>> connectedScenes();

    // The memory budget the warnings measure against (0: no warnings); starts the watch.
    static constexpr double MEMORY_WARNING_SHARE = 0.10;
    static constexpr double MEMORY_WARNING_REARM_SHARE = 0.15;
    static void setMemoryBudget(uint64_t bytes);
    // Called by the main loop as it goes to sleep after work: the memory check samples only while
    // the process works, at most once a second.
    static void noteMainLoopActivity();
    // Tells the delegate now (the watch calls it on the main queue).
    static void sendMemoryWarning();

private:
    friend class WindowScene;
    static void sceneConnected(const std::shared_ptr<WindowScene>& scene);
    static void sceneDisconnected(const WindowScene& scene);
};

// Whether a memory warning is due: fires once as the available memory falls below the warning
// share of the budget, and arms again once it has risen above the re-arm share. Values.
class MemoryWarningGate {
public:
    // True when this sample crosses the threshold downwards.
    bool update(uint64_t available, uint64_t budget);

private:
    bool mArmed = true;
};

}  // namespace pemlark::ui
