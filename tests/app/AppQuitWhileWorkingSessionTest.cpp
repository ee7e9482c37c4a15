// Ending the flickmoth executable while work runs in the open project, driven as a user would: a
// movie handed to the running program beside a stroke, and Ctrl+Q, the window's close button or
// Ctrl+Q twice while its progress shows: the program waits and ends once the movie is in, which
// its layer, its record and its one copy in the package show afterwards. SIGTERM at that moment
// stops the import: the stroke is kept, and the movie is whole or gone without a trace. An MP4
// export under way when Ctrl+Q or the close button comes: the program waits for the render,
// offers the movie through the save chooser and ends once it is saved there. And an export
// cancelled, disturbed or discarded at each step it asks or runs: Ctrl+Q then ends the program.
// SIGTERM, the X server lost or the window destroyed while a movie or a GIF renders: the program
// ends at once, its background workers gone first. SIGTERM while a project archive dropped on the
// start screen or handed over by a later launch imports, or a damaged project is restored from its
// backup: the program ends at once too, and the library reads back whole.
#include "engine/storage/ProjectArchive.hpp"
#include "tests/app/AppDragSourceSupport.hpp"
#include "tests/app/AppStrokeSessionSupport.hpp"

namespace pemlark::apptest {
namespace {

// The console lines of a close that waits for the work, and of a signal that stops it first.
constexpr std::string_view QUIT_WAITS = "Quitting once the work under way in the project has ended";
constexpr std::string_view END_STOPS = "Ending once the work under way in the project has stopped";

// What the project's package holds of movies, as a fresh engine reads it: the copies in Videos/
// and the partial files there (a partial file's name starts with a dot), the records, and the
// layers of its scene that show a recorded movie (symbols of the movie's clip, whose id starts
// with the movie's).
struct StoredMovie {
    std::vector<std::string> copies, partials;
    size_t records = 0;
    int64_t layers = 0;
};

std::ostream& operator<<(std::ostream& out, const StoredMovie& m) {
    out << m.records << " records, " << m.layers << " layers, copies:";
    for (const std::string& file : m.copies) out << " " << file;
    out << ", partial files:";
    for (const std::string& file : m.partials) out << " " << file;
    return out;
}

class AppQuitWhileWorkingSession : public AppStrokeSession {
protected:
    enum class Way { ctrlQ, ctrlQTwice, closeButton, sigterm };
    struct Row {
        const char* name;
        Way way;
    };

    // A movie whose import takes a few seconds, long after its progress shows: 720p with sound,
    // coded fast (the import codes it again, more slowly).
    std::filesystem::path makeMovie() {
        const std::filesystem::path movie = test::engineTestRoot() / "long.mp4";
        EXPECT_EQ(test::runShell("ffmpeg -v error -y -f lavfi -t 8 -i testsrc2=size=1280x720:rate=30 -f lavfi -t 8 "
                                 "-i sine=f=440 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac " +
                                 test::shellQuoted(movie.string())),
                  0);
        return movie;
    }
    StoredMovie storedMovie(const GUID& project) {
        StoredMovie stored;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(ProjectPaths::projectFolderPath(project) / "Videos", error)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(".")) stored.partials.push_back(name);
            else if (entry.path().extension() == ".mov") stored.copies.push_back(name);
        }
        readLibraryAgain();
        const std::shared_ptr<Project> read = library().getProject(project);
        const auto resources = read ? std::dynamic_pointer_cast<ProjectResources>(read->resources()) : nullptr;
        if (resources) {
            const auto videos = resources->videos.value();
            stored.records = videos.size();
            if (const auto clip = clips().get(read->scenes().front(), project, nullptr))
                for (const auto& [id, layer] : clip->layers)
                    if (const auto* symbol = layerAs<SymbolLayer>(layer.get()))
                        stored.layers += std::any_of(videos.begin(), videos.end(), [&](const VideoClipHandle& video) {
                            return symbol->clip.id.text().starts_with(video.id().text());
                        });
        }
        engine.reset();
        return stored;
    }
    // Whether the stroke's ink is in the project as stored.
    bool strokeStored(const GUID& project) {
        readLibraryAgain();
        const auto [ink, canvas] = storedInk(project);
        engine.reset();
        return ink && ink->width() > 20 && ink->height() > 20;
    }
    // Ends the program the row's way while its work runs; the console must say that it waits.
    void endWhileWorking(AppProcess& app, Way way) {
        switch (way) {
        case Way::ctrlQ:
        case Way::ctrlQTwice: EXPECT_TRUE(session.quitByKeys()); break;
        case Way::closeButton: EXPECT_TRUE(session.closeByButton()); break;
        case Way::sigterm: app.signal(SIGTERM); break;
        }
        EXPECT_TRUE(app.waitForOutput(way == Way::sigterm ? END_STOPS : QUIT_WAITS))
            << "the end came while the work ran: " << app.standardOutput();
        if (way == Way::ctrlQTwice) {
            EXPECT_TRUE(session.quitByKeys());
        }
    }
    // On the export screen: the tab's panel shown (the video tab's MP4 chosen) and Export pressed;
    // true once the render writes its file, seconds before it ends.
    bool startRender(AppProcess& app, const std::string& tab) {
        const auto shown = [&] {
            const auto views = session.views();
            const auto it = views.find("export/panel/" + tab);
            return it != views.end() && it->second[2] > 0 && it->second[3] > 0;
        };
        if (!click("tabbedViewController.tab." + localized(tab)) || !session.waitUntil(shown, std::chrono::seconds(10)) ||
            !session.waitForSettledMap())
            return false;
        if (tab == "export.tab.video" && !click("picker.MP4")) return false;
        if (!click("export/export") || !session.waitForView("progress.cancel")) return false;
        const std::filesystem::path exports = app.exportsFolder();
        return session.waitUntil(
            [&] {
                std::error_code error;
                return std::filesystem::directory_iterator(exports, error) != std::filesystem::directory_iterator();
            },
            std::chrono::seconds(30));
    }
};

