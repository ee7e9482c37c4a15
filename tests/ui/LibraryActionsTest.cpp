// The library screen's actions in a headless window on the stepped clock, over a real engine and
// projects library: the new-project screen (typed values, presets, recent list, cancel, create),
// a new project made in the open folder (read back by sqlite3 and python3), the delete
// confirmations, the drag hover that opens a folder and blinks, drops from other programs staged
// item by item, and the pictures of the configuration screen and the selection toolbar.
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/ProjectSaves.hpp"
#include "engine/toolkit/inputs/TextInputs.hpp"
#include "engine/ui/library/EffectsLibrary.hpp"
#include "engine/ui/library/LibraryCell.hpp"
#include "engine/ui/library/LibraryViewController.hpp"
#include "engine/ui/library/ProjectConfigurationViewController.hpp"
#include "platform/ui/core/Compositor.hpp"

#include "engine/brush/BrushCollection.hpp"
#include "engine/brush/BrushManager.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/ProjectConfig.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/export/ExportFiles.hpp"
#include "engine/io/import/Import.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/controls/LabelledSlider.hpp"
#include "engine/toolkit/controls/SegmentedControl.hpp"
#include "engine/toolkit/alerts/ProgressViewController.hpp"
#include "engine/toolkit/extensions/Share.hpp"
#include "engine/toolkit/inputs/LabelledInput.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "platform/image/Image.hpp"
#include "platform/ui/controls/TextField.hpp"
#include "platform/ui/core/Responder.hpp"
#include "platform/ui/input/Drop.hpp"
#include "platform/ui/window/AlertController.hpp"
#include "platform/ui/window/DocumentPicker.hpp"
#include "platform/ui/window/FileChooser.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/DefaultBrushes.hpp"
#include "tests/testkit/FaultyFileSystem.hpp"
#include "tests/io/ABRTestPacks.hpp"
#include "tests/testkit/LibraryClient.hpp"
#include "tests/testkit/LibraryTestSupport.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/ui/GoldenPicture.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"
#include "tests/ui/TouchDrag.hpp"
#include "tests/ui/TypedDimensionCases.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <limits>

namespace pemlark {
namespace {

// Fixture for a library screen that can be rebuilt in mid-test. show() puts a new controller in a
// new window, settle() and settleUntil() move the stepped clock and then the window, and the
// helpers read whatever shown holds at that moment. Because show() replaces both objects, a cell,
// grid or TouchDrag taken before it belongs to the former screen and has to be fetched again.
class LibraryActionsTest : public librarytest::LibraryFixture {
protected:
    // The order matters. The window lets go of its root controller first, so that resetting shown
    // can release it, and the work still queued is drained before the base fixture takes down what
    // that work may use. The window is null in a test that never showed a screen.
    void TearDown() override {
        if (window) window->setRootViewController(nullptr);
        shown.reset();
        window.reset();
        testkit::drainAll();
        LibraryFixture::TearDown();
    }
    // Enough for a test that just needs a card in the list. Tests that export, pack or
    // integrity-check a project use makeProject, which leaves a package to read.
    GUID listProject(const std::string& name) { return librarytest::listInMemoryProject(library(), name); }
    // A project with its package on disk.
    GUID makeProject(const std::string& name) {
        const auto project = library().createProject(
            ProjectConfig{name, {64, 48}, 12, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8}, std::nullopt,
            true, services());
        // An EXPECT, since a gtest ASSERT returns without a value and so cannot stand in a
        // function that returns a GUID. On failure the caller gets an empty id and the test goes
        // on.
        EXPECT_TRUE(project);
        return project ? project->id() : GUID();
    }
    // Builds the screen anew over the same engine and client. What a test changes on the client,
    // such as its type or editing, is therefore set before this call. The client's picks are not
    // cleared, so they add up across the screens of one test.
    LibraryViewController& show(double width = 1000) {
        shown.reset();
        window = std::make_shared<ui::Window>(graphics::Size{width, 800}, 1);
        shown = std::make_shared<LibraryViewController>();
        // The controller is injected before it becomes the window's root, so the first layout, run
        // by settle(), already has the engine and the client. The tests that build their own
        // screen keep the same order and put setOptions in front of it.
        shown->inject(nullptr, engine, std::nullopt, std::nullopt, std::nullopt, false,
                      graphics::Rect{{0, 0}, {width, 800}}, client);
        window->setRootViewController(shown);
        settle();
        return *shown;
    }
    // Five turns are half a second of stepped time, settle(2) is 0.2 s and settle(8) is 0.8 s; no
    // real time is waited for. The clock goes first in a turn, so that the window update lays out
    // what the timers and queued work have just changed. It needs a window, so show() comes before
    // it.
    void settle(int turns = 5) {
        for (int i = 0; i < turns; ++i) {
            testkit::advanceAndDrainSeconds(clock, 0.1);
            window->update();
        }
    }
    // Steps the clock and the window while background work finishes (the real clock only guards
    // against a lost completion).
    bool settleUntil(const std::function<bool()>& done) {
        // For work that runs off the main queue, where a fixed number of turns would be a guess.
        // The condition is tested after the clock and the window have moved, so it sees the state
        // of the current turn. Callers assert the result, because a false one means that the wait
        // ran out.
        return testkit::drainUntil([&] {
            testkit::advanceAndDrainSeconds(clock, 0.05);
            window->update();
            return done();
        });
    }
    // A new folder's name is being typed: the typing ends, and its shield goes.
    void endTyping() {
        // Resigning is what ends the edit, as a click elsewhere would. With nothing being typed
        // this just settles.
        if (ui::Responder* responder = ui::Responder::firstResponder(*window)) responder->resignFirstResponder();
        settle();
    }
    // Null when nothing is presented and also when the presented screen is of another kind, such
    // as an import's progress. A test can therefore wait on it while a progress screen comes and
    // goes.
    std::shared_ptr<ui::AlertController> shownAlert() const {
        return std::dynamic_pointer_cast<ui::AlertController>(shown->presentedViewController());
    }
    // The middle of the card in window coordinates, which is what touches, clicks and hitTest
    // take. It is worked out from the cell's present place, so it is asked for again after
    // anything that may move the cards. A missing cell fails the test and gives the window's
    // origin.
    graphics::Point centerOf(const GUID& id) {
        const auto cell = shown->collectionView()->cell(id);
        EXPECT_TRUE(cell) << id.text();
        if (!cell) return {};
        return cell->convertToView(graphics::Point{cell->bounds().size.width / 2, cell->bounds().size.height / 2}, nullptr);
    }
    // Writes the window's picture as a file, has pngcheck read it and compares it with the golden
    // one. The folder comes from the environment variable when that is set and not empty,
    // otherwise from the test root. A failed ASSERT leaves this helper but not the test that
    // called it.
    void savePicture(const std::string& name) {
        const char* keep = std::getenv("PEMLARK_UI_SCREEN_DIR");
        const std::filesystem::path dir = keep && *keep ? std::filesystem::path(keep) : test::engineTestRoot() / "shots";
        std::filesystem::create_directories(dir);
        const auto png = window->snapshotPNG();
        ASSERT_TRUE(png.ok());
        const auto file = dir / (name + ".png");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before pngcheck opens it.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
        EXPECT_EQ(test::runShell("pngcheck -q " + test::shellQuoted(file.string())), 0) << name;
        testkit::expectGoldenPicture("library", name, *png);
    }

