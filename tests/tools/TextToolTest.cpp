// The text tool and its on-canvas editor: caret, hit-test and selection geometry of laid-out
// DejaVu Sans text (beside hb-shape's advances) and of a hand-built two-direction line; then, on
// a real editor in a headless window, the editor's frame and handles, taps and tap actions,
// typing and composing through the window's text input (every caret on a character boundary),
// width-handle drags, text edits that keep aligned text anchored, layer creation by a tap, undo,
// permissions, colours, the highlights drawn under the text, and a text squashed flat.
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/editor/toolhost/EditorColorPicker.hpp"
#include "engine/editor/toolhost/EditorEffects.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/tools/text/TextTool.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/Font.hpp"
#include "engine/core/KeyboardShortcut.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/ColorPickerProxy.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/foundation/StringIndexing.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/text/TextLayer.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/OverlayNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TextLayout.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "platform/foundation/Graphemes.hpp"
#include "platform/text/PlatformFont.hpp"
#include "platform/text/Typesetter.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/input/Pasteboard.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/HbShape.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/editor/PixelTextureTestSupport.hpp"
#include "tests/tools/TextToolTestSupport.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace pemlark::test {
namespace {

using Direction = ui::TextLayoutDirection;

struct LaidOut : ::testing::Test {
    LaidOut() { manager->registerLoader(std::make_shared<FontLoader>()); }
    // DejaVu Sans has 2048 units to the em: at 2048 points a layout's lengths are font units.
    TextLayoutData layout(std::string text, std::optional<float> breakWidth = std::nullopt, float size = 2048) {
        TextDescriptor d;
        d.text = std::move(text);
        d.font = {FontHandle("DejaVu Sans"), size};
        d.style = {RGBAColor(0, 0, 0, 1), RGBAColor(0, 0, 0, 0), 0};
        d.layout = {TextAlignment::left, 0, 1, breakWidth};
        return TextLayout::calculateLayoutData(d, *manager);
    }
    std::shared_ptr<ResourceManager> manager = ResourceManager::make();
};

TEST_F(LaidOut, CaretOffsetsAreTheSumsOfHarfBuzzAdvances) {
    const auto font = text::PlatformFont::named("DejaVu Sans", 2048);
    ASSERT_TRUE(font);
    const std::string text = "Tap the text";
    const std::vector<double> advances = hbShapeAdvances(font->face()->file().string(), text);
    ASSERT_EQ(advances.size(), text.size());
    const TextLayoutData data = layout(text);
    double x = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        const auto at = TextGizmo::caretLocation(data, int64_t(i), std::nullopt);
        ASSERT_TRUE(at);
        EXPECT_NEAR(at->top.primary.x, x, 0.5) << "caret " << i;
        EXPECT_EQ(at->top.primary, at->top.secondary);
        EXPECT_NEAR(at->bottom.primary.y - at->top.primary.y, data.lineHeight, 1e-3);
        if (i < advances.size()) x += advances[i];
    }
}

TEST_F(LaidOut, ACaretAtASoftBreakBelongsToTheLineItsPreferenceNames) {
    // A break width narrower than any word: one word to a line.
    const TextLayoutData words = layout("aaa bbb ccc", 1);
    ASSERT_EQ(words.lines.size(), 3u);
    ASSERT_EQ(words.lines[1].range, (TextRange{4, 4}));
    const TextLayoutData ended = layout("ab\n");
    ASSERT_EQ(ended.lines.size(), 2u);
    struct Case {
        const char* what;
        const TextLayoutData* data;
        int64_t index;
        std::optional<int64_t> preference;
        size_t line;
    };
    const Case cases[] = {
        {"soft break, preference the earlier line", &words, 4, 0, 0},
        {"soft break, no preference", &words, 4, std::nullopt, 1},
        {"soft break, preference the later line", &words, 4, 1, 1},
        {"inside a line", &words, 5, 0, 1},
        {"the end of the text", &words, 11, std::nullopt, 2},
        {"the end of a text ending with a line break", &ended, 3, std::nullopt, 1},
        {"beyond every line", &words, 40, 0, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextGizmo::lineOfIndex(*c.data, c.index, c.preference), c.line) << c.what;
        const auto at = TextGizmo::caretLocation(*c.data, c.index, c.preference);
        ASSERT_TRUE(at) << c.what;
        EXPECT_FLOAT_EQ(at->top.primary.y, float(c.data->lines[c.line].frame.minY())) << c.what;
    }
    // Drawn at the end of line 0, or at the start of line 1.
    const float end0 = TextGizmo::caretLocation(words, 4, 0)->top.primary.x;
    EXPECT_NEAR(end0, words.lines[0].getOffsetFor(4).first, 1e-3);
    EXPECT_GT(end0, 0);
    EXPECT_NEAR(TextGizmo::caretLocation(words, 4, std::nullopt)->top.primary.x, words.lines[1].frame.minX(), 1e-3);
    EXPECT_FALSE(TextGizmo::caretLocation(TextLayoutData{}, 0, std::nullopt));
}

