// A seeded random walk through the flickmoth executable's window: a fresh library's demo opened,
// then events drawn from the seed and the UI map as it stands once settled (clicks on the views
// it lists, the editor's shortcuts and plain keys, strokes on the canvas, drags and long presses
// anywhere, the wheel, text typed into a field, answers to the desktop's chooser whenever the
// program shows one, and an export started and cancelled on its progress screen), then Ctrl+Q:
// the program exits with 0 and reports no fatal error, and the library reads back.
// FLICKMOTH_WALK_SEED picks another walk and FLICKMOTH_WALK_EVENTS its length; the seed is printed
// first, and a failure gives the command that replays it and the walk's events, one a line.
#include "tests/app/AppSessionSupport.hpp"

#include "engine/core/KeyboardShortcut.hpp"
#include "tests/testkit/MediaFixtures.hpp"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <iostream>
#include <random>

namespace pemlark::apptest {
namespace {

using WalkView = std::pair<std::string, WindowSession::Frame>;
using WalkViews = std::vector<WalkView>;

constexpr uint64_t WALK_DEFAULT_SEED = 1;
constexpr uint64_t WALK_DEFAULT_EVENTS = 500;

// A whole number from the environment variable; the fallback when it is unset, none when it is
// not a number.
std::optional<uint64_t> walkSetting(const char* name, uint64_t fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    char* end = nullptr;
    errno = 0;
    const unsigned long long n = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || !std::isdigit(static_cast<unsigned char>(text[0]))) return std::nullopt;
    return uint64_t(n);
}

// xdotool's name of a shortcut's key with its modifiers ("ctrl+shift+z"); empty for a key it has
// no name for. The command modifier is the Ctrl key here, control the Super key.
std::string walkKeyName(const KeyboardShortcut& shortcut) {
    static const std::map<std::string, std::string, std::less<>> named{
        {std::string(KeyboardShortcut::UIKeyInputUpArrow), "Up"},
        {std::string(KeyboardShortcut::UIKeyInputDownArrow), "Down"},
        {std::string(KeyboardShortcut::UIKeyInputLeftArrow), "Left"},
        {std::string(KeyboardShortcut::UIKeyInputRightArrow), "Right"},
        {std::string(KeyboardShortcut::UIKeyInputEscape), "Escape"},
        {std::string(KeyboardShortcut::UIKeyInputPageUp), "Prior"},
        {std::string(KeyboardShortcut::UIKeyInputPageDown), "Next"},
        {std::string(KeyboardShortcut::UIKeyInputHome), "Home"},
        {std::string(KeyboardShortcut::UIKeyInputEnd), "End"},
        {std::string(KeyboardShortcut::UIKeyInputDelete), "Delete"},
        {" ", "space"}, {",", "comma"}, {".", "period"}, {"=", "equal"}, {"-", "minus"}, {"+", "plus"},
        {"[", "bracketleft"}, {"]", "bracketright"}, {"{", "braceleft"}, {"}", "braceright"},
    };
    const std::string& input = shortcut.charactersIgnoringModifiers;
    std::string key;
    if (const auto it = named.find(input); it != named.end()) key = it->second;
    else if (input.size() == 1 && std::isalnum(static_cast<unsigned char>(input[0]))) key = input;
    else if (input.starts_with(KeyboardShortcut::UIKeyInputFunctionKeyPrefix))
        key = "F" + input.substr(KeyboardShortcut::UIKeyInputFunctionKeyPrefix.size());
    else return {};
    std::string held;
    if (shortcut.modifiers.contains(KeyboardModifierKey::command)) held += "ctrl+";
    if (shortcut.modifiers.contains(KeyboardModifierKey::control)) held += "super+";
    if (shortcut.modifiers.contains(KeyboardModifierKey::option)) held += "alt+";
    if (shortcut.modifiers.contains(KeyboardModifierKey::shift)) held += "shift+";
    return held + key;
}

// The editor's default shortcuts in the actions' order, its fixed keys and the menus' (Ctrl+Q,
// which ends the walk, left out).
std::vector<std::string> walkShortcutKeys() {
    std::vector<std::string> keys;
    const KeyboardShortcutMap& defaults = KeyboardShortcut::defaultShortcuts();
    for (const KeyboardShortcutEditorAction action : allKeyboardShortcutEditorActions())
        if (const auto it = defaults.find(action); it != defaults.end())
            if (std::string key = walkKeyName(it->second); !key.empty()) keys.push_back(std::move(key));
    for (const char* key : {"c", "shift+g", "ctrl+plus", "ctrl+n", "ctrl+w"}) keys.emplace_back(key);
    return keys;
}

// Keys a user presses that are nobody's shortcut, or are one and also edit a field.
const std::vector<std::string> WALK_PLAIN_KEYS = {"a", "x", "q", "1", "5", "0", "Return", "Tab", "shift+Tab",
                                                  "BackSpace", "space", "Left", "Right", "Up", "Down", "Delete",
                                                  "Home", "End", "KP_Enter", "ctrl+a"};
// What is typed into a field.
const std::vector<std::string> WALK_TEXTS = {"12", "7", "480", "0", "-5", "3.5", "walk", "Aa b", "999", "1e3"};

// Menu rows the walk must not choose, by a click, a drag let go there or Return over the open
// menu: quitting ends the walk before its end, and a minimised window (no window manager brings
// it back) takes no more input.
bool walkLeavesOut(const std::string& id) { return id == "ui/menu/terminate" || id == "ui/menu/minimize"; }

// Whether the chooser shows the file: its filter (--file-filter=, patterns "*.png") names its
// extension, or it has none.
bool walkChooserShows(const ChooserProcess& chooser, const std::filesystem::path& file) {
    for (const std::string& a : chooser.arguments) {
        if (!a.starts_with("--file-filter=")) continue;
        std::istringstream patterns(a.substr(14));
        for (std::string pattern; patterns >> pattern;)
            if (pattern == "*" + file.extension().string()) return true;
        return false;
    }
    return true;
}

// The program's error output without the chooser's (zenity's warnings, a few a keystroke).
std::string walkWithoutChooserNoise(const std::string& text) {
    std::string kept;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && !line.starts_with("(zenity:")) kept += line + "\n";
    return kept;
}

