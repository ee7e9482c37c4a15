#pragma once
// What the sessions of the flickmoth executable share: the program run as a process, a library of
// the test's own on a virtual display with the program's window driven through a WindowSession,
// and the steps several screens take (a project opened from the start screen, the timeline's rows
// shown, a long-press drag, Ctrl and the wheel, a field typed into, the save chooser).
#include "app/SingleInstance.hpp"
#include "engine/core/FileIO.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/ProjectConfig.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/values/Path.hpp"
#include "engine/render/BlendMode.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/layers/text/TextLayer.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/root/Engine.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/ProjectSaves.hpp"
#include "platform/gpu/Texture.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/storage/Zip.hpp"
#include "engine/io/export/ExportFiles.hpp"
#include "platform/image/Image.hpp"
#include "platform/system/Environment.hpp"
#include "tests/testkit/BlobResource.hpp"
#include "tests/testkit/ImageTestFiles.hpp"
#include "tests/testkit/LibraryTestSupport.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/ui/UiMap.hpp"
#include "tests/testkit/ui/WindowSession.hpp"
#include "tests/testkit/ui/VirtualDisplay.hpp"
#include "tests/testkit/Prerequisite.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <mutex>
#include <csignal>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pemlark::apptest {

// The guard of every wait on the program: only a hung program takes this long.
inline constexpr auto PROCESS_LIMIT = std::chrono::seconds(60);

