#include "platform/ui/window/InteractiveWindow.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/media/AudioUnit.hpp"
#include "platform/ui/core/Compositor.hpp"
#include "platform/ui/core/DesktopAppearance.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/input/Pasteboard.hpp"
#include "platform/ui/window/Application.hpp"
#include "platform/ui/window/InteractiveWindow+Private.hpp"
#include "platform/ui/window/PointerEvents.hpp"
#include "platform/ui/window/Scene.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <algorithm>
#include <mutex>
#include <cmath>
#include <atomic>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <thread>
#include <numbers>
#include <unordered_map>
#include <utility>
#include <vector>

#ifdef PEMLARK_HAVE_XINPUT2
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#endif

namespace pemlark::ui {

namespace {

constexpr uint64_t MOUSE_POINTER = 1;
// The mouse pressed with its secondary (right) button.
constexpr uint64_t MOUSE_SECONDARY_POINTER = 2;
// Finger ids above the mouse's.
constexpr uint64_t FINGER_POINTERS = 1ull << 32;

Error sdlError(const char* what) { return Error::unsupported(std::string(what) + ": " + SDL_GetError()); }

// The named inputs of keys that type no character, by scan code.
struct NamedKey {
    int32_t scancode;
    std::string_view input;
};
constexpr NamedKey NAMED_KEYS[] = {
    {SDL_SCANCODE_UP, KEY_INPUT_UP_ARROW},        {SDL_SCANCODE_DOWN, KEY_INPUT_DOWN_ARROW},
    {SDL_SCANCODE_LEFT, KEY_INPUT_LEFT_ARROW},    {SDL_SCANCODE_RIGHT, KEY_INPUT_RIGHT_ARROW},
    {SDL_SCANCODE_ESCAPE, KEY_INPUT_ESCAPE},      {SDL_SCANCODE_PAGEUP, KEY_INPUT_PAGE_UP},
    {SDL_SCANCODE_PAGEDOWN, KEY_INPUT_PAGE_DOWN}, {SDL_SCANCODE_HOME, KEY_INPUT_HOME},
    {SDL_SCANCODE_END, KEY_INPUT_END},            {SDL_SCANCODE_DELETE, KEY_INPUT_DELETE},
};

// The character a US keyboard types with Shift on the key of this one, if it differs.
char shifted(char c) {
    static constexpr std::string_view PLAIN = "`1234567890-=[]\\;',./";
    static constexpr std::string_view SHIFTED = "~!@#$%^&*()_+{}|:\"<>?";
    if (c >= 'a' && c <= 'z') return char(c - 'a' + 'A');
    const size_t i = PLAIN.find(c);
    return i == std::string_view::npos ? c : SHIFTED[i];
}

void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// The last pressure and tilt XInput2 reported for the pointer, if its device senses them.
struct StylusState {
    std::optional<double> pressure;  // 0 to 1
    std::optional<double> tiltX, tiltY;  // degrees from upright
};

#ifdef PEMLARK_HAVE_XINPUT2
// The window a lost connection to the X server closes, and the thread that drives it.
std::atomic<InteractiveWindow*> gWindowSavedOnLostDisplay{nullptr};
std::atomic<std::thread::id> gWindowThread{};
std::atomic<bool> gDisplayLost{false};
#endif

}  // namespace

uint32_t modifierFlagsFromSdl(uint16_t mod) {
    uint32_t flags = KEY_MODIFIER_NONE;
    if (mod & KMOD_SHIFT) flags |= KEY_MODIFIER_SHIFT;
    if (mod & KMOD_CTRL) flags |= KEY_MODIFIER_COMMAND;
    if (mod & KMOD_ALT) flags |= KEY_MODIFIER_ALTERNATE;
    if (mod & KMOD_GUI) flags |= KEY_MODIFIER_CONTROL;
    if (mod & KMOD_CAPS) flags |= KEY_MODIFIER_ALPHA_SHIFT;
    return flags;
}

Key keyFromSdl(int32_t sym, int32_t scancode, uint16_t mod) {
    Key k;
    k.keyCode = scancode;
    k.modifierFlags = modifierFlagsFromSdl(mod);
    if (scancode >= SDL_SCANCODE_KP_DIVIDE && scancode <= SDL_SCANCODE_KP_PERIOD) k.modifierFlags |= KEY_MODIFIER_NUMERIC_PAD;
    for (const NamedKey& n : NAMED_KEYS)
        if (n.scancode == scancode) {
            k.charactersIgnoringModifiers = std::string(n.input);
            k.characters = scancode == SDL_SCANCODE_ESCAPE ? "\x1b" : scancode == SDL_SCANCODE_DELETE ? "\x7f" : k.charactersIgnoringModifiers;
            return k;
        }
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) {
        k.charactersIgnoringModifiers = std::string(KEY_INPUT_FUNCTION_PREFIX) + std::to_string(scancode - SDL_SCANCODE_F1 + 1);
        k.characters = k.charactersIgnoringModifiers;
        return k;
    }
    if (scancode == SDL_SCANCODE_KP_ENTER) sym = SDLK_RETURN;
    // Keys without a character of their own (modifiers, media keys) carry the scan code flag.
    if (sym <= 0 || (sym & SDLK_SCANCODE_MASK) || sym > 0x10FFFF) return k;
    uint32_t base = uint32_t(sym);
    if (base >= 'A' && base <= 'Z') base = base - 'A' + 'a';
    appendUtf8(k.charactersIgnoringModifiers, base);
    if (base < 0x80 && base >= 0x20) {
        char c = char(base);
        const bool letter = c >= 'a' && c <= 'z';
        const bool shift = (mod & KMOD_SHIFT) != 0;
        if (letter ? shift != ((mod & KMOD_CAPS) != 0) : shift) c = shifted(c);
        k.characters = std::string(1, c);
    } else {
        k.characters = k.charactersIgnoringModifiers;
    }
    return k;
}

std::optional<PencilButtonEvent> pencilButtonEvent(int button, bool pressed, bool fromStylus) {
    if (!fromStylus) return std::nullopt;
    if (button == 2) {
        if (!pressed) return std::nullopt;
        return PencilButtonEvent{true, false};
    }
    if (button == 3) return PencilButtonEvent{false, pressed};
    return std::nullopt;
}