    // Stands still unless a test steps it, so holds, hovers and animations take exact times.
    // Declared first of these four fields, it is destroyed after the screen, the window and the
    // client.
    dispatch::ManualClock clock;
    // The library's delegate, shared by the screens that show() builds. Its picks record the
    // projects the screen handed over to be opened, which is how tests tell that a project was
    // opened or that none was.
    std::shared_ptr<test::LibraryClient> client = std::make_shared<test::LibraryClient>();
    // Null until show() or a test that builds its own window; settle() uses it unchecked.
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<LibraryViewController> shown;
};

using Config = ProjectConfigurationViewController;

// Runs without the fixture, as the input fields need just the screen and its config, not an engine
// or a window. The view is asked for first so that the two fields exist.
TEST(ProjectConfiguration, TypedSizesAreClampedRoundedAndTrimmedAndOnlyTextIsRefused) {
    const auto shared = std::make_shared<Config>();
    Config& screen = *shared;
    (void)screen.view();
    // The pointer to member lets one loop check both fields: screen.config.resolution.*side is the
    // width on the first pass and the height on the second.
    for (const auto& [field, side] : {std::pair{screen.widthInput(), &Resolution::width},
                                      std::pair{screen.heightInput(), &Resolution::height}}) {
        ASSERT_TRUE(field);
        SCOPED_TRACE(side == &Resolution::width ? "width" : "height");
        for (const test::TypedDimensionCase& c : test::TYPED_DIMENSION_CASES) {
            SCOPED_TRACE(std::string("\"") + c.typed + "\"");
            // Each case starts from the same stored value, and refresh() brings the field in line
            // with it. Without the reset, a refused text would be judged against what the case
            // before it had left.
            screen.config.resolution.*side = test::TYPED_DIMENSION_START;
            field->refresh();
            // A case without a stored value is a refused text: the side keeps its starting value,
            // and the field goes back to showing it instead of what was typed.
            const int64_t expected = c.stored.value_or(test::TYPED_DIMENSION_START);
            EXPECT_EQ(field->commit(c.typed), std::to_string(expected)) << "what the field shows";
            EXPECT_EQ(screen.config.resolution.*side, expected) << "what it stores";
        }
    }

    // An empty expected value means that the number is refused rather than clamped.
    struct FpsCase {
        float typed;
        std::optional<float> expected;
    };
    // Clamping runs from 1 to 60: 0 and -3 give 1, and 90 gives 60. A fraction in range is kept,
    // so 12.5 stays 12.5. NaN and infinity have no nearest rate to fall back on and give nothing,
    // so infinity does not become 60.
    for (const FpsCase& c : {FpsCase{0, 1.0f}, FpsCase{-3, 1.0f}, FpsCase{90, 60.0f}, FpsCase{12.5f, 12.5f},
                             FpsCase{std::nanf(""), std::nullopt},
                             FpsCase{std::numeric_limits<float>::infinity(), std::nullopt}})
        EXPECT_EQ(Config::clampedFps(c.typed), c.expected) << c.typed;
}

TEST_F(LibraryActionsTest, TheConfigurationScreenCopiesPresetsAndCreatesOnceOrNotAtAll) {
    // Remembers widths 100 to 105 in turn. The last one in is the most recent, hence the 105
    // expected on the new screen, and six entries are more than the four that are kept.
    for (int i = 0; i < 6; ++i)
        engine->preferences()->remember(
            ProjectConfig{"", {100 + i, 100}, 24, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8});
    show();
    shown->newItems().configureNewProject();
    settle();
    auto screen = shown->newItems().presentedConfiguration();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->config.name, localized("default_name.unnamed"));
    // The new screen starts from the latest remembered size but not from its name: the remembered
    // ones are empty, and the screen shows the default name.
    EXPECT_EQ(screen->config.resolution.width, 105) << "the most recent configuration";
    EXPECT_EQ(screen->titleLabel()->text(), localized("project_config.title"));
    EXPECT_LE(Config::shownRows(*screen->recentPresetPicker()), 4u);
    EXPECT_EQ(Config::shownRows(*screen->presetPicker()), 4u);

    // A preset: size and frame rate only.
    screen->config.name = "Typed";
    screen->config.workflow = SmartSetupWorkflow::traditional;
    // The name and the workflow were set just above so that a preset overwriting either would
    // show. This one brings 1280 x 720 at 60 frames a second.
    Config::pick(*screen->presetPicker(), 2);
    EXPECT_EQ(screen->config.name, "Typed");
    EXPECT_EQ(screen->config.workflow, SmartSetupWorkflow::traditional) << "the preset's keyframing is not copied";
    EXPECT_EQ(screen->config.resolution, (Resolution{1280, 720}));
    EXPECT_EQ(screen->config.fps, 60);
    // The picker shows four rows, so index 9 names none of them. The call has to leave the config
    // alone, and the 60 of the former pick stays.
    Config::pick(*screen->presetPicker(), 9);
    EXPECT_EQ(screen->config.fps, 60) << "outside the options: nothing";

    // Cancel leaves no trace.
    const std::vector<ProjectConfig> recent = engine->preferences()->recentProjectConfigs();
    // Counted before the cancel and compared after it, together with the recent list, so that
    // neither a project nor a remembered configuration can slip in unnoticed.
    const size_t listed = library().projects.read([](const auto& p) { return p.projectsById.size(); });
    screen->cancelButton()->onPress();
    settle();
    EXPECT_FALSE(shown->presentedViewController());
    EXPECT_EQ(engine->preferences()->recentProjectConfigs(), recent);
    EXPECT_EQ(library().projects.read([](const auto& p) { return p.projectsById.size(); }), listed);
    EXPECT_TRUE(client->picks.empty());

    // Create: once, after the screen has gone.
    shown->newItems().configureNewProject();
    settle();
    // Fetched again, since the cancelled screen is gone and this is a new one. The sizes go
    // through commit(), the way typed text does, while the name is set on the config directly.
    screen = shown->newItems().presentedConfiguration();
    ASSERT_TRUE(screen);
    (void)screen->widthInput()->commit("320");
    (void)screen->heightInput()->commit("240");
    screen->config.name = "Fresh";
    screen->createButton()->onPress();
    settle();
    EXPECT_FALSE(shown->presentedViewController());
    // One pick in total also shows that the cancelled round added none. The picked id then leads
    // to the project that was made.
    ASSERT_EQ(client->picks.size(), 1u);
    const std::shared_ptr<Project> made = library().getProject(client->picks[0].id);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->name(), "Fresh");
    // Creating remembers the configuration: 320 x 240 is now first, and the list still holds four
    // although seven have been remembered.
    EXPECT_EQ(engine->preferences()->recentProjectConfigs().front().resolution, (Resolution{320, 240}));
    EXPECT_EQ(engine->preferences()->recentProjectConfigs().size(), 4u) << "at most four";
}

