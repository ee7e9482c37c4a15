#pragma once
// What keeps projects from being left while work that ends inside them runs: the open project's
// (an import into it, an export's run; its edit context owns them) and the projects library's
// (an import into the libraries, a restore, copies; the library owns them). The work takes a hold
// and lets go at its end, and the leave, or the end of the program, waits for the last hold. Work
// that can end early says how when it takes its hold, for an end of the program that cannot wait
// (a signal). A hold keeps its holds weakly. Main thread only; a hold that goes without being
// released lets go through the main queue, from any thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace pemlark {

class ProjectHolds final : public std::enable_shared_from_this<ProjectHolds> {
public:
    class Hold {
    public:
        Hold(std::weak_ptr<ProjectHolds> holds, uint64_t id) : mHolds(std::move(holds)), mId(id) {}
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold();
        // Lets go, once: what waits runs now when this was the last hold.
        void release();

    private:
        std::weak_ptr<ProjectHolds> mHolds;
        uint64_t mId;
        bool mReleased = false;
    };

    ProjectHolds() = default;
    ProjectHolds(const ProjectHolds&) = delete;
    ProjectHolds& operator=(const ProjectHolds&) = delete;

    // stop, when given, ends the work early (a cancel): the work still lets go of its hold
    // itself, as it does at any end, and leaves nothing of its own in the project.
    [[nodiscard]] std::shared_ptr<Hold> take(std::function<void()> stop = {});
    // A hold that a stop lets go of at once: for work that only waits for the user (a file
    // offered through the save chooser), which a close the user asked for waits for and an end
    // nobody is asked about does not.
    [[nodiscard]] std::shared_ptr<Hold> takeUntilStopped();
    [[nodiscard]] bool isHeld() const { return !mHeld.empty(); }
    // Runs then once no hold is left: at once when none is, else inside the last release, in the
    // order asked.
    void whenReleased(std::function<void()> then);
    // Asks the work of every hold to stop, each once; work that took its hold without a way to
    // stop runs on to its end.
    void stopAll();

private:
    void letGo(uint64_t id);

    // The holds not let go, by id, each with its way to stop (emptied once asked).
    std::map<uint64_t, std::function<void()>> mHeld;
    uint64_t mNextId = 0;
    std::vector<std::function<void()>> mWaiting;
};

}  // namespace pemlark