bool walkHas(const WalkViews& views, std::string_view prefix) {
    return std::any_of(views.begin(), views.end(), [&](const WalkView& v) { return v.first.starts_with(prefix); });
}

std::optional<WindowSession::Frame> walkFind(const WalkViews& views, std::string_view prefix) {
    for (const auto& [id, frame] : views)
        if (id.starts_with(prefix)) return frame;
    return std::nullopt;
}

std::string walkPointText(graphics::Point p) { return std::to_string(long(p.x)) + " " + std::to_string(long(p.y)); }

class AppRandomWalkSession : public AppProcessOnDisplay {
protected:
    // The walk's dice: every choice is drawn from the seed, in order.
    size_t below(size_t n) { return n == 0 ? 0 : size_t(mDice() % n); }
    bool chance(double p) { return double(mDice() >> 11) * 0x1.0p-53 < p; }
    long between(long low, long high) { return low + long(below(size_t(high - low + 1))); }
    template <class T> const T& oneOf(const std::vector<T>& items) { return items[below(items.size())]; }

    // The map once the program has found its views at rest three times since it was asked (it
    // looks twenty times a second and sets the file's time when nothing moves), alike each time.
    // An animation that moves no view's frame (a fade, a banner's message) is waited out for a
    // while only: frames that held for 0.6 s are taken. Frames that keep changing (a progress
    // bar, a playing timeline) are taken as they are after a few seconds, and the log says so;
    // while they go on changing, after half a second. A busy program looks later, and the walk
    // waits for it.
    WalkViews settledViews() {
        const auto asked = std::chrono::steady_clock::now();
        const auto deadline = asked + (mMoving ? std::chrono::milliseconds(500) : std::chrono::milliseconds(3000));
        mMoving = false;
        std::error_code ec;
        auto seen = std::filesystem::last_write_time(uiMap, ec);
        WalkViews last = ui::test::readUiMapInOrder(uiMap);
        auto held = asked;
        for (int alike = 0; alike < 3;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
            const auto looked = std::filesystem::last_write_time(uiMap, ec);
            const auto now = std::chrono::steady_clock::now();
            if (!ec && looked != seen) {
                seen = looked;
                WalkViews views = ui::test::readUiMapInOrder(uiMap);
                if (views == last && !views.empty()) {
                    ++alike;
                } else {
                    alike = 0;
                    held = now;
                }
                last = std::move(views);
            }
            if (!last.empty() && now - held > std::chrono::milliseconds(600)) break;
            if (now > deadline) {
                note("(the map did not settle)");
                mMoving = true;
                break;
            }
        }
        return last;
    }
    // The views a click may reach: shown, inside the window, not left out; the rows left out are
    // kept to be kept clear of.
    WalkViews clickable(const WalkViews& views) {
        WalkViews shown;
        mAvoided.clear();
        for (const WalkView& v : views)
            if (walkLeavesOut(v.first)) {
                // A row takes a press across its menu's whole width, its padding too.
                WindowSession::Frame band{v.second[0], v.second[1] - 4, v.second[2], v.second[3] + 8};
                for (const auto& [id, list] : views)
                    if (id.starts_with("ui/menu/menu.") && list[0] <= v.second[0] &&
                        list[0] + list[2] >= v.second[0] + v.second[2] && list[1] <= v.second[1] &&
                        list[1] + list[3] >= v.second[1] + v.second[3])
                        band[0] = list[0], band[2] = list[2];
                mAvoided.push_back(band);
            } else if (v.second[2] >= 4 && v.second[3] >= 4 && v.second[0] >= 0 && v.second[1] >= 0) {
                shown.push_back(v);
            }
        return shown;
    }
    // A view to click: an alert's button as often as not while one is up (it holds the input), a
    // menu's row one time in three while one is open; else any, the menu bar's titles (always
    // there, over every screen) a quarter as often as the screen's own views.
    const WalkView* pickView(const WalkViews& views) {
        if (views.empty()) return nullptr;
        for (const auto& [front, share] : {std::pair{"ui/alert/button/", 0.5}, std::pair{"ui/menu/", 0.35}}) {
            std::vector<const WalkView*> over;
            for (const WalkView& v : views)
                if (v.first.starts_with(front)) over.push_back(&v);
            if (!over.empty() && chance(share)) return over[below(over.size())];
        }
        const auto weight = [](const WalkView& v) -> size_t { return v.first.starts_with("ui/menubar") ? 1 : 4; };
        size_t total = 0;
        for (const WalkView& v : views) total += weight(v);
        size_t at = below(total);
        for (const WalkView& v : views) {
            if (at < weight(v)) return &v;
            at -= weight(v);
        }
        return &views.back();
    }
    // A point inside the frame, clear of its edge and of the rows left out; none when a few
    // draws find none.
    std::optional<graphics::Point> pointIn(const WindowSession::Frame& f) {
        for (int attempt = 0; attempt < 10; ++attempt) {
            const long x = f[0] + 1 + long(below(size_t(std::max(1L, f[2] - 2))));
            const long y = f[1] + 1 + long(below(size_t(std::max(1L, f[3] - 2))));
            if (std::none_of(mAvoided.begin(), mAvoided.end(), [&](const WindowSession::Frame& a) {
                    return x >= a[0] && y >= a[1] && x < a[0] + a[2] && y < a[1] + a[3];
                }))
                return graphics::Point{double(x), double(y)};
        }
        return std::nullopt;
    }
    // A point anywhere in the window, as far as its views reach.
    std::optional<graphics::Point> pointInWindow(const WalkViews& views) {
        long width = 1, height = 1;
        for (const auto& [id, f] : views) width = std::max(width, f[0] + f[2]), height = std::max(height, f[1] + f[3]);
        return pointIn({0, 0, width, height});
    }

