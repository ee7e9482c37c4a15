// The app's window: pointer samples gathered into one touch event per pointer and turn, stylus
// tilt, and, under a virtual X server, xdotool's drags, clicks, wheels, keys and typing, a menu
// command clicked in the bar, and the desktop's clipboard both ways.
#include "platform/ui/window/InteractiveWindow.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/graphics/BitmapContext.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/media/AudioSession.hpp"
#include "platform/media/AudioUnit.hpp"
#include "platform/ui/controls/Menu.hpp"
#include "platform/ui/controls/MenuBarView.hpp"
#include "platform/ui/controls/PushButton.hpp"
#include "platform/ui/controls/ScrollView.hpp"
#include "platform/ui/controls/TextField.hpp"
#include "platform/ui/core/Compositor.hpp"
#include "platform/ui/input/GestureRecognizers.hpp"
#include "platform/ui/input/Pasteboard.hpp"
#include "platform/ui/window/Application.hpp"
#include "platform/ui/window/PointerEvents.hpp"
#include "platform/ui/window/Scene.hpp"
#include "platform/ui/window/ViewController.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/ui/VirtualDisplay.hpp"
#include "tests/testkit/ui/WindowSession.hpp"
#include "platform/system/Environment.hpp"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>

namespace pemlark::ui {
namespace {

using test::SystemLibraryAllocations;
using test::VirtualDisplay;
using test::WindowSession;

// Place and time are set apart here, but the queue test passes the same number for both, so a
// sample can be told from its x alone.
TouchSample pointerSample(double x, double t) {
    TouchSample s;
    s.preciseLocation = {x, 0};
    s.timestamp = t;
    return s;
}

// An event's inputs as "pointer:phase:sample count", events separated by "|".
std::string describePointerEvents(const std::vector<std::vector<TouchInput>>& events) {
    // The phase letter is picked by the numeric value of TouchPhase, so "bmsec" has to keep that
    // enum's order: began at 0 gives b, moved at 1 gives m, ended at 3 gives e. No events at all
    // give an empty string, which one case of the table expects.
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

// The table plays each case into a fresh queue within a single turn and compares the text form of
// what take() returns. The second half keeps one queue over several turns, to check what survives
// a take().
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
    // An event holds at most one input per pointer, and only a run of moves is joined. Press,
    // three moves and a lift therefore give three events, the middle one with 3 samples. With two
    // fingers, the presses share an event, and the moves 2, 3, 2 become one event with two samples
    // for pointer 2 and one for pointer 3. Input for a pointer that is not down, and a second
    // press of one that is, add nothing.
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
        // Taking hands the events over and leaves the queue empty; otherwise a turn would deliver
        // the previous turn's input again.
        EXPECT_TRUE(queue.take().empty()) << c.name;
    }

    // Samples keep their order; a pointer still down carries on in the next turn.
    PointerEventQueue queue;
    queue.add(1, P::began, pointerSample(0, 0));
    queue.add(1, P::moved, pointerSample(1, 1));
    queue.add(1, P::moved, pointerSample(2, 2));
    auto events = queue.take();
    ASSERT_EQ(events.size(), 2u);
    // Event 0 is the press and event 1 the joined moves, so the second sample of event 1 is the
    // one made at x = 2.
    EXPECT_EQ(events[1][0].samples[1].preciseLocation.x, 2);
    // The down state is kept apart from the waiting events. Without it the move added next would
    // be dropped like one of a lifted pointer.
    EXPECT_TRUE(queue.isDown(1));
    queue.add(1, P::moved, pointerSample(3, 3));
    EXPECT_EQ(describePointerEvents(queue.take()), "1:m:1");

    // Buttons and modifiers go with each input; joined moves keep the latest modifiers.
    queue.add(1, P::ended, pointerSample(4, 4));
    // This press belongs to another pointer than the lift before it, so the two share an event:
    // "1:e:1 2:b:1". Its own moves cannot join that event, since pointer 2 already has an input
    // there.
    queue.add(2, P::began, pointerSample(5, 5), EVENT_BUTTON_MASK_SECONDARY, KEY_MODIFIER_COMMAND);
    queue.add(2, P::moved, pointerSample(6, 6), EVENT_BUTTON_MASK_SECONDARY, KEY_MODIFIER_COMMAND);
    queue.add(2, P::moved, pointerSample(7, 7), EVENT_BUTTON_MASK_SECONDARY, KEY_MODIFIER_NONE);
    events = queue.take();
    ASSERT_EQ(describePointerEvents(events), "1:e:1 2:b:1|2:m:2");
    // The lift was added without a button or modifiers, and the secondary button of pointer 2 in
    // the same event must not spread to it.
    EXPECT_EQ(events[0][0].buttonMask, EVENT_BUTTON_MASK_NONE);
    EXPECT_EQ(events[0][1].buttonMask, EVENT_BUTTON_MASK_SECONDARY);
    EXPECT_EQ(events[0][1].modifierFlags, KEY_MODIFIER_COMMAND);
    // The first of the two joined moves had the command modifier and the second had none; the
    // joined input reports the later state.
    EXPECT_EQ(events[1][0].modifierFlags, KEY_MODIFIER_NONE);
}

// Tilts go in as degrees from upright along x and y; angles come out in radians. Altitude is
// measured up from the surface, so an upright stylus has pi / 2, and azimuth turns from the x axis
// towards y.
TEST(StylusTilt, AltitudeAndAzimuthFromTheTwoTilts) {
    const double pi = std::numbers::pi;
    struct Case {
        double tx, ty, altitude, azimuth;
    };
    // A tilt of 30 degrees along y leaves 60 degrees above the surface, hence pi / 3, and points
    // along y, hence pi / 2. A tilt of -45 along x points the opposite way, hence pi. The full 90
    // degrees gives one degree of altitude, not zero.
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
    // The tangents of the two tilts add as the sides of a right triangle. For 30 and 30 degrees
    // that is hypot(0.577, 0.577) = 0.816, a lean of about 39.2 degrees and so an altitude of
    // about 50.8, lower than the 60 that one tilt alone would give.
    EXPECT_NEAR(std::tan(pi / 2 - both.altitude), std::hypot(std::tan(pi / 6), std::tan(pi / 6)), 1e-9);
}

// A visible window of the size in points on the virtual display; at the desktop's scale GDK_SCALE
// when one is given.
Result<std::unique_ptr<InteractiveWindow>> openOnDisplay(const VirtualDisplay& display, const char* title,
                                                         graphics::Size size, const char* gdkScale = nullptr) {
    // Both variables must be in place before the window opens, because SDL chooses its video
    // driver and X server when its video starts. They stay set afterwards, so each test that opens
    // a window sets them again for its own display.
    system::setProcessEnvironmentValue("DISPLAY", display.name().c_str());
    system::setProcessEnvironmentValue("SDL_VIDEODRIVER", "x11");
    if (gdkScale) system::setProcessEnvironmentValue("GDK_SCALE", gdkScale);
    auto opened = InteractiveWindow::open({title, size, false});
    // Cleared whether or not the opening succeeded, so that a scale asked for by one test does not
    // reach a window that a later one opens without a scale.
    if (gdkScale) system::setProcessEnvironmentValue("GDK_SCALE", std::nullopt);
    return opened;
}

// Everything that reaches the view: phases, types, forces and every coalesced sample's place.
class StrokeRecorder final : public View {
public:
    using View::View;
    // A run of moves is written as a single m, so a whole drag reads "bme" however many events it
    // came in. A second press, a second lift or a cancel still shows as a letter of its own.
    std::string phases;
    // Filled together with the samples, one entry for one entry, so the same index means the same
    // sample in both.
    std::vector<graphics::Point> points;
    std::vector<TouchSample> samples;