TEST_F(LaidOut, TapsOutsideTheTextLandOnTheNearestLineEndOrStart) {
    const TextLayoutData data = layout("ab\ncd");
    ASSERT_EQ(data.lines.size(), 2u);
    const float row0 = data.lineHeight / 2, row1 = data.lineSpacing + data.lineHeight / 2;
    struct Case {
        const char* what;
        Float2 p;
        TextGizmo::IndexOnLine hit;
    };
    const Case cases[] = {
        {"left of line 0", {-5000, row0}, {0, 0}},
        {"right of a line ending with a break: before the break", {1e6f, row0}, {2, 0}},
        {"above the text, at its right", {1e6f, -5000}, {2, 0}},
        {"left of line 1", {-5000, row1}, {3, 1}},
        {"right of the last line: the end", {1e6f, row1}, {5, 1}},
        {"below the text", {-1, 1e6f}, {3, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(TextGizmo::closestIndexInLayer(data, c.p), c.hit) << c.what;
    EXPECT_EQ(TextGizmo::closestIndexInLayer(TextLayoutData{}, {5, 5}), (TextGizmo::IndexOnLine{0, 0}));
}

TEST_F(LaidOut, SelectionsGiveLineTailsAMiddleBlockAndLineHeads) {
    const TextLayoutData data = layout("aaa bbb ccc", 1);
    ASSERT_EQ(data.lines.size(), 3u);
    const auto x = [&](size_t line, int64_t i) { return float(data.lines[line].getOffsetFor(i).first); };
    const float h = data.lineHeight;

    const auto three = TextGizmo::selectionGeometry(1, 9, data, 11);
    ASSERT_TRUE(three);
    ASSERT_EQ(three->rects.size(), 3u);
    EXPECT_EQ(three->rects[0], Rect(x(0, 1), 0, x(0, 4) - x(0, 1), h)) << "the tail of the first line";
    EXPECT_EQ(three->rects[1], Rect(0, data.lineSpacing, data.textBounds.size.x,
                                    float(data.lines[2].frame.minY()) - data.lineSpacing))
        << "one block over the middle lines";
    EXPECT_EQ(three->rects[2], Rect(x(2, 8), float(data.lines[2].frame.minY()), x(2, 9) - x(2, 8), h))
        << "the head of the last line";
    EXPECT_EQ(three->startPoint, (Float2{x(0, 1), 0}));
    EXPECT_EQ(three->endPoint, (Float2{x(2, 9), float(data.lines[2].frame.minY())}));

    const auto toLineStart = TextGizmo::selectionGeometry(1, 4, data, 11);
    ASSERT_TRUE(toLineStart);
    ASSERT_EQ(toLineStart->rects.size(), 2u);
    EXPECT_EQ(toLineStart->rects[1].size.x, 0) << "a zero-width rectangle at the start of the next line";
    EXPECT_EQ(toLineStart->rects[1].origin.y, float(data.lines[1].frame.minY()));

    const auto collapsed = TextGizmo::selectionGeometry(2, 2, data, 11);
    ASSERT_TRUE(collapsed);
    EXPECT_TRUE(collapsed->rects.empty());
    EXPECT_EQ(collapsed->startPoint, (Float2{x(0, 2), 0}));

    const auto atEnd = TextGizmo::selectionGeometry(11, 11, data, 11);
    ASSERT_TRUE(atEnd);
    EXPECT_TRUE(atEnd->rects.empty());
    EXPECT_FALSE(TextGizmo::selectionGeometry(1, 30, data, 40)) << "an end past every line before the text's end";
}

// One line of six code units: 0..3 left to right at x 0, 10, 20, 30, then 3..6 right to left from
// x 60 down to 30. At 3 the caret is split: 30 ends the first run, 60 starts the second.
TextLayoutData twoRunLine() {
    TextLine line;
    line.range = {0, 6};
    line.frame = {{0, 0}, {60, 20}};
    line.typesetLine = text::TypesetLine::make({0, 6}, {{{0, 3}, false}, {{3, 3}, true}}, {{0, 0}, {60, 20}},
                                               {{0, 0}, {10, 10}, {20, 20}, {30, 60}, {50, 50}, {40, 40}, {30, 30}});
    TextLayoutData data;
    data.lines = {line};
    data.lineHeight = 20;
    data.lineSpacing = 20;
    data.textBounds = {0, 0, 60, 20};
    data.textBoundsWithoutOutlinePadding = data.textBounds;
    return data;
}

TEST(TextGizmoDirections, ARunBoundarySplitsTheCaretAndTheHighlight) {
    const TextLayoutData data = twoRunLine();
    const auto split = TextGizmo::caretLocation(data, 3, std::nullopt);
    ASSERT_TRUE(split);
    EXPECT_EQ(split->top.primary.x, 30);
    EXPECT_EQ(split->top.secondary.x, 60);
    EXPECT_EQ(split->top.direction, TextDirection::rightToLeft);

    const auto crossing = TextGizmo::selectionGeometry(1, 5, data, 6);
    ASSERT_TRUE(crossing);
    ASSERT_EQ(crossing->rects.size(), 2u) << "two rectangles on the one line";
    EXPECT_EQ(crossing->rects[0], Rect(10, 0, 20, 20)) << "the left-to-right part";
    EXPECT_EQ(crossing->rects[1], Rect(40, 0, 20, 20)) << "the right-to-left part";

    const auto inside = TextGizmo::selectionGeometry(4, 6, data, 6);
    ASSERT_TRUE(inside);
    ASSERT_EQ(inside->rects.size(), 1u);
    EXPECT_EQ(inside->rects[0], Rect(30, 0, 20, 20)) << "within the right-to-left run";

    // A whole right-to-left line: one run, carets from the right.
    TextLayoutData rtl = data;
    rtl.lines[0].range = {0, 3};
    rtl.lines[0].typesetLine =
        text::TypesetLine::make({0, 3}, {{{0, 3}, true}}, {{0, 0}, {30, 20}}, {{30, 30}, {20, 20}, {10, 10}, {0, 0}});
    const auto whole = TextGizmo::selectionGeometry(1, 2, rtl, 3);
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->rects.size(), 1u);
    EXPECT_EQ(whole->rects[0], Rect(10, 0, 10, 20));
    EXPECT_EQ(whole->startPoint.x, 20);
    EXPECT_EQ(whole->endPoint.x, 10);
}

// --- On a real editor ----------------------------------------------------------------------------

TEST_F(TextToolFixture, TheGizmoFramesTheTextWithAWidthHandleOnEachSide) {
    TextTool& tool = textTool();
    ASSERT_TRUE(tool.textGizmo());
    TextGizmo& g = *tool.textGizmo();
    EXPECT_TRUE(g.superview()) << "shown over the canvas";
    EXPECT_EQ(g.textLayerId(), GUID("words"));
    ASSERT_TRUE(g.renderData().layoutData);
    EXPECT_FALSE(g.renderData().layoutData->lines.empty());
    const Rect& b = g.contentBounds();
    EXPECT_EQ(b, g.renderData().layoutData->textBounds);
    for (const auto& h : g.handles()) {
        const Float2 middle = viewOf(g, b.origin + b.size * Float2{h->idX, 0.5f});
        EXPECT_NEAR(h->center().x, middle.x, 1e-3);
        EXPECT_NEAR(h->center().y, middle.y, 1e-3);
    }
    EXPECT_TRUE(g.pointInside({viewOf(g, b.origin + b.size * 0.5f).x, viewOf(g, b.origin + b.size * 0.5f).y}));
    EXPECT_FALSE(g.pointInside({-500, -500}));
    EXPECT_FALSE(effectsEnabled(ed())) << "effects are off while the tool runs";
    EXPECT_EQ(tool.getLayersForRenderOverride(), (std::unordered_set<GUID>{GUID("words")}));

    // White-space-only text with manual breaks: a frame 0.2 of its height wide, placed by the alignment.
    for (const auto& [alignment, share] : {std::pair{TextAlignment::left, 0.0f}, {TextAlignment::center, 0.5f},
                                           {TextAlignment::right, 1.0f}}) {
        words->text = "  ";
        words->alignment = alignment;
        layerDidChange(ed(), *words);
        settle();
        const Rect& layoutBounds = g.renderData().layoutData->textBounds;
        const float w = 0.2f * layoutBounds.size.y;
        EXPECT_NEAR(g.contentBounds().size.x, w, 1e-4) << int(alignment);
        EXPECT_NEAR(g.contentBounds().origin.x, layoutBounds.origin.x - w * share, 1e-4) << int(alignment);
    }
}

TEST_F(TextToolFixture, TapsPlaceTheCaretAndASecondTapOnItOffersTheActions) {
    TextTool& tool = textTool();
    TextGizmo& g = *tool.textGizmo();
    ASSERT_FALSE(g.isFirstResponder());
    // The popovers' presenter in the window.
    const std::shared_ptr<ui::View> presenter = ed().viewController()->view();
    presenter->setFrame({{0, 0}, {POINTS_W, POINTS_H}});
    window->addSubview(presenter);
    // A tap on the text starts editing with the caret where it fell.
    tool.handleTap(caretPoint(g, 4));
    ASSERT_TRUE(g.isFirstResponder());
    EXPECT_EQ(g.context().caretIndex(), 4);
    EXPECT_FALSE(g.caret().hidden);
    EXPECT_FALSE(g.presentedTapActions());
    // A second tap on the caret: the actions at the caret; with nothing to paste only select all.
    tool.handleTap(caretPoint(g, 4));
    ASSERT_TRUE(g.presentedTapActions());
    EXPECT_EQ(titles(g.presentedTapActions()), (std::vector<std::string>{"editor.select_all"}));
    // A tap elsewhere moves the caret and shows nothing.
    g.dismissTapActions();
    tool.handleTap(caretPoint(g, 8));
    EXPECT_EQ(g.context().caretIndex(), 8);
    EXPECT_FALSE(g.presentedTapActions());

    // The whole text selected: copy, cut, paste (with a string to paste), deselect; no select all.
    g.selectAll();
    EXPECT_EQ(titles(g.makeTapActions()), (std::vector<std::string>{"editor.copy", "editor.cut", "editor.deselect"}));
    ui::Pasteboard::general().setString(std::string("x"));
    EXPECT_EQ(titles(g.makeTapActions()),
              (std::vector<std::string>{"editor.copy", "editor.cut", "editor.paste", "editor.deselect"}));
    // A tap inside the selection keeps it and opens the actions there.
    tool.handleTap(caretPoint(g, 3));
    EXPECT_EQ(g.context().selection().startIndex, 0);
    EXPECT_EQ(g.context().selection().endIndex, 11);
    EXPECT_TRUE(g.presentedTapActions());
    // A double tap selects the word at the caret; a triple tap all.
    g.dismissTapActions();
    g.context().setSelection(TextEditingContext::Selection::caret(8));
    g.doubleTapped();
    EXPECT_EQ(g.context().selection().startIndex, 6);
    EXPECT_EQ(g.context().selection().endIndex, 11);
    EXPECT_FALSE(g.context().selection().selectionHighlightRects->empty());
    EXPECT_FALSE(g.selectionStartHandle()->isHidden());
    g.tripleTapped();
    EXPECT_EQ(g.context().selection().endIndex, 11);
    // Empty text: no actions at all.
    words->text.clear();
    layerDidChange(ed(), *words);
    settle();
    g.context().setSelection(TextEditingContext::Selection::caret(0));
    ui::Pasteboard::general().setString(std::nullopt);
    EXPECT_FALSE(g.makeTapActions());
}

TEST_F(TextToolFixture, PansSelectOrMoveTheTextAsThePreferenceSays) {
    TextTool& tool = textTool();
    TextGizmo& g = editing(tool, 0);
    const std::shared_ptr<Preferences> preferences = ed().engine()->preferences();
    ASSERT_TRUE(preferences);
    Preferences::Gestures gestures = preferences->gestures();
    gestures.textLayerDragBehaviour = Preferences::Gestures::TextLayerDragBehaviour::createSelection;
    preferences->setGestures(gestures);
    g.handleDrag(ContinuousInputState::began, caretPoint(g, 7), {0, 0});
    g.handleDrag(ContinuousInputState::changed, caretPoint(g, 4), {0, 0});
    g.handleDrag(ContinuousInputState::changed, caretPoint(g, 2), {0, 0});
    g.handleDrag(ContinuousInputState::ended, caretPoint(g, 2), {0, 0});
    EXPECT_EQ(g.context().selection().startIndex, 2);
    EXPECT_EQ(g.context().selection().endIndex, 7);
    EXPECT_FALSE(g.context().selection().tempCaretIndex) << "the anchor goes when the pan ends";

    // Moving: the layer follows the finger in its parent space, whatever the canvas zoom.
    gestures.textLayerDragBehaviour = Preferences::Gestures::TextLayerDragBehaviour::moveTextLayer;
    preferences->setGestures(gestures);
    const Float2 before = words->transform.position;
    const Float2 grip = g.screenToLayer() * Float2{20, 20};
    history().beginEdits();
    g.handleDrag(ContinuousInputState::began, {20, 20}, {0, 0});
    g.handleDrag(ContinuousInputState::changed, {26, 24}, {6, 4});
    g.handleDrag(ContinuousInputState::ended, {26, 24}, {0, 0});
    history().endEdits();
    ed().refresh();
    const Float2 moved = words->transform.position - before;
    // The same layer point is under the finger again.
    const Float2 gripNow = g.screenToLayer() * Float2{26, 24};
    EXPECT_NEAR(gripNow.x, grip.x, 1e-3);
    EXPECT_NEAR(gripNow.y, grip.y, 1e-3);
    EXPECT_GT(moved.x, 0);
    EXPECT_EQ(history().undoStack().back().localizationKey, "action.layer_transform");
}

// A text squashed to a scale x of 0 is drawn as a line: its gizmo is hit on its handles only, a
// tap beside it leaves the caret where it was, a width handle dragged along the canvas leaves its
// width and breaks, and inside a group squashed flat a drag moves it nowhere. Before, the gizmo
// took a band across the canvas, a tap put the caret where the squashing matrix took the point,
// a width drag set a width of 1, and the move went through the group's own matrix.
TEST_F(TextToolFixture, ATextSquashedFlatIsHitOnItsHandlesOnlyAndItsTapsAndDragsKeepItsValues) {
    words->transform.scale = {0, 1};
    layerDidChange(ed(), *words);
    TextTool& tool = textTool();
    settle();
    TextGizmo& g = editing(tool, 4);
    const Float2 line = viewOf(g, {0, 0});
    int hitBeside = 0;
    for (float x = -600; x <= 600; x += 20)
        for (float y = -600; y <= 600; y += 20)
            if (std::abs(x - line.x) > 40) hitBeside += g.pointInside({x, y});
    EXPECT_EQ(hitBeside, 0) << "view points beside the squashed text that reach its gizmo";
    for (const float beside : {60.0f, -45.0f}) {
        tool.handleTap(line + Float2{beside, 3});
        EXPECT_EQ(g.context().caretIndex(), 4) << beside;
    }

    const auto& right = g.handles()[1];
    const float width = words->lineBreakWidth;
    dragFrom({float(right->center().x), float(right->center().y)}, {float(right->center().x) + 40, float(right->center().y)});
    EXPECT_EQ(words->lineBreakMode, TextLayer::LineBreakMode::manualBreak);
    EXPECT_EQ(words->lineBreakWidth, width);

    words->transform.scale = {1, 1};
    const std::shared_ptr<GroupLayer> flat = group("flat", {words->id()});
    flat->transform.scale = {1, 0};
    layerDidChange(ed(), *words);
    layerDidChange(ed(), *flat);
    settle();
    const Float2 before = words->transform.position;
    const std::shared_ptr<Preferences> preferences = ed().engine()->preferences();
    Preferences::Gestures gestures = preferences->gestures();
    gestures.textLayerDragBehaviour = Preferences::Gestures::TextLayerDragBehaviour::moveTextLayer;
    preferences->setGestures(gestures);
    g.handleDrag(ContinuousInputState::began, {20, 20}, {0, 0});
    g.handleDrag(ContinuousInputState::changed, {26, 24}, {6, 4});
    g.handleDrag(ContinuousInputState::ended, {26, 24}, {0, 0});
    ed().refresh();
    EXPECT_EQ(words->transform.position, before);
}

TEST_F(TextToolFixture, SelectionHandlesGrabWideAndTurnWithTheText) {
    TextTool& tool = textTool();
    TextGizmo& g = editing(tool, 0);
    g.context().setSelection({2, 7});
    g.updateSelectionGeometry();
    const TextSelectionHandle& h = *g.selectionStartHandle();
    ASSERT_FALSE(h.isHidden());
    const graphics::Rect b = h.bounds();
    EXPECT_TRUE(h.pointInside({b.minX() - 15, (b.minY() + b.maxY()) / 2})) << "15 points left of the bar";
    EXPECT_FALSE(h.pointInside({b.minX() - 25, (b.minY() + b.maxY()) / 2})) << "25 points left of the bar";
    EXPECT_TRUE(h.pointInside({(b.minX() + b.maxX()) / 2, b.maxY() + 9}));
    EXPECT_FALSE(h.pointInside({(b.minX() + b.maxX()) / 2, b.maxY() + 11}));

    // A quarter turn of the layer turns the handles with it, centred on the carets' middles.
    words->transform.rotation = std::numbers::pi_v<float> / 2;
    layerDidChange(ed(), *words);
    settle();
    const graphics::AffineTransform t = g.selectionStartHandle()->transform();
    EXPECT_NEAR(t.a, 0, 1e-5);
    EXPECT_NEAR(std::abs(t.b), 1, 1e-5);
    const Float2 startMiddle = caretPoint(g, 2);
    EXPECT_NEAR(g.selectionStartHandle()->center().x, startMiddle.x, 1e-3);
    EXPECT_NEAR(g.selectionStartHandle()->center().y, startMiddle.y, 1e-3);
    const Float2 endMiddle = caretPoint(g, 7);
    EXPECT_NEAR(g.selectionEndHandle()->center().x, endMiddle.x, 1e-3);
    EXPECT_NEAR(g.selectionEndHandle()->center().y, endMiddle.y, 1e-3);
}

TEST_F(TextToolFixture, TheOverlayShowsTheFrameTheCaretAndTheSelection) {
    words->text = "Hi there";
    words->fontSize = 14;
    words->transform.position = {8, 20};
    TextTool& tool = textTool();
    TextGizmo& g = editing(tool, 2);
    g.refresh();
    const auto nodesOf = [&] {
        RenderQueue queue;
        g.render(queue);
        std::vector<std::pair<std::string, size_t>> got;  // kind, count
        for (const AnyRenderNode& node : queue.nodes) {
            if (const auto* line = node.tryAs<LineNode>()) got.emplace_back("lines", line->lines.size());
            else if (const auto* circle = node.tryAs<CircleNode>()) got.emplace_back("circles", circle->circles.size());
            else if (node.tryAs<CompositeNode>()) got.emplace_back("sprite", 0);
        }
        return got;
    };
    using Nodes = std::vector<std::pair<std::string, size_t>>;
    EXPECT_EQ(nodesOf(), (Nodes{{"lines", 4}, {"lines", 2}, {"sprite", 0}, {"sprite", 0}})) << "frame, caret, handles";
    // To look at: the text with its frame, handles and caret; then with "there" selected.
    writeCanvasPicture("text-gizmo-caret.png");
    g.context().setSelection({3, 8});
    g.updateSelectionGeometry();
    EXPECT_EQ(nodesOf(), (Nodes{{"lines", 4}, {"lines", 2}, {"circles", 2}, {"sprite", 0}, {"sprite", 0}}))
        << "frame, knob bars, knobs, handles";
    writeCanvasPicture("text-gizmo-selection.png");
}

TEST_F(TextToolFixture, UndoAndRedoKeysFollowTheShortcutsAndActOnlyWhileEditing) {
    TextTool& tool = textTool();
    TextGizmo& g = *tool.textGizmo();
    const std::vector<ui::KeyCommand> both = g.keyCommands();
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].action, "dummyKeyboardUndo");
    EXPECT_EQ(both[1].action, "dummyKeyboardRedo");
    // No key for undo: only the redo command.
    const std::shared_ptr<Preferences> preferences = ed().engine()->preferences();
    KeyboardShortcutMap custom = preferences->customShortcuts();
    custom[KeyboardShortcutEditorAction::undo] = KeyboardShortcut{};
    preferences->setCustomShortcuts(custom);
    const std::vector<ui::KeyCommand> redoOnly = g.keyCommands();
    ASSERT_EQ(redoOnly.size(), 1u);
    EXPECT_EQ(redoOnly[0].action, "dummyKeyboardRedo");
    // The undo command does nothing while the gizmo is not editing.
    editing(tool, 11);
    window->sendText("!");
    ASSERT_EQ(words->text, "Hello world!");
    g.resignFirstResponder();
    both[0].handler();
    EXPECT_EQ(words->text, "Hello world!");
    g.beginEditing(false);
    both[0].handler();
    settle();
    EXPECT_EQ(words->text, "Hello world");
}

