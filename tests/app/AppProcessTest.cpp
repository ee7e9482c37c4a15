// The flickmoth executable run as a process: the UI map it writes read back, without a display,
// unknown options, handing a later launch's file over (also to a program idle on its start
// screen; the first removes what an earlier version left in the shared temporary folder),
// quitting by SIGTERM after an edit made through the window's menu with xdotool, a crash by a
// signal told on standard error; the single instance's claim, the socket it records in the lock
// file, and its arguments.
#include "tests/app/AppSessionSupport.hpp"

#include "engine/brush/BrushCollection.hpp"
#include "engine/brush/BrushManager.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/ProjectSaves.hpp"
#include "tests/io/ABRTestPacks.hpp"

#include <climits>

#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>

namespace pemlark::apptest {
namespace {

TEST(UiMap, IdentifiersKeepTheirSpacesAndLinesWithoutAFrameAreLeftOut) {
    test::TempDir dir;
    const std::filesystem::path map = dir / "map.txt";
    EXPECT_TRUE(readUiMap(map).empty()) << "no file yet";
    {
        std::ofstream out(map);
        out << "library/item/ABC 10 20 30 40\n"
               "layers/row/Walk cycle 2 0 44 320 44\n"
               "ui/alert/button/0 -5 7 100 30\n"
               "cut short 1 2 3\n"
               "1 2 3 4\n"
               "no frame\n";
    }
    using Frame = std::array<long, 4>;
    EXPECT_EQ(readUiMap(map), (std::map<std::string, Frame>{{"library/item/ABC", Frame{10, 20, 30, 40}},
                                                             {"layers/row/Walk cycle 2", Frame{0, 44, 320, 44}},
                                                             {"ui/alert/button/0", Frame{-5, 7, 100, 30}}}));
}

TEST(AppProcess, WithoutADisplayItSaysSoAndTouchesNothing) {
    test::TempDir home;
    AppProcess app({}, {{"DISPLAY", nullptr}, {"PEMLARK_HOME", home.path().c_str()},
                        {"PEMLARK_DOCUMENTS_DIR", nullptr}, {"XDG_DATA_HOME", nullptr}});
    EXPECT_EQ(app.wait(), 1);
    EXPECT_EQ(app.standardError(),
              "flickmoth: no display (DISPLAY is not set); run it in a desktop session or under xvfb-run\n");
    EXPECT_TRUE(std::filesystem::is_empty(home.path()));
}

TEST(AppProcess, UnknownOptionsAreRefused) {
    AppProcess app({"--frobnicate"}, {});
    EXPECT_EQ(app.wait(), 2);
    EXPECT_NE(app.standardError().find("unknown option --frobnicate"), std::string::npos);
}

TEST_F(AppProcessOnDisplay, ASecondLaunchHandsItsFileToTheFirstAndExits) {
    const std::shared_ptr<Project> made = library().createProject(
        ProjectConfig{"Handed", {64, 48}, 12, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8},
        std::nullopt, true, services());
    const std::filesystem::path archive = test::engineTestRoot() / "Handed.fmproj";
    ASSERT_TRUE(Zip::zip(ProjectPaths::projectFolderPath(made->id()).parent_path(), archive, false, nullptr).ok());
    library().deleteProject(made->id());
    engine.reset();

    // What an earlier version kept in the shared temporary folder goes as the first starts alone.
    const std::filesystem::path earlier = FileIO::temporaryRootDir() / "HistoryData" / "texture";
    std::filesystem::create_directories(earlier.parent_path());
    std::ofstream(earlier) << "an earlier version's";

    AppProcess first({}, environment());
    ASSERT_TRUE(first.waitForOutput("resource budget: ")) << first.standardOutput();
    EXPECT_TRUE(first.temporaryFolder()) << "the first has a temporary folder of its own";
    EXPECT_FALSE(std::filesystem::exists(earlier.parent_path())) << "an earlier version's history";
    AppProcess second({"file://" + archive.string()}, environment());
    EXPECT_EQ(second.wait(), 0) << second.standardError();
    EXPECT_EQ(second.standardOutput().find("resource budget"), std::string::npos) << "the second did not start";
    ASSERT_TRUE(first.waitForOutput("Imported " + archive.string())) << first.standardOutput();
    first.signal(SIGTERM);
    EXPECT_EQ(first.wait(), 0) << first.standardError();

    EXPECT_EQ(projectNamesReadAgain(), (std::vector<std::string>{"Demo", "Handed"}));
}

// Idle on the start screen, the program answers what its other threads hand it without any
// input to wake it: a later launch's picture (refused there), then SIGTERM. Without the UI map,
// whose writer would wake the loop twenty times a second.
TEST_F(AppProcessOnDisplay, IdleOnTheStartScreenItAnswersAHandOffAndSigtermWithNoInput) {
    engine.reset();
    const std::filesystem::path picture = test::engineTestRoot() / "pic.png";
    writeWhitePicture(picture);
    auto env = environment();
    env["FLICKMOTH_UI_MAP"] = nullptr;
    AppProcess first({}, env);
    ASSERT_TRUE(first.waitForOutput("resource budget: "));
    // Asleep in its idle wait: a lost wake-up showed from the first ones on.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    AppProcess second({picture.string()}, env);
    EXPECT_EQ(second.wait(), 0) << second.standardError();
    EXPECT_TRUE(first.waitForOutput("Not imported " + picture.string())) << "the hand-off is answered";
    std::this_thread::sleep_for(std::chrono::seconds(1));
    first.signal(SIGTERM);
    EXPECT_EQ(first.wait(), 0) << first.standardError();
}

// A brush pack opened with the running program joins its brush library, which a later run still
// lists: the collection named after the file with its brush, and the tip's texture.
TEST_F(AppProcessOnDisplay, ABrushPackOpenedWithTheProgramIsStillInTheBrushLibraryAfterItQuits) {
    using namespace abrtest;
    const std::filesystem::path pack = test::engineTestRoot() / "Inks.abr";
    writeFile(pack, abrtest::pack({block("samp", tip("t", 200)), block("desc", presets({{"Ink", "t", std::nullopt}}))}));
    engine.reset();

    AppProcess first({}, environment());
    ASSERT_TRUE(first.waitForOutput("resource budget: ")) << first.standardOutput();
    AppProcess second({"file://" + pack.string()}, environment());
    EXPECT_EQ(second.wait(), 0) << second.standardError();
    ASSERT_TRUE(first.waitForOutput("Imported " + pack.string())) << first.standardOutput();
    first.signal(SIGTERM);
    EXPECT_EQ(first.wait(), 0) << first.standardError();

    engine = Engine::make();
    engine->brushManager()->load();
    const BrushLibrary brushes = engine->brushManager()->brushLibrary();
    ASSERT_FALSE(brushes.collections.empty());
    const auto collection = engine->resourceManager()->getAndCapture(
        std::make_shared<BrushCollectionHandle>(brushes.collections.front()), false);
    ASSERT_TRUE(collection);
    EXPECT_EQ(collection->name().value(), "Inks");
    const std::vector<BrushSettingsHandle> listed = collection->brushes().value();
    engine->resourceManager()->release(collection);
    ASSERT_EQ(listed.size(), 1u);
    const auto brush = engine->resourceManager()->getAndCapture(std::make_shared<BrushSettingsHandle>(listed.front()), false);
    ASSERT_TRUE(brush);
    const GUID shape = brush->settingsValue().shapeTexture;
    EXPECT_EQ(brush->settingsValue().name, "Ink");
    engine->resourceManager()->release(brush);
    EXPECT_TRUE(engine->brushManager()->getBrushTexture(shape, std::nullopt)) << "the tip's texture is listed";
}

// The running program crashed by a signal tells it on standard error, where the help mail's
// steps keep what it prints: a line starting with "Fatal error" that names the signal, and the
// stack. It still ends by the signal (a checked build's sanitizer may report it instead, and exit).
// The signal goes to the main thread of the settled start screen, as a fault is taken by the thread
// that makes it: one sent to the process mid-launch could land inside a sanitizer's own thread
// bookkeeping, whose report of it then waits for the lock the interrupted thread holds.
TEST_F(AppProcessOnDisplay, ACrashBySignalSaysFatalErrorWithTheStackAndEndsByTheSignal) {
#if defined(PEMLARK_TESTS_SANITIZED) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr bool CHECKED = true;
#else
    constexpr bool CHECKED = false;
#endif
    engine.reset();
    // No core files of the crashed programs: the limit is inherited by the program.
    rlimit cores{};
    ASSERT_EQ(::getrlimit(RLIMIT_CORE, &cores), 0);
    const rlimit none{0, cores.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &none), 0);
    for (const auto& [number, name] : {std::pair{SIGSEGV, "SIGSEGV"}, std::pair{SIGBUS, "SIGBUS"}}) {
        SCOPED_TRACE(name);
        std::filesystem::remove(uiMap);
        AppProcess app({}, environment());
        ASSERT_TRUE(app.waitForOutput("resource budget: "));
        ASSERT_TRUE(session.waitForView("library/item/") && session.waitForSettledMap());
        ASSERT_EQ(::tgkill(app.pid(), app.pid(), number), 0);
        const int status = app.wait();
        EXPECT_TRUE(app.endingSignal() == number || (CHECKED && status > 0)) << status << app.standardError();
        const std::string& said = app.standardError();
        const size_t line = said.find(std::string("Fatal error: the program crashed by signal ") + name);
        EXPECT_NE(line, std::string::npos) << said;
        if (line == std::string::npos) continue;
        EXPECT_TRUE(line == 0 || said[line - 1] == '\n') << "the line starts with the words";
        EXPECT_NE(said.find("[0x", line), std::string::npos) << "the stack follows: " << said;
    }
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &cores), 0);
}

