#pragma once
// A drag source of another program for the window sessions: a GTK 3 window whose button drags
// files as a URI list (real XDND), started on the session's display and dragged from by xdotool.
#include "tests/app/AppSessionSupport.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace pemlark::apptest {

// The drag source of another program: a GTK 3 window whose button drags the files named on its
// command line as a URI list (real XDND).
inline constexpr const char* GTK_DRAG_SOURCE = R"PY(import sys, gi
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

inline bool gtkDragSourceAvailable() {
    return test::runShell("/usr/bin/python3 -c 'import gi; gi.require_version(\"Gtk\", \"3.0\"); from gi.repository import Gtk' "
                          "2>/dev/null") == 0;
}

// The drag source started on the display for the files, once its window is ready; its process
// id, empty when it did not come up.
inline std::string startDragSource(const std::string& display, const std::filesystem::path& folder,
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
    // Its window shows.
    if (test::runShell("DISPLAY=" + display + " timeout 60 xdotool search --sync --onlyvisible --name dragsource >/dev/null") != 0)
        return {};
    std::string sourcePid;
    std::ifstream(pid) >> sourcePid;
    return sourcePid;
}

// The source's button pressed, moved in steps to (x, y) of the screen and released there. Slow
// enough steps for a loaded machine: the source must have moved and taken the press before the
// first motion, and the target must have answered before the release.
inline bool dragFromSource(const std::string& display, int x, int y) {
    std::string moves;
    for (int i = 1; i <= 20; ++i)
        moves += " mousemove " + std::to_string(1200 + (x - 1200) * i / 20) + " " + std::to_string(400 + (y - 400) * i / 20) +
                 " sleep 0.08";
    return test::runShell("DISPLAY=" + display +
                          " sh -c 'w=$(xdotool search --sync --onlyvisible --name dragsource | head -n1) && "
                          "xdotool windowmove --sync \"$w\" 1100 300 && sleep 1 && xdotool mousemove --window \"$w\" 100 100 "
                          "sleep 0.3 mousedown 1 sleep 0.5" + moves + " sleep 1.5 mouseup 1'") == 0;
}

}  // namespace pemlark::apptest
