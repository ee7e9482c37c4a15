// Drops from other programs on a headless window: the drop interaction of the view under the
// pointer takes them (or refuses), a drop nobody takes opens its files through the scene, the
// dropped paths are checked as outside input, and item providers load files and text (dropped
// text as a file of the process's own temporary folder); the pencil's barrel buttons reach the
// enabled pencil interactions.
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/ProcessTemporaryFolder.hpp"
#include "platform/ui/input/Drop.hpp"
#include "platform/ui/input/Pencil.hpp"
#include "platform/ui/window/InteractiveWindow+Private.hpp"
#include "platform/ui/window/Scene.hpp"
#include "platform/ui/window/ViewController.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark::ui {
namespace {

using graphics::Point;
using graphics::Rect;
using graphics::Size;

// Takes drops of images (or whatever it is told), noting the calls.
class DropLog final : public DropInteractionDelegate {
public:
    // Keeps only a pointer to the log. Both delegates of the fixture write into the same vector,
    // which shows the order of calls across views as well as within one.
    DropLog(std::string name, std::vector<std::string>& log) : mName(std::move(name)), mLog(&log) {}
    std::vector<std::string> accepts{"public.image"};
    // The answer to each update of a drop. A test changes it between drops; forbidden turns a drop
    // that canHandle accepted into a refusal.
    DropOperation operation = DropOperation::copy;
    Point lastLocation;
    bool canHandle(DropInteraction&, const DropSession& session) override {
        return session.hasItemsConformingToTypeIdentifiers(accepts);
    }
    void sessionDidEnter(DropInteraction& i, const DropSession& session) override {
        // The location is converted to the coordinates of the view that holds the interaction, and
        // is noted on entering only.
        lastLocation = session.location(i.view().get());
        mLog->push_back(mName + ":enter");
    }
    // Not logged, so the expected logs hold only enter, exit, perform and end.
    DropProposal sessionDidUpdate(DropInteraction&, const DropSession&) override { return {operation}; }
    void sessionDidExit(DropInteraction&, const DropSession&) override { mLog->push_back(mName + ":exit"); }
    void performDrop(DropInteraction&, const DropSession& session) override {
        mLog->push_back(mName + ":perform " + std::to_string(session.items().size()));
    }
    void sessionDidEnd(DropInteraction&, const DropSession&) override { mLog->push_back(mName + ":end"); }

private:
    std::string mName;
    std::vector<std::string>* mLog;
};

// Stands at the end of the path of a drop: it collects the files that no view took and that the
// scene was asked to open.
class OpenedFiles final : public SceneDelegate {
public:
    std::vector<std::filesystem::path> opened;
    void sceneOpenURLContexts(WindowScene&, const std::vector<OpenURLContext>& contexts) override {
        for (const OpenURLContext& c : contexts) opened.push_back(c.url);
    }
};

// Builds a window whose outer view fills its 400 by 300 area, with an inner view of 100 by 100 at
// (100, 100) inside it. A drop at (150, 150) lies over both views, one at (20, 20) over the outer
// view alone. Both views take images only, and the scene takes what they leave.
class UiDrop : public ::testing::Test {
public:
    void SetUp() override {
        window = std::make_shared<Window>(Size{400, 300}, 1);
        root = std::make_shared<ViewController>();
        window->setRootViewController(root);
        outer = std::make_shared<View>(Rect{{0, 0}, {400, 300}});
        inner = std::make_shared<View>(Rect{{100, 100}, {100, 100}});
        root->view()->addSubview(outer);
        outer->addSubview(inner);
        outerLog = std::make_shared<DropLog>("outer", log);
        innerLog = std::make_shared<DropLog>("inner", log);
        outer->addInteraction(std::make_shared<DropInteraction>(outerLog));
        inner->addInteraction(std::make_shared<DropInteraction>(innerLog));
        files = std::make_shared<OpenedFiles>();
        scene = WindowScene::make(files);
        scene->setWindow(window);
        png = dir.path() / "picture one.png";
        // The bytes are plain text, yet the tests expect this file to count as a PNG image, so its
        // type has to follow from the name and not from the content.
        std::ofstream(png) << "not really a picture";
        txt = dir.path() / "notes.txt";
        std::ofstream(txt) << "notes";
    }
    void TearDown() override {
        scene.reset();
        window.reset();
        // Runs what is still queued while the fixture's members, the temporary folder among them,
        // still exist.
        testkit::drainAll();
    }
    std::vector<DragItem> fileItems(std::initializer_list<std::filesystem::path> paths) {
        std::vector<DragItem> items;
        for (const auto& p : paths) items.push_back({ItemProvider::forFile(p), nullptr});
        return items;
    }