TEST_F(LibraryActionsTest, ANewProjectGoesIntoTheOpenFolderAndOthersReadItBack) {
    show();
    const std::optional<GUID> folder = shown->createFolder();
    ASSERT_TRUE(folder);
    // A new folder opens with its name being edited. The typing is ended first, so that the rename
    // below, sent straight to the cell actions, is the last word on the name.
    endTyping();
    shown->cellActions()->didRename(*folder, std::nullopt, "Shorts");
    // The folder is open before the configuration screen comes up, which is what makes the new
    // project land in it.
    shown->openFolder(*folder);
    shown->newItems().configureNewProject();
    settle();
    const auto screen = shown->newItems().presentedConfiguration();
    ASSERT_TRUE(screen);
    screen->config.name = "Inside";
    screen->config.fps = 12;
    screen->create();
    settle();
    ASSERT_EQ(client->picks.size(), 1u);
    const GUID id = client->picks[0].id;
    // parentFolders maps an item to the folder that holds it. at() throws if the project has no
    // entry there, and gtest reports that as a failure.
    EXPECT_EQ(library().folders.read([](const Folders& f) { return f.parentFolders; }).at(id), *folder);

    // sqlite3 reads the library's folders and open path; the package passes its integrity check.
    const std::string rows = librarytest::sqlite(ProjectPaths::projectsLibraryMetadataURL(),
                                                 "SELECT id, name, hex(children) FROM folders;");
    EXPECT_NE(rows.find(folder->text() + "|Shorts|"), std::string::npos) << rows;
    std::string idHex;
    // Spells the id's text the way SQLite's hex() does, two upper-case digits a byte: the
    // character 'A' is 0x41 and becomes \"41\". The unsigned char keeps the shift within 0 to 15,
    // as the digit table needs.
    for (const unsigned char c : id.text()) {
        static const char* digits = "0123456789ABCDEF";
        idHex += digits[c >> 4];
        idHex += digits[c & 15];
    }
    EXPECT_NE(rows.find(idHex), std::string::npos) << "the folder lists the project: " << rows;
    EXPECT_TRUE(librarytest::passesIntegrityCheck(ProjectPaths::projectFolderPath(id) / "data"));

    // python3 reads the recent configurations from the saved preferences.
    ASSERT_TRUE(Preferences::save(*engine->preferences()).ok());
    std::string out;
    // Prints the number of recent configurations and the frame rate of the first. \"1 12.0\" is
    // the single project made here at 12 frames a second, and the \".0\" shows that the rate is
    // stored as a fractional number.
    EXPECT_EQ(test::runShell("python3 -c 'import json,sys; r=json.load(open(sys.argv[1]))[\"rPC\"]; "
                             "print(len(r), r[0][\"fr\"])' " +
                                 test::shellQuoted(Preferences::fileURL().string()),
                             &out),
              0);
    EXPECT_EQ(out, "1 12.0\n");
}

// A project made on the new-project screen starts with an empty drawing at the first frame of its
// first layer, as long as its workflow's new drawings, holding one placeholder named as the layer
// is: the layers panel has a row to show before the first stroke. A fresh engine reads it back.
TEST_F(LibraryActionsTest, ANewProjectStartsWithAnEmptyDrawingOfItsWorkflow) {
    // One workflow with its frame rate and the last frame expected of the first drawing. Drawings
    // start at frame 1 and the end is inclusive, so a lastFrame of 1 is a drawing one frame long,
    // and 60 covers frames 1 to 60.
    struct Case {
        const char* name;
        SmartSetupWorkflow workflow;
        float fps;
        int64_t lastFrame;
    };
    const Case cases[] = {
        {"traditional", SmartSetupWorkflow::traditional, 24, 1},
        {"keyframing", SmartSetupWorkflow::keyframing, 12, 60},
    };
    show();
    // Keeps each case beside the project made from it, for the check after the reload. The
    // pointers stay good because cases lives to the end of the test.
    std::vector<std::pair<const Case*, GUID>> made;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown->newItems().configureNewProject();
        settle();
        const auto screen = shown->newItems().presentedConfiguration();
        ASSERT_TRUE(screen);
        screen->config.name = c.name;
        screen->config.fps = c.fps;
        screen->config.workflow = c.workflow;
        screen->create();
        settle();
        // The client collects picks over both rounds, so each creation has to add exactly one, and
        // the newest is at the back.
        ASSERT_EQ(client->picks.size(), made.size() + 1);
        made.emplace_back(&c, client->picks.back().id);
    }
    // The screen was given the engine, so it goes first and the queue is drained; otherwise it
    // could keep the old engine alive past the reset. What is read below then comes from the disk
    // through the new engine, not from memory.
    window->setRootViewController(nullptr);
    shown.reset();
    testkit::drainAll();
    engine.reset();
    engine = Engine::make();
    library().loadProjects();
    for (const auto& [c, id] : made) {
        SCOPED_TRACE(c->name);
        const std::shared_ptr<Project> project = library().getProject(id);
        ASSERT_TRUE(project && project->getThumbClip());
        const std::shared_ptr<AnimationClip> scene = engine->animationClips()->get(*project->getThumbClip(), id);
        ASSERT_TRUE(scene);
        // Gathers the clip's standard animation layers in their order, passing over layers of
        // other types. A new project has to have exactly one, holding exactly one drawing.
        std::vector<std::shared_ptr<StandardAnimationLayer>> sequences;
        for (const GUID& layer : scene->data.animationLayerOrder)
            if (auto s = std::dynamic_pointer_cast<StandardAnimationLayer>(scene->layers[layer])) sequences.push_back(s);
        ASSERT_EQ(sequences.size(), 1u);
        ASSERT_EQ(sequences[0]->drawings.size(), 1u);
        const std::shared_ptr<AnimationDrawing> drawing = scene->getDrawing(sequences[0]->drawings[0]);
        ASSERT_TRUE(drawing);
        EXPECT_EQ(drawing->start, 1);
        EXPECT_EQ(drawing->end, c->lastFrame);
        ASSERT_EQ(drawing->layers.size(), 1u);
        const std::shared_ptr<BaseLayer> content = scene->layers[drawing->layers[0]];
        ASSERT_TRUE(content);
        EXPECT_EQ(content->type(), LayerType::placeholder);
        EXPECT_EQ(content->name, localized("layer") + " 1");
        // The link runs both ways: the drawing lists the placeholder, and the placeholder names
        // the drawing it belongs to.
        EXPECT_EQ(content->drawingId, drawing->id());
    }
}