    void touchesBegan(const TouchSet& t, const TouchEvent& e) override { record('b', t, e); }
    void touchesMoved(const TouchSet& t, const TouchEvent& e) override { record('m', t, e); }
    void touchesEnded(const TouchSet& t, const TouchEvent& e) override { record('e', t, e); }
    void touchesCancelled(const TouchSet& t, const TouchEvent& e) override { record('c', t, e); }

private:
    void record(char phase, const TouchSet& touches, const TouchEvent& event) {
        for (const auto& touch : touches) {
            // The letter is left out only when it is an m that follows an m.
            if (phases.empty() || phases.back() != phase || phase != 'm') phases += phase;
            // When the event has no coalesced touches for this touch, the touch itself stands in
            // as the one sample, so a press or a lift is recorded too.
            for (const auto& s : event.coalescedTouches(*touch).value_or(TouchSet{touch})) {
                points.push_back(s->preciseLocation(this));
                samples.push_back(s->sample());
            }
        }
    }
};

// Shortest distance from the point to a line of joined segments. Consecutive points of the line
// must differ, since the squared length of each segment is a divisor. A line of fewer than two
// points has no segments and gives infinity.
double distanceToDraggedPath(graphics::Point p, const std::vector<graphics::Point>& line) {
    double best = INFINITY;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const graphics::Point a = line[i], b = line[i + 1];
        const double dx = b.x - a.x, dy = b.y - a.y;
        // The share of the segment at which the point projects onto it, held between its ends. For
        // the segment (40,100) to (90,100) and the point (100,103) it is 3000 / 2500 = 1.2, held
        // to 1, so the distance is taken to the end (90,100) and comes to about 10.4 rather than
        // 3.
        const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        best = std::min(best, std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy));
    }
    return best;
}

TEST(InteractiveWindow, AnXdotoolDragUnderXvfbIsOnePencilStrokeOnTheDraggedPath) {
    // Declared before the display and the window, so it is destroyed after both of them.
    [[maybe_unused]] const SystemLibraryAllocations untracked;
    VirtualDisplay display;
    // An empty name is how the virtual display tells that no server could be used.
    if (display.name().empty()) PEMLARK_MISSING() << "no X server: Xvfb and xdotool are needed (scripts/install-deps)";
    auto opened = openOnDisplay(display, "stroke test", {300, 200});
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    InteractiveWindow& window = **opened;
    // The recorder fills the window from its origin and the window opens without a scale of its
    // own, so one set of numbers serves as xdotool's window pixels and as the view's points.
    auto recorder = std::make_shared<StrokeRecorder>(graphics::Rect{{0, 0}, {300, 200}});
    window.window()->addSubview(recorder);
    for (int i = 0; i < 5; ++i) window.turn(0.02);  // mapped and drawn
    const uint64_t id = window.nativeWindowId();
    ASSERT_NE(id, 0u);

    // Flat, falling, rising and flat pieces: a sample that cut a corner or swapped its axes would
    // lie off this line.
    const std::vector<graphics::Point> path{{40, 100}, {90, 100}, {150, 130}, {220, 60}, {260, 60}};
    std::string command;
    for (size_t i = 0; i < path.size(); ++i) {
        command += " mousemove --sync --window " + std::to_string(id) + " " + std::to_string(int(path[i].x)) + " " +
                   std::to_string(int(path[i].y));
        // The button goes down only once the pointer is at the first point; pressed earlier, the
        // stroke would begin wherever the pointer happened to be.
        if (i == 0) command += " mousedown 1";
    }
    command += " mouseup 1";
    // The drag's events arrive while xdotool runs; the loop turns until the lift came.
    const WindowSession session(display.name(), id, [&] { window.turn(0.01); }, {});
    EXPECT_TRUE(session.drive(command, [&] { return recorder->phases.find('e') != std::string::npos; })) << command;

    EXPECT_EQ(recorder->phases, "bme") << "one stroke";
    // The press, a move to each further point and the lift give at least as many samples as the
    // path has points, unless moves were lost on the way.
    ASSERT_GE(recorder->points.size(), path.size());
    EXPECT_NEAR(recorder->points.front().x, path.front().x, 1);
    EXPECT_NEAR(recorder->points.front().y, path.front().y, 1);
    EXPECT_NEAR(recorder->points.back().x, path.back().x, 1);
    EXPECT_NEAR(recorder->points.back().y, path.back().y, 1);
    // The ends are checked above; this holds everything between them to the path as well, corners
    // included, within a pixel and a half.
    for (const graphics::Point& p : recorder->points) EXPECT_LT(distanceToDraggedPath(p, path), 1.5) << p.x << "," << p.y;
    for (size_t i = 1; i < recorder->samples.size(); ++i)
        EXPECT_GE(recorder->samples[i].timestamp, recorder->samples[i - 1].timestamp);
    // The mouse is delivered as a pencil held upright with a constant force of 1, so drawing code
    // meets the same kind of sample from a mouse as from a stylus.
    for (const TouchSample& s : recorder->samples) {
        EXPECT_EQ(s.type, TouchType::pencil);
        EXPECT_EQ(s.force, 1);
        EXPECT_DOUBLE_EQ(s.altitudeAngle, std::numbers::pi / 2);
    }
}

// A drag made while the window reads no events (a busy main loop) is read in one turn: its samples
// keep the times the server gave its moves, 50 ms apart, instead of the one time of their reading.
TEST(InteractiveWindow, ADragReadInOneTurnKeepsTheTimesOfItsMoves) {
    [[maybe_unused]] const SystemLibraryAllocations untracked;
    VirtualDisplay display;
    if (display.name().empty()) PEMLARK_MISSING() << "no X server: Xvfb and xdotool are needed (scripts/install-deps)";
    auto opened = openOnDisplay(display, "batch test", {300, 200});
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    InteractiveWindow& window = **opened;
    auto recorder = std::make_shared<StrokeRecorder>(graphics::Rect{{0, 0}, {300, 200}});
    window.window()->addSubview(recorder);
    for (int i = 0; i < 5; ++i) window.turn(0.02);
    const std::string id = std::to_string(window.nativeWindowId());
    // The press is part of the same command as the moves, so the whole stroke is waiting by the
    // time the window next takes a turn.
    std::string command = "xdotool mousemove --sync --window " + id + " 40 100 mousedown 1";
    // Six moves of 30 pixels, to x = 70, 100 and so on up to 220, each after a pause of 50 ms.
    for (int i = 1; i <= 6; ++i) command += " sleep 0.05 mousemove --window " + id + " " + std::to_string(40 + 30 * i) + " 100";
    std::string output;
    // Sent whole before the window reads any of it.
    ASSERT_EQ(pemlark::test::runShell(command + " mouseup 1", &output), 0) << output;
    const WindowSession session(display.name(), window.nativeWindowId(), [&] { window.turn(0.01); }, {});
    session.waitUntil([&] { return recorder->phases.find('e') != std::string::npos; });
    ASSERT_EQ(recorder->phases, "bme");
    // The press and six moves make seven; the lift comes on top.
    ASSERT_GE(recorder->samples.size(), 7u);
    const std::vector<TouchSample>& s = recorder->samples;
    for (size_t i = 1; i < s.size(); ++i) EXPECT_GE(s[i].timestamp, s[i - 1].timestamp);
    // The six pauses add up to about 0.3 seconds, and 0.25 leaves room for rounding. Samples
    // stamped when they were read would lie almost on one moment.
    EXPECT_GE(s.back().timestamp - s.front().timestamp, 0.25) << "six moves 50 ms apart";
}

