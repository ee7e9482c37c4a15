// The look: the named colours of resources/Colors.json (light and dark, legible on each other),
// traits and interface styles overridden on windows, controllers and views, dynamic colours
// drawn again at a style change, and the desktop portal's colour scheme followed (against a
// fake portal on a private session bus).
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/controls/VisualEffectView.hpp"
#include "platform/ui/core/Color.hpp"
#include "platform/ui/core/DesktopAppearance.hpp"
#include "platform/ui/core/Image.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/core/View.hpp"
#include "platform/ui/window/ViewController.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/ui/ChildProcess.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <sys/wait.h>

namespace pemlark::ui {
namespace {

using graphics::Rect;

// WCAG 2's contrast ratio of two opaque colours.
double luminance(const graphics::Color& c) {
    // Undoes the sRGB curve so that the weights below apply to linear light. Components are
    // expected from 0 to 1; the short straight part near black avoids the power function there.
    const auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.red) + 0.7152 * lin(c.green) + 0.0722 * lin(c.blue);
}
double contrast(const graphics::Color& a, const graphics::Color& b) {
    const double la = luminance(a), lb = luminance(b);
    // Lighter over darker, so the order of the arguments does not matter. White on black gives (1
    // + 0.05) / (0 + 0.05) = 21, the highest ratio, and equal colours give 1. The 0.05 also keeps
    // black from dividing by zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(UiLook, TheTwelveNamedColoursAreLegibleOnEachOtherInLightAndDark) {
    const std::vector<std::string> expected{"Accent 1",     "Accent 2",     "Accent 3",     "Accent 4",
                                            "Background 0", "Background 1", "Background 2", "Background 3",
                                            "Background 4", "Destructive",  "Foreground",   "Selected Foreground"};
    // The whole list is compared, order included, so a colour added, renamed or removed in the
    // resource has to be changed here as well.
    EXPECT_EQ(namedColorNames(), expected);
    EXPECT_FALSE(Color::named("Mauve")) << "an unknown name gives none";
    EXPECT_EQ(*Color::named("Foreground"), *Color::named("Foreground")) << "the same colour at every ask";
    for (const UserInterfaceStyle style : {UserInterfaceStyle::light, UserInterfaceStyle::dark}) {
        // The traits are made by hand and passed to the lookup, so the result does not depend on
        // the desktop style or on a window.
        TraitCollection traits;
        traits.userInterfaceStyle = style;
        const auto resolved = [&](const char* name) { return Color::named(name)->resolved(traits); };
        for (int i = 0; i < 5; ++i) {
            const std::string background = "Background " + std::to_string(i);
            // 4.5 is WCAG's AA minimum for text of normal size.
            EXPECT_GE(contrast(resolved("Foreground"), resolved(background.c_str())), 4.5) << background << " " << int(style);
        }
        // Accent 1 and Accent 4 are not held to this ratio, so a change to them is not caught
        // here.
        for (const char* accent : {"Accent 2", "Accent 3"})
            EXPECT_GE(contrast(resolved("Selected Foreground"), resolved(accent)), 4.5) << accent << " " << int(style);
    }
    TraitCollection light, dark;
    light.userInterfaceStyle = UserInterfaceStyle::light;
    dark.userInterfaceStyle = UserInterfaceStyle::dark;
    // The ratios above would also pass if both styles held the same values; this shows that the
    // two really differ.
    EXPECT_NE(Color::named("Background 0")->resolved(light), Color::named("Background 0")->resolved(dark));
}

// A view that counts its drawings, in a dynamic colour.
class Swatch final : public View {
public:
    using View::View;
    int draws = 0;
    int traitChanges = 0;
    // Empty until the first draw, so a test must update the window before it dereferences this.
    std::optional<graphics::Color> lastFill;
    // The light colour comes first and the dark one second: white in light, black in dark.
    Color fill = Color::pair(Color{1, 1, 1, 1}, Color{0, 0, 0, 1});
    void draw(graphics::BitmapContext& c) override {
        ++draws;
        // The pair is resolved at each draw against the view's traits at that moment, so a new
        // style reaches these pixels only through another draw.
        lastFill = resolvedColor(fill);
        c.setFillColor(*lastFill);
        const Rect r = bounds();
        c.fill(std::span(&r, 1));
    }

protected:
    // The test asks just whether this rose during a step, not by how much, so several calls for
    // one change are fine.
    void traitCollectionDidChange(const TraitCollection&) override { ++traitChanges; }
};

TEST(UiLook, StylesOverrideDownTheTreeAndAChangeRedrawsDynamicColours) {
    setSystemInterfaceStyle(UserInterfaceStyle::light);
    auto window = std::make_shared<Window>(graphics::Size{100, 100}, 1);
    auto controller = std::make_shared<ViewController>();
    // The controller's view sits between the window and the swatch, which gives the overrides
    // below three levels to act on: window, controller, and the swatch itself.
    controller->view()->setFrame(window->bounds());
    window->addSubview(controller->view());
    auto swatch = std::make_shared<Swatch>(Rect{{0, 0}, {10, 10}});
    controller->view()->addSubview(swatch);
    swatch->setBackgroundColor(Color::pair(Color{1, 0, 0, 1}, Color{0, 0, 1, 1}));
    window->update();
    EXPECT_EQ(swatch->draws, 1);
    EXPECT_EQ(*swatch->lastFill, (graphics::Color{1, 1, 1, 1}));
    // The layer holds the resolved colour, not the pair, so a style change has to write it again.
    // This is checked apart from the fill that the view draws itself.
    EXPECT_EQ(*swatch->layer().backgroundColor(), (graphics::Color{1, 0, 0, 1}));

    struct Step {
        const char* name;
        std::function<void()> change;
        UserInterfaceStyle expected;
    };
    // The steps build on each other: each one starts from the overrides left by those before it
    // and sets a level nearer to the swatch, which has to win over the levels above. They cannot
    // be reordered or run alone.
    const Step steps[] = {
        {"the desktop goes dark", [] { setSystemInterfaceStyle(UserInterfaceStyle::dark); }, UserInterfaceStyle::dark},
        {"the window stays light", [&] { window->setOverrideUserInterfaceStyle(UserInterfaceStyle::light); }, UserInterfaceStyle::light},
        {"the controller goes dark", [&] { controller->setOverrideUserInterfaceStyle(UserInterfaceStyle::dark); }, UserInterfaceStyle::dark},
        {"the view itself light", [&] { swatch->setOverrideUserInterfaceStyle(UserInterfaceStyle::light); }, UserInterfaceStyle::light},
        {"all overrides gone, the desktop light",
         [&] {
             // In an order that never shows dark on the way.
             setSystemInterfaceStyle(UserInterfaceStyle::light);
             // The desktop is light by now, so clearing the window changes nothing below it, and
             // clearing the controller is hidden by the swatch's own light override. The swatch
             // must come last: cleared before the controller, it would inherit dark for a moment
             // and could count a trait change, though this step expects none.
             window->setOverrideUserInterfaceStyle(UserInterfaceStyle::unspecified);
             controller->setOverrideUserInterfaceStyle(UserInterfaceStyle::unspecified);
             swatch->setOverrideUserInterfaceStyle(UserInterfaceStyle::unspecified);
         },
         UserInterfaceStyle::light},
    };
    // The style on show after the previous step, starting with that of the first update. The first
    // four steps flip it; the last goes from light to light and must cause no draw.
    UserInterfaceStyle shown = UserInterfaceStyle::light;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Counts are taken before the change because traits may be reported during it, ahead of
        // the update.
        const int draws = swatch->draws, changes = swatch->traitChanges;
        s.change();
        window->update();
        EXPECT_EQ(swatch->traitCollection().userInterfaceStyle, s.expected);
        const bool flipped = s.expected != shown;
        EXPECT_EQ(swatch->draws, draws + (flipped ? 1 : 0)) << "drawn again only when the style changed";
        EXPECT_EQ(swatch->traitChanges > changes, flipped);
        const bool dark = s.expected == UserInterfaceStyle::dark;
        EXPECT_EQ(*swatch->lastFill, dark ? (graphics::Color{0, 0, 0, 1}) : (graphics::Color{1, 1, 1, 1}));
        EXPECT_EQ(*swatch->layer().backgroundColor(), dark ? (graphics::Color{0, 0, 1, 1}) : (graphics::Color{1, 0, 0, 1}));
        shown = s.expected;
    }
    // A fixed colour is the owner's to refresh: a style change leaves it.
    swatch->setBackgroundColor(Color{0.5, 0.5, 0.5, 1});
    // No override is left at this point, so the dark style does reach the swatch, and the grey
    // staying put is down to the colour being fixed.
    setSystemInterfaceStyle(UserInterfaceStyle::dark);
    window->update();
    EXPECT_EQ(*swatch->layer().backgroundColor(), (graphics::Color{0.5, 0.5, 0.5, 1}));
    // The system style outlives this test's window, so it is put back for the tests that follow.
    setSystemInterfaceStyle(UserInterfaceStyle::light);
}