// A movie handed over beside a stroke, and the program ended while it imports.
TEST_F(AppQuitWhileWorkingSession, AQuitWhileAMovieImportsWaitsForItAndASignalStopsItLeavingNothing) {
    if (test::runShell("command -v ffmpeg >/dev/null") != 0) PEMLARK_MISSING() << "skipped: no ffmpeg";
    const std::filesystem::path movie = makeMovie();
    const Row rows[] = {
        {"Ctrl+Q", Way::ctrlQ},
        {"the close button", Way::closeButton},
        {"Ctrl+Q, and again while the first waits", Way::ctrlQTwice},
        {"SIGTERM", Way::sigterm},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const GUID project = makeProject(row.name);
        engine.reset();
        auto app = start();
        ASSERT_TRUE(app);
        ASSERT_TRUE(openFromStartScreen(session, "library/item/" + project.text()));
        const std::string shots = std::string("quit-importing-") + std::to_string(&row - rows);
        ASSERT_TRUE(drawStroke(shots + "-1-drawn")) << "the stroke";
        {
            AppProcess second({movie.string()}, environment());
            EXPECT_EQ(second.wait(), 0) << "the running program takes the movie";
        }
        ASSERT_TRUE(session.waitForView("progress.title")) << "the movie imports";
        screenshot(shots + "-2-importing");
        endWhileWorking(*app, row.way);
        EXPECT_EQ(app->wait(), 0) << app->standardError();
        const std::string& said = app->standardOutput();
        EXPECT_EQ(said.find(QUIT_WAITS), said.rfind(QUIT_WAITS)) << "a second quit waits with the first: " << said;

        EXPECT_TRUE(strokeStored(project)) << "the stroke is saved";
        const StoredMovie stored = storedMovie(project);
        EXPECT_TRUE(stored.partials.empty()) << stored;
        if (row.way == Way::sigterm && stored.records == 0) {
            // Stopped: nothing of the movie is left.
            EXPECT_TRUE(stored.copies.empty()) << stored;
            EXPECT_EQ(stored.layers, 0) << stored;
            EXPECT_NE(said.find("Not imported " + movie.string()), std::string::npos) << said;
        } else {
            // In: one copy, its record and its layer.
            EXPECT_NE(said.find("Imported " + movie.string()), std::string::npos) << said;
            EXPECT_EQ(stored.records, 1u) << stored;
            EXPECT_EQ(stored.copies.size(), 1u) << stored;
            EXPECT_EQ(stored.layers, 1) << stored;
        }
    }
}