class AppProcess {
public:
    // Starts the program with the arguments and the extra environment (a null value unsets it).
    AppProcess(const std::vector<std::string>& arguments, const std::map<std::string, const char*>& environment) {
        // Made before the fork: the child only execs (it may take no lock another thread held).
        std::vector<std::string> entries;
        const system::EnvironmentBlock inherited = system::environmentBlock();
        for (char* const* entry = inherited.entries(); *entry; ++entry) {
            const std::string_view text(*entry);
            if (!environment.contains(std::string(text.substr(0, text.find('='))))) entries.emplace_back(text);
        }
        for (const auto& [name, value] : environment)
            if (value) entries.push_back(name + "=" + value);
        std::vector<char*> envp;
        for (std::string& entry : entries) envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::vector<char*> argv{const_cast<char*>(FLICKMOTH_EXECUTABLE)};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        int out[2], err[2];
        if (::pipe(out) != 0 || ::pipe(err) != 0) return;
        mPid = ::fork();
        if (mPid == 0) {
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            ::close(out[0]);
            ::close(err[0]);
            ::execve(FLICKMOTH_EXECUTABLE, argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        mOut = out[0];
        mErr = err[0];
    }
    ~AppProcess() {
        if (mPid > 0 && ::testing::Test::HasFailure()) reportOnFailure();
        if (mPid > 0 && !mExited) {
            ::kill(mPid, SIGKILL);
            ::waitpid(mPid, nullptr, 0);
        }
        if (mOut >= 0) ::close(mOut);
        if (mErr >= 0) ::close(mErr);
    }
    // Reads standard output until the text appears (true) or the output ends.
    bool waitForOutput(std::string_view text) {
        const auto deadline = std::chrono::steady_clock::now() + PROCESS_LIMIT;
        while (mStdout.find(text) == std::string::npos) {
            pollfd p{mOut, POLLIN, 0};
            if (::poll(&p, 1, 1000) < 0 && errno != EINTR) return false;
            if (p.revents) {
                char buffer[4096];
                const ssize_t n = ::read(mOut, buffer, sizeof buffer);
                if (n <= 0) return false;
                mStdout.append(buffer, size_t(n));
            }
            if (std::chrono::steady_clock::now() > deadline) return false;
        }
        return true;
    }
    // The exit status; -1 when it did not exit normally, or was killed after the limit (a bound
    // that makes a hang fail). The pipes are drained while waiting, so a talkative program never
    // blocks on a full pipe.
    int wait(std::chrono::seconds limit = PROCESS_LIMIT) {
        if (mExited) return WIFEXITED(mStatus) ? WEXITSTATUS(mStatus) : -1;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (::waitpid(mPid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                // What the program was doing goes with the failure.
                mStderr += "\nstill running after " + std::to_string(limit.count()) + " s:\n" + stacks();
                ::kill(mPid, SIGKILL);
                ::waitpid(mPid, &status, 0);
                break;
            }
            pollfd p[2]{{mOut, POLLIN, 0}, {mErr, POLLIN, 0}};
            if (::poll(p, 2, 100) > 0) {
                if (p[0].revents) drain(mOut, mStdout, false);
                if (p[1].revents) drain(mErr, mStderr, false);
            }
        }
        mExited = true;
        mStatus = status;
        drain(mOut, mStdout, true);
        drain(mErr, mStderr, true);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Whether the program still runs, without waiting: what its pipes hold is read meanwhile (a
    // long session's output would fill them and block it), and an exit is kept for wait().
    bool running() {
        if (mExited) return false;
        pollfd p[2]{{mOut, POLLIN, 0}, {mErr, POLLIN, 0}};
        while (::poll(p, 2, 0) > 0 && (p[0].revents || p[1].revents)) {
            if (p[0].revents) drain(mOut, mStdout, false);
            if (p[1].revents) drain(mErr, mStderr, false);
            if ((p[0].revents | p[1].revents) & (POLLHUP | POLLERR)) break;
        }
        int status = 0;
        if (::waitpid(mPid, &status, WNOHANG) != mPid) return true;
        mExited = true;
        mStatus = status;
        drain(mOut, mStdout, true);
        drain(mErr, mStderr, true);
        return false;
    }
    [[nodiscard]] pid_t pid() const { return mPid; }
    void signal(int number) const { ::kill(mPid, number); }
    // The signal that ended the program once wait() saw it end; 0 when it exited.
    [[nodiscard]] int endingSignal() const { return mExited && WIFSIGNALED(mStatus) ? WTERMSIG(mStatus) : 0; }
    // The program's own temporary folder (its FileIO::tempDir, beside this process's in the folder
    // they share, unless it was given another), found by its process id; none while it has made none.
    [[nodiscard]] std::optional<std::filesystem::path> temporaryFolder(
        const std::filesystem::path& shared = FileIO::temporaryRootDir()) const {
        return runFolderIn(shared);
    }
    // Its work folder (its FileIO::workDir, beside this process's in the library's ".work"); none
    // while it has made none.
    [[nodiscard]] std::optional<std::filesystem::path> workFolder() const {
        return runFolderIn(FileIO::workDir().parent_path());
    }
    // Its exports folder; a failure when it has no work folder.
    [[nodiscard]] std::filesystem::path exportsFolder() const {
        const std::optional<std::filesystem::path> folder = workFolder();
        if (!folder) ADD_FAILURE() << "no work folder of process " << mPid << " in " << FileIO::workDir().parent_path();
        return folder.value_or(FileIO::workDir().parent_path() / "missing") / "Exports";
    }
    [[nodiscard]] const std::string& standardOutput() const { return mStdout; }
    [[nodiscard]] const std::string& standardError() const { return mStderr; }

private:
    // The folder of this process's own among the runs' folders in parent.
    [[nodiscard]] std::optional<std::filesystem::path> runFolderIn(const std::filesystem::path& parent) const {
        const std::string prefix = "run-" + std::to_string(mPid) + "-";
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(parent, error))
            if (entry.path().filename().string().starts_with(prefix)) return entry.path();
        return std::nullopt;
    }
    // The running program's threads' stacks, where gdb is at hand.
    [[nodiscard]] std::string stacks() const {
        std::string out;
        test::runShell("timeout 60 gdb -p " + std::to_string(mPid) + " -batch -ex \"thread apply all bt\" 2>&1", &out);
        return out;
    }
    // What the program was doing when its test failed goes to the log: whether it still ran (its
    // stacks) or how it ended, and the end of its standard error without the chooser's dconf
    // warnings.
    void reportOnFailure() {
        const bool live = running();
        const std::string threads = live ? stacks() : std::string();
        std::string said;
        std::istringstream lines(mStderr);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty() && line.find("dconf-WARNING") == std::string::npos) said += line + "\n";
        if (said.size() > 8000) said.erase(0, said.size() - 8000);
        std::cerr << "the program " << (live ? "still ran" : "had ended, status " + std::to_string(mStatus))
                  << " when its test failed; its standard error ends:\n" << said << threads << "\n";
    }
    // Appends what the pipe holds: one read, or all of it up to the end.
    static void drain(int fd, std::string& into, bool toTheEnd) {
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
            into.append(buffer, size_t(n));
            if (!toTheEnd) return;
        }
    }

    pid_t mPid = -1;
    int mOut = -1, mErr = -1;
    bool mExited = false;
    int mStatus = 0;
    std::string mStdout, mStderr;
};

using ui::test::readUiMap;
using ui::test::WindowSession;

// A timeline layer of that name appended to the clip's animation layers, marked added for the
// clip's save.
inline std::shared_ptr<StandardAnimationLayer> addTimelineLayer(AnimationClip& clip, GUID id, std::string name) {
    auto layer = std::make_shared<StandardAnimationLayer>(std::move(id));
    layer->name = std::move(name);
    clip.layers.add(layer);
    clip.data.animationLayerOrder.push_back(layer->id());
    clip.markLayerAsAdded(layer->id());
    return layer;
}

// The drawing, and the layers it holds (already placed in it), put into the clip and appended to
// the timeline layer's drawings, each marked added for the clip's save.
inline void addDrawingTo(AnimationClip& clip, StandardAnimationLayer& timelineLayer,
                         const std::shared_ptr<AnimationDrawing>& drawing,
                         std::initializer_list<std::shared_ptr<BaseLayer>> layers) {
    for (const auto& layer : layers) {
        clip.layers.add(layer);
        clip.markLayerAsAdded(layer->id());
    }
    clip.drawings.add(drawing);
    timelineLayer.drawings.push_back(drawing->id());
    clip.markDrawingAsAdded(drawing->id());
}

// Every SQLite database below the folder passes sqlite3's integrity check.
inline void expectDatabasesReadClean(const std::filesystem::path& folder) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        char magic[16] = {};
        in.read(magic, 16);
        if (std::string(magic, 15) != "SQLite format 3") continue;
        std::string check;
        EXPECT_EQ(test::runShell("sqlite3 " + test::shellQuoted(entry.path().string()) + " 'PRAGMA integrity_check'", &check), 0);
        EXPECT_EQ(check, "ok\n") << entry.path();
    }
}

// Shows the timeline's rows: a tall editor opens with them, a short one after its expand button.
inline bool openTimelineRows(const WindowSession& session) {
    std::optional<bool> shown;
    session.waitUntil([&] {
        for (const auto& [id, frame] : session.views()) {
            if (id.rfind("timeline.collapse", 0) == 0) shown = true;
            else if (id.rfind("timeline.expand", 0) == 0)
                shown = session.clickCentre(frame) && session.waitForView("timeline.collapse").has_value();
            if (shown) return true;
        }
        return false;
    });
    return shown.value_or(false);
}