TEST_F(AppProcessOnDisplay, SigtermAfterAnEditFromTheMenuSavesItAndExitsZero) {
    // A project whose animation layer is selected, and the delete key taking animation layers.
    const std::shared_ptr<Project> project = library().createProject(
        ProjectConfig{"Edited", {64, 48}, 12, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8},
        std::nullopt, true, services());
    const AnimationClipHandle scene = project->scenes().front();
    const auto clip = clips().get(scene, project->id(), nullptr);
    ASSERT_TRUE(clip);
    const int64_t before = clip->layers.count();
    ASSERT_FALSE(clip->data.animationLayerOrder.empty());
    project->mutableEditState().selectedClip = scene.id;
    project->mutableEditState().selectedAnimationLayer = clip->data.animationLayerOrder.back();
    ASSERT_TRUE(ProjectSaves::saveProjectAndLibraries(*project, services()));
    engine->preferences()->setQuickDeleteBehaviour(Preferences::QuickDeleteBehaviour::animationLayer);
    ASSERT_TRUE(engine->saveSharedLibrary());
    const GUID id = project->id();
    engine.reset();

    std::filesystem::remove(uiMap);  // an earlier run's map would answer before this window shows
    AppProcess app({}, environment());
    ASSERT_TRUE(app.waitForOutput("resource budget: "));
    const auto tile = session.waitForView("library/item/" + id.text());
    ASSERT_TRUE(tile) << "the start screen lists the project; it shows:\n"
                      << [&] {
                             std::ifstream in(uiMap);
                             return std::string(std::istreambuf_iterator<char>(in), {});
                         }();
    ASSERT_TRUE(session.clickCentre(*tile));
    ASSERT_TRUE(session.waitForView("editor/canvas")) << "the editor opened";
    const auto editMenu = session.waitForView("ui/menubar/menu.edit");
    ASSERT_TRUE(editMenu);
    ASSERT_TRUE(session.clickCentre(*editMenu));
    const auto deleteRow = session.waitForView("ui/menu/deleteFromMenu");
    ASSERT_TRUE(deleteRow);
    ASSERT_TRUE(session.clickCentre(*deleteRow));
    // The drop-down closes once the command ran.
    const auto deadline = std::chrono::steady_clock::now() + PROCESS_LIMIT;
    while (session.views().contains("ui/menu/deleteFromMenu") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.standardError();

    engine = Engine::make();
    library().loadProjects();
    ASSERT_TRUE(library().getProject(id));
    const auto stored = clips().get(scene, id, nullptr);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->layers.count(), before - 1);
}