TEST(InteractiveWindow, DensityComesFromGdkScaleElseXftDpiElseOne) {
    struct Case {
        const char* gdk;
        const char* resources;
        double scale;
    };
    // A whole GDK_SCALE above zero wins even over a resource that disagrees, as with "2" against
    // 96 dpi. Otherwise the dpi is divided by 96: 144 gives 1.5 and 120 gives 1.25. Empty, zero or
    // unreadable values count as not given, and a malformed Xft.dpi line is passed over for a good
    // one after it, so "96x" followed by 192 gives 2.
    const Case cases[] = {
        {nullptr, nullptr, 1},
        {"2", nullptr, 2},
        {"2", "Xft.dpi:\t96\n", 2},
        {"", "Xft.dpi:\t192\n", 2},
        {nullptr, "Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 1.5},
        {nullptr, "Xft.dpi: 120", 1.25},
        {"1.5", "Xft.dpi:\t96\n", 1},   // GTK takes whole numbers only: the resource speaks
        {"0", nullptr, 1},
        {"abc", "Xft.dpi:\tlots\n", 1},
        {nullptr, "Xft.dpi:\t0\n", 1},
        {nullptr, "Xcursor.size:\t48\n", 1},
        {nullptr, "Xft.dpi:\t96x\nXft.dpi:\t192\n", 2},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(InteractiveWindow::densityScale(c.gdk, c.resources), c.scale)
            << (c.gdk ? c.gdk : "-") << " / " << (c.resources ? c.resources : "-");
}

// Placement is plain arithmetic on rectangles, tested without a display. The last check uses a
// display of 1280 × 1024 that starts at x = 1920: nine tenths are 1152 × 921.6, expected as 1152 ×
// 922, and centring gives 1920 + 64 = 1984 across and 51 down.
TEST(InteractiveWindow, ItOpensWhereItWasClosedElseAtNineTenthsOfTheDisplayCentred) {
    struct Case {
        const char* label;
        std::optional<graphics::Rect> saved;
        graphics::Rect expected;
    };
    const graphics::Rect usable{{0, 0}, {1920, 1080}};
    // Nine tenths of 1920 × 1080 are 1728 × 972, and half of what remains is 96 at the sides and
    // 54 above and below.
    const graphics::Rect preferred{{96, 54}, {1728, 972}};
    const double nan = std::nan("");
    // A saved frame is kept, moved or shrunk as long as enough of it shows. The one at x = 1500
    // shows 420 points of its 800 and moves left to 1920 - 800 = 1120; the one at x = 1900 shows
    // just 20 and is given up. A frame below the minimum size, or with a coordinate that is not a
    // number, is given up too.
    const Case cases[] = {
        {"nothing saved", std::nullopt, preferred},
        {"saved and on the display", graphics::Rect{{300, 200}, {1000, 700}}, {{300, 200}, {1000, 700}}},
        {"sticking out to the right: moved onto it", graphics::Rect{{1500, 100}, {800, 600}}, {{1120, 100}, {800, 600}}},
        {"larger than the display: shrunk to it", graphics::Rect{{-10, -10}, {4000, 3000}}, usable},
        {"only a sliver on the display", graphics::Rect{{1900, 100}, {800, 600}}, preferred},
        {"on a display that is gone", graphics::Rect{{3000, 100}, {800, 600}}, preferred},
        {"smaller than the least the editor lays out", graphics::Rect{{100, 100}, {100, 80}}, preferred},
        {"not a number", graphics::Rect{{nan, 100}, {800, 600}}, preferred},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(InteractiveWindow::placement(c.saved, usable, {320, 240}), c.expected);
    }
    // A second display to the right: its own origin.
    EXPECT_EQ(InteractiveWindow::placement(std::nullopt, {{1920, 0}, {1280, 1024}}, {320, 240}),
              (graphics::Rect{{1984, 51}, {1152, 922}}));
}

TEST(InteractiveWindow, UnderXvfbItOpensAtNineTenthsOfTheScreenAndThenWhereItWasLeft) {
    [[maybe_unused]] const SystemLibraryAllocations untracked;
    // The screen has the size used in the placement table, so the same expected numbers apply
    // here.
    VirtualDisplay display("1920x1080x24");
    if (display.name().empty()) PEMLARK_MISSING() << "no X server: Xvfb and xdotool are needed (scripts/install-deps)";
    system::setProcessEnvironmentValue("DISPLAY", display.name().c_str());
    system::setProcessEnvironmentValue("SDL_VIDEODRIVER", "x11");
    // At a scale of one the frame, the points and the screen's pixels agree. It has to hold for
    // both openings, so it is cleared only after the second.
    system::setProcessEnvironmentValue("GDK_SCALE", "1");
    InteractiveWindow::Options options;
    options.title = "placement test";
    options.placeOnDisplay = true;
    {
        // The inner scope closes the first window before the second one opens.
        auto opened = InteractiveWindow::open(options);
        ASSERT_TRUE(opened.ok()) << opened.error().message;
        for (int i = 0; i < 5; ++i) (*opened)->turn(0.02);
        const std::optional<graphics::Rect> frame = (*opened)->frame();
        ASSERT_TRUE(frame);
        // The size must match exactly, while the origin may be off by one.
        EXPECT_EQ(frame->size, (graphics::Size{1728, 972}));
        EXPECT_EQ((*opened)->window()->bounds().size, (graphics::Size{1728, 972}));
        EXPECT_NEAR(frame->origin.x, 96, 1);
        EXPECT_NEAR(frame->origin.y, 54, 1);
    }
    // This frame lies wholly on the screen, with its far corner at (1300, 850), so it must come
    // back unmoved and unshrunk.
    options.frame = graphics::Rect{{200, 150}, {1100, 700}};
    auto reopened = InteractiveWindow::open(options);
    system::setProcessEnvironmentValue("GDK_SCALE", std::nullopt);
    ASSERT_TRUE(reopened.ok()) << reopened.error().message;
    for (int i = 0; i < 5; ++i) (*reopened)->turn(0.02);
    const std::optional<graphics::Rect> frame = (*reopened)->frame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->size, (graphics::Size{1100, 700}));
    EXPECT_NEAR(frame->origin.x, 200, 1);
    EXPECT_NEAR(frame->origin.y, 150, 1);
}

// A view that draws a few discs (a backing store of its own).
class Discs final : public View {
public:
    using View::View;
    // The discs overlap between x = 24 and 34 and the second one is partly transparent, so the
    // picture depends on the drawing order and on blending as well as on the curved edges.
    void draw(graphics::BitmapContext& context) override {
        const auto disc = [&](graphics::Rect r, graphics::Color c) {
            graphics::Path p;
            p.addEllipse(r);
            context.setFillColor(c);
            context.beginPath();
            context.addPath(p);
            context.fillPath(graphics::FillRule::winding);
        };
        disc({{4, 4}, {30, 30}}, {0.9, 0.4, 0.1, 1});
        disc({{24, 10}, {40, 24}}, {0.1, 0.5, 0.9, 0.7});
    }
};

// The same small screen in any window: a panel with rounded corners and a shadow, a drawn view,
// a bordered box rotated a little.
void buildScreen(View& root) {
    // The calls below use fixed numbers throughout, so two windows given this screen can be
    // compared pixel for pixel.
    root.setBackgroundColor(Color{graphics::Color{0.93, 0.94, 0.96, 1}});
    auto panel = std::make_shared<View>(graphics::Rect{{20, 20}, {160, 110}});
    panel->setBackgroundColor(Color{graphics::Color{1, 1, 1, 1}});
    panel->layer().setCornerRadius(12);
    panel->layer().setShadowOpacity(0.3);
    panel->layer().setShadowRadius(6);
    // The panel has to stay the first subview: the idle test recolours whichever view is at the
    // front of the list.
    root.addSubview(panel);
    panel->addSubview(std::make_shared<Discs>(graphics::Rect{{10, 10}, {70, 40}}));
    auto box = std::make_shared<View>(graphics::Rect{{200, 60}, {60, 60}});
    box->setBackgroundColor(Color{graphics::Color{0.2, 0.7, 0.4, 1}});
    box->layer().setBorderWidth(2);
    box->layer().setBorderColor({0.1, 0.2, 0.1, 1});
    // A rotation by 0.2 radians, about 11.5 degrees, written out as a matrix without translation.
    // Slanted edges need antialiasing, which makes the comparison stricter than upright boxes
    // would.
    box->setTransform({std::cos(0.2), std::sin(0.2), -std::sin(0.2), std::cos(0.2), 0, 0});
    root.addSubview(box);
}

// The scale the window is expected to report, and the GDK_SCALE text that should bring it about.
// The two are given separately, so the expected number is not worked out by the code under test.
struct Scaled {
    double scale;
    const char* gdk;
};

class InteractiveWindowScreen : public ::testing::TestWithParam<Scaled> {};

TEST_P(InteractiveWindowScreen, TheWindowShowsExactlyTheHeadlessSnapshotAtTheDesktopsScale) {
    [[maybe_unused]] const SystemLibraryAllocations untracked;
    VirtualDisplay display;
    if (display.name().empty()) PEMLARK_MISSING() << "no X server: Xvfb and xdotool are needed (scripts/install-deps)";
    if (pemlark::test::runShell("command -v import && command -v compare") != 0) PEMLARK_MISSING() << "no ImageMagick";
    auto opened = openOnDisplay(display, "snapshot test", {300, 200}, GetParam().gdk);
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    InteractiveWindow& window = **opened;
    // Checked before the pictures are compared, since a wrong scale would otherwise show up merely
    // as two images of different sizes.
    EXPECT_DOUBLE_EQ(window.scale(), GetParam().scale);
    buildScreen(*window.window());
    for (int i = 0; i < 10; ++i) window.turn(0.02);  // mapped, composed and shown

    // The same screen in a window that needs no display, at the same scale: its snapshot is the
    // picture the X window has to show.
    auto headless = std::make_shared<Window>(graphics::Size{300, 200}, GetParam().scale);
    buildScreen(*headless);
    const auto png = headless->snapshotPNG();
    ASSERT_TRUE(png.ok());
    // At scale 2 the 300 points become 600 pixels, which shows that the reference was drawn at
    // full density and not at scale one.
    EXPECT_EQ(headless->snapshot().width, int64_t(300 * GetParam().scale));
    testing::TempDirectory dir;
    const auto expected = dir.write("headless.png", std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
    const auto shown = dir.path() / "window.png";
    std::string output;
    // The window's pixels are read back from the X server by its id. The png24 prefix stores plain
    // colour without an alpha channel, so that transparency information cannot count as a
    // difference.
    ASSERT_EQ(pemlark::test::runShell("DISPLAY=" + display.name() + " import -window " + std::to_string(window.nativeWindowId()) +
                                          " png24:" + shown.string(),
                                      &output),
              0)
        << output;
    // AE: the number of pixels that differ at all.
    const int status = pemlark::test::runShell("compare -metric AE png24:" + expected.string() + " png24:" + shown.string() + " null:", &output);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output, "0") << "pixels that differ";
}

// The names become scale1 and scale2. The scale is cut to a whole number and gtest needs distinct
// names, so adding 1.5 next to 1 would call for another way of naming.
INSTANTIATE_TEST_SUITE_P(Scales, InteractiveWindowScreen, ::testing::Values(Scaled{1, "1"}, Scaled{2, "2"}),
                         [](const auto& info) { return "scale" + std::to_string(int(info.param.scale)); });

double processCpuSeconds() {
    // User and system time of all the process's threads together, so work moved to a helper thread
    // still counts.
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + 1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// A window of 300 × 200 points on the virtual display showing the screen, run by the main loop.
Result<std::unique_ptr<InteractiveWindow>> openOnTheMainLoop(const VirtualDisplay& display, const char* title) {
    auto opened = openOnDisplay(display, title, {300, 200});
    if (!opened.ok()) return opened;
    InteractiveWindow& window = **opened;
    buildScreen(*window.window());
    // These turns are taken by hand so that the first composition is behind the window when the
    // main loop takes over; a test that counts compositions then starts from rest.
    for (int i = 0; i < 10; ++i) window.turn(0.02);
    // From here on the window is served by the dispatch main loop, so the caller has to run that
    // loop for anything more to happen.
    window.runOnMainLoop();
    return opened;
}

TEST(InteractiveWindow, AnIdleWindowSleepsWithoutWakingAndAChangeComposesOnceAndShowsIt) {
    [[maybe_unused]] const SystemLibraryAllocations untracked;
    VirtualDisplay display;
    if (display.name().empty()) PEMLARK_MISSING() << "no X server: Xvfb and xdotool are needed (scripts/install-deps)";
    auto opened = openOnTheMainLoop(display, "idle test");
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    InteractiveWindow& window = **opened;

    // The first four hold the readings at the last mark, and the rest hold what was counted since
    // a mark. The queued work captures them by reference, which holds because the loop is stopped
    // by the last of the timed steps.
    uint64_t sleeps = 0, presents = 0, compositions = 0;
    double cpu = 0;
    uint64_t idleSleeps = 0, idlePresents = 0, idleCompositions = 0;
    double idleCpu = 0;
    uint64_t changeCompositions = 0, changePresents = 0;
    const auto mark = [&] {
        sleeps = dispatch::mainLoopSleepCount();
        presents = window.presentCount();
        compositions = window.window()->compositor().statistics().compositions;
        cpu = processCpuSeconds();
    };
    auto& main = dispatch::Queue::main();
    // The timeline: settle until 300 ms, stay idle until 2300 ms, change a colour at 2400 ms, and
    // read the result and stop at 2700 ms.
    main.asyncAfter(std::chrono::milliseconds(300), mark);
    main.asyncAfter(std::chrono::milliseconds(2300), [&] {
        idleSleeps = dispatch::mainLoopSleepCount() - sleeps;
        idlePresents = window.presentCount() - presents;
        idleCompositions = window.window()->compositor().statistics().compositions - compositions;
        idleCpu = processCpuSeconds() - cpu;
        // The readings start afresh here, after the idle figures are taken, so that the change is
        // counted by itself.
        mark();
    });
    // A change from another thread's work: the loop wakes, composes once and shows it.
    auto other = dispatch::Queue::serial("test.change");
    other->asyncAfter(std::chrono::milliseconds(2400), [&] {
        // The other queue only hands the work over; the view itself is changed on the main queue.
        main.async([&] { window.window()->subviews().front()->setBackgroundColor(Color{graphics::Color{0.8, 0.1, 0.1, 1}}); });
    });
    main.asyncAfter(std::chrono::milliseconds(2700), [&] {
        changeCompositions = window.window()->compositor().statistics().compositions - compositions;
        changePresents = window.presentCount() - presents;
        dispatch::stopMainLoop();
    });
    dispatch::runMainLoop();
    // Between the work at 300 ms and that at 2300 ms the loop needs to fall asleep once. Any
    // regular wake-up, such as a frame timer, would raise the count.
    EXPECT_LE(idleSleeps, 1u) << "the loop slept through two seconds";
    EXPECT_EQ(idleCompositions, 0u);
    EXPECT_EQ(idlePresents, 0u);
    // At most 50 ms of processor time over two seconds, or 2.5 percent, which a loop that spins
    // would pass quickly.
    EXPECT_LT(idleCpu, 0.05) << "CPU seconds while idle";
    // Zero would mean the change was never drawn, and two or more that one change was composed
    // repeatedly.
    EXPECT_EQ(changeCompositions, 1u);
    EXPECT_EQ(changePresents, 1u);
}

// Work another thread queues while the loop runs its own (its wake-up then taken with the
// window's events before the loop sleeps), and work queued once the loop sleeps: each runs
// without any event from the window system, round after round.
TEST(InteractiveWindow, WorkFromOtherThreadsWakesTheIdleLoopAfterItsWakeUpWasTakenWithTheWindowsEvents) {
    [[maybe_unused]] const SystemLibraryAllocations untracked;
    VirtualDisplay display;
    if (display.name().empty()) PEMLARK_MISSING() << "no X server: Xvfb and xdotool are needed (scripts/install-deps)";
    auto opened = openOnTheMainLoop(display, "wake test");
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    InteractiveWindow& window = **opened;

    constexpr int ROUNDS = 40;
    auto& main = dispatch::Queue::main();
    // This mutex guards the two counters, the noted sleep count and the queuedWhileBusy and
    // finished flags, which the main thread and the other one share. The stuck flag is written by
    // the other thread alone and read here after the join.
    std::mutex mutex;
    std::condition_variable changed;
    int busyRan = 0, idleRan = 0;
    uint64_t sleepsBefore = 0;
    bool queuedWhileBusy = false, finished = false, stuck = false;
    // Makes a change under the lock and then wakes the waiters, so that a waiter cannot check its
    // condition between the two and miss the change.
    const auto note = [&](auto change) {
        std::lock_guard lock(mutex);
        change();
        changed.notify_all();
    };
    // Two moves in a row, so the pointer really moves even when it already stands at (10, 10). The
    // loop then gets an event from the window system, which frees it when a wake-up was lost.
    const std::string movePointer = "DISPLAY=" + display.name() + " xdotool mousemove --window " +
                                    std::to_string(window.nativeWindowId()) + " 10 10 mousemove_relative 5 5";
    std::thread other([&] {
        for (int round = 0; round < ROUNDS; ++round) {
            // While the main thread is inside this work, more is queued.
            main.async([&] {
                // The main thread is held here until the flag is set, and the flag is set only
                // after the second piece of work was queued. That work therefore always arrives
                // while the loop is busy.
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return queuedWhileBusy; });
                // Put back for the next round, whose first piece of work would otherwise run
                // straight through.
                queuedWhileBusy = false;
            });
            main.async([&] {
                note([&] {
                    ++busyRan;
                    // Read on the main thread while it is awake. Once the count is higher than
                    // this, the loop has gone to sleep after the busy work.
                    sleepsBefore = dispatch::mainLoopSleepCount();
                });
            });
            note([&] { queuedWhileBusy = true; });
            uint64_t sleeps = 0;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return busyRan == round + 1; });
                // Copied under the lock; the polling that follows compares with the copy and does
                // not hold the mutex.
                sleeps = sleepsBefore;
            }
            // Then more once the loop has gone to sleep.
            while (dispatch::mainLoopSleepCount() == sleeps) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // The loop has begun to sleep by now, so this work depends on its own wake-up and
            // cannot ride along with earlier work.
            main.async([&] { note([&] { ++idleRan; }); });
            std::unique_lock lock(mutex);
            // A failure guard only: a lost wake-up sleeps until the pointer moves.
            if (!changed.wait_for(lock, std::chrono::seconds(20), [&] { return idleRan == round + 1; })) {
                stuck = true;
                break;
            }
        }
        // Queued on success and on failure alike, since the main thread sits in runMainLoop until
        // this runs.
        main.async([&] { dispatch::stopMainLoop(); });
        // After a lost wake-up the stop would wait as well; moving the pointer wakes the loop so
        // that the test can fail and end instead of hanging.
        if (stuck) pemlark::test::runShell(movePointer);
        std::unique_lock lock(mutex);
        // The stop is itself work from another thread and could be missed in the same way, so the
        // thread stays until the loop is known to have returned.
        if (changed.wait_for(lock, std::chrono::seconds(20), [&] { return finished; })) return;
        stuck = true;
        // Given up before the shell runs, because the main thread needs this mutex to set the
        // finished flag.
        lock.unlock();
        pemlark::test::runShell(movePointer);
    });
    dispatch::runMainLoop();
    // This must come before the join: the other thread is waiting for the flag and would otherwise
    // sit out its 20 seconds and report a failure.
    note([&] { finished = true; });
    other.join();
    EXPECT_FALSE(stuck) << "queued work waited for an event from the window system";
    EXPECT_EQ(busyRan, ROUNDS);
    EXPECT_EQ(idleRan, ROUNDS);
}

