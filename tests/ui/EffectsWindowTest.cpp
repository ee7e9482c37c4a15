// The effects of a real project on a real window under a virtual X server, driven by xdotool as a
// user would: the effects switch's tooltip and look while the brush hides the effects, the
// transform tool chosen from the tool toolbar, then the exported frame against the canvas's page,
// before and after a relaunch. Pictures of each step in light and dark.
#include "tests/testkit/Prerequisite.hpp"
#include "tests/ui/EditorWindowTestSupport.hpp"
#include "tests/ui/EffectsTestSupport.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/editor/toolhost/EditorEffects.hpp"
#include "engine/editor/toolhost/Tool.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/toolkit/toolbar/ToolbarTooltip.hpp"
#include "platform/ui/window/InteractiveWindow.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"
#include "tests/testkit/ui/VirtualDisplay.hpp"
#include "tests/testkit/ui/WindowOnDisplay.hpp"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace pemlark::editorscreentest {
namespace {

class EffectsWindowTest : public EditorWindowFixture {
protected:
    EffectsWindowTest() : EditorWindowFixture("effects", SIZE, "effects-") {}
    void moveTo(graphics::Point p) {
        xdotool("mousemove --sync " + windowArgument() + std::to_string(std::lround(p.x)) + " " +
                std::to_string(std::lround(p.y)));
    }
    void click(const ui::View& view) {
        moveTo(centreOf(view));
        xdotool("mousedown 1");
        xdotool("mouseup 1");
        turn(5);
    }
    void choose(const std::string& tool) {
        const ui::View* button = find("editor/tool/" + tool);
        ASSERT_TRUE(button) << tool;
        click(*button);
    }
    // The pointer over the effects switch, away first so that it comes onto it.
    void hoverOverSwitch() {
        const ui::View* button = find("timeline.effects");
        ASSERT_TRUE(button && !button->isHidden()) << "the effects switch shows";
        moveTo({SIZE.width / 2, SIZE.height / 3});
        moveTo(centreOf(*button));
        turn(5);
    }
    [[nodiscard]] std::string tooltip() const {
        const auto* t = dynamic_cast<ToolbarTooltip*>(find(ToolbarTooltip::ACCESSIBILITY_ID));
        return t && t->window() ? t->text() : std::string();
    }
    // The transform tool chosen through the window, the canvas's page against the exporter's.
    std::vector<std::byte> chooseTransformAndCompare(const std::string& when) {
        choose("pointer");  // the transform tool
        EXPECT_TRUE(ed().activeTool() && ed().activeTool()->type() == ToolType::transform) << when;
        EXPECT_TRUE(effectsEnabled(ed())) << when;
        effectstest::showPageOneToOne(*animationEditor().canvas(), {40, 40});
        animationEditor().setNeedsRender();
        turn(10);
        const std::vector<std::byte> page = effectstest::canvasPage(*animationEditor().canvas(), *engine->renderer());
        const std::vector<std::byte> exported = effectstest::exportedFrame(engine, project);
        effectstest::expectAlike(page, exported, effectstest::CANVAS_AND_EXPORT, when + ": the canvas's page against the exported frame");
        return exported;
    }

    static constexpr graphics::Size SIZE{1200, 780};
};

TEST_F(EffectsWindowTest, XdotoolSeesWhyTheBrushHidesEffectsAndTheExportEqualsTheCanvasAcrossARelaunch) {
    [[maybe_unused]] const ui::test::SystemLibraryAllocations untracked;
    if (display.name().empty()) {
        const char* ci = std::getenv("CI");
        if (ci && std::string(ci) == "true") FAIL() << "no X server: Xvfb and xdotool are needed (scripts/install-deps)";
        PEMLARK_MISSING() << "no X server: Xvfb and xdotool are needed (scripts/install-deps)";
    }
    test::useProgramLook();
    const auto clip = clips().get(project->scenes().at(0), project->id());
    ASSERT_TRUE(clip);
    effectstest::addBentBar(*clip);
    ASSERT_TRUE(openOnDisplay());

    // With the brush the effects are listed but not drawn: the switch says so and why. The
    // brush's button pressed while it is chosen already would open the brush library instead.
    if (!ed().activeTool() || ed().activeTool()->type() != ToolType::brush) choose("brush");
    ASSERT_TRUE(ed().activeTool() && ed().activeTool()->type() == ToolType::brush);
    ASSERT_FALSE(effectsEnabled(ed()));
    hoverOverSwitch();
    EXPECT_EQ(tooltip(), "The Brush tool hides effects. Click to show them.");
    picture("1-hidden-by-brush");

    const std::vector<std::byte> before = chooseTransformAndCompare("with the transform tool");
    hoverOverSwitch();
    EXPECT_EQ(tooltip(), "Effects are shown. Click to hide them.");
    picture("2-transform");

    ASSERT_TRUE(animationEditor().saveUnsavedChanges());
    closeOnDisplay();
    ASSERT_NO_FATAL_FAILURE(reloadInANewEngine());
    ASSERT_TRUE(openOnDisplay());

    const std::vector<std::byte> after = chooseTransformAndCompare("relaunched, with the transform tool");
    effectstest::expectAlike(before, after, effectstest::TWO_EXPORTS, "the export before quitting against the one after the relaunch");
    picture("3-relaunched");
    window->setRootViewController(nullptr);
}

}  // namespace
}  // namespace pemlark::editorscreentest
