// The desktop's notifications: a message reaches the notification service on the session bus
// with the program's name, its summary and body; without the service it is an error.
#include "platform/ui/window/DesktopNotification.hpp"

#include "platform/system/Bundle.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/ui/ChildProcess.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

namespace pemlark::ui {
namespace {

// The notification service alone: each Notify prints its application, summary and body (the
// body's new lines as "|") and answers with the next id.
constexpr const char* FAKE_NOTIFICATIONS = R"PY(
import dbus, dbus.service, dbus.mainloop.glib
from gi.repository import GLib
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
class Notifications(dbus.service.Object):
    count = 0
    @dbus.service.method("org.freedesktop.Notifications", in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        Notifications.count += 1
        print(app + ";" + summary + ";" + body.replace("\n", "|"), flush=True)
        return dbus.UInt32(Notifications.count)
name = dbus.service.BusName("org.freedesktop.Notifications", bus)
Notifications(bus, "/org/freedesktop/Notifications")
print("ready", flush=True)
GLib.MainLoop().run()
)PY";

// Posts one notification and runs the main queue until the completion has stored its status. A
// failed wait is recorded without leaving the function, so the result may be empty and callers
// must assert on it before they dereference it.
std::optional<Status> postAndWait(const std::string& summary, const std::string& body) {
    std::optional<Status> outcome;
    postDesktopNotification(summary, body, [&](Status s) { outcome = std::move(s); });
    EXPECT_TRUE(testkit::drainUntil([&] { return outcome.has_value(); }));
    return outcome;
}

TEST(DesktopNotification, AMessageReachesTheServiceOnTheBusAndWithoutOneIsAnError) {
    // The shell's && gives a non-zero status if either tool is absent. The import check names the
    // same /usr/bin/python3 that later runs the fake service, so it covers the interpreter that is
    // really used.
    if (pemlark::test::runShell("command -v dbus-daemon && /usr/bin/python3 -c 'import dbus, gi'") != 0)
        PEMLARK_MISSING() << "dbus-daemon and python3-dbus are needed (scripts/install-deps)";
    const test::PrivateSessionBus bus;
    ASSERT_FALSE(bus.address().empty());
    // Posted before the fake service starts, while nothing owns the notification name on this bus.
    // The completion must still come, carrying an error.
    const auto nobody = postAndWait("Export Saved", "/tmp/a.gif");
    ASSERT_TRUE(nobody);
    EXPECT_FALSE(nobody->ok()) << "no notification service on the bus";

    pemlark::testing::TempDirectory dir;
    const auto script = dir.path() / "notifications.py";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // script before Python opens it.
    std::ofstream(script) << FAKE_NOTIFICATIONS;
    test::ChildProcess service({"/usr/bin/python3", script.string()});
    // The script prints "ready" only after it has claimed the bus name and registered its object,
    // so the post below cannot run ahead of the service.
    ASSERT_EQ(service.readLine(), "ready");
    const auto sent = postAndWait("Export Saved", "/home/me/Pictures/Loop.gif\n/home/me/Pictures/Loop 2.gif");
    ASSERT_TRUE(sent);
    EXPECT_TRUE(sent->ok()) << sent->error().message;
    const std::string app = Bundle::main().infoString("CFBundleDisplayName").value_or(std::string());
    // The fake turns new lines in the body into "|", so a body of two paths arrives as one line
    // and a single readLine sees it whole. Without a display name the expected line would start
    // with the semicolon.
    EXPECT_EQ(service.readLine(), app + ";Export Saved;/home/me/Pictures/Loop.gif|/home/me/Pictures/Loop 2.gif");
}

}  // namespace
}  // namespace pemlark::ui
