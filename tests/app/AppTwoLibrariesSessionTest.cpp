// Two programs of one user on two libraries at once, each on a virtual display of its own and
// sharing the user's temporary folder: one draws strokes, lets go of their undo content (written
// to its history folder, in its work folder on its library's disk), undoes and redoes them all and
// exports its demo while the other opens its own demo and exports it too. Neither meets the
// other's temporary or work files: every stroke comes back, and each movie holds its own
// project's frames.
#include "tests/app/AppSessionSupport.hpp"


namespace pemlark::apptest {
namespace {

constexpr int STROKES = 6;

// Whether some "HistoryData" folder below the folder holds files: the undo content on disk.
bool historyOnDisk(const std::filesystem::path& root) {
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (it->is_regular_file() && it->path().parent_path().filename() == "HistoryData") return true;
    return false;
}

// How many pixels of the movie's frames, shrunk to 320 wide in grey, are dark (below 80), as ink is.
long darkPixelsOf(const std::filesystem::path& movie) {
    std::string grey;
    if (test::runShell("ffmpeg -v error -i " + test::shellQuoted(movie.string()) +
                           " -vf scale=320:-2,format=gray -f rawvideo -",
                       &grey) != 0)
        return -1;
    long dark = 0;
    for (const char c : grey) dark += static_cast<unsigned char>(c) < 80;
    return dark;
}

// Opens the export screen of the program's window, chooses MP4 and presses Export; the save
// chooser that offers the movie.
std::optional<ChooserDialog> exportMovie(const WindowSession& session, const AppProcess& program) {
    if (!openExportScreen(session) || !session.waitForSettledMap()) return std::nullopt;
    if (const auto mp4 = session.waitForView("picker.MP4", std::chrono::seconds(10))) {
        if (!session.clickCentre(*mp4) || !session.waitForSettledMap()) return std::nullopt;
    }
    const auto exportButton = session.waitForView("export/export");
    if (!exportButton || !session.clickCentre(*exportButton)) return std::nullopt;
    return ChooserDialog::await(session.display(), program.pid());
}

bool savedWithin(const std::filesystem::path& file) {
    const auto deadline = std::chrono::steady_clock::now() + PROCESS_LIMIT;
    while (!std::filesystem::exists(file) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return std::filesystem::exists(file);
}

TEST_F(AppProcessOnDisplay, TwoProgramsOnTwoLibrariesKeepTheirOwnHistoryAndExports) {
    if (test::runShell("command -v zenity >/dev/null && command -v ffmpeg >/dev/null") != 0)
        PEMLARK_MISSING() << "zenity and ffmpeg are needed (scripts/install-deps)";
    engine.reset();
    const GUID demo = ProjectPaths::demoProjectId;
    const std::filesystem::path outside = test::engineTestRoot() / "chosen";
    std::filesystem::create_directories(outside);
    const std::filesystem::path firstMovie = outside / "First.mp4", secondMovie = outside / "Second.mp4";

    // The first: the test's own library, with the debug panel's keys.
    const std::unique_ptr<AppProcess> first =
        launchInto(demo, {{"FLICKMOTH_DEBUG_UI", "1"}, {"DBUS_SESSION_BUS_ADDRESS", nullptr}});
    ASSERT_TRUE(first) << "the first program opened its demo";
    const auto paper = settledDocumentOnScreen();
    ASSERT_TRUE(paper) << "the document's paper on screen";
    const auto at = [&](double fx, double fy) {
        return graphics::Point{(*paper)[0] + fx * (*paper)[2], (*paper)[1] + fy * (*paper)[3]};
    };
    // Down the lower right quarter, where the demo has no ink of its own.
    for (int k = 0; k < STROKES; ++k) {
        const double d = 0.05 * k;
        ASSERT_TRUE(session.drag(at(0.55 + d, 0.55 + d), at(0.6 + d, 0.57 + d)));
        ASSERT_TRUE(session.waitForSettledMap());
    }
    screenshot("two-libraries-1-strokes");
    const std::array<long, 4> page{long((*paper)[0]), long((*paper)[1]), long((*paper)[2]), long((*paper)[3])};
    const auto inkOnPage = [&](const std::string& shot) {
        const std::vector<bool> dark = darkPixels(screenDir() / (shot + ".png"), page);
        return std::count(dark.begin(), dark.end(), true);
    };
    const long drawn = inkOnPage("two-libraries-1-strokes");
    ASSERT_GT(drawn, 0) << "the strokes show";
    // The debug panel's "ResourceManager clearCache" (Memory, second control) lets go of the undo
    // content, which goes to the history folder; a click beside the sheet closes it.
    ASSERT_TRUE(session.pressKeys("ctrl+alt+shift+d"));
    ASSERT_TRUE(session.clickView("tabbedViewController.tab.Memory"));
    std::vector<WindowSession::Frame> cells;
    ASSERT_TRUE(session.waitUntil([&] {
        cells.clear();
        for (const auto& [id, frame] : session.views())
            if (id.rfind("inspector.", 0) == 0 && id.find('.', 10) == std::string::npos && id != "inspector.collection")
                cells.push_back(frame);
        std::sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) { return a[1] < b[1]; });
        return cells.size() >= 2;
    }));
    ASSERT_TRUE(session.clickCentre(cells[1]));
    // In the first's work folder, on its library's disk.
    ASSERT_TRUE(session.waitUntil([&] { return first->workFolder() && historyOnDisk(*first->workFolder()); }))
        << "the undo content went to disk";
    ASSERT_TRUE(session.click({8, 450}));
    ASSERT_TRUE(session.waitForViewToGo("tabbedViewController.tab.Memory"));