TEST_F(LibraryActionsTest, DeletionAsksOnceNamingOneOrTheSelectedItems) {
    const GUID a = makeProject("Alpha"), b = makeProject("Beta");
    show();
    // Wraps a project's id as the entry that the selection actions take, so that the deletion can
    // be asked for without selecting cards first.
    const auto entry = [](const GUID& id) {
        return AssetEntry::item(LibraryResourceHandle::resource(LibraryItemType::project, id));
    };
    shown->selectionActions().deleteEntries({});
    EXPECT_FALSE(shownAlert()) << "nothing selected: no question";

    // A single item is asked about by its own name; for two projects, further down, the title
    // speaks of the selected projects instead.
    shown->selectionActions().deleteEntries({entry(a)});
    settle();
    auto alert = shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_NE(alert->title().value_or("").find("Alpha"), std::string::npos) << alert->title().value_or("");
    // Cancelling deletes nothing.
    for (size_t i = 0; i < alert->actions().size(); ++i)
        if (alert->actions()[i].style == ui::AlertActionStyle::cancel) alert->performAction(i);
    settle();
    EXPECT_TRUE(library().getProject(a));

    shown->selectionActions().deleteEntries({entry(a), entry(b)});
    settle();
    alert = shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_NE(alert->title().value_or("").find(localized("alert.delete_warning.item.selected_projects")),
              std::string::npos);
    for (size_t i = 0; i < alert->actions().size(); ++i)
        if (alert->actions()[i].style == ui::AlertActionStyle::destructive) alert->performAction(i);
    settle();
    // Both the engine's library and the screen's own list have to let go of the projects.
    EXPECT_FALSE(library().getProject(a));
    EXPECT_FALSE(library().getProject(b));
    EXPECT_TRUE(shown->library().assets.empty());
}

TEST(LibraryDragHover, TheTargetBlinksInTheLastStretchOfTheHover) {
    struct Case {
        double timeLeft;
        std::optional<double> alpha;
    };
    // A target blinks once 0.8 s or less is left: at 0.81 there is no alpha to apply, at 0.8 it is
    // 0.5. From there it alternates, 1 at 0.64, 0.5 at 0.45 and 1 from 0.3 on, so the target is
    // fully visible just before the folder opens.
    for (const Case& c : {Case{1.8, std::nullopt}, Case{0.81, std::nullopt}, Case{0.8, 0.5}, Case{0.7, 0.5},
                          Case{0.64, 1.0}, Case{0.45, 0.5}, Case{0.3, 1.0}, Case{0.01, 1.0}})
        EXPECT_EQ(LibraryDragAndDrop::flickerAlpha(c.timeLeft), c.alpha) << c.timeLeft;
}

TEST_F(LibraryActionsTest, HoveringOverAFolderOpensItAndTheDropLandsInside) {
    const GUID a = makeProject("A");
    show();
    const std::optional<GUID> folder = shown->createFolder();
    ASSERT_TRUE(folder);
    endTyping();

    test::TouchDrag finger{*window, clock};
    // Held for 0.6 s, longer than the 0.4 s after which a card lifts, so that the move which
    // follows drags it.
    finger.press(centerOf(a), 0.6);
    // rfind from position 0 looks at the start of the identifier alone, so npos means that the
    // view under the finger is not a text field's shield. A shield left there would take the touch
    // meant for the card.
    EXPECT_EQ(window->hitTest(centerOf(a))->accessibilityIdentifier().rfind("textField.shield", 0), std::string::npos)
        << "a name typed and ended within one turn leaves no shield over the window";
    finger.moveTo({centerOf(a).x + 30, centerOf(a).y});
    ASSERT_TRUE(shown->collectionView()->dragSession()) << "the long press lifts the project";
    finger.moveTo(centerOf(*folder));
    ASSERT_TRUE(shown->dragAndDrop()->hoverTimeLeft()) << "the hover has begun";
    // The tolerance covers the clock time that moving the finger takes.
    EXPECT_NEAR(*shown->dragAndDrop()->hoverTimeLeft(), LibraryDragAndDrop::HOVER_DURATION, 0.1);
    // The waits add up over the 1.8 s hover: after 0.5 s about 1.3 s are left and nothing blinks;
    // after 1.2 s about 0.6 s are left, inside the blinking stretch; after 1.9 s the folder has
    // opened and the countdown is gone.
    finger.wait(0.5);
    EXPECT_EQ(shown->dragAndDrop()->flickerView()->alpha(), 1) << "no blink before the last 0.8 s";
    finger.wait(0.7);
    EXPECT_TRUE(shown->dragAndDrop()->flickerView());
    finger.wait(0.7);
    EXPECT_EQ(shown->library().openFolders.openFolders, std::vector<GUID>{*folder}) << "1.8 s opened the folder";
    EXPECT_FALSE(shown->dragAndDrop()->hoverTimeLeft());
    // With the folder open, the grid shows its inside, so a drop on a free place there makes the
    // folder the project's parent.
    finger.moveTo({500, 500});
    finger.lift();
    EXPECT_EQ(library().folders.read([](const Folders& f) { return f.parentFolders; }).at(a), *folder);
}

// A finger held on a project: the card lifts for a drag at 0.4 s and the cell's own long press
// still enters selection mode with the project checked at 0.5 s. Released there, the selection
// stays; moved on instead, the drag begins and leaves selection mode.
TEST_F(LibraryActionsTest, AHeldPressLiftsThenSelectsAndAMoveAfterItStillDrags) {
    const GUID a = makeProject("A");
    (void)makeProject("B");
    for (const bool moves : {false, true}) {
        SCOPED_TRACE(moves ? "moved after the long press" : "released where it was held");
        // A new screen for each pass, so that selection mode left on by the first does not reach
        // the second. The finger is made after it because it holds on to the window.
        show();
        const auto grid = shown->collectionView();
        test::TouchDrag finger{*window, clock};
        // 0.45 s falls between the lift at 0.4 s and the long press at 0.5 s, and the further 0.1
        // s makes it 0.55 s. The two steps show that the lift alone does not select and that the
        // long press still comes while the card is lifted.
        finger.press(centerOf(a), 0.45);
        ASSERT_TRUE(grid->dragSession()) << "lifted at 0.4 s";
        EXPECT_FALSE(shown->inSelectionMode()) << "before the long press";
        finger.wait(0.1);
        EXPECT_TRUE(shown->inSelectionMode()) << "the long press at 0.5 s, while lifted";
        EXPECT_EQ(grid->secondarySelection(), (std::unordered_set<GUID>{a}));
        if (moves) {
            finger.moveTo({centerOf(a).x + 200, centerOf(a).y + 300});
            EXPECT_TRUE(grid->hasDragSessionAndDragHasBegun()) << "the move past the threshold drags";
            EXPECT_FALSE(shown->inSelectionMode()) << "a drag leaves selection mode";
            finger.lift();
            EXPECT_FALSE(shown->inSelectionMode()) << "a completed drop does not bring it back";
        } else {
            finger.lift();
            EXPECT_TRUE(shown->inSelectionMode());
            EXPECT_EQ(grid->secondarySelection(), (std::unordered_set<GUID>{a})) << "checked after the release";
            EXPECT_FALSE(std::static_pointer_cast<LibraryCell>(grid->cell(a))->checkmarkImageView()->isHidden());
        }
        EXPECT_FALSE(grid->dragSession()) << "the drag is over";
        // The picks are kept from pass to pass, so this covers a release on the spot as well as a
        // drop.
        EXPECT_TRUE(client->picks.empty()) << "the release opens nothing";
    }
}