// Whether the thread of this process is blocked in poll(), as the loop sleeps.
bool blockedInPoll(pid_t thread) {
    // The kernel lists here the number of the system call a thread is blocked in, or the word
    // "running". A file that cannot be opened also fails the read below and counts as not blocked.
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    if (!(in >> number)) return false;  // "running"
#ifdef SYS_poll
    // Some architectures have no poll call of their own and go through ppoll, hence the condition
    // around this line and the second number tested after it.
    if (number == SYS_poll) return true;
#endif
    return number == SYS_ppoll;
}

// The sound device's removal, which SDL posts from its sound thread, while the loop sleeps: the
// loop wakes for it with no event from the window system, and the open output's loss reaches the
// sound session (playback stops on it), round after round.
TEST(InteractiveWindow, AnEventAnotherThreadPostsWakesTheIdleLoop) {
    [[maybe_unused]] const SystemLibraryAllocations untracked;
    VirtualDisplay display;
    if (display.name().empty()) PEMLARK_MISSING() << "no X server: Xvfb and xdotool are needed (scripts/install-deps)";
    auto opened = openOnTheMainLoop(display, "post test");
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    InteractiveWindow& window = **opened;
    auto output = media::AudioOutputUnit::make();
    ASSERT_TRUE(output.ok()) << output.error().message;
    ASSERT_TRUE((*output)->setStreamFormat(media::AudioStreamDescription::pcm16(44100, 2)).ok());
    ASSERT_TRUE((*output)->initialize().ok());
    // The device SDL opened for it: the one open device, paused until started.
    uint32_t device = 0;
    // An id that is not open reports itself as stopped, so the first paused one is the device
    // opened just above. The search relies on the output being initialized but not started, since
    // a playing device would not match.
    for (uint32_t id = 1; id < 64 && !device; ++id)
        if (SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_PAUSED) device = id;
    ASSERT_NE(device, 0u);

    constexpr int ROUNDS = 20;
    std::mutex mutex;
    std::condition_variable changed;
    // Counted by the observer and read by the posting thread, both under the mutex.
    int removals = 0;
    bool stuck = false;
    auto& session = media::AudioSession::shared();
    const auto observer = session.addRouteChangeObserver([&](const media::AudioSession::RouteChangeInfo& info) {
        EXPECT_EQ(info.reason, media::AudioSession::ROUTE_CHANGE_REASON_OLD_DEVICE_UNAVAILABLE);
        std::lock_guard lock(mutex);
        ++removals;
        changed.notify_all();
    });
    // The test's own thread will run the main loop, so its id is taken here, before the other
    // thread starts.
    const pid_t loopThread = pid_t(::syscall(SYS_gettid));
    const std::string movePointer = "DISPLAY=" + display.name() + " xdotool mousemove --window " +
                                    std::to_string(window.nativeWindowId()) + " 10 10 mousemove_relative 5 5";
    std::thread sound([&] {
        for (int round = 0; round < ROUNDS && !stuck; ++round) {
            // Once the loop sleeps (a failure guard only bounds the look).
            const auto asleepBy = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            // A removal posted while the loop is awake would be noticed without any wake-up and
            // prove nothing. If the time runs out the event is posted all the same, and the check
            // below decides.
            while (!blockedInPoll(loopThread) && std::chrono::steady_clock::now() < asleepBy)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            SDL_Event removed{};
            removed.type = SDL_AUDIODEVICEREMOVED;
            // The event names the output's own device, and iscapture 0 marks it as playback, so
            // that the loss concerns the open output.
            removed.adevice.which = device;
            removed.adevice.iscapture = 0;
            SDL_PushEvent(&removed);
            // The lock is taken after the post, and the removal may have been counted by then.
            // That is harmless, as the wait tests the counter first and does not depend on the
            // notification.
            std::unique_lock lock(mutex);
            // A failure guard only: a removal the loop did not wake for waits until the pointer moves.
            stuck = !changed.wait_for(lock, std::chrono::seconds(20), [&] { return removals == round + 1; });
        }
        // The pointer is moved first so that a loop which missed the removal is awake when the
        // stop is queued.
        if (stuck) pemlark::test::runShell(movePointer);
        dispatch::Queue::main().async([] { dispatch::stopMainLoop(); });
    });
    dispatch::runMainLoop();
    sound.join();
    // The observer refers to local variables of this test, so it has to go before they do. By now
    // the loop has ended and the posting thread is joined.
    session.removeObserver(observer);
    EXPECT_FALSE(stuck) << "a removal posted by another thread waited for an event from the window system";
    // After a failure the count is compared with itself, so that one lost wake-up is reported once
    // and not twice.
    EXPECT_EQ(removals, stuck ? removals : ROUNDS);
    EXPECT_TRUE((*output)->uninitialize().ok());
}