    void note(const std::string& line) { mLog.push_back(std::to_string(mEvents) + " " + line); }
    // Logs the event and counts it; false (and a failure) when xdotool could not send it.
    bool sent(bool delivered, const std::string& line) {
        ++mEvents;
        log(line);
        if (!delivered) ADD_FAILURE() << "xdotool could not send event " << mEvents << ": " << line << replay();
        return delivered;
    }
    // The event's line, with the views it was drawn among and the walk's time.
    void log(const std::string& line) {
        const auto elapsed = std::chrono::steady_clock::now() - mStarted;
        const long tenths = long(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() / 100);
        mLog.push_back(std::to_string(mEvents) + " " + line + " [" + std::to_string(mShown) + " views, " +
                       std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s]");
    }

    // The lines the program wrote to its error output since the last look (its log), in the
    // event log where they came.
    void noteWhatTheProgramSaid() {
        const std::string& text = mApp->standardError();
        const size_t end = text.rfind('\n');
        if (end == std::string::npos || end < mSaid) return;
        std::istringstream lines(walkWithoutChooserNoise(text.substr(mSaid, end - mSaid)));
        for (std::string line; std::getline(lines, line);) note("(the program: " + line.substr(0, 300) + ")");
        mSaid = end + 1;
    }

    // What replays the walk.
    [[nodiscard]] std::string replay() const {
        std::error_code ec;
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
        return "\nseed " + std::to_string(mSeed) + ", " + std::to_string(mLength) + " events; replay: FLICKMOTH_WALK_SEED=" +
               std::to_string(mSeed) + " FLICKMOTH_WALK_EVENTS=" + std::to_string(mLength) + " " + self.string() +
               " --gtest_filter=AppRandomWalkSession.*";
    }
    [[nodiscard]] std::string eventLog() const {
        std::string text;
        for (const std::string& line : mLog) text += line + "\n";
        return text;
    }