TEST(SingleInstance, TheSecondClaimFindsTheFirstsSocketInTheLockFileAndHandsItsFilesOver) {
    test::TempDir dir;
    const auto lock = dir / "lock";
    const auto socket = dir / "s.sock";
    Result<std::unique_ptr<SingleInstance>> first = SingleInstance::claim(lock);
    ASSERT_TRUE(first && *first);
    EXPECT_EQ(SingleInstance::recordedSocket(lock), std::nullopt) << "no socket yet";
    ASSERT_TRUE((*first)->openHandOver(socket));
    EXPECT_FALSE((*first)->openHandOver(dir / "another.sock")) << "once";
    Result<std::unique_ptr<SingleInstance>> second = SingleInstance::claim(lock);
    ASSERT_TRUE(second);
    EXPECT_FALSE(*second) << "the lock is taken";
    const std::optional<std::filesystem::path> found = SingleInstance::recordedSocket(lock);
    ASSERT_EQ(found, socket);

    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::vector<std::filesystem::path>> received;
    (*first)->listen([&](std::vector<std::filesystem::path> files) {
        std::lock_guard lock(mutex);
        received.push_back(std::move(files));
        arrived.notify_all();
    });
    ASSERT_TRUE(SingleInstance::handOver(*found, {"/a b/ü.fmproj", "/c"}));
    ASSERT_TRUE(SingleInstance::handOver(*found, {}));
    {
        std::unique_lock guard(mutex);
        ASSERT_TRUE(arrived.wait_for(guard, PROCESS_LIMIT, [&] { return received.size() == 2; }));
    }
    EXPECT_EQ(received[0], (std::vector<std::filesystem::path>{"/a b/ü.fmproj", "/c"}));
    EXPECT_TRUE(received[1].empty());

    first->reset();
    EXPECT_FALSE(std::filesystem::exists(socket));
    EXPECT_FALSE(SingleInstance::handOver(socket, {"/x"})) << "nobody listens";
    Result<std::unique_ptr<SingleInstance>> again = SingleInstance::claim(lock);
    ASSERT_TRUE(again && *again) << "the lock went with the first";
    EXPECT_EQ(SingleInstance::recordedSocket(lock), std::nullopt) << "the dead one's record went";
}