TEST_F(TextToolFixture, TrimmedTextCannotBeEditedAndATrimChangeEndsEditing) {
    TextTool& tool = textTool();
    TextGizmo& g = editing(tool, 2);
    ASSERT_TRUE(g.isFirstResponder());
    words->endTrim = 0.5f;
    layerDidChange(ed(), *words);
    settle();
    EXPECT_FALSE(g.isFirstResponder()) << "a trim change ends the editing at the next refresh";
    int attempts = 0;
    const auto remove = ed().notifications().on(std::string(TextGizmo::DID_ATTEMPT_TRIMMED_TEXT_EDIT),
                                                std::function<void()>([&] { ++attempts; }));
    tool.handleTap(caretPoint(g, 2));
    remove();
    EXPECT_EQ(attempts, 1);
    EXPECT_FALSE(g.isFirstResponder());
}

TEST_F(TextToolFixture, TypingAndComposingThroughTheWindowAreNamedStepsOfTheLayersText) {
    TextTool& tool = textTool();
    TextGizmo& g = editing(tool, 5);
    const size_t before = history().undoStack().size();
    window->sendText(",");
    EXPECT_EQ(words->text, "Hello, world");
    EXPECT_EQ(g.context().caretIndex(), 6);
    EXPECT_EQ(history().undoStack().size(), before + 1);
    EXPECT_EQ(history().undoStack().back().localizationKey, "action.layer_text");

    // A two-character composition with the caret after it, then a three-character one.
    window->sendMarkedText("ab", 2, 0);
    EXPECT_EQ(words->text, "Hello,ab world");
    ASSERT_TRUE(g.context().markedRange());
    EXPECT_EQ(*g.context().markedRange(), (IndexRange{6, 8}));
    EXPECT_EQ(g.context().caretIndex(), 8);
    window->sendMarkedText("abc", 3, 0);
    EXPECT_EQ(words->text, "Hello,abc world");
    EXPECT_EQ(*g.context().markedRange(), (IndexRange{6, 9}));
    // The input method commits: the text stays, unmarked, the caret after it.
    window->sendText("ABC");
    EXPECT_EQ(words->text, "Hello,ABC world");
    EXPECT_FALSE(g.context().markedRange());
    EXPECT_EQ(g.context().caretIndex(), 9);
    // A composition cancelled removes its text.
    window->sendMarkedText("zz", 2, 0);
    window->sendMarkedText("", 0, 0);
    EXPECT_EQ(words->text, "Hello,ABC world");
    // unmarkText keeps the composed text and puts the caret after it.
    g.setMarkedText("q", {1, 0});
    g.unmarkText();
    EXPECT_EQ(words->text, "Hello,ABCq world");
    EXPECT_EQ(g.context().caretIndex(), 10);
    EXPECT_FALSE(g.context().markedRange());

    // Backspace and Return through the keys.
    ui::Key backspace{ui::KEYBOARD_BACKSPACE, "\b", "\b", ui::KEY_MODIFIER_NONE};
    window->sendKey(ui::PressPhase::began, backspace, false, 0);
    EXPECT_EQ(words->text, "Hello,ABC world");
    ui::Key enter{ui::KEYBOARD_RETURN, "\r", "\r", ui::KEY_MODIFIER_NONE};
    window->sendKey(ui::PressPhase::began, enter, false, 0);
    EXPECT_EQ(words->text, "Hello,ABC\n world");
    EXPECT_TRUE(g.needsFocusOnCaret()) << "a new line is brought into view by the next refresh";
    settle();
    EXPECT_FALSE(g.needsFocusOnCaret());
    // A typed letter is the input method's: the key itself switches no tool.
    ui::Key t{0x17, "t", "t", ui::KEY_MODIFIER_NONE};
    window->sendKey(ui::PressPhase::began, t, false, 0);
    EXPECT_EQ(ed().selectedTool(), ToolType::text);
    EXPECT_EQ(words->text, "Hello,ABC\n world");

    // Undo while typing: back one step, the caret where the Return found it, wherever the
    // selection is at the undo.
    g.context().setSelection({2, 4});
    pemlark::undo(ed());
    settle();
    EXPECT_EQ(words->text, "Hello,ABC world");
    EXPECT_TRUE(g.context().selection().isCaret());
    EXPECT_EQ(g.context().caretIndex(), 9);
}