    // Answers the chooser: Cancel, or (within the test's folders only) a name to save under, a
    // file to open, a folder; false when it did not close.
    bool answerChooser(const ChooserProcess& chooser) {
        const bool save = chooser.has("--save"), folder = chooser.has("--directory");
        const std::optional<ChooserDialog> dialog = ChooserDialog::await(display.name(), mApp->pid(), std::chrono::seconds(30));
        if (!dialog) {
            ADD_FAILURE() << "the chooser's window did not show" << replay();
            return false;
        }
        std::vector<std::string> steps{"key Escape"};
        std::string line = "chooser cancel";
        // The path typed whole: into the name field over the name it holds, or into the location
        // field Ctrl+L opens (it shows a moment later); Return once the field's completion has
        // caught up.
        const auto typed = [&](const std::filesystem::path& path, bool location) {
            steps = {location ? "key ctrl+l sleep 0.3" : "key ctrl+a", "type --delay 10 " + test::shellQuoted(path.string()),
                     "sleep 0.3 key Return"};
        };
        if (!chance(0.35)) {
            // A folder of its own for each answer: a name saved under never asks to be replaced.
            const std::filesystem::path into = mChosen / std::to_string(++mAnswers);
            std::filesystem::create_directories(into);
            if (save) {
                const std::string suggested = chooser.suggestedName();
                const std::string name = suggested.empty() || chance(0.3)
                                             ? "walk " + std::to_string(mAnswers) + (chance(0.5) ? ".png" : "")
                                             : suggested;
                typed(into / name, false);
                line = "chooser save " + (into / name).string();
            } else if (folder) {
                typed(into, true);
                line = "chooser folder " + into.string();
            } else {
                // The chooser takes only what its filter shows.
                std::vector<std::filesystem::path> shown;
                for (const std::filesystem::path& file : mInputs)
                    if (walkChooserShows(chooser, file)) shown.push_back(file);
                if (!shown.empty()) {
                    const std::filesystem::path file = oneOf(shown);
                    typed(file, true);
                    line = "chooser open " + file.string();
                }
            }
        }
        line += save ? " (save" : folder ? " (folder" : " (open";
        line += chooser.suggestedName().empty() ? ")" : ", suggested " + chooser.suggestedName() + ")";
        ++mEvents;
        if (!dialog->send(steps)) line += " (not sent)";
        log(line);
        const auto ended = [&] { return !chooserRuns(dialog->process(), mApp->pid()); };
        if (session.waitUntil(ended, std::chrono::seconds(10))) return true;
        // A name the chooser does not take keeps it open: Escape then (the first one may only
        // close its location field, and is sent again while the chooser shows).
        const bool escaped = dialog->cancel();
        note(escaped ? "(the chooser stayed: Escape)" : "(the chooser stayed and took no Escape)");
        if (escaped) return true;
        ADD_FAILURE() << "the chooser did not close" << replay();
        return false;
    }