// A launch in the moment after the first took the library's lock, before it listens: the launch
// waits and hands its files over once the socket comes. The test holds the lock itself and holds
// its socket back until the launch has read the lock file and found no socket recorded there.
TEST(SingleInstance, ALaunchBeforeTheHoldersSocketWaitsAndHandsItsFilesOverOnceItComes) {
    const std::filesystem::path lock = FileIO::documentsDir() / ".flickmoth.lock";
    std::filesystem::create_directories(lock.parent_path());
    Result<std::unique_ptr<SingleInstance>> holder = SingleInstance::claim(lock);
    ASSERT_TRUE(holder && *holder);
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, lock.c_str(), IN_CLOSE_NOWRITE), 0);
    test::TempDir dir;
    const std::vector<std::filesystem::path> files{dir / "a.png", dir / "b c.gif"};
    // The launch never opens the display: any name does.
    AppProcess later({files[0].string(), files[1].string()}, {{"DISPLAY", ":4242"}});
    pollfd looked{watch, POLLIN, 0};
    const int ready = ::poll(&looked, 1, int(std::chrono::milliseconds(PROCESS_LIMIT).count()));
    ::close(watch);
    ASSERT_EQ(ready, 1) << "the launch read the lock file";

    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::vector<std::filesystem::path>> received;
    ASSERT_TRUE((*holder)->openHandOver(dir / "held-back.sock"));
    (*holder)->listen([&](std::vector<std::filesystem::path> handed) {
        std::lock_guard guard(mutex);
        received.push_back(std::move(handed));
        arrived.notify_all();
    });
    ASSERT_EQ(later.wait(), 0) << later.standardError();
    EXPECT_EQ(later.standardOutput().find("resource budget"), std::string::npos) << "the launch did not start";
    std::unique_lock guard(mutex);
    ASSERT_TRUE(arrived.wait_for(guard, PROCESS_LIMIT, [&] { return !received.empty(); }));
    EXPECT_EQ(received, (std::vector<std::vector<std::filesystem::path>>{files}));
}

