#include "tests/testkit/ui/WindowSession.hpp"

#include "platform/ui/core/Compositor.hpp"
#include "platform/ui/core/View.hpp"
#include "platform/ui/window/InteractiveWindow.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/ui/DesktopClose.hpp"
#include "tests/testkit/ui/ScreenCapture.hpp"
#include "tests/testkit/ui/UiMap.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

namespace pemlark::ui::test {
namespace {

std::string windowPointText(graphics::Point p) { return std::to_string(long(p.x)) + " " + std::to_string(long(p.y)); }

void collectFrames(View& view, WindowSession::Frames& into) {
    if (view.isHidden()) return;
    if (!view.accessibilityIdentifier().empty()) {
        const graphics::Rect r = view.convertToView(graphics::Rect{{0, 0}, view.bounds().size}, nullptr);
        into[view.accessibilityIdentifier()] = WindowSession::Frame{std::lround(r.origin.x), std::lround(r.origin.y),
                                                                    std::lround(r.size.width), std::lround(r.size.height)};
    }
    for (const auto& subview : view.subviews()) collectFrames(*subview, into);
}

// The code points past ASCII of UTF-8 text (a byte that starts no sequence is passed over).
std::set<char32_t> nonAsciiCodePoints(const std::string& text) {
    std::set<char32_t> points;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80 ? 1 : lead >> 5 == 0x6 ? 2 : lead >> 4 == 0xE ? 3 : lead >> 3 == 0x1E ? 4 : 0;
        if (length <= 1 || i + length > text.size()) {
            ++i;
            continue;
        }
        char32_t point = lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) point = point << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        points.insert(point);
        i += size_t(length);
    }
    return points;
}

// Puts every character of the text that the display's keymap lacks on a keycode of its own, for
// the server's life. xdotool would put such a character on a spare keycode only while it sends
// it and take it back after: a program that reads the keymap once xdotool has taken it back,
// as a loaded one does, finds no character on the key and drops the letter.
bool bindCharactersOnKeys(const std::string& display, const std::string& text) {
    static std::mutex mutex;
    static std::map<std::string, std::set<char32_t>> bound;
    const std::lock_guard lock(mutex);
    std::set<char32_t>& onDisplay = bound[display];
    std::vector<char32_t> wanted;
    for (char32_t point : nonAsciiCodePoints(text))
        if (!onDisplay.contains(point)) wanted.push_back(point);
    if (wanted.empty()) return true;
    std::string keymap;
    if (pemlark::test::runShell("xmodmap -display " + display + " -pke", &keymap) != 0) return false;
    // The keycodes with no symbol, highest first: the low ones are the keyboard's own keys.
    std::vector<int> spare;
    std::istringstream lines(keymap);
    for (std::string line; std::getline(lines, line);) {
        int keycode = 0;
        char rest[8] = {};
        if (std::sscanf(line.c_str(), "keycode %d =%7s", &keycode, rest) == 1) spare.push_back(keycode);
    }
    std::sort(spare.rbegin(), spare.rend());
    if (spare.size() < wanted.size()) return false;
    std::string expressions;
    for (size_t i = 0; i < wanted.size(); ++i) {
        char keysym[16];
        std::snprintf(keysym, sizeof keysym, "U%04X", unsigned(wanted[i]));
        expressions += " -e " + pemlark::test::shellQuoted("keycode " + std::to_string(spare[i]) + " = " + keysym + " " + keysym);
    }
    if (pemlark::test::runShell("xmodmap -display " + display + expressions) != 0) return false;
    onDisplay.insert(wanted.begin(), wanted.end());
    return true;
}

}  // namespace

WindowSession::WindowSession(std::string display, std::string windowClass, std::filesystem::path uiMap)
    : mDisplay(std::move(display)), mWindowClass(windowClass),
      mFindWindow("w=$(timeout 60 xdotool search --sync --onlyvisible --class " + windowClass + " | head -n1) && [ -n \"$w\" ]"),
      mUiMap(std::move(uiMap)) {
    mViews = [map = mUiMap] { return readUiMap(map); };
}

WindowSession::WindowSession(std::string display, unsigned long windowId, std::function<void()> pump,
                             std::function<Frames()> views)
    : mDisplay(std::move(display)), mFindWindow("w=" + std::to_string(windowId)), mPump(std::move(pump)),
      mViews(std::move(views)) {
    if (!mViews) mViews = [] { return Frames{}; };
}

