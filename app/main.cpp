// The flickmoth executable: flickmoth [--reset-cache] [--playground NAME] [FILE|URI...]
#include "app/AppDelegate.hpp"
#include "app/AutomationHooks.hpp"
#include "app/EarlierTemporaryFiles.hpp"
#include "app/SceneDelegate.hpp"
#include "app/SingleInstance.hpp"
#include "app/WindowFrame.hpp"
#include "engine/ui/debug/Playgrounds.hpp"
#include "engine/core/ExternalSettings.hpp"
#include "engine/core/FileIO.hpp"
#include "engine/foundation/ThreadPool.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/foundation/ProcessTemporaryFolder.hpp"
#include "platform/foundation/ThreadStart.hpp"
#include "platform/foundation/UserDirectories.hpp"
#include "platform/ui/window/Application.hpp"
#include "platform/ui/window/InteractiveWindow.hpp"
#include "platform/ui/window/Scene.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <pthread.h>

namespace {

using namespace pemlark;

// How long the end of the program waits for the work under way and the background workers.
constexpr std::chrono::seconds WORK_END_LIMIT{10};

constexpr std::string_view USAGE =
    "usage: flickmoth [--reset-cache] [--playground vector|composite|effects|gestures|elements|scratchpad|concurrency]"
    " [FILE|URI...]\n";

// The signals that end the program; blocked in every thread, taken by one that waits for them.
sigset_t quitSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

// The name of the instance's socket for this library, by the documents folder, so that two
// libraries run side by side.
std::string socketName(const std::filesystem::path& documents) {
    const size_t hash = std::hash<std::string>{}(documents.lexically_normal().string());
    char name[40];
    std::snprintf(name, sizeof name, "instance-%016zx.sock", hash);
    return name;
}

// Where an earlier version, which recorded no socket in the lock file, listened: in the private
// temporary folder every run shares.
Result<std::filesystem::path> earlierHandOverSocket(const std::filesystem::path& documents) {
    if (const Status& made = ProcessTemporaryFolder::status(); !made) return made.error();
    return FileIO::temporaryRootDir() / socketName(documents);
}

// Where this run listens for the files of later launches (a later launch finds it by the lock
// file's record): in the program's folder of the desktop's runtime folder, its place for sockets,
// else where an earlier version listened. The error when there is neither.
Result<std::filesystem::path> handOverSocket(const std::filesystem::path& documents) {
    if (const std::optional<UserTemporaryPlace> runtime = userRuntimePlace(ProcessTemporaryFolder::PROGRAM_NAME))
        if (const Result<std::filesystem::path> folder = userTemporaryDirectory(*runtime, true))
            return *folder / socketName(documents);
    return earlierHandOverSocket(documents);
}

// What the window says when the files of later launches cannot reach this run.
HandOverOff handOverOffFor(const std::optional<std::filesystem::path>& socket) {
    if (socket) return {false, socket->string()};
    std::string places;
    for (const UserTemporaryPlace& place : userTemporaryPlaces(ProcessTemporaryFolder::PROGRAM_NAME))
        places += (places.empty() ? "" : ", ") + place.folder.string();
    return {true, places};
}

}  // namespace

