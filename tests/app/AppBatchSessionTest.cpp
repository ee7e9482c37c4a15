// Many files handed to the running flickmoth executable in one launch, as a file manager opens a
// selection (flickmoth %F), while a project is open: one batch behind one progress screen, told
// once at its end in one account that names each file not imported with its reason and scrolls;
// its Cancel stops the batch; a launch arriving meanwhile is the next batch.
#include "engine/storage/ProjectSaves.hpp"
#include "tests/app/AppSessionSupport.hpp"
#include "tests/testkit/MediaFixtures.hpp"
#include "tests/testkit/TempDirectory.hpp"

#include <random>

namespace pemlark::apptest {
namespace {

// A selection as a user made it: 60 pictures, 20 GIFs, 10 SVG drawings and 10 cut off, 11
// sounds, 20 cut-off pictures, 10 "pictures" of random bytes, 10 empty GIFs, 10 text files and 39
// names that do not exist. The 111 files that come in are listed in good.
struct Selection {
    std::vector<std::filesystem::path> files, good;
};

Selection makeSelection(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    Selection made;
    const auto add = [&](const std::filesystem::path& file, bool good) {
        made.files.push_back(file);
        if (good) made.good.push_back(file);
    };
    const auto write = [&](const std::string& name, const std::vector<std::byte>& bytes, bool good) {
        const std::filesystem::path file = dir / name;
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        add(file, good);
    };
    for (int i = 0; i < 60; ++i)
        write("photo-" + std::to_string(i) + ".png", test::solidPNG(64, 48, {uint8_t(i * 4), 120, 200, 255}), true);
    const std::filesystem::path gif = dir / "loop.gif";
    EXPECT_EQ(test::runShell("convert -delay 10 -size 40x30 xc:'#e04030' xc:'#30a0e0' xc:'#40c060' " +
                             test::shellQuoted(gif.string())),
              0);
    for (int i = 0; i < 20; ++i) {
        const std::filesystem::path copy = dir / ("loop-" + std::to_string(i) + ".gif");
        std::filesystem::copy_file(gif, copy);
        add(copy, true);
    }
    std::filesystem::remove(gif);
    const std::string shapes = "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'>"
                               "<rect x='10' y='10' width='40' height='40' fill='red'/>"
                               "<circle cx='70' cy='70' r='20' fill='blue'/>";
    for (int i = 0; i < 10; ++i) {
        const std::filesystem::path whole = dir / ("badge-" + std::to_string(i) + ".svg");
        std::ofstream(whole) << shapes << "</svg>";
        add(whole, true);
    }
    for (int i = 0; i < 10; ++i) {
        // Cut inside its third shape: the two before it come in, with a note.
        const std::filesystem::path cut = dir / ("cut-badge-" + std::to_string(i) + ".svg");
        std::ofstream(cut) << shapes << "<path d='M 10 90 L 50 ";
        add(cut, true);
    }
    for (int i = 0; i < 11; ++i) {
        const std::filesystem::path sound = dir / ("tone-" + std::to_string(i) + ".wav");
        testmedia::AudioSpec spec;
        spec.frames = 11025;
        EXPECT_TRUE(testmedia::writeAudio(sound, spec).ok());
        add(sound, true);
    }
    for (int i = 0; i < 20; ++i) {
        std::vector<std::byte> png = test::solidPNG(64, 48, {200, uint8_t(i * 8), 60, 255});
        png.resize(png.size() / 2);
        write("cut-photo-" + std::to_string(i) + ".png", png, false);
    }
    std::mt19937 random(7);
    for (int i = 0; i < 10; ++i) {
        std::vector<std::byte> noise(4096);
        for (std::byte& b : noise) b = std::byte(random() & 0xff);
        write("noise-" + std::to_string(i) + ".png", noise, false);
    }
    for (int i = 0; i < 10; ++i) write("empty-" + std::to_string(i) + ".gif", {}, false);
    for (int i = 0; i < 10; ++i) {
        const std::filesystem::path text = dir / ("readme-" + std::to_string(i) + ".txt");
        std::ofstream(text) << "only words";
        add(text, false);
    }
    for (int i = 0; i < 39; ++i) add(dir / ("gone-" + std::to_string(i) + ".png"), false);
    return made;
}

size_t occurrences(const std::string& text, const std::string& of) {
    size_t n = 0;
    for (size_t at = text.find(of); at != std::string::npos; at = text.find(of, at + 1)) ++n;
    return n;
}

class AppBatchSession : public AppProcessOnDisplay {
protected:
    // A new project of the library, saved, the engine let go: the program opens it.
    GUID savedProject(const std::string& name) {
        const std::shared_ptr<Project> project = newProject(name);
        scene = project->scenes().front();
        EXPECT_TRUE(ProjectSaves::saveProjectAndLibraries(*project, services()));
        engine.reset();
        return project->id();
    }
    // The files handed to the running program by a second launch, which ends at once.
    void handOver(const std::vector<std::filesystem::path>& files) {
        std::vector<std::string> arguments;
        for (const std::filesystem::path& file : files) arguments.push_back(file.string());
        AppProcess handing(arguments, environment());
        EXPECT_EQ(handing.wait(), 0) << handing.standardError();
    }
    // A movie whose import takes a few seconds: 720p with sound, coded fast (the import codes it
    // again, more slowly).
    std::filesystem::path longMovie() {
        const std::filesystem::path movie = outside / "long.mp4";
        EXPECT_EQ(test::runShell("ffmpeg -v error -y -f lavfi -t 8 -i testsrc2=size=1280x720:rate=30 -f lavfi -t 8 "
                                 "-i sine=f=440 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac " +
                                 test::shellQuoted(movie.string())),
                  0);
        return movie;
    }
    std::filesystem::path picture(const std::string& name) {
        const std::filesystem::path file = outside / name;
        writeOneColourPicture(file, 16, 12, {40, 160, 90, 255});
        return file;
    }
    // The names of the saved scene's layers and how many are sound layers, as a new engine reads
    // the project.
    std::pair<std::vector<std::string>, size_t> savedLayers(const GUID& id) {
        readLibraryAgain();
        std::vector<std::string> names;
        size_t sounds = 0;
        const auto project = library().getProject(id);
        if (!project) return {};
        library().openProject(project, services());
        if (const auto clip = clips().get(scene, id, nullptr))
            for (const auto& [layerId, layer] : clip->layers) {
                names.push_back(layer->name);
                if (const auto standard = std::dynamic_pointer_cast<StandardAnimationLayer>(layer))
                    sounds += standard->isAudioLayer;
            }
        library().closeProject(*project, services());
        return {names, sounds};
    }