struct InteractiveWindow::Sdl {
    SDL_Window* window = nullptr;
    SDL_Surface* surface = nullptr;  // the window's, composed into; changes with the size
    bool direct = false;             // the surface's pixels are the compositor's format
    double scale = 1;                // pixels per point
    double clockOffset = 0;  // media time minus SDL's tick seconds
    // SDL stamps an event with its own clock as it reads it, so the pointer events read in one
    // turn after a busy one share a time. The X server's time of the pointer event SDL reports
    // next, taken from the window system's event just before it; and the server's clock in SDL's
    // tick seconds (its offset fixed at the first such event, lowered only while no button is
    // held, so that one drag's times keep their spacing).
    std::optional<uint32_t> pointerServerTime;
    std::optional<double> serverClockOffset;
    uint32_t wakeEvent = 0;  // the event type that wakes the idle wait
    // The modifiers of the last key event handled: a wheel turned with Ctrl held reads them in
    // the order the events came, where SDL's own state may already be past a later release.
    uint16_t keyModifiers = KMOD_NONE;
    std::shared_ptr<std::atomic<bool>> wakePending = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<dispatch::IdleWait> idle;
    uint64_t presents = 0;
    std::unique_ptr<DesktopAppearanceFollower> appearance;  // the desktop's light or dark
    PointerEventQueue pointers;
    StylusState stylus;
    std::unordered_map<uint64_t, uint64_t> fingerIds;  // SDL finger to pointer
    uint64_t nextFinger = FINGER_POINTERS;
    std::shared_ptr<WindowScene> scene;
    Observation minimumSize;
    bool clipboard = false;  // this window connected the pasteboard to its display
    bool focusLost = false;  // another window has had the focus since this one last took it
    bool textInput = false;
    // The drop under way: its items so far.
    bool dropping = false;
    std::vector<DragItem> dropItems;
    // The barrel buttons XInput2 reported since the last turn: button, pressed, from a stylus.
    struct BarrelButton {
        int button;
        bool pressed;
        bool stylus;
        double timestamp;
    };
    std::vector<BarrelButton> barrel;
    // Whether the event only changes a contact, queued in pointers: a mouse button, a move with
    // one held, a finger.
    [[nodiscard]] bool queuesPointer(const SDL_Event& e) const {
        switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: return true;
        case SDL_MOUSEMOTION: return pointers.isDown(MOUSE_POINTER) || pointers.isDown(MOUSE_SECONDARY_POINTER);
        default: return false;
        }
    }
#ifdef PEMLARK_HAVE_XINPUT2
    // A connection of our own: SDL keeps reading its own, we only listen to motion valuators.
    Display* display = nullptr;
    int xiOpcode = 0;
    struct Axis {
        int index = -1;
        double min = 0, max = 1;
    };
    struct DeviceAxes {
        Axis pressure, tiltX, tiltY;
    };
    std::unordered_map<int, DeviceAxes> devices;
#endif

    ~Sdl() {
#ifdef PEMLARK_HAVE_XINPUT2
        if (display) XCloseDisplay(display);
#endif
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    [[nodiscard]] double seconds(uint32_t ticks) const { return ticks / 1000.0 + clockOffset; }

    // The pointer event's time: the server's when the window system gave it, else SDL's.
    [[nodiscard]] double pointerSeconds(uint32_t ticks) {
        const std::optional<uint32_t> server = std::exchange(pointerServerTime, std::nullopt);
        if (!server) return seconds(ticks);
        const double read = ticks / 1000.0 - *server / 1000.0;
        if (!serverClockOffset || (read < *serverClockOffset && !pointers.isDown(MOUSE_POINTER) &&
                                   !pointers.isDown(MOUSE_SECONDARY_POINTER)))
            serverClockOffset = read;
        return *server / 1000.0 + *serverClockOffset + clockOffset;
    }

    [[nodiscard]] TouchSample mouseSample(double x, double y, uint32_t ticks) {
        TouchSample s;
        s.timestamp = pointerSeconds(ticks);
        s.preciseLocation = {x / scale, y / scale};
        s.type = TouchType::pencil;
        s.force = stylus.pressure.value_or(1);
        s.maximumPossibleForce = 1;
        if (stylus.tiltX && stylus.tiltY) {
            const StylusAngles a = stylusAnglesFromTilt(*stylus.tiltX, *stylus.tiltY);
            s.altitudeAngle = a.altitude;
            s.azimuthAngle = a.azimuth;
        }
        return s;
    }

#ifdef PEMLARK_HAVE_XINPUT2
    void listenToValuators() {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
        // The server's times of pointer events come with the window system's events.
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
        display = XOpenDisplay(nullptr);
        if (!display) return;
        int event = 0, error = 0, major = 2, minor = 0;
        if (!XQueryExtension(display, "XInputExtension", &xiOpcode, &event, &error) ||
            XIQueryVersion(display, &major, &minor) != Success) {
            XCloseDisplay(display);
            display = nullptr;
            return;
        }
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_Motion);
        XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
        XISelectEvents(display, info.info.x11.window, &mask, 1);
        // The barrel buttons as raw events on the root: raw selections are not exclusive, so
        // SDL's own button events stay SDL's.
        unsigned char rawBits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(rawBits, XI_RawButtonPress);
        XISetMask(rawBits, XI_RawButtonRelease);
        XIEventMask rawMask{XIAllDevices, static_cast<int>(sizeof rawBits), rawBits};
        XISelectEvents(display, DefaultRootWindow(display), &rawMask, 1);
        XFlush(display);
    }

    const DeviceAxes& axesOf(int device) {
        if (const auto it = devices.find(device); it != devices.end()) return it->second;
        DeviceAxes axes;
        int count = 0;
        if (XIDeviceInfo* info = XIQueryDevice(display, device, &count)) {
            for (int c = 0; c < info->num_classes; ++c) {
                if (info->classes[c]->type != XIValuatorClass) continue;
                const auto* v = reinterpret_cast<const XIValuatorClassInfo*>(info->classes[c]);
                if (v->label == 0) continue;
                char* name = XGetAtomName(display, v->label);
                if (!name) continue;
                const Axis axis{v->number, v->min, v->max};
                if (std::strcmp(name, "Abs Pressure") == 0) axes.pressure = axis;
                if (std::strcmp(name, "Abs Tilt X") == 0) axes.tiltX = axis;
                if (std::strcmp(name, "Abs Tilt Y") == 0) axes.tiltY = axis;
                XFree(name);
            }
            XIFreeDeviceInfo(info);
        }
        return devices.emplace(device, axes).first->second;
    }

    void readValuators() {
        while (display && XPending(display) > 0) {
            XEvent e;
            XNextEvent(display, &e);
            if (e.xcookie.type != GenericEvent || e.xcookie.extension != xiOpcode || !XGetEventData(display, &e.xcookie))
                continue;
            if (e.xcookie.evtype == XI_Motion) {
                const auto* d = static_cast<const XIDeviceEvent*>(e.xcookie.data);
                const DeviceAxes& axes = axesOf(d->sourceid);
                // The values come packed in the order of the mask's set bits.
                std::unordered_map<int, double> values;
                const double* value = d->valuators.values;
                for (int i = 0; i < d->valuators.mask_len * 8; ++i)
                    if (XIMaskIsSet(d->valuators.mask, i)) values[i] = *value++;
                const auto read = [&](const Axis& a) -> std::optional<double> {
                    const auto it = values.find(a.index);
                    return a.index < 0 || it == values.end() ? std::nullopt : std::optional(it->second);
                };
                stylus.pressure.reset();
                if (const auto p = read(axes.pressure); p && axes.pressure.max > axes.pressure.min)
                    stylus.pressure = std::clamp((*p - axes.pressure.min) / (axes.pressure.max - axes.pressure.min), 0.0, 1.0);
                // Tilt axes report degrees from upright.
                stylus.tiltX = read(axes.tiltX);
                stylus.tiltY = read(axes.tiltY);
            }
            if (e.xcookie.evtype == XI_RawButtonPress || e.xcookie.evtype == XI_RawButtonRelease) {
                const auto* r = static_cast<const XIRawEvent*>(e.xcookie.data);
                const int device = r->sourceid != 0 ? r->sourceid : r->deviceid;
                // Only while the pointer is over our window: raw events come from everywhere.
                if (SDL_GetMouseFocus() == window)
                    barrel.push_back({r->detail, e.xcookie.evtype == XI_RawButtonPress, axesOf(device).pressure.index >= 0, mediaTime()});
            }
            XFreeEventData(display, &e.xcookie);
        }
    }
