// The desktop portal's file chooser through libportal. Its GLib context is iterated on the
// chooser's own thread, and only while a request is open.
#include "platform/ui/FileChooser.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/SessionBus+Private.hpp"

#include <gio/gio.h>
#include <libportal/portal.h>

#include <thread>

namespace pemlark::ui {

namespace {

// Asks the desktop for files over the session bus and hands the answer back on the main queue. The
// factory at the end probes the bus first, so a chooser object is made just where the portal can
// be reached. A request for files runs askPortal on a detached thread, which blocks there until
// the portal's callback has filled a Pending record on its stack. A folder request goes to another
// chooser instead.
constexpr const char* PORTAL_NAME = "org.freedesktop.portal.Desktop";

// Whether the session bus has the portal running or can start it.
bool portalOnBus() {
    // Each GLib call needs this to be null on entry, so a failed call clears it before the loop
    // goes on to the second question.
    GError* error = nullptr;
    GDBusConnection* bus = connectToSessionBus();
    if (!bus) return false;
    bool found = false;
    for (const char* method : {"NameHasOwner", "ListActivatableNames"}) {
        // The two methods differ in argument and reply: NameHasOwner takes the name and answers
        // one boolean, ListActivatableNames takes nothing and answers a list. Each call may block
        // for up to 2000 ms.
        const bool has = std::string_view(method) == "NameHasOwner";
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
            // "&s" lends a pointer into the reply instead of copying the string, so the reply may
            // be released only after this loop.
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

struct Pending {
    bool done = false;
    GAsyncResult* result = nullptr;
};

void finished(GObject*, GAsyncResult* result, gpointer data) {
    auto* p = static_cast<Pending*>(data);
    // GLib lends the result for the length of the callback. The extra reference keeps it until
    // askPortal has passed it to the finish call, and is dropped there.
    p->result = G_ASYNC_RESULT(g_object_ref(result));
    p->done = true;
}

Result<std::vector<std::filesystem::path>> askPortal(const FileChooserRequest& request) {
    GMainContext* context = g_main_context_new();
    // Must come before the portal object and its request: GLib delivers an asynchronous result to
    // the context that was the thread's default when the call began. Without it the callback would
    // go to the global context, and the loop below would wait on the wrong one.
    g_main_context_push_thread_default(context);
    // The library talks on GLib's shared connection: a bus that goes away ends the request,
    // not the program.
    if (GDBusConnection* shared = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        g_dbus_connection_set_exit_on_close(shared, FALSE);
        g_object_unref(shared);
    }
    XdpPortal* portal = xdp_portal_new();
    Pending pending;
    const bool save = request.mode == FileChooserMode::save;
    if (save) {
        const std::string folder = request.folder ? request.folder->string() : std::string();
        xdp_portal_save_file(portal, nullptr, request.title.c_str(), request.suggestedName.empty() ? nullptr : request.suggestedName.c_str(),
                             folder.empty() ? nullptr : folder.c_str(), nullptr, nullptr, nullptr, nullptr,
                             XDP_SAVE_FILE_FLAG_NONE, nullptr, finished, &pending);
    } else {
        xdp_portal_open_file(portal, nullptr, request.title.c_str(), nullptr, nullptr, nullptr,
                             request.multiple ? XDP_OPEN_FILE_FLAG_MULTIPLE : XDP_OPEN_FILE_FLAG_NONE, nullptr, finished, &pending);
    }
    while (!pending.done) g_main_context_iteration(context, TRUE);
    GError* error = nullptr;
    GVariant* answer = save ? xdp_portal_save_file_finish(portal, pending.result, &error)
                            : xdp_portal_open_file_finish(portal, pending.result, &error);
    g_object_unref(pending.result);
    Result<std::vector<std::filesystem::path>> out = std::vector<std::filesystem::path>{};
    if (!answer) {
        // A user who cancels is not a failure: the result stays the empty list set above. Other
        // errors become an unsupported error with GLib's message.
        const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        if (!cancelled) out = Error::unsupported(std::string("The desktop portal's file chooser failed: ") + (error ? error->message : "?"));
        g_clear_error(&error);
    } else {
        std::vector<std::string> uris;
        const char** strv = nullptr;
        if (g_variant_lookup(answer, "uris", "^a&s", &strv) && strv) {
            // "^a&s" allocates the array alone, its strings still belong to the answer. They are
            // copied here, the array is freed with g_free, and only then is the answer released.
            for (const char** u = strv; *u; ++u) uris.emplace_back(*u);
            g_free(strv);
        }
        g_variant_unref(answer);
        out = pathsFromFileUris(uris);
        if (out.ok())
            for (const auto& p : *out)
                if (!takesPath(p, request.mode)) {
                    out = Error::invalid("The file chooser answered with a path that cannot be used: " + p.string());
                    // The assignment above replaced the list this loop walks, so it must stop
                    // here. One unusable path rejects the whole answer.
                    break;
                }
    }
    g_object_unref(portal);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return out;
}

class PortalChooser final : public FileChooser {
public:
    void choose(const FileChooserRequest& request, FileChooserCompletion completion) override {
        // The portal of this library has no folder chooser.
        if (request.mode == FileChooserMode::folder) {
            if (const auto z = FileChooser::zenity()) return z->choose(request, std::move(completion));
            // Posted to the main queue, so the completion runs there just as it does after a
            // portal request.
            dispatch::Queue::main().async([completion] { completion(Error::unsupported("No folder chooser on this desktop")); });
            return;
        }
        // The thread owns copies of the request and the completion and does not touch the chooser,
        // which may be destroyed while the dialog is still open.
        std::thread([request, completion = std::move(completion)] {
            Result<std::vector<std::filesystem::path>> answer = askPortal(request);
            dispatch::Queue::main().async([completion, answer = std::move(answer)] { completion(answer); });
        }).detach();
    }
};

}  // namespace

std::shared_ptr<FileChooser> FileChooser::portal() {
    if (!portalOnBus()) return nullptr;
    return std::make_shared<PortalChooser>();
}

}  // namespace pemlark::ui
