// A program that asks for our clipboard and closes its window before the answer comes: the
// owner's replies then meet a window that is gone, which must cost nothing but that reply.
#include "platform/ui/window/InteractiveWindow.hpp"
#include "platform/ui/input/Pasteboard.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/ui/VirtualDisplay.hpp"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

namespace pemlark::ui {
namespace {

// Asks for the clipboard as target, then leaves at once, window and connection.
void requestAndVanish(const std::string& displayName, const char* target) {
    ::Display* d = XOpenDisplay(displayName.c_str());
    ASSERT_NE(d, nullptr);
    const ::Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XConvertSelection(d, XInternAtom(d, "CLIPBOARD", False), XInternAtom(d, target, False),
                      XInternAtom(d, "VANISHING_REPLY", False), w, CurrentTime);
    XDestroyWindow(d, w);
    XCloseDisplay(d);
}

TEST(UiClipboardRequestor, ARequestorGoneBeforeTheReplyLeavesTheOwnerServing) {
    test::VirtualDisplay display;
    if (display.name().empty()) PEMLARK_MISSING() << "no X server: Xvfb is needed (scripts/install-deps)";
    if (pemlark::test::runShell("command -v xclip") != 0) PEMLARK_MISSING() << "no xclip (scripts/install-deps)";
    ASSERT_TRUE(Pasteboard::connectToDesktop(display.name()).ok());
    Pasteboard& p = Pasteboard::general();
    p.setString("still served");
    for (const char* target : {"UTF8_STRING", "TARGETS", "STRING", "UTF8_STRING"}) requestAndVanish(display.name(), target);

    std::string out;
    EXPECT_EQ(pemlark::test::runShell("DISPLAY=" + display.name() + " timeout 20 xclip -selection clipboard -o -target UTF8_STRING", &out), 0);
    EXPECT_EQ(out, "still served");
    Pasteboard::disconnectFromDesktop();
}

// With a window open, an event sent on another connection to a window that has closed fails
// later, on the server's answer: the program goes on (Xlib's default handler would exit).
TEST(UiClipboardRequestor, AnEventSentToAGoneWindowDoesNotEndTheProgram) {
    test::VirtualDisplay display;
    if (display.name().empty()) PEMLARK_MISSING() << "no X server: Xvfb is needed (scripts/install-deps)";
    ::setenv("DISPLAY", display.name().c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    auto opened = InteractiveWindow::open({"gone windows", {120, 80}, false});
    ASSERT_TRUE(opened.ok()) << opened.error().message;

    ::Display* other = XOpenDisplay(display.name().c_str());
    ASSERT_NE(other, nullptr);
    ::Display* sender = XOpenDisplay(display.name().c_str());
    ASSERT_NE(sender, nullptr);
    const ::Window gone = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 1, 1, 0, 0, 0);
    XSync(other, False);
    XDestroyWindow(other, gone);
    XSync(other, False);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = gone;
    event.xclient.format = 32;
    event.xclient.message_type = XInternAtom(sender, "GONE_WINDOW_PROBE", False);
    XSendEvent(sender, gone, False, NoEventMask, &event);
    XSync(sender, False);  // the BadWindow arrives here
    XCloseDisplay(sender);
    XCloseDisplay(other);
    SUCCEED() << "still running";
}

}  // namespace
}  // namespace pemlark::ui
