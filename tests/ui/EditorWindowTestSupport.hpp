#pragma once
// The editor screen of a real project filling a real window on a virtual display, driven by
// xdotool through a window session as a user would: what the window tests of the editor's tools,
// effects and text tool share. Pictures of each step in light and dark.
#include "tests/ui/EditorScreenTestSupport.hpp"

#include "platform/ui/window/InteractiveWindow.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"
#include "tests/testkit/ui/VirtualDisplay.hpp"
#include "tests/testkit/ui/WindowOnDisplay.hpp"
#include "tests/testkit/ui/WindowSession.hpp"

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark::editorscreentest {

class EditorWindowFixture : public EditorScreenFixture {
protected:
    // The window's title, its size in points and the prefix of its pictures' names.
    EditorWindowFixture(std::string title, graphics::Size size, std::string picturePrefix)
        : mTitle(std::move(title)), mSize(size), mPicturePrefix(std::move(picturePrefix)) {}
    void TearDown() override {
        closeOnDisplay();
        EditorScreenFixture::TearDown();
    }
    // The project's editor screen filling a window on the virtual display, at the screen's corner.
    bool openOnDisplay() {
        auto opened = ui::test::openWindowOn(display, {mTitle, mSize, false});
        EXPECT_TRUE(opened.ok()) << opened.error().message;
        if (!opened.ok()) return false;
        interactive = std::move(*opened);
        window = interactive->window();
        session.emplace(display.name(), interactive->nativeWindowId(), [this] { interactive->turn(0.005); },
                        [this] { return ui::test::WindowSession::framesOf(*window); });
        library().openProject(project, services());
        screen = std::make_shared<AnimationEditorViewController>();
        screen->inject(project, engine, graphics::Rect{{0, 0}, mSize});
        screen->setDelegate(dismissals);
        window->setRootViewController(screen);
        xdotool("windowmove " + std::to_string(interactive->nativeWindowId()) + " 0 0");
        turn(20);
        return true;
    }
    void closeOnDisplay() {
        close();
        session.reset();
        interactive.reset();
    }
    // Turns of the event loop, each with a display refresh on the manual clock.
    void turn(int n) {
        for (int i = 0; i < n; ++i) {
            interactive->turn(0.005);
            testkit::advanceAndDrain(clock, std::chrono::milliseconds(17));
            engine->renderer()->waitForLastCommandBuffer();
            dispatch::drainMainQueue();
        }
    }
    // One xdotool command line, the window taking its events meanwhile, then a few turns.
    void xdotool(const std::string& command) {
        ASSERT_TRUE(session && session->xdotool(command)) << "xdotool " << command;
        turn(3);
    }
    [[nodiscard]] std::string windowArgument() const {
        return "--window " + std::to_string(interactive->nativeWindowId()) + " ";
    }
    [[nodiscard]] static std::string coordinates(graphics::Point p) {
        return std::to_string(std::lround(p.x)) + " " + std::to_string(std::lround(p.y));
    }
    [[nodiscard]] static graphics::Point centreOf(const ui::View& view) {
        const graphics::Rect b = view.bounds();
        return view.convertToView(graphics::Point{b.size.width / 2, b.size.height / 2}, nullptr);
    }
    // Turns the loop until the condition holds; false after the session's limit.
    bool turnUntil(const std::function<bool()>& condition) {
        return session && session->waitUntil([&] {
            turn(1);
            return condition();
        });
    }
    // The window's picture in light and dark, which differ.
    void picture(const std::string& name) {
        std::vector<std::byte> shots[2];
        for (const Theme theme : THEME_ALL_CASES) {
            setTheme(theme);
            const std::string file = mPicturePrefix + name + (theme == Theme::dark ? "-dark" : "-light");
            test::writeWindowPicture(*window, test::pictureFolder(pictures.path()), file, &shots[theme == Theme::dark]);
        }
        EXPECT_NE(shots[0], shots[1]) << name << ": light and dark differ";
    }

    ui::test::VirtualDisplay display{"1280x800x24"};  // the whole window on the screen
    std::unique_ptr<ui::InteractiveWindow> interactive;
    std::optional<ui::test::WindowSession> session;
    pemlark::testing::TempDirectory pictures;

private:
    std::string mTitle;
    graphics::Size mSize;
    std::string mPicturePrefix;
};

}  // namespace pemlark::editorscreentest
