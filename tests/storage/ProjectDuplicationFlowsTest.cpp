/*
 * Runs the duplication of one project, of several and of a whole folder, and checks the resulting
 * library tree, the progress screen and the alerts. Each call returns before its copies are
 * finished: they are made on the export thread, and the main queue then takes care of the
 * completion, the dismissal and an alert. The tests therefore start a flow, check what must hold
 * at once, wait for the flow to end and only then read the results. Names are read back from the
 * library, because a copy gets an id of its own.
 */
#include "engine/core/ProjectConfig.hpp"
#include "engine/core/Threads.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/model/project/Project.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "tests/testkit/LibraryScreensTestSupport.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/LibraryTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace pemlark {
namespace {

using testkit::drainUntil;
using librarytest::HeadlessScreenPresenter;

class ProjectDuplicationFlowsTest : public librarytest::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        presenter = std::make_shared<HeadlessScreenPresenter>();
    }

    GUID makeProject(const std::string& name, const std::optional<GUID>& folder = std::nullopt) {
        return library()
            .createProject(ProjectConfig{name, {32, 32}, 24, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8},
                           folder, false, services())
            ->id();
    }
    GUID makeFolder(const std::string& name, const std::optional<GUID>& parent = std::nullopt) {
        // The update hands back what the lambda returns, so the folder is created and its id
        // obtained in one step.
        return library().folders.update([&](Folders& tree) { return tree.createFolder(name, parent); });
    }
    [[nodiscard]] std::string nameOf(const GUID& project) const { return library().getProject(project)->name(); }
    // The folder must exist. Its children mix folder and project ids: an id the tree does not know
    // as a folder is taken for a project. The prefix keeps the two kinds apart, and as capitals
    // sort before small letters, projects A and B with a subfolder Sub give "A", "B", "folder
    // Sub".
    [[nodiscard]] std::vector<std::string> namesIn(const GUID& folder) const {
        std::vector<std::string> names;
        const Folders tree = library().folders.value();
        for (const GUID& child : tree.getFolder(folder)->children) {
            if (const Folder* sub = tree.getFolder(child)) names.push_back("folder " + sub->name);
            else names.push_back(nameOf(child));
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // The copies have been made and what the main thread does after them has run.
    bool flowEnded() {
        // The empty block returns only after the work queued before it. Draining first could find
        // the main queue empty while a copy is still being made, and the flow would look finished
        // too early.
        Threads::sync(Threads::export_(), [] {});
        return drainUntil([] { return dispatch::drainMainQueue() == 0; }) && presenter->screensOnScreen() == 0;
    }

    std::shared_ptr<HeadlessScreenPresenter> presenter;
};

TEST_F(ProjectDuplicationFlowsTest, OneProjectIsCopiedNextToItsSourceWithThePostfix) {
    const GUID folder = makeFolder("Shorts");
    const GUID source = makeProject("Film", folder);
    // Two levels of optional: the outer one is empty until the completion runs, the inner one is
    // empty when it ran without a copy.
    std::optional<std::optional<GUID>> result;
    // Starts at a count no check expects, so the 0 below has to come from the completion.
    size_t alertsAtCompletion = 99;
    duplication().duplicateProject(source, presenter, true, [&](std::optional<GUID> copy) {
        result = copy;
        alertsAtCompletion = presenter->alerts.size();
    });
    ASSERT_EQ(presenter->screens.size(), 1u);
    EXPECT_EQ(presenter->screens[0]->options.taskName, localized("progress.duplicate.project"));
    EXPECT_TRUE(presenter->screens[0]->animated);
    ASSERT_TRUE(presenter->screens[0]->options.onCancel);
    presenter->screens[0]->options.onCancel();  // marks the progress only: the copy goes on
    EXPECT_TRUE(presenter->screens[0]->progress->isCancelled());

    ASSERT_TRUE(flowEnded());
    ASSERT_TRUE(result && *result);
    EXPECT_EQ(alertsAtCompletion, 0u);
    EXPECT_TRUE(presenter->alerts.empty());
    EXPECT_EQ(nameOf(**result), "Film " + localized("action.duplicate_item.postfix"));
    // Spells out the name as well, so the postfix must read "Copy", and shows that the copy lands
    // in the source's folder.
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"Film", "Film Copy"}));

    // A project that is not there: nothing, and one alert once the screen has gone.
    result.reset();
    duplication().duplicateProject(GUID("MISSING"), presenter, true, [&](std::optional<GUID> copy) {
        result = copy;
        alertsAtCompletion = presenter->alerts.size();
    });
    ASSERT_TRUE(flowEnded());
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    EXPECT_EQ(alertsAtCompletion, 0u) << "the completion runs as the dismissal starts";
    // No alert when the completion ran, one at the end: the alert comes after the completion.
    ASSERT_EQ(presenter->alerts.size(), 1u);
    EXPECT_EQ(presenter->alerts[0].title, localized("alert.error.failed_project_duplication.title"));
    EXPECT_EQ(presenter->alerts[0].description, localized("alert.error.failed_project_duplication.message"));
    EXPECT_FALSE(presenter->alerts[0].autoDismissAfter);
}