#else
    void listenToValuators() {}
    void readValuators() {}
#endif
};

InteractiveWindow::InteractiveWindow() = default;

InteractiveWindow::~InteractiveWindow() {
#ifdef PEMLARK_HAVE_XINPUT2
    InteractiveWindow* self = this;
    gWindowSavedOnLostDisplay.compare_exchange_strong(self, nullptr);
#endif
    if (mSdl && mSdl->idle) dispatch::setMainIdleWait(nullptr);
    // The clipboard's connection goes with the window's display.
    if (mSdl && mSdl->clipboard) {
        Pasteboard::setDesktopCopyHandler(nullptr);
        Pasteboard::disconnectFromDesktop();
    }
    if (mWindow) {
        mWindow->setPresenter(nullptr);
        mWindow->setFrameBuffer(nullptr, 0, 0, 0);
    }
}

double InteractiveWindow::densityScale(const char* gdkScale, const char* xResources) {
    // GDK_SCALE: a whole number of pixels per point, as GTK reads it.
    if (gdkScale && *gdkScale) {
        char* end = nullptr;
        const long v = std::strtol(gdkScale, &end, 10);
        if (end != gdkScale && *end == '\0' && v >= 1 && v <= 8) return double(v);
    }
    // Xft.dpi in the X resources, 96 being one pixel per point.
    if (xResources) {
        std::string_view text(xResources);
        while (!text.empty()) {
            const size_t eol = text.find('\n');
            std::string_view line = text.substr(0, eol);
            text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
            constexpr std::string_view KEY = "Xft.dpi:";
            if (!line.starts_with(KEY)) continue;
            const std::string value(line.substr(KEY.size()));
            char* end = nullptr;
            const double dpi = std::strtod(value.c_str(), &end);
            if (end == value.c_str() || !std::isfinite(dpi)) continue;
            while (*end == ' ' || *end == '\t' || *end == '\r') ++end;
            if (*end != '\0') continue;
            if (dpi >= 48 && dpi <= 768) return dpi / 96;
        }
    }
    return 1;
}

