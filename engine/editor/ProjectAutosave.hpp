#pragma once
// The open project's autosave: every 30 seconds, while the application is active, the edit
// context's current editor saves the open clip's changes. The editor screen makes it with the
// edit context and owns it; the timer stops when it goes. Main thread only.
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

    // One tick: nothing unless the application is active or without a current editor.
    void tick();
    [[nodiscard]] const std::shared_ptr<ui::Timer>& timer() const { return mTimer; }

private:
    std::weak_ptr<ProjectEditContext> mEditContext;
    std::shared_ptr<ui::Timer> mTimer;
};

}  // namespace pemlark