// The portal's settings for the appearance only: Read answers the scheme (in two variants, as
// the real portal does) and a line on standard input sets a new one and signals it.
constexpr const char* FAKE_PORTAL = R"PY(
import sys, dbus, dbus.service, dbus.mainloop.glib
from gi.repository import GLib
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
class Settings(dbus.service.Object):
    def __init__(self):
        dbus.service.Object.__init__(self, bus, "/org/freedesktop/portal/desktop")
        self.scheme = int(sys.argv[1])
    @dbus.service.method("org.freedesktop.portal.Settings", in_signature="ss", out_signature="v")
    def Read(self, ns, key):
        if ns == "org.freedesktop.appearance" and key == "color-scheme":
            return dbus.UInt32(self.scheme, variant_level=2)
        raise dbus.exceptions.DBusException("no such setting", name="org.freedesktop.portal.Error.NotFound")
    @dbus.service.signal("org.freedesktop.portal.Settings", signature="ssv")
    def SettingChanged(self, ns, key, value):
        pass
settings = Settings()
name = dbus.service.BusName("org.freedesktop.portal.Desktop", bus)
loop = GLib.MainLoop()
def line(source, condition):
    text = sys.stdin.readline()
    if not text:
        loop.quit()
        return False
    settings.scheme = int(text)
    settings.SettingChanged("org.freedesktop.appearance", "color-scheme", dbus.UInt32(settings.scheme, variant_level=1))
    print("changed", flush=True)
    return True