WindowSession::WindowSession(std::string display, InteractiveWindow& window, std::function<void()> pump)
    : WindowSession(std::move(display), static_cast<unsigned long>(window.nativeWindowId()), std::move(pump),
                    [&window] { return framesOf(*window.window()); }) {
    mAnimating = [&window] { return window.window()->compositor().isAnimating(); };
}

bool WindowSession::run(const std::string& commands, bool toCorner) const {
    const std::string shell = "DISPLAY=" + mDisplay + " sh -c " +
                              pemlark::test::shellQuoted(mFindWindow + " && " +
                                                         (toCorner && !mPump ? "xdotool windowmove \"$w\" 0 0 && " : "") + commands);
    if (!mPump) return pemlark::test::runShell(shell) == 0;
    // The window's own loop takes the events while xdotool sends them.
    std::atomic<bool> finished{false};
    int status = -1;
    std::thread sender([&] {
        status = pemlark::test::runShell(shell);
        finished = true;
    });
    while (!finished) mPump();
    sender.join();
    mPump();
    return status == 0;
}

bool WindowSession::drive(const std::string& arguments, const std::function<bool()>& done,
                          std::chrono::milliseconds limit) const {
    return xdotool(arguments) && waitUntil(done, limit);
}

std::string WindowSession::pressAt(graphics::Point at) {
    return "xdotool mousemove --window \"$w\" " + windowPointText(at) + " mousedown 1";
}

std::string WindowSession::stepMoves(graphics::Point from, graphics::Point to, int steps, double pause) {
    std::string moves;
    for (int i = 1; i <= steps; ++i) {
        const double t = double(i) / steps;
        moves += " mousemove --window \"$w\" " +
                 windowPointText({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t}) + " sleep " +
                 std::to_string(pause);
    }
    return moves;
}

graphics::Point WindowSession::centreOf(const Frame& f) { return {double(f[0] + f[2] / 2), double(f[1] + f[3] / 2)}; }

bool WindowSession::click(graphics::Point at, const std::string& held) const {
    const std::string press = pressAt(at);
    if (held.empty()) return run(press + " mouseup 1");
    return run("xdotool windowfocus \"$w\" keydown " + held + " && " + press + " mouseup 1 && xdotool keyup " + held);
}

bool WindowSession::clickCentre(const Frame& frame, const std::string& held) const { return click(centreOf(frame), held); }

bool WindowSession::clickView(std::string_view prefix) const {
    std::optional<Frame> found;
    waitUntil([&] {
        for (const auto& [id, frame] : views())
            if (id.rfind(prefix, 0) == 0 && frame[2] > 0 && frame[3] > 0) {
                found = frame;
                return true;
            }
        return false;
    });
    return found && clickCentre(*found);
}

bool WindowSession::drag(graphics::Point from, graphics::Point to, int steps, double pause) const {
    return run(pressAt(from) + stepMoves(from, to, steps, pause) + " mouseup 1");
}

bool WindowSession::hold(graphics::Point at, const std::function<bool()>& held, std::chrono::milliseconds limit) const {
    return run(pressAt(at)) && waitUntil(held, limit);
}

// The window stays where the press found it while the button is down.
bool WindowSession::moveTo(graphics::Point at) const {
    return run("xdotool mousemove --window \"$w\" " + windowPointText(at), false);
}

bool WindowSession::release() const { return run("xdotool mouseup 1", false); }

bool WindowSession::scroll(graphics::Point at, int notches) const {
    if (notches == 0) return true;
    return run("xdotool mousemove --window \"$w\" " + windowPointText(at) + " click --repeat " +
               std::to_string(std::abs(notches)) + (notches > 0 ? " 5" : " 4"));
}

bool WindowSession::pressKeys(const std::string& keys) const {
    return run("xdotool windowactivate --sync \"$w\" 2>/dev/null; xdotool key --window \"$w\" " + keys, false);
}

bool WindowSession::type(const std::string& text) const {
    if (!bindCharactersOnKeys(mDisplay, text)) return false;
    return run("xdotool windowactivate --sync \"$w\" 2>/dev/null; xdotool type --window \"$w\" " +
                   pemlark::test::shellQuoted(text),
               false);
}