TEST_F(ProjectDuplicationFlowsTest, SeveralProjectsAreCopiedInOrderAndAFailureIsToldOnce) {
    const GUID a = makeProject("A");
    const GUID b = makeProject("B");
    const GUID c = makeProject("C");
    std::optional<std::vector<std::optional<GUID>>> results;
    // The missing project stands second, so B and C show that a failure does not stop the ones
    // after it.
    duplication().duplicateProjects({a, GUID("MISSING"), b, c}, presenter, true,
                                [&](std::vector<std::optional<GUID>> copies) { results = std::move(copies); });
    ASSERT_EQ(presenter->screens.size(), 1u);
    EXPECT_FALSE(presenter->screens[0]->options.onCancel);
    ASSERT_TRUE(flowEnded());

    ASSERT_TRUE(results);
    ASSERT_EQ(results->size(), 4u);
    EXPECT_FALSE((*results)[1]);
    // Results keep the order of the sources, with an empty entry for a failure. The empty name at
    // index 1 keeps this list in step with them.
    const std::vector<std::string> names = {"A", "", "B", "C"};
    for (size_t i : {0u, 2u, 3u}) {
        ASSERT_TRUE((*results)[i]) << i;
        EXPECT_EQ(nameOf(*(*results)[i]), names[i]) << "the postfix is not applied to several";
    }
    EXPECT_EQ(presenter->alerts.size(), 1u);

    // The progress passes a quarter of the whole with each project.
    const std::vector<float>& published = presenter->screens[0]->published;
    // Each search starts where the last one matched, so the four steps must appear in rising
    // order, while other values may lie between them. The missing project counts as a quarter too:
    // with four sources the second step, 0.5, is its share.
    auto next = published.begin();
    for (const float step : {0.25f, 0.5f, 0.75f, 1.0f}) {
        next = std::find_if(next, published.end(), [&](float v) { return std::abs(v - step) < 1e-5f; });
        ASSERT_NE(next, published.end()) << step;
    }
}

TEST_F(ProjectDuplicationFlowsTest, AFolderIsCopiedWithItsSubfoldersAndTheProjectsInEach) {
    const GUID parent = makeFolder("Parent");
    const GUID top = makeFolder("Top", parent);
    const GUID sub = makeFolder("Sub", top);
    makeProject("A", top);
    makeProject("B", top);
    makeProject("C", sub);

    duplication().duplicateProjectFolder(top, presenter);
    // The folders are there at once, before any project is copied.
    const std::string copyName = "Top " + localized("action.duplicate_item.postfix");
    // Checked before anything is drained, so the folder copy must be made within the call itself.
    EXPECT_EQ(namesIn(parent), (std::vector<std::string>{"folder Top", "folder " + copyName}));
    ASSERT_TRUE(flowEnded());
    EXPECT_TRUE(presenter->alerts.empty());

    const Folders tree = library().folders.value();
    // Finds a copied folder by name among the children, passing over project ids, for which the
    // tree returns null. It has to return an id, so a miss is recorded with ADD_FAILURE, which
    // unlike ASSERT does not return from the function.
    const auto childFolder = [&](const GUID& in, const std::string& name) {
        for (const GUID& child : tree.getFolder(in)->children)
            if (const Folder* f = tree.getFolder(child); f && f->name == name) return child;
        ADD_FAILURE() << "no folder " << name;
        return GUID("NONE");
    };
    const GUID topCopy = childFolder(parent, copyName);
    EXPECT_EQ(namesIn(topCopy), (std::vector<std::string>{"A", "B", "folder Sub"}));
    // Only the top folder takes the postfix; the subfolder and the projects keep their names.
    EXPECT_EQ(namesIn(childFolder(topCopy, "Sub")), std::vector<std::string>{"C"});
    EXPECT_EQ(namesIn(top), (std::vector<std::string>{"A", "B", "folder Sub"})) << "the sources' folders as they were";
    EXPECT_EQ(namesIn(sub), std::vector<std::string>{"C"});
    // Three sources and three copies, so no project was copied twice or left out.
    EXPECT_EQ(library().projects.value().sortedProjects.size(), 6u);
}

TEST_F(ProjectDuplicationFlowsTest, AnEmptyFolderIsCopiedAndAnUnknownOneIsLeftAlone) {
    const GUID empty = makeFolder("Empty");
    duplication().duplicateProjectFolder(empty, presenter);
    ASSERT_TRUE(flowEnded());
    EXPECT_TRUE(presenter->alerts.empty());
    const Folders tree = library().folders.value();
    // The source and its copy. The loop finds the copy as the one folder whose id is not the
    // source's.
    ASSERT_EQ(tree.folders.size(), 2u);
    for (const auto& [id, folder] : tree.folders)
        if (id != empty) {
            EXPECT_EQ(folder.name, "Empty " + localized("action.duplicate_item.postfix"));
        }

    duplication().duplicateProjectFolder(GUID("NO-SUCH-FOLDER"), presenter);
    dispatch::drainMainQueue();
    // The one screen is from the empty folder above, as the presenter keeps dismissed screens in
    // its list.
    EXPECT_EQ(presenter->screens.size(), 1u) << "nothing is presented";
    EXPECT_EQ(library().folders.value().folders.size(), 2u);
}

}  // namespace
}  // namespace pemlark