    pemlark::testing::TempDirectory dir;
    std::filesystem::path png, txt;
    std::shared_ptr<Window> window;
    std::shared_ptr<ViewController> root;
    std::shared_ptr<View> outer, inner;
    std::vector<std::string> log;
    std::shared_ptr<DropLog> outerLog, innerLog;
    std::shared_ptr<OpenedFiles> files;
    std::shared_ptr<WindowScene> scene;
};

// Sends each drop through the window and checks three things together: the outcome, the calls the
// delegates saw and the number of files the scene opened.
TEST_F(UiDrop, TheFrontmostViewThatCanHandleADropTakesItElseTheSceneOpensItsFiles) {
    struct Case {
        const char* label;
        Point at;
        std::vector<std::filesystem::path> items;
        DropOperation innerOperation;
        DropOutcome outcome;
        std::vector<std::string> log;
        size_t opened;
    };
    // In the refused case the inner view accepts the type but proposes forbidden, so it gets exit
    // and end without perform. The drop passes neither to the outer view nor to the scene. In the
    // last case a text file fails canHandle in both views, so nothing is logged and the scene
    // opens the one file.
    const Case cases[] = {
        {"on the inner view", {150, 150}, {png}, DropOperation::copy, DropOutcome::performed,
         {"inner:enter", "inner:perform 1", "inner:end"}, 0},
        {"beside it", {20, 20}, {png, txt}, DropOperation::copy, DropOutcome::performed,
         {"outer:enter", "outer:perform 2", "outer:end"}, 0},
        {"refused by its proposal", {150, 150}, {png}, DropOperation::forbidden, DropOutcome::refused,
         {"inner:enter", "inner:exit", "inner:end"}, 0},
        {"a type nobody handles", {150, 150}, {txt}, DropOperation::copy, DropOutcome::opened, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Both records only grow, so they are emptied before each case; otherwise the entries of
        // an earlier drop would be compared as well.
        log.clear();
        files->opened.clear();
        innerLog->operation = c.innerOperation;
        std::vector<DragItem> items;
        for (const auto& p : c.items) items.push_back({ItemProvider::forFile(p), nullptr});
        // The checks follow with no drain in between, so the whole exchange with the delegates and
        // the scene must be finished when sendDrop returns.
        EXPECT_EQ(window->sendDrop(std::move(items), c.at), c.outcome);
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(files->opened.size(), c.opened);
    }
    // The location is given in the view's coordinates.
    window->sendDrop(fileItems({png}), {130, 170});
    // The inner view starts at (100, 100), so (130, 170) in the window is (30, 70) in the view.
    EXPECT_EQ(innerLog->lastLocation, (Point{30, 70}));
    // Text nobody takes opens nothing.
    std::vector<DragItem> text{{ItemProvider::forText("hello"), nullptr}};
    // Neither view accepts text and there is no file for the scene to open, so the outcome is
    // refused and not opened.
    EXPECT_EQ(window->sendDrop(std::move(text), {150, 150}), DropOutcome::refused);
}

TEST_F(UiDrop, DroppedPathsAreExistingAbsoluteFilesOrFoldersInTheirNormalForm) {
    const std::string folder = dir.path().string();
    struct Case {
        std::string text;
        std::optional<std::filesystem::path> path;
    };
    // The path with a NUL inside would name the existing picture if it were cut at that byte, so
    // it has to be rejected as a whole. The path through "sub" is valid and comes back shortened
    // to the plain path of the notes file.
    const Case cases[] = {
        {png.string(), png},
        {folder, dir.path()},
        {folder + "/./sub/../notes.txt", txt},
        {"notes.txt", std::nullopt},                       // relative
        {folder + "/missing.png", std::nullopt},           // gone
        {std::string(png.string()).append(1, '\0').append("x"), std::nullopt},
        {"", std::nullopt},
        {"/dev/null", std::nullopt},                       // neither file nor folder
    };
    // The folder has to exist before the loop, so that the path leading through it and back out
    // also resolves on disk.
    std::filesystem::create_directories(dir.path() / "sub");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(validDroppedPath(c.text), c.path);
    }
}

// Covers both kinds of provider: a file hands out its own path, while text is written to a file
// that lives only for the completion.
TEST_F(UiDrop, ItemProvidersGiveTheirTypesFilesAndText) {
    const auto file = ItemProvider::forFile(png);
    EXPECT_TRUE(file->hasItemConformingToTypeIdentifier("public.png"));
    EXPECT_TRUE(file->hasItemConformingToTypeIdentifier("public.image"));
    EXPECT_FALSE(file->hasItemConformingToTypeIdentifier("public.plain-text"));
    EXPECT_EQ(file->suggestedName(), "picture one");
    // Starts at zero, so each wait lasts until a completion has signalled. The completions write
    // to locals by reference, and these are read only after the matching wait.
    dispatch::Semaphore done(0);
    std::optional<std::filesystem::path> loaded;
    std::optional<Error> error;
    file->loadFileRepresentation("public.image", [&](std::optional<std::filesystem::path> f, std::optional<Error> e) {
        // Both results are overwritten on each load, so the failed request for a movie also clears
        // the path left by the successful one.
        loaded = f, error = e;
        done.signal();
    });
    done.wait();
    EXPECT_EQ(loaded, png);
    file->loadFileRepresentation("public.movie", [&](std::optional<std::filesystem::path> f, std::optional<Error> e) {
        loaded = f, error = e;
        done.signal();
    });
    done.wait();
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(error);

    // Text as a temporary file of the process's own folder that holds it while the completion
    // runs, gone after.
    const auto text = ItemProvider::forText("dropped words");
    std::string read;
    text->loadFileRepresentation("public.plain-text", [&](std::optional<std::filesystem::path> f, std::optional<Error>) {
        loaded = f;
        // The file has to be read here, inside the completion, because it is removed once the
        // completion has returned. Only the path is kept for later.
        if (f) std::getline(std::ifstream(*f), read);
        done.signal();
    });
    done.wait();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(read, "dropped words");
    // Going up two levels reaches the "Drops" folder, so the file sits in a folder of its own
    // below it.
    EXPECT_EQ(loaded->parent_path().parent_path(), ProcessTemporaryFolder::ofProcess() / "Drops");
    std::optional<std::string> string;
    text->loadString([&](std::optional<std::string> s, std::optional<Error>) {
        string = s;
        done.signal();
    });
    done.wait();
    EXPECT_EQ(string, "dropped words");
    // The completion signals before it returns, so the file may still exist just after that wait.
    // The check therefore comes last, after the further load of the string.
    EXPECT_FALSE(std::filesystem::exists(*loaded)) << "removed once the completion returned";
}

class PencilLog final : public PencilInteractionDelegate {
public:
    std::vector<std::string> calls;
    void didReceiveTap(PencilInteraction&, const PencilTap&) override { calls.push_back("tap"); }
    void didReceiveSqueeze(PencilInteraction&, const PencilSqueeze& s) override {
        // Any phase other than began is noted as ended.
        calls.push_back(s.phase == PencilInteractionPhase::began ? "squeeze began" : "squeeze ended");
    }
};

// Checks first how a button press becomes a gesture, then how gestures sent to the window reach
// the interactions on its views.
TEST_F(UiDrop, ThePencilsBarrelButtonsReachTheEnabledPencilInteractions) {
    // X's buttons of a stylus: 2 the lower (a tap as it goes down), 3 the upper (a squeeze
    // while held); a mouse's are no pencil gestures.
    struct Case {
        int button;
        bool pressed, stylus;
        std::optional<PencilButtonEvent> event;
    };
    // The event's two flags are tap and squeezeBegan. Releasing the upper button gives an event
    // with both false, which means the squeeze ended, while an empty result means no gesture at
    // all. Button 2 gives a tap from a stylus and nothing from a mouse.
    const Case cases[] = {
        {2, true, true, PencilButtonEvent{true, false}},  {2, false, true, std::nullopt},
        {3, true, true, PencilButtonEvent{false, true}},  {3, false, true, PencilButtonEvent{false, false}},
        {1, true, true, std::nullopt},                    {2, true, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.button) + (c.pressed ? " down" : " up") + (c.stylus ? " stylus" : " mouse"));
        const auto e = pencilButtonEvent(c.button, c.pressed, c.stylus);
        // Stops the test on a mismatch, so that the next line can read the expected event whenever
        // there is an actual one.
        ASSERT_EQ(e.has_value(), c.event.has_value());
        if (e) EXPECT_EQ(std::pair(e->tap, e->squeezeBegan), std::pair(c.event->tap, c.event->squeezeBegan));
    }
    auto enabled = std::make_shared<PencilLog>(), disabled = std::make_shared<PencilLog>();
    inner->addInteraction(std::make_shared<PencilInteraction>(enabled));
    auto off = std::make_shared<PencilInteraction>(disabled);
    off->isEnabled = false;
    outer->addInteraction(off);
    // The gestures carry no position. They must reach the enabled interaction on the inner view
    // and skip the disabled one on the outer view.
    window->sendPencilTap({});
    window->sendPencilSqueeze({0, PencilInteractionPhase::began, std::nullopt});
    window->sendPencilSqueeze({0, PencilInteractionPhase::ended, std::nullopt});
    EXPECT_EQ(enabled->calls, (std::vector<std::string>{"tap", "squeeze began", "squeeze ended"}));
    EXPECT_TRUE(disabled->calls.empty());
    EXPECT_EQ(PencilInteraction::preferredTapAction(), PencilPreferredAction::switchEraser);
    // An interaction moved to another view leaves the first.
    const auto moved = inner->interactions().back();
    outer->addInteraction(moved);
    EXPECT_EQ(moved->view(), outer);
    EXPECT_EQ(inner->interactions().size(), 1u) << "only its drop interaction";
}

}  // namespace
}  // namespace pemlark::ui
