// The desktop's notifications over GDBus, on a connection of our own.
#include "platform/ui/window/DesktopNotification.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/ThreadStart.hpp"
#include "platform/system/Bundle.hpp"
#include "platform/ui/core/SessionBus+Private.hpp"

#include <gio/gio.h>

#include <thread>

namespace pemlark::ui {

namespace {

// 2 s: a notification service answers at once or is not there.
constexpr int NOTIFY_TIMEOUT_MS = 2000;

Status notify(const std::string& summary, const std::string& body) {
    // Checked before the hints builder is set up, so this early return has nothing to clear.
    GDBusConnection* bus = connectToSessionBus();
    if (!bus) return Error::unsupported("No session bus for the desktop's notifications");
    const std::string app = Bundle::main().infoString("CFBundleDisplayName").value_or(std::string());
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE_VARDICT);
    GError* error = nullptr;
    // Blocks this thread until the reply, an error or the timeout. The signature's fields are
    // program name, id to replace (0: a new notification), icon, summary, body, actions (null
    // gives an empty array), hints and expiry (-1 leaves it to the service). The hints builder is
    // consumed by g_variant_new, and the floating parameters by the call.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "Notify",
        g_variant_new("(susssasa{sv}i)", app.c_str(), 0u, "", summary.c_str(), body.c_str(), nullptr, &hints, -1),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, NOTIFY_TIMEOUT_MS, nullptr, &error);
    g_object_unref(bus);
    if (!reply) {
        std::string reason = error && error->message ? error->message : "no answer";
        g_clear_error(&error);
        return Error::unsupported("The desktop's notifications cannot be reached: " + reason);
    }
    // The reply holds the notification's id, which is not kept.
    g_variant_unref(reply);
    return {};
}

}  // namespace

void postDesktopNotification(std::string summary, std::string body, std::function<void(Status)> completion) {
    // The thread owns the texts and the completion, so the caller's may go at once; mutable lets
    // the completion be moved on to the main queue.
    startThread([summary = std::move(summary), body = std::move(body), completion = std::move(completion)]() mutable {
        Status sent = notify(summary, body);
        if (!completion) return;
        dispatch::Queue::main().async([completion = std::move(completion), sent = std::move(sent)] { completion(sent); });
    }).detach();
}

}  // namespace pemlark::ui
