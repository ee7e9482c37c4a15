// The text tool on the editor screen of a real window under a virtual X server, driven by xdotool
// as a user would: the tool chosen from the toolbar, a click on the canvas that makes a text
// layer, and "Hé 1" typed through the windowing system's text input into it. Pictures in light
// and dark.
#include "tests/ui/EditorScreenTestSupport.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/layers/text/TextLayer.hpp"
#include "engine/tools/text/TextTool.hpp"
#include "platform/ui/InteractiveWindow.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/ui/VirtualDisplay.hpp"
#include "tests/toolkit/ToolkitTestSupport.hpp"
#include "tests/testkit/Prerequisite.hpp"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace pemlark::editorscreentest {
namespace {

class TextToolWindowTest : public EditorScreenFixture {
protected:
    void TearDown() override {
        close();
        interactive.reset();
        EditorScreenFixture::TearDown();
    }
    bool openOnDisplay() {
        ::setenv("DISPLAY", display.name().c_str(), 1);
        ::setenv("SDL_VIDEODRIVER", "x11", 1);
        ::setenv("GDK_SCALE", "1", 1);
        auto opened = ui::InteractiveWindow::open({"text", SIZE, false});
        ::unsetenv("GDK_SCALE");
        EXPECT_TRUE(opened.ok()) << opened.error().message;
        if (!opened.ok()) return false;
        interactive = std::move(*opened);
        window = interactive->window();
        library().openProject(project, services());
        screen = std::make_shared<AnimationEditorViewController>();
        screen->inject(project, engine, graphics::Rect{{0, 0}, SIZE});
        screen->delegate = dismissals;
        window->setRootViewController(screen);
        xdotool("windowmove " + std::to_string(interactive->nativeWindowId()) + " 0 0");
        turn(20);
        return true;
    }
    void turn(int n) {
        for (int i = 0; i < n; ++i) {
            interactive->turn(0.005);
            testkit::advanceAndDrain(clock, std::chrono::milliseconds(17));
            engine->renderer()->waitForLastCommandBuffer();
            dispatch::drainMainQueue();
        }
    }
    void xdotool(const std::string& command) {
        std::string output;
        ASSERT_EQ(test::runShell("DISPLAY=" + display.name() + " xdotool " + command, &output), 0) << output;
        turn(3);
    }
    [[nodiscard]] std::string windowArgument() const {
        return "--window " + std::to_string(interactive->nativeWindowId()) + " ";
    }
    void click(graphics::Point p) {
        xdotool("mousemove --sync " + windowArgument() + std::to_string(std::lround(p.x)) + " " +
                std::to_string(std::lround(p.y)) + " mousedown 1");
        xdotool("mouseup 1");
    }
    void picture(const std::string& name) {
        std::vector<std::byte> shots[2];
        for (const Theme theme : THEME_ALL_CASES) {
            setTheme(theme);
            const std::string file = "text-tool-" + name + (theme == Theme::dark ? "-dark" : "-light");
            test::writeWindowPicture(*window, test::pictureFolder(pictures.path()), file);
            auto png = window->snapshotPNG();
            if (png.ok()) shots[theme == Theme::dark] = *png;
        }
        EXPECT_NE(shots[0], shots[1]) << name << ": light and dark differ";
    }
    [[nodiscard]] HistoryManager& history() const { return *screen->editContext()->history; }

    static constexpr graphics::Size SIZE{900, 640};
    ui::test::VirtualDisplay display{"1280x800x24"};
    std::unique_ptr<ui::InteractiveWindow> interactive;
    pemlark::testing::TempDirectory pictures;
};

TEST_F(TextToolWindowTest, XdotoolTypesIntoANewTextLayer) {
    [[maybe_unused]] const ui::test::SystemLibraryAllocations untracked;
    if (display.name().empty()) PEMLARK_MISSING() << "no X server: Xvfb and xdotool are needed (scripts/install-deps)";
    test::useProgramLook();
    ASSERT_TRUE(openOnDisplay());

    const ui::View* button = find("editor/tool/text");
    ASSERT_TRUE(button);
    const graphics::Rect b = button->bounds();
    click(button->convertToView(graphics::Point{b.size.width / 2, b.size.height / 2}, nullptr));
    ASSERT_EQ(ed().activeTool() ? std::optional(ed().activeTool()->type()) : std::nullopt, ToolType::text);

    const size_t before = history().undoStack().size();
    click({SIZE.width * 0.43, SIZE.height * 0.32});  // inside the project's frame
    turn(10);
    ASSERT_TRUE(ed().selectedLayer());
    const auto layer = std::dynamic_pointer_cast<TextLayer>(ed().layerResolver()->getLayer(*ed().selectedLayer()));
    ASSERT_TRUE(layer) << "the click made a text layer";
    EXPECT_EQ(history().undoStack().size(), before + 1);
    const auto& tool = dynamic_cast<TextTool&>(*ed().activeTool());
    ASSERT_TRUE(tool.textGizmo());
    EXPECT_TRUE(tool.textGizmo()->isFirstResponder()) << "typing goes to the new layer";

    // A layout with é on a key of its own: xdotool types it without remapping a key, which the
    // window would read only after the mapping was restored.
    ASSERT_EQ(test::runShell("setxkbmap -display " + display.name() + " fr"), 0);
    turn(5);
    xdotool("type --delay 40 " + windowArgument() + "'Hé 1'");
    turn(20);
    EXPECT_EQ(layer->text, "Hé 1");
    picture("typed");
    window->setRootViewController(nullptr);
}

}  // namespace
}  // namespace pemlark::editorscreentest