    AnimationClipHandle scene;
    const std::filesystem::path outside = test::engineTestRoot() / "outside";
};

// The user's 200 files in one launch: the 111 that can come in do, behind one progress screen, and
// one account, which scrolls, names the other 89 under their reasons.
TEST_F(AppBatchSession, TwoHundredFilesOfOneLaunchComeInBehindOneProgressAndAreToldInOneAccount) {
    const GUID id = savedProject("Selection");
    const Selection selection = makeSelection(outside / "selection");
    ASSERT_EQ(selection.files.size(), 200u);
    ASSERT_EQ(selection.good.size(), 111u);
    const auto app = launchInto(id);
    ASSERT_TRUE(app);
    handOver(selection.files);
    ASSERT_TRUE(app->waitForOutput("mported " + selection.files.back().string())) << app->standardOutput();
    const std::string said = app->standardOutput();
    EXPECT_EQ(occurrences(said, "Not imported "), 89u) << said;
    for (const std::filesystem::path& file : selection.good)
        EXPECT_NE(said.find("\nImported " + file.string() + "\n"), std::string::npos) << file;

    // One account over the editor: its message longer than the window leaves it, with a scroller.
    const auto scroller = session.waitForView("ui/alert/message/scroller");
    ASSERT_TRUE(scroller) << "the account's list scrolls";
    ASSERT_TRUE(session.waitForSettledMap());
    EXPECT_FALSE(session.views().contains("progress.title")) << "the progress screen has gone";
    screenshot("batch-1-account");
    const auto message = session.waitForView("ui/alert/message/scroll");
    ASSERT_TRUE(message);
    ASSERT_TRUE(session.scroll(WindowSession::centreOf(*message), 15));
    const auto moved = session.waitForFrame("ui/alert/message/scroller",
                                            [&](const WindowSession::Frame& f) { return f[1] > (*scroller)[1] + 20; });
    ASSERT_TRUE(moved) << "the wheel scrolls the list";
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("batch-2-account-scrolled");
    // About 40 points a notch: well past the end of the list.
    ASSERT_TRUE(session.scroll(WindowSession::centreOf(*message), 70));
    ASSERT_TRUE(session.waitForFrame("ui/alert/message/scroller", [&](const WindowSession::Frame& f) {
        return f[1] + f[3] >= (*message)[1] + (*message)[3] - 2;
    })) << "down to the list's end";
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("batch-3-account-end");
    ASSERT_TRUE(session.clickView("ui/alert/button/0"));
    ASSERT_TRUE(session.waitForViewToGo("ui/alert/card")) << "one alert: its OK leaves the editor";
    ASSERT_TRUE(session.waitForView("editor/canvas"));
    app->signal(SIGTERM);
    EXPECT_EQ(app->wait(), 0) << app->standardError();

    const auto [names, sounds] = savedLayers(id);
    for (const std::filesystem::path& file : selection.good) {
        const std::string ext = file.extension().string();
        if (ext != ".png" && ext != ".svg") continue;
        EXPECT_NE(std::find(names.begin(), names.end(), file.stem().string()), names.end())
            << file.filename() << " in the saved scene";
    }
    EXPECT_EQ(sounds, 11u) << "a sound layer per sound";
}

// Cancel on the batch's progress screen while a movie of it imports: the picture before it came
// in, the movie is stopped and leaves nothing, the files after it are not started; the account
// says so.
TEST_F(AppBatchSession, CancelStopsTheBatchAndTheAccountTellsWhatCameInAndWhatDidNot) {
    if (test::runShell("command -v ffmpeg >/dev/null") != 0) PEMLARK_MISSING() << "no ffmpeg (scripts/install-deps)";
    const GUID id = savedProject("Cancelled");
    std::filesystem::create_directories(outside);
    const std::vector<std::filesystem::path> batch{picture("before.png"), longMovie(), picture("after-1.png"),
                                                   picture("after-2.png")};
    const auto app = launchInto(id);
    ASSERT_TRUE(app);
    handOver(batch);
    ASSERT_TRUE(session.waitForView("progress.cancel")) << "the batch's Cancel";
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("batch-cancel-1-importing");
    ASSERT_TRUE(session.clickView("progress.cancel"));
    ASSERT_TRUE(app->waitForOutput("mported " + batch.back().string())) << app->standardOutput();
    const std::string said = app->standardOutput();
    EXPECT_NE(said.find("\nImported " + batch[0].string() + "\n"), std::string::npos) << said;
    for (size_t i = 1; i < batch.size(); ++i)
        EXPECT_NE(said.find("\nNot imported " + batch[i].string() + "\n"), std::string::npos) << said;
    ASSERT_TRUE(session.waitForView("ui/alert/button/0")) << "the account";
    ASSERT_TRUE(session.waitForSettledMap());
    EXPECT_FALSE(session.views().contains("progress.title"));
    screenshot("batch-cancel-2-account");
    ASSERT_TRUE(session.clickView("ui/alert/button/0"));
    ASSERT_TRUE(session.waitForViewToGo("ui/alert/card"));
    app->signal(SIGTERM);
    EXPECT_EQ(app->wait(), 0) << app->standardError();

    const auto [names, sounds] = savedLayers(id);
    EXPECT_NE(std::find(names.begin(), names.end(), "before"), names.end()) << "the picture before the cancel";
    for (const char* absent : {"after-1", "after-2"})
        EXPECT_EQ(std::find(names.begin(), names.end(), absent), names.end()) << absent << " was not started";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(ProjectPaths::projectFolderPath(id) / "Videos", error))
        ADD_FAILURE() << "the stopped movie left " << entry.path().filename();
}

// A second launch while the first launch's batch runs: its files wait for that batch to end, and
// are a batch of their own, told on their own.
TEST_F(AppBatchSession, ALaunchWhileABatchRunsIsTheNextBatch) {
    if (test::runShell("command -v ffmpeg >/dev/null") != 0) PEMLARK_MISSING() << "no ffmpeg (scripts/install-deps)";
    const GUID id = savedProject("Queued");
    std::filesystem::create_directories(outside);
    const std::vector<std::filesystem::path> first{longMovie(), picture("first.png")};
    const std::vector<std::filesystem::path> second{picture("second.png"), outside / "gone.png"};
    const auto app = launchInto(id);
    ASSERT_TRUE(app);
    handOver(first);
    ASSERT_TRUE(session.waitForView("progress.cancel")) << "the first batch runs";
    handOver(second);
    ASSERT_TRUE(app->waitForOutput("mported " + second.back().string())) << app->standardOutput();
    const std::string said = app->standardOutput();
    const size_t firstEnded = said.find("\nImported " + first.back().string() + "\n");
    const size_t secondStarted = said.find("\nImported " + second.front().string() + "\n");
    ASSERT_NE(firstEnded, std::string::npos) << said;
    ASSERT_NE(secondStarted, std::string::npos) << said;
    EXPECT_LT(firstEnded, secondStarted) << "the first batch ended before the second began: " << said;
    EXPECT_NE(said.find("\nNot imported " + second.back().string() + "\n"), std::string::npos) << said;
    // The first batch all came in: its word of success passed; the second's account stays.
    ASSERT_TRUE(session.waitForView("ui/alert/button/0")) << "the second batch's account";
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("batch-queued-account");
    ASSERT_TRUE(session.clickView("ui/alert/button/0"));
    ASSERT_TRUE(session.waitForViewToGo("ui/alert/card")) << "nothing left over the editor";
    app->signal(SIGTERM);
    EXPECT_EQ(app->wait(), 0) << app->standardError();
    const auto [names, sounds] = savedLayers(id);
    for (const char* in : {"first", "second"})
        EXPECT_NE(std::find(names.begin(), names.end(), in), names.end()) << in;
}

// A picture handed over while a project is open: the File menu, opened while the import's progress
// covers the editor, offers nothing on the project; once the progress has gone, under the word of
// success that closes by itself and covers nothing, its rows follow and Export opens the export
// screen.
TEST_F(AppBatchSession, ExportFromAMenuOpenedUnderTheImportsProgressOpensTheExportScreenOnceItHasGone) {
    const GUID id = savedProject("Handed");
    std::filesystem::create_directories(outside);
    // Large enough that its import shows its progress for a while.
    const std::vector<std::byte> png = test::solidPNG(4000, 3000, {40, 160, 90, 255});
    const auto app = launchInto(id);
    ASSERT_TRUE(app);
    // On a loaded machine the menu can open after the progress went: a picture is handed over
    // again, once the one before is in, until the menu opened under its progress.
    bool underTheProgress = false;
    for (int attempt = 0; attempt < 4 && !underTheProgress; ++attempt) {
        const std::filesystem::path file = outside / ("handed-" + std::to_string(attempt) + ".png");
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        handOver({file});
        if (!session.waitForView("progress.title", std::chrono::seconds(20))) continue;
        ASSERT_TRUE(session.clickView("ui/menubar/menu.file"));
        ASSERT_TRUE(session.waitForView("ui/menu/exportProjectFromMenu"));
        underTheProgress = session.views().contains("progress.title");
        if (!underTheProgress) {
            ASSERT_TRUE(session.pressKeys("Escape"));
        }
        ASSERT_TRUE(app->waitForOutput("Imported " + file.string())) << app->standardOutput();
        if (!underTheProgress) {
            ASSERT_TRUE(session.waitForViewToGo("ui/alert/card"));
        }
    }
    ASSERT_TRUE(underTheProgress) << "the menu never opened under the import's progress";
    ASSERT_TRUE(session.waitForViewToGo("progress.title"));
    ASSERT_TRUE(session.views().contains("ui/menu/exportProjectFromMenu")) << "the menu stayed open";
    screenshot("batch-menu-after-the-progress");
    ASSERT_TRUE(session.clickView("ui/menu/exportProjectFromMenu"));
    EXPECT_TRUE(session.waitForView("export/export", std::chrono::seconds(30))) << "Export opened the export screen";
    app->signal(SIGTERM);
    EXPECT_EQ(app->wait(), 0) << app->standardError();
}

}  // namespace
}  // namespace pemlark::apptest