TEST_F(TextToolFixture, TextInputMembersFollowTheirRules) {
    TextTool& tool = textTool();
    TextGizmo& g = editing(tool, 5);
    using P = ui::TextOffsetPosition;
    using R = ui::TextOffsetRange;
    const auto offset = [](const std::shared_ptr<ui::TextPosition>& p) -> std::optional<int64_t> {
        if (!p) return std::nullopt;
        return dynamic_cast<const P&>(*p).offset;
    };
    // replace with an empty range goes in at the caret, not at the range.
    g.replace(R(1, 1), "!");
    EXPECT_EQ(words->text, "Hello! world");
    g.replace(R(0, 5), "Howdy");
    EXPECT_EQ(words->text, "Howdy! world");
    EXPECT_EQ(g.textInRange(R(0, 5)), "Howdy");
    EXPECT_EQ(g.textInRange(R(7, 99)), "world") << "the upper bound clamped";
    EXPECT_EQ(g.textInRange(R(20, 21)), std::nullopt);
    EXPECT_EQ(offset(g.position(P(10), 2)), 12) << "exactly at the end";
    EXPECT_EQ(offset(g.position(P(10), 3)), std::nullopt) << "beyond the end";
    EXPECT_EQ(offset(g.position(P(3), Direction::up, 1)), std::nullopt) << "up from the first line";
    EXPECT_EQ(offset(g.position(P(3), Direction::down, 1)), std::nullopt) << "down from the last line";
    EXPECT_EQ(offset(g.endOfDocument()), 12);
    EXPECT_EQ(g.compare(P(1), P(2)), std::strong_ordering::less);
    EXPECT_EQ(g.offset(P(2), P(7)), 5);
    const auto r = g.characterRangeByExtending(P(4), Direction::left);
    EXPECT_EQ(dynamic_cast<const R&>(*r).upper, 4);
    EXPECT_TRUE(R(3, 3).isEmpty());
    EXPECT_EQ(offset(R(3, 3).start()), 3);
    EXPECT_EQ(offset(R(3, 3).end()), 3);
    EXPECT_EQ(g.baseWritingDirection(P(2), ui::TextStorageDirection::forward), ui::WritingDirection::leftToRight);
    const graphics::Rect caret = g.caretRect(P(2));
    EXPECT_EQ(caret.width(), 0);
    EXPECT_GT(caret.height(), 0);
    EXPECT_TRUE(g.selectionRects(R(0, 3)).empty());

    // Down to a shorter line lands before its last character.
    words->text = "abcdef\nxy";
    layerDidChange(ed(), *words);
    settle();
    EXPECT_EQ(offset(g.position(P(5), Direction::down, 1)), 8);
    EXPECT_EQ(offset(g.position(P(8), Direction::up, 1)), 1);
}

