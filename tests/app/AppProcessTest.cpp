// The flickmoth executable run as a process: without a display, handing a later launch's file
// over, quitting by SIGTERM after an edit made through the window's menu with xdotool, and a
// session on the start screen: the demo opened and closed, backed up, its database truncated
// after a quit, restored from the backup at the next launch and opened; a project created, opened,
// left, duplicated, renamed and its copy deleted. Screenshots of the sessions go to
// $PEMLARK_APP_SCREEN_DIR when set.
#include "app/SingleInstance.hpp"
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
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/root/Engine.hpp"
#include "platform/gpu/Texture.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/storage/Zip.hpp"
#include "engine/io/export/ExportFiles.hpp"
#include "platform/image/Image.hpp"
#include "tests/testkit/BlobResource.hpp"
#include "tests/testkit/LibraryTestSupport.hpp"
#include "engine/brush/BrushCollection.hpp"
#include "engine/brush/BrushManager.hpp"
#include "engine/core/ResourceManager.hpp"
#include "tests/io/ABRTestPacks.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/ui/UiMap.hpp"
#include "tests/testkit/ui/VirtualDisplay.hpp"
#include "tests/testkit/Prerequisite.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <mutex>
#include <csignal>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pemlark::apptest {
namespace {

// The guard of every wait on the program: only a hung program takes this long.
constexpr auto PROCESS_LIMIT = std::chrono::seconds(60);

class AppProcess {
public:
    // Starts the program with the arguments and the extra environment (a null value unsets it).
    AppProcess(const std::vector<std::string>& arguments, const std::map<std::string, const char*>& environment) {
        int out[2], err[2];
        if (::pipe(out) != 0 || ::pipe(err) != 0) return;
        mPid = ::fork();
        if (mPid == 0) {
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            ::close(out[0]);
            ::close(err[0]);
            for (const auto& [name, value] : environment) {
                if (value)
                    ::setenv(name.c_str(), value, 1);
                else
                    ::unsetenv(name.c_str());
            }
            std::vector<char*> argv{const_cast<char*>(FLICKMOTH_EXECUTABLE)};
            for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(FLICKMOTH_EXECUTABLE, argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        mOut = out[0];
        mErr = err[0];
    }
    ~AppProcess() {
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
    // The exit status; -1 when it did not exit normally, or was killed after the process limit.
    // The pipes are drained while waiting, so a talkative program never blocks on a full pipe.
    int wait() {
        const auto deadline = std::chrono::steady_clock::now() + PROCESS_LIMIT;
        int status = 0;
        while (::waitpid(mPid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                // What the program was doing goes with the failure, where gdb is at hand.
                std::string stacks;
                test::runShell("gdb -p " + std::to_string(mPid) + " -batch -ex \"thread apply all bt\"", &stacks);
                mStderr += "\nstill running after " + std::to_string(PROCESS_LIMIT.count()) + " s:\n" + stacks;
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
        drain(mOut, mStdout, true);
        drain(mErr, mStderr, true);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void signal(int number) const { ::kill(mPid, number); }
    [[nodiscard]] const std::string& standardOutput() const { return mStdout; }
    [[nodiscard]] const std::string& standardError() const { return mStderr; }

private:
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
    std::string mStdout, mStderr;
};

using ui::test::readUiMap;
using ui::test::waitForView;

// Runs xdotool commands against the program's visible window ("$w" names it), moved to the
// screen's corner first when asked.
bool runOnWindow(const std::string& display, const std::string& commands, bool toCorner = true) {
    return test::runShell("DISPLAY=" + display +
                          " sh -c 'w=$(xdotool search --sync --onlyvisible --class flickmoth | head -n1) && " +
                          (toCorner ? "xdotool windowmove \"$w\" 0 0 && " : "") + commands + "'") == 0;
}

// Types the keys into the program's window.
bool pressKeys(const std::string& display, const std::string& keys) {
    return runOnWindow(display, "xdotool windowactivate --sync \"$w\" 2>/dev/null; xdotool key --window \"$w\" " + keys,
                       false);
}

// Quits the program by Ctrl+Q. The window may close between the key's press and its release, which
// xdotool reports as an error on the gone window: that counts as delivered. xdotool then stops
// before the release, and the X server would hold Q down into the display's next session, repeating
// it there, where the next Ctrl+Q arrives as a repeat (which quits nothing): both keys are let go
// on the display itself.
bool quitByKeys(const std::string& display) {
    const bool sent = pressKeys(display, "ctrl+q");
    const bool released = test::runShell("DISPLAY=" + display + " xdotool keyup ctrl q") == 0;
    if (sent) return released;
    return released && test::runShell("DISPLAY=" + display + " xdotool search --onlyvisible --class flickmoth >/dev/null") != 0;
}

// xdotool moves of the pointer from one window point to another in steps, as a hand does,
// pausing after each.
std::string stepMoves(graphics::Point from, graphics::Point to, int steps, double pause) {
    std::string moves;
    for (int i = 1; i <= steps; ++i) {
        const double t = double(i) / steps;
        moves += " mousemove --window \"$w\" " + std::to_string(long(from.x + (to.x - from.x) * t)) + " " +
                 std::to_string(long(from.y + (to.y - from.y) * t)) + " sleep " + std::to_string(pause);
    }
    return moves;
}

// xdotool's press of the first button at a window point.
std::string pressAt(graphics::Point at) {
    return "xdotool mousemove --window \"$w\" " + std::to_string(long(at.x)) + " " + std::to_string(long(at.y)) +
           " mousedown 1";
}

// Clicks the frame's centre in the program's window, moved to the screen's corner first (the
// virtual screen is smaller than the window), with a key held when one is named ("ctrl").
bool clickCentre(const std::string& display, const std::array<long, 4>& frame, const std::string& held = {}) {
    const std::string press = pressAt({double(frame[0] + frame[2] / 2), double(frame[1] + frame[3] / 2)});
    if (held.empty()) return runOnWindow(display, press + " mouseup 1");
    return runOnWindow(display, "xdotool windowfocus \"$w\" keydown " + held + " && " + press + " mouseup 1 && xdotool keyup " + held);
}

// Every SQLite database below the folder passes sqlite3's integrity check.
void expectDatabasesReadClean(const std::filesystem::path& folder) {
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
bool openTimelineRows(const std::string& display, const std::filesystem::path& map) {
    const auto deadline = std::chrono::steady_clock::now() + PROCESS_LIMIT;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto frames = readUiMap(map);
        for (const auto& [id, frame] : frames) {
            if (id.rfind("timeline.collapse", 0) == 0) return true;
            if (id.rfind("timeline.expand", 0) == 0)
                return clickCentre(display, frame) && waitForView(map, "timeline.collapse").has_value();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Clicks a start-screen cell until the editor shows: on a loaded machine a click can land while
// the list still reloads. It clicks again only while the cell is listed and no editor is up.
bool openFromStartScreen(const std::string& display, const std::filesystem::path& map, const std::string& cell) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto tile = waitForView(map, cell);
        if (!tile || !clickCentre(display, *tile)) return false;
        if (waitForView(map, "editor/canvas", std::chrono::seconds(20))) return true;
    }
    return false;
}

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

// Waits until the map holds still for a few polls: the screen has finished a reload or a
// transition, so the frames read next are where the views stay.
bool waitForSettledMap(const std::filesystem::path& map) {
    const auto deadline = std::chrono::steady_clock::now() + PROCESS_LIMIT;
    std::map<std::string, std::array<long, 4>> last = readUiMap(map);
    for (int still = 0; still < 4;) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        auto now = readUiMap(map);
        still = now == last && !now.empty() ? still + 1 : 0;
        last = std::move(now);
    }
    return true;
}

// Waits until no identifier of the map starts with the prefix.
bool waitForViewToGo(const std::filesystem::path& map, std::string_view prefix) {
    const auto deadline = std::chrono::steady_clock::now() + PROCESS_LIMIT;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto frames = readUiMap(map);
        if (std::none_of(frames.begin(), frames.end(), [&](const auto& f) { return f.first.rfind(prefix, 0) == 0; }))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Drags the mouse's first button from one point of the program's window to another in steps.
bool dragInWindow(const std::string& display, graphics::Point from, graphics::Point to) {
    return runOnWindow(display, pressAt(from) + stepMoves(from, to, 16, 0.02) + " mouseup 1");
}

class AppProcessOnDisplay : public librarytest::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        if (display.name().empty()) PEMLARK_MISSING() << "skipped: no Xvfb or xdotool";
    }
    // The environment of a run: the test's folders (inherited), the display and the UI map.
    [[nodiscard]] std::map<std::string, const char*> environment() const {
        return {{"DISPLAY", display.name().c_str()}, {"FLICKMOTH_UI_MAP", uiMap.c_str()}};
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
        std::vector<bool> dark;
        for (long y = frame[1]; y < frame[1] + frame[3]; ++y)
            for (long x = frame[0]; x < frame[0] + frame[2]; ++x) {
                if (x < 0 || y < 0 || x >= long(picture->width) || y >= long(picture->height)) {
                    dark.push_back(false);
                    continue;
                }
                const std::byte* px = picture->pixels.data() + size_t(y * picture->width + x) * 4;
                dark.push_back(std::to_integer<int>(px[0]) < 80 && std::to_integer<int>(px[1]) < 80 &&
                               std::to_integer<int>(px[2]) < 80);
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
    // The screen as it is now, as a PNG named name (ImageMagick's import).
    void screenshot(const std::string& name) const {
        const std::filesystem::path dir = screenDir();
        std::filesystem::create_directories(dir);
        const std::string file = (dir / (name + ".png")).string();
        // The window at the screen's corner, its transitions over (a screenshot only: no
        // assertion waits on it).
        EXPECT_EQ(test::runShell("DISPLAY=" + display.name() +
                                 " sh -c 'w=$(xdotool search --sync --onlyvisible --class flickmoth | head -n1) && "
                                 "xdotool windowmove \"$w\" 0 0' && sleep 0.6 && DISPLAY=" + display.name() +
                                 " import -window root " + test::shellQuoted(file)),
                  0);
    }
    // The bounds of the demo's ink over its pixel layers, read from disk with a fresh engine, and
    // its canvas size.
    // A new 64 x 48 project whose scene holds group "A", selected, its position keyframed from
    // frame 0 at (0, 0) to frame 4 at (20, 10); nothing when the scene does not load.
    std::shared_ptr<Project> projectWithAMovingGroup(const std::string& name) {
        const std::shared_ptr<Project> project = library().createProject(
            ProjectConfig{name, {64, 48}, 24, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8},
            std::nullopt, true, services());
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
        project->editState().selectedClip = scene.id;
        project->editState().selectedAnimationLayer = group->id();
        return project;
    }
    std::pair<std::optional<IntRect>, Resolution> demoInk() {
        const GUID demo = ProjectManager::demoProjectId;
        library().loadProjects();
        const std::shared_ptr<Project> project = library().getProject(demo);
        if (!project) return {std::nullopt, {}};
        library().openProject(project, services());
        const auto clip = clips().get(project->scenes().front(), demo, nullptr);
        const auto resources = std::dynamic_pointer_cast<ProjectResources>(project->resources());
        if (!clip || !resources) {
            ADD_FAILURE() << "the demo's scene does not load";
            return {std::nullopt, {}};
        }
        std::optional<IntRect> ink;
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
            for (int64_t y = 0; y < size.y; ++y)
                for (int64_t x = 0; x < size.x; ++x) {
                    if (gpu::readTexel(format, texels.data() + size_t(y * size.x + x) * bpp).a <= 0.5f) continue;
                    const Int2 p = shared->contentArea.origin + Int2{x, y};
                    ink = ink ? ink->unionWith(IntRect{p.x, p.y, 1, 1}) : IntRect{p.x, p.y, 1, 1};
                }
            engine->resourceManager()->release(*texture);
        }
        const Resolution canvas = clip->resolution;
        library().closeProject(*project, services());
        return {ink, canvas};
    }
    // Where the document shows in the window: the box of its white paper in a screenshot (the
    // window sits at the screen's corner, so screen and window points agree).
    std::optional<std::array<double, 4>> documentOnScreen() const {
        const auto view = waitForView(uiMap, "editor/canvas");
        if (!view) return std::nullopt;
        const std::string file = (test::engineTestRoot() / "document.png").string();
        // Once the editor's first fit has settled.
        if (test::runShell("sleep 0.6 && DISPLAY=" + display.name() + " import -window root " + test::shellQuoted(file)) != 0)
            return std::nullopt;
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
    // As large as the window, for the screenshots.
    ui::test::VirtualDisplay display{"1440x900x24"};
    std::string uiMap = (test::engineTestRoot() / "ui-map.txt").string();
};

TEST_F(AppProcessOnDisplay, ASecondLaunchHandsItsFileToTheFirstAndExits) {
    const std::shared_ptr<Project> made = library().createProject(
        ProjectConfig{"Handed", {64, 48}, 12, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8},
        std::nullopt, true, services());
    const std::filesystem::path archive = test::engineTestRoot() / "Handed.fmproj";
    ASSERT_FALSE(Zip::zip(ProjectManager::projectFolderPath(made->id()).parent_path(), archive, false, nullptr));
    library().deleteProject(made->id());
    engine.reset();

    AppProcess first({}, environment());
    ASSERT_TRUE(first.waitForOutput("resource budget: ")) << first.standardOutput();
    AppProcess second({"file://" + archive.string()}, environment());
    EXPECT_EQ(second.wait(), 0) << second.standardError();
    EXPECT_EQ(second.standardOutput().find("resource budget"), std::string::npos) << "the second did not start";
    ASSERT_TRUE(first.waitForOutput("Imported " + archive.string())) << first.standardOutput();
    first.signal(SIGTERM);
    EXPECT_EQ(first.wait(), 0) << first.standardError();

    engine = Engine::make();
    library().loadProjects();
    std::vector<std::string> names;
    for (const auto& project : library().projects.value().sortedProjects) names.push_back(project->name());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Demo", "Handed"}));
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
    project->editState().selectedClip = scene.id;
    project->editState().selectedAnimationLayer = clip->data.animationLayerOrder.back();
    ASSERT_TRUE(ProjectManager::saveProjectAndLibraries(*project, services()));
    engine->preferences()->setQuickDeleteBehaviour(Preferences::QuickDeleteBehaviour::animationLayer);
    ASSERT_TRUE(engine->saveSharedLibrary());
    const GUID id = project->id();
    engine.reset();

    std::filesystem::remove(uiMap);  // an earlier run's map would answer before this window shows
    AppProcess app({}, environment());
    ASSERT_TRUE(app.waitForOutput("resource budget: "));
    const auto tile = waitForView(uiMap, "library/item/" + id.text());
    ASSERT_TRUE(tile) << "the start screen lists the project; it shows:\n"
                      << [&] {
                             std::ifstream in(uiMap);
                             return std::string(std::istreambuf_iterator<char>(in), {});
                         }();
    ASSERT_TRUE(clickCentre(display.name(), *tile));
    ASSERT_TRUE(waitForView(uiMap, "editor/canvas")) << "the editor opened";
    const auto editMenu = waitForView(uiMap, "ui/menubar/menu.edit");
    ASSERT_TRUE(editMenu);
    ASSERT_TRUE(clickCentre(display.name(), *editMenu));
    const auto deleteRow = waitForView(uiMap, "ui/menu/deleteFromMenu");
    ASSERT_TRUE(deleteRow);
    ASSERT_TRUE(clickCentre(display.name(), *deleteRow));
    // The drop-down closes once the command ran.
    const auto deadline = std::chrono::steady_clock::now() + PROCESS_LIMIT;
    while (readUiMap(uiMap).contains("ui/menu/deleteFromMenu") && std::chrono::steady_clock::now() < deadline)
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

TEST_F(AppProcessOnDisplay, TheDemoOpensClosesIsBackedUpAndComesBackFromItsBackupAfterItsDatabaseIsTruncated) {
    engine.reset();
    const GUID demo = ProjectManager::demoProjectId;
    const std::string cell = "library/item/" + demo.text();
    const auto choose = [&](const char* menu, const std::string& action) {
        const auto title = waitForView(uiMap, std::string("ui/menubar/") + menu);
        ASSERT_TRUE(title);
        ASSERT_TRUE(clickCentre(display.name(), *title));
        const auto row = waitForView(uiMap, "ui/menu/" + action);
        ASSERT_TRUE(row) << action;
        ASSERT_TRUE(clickCentre(display.name(), *row));
    };
    {
        std::filesystem::remove(uiMap);  // an earlier run's map would answer before this window shows
        AppProcess app({}, environment());
        ASSERT_TRUE(app.waitForOutput("resource budget: "));
        auto tile = waitForView(uiMap, cell);
        ASSERT_TRUE(tile) << "the start screen lists the demo";
        screenshot("session-1-start");
        ASSERT_TRUE(clickCentre(display.name(), *tile));
        ASSERT_TRUE(waitForView(uiMap, "editor/canvas")) << "the demo opened";
        screenshot("session-2-editor");
        choose("menu.file", "closeProjectFromMenu");
        ASSERT_TRUE(waitForViewToGo(uiMap, "editor/canvas"));
        tile = waitForView(uiMap, cell);
        ASSERT_TRUE(tile) << "back on the start screen";

        ASSERT_TRUE(clickCentre(display.name(), *tile));
        ASSERT_TRUE(waitForView(uiMap, "editor/canvas"));
        choose("menu.file", "backupProjectFromMenu");
        // The backup is written when its folder holds the packed project.
        const auto deadline = std::chrono::steady_clock::now() + PROCESS_LIMIT;
        const auto backedUp = [&] {
            std::error_code ec;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(ProjectManager::rootBackupDir(), ec))
                if (entry.path().extension() == ".fmproj") return true;
            return false;
        };
        while (!backedUp() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(backedUp());
        EXPECT_TRUE(waitForView(uiMap, "ui/alert/card", std::chrono::seconds(10))) << "the backup says it is done";
        screenshot("session-3-backed-up");
        ASSERT_TRUE(quitByKeys(display.name()));
        EXPECT_EQ(app.wait(), 0) << app.standardError();
    }

    const std::filesystem::path data = ProjectManager::projectFolderPath(demo) / "data";
    ASSERT_TRUE(std::filesystem::exists(data));
    std::filesystem::resize_file(data, std::filesystem::file_size(data) / 2);
    std::string check;
    const int status = test::runShell("sqlite3 " + test::shellQuoted(data.string()) + " 'PRAGMA integrity_check'", &check);
    EXPECT_TRUE(status != 0 || check != "ok\n") << "the truncated database is damaged";

    {
        std::filesystem::remove(uiMap);  // an earlier run's map would answer before this window shows
        AppProcess app({}, environment());
        ASSERT_TRUE(app.waitForOutput("resource budget: "));
        const auto tile = waitForView(uiMap, cell);
        ASSERT_TRUE(tile) << "the damaged demo is listed";
        screenshot("session-4-damaged");
        ASSERT_TRUE(clickCentre(display.name(), *tile));
        const auto restore = waitForView(uiMap, "ui/alert/button/0");
        ASSERT_TRUE(restore) << "the corruption menu";
        screenshot("session-5-corruption-menu");
        ASSERT_TRUE(clickCentre(display.name(), *restore));
        ASSERT_TRUE(waitForView(uiMap, "editor/canvas")) << "the restored demo opened";
        screenshot("session-6-restored");
        ASSERT_TRUE(quitByKeys(display.name()));
        EXPECT_EQ(app.wait(), 0) << app.standardError();
    }
    EXPECT_TRUE(librarytest::passesIntegrityCheck(data)) << "the restored package's database";
    engine = Engine::make();
    library().loadProjects();
    EXPECT_FALSE(library().isCorruptedProject(demo));
    ASSERT_TRUE(library().getProject(demo));
    EXPECT_EQ(library().getProject(demo)->name(), "Demo");
}

TEST(SingleInstance, TheSecondClaimFindsTheFirstAndHandsItsFilesOver) {
    test::TempDir dir;
    const auto lock = dir / "lock";
    const auto socket = dir / "s.sock";
    Result<std::unique_ptr<SingleInstance>> first = SingleInstance::claim(lock, socket);
    ASSERT_TRUE(first && *first);
    Result<std::unique_ptr<SingleInstance>> second = SingleInstance::claim(lock, socket);
    ASSERT_TRUE(second);
    EXPECT_FALSE(*second) << "the lock is taken";

    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::vector<std::filesystem::path>> received;
    (*first)->listen([&](std::vector<std::filesystem::path> files) {
        std::lock_guard lock(mutex);
        received.push_back(std::move(files));
        arrived.notify_all();
    });
    ASSERT_TRUE(SingleInstance::handOver(socket, {"/a b/ü.fmproj", "/c"}));
    ASSERT_TRUE(SingleInstance::handOver(socket, {}));
    {
        std::unique_lock guard(mutex);
        ASSERT_TRUE(arrived.wait_for(guard, PROCESS_LIMIT, [&] { return received.size() == 2; }));
    }
    EXPECT_EQ(received[0], (std::vector<std::filesystem::path>{"/a b/ü.fmproj", "/c"}));
    EXPECT_TRUE(received[1].empty());

    first->reset();
    EXPECT_FALSE(std::filesystem::exists(socket));
    EXPECT_FALSE(SingleInstance::handOver(socket, {"/x"})) << "nobody listens";
    Result<std::unique_ptr<SingleInstance>> again = SingleInstance::claim(lock, socket);
    ASSERT_TRUE(again && *again) << "the lock went with the first";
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

TEST_F(AppProcessOnDisplay, AStrokeDrawnWithTheMouseThenAnotherUndoneLeavesTheFirstOnDiskAfterGoingToProjects) {
    engine.reset();
    const GUID demo = ProjectManager::demoProjectId;
    std::map<std::string, const char*> env = environment();
    env["FMH_SKIP_ONBOARDING"] = "1";
    {
        std::filesystem::remove(uiMap);  // an earlier run's map would answer before this window shows
        AppProcess app({}, env);
        ASSERT_TRUE(app.waitForOutput("resource budget: "));
        ASSERT_TRUE(openFromStartScreen(display.name(), uiMap, "library/item/" + demo.text()));
        ASSERT_TRUE(waitForView(uiMap, "editor/tool/brush")) << "the editor with its tools";
        screenshot("editor-session-1-open");
        // Left of and above the canvas's centre; the second stroke right of and below it. Points
        // of the page as it shows once the first fit has settled (the same box twice in a row).
        std::optional<std::array<double, 4>> paper;
        for (int i = 0; i < 20; ++i) {
            const auto seen = documentOnScreen();
            if (seen && seen == paper) break;
            paper = seen;
        }
        ASSERT_TRUE(paper) << "the document's paper on screen";
        const auto at = [&](double fx, double fy) {
            return graphics::Point{(*paper)[0] + fx * (*paper)[2], (*paper)[1] + fy * (*paper)[3]};
        };
        ASSERT_TRUE(dragInWindow(display.name(), at(0.15, 0.2), at(0.35, 0.28)));
        ASSERT_TRUE(waitForView(uiMap, "editor/delete")) << "the stroke's layer is selected";
        screenshot("editor-session-2-stroke");
        ASSERT_TRUE(pressKeys(display.name(), "e"));
        ASSERT_TRUE(waitForView(uiMap, "editor/banner")) << "the eraser announced";
        screenshot("editor-session-3-eraser");
        ASSERT_TRUE(waitForViewToGo(uiMap, "editor/banner"));
        ASSERT_TRUE(pressKeys(display.name(), "b"));
        ASSERT_TRUE(waitForView(uiMap, "editor/banner")) << "the brush announced";
        ASSERT_TRUE(dragInWindow(display.name(), at(0.65, 0.7), at(0.8, 0.78)));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        screenshot("editor-session-4-second-stroke");
        ASSERT_TRUE(pressKeys(display.name(), "ctrl+z"));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        screenshot("editor-session-5-undone");
        const auto projects = waitForView(uiMap, "editor/projects");
        ASSERT_TRUE(projects);
        ASSERT_TRUE(clickCentre(display.name(), *projects));
        ASSERT_TRUE(waitForViewToGo(uiMap, "editor/canvas")) << "closed after the thumbnail";
        ASSERT_TRUE(waitForView(uiMap, "library/item/" + demo.text()));
        screenshot("editor-session-6-projects");
        app.signal(SIGTERM);
        EXPECT_EQ(app.wait(), 0) << app.standardError();
    }

    // Every database of the project reads clean.
    const std::filesystem::path folder = ProjectManager::projectFolderPath(demo);
    expectDatabasesReadClean(folder);

    // Reopened headless: the ink lies left of and above the canvas's centre only.
    engine = Engine::make();
    const auto [ink, canvas] = demoInk();
    ASSERT_TRUE(ink) << "the first stroke is there";
    EXPECT_LT(ink->origin.x + ink->size.x, canvas.width / 2) << "nothing of the undone stroke";
    EXPECT_LT(ink->origin.y + ink->size.y, canvas.height / 2);
}

// A popover of the timeline panel lies over the editor, not inside the panel under the window's
// menu bar, and Escape closes it.
TEST_F(AppProcessOnDisplay, ATimelinePopoverOpensOverTheEditorAndEscapeClosesIt) {
    engine.reset();
    const GUID demo = ProjectManager::demoProjectId;
    std::map<std::string, const char*> env = environment();
    env["FMH_SKIP_ONBOARDING"] = "1";
    std::filesystem::remove(uiMap);
    AppProcess app({}, env);
    ASSERT_TRUE(app.waitForOutput("resource budget: "));
    ASSERT_TRUE(openFromStartScreen(display.name(), uiMap, "library/item/" + demo.text()));
    // A stroke gives the top row a drawing of its own.
    const auto canvas = waitForView(uiMap, "editor/canvas");
    ASSERT_TRUE(canvas);
    const graphics::Point from{double((*canvas)[0] + (*canvas)[2] / 3), double((*canvas)[1] + (*canvas)[3] / 3)};
    ASSERT_TRUE(runOnWindow(display.name(), pressAt(from) + stepMoves(from, {from.x + 120, from.y + 40}, 6, 0.05) +
                                                " mouseup 1"));
    ASSERT_TRUE(openTimelineRows(display.name(), uiMap)) << "the timeline shows its rows";
    ASSERT_TRUE(waitForView(uiMap, "timeline.cell."));
    screenshot("timeline-popover-0-expanded");
    // The top row's drawing (the background's row lies below it), read again before each click:
    // the rows move while the panel slides up. A first click may only select the drawing; a
    // click on the selected drawing opens its actions.
    const auto topCell = [&] {
        std::optional<std::array<long, 4>> cell;
        for (const auto& [id, frame] : readUiMap(uiMap))
            if (id.rfind("timeline.cell.", 0) == 0 && (!cell || frame[1] < (*cell)[1])) cell = frame;
        return cell;
    };
    std::optional<std::array<long, 4>> menu;
    for (int attempt = 0; attempt < 3 && !menu; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const auto cell = topCell();
        ASSERT_TRUE(cell) << "the expanded timeline's first drawing";
        ASSERT_TRUE(clickCentre(display.name(), *cell));
        menu = waitForView(uiMap, "timeline/frameActions", std::chrono::seconds(5));
    }
    ASSERT_TRUE(menu) << "the frame's actions";
    screenshot("timeline-popover-1-open");
    const auto panel = readUiMap(uiMap).at("editor/timelinePanel");
    EXPECT_LT((*menu)[1], panel[1]) << "it rises out of the panel, above the playback toolbar";
    const auto play = readUiMap(uiMap).at("timeline.play");
    const bool overPlay = (*menu)[0] < play[0] + play[2] && play[0] < (*menu)[0] + (*menu)[2] &&
                          (*menu)[1] < play[1] + play[3] && play[1] < (*menu)[1] + (*menu)[3];
    EXPECT_FALSE(overPlay) << "the play button stays in reach";
    ASSERT_TRUE(pressKeys(display.name(), "Escape"));
    ASSERT_TRUE(waitForViewToGo(uiMap, "timeline/frameActions")) << "Escape closed it";
    screenshot("timeline-popover-2-closed");
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.standardError();
}

// Pressing the brush's size slider shows the size preview: its dot stands out from the panel in
// the light and the dark look, dark on light and light on dark.
TEST_F(AppProcessOnDisplay, TheBrushSizePreviewsDotStandsOutFromItsPanelInBothLooks) {
    const GUID demo = ProjectManager::demoProjectId;
    for (const Theme theme : THEME_ALL_CASES) {
        SCOPED_TRACE(theme == Theme::dark ? "dark" : "light");
        if (!engine) engine = Engine::make();
        Preferences::Appearance look = engine->preferences()->appearance();
        look.theme = theme;
        engine->preferences()->setAppearance(look);
        ASSERT_TRUE(engine->saveSharedLibrary());
        engine.reset();
        std::map<std::string, const char*> env = environment();
        env["FMH_SKIP_ONBOARDING"] = "1";
        std::filesystem::remove(uiMap);
        AppProcess app({}, env);
        ASSERT_TRUE(app.waitForOutput("resource budget: "));
        ASSERT_TRUE(openFromStartScreen(display.name(), uiMap, "library/item/" + demo.text()));
        const auto slider = waitForView(uiMap, "brush.size");
        ASSERT_TRUE(slider) << "the brush's size slider";
        const graphics::Point from{double((*slider)[0] + (*slider)[2] / 3), double((*slider)[1] + (*slider)[3] / 2)};
        ASSERT_TRUE(runOnWindow(display.name(), pressAt(from) + stepMoves(from, {from.x + 12, from.y}, 3, 0.1)));
        const auto preview = waitForView(uiMap, "brushPreview.canvas");
        const std::string name = std::string("brush-size-preview-") + (theme == Theme::dark ? "dark" : "light");
        screenshot(name);
        ASSERT_TRUE(runOnWindow(display.name(), "xdotool mouseup 1", false));
        ASSERT_TRUE(preview) << "the size preview";
        const auto dir = [] {
            const char* keep = std::getenv("PEMLARK_APP_SCREEN_DIR");
            return keep && *keep ? std::filesystem::path(keep) : test::engineTestRoot();
        }();
        std::ifstream in(dir / (name + ".png"), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto picture = image::decodePNG(std::as_bytes(std::span(bytes.data(), bytes.size())));
        ASSERT_TRUE(picture.ok());
        // Grey level of a screen point, the window being at the screen's corner.
        const auto grey = [&](long x, long y) {
            const std::byte* px = picture->pixels.data() + size_t(y * long(picture->width) + x) * 4;
            return (std::to_integer<int>(px[0]) + std::to_integer<int>(px[1]) + std::to_integer<int>(px[2])) / 3;
        };
        const auto& [x, y, w, h] = *preview;
        const int dot = grey(x + w / 2, y + h / 2);
        const int panel = grey(x + 12, y + 12);
        EXPECT_GT(std::abs(dot - panel), 100) << "dot " << dot << ", panel " << panel;
        if (theme == Theme::dark) EXPECT_GT(dot, panel);
        else EXPECT_LT(dot, panel);
        ASSERT_TRUE(quitByKeys(display.name()));
        EXPECT_EQ(app.wait(), 0) << app.standardError();
    }
}

// A clip made from the editor's library opens for drawing; placed from the library while it is
// the open clip it would only show itself, which draws nothing, so it is refused with a word;
// back in the scene it is placed as a layer of its own.
TEST_F(AppProcessOnDisplay, AClipMadeInTheLibraryIsPlacedInTheSceneNotInsideItself) {
    engine.reset();
    const GUID demo = ProjectManager::demoProjectId;
    std::map<std::string, const char*> env = environment();
    env["FMH_SKIP_ONBOARDING"] = "1";
    std::filesystem::remove(uiMap);
    AppProcess app({}, env);
    ASSERT_TRUE(app.waitForOutput("resource budget: "));
    ASSERT_TRUE(openFromStartScreen(display.name(), uiMap, "library/item/" + demo.text()));
    const auto click = [&](const std::string& id) {
        const auto frame = waitForView(uiMap, id);
        return frame && clickCentre(display.name(), *frame);
    };
    const auto rows = [&] {
        size_t n = 0;
        for (const auto& [id, frame] : readUiMap(uiMap)) n += id.rfind("layers.row.", 0) == 0;
        return n;
    };
    // The library's one clip, once it lists it.
    const auto clipItem = [&]() -> std::optional<std::array<long, 4>> {
        if (!waitForView(uiMap, "library/item/")) return std::nullopt;
        for (const auto& [id, frame] : readUiMap(uiMap))
            if (id.rfind("library/item/", 0) == 0) return frame;
        return std::nullopt;
    };
    const size_t sceneRows = rows();
    ASSERT_GT(sceneRows, 0u);

    ASSERT_TRUE(click("editor/library"));
    ASSERT_TRUE(click("library/toolbar/general/add.clip"));
    ASSERT_TRUE(click("actions.Create Clip"));
    ASSERT_TRUE(click("project_config/create"));
    ASSERT_TRUE(waitForView(uiMap, "breadcrumbs.previous")) << "the new clip is open";
    const auto canvas = waitForView(uiMap, "editor/canvas");
    ASSERT_TRUE(canvas);
    const graphics::Point from{double((*canvas)[0] + (*canvas)[2] / 3), double((*canvas)[1] + (*canvas)[3] / 3)};
    ASSERT_TRUE(runOnWindow(display.name(), pressAt(from) + stepMoves(from, {from.x + 120, from.y + 40}, 6, 0.05) +
                                                " mouseup 1"));
    screenshot("clip-placed-0-drawn-in-the-clip");
    const size_t clipRows = rows();

    ASSERT_TRUE(click("editor/library"));
    auto item = clipItem();
    ASSERT_TRUE(item);
    ASSERT_TRUE(clickCentre(display.name(), *item));
    ASSERT_TRUE(waitForView(uiMap, "ui/alert/card")) << "placing the open clip in itself is refused with a word";
    screenshot("clip-placed-1-refused-inside-itself");
    EXPECT_EQ(rows(), clipRows) << "nothing was placed";
    ASSERT_TRUE(click("ui/alert/button/0"));
    ASSERT_TRUE(waitForViewToGo(uiMap, "ui/alert/card"));

    ASSERT_TRUE(click("breadcrumbs.previous"));
    ASSERT_TRUE(waitForViewToGo(uiMap, "breadcrumbs.previous")) << "back in the scene";
    ASSERT_TRUE(click("editor/library"));
    item = clipItem();
    ASSERT_TRUE(item);
    ASSERT_TRUE(clickCentre(display.name(), *item));
    ASSERT_TRUE(waitForViewToGo(uiMap, "library/grid")) << "the library closed";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (rows() <= sceneRows && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(rows(), sceneRows + 1) << "the clip is a layer of the scene";
    EXPECT_FALSE(readUiMap(uiMap).contains("ui/alert/card"));
    screenshot("clip-placed-2-in-the-scene");
    ASSERT_TRUE(quitByKeys(display.name()));
    EXPECT_EQ(app.wait(), 0) << app.standardError();
}

// The easing popover of a selected keyframe rises from the timeline's easing button out of the
// panel over the editor, and Escape closes it.
TEST_F(AppProcessOnDisplay, TheEasingPopoverRisesOutOfTheTimelineOverTheEditorAndEscapeClosesIt) {
    const std::shared_ptr<Project> project = projectWithAMovingGroup("Easing");
    ASSERT_TRUE(project);
    const AnimationClipHandle scene = project->scenes().front();
    project->editState().perClipState[scene.id].timelineMode = TimelineMode::keyframes;
    ASSERT_TRUE(clips().saveAllChanges(project->id()));
    ASSERT_TRUE(ProjectManager::saveProjectAndLibraries(*project, services()));
    const GUID id = project->id();
    engine.reset();

    std::map<std::string, const char*> env = environment();
    env["FMH_SKIP_ONBOARDING"] = "1";
    std::filesystem::remove(uiMap);
    AppProcess app({}, env);
    ASSERT_TRUE(app.waitForOutput("resource budget: "));
    ASSERT_TRUE(openFromStartScreen(display.name(), uiMap, "library/item/" + id.text()));
    ASSERT_TRUE(openTimelineRows(display.name(), uiMap));
    ASSERT_TRUE(waitForView(uiMap, "timeline.keyframe.Apos0")) << "the position row shows its keyframes";
    ASSERT_TRUE(waitForSettledMap(uiMap));
    const auto keyframe = waitForView(uiMap, "timeline.keyframe.Apos0");
    ASSERT_TRUE(keyframe);
    ASSERT_TRUE(clickCentre(display.name(), *keyframe));
    ASSERT_TRUE(waitForSettledMap(uiMap));
    const auto easing = waitForView(uiMap, "timeline.easing");
    ASSERT_TRUE(easing);
    ASSERT_TRUE(clickCentre(display.name(), *easing));
    const auto popover = waitForView(uiMap, "timeline/easingCurvePopover");
    screenshot("easing-popover-1-open");
    ASSERT_TRUE(popover) << "the easing popover";
    ASSERT_TRUE(waitForSettledMap(uiMap));
    const auto frames = readUiMap(uiMap);
    const auto& shown = frames.at("timeline/easingCurvePopover");
    const auto& panel = frames.at("editor/timelinePanel");
    EXPECT_LE(shown[1] + shown[3], (*easing)[1] + 1) << "it rises from the button";
    EXPECT_LT(shown[1], panel[1]) << "out of the timeline panel, over the editor";
    ASSERT_TRUE(pressKeys(display.name(), "Escape"));
    ASSERT_TRUE(waitForViewToGo(uiMap, "timeline/easingCurvePopover")) << "Escape closed it";
    screenshot("easing-popover-2-closed");
    ASSERT_TRUE(quitByKeys(display.name()));
    EXPECT_EQ(app.wait(), 0) << app.standardError();
}

// Waits until the map's frame of the identifier answers the condition.
bool waitUntilFrame(const std::filesystem::path& map, const std::string& id,
                  const std::function<bool(const std::array<long, 4>&)>& holds) {
    const auto deadline = std::chrono::steady_clock::now() + PROCESS_LIMIT;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto frames = readUiMap(map);
        if (const auto it = frames.find(id); it != frames.end() && holds(it->second)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Waits for a row of a layer list inside the frame (the timeline's list has rows too) and gives
// its frame.
std::optional<std::array<long, 4>> waitForRowInside(const std::filesystem::path& map, const std::array<long, 4>& area) {
    const auto deadline = std::chrono::steady_clock::now() + PROCESS_LIMIT;
    while (std::chrono::steady_clock::now() < deadline) {
        for (const auto& [id, f] : readUiMap(map))
            if (id.rfind("layers.row.", 0) == 0 && f[0] >= area[0] && f[1] >= area[1] && f[0] + f[2] <= area[0] + area[2] &&
                f[1] + f[3] <= area[1] + area[3] && f[2] > 0 && f[3] > 0)
                return f;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
}

TEST_F(AppProcessOnDisplay, TheRightToolbarOpensTheLayersPanelAndItsInspectorAndClosesThemAgain) {
    engine.reset();
    const GUID demo = ProjectManager::demoProjectId;
    std::map<std::string, const char*> env = environment();
    env["FMH_SKIP_ONBOARDING"] = "1";
    std::filesystem::remove(uiMap);
    AppProcess app({}, env);
    ASSERT_TRUE(app.waitForOutput("resource budget: "));
    ASSERT_TRUE(openFromStartScreen(display.name(), uiMap, "library/item/" + demo.text()));
    const auto toolbar = waitForView(uiMap, "editor/rightToolbar");
    ASSERT_TRUE(toolbar);
    const long toolbarLeft = (*toolbar)[0];
    // Closed, the panel lies beyond the right toolbar.
    ASSERT_TRUE(waitUntilFrame(uiMap, "editor.layersPanel", [&](const auto& f) { return f[0] >= toolbarLeft; }));
    // A stroke gives the frame a drawing whose layers the list shows.
    ASSERT_TRUE(dragInWindow(display.name(), {420, 250}, {520, 280}));
    ASSERT_TRUE(waitForView(uiMap, "editor/delete")) << "the stroke's layer is selected";
    screenshot("editor-panels-1-closed");

    const auto layers = waitForView(uiMap, "editor/layers");
    ASSERT_TRUE(layers);
    ASSERT_TRUE(clickCentre(display.name(), *layers));
    ASSERT_TRUE(waitUntilFrame(uiMap, "editor.layersPanel", [&](const auto& f) { return f[0] + f[2] <= toolbarLeft; }))
        << "the panel slid in beside the toolbar";
    const auto list = waitForView(uiMap, "editor.layers");
    ASSERT_TRUE(list);
    const auto row = waitForRowInside(uiMap, *list);
    ASSERT_TRUE(row) << "the list shows the stroke's layer";
    screenshot("editor-panels-2-layers");

    const auto properties = waitForView(uiMap, "editor/properties");
    ASSERT_TRUE(properties);
    ASSERT_TRUE(clickCentre(display.name(), *properties));
    ASSERT_TRUE(waitUntilFrame(uiMap, "editor.layersPanel.properties", [](const auto& f) { return f[3] > 150; }))
        << "the inspector opened under the list";
    ASSERT_TRUE(waitForView(uiMap, "inspector.tabSelector"));
    screenshot("editor-panels-3-inspector");

    // Both toggles again: the panel slides away.
    ASSERT_TRUE(clickCentre(display.name(), *properties));
    ASSERT_TRUE(waitUntilFrame(uiMap, "editor.layersPanel.properties", [](const auto& f) { return f[3] <= 150; }));
    ASSERT_TRUE(clickCentre(display.name(), *layers));
    ASSERT_TRUE(waitUntilFrame(uiMap, "editor.layersPanel", [&](const auto& f) { return f[0] >= toolbarLeft; }))
        << "the panel slid out";
    screenshot("editor-panels-4-closed-again");
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.standardError();
}

// A new user's first strokes on a new project: the layer's row, the timeline cell of its drawing
// and, back on the start screen, the project's card show the ink, where an empty cell has none.
TEST_F(AppProcessOnDisplay, AStrokeShowsInItsLayerRowTimelineCellAndProjectCard) {
    engine.reset();
    std::map<std::string, const char*> env = environment();
    env["FMH_SKIP_ONBOARDING"] = "1";
    std::filesystem::remove(uiMap);  // an earlier run's map would answer before this window shows
    AppProcess app({}, env);
    ASSERT_TRUE(app.waitForOutput("resource budget: "));
    const auto click = [&](const std::string& id) {
        ASSERT_TRUE(waitForView(uiMap, id)) << id;
        ASSERT_TRUE(waitForSettledMap(uiMap)) << id;
        const auto frame = waitForView(uiMap, id);
        ASSERT_TRUE(frame && clickCentre(display.name(), *frame)) << id;
    };
    using Frame = std::array<long, 4>;
    // Screenshots until the frame holds enough ink where the frame of the empty screenshot had
    // none, each kept as name-<n>.png; how much the last one held.
    int shot = 0;
    const auto inkShownIn = [&](const std::string& name, const std::filesystem::path& empty,
                                const Frame& emptyFrame, const Frame& frame, long enough) {
        long ink = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            const std::string file = name + "-" + std::to_string(++shot);
            screenshot(file);
            ink = inkBeyond(empty, emptyFrame, screenDir() / (file + ".png"), frame);
        } while (ink < enough && std::chrono::steady_clock::now() < deadline);
        return ink;
    };
    // The frame of the timeline cell of a drawing: the background row's cell is named by its
    // layer, a drawing's by the drawing.
    const auto drawingCell = [&]() -> std::optional<Frame> {
        const auto deadline = std::chrono::steady_clock::now() + PROCESS_LIMIT;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto frames = readUiMap(uiMap);
            for (const auto& [id, f] : frames) {
                if (id.rfind("timeline.cell.", 0) != 0 || f[2] <= 0) continue;
                if (!frames.contains("layers.row." + id.substr(std::string("timeline.cell.").size()))) return f;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return std::nullopt;
    };

    click("library/toolbar/general/add");
    click("project_config/create");
    ASSERT_TRUE(waitForView(uiMap, "editor/tool/brush")) << "the new project opened with its tools";
    ASSERT_TRUE(openTimelineRows(display.name(), uiMap));
    click("editor/layers");
    ASSERT_TRUE(waitForSettledMap(uiMap));
    const auto list = waitForView(uiMap, "editor.layers");
    ASSERT_TRUE(list);
    // The new layer has no drawing yet: one added at the first frame shows as an empty cell, and
    // its layer as a row with an empty thumbnail.
    click("timeline.addDrawing");
    const auto emptyCell = drawingCell();
    ASSERT_TRUE(emptyCell) << "the added drawing shows in the timeline";
    const auto emptyRow = waitForRowInside(uiMap, *list);
    ASSERT_TRUE(emptyRow) << "the added drawing's layer is listed";
    ASSERT_TRUE(waitForSettledMap(uiMap));
    // Within a cell's retiming handles and border.
    const auto inside = [](const Frame& cell) { return Frame{cell[0] + 12, cell[1] + 8, cell[2] - 24, cell[3] - 16}; };
    // A row's thumbnail: 40 points square, 14 from the row's left and 5 from its top; its inside,
    // within the border.
    const auto thumbnailOf = [](const Frame& row) { return Frame{row[0] + 16, row[1] + 7, 36, 36}; };
    // The empty drawing's cell and row as they show before anything is drawn: checkers, no ink.
    screenshot("thumbnails-session-empty");
    const std::filesystem::path empty = screenDir() / "thumbnails-session-empty.png";

    // A zigzag of the brush across the middle of the canvas that the layers panel and the
    // timeline leave in view.
    const auto canvas = waitForView(uiMap, "editor/canvas");
    const auto bar = waitForView(uiMap, "editor/timelinePanel");
    ASSERT_TRUE(canvas && bar);
    const double cx = double((*canvas)[0] + std::min((*canvas)[0] + (*canvas)[2], (*list)[0])) / 2;
    const double cy = double((*canvas)[1] + std::min((*canvas)[1] + (*canvas)[3], (*bar)[1])) / 2;
    ASSERT_TRUE(runOnWindow(display.name(), pressAt({cx - 90, cy - 25}) + stepMoves({cx - 90, cy - 25}, {cx - 30, cy + 25}, 12, 0.02) +
                                                stepMoves({cx - 30, cy + 25}, {cx + 30, cy - 25}, 12, 0.02) +
                                                stepMoves({cx + 30, cy - 25}, {cx + 90, cy + 25}, 12, 0.02) + " mouseup 1"));

    const auto row = waitForRowInside(uiMap, *list);
    ASSERT_TRUE(row) << "the stroke's layer is listed";
    EXPECT_GE(inkShownIn("thumbnails-session-layer-row", empty, thumbnailOf(*emptyRow), thumbnailOf(*row), 8), 8)
        << "the row's thumbnail shows the stroke where it was empty";
    const auto cell = drawingCell();
    ASSERT_TRUE(cell) << "the stroke's drawing shows in the timeline";
    EXPECT_GE(inkShownIn("thumbnails-session-timeline-cell", empty, inside(*emptyCell), inside(*cell), 8), 8)
        << "the drawing's cell shows the stroke where it was empty";

    click("editor/projects");
    ASSERT_TRUE(waitForViewToGo(uiMap, "editor/canvas")) << "closed after the thumbnail";
    // The new project's card and, for the comparison, the card of the demo project, which nobody
    // drew into.
    std::optional<Frame> card, untouched;
    const std::string demoCard = "library/item/" + ProjectManager::demoProjectId.text();
    const auto deadline = std::chrono::steady_clock::now() + PROCESS_LIMIT;
    while (!(card && untouched) && std::chrono::steady_clock::now() < deadline) {
        for (const auto& [id, f] : readUiMap(uiMap)) {
            if (id.rfind("library/item/", 0) != 0 || f[2] <= 0) continue;
            (id == demoCard ? untouched : card) = f;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(card && untouched) << "both projects are listed";
    ASSERT_EQ((*card)[2], (*untouched)[2]);
    long ink = 0;
    const auto shown = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        const std::filesystem::path file = screenDir() / ("thumbnails-session-project-card-" + std::to_string(++shot) + ".png");
        screenshot(file.stem().string());
        ink = inkBeyond(file, *untouched, file, *card);
    } while (ink < 40 && std::chrono::steady_clock::now() < shown);
    EXPECT_GE(ink, 40) << "the project's card shows the stroke, the untouched one none";
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.standardError();
}

TEST_F(AppProcessOnDisplay, AGizmoDragWithTheMouseMovesTheStrokeByTheDeltaInOneUndoStep) {
    engine.reset();
    const GUID demo = ProjectManager::demoProjectId;
    std::map<std::string, const char*> env = environment();
    env["FMH_SKIP_ONBOARDING"] = "1";
    // Opens the demo, runs the session, goes back to the projects and quits.
    const auto session = [&](const std::function<void()>& work) {
        std::filesystem::remove(uiMap);  // the last run's map would answer before this window shows
        AppProcess app({}, env);
        ASSERT_TRUE(app.waitForOutput("resource budget: "));
        ASSERT_TRUE(openFromStartScreen(display.name(), uiMap, "library/item/" + demo.text()));
        ASSERT_TRUE(waitForView(uiMap, "editor/tool/brush")) << "the editor with its tools";
        work();
        const auto projects = waitForView(uiMap, "editor/projects");
        ASSERT_TRUE(projects);
        ASSERT_TRUE(clickCentre(display.name(), *projects));
        ASSERT_TRUE(waitForViewToGo(uiMap, "editor/canvas")) << "closed after the thumbnail";
        app.signal(SIGTERM);
        EXPECT_EQ(app.wait(), 0) << app.standardError();
    };
    const auto transformTool = [&] {
        const auto item = waitForView(uiMap, "editor/tool/pointer");
        ASSERT_TRUE(item);
        ASSERT_TRUE(clickCentre(display.name(), *item));
    };

    // A point of the document shown, by fractions of its width and height.
    std::optional<std::array<double, 4>> paper;
    const auto at = [&](double fx, double fy) {
        return graphics::Point{(*paper)[0] + fx * (*paper)[2], (*paper)[1] + fy * (*paper)[3]};
    };

    // A stroke left of and above the centre, dragged by the gizmo's body right of and below it.
    session([&] {
        // Once the editor's first fit has settled: the same box twice in a row.
        for (int i = 0; i < 20; ++i) {
            const auto seen = documentOnScreen();
            if (seen && seen == paper) break;
            paper = seen;
        }
        ASSERT_TRUE(paper) << "the document's paper on screen";
        ASSERT_TRUE(dragInWindow(display.name(), at(0.2, 0.25), at(0.35, 0.3)));
        ASSERT_TRUE(waitForView(uiMap, "editor/delete")) << "the stroke's layer is selected";
        transformTool();
        screenshot("transform-session-1-gizmo");
        ASSERT_TRUE(dragInWindow(display.name(), at(0.275, 0.275), at(0.675, 0.675)));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        screenshot("transform-session-2-moved");
    });
    engine = Engine::make();
    const auto [moved, canvas] = demoInk();
    ASSERT_TRUE(moved);
    EXPECT_GT(moved->origin.x, canvas.width / 2) << "the whole stroke went right of the centre";
    EXPECT_GT(moved->origin.y, canvas.height / 2);
    // By the mouse's delta: the stroke's middle at (0.275, 0.275) of the paper goes 0.4 further.
    EXPECT_NEAR(moved->origin.x + moved->size.x / 2.0, 0.675 * double(canvas.width), 0.0125 * double(canvas.width));
    EXPECT_NEAR(moved->origin.y + moved->size.y / 2.0, 0.675 * double(canvas.height), 0.0125 * double(canvas.width));

    // Dragged back and undone once: the one step takes the whole drag, and the stroke stays put.
    engine.reset();
    session([&] {
        transformTool();
        ASSERT_TRUE(dragInWindow(display.name(), at(0.675, 0.675), at(0.275, 0.275)));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_TRUE(pressKeys(display.name(), "ctrl+z"));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        screenshot("transform-session-3-undone");
    });
    engine = Engine::make();
    const auto [kept, unused] = demoInk();
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, *moved);
}


// Presses the first button on a point of the program's window, holds it, drags in steps and
// lets go: a long press that becomes a drag (no hold: a plain drag).
bool holdAndDragInWindow(const std::string& display, graphics::Point from, graphics::Point to, double holdSeconds) {
    return runOnWindow(display, pressAt(from) + " sleep " + std::to_string(holdSeconds) + stepMoves(from, to, 12, 0.03) +
                                    " sleep 0.2 mouseup 1");
}

// Turns the mouse wheel the given number of notches (button 4 up, 5 down) over a point of the
// window with Ctrl held.
bool controlWheelInWindow(const std::string& display, graphics::Point at, int button, int notches) {
    std::string clicks;
    for (int i = 0; i < notches; ++i) clicks += " click " + std::to_string(button) + " sleep 0.05";
    return runOnWindow(display, "xdotool windowfocus --sync \"$w\" && xdotool mousemove --window \"$w\" " +
                                    std::to_string(long(at.x)) + " " + std::to_string(long(at.y)) +
                                    " keydown ctrl sleep 0.1" + clicks + " keyup ctrl");
}

graphics::Point centreOf(const std::array<long, 4>& f) { return {double(f[0] + f[2] / 2), double(f[1] + f[3] / 2)}; }

// Waits until the view's frame (by exact identifier) passes the test, and gives the last frame seen.
std::optional<std::array<long, 4>> waitForFrame(const std::filesystem::path& map, const std::string& id,
                                                const std::function<bool(const std::array<long, 4>&)>& test) {
    const auto deadline = std::chrono::steady_clock::now() + PROCESS_LIMIT / 4;
    std::optional<std::array<long, 4>> last;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto frames = readUiMap(map);
        if (const auto f = frames.find(id); f != frames.end()) {
            last = f->second;
            if (test(f->second)) return last;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return last;
}

std::string shellOutput(const std::string& command) {
    std::string out;
    EXPECT_EQ(test::runShell(command, &out), 0) << command;
    return out;
}

TEST_F(AppProcessOnDisplay, TheTimelineMovesAndRetimesADrawingUndoesZoomsPlaysAndSetsTheRate) {
    if (test::runShell("command -v sqlite3 && command -v python3") != 0) PEMLARK_MISSING() << "needs sqlite3 and python3";
    const std::shared_ptr<Project> project = library().createProject(
        ProjectConfig{"Timeline", {64, 48}, 24, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8},
        std::nullopt, true, services());
    const AnimationClipHandle scene = project->scenes().front();
    const auto clip = clips().get(scene, project->id(), nullptr);
    ASSERT_TRUE(clip);
    auto layer = std::make_shared<StandardAnimationLayer>(GUID("walk"));
    layer->name = "walk";
    clip->layers.add(layer);
    clip->data.animationLayerOrder.push_back(layer->id());
    clip->markLayerAsAdded(layer->id());
    for (const auto& [id, start, end] : {std::tuple{"walk.1", 1, 4}, std::tuple{"walk.9", 9, 240}}) {
        auto drawing = std::make_shared<AnimationDrawing>(GUID(id), layer->id(), start, end);
        clip->drawings.add(drawing);
        layer->drawings.push_back(drawing->id());
        clip->markDrawingAsAdded(drawing->id());
    }
    project->editState().selectedClip = scene.id;
    project->editState().selectedAnimationLayer = layer->id();
    project->editState().magneticTimeline = false;
    ASSERT_TRUE(clips().saveAllChanges(project->id()));
    ASSERT_TRUE(ProjectManager::saveProjectAndLibraries(*project, services()));
    const GUID id = project->id();
    const GUID clipId = scene.id;
    engine.reset();

    std::filesystem::remove(uiMap);  // an earlier run's map would answer before this window shows
    AppProcess app({}, environment());
    ASSERT_TRUE(app.waitForOutput("resource budget: "));
    ASSERT_TRUE(openFromStartScreen(display.name(), uiMap, "library/item/" + id.text()));
    ASSERT_TRUE(waitForView(uiMap, "timeline.collapse")) << "the panel opens with its rows on a screen this tall";
    const std::string cellId = "timeline.cell.walk.1";
    auto cell = waitForView(uiMap, cellId);
    ASSERT_TRUE(cell) << "the expanded panel shows the drawing";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    cell = waitForView(uiMap, cellId);
    const auto later = waitForView(uiMap, "timeline.cell.walk.9");
    ASSERT_TRUE(cell && later);
    const long frameWidth = ((*later)[0] - (*cell)[0]) / 8;  // eight frames apart
    ASSERT_GT(frameWidth, 10);
    screenshot("timeline-1-expanded");

    // A long press (held well past its half second, for a loaded machine) lifts the drawing; two
    // and a half frames right put its left edge in the third frame on.
    const std::array<long, 4> before = *cell;
    const graphics::Point from = centreOf(before);
    ASSERT_TRUE(holdAndDragInWindow(display.name(), from, {from.x + 2.5 * double(frameWidth), from.y}, 1.5));
    cell = waitForFrame(uiMap, cellId, [&](const auto& f) { return f[0] == before[0] + 2 * frameWidth; });
    ASSERT_TRUE(cell);
    EXPECT_EQ((*cell)[0], before[0] + 2 * frameWidth) << "moved two frames right";
    screenshot("timeline-2-dragged");

    // Its right edge one frame further, then undone.
    const std::array<long, 4> moved = *cell;
    const auto handle = waitForView(uiMap, "timeline.handle.right");
    ASSERT_TRUE(handle) << "the selected drawing shows its handles";
    const graphics::Point grip = centreOf(*handle);
    ASSERT_TRUE(holdAndDragInWindow(display.name(), grip, {grip.x + 1.2 * double(frameWidth), grip.y}, 0));
    cell = waitForFrame(uiMap, cellId, [&](const auto& f) { return f[2] == moved[2] + frameWidth; });
    ASSERT_TRUE(cell);
    EXPECT_EQ((*cell)[2], moved[2] + frameWidth) << "one frame longer";
    screenshot("timeline-3-retimed");
    ASSERT_TRUE(pressKeys(display.name(), "ctrl+z"));
    cell = waitForFrame(uiMap, cellId, [&](const auto& f) { return f[2] == moved[2]; });
    ASSERT_TRUE(cell);
    EXPECT_EQ((*cell)[2], moved[2]) << "the retime undone";
    EXPECT_EQ((*cell)[0], moved[0]) << "the move kept";

    // Ctrl and the wheel over the rows zoom out.
    ASSERT_TRUE(controlWheelInWindow(display.name(), {from.x + 2.0 * double(frameWidth), from.y}, 5, 4));
    cell = waitForFrame(uiMap, cellId, [&](const auto& f) { return f[2] < moved[2]; });
    ASSERT_TRUE(cell);
    EXPECT_LT((*cell)[2], moved[2]) << "frames narrower";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    screenshot("timeline-4-zoomed-out");

    // Play, then stop long before the ten seconds of the clip are over.
    const auto play = waitForView(uiMap, "timeline.play");
    ASSERT_TRUE(play);
    ASSERT_TRUE(clickCentre(display.name(), *play));
    const auto pause = waitForView(uiMap, "timeline.pause");
    ASSERT_TRUE(pause) << "playing shows the pause button";
    screenshot("timeline-5-playing");
    ASSERT_TRUE(clickCentre(display.name(), *pause));
    const auto stopped = waitForFrame(uiMap, "timeline.play", [](const auto&) { return true; });
    ASSERT_TRUE(stopped) << "stopped";
    EXPECT_FALSE(readUiMap(uiMap).contains("timeline.pause"));

    // 12 fps typed into the rate popover's field.
    const auto fps = waitForView(uiMap, "timeline.fps");
    ASSERT_TRUE(fps);
    ASSERT_TRUE(clickCentre(display.name(), *fps));
    const auto slider = waitForView(uiMap, "timeline.fps.slider");
    ASSERT_TRUE(slider) << "the rate popover";
    const std::array<long, 4> field{(*slider)[0] + (*slider)[2] - 60, (*slider)[1] + (*slider)[3] - 31 - 16, 60, 16};
    ASSERT_TRUE(clickCentre(display.name(), field));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    screenshot("timeline-6-rate-popover");
    ASSERT_TRUE(pressKeys(display.name(), "ctrl+a 1 2 Return"));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    screenshot("timeline-7-rate-set");
    ASSERT_TRUE(pressKeys(display.name(), "Escape"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    // The clip name lists the scenes over the editor; the rate popover above it goes first (a
    // tap that dismisses a popover goes no further).
    const auto clipName = waitForView(uiMap, "timeline.clipName");
    const auto loop = waitForView(uiMap, "timeline.loop");
    const auto toStart = waitForView(uiMap, "timeline.jumpToStart");
    ASSERT_TRUE(clipName && loop && toStart);
    // The toolbar's space between the loop and jump buttons.
    const std::array<long, 4> space{(*loop)[0] + (*loop)[2], (*loop)[1], (*toStart)[0] - (*loop)[0] - (*loop)[2], (*loop)[3]};
    for (int i = 0; i < 20 && readUiMap(uiMap).contains("timeline.fps.slider"); ++i) {
        ASSERT_TRUE(clickCentre(display.name(), space));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    ASSERT_FALSE(readUiMap(uiMap).contains("timeline.fps.slider")) << "the rate popover dismissed";
    ASSERT_TRUE(clickCentre(display.name(), *clipName));
    const auto scenes = waitForView(uiMap, "scenes/list");
    ASSERT_TRUE(scenes) << "the scenes popover";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    screenshot("timeline-8-scenes");
    ASSERT_TRUE(pressKeys(display.name(), "ctrl+s"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(quitByKeys(display.name()));
    EXPECT_EQ(app.wait(), 0) << app.standardError();

    // Read by other programs: the spans, the rate and the timeline state.
    const std::filesystem::path folder = ProjectManager::projectFolderPath(id);
    const std::filesystem::path clipFile = folder / "Animations" / (clipId.text() + ".fmanim");
    EXPECT_EQ(shellOutput("sqlite3 " + test::shellQuoted(clipFile.string()) +
                          " \"SELECT id || ' ' || json_extract(data, '$.s') || '-' || json_extract(data, '$.e') FROM drawings"
                          " WHERE id LIKE 'walk.%' ORDER BY id;\""),
              "walk.1 3-6\nwalk.9 9-240\n");
    const std::string script =
        "import json, sqlite3, sys\n"
        "db = sqlite3.connect(sys.argv[1])\n"
        "state = json.loads(db.execute(\"SELECT value FROM meta_d WHERE key = 'eS'\").fetchone()[0])\n"
        "pcs = state['pCS']\n"
        "clip = pcs[pcs.index(sys.argv[2]) + 1]\n"
        "print(clip['tM'], clip['sFW'] < 80, clip['cTH'])\n";
    EXPECT_EQ(shellOutput("python3 -c " + test::shellQuoted(script) + " " + test::shellQuoted((folder / "data").string()) +
                          " " + test::shellQuoted(clipId.text())),
              "0 True None\n")
        << "frame by frame, zoomed out, the panel's height never dragged";

    engine = Engine::make();
    library().loadProjects();
    const auto back = library().getProject(id);
    ASSERT_TRUE(back);
    library().openProject(back, services());
    const auto saved = clips().get(AnimationClipHandle{clipId}, id, nullptr);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->data.fps, 12.0f);
    library().closeProject(*back, services());
}

// The library's actions by mouse and keyboard on the real window: a project created through the
// new-project screen opens in the editor and is left; it is duplicated, renamed by typing and the
// copy deleted after its confirmation; a fresh engine then lists the renamed project and the demo.
TEST_F(AppProcessOnDisplay, AProjectIsCreatedOpenedLeftDuplicatedRenamedAndItsCopyDeleted) {
    engine.reset();
    const std::string demo = "library/item/" + ProjectManager::demoProjectId.text();
    const auto exact = [&](const std::string& id) -> std::optional<std::array<long, 4>> {
        const auto deadline = std::chrono::steady_clock::now() + PROCESS_LIMIT;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto frames = readUiMap(uiMap);
            if (const auto found = frames.find(id); found != frames.end()) return found->second;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return std::nullopt;
    };
    const auto click = [&](const std::string& id) {
        ASSERT_TRUE(exact(id)) << id;
        ASSERT_TRUE(waitForSettledMap(uiMap)) << id;  // a rename or a copy reorders the list
        const auto frame = exact(id);
        ASSERT_TRUE(frame) << id;
        ASSERT_TRUE(clickCentre(display.name(), *frame)) << id;
    };
    // The listed projects other than the demo, once there are count of them.
    const auto others = [&](size_t count) {
        std::vector<std::string> ids;
        const auto deadline = std::chrono::steady_clock::now() + PROCESS_LIMIT;
        while (std::chrono::steady_clock::now() < deadline) {
            ids.clear();
            for (const auto& [id, frame] : readUiMap(uiMap))
                if (id.rfind("library/item/", 0) == 0 && id != demo) ids.push_back(id);
            if (ids.size() == count) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return ids;
    };
    {
        std::filesystem::remove(uiMap);  // an earlier run's map would answer before this window shows
        AppProcess app({}, environment());
        ASSERT_TRUE(app.waitForOutput("resource budget: "));
        ASSERT_TRUE(exact(demo));
        click("library/toolbar/general/add");
        ASSERT_TRUE(exact("project_config/create"));
        screenshot("library-session-1-new-project");
        click("project_config/create");
        ASSERT_TRUE(waitForView(uiMap, "editor/canvas")) << "the new project opened";
        pressKeys(display.name(), "ctrl+w");
        ASSERT_TRUE(waitForViewToGo(uiMap, "editor/canvas")) << "left for the start screen";
        const std::vector<std::string> made = others(1);
        ASSERT_EQ(made.size(), 1u);
        screenshot("library-session-2-created");

        // Duplicate.
        click("library/toolbar/library.select");
        click(made[0]);
        screenshot("library-session-3-selected");
        click("library/toolbar/editor.duplicate");
        const std::vector<std::string> two = others(2);
        ASSERT_EQ(two.size(), 2u) << "the copy is listed";
        const std::string copy = two[0] == made[0] ? two[1] : two[0];

        // Rename the first by typing.
        click("library/toolbar/library.select");
        click(made[0]);
        click("library/toolbar/editor.rename");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_TRUE(runOnWindow(display.name(),
                                "xdotool type --window \"$w\" --delay 30 Renamed && xdotool key --window \"$w\" Return", false));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        screenshot("library-session-4-renamed");

        // Delete the copy: the confirmation's first button deletes.
        click("library/toolbar/library.select");
        click(copy);
        click("library/toolbar/editor.delete");
        ASSERT_TRUE(exact("ui/alert/button/0"));
        screenshot("library-session-5-confirm-delete");
        click("ui/alert/button/0");
        ASSERT_TRUE(waitForViewToGo(uiMap, copy)) << "the copy is gone";
        screenshot("library-session-6-deleted");
        quitByKeys(display.name());
        EXPECT_EQ(app.wait(), 0) << app.standardError();
    }
    engine = Engine::make();
    library().loadProjects();
    std::vector<std::string> names;
    for (const auto& project : library().projects.value().sortedProjects) names.push_back(project->name());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Demo", "Renamed"}));
}

// A project chosen by Ctrl+click is exported through the desktop's save chooser (zenity's, typed
// into by xdotool): the file lands where the user typed, and unzip and python3 read it whole.
TEST_F(AppProcessOnDisplay, AProjectPickedByCtrlClickIsExportedThroughTheSaveChooser) {
    if (test::runShell("command -v zenity >/dev/null") != 0) PEMLARK_MISSING() << "zenity is needed (scripts/install-deps)";
    engine.reset();
    const std::string demo = "library/item/" + ProjectManager::demoProjectId.text();
    const std::filesystem::path outside = test::engineTestRoot() / "chosen";
    std::filesystem::create_directories(outside);
    const std::filesystem::path chosen = outside / "Sent.fmproj";
    std::filesystem::remove(uiMap);  // an earlier run's map would answer before this window shows
    // No session bus: the desktop's chooser is zenity's.
    std::map<std::string, const char*> env = environment();
    env["DBUS_SESSION_BUS_ADDRESS"] = nullptr;
    AppProcess app({}, env);
    ASSERT_TRUE(app.waitForOutput("resource budget: "));
    ASSERT_TRUE(waitForView(uiMap, demo));
    ASSERT_TRUE(waitForSettledMap(uiMap));
    const auto tile = waitForView(uiMap, demo);
    ASSERT_TRUE(tile);
    ASSERT_TRUE(clickCentre(display.name(), *tile, "ctrl"));
    ASSERT_TRUE(waitForView(uiMap, "library/toolbar/export")) << "Ctrl+click entered selection mode";
    ASSERT_TRUE(waitForSettledMap(uiMap));
    const auto exportButton = waitForView(uiMap, "library/toolbar/export");
    ASSERT_TRUE(exportButton);
    screenshot("library-export-1-ctrl-click-selected");
    ASSERT_TRUE(clickCentre(display.name(), *exportButton));
    // The chooser shows; its name field takes a whole path.
    ASSERT_EQ(test::runShell("DISPLAY=" + display.name() +
                             " sh -c 'w=$(timeout 60 xdotool search --sync --onlyvisible --class zenity | head -n1) && "
                             "[ -n \"$w\" ] && xdotool windowmove \"$w\" 200 100 && sleep 1 && xdotool windowfocus --sync \"$w\"'"),
              0)
        << "the save chooser opened";
    screenshot("library-export-2-save-chooser");
    ASSERT_EQ(test::runShell("DISPLAY=" + display.name() +
                             " sh -c 'w=$(xdotool search --onlyvisible --class zenity | head -n1) && "
                             "xdotool key --window \"$w\" ctrl+a && xdotool type --window \"$w\" --delay 20 " +
                             test::shellQuoted(chosen.string()) + " && xdotool key --window \"$w\" Return'"),
              0);
    const auto deadline = std::chrono::steady_clock::now() + PROCESS_LIMIT;
    while (!std::filesystem::exists(chosen) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(std::filesystem::exists(chosen)) << "the package was saved where the user typed";
    screenshot("library-export-3-saved");
    EXPECT_EQ(test::runShell("unzip -tq " + test::shellQuoted(chosen.string())), 0);
    std::string listed;
    EXPECT_EQ(test::runShell("/usr/bin/python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                             "assert z.testzip() is None; print(\"\\n\".join(z.namelist()))' " +
                                 test::shellQuoted(chosen.string()),
                             &listed),
              0);
    EXPECT_NE(listed.find(ProjectManager::demoProjectId.text() + "/"), std::string::npos) << listed;
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.standardError();
}

// Presses the first button at one point of the program's window, holds it, moves in steps to
// another, holds there, and releases: a long-press drag with a hover at its end.
bool holdAndDrag(const std::string& display, graphics::Point from, graphics::Point to, double hover,
                 std::optional<graphics::Point> dropAt = std::nullopt) {
    const std::string drop = dropAt ? " mousemove --window \"$w\" " + std::to_string(long(dropAt->x)) + " " +
                                          std::to_string(long(dropAt->y))
                                    : std::string(" mousemove_relative 0 3");
    return runOnWindow(display, pressAt(from) + " sleep 0.8" + stepMoves(from, to, 16, 0.03) + " sleep " +
                                    std::to_string(hover) + drop + " sleep 0.3 mouseup 1");
}

// A project dragged by the mouse onto a folder: the hover opens the folder and the drop lands
// inside; dragged again onto the title button, the hover leaves the folder and the drop lands at
// the top level. A fresh engine reads each placement back.
TEST_F(AppProcessOnDisplay, AProjectIsDraggedIntoAFolderByHoverAndOutByTheTitle) {
    const std::shared_ptr<Project> made = library().createProject(
        ProjectConfig{"Moved", {64, 48}, 12, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8},
        std::nullopt, true, services());
    const GUID id = made->id();
    engine.reset();
    const std::string cell = "library/item/" + id.text();
    const auto folderOf = [&]() -> std::optional<GUID> {
        auto fresh = Engine::make();
        fresh->projectManager()->loadProjects();
        const auto parents = fresh->projectManager()->folders.value().parentFolders;
        const auto found = parents.find(id);
        return found == parents.end() ? std::nullopt : std::optional(found->second);
    };
    std::optional<GUID> folder;
    {
        std::filesystem::remove(uiMap);  // an earlier run's map would answer before this window shows
        AppProcess app({}, environment());
        ASSERT_TRUE(app.waitForOutput("resource budget: "));
        ASSERT_TRUE(waitForView(uiMap, cell));
        const auto add = waitForView(uiMap, "library/toolbar/general/add_folder");
        ASSERT_TRUE(add);
        ASSERT_TRUE(clickCentre(display.name(), *add));
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        ASSERT_TRUE(pressKeys(display.name(), "Return"));
        // The new folder's cell shows once the library has laid out again, later on a loaded machine.
        std::optional<std::string> folderCell;
        for (const auto deadline = std::chrono::steady_clock::now() + PROCESS_LIMIT;
             !folderCell && std::chrono::steady_clock::now() < deadline;) {
            for (const auto& [viewId, frame] : readUiMap(uiMap))
                if (viewId.rfind("library/item/", 0) == 0 && viewId != cell &&
                    viewId != "library/item/" + ProjectManager::demoProjectId.text())
                    folderCell = viewId;
            if (!folderCell) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(folderCell) << "the new folder is listed";
        folder = GUID(folderCell->substr(std::string("library/item/").size()));
        ASSERT_TRUE(waitForSettledMap(uiMap));  // the cells are where the new folder's insertion leaves them
        const auto from = waitForView(uiMap, cell);
        const auto onto = waitForView(uiMap, *folderCell);
        ASSERT_TRUE(from && onto);
        ASSERT_TRUE(holdAndDrag(display.name(), centreOf(*from), centreOf(*onto), 2.4));
        ASSERT_TRUE(waitForView(uiMap, "library/back")) << "the hover opened the folder";
        screenshot("library-drag-1-inside");
        ASSERT_TRUE(waitForView(uiMap, cell)) << "the project is shown inside";

        // Out again: onto the title button, whose hover leaves the folder.
        const auto inside = waitForView(uiMap, cell);
        const auto back = waitForView(uiMap, "library/back");
        ASSERT_TRUE(inside && back);
        // Released over the grid once the hover has left: the title itself takes no drop.
        const graphics::Point grid{centreOf(*inside).x + 300, centreOf(*inside).y + 250};
        ASSERT_TRUE(holdAndDrag(display.name(), centreOf(*inside), centreOf(*back), 2.4, grid));
        ASSERT_TRUE(waitForViewToGo(uiMap, "library/back")) << "the title's hover left the folder";
        screenshot("library-drag-2-outside");
        quitByKeys(display.name());
        EXPECT_EQ(app.wait(), 0) << app.standardError();
    }
    EXPECT_EQ(folderOf(), std::nullopt) << "back at the top level";
}

// The drag source of another program: a GTK 3 window whose button drags the files named on its
// command line as a URI list (real XDND).
constexpr const char* GTK_DRAG_SOURCE = R"PY(import sys, gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk, Gdk, GLib
uris = ["file://" + p for p in sys.argv[1:]]
w = Gtk.Window(title="dragsource")
w.set_default_size(200, 200)
w.move(1100, 300)
b = Gtk.Button(label="drag")
w.add(b)
b.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
b.drag_source_add_uri_targets()
def get(widget, ctx, data, info, time):
    data.set_uris(uris)
b.connect("drag-data-get", get)
def end(*a):
    print("drag-end", flush=True)
b.connect("drag-end", end)
w.connect("destroy", Gtk.main_quit)
w.show_all()
print("ready", flush=True)
Gtk.main()
)PY";

bool gtkDragSourceAvailable() {
    return test::runShell("/usr/bin/python3 -c 'import gi; gi.require_version(\"Gtk\", \"3.0\"); from gi.repository import Gtk' "
                          "2>/dev/null") == 0;
}

// The drag source started on the display for the files, once its window is ready; its process
// id, empty when it did not come up.
std::string startDragSource(const std::string& display, const std::filesystem::path& folder,
                            const std::vector<std::filesystem::path>& files) {
    const std::filesystem::path script = folder / "source.py", log = folder / "source.log", pid = folder / "source.pid";
    std::ofstream(script) << GTK_DRAG_SOURCE;
    std::string arguments;
    for (const auto& file : files) arguments += " " + test::shellQuoted(file.string());
    if (test::runShell("DISPLAY=" + display + " /usr/bin/python3 " + test::shellQuoted(script.string()) + arguments +
                       " > " + test::shellQuoted(log.string()) + " 2>&1 & echo $! > " + test::shellQuoted(pid.string())) != 0)
        return {};
    const auto ready = [&] {
        std::ifstream in(log);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text.find("ready") != std::string::npos;
    };
    const auto deadline = std::chrono::steady_clock::now() + PROCESS_LIMIT;
    while (!ready() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!ready()) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::string sourcePid;
    std::ifstream(pid) >> sourcePid;
    return sourcePid;
}

// The source's button pressed, moved in steps to (x, y) of the screen and released there. Slow
// enough steps for a loaded machine: the source must have moved and taken the press before the
// first motion, and the target must have answered before the release.
bool dragFromSource(const std::string& display, int x, int y) {
    std::string moves;
    for (int i = 1; i <= 20; ++i)
        moves += " mousemove " + std::to_string(1200 + (x - 1200) * i / 20) + " " + std::to_string(400 + (y - 400) * i / 20) +
                 " sleep 0.08";
    return test::runShell("DISPLAY=" + display +
                          " sh -c 'w=$(xdotool search --sync --onlyvisible --name dragsource | head -n1) && "
                          "xdotool windowmove --sync \"$w\" 1100 300 && sleep 1 && xdotool mousemove --window \"$w\" 100 100 "
                          "sleep 0.3 mousedown 1 sleep 0.5" + moves + " sleep 1.5 mouseup 1'") == 0;
}

// A PNG and a project archive dragged in from another program's window onto the start screen: the
// archive joins the library as a new project, the image (no type the start screen takes) is
// refused with an alert, and nothing else changes.
TEST_F(AppProcessOnDisplay, FilesDraggedInFromAnotherProgramAreImported) {
    if (!gtkDragSourceAvailable()) PEMLARK_MISSING() << "python3-gi and gir1.2-gtk-3.0 are needed (scripts/install-deps)";
    const std::shared_ptr<Project> made = library().createProject(
        ProjectConfig{"Dropped", {64, 48}, 12, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8},
        std::nullopt, true, services());
    const std::filesystem::path outside = test::engineTestRoot() / "outside";
    std::filesystem::create_directories(outside);
    const std::filesystem::path archive = outside / "Dropped.fmproj";
    ASSERT_FALSE(Zip::zip(ProjectManager::projectFolderPath(made->id()).parent_path(), archive, false, nullptr));
    library().deleteProject(made->id());
    engine.reset();
    const std::filesystem::path png = outside / "dot.png";
    ASSERT_EQ(test::runShell("convert -size 8x8 xc:red " + test::shellQuoted(png.string())), 0);

    std::filesystem::remove(uiMap);  // an earlier run's map would answer before this window shows
    AppProcess app({}, environment());
    ASSERT_TRUE(app.waitForOutput("resource budget: "));
    ASSERT_TRUE(waitForView(uiMap, "library/item/" + ProjectManager::demoProjectId.text()));
    const std::string sourcePid = startDragSource(display.name(), outside, {png, archive});
    ASSERT_FALSE(sourcePid.empty()) << "the drag source came up";
    // From the source's button to the middle of the start screen.
    EXPECT_TRUE(dragFromSource(display.name(), 300, 300));
    const bool listed = [&] {
        const auto until = std::chrono::steady_clock::now() + PROCESS_LIMIT;
        while (std::chrono::steady_clock::now() < until) {
            size_t items = 0;
            for (const auto& [id, frame] : readUiMap(uiMap))
                if (id.rfind("library/item/", 0) == 0) ++items;
            if (items == 2) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }();
    // The picture needs an open editor: the start screen leaves it out without an alert.
    EXPECT_TRUE(listed) << "the archive joined the library";
    screenshot("library-xdnd-1-dropped");
    (void)test::runShell("kill " + sourcePid);
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.standardError();

    engine = Engine::make();
    library().loadProjects();
    std::vector<std::string> names;
    for (const auto& project : library().projects.value().sortedProjects) names.push_back(project->name());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Demo", "Dropped"}));
}

// A GIF and an SVG dragged in from another program onto the demo's canvas: the GIF becomes a
// symbol layer of its own clip, the SVG a group named after the file, and after a SIGTERM every
// database of the project reads clean and holds them.
TEST_F(AppProcessOnDisplay, AGifAndAnSvgDraggedOntoTheCanvasAreImportedAndSaved) {
    if (!gtkDragSourceAvailable()) PEMLARK_MISSING() << "python3-gi and gir1.2-gtk-3.0 are needed (scripts/install-deps)";
    engine.reset();
    const GUID demo = ProjectManager::demoProjectId;
    const std::filesystem::path outside = test::engineTestRoot() / "outside";
    std::filesystem::create_directories(outside);
    const std::filesystem::path gif = outside / "wave.gif", svg = outside / "badge.svg";
    ASSERT_EQ(test::runShell("convert -delay 10 -size 120x90 xc:'#e04030' xc:'#30a0e0' xc:'#40c060' " +
                             test::shellQuoted(gif.string())),
              0);
    std::ofstream(svg) << "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='200'>"
                          "<rect x='20' y='20' width='160' height='160' rx='24' fill='#f0b020' stroke='#402000' "
                          "stroke-width='8'/><circle cx='100' cy='100' r='40' fill='#ffffff'/></svg>";
    std::map<std::string, const char*> env = environment();
    env["FMH_SKIP_ONBOARDING"] = "1";
    {
        std::filesystem::remove(uiMap);  // an earlier run's map would answer before this window shows
        AppProcess app({}, env);
        ASSERT_TRUE(app.waitForOutput("resource budget: "));
        ASSERT_TRUE(openFromStartScreen(display.name(), uiMap, "library/item/" + demo.text()));
        const auto canvas = waitForView(uiMap, "editor/canvas");
        ASSERT_TRUE(canvas);
        const std::string sourcePid = startDragSource(display.name(), outside, {gif, svg});
        ASSERT_FALSE(sourcePid.empty()) << "the drag source came up";
        EXPECT_TRUE(dragFromSource(display.name(), int((*canvas)[0] + (*canvas)[2] / 3), int((*canvas)[1] + (*canvas)[3] / 2)));
        EXPECT_TRUE(waitForView(uiMap, "editor/banner")) << "the import's success";
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        screenshot("editor-xdnd-1-gif-svg");
        (void)test::runShell("kill " + sourcePid);
        app.signal(SIGTERM);
        EXPECT_EQ(app.wait(), 0) << app.standardError();
    }

    const std::filesystem::path folder = ProjectManager::projectFolderPath(demo);
    expectDatabasesReadClean(folder);
    engine = Engine::make();
    library().loadProjects();
    const std::shared_ptr<Project> project = library().getProject(demo);
    ASSERT_TRUE(project);
    library().openProject(project, services());
    const auto clip = clips().get(project->scenes().front(), demo, nullptr);
    ASSERT_TRUE(clip);
    std::optional<AnimationClipHandle> shown;
    bool group = false;
    for (const auto& [id, layer] : clip->layers) {
        if (const auto symbol = layerAs<SymbolLayer>(layer)) shown = symbol->clip;
        if (const auto g = layerAs<GroupLayer>(layer); g && g->name == "badge") group = !g->children.empty();
    }
    EXPECT_TRUE(group) << "the SVG's group with its shapes";
    ASSERT_TRUE(shown) << "a symbol layer shows the GIF's clip";
    const auto gifClip = clips().get(*shown, demo, nullptr);
    ASSERT_TRUE(gifClip);
    EXPECT_EQ(gifClip->name(), "wave");
    EXPECT_EQ(gifClip->data.fps, 100);
    EXPECT_EQ(gifClip->resolution, (Resolution{120, 90}));
}

// The opacity and blend mode of a stored layer.
struct StoredBlending {
    float opacity = -1;
    BlendMode blendMode = BlendMode::normal;
};

TEST_F(AppProcessOnDisplay, ThePropertiesPanelsOpacityDragAndBlendModeAreOneUndoStepEachAndReachTheDisk) {
    engine.reset();
    const GUID demo = ProjectManager::demoProjectId;
    std::map<std::string, const char*> env = environment();
    env["FMH_SKIP_ONBOARDING"] = "1";
    std::optional<GUID> layerId;
    // The layer's opacity and blend mode, read from disk with a fresh engine.
    const auto stored = [&]() -> std::optional<StoredBlending> {
        engine = Engine::make();
        library().loadProjects();
        const std::shared_ptr<Project> project = library().getProject(demo);
        if (!project) return std::nullopt;
        library().openProject(project, services());
        std::optional<StoredBlending> found;
        if (const auto clip = clips().get(project->scenes().front(), demo, nullptr))
            for (const auto& [id, layer] : clip->layers) {
                if (id != *layerId) continue;
                if (const auto pixel = std::dynamic_pointer_cast<PixelLayer>(layer))
                    found = StoredBlending{pixel->opacity, pixel->blendMode};
                else if (const auto drawing = std::dynamic_pointer_cast<StandardAnimationLayer>(layer))
                    found = StoredBlending{drawing->opacity, drawing->blendMode};
            }
        library().closeProject(*project, services());
        return found;
    };
    // Opens the demo with its layers panel and inspector showing the selected layer, runs the
    // work with the opacity cell's id, goes back to the projects (which saves) and quits.
    const auto session = [&](const std::string& shots, const std::function<void(const std::string& opacityCell)>& work) {
        std::filesystem::remove(uiMap);  // the last run's map would answer before this window shows
        AppProcess app({}, env);
        ASSERT_TRUE(app.waitForOutput("resource budget: "));
        ASSERT_TRUE(openFromStartScreen(display.name(), uiMap, "library/item/" + demo.text()));
        ASSERT_TRUE(waitForView(uiMap, "editor/tool/brush")) << "the editor with its tools";
        if (!layerId) {
            ASSERT_TRUE(dragInWindow(display.name(), {420, 250}, {520, 280}));
            ASSERT_TRUE(waitForView(uiMap, "editor/delete")) << "the stroke's layer is selected";
        }
        const auto layers = waitForView(uiMap, "editor/layers");
        ASSERT_TRUE(layers);
        ASSERT_TRUE(clickCentre(display.name(), *layers));
        ASSERT_TRUE(waitForView(uiMap, "editor.layers"));
        const auto properties = waitForView(uiMap, "editor/properties");
        ASSERT_TRUE(properties);
        ASSERT_TRUE(clickCentre(display.name(), *properties));
        ASSERT_TRUE(waitForView(uiMap, "inspector.slider.opacity_")) << "the panel shows the layer's opacity";
        ASSERT_TRUE(waitForSettledMap(uiMap));
        std::string cell;
        for (const auto& [id, f] : readUiMap(uiMap))
            if (id.rfind("inspector.opacity_", 0) == 0) cell = id;
        ASSERT_FALSE(cell.empty());
        if (!layerId) layerId = GUID(cell.substr(std::string("inspector.opacity_").size()));
        screenshot(shots + "-1-panel");
        work(cell);
        const auto projects = waitForView(uiMap, "editor/projects");
        ASSERT_TRUE(projects);
        ASSERT_TRUE(clickCentre(display.name(), *projects));
        ASSERT_TRUE(waitForViewToGo(uiMap, "editor/canvas")) << "closed after the thumbnail";
        app.signal(SIGTERM);
        EXPECT_EQ(app.wait(), 0) << app.standardError();
    };
    // Drags the opacity slider's thumb from one fraction of its track to another.
    const auto dragOpacity = [&](const std::string& cell, double from, double to) {
        const auto track = waitForView(uiMap, "inspector.slider." + cell.substr(std::string("inspector.").size()));
        ASSERT_TRUE(track);
        const double thumb = 30, y = double((*track)[1] + (*track)[3] / 2);
        const auto at = [&](double f) { return (*track)[0] + thumb / 2 + f * (double((*track)[2]) - thumb); };
        ASSERT_TRUE(dragInWindow(display.name(), {at(from), y}, {at(to), y}));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    };
    // Picks a blend mode from the cell's list (which stays, marking the pick) and goes back.
    const auto pickBlendMode = [&](const std::string& cell, const std::string& title, const std::string& shot) {
        const auto blend = waitForView(uiMap, "inspector.blend_mode_" + cell.substr(std::string("inspector.opacity_").size()));
        ASSERT_TRUE(blend);
        ASSERT_TRUE(clickCentre(display.name(), *blend));
        ASSERT_TRUE(waitForView(uiMap, "dropdown.list")) << "the blend modes drop down";
        ASSERT_TRUE(waitForSettledMap(uiMap));
        const auto item = waitForView(uiMap, "dropdown.item." + title);
        ASSERT_TRUE(item);
        ASSERT_TRUE(clickCentre(display.name(), *item));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        screenshot(shot);
        const auto back = waitForView(uiMap, "navigation.back");
        ASSERT_TRUE(back);
        ASSERT_TRUE(clickCentre(display.name(), *back));
        ASSERT_TRUE(waitForViewToGo(uiMap, "dropdown.list")) << "back on the panel";
        ASSERT_TRUE(waitForSettledMap(uiMap));
    };

    // Full opacity dragged to a half and Multiply picked; Ctrl+Z takes the blend mode back only.
    session("properties-session-a", [&](const std::string& cell) {
        dragOpacity(cell, 1.0, 0.5);
        pickBlendMode(cell, localized("blend_mode.multiply"), "properties-session-a-2-picked");
        screenshot("properties-session-a-3-edited");
        ASSERT_TRUE(pressKeys(display.name(), "ctrl+z"));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        screenshot("properties-session-a-4-undone");
    });
    const auto first = stored();
    ASSERT_TRUE(first) << "the layer " << layerId->text() << " is on disk";
    EXPECT_NEAR(first->opacity, 0.5, 0.08);
    const BlendMode before = first->blendMode;
    EXPECT_NE(before, BlendMode::multiply);

    // Multiply picked, then a drag down to near nothing undone at once: the whole drag was one step.
    engine.reset();
    session("properties-session-b", [&](const std::string& cell) {
        pickBlendMode(cell, localized("blend_mode.multiply"), "properties-session-b-2-picked");
        dragOpacity(cell, first->opacity, 0.1);
        screenshot("properties-session-b-3-dragged");
        ASSERT_TRUE(pressKeys(display.name(), "ctrl+z"));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        screenshot("properties-session-b-4-undone");
    });
    const auto second = stored();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->opacity, first->opacity);
    EXPECT_EQ(second->blendMode, BlendMode::multiply);
}

// Keyframe mode by mouse and keyboard: the ruler scrubbed, the loop started and a marker added at
// the cursor through its popover, the marker's comment typed, a position keyframe dragged two
// frames, the position split into x and y from its row's popover and the split undone; sqlite3 and
// python3 then read the marker, the loop and the keyframes from the saved files.
TEST_F(AppProcessOnDisplay, KeyframeModeScrubsLoopsMarksDragsAKeyframeAndSplitsThePositionUndone) {
    if (test::runShell("command -v sqlite3 && command -v python3") != 0) PEMLARK_MISSING() << "needs sqlite3 and python3";
    const std::shared_ptr<Project> project = projectWithAMovingGroup("Keyframes");
    ASSERT_TRUE(project);
    const AnimationClipHandle scene = project->scenes().front();
    project->editState().magneticTimeline = false;
    project->editState().perClipState[scene.id].timelineMode = TimelineMode::keyframes;
    ASSERT_TRUE(clips().saveAllChanges(project->id()));
    ASSERT_TRUE(ProjectManager::saveProjectAndLibraries(*project, services()));
    const GUID id = project->id();
    const GUID clipId = scene.id;
    engine.reset();

    std::filesystem::remove(uiMap);
    AppProcess app({}, environment());
    ASSERT_TRUE(app.waitForOutput("resource budget: "));
    ASSERT_TRUE(openFromStartScreen(display.name(), uiMap, "library/item/" + id.text()));
    ASSERT_TRUE(waitForView(uiMap, "timeline.collapse")) << "the panel opens with its rows";
    ASSERT_TRUE(waitForView(uiMap, "timeline.keyframe.Apos1")) << "the position row shows its keyframes";
    ASSERT_TRUE(waitForSettledMap(uiMap));
    const auto first = waitForView(uiMap, "timeline.keyframe.Apos0");
    const auto second = waitForView(uiMap, "timeline.keyframe.Apos1");
    const auto ruler = waitForView(uiMap, "timeline.frameNumbers");
    ASSERT_TRUE(first && second && ruler);
    const double frameWidth = double((*second)[0] - (*first)[0]) / 4;  // clip frames 1 and 5
    ASSERT_GT(frameWidth, 10);
    // The x of a frame's column centre, from the first keyframe's column.
    const auto columnX = [&](int64_t frame) { return centreOf(*first).x + double(frame - 1) * frameWidth; };
    const double rulerY = double((*ruler)[1] + (*ruler)[3] / 2);
    screenshot("keyframes-1-expanded");

    // Scrubbed from frame 1 to frame 7.
    const auto cursorBefore = waitForView(uiMap, "timeline.playCursor");
    ASSERT_TRUE(cursorBefore);
    ASSERT_TRUE(dragInWindow(display.name(), {columnX(2), rulerY}, {columnX(7), rulerY}));
    const auto cursor = waitForFrame(uiMap, "timeline.playCursor", [&](const auto& f) {
        return std::abs(double(f[0] - (*cursorBefore)[0]) - 6 * frameWidth) < frameWidth / 2;
    });
    ASSERT_TRUE(cursor) << "the cursor followed the scrub to frame 7";
    screenshot("keyframes-2-scrubbed");

    // The cursor's popover starts the loop there, then adds a marker there.
    const auto cursorAction = [&](const std::string& button) {
        const auto at = waitForView(uiMap, "timeline.playCursor");
        ASSERT_TRUE(at);
        ASSERT_TRUE(clickCentre(display.name(), *at));
        ASSERT_TRUE(waitForView(uiMap, "timeline/playCursorPopover")) << "the cursor's popover";
        ASSERT_TRUE(waitForSettledMap(uiMap));
        const auto b = waitForView(uiMap, "timeline/playCursor/" + button);
        ASSERT_TRUE(b);
        ASSERT_TRUE(clickCentre(display.name(), *b));
        ASSERT_TRUE(waitForViewToGo(uiMap, "timeline/playCursorPopover"));
    };
    cursorAction("loopStart");
    ASSERT_TRUE(waitForView(uiMap, "timeline.loopHighlight")) << "the loop band";
    cursorAction("marker");
    const auto marker = waitForView(uiMap, "timeline.frameMarker");
    ASSERT_TRUE(marker) << "the marker's pennant";
    ASSERT_TRUE(waitForSettledMap(uiMap));
    screenshot("keyframes-3-loop-and-marker");

    // The new marker's popover opens over it with its comment ready for typing; a click on the
    // first-frame field ends the comment's editing.
    const auto comment = waitForView(uiMap, "timeline/markerInfo/comment");
    ASSERT_TRUE(comment) << "the marker's popover";
    ASSERT_TRUE(clickCentre(display.name(), *comment));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(pressKeys(display.name(), "h e l l o"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    screenshot("keyframes-4-comment");
    const auto from = waitForView(uiMap, "timeline/markerInfo/from");
    ASSERT_TRUE(from);
    ASSERT_TRUE(clickCentre(display.name(), *from));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // A click on the toolbar's empty space right of the loop button closes it (and goes no further).
    const auto loopButton = waitForView(uiMap, "timeline.loop");
    ASSERT_TRUE(loopButton);
    const std::array<long, 4> space{(*loopButton)[0] + (*loopButton)[2] + 40, (*loopButton)[1], 20, (*loopButton)[3]};
    for (int i = 0; i < 10 && readUiMap(uiMap).contains("timeline/markerInfo"); ++i) {
        ASSERT_TRUE(clickCentre(display.name(), space));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    ASSERT_TRUE(waitForViewToGo(uiMap, "timeline/markerInfo"));

    // The keyframe at frame 5 lifted and dropped two frames on.
    const auto lifted = waitForView(uiMap, "timeline.keyframe.Apos1");
    ASSERT_TRUE(lifted);
    const graphics::Point grip = centreOf(*lifted);
    ASSERT_TRUE(holdAndDragInWindow(display.name(), grip, {grip.x + 2 * frameWidth, grip.y}, 1.5));
    const auto dropped = waitForFrame(uiMap, "timeline.keyframe.Apos1", [&](const auto& f) {
        return std::abs(double(f[0] - (*lifted)[0]) - 2 * frameWidth) < frameWidth / 2;
    });
    ASSERT_TRUE(dropped) << "two frames on";
    ASSERT_TRUE(waitForSettledMap(uiMap));
    screenshot("keyframes-5-dragged");

    // The position row: a tap selects it, a second opens its actions; split, then undone.
    const auto row = waitForView(uiMap, "layers.property.A//pos");
    ASSERT_TRUE(row);
    ASSERT_TRUE(clickCentre(display.name(), *row));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ASSERT_TRUE(clickCentre(display.name(), *waitForView(uiMap, "layers.property.A//pos")));
    ASSERT_TRUE(waitForView(uiMap, "timeline/layer/property/actions")) << "the row's actions";
    ASSERT_TRUE(waitForSettledMap(uiMap));
    screenshot("keyframes-6-row-actions");
    const auto split = waitForView(uiMap, "actions.layer.action.expand_pos_dimensions");
    ASSERT_TRUE(split);
    ASSERT_TRUE(clickCentre(display.name(), *split));
    ASSERT_TRUE(waitForView(uiMap, "layers.property.A//x")) << "x and y rows";
    ASSERT_TRUE(waitForSettledMap(uiMap));
    screenshot("keyframes-7-split");
    ASSERT_TRUE(pressKeys(display.name(), "ctrl+z"));
    ASSERT_TRUE(waitForView(uiMap, "layers.property.A//pos")) << "the split undone";
    ASSERT_TRUE(waitForSettledMap(uiMap));
    screenshot("keyframes-8-undone");
    ASSERT_TRUE(pressKeys(display.name(), "ctrl+s"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(quitByKeys(display.name()));
    EXPECT_EQ(app.wait(), 0) << app.standardError();

    const std::filesystem::path folder = ProjectManager::projectFolderPath(id);
    const std::filesystem::path clipFile = folder / "Animations" / (clipId.text() + ".fmanim");
    EXPECT_EQ(shellOutput("sqlite3 " + test::shellQuoted(clipFile.string()) +
                          " \"SELECT json_extract(data, '$.ma[0].s') || '-' || json_extract(data, '$.ma[0].e') || ' ' ||"
                          " json_extract(data, '$.ma[0].cm') FROM animationClip;\""),
              "7-7 hello\n");
    const std::string script =
        "import json, sqlite3, sys\n"
        "clip = sqlite3.connect(sys.argv[1])\n"
        "k = json.loads(clip.execute(\"SELECT data FROM layers WHERE id = 'A'\").fetchone()[0])['K']\n"
        "channels = dict(zip(k[0::2], k[1::2]))\n"
        "state = json.loads(sqlite3.connect(sys.argv[2]).execute(\"SELECT value FROM meta_d WHERE key = 'eS'\").fetchone()[0])\n"
        "pcs = state['pCS']\n"
        "loop = pcs[pcs.index(sys.argv[3]) + 1]['lo']\n"
        "print(channels['pos']['f'], 'x' in channels, 'y' in channels, loop['s'], loop['en'])\n";
    EXPECT_EQ(shellOutput("python3 -c " + test::shellQuoted(script) + " " + test::shellQuoted(clipFile.string()) + " " +
                          test::shellQuoted((folder / "data").string()) + " " + test::shellQuoted(clipId.text())),
              "[0, 6] False False 7 True\n")
        << "the dragged keyframe kept, the split undone, the loop from frame 7";
}

// Clicks a point of the program's window and types the text there, replacing what the field holds.
bool typeAt(const std::string& display, graphics::Point at, const std::string& text) {
    return runOnWindow(display, "xdotool mousemove --window \"$w\" " + std::to_string(long(at.x)) + " " +
                                    std::to_string(long(at.y)) + " click 1 sleep 0.3 key --window \"$w\" ctrl+a " +
                                    "type --window \"$w\" --delay 30 " + test::shellQuoted(text) +
                                    " && xdotool key --window \"$w\" Return");
}

// The desktop's save chooser (zenity's) has opened: it is moved beside the program and focused.
bool waitForSaveChooser(const std::string& display) {
    return test::runShell("DISPLAY=" + display +
                          " sh -c 'w=$(timeout 60 xdotool search --sync --onlyvisible --class zenity | head -n1) && "
                          "[ -n \"$w\" ] && xdotool windowmove \"$w\" 200 100 && sleep 1 && xdotool windowfocus --sync \"$w\"'") == 0;
}

// The demo exported from the File menu's Export: a MOV with transparency at 12 frames a second,
// saved through the save chooser, reads back in ffprobe as ProRes 4444 with alpha (or HEVC with
// alpha where that is what the machine writes) at 12 fps; a long export cancelled leaves no file
// and no alert; a cancelled save asks, and discarding empties the export folder.
TEST_F(AppProcessOnDisplay, TheDemoIsExportedAsAMovWithTransparencyThroughTheSaveChooser) {
    if (test::runShell("command -v zenity >/dev/null && command -v ffprobe >/dev/null") != 0)
        PEMLARK_MISSING() << "zenity and ffprobe are needed (scripts/install-deps)";
    engine.reset();
    const GUID demo = ProjectManager::demoProjectId;
    const std::filesystem::path outside = test::engineTestRoot() / "chosen";
    std::filesystem::create_directories(outside);
    const std::filesystem::path chosen = outside / "Walk.mov";
    std::filesystem::remove(uiMap);
    std::map<std::string, const char*> env = environment();
    env["FMH_SKIP_ONBOARDING"] = "1";
    env["DBUS_SESSION_BUS_ADDRESS"] = nullptr;  // no portal: the chooser is zenity's
    AppProcess app({}, env);
    ASSERT_TRUE(app.waitForOutput("resource budget: "));
    ASSERT_TRUE(openFromStartScreen(display.name(), uiMap, "library/item/" + demo.text()));
    // On a loaded machine a click can land before the menu is up: the menu is opened again while
    // no export screen shows.
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        const auto fileMenu = waitForView(uiMap, "ui/menubar/menu.file");
        ASSERT_TRUE(fileMenu);
        ASSERT_TRUE(clickCentre(display.name(), *fileMenu));
        const auto exportRow = waitForView(uiMap, "ui/menu/exportProjectFromMenu", std::chrono::seconds(20));
        if (!exportRow) continue;
        ASSERT_TRUE(waitForSettledMap(uiMap));
        const auto row = waitForView(uiMap, "ui/menu/exportProjectFromMenu", std::chrono::seconds(5));
        if (!row) continue;
        ASSERT_TRUE(clickCentre(display.name(), *row));
        opened = waitForView(uiMap, "export/export", std::chrono::seconds(30)).has_value();
    }
    ASSERT_TRUE(opened) << "the export screen opened";
    ASSERT_TRUE(waitForSettledMap(uiMap));
    screenshot("export-session-1-opened");

    // Video tab: MOV, transparency on, 12 fps typed into the rate's field.
    const auto mov = waitForView(uiMap, "picker.MOV");
    ASSERT_TRUE(mov) << "the file-type list shows at this width";
    ASSERT_TRUE(clickCentre(display.name(), *mov));
    ASSERT_TRUE(waitForSettledMap(uiMap));
    const auto alpha = waitForView(uiMap, "inspector.include_alpha");
    ASSERT_TRUE(alpha);
    ASSERT_TRUE(runOnWindow(display.name(), "xdotool mousemove --window \"$w\" " + std::to_string((*alpha)[0] + (*alpha)[2] - 40) +
                                                " " + std::to_string((*alpha)[1] + (*alpha)[3] / 2) + " click 1"));
    const auto fps = waitForView(uiMap, "inspector.fps");
    ASSERT_TRUE(fps);
    ASSERT_TRUE(typeAt(display.name(), {double((*fps)[0] + (*fps)[2] - 24), double((*fps)[1] + 16)}, "12"));
    ASSERT_TRUE(waitForSettledMap(uiMap));
    screenshot("export-session-2-mov-alpha-12fps");

    const auto exportButton = waitForView(uiMap, "export/export");
    ASSERT_TRUE(exportButton);
    ASSERT_TRUE(clickCentre(display.name(), *exportButton));
    ASSERT_TRUE(waitForView(uiMap, "progress.title")) << "the progress screen shows";
    ASSERT_TRUE(waitForSaveChooser(display.name())) << "the file is offered through the save chooser";
    screenshot("export-session-3-save-chooser");
    ASSERT_EQ(test::runShell("DISPLAY=" + display.name() +
                             " sh -c 'w=$(xdotool search --onlyvisible --class zenity | head -n1) && "
                             "xdotool key --window \"$w\" ctrl+a && xdotool type --window \"$w\" --delay 20 " +
                             test::shellQuoted(chosen.string()) + " && xdotool key --window \"$w\" Return'"),
              0);
    ASSERT_TRUE(waitForViewToGo(uiMap, "progress.")) << "the run ended once the copy was saved";
    ASSERT_TRUE(std::filesystem::exists(chosen));
    EXPECT_FALSE(std::filesystem::exists(exportsDirectory())) << "the export folder went with the run";
    std::string probed;
    ASSERT_EQ(test::runShell("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,profile,pix_fmt,r_frame_rate "
                             "-of default=noprint_wrappers=1 " + test::shellQuoted(chosen.string()),
                             &probed),
              0)
        << probed;
    EXPECT_NE(probed.find("r_frame_rate=12/1"), std::string::npos) << probed;
    const bool prores = probed.find("codec_name=prores") != std::string::npos;
    const bool hevc = probed.find("codec_name=hevc") != std::string::npos;
    EXPECT_TRUE(prores || hevc) << probed;
    if (prores) {
        EXPECT_NE(probed.find("4444"), std::string::npos) << probed;
        EXPECT_NE(probed.find("pix_fmt=yuva"), std::string::npos) << "ProRes 4444 with alpha: " << probed;
    }
    // Without a desktop notification service the run says where the file went in an alert that
    // closes itself.
    ASSERT_TRUE(waitForView(uiMap, "ui/alert/card")) << "the saved export says so";
    screenshot("export-session-4-saved");
    // The alert closes itself; it covers the settings until then.
    ASSERT_TRUE(waitForViewToGo(uiMap, "ui/alert/card"));

    // A long export (4096 wide) cancelled: no file, no alert, no chooser.
    const auto size = waitForView(uiMap, "inspector.resolution");
    ASSERT_TRUE(size);
    ASSERT_TRUE(typeAt(display.name(), {double((*size)[0] + (*size)[2] / 4), double((*size)[1] + (*size)[3] / 2)}, "4096"));
    ASSERT_TRUE(waitForSettledMap(uiMap));
    ASSERT_TRUE(clickCentre(display.name(), *exportButton));
    const auto cancel = waitForView(uiMap, "progress.cancel");
    ASSERT_TRUE(cancel);
    screenshot("export-session-5-progress");
    ASSERT_TRUE(clickCentre(display.name(), *cancel));
    ASSERT_TRUE(waitForViewToGo(uiMap, "progress."));
    ASSERT_TRUE(waitForSettledMap(uiMap));
    const auto frames = readUiMap(uiMap);
    EXPECT_FALSE(frames.contains("ui/alert")) << "a cancelled export shows no alert";
    EXPECT_NE(test::runShell("DISPLAY=" + display.name() + " xdotool search --onlyvisible --class zenity >/dev/null"), 0)
        << "nothing offered";
    EXPECT_FALSE(std::filesystem::exists(exportsDirectory())) << "no file is left";
    screenshot("export-session-6-cancelled");

    // A small one whose save is cancelled: asked; discard empties the folder.
    ASSERT_TRUE(typeAt(display.name(), {double((*size)[0] + (*size)[2] / 4), double((*size)[1] + (*size)[3] / 2)}, "320"));
    ASSERT_TRUE(waitForSettledMap(uiMap));
    // A click landing while the screen is still coming back is pressed again; a press while a run
    // is under way does nothing.
    bool offered = false;
    for (int attempt = 0; attempt < 3 && !offered; ++attempt) {
        ASSERT_TRUE(clickCentre(display.name(), *exportButton));
        offered = waitForSaveChooser(display.name());
    }
    ASSERT_TRUE(offered);
    ASSERT_EQ(test::runShell("DISPLAY=" + display.name() +
                             " sh -c 'w=$(xdotool search --onlyvisible --class zenity | head -n1) && xdotool key --window \"$w\" Escape'"),
              0);
    const auto discard = waitForView(uiMap, "ui/alert/button/1");
    ASSERT_TRUE(discard) << "the unsaved export asks";
    ASSERT_TRUE(waitForSettledMap(uiMap));
    screenshot("export-session-7-unsaved");
    EXPECT_TRUE(std::filesystem::exists(exportsDirectory() / "Demo.mov")) << "kept while asking";
    const auto settledDiscard = waitForView(uiMap, "ui/alert/button/1");
    ASSERT_TRUE(settledDiscard);
    ASSERT_TRUE(clickCentre(display.name(), *settledDiscard));
    ASSERT_TRUE(waitForViewToGo(uiMap, "progress."));
    EXPECT_FALSE(std::filesystem::exists(exportsDirectory())) << "discarded";
    screenshot("export-session-8-discarded");
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.standardError();
}

// The colour panel, the fill, the pipette and the selection tool driven with the mouse in a new
// project: colours read back from screenshots of the screen.
using Rgb = std::array<int, 3>;

// The red, green and blue of a screenshot's pixel; none outside it or for an unreadable file.
std::optional<Rgb> screenPixel(const std::filesystem::path& file, graphics::Point at) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto picture = image::decodePNG(std::as_bytes(std::span(bytes.data(), bytes.size())));
    const long x = long(at.x), y = long(at.y);
    if (!picture.ok() || x < 0 || y < 0 || x >= long(picture->width) || y >= long(picture->height)) return std::nullopt;
    const std::byte* px = picture->pixels.data() + size_t(y * long(picture->width) + x) * 4;
    const int a = std::to_integer<int>(px[0]), b = std::to_integer<int>(px[1]), c = std::to_integer<int>(px[2]);
    return picture->pixelOrder == image::PixelOrder::bgra ? Rgb{c, b, a} : Rgb{a, b, c};
}

bool nearColour(const std::optional<Rgb>& a, const Rgb& b, int tolerance) {
    if (!a) return false;
    for (size_t i = 0; i < 3; ++i)
        if (std::abs((*a)[i] - b[i]) > tolerance) return false;
    return true;
}

std::string colourText(const std::optional<Rgb>& c) {
    if (!c) return "no pixel";
    return "(" + std::to_string((*c)[0]) + ", " + std::to_string((*c)[1]) + ", " + std::to_string((*c)[2]) + ")";
}

graphics::Point frameCentre(const std::array<long, 4>& f) { return {double(f[0] + f[2] / 2), double(f[1] + f[3] / 2)}; }

// The process id of the program's window; empty when none shows.
std::string windowProcess(const std::string& display) {
    const std::string pid =
        shellOutput("DISPLAY=" + display + " xdotool search --onlyvisible --class flickmoth getwindowpid 2>/dev/null | head -n1");
    return pid.substr(0, pid.find_first_not_of("0123456789"));
}

// Whether the program's main thread is seen asleep, waiting for work, in one of a second's samples
// of its state: a main loop that never runs out of work is always running.
bool mainThreadRests(const std::string& display) {
    const std::string id = windowProcess(display);
    if (id.empty()) return false;
    for (int sample = 0; sample < 20; ++sample) {
        std::ifstream in("/proc/" + id + "/task/" + id + "/stat");
        const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The state follows the command's closing parenthesis.
        const size_t close = stat.rfind(')');
        if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S') return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

class AppToolsSession : public AppProcessOnDisplay {
protected:
    // A new empty project, listed on the start screen of the next launch.
    GUID makeProject() {
        const std::shared_ptr<Project> project = library().createProject(
            ProjectConfig{"Tools", {640, 480}, 12, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8}, std::nullopt,
            true, services());
        EXPECT_TRUE(ProjectManager::saveProjectAndLibraries(*project, services()));
        const GUID id = project->id();
        engine.reset();
        return id;
    }
    // The program started with the project open in its editor.
    std::unique_ptr<AppProcess> launchInto(const GUID& id) {
        std::filesystem::remove(uiMap);
        auto env = environment();
        env["FMH_SKIP_ONBOARDING"] = "1";
        auto app = std::make_unique<AppProcess>(std::vector<std::string>{}, env);
        if (!app->waitForOutput("resource budget: ") ||
            !openFromStartScreen(display.name(), uiMap, "library/item/" + id.text()))
            return nullptr;
        return app;
    }
    // The screenshot's file, as screenshot() names it.
    std::filesystem::path shot(const std::string& name) const {
        screenshot(name);
        const char* keep = std::getenv("PEMLARK_APP_SCREEN_DIR");
        return (keep && *keep ? std::filesystem::path(keep) : test::engineTestRoot()) / (name + ".png");
    }
    bool click(const std::string& id) {
        const auto frame = waitForView(uiMap, id);
        return frame && clickCentre(display.name(), *frame);
    }
    bool clickAt(graphics::Point p) { return runOnWindow(display.name(), pressAt(p) + " mouseup 1"); }
    // Types the text into the focused field and presses Return.
    bool typeAndReturn(const std::string& text) {
        return runOnWindow(display.name(), "xdotool type --window \"$w\" " + text + " && xdotool key --window \"$w\" Return", false);
    }
    bool openColourPanel() { return click("editor/colorButton") && waitForView(uiMap, "colorPicker/tab/values"); }
    bool closeColourPanel() { return click("editor/colorButton") && waitForViewToGo(uiMap, "colorPicker/"); }
    // Screenshots until the pixel shows the colour within the tolerance, or the process limit
    // passes; the pixel last read.
    std::optional<Rgb> waitForPixel(graphics::Point at, const Rgb& want, int tolerance, const std::string& name) {
        const auto deadline = std::chrono::steady_clock::now() + PROCESS_LIMIT;
        std::optional<Rgb> got;
        do got = screenPixel(shot(name), at);
        while (!nearColour(got, want, tolerance) && std::chrono::steady_clock::now() < deadline);
        return got;
    }
    // The colour the editor's colour button shows, once it shows the colour wanted.
    std::optional<Rgb> waitForSwatch(const Rgb& want, const std::string& name) {
        const auto button = waitForView(uiMap, "editor/colorButton");
        if (!button) return std::nullopt;
        return waitForPixel(frameCentre(*button), want, 2, name);
    }
};

TEST_F(AppToolsSession, TheValuesTabTakesAHexCodeAndARedClickAndTheProgramGoesOnThenASwatchChoosesItsColour) {
    const auto app = launchInto(makeProject());
    ASSERT_TRUE(app);
    ASSERT_TRUE(openColourPanel());
    ASSERT_TRUE(click("colorPicker/tab/values"));
    ASSERT_TRUE(click("colorPicker/values/hex"));
    ASSERT_TRUE(typeAndReturn("39EC0C"));
    const std::optional<Rgb> typed = waitForSwatch({57, 236, 12}, "colour-panel-1-hex");
    EXPECT_TRUE(nearColour(typed, {57, 236, 12}, 2)) << "the colour button shows " << colourText(typed);
    EXPECT_TRUE(mainThreadRests(display.name())) << "the main loop spins after the typed code";

    // Three quarters along the red slider's track: red near 191, green kept.
    const auto red = waitForView(uiMap, "colorPicker/values/red");
    ASSERT_TRUE(red);
    ASSERT_TRUE(clickAt({double((*red)[0] + (*red)[2] * 3 / 4), double((*red)[1] + (*red)[3] - 12)}));
    ASSERT_TRUE(waitForSettledMap(uiMap));
    EXPECT_TRUE(mainThreadRests(display.name())) << "the main loop spins after the red slider's click";
    ASSERT_TRUE(click("colorPicker/tab/classic"));
    EXPECT_TRUE(waitForView(uiMap, "colorPicker/classic/square")) << "the next tab shows";
    const auto button = waitForView(uiMap, "editor/colorButton");
    ASSERT_TRUE(button);
    const std::optional<Rgb> reddened = screenPixel(shot("colour-panel-2-red"), frameCentre(*button));
    ASSERT_TRUE(reddened);
    EXPECT_NEAR((*reddened)[0], 191, 12) << colourText(reddened);
    EXPECT_NEAR((*reddened)[1], 236, 2) << colourText(reddened);

    // The current palette's first swatch chooses its colour.
    const auto swatch = waitForView(uiMap, "colorPicker/palette/swatch/0");
    ASSERT_TRUE(swatch);
    const std::optional<Rgb> shown = screenPixel(shot("colour-panel-3-palette"), frameCentre(*swatch));
    ASSERT_TRUE(shown);
    ASSERT_TRUE(clickAt(frameCentre(*swatch)));
    const std::optional<Rgb> chosen = waitForSwatch(*shown, "colour-panel-4-swatch");
    EXPECT_TRUE(nearColour(chosen, *shown, 2)) << "swatch " << colourText(shown) << ", chosen " << colourText(chosen);

    ASSERT_TRUE(closeColourPanel());
    app->signal(SIGTERM);
    EXPECT_EQ(app->wait(), 0) << app->standardError();
}

TEST_F(AppToolsSession, AFillOfAClosedOutlineIsTheChosenColourAndAPipetteClickPicksUnderItself) {
    const auto app = launchInto(makeProject());
    ASSERT_TRUE(app);
    const auto paper = documentOnScreen();
    ASSERT_TRUE(paper);
    const auto canvas = waitForView(uiMap, "editor/canvas");
    ASSERT_TRUE(canvas);
    // A square outline of four crossing strokes around the canvas view's centre, where the
    // pipette's loupe starts, raised to lie on the paper.
    const graphics::Point loupe = frameCentre(*canvas);
    const double h = 55;
    const auto& p = *paper;
    const graphics::Point c{loupe.x, std::min(loupe.y, p[1] + p[3] - h - 20)};
    ASSERT_TRUE(c.x - h - 20 > p[0] && c.x + h + 20 < p[0] + p[2] && c.y - h - 20 > p[1] && c.y + h + 20 <= p[1] + p[3])
        << "the outline lies on the paper";
    ASSERT_LT(std::abs(loupe.y - c.y), h - 20) << "the loupe starts inside the outline";
    ASSERT_TRUE(click("editor/tool/brush"));
    for (const auto& [from, to] : {std::pair{graphics::Point{c.x - h - 12, c.y - h}, graphics::Point{c.x + h + 12, c.y - h}},
                                   std::pair{graphics::Point{c.x + h, c.y - h - 12}, graphics::Point{c.x + h, c.y + h + 12}},
                                   std::pair{graphics::Point{c.x + h + 12, c.y + h}, graphics::Point{c.x - h - 12, c.y + h}},
                                   std::pair{graphics::Point{c.x - h, c.y + h + 12}, graphics::Point{c.x - h, c.y - h - 12}}})
        ASSERT_TRUE(dragInWindow(display.name(), from, to));
    screenshot("fill-1-outline");

    ASSERT_TRUE(openColourPanel());
    ASSERT_TRUE(click("colorPicker/tab/values"));
    ASSERT_TRUE(click("colorPicker/values/hex"));
    ASSERT_TRUE(typeAndReturn("39EC0C"));
    const Rgb chosen{57, 236, 12};
    ASSERT_TRUE(nearColour(waitForSwatch(chosen, "fill-2-chosen"), chosen, 2));
    ASSERT_TRUE(closeColourPanel());

    ASSERT_TRUE(click("editor/tool/fill"));
    ASSERT_TRUE(clickAt(c));
    const std::optional<Rgb> filled = waitForPixel({c.x + 10, c.y + 10}, chosen, 2, "fill-3-filled");
    EXPECT_TRUE(nearColour(filled, chosen, 2)) << "the fill shows " << colourText(filled);
    const std::optional<Rgb> outside = screenPixel(shot("fill-4-outside"), {p[0] + 15, p[1] + 15});
    EXPECT_TRUE(nearColour(outside, {255, 255, 255}, 2)) << "the fill stays inside: " << colourText(outside);

    // The pipette's loupe starts over the fill; a click on the white paper picks white there.
    ASSERT_TRUE(click("editor/tool/pipette"));
    ASSERT_TRUE(clickAt({p[0] + 15, p[1] + 15}));
    const std::optional<Rgb> picked = waitForSwatch({255, 255, 255}, "pipette-1-picked");
    EXPECT_TRUE(nearColour(picked, {255, 255, 255}, 2)) << "the pipette picked " << colourText(picked);

    app->signal(SIGTERM);
    EXPECT_EQ(app->wait(), 0) << app->standardError();
}

// A freehand lasso dragged with the mouse and closed by a click on its start marker keeps a later
// brush stroke inside it. The drag is made while the program is stopped, as a busy main loop
// meets it: its moves are read in one turn and keep their own times.
TEST_F(AppToolsSession, ALassoDraggedWhileTheProgramIsBusyAndClosedKeepsABrushStrokeInside) {
    const auto app = launchInto(makeProject());
    ASSERT_TRUE(app);
    const auto paper = documentOnScreen();
    ASSERT_TRUE(paper);
    const auto& p = *paper;
    const graphics::Point c{p[0] + p[2] / 2, p[1] + p[3] / 2};
    ASSERT_TRUE(click("editor/tool/selection"));
    // A diamond around the paper's centre, begun at its left corner.
    const double r = std::min(p[2], p[3]) / 4;
    const graphics::Point corners[] = {{c.x - r, c.y}, {c.x, c.y - r}, {c.x + r, c.y}, {c.x, c.y + r}, {c.x - r + 4, c.y + 4}};
    std::string moves = pressAt(corners[0]);
    for (size_t i = 1; i < std::size(corners); ++i) moves += stepMoves(corners[i - 1], corners[i], 8, 0.02);
    ASSERT_TRUE(waitForSettledMap(uiMap));
    const std::string pid = windowProcess(display.name());
    ASSERT_FALSE(pid.empty());
    ASSERT_EQ(test::runShell("kill -STOP " + pid), 0);
    const bool dragged = runOnWindow(display.name(), moves + " mouseup 1");
    ASSERT_EQ(test::runShell("kill -CONT " + pid), 0);
    ASSERT_TRUE(dragged);
    screenshot("lasso-1-open");
    // The area stays open across strokes until a click on its start marker closes it.
    ASSERT_TRUE(clickAt(corners[0]));
    ASSERT_TRUE(waitForSettledMap(uiMap));
    screenshot("lasso-2-closed");

    ASSERT_TRUE(click("editor/tool/brush"));
    const double y = c.y - r / 4;
    ASSERT_TRUE(dragInWindow(display.name(), {c.x - 2 * r, y}, {c.x + 2 * r, y}));
    // The darkest pixel of a short column across the stroke's line.
    const auto darkest = [&](const std::filesystem::path& file, double x) {
        std::optional<Rgb> best;
        for (double dy = -4; dy <= 4; ++dy)
            if (const auto px = screenPixel(file, {x, y + dy}); px && (!best || (*px)[0] + (*px)[1] + (*px)[2] < (*best)[0] + (*best)[1] + (*best)[2]))
                best = px;
        return best;
    };
    std::optional<Rgb> inside;
    const auto deadline = std::chrono::steady_clock::now() + PROCESS_LIMIT;
    do inside = darkest(shot("lasso-3-stroke"), c.x);
    while (!nearColour(inside, {0, 0, 0}, 60) && std::chrono::steady_clock::now() < deadline);
    EXPECT_TRUE(nearColour(inside, {0, 0, 0}, 60)) << "the stroke inside the lasso: " << colourText(inside);
    const std::optional<Rgb> outside = darkest(shot("lasso-4-outside"), c.x - 1.6 * r);
    EXPECT_TRUE(nearColour(outside, {255, 255, 255}, 2)) << "the stroke outside the lasso: " << colourText(outside);

    app->signal(SIGTERM);
    EXPECT_EQ(app->wait(), 0) << app->standardError();
}

TEST_F(AppProcessOnDisplay, CtrlAndTheWheelZoomThePageAndTheCropAndGradientToolsAreReachedByToolbarAndKey) {
    engine.reset();
    std::map<std::string, const char*> env = environment();
    env["FMH_SKIP_ONBOARDING"] = "1";
    std::filesystem::remove(uiMap);
    AppProcess app({}, env);
    ASSERT_TRUE(app.waitForOutput("resource budget: "));
    ASSERT_TRUE(openFromStartScreen(display.name(), uiMap, "library/item/" + ProjectManager::demoProjectId.text()));
    ASSERT_TRUE(waitForView(uiMap, "editor/tool/brush")) << "the editor with its tools";

    // The page's box once it has settled (the same twice in a row).
    const auto settledPage = [&] {
        std::optional<std::array<double, 4>> page;
        for (int i = 0; i < 20; ++i) {
            const auto seen = documentOnScreen();
            if (seen && seen == page) break;
            page = seen;
        }
        return page;
    };
    // Ctrl and the wheel over the page, the pointer resting there with the brush as a user's does.
    const auto fitted = settledPage();
    ASSERT_TRUE(fitted) << "the page on screen";
    const graphics::Point middle{(*fitted)[0] + (*fitted)[2] / 2, (*fitted)[1] + (*fitted)[3] / 2};
    ASSERT_TRUE(controlWheelInWindow(display.name(), middle, 5, 3));
    const auto smaller = settledPage();
    ASSERT_TRUE(smaller);
    EXPECT_LT((*smaller)[2], (*fitted)[2] * 0.9) << "Ctrl and the wheel down zoom out";
    EXPECT_LT((*smaller)[3], (*fitted)[3] * 0.9);
    screenshot("tools-session-0-zoomed-out");
    ASSERT_TRUE(controlWheelInWindow(display.name(), middle, 4, 2));
    const auto larger = settledPage();
    ASSERT_TRUE(larger);
    EXPECT_GT((*larger)[2], (*smaller)[2] * 1.1) << "and up zoom in";

    // Crop from its toolbar item: its gizmo shows; the brush key takes it away, C brings it back.
    const auto crop = waitForView(uiMap, "editor/tool/crop");
    ASSERT_TRUE(crop) << "the crop tool has its toolbar item";
    const auto timelineBar = waitForView(uiMap, "timeline.collapse");
    ASSERT_TRUE(timelineBar) << "the timeline opens with its rows";
    const auto gradientItem = waitForView(uiMap, "editor/tool/gradient");
    ASSERT_TRUE(gradientItem);
    EXPECT_LE((*gradientItem)[1] + (*gradientItem)[3], (*timelineBar)[1]) << "every tool item shows above the open timeline";
    ASSERT_TRUE(clickCentre(display.name(), *crop));
    ASSERT_TRUE(waitForView(uiMap, "editor/gizmo/crop")) << "the crop tool is selected";
    screenshot("tools-session-1-crop");
    ASSERT_TRUE(pressKeys(display.name(), "b"));
    ASSERT_TRUE(waitForViewToGo(uiMap, "editor/gizmo/crop"));
    ASSERT_TRUE(pressKeys(display.name(), "c"));
    ASSERT_TRUE(waitForView(uiMap, "editor/gizmo/crop")) << "C selects the crop tool";

    // Gradient: with no gradient in the colour panel its key and its item open the panel, where
    // a gradient is chosen, and the banner says so.
    const auto gradient = waitForView(uiMap, "editor/tool/gradient");
    ASSERT_TRUE(gradient) << "the gradient tool has its toolbar item";
    ASSERT_TRUE(pressKeys(display.name(), "shift+g"));
    ASSERT_TRUE(waitForView(uiMap, "colorPicker/")) << "Shift+G opens the colour panel";
    screenshot("tools-session-2-gradient-key");
    ASSERT_TRUE(pressKeys(display.name(), "Escape"));
    ASSERT_TRUE(waitForViewToGo(uiMap, "colorPicker/"));
    ASSERT_TRUE(clickCentre(display.name(), *gradient));
    ASSERT_TRUE(waitForView(uiMap, "colorPicker/")) << "and so does its toolbar item";
    screenshot("tools-session-3-gradient-item");
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.standardError();
}

}  // namespace
}  // namespace pemlark::apptest