namespace {

#ifdef PEMLARK_HAVE_XINPUT2
// Xlib's default handlers end the program on any error. A protocol error (a request on a window
// destroyed meanwhile, an event sent to one that closed before it arrived) is logged and the
// program goes on. A connection lost ends it, but the window's thread first closes the window,
// which saves what is open.

int logXError(Display* display, XErrorEvent* event) {
    char text[160] = {};
    XGetErrorText(display, event->error_code, text, sizeof text);
    logWrite({"ui", "x11"}, LogType::error,
             std::string("X error: ") + text + " (request " + std::to_string(int(event->request_code)) + "." +
                 std::to_string(int(event->minor_code)) + ", resource " + std::to_string(event->resourceid) + ")");
    return 0;
}

[[noreturn]] int endOnLostDisplay(Display*) {
    // Only the window's thread saves, once; another thread waits here for it to end the process.
    // A second connection found lost while saving ends it as Xlib would.
    if (std::this_thread::get_id() != gWindowThread.load() || gDisplayLost.exchange(true)) {
        if (std::this_thread::get_id() == gWindowThread.load()) std::_Exit(1);
        for (;;) ::pause();
    }
    logWrite({"ui", "x11"}, LogType::error, "The connection to the X server was lost: the open work is saved and the program ends");
    if (InteractiveWindow* window = gWindowSavedOnLostDisplay.load()) window->close();
    std::fflush(nullptr);
    std::_Exit(1);
}

void handleXErrors() {
    XSetErrorHandler(logXError);
    XSetIOErrorHandler(endOnLostDisplay);
}
#endif

// The desktop's density: GDK_SCALE, else the X server's Xft.dpi resource, else 1.
double desktopScale() {
    const char* gdk = std::getenv("GDK_SCALE");
    std::string resources;
#ifdef PEMLARK_HAVE_XINPUT2
    if (Display* d = XOpenDisplay(nullptr)) {
        if (const char* r = XResourceManagerString(d)) resources = r;
        XCloseDisplay(d);
    }
#endif
    return InteractiveWindow::densityScale(gdk, resources.empty() ? nullptr : resources.c_str());
}

#ifdef PEMLARK_HAVE_XINPUT2
class SdlIdleWait;

// The main loop's idle wait on X, for the events other threads post to SDL (the sound device's
// removal): they pass through SDL's event filter on the posting thread, which queues them and
// then wakes the wait. SDL queues an event only after its filter and watches, so a wake-up from
// them alone could come, and the loop look and sleep again, before the event is there.
struct ForeignPosts {
    std::mutex mutex;
    SdlIdleWait* wake = nullptr;  // guarded by mutex; none: SDL queues the event itself
    std::atomic<SDL_threadID> loopThread{0};
};

ForeignPosts& foreignPosts() {
    static auto* posts = new ForeignPosts;  // used by the threads that post until the process ends
    return *posts;
}

int SDLCALL queueAndWake(void*, SDL_Event* event);

// Puts the filter in place once SDL's events run (they stop with the last subsystem, and the
// filter with them). Setting it empties SDL's queue: what waits there is taken out and put back.
void filterForeignPosts() {
    SDL_EventFilter filter = nullptr;
    void* data = nullptr;
    if (SDL_GetEventFilter(&filter, &data) && filter == queueAndWake) return;
    std::vector<SDL_Event> waiting;
    for (SDL_Event e; SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;) waiting.push_back(e);
    SDL_SetEventFilter(queueAndWake, nullptr);
    if (!waiting.empty()) SDL_PeepEvents(waiting.data(), int(waiting.size()), SDL_ADDEVENT, 0, 0);
}
#endif

// Sleeps until the window system's events or the work of another thread wake the main loop;
// before sleeping it hands the waiting events to the window. On X it waits on SDL's connection and
// an event counter of its own, so that a wake-up from another thread never touches the
// connection: a thread stuck in the lost server's error handler would be one the save on that
// loss may wait for (the renderer's). An event another thread posts to SDL (the sound device's
// removal) is queued and then wakes it the same way. Elsewhere it sleeps in SDL's event wait.
class SdlIdleWait final : public dispatch::IdleWait {
public:
    SdlIdleWait(uint32_t wakeEvent, std::shared_ptr<std::atomic<bool>> pending, SDL_Window* window,
                std::function<void()> pump)
        : mWakeEvent(wakeEvent), mPending(std::move(pending)), mPump(std::move(pump)) {
#ifdef PEMLARK_HAVE_XINPUT2
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 && info.info.x11.display) {
            mWoken = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
            if (mWoken >= 0) mX = info.info.x11.display;
        }
        if (mX) {
            ForeignPosts& posts = foreignPosts();
            std::lock_guard lock(posts.mutex);
            posts.loopThread.store(SDL_ThreadID(), std::memory_order_relaxed);
            posts.wake = this;
        }
#else
        (void)window;
#endif
    }
    ~SdlIdleWait() override {
#ifdef PEMLARK_HAVE_XINPUT2
        if (mX) {
            // No other thread's post is inside the filter once it has no wait to wake.
            ForeignPosts& posts = foreignPosts();
            std::lock_guard lock(posts.mutex);
            if (posts.wake == this) posts.wake = nullptr;
        }
        if (mWoken >= 0) ::close(mWoken);
#endif
    }
    SdlIdleWait(const SdlIdleWait&) = delete;
    SdlIdleWait& operator=(const SdlIdleWait&) = delete;

    void prepare() override {
        mPump();
        Application::noteMainLoopActivity();
    }
    void wait(std::optional<std::chrono::steady_clock::time_point> deadline) override {
        int ms = -1;
        if (deadline) {
            const auto left = *deadline - std::chrono::steady_clock::now();
            // Whole milliseconds, rounded up: waking early would only wait again.
            ms = int(std::clamp<int64_t>(std::chrono::ceil<std::chrono::milliseconds>(left).count(), 0, INT32_MAX));
        }
#ifdef PEMLARK_HAVE_XINPUT2
        if (mX) return waitOnX(ms);
#endif
        if (ms != 0) {
            if (ms > 0) SDL_WaitEventTimeout(nullptr, ms);
            else SDL_WaitEvent(nullptr);
        }
        // The wake-ups are taken out first, then more may come: none is lost.
        SDL_FlushEvent(mWakeEvent);
        mPending->store(false, std::memory_order_release);
    }
    void wake() override {
#ifdef PEMLARK_HAVE_XINPUT2
        // Its wake-up would go to the lost server: the loop does not sleep again.
        if (gDisplayLost.load()) return;
#endif
        if (mPending->exchange(true, std::memory_order_acq_rel)) return;
#ifdef PEMLARK_HAVE_XINPUT2
        if (mX) {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(mWoken, &one, sizeof one);
            return;
        }
#endif
        SDL_Event e{};
        e.type = mWakeEvent;
        SDL_PushEvent(&e);
    }

private:
#ifdef PEMLARK_HAVE_XINPUT2
    void waitOnX(int ms) {
        // What the turn drew goes out before the sleep; events read meanwhile (during a round
        // trip) wait in Xlib's queue, not on the socket, and so does what SDL has queued.
        XFlush(mX);
        const bool waiting = XEventsQueued(mX, QueuedAlready) > 0 || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        if (ms != 0 && !waiting && !mPending->load(std::memory_order_acquire)) {
            pollfd fds[2] = {{ConnectionNumber(mX), POLLIN, 0}, {mWoken, POLLIN, 0}};
            (void)::poll(fds, 2, ms);
        }
        // The wake-ups are taken out first, then more may come: none is lost.
        uint64_t count = 0;
        while (::read(mWoken, &count, sizeof count) > 0) {
        }
        mPending->store(false, std::memory_order_release);
    }

    Display* mX = nullptr;  // SDL's connection
    int mWoken = -1;        // counts the wake-ups of other threads
#endif
    uint32_t mWakeEvent;
    std::shared_ptr<std::atomic<bool>> mPending;
    std::function<void()> mPump;
};