TEST_F(LibraryActionsTest, DroppedFilesOfOneNameBothArriveAndTheScratchFolderGoes) {
    // Two project archives, both named "Same.fmproj", in two folders.
    const auto made = library().createProject(
        ProjectConfig{"Packed", {64, 48}, 12, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8}, std::nullopt,
        true, services());
    ASSERT_TRUE(made);
    std::filesystem::path package = ProjectPaths::projectFolderPath(made->id());
    // A path that ends in a slash has an empty filename, and its parent is the same path without
    // the slash. The folder's own name is needed below, both for zip and for finding the folder
    // above it.
    if (package.filename().empty()) package = package.parent_path();
    const std::filesystem::path packages = package.parent_path();
    const std::filesystem::path out = test::engineTestRoot() / "outside";
    for (const char* sub : {"one", "two"}) {
        std::filesystem::create_directories(out / sub);
        // zip runs from the folder above the package, so the archive holds the package folder at
        // its root and no absolute path.
        ASSERT_EQ(test::runShell("cd " + test::shellQuoted(packages.string()) + " && zip -q -r " +
                                 test::shellQuoted((out / sub / "Same.fmproj").string()) + " " +
                                 test::shellQuoted(package.filename().string())),
                  0);
    }
    show();
    const size_t before = library().projects.read([](const auto& p) { return p.projectsById.size(); });
    std::vector<ui::DragItem> items{{ui::ItemProvider::forFile(out / "one" / "Same.fmproj"), nullptr},
                                    {ui::ItemProvider::forFile(out / "two" / "Same.fmproj"), nullptr}};
    // Counts completions, because the import has to report once for the whole drop and not once
    // per item.
    int calls = 0;
    std::vector<AssetImportResult> records;
    // The completion writes to locals of this test, which is sound because the wait below does not
    // go on until it has been called.
    LibraryImport::importDropItems(items, engine, nullptr, shown, shown->importer()->importOptions(items.size()),
                                   [&](std::vector<AssetImportResult> r) {
                                       ++calls;
                                       records = std::move(r);
                                   });
    ASSERT_TRUE(settleUntil([&] { return calls > 0; }));
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(records.size(), 2u) << "one record per item";
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_FALSE(records[i].error) << i;
        // Named by the dropped file, not by its staged copy.
        EXPECT_EQ(records[i].url, items[i].itemProvider->filePath()) << i;
    }
    // Both archives pack the very project that is already in the library. Projects are counted by
    // id, so two more means that each import became a project of its own and did not land on the
    // existing one or on the other.
    EXPECT_EQ(library().projects.read([](const auto& p) { return p.projectsById.size(); }), before + 2)
        << "both files of one name arrived";
    EXPECT_TRUE(!std::filesystem::exists(LibraryImport::importScratchDir()) ||
                std::filesystem::is_empty(LibraryImport::importScratchDir()))
        << "the drop's scratch folder is removed";

    // One unreadable item: its record tells the read failure, nothing imported, still one completion.
    calls = 0;
    // The path does not exist, so reading the item fails before there is anything to import. The
    // record still carries the path that was dropped.
    LibraryImport::importDropItems({{ui::ItemProvider::forFile(out / "missing.fmproj"), nullptr}}, engine,
                                   nullptr, shown, shown->importer()->importOptions(1),
                                   [&](std::vector<AssetImportResult> r) {
                                       ++calls;
                                       records = std::move(r);
                                   });
    ASSERT_TRUE(settleUntil([&] { return calls > 0; }));
    // A few more turns after the first completion, so that a second one would show in the count.
    settle();
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(records.size(), 1u);
    ASSERT_TRUE(records.front().error);
    EXPECT_EQ(records.front().error->code, ErrorCode::io);
    EXPECT_EQ(records.front().url, out / "missing.fmproj");
}

// Files picked together are one batch: what came in is listed, though another file failed, and
// one account names the files that did not come in.
TEST_F(LibraryActionsTest, PickedFilesAreOneBatchWhoseGoodFilesAreListedAndWhoseFailuresAreToldOnce) {
    const auto made = library().createProject(
        ProjectConfig{"Packed", {64, 48}, 12, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8}, std::nullopt,
        true, services());
    ASSERT_TRUE(made);
    std::filesystem::path package = ProjectPaths::projectFolderPath(made->id());
    if (package.filename().empty()) package = package.parent_path();
    const std::filesystem::path out = test::engineTestRoot() / "outside";
    std::filesystem::create_directories(out);
    ASSERT_EQ(test::runShell("cd " + test::shellQuoted(package.parent_path().string()) + " && zip -q -r " +
                             test::shellQuoted((out / "Good.fmproj").string()) + " " +
                             test::shellQuoted(package.filename().string())),
              0);
    // Begins with the signature of a ZIP entry, so the file looks like an archive from its first
    // bytes and fails when it is read as one.
    std::ofstream(out / "Broken.fmproj", std::ios::binary) << "PK\x03\x04 not really a zip";
    show();
    const size_t listed = shown->library().names.size();
    // Made just to be handed to the delegate call below, which stands for the user's choice; it is
    // never presented.
    ui::DocumentPickerViewController picker(LibraryImport::acceptedTypeIdentifiers(LibraryMode::project), true);
    // The broken file comes first and the one that does not exist last, so the good one has to
    // come in between two failures.
    shown->importer()->documentPickerDidPickDocuments(picker, {out / "Broken.fmproj", out / "Good.fmproj", out / "Gone.fmproj"});
    ASSERT_TRUE(settleUntil([&] { return shownAlert() != nullptr; }));
    const auto account = shownAlert();
    EXPECT_EQ(account->title(), localized("alert.import.batch.not_all_imported"));
    const std::string told = account->message().value_or("");
    // Two different failures, a corrupt file and a missing one, are told under one heading with a
    // bullet for each name, in the order they were picked.
    EXPECT_NE(told.find(localized("alert.error.failed_import.unsupported_or_corrupted") +
                        "\n\u2022 Broken.fmproj\n\u2022 Gone.fmproj"),
              std::string::npos)
        << told;
    EXPECT_EQ(told.find("Good.fmproj"), std::string::npos) << told;
    EXPECT_EQ(shown->library().names.size(), listed + 1) << "the project that came in is listed";
}

