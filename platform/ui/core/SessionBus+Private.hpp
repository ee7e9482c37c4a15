#pragma once
// The session bus as the ui layer's GLib files reach it. Read by the ui layer's own files only.
typedef struct _GDBusConnection GDBusConnection;

namespace pemlark::ui {

// A connection of its own to the session bus named by the environment now (not GLib's shared
// one, which keeps the first address it saw); none without a bus. The caller unrefs it.
GDBusConnection* connectToSessionBus();

}  // namespace pemlark::ui
