// The app: launch to the start screen's first frame (the demo, and 200 projects) beside a bare
// SDL program's first frame; the resident memory and the wake-ups of the app at rest beside the
// bare window's; the start screen's rebuild and sort of 200 projects beside a plain sort of
// their names; one scroll step of the start screen's grid of 200 projects on a 1920 × 1080
// window, composed and shown, beside a full redraw plus a memcpy of the dirty area. The programs run under a virtual X server; without Xvfb those cases are skipped.
#include "bench/DamagedChange.hpp"
#include "bench/UserFolders.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/ProjectConfig.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/root/Engine.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/ui/library/AssetLibrary.hpp"
#include "engine/ui/library/LibraryViewController.hpp"
#include "engine/toolkit/views/SynchronizedScrollView.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/LibraryClient.hpp"
#include "tests/testkit/LibraryTestSupport.hpp"
#include "tests/testkit/ui/VirtualDisplay.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pemlark {
namespace {

// Measures the app from outside, as a child process, and from inside, on an engine in this
// process. The launch case fills a home folder in a forked child, starts both programs on one
// virtual display, learns of each first frame through a file, and reads memory and context
// switches from /proc before stopping them. The two library cases list 200 in-memory projects and
// time a rebuild or a scroll step. The homes and main's user folders share the one root, made here
// on first use.
const std::filesystem::path& benchRoot() {
    static const std::filesystem::path root = bench::temporaryRoot("app-bench");
    return root;
}

// Both fields stay at -1 until known: pid until the fork, firstFrameMs until a frame time has been
// read.
struct Launched {
    pid_t pid = -1;
    double firstFrameMs = -1;
};

// Starts the program on the display with its own home, and waits (60 s at most) for its first
// frame's file.
Launched launch(const char* program, const std::string& display, const std::filesystem::path& home) {
    const std::filesystem::path frameFile = home / "first-frame.txt";
    // The app and the bare program are launched with the same home, so a file left by the first
    // would be read at once as the second's time.
    std::filesystem::remove(frameFile);
    Launched l;
    l.pid = ::fork();
    if (l.pid == 0) {
        ::setenv("DISPLAY", display.c_str(), 1);
        ::setenv("PEMLARK_HOME", home.c_str(), 1);
        // The child inherits this process's environment, so these folder variables are cleared and
        // PEMLARK_HOME alone names the home.
        for (const char* v : {"PEMLARK_DOCUMENTS_DIR", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) ::unsetenv(v);
        ::setenv("FLICKMOTH_FIRST_FRAME_FILE", frameFile.c_str(), 1);
        // Keeps the program's output out of the benchmark's report. The child must never return
        // into the benchmark: either execl replaces it or _exit ends it without flushing stdio
        // buffers copied from the parent.
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(program, program, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(frameFile);
        // Extraction fails while the file is missing or still empty, which leaves -1 in place; the
        // next turn opens it afresh. The program measured the time itself, so the 2 ms poll
        // doesn't round it.
        if (in >> l.firstFrameMs) return l;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // After a timeout the pid is still returned, so the caller can stop the program.
    return l;
}

// The guard matters because kill treats 0 and -1 as groups of processes, not one. SDL turns
// SIGTERM into SDL_QUIT, which ends the bare program's event loop; waitpid then reaps the child.
void stop(const Launched& l) {
    if (l.pid <= 0) return;
    ::kill(l.pid, SIGTERM);
    ::waitpid(l.pid, nullptr, 0);
}

// Resident memory (KiB) and the context switches of all the process's threads.
struct ProcessRest {
    // In MiB, not KiB: /proc gives kB and rest divides by 1024, so 51200 becomes 50.
    double rssMiB = 0;
    long switches = 0;
};
// The process must not have been reaped yet, or the directory iterator throws. Switches are summed
// over the task folder because the process's own status file counts its main thread alone.
ProcessRest rest(pid_t pid) {
    ProcessRest r;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) r.rssMiB = std::stod(line.substr(6)) / 1024;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream in(task.path() / "status");
        // Matching only at the line's start keeps the voluntary prefix from also matching inside
        // the nonvoluntary line.
        for (std::string line; std::getline(in, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                r.switches += std::stol(line.substr(line.find(':') + 1));
    }
    return r;
}

// Whatever the engine holds in memory, and the changed environment, end with the child, so the
// launched app has only the files to start from.
void populate(const std::filesystem::path& home, int projects) {
    // A library of that many projects (the demo among them), made by a fresh engine in the home.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("PEMLARK_HOME", home.c_str(), 1);
        for (const char* v : {"PEMLARK_DOCUMENTS_DIR", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) ::unsetenv(v);
        ProjectLibrary::copyDefaultProjectsToDisk();
        const auto engine = Engine::make();
        // Counting starts at 1 because the demo is the first project: 1 adds none, 200 adds
        // "Project 1" to "Project 199".
        for (int i = 1; i < projects; ++i)
            engine->projectManager()->library().createProject(
                ProjectConfig{"Project " + std::to_string(i), {64, 48}, 12, SmartSetupWorkflow::traditional,
                              TexturePixelFormat::bgra8},
                std::nullopt, true, engine->projectLibraryServices());
        ::_exit(0);
    }
    ::waitpid(pid, nullptr, 0);
}

void launchToFirstFrame(benchmark::State& state) {
    ui::test::VirtualDisplay display;
    if (display.name().empty()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    const int projects = int(state.range(0));
    const std::filesystem::path home = benchRoot() / ("home-" + std::to_string(projects));
    std::filesystem::create_directories(home);
    populate(home, projects);
    double app = 0, bare = 0;
    ProcessRest appRest, bareRest;
    for (auto _ : state) {
        // launch returns after the app's first frame, so the two start-ups don't overlap, but both
        // programs are at rest together.
        const Launched a = launch(FLICKMOTH_EXECUTABLE, display.name(), home);
        const Launched b = launch(BARE_SDL_EXECUTABLE, display.name(), home);
        // At rest: one second to settle, then ten seconds counted.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const ProcessRest a0 = rest(a.pid), b0 = rest(b.pid);
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const ProcessRest a1 = rest(a.pid), b1 = rest(b.pid);
        stop(a);
        stop(b);
        app = a.firstFrameMs;
        bare = b.firstFrameMs;
        // The switches are running totals, so the difference is what counts: 1150 then 1200 gives
        // 50. Memory is the later reading.
        appRest = {a1.rssMiB, a1.switches - a0.switches};
        bareRest = {b1.rssMiB, b1.switches - b0.switches};
        // Manual time, in seconds, leaves out the eleven seconds of sleep.
        state.SetIterationTime(app / 1000);
    }
    state.counters["first_frame_ms"] = app;
    state.counters["bare_sdl_first_frame_ms"] = bare;
    state.counters["first_frame_vs_bare_sdl"] = bare > 0 ? app / bare : 0;
    state.counters["rest_rss_MiB"] = appRest.rssMiB;
    state.counters["rest_rss_vs_bare_sdl"] = bareRest.rssMiB > 0 ? appRest.rssMiB / bareRest.rssMiB : 0;
    state.counters["wakeups_10s"] = double(appRest.switches);
    state.counters["bare_sdl_wakeups_10s"] = double(bareRest.switches);
}
BENCHMARK(launchToFirstFrame)->Arg(1)->Arg(200)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void libraryRebuild200(benchmark::State& state) {
    const auto engine = Engine::make();
    // 37 and 200 share no factor, so each number from 0 to 199 appears once, out of order: 0, 37,
    // 74, 111, 148, 185, 22.
    for (int i = 0; i < 200; ++i)
        librarytest::listInMemoryProject(engine->projectManager()->library(), "Take " + std::to_string((i * 37) % 200),
                                         Date(double(i)));
    engine->preferences()->setLibrarySortOption(Preferences::LibrarySortOption::nameAscending);
    LibraryInputs in;
    in.engine = engine;
    std::vector<std::string> names;
    for (const auto& p : engine->projectManager()->library().projects.value().sortedProjects) names.push_back(p->name());
    double work = 0, peer = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        const AssetLibrary library = rebuildLibrary({}, in);
        benchmark::DoNotOptimize(library.assets.data());
        auto t1 = std::chrono::steady_clock::now();
        // Copied afresh each time, since sorting names itself would hand later iterations sorted
        // input.
        std::vector<std::string> sorted = names;
        std::stable_sort(sorted.begin(), sorted.end());
        benchmark::DoNotOptimize(sorted.data());
        auto t2 = std::chrono::steady_clock::now();
        work = std::chrono::duration<double>(t1 - t0).count();
        peer = std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(work);
    }
    state.counters["rebuild_vs_plain_name_sort"] = peer > 0 ? work / peer : 0;
}
BENCHMARK(libraryRebuild200)->Iterations(20)->UseManualTime()->Unit(benchmark::kMicrosecond);

void libraryScrollStep200(benchmark::State& state) {
    dispatch::drainMainQueue();
    const auto engine = Engine::make();
    for (int i = 0; i < 200; ++i)
        librarytest::listInMemoryProject(engine->projectManager()->library(), "Take " + std::to_string(i), Date(double(i)));
    constexpr int64_t width = 1920, height = 1080;
    auto window = std::make_shared<ui::Window>(graphics::Size{double(width), double(height)}, 1);
    std::vector<std::byte> surface(size_t(width * height * 4)), shown = surface;
    window->setFrameBuffer(surface.data(), width, height, width * 4);
    const auto client = std::make_shared<test::LibraryClient>();
    auto library = std::make_shared<LibraryViewController>();
    library->inject(nullptr, engine, std::nullopt, std::nullopt, std::nullopt, false,
                    graphics::Rect{{0, 0}, {double(width), double(height)}}, client);
    window->setRootViewController(library);
    // Work queued by one update can take effect in the next, so the content size below is read
    // after layout.
    for (int i = 0; i < 3; ++i) {
        window->update();
        dispatch::drainMainQueue();
    }
    const auto scroll = library->collectionView()->scrollView();
    // With 5000 points of content this is 3920: offset 3880 steps to 3920, then to 0. If
    // everything fits, the offset stays 0.
    const double maxOffset = scroll->contentSize().height - scroll->bounds().size.height;
    double offset = 0;
    bench::compareChangeWithFullRedraw(
        state, *window,
        [&] {
            // A wheel step of 40 points, back to the top at the end.
            offset = offset + 40 > maxOffset ? 0 : offset + 40;
            scroll->setContentOffset({0, offset});
        },
        [&](const auto& damage) { bench::showDamage(damage, surface, shown, width); });
    // The window is declared before the buffers and the client and so outlives them; its
    // controller is taken out while they still exist.
    window->setRootViewController(nullptr);
}
BENCHMARK(libraryScrollStep200)->Iterations(60)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace pemlark

int main(int argc, char** argv) {
    return pemlark::bench::runBenchmarksInUserFolders(argc, argv, pemlark::benchRoot() / "folders");
}