// Opens the actions of the selected timeline layer by a click on its row in the layer column. On a
// loaded machine a click can land while the timeline still lays out: it clicks again while no
// actions opened.
inline bool openSelectedTimelineLayerActions(const WindowSession& session, const GUID& layer) {
    const auto column = session.waitForView("timeline.layerColumn");
    if (!column) return false;
    const auto rowInColumn = [&]() -> std::optional<WindowSession::Frame> {
        const auto views = session.views();
        const auto row = views.find("layers.row." + layer.text());
        if (row == views.end() || row->second[0] < (*column)[0] || row->second[0] >= (*column)[0] + (*column)[2])
            return std::nullopt;
        return row->second;
    };
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::optional<WindowSession::Frame> row;
        if (!session.waitUntil([&] { return (row = rowInColumn()).has_value(); }) || !session.waitForSettledMap() ||
            !session.clickCentre(*row))
            return false;
        if (session.waitForView("timeline/layer/actions", std::chrono::seconds(5))) return true;
    }
    return false;
}

// Clicks a start-screen cell until the editor shows: on a loaded machine a click can land while
// the list still reloads. It clicks again only while the cell is listed and no editor is up.
inline bool openFromStartScreen(const WindowSession& session, const std::string& cell) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto tile = session.waitForView(cell);
        if (!tile || !session.clickCentre(*tile)) return false;
        if (session.waitForView("editor/canvas", std::chrono::seconds(20))) return true;
    }
    return false;
}

// Clicks a button until the view it opens shows: on a loaded machine a click can land while the
// screen still moves in (a push from the editor). It clicks again only while nothing opened.
inline bool clickUntilShown(const WindowSession& session, const std::string& button, const std::string& opened) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!session.waitForView(button) || !session.waitForSettledMap()) return false;
        const auto frame = session.waitForView(button, std::chrono::seconds(5));
        if (!frame || !session.clickCentre(*frame)) return false;
        if (session.waitForView(opened, std::chrono::seconds(20))) return true;
    }
    return false;
}

// The command chosen from the Edit menu of the bar: the row clicked, the menu gone. On a loaded
// machine a click can land before the menu is up: the menu is opened again while no row shows.
inline bool chooseFromEditMenu(const WindowSession& session, const std::string& action) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!session.clickView("ui/menubar/menu.edit")) return false;
        const auto row = session.waitForView("ui/menu/" + action, std::chrono::seconds(20));
        if (!row) continue;
        return session.waitForSettledMap() && session.clickCentre(*row) && session.waitForViewToGo("ui/menu/") &&
               session.waitForSettledMap();
    }
    return false;
}

// Opens the export screen from the File menu's Export. On a loaded machine a click can land
// before the menu is up: the menu is opened again while no export screen shows.
inline bool openExportScreen(const WindowSession& session) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto fileMenu = session.waitForView("ui/menubar/menu.file");
        if (!fileMenu || !session.clickCentre(*fileMenu)) return false;
        if (!session.waitForView("ui/menu/exportProjectFromMenu", std::chrono::seconds(20))) continue;
        if (!session.waitForSettledMap()) return false;
        const auto row = session.waitForView("ui/menu/exportProjectFromMenu", std::chrono::seconds(5));
        if (!row) continue;
        if (!session.clickCentre(*row)) return false;
        if (session.waitForView("export/export", std::chrono::seconds(30))) return true;
    }
    return false;
}

// Opens the export screen's picture tab and presses Export (a PNG, as the tab starts).
inline bool exportAPicture(const WindowSession& session) {
    return openExportScreen(session) && session.clickView("tabbedViewController.tab." + localized("export.tab.image")) &&
           session.waitForView("export/panel/export.tab.image") && session.waitForSettledMap() &&
           session.clickView("export/export");
}

// Waits for a row of a layer list inside the frame (the timeline's list has rows too) and gives
// its frame.
inline std::optional<WindowSession::Frame> waitForRowInside(const WindowSession& session, const WindowSession::Frame& area) {
    std::optional<WindowSession::Frame> row;
    session.waitUntil([&] {
        for (const auto& [id, f] : session.views())
            if (id.rfind("layers.row.", 0) == 0 && f[0] >= area[0] && f[1] >= area[1] && f[0] + f[2] <= area[0] + area[2] &&
                f[1] + f[3] <= area[1] + area[3] && f[2] > 0 && f[3] > 0) {
                row = f;
                return true;
            }
        return false;
    });
    return row;
}

// How many rows of layers show, in the layer list and the timeline's alike.
// The rows of a layer list shown whole inside the list view's frame.
inline std::vector<std::string> layerRowsInside(const WindowSession& session, const std::string& list) {
    const auto views = session.views();
    const auto at = views.find(list);
    std::vector<std::string> rows;
    if (at == views.end()) return rows;
    const auto& l = at->second;
    for (const auto& [id, f] : views)
        if (id.starts_with("layers.row.") && f[2] > 0 && f[3] > 0 && f[0] >= l[0] && f[1] >= l[1] && f[0] + f[2] <= l[0] + l[2] &&
            f[1] + f[3] <= l[1] + l[3])
            rows.push_back(id);
    return rows;
}

inline size_t layerRowsShown(const WindowSession& session) {
    size_t n = 0;
    for (const auto& [id, frame] : session.views()) n += id.rfind("layers.row.", 0) == 0;
    return n;
}

