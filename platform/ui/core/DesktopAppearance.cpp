/*
 * Gets the desktop's colour scheme over D-Bus connections of its own, either once for a caller or
 * for as long as a follower lives. Both ways fetch the setting with read() and unwrap it with
 * schemeOf(); the follower then hands each result to the main queue through apply(). The
 * follower's constructor blocks until its thread has subscribed and tried a first read, and its
 * destructor ends the loop and joins the thread before it frees what that thread uses.
 */
#include "platform/ui/core/DesktopAppearance.hpp"
#include "platform/foundation/ThreadStart.hpp"
#include "platform/ui/core/SessionBus+Private.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Log.hpp"

#include <gio/gio.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace pemlark::ui {
namespace {

constexpr const char* PORTAL = "org.freedesktop.portal.Desktop";
constexpr const char* PORTAL_PATH = "/org/freedesktop/portal/desktop";
constexpr const char* SETTINGS = "org.freedesktop.portal.Settings";
constexpr const char* APPEARANCE = "org.freedesktop.appearance";
constexpr const char* COLOR_SCHEME = "color-scheme";

// The setting's value: a uint32 inside one or two variants (the portal's Read wraps it twice).
std::optional<DesktopColorScheme> schemeOf(GVariant* value) {
    // Holds a reference of its own, so that each turn can release the variant it leaves while the
    // caller's reference stays untouched. A 1 wrapped twice takes two turns to reach the uint32.
    GVariant* v = g_variant_ref(value);
    while (v && g_variant_is_of_type(v, G_VARIANT_TYPE_VARIANT)) {
        GVariant* inner = g_variant_get_variant(v);
        g_variant_unref(v);
        v = inner;
    }
    std::optional<DesktopColorScheme> out;
    if (v && g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32)) {
        const guint32 n = g_variant_get_uint32(v);
        // Numbers other than 1 and 2, such as 0 or 7, count as no preference; only a value of
        // another type gives nothing.
        out = n == 1 ? DesktopColorScheme::preferDark : n == 2 ? DesktopColorScheme::preferLight : DesktopColorScheme::noPreference;
    }
    if (v) g_variant_unref(v);
    return out;
}

std::optional<DesktopColorScheme> read(GDBusConnection* c, int timeoutMs) {
    GError* error = nullptr;
    // The call fails unless the reply is a tuple of one variant, so child 0 is there to take
    // below.
    GVariant* reply = g_dbus_connection_call_sync(c, PORTAL, PORTAL_PATH, SETTINGS, "Read",
                                                  g_variant_new("(ss)", APPEARANCE, COLOR_SCHEME), G_VARIANT_TYPE("(v)"),
                                                  G_DBUS_CALL_FLAGS_NONE, timeoutMs, nullptr, &error);
    if (!reply) {
        if (error) g_error_free(error);
        return std::nullopt;
    }
    GVariant* value = g_variant_get_child_value(reply, 0);
    const auto out = schemeOf(value);
    g_variant_unref(value);
    g_variant_unref(reply);
    return out;
}

void apply(DesktopColorScheme scheme) {
    dispatch::Queue::main().async([scheme] { setSystemInterfaceStyle(interfaceStyle(scheme)); });
}

}  // namespace

// Opens a new connection instead of the process-wide one of g_bus_get_sync, so that callers may
// close it without cutting off other users of the bus. The caller owns the result; null on
// failure.
GDBusConnection* connectToSessionBus() {
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!address) {
        if (error) g_error_free(error);
        return nullptr;
    }
    // The message bus flag makes GDBus say Hello to the bus, which must happen before the bus
    // routes any call.
    GDBusConnection* c = g_dbus_connection_new_for_address_sync(
        address, GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    if (!c && error) g_error_free(error);
    return c;
}


UserInterfaceStyle interfaceStyle(DesktopColorScheme scheme) {
    return scheme == DesktopColorScheme::preferDark ? UserInterfaceStyle::dark : UserInterfaceStyle::light;
}

std::optional<DesktopColorScheme> readDesktopColorScheme(std::chrono::milliseconds timeout) {
    GDBusConnection* c = connectToSessionBus();
    if (!c) return std::nullopt;
    const auto out = read(c, int(timeout.count()));
    g_dbus_connection_close_sync(c, nullptr, nullptr);
    g_object_unref(c);
    return out;
}

// The thread holds this by reference, so it must outlive the thread. The mutex guards ready;
// connected is atomic because isConnected() reads it without the lock.
struct DesktopAppearanceFollower::State {
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    std::thread thread;
    std::atomic<bool> connected{false};
    std::mutex mutex;
    std::condition_variable started;
    bool ready = false;
};

DesktopAppearanceFollower::DesktopAppearanceFollower() : mState(std::make_shared<State>()) {
    State& s = *mState;
    s.context = g_main_context_new();
    s.loop = g_main_loop_new(s.context, FALSE);
    s.thread = startThread([&s] {
        // GDBus delivers signals to the context that is the thread's default when subscribing, so
        // this comes first.
        g_main_context_push_thread_default(s.context);
        GDBusConnection* c = connectToSessionBus();
        guint subscription = 0;
        if (c) {
            s.connected = true;
            // Changes arrive on this thread's context.
            subscription = g_dbus_connection_signal_subscribe(
                c, PORTAL, SETTINGS, "SettingChanged", PORTAL_PATH, APPEARANCE, G_DBUS_SIGNAL_FLAGS_NONE,
                [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters, gpointer) {
                    // Checked first because g_variant_get requires a matching type. The two
                    // strings it yields are borrowed from the parameters; the value is a new
                    // reference, released below.
                    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
                    const gchar* ns = nullptr;
                    const gchar* key = nullptr;
                    GVariant* value = nullptr;
                    g_variant_get(parameters, "(&s&sv)", &ns, &key, &value);
                    // The subscription already filters on the namespace, but the portal sends
                    // other keys of it too.
                    if (std::string(ns) == APPEARANCE && std::string(key) == COLOR_SCHEME)
                        if (const auto scheme = schemeOf(value)) apply(*scheme);
                    if (value) g_variant_unref(value);
                },
                nullptr, nullptr);
            // Read after subscribing, so that a change in between is not missed: its signal waits
            // in the context until the loop runs and is applied after this value.
            if (const auto scheme = read(c, 1000)) apply(*scheme);
        }
        {
            // Set with or without a bus, or the constructor would wait for ever.
            std::lock_guard lock(s.mutex);
            s.ready = true;
        }
        s.started.notify_all();
        if (c) g_main_loop_run(s.loop);
        if (c) {
            g_dbus_connection_signal_unsubscribe(c, subscription);
            g_dbus_connection_close_sync(c, nullptr, nullptr);
            g_object_unref(c);
        }
        g_main_context_pop_thread_default(s.context);
    });
    std::unique_lock lock(s.mutex);
    s.started.wait(lock, [&] { return s.ready; });
    if (!s.connected) logWrite({"ui", "look"}, LogType::info, "No session bus: the desktop's colour scheme is not followed");
}

DesktopAppearanceFollower::~DesktopAppearanceFollower() {
    State& s = *mState;
    // Quit from the loop's own context, so that a quit before the loop runs is not lost.
    g_main_context_invoke(
        s.context,
        [](gpointer loop) {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        s.loop);
    // The thread uses the loop and the context up to its last line, so both are released only
    // after it has ended.
    if (s.thread.joinable()) s.thread.join();
    g_main_loop_unref(s.loop);
    g_main_context_unref(s.context);
}

bool DesktopAppearanceFollower::isConnected() const { return mState->connected; }

}  // namespace pemlark::ui
