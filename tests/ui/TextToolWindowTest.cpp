// The text tool on the editor screen of a real window under a virtual X server, driven by xdotool
// as a user would: the tool chosen from the toolbar, a click on the canvas that makes a text
// layer, and "Hé 1" typed through the windowing system's text input into it. Pictures in light
// and dark.
#include "tests/ui/EditorWindowTestSupport.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/layers/text/TextLayer.hpp"
#include "engine/tools/text/TextTool.hpp"
#include "platform/ui/window/InteractiveWindow.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/ui/VirtualDisplay.hpp"
#include "tests/toolkit/ToolkitTestSupport.hpp"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace pemlark::editorscreentest {
namespace {

class TextToolWindowTest : public EditorWindowFixture {
protected:
    TextToolWindowTest() : EditorWindowFixture("text", SIZE, "text-tool-") {}
    void click(graphics::Point p) {
        xdotool("mousemove --sync " + windowArgument() + std::to_string(std::lround(p.x)) + " " +
                std::to_string(std::lround(p.y)) + " mousedown 1");
        xdotool("mouseup 1");
    }
    [[nodiscard]] HistoryManager& history() const { return *screen->editContext()->history; }

    static constexpr graphics::Size SIZE{900, 640};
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
    turnUntil([&] { return history().undoStack().size() > before; });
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
    turnUntil([&] { return layer->text == "Hé 1"; });
    EXPECT_EQ(layer->text, "Hé 1");
    picture("typed");
    window->setRootViewController(nullptr);
}

}  // namespace
}  // namespace pemlark::editorscreentest