// Opens the timeline's menu of what a layer can be added as from its add button, the first of the
// layer column's bar, left of the contents' toolbar. On a loaded machine a click can land while
// the timeline still moves: it clicks again while no menu opened.
inline bool openTimelineAddMenu(const WindowSession& session) {
    const auto column = session.waitForView("timeline.layerColumn");
    const auto bar = session.waitForView("timeline.contentsToolbar");
    if (!column || !bar || !session.waitForSettledMap()) return false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!session.click({double((*column)[0] + 22), double((*bar)[1] + (*bar)[3] / 2)})) return false;
        if (session.waitForView("timeline/addActionsPopover", std::chrono::seconds(10))) return session.waitForSettledMap();
    }
    return false;
}

// Presses the first button on a point of the program's window, holds it, drags in steps and
// lets go: a long press that becomes a drag (no hold: a plain drag).
inline bool holdAndDragInWindow(const WindowSession& session, graphics::Point from, graphics::Point to, double holdSeconds) {
    return session.run(WindowSession::pressAt(from) + " sleep " + std::to_string(holdSeconds) +
                       WindowSession::stepMoves(from, to, 12, 0.03) + " sleep 0.2 mouseup 1");
}

// Turns the mouse wheel the given number of notches (button 4 up, 5 down) over a point of the
// window with Ctrl held.
inline bool controlWheelInWindow(const WindowSession& session, graphics::Point at, int button, int notches) {
    std::string clicks;
    for (int i = 0; i < notches; ++i) clicks += " click " + std::to_string(button) + " sleep 0.05";
    return session.run("xdotool windowfocus --sync \"$w\" && xdotool mousemove --window \"$w\" " + std::to_string(long(at.x)) +
                       " " + std::to_string(long(at.y)) + " keydown ctrl sleep 0.1" + clicks + " keyup ctrl");
}

inline std::string shellOutput(const std::string& command) {
    std::string out;
    EXPECT_EQ(test::runShell(command, &out), 0) << command;
    return out;
}

// Saves by Ctrl+S, quits by the keys and expects the program to exit with 0.
inline void saveAndQuitByKeys(const WindowSession& session, AppProcess& app) {
    ASSERT_TRUE(session.pressKeys("ctrl+s"));
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(session.quitByKeys());
    EXPECT_EQ(app.wait(), 0) << app.standardError();
}

// Leaves the editor for the projects (its thumbnail made) and ends the program by SIGTERM; it
// exits with 0.
inline void closeToTheProjectsAndTerminate(const WindowSession& session, AppProcess& app) {
    const auto projects = session.waitForView("editor/projects");
    ASSERT_TRUE(projects);
    ASSERT_TRUE(session.clickCentre(*projects));
    ASSERT_TRUE(session.waitForViewToGo("editor/canvas")) << "closed after the thumbnail";
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.standardError();
}

// A picture of one straight RGBA colour, written as a PNG file.
inline void writeOneColourPicture(const std::filesystem::path& file, int width, int height, std::array<uint8_t, 4> rgba) {
    const std::vector<std::byte> png = test::solidPNG(width, height, rgba);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
}

// A small white picture, 8 x 6, written as a PNG file.
inline void writeWhitePicture(const std::filesystem::path& file) { writeOneColourPicture(file, 8, 6, {255, 255, 255, 255}); }

// The clip's file in the project's package.
inline std::filesystem::path clipFileOf(const GUID& project, const GUID& clip) {
    return ProjectPaths::projectFolderPath(project) / "Animations" / (clip.text() + ".fmanim");
}

// Clicks a point of the program's window and types the text there, replacing what the field holds
// (a text that starts with "-" too: "--" ends xdotool's options).
inline bool typeAt(const WindowSession& session, graphics::Point at, const std::string& text) {
    return session.run("xdotool mousemove --window \"$w\" " + std::to_string(long(at.x)) + " " + std::to_string(long(at.y)) +
                       " click 1 sleep 0.3 key --window \"$w\" ctrl+a " + "type --window \"$w\" --delay 30 -- " +
                       test::shellQuoted(text) + " && xdotool key --window \"$w\" Return");
}

// The pictures of an image sequence's archive, unpacked into the folder, by name.
inline std::map<std::string, std::filesystem::path> unzippedPictures(const std::filesystem::path& archive,
                                                                     const std::filesystem::path& into) {
    std::filesystem::remove_all(into);
    std::filesystem::create_directories(into);
    std::map<std::string, std::filesystem::path> pictures;
    if (test::runShell("unzip -q " + test::shellQuoted(archive.string()) + " -d " + test::shellQuoted(into.string())) != 0)
        return pictures;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(into))
        if (entry.path().extension() == ".png")
            pictures[std::filesystem::relative(entry.path(), into).string()] = entry.path();
    return pictures;
}

