#include "platform/ui/InteractiveWindow.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/DisplayLink.hpp"
#include "platform/ui/MediaTime.hpp"
#include "platform/ui/PointerEvents.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <algorithm>
#include <cmath>
#include <cstring>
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

Error sdlError(const char* what) { return Error::unsupported(std::string(what) + ": " + SDL_GetError()); }

// The last pressure and tilt XInput2 reported for the pointer, if its device senses them.
struct StylusState {
    std::optional<double> pressure;  // 0 to 1
    std::optional<double> tiltX, tiltY;  // degrees from upright
};

}  // namespace

struct InteractiveWindow::Sdl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int64_t textureWidth = 0, textureHeight = 0;
    double clockOffset = 0;  // media time minus SDL's tick seconds
    PointerEventQueue pointers;
    StylusState stylus;
    std::unordered_map<uint64_t, uint64_t> fingerIds;  // SDL finger to pointer
    uint64_t nextFinger = FINGER_POINTERS;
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
        if (texture) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    [[nodiscard]] double seconds(uint32_t ticks) const { return ticks / 1000.0 + clockOffset; }

    [[nodiscard]] TouchSample mouseSample(double x, double y, uint32_t ticks) const {
        TouchSample s;
        s.timestamp = seconds(ticks);
        s.preciseLocation = {x, y};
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
    if (mLink) mLink->invalidate();
}

Result<std::unique_ptr<InteractiveWindow>> InteractiveWindow::open(const Options& options) {
    // Touches make no mouse events and the mouse no touches: each arrives once.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return sdlError("No display for a window");
    auto self = std::unique_ptr<InteractiveWindow>(new InteractiveWindow());
    self->mSdl = std::make_unique<Sdl>();
    Sdl& sdl = *self->mSdl;
    const int w = std::max(1, static_cast<int>(std::lround(options.size.width)));
    const int h = std::max(1, static_cast<int>(std::lround(options.size.height)));
    const uint32_t flags =
        SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE | (options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
    sdl.window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!sdl.window) return sdlError("Cannot open a window");
    sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!sdl.renderer) sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_SOFTWARE);
    if (!sdl.renderer) return sdlError("Cannot draw into the window");
    int pixelsWide = w, pixelsHigh = h;
    SDL_GetRendererOutputSize(sdl.renderer, &pixelsWide, &pixelsHigh);
    self->mWindow = std::make_shared<Window>(graphics::Size{double(w), double(h)}, double(pixelsWide) / w);
    sdl.clockOffset = mediaTime() - SDL_GetTicks() / 1000.0;
    sdl.listenToValuators();
    return self;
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
    case SDL_QUIT: mClosed = true; break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: mClosed = true; break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            mWindow->setFrame({{0, 0}, {double(e.window.data1), double(e.window.data2)}});
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN: Application::setState(ApplicationState::active); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: Application::setState(ApplicationState::inactive); break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN: Application::setState(ApplicationState::background); break;
        case SDL_WINDOWEVENT_LEAVE:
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
        sdl.pointers.add(it->second, phase, s);
        if (phase == TouchPhase::ended) sdl.fingerIds.erase(it);
        break;
    }
    default: break;
    }
}

bool InteractiveWindow::turn(double timeoutSeconds) {
    Sdl& sdl = *mSdl;
    SDL_Event e;
    bool have = timeoutSeconds > 0 ? SDL_WaitEventTimeout(&e, static_cast<int>(std::ceil(timeoutSeconds * 1000))) != 0
                                   : SDL_PollEvent(&e) != 0;
    // Pressure and tilt from the valuators that came with the same motion.
    sdl.readValuators();
    while (have) {
        handle(&e);
        have = SDL_PollEvent(&e) != 0;
    }
    for (const std::vector<TouchInput>& event : sdl.pointers.take())
        mWindow->sendTouches(event.back().samples.back().timestamp, event);
    if (!mClosed) present();
    return !mClosed;
}

void InteractiveWindow::present() {
    Sdl& sdl = *mSdl;
    const image::Image image = mWindow->snapshot();
    if (image.width <= 0 || image.height <= 0) return;
    if (!sdl.texture || sdl.textureWidth != image.width || sdl.textureHeight != image.height) {
        if (sdl.texture) SDL_DestroyTexture(sdl.texture);
        // Premultiplied BGRA in memory is ARGB8888 on a little-endian machine; drawn over black.
        sdl.texture = SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                        static_cast<int>(image.width), static_cast<int>(image.height));
        if (!sdl.texture) return;
        SDL_SetTextureBlendMode(sdl.texture, SDL_BLENDMODE_NONE);
        sdl.textureWidth = image.width;
        sdl.textureHeight = image.height;
    }
    SDL_UpdateTexture(sdl.texture, nullptr, image.pixels.data(), static_cast<int>(image.bytesPerRow()));
    SDL_SetRenderDrawColor(sdl.renderer, 0, 0, 0, 255);
    SDL_RenderClear(sdl.renderer);
    SDL_RenderCopy(sdl.renderer, sdl.texture, nullptr, nullptr);
    SDL_RenderPresent(sdl.renderer);
}

void InteractiveWindow::runOnMainLoop() {
    if (mLink) return;
    mLink = DisplayLink::make([this] {
        if (turn()) return;
        mLink->invalidate();
        dispatch::stopMainLoop();
    });
    mLink->addToMainRunLoop();
}

}  // namespace pemlark::ui