// On the desktop the window comes back to the front when it takes the focus again from another
// window, and when another program takes the desktop's clipboard: the scene's delegate hears of
// each once; the focus going away, or given to the window again while it has it, says nothing.
TEST(InteractiveWindow, TheFocusBackFromAnotherWindowAndAnotherProgramsCopyBringTheSceneToTheFront) {
    [[maybe_unused]] const SystemLibraryAllocations untracked;
    VirtualDisplay display;
    if (display.name().empty()) PEMLARK_MISSING() << "no X server: Xvfb and xdotool are needed (scripts/install-deps)";
    if (pemlark::test::runShell("command -v xclip && command -v xwininfo") != 0)
        PEMLARK_MISSING() << "no xclip or xwininfo (scripts/install-deps)";
    // Counts the notices, so that a repeated one is caught as well as a missing one.
    class Fronts final : public SceneDelegate {
    public:
        int count = 0;
        void sceneDidReturnToFront(WindowScene&) override { ++count; }
    };
    const auto fronts = std::make_shared<Fronts>();
    system::setProcessEnvironmentValue("DISPLAY", display.name().c_str());
    system::setProcessEnvironmentValue("SDL_VIDEODRIVER", "x11");
    // Built here and not through openOnDisplay, which has no way to pass a scene delegate.
    InteractiveWindow::Options options{"front test", {300, 200}, false};
    options.sceneDelegate = fronts;
    auto opened = InteractiveWindow::open(options);
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    InteractiveWindow& window = **opened;
    // Without the link to the desktop's clipboard, another program's copy could not reach this
    // window and the last part would mean nothing.
    ASSERT_TRUE(Pasteboard::isConnectedToDesktop());
    // No main loop runs in this test, so work queued on the main queue is drained by hand after
    // each turn.
    const auto turn = [&] {
        window.turn(0.01);
        testkit::drainAll();
    };
    for (int i = 0; i < 10; ++i) turn();
    const WindowSession session(display.name(), window.nativeWindowId(), turn, {});
    std::string rootInfo;
    ASSERT_EQ(pemlark::test::runShell("DISPLAY=" + display.name() + " xwininfo -root", &rootInfo), 0);
    const size_t idAt = rootInfo.find("Window id: ");
    ASSERT_NE(idAt, std::string::npos) << rootInfo;
    // The id is the word after the label, which is 11 characters long, up to the next space: a
    // line such as "Window id: 0x50d (the root window)" gives "0x50d".
    const std::string root = rootInfo.substr(idAt + 11, rootInfo.find(' ', idAt + 11) - idAt - 11);
    // Each step then a few turns, so that what it brings has come.
    const auto step = [&](const std::string& xdotool) {
        const bool ran = session.xdotool(xdotool);
        for (int i = 0; i < 20; ++i) turn();
        return ran;
    };
    ASSERT_TRUE(step("windowfocus --sync \"$w\""));
    // The root window takes the focus as the other window, so no second program has to be started.
    ASSERT_TRUE(step("windowfocus --sync " + root)) << "the focus on another window";
    // Taken after the first focus and its loss, so whatever those brought is left out of the
    // counts that follow.
    const int before = fronts->count;
    EXPECT_TRUE(session.drive("windowfocus --sync \"$w\"", [&] { return fronts->count == before + 1; }))
        << "the focus back";
    ASSERT_TRUE(step("windowfocus --sync \"$w\""));
    // The turns inside the step give an unwanted notice time to arrive before the count is read.
    EXPECT_EQ(fronts->count, before + 1) << "the focus given again while it has it";
    pemlark::testing::TempDirectory dir;
    const auto text = dir.write("copied.txt", "copied elsewhere");
    // xclip stays in the background to serve the selection it now owns. Its output goes to
    // /dev/null so that it does not keep the shell's output open.
    ASSERT_EQ(pemlark::test::runShell("DISPLAY=" + display.name() + " xclip -selection clipboard -i " +
                                      pemlark::test::shellQuoted(text.string()) + " > /dev/null 2>&1"),
              0);
    EXPECT_TRUE(session.waitUntil([&] { return fronts->count == before + 2; })) << "another program's copy";
    for (int i = 0; i < 20; ++i) turn();
    // Checked again after more turns, since the wait above ends at the first notice and would not
    // see a second.
    EXPECT_EQ(fronts->count, before + 2);
}