// A PNG file's pixels; none when it does not decode.
inline std::optional<image::Image> readPicture(const std::filesystem::path& png) {
    std::ifstream in(png, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto decoded = image::decodePNG(std::as_bytes(std::span(bytes.data(), bytes.size())));
    if (!decoded.ok()) return std::nullopt;
    return std::move(*decoded);
}

// The extra environment of a run without a portal: the save chooser is zenity's.
inline const std::map<std::string, const char*> NO_PORTAL = {{"DBUS_SESSION_BUS_ADDRESS", nullptr}};

// The desktop's chooser a program started (zenity, as its child), with its arguments.
struct ChooserProcess {
    pid_t pid = 0;
    std::vector<std::string> arguments;
    [[nodiscard]] bool has(std::string_view argument) const {
        return std::find(arguments.begin(), arguments.end(), argument) != arguments.end();
    }
    // The name it was started with (--filename=), without its folder.
    [[nodiscard]] std::string suggestedName() const {
        for (const std::string& a : arguments)
            if (a.starts_with("--filename=")) return std::filesystem::path(a.substr(11)).filename().string();
        return {};
    }
};

// A process's parent, name and state (its letter: 'Z' once it has ended unreaped), from /proc;
// none once it has gone.
struct ProcessStatus {
    pid_t parent = 0;
    std::string name;
    char state = 0;
};
inline std::optional<ProcessStatus> processStatus(const std::filesystem::path& proc) {
    std::ifstream in(proc / "stat");
    std::string text;
    if (!std::getline(in, text)) return std::nullopt;
    // "pid (name) state ppid ...": the name may hold spaces and parentheses.
    const size_t open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
    std::istringstream rest(text.substr(close + 1));
    ProcessStatus status;
    long parent = 0;
    if (!(rest >> status.state >> parent)) return std::nullopt;
    status.parent = pid_t(parent);
    status.name = text.substr(open + 1, close - open - 1);
    return status;
}

// Whether the chooser still runs as the program's child; one that has ended runs no more while the
// program has yet to reap it.
inline bool chooserRuns(const ChooserProcess& chooser, pid_t program) {
    const auto status = processStatus("/proc/" + std::to_string(chooser.pid));
    return status && status->parent == program && status->name == "zenity" && status->state != 'Z';
}

// The program's chooser while one runs.
inline std::optional<ChooserProcess> chooserOf(pid_t program) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
        if (name.empty() || !std::all_of(name.begin(), name.end(), digit)) continue;
        ChooserProcess chooser{pid_t(std::stol(name)), {}};
        if (!chooserRuns(chooser, program)) continue;
        // Its name changes a moment before its arguments show: they are read until they do.
        for (int attempt = 0; attempt < 100 && chooser.arguments.empty(); ++attempt) {
            if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::ifstream in(entry.path() / "cmdline", std::ios::binary);
            for (std::string argument; std::getline(in, argument, '\0');) chooser.arguments.push_back(argument);
        }
        return chooser;
    }
    return std::nullopt;
}