// The window may close between the key's press and its release, which xdotool reports as an error
// on the gone window: that counts as delivered. xdotool then stops before the release, and the X
// server would hold Q down into the display's next session, repeating it there, where the next
// Ctrl+Q arrives as a repeat (which quits nothing): both keys are let go on the display itself.
bool WindowSession::quitByKeys() const {
    const bool sent = pressKeys("ctrl+q");
    const bool released = pemlark::test::runShell("DISPLAY=" + mDisplay + " xdotool keyup ctrl q") == 0;
    if (sent) return released;
    return released && pemlark::test::runShell("DISPLAY=" + mDisplay + " xdotool search --onlyvisible --class " + mWindowClass +
                                               " >/dev/null") != 0;
}

bool WindowSession::closeByButton() const {
    std::string found;
    if (pemlark::test::runShell("DISPLAY=" + mDisplay + " sh -c " + pemlark::test::shellQuoted(mFindWindow + " && echo \"$w\""),
                                &found) != 0)
        return false;
    const unsigned long window = std::strtoul(found.c_str(), nullptr, 10);
    return window != 0 && closeAsTheDesktopDoes(mDisplay, window);
}

bool WindowSession::screenshot(const std::filesystem::path& file) const {
    std::filesystem::create_directories(file.parent_path());
    if (!run("true", true)) return false;
    // The window's transitions over, as far as its frames show them.
    waitForSettledMap();
    // Read from the server here: a screenshot tool's own start took most of a shot's time.
    return captureScreen(mDisplay, file);
}

WindowSession::Frames WindowSession::framesOf(View& root) {
    Frames frames;
    collectFrames(root, frames);
    return frames;
}

WindowSession::Frames WindowSession::views() const { return mViews(); }

void WindowSession::pause() const {
    if (mPump) mPump();
    else std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

bool WindowSession::waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        pause();
    }
    return true;
}

std::optional<WindowSession::Frame> WindowSession::waitForView(std::string_view prefix, std::chrono::milliseconds limit) const {
    std::optional<Frame> found;
    waitUntil(
        [&] {
            for (const auto& [id, frame] : views())
                if (id.rfind(prefix, 0) == 0) {
                    found = frame;
                    return true;
                }
            return false;
        },
        limit);
    return found;
}

bool WindowSession::waitForViewToGo(std::string_view prefix, std::chrono::milliseconds limit) const {
    return waitUntil(
        [&] {
            const Frames frames = views();
            return std::none_of(frames.begin(), frames.end(), [&](const auto& f) { return f.first.rfind(prefix, 0) == 0; });
        },
        limit);
}

std::optional<WindowSession::Frame> WindowSession::waitForFrame(const std::string& id,
                                                                const std::function<bool(const Frame&)>& holds,
                                                                std::chrono::milliseconds limit) const {
    std::optional<Frame> found;
    waitUntil(
        [&] {
            const Frames frames = views();
            const auto it = frames.find(id);
            if (it == frames.end() || !holds(it->second)) return false;
            found = it->second;
            return true;
        },
        limit);
    return found;
}

bool WindowSession::waitForSettledMap(std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    Frames last = views();
    for (int still = 0; still < 4;) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // The program rewrites its map at most twenty times a second: four polls span more than one.
        if (mPump) mPump();
        else std::this_thread::sleep_for(std::chrono::milliseconds(80));
        Frames now = views();
        // A window of this process may well have no identified view; its compositor tells.
        const bool settled = now == last && (mAnimating ? !mAnimating() : !now.empty());
        still = settled ? still + 1 : 0;
        last = std::move(now);
    }
    return true;
}

bool WindowSession::waitForProgramAtRest(std::chrono::milliseconds limit) const {
    if (mUiMap.empty()) return waitForSettledMap(limit);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::error_code ec;
    auto looked = std::filesystem::last_write_time(mUiMap, ec);
    Frames last = views();
    for (int alike = 0; alike < 2;) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto time = std::filesystem::last_write_time(mUiMap, ec);
        if (ec || time == looked) continue;
        // A rewrite moves the time too, with other frames.
        looked = time;
        Frames frames = views();
        alike = frames == last && !frames.empty() ? alike + 1 : 0;
        last = std::move(frames);
    }
    return true;
}

}  // namespace pemlark::ui::test
