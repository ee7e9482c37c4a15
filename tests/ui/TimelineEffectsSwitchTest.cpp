// The effects switch on the timeline's playback bar: its label, the tooltip the pointer brings up
// and its look in the three states (effects shown, switched off, hidden by the selected tool),
// pressed through the window; the tooltip's placement as a table; pictures of each state in light
// and dark.
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/ToolType.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorEffects.hpp"
#include "engine/editor/toolhost/Tool.hpp"
#include "engine/model/layers/effects/GaussianBlurEffect.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/toolkit/toolbar/ToolbarTooltip.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/image/Image.hpp"
#include "platform/ui/input/GestureRecognizer.hpp"
#include "tests/ui/TimelinePanelFixture.hpp"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace pemlark {
namespace {

TEST(ToolbarTooltipPlacement, AboveWhereItFitsElseBelowAndAlwaysInside) {
    const graphics::Rect bounds{{0, 0}, {400, 300}};
    const graphics::Size size{120, 30};
    struct Case {
        const char* label;
        graphics::Rect anchor;
        graphics::Point origin;
    };
    const Case cases[] = {
        {"centred above", {{140, 200}, {50, 50}}, {105, 164}},
        {"below at the top edge", {{140, 10}, {50, 50}}, {105, 66}},
        {"pushed right from the left edge", {{0, 200}, {50, 50}}, {0, 164}},
        {"pushed left from the right edge", {{370, 200}, {30, 50}}, {280, 164}},
        {"fits neither way: at the bottom", {{140, 0}, {50, 290}}, {105, 270}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const graphics::Rect placed = ToolbarTooltip::placement(c.anchor, size, bounds);
        EXPECT_EQ(placed.origin, c.origin);
        EXPECT_EQ(placed.size, size);
    }
}

class TimelineEffectsSwitchTest : public test::TimelinePanelFixture {
protected:
    // A timeline layer with a blur: the clip holds an effect, so the switch shows.
    void SetUp() override {
        TimelinePanelFixture::SetUp();
        open();
        auto layer = addTimelineLayer(clip(), "walk", {{1, 4}});
        auto blur = std::make_shared<GaussianBlurEffect>(GUID());
        blur->effectTargetId = layer->id();
        clip().layers.add(blur);
        clip().markLayerAsAdded(blur->id());
        layer->effects = std::vector<GUID>{blur->id()};
        clip().markLayerAsUpdated(layer->id());
        show();
    }
    Editor& ed() { return *editor().editor(); }
    ui::View& button() {
        ui::View* b = find("timeline.effects");
        EXPECT_TRUE(b && !b->isHidden()) << "the effects switch shows";
        return *b;
    }
    [[nodiscard]] graphics::Point centre() {
        ui::View& b = button();
        return b.convertToView(graphics::Point{b.bounds().width() / 2, b.bounds().height() / 2}, nullptr);
    }
    void hover(graphics::Point at) {
        ui::HoverSample sample;
        sample.location = at;
        sample.timestamp = ui::mediaTime();
        window->sendHover(sample);
        settle();
    }
    void leave() {
        ui::HoverSample sample;
        sample.phase = ui::HoverSample::Phase::ended;
        sample.timestamp = ui::mediaTime();
        window->sendHover(sample);
        settle();
    }
    void press() {
        const graphics::Point at = centre();
        ui::test::sendTouch(*window, 1, ui::TouchPhase::began, at, ui::mediaTime());
        ui::test::sendTouch(*window, 1, ui::TouchPhase::ended, at, ui::mediaTime());
        settle();
    }
    // The tooltip's text on screen, empty without one.
    std::string tooltip() {
        ui::View* shown = find(ToolbarTooltip::ACCESSIBILITY_ID);
        const auto* t = dynamic_cast<ToolbarTooltip*>(shown);
        return t && t->window() ? t->text() : std::string();
    }
    // The window in light and dark against the goldens "<name>-light" and "<name>-dark"; a tooltip
    // shown takes the colours of the theme it is in: its text darker than its background in light,
    // lighter in dark (a few hundred pixels of text hide inside the goldens' tolerance).
    void pictures(const std::string& name) {
        for (const Theme theme : {Theme::light, Theme::dark}) {
            const std::string full = name + (theme == Theme::dark ? "-dark" : "-light");
            const std::vector<std::byte> taken = snapshot(full, theme);
            ASSERT_FALSE(taken.empty());
            testkit::expectGoldenPicture("timeline", full, taken);
            const auto* shown = dynamic_cast<ToolbarTooltip*>(find(ToolbarTooltip::ACCESSIBILITY_ID));
            if (!shown || !shown->window()) continue;
            const Result<image::Image> picture = image::decode(taken);
            ASSERT_TRUE(picture) << full;
            const graphics::Rect f = shown->frame();  // the window draws one pixel a point
            const auto grey = [&](int64_t x, int64_t y) {
                const std::byte* p = picture->pixels.data() + (y * picture->width + x) * 4;
                return (int(p[0]) + int(p[1]) + int(p[2])) / 3;
            };
            // Inside the rounded corners, which show what lies under them.
            const int64_t x0 = int64_t(f.minX() + ToolbarTooltip::PADDING_X), x1 = int64_t(f.maxX() - ToolbarTooltip::PADDING_X);
            const int background = grey(x0, int64_t(f.minY()) + 1);
            int darkest = 255, lightest = 0;
            for (int64_t y = int64_t(f.minY()); y < int64_t(f.maxY()); ++y)
                for (int64_t x = x0; x < x1; ++x) {
                    darkest = std::min(darkest, grey(x, y));
                    lightest = std::max(lightest, grey(x, y));
                }
            if (theme == Theme::light) EXPECT_LT(darkest, background - 80) << full << ": dark text on the tooltip";
            else EXPECT_GT(lightest, background + 80) << full << ": light text on the tooltip";
        }
    }
    // The highlight behind the switch: the colour of the sibling view under its centre, if any.
    std::optional<ui::Color> highlight() {
        ui::View& b = button();
        const auto parent = b.superview();
        if (!parent) return std::nullopt;
        const graphics::Point c{b.frame().origin.x + b.frame().size.width / 2, b.frame().origin.y + b.frame().size.height / 2};
        for (const auto& v : parent->subviews()) {
            if (v.get() == &b || !v->backgroundColor()) continue;
            const graphics::Rect f = v->frame();
            if (c.x >= f.minX() && c.x <= f.maxX() && c.y >= f.minY() && c.y <= f.maxY()) return v->backgroundColor();
        }
        return std::nullopt;
    }
};

TEST_F(TimelineEffectsSwitchTest, ItsLookAndTooltipSayWhetherEffectsShowAndWhichToolHidesThem) {
    EXPECT_EQ(button().accessibilityLabel(), "Effects");
    ed().setSelectedTool(ToolType::transform);
    settle();
    ASSERT_TRUE(effectsEnabled(ed()));
    EXPECT_EQ(highlight(), theme::colors().toolbarItemHighlight) << "shown: the plain highlight";
    hover(centre());
    EXPECT_EQ(tooltip(), "Effects are shown. Click to hide them.");
    pictures("timeline-effects-shown");
    leave();
    EXPECT_EQ(tooltip(), "") << "the tooltip goes with the pointer";

    // The brush hides effects while the edit state still shows them.
    ed().setSelectedTool(ToolType::brush);
    settle();
    ASSERT_TRUE(ed().activeTool() && !ed().activeTool()->supportsEffects());
    ASSERT_FALSE(effectsEnabled(ed()));
    ASSERT_TRUE(editor().editState().effectsEnabled);
    EXPECT_EQ(highlight(), theme::colors().destructive) << "hidden by the tool: the destructive highlight";
    hover(centre());
    EXPECT_EQ(tooltip(), "The Brush tool hides effects. Click to show them.");
    pictures("timeline-effects-hidden-by-tool");

    // A press shows them: the brush is put down, and the tooltip follows at once.
    press();
    EXPECT_TRUE(effectsEnabled(ed()));
    EXPECT_NE(ed().selectedTool(), std::optional<ToolType>(ToolType::brush));
    EXPECT_EQ(highlight(), theme::colors().toolbarItemHighlight);
    EXPECT_EQ(tooltip(), "Effects are shown. Click to hide them.");

    // The next press switches them off: no highlight.
    press();
    EXPECT_FALSE(effectsEnabled(ed()));
    EXPECT_FALSE(editor().editState().effectsEnabled);
    EXPECT_EQ(highlight(), std::nullopt);
    EXPECT_EQ(tooltip(), "Effects are hidden. Click to show them.");
    pictures("timeline-effects-off");
    leave();
}

}  // namespace
}  // namespace pemlark