TEST_F(LibraryActionsTest, AProjectIsExportedAsAPackageOthersUnpackAndThenShared) {
    const GUID id = makeProject("Reel");
    show();
    shown->toggleSelectionMode();
    // In selection mode a tap checks the card instead of opening it, and the export works on what
    // is checked.
    shown->dataSource().collectionViewProDidTap(*shown->collectionView(), *shown->collectionView()->cell(id));
    ASSERT_TRUE(shown->toolbars().item("export")->type.button->isEnabled());
    shown->exporter().exportSelectedItems();
    // The package is written in the background. The share controller appears when it is done, so
    // the archive can be read from here on.
    ASSERT_TRUE(settleUntil([] { return Share::currentController() != nullptr; })) << "the share sheet offers the package";
    const std::filesystem::path archive = exportsDirectory() / "Reel.fmproj";
    ASSERT_TRUE(std::filesystem::exists(archive));

    const std::string quoted = test::shellQuoted(archive.string());
    EXPECT_EQ(test::runShell("unzip -tq " + quoted + " >/dev/null"), 0);
    std::string out;
    // Python's testzip() gives the name of the first damaged entry, or None when the checksums
    // agree, hence the expected output.
    EXPECT_EQ(test::runShell("python3 -c 'import sys,zipfile; print(zipfile.ZipFile(sys.argv[1]).testzip())' " + quoted, &out),
              0);
    EXPECT_EQ(out, "None\n");
    const std::filesystem::path unpacked = test::engineTestRoot() / "unpacked";
    std::filesystem::create_directories(unpacked);
    // Unpacked with a common tool, to show that the archive does not need the program itself to be
    // read.
    ASSERT_EQ(test::runShell("unzip -q " + quoted + " -d " + test::shellQuoted(unpacked.string())), 0);
    std::filesystem::path package = ProjectPaths::projectFolderPath(id);
    if (package.filename().empty()) package = package.parent_path();
    // The package as its last save left it: the save's staging folder is never packed.
    EXPECT_EQ(test::runShell("diff -r -x " + test::shellQuoted(std::string(ProjectSaves::stagingFolderName)) + " " +
                                 test::shellQuoted((unpacked / id.text()).string()) + " " +
                                 test::shellQuoted(package.string()),
                             &out),
              0)
        << out;
    // The comparison above leaves the staging folder out on both sides, so it would not notice one
    // in the archive. This looks for it directly.
    EXPECT_FALSE(std::filesystem::exists(unpacked / id.text() / std::string(ProjectSaves::stagingFolderName)));
}

// The project's export cancelled on its progress screen as its package is packed (the ZIP writer
// stopped part-way) and as the packed file is flushed (the package made all the same): nothing is
// offered, nothing told, and no package is left.
TEST_F(LibraryActionsTest, AProjectExportCancelledAsItsPackageIsPackedOrFinishedOffersAndTellsNothing) {
    using Call = testkit::FileCallTrigger::Call;
    const GUID id = makeProject("Reel");
    const std::filesystem::path folder = std::filesystem::path(exportsDirectory()).parent_path();
    // Stands in for the system's file chooser and records what it is asked for; an empty request
    // list shows that the export offered no file. It is set for the whole process, so it is taken
    // away at the end.
    const auto chooser = std::make_shared<ui::ScriptedFileChooser>();
    ui::FileChooser::setCurrent(chooser);
    for (const Call stage : {Call::create, Call::flush}) {
        SCOPED_TRACE(stage == Call::create ? "packed" : "finished");
        show();
        shown->toggleSelectionMode();
        shown->dataSource().collectionViewProDidTap(*shown->collectionView(), *shown->collectionView()->cell(id));
        shown->exporter().exportSelectedItems();
        // The progress screen is up as soon as the export has been asked for, before the clock is
        // stepped, so there is something to cancel through.
        const auto progress = std::dynamic_pointer_cast<ProgressViewController>(shown->presentedViewController());
        ASSERT_TRUE(progress && progress->canCancel());
        // Cancels from inside the export's own file call. The path test picks the hidden working
        // file beside the exports folder, whose name begins with \".Reel.fmproj.\", so that other
        // files being written do not set it off. The trigger lives to the end of the round and so
        // covers the wait.
        const testkit::FileCallTrigger cancel(
            stage,
            [&](const std::filesystem::path& path) {
                return path.parent_path() == folder && path.filename().string().starts_with(".Reel.fmproj.");
            },
            [p = progress->progress()] { p->cancel(); });
        ASSERT_TRUE(settleUntil([&] { return !shown->presentedViewController(); }));
        // Gives an alert or an offer that comes after the progress screen has closed the time to
        // appear, as the checks below are about their absence.
        settle();
        // Without this the round could pass because the cancel never came at the stage meant.
        EXPECT_TRUE(cancel.fired()) << "the package reached the stage";
        EXPECT_FALSE(shownAlert()) << "a cancel tells nothing";
        EXPECT_TRUE(chooser->requests.empty()) << "nothing offered";
        EXPECT_FALSE(std::filesystem::exists(exportsDirectory() / "Reel.fmproj"));
    }
    ui::FileChooser::setCurrent(nullptr);
}

TEST_F(LibraryActionsTest, DeleteF2AndEscapeActAsTheSelectionToolbar) {
    const GUID a = makeProject("Alpha"), b = makeProject("Beta");
    show();
    // Sends a full key stroke, down and up, to the window. The text is set both with and without
    // modifiers, as the two are the same for a key pressed alone.
    const auto press = [&](std::string_view input) {
        ui::Key key;
        key.characters = key.charactersIgnoringModifiers = std::string(input);
        window->sendKey(ui::PressPhase::began, key, false, 0);
        window->sendKey(ui::PressPhase::ended, key, false, 0);
        settle(2);
    };
    press(ui::KEY_INPUT_ESCAPE);
    EXPECT_FALSE(shown->inSelectionMode()) << "outside selection mode the keys do nothing";
    shown->toggleSelectionMode();
    const auto grid = shown->collectionView();
    shown->dataSource().collectionViewProDidTap(*grid, *grid->cell(a));
    shown->dataSource().collectionViewProDidTap(*grid, *grid->cell(b));
    press(std::string(ui::KEY_INPUT_FUNCTION_PREFIX) + "2");
    EXPECT_TRUE(shown->inSelectionMode()) << "two selected: rename is disabled, F2 does nothing";
    // A second tap on a checked card takes it off again, which leaves one project selected and
    // makes renaming possible.
    shown->dataSource().collectionViewProDidTap(*grid, *grid->cell(b));
    press(std::string(ui::KEY_INPUT_FUNCTION_PREFIX) + "2");
    EXPECT_FALSE(shown->inSelectionMode()) << "F2 renames: selection mode ends";
    // The rename puts the card itself into editing, so the test looks at the name field of the
    // cell and not at an alert.
    const auto cell = std::static_pointer_cast<LibraryCell>(shown->collectionView()->cell(a));
    EXPECT_TRUE(cell->nameInput()->isEditing()) << "the name is typed";
    endTyping();

    shown->toggleSelectionMode();
    shown->dataSource().collectionViewProDidTap(*grid, *shown->collectionView()->cell(b));
    press(ui::KEY_INPUT_DELETE);
    const auto alert = shownAlert();
    ASSERT_TRUE(alert) << "Delete asks as the toolbar's delete does";
    EXPECT_NE(alert->title().value_or("").find("Beta"), std::string::npos);
    alert->performAction(1);
    settle();
    shown->toggleSelectionMode();
    press(ui::KEY_INPUT_ESCAPE);
    EXPECT_FALSE(shown->inSelectionMode()) << "Escape is done";
}

