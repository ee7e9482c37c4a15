// The app's window: pointer samples gathered into one touch event per pointer and turn, stylus
// tilt, and, under a virtual X server, a drag made by xdotool arriving as one pencil stroke.
#include "platform/ui/InteractiveWindow.hpp"
#include "platform/ui/PointerEvents.hpp"
#include "tests/testkit/TestShell.hpp"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <numbers>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
#include <sys/wait.h>

namespace pemlark::ui {
namespace {

TouchSample pointerSample(double x, double t) {
    TouchSample s;
    s.preciseLocation = {x, 0};
    s.timestamp = t;
    return s;
}

// An event's inputs as "pointer:phase:sample count", events separated by "|".
std::string describePointerEvents(const std::vector<std::vector<TouchInput>>& events) {
    std::string out;
    for (const auto& event : events) {
        if (!out.empty()) out += '|';
        for (size_t i = 0; i < event.size(); ++i) {
            const char* phase = "bmsec";
            out += (i ? " " : "") + std::to_string(event[i].identifier) + ':' + phase[int(event[i].phase)] + ':' +
                   std::to_string(event[i].samples.size());
        }
    }
    return out;
}

TEST(PointerEventQueue, EachPointerSendsOneEventPerTurnWithItsCoalescedSamples) {
    using P = TouchPhase;
    struct Step {
        uint64_t pointer;
        P phase;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        const char* events;
    };
    const Case cases[] = {
        {"press, moves and lift in one turn", {{1, P::began}, {1, P::moved}, {1, P::moved}, {1, P::moved}, {1, P::ended}},
         "1:b:1|1:m:3|1:e:1"},
        {"two fingers moving together", {{2, P::began}, {3, P::began}, {2, P::moved}, {3, P::moved}, {2, P::moved}},
         "2:b:1 3:b:1|2:m:2 3:m:1"},
        {"lift and press again", {{1, P::began}, {1, P::ended}, {1, P::began}, {1, P::moved}},
         "1:b:1|1:e:1|1:b:1|1:m:1"},
        {"moves and lifts of a pointer that is up", {{1, P::moved}, {1, P::ended}, {4, P::cancelled}}, ""},
        {"a second press while down", {{1, P::began}, {1, P::began}, {1, P::moved}}, "1:b:1|1:m:1"},
    };
    for (const Case& c : cases) {
        PointerEventQueue queue;
        double t = 0;
        for (const Step& s : c.steps) {
            queue.add(s.pointer, s.phase, pointerSample(t, t));
            t += 1;
        }
        EXPECT_EQ(describePointerEvents(queue.take()), c.events) << c.name;
        EXPECT_TRUE(queue.take().empty()) << c.name;
    }

    // Samples keep their order; a pointer still down carries on in the next turn.
    PointerEventQueue queue;
    queue.add(1, P::began, pointerSample(0, 0));
    queue.add(1, P::moved, pointerSample(1, 1));
    queue.add(1, P::moved, pointerSample(2, 2));
    auto events = queue.take();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1][0].samples[1].preciseLocation.x, 2);
    EXPECT_TRUE(queue.isDown(1));
    queue.add(1, P::moved, pointerSample(3, 3));
    EXPECT_EQ(describePointerEvents(queue.take()), "1:m:1");
}

TEST(StylusTilt, AltitudeAndAzimuthFromTheTwoTilts) {
    const double pi = std::numbers::pi;
    struct Case {
        double tx, ty, altitude, azimuth;
    };
    const Case cases[] = {
        {0, 0, pi / 2, 0}, {45, 0, pi / 4, 0}, {0, 30, pi / 3, pi / 2}, {-45, 0, pi / 4, pi}, {90, 0, pi / 180, 0},
    };
    for (const Case& c : cases) {
        const StylusAngles a = stylusAnglesFromTilt(c.tx, c.ty);
        EXPECT_NEAR(a.altitude, c.altitude, 1e-6) << c.tx << "," << c.ty;
        EXPECT_NEAR(a.azimuth, c.azimuth, 1e-6) << c.tx << "," << c.ty;
    }
    // Leaning equally both ways: the altitude of the combined lean, halfway between the axes.
    const StylusAngles both = stylusAnglesFromTilt(30, 30);
    EXPECT_NEAR(both.azimuth, pi / 4, 1e-9);
    EXPECT_NEAR(std::tan(pi / 2 - both.altitude), std::hypot(std::tan(pi / 6), std::tan(pi / 6)), 1e-9);
}

// Everything that reaches the view: phases, types, forces and every coalesced sample's place.
class StrokeRecorder final : public View {
public:
    using View::View;
    std::string phases;
    std::vector<graphics::Point> points;
    std::vector<TouchSample> samples;

    void touchesBegan(const TouchSet& t, const TouchEvent& e) override { record('b', t, e); }
    void touchesMoved(const TouchSet& t, const TouchEvent& e) override { record('m', t, e); }
    void touchesEnded(const TouchSet& t, const TouchEvent& e) override { record('e', t, e); }
    void touchesCancelled(const TouchSet& t, const TouchEvent& e) override { record('c', t, e); }

private:
    void record(char phase, const TouchSet& touches, const TouchEvent& event) {
        for (const auto& touch : touches) {
            if (phases.empty() || phases.back() != phase || phase != 'm') phases += phase;
            for (const auto& s : event.coalescedTouches(*touch).value_or(TouchSet{touch})) {
                points.push_back(s->preciseLocation(this));
                samples.push_back(s->sample());
            }
        }
    }
};