    // Clicks, with a key held or twice or with the other button now and then.
    bool clickEvent(const WalkViews& views) {
        const WalkView* view = pickView(views);
        const auto point = view ? pointIn(view->second) : std::nullopt;
        if (!point) return sent(true, "nothing to click");
        const graphics::Point at = *point;
        const size_t how = below(20);
        std::string clicks = " click 1", what = "click";
        if (how == 0) clicks = " click 3", what = "right-click";
        else if (how == 1) clicks = " click --repeat 2 1", what = "double-click";
        std::string commands = "xdotool mousemove --window \"$w\" " + walkPointText(at) + clicks;
        if (how == 2 || how == 3) {
            const char* held = how == 2 ? "ctrl" : "shift";
            commands = "xdotool keydown " + std::string(held) + " && " + commands + " && xdotool keyup " + held;
            what = std::string(held) + "+click";
        }
        return sent(session.run(commands), what + " " + view->first + " at " + walkPointText(at));
    }
    // A stroke of a few segments across the canvas; elsewhere while no canvas shows.
    bool strokeEvent(const WalkViews& views) {
        const auto canvas = walkFind(views, "editor/canvas");
        if (!canvas || (*canvas)[2] < 20 || (*canvas)[3] < 20) return dragEvent(views, false);
        const auto start = pointIn(*canvas);
        if (!start) return sent(true, "nothing to stroke");
        graphics::Point from = *start;
        std::string commands = WindowSession::pressAt(from), line = "stroke " + walkPointText(from);
        for (long n = between(1, 3); n > 0; --n) {
            const auto next = pointIn(*canvas);
            if (!next) break;
            const graphics::Point to = *next;
            commands += WindowSession::stepMoves(from, to, 8, 0.01);
            line += " -> " + walkPointText(to);
            from = to;
        }
        return sent(session.run(commands + " mouseup 1"), line);
    }
    // From a view to anywhere in the window; a long press first when held.
    bool dragEvent(const WalkViews& views, bool held) {
        const WalkView* view = pickView(views);
        const auto start = view ? pointIn(view->second) : std::nullopt;
        // A press on the menu bar opens a menu that a release over its row chooses: such a drag
        // is let go below where the menus drop.
        const auto bar = walkFind(views, "ui/menubar");
        const bool fromTheBar = start && bar && start->y < (*bar)[1] + (*bar)[3];
        if (fromTheBar) mAvoided.push_back({0, (*bar)[1] + (*bar)[3], (*bar)[2], 150});
        const auto end = start ? pointInWindow(views) : std::nullopt;
        if (fromTheBar) mAvoided.pop_back();
        if (!end) return sent(true, "nothing to drag");
        const graphics::Point from = *start, to = *end;
        const std::string line = std::string(held ? "long-press drag " : "drag ") + view->first + " " + walkPointText(from) +
                                 " -> " + walkPointText(to);
        // Held past the half second a long press takes.
        if (held)
            return sent(session.run(WindowSession::pressAt(from) + " sleep 0.6" + WindowSession::stepMoves(from, to, 8, 0.02) +
                                    " sleep 0.1 mouseup 1"),
                        line);
        return sent(session.drag(from, to, 8, 0.01), line);
    }
    bool wheelEvent(const WalkViews& views) {
        const WalkView* view = pickView(views);
        const auto point = view ? pointIn(view->second) : std::nullopt;
        if (!point) return sent(true, "nothing to scroll");
        const graphics::Point at = *point;
        const int notches = int(between(1, 3)) * (chance(0.5) ? 1 : -1);
        return sent(session.scroll(at, notches), "wheel " + std::to_string(notches) + " over " + view->first);
    }
    // Clicks a view and types over what it holds, confirmed with Return or not.
    bool textEvent(const WalkViews& views) {
        const WalkView* view = pickView(views);
        const auto point = view ? pointIn(view->second) : std::nullopt;
        if (!point) return sent(true, "nothing to type into");
        const graphics::Point at = *point;
        const std::string& text = oneOf(WALK_TEXTS);
        const bool confirm = chance(0.6) && mAvoided.empty();
        const std::string commands = "xdotool mousemove --window \"$w\" " + walkPointText(at) +
                                     " click 1 sleep 0.1 key --window \"$w\" ctrl+a type --window \"$w\" --delay 10 -- " +
                                     test::shellQuoted(text) + (confirm ? " key --window \"$w\" Return" : "");
        return sent(session.run(commands), "type \"" + text + "\"" + (confirm ? " and Return" : "") + " into " + view->first +
                                               " at " + walkPointText(at));
    }
    bool keyEvent(const std::string& key, const std::string& kind) {
        // Return over an open menu would choose a row left out: Escape closes it instead.
        if (!mAvoided.empty() && (key == "Return" || key == "KP_Enter"))
            return sent(session.pressKeys("Escape"), kind + " Escape (for " + key + " over the menu)");
        return sent(session.pressKeys(key), kind + " " + key);
    }

    // One event drawn from the seed and the views.
    bool randomEvent(const WalkViews& views) {
        const size_t roll = below(100);
        if (roll < 34) return clickEvent(views);
        if (roll < 54) return keyEvent(oneOf(mShortcuts), "shortcut");
        if (roll < 62) return keyEvent(oneOf(WALK_PLAIN_KEYS), "key");
        if (roll < 65) return keyEvent("Escape", "key");
        if (roll < 79) return strokeEvent(views);
        if (roll < 88) return dragEvent(views, false);
        if (roll < 91) return dragEvent(views, true);
        if (roll < 95) return wheelEvent(views);
        return textEvent(views);
    }

