#pragma once
// What keeps the open project from being left while work that ends inside it runs (an import
// into it, an export's run): the work takes a hold and lets go at its end, and the leave waits
// for the last hold. The edit context owns it; a hold keeps it weakly. Main thread only; a hold
// that goes without being released lets go through the main queue, from any thread.
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace pemlark {

class AnimationEditor;

class ProjectHolds final : public std::enable_shared_from_this<ProjectHolds> {
public:
    class Hold {
    public:
        explicit Hold(std::weak_ptr<ProjectHolds> holds) : mHolds(std::move(holds)) {}
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold();
        // Lets go, once: what waits runs now when this was the last hold.
        void release();

    private:
        std::weak_ptr<ProjectHolds> mHolds;
        bool mReleased = false;
    };

    ProjectHolds() = default;
    ProjectHolds(const ProjectHolds&) = delete;
    ProjectHolds& operator=(const ProjectHolds&) = delete;

    [[nodiscard]] std::shared_ptr<Hold> take();
    [[nodiscard]] bool isHeld() const { return mCount > 0; }
    // Runs then once no hold is left: at once when none is, else inside the last release, in the
    // order asked.
    void whenReleased(std::function<void()> then);

private:
    void letGo();

    size_t mCount = 0;
    std::vector<std::function<void()>> mWaiting;
};

// A hold on the project the editor edits; none without an editor or its edit context.
[[nodiscard]] std::shared_ptr<ProjectHolds::Hold> holdProjectOpen(const AnimationEditor* editor);

}  // namespace pemlark