// Text with combining marks, emoji (surrogate pairs and a joined family) and a line break.
const std::string MIXED = "e\u0301a\U0001F600b\U0001F468\u200D\U0001F469\u200D\U0001F467c\nd\u0308";

TEST_F(TextToolFixture, KeyboardCaretMovesLandOnCharacterBoundaries) {
    words->text = MIXED;
    TextTool& tool = textTool();
    TextGizmo& g = editing(tool, 0);
    const std::vector<size_t> bounds = graphemeBoundaries(utf16FromUtf8(MIXED));
    const auto onBoundary = [&](int64_t i) { return std::binary_search(bounds.begin(), bounds.end(), size_t(i)); };
    ui::Key right{ui::KEYBOARD_RIGHT_ARROW, "", std::string(ui::KEY_INPUT_RIGHT_ARROW), ui::KEY_MODIFIER_NONE};
    ui::Key left{ui::KEYBOARD_LEFT_ARROW, "", std::string(ui::KEY_INPUT_LEFT_ARROW), ui::KEY_MODIFIER_NONE};
    // Right steps over whole characters, one at a time.
    std::vector<int64_t> seen;
    for (size_t k = 1; k < bounds.size(); ++k) {
        window->sendKey(ui::PressPhase::began, right, false, 0);
        seen.push_back(*g.context().caretIndex());
    }
    std::vector<int64_t> expected(bounds.begin() + 1, bounds.end());
    EXPECT_EQ(seen, expected);
    for (size_t k = 1; k < bounds.size(); ++k) window->sendKey(ui::PressPhase::began, left, false, 0);
    EXPECT_EQ(g.context().caretIndex(), 0);
    // Up and down round the column down to a character's start.
    g.context().setSelection(TextEditingContext::Selection::caret(int64_t(bounds[bounds.size() - 2])));
    ui::Key up{ui::KEYBOARD_UP_ARROW, "", std::string(ui::KEY_INPUT_UP_ARROW), ui::KEY_MODIFIER_NONE};
    window->sendKey(ui::PressPhase::began, up, false, 0);
    EXPECT_TRUE(onBoundary(*g.context().caretIndex()));

    // Random sequences of typing, composing, deleting and moving keep valid text and boundary carets.
    std::mt19937 random(60);
    const std::vector<std::string> pieces = {"a", "\u0301", "\U0001F600", "\u200D", "\U0001F469", "\n", " ", "\u00E9"};
    const std::vector<ui::Key> moves = {right, left, up,
                                        {ui::KEYBOARD_DOWN_ARROW, "", std::string(ui::KEY_INPUT_DOWN_ARROW), ui::KEY_MODIFIER_NONE},
                                        {ui::KEYBOARD_BACKSPACE, "\b", "\b", ui::KEY_MODIFIER_NONE}};
    for (int step = 0; step < 300; ++step) {
        switch (random() % 4) {
            case 0: window->sendText(pieces[random() % pieces.size()]); break;
            case 1: {
                const std::string composed = pieces[random() % pieces.size()] + pieces[random() % pieces.size()];
                window->sendMarkedText(composed, 2, 0);
                if (random() % 2) window->sendText(composed);
                else window->sendMarkedText("", 0, 0);
                break;
            }
            default: window->sendKey(ui::PressPhase::began, moves[random() % moves.size()], false, 0); break;
        }
        const std::string& text = words->text;
        ASSERT_EQ(utf8FromUtf16(utf16FromUtf8(text)), text) << "valid UTF-8 at step " << step;
        const std::vector<size_t> b = graphemeBoundaries(utf16FromUtf8(text));
        const TextEditingContext::Selection& s = g.context().selection();
        EXPECT_TRUE(std::binary_search(b.begin(), b.end(), size_t(s.startIndex))) << "step " << step << " " << s.startIndex;
        EXPECT_TRUE(std::binary_search(b.begin(), b.end(), size_t(s.endIndex))) << "step " << step << " " << s.endIndex;
        if (HasFailure()) break;
    }
}