#ifdef PEMLARK_HAVE_XINPUT2
int SDLCALL queueAndWake(void*, SDL_Event* event) {
    ForeignPosts& posts = foreignPosts();
    if (SDL_ThreadID() == posts.loopThread.load(std::memory_order_relaxed)) return 1;
    std::lock_guard lock(posts.mutex);
    if (!posts.wake) return 1;
    if (SDL_PeepEvents(event, 1, SDL_ADDEVENT, 0, 0) > 0) posts.wake->wake();
    // Queued already, or the queue is full, where SDL would drop it too.
    return 0;
}
#endif

}  // namespace

namespace {

bool contains(const graphics::Rect& r, graphics::Point p) {
    return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}

// Smaller than this a restored window is not: the smallest the editor lays out.
constexpr graphics::Size MINIMUM_OPENED_SIZE{320, 240};

}  // namespace

Result<std::unique_ptr<InteractiveWindow>> InteractiveWindow::open(const Options& options) {
    // Touches make no mouse events and the mouse no touches: each arrives once.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // The window's surface is composed into as it is; no GPU renderer behind it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Compositions longer than the fixed event's 32 bytes come whole.
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
#ifdef PEMLARK_HAVE_XINPUT2
    // Before SDL's video too, which puts back the handler it found as it quits.
    handleXErrors();
#endif
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return sdlError("No display for a window");
#ifdef PEMLARK_HAVE_XINPUT2
    filterForeignPosts();
    if (const char* driver = SDL_GetCurrentVideoDriver(); driver && std::string_view(driver) == "x11") handleXErrors();
#endif
    auto self = std::unique_ptr<InteractiveWindow>(new InteractiveWindow());
    self->mSdl = std::make_unique<Sdl>();
#ifdef PEMLARK_HAVE_XINPUT2
    gWindowSavedOnLostDisplay = self.get();
    gWindowThread = std::this_thread::get_id();
#endif
    Sdl& sdl = *self->mSdl;
    sdl.scale = desktopScale();
    // The display the saved frame's centre lies on, else the first; SDL's display bounds are pixels.
    std::optional<graphics::Rect> usable;
    for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i) {
        SDL_Rect r;
        if (SDL_GetDisplayUsableBounds(i, &r) != 0 || r.w <= 0 || r.h <= 0) continue;
        const graphics::Rect bounds{{r.x / sdl.scale, r.y / sdl.scale}, {r.w / sdl.scale, r.h / sdl.scale}};
        const bool holdsSaved = options.frame && contains(bounds, {options.frame->origin.x + options.frame->size.width / 2,
                                                                   options.frame->origin.y + options.frame->size.height / 2});
        if (!usable || holdsSaved) usable = bounds;
        if (holdsSaved) break;
    }
    const bool placed = usable && options.placeOnDisplay;
    graphics::Rect frame{{0, 0}, options.size};
    if (placed) frame = placement(options.frame, *usable, MINIMUM_OPENED_SIZE);
    const double pw = std::max(1.0, std::round(frame.size.width)), ph = std::max(1.0, std::round(frame.size.height));
    const int w = std::max(1, int(std::lround(pw * sdl.scale)));
    const int h = std::max(1, int(std::lround(ph * sdl.scale)));
    const int x = placed ? int(std::lround(frame.origin.x * sdl.scale)) : int(SDL_WINDOWPOS_CENTERED);
    const int y = placed ? int(std::lround(frame.origin.y * sdl.scale)) : int(SDL_WINDOWPOS_CENTERED);
    const uint32_t flags = SDL_WINDOW_RESIZABLE | (options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
    sdl.window = SDL_CreateWindow(options.title.c_str(), x, y, w, h, flags);
    if (!sdl.window) return sdlError("Cannot open a window");
    sdl.wakeEvent = SDL_RegisterEvents(1);
    if (sdl.wakeEvent == uint32_t(-1)) return sdlError("No event for waking the window's loop");
    self->mWindow = std::make_shared<Window>(graphics::Size{w / sdl.scale, h / sdl.scale}, sdl.scale);
    InteractiveWindow* raw = self.get();
    self->mWindow->setPresenter([raw](const std::vector<DamageRect>& damage) { raw->show(damage); });
    if (!self->attachSurface()) return sdlError("Cannot draw into the window");
    sdl.clockOffset = mediaTime() - SDL_GetTicks() / 1000.0;
    sdl.listenToValuators();
    // On an X display the pasteboard is the desktop's clipboard.
    if (const char* driver = SDL_GetCurrentVideoDriver();
        driver && std::string_view(driver) == "x11" && !Pasteboard::isConnectedToDesktop()) {
        const auto connected = Pasteboard::connectToDesktop();
        if (connected.ok()) sdl.clipboard = true;
        else logWrite({"ui", "clipboard"}, LogType::error, "The desktop's clipboard is not used: " + connected.error().message);
    }
    sdl.appearance = std::make_unique<DesktopAppearanceFollower>();
    // Text input is off until a text input becomes first responder.
    SDL_StopTextInput();
    self->mWindow->setTextInputHandler([raw](const std::optional<graphics::Rect>& caret) { raw->followTextInput(caret); });
    self->mWindow->setHostActions({[raw] { raw->close(); }, [raw] { SDL_MinimizeWindow(raw->mSdl->window); },
                                   [raw] {
                                       SDL_Window* w = raw->mSdl->window;
                                       const bool full = SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN_DESKTOP;
                                       SDL_SetWindowFullscreen(w, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
                                   }});
    self->mWindow->makeKey();
    // The scene: its minimum size is the window's.
    sdl.scene = WindowScene::make(options.sceneDelegate ? options.sceneDelegate : std::make_shared<SceneDelegate>());
    sdl.scene->setWindow(self->mWindow);
    sdl.minimumSize = sdl.scene->observeMinimumSize([raw](const graphics::Size& s) {
        const double k = raw->mSdl->scale;
        SDL_SetWindowMinimumSize(raw->mSdl->window, std::max(1, int(std::lround(s.width * k))),
                                 std::max(1, int(std::lround(s.height * k))));
    });
    // Another program's copy to the desktop's clipboard brings the scene back to the front.
    if (sdl.clipboard)
        Pasteboard::setDesktopCopyHandler([scene = std::weak_ptr<WindowScene>(sdl.scene)] {
            dispatch::Queue::main().async([scene] {
                if (const auto shown = scene.lock()) shown->returnToFront();
            });
        });
    SceneConnectionOptions connection;
    for (const std::filesystem::path& f : options.openFiles) connection.urlContexts.push_back({f});
    sdl.scene->connect(connection);
    if (options.hidden) sdl.scene->enterBackground();
    return self;
}

double InteractiveWindow::scale() const { return mSdl->scale; }

const std::shared_ptr<WindowScene>& InteractiveWindow::scene() const { return mSdl->scene; }

bool InteractiveWindow::isTextInputActive() const { return mSdl->textInput; }

std::optional<graphics::Rect> InteractiveWindow::frame() const {
    const Sdl& sdl = *mSdl;
    if (!sdl.window) return std::nullopt;
    const uint32_t flags = SDL_GetWindowFlags(sdl.window);
    if (flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_MINIMIZED)) return std::nullopt;
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(sdl.window, &x, &y);
    SDL_GetWindowSize(sdl.window, &w, &h);
    return graphics::Rect{{x / sdl.scale, y / sdl.scale}, {w / sdl.scale, h / sdl.scale}};
}

