#pragma once
// The open project's autosave: every 30 seconds, while the application is active, the edit
// context's current editor saves the open clip's changes. While work holds the project open (an
// import into it, an export's run) the save waits for the last hold to let go: it would write
// what the work has made so far, on the main thread. The editor screen makes it with the edit
// context and owns it; the timer stops when it goes, and so does a save that waits. Main thread
// only.
#include <memory>

namespace pemlark {

class ProjectEditContext;

namespace ui {
class Timer;
}

class ProjectAutosave {
public:
    static constexpr double INTERVAL = 30;  // seconds

    // Schedules the repeating timer; the context is held weakly.
    explicit ProjectAutosave(std::weak_ptr<ProjectEditContext> editContext);
    ~ProjectAutosave();
    ProjectAutosave(const ProjectAutosave&) = delete;
    ProjectAutosave& operator=(const ProjectAutosave&) = delete;

    // One tick: nothing unless the application is active or without a current editor; while the
    // project is held, one save once the holds let go (asked again, still that one).
    void tick();
    // A save waits for the project's holds.
    [[nodiscard]] bool isWaiting() const { return *mWaiting; }
    [[nodiscard]] const std::shared_ptr<ui::Timer>& timer() const { return mTimer; }

private:
    std::weak_ptr<ProjectEditContext> mEditContext;
    std::shared_ptr<ui::Timer> mTimer;
    // Shared weakly with the save that waits, which goes with this.
    std::shared_ptr<bool> mWaiting = std::make_shared<bool>(false);
};

}  // namespace pemlark