// Ctrl+A while typing selects the whole text, as in a text field: it went on to the editor, whose
// Select All chose the layers and left the text as it was.
TEST_F(TextToolFixture, CtrlASelectsTheWholeTextBeingTyped) {
    words->text = "hello brave world";
    TextTool& tool = textTool();
    TextGizmo& g = editing(tool, 3);
    const ui::Key ctrlA{ui::KEYBOARD_A, "a", "a", ui::KEY_MODIFIER_COMMAND};
    window->sendKey(ui::PressPhase::began, ctrlA, false, 0);
    EXPECT_EQ(g.context().selection().startIndex, 0);
    EXPECT_EQ(g.context().selection().endIndex, 17);
    window->sendText("Z");
    EXPECT_EQ(words->text, "Z") << "the typing replaces the whole text";
}

TEST_F(TextToolFixture, TextEditsKeepAlignedManualBreakTextAnchored) {
    struct Case {
        TextAlignment alignment;
        TextLayer::LineBreakMode mode;
        float share;  // of the width gained that the position moves left
    };
    const Case cases[] = {{TextAlignment::left, TextLayer::LineBreakMode::manualBreak, 0},
                          {TextAlignment::center, TextLayer::LineBreakMode::manualBreak, 0.5f},
                          {TextAlignment::right, TextLayer::LineBreakMode::manualBreak, 1},
                          {TextAlignment::center, TextLayer::LineBreakMode::autoBreak, 0}};
    TextTool& tool = textTool();
    for (const Case& c : cases) {
        words->text = "Hello";
        words->alignment = c.alignment;
        words->lineBreakMode = c.mode;
        words->lineBreakWidth = 200;
        words->transform.position = {10, 10};
        layerDidChange(ed(), *words);
        settle();
        TextGizmo& g = editing(tool, 5);
        const float before = g.renderData().layoutData->textBounds.size.x;
        window->sendText(" there");
        settle();
        const float gained = g.renderData().layoutData->textBounds.size.x - before;
        if (c.mode == TextLayer::LineBreakMode::manualBreak) EXPECT_GT(gained, 0);
        EXPECT_NEAR(words->transform.position.x, 10 - c.share * gained, 1e-3) << int(c.alignment) << int(c.mode);
        EXPECT_EQ(words->transform.position.y, 10);
        EXPECT_EQ(history().undoStack().back().localizationKey, "action.layer_text");
    }
}