    // The second: a library of its own, the same temporary folder, its own display; it opens its
    // demo (a project of the same name).
    const std::filesystem::path second = test::engineTestRoot() / "second";
    const std::string documents = (second / "Documents").string(), data = (second / "data").string(),
                      config = (second / "config").string(), cache = (second / "cache").string(),
                      secondMap = (test::engineTestRoot() / "ui-map-second.txt").string();
    ui::test::VirtualDisplay otherDisplay{"1440x900x24"};
    ASSERT_FALSE(otherDisplay.name().empty());
    WindowSession other{otherDisplay.name(), "flickmoth", secondMap};
    AppProcess secondApp({}, {{"DISPLAY", otherDisplay.name().c_str()},
                              {"FLICKMOTH_UI_MAP", secondMap.c_str()},
                              {"FMH_SKIP_ONBOARDING", "1"},
                              {"DBUS_SESSION_BUS_ADDRESS", nullptr},
                              {"PEMLARK_DOCUMENTS_DIR", documents.c_str()},
                              {"XDG_DATA_HOME", data.c_str()},
                              {"XDG_CONFIG_HOME", config.c_str()},
                              {"XDG_CACHE_HOME", cache.c_str()}});
    ASSERT_TRUE(secondApp.waitForOutput("resource budget: ")) << secondApp.standardError();
    ASSERT_TRUE(openFromStartScreen(other, "library/item/" + demo.text())) << "the second program opened its demo";

    // The first undoes every stroke and redoes them: their content is read back from disk.
    for (int k = 0; k < STROKES; ++k) ASSERT_TRUE(session.pressKeys("ctrl+z"));
    ASSERT_TRUE(session.waitForSettledMap());
    for (int k = 0; k < STROKES; ++k) ASSERT_TRUE(session.pressKeys("ctrl+shift+z"));
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("two-libraries-2-undone-and-redone");
    // The same ink, but for the brush's hover outline, which follows the pointer.
    const long redone = inkOnPage("two-libraries-2-undone-and-redone");
    EXPECT_NEAR(double(redone), double(drawn), double(drawn) / 50) << "every stroke came back: " << redone << " of " << drawn;

    // Both export their "Demo": the first's movie waits in its save chooser while the second's
    // is written, then each is saved.
    const auto firstChooser = exportMovie(session, *first);
    ASSERT_TRUE(firstChooser) << "the first's movie is offered";
    const auto secondChooser = exportMovie(other, secondApp);
    ASSERT_TRUE(secondChooser) << "the second's movie is offered";
    ASSERT_TRUE(firstChooser->typeIn(firstMovie));
    EXPECT_TRUE(savedWithin(firstMovie));
    ASSERT_TRUE(secondChooser->typeIn(secondMovie));
    EXPECT_TRUE(savedWithin(secondMovie));
    EXPECT_TRUE(session.waitForViewToGo("progress."));
    EXPECT_TRUE(other.waitForViewToGo("progress."));
    screenshot("two-libraries-3-exported");

    first->signal(SIGTERM);
    secondApp.signal(SIGTERM);
    EXPECT_EQ(first->wait(), 0) << first->standardError();
    EXPECT_EQ(secondApp.wait(), 0) << secondApp.standardError();
    for (const AppProcess* app : {first.get(), &secondApp}) {
        EXPECT_EQ(app->standardOutput().find("cannot be loaded"), std::string::npos) << app->standardOutput();
        EXPECT_EQ(app->standardError().find("cannot be loaded"), std::string::npos) << app->standardError();
    }

    // Every stroke is in the first's demo as saved: its ink reaches the last one.
    engine = Engine::make();
    const auto [ink, canvas] = demoInk();
    ASSERT_TRUE(ink) << "the strokes are there";
    EXPECT_GE(ink->origin.x + ink->size.x, int64_t(0.8 * double(canvas.width))) << "the last stroke is there";
    EXPECT_GE(ink->origin.y + ink->size.y, int64_t(0.78 * double(canvas.height)));
    // Each movie is its own project's: the first's holds the strokes, the second's none.
    const long firstInk = darkPixelsOf(firstMovie), secondInk = darkPixelsOf(secondMovie);
    EXPECT_GE(firstInk, 0) << "the first movie decodes";
    EXPECT_GE(secondInk, 0) << "the second movie decodes";
    EXPECT_GT(firstInk, secondInk + 50) << "the first movie holds the first program's strokes, the second none";
}

}  // namespace
}  // namespace pemlark::apptest