    // The export screen opened (by its shortcut unless it is up), a tab drawn, the size made
    // large enough that the run takes a while, Export, and the progress screen's Cancel: true
    // once Cancel was pressed. An export that ends before its Cancel shows offers its file, which
    // the walk's next event answers.
    bool exportAndCancel(const WalkViews& views) {
        if (!walkHas(views, "export/export")) {
            if (!keyEvent("ctrl+e", "shortcut (the export)")) return false;
            if (!session.waitForView("export/export", std::chrono::seconds(15))) {
                note("(the export screen did not open)");
                return false;
            }
        }
        WalkViews shown = clickable(settledViews());
        std::vector<const WalkView*> tabs;
        for (const WalkView& v : shown)
            if (v.first.starts_with("tabbedViewController.tab.")) tabs.push_back(&v);
        if (!tabs.empty()) {
            const WalkView& tab = *tabs[below(tabs.size())];
            if (!sent(session.clickCentre(tab.second), "click " + tab.first + " (the export's tab)")) return false;
            shown = clickable(settledViews());
        }
        if (const auto size = walkFind(shown, "inspector.resolution")) {
            const graphics::Point at{double((*size)[0] + (*size)[2] / 4), double((*size)[1] + (*size)[3] / 2)};
            if (!sent(typeAt(session, at, "4096"), "type \"4096\" and Return into inspector.resolution (the export's size)"))
                return false;
            shown = clickable(settledViews());
        }
        const auto button = walkFind(shown, "export/export");
        if (!button) {
            note("(no Export button)");
            return false;
        }
        if (!sent(session.clickCentre(*button), "click export/export (the export)")) return false;
        std::optional<WindowSession::Frame> cancel;
        session.waitUntil(
            [&] {
                cancel = walkFind(ui::test::readUiMapInOrder(uiMap), "progress.cancel");
                return cancel || chooserOf(mApp->pid()) || !mApp->running();
            },
            std::chrono::seconds(30));
        if (!cancel) {
            note("(no progress screen to cancel)");
            return false;
        }
        if (!sent(session.clickCentre(*cancel), "click progress.cancel (the export's Cancel)")) return false;
        if (!session.waitForViewToGo("progress.", std::chrono::seconds(30))) note("(the progress screen stayed after Cancel)");
        return true;
    }

    // A step from the start screen toward the editor: an alert's first button, the new project's
    // Create, leaving the choice of projects, a project, the button of a new project; else Escape.
    bool towardTheEditor(const WalkViews& views) {
        const auto click = [&](const WalkView& v) {
            return sent(session.clickCentre(v.second), "click " + v.first + " (toward the editor)");
        };
        const bool choosing = walkHas(views, "library/toolbar/editor.delete");
        for (const std::string prefix : {"ui/alert/button/0", "project_config/create", "library/toolbar/library.select",
                                         "library/item/", "library/toolbar/general/add"}) {
            if (prefix == "library/toolbar/library.select" && !choosing) continue;
            for (const WalkView& v : views)
                if (prefix.ends_with('/') ? v.first.starts_with(prefix) : v.first == prefix) return click(v);
        }
        return keyEvent("Escape", "key");
    }

    // Ends the program by Ctrl+Q, answering what asks meanwhile (a chooser: Cancel; an alert:
    // its second button, Quit Anyway or Discard, else its first), each answer followed by another
    // Ctrl+Q; the exit status.
    int quit() {
        sent(session.quitByKeys(), "shortcut ctrl+q");
        const auto deadline = std::chrono::steady_clock::now() + PROCESS_LIMIT;
        while (mApp->running() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            if (chooserOf(mApp->pid())) {
                const std::optional<ChooserDialog> dialog = ChooserDialog::await(display.name(), mApp->pid());
                if (!dialog) continue;
                sent(dialog->cancel(), "chooser cancel (on quitting)");
                continue;
            }
            if (!walkHas(ui::test::readUiMapInOrder(uiMap), "ui/alert/button/")) continue;
            const WalkViews views = settledViews();
            auto button = walkFind(views, "ui/alert/button/1");
            if (!button) button = walkFind(views, "ui/alert/button/0");
            if (!button || !mApp->running()) continue;
            sent(session.clickCentre(*button), "click an alert's button (on quitting)");
            if (mApp->running()) sent(session.quitByKeys(), "shortcut ctrl+q (again)");
        }
        return mApp->wait();
    }