TEST_F(TextToolFixture, WidthHandlesSetAutomaticBreaksAndKeepTheOppositeEdge) {
    TextTool& tool = textTool();
    TextGizmo& g = *tool.textGizmo();
    const Float2 start = words->transform.position;
    const Rect bounds = g.renderData().layoutData->textBoundsWithoutOutlinePadding;
    // The right handle dragged far left, past the left edge: width 1, position kept.
    const auto& right = g.handles()[1];
    dragFrom({float(right->center().x), float(right->center().y)}, {1, float(right->center().y)});
    EXPECT_EQ(words->lineBreakMode, TextLayer::LineBreakMode::autoBreak);
    EXPECT_EQ(words->lineBreakWidth, 1);
    EXPECT_EQ(words->transform.position, start);
    EXPECT_EQ(history().undoStack().back().localizationKey, "action.layer_text_width");
    pemlark::undo(ed());
    settle();
    EXPECT_EQ(words->lineBreakMode, TextLayer::LineBreakMode::manualBreak);
    // The left handle dragged right by d layer units (past the drag's hysteresis): narrower by d, moved right by d.
    const auto& left = g.handles()[0];
    const Float2 a{float(left->center().x), float(left->center().y)};
    const Float2 layerA = g.screenToLayer() * a;
    const Float2 b = viewOf(g, layerA + Float2{30, 0});
    dragFrom(a, b);
    EXPECT_NEAR(words->lineBreakWidth, bounds.size.x - 30, 0.6f);
    const float rightEdgeBefore = start.x + bounds.size.x;
    EXPECT_NEAR(words->transform.position.x + words->lineBreakWidth, rightEdgeBefore, 0.6f) << "the right edge stays";
}

