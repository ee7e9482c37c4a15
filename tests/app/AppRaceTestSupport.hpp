#pragma once
// What the races of screens and work on the app's real start screen and editor share: a gate that
// holds a serial queue (the export queue of the clip loads, the imports and the exports, or the
// queue a movie's conversion runs on) so that each race runs the same way every time, a project
// archive to hand over, and the fixture's hand-off, stepping and the chain of what is shown.
#include "tests/app/AppTestSupport.hpp"

#include "engine/core/ProjectConfig.hpp"
#include "engine/core/Threads.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/Zip.hpp"
#include "engine/toolkit/alerts/ProgressViewController.hpp"
#include "engine/ui/editor/AnimationEditorViewController.hpp"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace pemlark::apptest {

// Holds the queue from the work queued next until released (at the latest when it goes); reached
// once the work queued before has run.
class QueueGate {
public:
    explicit QueueGate(const Threads::ExecutionQueue& queue = Threads::export_()) {
        Threads::async(queue, [open = mOpen, reached = mReached] {
            reached->store(true);
            open.wait();
        });
    }
    QueueGate(const QueueGate&) = delete;
    QueueGate& operator=(const QueueGate&) = delete;
    ~QueueGate() { release(); }
    void release() {
        if (mReleased) return;
        mReleased = true;
        mPromise.set_value();
    }
    [[nodiscard]] bool reached() const { return mReached->load(); }

private:
    std::promise<void> mPromise;
    std::shared_future<void> mOpen = mPromise.get_future().share();
    std::shared_ptr<std::atomic<bool>> mReached = std::make_shared<std::atomic<bool>>(false);
    bool mReleased = false;
};

class AppRaceFixture : public AppFixture {
protected:
    // A project archive of a project made in the library: a hand-off that imports behind its
    // progress screen, into the library or into the open project.
    std::filesystem::path packedArchive() {
        const std::shared_ptr<Project> made = library().createProject(
            ProjectConfig{"Packed", {64, 48}, 12, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8},
            std::nullopt, true, app->engine->projectLibraryServices());
        EXPECT_TRUE(made);
        const std::filesystem::path archive = test::engineTestRoot() / "Packed.fmproj";
        std::filesystem::remove(archive);
        if (made) {
            EXPECT_TRUE(Zip::zip(ProjectPaths::projectFolderPath(made->id()).parent_path(), archive, false, nullptr).ok());
        }
        return archive;
    }
    void handOff(const std::filesystem::path& file) { sceneDelegate->sceneOpenURLContexts(*scene, {{file}}); }
    // Steps the clock a frame at a time until done holds.
    bool stepUntil(const std::function<bool()>& done) {
        return testkit::drainUntil([&] {
            testkit::advanceAndDrainSeconds(clock, 1.0 / 60);
            window->update();
            return done();
        });
    }
    // What a screen is, for the messages: the editor, an alert's title, a progress screen's task.
    [[nodiscard]] static std::string named(const std::shared_ptr<ui::ViewController>& c) {
        if (std::dynamic_pointer_cast<AnimationEditorViewController>(c)) return "editor";
        if (const auto alert = std::dynamic_pointer_cast<ui::AlertController>(c)) return "alert " + alert->title().value_or("");
        if (const auto progress = std::dynamic_pointer_cast<ProgressViewController>(c)) return "progress " + progress->taskName();
        return "other";
    }
    // The chain over the root, bottom first; each is in the window above the one under it.
    [[nodiscard]] std::vector<std::string> shownChain() const {
        std::vector<std::string> chain;
        size_t place = 0;
        for (auto c = window->rootViewController()->presentedViewController(); c; c = c->presentedViewController()) {
            std::shared_ptr<ui::View> v = c->view();
            while (v->superview() && v->superview() != window) v = v->superview();
            const auto& subviews = window->subviews();
            const size_t at = size_t(std::find(subviews.begin(), subviews.end(), v) - subviews.begin());
            EXPECT_TRUE(c->view()->window() && at < subviews.size() && at >= place) << "on screen, over what it covers";
            place = at;
            chain.push_back(named(c));
        }
        return chain;
    }
};

}  // namespace pemlark::apptest