// A window of 300 × 200 points on the virtual display at GDK_SCALE 2.
Result<std::unique_ptr<InteractiveWindow>> openDoubledWindow(const VirtualDisplay& display, const char* title) {
    return openOnDisplay(display, title, {300, 200}, "2");
}

TEST(InteractiveWindow, AnXdotoolClickPressesAButtonOnceAtTheDesktopsScale) {
    [[maybe_unused]] const SystemLibraryAllocations untracked;
    VirtualDisplay display;
    if (display.name().empty()) PEMLARK_MISSING() << "no X server: Xvfb and xdotool are needed (scripts/install-deps)";
    auto opened = openDoubledWindow(display, "click test");
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    InteractiveWindow& window = **opened;
    auto button = PushButton::make(ButtonType::system);
    button->setTitle("Press");
    button->setFrame({{100, 80}, {80, 30}});
    window.window()->addSubview(button);
    int presses = 0, downs = 0;
    button->addAction(CONTROL_EVENT_PRIMARY_ACTION_TRIGGERED, [&](Control&) { ++presses; });
    // The touch-down count is kept beside the action count, to tell a press delivered twice from
    // an action fired twice.
    button->addAction(CONTROL_EVENT_TOUCH_DOWN, [&](Control&) { ++downs; });
    for (int i = 0; i < 5; ++i) window.turn(0.02);
    // The button's centre in the window's pixels: points × 2.
    const WindowSession session(display.name(), window.nativeWindowId(), [&] { window.turn(0.01); }, {});
    // The button spans 100 to 180 across and 80 to 110 down, so its centre is (140, 95), which is
    // (280, 190) in pixels. Without the division by the scale the press would miss it.
    const std::string command = "mousemove --sync --window \"$w\" 280 190 click 1";
    EXPECT_TRUE(session.drive(command, [&] { return presses > 0; })) << command;
    // The drive above ends with the first press; these turns let a second one arrive before the
    // counts are compared.
    for (int i = 0; i < 10; ++i) window.turn(0.01);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(downs, 1);
    EXPECT_FALSE(button->isHighlighted());
}

// A view that takes the keys once pressed, and writes down what reached it: "<name> touch" for a
// press on it, "<name> <characters>" for a key.
class KeyPad : public View {
public:
    // The log is held by reference and has to outlive the view. Several pads write into one log,
    // and that is what shows the order between them.
    KeyPad(std::string name, std::vector<std::string>& log) : mName(std::move(name)), mLog(log) {}
    [[nodiscard]] bool canBecomeFirstResponder() const override { return true; }
    void touchesBegan(const TouchSet&, const TouchEvent&) override {
        mLog.push_back(mName + " touch");
        // Taking the keys on the press makes the receiver of the next key depend on whether the
        // click was handled first.
        becomeFirstResponder();
    }
    void pressesBegan(const PressSet& presses, const PressesEvent&) override {
        // A press without a key has no characters to write down and is passed over.
        for (const Press& p : presses)
            if (p.key) mLog.push_back(mName + " " + p.key->characters);
    }

private:
    std::string mName;
    std::vector<std::string>& mLog;
};

