// The desktop portal's file chooser over GDBus. Each request has a connection and a GLib context
// of its own on the chooser's thread, iterated only while the request is open.
#include "platform/ui/window/FileChooser.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/ThreadStart.hpp"
#include "platform/ui/core/SessionBus+Private.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <unistd.h>

namespace pemlark::ui {

namespace {

// Offers the desktop portal's file dialog as a FileChooser. A probe of the session bus decides
// whether a chooser is handed out at all; each choose() then runs one blocking request on a
// detached thread and posts its answer to the main queue. The request keeps its state on that
// thread's stack and shares it with two signal handlers, which run only while the same thread
// iterates its own context, so the state needs no lock. A cancelled dialog gives an empty list, a
// failed one an error.
constexpr const char* PORTAL_NAME = "org.freedesktop.portal.Desktop";

// Whether the session bus has the portal running or can start it.
bool portalOnBus() {
    GError* error = nullptr;
    GDBusConnection* bus = connectToSessionBus();
    if (!bus) return false;
    bool found = false;
    // A running portal is found by the first question; the second is asked only if that one failed
    // or said no. A failed call moves on instead of ending the probe.
    for (const char* method : {"NameHasOwner", "ListActivatableNames"}) {
        const bool has = std::string_view(method) == "NameHasOwner";
        // Each call waits at most 2000 ms, so a bus that does not reply holds the caller for about
        // four seconds over the two.
        GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                                      method, has ? g_variant_new("(s)", PORTAL_NAME) : nullptr, nullptr,
                                                      G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
        if (!reply) {
            g_clear_error(&error);
            continue;
        }
        if (has) {
            gboolean owned = FALSE;
            g_variant_get(reply, "(b)", &owned);
            found = owned;
        } else {
            GVariantIter* names = nullptr;
            const char* name = nullptr;
            g_variant_get(reply, "(as)", &names);
            // With "&s" the name points into the reply's data and is not freed here; the iterator
            // is ours to free.
            while (g_variant_iter_next(names, "&s", &name))
                if (std::string_view(name) == PORTAL_NAME) found = true;
            g_variant_iter_free(names);
        }
        g_variant_unref(reply);
        if (found) break;
    }
    g_object_unref(bus);
    return found;
}

// What the signal handlers leave for askPortal's loop. At most one of done and portalLeft becomes
// true, as each handler checks the other's flag first: whichever comes first decides the outcome.
struct Pending {
    bool done = false;
    // The portal's name lost the owner that took the request before it answered.
    bool portalLeft = false;
    // Starts as neither success (0) nor cancelled (1).
    uint32_t code = 2;
    // A reference of our own, taken by the "@" in responded's format and released at the end of
    // askPortal.
    GVariant* results = nullptr;
};

void responded(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters, gpointer data) {
    auto* p = static_cast<Pending*>(data);
    // A second Response would overwrite results and leak the reference already held.
    if (p->done || p->portalLeft) return;
    g_variant_get(parameters, "(u@a{sv})", &p->code, &p->results);
    p->done = true;
}

// The portal's name changing hands: an owner leaving takes the request with it (a portal the
// request started only gains one).
void ownerChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                  gpointer data) {
    auto* p = static_cast<Pending*>(data);
    const char* name = nullptr;
    const char* oldOwner = nullptr;
    const char* newOwner = nullptr;
    g_variant_get(parameters, "(&s&s&s)", &name, &oldOwner, &newOwner);
    // From "" to ":1.42" the portal has just started, and the wait goes on. From ":1.42" to "" or
    // to another owner it counts as gone, since the new owner is not looked at.
    if (!p->done && oldOwner && *oldOwner) p->portalLeft = true;
}

// One request to the portal's file chooser over a connection and a context of our own: the
// request's Response signal is awaited on its object path (named by our token), the context
// iterated until it comes or the portal leaves the bus (its name loses its owner).
Result<std::vector<std::filesystem::path>> askPortal(const FileChooserRequest& request) {
    static std::atomic<uint64_t> requests{0};
    GDBusConnection* bus = connectToSessionBus();
    if (!bus) return Error::unsupported("No session bus for the desktop portal");
    GMainContext* context = g_main_context_new();
    // GDBus delivers a signal to the context that is the thread's default at the time of
    // subscribing. Without this push before the subscriptions, the handlers would not run in the
    // loop below and it would not end.
    g_main_context_push_thread_default(context);
    // The unique name without its colon and with dots replaced: ":1.42" becomes "1_42", and the
    // first request of process 4321 gets the path ending in "/1_42/pemlark4321_0".
    std::string sender = g_dbus_connection_get_unique_name(bus) ? g_dbus_connection_get_unique_name(bus) + 1 : "";
    std::replace(sender.begin(), sender.end(), '.', '_');
    const std::string token = "pemlark" + std::to_string(::getpid()) + "_" + std::to_string(requests.fetch_add(1));
    std::string path = "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
    Pending pending;
    // Subscribed before the call, so that a Response that overtakes the method's reply waits in
    // the context and is not missed.
    guint subscription = g_dbus_connection_signal_subscribe(bus, nullptr, "org.freedesktop.portal.Request", "Response", path.c_str(),
                                                            nullptr, G_DBUS_SIGNAL_FLAGS_NONE, responded, &pending, nullptr);
    const guint owners = g_dbus_connection_signal_subscribe(bus, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                                                            "/org/freedesktop/DBus", PORTAL_NAME, G_DBUS_SIGNAL_FLAGS_NONE,
                                                            ownerChanged, &pending, nullptr);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "modal", g_variant_new_boolean(TRUE));
    if (request.mode == FileChooserMode::open && request.multiple)
        g_variant_builder_add(&options, "{sv}", "multiple", g_variant_new_boolean(TRUE));
    if (request.mode == FileChooserMode::folder) g_variant_builder_add(&options, "{sv}", "directory", g_variant_new_boolean(TRUE));
    if (request.mode == FileChooserMode::save && !request.suggestedName.empty())
        g_variant_builder_add(&options, "{sv}", "current_name", g_variant_new_string(request.suggestedName.c_str()));
    // Sent as bytes with a closing NUL, since a path need not be the valid UTF-8 that a D-Bus
    // string must be.
    if (request.folder) g_variant_builder_add(&options, "{sv}", "current_folder", g_variant_new_bytestring(request.folder->c_str()));
    if (request.mode == FileChooserMode::open)
        if (const std::vector<std::string> patterns = filePatterns(request.types); !patterns.empty()) {
            // One filter of the types' patterns: a(sa(us)), 0 for a glob.
            GVariantBuilder globs;
            g_variant_builder_init(&globs, G_VARIANT_TYPE("a(us)"));
            for (const std::string& p : patterns) g_variant_builder_add(&globs, "(us)", 0u, p.c_str());
            GVariantBuilder filters;
            g_variant_builder_init(&filters, G_VARIANT_TYPE("a(sa(us))"));
            g_variant_builder_add(&filters, "(sa(us))", "Files", &globs);
            g_variant_builder_add(&options, "{sv}", "filters", g_variant_builder_end(&filters));
        }
    // A folder is also chosen through OpenFile, told apart by the "directory" option.
    const char* method = request.mode == FileChooserMode::save ? "SaveFile" : "OpenFile";
    GError* error = nullptr;
    // The reply carries only the request's object path; the chosen files come later with the
    // signal. G_MAXINT means no timeout. Passing &options ends the builder, so it needs no
    // clearing.
    GVariant* reply = g_dbus_connection_call_sync(bus, PORTAL_NAME, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.FileChooser",
                                                  method, g_variant_new("(ssa{sv})", "", request.title.c_str(), &options),
                                                  G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, G_MAXINT, nullptr, &error);
    // The empty list stays as the answer when the code is 1, the user's cancel.
    Result<std::vector<std::filesystem::path>> out = std::vector<std::filesystem::path>{};
    if (!reply) {
        out = Error::unsupported(std::string("The desktop portal's file chooser failed: ") + (error ? error->message : "?"));
        g_clear_error(&error);
    } else {
        // A portal of old names the request its own way: the answer comes there.
        const char* handle = nullptr;
        g_variant_get(reply, "(&o)", &handle);
        if (handle && path != handle) {
            g_dbus_connection_signal_unsubscribe(bus, subscription);
            // The handle points into the reply, so it is copied before the reply is released.
            path = handle;
            subscription = g_dbus_connection_signal_subscribe(bus, nullptr, "org.freedesktop.portal.Request", "Response", path.c_str(),
                                                              nullptr, G_DBUS_SIGNAL_FLAGS_NONE, responded, &pending, nullptr);
        }
        g_variant_unref(reply);
        while (!pending.done && !pending.portalLeft) g_main_context_iteration(context, TRUE);
        if (!pending.done) {
            out = Error::unsupported("The desktop portal's file chooser left the desktop's bus before it answered");
        } else if (pending.code == 0) {
            std::vector<std::string> uris;
            const char** strv = nullptr;
            // "^a&s" allocates only the array; the strings belong to results. Hence the copies
            // into uris, and g_free for the array alone.
            if (pending.results && g_variant_lookup(pending.results, "uris", "^a&s", &strv) && strv) {
                for (const char** u = strv; *u; ++u) uris.emplace_back(*u);
                g_free(strv);
            }
            out = pathsFromFileUris(uris);
            // One unusable path turns the whole answer into an error; the others are not returned
            // without it.
            if (out.ok())
                for (const auto& p : *out)
                    if (!takesPath(p, request.mode)) {
                        out = Error::invalid("The file chooser answered with a path that cannot be used: " + p.string());
                        break;
                    }
        } else if (pending.code != 1) {
            out = Error::unsupported("The desktop portal's file chooser ended the request");
        }
        if (pending.results) g_variant_unref(pending.results);
    }
    // Both handlers hold a pointer to pending on this stack, so they are removed before the
    // function returns.
    g_dbus_connection_signal_unsubscribe(bus, subscription);
    g_dbus_connection_signal_unsubscribe(bus, owners);
    g_object_unref(bus);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return out;
}

class PortalChooser final : public FileChooser {
public:
    void choose(const FileChooserRequest& request, FileChooserCompletion completion) override {
        // The request is copied because the thread may outlive the caller's reference. The thread
        // is detached, as it lasts as long as the dialog stays open.
        startThread([request, completion = std::move(completion)] {
            Result<std::vector<std::filesystem::path>> answer = askPortal(request);
            dispatch::Queue::main().async([completion, answer = std::move(answer)] { completion(answer); });
        }).detach();
    }
};

}  // namespace

std::shared_ptr<FileChooser> FileChooser::portal() {
    // Probes on the calling thread. Null makes current() go on to zenity.
    if (!portalOnBus()) return nullptr;
    return std::make_shared<PortalChooser>();
}

}  // namespace pemlark::ui