// An MP4 export under way, and a quit: the program waits for the render, offers the movie and ends
// once it is saved through the save chooser.
TEST_F(AppQuitWhileWorkingSession, AQuitDuringAnExportWaitsForItsMovieToBeSavedAndThenEnds) {
    if (test::runShell("command -v zenity >/dev/null && command -v ffprobe >/dev/null") != 0)
        PEMLARK_MISSING() << "zenity and ffprobe are needed (scripts/install-deps)";
    const Row rows[] = {{"Ctrl+Q", Way::ctrlQ}, {"the close button", Way::closeButton}};
    const std::filesystem::path outside = test::engineTestRoot() / "chosen";
    std::filesystem::create_directories(outside);
    engine.reset();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string shots = std::string("quit-exporting-") + std::to_string(&row - rows);
        const std::filesystem::path chosen = outside / (shots + ".mp4");
        std::filesystem::remove(chosen);
        const std::unique_ptr<AppProcess> app = launchInto(ProjectPaths::demoProjectId, NO_PORTAL);
        ASSERT_TRUE(app) << "the program opened the demo";
        ASSERT_TRUE(openExportScreen(session) && session.waitForSettledMap()) << "the export screen opened";
        if (const auto mp4 = session.waitForView("picker.MP4", std::chrono::seconds(10))) {
            ASSERT_TRUE(session.clickCentre(*mp4) && session.waitForSettledMap());
        }
        const auto exportButton = session.waitForView("export/export");
        ASSERT_TRUE(exportButton);
        ASSERT_TRUE(session.clickCentre(*exportButton));
        ASSERT_TRUE(session.waitForView("progress.title")) << "the movie renders";
        screenshot(shots + "-1-rendering");
        endWhileWorking(*app, row.way);
        const auto chooser = ChooserDialog::await(display.name(), app->pid());
        ASSERT_TRUE(chooser) << "the render ended and its movie is offered";
        screenshot(shots + "-2-offered");
        // A name without a space: one typed with a space did not come whole into zenity's field.
        ASSERT_TRUE(chooser->typeIn(chosen));
        EXPECT_EQ(app->wait(), 0) << app->standardError();
        std::string probed;
        EXPECT_EQ(test::runShell("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                                 "stream=codec_name,nb_read_frames -of default=noprint_wrappers=1 " +
                                     test::shellQuoted(chosen.string()),
                                 &probed),
                  0)
            << "a whole movie where it was saved: " << probed;
        EXPECT_NE(probed.find("codec_name=h264"), std::string::npos) << probed;
    }
}