    uint64_t mSeed = 0, mLength = 0;
    std::mt19937_64 mDice;
    std::vector<std::string> mLog;
    uint64_t mEvents = 0;
    size_t mShown = 0;  // the views the last event was drawn among
    size_t mSaid = 0;   // how much of the program's error output the log has
    bool mMoving = false;  // the last look for a settled map ran out
    std::chrono::steady_clock::time_point mStarted = std::chrono::steady_clock::now();
    AppProcess* mApp = nullptr;
    std::vector<std::string> mShortcuts = walkShortcutKeys();
    std::vector<WindowSession::Frame> mAvoided;  // the rows left out, as the views last read show them
    std::filesystem::path mChosen;
    std::vector<std::filesystem::path> mInputs;
    int mAnswers = 0;
};

TEST_F(AppRandomWalkSession, ASeededWalkOfClicksKeysStrokesAndChooserAnswersEndsByCtrlQWithExitZero) {
    if (test::runShell("command -v zenity >/dev/null") != 0) PEMLARK_MISSING() << "zenity is needed (scripts/install-deps)";
    const std::optional<uint64_t> seed = walkSetting("FLICKMOTH_WALK_SEED", WALK_DEFAULT_SEED);
    const std::optional<uint64_t> length = walkSetting("FLICKMOTH_WALK_EVENTS", WALK_DEFAULT_EVENTS);
    ASSERT_TRUE(seed) << "FLICKMOTH_WALK_SEED is a whole number";
    ASSERT_TRUE(length) << "FLICKMOTH_WALK_EVENTS is a whole number";
    mSeed = *seed;
    mLength = *length;
    mDice.seed(mSeed);
    std::cout << "seed " << mSeed << " (" << mLength << " events)" << std::endl;
    SCOPED_TRACE(replay());

    // The walk's own folders: what the chooser may open, where it saves, a home, and stand-ins
    // for the desktop's opener and its mail lookup (the help menu's links), which record.
    const std::filesystem::path root = test::engineTestRoot() / "walk";
    std::filesystem::remove_all(root);
    for (const char* folder : {"inputs", "chosen", "home", "bin"}) std::filesystem::create_directories(root / folder);
    mChosen = root / "chosen";
    writeOneColourPicture(root / "inputs" / "red.png", 64, 48, {220, 40, 30, 255});
    writeOneColourPicture(root / "inputs" / "wide strip.png", 300, 12, {30, 40, 220, 128});
    ASSERT_TRUE(testmedia::writeVideo(root / "inputs" / "clip.mov", testmedia::VideoSpec{}).ok());
    ASSERT_TRUE(testmedia::writeAudio(root / "inputs" / "tone.wav", testmedia::AudioSpec{}).ok());
    std::ofstream(root / "inputs" / "shape.svg") << "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='30'>"
                                                    "<rect x='5' y='5' width='30' height='20' fill='green'/></svg>\n";
    std::ofstream(root / "inputs" / "notes.txt") << "not a picture\n";
    for (const char* name : {"red.png", "wide strip.png", "clip.mov", "tone.wav", "shape.svg", "notes.txt"})
        mInputs.push_back(root / "inputs" / name);
    const std::filesystem::path opened = root / "opened.txt";
    for (const auto& [name, body] : {std::pair{"xdg-open", "printf '%s\\n' \"$1\" >> " + test::shellQuoted(opened.string())},
                                     std::pair{"xdg-mime", std::string("echo mail.desktop")}}) {
        const std::filesystem::path tool = root / "bin" / name;
        std::ofstream(tool) << "#!/bin/sh\n" << body << "\n";
        ::chmod(tool.c_str(), 0755);
    }
    const char* path = std::getenv("PATH");
    const std::string searched = (root / "bin").string() + ":" + (path ? path : "");
    const std::string home = (root / "home").string();
    std::map<std::string, const char*> env = environment();
    env["PATH"] = searched.c_str();
    env["HOME"] = home.c_str();
    env["DBUS_SESSION_BUS_ADDRESS"] = nullptr;  // no portal: the chooser is zenity's
    env["SDL_AUDIODRIVER"] = "dummy";           // the machine's speakers stay silent

    engine.reset();
    std::filesystem::remove(uiMap);
    AppProcess app({}, env);
    mApp = &app;
    ASSERT_TRUE(app.waitForOutput("resource budget: ")) << app.standardError();
    ASSERT_TRUE(openFromStartScreen(session, "library/item/" + ProjectPaths::demoProjectId.text())) << "the demo opened";

    mStarted = std::chrono::steady_clock::now();
    // The export and its Cancel come early in the walk, once the editor shows, and again a little
    // later where they did not come about; away from the editor meanwhile, every other step heads
    // back to it.
    uint64_t exportAt = std::min<uint64_t>(between(30, 150), mLength / 2);
    bool cancelledAnExport = false;
    auto progressSince = std::chrono::steady_clock::time_point{};
    // A walk that never came to run its export heads for the editor past its length.
    const auto more = [&] { return cancelledAnExport || mLength < WALK_DEFAULT_EVENTS ? 0 : 60; };
    while (mEvents < mLength + more() && !HasFailure()) {
        if (!app.running()) {
            ADD_FAILURE() << "the program ended during the walk with status " << app.wait();
            break;
        }
        // The chooser an event opened starts beside the program while its views settle.
        const WalkViews views = clickable(settledViews());
        noteWhatTheProgramSaid();
        if (const auto chooser = chooserOf(app.pid())) {
            answerChooser(*chooser);
            continue;
        }
        // Work under way is waited out for a while, as a user watches a progress screen.
        if (walkHas(views, "progress.") && !walkHas(views, "ui/alert/")) {
            const auto now = std::chrono::steady_clock::now();
            if (progressSince == decltype(progressSince){}) progressSince = now;
            if (now - progressSince < std::chrono::seconds(10)) continue;
        } else {
            progressSince = {};
        }
        const bool due = !cancelledAnExport && mEvents >= exportAt;
        mShown = views.size();
        if (due && walkHas(views, "editor/canvas")) {
            if (!walkHas(views, "ui/alert/") && !walkHas(views, "progress.")) {
                cancelledAnExport = exportAndCancel(views);
                if (!cancelledAnExport) exportAt = mEvents + 10;
                continue;
            }
        } else if (due && (mEvents >= mLength || chance(0.5))) {
            towardTheEditor(views);
            continue;
        }
        randomEvent(views);
    }
    const auto walked = std::chrono::steady_clock::now();
    if (HasFailure() && app.running()) screenshot("random-walk-failed");
    if (!HasFailure()) {
        if (mLength >= WALK_DEFAULT_EVENTS) {
            EXPECT_TRUE(cancelledAnExport) << "the walk started an export and cancelled it";
        }
        EXPECT_EQ(quit(), 0) << "the exit status after Ctrl+Q";
    }
    std::cout << "walk: " << mEvents << " events in "
              << std::chrono::duration_cast<std::chrono::seconds>(walked - mStarted).count() << " s" << std::endl;
    // Kept beside the screenshots for a look after the run.
    std::ofstream(screenDir() / "random-walk-events.txt") << eventLog();
    std::ofstream(screenDir() / "random-walk-output.txt") << app.standardOutput() << walkWithoutChooserNoise(app.standardError());
    for (const char* fault : {"Fatal error", "AddressSanitizer", "runtime error:"}) {
        EXPECT_EQ(app.standardError().find(fault), std::string::npos) << fault;
        EXPECT_EQ(app.standardOutput().find(fault), std::string::npos) << fault;
    }
    EXPECT_NE(test::runShell("DISPLAY=" + display.name() + " xdotool search --class zenity >/dev/null 2>&1"), 0)
        << "no chooser of the program outlives it";
    if (!HasFailure()) {
        // What the walk left on disk reads back whole.
        expectDatabasesReadClean(FileIO::documentsDir());
        readLibraryAgain();
        for (const auto& project : library().projects.value().sortedProjects) {
            SCOPED_TRACE(project->name());
            library().openProject(project, services());
            for (const AnimationClipHandle& scene : project->scenes())
                EXPECT_TRUE(clips().get(scene, project->id(), nullptr)) << "a scene of the project loads";
            library().closeProject(*project, services());
        }
    }
    if (HasFailure())
        ADD_FAILURE() << "the program's output:\n" << app.standardOutput() << walkWithoutChooserNoise(app.standardError())
                      << "\nthe walk's events:\n" << eventLog() << replay();
}

}  // namespace
}  // namespace pemlark::apptest