int main(int argc, char** argv) {
    const double startedAt = monotonicMilliseconds();
    // Before any thread starts, so that every thread inherits the mask.
    const sigset_t signals = quitSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A crash says so on standard error with its stack, where the help mail's steps keep it.
    reportCrashSignals();

    bool resetCache = false;
    std::string playground;
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--reset-cache") {
            resetCache = true;
        } else if (argument == "--playground") {
            const std::string_view name = i + 1 < argc ? std::string_view(argv[i + 1]) : std::string_view();
            if (std::find(PLAYGROUND_NAMES.begin(), PLAYGROUND_NAMES.end(), name) == PLAYGROUND_NAMES.end()) {
                std::fprintf(stderr, "flickmoth: --playground takes one of the playgrounds' names\n%s", USAGE.data());
                return 2;
            }
            playground = name;
            ++i;
        } else if (argument == "--help" || argument == "-h") {
            std::fputs(USAGE.data(), stdout);
            return 0;
        } else if (argument.size() > 1 && argument.front() == '-' && argument != "--") {
            std::fprintf(stderr, "flickmoth: unknown option %s\n%s", argv[i], USAGE.data());
            return 2;
        } else if (argument != "--") {
            Result<std::filesystem::path> file = fileFromArgument(argument);
            if (!file) {
                std::fprintf(stderr, "flickmoth: %s\n", file.error().message.c_str());
                continue;
            }
            files.push_back(std::move(*file));
        }
    }

    // Nothing is touched without a display.
    if (const char* display = std::getenv("DISPLAY"); !display || !*display) {
        std::fputs("flickmoth: no display (DISPLAY is not set); run it in a desktop session or under xvfb-run\n",
                   stderr);
        return 1;
    }

    const std::filesystem::path& documents = FileIO::documentsDir();
    std::error_code ec;
    std::filesystem::create_directories(documents, ec);
    const std::filesystem::path lockFile = documents / ".flickmoth.lock";
    Result<std::unique_ptr<SingleInstance>> instance = SingleInstance::claim(lockFile);
    if (!instance) {
        std::fprintf(stderr, "flickmoth: %s\n", instance.error().message.c_str());
        return 1;
    }
    if (!*instance) {
        // Another Flickmoth runs on this library: it opens the files.
        // It may have taken the lock a moment ago and not yet listen: the hand-over waits for it.
        if (const Status sent = SingleInstance::handOverToHolder(
                lockFile, [&] { return earlierHandOverSocket(documents); }, files); !sent) {
            std::fprintf(stderr, "flickmoth: %s\n", sent.error().message.c_str());
            return 1;
        }
        return 0;
    }

    // This run's socket, which a later launch may be looking for already, and its temporary
    // folders, made now that it is the library's one instance; then the folders of runs that have
    // ended go, and what earlier versions left in the shared folder once none of them runs.
    // Without a folder for the socket the program runs alone and says so.
    const Result<std::filesystem::path> socket = handOverSocket(documents);
    std::optional<HandOverOff> handOverOff;
    const Status listening = socket ? (*instance)->openHandOver(*socket) : Status(socket.error());
    (void)FileIO::tempDir();
    // Its work folder on the library's disk, named before any layer asks for it.
    (void)FileIO::workDir();
    if (!listening) {
        std::fprintf(stderr, "flickmoth: files opened by later launches cannot reach this one: %s\n",
                     listening.error().message.c_str());
        handOverOff = handOverOffFor(socket ? std::optional(*socket) : std::nullopt);
    } else {
        (void)removeEarlierSharedTemporaryFiles(FileIO::temporaryRootDir(), *socket);
    }
    if (resetCache) ExternalSettings::Recovery::setResetCache(true);
    const auto app = std::make_shared<AppDelegate>();
    ui::Application::setDelegate(app);
    app->launch();

    ui::InteractiveWindow::Options options;
    auto sceneDelegate = std::make_shared<SceneDelegate>();
    sceneDelegate->playground = playground;
    sceneDelegate->handOverOff = handOverOff;
    options.sceneDelegate = sceneDelegate;
    options.openFiles = files;
    options.placeOnDisplay = true;
    options.frame = loadWindowFrame(windowFrameURL());
    Result<std::unique_ptr<ui::InteractiveWindow>> opened = ui::InteractiveWindow::open(options);
    if (!opened) {
        std::fprintf(stderr, "flickmoth: %s\n", opened.error().message.c_str());
        return 1;
    }
    // Work of the main queue holds the window weakly: that queue runs on after the window's end,
    // while the program waits for its workers.
    std::shared_ptr<ui::InteractiveWindow> window = std::move(*opened);
    const std::weak_ptr<ui::InteractiveWindow> weakWindow = window;

    // A later launch's files, and the signals, become work of the main queue.
    (*instance)->listen([weakWindow](std::vector<std::filesystem::path> handed) {
        dispatch::Queue::main().async([weakWindow, handed = std::move(handed)] {
            std::vector<ui::OpenURLContext> contexts;
            for (const std::filesystem::path& file : handed) contexts.push_back({file});
            if (const auto shown = weakWindow.lock(); shown && !shown->isClosed())
                shown->scene()->openURLContexts(contexts);
        });
    });
    startThread([signals, weakWindow, weakScene = std::weak_ptr<SceneDelegate>(sceneDelegate)] {
        for (;;) {
            int received = 0;
            if (sigwait(&signals, &received) != 0) continue;
            // The work under way in the open project or the library stops first; closing then
            // saves everything and ends the run loop. A second signal meanwhile waits.
            dispatch::Queue::main().async([weakWindow, weakScene] {
                const auto close = [weakWindow] {
                    if (const auto shown = weakWindow.lock()) shown->close();
                };
                const auto scene = weakScene.lock();
                if (!scene) return close();
                scene->endStoppingWork(close);
            });
        }
    }).detach();

    startAutomationHooks(window, startedAt);
    window->runOnMainLoop();
    dispatch::runMainLoop();
    // The work the window's end stopped or left running (an export's render or a restore when the
    // window was destroyed under the program) ends through the main queue: its tasks hold the
    // engine, whose workers must leave before the statics go, or change the library.
    const auto endBy = std::chrono::steady_clock::now() + WORK_END_LIMIT;
    {
        auto ended = std::make_shared<bool>(false);
        sceneDelegate->whenWorkEnded([ended] {
            *ended = true;
            dispatch::stopMainLoop();
        });
        dispatch::Queue::main().asyncAfter(WORK_END_LIMIT, [ended] {
            if (!std::exchange(*ended, true)) dispatch::stopMainLoop();
        });
        dispatch::runMainLoop();
    }
    if (const std::optional<graphics::Rect> frame = window->frame())
        if (const Status saved = saveWindowFrame(*frame, windowFrameURL()); !saved)
            std::fprintf(stderr, "flickmoth: the window's place was not kept: %s\n", saved.error().message.c_str());
    // Everything was saved as the scene disconnected; the engine goes before the statics, with the
    // scene's delegate, whose window's screens hold it too.
    window.reset();
    instance->reset();
    ui::Application::setDelegate(nullptr);
    options.sceneDelegate.reset();
    sceneDelegate.reset();
    app->engine.reset();
    // The streaming workers of the engine's resources finish their tasks before the statics go:
    // a task may drop the last owner of something that reaches them. The main queue's work that
    // came after its loop stopped runs meanwhile, and lets go of what it holds.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(endBy - std::chrono::steady_clock::now());
    if (!ThreadPool::waitForWorkersToLeaveRunningMainQueue(std::max(left, std::chrono::milliseconds(0)))) {
        // Everything was saved and synced as the scene disconnected, and the window's place above:
        // the program ends without the static destructors, which would run beside the workers.
        std::fputs("flickmoth: background work was still running as the program ended\n", stderr);
        std::fflush(nullptr);
        std::quick_exit(0);
    }
    return 0;
}