// A virtual X server for the test's life; none where Xvfb cannot start. A server that does not
// take a client's connection (two servers starting at once can race for one display) is stopped
// and another one started, up to three times.
class VirtualDisplay {
public:
    VirtualDisplay() {
        if (test::runShell("command -v Xvfb && command -v xdotool") != 0) return;
        for (int attempt = 0; attempt < 3 && mName.empty(); ++attempt) {
            start();
            if (mName.empty()) continue;
            if (test::runShell("DISPLAY=" + mName + " xdotool getdisplaygeometry") == 0) return;
            stop();
            mName.clear();
        }
    }
    ~VirtualDisplay() { stop(); }
    [[nodiscard]] const std::string& name() const { return mName; }

private:
    void start() {
        int ready[2];
        if (::pipe(ready) != 0) return;
        mPid = ::fork();
        if (mPid == 0) {
            ::close(ready[0]);
            const std::string fd = std::to_string(ready[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ready[1]);
        // Xvfb writes its display number and a newline once it takes connections.
        std::string text;
        char buffer[16];
        while (mPid > 0 && text.find('\n') == std::string::npos) {
            const ssize_t n = ::read(ready[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            text.append(buffer, static_cast<size_t>(n));
        }
        ::close(ready[0]);
        if (const size_t end = text.find('\n'); end != std::string::npos && end > 0) mName = ":" + text.substr(0, end);
    }
    void stop() {
        if (mPid > 0) {
            ::kill(mPid, SIGTERM);
            ::waitpid(mPid, nullptr, 0);
        }
        mPid = -1;
    }

    pid_t mPid = -1;
    std::string mName;
};

double distanceToDraggedPath(graphics::Point p, const std::vector<graphics::Point>& line) {
    double best = INFINITY;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const graphics::Point a = line[i], b = line[i + 1];
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        best = std::min(best, std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy));
    }
    return best;
}

// The X libraries SDL loads and unloads keep allocations for the life of the process, which the
// leak checker can no longer trace once their module is gone; the window test leaves them out.
struct SystemLibraryAllocations {
#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler disabler;
#endif
};

TEST(InteractiveWindow, AnXdotoolDragUnderXvfbIsOnePencilStrokeOnTheDraggedPath) {
    [[maybe_unused]] const SystemLibraryAllocations untracked;
    VirtualDisplay display;
    if (display.name().empty()) GTEST_SKIP() << "no X server: Xvfb and xdotool are needed (scripts/install-deps)";
    ::setenv("DISPLAY", display.name().c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    auto opened = InteractiveWindow::open({"stroke test", {300, 200}, false});
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    InteractiveWindow& window = **opened;
    auto recorder = std::make_shared<StrokeRecorder>(graphics::Rect{{0, 0}, {300, 200}});
    window.window()->addSubview(recorder);
    for (int i = 0; i < 5; ++i) window.turn(0.02);  // mapped and drawn
    const uint64_t id = window.nativeWindowId();
    ASSERT_NE(id, 0u);

    const std::vector<graphics::Point> path{{40, 100}, {90, 100}, {150, 130}, {220, 60}, {260, 60}};
    std::string command = "xdotool";
    for (size_t i = 0; i < path.size(); ++i) {
        command += " mousemove --sync --window " + std::to_string(id) + " " + std::to_string(int(path[i].x)) + " " +
                   std::to_string(int(path[i].y));
        if (i == 0) command += " mousedown 1";
    }
    command += " mouseup 1";
    int status = -1;
    std::string output;
    std::thread drag([&] { status = test::runShell(command, &output); });
    // The drag's events arrive while xdotool runs; the loop turns until the lift came (at most
    // a few seconds on a loaded machine).
    for (int i = 0; i < 500 && recorder->phases.find('e') == std::string::npos; ++i) window.turn(0.01);
    drag.join();
    for (int i = 0; i < 100 && recorder->phases.find('e') == std::string::npos; ++i) window.turn(0.01);
    ASSERT_EQ(status, 0) << output;

    EXPECT_EQ(recorder->phases, "bme") << "one stroke";
    ASSERT_GE(recorder->points.size(), path.size());
    EXPECT_NEAR(recorder->points.front().x, path.front().x, 1);
    EXPECT_NEAR(recorder->points.front().y, path.front().y, 1);
    EXPECT_NEAR(recorder->points.back().x, path.back().x, 1);
    EXPECT_NEAR(recorder->points.back().y, path.back().y, 1);
    for (const graphics::Point& p : recorder->points) EXPECT_LT(distanceToDraggedPath(p, path), 1.5) << p.x << "," << p.y;
    for (size_t i = 1; i < recorder->samples.size(); ++i)
        EXPECT_GE(recorder->samples[i].timestamp, recorder->samples[i - 1].timestamp);
    for (const TouchSample& s : recorder->samples) {
        EXPECT_EQ(s.type, TouchType::pencil);
        EXPECT_EQ(s.force, 1);
        EXPECT_DOUBLE_EQ(s.altitudeAngle, std::numbers::pi / 2);
    }
}

}  // namespace
}  // namespace pemlark::ui