graphics::Rect InteractiveWindow::placement(std::optional<graphics::Rect> saved, graphics::Rect usable,
                                            graphics::Size minimum) {
    const auto finite = [](const graphics::Rect& r) {
        return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
               std::isfinite(r.size.height);
    };
    if (saved && finite(*saved) && saved->size.width >= minimum.width && saved->size.height >= minimum.height) {
        const double onX = std::min(saved->maxX(), usable.maxX()) - std::max(saved->minX(), usable.minX());
        const double onY = std::min(saved->maxY(), usable.maxY()) - std::max(saved->minY(), usable.minY());
        if (onX >= MINIMUM_VISIBLE && onY >= MINIMUM_VISIBLE) {
            graphics::Rect r = *saved;
            r.size.width = std::min(r.size.width, usable.size.width);
            r.size.height = std::min(r.size.height, usable.size.height);
            r.origin.x = std::clamp(r.origin.x, usable.minX(), usable.maxX() - r.size.width);
            r.origin.y = std::clamp(r.origin.y, usable.minY(), usable.maxY() - r.size.height);
            return r;
        }
    }
    const graphics::Size size{std::round(usable.size.width * PREFERRED_FRACTION),
                              std::round(usable.size.height * PREFERRED_FRACTION)};
    return {{std::round(usable.origin.x + (usable.size.width - size.width) / 2),
             std::round(usable.origin.y + (usable.size.height - size.height) / 2)},
            size};
}

void InteractiveWindow::close() {
    if (mClosed) return;
    mClosed = true;
    if (mSdl->textInput) SDL_StopTextInput();
    mSdl->textInput = false;
    if (mSdl->scene) mSdl->scene->disconnect();
}

void InteractiveWindow::followTextInput(const std::optional<graphics::Rect>& caret) {
    Sdl& sdl = *mSdl;
    if (!caret) {
        if (sdl.textInput) SDL_StopTextInput();
        sdl.textInput = false;
        return;
    }
    // The input method's window goes under the caret.
    SDL_Rect r{int(std::lround(caret->minX() * sdl.scale)), int(std::lround(caret->minY() * sdl.scale)),
               std::max(1, int(std::lround(caret->width() * sdl.scale))), std::max(1, int(std::lround(caret->height() * sdl.scale)))};
    SDL_SetTextInputRect(&r);
    if (!sdl.textInput) SDL_StartTextInput();
    sdl.textInput = true;
}

uint64_t InteractiveWindow::presentCount() const { return mSdl->presents; }

bool InteractiveWindow::attachSurface() {
    Sdl& sdl = *mSdl;
    sdl.surface = SDL_GetWindowSurface(sdl.window);
    if (!sdl.surface) return false;
    const SDL_PixelFormat* f = sdl.surface->format;
    // Premultiplied BGRA in memory is 32-bit XRGB or ARGB on a little-endian machine.
    sdl.direct = f->BytesPerPixel == 4 && f->Rmask == 0x00FF0000u && f->Gmask == 0x0000FF00u && f->Bmask == 0x000000FFu &&
                 !SDL_MUSTLOCK(sdl.surface) && SDL_BYTEORDER == SDL_LIL_ENDIAN;
    // The tree's size in points follows the surface's in pixels.
    const graphics::Size points{sdl.surface->w / sdl.scale, sdl.surface->h / sdl.scale};
    if (mWindow->bounds().size != points) mWindow->setFrame({{0, 0}, points});
    if (sdl.direct)
        mWindow->setFrameBuffer(static_cast<std::byte*>(sdl.surface->pixels), sdl.surface->w, sdl.surface->h, sdl.surface->pitch);
    else
        mWindow->setFrameBuffer(nullptr, 0, 0, 0);
    mWindow->compositor().composeAll(mediaTime());
    show({{0, 0, sdl.surface->w, sdl.surface->h}});
    return true;
}

void InteractiveWindow::show(const std::vector<DamageRect>& damage) {
    Sdl& sdl = *mSdl;
    if (!sdl.surface || damage.empty()) return;
    std::vector<SDL_Rect> rects;
    rects.reserve(damage.size());
    for (const DamageRect& d : damage) {
        const int64_t x0 = std::clamp<int64_t>(d.x0, 0, sdl.surface->w), y0 = std::clamp<int64_t>(d.y0, 0, sdl.surface->h);
        const int64_t x1 = std::clamp<int64_t>(d.x1, 0, sdl.surface->w), y1 = std::clamp<int64_t>(d.y1, 0, sdl.surface->h);
        if (x1 > x0 && y1 > y0) rects.push_back({int(x0), int(y0), int(x1 - x0), int(y1 - y0)});
    }
    if (rects.empty()) return;
    if (!sdl.direct) {
        // Converted from the compositor's pixels, rectangle by rectangle.
        const image::Image image = mWindow->compositor().image();
        if (SDL_MUSTLOCK(sdl.surface)) SDL_LockSurface(sdl.surface);
        for (const SDL_Rect& r : rects) {
            if (r.x + r.w > image.width || r.y + r.h > image.height) continue;
            const std::byte* src = image.pixels.data() + (int64_t(r.y) * image.width + r.x) * 4;
            auto* dst = static_cast<uint8_t*>(sdl.surface->pixels) + int64_t(r.y) * sdl.surface->pitch +
                        int64_t(r.x) * sdl.surface->format->BytesPerPixel;
            SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_ARGB8888, src, int(image.width * 4), sdl.surface->format->format, dst,
                              sdl.surface->pitch);
        }
        if (SDL_MUSTLOCK(sdl.surface)) SDL_UnlockSurface(sdl.surface);
    }
    SDL_UpdateWindowSurfaceRects(sdl.window, rects.data(), int(rects.size()));
    ++sdl.presents;
}