GLib.io_add_watch(sys.stdin, GLib.IO_IN, line)
print("ready", flush=True)
loop.run()
)PY";

// The premultiplied BGRA pixel at (x, y) of the window's pixels.
std::array<int, 4> shotPixelAt(const image::Image& shot, int64_t x, int64_t y) {
    // Rows are taken as packed, with 4 bytes to a pixel and no padding: in a shot 40 wide, (11, 7)
    // starts at byte (7 * 40 + 11) * 4 = 1164. The position is not checked, so callers must stay
    // inside the image.
    const auto* p = reinterpret_cast<const uint8_t*>(shot.pixels.data()) + (y * shot.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

TEST(UiLook, APatternColourRepeatsItsImageFromTheViewsOrigin) {
    // A 2 × 2 point checker of red and blue, at 1 and at 2 pixels per point.
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        auto window = std::make_shared<Window>(graphics::Size{40, 40}, scale);
        window->setBackgroundColor(Color{1, 1, 1, 1});
        const auto tile = Image::drawn({2, 2}, 1, [](double s) -> std::optional<image::Image> {
            image::Image px;
            // The tile is 2 points wide whatever the scale: 2 pixels at scale 1 and 4 at scale 2.
            px.width = px.height = int64_t(2 * s);
            px.pixels.resize(size_t(px.width * px.height * 4));
            auto* b = reinterpret_cast<uint8_t*>(px.pixels.data());
            for (int64_t y = 0; y < px.height; ++y)
                for (int64_t x = 0; x < px.width; ++x) {
                    // x < s means the left point and y < s the upper one; a pixel is red when both
                    // or neither hold. At s = 2, pixel (1, 0) is still in the first point and red,
                    // while (2, 0) is in the next and blue.
                    const bool red = (x < s) == (y < s);
                    uint8_t* q = b + (y * px.width + x) * 4;
                    // Bytes go blue, green, red, alpha. With full alpha, the premultiplied values
                    // equal the plain ones.
                    q[0] = red ? 0 : 255, q[1] = 0, q[2] = red ? 255 : 0, q[3] = 255;
                }
            return px;
        });
        auto view = std::make_shared<View>(Rect{{11, 7}, {20, 20}});
        window->addSubview(view);
        view->setBackgroundColor(Color::pattern(tile));
        window->update();
        const image::Image shot = window->snapshot();
        // Takes points in the view to pixels in the window by adding the view's origin, scaling
        // and cutting off the fraction. At scale 2, (1.2, 0.2) becomes pixel (24, 14), which is 2
        // pixels into the tile and so blue.
        const auto at = [&](double x, double y) { return shotPixelAt(shot, int64_t((11 + x) * scale), int64_t((7 + y) * scale)); };
        EXPECT_EQ(at(0.2, 0.2), (std::array<int, 4>{0, 0, 255, 255})) << "red at the view's origin";
        EXPECT_EQ(at(1.2, 0.2), (std::array<int, 4>{255, 0, 0, 255}));
        EXPECT_EQ(at(2.2, 0.2), (std::array<int, 4>{0, 0, 255, 255})) << "repeated";
        // The last point of the view in both directions. Column and row 19 are both odd, so this
        // is the tile's lower right point, red again.
        EXPECT_EQ(at(19.5, 19.5), (std::array<int, 4>{0, 0, 255, 255}));
        // One point left of the view the window's white remains, so the pattern does not spill
        // over the edge.
        EXPECT_EQ(shotPixelAt(shot, int64_t(10 * scale), int64_t(7 * scale)), (std::array<int, 4>{255, 255, 255, 255}));
        EXPECT_DOUBLE_EQ(view->layer().backgroundPatternScale(), scale) << "drawn again for the screen";
        // Half its alpha: half over white.
        view->setBackgroundColor(Color::pattern(tile, 0.5));
        window->update();
        // The snapshot is a temporary, but the four values are copied out before it goes. Red over
        // white keeps red at 255, while blue becomes half of white's 255, about 128; the
        // tolerances allow for rounding.
        const auto half = shotPixelAt(window->snapshot(), int64_t(11.2 * scale), int64_t(7.2 * scale));
        EXPECT_NEAR(half[2], 255, 1);
        EXPECT_NEAR(half[0], 128, 2);
    }
}

TEST(UiLook, MaterialsAreTranslucentFillsOfTheirStyle) {
    setSystemInterfaceStyle(UserInterfaceStyle::light);
    auto window = std::make_shared<Window>(graphics::Size{60, 20}, 1);
    // Pure red has no green, so any green in the shot comes from a material and tells how light
    // and how dense it is.
    window->setBackgroundColor(Color{1, 0, 0, 1});
    auto thin = std::make_shared<VisualEffectView>(BlurEffect::make(BlurEffectStyle::systemThinMaterial), Rect{{0, 0}, {20, 20}});
    auto thick = std::make_shared<VisualEffectView>(BlurEffect::make(BlurEffectStyle::systemThickMaterial), Rect{{20, 0}, {20, 20}});
    auto dark = std::make_shared<VisualEffectView>(BlurEffect::make(BlurEffectStyle::dark), Rect{{40, 0}, {20, 20}});
    for (const auto& v : {thin, thick, dark}) window->addSubview(v);
    window->update();
    auto shot = window->snapshot();
    // Red shows through, less through the thicker material; the light ones are light.
    const auto a = shotPixelAt(shot, 10, 10), b = shotPixelAt(shot, 30, 10), c = shotPixelAt(shot, 50, 10);
    EXPECT_GT(a[2], 240);
    // A grey fill adds equally to red and green, so their difference is what remains of the
    // backdrop: 255 times the part let through.
    EXPECT_GT(a[2] - a[1], b[2] - b[1]) << "the thick material hides more";
    EXPECT_GT(a[1], 100);
    EXPECT_LT(c[1], 40) << "the dark material is dark";
    // Under the dark style the system materials darken; the fixed dark one stays.
    window->setOverrideUserInterfaceStyle(UserInterfaceStyle::dark);
    window->update();
    shot = window->snapshot();
    EXPECT_LT(shotPixelAt(shot, 10, 10)[1], 40);
    // All four bytes must match the first shot, which still stands in c.
    EXPECT_EQ(shotPixelAt(shot, 50, 10), c);
    // The content view fills the view and follows it.
    thin->setFrame({{0, 0}, {30, 15}});
    // Read without an update in between: the content view has to follow as soon as the frame is
    // set.
    EXPECT_EQ(thin->contentView()->frame(), (Rect{{0, 0}, {30, 15}}));
    thin->setEffect(nullptr);
    // Without an effect the view has no fill at all, rather than a transparent one.
    EXPECT_FALSE(thin->backgroundColor().has_value());
}

TEST(UiLook, TheDesktopPortalsColourSchemeIsReadAndFollowed) {
    // The check uses the same interpreter path as the portal below, so the modules it finds are
    // those the script will import.
    if (pemlark::test::runShell("command -v dbus-daemon && /usr/bin/python3 -c 'import dbus, gi'") != 0)
        PEMLARK_MISSING() << "dbus-daemon and python3-dbus are needed (scripts/install-deps)";
    // Work left in the queue by earlier tests runs now, before the style is set, and cannot change
    // it later.
    dispatch::drainMainQueue();
    setSystemInterfaceStyle(UserInterfaceStyle::light);
    // Declared before the portal process, so it is destroyed after it and the bus outlasts its
    // client.
    const test::PrivateSessionBus bus;
    ASSERT_FALSE(bus.address().empty());
    EXPECT_FALSE(readDesktopColorScheme(std::chrono::milliseconds(500))) << "no portal yet";

    testing::TempDirectory dir;
    const auto script = dir.write("portal.py", FAKE_PORTAL);
    test::ChildProcess portal({"/usr/bin/python3", script.string(), "1"});
    // The script prints this once it owns the portal's name and watches its input, so a read made
    // after this line finds it. Nothing below can work without it, hence the assertion that stops
    // the test.
    ASSERT_EQ(portal.readLine(), "ready");
    // This answer is wrapped in two variants while the change signal below carries one, so both
    // depths are covered.
    EXPECT_EQ(readDesktopColorScheme(), DesktopColorScheme::preferDark);

    auto window = std::make_shared<Window>(graphics::Size{10, 10}, 1);
    const auto waitFor = [&](UserInterfaceStyle style) {
        // Polls up to 400 times with 5 ms of sleep, about 2 seconds at most. Nothing else in this
        // test runs the main queue, so work posted there waits for this drain.
        for (int i = 0; i < 400 && window->traitCollection().userInterfaceStyle != style; ++i) {
            dispatch::drainMainQueue();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return window->traitCollection().userInterfaceStyle == style;
    };
    {
        // The inner block sets the follower's lifetime: its end destroys the follower, and the
        // check after it relies on that.
        DesktopAppearanceFollower follower;
        EXPECT_TRUE(follower.isConnected());
        EXPECT_TRUE(waitFor(UserInterfaceStyle::dark)) << "the scheme at the start";
        portal.writeLine("2");
        // This line means that the signal has been sent, not that it has arrived, so a wait for
        // the style still follows.
        EXPECT_EQ(portal.readLine(), "changed");
        EXPECT_TRUE(waitFor(UserInterfaceStyle::light)) << "a change to light";
        portal.writeLine("1");
        EXPECT_EQ(portal.readLine(), "changed");
        EXPECT_TRUE(waitFor(UserInterfaceStyle::dark)) << "and back to dark";
        // Sent while dark is showing, so that the fall back to light is a visible change.
        portal.writeLine("0");
        EXPECT_EQ(portal.readLine(), "changed");
        EXPECT_TRUE(waitFor(UserInterfaceStyle::light)) << "no preference is light";
    }
    // Stopped: changes are no longer followed.
    portal.writeLine("1");
    EXPECT_EQ(portal.readLine(), "changed");
    // There is no event to wait for when nothing should happen, so a fixed pause gives a stray
    // signal time to arrive before the drain. The style was light when the follower ended, so dark
    // here would mean that the change had been followed.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    dispatch::drainMainQueue();
    EXPECT_EQ(window->traitCollection().userInterfaceStyle, UserInterfaceStyle::light);
    setSystemInterfaceStyle(UserInterfaceStyle::light);
}

}  // namespace
}  // namespace pemlark::ui