// Clicks and keys that the loop takes in one turn (a busy program's) reach the window in the
// order they were made: each key goes to the view clicked before it.
TEST(InteractiveWindow, ClicksAndKeysTakenInOneTurnArriveInTheOrderTheyCame) {
    [[maybe_unused]] const SystemLibraryAllocations untracked;
    VirtualDisplay display;
    if (display.name().empty()) PEMLARK_MISSING() << "no X server: Xvfb and xdotool are needed (scripts/install-deps)";
    auto opened = openOnDisplay(display, "order test", {400, 200});
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    InteractiveWindow& window = **opened;
    std::vector<std::string> log;
    auto left = std::make_shared<KeyPad>("left", log), right = std::make_shared<KeyPad>("right", log);
    left->setFrame({{0, 0}, {200, 200}});
    right->setFrame({{200, 0}, {200, 200}});
    window.window()->addSubview(left);
    window.window()->addSubview(right);
    // The left pad has the keys at the start. If x were handled before the click on the right pad,
    // the log would hold "left x".
    ASSERT_TRUE(left->becomeFirstResponder());
    const std::string xdotool = "DISPLAY=" + display.name() + " xdotool ";
    const std::string id = std::to_string(window.nativeWindowId());
    // The keys are sent without a window of their own, so they go to whichever window has the
    // focus, and it must be this one.
    ASSERT_EQ(pemlark::test::runShell(xdotool + "windowfocus --sync " + id), 0);
    for (int i = 0; i < 10; ++i) window.turn(0.02);
    // Sent whole before the loop looks again, all through the server's input queue.
    ASSERT_EQ(pemlark::test::runShell(xdotool + "mousemove --sync --window " + id + " 300 100 click 1 key x mousemove --sync --window " +
                                      id + " 100 100 click 1 key y"),
              0);
    const WindowSession session(display.name(), window.nativeWindowId(), [&] { window.turn(0.01); }, {});
    EXPECT_TRUE(session.waitUntil([&] { return log.size() >= 4; }, std::chrono::seconds(10)));
    // Comparing the whole list catches a lost, doubled or swapped entry at once.
    EXPECT_EQ(log, (std::vector<std::string>{"right touch", "right x", "left touch", "left y"}));
}

// A click with Ctrl held carries the modifier; a right click reaches only the recogniser that
// requires the secondary button.
TEST(InteractiveWindow, XdotoolCtrlClickCarriesTheModifierAndARightClickIsASecondaryPress) {
    [[maybe_unused]] const SystemLibraryAllocations untracked;
    VirtualDisplay display;
    if (display.name().empty()) PEMLARK_MISSING() << "no X server: Xvfb and xdotool are needed (scripts/install-deps)";
    auto opened = openDoubledWindow(display, "buttons test");
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    InteractiveWindow& window = **opened;
    auto target = std::make_shared<View>(graphics::Rect{{50, 50}, {200, 100}});
    window.window()->addSubview(target);
    // Both recognisers sit on the same view, so each click is offered to both and the button alone
    // decides which one answers.
    auto primary = std::make_shared<TapRecognizer>();
    auto secondary = std::make_shared<TapRecognizer>();
    secondary->setButtonMaskRequired(EVENT_BUTTON_MASK_SECONDARY);
    target->addGestureRecognizer(primary);
    target->addGestureRecognizer(secondary);
    std::vector<uint32_t> primaryTaps, secondaryTaps;
    primary->addTarget([&](GestureRecognizer& g) {
        // A recogniser may report other states too; counting just the ended one gives a single
        // entry per tap, holding the modifiers it carried.
        if (g.state() == GestureRecognizer::State::ended) primaryTaps.push_back(g.modifierFlags());
    });
    secondary->addTarget([&](GestureRecognizer& g) {
        if (g.state() == GestureRecognizer::State::ended) secondaryTaps.push_back(g.modifierFlags());
    });
    for (int i = 0; i < 5; ++i) window.turn(0.02);
    const std::string id = std::to_string(window.nativeWindowId());
    const WindowSession session(display.name(), window.nativeWindowId(), [&] { window.turn(0.01); }, {});
    // Inside the view, in the window's pixels (points × 2), away from the screen's centre where the
    // pointer starts (a move there would never end).
    EXPECT_TRUE(session.drive("windowfocus " + id + " mousemove --sync --window " + id + " 320 220 keydown ctrl click 1 keyup ctrl",
                              [&] { return !primaryTaps.empty(); }));
    // The pointer goes 20 pixels further than before because --sync waits for it to move, and it
    // is still inside the view: (340, 220) in pixels is (170, 110) in points.
    EXPECT_TRUE(session.drive("mousemove --sync --window " + id + " 340 220 click 3", [&] { return !secondaryTaps.empty(); }));
    for (int i = 0; i < 10; ++i) window.turn(0.01);
    // The Ctrl key arrives as the command modifier. The lists are compared whole, so a right click
    // that also reached the primary recogniser would show as a second entry.
    EXPECT_EQ(primaryTaps, (std::vector<uint32_t>{KEY_MODIFIER_COMMAND}));
    EXPECT_EQ(secondaryTaps, (std::vector<uint32_t>{KEY_MODIFIER_NONE}));
}

// xdotool's buttons 4 and 5 are the wheel: each notch scrolls the view under the pointer.
TEST(InteractiveWindow, AnXdotoolWheelScrollsTheViewUnderThePointer) {
    [[maybe_unused]] const SystemLibraryAllocations untracked;
    VirtualDisplay display;
    if (display.name().empty()) PEMLARK_MISSING() << "no X server: Xvfb and xdotool are needed (scripts/install-deps)";
    auto opened = openDoubledWindow(display, "wheel test");
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    InteractiveWindow& window = **opened;
    auto left = ScrollView::make({{0, 0}, {150, 200}});
    // The content is 800 points taller than the view, which leaves room to scroll without being
    // stopped at the end.
    left->setContentSize({150, 1000});
    auto right = ScrollView::make({{150, 0}, {150, 200}});
    right->setContentSize({150, 1000});
    window.window()->addSubview(left);
    window.window()->addSubview(right);
    for (int i = 0; i < 5; ++i) window.turn(0.02);
    // Three notches down over the right-hand view (pixels: points × 2), one back up.
    const WindowSession session(display.name(), window.nativeWindowId(), [&] { window.turn(0.01); }, {});
    // The pixel (450, 200) is the point (225, 100), in the middle of the right-hand view. Three
    // notches down and one up leave two steps.
    const std::string command = "mousemove --sync --window \"$w\" 450 200 click --repeat 3 --delay 20 5 click 4";
    EXPECT_TRUE(session.xdotool(command)) << command;
    session.waitUntil([&] { return right->contentOffset().y == 2 * WHEEL_STEP; });
    EXPECT_EQ(right->contentOffset(), (graphics::Point{0, 2 * WHEEL_STEP}));
    // The other view is set up in the same way and must stay where it is, which shows that the
    // pointer's place picks the view.
    EXPECT_EQ(left->contentOffset(), (graphics::Point{0, 0}));
}

}  // namespace
}  // namespace pemlark::ui

