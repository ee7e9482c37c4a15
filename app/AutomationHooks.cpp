#include "app/AutomationHooks.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/core/Compositor.hpp"
#include "platform/ui/window/InteractiveWindow.hpp"
#include "platform/ui/window/Window.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>

namespace pemlark {
namespace {

// The overlap of two rectangles; empty (zero-sized, at a's origin) when they do not meet.
graphics::Rect overlap(const graphics::Rect& a, const graphics::Rect& b) {
    const double left = std::max(a.minX(), b.minX()), top = std::max(a.minY(), b.minY());
    const double right = std::min(a.maxX(), b.maxX()), bottom = std::min(a.maxY(), b.maxY());
    if (right <= left || bottom <= top) return {{a.minX(), a.minY()}, {0, 0}};
    return {{left, top}, {right - left, bottom - top}};
}

// Each view's frame as the window shows it: within the bounds of every ancestor that clips
// (clip, in window points) and of the window itself.
void appendViews(ui::View& view, ui::Window& window, const graphics::Rect& clip, double scale, std::string& out) {
    if (view.isHidden()) return;
    // Its bounds, not its size from the origin: a scrolled view's bounds start at the offset.
    const graphics::Rect frame = view.convertToView(view.bounds(), &window);
    const graphics::Rect seen = overlap(frame, clip);
    if (!view.accessibilityIdentifier().empty()) {
        char line[64];
        std::snprintf(line, sizeof line, " %ld %ld %ld %ld\n", std::lround(seen.origin.x * scale),
                      std::lround(seen.origin.y * scale), std::lround(seen.size.width * scale),
                      std::lround(seen.size.height * scale));
        out += view.accessibilityIdentifier();
        out += line;
    }
    const graphics::Rect inner = view.clipsToBounds() ? seen : clip;
    for (const std::shared_ptr<ui::View>& subview : view.subviews()) appendViews(*subview, window, inner, scale, out);
}

// Written beside the file and renamed over it, so a reader never sees half a map.
void replaceFile(const std::filesystem::path& file, const std::string& text) {
    const std::filesystem::path temporary = file.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << text;
        if (!out) return;
    }
    std::error_code ec;
    std::filesystem::rename(temporary, file, ec);
}

struct MapWriter : std::enable_shared_from_this<MapWriter> {
    std::weak_ptr<ui::InteractiveWindow> shown;
    std::filesystem::path file;
    std::string written;
    void tick() {
        const std::shared_ptr<ui::InteractiveWindow> window = shown.lock();
        if (!window || window->isClosed()) return;
        const std::string text = uiMapText(*window->window(), window->scale());
        if (text != written) {
            replaceFile(file, text);
            written = text;
        } else if (!window->window()->compositor().isAnimating() && !window->window()->isScrolling()) {
            // The file's time says when the views were last found at rest: a reader that saw two
            // such looks after its input, alike, knows the views took it (a scroll's gesture
            // included, which ends a moment after its last step).
            std::error_code ec;
            std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now(), ec);
        }
        dispatch::Queue::main().asyncAfter(std::chrono::milliseconds(50), [self = shared_from_this()] { self->tick(); });
    }
};

struct FirstFrameWatch : std::enable_shared_from_this<FirstFrameWatch> {
    std::weak_ptr<ui::InteractiveWindow> shown;
    std::filesystem::path file;
    double start = 0;
    void tick() {
        const std::shared_ptr<ui::InteractiveWindow> window = shown.lock();
        if (!window || window->isClosed()) return;
        if (window->presentCount() > 0) {
            char text[32];
            std::snprintf(text, sizeof text, "%.3f\n", monotonicMilliseconds() - start);
            replaceFile(file, text);
            return;
        }
        dispatch::Queue::main().asyncAfter(std::chrono::milliseconds(1), [self = shared_from_this()] { self->tick(); });
    }
};

}  // namespace

double monotonicMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
}

std::string uiMapText(ui::Window& window, double scale) {
    std::string out;
    appendViews(window, window, graphics::Rect{{0, 0}, window.bounds().size}, scale, out);
    return out;
}

void startAutomationHooks(const std::shared_ptr<ui::InteractiveWindow>& window, double millisecondsAtStart) {
    if (const char* map = std::getenv("FLICKMOTH_UI_MAP"); map && *map) {
        auto writer = std::make_shared<MapWriter>();
        writer->shown = window;
        writer->file = map;
        dispatch::Queue::main().async([writer] { writer->tick(); });
    }
    if (const char* frame = std::getenv("FLICKMOTH_FIRST_FRAME_FILE"); frame && *frame) {
        auto watch = std::make_shared<FirstFrameWatch>();
        watch->shown = window;
        watch->file = frame;
        watch->start = millisecondsAtStart;
        dispatch::Queue::main().async([watch] { watch->tick(); });
    }
}

}  // namespace pemlark