// An export ended every way a user can while it runs or offers its file, and Ctrl+Q: the program
// ends, or asks, within seconds. The Cancel of the progress screen as a long movie renders, and
// once more followed at once by a tab's click; with the project's package offered through the
// save chooser, clicks on the Cancel and the tabs and Escape in the program's window (the sheet
// under the chooser stays, and the quit asked then waits for the chooser, which still asks, and
// for the question after it); the unsaved export saved again, that chooser cancelled, and the
// file discarded. The bound on each end is a time-out that makes a hang fail, not a measure.
TEST_F(AppQuitWhileWorkingSession, AQuitAfterAnExportCancelledOrDismissedAtAnyStepEndsTheProgram) {
    if (test::runShell("command -v zenity >/dev/null") != 0) PEMLARK_MISSING() << "zenity is needed (scripts/install-deps)";
    constexpr auto PROMPTLY = std::chrono::seconds(5);
    engine.reset();
    const std::string tabs = "tabbedViewController.tab.";
    // The chooser moved off the program's window, so that clicks there reach the program.
    const auto chooserAside = [&](const AppProcess& app) {
        auto chooser = ChooserDialog::await(display.name(), app.pid());
        if (chooser && !chooser->moveTo(1400, 860)) chooser.reset();
        return chooser;
    };
    const auto click = [&](const std::string& view) {
        const auto frame = session.waitForView(view, std::chrono::seconds(10));
        return frame && session.clickCentre(*frame);
    };
    // A movie 4096 wide, long to render.
    const auto exportLongMovie = [&] {
        const auto size = session.waitForView("inspector.resolution");
        if (!size || !typeAt(session, {double((*size)[0] + (*size)[2] / 4), double((*size)[1] + (*size)[3] / 2)}, "4096") ||
            !session.waitForSettledMap())
            return false;
        return click("export/export") && session.waitForView("progress.cancel").has_value();
    };
    // The Export pressed once the project's panel shows: a slow program takes the tab's click a
    // while after it came, and the map stays as it was meanwhile.
    const auto exportProjectTab = [&] {
        const auto shown = [&] {
            const auto views = session.views();
            const auto it = views.find("export/panel/export.tab.project");
            return it != views.end() && it->second[2] > 0 && it->second[3] > 0;
        };
        return click(tabs + localized("export.tab.project")) && session.waitUntil(shown, std::chrono::seconds(10)) &&
               session.waitForSettledMap() && click("export/export");
    };
    const auto discard = [&] {
        return session.waitForView("ui/alert/button/1").has_value() && session.waitForSettledMap() &&
               click("ui/alert/button/1");
    };
    struct Row {
        const char* name;
        // Ends the export the row's way; true when the program is left with nothing under way.
        std::function<bool(AppProcess&, const std::string& shots)> steps;
        bool quitWaits = false;  // Ctrl+Q came while the export still asked
    };
    const Row rows[] = {
        {"Cancel while the movie renders",
         [&](AppProcess&, const std::string& shots) {
             if (!exportLongMovie()) return false;
             screenshot(shots + "-1-rendering");
             return click("progress.cancel") && session.waitForViewToGo("progress.");
         }},
        {"Cancel while the movie renders, and a tab clicked at once",
         [&](AppProcess&, const std::string&) {
             const auto psd = session.waitForView(tabs + localized("export.tab.psd"));
             const auto cancel = psd && exportLongMovie() ? session.waitForView("progress.cancel") : std::nullopt;
             return cancel && session.clickCentre(*cancel) && session.clickCentre(*psd) && session.waitForViewToGo("progress.");
         }},
        {"clicks on the Cancel and the tabs and Escape while the chooser asks, Ctrl+Q, then the chooser's Cancel and Discard",
         [&](AppProcess& app, const std::string& shots) {
             const auto psd = session.waitForView(tabs + localized("export.tab.psd"));
             const auto sequence = session.waitForView(tabs + localized("export.tab.image_sequence"));
             const auto chooser = psd && sequence && exportProjectTab() ? chooserAside(app) : std::nullopt;
             if (!chooser) return false;
             const auto cancel = session.waitForView("progress.cancel");
             if (!cancel || !session.clickCentre(*cancel) || !session.clickCentre(*psd) || !session.clickCentre(*sequence) ||
                 !session.pressKeys("Escape"))
                 return false;
             screenshot(shots + "-1-chooser-asks-on");
             EXPECT_TRUE(chooser->shows()) << "the chooser still asks";
             EXPECT_TRUE(session.views().contains("progress.cancel")) << "the run still offers its file";
             EXPECT_TRUE(session.quitByKeys());
             EXPECT_TRUE(app.waitForOutput(QUIT_WAITS)) << app.standardOutput();
             EXPECT_TRUE(chooser->shows()) << "the quit waits for the chooser";
             return chooser->cancel() && discard();
         },
         true},
        {"Export Not Saved, Save, the chooser's Cancel, then Discard",
         [&](AppProcess& app, const std::string& shots) {
             // Each step that fails says which it was.
             const auto step = [](bool done, const char* what) {
                 if (!done) ADD_FAILURE() << "not done: " << what;
                 return done;
             };
             if (!step(exportProjectTab(), "the project's Export")) return false;
             const auto first = ChooserDialog::await(display.name(), app.pid());
             if (!step(first.has_value(), "the chooser shown") || !step(first->cancel(), "the chooser's Cancel")) return false;
             if (!step(session.waitForView("ui/alert/button/0") && session.waitForSettledMap() && click("ui/alert/button/0"),
                       "the alert's Save"))
                 return false;
             const auto second = ChooserDialog::await(display.name(), app.pid());
             if (!step(second.has_value(), "the second chooser shown") || !step(second->cancel(), "the second chooser's Cancel"))
                 return false;
             screenshot(shots + "-1-asked-again");
             return discard() && session.waitForViewToGo("progress.");
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string shots = "quit-after-export-" + std::to_string(&row - rows);
        const std::unique_ptr<AppProcess> app = launchInto(ProjectPaths::demoProjectId, NO_PORTAL);
        ASSERT_TRUE(app) << "the program opened the demo";
        ASSERT_TRUE(openExportScreen(session) && session.waitForSettledMap()) << "the export screen opened";
        ASSERT_TRUE(row.steps(*app, shots)) << app->standardError();
        if (!row.quitWaits) {
            ASSERT_TRUE(session.waitForSettledMap());
            screenshot(shots + "-2-ended");
            ASSERT_TRUE(session.quitByKeys());
        }
        EXPECT_EQ(app->wait(PROMPTLY), 0) << "the program ends: " << app->standardOutput() << app->standardError();
    }
}

// A signal, the X server lost or the window destroyed by another client while a movie or a GIF
// renders: the render stops, and the program ends at once, its background workers gone before it
// returns. The bound on each end is a time-out that makes a hang fail, not a measure.
TEST_F(AppQuitWhileWorkingSession, AnEndNobodyIsAskedAboutDuringARenderEndsTheProgramWithItsWorkersGone) {
    // Below the ten seconds an end once waited for workers that could not leave; above the few a
    // thread-checked build takes to stop the frames it renders.
    constexpr auto PROMPTLY = std::chrono::seconds(8);
    constexpr std::string_view WORKERS_LEFT_RUNNING = "background work was still running";
    struct Row {
        const char* name;
        const char* tab;
        std::optional<Door> door;  // none: the X server lost, which ends the program as failed
    };
    const Row rows[] = {
        {"SIGTERM during an MP4 render", "export.tab.video", Door::signal},
        {"SIGTERM during a GIF render", "export.tab.gif", Door::signal},
        {"the X server lost during an MP4 render", "export.tab.video", std::nullopt},
        {"the window destroyed by another client during a GIF render", "export.tab.gif", Door::windowDestroyed},
    };
    engine.reset();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::unique_ptr<AppProcess> app = launchInto(ProjectPaths::demoProjectId, NO_PORTAL);
        ASSERT_TRUE(app) << "the program opened the demo";
        ASSERT_TRUE(openExportScreen(session) && session.waitForSettledMap()) << "the export screen opened";
        ASSERT_TRUE(startRender(*app, row.tab)) << "the render writes its file: " << app->standardError();
        if (row.door) {
            EXPECT_EQ(leave(*app, *row.door, PROMPTLY), 0) << app->standardOutput() << app->standardError();
        } else {
            ASSERT_TRUE(display.restart());
            session.setDisplay(display.name());
            EXPECT_EQ(app->wait(PROMPTLY), 1) << app->standardOutput() << app->standardError();
        }
        EXPECT_EQ(app->standardError().find(WORKERS_LEFT_RUNNING), std::string::npos) << app->standardError();
        EXPECT_EQ(app->standardError().find("Fatal error"), std::string::npos) << app->standardError();
    }
}

// SIGTERM while work started on the start screen runs: a project archive dropped from another
// program or handed over by a later launch imports, or a damaged project is restored from its
// backup (each project padded with many small files, so that the work lasts well after its
// progress shows). The program stops the work and ends at once, its background workers gone
// first; the library as the next launch reads it holds the project whole (imported or restored,
// every file of it there) or as it was (no package, or the damaged one untouched), and nothing
// else. The bound on each end is a time-out that makes a hang fail, not a measure.
TEST_F(AppQuitWhileWorkingSession, ASignalDuringWorkOnTheStartScreenEndsTheProgramAndLeavesTheLibraryWhole) {
    constexpr auto PROMPTLY = std::chrono::seconds(8);
    constexpr std::string_view WORKERS_LEFT_RUNNING = "background work was still running";
    constexpr std::string_view LIBRARY_STOPS = "Ending once the work under way in the library has stopped";
    constexpr int PADDING_FILES = 20'000;
    enum class Work { drop, handOver, restore };
    struct Row {
        const char* name;
        Work work;
    };
    const Row rows[] = {
        {"a project archive dropped from another program", Work::drop},
        {"a project archive handed over by a later launch", Work::handOver},
        {"a damaged project restored from its backup", Work::restore},
    };
    if (!gtkDragSourceAvailable()) PEMLARK_MISSING() << "python3-gi and gir1.2-gtk-3.0 are needed (scripts/install-deps)";
    const std::filesystem::path outside = test::engineTestRoot() / "outside";
    // The files of a package's padding, as a listing finds them; -1 without the folder.
    const auto paddingIn = [](const GUID& project) {
        std::error_code error;
        std::filesystem::directory_iterator it(ProjectPaths::projectFolderPath(project) / "Padding", error);
        return error ? -1L : long(std::distance(it, std::filesystem::directory_iterator()));
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string shots = "signal-on-start-screen-" + std::to_string(&row - rows);
        std::filesystem::create_directories(outside);
        const GUID project = makeProject(std::string("Padded ") + std::to_string(&row - rows), {64, 48});
        {
            const std::filesystem::path padding = ProjectPaths::projectFolderPath(project) / "Padding";
            std::filesystem::create_directories(padding);
            const std::string bytes(1024, 'p');
            for (int i = 0; i < PADDING_FILES; ++i)
                std::ofstream(padding / (std::to_string(i) + ".bin"), std::ios::binary) << bytes;
        }
        const std::filesystem::path archive = outside / (std::string("Padded ") + std::to_string(&row - rows) + ".fmproj");
        if (row.work == Work::restore) {
            const std::string name = library().getProject(project)->name();
            ASSERT_TRUE(writeBackupArchive(project, ProjectPaths::projectBackupFolderPath(project, name) / "Backup 1.fmproj",
                                           nullptr));
            engine.reset();
            std::ofstream(ProjectPaths::projectFolderPath(project) / "data", std::ios::binary | std::ios::trunc) << "damaged";
        } else {
            ASSERT_TRUE(Zip::zip(ProjectPaths::projectFolderPath(project).parent_path(), archive, false, nullptr).ok());
            library().deleteProject(project);
            engine.reset();
        }
        const auto app = start();
        ASSERT_TRUE(app);
        const auto demo = session.waitForView("library/item/" + ProjectPaths::demoProjectId.text());
        ASSERT_TRUE(demo) << "the start screen";
        std::string sourcePid;
        switch (row.work) {
            case Work::drop:
                sourcePid = startDragSource(display.name(), outside, {archive});
                ASSERT_FALSE(sourcePid.empty()) << "the drag source came up";
                EXPECT_TRUE(dragFromSource(display.name(), int((*demo)[0] + (*demo)[2] / 2), int((*demo)[1] + (*demo)[3] / 2)));
                break;
            case Work::handOver: {
                AppProcess second({archive.string()}, environment());
                EXPECT_EQ(second.wait(), 0) << "the running program takes the archive";
                break;
            }
            case Work::restore:
                ASSERT_TRUE(click("library/item/" + project.text()));
                ASSERT_TRUE(session.waitForView("ui/alert/button/0")) << "the damaged project's menu";
                ASSERT_TRUE(click("ui/alert/button/0"));
                break;
        }
        ASSERT_TRUE(session.waitForView("progress.title")) << "the work runs";
        app->signal(SIGTERM);
        EXPECT_EQ(app->wait(PROMPTLY), 0) << app->standardOutput() << app->standardError();
        if (!sourcePid.empty()) (void)test::runShell("kill " + sourcePid);
        EXPECT_EQ(app->standardError().find(WORKERS_LEFT_RUNNING), std::string::npos) << app->standardError();
        const bool stopped = app->standardOutput().find(LIBRARY_STOPS) != std::string::npos;

        readLibraryAgain();
        const bool listed = library().getProject(project) != nullptr;
        if (listed) {
            const std::shared_ptr<Project> read = library().getProject(project);
            EXPECT_TRUE(!read->scenes().empty() && clips().get(read->scenes().front(), project, nullptr)) << "the project opens";
            EXPECT_EQ(paddingIn(project), PADDING_FILES) << "every file of the package is there";
        } else if (row.work == Work::restore) {
            EXPECT_TRUE(library().isCorruptedProject(project)) << "the damaged project stays listed as damaged";
            std::ifstream data(ProjectPaths::projectFolderPath(project) / "data", std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(data), {}), "damaged") << "its package is as it was";
            EXPECT_EQ(paddingIn(project), PADDING_FILES) << "every file of its package is there";
        } else {
            EXPECT_FALSE(std::filesystem::exists(ProjectPaths::projectFolderPath(project))) << "no part of the package";
        }
        EXPECT_TRUE(listed || stopped) << "work that was not stopped has ended complete";
        // Nothing in the library's folder but the packages it lists or finds damaged.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(ProjectPaths::rootProjectsDir(), error)) {
            if (!entry.is_directory()) continue;
            const GUID id(entry.path().filename().string());
            EXPECT_TRUE(library().getProject(id) || library().isCorruptedProject(id)) << entry.path();
        }
        engine.reset();
        std::filesystem::remove_all(outside);
    }
}

}  // namespace
}  // namespace pemlark::apptest