namespace pemlark::ui {
namespace {

// A screen whose Ctrl+N opens a form sheet holding a field; Escape in the sheet closes it.
class SheetScreen final : public ViewController {
public:
    // Replaced by each opening of the sheet, so after a second opening they refer to the new field
    // and the new sheet.
    std::shared_ptr<TextField> field;
    std::shared_ptr<ViewController> sheet;
    [[nodiscard]] std::vector<KeyCommand> keyCommands() override {
        return {KeyCommand{"n", KEY_MODIFIER_COMMAND, {}, [this] { openSheet(); }, "New"}};
    }
    [[nodiscard]] ActionHandler handlerForAction(std::string_view action) override {
        // The menu command finds this screen by the name of its action. Names not known here go on
        // to the base class, so its own actions keep working.
        if (action == "openSheet") return [this](const Command*) { openSheet(); };
        return ViewController::handlerForAction(action);
    }
    void openSheet() {
        sheet = std::make_shared<EscapableSheet>();
        sheet->modalPresentationStyle = ModalPresentationStyle::formSheet;
        sheet->setPreferredContentSize({240, 120});
        field = std::make_shared<TextField>(graphics::Rect{{20, 40}, {200, 34}});
        field->setBorderStyle(TextBorderStyle::roundedRect);
        sheet->view()->addSubview(field);
        present(sheet, false);
    }
    // Declared below its use in openSheet, which is allowed because member function bodies are
    // compiled as if the class were already complete.
    class EscapableSheet final : public ViewController {
    public:
        [[nodiscard]] std::vector<KeyCommand> keyCommands() override {
            // The command belongs to the sheet and not to the screen, so Escape closes the sheet
            // that holds it.
            return {KeyCommand{std::string(KEY_INPUT_ESCAPE), 0, {}, [this] { dismiss(false); }, "Close"}};
        }
    };
};

// The File menu gains "Open Sheet".
class SheetMenu final : public ApplicationDelegate {
public:
    void buildMenu(MenuBuilder& builder) override {
        // A menu without a title, shown inline, puts its command straight into File and not into a
        // submenu. The action name has to match the one SheetScreen answers to, and the test later
        // looks for the menu item by it.
        builder.insertChildAtStart(Menu::make("", nullptr, "test.sheet", MENU_OPTION_DISPLAY_INLINE,
                                              {Command::make("Open Sheet", nullptr, "openSheet")}),
                                   MenuIdentifier::file);
    }
};

TEST(InteractiveWindow, XdotoolTypesIntoASheetsFieldAndPastesFromTheDesktopsClipboard) {
    [[maybe_unused]] const SystemLibraryAllocations untracked;
    VirtualDisplay display;
    if (display.name().empty()) PEMLARK_MISSING() << "no X server: Xvfb and xdotool are needed (scripts/install-deps)";
    if (pemlark::test::runShell("command -v xclip") != 0) PEMLARK_MISSING() << "no xclip (scripts/install-deps)";
    auto opened = openOnDisplay(display, "text test", {400, 300});
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    InteractiveWindow& window = **opened;
    auto screen = std::make_shared<SheetScreen>();
    window.window()->setRootViewController(screen);
    for (int i = 0; i < 5; ++i) window.turn(0.02);
    const std::string id = std::to_string(window.nativeWindowId());
    const WindowSession session(display.name(), window.nativeWindowId(), [&] { window.turn(0.01); }, {});
    // A failed command is reported with its arguments, but the test goes on; the wait that follows
    // decides whether it can continue.
    const auto xdotool = [&](const std::string& args) { EXPECT_TRUE(session.xdotool(args)) << args; };
    const auto turnUntil = [&](const std::function<bool()>& done) { return session.waitUntil(done); };
    xdotool("windowfocus --sync " + id + " key --window " + id + " ctrl+n");
    ASSERT_TRUE(turnUntil([&] { return screen->presentedViewController() != nullptr; })) << "Ctrl+N opened the sheet";
    for (int i = 0; i < 10; ++i) window.turn(0.01);
    // A click in the field edits it: the windowing system's text input comes on.
    const graphics::Point at = screen->field->convertToView(graphics::Point{100, 17}, nullptr);
    xdotool("mousemove --sync --window " + id + " " + std::to_string(int(at.x)) + " " + std::to_string(int(at.y)) + " click 1");
    ASSERT_TRUE(turnUntil([&] { return screen->field->isEditing(); }));
    EXPECT_TRUE(window.isTextInputActive());
    xdotool("type --window " + id + " --delay 20 'typed here'");
    ASSERT_TRUE(turnUntil([&] { return screen->field->text() == "typed here"; })) << screen->field->text();
    // Another program's copy, pasted with Ctrl+V.
    ASSERT_EQ(pemlark::test::runShell("printf 'from xclip' | DISPLAY=" + display.name() +
                                      " xclip -selection clipboard -i > /dev/null 2>&1"), 0);
    // The new clipboard owner has to be noticed before the paste is asked for.
    for (int i = 0; i < 20; ++i) window.turn(0.01);
    xdotool("key --window " + id + " ctrl+v");
    // The caret stood after the typed text, so the pasted words follow it with no space between:
    // 10 characters and 10 more, the 20 that the selection is checked for below.
    ASSERT_TRUE(turnUntil([&] { return screen->field->text() == "typed herefrom xclip"; })) << screen->field->text();
    // Our copy, read by xclip.
    xdotool("key --window " + id + " ctrl+a ctrl+c");
    ASSERT_TRUE(turnUntil([&] { return screen->field->selectedRange().length == 20; }));
    for (int i = 0; i < 10; ++i) window.turn(0.01);
    std::string pasted;
    // xclip asks the clipboard's owner, which is this very process, so reading on the test's
    // thread would stop the turns during the request. The timeout of 10 seconds makes sure that
    // the join below comes to an end.
    std::thread reader([&] {
        pemlark::test::runShell("DISPLAY=" + display.name() + " timeout 10 xclip -selection clipboard -o", &pasted);
    });
    // The clipboard answers on its own thread; the window keeps turning meanwhile.
    for (int i = 0; i < 50; ++i) window.turn(0.01);
    // The text is written by the reader thread, so it may be read only after the join.
    reader.join();
    EXPECT_EQ(pasted, "typed herefrom xclip");
    // Return ends the editing, Escape closes the sheet.
    xdotool("key --window " + id + " Return");
    ASSERT_TRUE(turnUntil([&] { return !screen->field->isEditing(); }));
    // Text input must go off with the editing, as it came on with it.
    EXPECT_FALSE(window.isTextInputActive());
    xdotool("key --window " + id + " Escape");
    EXPECT_TRUE(turnUntil([&] { return screen->presentedViewController() == nullptr; })) << "Escape closed the sheet";

    // The menu bar: a click on File, then on its command, opens the sheet again.
    Application::setDelegate(std::make_shared<SheetMenu>());
    for (int i = 0; i < 10; ++i) window.turn(0.01);
    const auto click = [&](std::string_view identifier) {
        // The view is looked up anew at each click, because the menu's items are not in the window
        // until the menu is open. A missing view gives false, which the caller reports.
        const auto v = window.window()->find(identifier);
        if (!v) return false;
        const graphics::Rect r = v->convertToView(v->bounds(), nullptr);
        // Six points in from the left edge at half height, a place that lies inside the item
        // however long its title is.
        xdotool("mousemove --sync --window " + id + " " + std::to_string(int(r.minX() + 6)) + " " +
                std::to_string(int(r.minY() + r.height() / 2)) + " click 1");
        return true;
    };
    ASSERT_TRUE(click("ui/menubar/menu.file")) << "the bar shows File";
    ASSERT_TRUE(turnUntil([&] { return window.window()->menuBar() && window.window()->menuBar()->isOpen(); }));
    // A few turns for the open menu to be laid out, so that the command has its final place when
    // it is looked up.
    for (int i = 0; i < 5; ++i) window.turn(0.01);
    ASSERT_TRUE(click("ui/menu/openSheet"));
    // The sheet was closed with Escape before, so a presented controller here can only come from
    // the menu's command.
    EXPECT_TRUE(turnUntil([&] { return screen->presentedViewController() != nullptr; })) << "the command opened the sheet";
    Application::setDelegate(nullptr);
}

}  // namespace
}  // namespace pemlark::ui
