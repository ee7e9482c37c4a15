/*
 * Runs one SDL window as the screen and the mouse, pen and touch source of a view tree. open()
 * starts SDL, makes the window and the tree, and attachSurface() ties the compositor to SDL's
 * window surface. Pointer events pass from takeEvents() through handle() into a queue that is
 * emptied into the tree once the waiting events are drained; hover and scroll go there directly.
 * Drawing comes back through the presenter set in open(), which calls show() with the damaged
 * rectangles. Either the caller drives this with turn(), or the main dispatch loop does through an
 * idle wait.
 */
#include "platform/ui/InteractiveWindow.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Compositor.hpp"
#include "platform/ui/DesktopAppearance.hpp"
#include "platform/ui/MediaTime.hpp"
#include "platform/ui/PointerEvents.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <numbers>
#include <unordered_map>

#ifdef PEMLARK_HAVE_XINPUT2
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#endif

namespace pemlark::ui {

namespace {

constexpr uint64_t MOUSE_POINTER = 1;
// Finger ids above the mouse's.
constexpr uint64_t FINGER_POINTERS = 1ull << 32;

// SDL keeps just its latest message, so this is called right after the failure. In open() the
// return value is built before the half-made window is torn down, which could replace the message.
Error sdlError(const char* what) { return Error::unsupported(std::string(what) + ": " + SDL_GetError()); }

// The last pressure and tilt XInput2 reported for the pointer, if its device senses them.
struct StylusState {
    std::optional<double> pressure;  // 0 to 1
    std::optional<double> tiltX, tiltY;  // degrees from upright
};

}  // namespace

struct InteractiveWindow::Sdl {
    SDL_Window* window = nullptr;
    SDL_Surface* surface = nullptr;  // the window's, composed into; changes with the size
    bool direct = false;             // the surface's pixels are the compositor's format
    double scale = 1;                // pixels per point
    // With media time 100.0 at tick 2500 the offset is 97.5, so an event stamped 2600 happened at
    // 100.1 in media time.
    double clockOffset = 0;  // media time minus SDL's tick seconds
    uint32_t wakeEvent = 0;  // the event type that wakes the idle wait
    std::shared_ptr<std::atomic<bool>> wakePending = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<dispatch::IdleWait> idle;
    uint64_t presents = 0;
    std::unique_ptr<DesktopAppearanceFollower> appearance;  // the desktop's light or dark
    PointerEventQueue pointers;
    StylusState stylus;
    std::unordered_map<uint64_t, uint64_t> fingerIds;  // SDL finger to pointer
    uint64_t nextFinger = FINGER_POINTERS;
#ifdef PEMLARK_HAVE_XINPUT2
    // A connection of our own: SDL keeps reading its own, we only listen to motion valuators.
    Display* display = nullptr;
    int xiOpcode = 0;
    struct Axis {
        // Stays -1 when the device has no such axis; readValuators() then reports no value for it.
        int index = -1;
        double min = 0, max = 1;
    };
    struct DeviceAxes {
        Axis pressure, tiltX, tiltY;
    };
    std::unordered_map<int, DeviceAxes> devices;
#endif