// Real clicks: Ctrl+click toggles an entry, entering selection mode, and opens nothing; a plain
// click in selection mode toggles too; where the screen has no selection mode, Ctrl+click is a
// click.
TEST_F(LibraryActionsTest, CtrlClickTogglesAnEntryEnteringSelectionMode) {
    const GUID a = makeProject("Alpha"), b = makeProject("Beta"), c = makeProject("Gamma");
    show();
    // The event time of the next click. It moves on by a second each time, so that two clicks on
    // the same entry, as in the last two steps, do not follow closely enough to read as one double
    // click.
    double t = 10;
    const auto click = [&](const GUID& id, uint32_t modifiers) {
        ui::test::sendClick(*window, 1, centerOf(id), t, ui::EVENT_BUTTON_MASK_PRIMARY, modifiers);
        t += 1;
        settle(2);
    };
    // The names of the checked entries, sorted and each followed by a space. Sorting makes the
    // text independent of the order in which they were clicked.
    const auto selected = [&] {
        std::vector<std::string> names;
        for (const AssetEntry& e : shown->selectionActions().selectedEntriesInSelectionOrder()) names.push_back(shown->library().names.at(e.id()));
        std::sort(names.begin(), names.end());
        std::string text;
        for (const std::string& name : names) text += name + " ";
        return text;
    };
    struct Step {
        const GUID& id;
        uint32_t modifiers;
        const char* selection;
    };
    // The steps build on each other: Alpha is checked, Beta joins it, Alpha is taken off, a plain
    // click adds Gamma, and the last click takes Gamma off although Shift is held as well.
    const Step steps[] = {
        {a, ui::KEY_MODIFIER_COMMAND, "Alpha "},
        {b, ui::KEY_MODIFIER_COMMAND, "Alpha Beta "},
        {a, ui::KEY_MODIFIER_COMMAND, "Beta "},
        {c, ui::KEY_MODIFIER_NONE, "Beta Gamma "},
        {c, ui::KEY_MODIFIER_COMMAND | ui::KEY_MODIFIER_SHIFT, "Beta "},
    };
    for (const Step& step : steps) {
        click(step.id, step.modifiers);
        EXPECT_TRUE(shown->inSelectionMode());
        EXPECT_EQ(selected(), step.selection);
    }
    EXPECT_TRUE(client->picks.empty()) << "no project was opened";
    EXPECT_TRUE(shown->toolbars().selectionToolbar()) << "the selection toolbar is built";
    shown->toggleSelectionMode();

    // An uneditable library has no selection mode: Ctrl+click opens the project.
    client->editing = false;
    show();
    click(a, ui::KEY_MODIFIER_COMMAND);
    EXPECT_FALSE(shown->inSelectionMode());
    ASSERT_EQ(client->picks.size(), 1u);
    EXPECT_EQ(client->picks[0].id, a);
}

TEST_F(LibraryActionsTest, ImportTypesFollowTheMode) {
    using Types = std::vector<std::string>;
    EXPECT_TRUE(LibraryImport::acceptedTypeIdentifiers(LibraryMode::marker).empty());
    EXPECT_TRUE(LibraryImport::acceptedTypeIdentifiers(LibraryMode::effects).empty());
    EXPECT_EQ(LibraryImport::acceptedTypeIdentifiers(LibraryMode::brushTexture), (Types{"public.image"}));
    // The projects mode takes project files but no pictures, while the clip mode further down
    // takes audio.
    const Types& projects = LibraryImport::acceptedTypeIdentifiers(LibraryMode::project);
    EXPECT_NE(std::find(projects.begin(), projects.end(), "com.vantorel.pemlark.project"), projects.end());
    EXPECT_EQ(std::find(projects.begin(), projects.end(), "public.image"), projects.end()) << "no images on the start screen";
    const Types& clips = LibraryImport::acceptedTypeIdentifiers(LibraryMode::clip);
    EXPECT_NE(std::find(clips.begin(), clips.end(), "public.audio"), clips.end());

    show();
    const std::optional<GUID> folder = shown->createFolder();
    shown->openFolder(*folder);
    // An import goes into the folder that is open. A single file may open the project made from
    // it, but with two files neither is opened.
    EXPECT_EQ(shown->importer()->importOptions(1).folderId, folder);
    EXPECT_TRUE(shown->importer()->importOptions(1).openImportedPSDProject);
    EXPECT_FALSE(shown->importer()->importOptions(2).openImportedPSDProject);
}

