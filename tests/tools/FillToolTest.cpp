// The fill tool on a real editor and project: pixel fills read back from the GPU, each one undo
// step "action.layer_fill" that undoes and redoes exactly; the empty layer, the erase fill, the
// selection, gap closing, a fill reference, the preview and the threshold drag's arithmetic.
#include "engine/canvas/Canvas.hpp"
#include "engine/core/EditorState.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/EditorSelection.hpp"
#include "engine/editor/toolhost/PixelLayerTextureEditAction.hpp"
#include "engine/editor/toolhost/Selection.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/toolkit/toolbar/ExpandingSliderToolbarItem.hpp"
#include "engine/tools/fill/FillTool.hpp"
#include "engine/tools/transform/TransformTool.hpp"
#include "platform/json/Json.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "tests/editor/PixelTextureTestSupport.hpp"
#include "tests/tools/FillToolTestSupport.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include <gtest/gtest.h>

namespace pemlark::test {
namespace {

// The word reads 0xAARRGGBB, so red sits in bits 16 to 23 and alpha on top. The pixels read back
// compare directly against these values.
constexpr uint32_t FILL_RED = 0xFFFF0000u;    // opaque red, BGRA word
constexpr uint32_t FILL_BLACK = 0xFF000000u;
constexpr uint32_t FILL_WHITE = 0xFFFFFFFFu;

class FillToolFixture : public FillFixture {
protected:
    // Chooses the tool before setting its state, because the state belongs to the running tool
    // object. The options replace the whole state, so nothing a test left out is inherited from an
    // earlier one. The returned reference is borrowed from the editor's active tool; don't use it
    // after choosing another tool.
    FillTool& use(const std::optional<GUID>& layer, FillToolState options = plain()) {
        chooseTool(ToolType::fill, layer);
        auto* tool = dynamic_cast<FillTool*>(ed().activeTool().get());
        if (!tool) ADD_FAILURE() << "the running tool is no fill tool";
        tool->setState(options);
        return *tool;
    }
    // Exact fills: in front, no antialiasing, expansion or blur.
    static FillToolState plain() {
        // Fields not set here, such as maxGapSize, expandRadius and blurRadius, keep
        // FillToolState's defaults, so a changed default reaches the tests that build on this.
        FillToolState s;
        s.blendMode = FillToolState::BlendMode::inFront;
        s.antialias = false;
        s.threshold = 0;
        s.closeGaps = false;
        return s;
    }
    // White canvas-wide pixels with a black square outline from (20, 20) to (60, 50), one pixel
    // wide, open at gapAt (a pixel of the outline left white) when given.
    LayerImage ring(std::optional<Int2> gapAt = std::nullopt) const {
        // The image spans the full pixel layer size from (0, 0), so layer pixels and canvas pixels
        // share coordinates and the tests can index both alike.
        const Int2 size = ed().options().pixelLayerSize;
        return filled(IntRect({0, 0}, size), [gapAt](Int2 p) {
            // Pixels in column 20 or 60 are judged by y alone, others by x alone. The corner (20,
            // 20) passes through the first branch, and the top edge pixel (40, 20) through the
            // second.
            const bool onOutline = (p.x == 20 || p.x == 60) ? (p.y >= 20 && p.y <= 50)
                                                            : (p.y == 20 || p.y == 50) && p.x >= 20 && p.x <= 60;
            // Tested before the outline, so the gap wins. A gapAt away from the outline changes
            // nothing, as that pixel is white already.
            if (gapAt && p == *gapAt) return FILL_WHITE;
            return onOutline ? FILL_BLACK : FILL_WHITE;
        });
    }
    // Strict comparisons leave the outline out: x runs from 21 to 59 and y from 21 to 49, a region
    // of 39 by 29 pixels.
    static bool insideRing(Int2 p) { return p.x > 20 && p.x < 60 && p.y > 20 && p.y < 50; }
    // The half moves the point to the pixel's centre, so rounding in a transform can't tip it into
    // a neighbour. Pixel (30, 30) becomes (30.5, 30.5).
    static Float2 world(Int2 p) { return {float(p.x) + 0.5f, float(p.y) + 0.5f}; }
    [[nodiscard]] size_t steps() const { return history().undoStack().size(); }
    // Names the newest step, or gives an empty string when there is none, since back() on an empty
    // stack is undefined.
    [[nodiscard]] std::string lastStepName() const {
        return history().undoStack().empty() ? std::string() : HistoryManager::getEditName(history().undoStack().back());
    }
};

TEST_F(FillToolFixture, AnEmptyLayerFillsTheWholeCanvasInOneStep) {
    auto layer = pixelLayer("empty");
    FillToolState options = plain();
    options.threshold = 17;
    options.closeGaps = true;  // gap closing needs pixels to look at: none here
    FillTool& tool = use(layer->id(), options);
    // Counted after the layer and tool are set up, so the difference below belongs to the fill
    // alone.
    const size_t before = steps();
    tool.pixelFill(world({5, 5}), true);
    ASSERT_EQ(steps(), before + 1);
    EXPECT_EQ(lastStepName(), "action.layer_fill");
    const LayerImage image = imageOf(layer->id());
    EXPECT_EQ(image.area, IntRect({0, 0}, ed().options().pixelLayerSize));
    EXPECT_TRUE(std::all_of(image.pixels.begin(), image.pixels.end(), [](uint32_t p) { return p == FILL_RED; }));
    pemlark::undo(ed());
    // Undo has to remove the texture itself; a texture full of clear pixels would fail here.
    EXPECT_FALSE(textureOf(*layer)) << "undo leaves the layer empty again";
    pemlark::redo(ed());
    EXPECT_EQ(imageOf(layer->id()), image);
}

TEST_F(FillToolFixture, EraseOnAnEmptyLayerOnlySaysSoAndClosesItsGroup) {
    auto layer = pixelLayer("empty");
    FillToolState options = plain();
    options.blendMode = FillToolState::BlendMode::erase;
    FillTool& tool = use(layer->id(), options);
    std::vector<std::string> messages;
    // The callback holds a reference to messages, which is declared first and therefore destroyed
    // after the observer.
    const auto observer =
        ed().notifications().on<std::string>(std::string(EDITOR_MESSAGE_NOTIFICATION), [&](std::string m) { messages.push_back(m); });
    const size_t before = steps();
    // Calls fill rather than pixelFill, since the message and the closed edit group are what this
    // test looks at. The message's wording is left unchecked; one must arrive.
    tool.fill(Float2{10, 10}, true);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(steps(), before);
    EXPECT_FALSE(textureOf(*layer));
    EXPECT_FALSE(history().currentEditContext()) << "no edit group is left open";
}

TEST_F(FillToolFixture, AFillStaysInsideTheOutlineAndUndoesExactly) {
    auto layer = pixelLayer("art", ring());
    const LayerImage before = imageOf(layer->id());
    FillTool& tool = use(layer->id());
    const size_t stepsBefore = steps();
    tool.pixelFill(world({30, 30}), true);
    ASSERT_EQ(steps(), stepsBefore + 1);
    const LayerImage after = imageOf(layer->id());
    // Both images are read at the same coordinates below, which makes sense only if their areas
    // agree.
    ASSERT_EQ(after.area, before.area);
    for (int64_t y = 0; y < after.area.size.y; ++y)
        for (int64_t x = 0; x < after.area.size.x; ++x) {
            // The loop's x and y serve as layer coordinates because the ring's area starts at (0,
            // 0). The assertion stops at the first wrong pixel instead of reporting thousands.
            const Int2 p{x, y};
            ASSERT_EQ(after.at(p), insideRing(p) ? FILL_RED : before.at(p)) << x << "," << y;
        }
    pemlark::undo(ed());
    EXPECT_EQ(imageOf(layer->id()), before);
    pemlark::redo(ed());
    EXPECT_EQ(imageOf(layer->id()), after);
}

// A colour whose channels differ: the fill's coverage must not be read from one of them.
TEST_F(FillToolFixture, AFillLaysDownTheChosenColourExactly) {
    const struct {
        const char* label;
        FillToolState options;
    } cases[] = {{"plain", plain()}, {"as a new user finds it", FillToolState{}}};
    // Each case draws on a layer of its own, so the second doesn't start from pixels the first has
    // filled.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto layer = pixelLayer(std::string("art ") + c.label, ring());
        // The first colour is the one the fill lays down; the second plays no part in the expected
        // pixels.
        ed().setColors({RGBColor(Float3{57 / 255.0f, 236 / 255.0f, 12 / 255.0f}), RGBColor(Float3{1, 1, 1})});
        FillTool& tool = use(layer->id(), c.options);
        tool.pixelFill(world({30, 30}), true);
        const LayerImage after = imageOf(layer->id());
        // Away from the outline, where antialiasing leaves the coverage whole.
        for (const Int2 p : {Int2{30, 30}, Int2{23, 23}, Int2{57, 47}, Int2{40, 35}})
            EXPECT_EQ(after.at(p), 0xFF39EC0Cu) << p.x << "," << p.y;
    }
}

TEST_F(FillToolFixture, GapClosingKeepsTheFillFromLeakingThroughAGap) {
    struct Case {
        const char* label;
        bool closeGaps;
        int64_t maxGapSize;
        bool leaks;
    };
    // The hole is one pixel wide, well within a maximum of 5. With a maximum of 0, gap closing is
    // switched on but closes nothing, so the fill leaks just as with it off.
    const Case cases[] = {
        {"gaps left open", false, 5, true},
        {"gaps closed", true, 5, false},
        {"a maximum of 0, as a file may hold", true, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto layer = pixelLayer(std::string("gap ") + c.label, ring(Int2{40, 20}));
        FillToolState options = plain();
        options.closeGaps = c.closeGaps;
        options.maxGapSize = c.maxGapSize;
        FillTool& tool = use(layer->id(), options);
        tool.pixelFill(world({30, 30}), true);
        const LayerImage after = imageOf(layer->id());
        // Pixel (5, 5) lies outside the outline, so it turns red exactly when the fill has escaped
        // through the hole at (40, 20).
        EXPECT_EQ(after.at({5, 5}) == FILL_RED, c.leaks);
        // Holds in all three cases, so a fill that did nothing can't pass as one that didn't leak.
        EXPECT_EQ(after.at({30, 30}), FILL_RED);
    }
}

TEST_F(FillToolFixture, TheSelectionBoundsTheFill) {
    auto layer = pixelLayer("art", ring());
    Selection selection;
    // The rectangle covers x and y from 25 up to but not including 35. The pixels tested outside
    // it, (40, 40) and (23, 23), are still inside the ring, so it is the selection that keeps them
    // white and not the outline.
    selection.areas.push_back(SelectionRect{true, Rect(25, 25, 10, 10)});
    setSelection(ed(), selection);
    FillTool& tool = use(layer->id());
    tool.pixelFill(world({30, 30}), true);
    const LayerImage after = imageOf(layer->id());
    EXPECT_EQ(after.at({30, 30}), FILL_RED);
    EXPECT_EQ(after.at({26, 26}), FILL_RED);
    EXPECT_EQ(after.at({40, 40}), FILL_WHITE) << "outside the selection";
    EXPECT_EQ(after.at({23, 23}), FILL_WHITE) << "outside the selection";
}

TEST_F(FillToolFixture, AFillReferenceLayerGuidesAnEmptyLayer) {
    auto lines = pixelLayer("lines", ring());
    lines->fillReference = true;
    auto layer = pixelLayer("colour");
    FillTool& tool = use(layer->id());
    tool.pixelFill(world({30, 30}), true);
    const LayerImage after = imageOf(layer->id());
    // The new texture covers just the filled region, from (21, 21) to (59, 49), unlike the
    // canvas-wide one that a fill without a reference gives an empty layer.
    EXPECT_EQ(after.area, IntRect(21, 21, 39, 29)) << "the region inside the reference's outline";
    EXPECT_EQ(after.at({30, 30}), FILL_RED);
    EXPECT_EQ(imageOf(lines->id()), ring()) << "the reference is not changed";
}

TEST_F(FillToolFixture, AnEraseFillThatClearsEverythingLeavesTheLayerEmpty) {
    const IntRect area(10, 10, 20, 15);
    auto layer = pixelLayer("blot", filled(area, [](Int2) { return FILL_BLACK; }));
    FillToolState options = plain();
    options.blendMode = FillToolState::BlendMode::erase;
    FillTool& tool = use(layer->id(), options);
    const LayerImage before = imageOf(layer->id());
    const size_t stepsBefore = steps();
    ed().setColors({RGBColor(Float3{0, 0, 0}), RGBColor(Float3{1, 1, 1})});  // the blot's own colour
    tool.pixelFill(world({15, 15}), true);
    // Emptying the layer is still a step of its own, and its undo must bring back both the old
    // area and the pixels.
    ASSERT_EQ(steps(), stepsBefore + 1);
    EXPECT_FALSE(textureOf(*layer)) << "nothing visible is left";
    pemlark::undo(ed());
    EXPECT_EQ(imageOf(layer->id()), before);
}

TEST_F(FillToolFixture, ExpansionAndBlurAtTheCornerStayOnTheCanvas) {
    auto layer = pixelLayer("art", ring());
    FillToolState options = plain();
    options.expandRadius = 3;
    options.blurRadius = 2;
    FillTool& tool = use(layer->id(), options);
    // The seed region touches the canvas edges, so growing it by the expansion and the blur would
    // reach past them unless it is clipped.
    tool.pixelFill(world({0, 0}), true);  // the white outside of the outline, from the corner
    // One step can hold several actions, so the texture edit is picked out by type. The pointer is
    // borrowed from the undo stack, which must not change until the checks are done.
    const PixelLayerTextureEditAction* record = nullptr;
    for (const auto& action : history().undoStack().back().actions)
        if (const auto* r = dynamic_cast<const PixelLayerTextureEditAction*>(action.get())) record = r;
    ASSERT_TRUE(record);
    const IntRect canvasRect({0, 0}, ed().options().pixelLayerSize);
    // A rectangle equals its intersection with the canvas exactly when it lies inside it. A region
    // starting at (-5, -5) would be cut and compare unequal.
    EXPECT_EQ(record->modifiedRegionInNewSpace.intersect(canvasRect), record->modifiedRegionInNewSpace);
    EXPECT_EQ(imageOf(layer->id()).area, canvasRect);
}

TEST_F(FillToolFixture, APreviewMakesNoStepAndTheCommitMakesOne) {
    auto layer = pixelLayer("art", ring());
    const LayerImage before = imageOf(layer->id());
    FillTool& tool = use(layer->id());
    const size_t stepsBefore = steps();
    // The second argument decides: false shows a preview, true commits to the layer and the
    // history.
    tool.pixelFill(world({30, 30}), false);
    EXPECT_EQ(steps(), stepsBefore);
    EXPECT_TRUE(layer->temporaryTexture) << "the preview shows as the temporary texture";
    EXPECT_EQ(imageOf(layer->id()), before) << "the layer's own pixels are untouched";
    const std::vector<uint32_t> preview = pixelsOf(layer->temporaryTexture->sharedTexture.texture);
    // Row-major index of pixel (30, 30), which relies on the preview texture having the layer's
    // width and origin.
    EXPECT_EQ(preview[size_t(30 * before.area.size.x + 30)], FILL_RED);

    FillToolState wider = tool.state();
    wider.threshold = 255;  // a later preview of the drag starts from the same kept pixels
    tool.setState(wider);
    tool.pixelFill(world({30, 30}), false);
    EXPECT_EQ(imageOf(layer->id()), before);

    // Ends the preview without a commit, so the next fill starts afresh. The state still holds
    // threshold 255, which is why only the step is checked after it and no pixels.
    tool.resetDynamicFill();
    EXPECT_FALSE(layer->temporaryTexture);
    EXPECT_FALSE(tool.isPreviewing());
    tool.pixelFill(world({30, 30}), true);
    EXPECT_EQ(steps(), stepsBefore + 1);
    EXPECT_EQ(lastStepName(), "action.layer_fill");
}

TEST_F(FillToolFixture, ALockedLayerIsRefusedWithoutAnOpenGroup) {
    auto layer = pixelLayer("art", ring());
    layer->locked = true;
    FillTool& tool = use(layer->id());
    const LayerImage before = imageOf(layer->id());
    const size_t stepsBefore = steps();
    // Uses fill, as in the empty erase test, to check that a refusal leaves no edit context open
    // behind it.
    tool.fill(Float2{20, 20}, true);
    EXPECT_EQ(steps(), stepsBefore);
    EXPECT_EQ(imageOf(layer->id()), before);
    EXPECT_FALSE(history().currentEditContext());
}

TEST_F(FillToolFixture, AFillStateFromAFileWithANegativeGapSizeFillsSafely) {
    const Result<json::Value> value = json::parse(R"({"v": 1, "th": 0, "sE": false, "cG": true, "gS": -7, "aA": false, "bM": 1})");
    ASSERT_TRUE(value);
    // Reading must succeed despite the -7, and gap closing is on, so the value doesn't simply go
    // unused because of a switch. The test leaves open where the negative number is dealt with.
    const Result<FillToolState> options = FillToolState::fromJson(*value);
    ASSERT_TRUE(options);
    auto layer = pixelLayer("art", ring());
    FillTool& tool = use(layer->id(), *options);
    tool.pixelFill(world({30, 30}), true);
    EXPECT_EQ(imageOf(layer->id()).at({30, 30}), FILL_RED);
}

// ---- the threshold drag through the window ---------------------------------------------------

class FillDragFixture : public FillToolFixture {
protected:
    void SetUp() override {
        // The base set-up comes first because the line below needs the screen to exist.
        FillToolFixture::SetUp();
        // Touches land on the canvas, not on the screen's empty host view above it.
        screen->host->view()->removeFromSuperview();
    }
    [[nodiscard]] Float2 screenOf(Int2 pixel) const {
        // The transforms apply from right to left: world to canvas, then canvas to screen.
        return canvas->canvasToScreen() * canvas->worldToCanvas() * world(pixel);
    }
    // The fixed id 1 ties the phases into one touch. Timestamps come from the running clock, so
    // the waits between calls set the drag speed the tool sees.
    void touch(ui::TouchPhase phase, Float2 p) { ui::test::sendTouch(*window, 1, phase, {p.x, p.y}, ui::mediaTime()); }
};

TEST_F(FillDragFixture, AThresholdDragPreviewsAndCommitsOneStep) {
    auto layer = pixelLayer("art", ring());
    FillTool& tool = use(layer->id());
    const size_t stepsBefore = steps();
    const Float2 at = screenOf({30, 30});
    touch(ui::TouchPhase::began, at);
    // Holding still this long brings up the preview before the finger has moved.
    wait(0.6);
    EXPECT_TRUE(layer->temporaryTexture) << "the press shows a preview";
    EXPECT_EQ(steps(), stepsBefore);
    for (int i = 1; i <= 4; ++i) {
        wait(0.2);
        // Moves of 3 points each, 0.2 s apart, ending at 12. The waits matter, as a drag with
        // equal timestamps leaves the threshold alone.
        touch(ui::TouchPhase::moved, at + Float2{float(3 * i), 0});
    }
    EXPECT_GT(tool.state().threshold, 0) << "dragging right raises the threshold";
    EXPECT_EQ(steps(), stepsBefore) << "previews record nothing";
    wait(1.0 / 60);
    touch(ui::TouchPhase::ended, at + Float2{12, 0});
    ed().refresh();
    EXPECT_FALSE(layer->temporaryTexture);
    EXPECT_FALSE(tool.isPreviewing());
    ASSERT_EQ(steps(), stepsBefore + 1);
    EXPECT_EQ(lastStepName(), "action.layer_fill");
    EXPECT_EQ(imageOf(layer->id()).at({30, 30}), FILL_RED);
}

TEST_F(FillDragFixture, ATapFillsAtOnce) {
    auto layer = pixelLayer("art", ring());
    (void)use(layer->id());
    const size_t stepsBefore = steps();
    touch(ui::TouchPhase::began, screenOf({30, 30}));
    // Far shorter than the 0.6 s hold above, so the touch ends as a tap.
    wait(0.05);
    touch(ui::TouchPhase::ended, screenOf({30, 30}));
    ed().refresh();
    ASSERT_EQ(steps(), stepsBefore + 1);
    EXPECT_EQ(lastStepName(), "action.layer_fill");
    EXPECT_EQ(imageOf(layer->id()).at({30, 30}), FILL_RED);
    // With threshold 0 from plain(), the black outline still stops the fill.
    EXPECT_EQ(imageOf(layer->id()).at({5, 5}), FILL_WHITE);
}

TEST_F(FillDragFixture, ACancelledDragLeavesTheLayerAsItWas) {
    auto layer = pixelLayer("art", ring());
    const LayerImage before = imageOf(layer->id());
    FillTool& tool = use(layer->id());
    const size_t stepsBefore = steps();
    const Float2 at = screenOf({30, 30});
    touch(ui::TouchPhase::began, at);
    wait(0.6);
    // Without a running preview the checks below would pass trivially, so the test stops here if
    // none began.
    ASSERT_TRUE(tool.isPreviewing());
    touch(ui::TouchPhase::cancelled, at);
    ed().refresh();
    EXPECT_FALSE(tool.isPreviewing());
    EXPECT_FALSE(layer->temporaryTexture);
    EXPECT_EQ(steps(), stepsBefore);
    EXPECT_EQ(imageOf(layer->id()), before);
    EXPECT_FALSE(history().currentEditContext());
}

// ---- the threshold drag's arithmetic and the slider ----------------------------------------

TEST(FillThresholdDrag, SpeedScalesTheChange) {
    struct Case {
        const char* label;
        // Start and expected are thresholds from 0 to 255, dx and width are in points and dt in
        // seconds. For the first case the speed is 100 / 0.5 = 200, a factor of 200 / 400 = 0.5,
        // and the change 100 * 0.5 / 700 * 255, about 18.2. At a dt of 0.05 the factor is 5 and
        // the change about 182, so 80 would become 262 and is held at 255.
        double start, dx, dt, width, expected;
    };
    const Case cases[] = {
        {"100 points right in 0.5 s over 1000", 40, 100, 0.5, 1000, 40 + 100 * (100 / 0.5 / 400) / 700 * 255},
        {"ten times as fast, clamped at the top", 80, 100, 0.05, 1000, 255},
        {"left from 0 stays at 0", 0, -300, 0.2, 1000, 0},
        {"equal timestamps change nothing", 40, 100, 0, 1000, 40},
        {"reversed timestamps change nothing", 40, 100, -0.1, 1000, 40},
        {"a view of no width changes nothing", 40, 100, 0.5, 0, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_NEAR(FillTool::thresholdAfterDrag(c.start, c.dx, c.dt, c.width), c.expected, 1e-9);
    }
    // The cast drops the fraction: 58.2 becomes 58.
    EXPECT_EQ(uint8_t(FillTool::thresholdAfterDrag(40, 100, 0.5, 1000)), 58) << "the state rises by 18";
}

TEST(FillThresholdDrag, TheRefreshIntervalFollowsSlowPreviews) {
    // The interval is twice the preview's duration, held within limits: 0.3 gives 0.6, 0.8 would
    // give 1.6 and stops at 1.0, and 0.02 would give 0.04 and stays at 0.1.
    EXPECT_DOUBLE_EQ(FillTool::nextRefreshInterval(0.1, 0.3), 0.6);
    EXPECT_DOUBLE_EQ(FillTool::nextRefreshInterval(0.1, 0.8), 1.0);
    EXPECT_DOUBLE_EQ(FillTool::nextRefreshInterval(0.1, 0.02), 0.1);
}

TEST_F(FillToolFixture, TheSliderSetsTheThreshold) {
    // No layer is needed, since the controls act on the tool's state alone.
    FillTool& tool = use(std::nullopt);
    const std::vector<ToolControls> controls = tool.createControls();
    ASSERT_EQ(controls.size(), 1u);
    ASSERT_TRUE(controls[0].expandingToolbarButtons);
    EXPECT_EQ(controls[0].expandingToolbarButtons->size(), 2u);
    ASSERT_TRUE(tool.thresholdSlider());
    Slider& slider = *tool.thresholdSlider()->slider();
    // Calls the slider's handler directly, with began and ended in one event to stand for a whole
    // gesture. Half of 255 is 127.5, stored as 127.
    slider.onValueChanged(ContinuousValue<float>{0.5f, ContinuousInputState::began | ContinuousInputState::ended});
    EXPECT_EQ(tool.state().threshold, 127);
    FillToolState s = tool.state();
    s.threshold = 51;
    tool.setState(s);
    // The slider is compared after a refresh, which carries the state back to it: 51 / 255 = 0.2.
    ed().refresh();
    EXPECT_FLOAT_EQ(slider.value(), 0.2f);
}

}  // namespace
}  // namespace pemlark::test