// The dialog of the program's chooser on the display, found through the chooser's own process
// (the first window of zenity's class may be an earlier chooser's, or a popup of this one) and
// driven once it takes keys. zenity's toolkit ignores keys sent to a window: they reach it through
// the XTEST extension, with the focus on the dialog, which each step sets first. Each key is
// pressed and let go by one xdotool that names no window for it, so a release cannot fail on the
// dialog its press closed: a key left down would repeat into whatever takes the focus next (the
// program, or the next chooser).
class ChooserDialog {
public:
    // Waits for the program's chooser to show its dialog and take keys; the dialog is moved beside
    // the program's window. None when it does not by the limit.
    static std::optional<ChooserDialog> await(const std::string& display, pid_t program,
                                              std::chrono::seconds limit = PROCESS_LIMIT) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        do {
            if (const std::optional<ChooserProcess> chooser = chooserOf(program)) {
                ChooserDialog dialog(display, program, *chooser);
                if (dialog.findWindow() && dialog.moveTo(200, 100) && dialog.takesKeys(deadline)) return dialog;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (std::chrono::steady_clock::now() < deadline);
        return std::nullopt;
    }
    [[nodiscard]] const ChooserProcess& process() const { return mProcess; }
    // Whether the dialog still shows.
    [[nodiscard]] bool shows() const {
        std::string info;
        return test::runShell(x11("xwininfo -id " + mWindow), &info) == 0 && info.find("IsViewable") != std::string::npos;
    }
    [[nodiscard]] bool moveTo(long x, long y) const {
        return test::runShell(x11("xdotool windowmove " + mWindow + " " + std::to_string(x) + " " + std::to_string(y))) == 0;
    }
    // Runs the steps once, each an xdotool command line (a "type" ends its line) run with the
    // focus set on the dialog first; true when they all ran, or the dialog went before the last
    // (a step closed it). Return and Escape are let go on the display after, in case.
    bool send(const std::vector<std::string>& steps) const {
        std::string line;
        for (const std::string& step : steps)
            line += (line.empty() ? "" : " && ") + std::string("timeout 60 xdotool windowfocus --sync ") + mWindow + " " + step;
        const std::string released = "; sent=$?; xdotool keyup Return Escape; exit $sent";
        return test::runShell(x11("sh -c " + test::shellQuoted(line + released))) == 0 || !shows();
    }
    // Sends steps that close the dialog, and waits for it to go: a key that reached it closes it.
    // They are sent again, up to sends times, only while the dialog still shows after a wait no
    // loaded machine takes to close it. True once the chooser has ended.
    bool answer(const std::vector<std::string>& steps, int sends = 3) const {
        for (int sent = 0; sent < sends && shows(); ++sent) {
            send(steps);
            if (waitFor([&] { return !shows(); }, std::chrono::seconds(15))) break;
        }
        return waitFor([&] { return !chooserRuns(mProcess, mProgram); }, PROCESS_LIMIT);
    }
    // Cancels the chooser.
    bool cancel() const { return answer({"key Escape"}); }
    // Types the whole path into the name field over what it holds, and confirms it.
    bool typeIn(const std::filesystem::path& path) const {
        return answer({"key ctrl+a", "type --delay 20 " + test::shellQuoted(path.string()), "key Return"});
    }

private:
    ChooserDialog(std::string display, pid_t program, ChooserProcess process)
        : mDisplay(std::move(display)), mProgram(program), mProcess(std::move(process)) {}
    [[nodiscard]] std::string x11(const std::string& command) const { return "DISPLAY=" + mDisplay + " " + command; }
    // The chooser's window that shows and is no popup (the name field's completion list is one).
    bool findWindow() {
        std::istringstream ids(test::standardOutput(x11("xdotool search --onlyvisible --pid " + std::to_string(mProcess.pid))));
        for (std::string id; ids >> id;) {
            std::string info;
            if (test::runShell(x11("xwininfo -id " + id), &info) == 0 && info.find("IsViewable") != std::string::npos &&
                info.find("Override Redirect State: no") != std::string::npos) {
                mWindow = id;
                return true;
            }
        }
        return false;
    }
    // The time of the last key or click the dialog took, as its toolkit stamps it on the window (or
    // on the window it names for that).
    [[nodiscard]] std::string inputTime() const {
        return test::standardOutput(
            x11("sh -c " + test::shellQuoted("xprop -id " + mWindow + " -notype _NET_WM_USER_TIME; u=$(xprop -id " + mWindow +
                                             " -notype _NET_WM_USER_TIME_WINDOW | sed -n 's/.*# //p'); "
                                             "[ -z \"$u\" ] || xprop -id \"$u\" -notype _NET_WM_USER_TIME")));
    }
    // Presses Shift, which does nothing in the dialog, until the dialog's stamp shows it took the
    // key; false when the dialog goes or the deadline passes first.
    bool takesKeys(std::chrono::steady_clock::time_point deadline) const {
        while (std::chrono::steady_clock::now() < deadline && shows()) {
            const std::string before = inputTime();
            if (send({"key shift"}) && waitFor([&] { return inputTime() != before; }, std::chrono::seconds(2))) return shows();
        }
        return false;
    }
    // Looks until the condition holds, up to the limit.
    static bool waitFor(const std::function<bool()>& condition, std::chrono::steady_clock::duration limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    std::string mDisplay;
    pid_t mProgram = 0;
    ChooserProcess mProcess;
    std::string mWindow;
};

class AppProcessOnDisplay : public librarytest::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        if (display.name().empty()) PEMLARK_MISSING() << "skipped: no Xvfb or xdotool";
    }
    // The library as a new engine reads it after the program quit.
    void readLibraryAgain() {
        engine = Engine::make();
        library().loadProjects();
    }
    // The registry of the project as its last save left it, read by a new engine; none when the
    // project is not listed or reads as another kind.
    std::shared_ptr<ProjectResources> storedResourcesReadAgain(const GUID& project) {
        readLibraryAgain();
        const std::shared_ptr<Project> stored = library().getProject(project);
        return stored ? std::dynamic_pointer_cast<ProjectResources>(stored->resources()) : nullptr;
    }
    // The stored layers of the project's first scene, as a new engine reads them after the
    // program quit; empty when the scene does not load.
    std::vector<std::shared_ptr<BaseLayer>> storedLayers(const GUID& id) {
        readLibraryAgain();
        const std::shared_ptr<Project> project = library().getProject(id);
        if (!project) return {};
        library().openProject(project, services());
        std::vector<std::shared_ptr<BaseLayer>> layers;
        if (const auto clip = clips().get(project->scenes().front(), id, nullptr))
            for (const auto& [layerId, layer] : clip->layers) layers.push_back(layer);
        library().closeProject(*project, services());
        return layers;
    }
    // The texts of the project's text layers as the program saved them, sorted.
    std::vector<std::string> storedTexts(const GUID& id) {
        std::vector<std::string> texts;
        for (const auto& layer : storedLayers(id))
            if (const auto text = layerAs<TextLayer>(layer)) texts.push_back(text->text);
        std::sort(texts.begin(), texts.end());
        return texts;
    }
    // The names of the library's projects, sorted, as a new engine reads them after the program quit.
    std::vector<std::string> projectNamesReadAgain() {
        readLibraryAgain();
        std::vector<std::string> names;
        for (const auto& project : library().projects.value().sortedProjects) names.push_back(project->name());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The program started with the project open in its editor, with the extra environment given
    // (a null value unsets it).
    std::unique_ptr<AppProcess> launchInto(const GUID& id, const std::map<std::string, const char*>& extra = {}) {
        std::filesystem::remove(uiMap);
        auto env = environment();
        env["FMH_SKIP_ONBOARDING"] = "1";
        for (const auto& [name, value] : extra) env[name] = value;
        auto app = std::make_unique<AppProcess>(std::vector<std::string>{}, env);
        if (!app->waitForOutput("resource budget: ") ||
            !openFromStartScreen(session, "library/item/" + id.text()))
            return nullptr;
        return app;
    }
    // The environment of a run: the test's folders (inherited), the display and the UI map, and no
    // quick guide over a fresh editor (a session of the guides removes FMH_SKIP_ONBOARDING).
    [[nodiscard]] std::map<std::string, const char*> environment() const {
        return {{"DISPLAY", display.name().c_str()}, {"FLICKMOTH_UI_MAP", uiMap.c_str()}, {"FMH_SKIP_ONBOARDING", "1"}};
    }
    // Where the screenshots go.
    static std::filesystem::path screenDir() {
        const char* keep = std::getenv("PEMLARK_APP_SCREEN_DIR");
        return keep && *keep ? std::filesystem::path(keep) : test::engineTestRoot();
    }
    // Whether each pixel of the frame in the screenshot is dark (every channel below 80), as ink is
    // and an empty thumbnail's light checkers and white are not, row by row; empty for a file that
    // does not decode.
    static std::vector<bool> darkPixels(const std::filesystem::path& png, const std::array<long, 4>& frame) {
        std::ifstream in(png, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto picture = image::decodePNG(std::as_bytes(std::span(bytes.data(), bytes.size())));
        if (!picture.ok()) return {};
        // The result's accessors once, not per pixel: this code is built without optimisation.
        const long width = long(picture->width), height = long(picture->height);
        const auto* pixels = reinterpret_cast<const unsigned char*>(picture->pixels.data());
        std::vector<bool> dark;
        for (long y = frame[1]; y < frame[1] + frame[3]; ++y)
            for (long x = frame[0]; x < frame[0] + frame[2]; ++x) {
                if (x < 0 || y < 0 || x >= width || y >= height) {
                    dark.push_back(false);
                    continue;
                }
                const unsigned char* px = pixels + size_t(y * width + x) * 4;
                dark.push_back(px[0] < 80 && px[1] < 80 && px[2] < 80);
            }
        return dark;
    }
    // How many pixels are dark in the frame of the screenshot and were not in the same-sized frame
    // of the empty one (its own place).
    static long inkBeyond(const std::filesystem::path& empty, const std::array<long, 4>& emptyFrame,
                          const std::filesystem::path& png, const std::array<long, 4>& frame) {
        const std::vector<bool> before = darkPixels(empty, {emptyFrame[0], emptyFrame[1], frame[2], frame[3]});
        const std::vector<bool> after = darkPixels(png, frame);
        if (before.size() != after.size()) return -1;
        long ink = 0;
        for (size_t i = 0; i < after.size(); ++i) ink += after[i] && !before[i];
        return ink;
    }
    // The screen as it is now, as a PNG named name, once the window's
    // frames have settled.
    void screenshot(const std::string& name) const {
        EXPECT_TRUE(session.screenshot(screenDir() / (name + ".png"))) << name;
    }
    // A new project of the library, traditional, at 24 frames a second, in 8-bit pixels.
    std::shared_ptr<Project> newProject(const std::string& name, Resolution size = {64, 48}) {
        return library().createProject(
            ProjectConfig{name, size, 24, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8}, std::nullopt, true,
            services());
    }
    // A new project of the library, as newProject makes it, whose scene holds the layer in the
    // drawing at frame 1 of a timeline layer "Art", the layer selected, and the layers inside it
    // (a group's children) in the same drawing; saved for the program to open. None when the
    // scene does not load or the project does not save.
    std::shared_ptr<Project> projectHolding(const std::string& name, Resolution size, const std::shared_ptr<BaseLayer>& layer,
                                            const std::vector<std::shared_ptr<BaseLayer>>& inside = {}) {
        const std::shared_ptr<Project> project = newProject(name, size);
        const AnimationClipHandle scene = project->scenes().front();
        const auto clip = clips().get(scene, project->id(), nullptr);
        if (!clip) return nullptr;
        const auto art = addTimelineLayer(*clip, GUID(), "Art");
        const auto drawing = std::make_shared<AnimationDrawing>(GUID(), art->id(), 1, 1);
        drawing->add(*layer);
        for (const auto& child : inside) child->drawingId = drawing->id();
        addDrawingTo(*clip, *art, drawing, {layer});
        for (const auto& child : inside) {
            clip->layers.add(child);
            clip->markLayerAsAdded(child->id());
        }
        project->mutableEditState().selectedClip = scene.id;
        project->mutableEditState().selectedAnimationLayer = art->id();
        project->mutableEditState().selectedDrawingLayer = layer->id();
        if (!clips().saveAllChanges(project->id()) || !ProjectSaves::saveProjectAndLibraries(*project, services()))
            return nullptr;
        return project;
    }
    // A new 64 x 48 project whose scene holds group "A", selected, its position keyframed from
    // frame 0 at (0, 0) to frame 4 at (20, 10); nothing when the scene does not load.
    std::shared_ptr<Project> projectWithAMovingGroup(const std::string& name) {
        const std::shared_ptr<Project> project = newProject(name);
        const AnimationClipHandle scene = project->scenes().front();
        const auto clip = clips().get(scene, project->id(), nullptr);
        if (!clip) return nullptr;
        auto group = std::make_shared<GroupLayer>(GUID("A"));
        group->name = "A";
        KeyframeData keyframes;
        keyframes.set(KeyframeChannel::channel("pos"),
                      KeyframeChannelData{{0, 4}, {EasingCurve::linear(), EasingCurve::linear()},
                                          KeyframeValues{std::vector<PathControlPoint>{{{0, 0}, {}, {}}, {{20, 10}, {}, {}}}}});
        group->keyframes = std::move(keyframes);
        clip->layers.add(group);
        clip->data.animationLayerOrder.push_back(group->id());
        clip->markLayerAsAdded(group->id());
        project->mutableEditState().selectedClip = scene.id;
        project->mutableEditState().selectedAnimationLayer = group->id();
        return project;
    }
    // The bounds of the demo's ink over its pixel layers, read from disk with a fresh engine, and
    // its canvas size.
    std::pair<std::optional<IntRect>, Resolution> demoInk() { return storedInk(ProjectPaths::demoProjectId); }
    // The same of the project's first scene.
    std::pair<std::optional<IntRect>, Resolution> storedInk(const GUID& id) {
        const auto [layers, canvas] = storedInkByLayer(id);
        std::optional<IntRect> ink;
        for (const auto& [layer, stored] : layers) ink = ink ? ink->unionWith(stored.bounds) : stored.bounds;
        return {ink, canvas};
    }
    // A pixel layer's ink: its bounds, and how many of its pixels lie inside a rectangle asked for.
    struct LayerInk {
        IntRect bounds;
        int64_t inside = 0;
    };
    // The ink of each pixel layer of the project's first scene that has any, read from disk with
    // a fresh engine (canvas pixels inside the rectangle counted), and its canvas size.
    std::pair<std::map<GUID, LayerInk>, Resolution> storedInkByLayer(const GUID& id, const IntRect& counted = {}) {
        library().loadProjects();
        const std::shared_ptr<Project> project = library().getProject(id);
        if (!project) return {{}, {}};
        library().openProject(project, services());
        const auto clip = clips().get(project->scenes().front(), id, nullptr);
        const auto resources = std::dynamic_pointer_cast<ProjectResources>(project->resources());
        if (!clip || !resources) {
            ADD_FAILURE() << "the scene does not load";
            return {{}, {}};
        }
        std::map<GUID, LayerInk> inks;
        for (const auto& [id, layer] : clip->layers) {
            const auto pixel = std::dynamic_pointer_cast<PixelLayer>(layer);
            const auto shared = pixel ? pixel->getTexture(*resources) : std::nullopt;
            if (!shared) continue;
            const auto texture = engine->resourceManager()->tryGetAndCapture(std::make_shared<TextureHandle>(shared->texture), false);
            if (!texture) {
                ADD_FAILURE() << "a pixel layer's texture does not load";
                continue;
            }
            const Int2 size = texture->size();
            const auto format = texture->mtlTexture()->pixelFormat();
            const size_t bpp = gpu::bytesPerPixel(format);
            std::vector<std::byte> texels(size_t(size.x * size.y) * bpp);
            Texture::getPixelData(*texture, std::nullopt, 0, texels);
            std::optional<IntRect> ink;
            int64_t inside = 0;
            for (int64_t y = 0; y < size.y; ++y)
                for (int64_t x = 0; x < size.x; ++x) {
                    if (gpu::readTexel(format, texels.data() + size_t(y * size.x + x) * bpp).a <= 0.5f) continue;
                    const Int2 p = shared->contentArea.origin + Int2{x, y};
                    ink = ink ? ink->unionWith(IntRect{p.x, p.y, 1, 1}) : IntRect{p.x, p.y, 1, 1};
                    inside += p.x >= counted.origin.x && p.y >= counted.origin.y && p.x < counted.origin.x + counted.size.x &&
                              p.y < counted.origin.y + counted.size.y;
                }
            engine->resourceManager()->release(*texture);
            if (ink) inks.emplace(id, LayerInk{*ink, inside});
        }
        const Resolution canvas = clip->resolution;
        library().closeProject(*project, services());
        return {inks, canvas};
    }
    // Where the document shows in the window: the box of its white paper in a screenshot (the
    // window sits at the screen's corner, so screen and window points agree).
    std::optional<std::array<double, 4>> documentOnScreen() const {
        const auto view = session.waitForView("editor/canvas");
        if (!view) return std::nullopt;
        const std::string file = (test::engineTestRoot() / "document.png").string();
        // Once the editor's first fit has settled.
        if (!session.screenshot(file)) return std::nullopt;
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto picture = image::decodePNG(std::as_bytes(std::span(bytes.data(), bytes.size())));
        if (!picture.ok()) return std::nullopt;
        // The longest white run across the view's middle row, then down the middle of that run:
        // icons and labels over the canvas are shorter runs.
        const auto white = [&](long x, long y) {
            const std::byte* px = picture->pixels.data() + size_t(y * picture->width + x) * 4;
            return std::to_integer<int>(px[0]) >= 250 && std::to_integer<int>(px[1]) >= 250 && std::to_integer<int>(px[2]) >= 250;
        };
        const auto longestRun = [](long from, long to, const std::function<bool(long)>& in) {
            std::pair<long, long> best{0, -1};
            for (long i = from, start = from; i <= to; ++i) {
                if (i < to && in(i)) continue;
                if (i - start > best.second - best.first + 1) best = {start, i - 1};
                start = i + 1;
            }
            return best;
        };
        const long width = long(picture->width), height = long(picture->height);
        const long midY = std::clamp((*view)[1] + (*view)[3] / 2, 0L, height - 1);
        const auto [left, right] = longestRun(0, width, [&](long x) { return white(x, midY); });
        if (right - left < 100) return std::nullopt;
        const long midX = (left + right) / 2;
        const auto [top, bottom] = longestRun(0, height, [&](long y) { return white(midX, y); });
        if (bottom - top < 100) return std::nullopt;
        return std::array<double, 4>{double(left), double(top), double(right - left + 1), double(bottom - top + 1)};
    }
    // The document's paper on screen once the editor's first fit has settled: the same box twice
    // in a row, within twenty looks (the last one seen otherwise).
    std::optional<std::array<double, 4>> settledDocumentOnScreen() const {
        std::optional<std::array<double, 4>> paper;
        for (int i = 0; i < 20; ++i) {
            const auto seen = documentOnScreen();
            if (seen && seen == paper) break;
            paper = seen;
        }
        return paper;
    }
    // As large as the window, for the screenshots.
    ui::test::VirtualDisplay display{"1440x900x24"};
    std::string uiMap = (test::engineTestRoot() / "ui-map.txt").string();
    WindowSession session{display.name(), "flickmoth", uiMap};
};


}  // namespace pemlark::apptest