// The brush-texture mode brings a picked picture in as a texture of its tab's kind (the picker's
// copy removed once read); the projects mode a brush pack as a new collection of the brush library.
TEST_F(LibraryActionsTest, TheBrushTextureModeAndTheProjectsModeFillTheBrushLibrary) {
    // The library is filled first, so the counts below are taken over existing entries and the new
    // texture and collection have to be told from them.
    test::loadDefaultBrushes(*engine->brushManager());
    const std::filesystem::path out = test::engineTestRoot() / "outside";
    std::filesystem::create_directories(out);
    image::Image picture;
    picture.width = 8;
    picture.height = 4;
    // Four bytes a pixel for 8 x 4 pixels, 128 bytes, all at full value.
    picture.pixels.assign(size_t(8 * 4 * 4), std::byte{0xFF});
    const auto png = image::encodePNG(picture);
    ASSERT_TRUE(png);
    std::ofstream(out / "Dots.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));

    client->type = LibraryItemType::brushTexture;
    // Built by hand because show() sets no options. The tab chosen here is what decides that the
    // picture comes in as a grain texture.
    window = std::make_shared<ui::Window>(graphics::Size{1000, 800}, 1);
    shown = std::make_shared<LibraryViewController>();
    shown->setOptions({.brushTextureTab = Preferences::LibraryTab::grainTextures});
    shown->inject(nullptr, engine, std::nullopt, std::nullopt, std::nullopt, false,
                  graphics::Rect{{0, 0}, {1000, 800}}, client);
    window->setRootViewController(shown);
    settle();
    ASSERT_EQ(shown->libraryMode(), LibraryMode::brushTexture);
    const size_t before = engine->brushManager()->brushLibrary().textures.size();
    ui::DocumentPickerViewController picker(LibraryImport::acceptedTypeIdentifiers(LibraryMode::brushTexture), true);
    shown->importer()->documentPickerDidPickDocuments(picker, {out / "Dots.png"});
    ASSERT_TRUE(settleUntil([&] { return engine->brushManager()->brushLibrary().textures.size() > before; }));
    // A copy, so that it stays valid while later imports add to the list. New textures go to the
    // back, unlike the new collection further down, which is looked for at the front.
    const BrushTexture added = engine->brushManager()->brushLibrary().textures.back();
    EXPECT_EQ(added.name, "Dots");
    EXPECT_EQ(added.type, BrushTextureType::grain);
    EXPECT_EQ(added.resolution, (Resolution{8, 4}));
    EXPECT_TRUE(std::filesystem::exists(out / "Dots.png")) << "a file picked in place stays";

    // Picked through the chooser: the import reads the picker's copy, which goes once it is read.
    const auto chooser = std::make_shared<ui::ScriptedFileChooser>();
    ui::FileChooser::setCurrent(chooser);
    // One answer for one request: the chooser will return this file as the user's choice.
    chooser->answers = {std::vector<std::filesystem::path>{out / "Dots.png"}};
    // Once the first import's progress screen has gone.
    ASSERT_TRUE(settleUntil([&] { return !shown->presentedViewController(); }));
    shown->importer()->presentDocumentPicker();
    ASSERT_TRUE(settleUntil([&] { return engine->brushManager()->brushLibrary().textures.size() > before + 1; }));
    EXPECT_EQ(engine->brushManager()->brushLibrary().textures.back().name, "Dots");
    const auto inboxEmpty = [] {
        return !std::filesystem::exists(ui::pickedCopiesFolder()) || std::filesystem::is_empty(ui::pickedCopiesFolder());
    };
    // Waited for and not checked at once, since the texture can be listed before the copy is
    // removed. A folder that was never made counts as empty.
    EXPECT_TRUE(settleUntil(inboxEmpty)) << "the copy is removed once read";
    EXPECT_TRUE(std::filesystem::exists(out / "Dots.png"));
    ui::FileChooser::setCurrent(nullptr);

    // A pack of one tip and one preset, picked on the start screen.
    using namespace abrtest;
    // The preset names its tip by the same key, \"t\", that the tip block gives, which ties the
    // two together into one brush.
    writeFile(out / "Inks.abr", pack({block("samp", tip("t", 200)), block("desc", presets({{"Ink", "t", std::nullopt}}))}));
    client->type = LibraryItemType::project;
    show();
    ASSERT_EQ(shown->libraryMode(), LibraryMode::project);
    const size_t collections = engine->brushManager()->brushLibrary().collections.size();
    shown->importer()->documentPickerDidPickDocuments(picker, {out / "Inks.abr"});
    // The collection is listed first, its brushes join it as the pack is read: until both are in.
    std::optional<std::string> name;
    size_t brushes = 0;
    // True once a new collection is listed and has a brush. It copies the name and the count out
    // while the collection is captured and releases it before returning, so that repeated polling
    // does not pile up captures. With no collection to capture there is nothing to release.
    const auto newest = [&] {
        if (engine->brushManager()->brushLibrary().collections.size() <= collections) return false;
        const BrushCollectionHandle inks = engine->brushManager()->brushLibrary().collections.front();
        const auto collection = engine->resourceManager()->getAndCapture(std::make_shared<BrushCollectionHandle>(inks), false);
        if (!collection) return false;
        name = collection->name().value();
        brushes = collection->brushes().value().size();
        engine->resourceManager()->release(collection);
        return brushes > 0;
    };
    ASSERT_TRUE(settleUntil(newest)) << "the pack's collection with its brush";
    EXPECT_EQ(name, "Inks");
    EXPECT_EQ(brushes, 1u);
}

// The start screen, the new project's configuration over it and the selection toolbar, light and
// dark (tolerance of the golden check: 0.5 % of the pixels may differ by more than 24 of 255).
TEST_F(LibraryActionsTest, PicturesOfTheStartScreenTheConfigurationScreenAndTheSelectionToolbar) {
    test::useProgramLook();
    const GUID a = listProject("Alpha");
    listProject("Beta");
    for (const Theme theme : THEME_ALL_CASES) {
        // The theme is set before the screen is built, so its views start with the right colours.
        // The window's own style has to wait until after show(), which makes the window, and the
        // settle that follows draws it.
        setCurrentTheme(theme);
        show(1000);
        window->setOverrideUserInterfaceStyle(uiStyle(theme));
        settle();
        savePicture(std::string("projects-") + (theme == Theme::dark ? "dark" : "light"));
        shown->newItems().configureNewProject();
        // 0.8 s in place of the usual 0.5, so that the configuration screen has come to rest
        // before its picture is taken.
        settle(8);
        savePicture(std::string("project-config-") + (theme == Theme::dark ? "dark" : "light"));
        // Cancelled, so that no project is added and the selection picture and the next theme
        // start from the same two cards.
        shown->newItems().presentedConfiguration()->cancel();
        settle();
        shown->toggleSelectionMode();
        shown->dataSource().collectionViewProDidTap(*shown->collectionView(), *shown->collectionView()->cell(a));
        settle();
        savePicture(std::string("library-selection-") + (theme == Theme::dark ? "dark" : "light"));
    }
    // The theme belongs to the whole process, so it is left dark for the tests that follow,
    // whichever theme the loop ended on.
    setCurrentTheme(Theme::dark);
}

// The effects list as the inspector's panel shows it: every name whole in its row, in light and
// dark.
TEST_F(LibraryActionsTest, TheEffectsListShowsEveryNameWholeInThePanelsWidth) {
    constexpr double PANEL_WIDTH = 300;
    test::useProgramLook();
    const auto effects = std::make_shared<EffectsLibrary>();  // the editor's delegate of the list
    for (const Theme theme : THEME_ALL_CASES) {
        setCurrentTheme(theme);
        shown.reset();
        window = std::make_shared<ui::Window>(graphics::Size{PANEL_WIDTH, 600}, 1);
        window->setOverrideUserInterfaceStyle(uiStyle(theme));
        shown = std::make_shared<LibraryViewController>();
        shown->setOptions({.cellLayoutMode = LibraryCell::CellLayoutMode::list});
        // Takes the effects library as the delegate in place of the fixture's client, and limits
        // the list to what suits a pixel layer.
        shown->inject(nullptr, engine, std::nullopt, std::nullopt, std::unordered_set<LayerType>{LayerType::pixel}, true,
                      graphics::Rect{{0, 0}, {PANEL_WIDTH, 600}}, effects);
        window->setRootViewController(shown);
        settle(8);
        size_t names = 0;
        for (const auto& [id, cell] : shown->collectionView()->cells()) {
            const auto library = std::dynamic_pointer_cast<LibraryCell>(cell);
            // Passes over cells of another kind and cells with no name to measure.
            if (!library || !library->nameInput() || library->nameInput()->text().empty()) continue;
            ui::TextField& name = *library->nameInput();
            const auto caret = [&](int64_t at) { return name.caretRect(*ui::TextOffsetPosition::make(at)); };
            const int64_t end = int64_t(name.text().size());
            SCOPED_TRACE(name.text());
            // Measures the text by its carets: the one before the first character and the one
            // after the last must both lie in the field's text area, give or take a point. A name
            // too long for the row would push one of them out.
            EXPECT_GE(caret(0).minX(), name.textRect().minX() - 1) << "its start shows";
            EXPECT_LE(caret(end).minX(), name.textRect().maxX() + 1) << "its end shows";
            ++names;
        }
        // Guards the loop above, which would pass without checking anything if no named cell were
        // found.
        EXPECT_GE(names, 10u) << "the effects' rows";
        savePicture(std::string("effects-list-") + (theme == Theme::dark ? "dark" : "light"));
    }
    setCurrentTheme(Theme::dark);
}

}  // namespace
}  // namespace pemlark