uint64_t InteractiveWindow::nativeWindowId() const {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(mSdl->window, &info)) return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) return static_cast<uint64_t>(info.info.x11.window);
#endif
    return 0;
}

void InteractiveWindow::handle(const void* raw) {
    const SDL_Event& e = *static_cast<const SDL_Event*>(raw);
    Sdl& sdl = *mSdl;
    switch (e.type) {
    // The close button (the last window's close is also a quit): the scene's delegate may keep it.
    case SDL_QUIT: mWindow->requestClose(); break;
#ifdef PEMLARK_HAVE_XINPUT2
    case SDL_SYSWMEVENT:
        if (e.syswm.msg && e.syswm.msg->subsystem == SDL_SYSWM_X11) {
            const XEvent& x = e.syswm.msg->msg.x11.event;
            // Destroyed by another client: closed as by its close button, and closed all the same
            // when the delegate would keep it, for nothing shows it any more.
            if (x.type == DestroyNotify && x.xdestroywindow.window == ::Window(nativeWindowId())) {
                mWindow->requestClose();
                close();
            }
            if (x.type == MotionNotify) sdl.pointerServerTime = uint32_t(x.xmotion.time);
            else if (x.type == ButtonPress || x.type == ButtonRelease) sdl.pointerServerTime = uint32_t(x.xbutton.time);
            else sdl.pointerServerTime.reset();
        }
        break;
#endif
    case SDL_AUDIODEVICEREMOVED: media::audioDeviceRemoved(e.adevice.which, e.adevice.iscapture != 0); break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: mWindow->requestClose(); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            // A new surface of the new size; the old one's pixels are gone.
            const graphics::Rect before = mWindow->bounds();
            attachSurface();
            if (sdl.scene && mWindow->bounds() != before) sdl.scene->coordinateSpaceDidChange(before);
            break;
        }
        case SDL_WINDOWEVENT_EXPOSED:
            if (sdl.surface) {
                SDL_UpdateWindowSurface(sdl.window);
                ++sdl.presents;
            }
            break;
        // Focus alone does not resign active: a window beside ours still shows it.
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SHOWN:
            if (sdl.scene) sdl.scene->becomeActive();
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            if (sdl.scene) sdl.scene->enterBackground();
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            mWindow->makeKey();
            // Back from another window: the user comes back to the app.
            if (std::exchange(sdl.focusLost, false) && sdl.scene) sdl.scene->returnToFront();
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            sdl.keyModifiers = KMOD_NONE;
            sdl.focusLost = true;
            break;
        case SDL_WINDOWEVENT_LEAVE:
            if (!sdl.pointers.isDown(MOUSE_POINTER) && !sdl.pointers.isDown(MOUSE_SECONDARY_POINTER)) {
                HoverSample hover;
                hover.phase = HoverSample::Phase::ended;
                hover.timestamp = sdl.seconds(e.window.timestamp);
                mWindow->sendHover(hover);
            }
            break;
        default: break;
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const Key key = keyFromSdl(e.key.keysym.sym, e.key.keysym.scancode, e.key.keysym.mod);
        sdl.keyModifiers = e.key.keysym.mod;
        mWindow->sendKey(e.type == SDL_KEYDOWN ? PressPhase::began : PressPhase::ended, key, e.key.repeat != 0,
                         sdl.seconds(e.key.timestamp));
        break;
    }
    case SDL_TEXTINPUT: mWindow->sendText(e.text.text); break;
    case SDL_TEXTEDITING: mWindow->sendMarkedText(e.edit.text, e.edit.start, e.edit.length); break;
    case SDL_TEXTEDITING_EXT:
        mWindow->sendMarkedText(e.editExt.text ? e.editExt.text : "", e.editExt.start, e.editExt.length);
        SDL_free(e.editExt.text);
        break;
    case SDL_DROPBEGIN:
        sdl.dropping = true;
        sdl.dropItems.clear();
        break;
    case SDL_DROPFILE:
    case SDL_DROPTEXT: {
        // Outside input: a path must name a file or folder that is there; text is taken as it is.
        if (e.drop.file) {
            if (e.type == SDL_DROPTEXT) sdl.dropItems.push_back({ItemProvider::forText(e.drop.file), nullptr});
            else if (const auto path = validDroppedPath(e.drop.file)) sdl.dropItems.push_back({ItemProvider::forFile(*path), nullptr});
            SDL_free(e.drop.file);
        }
        if (!sdl.dropping) deliverDrop();
        break;
    }
    case SDL_DROPCOMPLETE:
        deliverDrop();
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    {
        if (e.button.which == SDL_TOUCH_MOUSEID) break;
        if (e.button.button != SDL_BUTTON_LEFT && e.button.button != SDL_BUTTON_RIGHT) break;
        const bool left = e.button.button == SDL_BUTTON_LEFT;
        sdl.pointers.add(left ? MOUSE_POINTER : MOUSE_SECONDARY_POINTER,
                         e.type == SDL_MOUSEBUTTONDOWN ? TouchPhase::began : TouchPhase::ended,
                         sdl.mouseSample(e.button.x, e.button.y, e.button.timestamp),
                         left ? EVENT_BUTTON_MASK_PRIMARY : EVENT_BUTTON_MASK_SECONDARY,
                         modifierFlagsFromSdl(sdl.keyModifiers));
        break;
    }
    case SDL_MOUSEMOTION: {
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;
        const TouchSample s = sdl.mouseSample(e.motion.x, e.motion.y, e.motion.timestamp);
        const uint32_t flags = modifierFlagsFromSdl(sdl.keyModifiers);
        const bool primary = sdl.pointers.isDown(MOUSE_POINTER), secondary = sdl.pointers.isDown(MOUSE_SECONDARY_POINTER);
        if (primary) sdl.pointers.add(MOUSE_POINTER, TouchPhase::moved, s, EVENT_BUTTON_MASK_PRIMARY, flags);
        if (secondary) sdl.pointers.add(MOUSE_SECONDARY_POINTER, TouchPhase::moved, s, EVENT_BUTTON_MASK_SECONDARY, flags);
        if (!primary && !secondary) {
            HoverSample hover;
            hover.timestamp = s.timestamp;
            hover.location = s.preciseLocation;
            hover.altitudeAngle = s.altitudeAngle;
            hover.azimuthAngle = s.azimuthAngle;
            mWindow->sendHover(hover);
        }
        break;
    }
    case SDL_MOUSEWHEEL: {
        if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
        const double flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
        const uint16_t mods = sdl.keyModifiers;
        const TouchSample at = sdl.mouseSample(e.wheel.mouseX, e.wheel.mouseY, e.wheel.timestamp);
        mWindow->sendScroll(wheelScrollInput(e.wheel.preciseX * flip, e.wheel.preciseY * flip, (mods & KMOD_CTRL) != 0,
                                             (mods & KMOD_SHIFT) != 0, at.preciseLocation, at.timestamp));
        break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
        const uint64_t key = (static_cast<uint64_t>(e.tfinger.touchId) << 20) ^ static_cast<uint64_t>(e.tfinger.fingerId);
        if (e.type == SDL_FINGERDOWN) sdl.fingerIds[key] = sdl.nextFinger++;
        const auto it = sdl.fingerIds.find(key);
        if (it == sdl.fingerIds.end()) break;
        const graphics::Rect b = mWindow->bounds();
        TouchSample s;
        s.timestamp = sdl.seconds(e.tfinger.timestamp);
        s.preciseLocation = {e.tfinger.x * b.size.width, e.tfinger.y * b.size.height};
        s.type = TouchType::direct;
        if (e.tfinger.pressure > 0) {
            s.force = e.tfinger.pressure;
            s.maximumPossibleForce = 1;
        }
        const TouchPhase phase = e.type == SDL_FINGERDOWN   ? TouchPhase::began
                                 : e.type == SDL_FINGERUP ? TouchPhase::ended
                                                          : TouchPhase::moved;
        sdl.pointers.add(it->second, phase, s, EVENT_BUTTON_MASK_NONE, modifierFlagsFromSdl(sdl.keyModifiers));
        if (phase == TouchPhase::ended) sdl.fingerIds.erase(it);
        break;
    }
    default: break;
    }
}