    // The window has to go before the video subsystem. The quit matches the one successful init in
    // open(), which creates this object only after that init.
    ~Sdl() {
#ifdef PEMLARK_HAVE_XINPUT2
        if (display) XCloseDisplay(display);
#endif
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    [[nodiscard]] double seconds(uint32_t ticks) const { return ticks / 1000.0 + clockOffset; }

    // Builds the sample for the mouse pointer: pixels become points, so (300, 100) at scale 2 is
    // (150, 50). Pressure falls back to 1 when the device reports none, and the angles keep their
    // defaults unless both tilts are known.
    [[nodiscard]] TouchSample mouseSample(double x, double y, uint32_t ticks) const {
        TouchSample s;
        s.timestamp = seconds(ticks);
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
    // Selects pointer motion on the X11 window over a second connection. On another window system,
    // or without XInput2, display stays null and readValuators() does nothing, so the mouse works
    // without pressure and tilt.
    void listenToValuators() {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
        display = XOpenDisplay(nullptr);
        if (!display) return;
        int event = 0, error = 0, major = 2, minor = 0;
        // XInput2 requires a client to announce its version before other requests. The opcode
        // found here is what later tells this extension's events from others.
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
        XFlush(display);
    }

    // Finds which valuators of a device carry pressure and tilt, by their labels. The server is
    // asked once for each device and the answer kept. The returned reference stays valid as more
    // devices are added, since an unordered_map does not move its elements.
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
            // The payload of a generic event has to be fetched separately, and a successful fetch
            // must be paired with the XFreeEventData below. Events that fail this test have
            // nothing to free.
            if (e.xcookie.type != GenericEvent || e.xcookie.extension != xiOpcode || !XGetEventData(display, &e.xcookie))
                continue;
            if (e.xcookie.evtype == XI_Motion) {
                const auto* d = static_cast<const XIDeviceEvent*>(e.xcookie.data);
                // Motion is selected on the master pointers, while sourceid names the physical
                // device behind the event, whose axes are the ones wanted.
                const DeviceAxes& axes = axesOf(d->sourceid);
                // The values come packed in the order of the mask's set bits.
                std::unordered_map<int, double> values;
                const double* value = d->valuators.values;
                // With bits 0, 1 and 3 set, the three packed values belong to valuators 0, 1 and
                // 3. The pointer therefore moves on for set bits only.
                for (int i = 0; i < d->valuators.mask_len * 8; ++i)
                    if (XIMaskIsSet(d->valuators.mask, i)) values[i] = *value++;
                const auto read = [&](const Axis& a) -> std::optional<double> {
                    const auto it = values.find(a.index);
                    return a.index < 0 || it == values.end() ? std::nullopt : std::optional(it->second);
                };
                // Cleared with each motion, so that a plain mouse moved after a pen does not keep
                // the pen's pressure. A raw 2048 on an axis from 0 to 8192 becomes 0.25; an axis
                // with an empty range is ignored, which also avoids dividing by zero.
                stylus.pressure.reset();
                if (const auto p = read(axes.pressure); p && axes.pressure.max > axes.pressure.min)
                    stylus.pressure = std::clamp((*p - axes.pressure.min) / (axes.pressure.max - axes.pressure.min), 0.0, 1.0);
                // Tilt axes report degrees from upright.
                stylus.tiltX = read(axes.tiltX);
                stylus.tiltY = read(axes.tiltY);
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
    // The idle wait's pump holds a bare pointer to this object, so it is taken out of the main
    // loop first.
    if (mSdl && mSdl->idle) dispatch::setMainIdleWait(nullptr);
    if (mWindow) {
        // Others may still share the view tree after this. Its presenter points at this object and
        // its frame buffer may be SDL's pixels, both about to vanish, so both are cut here.
        mWindow->setPresenter(nullptr);
        mWindow->setFrameBuffer(nullptr, 0, 0, 0);
    }
}

double InteractiveWindow::densityScale(const char* gdkScale, const char* xResources) {
    // GDK_SCALE: a whole number of pixels per point, as GTK reads it.
    if (gdkScale && *gdkScale) {
        char* end = nullptr;
        const long v = std::strtol(gdkScale, &end, 10);
        // The whole text must be a number from 1 to 8. "2" gives 2, while "1.5" stops at the
        // point, is rejected and leaves the choice to Xft.dpi.
        if (end != gdkScale && *end == '\0' && v >= 1 && v <= 8) return double(v);
    }
    // Xft.dpi in the X resources, 96 being one pixel per point.
    if (xResources) {
        std::string_view text(xResources);
        while (!text.empty()) {
            const size_t eol = text.find('\n');
            std::string_view line = text.substr(0, eol);
            // The last line has no newline; adding 1 to npos would wrap to 0 and read the same
            // text again without end.
            text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
            constexpr std::string_view KEY = "Xft.dpi:";
            if (!line.starts_with(KEY)) continue;
            // strtod needs a terminated string, which a view into the resources is not.
            const std::string value(line.substr(KEY.size()));
            char* end = nullptr;
            const double dpi = std::strtod(value.c_str(), &end);
            if (end == value.c_str() || !std::isfinite(dpi)) continue;
            while (*end == ' ' || *end == '\t' || *end == '\r') ++end;
            if (*end != '\0') continue;
            // 144 gives 1.5 and 192 gives 2. The limits keep the scale between 0.5 and 8; a value
            // outside them is passed over and the search goes on with the next line.
            if (dpi >= 48 && dpi <= 768) return dpi / 96;
        }
    }
    return 1;
}

namespace {

// The desktop's density: GDK_SCALE, else the X server's Xft.dpi resource, else 1.
double desktopScale() {
    const char* gdk = std::getenv("GDK_SCALE");
    std::string resources;
#ifdef PEMLARK_HAVE_XINPUT2
    if (Display* d = XOpenDisplay(nullptr)) {
        // The string belongs to the connection, so it is copied before the connection is closed.
        if (const char* r = XResourceManagerString(d)) resources = r;
        XCloseDisplay(d);
    }
#endif
    return InteractiveWindow::densityScale(gdk, resources.empty() ? nullptr : resources.c_str());
}

// Sleeps in SDL's event wait, so that window-system events wake the main loop as its work
// does; before sleeping it hands the waiting events to the window.
class SdlIdleWait final : public dispatch::IdleWait {
public:
    SdlIdleWait(uint32_t wakeEvent, std::shared_ptr<std::atomic<bool>> pending, std::function<void()> pump)
        : mWakeEvent(wakeEvent), mPending(std::move(pending)), mPump(std::move(pump)) {}
    void prepare() override { mPump(); }
    void wait(std::optional<std::chrono::steady_clock::time_point> deadline) override {
        if (deadline) {
            const auto left = *deadline - std::chrono::steady_clock::now();
            // Whole milliseconds, rounded up: waking early would only wait again.
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
            // Passing null leaves the event that ended the wait in SDL's queue, where the next
            // pump finds it. A deadline already reached does not wait, and a far one is cut to
            // what SDL's int argument can hold.
            if (ms > 0) SDL_WaitEventTimeout(nullptr, int(std::min<int64_t>(ms, INT32_MAX)));
        } else {
            SDL_WaitEvent(nullptr);
        }
        // The wake-ups are taken out first, then more may come: none is lost.
        SDL_FlushEvent(mWakeEvent);
        mPending->store(false, std::memory_order_release);
    }
    void wake() override {
        // Only the call that turns the flag from false to true pushes an event, so ten calls in a
        // row add one event to SDL's queue, not ten.
        if (mPending->exchange(true, std::memory_order_acq_rel)) return;
        SDL_Event e{};
        e.type = mWakeEvent;
        SDL_PushEvent(&e);
    }

private:
    uint32_t mWakeEvent;
    std::shared_ptr<std::atomic<bool>> mPending;
    std::function<void()> mPump;
};

}  // namespace

Result<std::unique_ptr<InteractiveWindow>> InteractiveWindow::open(const Options& options) {
    // Touches make no mouse events and the mouse no touches: each arrives once.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // The window's surface is composed into as it is; no GPU renderer behind it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return sdlError("No display for a window");
    auto self = std::unique_ptr<InteractiveWindow>(new InteractiveWindow());
    // Created only now because its destructor quits the video subsystem, which is right only after
    // the init above succeeded. From here on an early return cleans up through it.
    self->mSdl = std::make_unique<Sdl>();
    Sdl& sdl = *self->mSdl;
    sdl.scale = desktopScale();
    const double pw = std::max(1.0, std::round(options.size.width)), ph = std::max(1.0, std::round(options.size.height));
    // At least one pixel each way. 333 points at scale 1.5 are 499.5 pixels, rounded to 500; the
    // tree below is then made 500 / 1.5 points wide, from the real pixels and not from the size
    // asked for.
    const int w = std::max(1, int(std::lround(pw * sdl.scale)));
    const int h = std::max(1, int(std::lround(ph * sdl.scale)));
    const uint32_t flags = SDL_WINDOW_RESIZABLE | (options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
    sdl.window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!sdl.window) return sdlError("Cannot open a window");
    sdl.wakeEvent = SDL_RegisterEvents(1);
    if (sdl.wakeEvent == uint32_t(-1)) return sdlError("No event for waking the window's loop");
    self->mWindow = std::make_shared<Window>(graphics::Size{w / sdl.scale, h / sdl.scale}, sdl.scale);
    InteractiveWindow* raw = self.get();
    // The bare pointer stays right when the unique_ptr is handed to the caller, since moving it
    // does not move the object. The destructor removes the presenter.
    self->mWindow->setPresenter([raw](const std::vector<DamageRect>& damage) { raw->show(damage); });
    if (!self->attachSurface()) return sdlError("Cannot draw into the window");
    sdl.clockOffset = mediaTime() - SDL_GetTicks() / 1000.0;
    sdl.listenToValuators();
    sdl.appearance = std::make_unique<DesktopAppearanceFollower>();
    return self;
}

double InteractiveWindow::scale() const { return mSdl->scale; }

uint64_t InteractiveWindow::presentCount() const { return mSdl->presents; }

// Fetches the window's surface and redraws it whole. Run once in open() and again after each size
// change, because SDL's earlier surface is no longer valid then.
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
    // A surface of 1500 by 900 pixels at scale 1.5 makes the tree 1000 by 600 points. The tree is
    // resized before it gets the new buffer and is composed.
    if (mWindow->bounds().size != points) mWindow->setFrame({{0, 0}, points});
    if (sdl.direct)
        mWindow->setFrameBuffer(static_cast<std::byte*>(sdl.surface->pixels), sdl.surface->w, sdl.surface->h, sdl.surface->pitch);
    else
        mWindow->setFrameBuffer(nullptr, 0, 0, 0);
    // The new surface holds nothing of the tree yet, so the full area is composed and shown, not
    // just later damage.
    mWindow->compositor().composeAll(mediaTime());
    show({{0, 0, sdl.surface->w, sdl.surface->h}});
    return true;
}

// Puts damaged areas on the screen. With a direct surface the compositor has already written the
// pixels there, and only the window update remains; otherwise they are converted into the surface
// first.
void InteractiveWindow::show(const std::vector<DamageRect>& damage) {
    Sdl& sdl = *mSdl;
    if (!sdl.surface || damage.empty()) return;
    std::vector<SDL_Rect> rects;
    rects.reserve(damage.size());
    for (const DamageRect& d : damage) {
        // Damage may reach past the surface: x from -5 to 10 becomes 0 to 10, and a rectangle with
        // nothing left is dropped.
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
            // The compositor's image can differ in size from the surface; a rectangle reaching
            // beyond it would read outside its pixels.
            if (r.x + r.w > image.width || r.y + r.h > image.height) continue;
            // Image rows are packed, 4 bytes a pixel: (10, 2) in an image 100 wide starts at byte
            // 840. Surface rows can be padded, so the target steps by pitch instead.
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
    // SDL refuses the query unless the version it was compiled against is filled in.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(mSdl->window, &info)) return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) return static_cast<uint64_t>(info.info.x11.window);
#endif
    return 0;
}

// Turns one SDL event into input or state. Closing only sets a flag, which turn() and the idle
// pump check after the events are taken.
void InteractiveWindow::handle(const void* raw) {
    const SDL_Event& e = *static_cast<const SDL_Event*>(raw);
    Sdl& sdl = *mSdl;
    switch (e.type) {
    case SDL_QUIT: mClosed = true; break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: mClosed = true; break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // A new surface of the new size; the old one's pixels are gone.
            attachSurface();
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            if (sdl.surface) {
                // The surface still holds the last frame, so uncovering the window needs a copy to
                // the screen but no drawing.
                SDL_UpdateWindowSurface(sdl.window);
                ++sdl.presents;
            }
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN: Application::setState(ApplicationState::active); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: Application::setState(ApplicationState::inactive); break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN: Application::setState(ApplicationState::background); break;
        case SDL_WINDOWEVENT_LEAVE:
            // While the button is down the pointer is a touch, not a hover, and a drag that leaves
            // the window goes on.
            if (!sdl.pointers.isDown(MOUSE_POINTER)) {
                HoverSample hover;
                hover.phase = HoverSample::Phase::ended;
                hover.timestamp = sdl.seconds(e.window.timestamp);
                mWindow->sendHover(hover);
            }
            break;
        default: break;
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        sdl.pointers.add(MOUSE_POINTER, e.type == SDL_MOUSEBUTTONDOWN ? TouchPhase::began : TouchPhase::ended,
                         sdl.mouseSample(e.button.x, e.button.y, e.button.timestamp));
        break;
    case SDL_MOUSEMOTION: {
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;
        const TouchSample s = sdl.mouseSample(e.motion.x, e.motion.y, e.motion.timestamp);
        if (sdl.pointers.isDown(MOUSE_POINTER)) {
            sdl.pointers.add(MOUSE_POINTER, TouchPhase::moved, s);
        } else {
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
        // A flipped wheel reports its amounts with the opposite sign; multiplying by -1 turns them
        // back.
        const double flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
        const SDL_Keymod mods = SDL_GetModState();
        const TouchSample at = sdl.mouseSample(e.wheel.mouseX, e.wheel.mouseY, e.wheel.timestamp);
        mWindow->sendScroll(wheelScrollInput(e.wheel.preciseX * flip, e.wheel.preciseY * flip, (mods & KMOD_CTRL) != 0,
                                             (mods & KMOD_SHIFT) != 0, at.preciseLocation, at.timestamp));
        break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
        // Finger ids belong to a touch device, so both go into the key: device 3 and finger 5 give
        // 3145733.
        const uint64_t key = (static_cast<uint64_t>(e.tfinger.touchId) << 20) ^ static_cast<uint64_t>(e.tfinger.fingerId);
        // Each contact gets a fresh pointer id, since SDL may give a later finger the same id.
        // Motion or release without a known start is dropped below.
        if (e.type == SDL_FINGERDOWN) sdl.fingerIds[key] = sdl.nextFinger++;
        const auto it = sdl.fingerIds.find(key);
        if (it == sdl.fingerIds.end()) break;
        const graphics::Rect b = mWindow->bounds();
        TouchSample s;
        s.timestamp = sdl.seconds(e.tfinger.timestamp);
        // SDL gives finger positions as a share of the window, so they are scaled by the size in
        // points: 0.5 across 1024 points is 512.
        s.preciseLocation = {e.tfinger.x * b.size.width, e.tfinger.y * b.size.height};
        s.type = TouchType::direct;
        if (e.tfinger.pressure > 0) {
            s.force = e.tfinger.pressure;
            s.maximumPossibleForce = 1;
        }
        const TouchPhase phase = e.type == SDL_FINGERDOWN   ? TouchPhase::began
                                 : e.type == SDL_FINGERUP ? TouchPhase::ended
                                                          : TouchPhase::moved;
        sdl.pointers.add(it->second, phase, s);
        // Erased only after the pointer id has been read from the entry for the queue.
        if (phase == TouchPhase::ended) sdl.fingerIds.erase(it);
        break;
    }
    default: break;
    }
}

void InteractiveWindow::takeEvents(double timeoutSeconds) {
    Sdl& sdl = *mSdl;
    SDL_Event e;
    // Rounded up to whole milliseconds, so a wait of 0.0004 s becomes 1 ms and not a poll. At zero
    // or below it only polls.
    bool have = timeoutSeconds > 0 ? SDL_WaitEventTimeout(&e, static_cast<int>(std::ceil(timeoutSeconds * 1000))) != 0
                                   : SDL_PollEvent(&e) != 0;
    // Pressure and tilt from the valuators that came with the same motion.
    sdl.readValuators();
    while (have) {
        if (e.type != sdl.wakeEvent) handle(&e);
        have = SDL_PollEvent(&e) != 0;
    }
    // Sent after the queue is drained, so samples that arrived together travel as one event. The
    // event's time is that of the last sample of its last touch.
    for (const std::vector<TouchInput>& event : sdl.pointers.take())
        mWindow->sendTouches(event.back().samples.back().timestamp, event);
}

bool InteractiveWindow::turn(double timeoutSeconds) {
    takeEvents(timeoutSeconds);
    if (!mClosed) present();
    return !mClosed;
}

void InteractiveWindow::present() { mWindow->update(); }

void InteractiveWindow::runOnMainLoop() {
    Sdl& sdl = *mSdl;
    // A second call changes nothing: the idle wait is installed once and kept.
    if (sdl.idle) return;
    sdl.idle = std::make_shared<SdlIdleWait>(sdl.wakeEvent, sdl.wakePending, [this] {
        if (mClosed) return;
        takeEvents(0);
        if (!mClosed) return;
        // Uninstalls the object whose pump is running at this moment; sdl.idle still owns it, so
        // it outlives this call.
        dispatch::setMainIdleWait(nullptr);
        dispatch::stopMainLoop();
    });
    dispatch::setMainIdleWait(sdl.idle);
    mWindow->setNeedsUpdate();
}

}  // namespace pemlark::ui