// What a lock file's record gives: only a whole absolute path, as long as a path may be.
TEST(SingleInstance, ARecordIsAWholeAbsolutePath) {
    test::TempDir dir;
    const auto lock = dir / "lock";
    using namespace std::string_literals;
    const std::pair<std::string, std::optional<std::filesystem::path>> cases[] = {
        {"", std::nullopt},
        {"/run/user/7/flickmoth-7/instance-1.sock\0"s, "/run/user/7/flickmoth-7/instance-1.sock"},
        {"/run/user/7/flickmoth-7/instance-1.so", std::nullopt},  // cut short
        {"relative.sock\0"s, std::nullopt},
        {"\0"s, std::nullopt},
        {"/" + std::string(200, 'a') + '\0', "/" + std::string(200, 'a')},  // longer than a socket's address
        {"/" + std::string(PATH_MAX - 2, 'a') + '\0', "/" + std::string(PATH_MAX - 2, 'a')},
        {"/" + std::string(PATH_MAX - 1, 'a') + '\0', std::nullopt},  // longer than any path
    };
    for (const auto& [record, path] : cases) {
        SCOPED_TRACE(record);
        std::ofstream(lock, std::ios::binary | std::ios::trunc) << record;
        EXPECT_EQ(SingleInstance::recordedSocket(lock), path);
    }
    EXPECT_EQ(SingleInstance::recordedSocket(dir / "missing"), std::nullopt);
}

TEST(SingleInstance, ArgumentsBecomeFilesAndOtherUrisAreRefused) {
    struct Case {
        std::string argument;
        std::optional<std::string> file;
    };
    const std::string cwd = std::filesystem::current_path().string();
    for (const Case& c : {Case{"/tmp/a.fmproj", "/tmp/a.fmproj"}, Case{"rel/b.fmproj", cwd + "/rel/b.fmproj"},
                          Case{"file:///tmp/with%20space.fmproj", "/tmp/with space.fmproj"},
                          Case{"file://localhost/tmp/%C3%BC", "/tmp/\xC3\xBC"},
                          Case{"file://elsewhere/tmp/x", std::nullopt}, Case{"https://example.org/x", std::nullopt},
                          Case{"file:///tmp/%2", std::nullopt}, Case{"file:///tmp/%00x", std::nullopt},
                          Case{"file://", std::nullopt}}) {
        SCOPED_TRACE(c.argument);
        const Result<std::filesystem::path> file = fileFromArgument(c.argument);
        ASSERT_EQ(bool(file), c.file.has_value());
        if (file) {
            EXPECT_EQ(file->string(), *c.file);
        }
    }
}

}  // namespace
}  // namespace pemlark::apptest