TEST_F(TextToolFixture, ATapCreatesSelectsOrReachesTextLayers) {
    // A pixel layer selected: a tap on empty canvas makes a text layer there and types into it.
    auto paint = pixelLayer("ink");
    selectDrawingLayer(editor(), GUID("ink"));
    TextTool& tool = textTool(std::nullopt);
    // A new text layer is filled with the colour the panel shows (opaque), its outline the text
    // layer's own black; the panel then edits the layer's colours.
    Editor::Colors green = ed().colors();
    green.primary = RGBColor(0.2f, 0.9f, 0.1f);
    ed().setColors(green);
    const size_t steps = history().undoStack().size();
    const Float2 at{40, 30};
    tool.handleTap(at);
    ed().refresh();
    const std::shared_ptr<TextLayer> made = std::dynamic_pointer_cast<TextLayer>(tool.selectedLayer());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->color, RGBAColor(RGBColor(0.2f, 0.9f, 0.1f), 1));
    EXPECT_EQ(made->strokeColor, RGBAColor(0, 0, 0, 1));
    EXPECT_EQ(colorSelectionDelegate(ed())->getPrimaryColor().rgba, made->color) << "the panel is bound to the new layer";
    EXPECT_NE(made->id(), GUID("words"));
    EXPECT_EQ(history().undoStack().size(), steps + 1);
    Canvas& c = *ed().canvas();
    const Float2 world = c.worldToCanvas().inverted() * (c.canvasToScreen().inverted() * at);
    EXPECT_NEAR(made->transform.position.x, world.x, 1e-3);
    EXPECT_NEAR(made->transform.position.y, world.y, 1e-3);
    EXPECT_NEAR(made->fontSize, 0.12f * 96, 1e-4) << "the project is 128 x 96 pixels";
    ASSERT_TRUE(tool.textGizmo());
    EXPECT_EQ(tool.textGizmo()->textLayerId(), made->id());
    EXPECT_TRUE(tool.textGizmo()->isFirstResponder());
    // A tap while a text layer is selected goes to its gizmo, not to a new layer.
    const int64_t layers = clip().layers.count();
    tool.handleTap({2, 2});
    EXPECT_EQ(clip().layers.count(), layers);

    // An audio layer selected: nothing is added.
    auto audio = addTimelineLayer(clip(), "sound", {{1, 4}});
    audio->isAudioLayer = true;
    const int64_t withAudio = clip().layers.count();
    ed().setSelectedLayer(GUID("sound"));
    ed().setNeedsRefresh(RefreshFlags::changeDrawingLayer);
    ed().refresh();
    tool.nonTextLayerTapped(at);
    EXPECT_EQ(clip().layers.count(), withAudio);
}

TEST_F(TextToolFixture, LockedTextShowsNoGizmoAndAlertsOnlyOnSwitchingTools) {
    words->locked = true;
    selectDrawingLayer(editor(), GUID("words"));
    ed().setSelectedTool(ToolType::text);
    ed().refresh();
    TextTool& tool = ed().toolOf<TextTool>(ToolType::text);
    EXPECT_TRUE(!tool.textGizmo() || !tool.textGizmo()->superview());
    // Unlocked, the gizmo comes with the next refresh.
    words->locked = false;
    ed().setNeedsRefresh(RefreshFlags::modifyLayerProperty);
    ed().refresh();
    ASSERT_TRUE(tool.textGizmo());
    EXPECT_TRUE(tool.textGizmo()->superview());
}

TEST_F(TextToolFixture, TheColourPanelEditsFillAndStrokeAndIgnoresGradients) {
    textTool();
    const std::shared_ptr<ColorPickerProxy>& proxy = colorSelectionDelegate(ed());
    ASSERT_TRUE(proxy);
    EXPECT_TRUE(proxy->colorPickerCanSelectTransparency());
    EXPECT_FALSE(proxy->colorPickerCanSelectGradient());
    EXPECT_EQ(proxy->getPrimaryColor().rgba, words->color);
    const RGBAColor red(1, 0, 0, 0.5f);
    proxy->colorPickerDidSelectPrimaryColor({ColorInfo{red, std::nullopt}, ContinuousInputState::ended});
    EXPECT_EQ(words->color, red);
    EXPECT_EQ(history().undoStack().back().localizationKey, "action.layer_fill_color");
    EXPECT_EQ(ed().colors().primary, red.rgb);
    proxy->colorPickerDidSelectSecondaryColor({ColorInfo{RGBAColor(0, 0, 1, 1), std::nullopt}, ContinuousInputState::ended});
    EXPECT_EQ(words->strokeColor, RGBAColor(0, 0, 1, 1));
    const RGBAColor fill = words->color;
    proxy->colorPickerDidSelectPrimaryColor({ColorInfo{std::nullopt, GradientFill{}}, ContinuousInputState::ended});
    EXPECT_EQ(words->color, fill) << "a gradient leaves the layer unchanged";
}

TEST_F(TextToolFixture, HighlightsLieUnderTheTextAndEmptyOnesDrawNothing) {
    words->text = "ab\n\ncd";
    TextTool& tool = textTool();
    TextGizmo& g = editing(tool, 0);
    // To the start of the last line: a zero-width rectangle there.
    g.context().setSelection({1, 4});
    g.updateSelectionGeometry();
    ASSERT_TRUE(g.context().selection().selectionHighlightRects);
    size_t drawn = 0;
    for (const Rect& r : *g.context().selection().selectionHighlightRects) drawn += r.size.x > 0 && r.size.y > 0;
    RenderQueue queue;
    LayerRenderContext context;
    context.renderData = &editor().currentRenderData();
    context.viewProjection = AffineTransform{};
    tool.renderSelectedLayer(words.get(), context, nullptr, queue, ed());
    size_t highlights = 0;
    bool textAfter = false;
    for (const auto& node : queue.nodes) {
        if (node.type() == RenderNodeType::clearComposite) {
            EXPECT_FALSE(textAfter) << "highlights come first";
            EXPECT_FLOAT_EQ(node.as<ClearCompositeNode>().alpha, 0.7f);
            ++highlights;
        } else if (node.type() == RenderNodeType::text) {
            textAfter = true;
        }
    }
    EXPECT_EQ(highlights, drawn);
    EXPECT_TRUE(textAfter);
    EXPECT_LT(drawn, g.context().selection().selectionHighlightRects->size()) << "the empty line's rectangle is not drawn";

    // The overlay: frame, then the knobs of the range.
    RenderQueue overlay;
    g.render(overlay);
    ASSERT_GE(overlay.nodes.size(), 3u);
    EXPECT_EQ(overlay.nodes[0].type(), RenderNodeType::line);
    EXPECT_EQ(overlay.nodes[2].type(), RenderNodeType::circle);
}

}  // namespace
}  // namespace pemlark::test