void InteractiveWindow::deliverPointers() {
    for (const std::vector<TouchInput>& event : mSdl->pointers.take())
        mWindow->sendTouches(event.back().samples.back().timestamp, event);
}

void InteractiveWindow::takeEvents(double timeoutSeconds) {
    Sdl& sdl = *mSdl;
    SDL_Event e;
    bool have = timeoutSeconds > 0 ? SDL_WaitEventTimeout(&e, static_cast<int>(std::ceil(timeoutSeconds * 1000))) != 0
                                   : SDL_PollEvent(&e) != 0;
    // Pressure and tilt from the valuators that came with the same motion.
    sdl.readValuators();
    while (have) {
        // A wake-up taken here is answered as the wait's would be: the work it stands for runs
        // before the loop sleeps, and the next work from another thread pushes a wake-up again.
        if (e.type == sdl.wakeEvent) {
            sdl.wakePending->store(false, std::memory_order_release);
        } else {
            // The contacts' changes wait to be sent together, their samples coalesced; whatever
            // else came after them (a key, text, the wheel, a hover) is sent after them.
            if (!sdl.queuesPointer(e)) deliverPointers();
            handle(&e);
        }
        have = SDL_PollEvent(&e) != 0;
    }
    deliverPointers();
    const std::vector<Sdl::BarrelButton> barrel = std::exchange(sdl.barrel, {});
    for (const Sdl::BarrelButton& b : barrel) {
        const auto pencil = pencilButtonEvent(b.button, b.pressed, b.stylus);
        if (!pencil) continue;
        if (pencil->tap) {
            mWindow->sendPencilTap({b.timestamp, std::nullopt});
        } else {
            PencilSqueeze s;
            s.timestamp = b.timestamp;
            s.phase = pencil->squeezeBegan ? PencilInteractionPhase::began : PencilInteractionPhase::ended;
            mWindow->sendPencilSqueeze(s);
        }
    }
}

void InteractiveWindow::deliverDrop() {
    Sdl& sdl = *mSdl;
    sdl.dropping = false;
    std::vector<DragItem> items = std::exchange(sdl.dropItems, {});
    if (items.empty()) return;
    // SDL2's drops carry no position: the pointer's, over the window.
    int gx = 0, gy = 0, wx = 0, wy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    SDL_GetWindowPosition(sdl.window, &wx, &wy);
    const graphics::Point at{(gx - wx) / sdl.scale, (gy - wy) / sdl.scale};
    mWindow->sendDrop(std::move(items), at);
}

bool InteractiveWindow::turn(double timeoutSeconds) {
    takeEvents(timeoutSeconds);
    if (!mClosed) present();
    return !mClosed;
}

void InteractiveWindow::present() { mWindow->update(); }

void InteractiveWindow::runOnMainLoop() {
    Sdl& sdl = *mSdl;
    if (sdl.idle) return;
    sdl.idle = std::make_shared<SdlIdleWait>(sdl.wakeEvent, sdl.wakePending, sdl.window, [this] {
        // Closed by the events, or meanwhile by the work (the quit command): the loop stops.
        if (!mClosed) takeEvents(0);
        if (!mClosed) return;
        dispatch::setMainIdleWait(nullptr);
        dispatch::stopMainLoop();
    });
    dispatch::setMainIdleWait(sdl.idle);
    mWindow->setNeedsUpdate();
}

}  // namespace pemlark::ui
