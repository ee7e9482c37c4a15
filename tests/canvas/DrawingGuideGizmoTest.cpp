// The drawing-guide gizmo on a headless window: where its handles sit, what their drags write,
// snapping, which touches it takes, the ruler's one- and two-finger and wheel moves and what it
// draws.
#include "engine/canvas/DrawingGuideGizmo.hpp"
#include "engine/canvas/DrawingGuides.hpp"
#include "engine/canvas/GizmoHandleImage.hpp"
#include "engine/core/Theme+Style.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "platform/ui/window/PointerEvents.hpp"
#include "tests/canvas/CanvasTestSupport.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace pemlark {
namespace {

using ui::TouchPhase;
using H = DrawingGuideGizmo::HandleId;
constexpr float GIZMO_TEST_PI = std::numbers::pi_v<float>;

// The editor's side: the project's state, the editing and snapping switches, and the writes.
class TestGuideEditor final : public DrawingGuideEditor {
public:
    std::optional<GuidesAndRulerState> state;
    bool editing = true;
    bool snapping = false;
    std::weak_ptr<Canvas> canvasRef;
    Int2 size{1000, 800};
    int writes = 0;

    [[nodiscard]] std::optional<GuidesAndRulerState> drawingGuidesState() const override { return state; }
    void setDrawingGuidesState(const GuidesAndRulerState& s) override {
        state = s;
        ++writes;
    }
    [[nodiscard]] bool isEditingGuideAndRulerSettings() const override { return editing; }
    [[nodiscard]] bool snappingEnabled() const override { return snapping; }
    [[nodiscard]] std::shared_ptr<Canvas> canvas() const override { return canvasRef.lock(); }
    [[nodiscard]] Int2 pixelLayerSize() const override { return size; }
};

class DrawingGuideGizmoFixture : public test::CanvasFixture {
protected:
    void SetUp() override {
        CanvasFixture::SetUp();
        // Identity canvas transforms unless a test sets others.
        canvas->setCanvasToScreen(AffineTransform::identity);
        editor->canvasRef = canvas;
        gizmoWindow->addSubview(gizmo);
        gizmo->setEditor(editor);
    }

    GuidesAndRulerState& guides(DrawingGuideType type, Float2 origin, float rotation = 0, Float2 shapeSize = {0, 0}) {
        GuidesAndRulerState state(Float2{1000, 800});
        state.guidesEnabled = true;
        state.guideType = type;
        state.updateSelectedGuideSettings([&](DrawingGuideSettings& s) {
            s.origin = origin;
            s.rotation = rotation;
            s.shapeSize = shapeSize;
        });
        editor->state = state;
        gizmo->refresh();
        return *editor->state;
    }
    GuidesAndRulerState& ruler(RulerType type, Float2 origin, float lineWidth, Float2 shapeSize = {100, 100}) {
        GuidesAndRulerState state(Float2{1000, 800});
        state.rulerEnabled = true;
        state.rulerType = type;
        state.rulerOrigin = origin;
        state.rulerLineWidth = lineWidth;
        state.rulerShapeSize = shapeSize;
        editor->state = state;
        gizmo->refresh();
        return *editor->state;
    }
    [[nodiscard]] std::optional<Float2> handleAt(H id) const {
        const auto& h = gizmo->handle(id);
        if (h->isHidden()) return std::nullopt;
        return Float2(h->center());
    }
    // One finger from the handle's centre to a point, as the window delivers it.
    void dragHandle(H id, Float2 to, bool lift = true) {
        const graphics::Point from = gizmo->handle(id)->center();
        ui::test::sendTouch(*gizmoWindow, 7, TouchPhase::began, from, time += 0.01);
        ui::test::sendTouch(*gizmoWindow, 7, TouchPhase::moved, {to.x, to.y}, time += 0.01);
        if (lift) ui::test::sendTouch(*gizmoWindow, 7, TouchPhase::ended, {to.x, to.y}, time += 0.01);
    }
    [[nodiscard]] const DrawingGuideSettings selected() const { return editor->state->getSelectedGuideSettings(); }

    std::shared_ptr<TestGuideEditor> editor = std::make_shared<TestGuideEditor>();
    std::shared_ptr<ui::Window> gizmoWindow = std::make_shared<ui::Window>(graphics::Size{1400, 1000}, 1);
    std::shared_ptr<DrawingGuideGizmo> gizmo = DrawingGuideGizmo::make({{0, 0}, {1400, 1000}});
    double time = 1;
};

void expectAt(const std::optional<Float2>& actual, Float2 expected) {
    ASSERT_TRUE(actual) << "hidden";
    EXPECT_NEAR(actual->x, expected.x, 0.01f);
    EXPECT_NEAR(actual->y, expected.y, 0.01f);
}

TEST_F(DrawingGuideGizmoFixture, HandlesSitWhereTheGuideAndTheRulerAre) {
    guides(DrawingGuideType::grid, {100, 50});
    expectAt(handleAt(H::origin), {100, 50});
    expectAt(handleAt(H::rotation), {100, 250});
    for (const H id : {H::origin2, H::origin3, H::guideRight, H::guideTop, H::rulerRight, H::rulerTop, H::rulerRotation})
        EXPECT_FALSE(handleAt(id)) << id;

    // World to canvas scales by 2, canvas to screen moves by (10, 20): the rotation handle stays
    // 200 screen points from the origin.
    Transform zoom;
    zoom.scale = {2, 2};
    canvas->setWorldFlipToCanvas(zoom, false, 0);
    canvas->setCanvasToScreen({1, 0, 0, 1, 10, 20});
    gizmo->refresh();
    expectAt(handleAt(H::origin), {210, 120});
    expectAt(handleAt(H::rotation), {210, 320});
    canvas->setWorldFlipToCanvas(Transform{}, false, 0);
    canvas->setCanvasToScreen(AffineTransform::identity);

    guides(DrawingGuideType::ellipse, {100, 50}, 0.5f, {200, 100});
    expectAt(handleAt(H::rotation), {66.44f, 111.43f});
    expectAt(handleAt(H::guideRight), {187.76f, 97.94f});
    expectAt(handleAt(H::guideTop), {123.97f, 6.12f});

    GuidesAndRulerState& perspective = guides(DrawingGuideType::perspective, {100, 50});
    EXPECT_FALSE(handleAt(H::rotation));
    expectAt(handleAt(H::origin2), perspective.perspectiveGuideSettings().origin2);
    EXPECT_FALSE(handleAt(H::origin3)) << "two-point by default";

    ruler(RulerType::line, {300, 300}, 80);
    for (int64_t id = 0; id < DrawingGuideGizmo::HANDLE_COUNT; ++id)
        if (id != H::rulerRotation) {
            EXPECT_FALSE(handleAt(H(id))) << id;
        }
    expectAt(handleAt(H::rulerRotation), {300, 372});
    EXPECT_TRUE(gizmo->pinchTransformController()->enabled());

    ruler(RulerType::ellipse, {300, 300}, 80, {200, 100});
    expectAt(handleAt(H::rulerRight), {400, 300});
    expectAt(handleAt(H::rulerTop), {300, 250});
    expectAt(handleAt(H::rulerRotation), {300, 370});
    EXPECT_FALSE(gizmo->pinchTransformController()->enabled()) << "only the straight ruler turns by pinching";

    editor->editing = false;
    gizmo->refresh();
    for (int64_t id = 0; id < DrawingGuideGizmo::HANDLE_COUNT; ++id) EXPECT_FALSE(handleAt(H(id))) << id;
    editor->state.reset();
    gizmo->refresh();
    EXPECT_FALSE(gizmo->pinchTransformController()->enabled());
}

TEST_F(DrawingGuideGizmoFixture, TheRotationHandleTurnsTheGuideAndSnapsNearQuarterTurns) {
    struct Case {
        const char* label;
        float degrees;
        bool snapping;
        float expected;
    };
    const Case cases[] = {
        {"east of the origin", 0, false, -GIZMO_TEST_PI / 2},
        {"134 degrees", 134, false, 0.7679f},
        {"134 degrees, snapped", 134, true, 0.7854f},
        {"133 degrees is too far to snap", 133, true, 0.7505f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        guides(DrawingGuideType::grid, {300, 300});
        editor->snapping = c.snapping;
        const float a = c.degrees * GIZMO_TEST_PI / 180;
        // Far out, so that rounding the touch to whole points hardly turns it.
        dragHandle(H::rotation, Float2{300, 300} + Float2{std::cos(a), std::sin(a)} * 5000);
        EXPECT_NEAR(selected().rotation, c.expected, 1e-3f);
    }
    // The symmetry guide's handle lies along its axis: the angle itself.
    guides(DrawingGuideType::symmetry, {300, 300});
    dragHandle(H::rotation, {300, 450});
    EXPECT_NEAR(selected().rotation, GIZMO_TEST_PI / 2, 1e-4f);
}

TEST_F(DrawingGuideGizmoFixture, SizeHandlesSetTwiceTheDistanceAndSnapToASquare) {
    struct Case {
        const char* label;
        H handle;
        Float2 to;
        bool snapping;
        Float2 expected;
    };
    const Case cases[] = {
        {"wider", H::guideRight, {250, 50}, false, {300, 100}},
        {"close to square, snapped", H::guideRight, {157, 50}, true, {100, 100}},
        {"not close enough", H::guideRight, {159, 50}, true, {118, 100}},
        {"taller", H::guideTop, {100, -30}, false, {200, 160}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        guides(DrawingGuideType::ellipse, {100, 50}, 0, {200, 100});
        editor->snapping = c.snapping;
        dragHandle(c.handle, c.to);
        EXPECT_NEAR(selected().shapeSize.x, c.expected.x, 1e-3f);
        EXPECT_NEAR(selected().shapeSize.y, c.expected.y, 1e-3f);
    }

    // The ruler's: a square within twice the snap distance, its angle to quarter turns.
    ruler(RulerType::rectangle, {400, 400}, 100, {200, 100});
    editor->snapping = true;
    dragHandle(H::rulerTop, {400, 305});
    EXPECT_EQ(editor->state->rulerShapeSize, Float2(200, 200));
    dragHandle(H::rulerRotation, Float2{400, 400} + Float2{-std::sin(0.8f), std::cos(0.8f)} * 150);
    EXPECT_NEAR(editor->state->rulerRotation, GIZMO_TEST_PI / 4, 1e-5f);
}

TEST_F(DrawingGuideGizmoFixture, VanishingPointsSetTheHorizonAndSnapToEachOtherAndTheCanvas) {
    GuidesAndRulerState& state = guides(DrawingGuideType::perspective, {100, 50});
    state.settingsOf(DrawingGuideType::perspective).origin2 = {500, 50};
    gizmo->refresh();
    dragHandle(H::origin, {100, 150});
    EXPECT_NEAR(selected().rotation, -0.245f, 1e-3f);

    editor->snapping = true;
    editor->state->settingsOf(DrawingGuideType::perspective).origin2 = {500, 120};
    gizmo->refresh();
    dragHandle(H::origin, {150, 125});
    EXPECT_EQ(selected().origin, Float2(150, 120));

    // The canvas's edges and centre lines, 1000 × 800.
    struct Case {
        Float2 to;
        Float2 expected;
    };
    for (const Case& c : {Case{{505, 395}, {500, 400}}, Case{{509, 391}, {509, 391}}}) {
        guides(DrawingGuideType::grid, {200, 200});
        dragHandle(H::origin, c.to);
        EXPECT_EQ(selected().origin, c.expected);
    }
    // Without snapping the point is where the finger is.
    editor->snapping = false;
    guides(DrawingGuideType::grid, {200, 200});
    dragHandle(H::origin, {505, 395});
    EXPECT_EQ(selected().origin, Float2(505, 395));
}

TEST_F(DrawingGuideGizmoFixture, TheRulersBodyTakesTouchesTwentyPointsInsideItsOutline) {
    struct Case {
        const char* label;
        RulerType type;
        float width;
        Float2 at;
        bool taken;
    };
    const Case cases[] = {
        {"straight edge, 20 inside", RulerType::line, 80, {1000, 320}, true},
        {"straight edge, 18 inside", RulerType::line, 80, {1000, 322}, false},
        {"40 wide: the centre line", RulerType::line, 40, {1000, 300}, true},
        {"40 wide: off the centre line", RulerType::line, 40, {1000, 301}, false},
        {"10 wide: never", RulerType::line, 10, {1000, 300}, false},
        {"ellipse, the centre", RulerType::ellipse, 80, {300, 300}, true},
        {"ellipse, 25 inside", RulerType::ellipse, 80, {300, 325}, true},
        {"ellipse, 19 inside", RulerType::ellipse, 80, {300, 331}, false},
        {"rectangle, outside", RulerType::rectangle, 80, {420, 300}, false},
        {"rectangle, 30 inside", RulerType::rectangle, 80, {370, 300}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ruler(c.type, {300, 300}, c.width, {200, 100});
        editor->editing = false;  // the body is grabbed whether or not the settings are edited
        gizmo->refresh();
        EXPECT_EQ(gizmo->pointInside({c.at.x, c.at.y}), c.taken);
        editor->editing = true;
    }
    // Handles take touches a little around them; guides themselves never.
    guides(DrawingGuideType::grid, {100, 50});
    EXPECT_TRUE(gizmo->pointInside({100 + 8 + 11, 50}));
    EXPECT_FALSE(gizmo->pointInside({100 + 8 + 13, 50}));
    EXPECT_FALSE(gizmo->pointInside({600, 600}));
    EXPECT_EQ(gizmoWindow->hitTest({600, 600}), gizmoWindow) << "falls through";
}

TEST_F(DrawingGuideGizmoFixture, OneFingerMovesTheRuler) {
    ruler(RulerType::line, {300, 300}, 80);
    editor->editing = false;
    gizmo->refresh();
    Transform zoom;
    zoom.scale = {2, 2};
    canvas->setWorldFlipToCanvas(zoom, false, 0);
    // The ruler's body sits at (600, 600) on screen now; a 40-point move is 20 in world space.
    ui::test::sendTouch(*gizmoWindow, 3, TouchPhase::began, {600, 600}, 1);
    ui::test::sendTouch(*gizmoWindow, 3, TouchPhase::moved, {630, 600}, 1.01);
    ui::test::sendTouch(*gizmoWindow, 3, TouchPhase::moved, {640, 600}, 1.02);
    ui::test::sendTouch(*gizmoWindow, 3, TouchPhase::ended, {640, 600}, 1.03);
    EXPECT_EQ(editor->state->rulerOrigin, Float2(320, 300));
}

TEST_F(DrawingGuideGizmoFixture, TwoFingersTurnAndMoveTheStraightRuler) {
    ruler(RulerType::line, {300, 300}, 80);
    gizmo->rescale({300, 300}, {0, 0}, 1, 0.5f, ContinuousInputState::began);
    EXPECT_FLOAT_EQ(editor->state->rulerRotation, 0.5f);
    gizmo->rescale({300, 300}, {10, 0}, 1.3f, 0.5f, ContinuousInputState::changed);
    EXPECT_FLOAT_EQ(editor->state->rulerRotation, 1.0f);
    EXPECT_NEAR(editor->state->rulerOrigin.x, 310, 1e-3f);
    EXPECT_NEAR(editor->state->rulerOrigin.y, 300, 1e-3f);

    // Turned about the fingers' centre, not the ruler's.
    ruler(RulerType::line, {300, 300}, 80);
    gizmo->rescale({200, 300}, {0, 0}, 1, GIZMO_TEST_PI / 2, ContinuousInputState::began);
    EXPECT_NEAR(editor->state->rulerOrigin.x, 200, 1e-3f);
    EXPECT_NEAR(editor->state->rulerOrigin.y, 400, 1e-3f);

    // Near a quarter turn it snaps; turning further releases it.
    ruler(RulerType::line, {300, 300}, 80);
    gizmo->rescale({300, 300}, {0, 0}, 1, 0.77f, ContinuousInputState::began);
    EXPECT_NEAR(editor->state->rulerRotation, 0.7854f, 1e-4f);
    gizmo->rescale({300, 300}, {0, 0}, 1, 0.75f, ContinuousInputState::changed);
    EXPECT_NEAR(editor->state->rulerRotation, 1.52f, 1e-4f);

    // On a canvas mirrored in x the same turn goes the other way in world space.
    ruler(RulerType::line, {300, 300}, 80);
    canvas->setFlipX(true);
    gizmo->rescale({300, 300}, {0, 0}, 1, 0.5f, ContinuousInputState::began);
    EXPECT_FLOAT_EQ(editor->state->rulerRotation, -0.5f);
    canvas->setFlipX(false);

    GuidesAndRulerState& ellipse = ruler(RulerType::ellipse, {300, 300}, 80);
    const GuidesAndRulerState before = ellipse;
    const int writes = editor->writes;
    gizmo->rescale({300, 300}, {10, 0}, 1, 0.5f, ContinuousInputState::began);
    EXPECT_EQ(*editor->state, before);
    EXPECT_EQ(editor->writes, writes);
}

// The wheel over the straight ruler stands for two fingers there: its pan moves the ruler and
// Ctrl with it, a pinch of scale alone, leaves the ruler as it is. Neither turns it back to an
// angle an earlier two-finger turn had reached before the ruler was turned otherwise.
TEST_F(DrawingGuideGizmoFixture, TheWheelOverTheStraightRulerMovesItAsTwoFingersDoAndKeepsItsAngle) {
    struct WheelCase {
        const char* label;
        double unitsY;
        bool control;
        Float2 origin;
    };
    const WheelCase cases[] = {
        {"Ctrl and a notch up", 1, true, {300, 300}},
        {"a notch down: the ruler moves up with the page", -1, false, {300, 260}},
    };
    for (const WheelCase& c : cases) {
        SCOPED_TRACE(c.label);
        ruler(RulerType::line, {300, 300}, 80);
        gizmo->rescale({300, 300}, {0, 0}, 1, 0.77f, ContinuousInputState::began);
        gizmo->rescale({300, 300}, {0, 0}, 1, 0, ContinuousInputState::ended);
        ASSERT_NEAR(editor->state->rulerRotation, 0.7854f, 1e-4f) << "two fingers snapped it";
        editor->state->rulerRotation = 0.5f;  // as its handle or an undo leaves it
        gizmoWindow->sendScroll(ui::wheelScrollInput(0, c.unitsY, c.control, false, {300, 300}, time += 0.01));
        wait(1);  // the wheel's gesture ends
        EXPECT_FLOAT_EQ(editor->state->rulerRotation, 0.5f);
        EXPECT_NEAR(editor->state->rulerOrigin.x, c.origin.x, 1e-3f);
        EXPECT_NEAR(editor->state->rulerOrigin.y, c.origin.y, 1e-3f);
    }
}

TEST_F(DrawingGuideGizmoFixture, ItDrawsTheGuideTheRulerAndWhileEditingItsHandles) {
    const AffineTransform zoom{2, 0, 0, 2, 0, 0};
    Transform view;
    view.scale = {2, 2};
    canvas->setWorldFlipToCanvas(view, false, 0);
    engine->handleImage = GizmoHandleImage{TextureHandle(GUID("atlas"), {32, 32}, TexturePixelFormat::bgra8, false),
                                           nullptr};
    GuidesAndRulerState& state = guides(DrawingGuideType::ellipse, {100, 50}, 0, {200, 100});
    state.rulerEnabled = true;
    gizmo->refresh();

    const auto kinds = [&] {
        RenderQueue queue;
        gizmo->render(queue);
        std::string out;
        for (const auto& n : queue.nodes) out += n.tryAs<DrawingGuidesNode>() ? "G"
                                                 : n.tryAs<RulerNode>()      ? "R"
                                                 : n.tryAs<LineNode>()       ? "L"
                                                 : n.tryAs<CompositeNode>()  ? "C"
                                                                             : "?";
        return out;
    };
    // Guide, ruler, the two connectors, and the five handles shown (origin, rotation, two sizes
    // and the straight ruler's angle).
    EXPECT_EQ(kinds(), "GRLLCCCCC");
    RenderQueue queue;
    gizmo->render(queue);
    EXPECT_EQ(queue.nodes[0].as<DrawingGuidesNode>().worldToScreen, zoom);
    EXPECT_EQ(queue.nodes[1].as<RulerNode>().worldToScreen, zoom);
    // A handle's quad is centred on it, 16 points wide, in the canvas's clip space.
    const CompositeNode& origin = queue.nodes[4].as<CompositeNode>();
    const Float2 centre = canvas->projectionMat().inverted() * (origin.mvp * Float2{0, 0});
    EXPECT_NEAR(centre.x, 200, 1e-3f);
    EXPECT_NEAR(centre.y, 100, 1e-3f);

    editor->editing = false;
    gizmo->refresh();
    EXPECT_EQ(kinds(), "GR");
    gizmo->setHidden(true);
    EXPECT_EQ(kinds(), "");
}

TEST_F(DrawingGuideGizmoFixture, SnappingLinesShowWhileADragSnapsAndLieOnTheCanvasEdge) {
    Transform view;
    view.scale = {2, 2};
    canvas->setWorldFlipToCanvas(view, false, 0);
    guides(DrawingGuideType::grid, {200, 200});
    editor->snapping = true;
    // Two screen points from the canvas's left edge: one world point, within the snap distance.
    dragHandle(H::origin, {2, 402}, false);
    ASSERT_TRUE(gizmo->snappingContext());
    EXPECT_EQ(selected().origin, Float2(0, 201));
    RenderQueue queue;
    gizmo->render(queue);
    const LineNode* lines = nullptr;
    for (const auto& n : queue.nodes)
        if (const auto* l = n.tryAs<LineNode>(); l && l->color == themeSnappingLineColor()) lines = l;
    ASSERT_NE(lines, nullptr);
    ASSERT_FALSE(lines->lines.empty());
    // The left edge of the canvas, from (0, 0) to (0, 800) in world space, drawn where the
    // canvas shows it.
    const LineNode::Line& edge = lines->lines[0];
    EXPECT_EQ(lines->view * edge.start, Float2(0, 0));
    EXPECT_EQ(lines->view * edge.end, Float2(0, 1600));
    ui::test::sendTouch(*gizmoWindow, 7, TouchPhase::ended, {2, 402}, time += 0.01);
    EXPECT_FALSE(gizmo->snappingContext()) << "dropped when the drag ends";
}

// The overlay the gizmo pushes, rendered into a clear target of the canvas's size, against where
// the engine acts: the lines strokes are mirrored across or held to, under views of the page
// zoomed, turned and flipped.
class DrawnGuideFixture : public DrawingGuideGizmoFixture {
protected:
    struct View {
        const char* label;
        Transform transform;
        bool flip;
    };
    static Transform viewOf(Float2 position, float rotation, float scale) {
        Transform t;
        t.position = position;
        t.rotation = rotation;
        t.scale = {scale, scale};
        return t;
    }
    static std::vector<View> views() {
        return {{"the page as it is", viewOf({0, 0}, 0, 1), false},
                {"zoomed in, turned and moved", viewOf({30, -12}, 0.4f, 2), false},
                {"flipped and zoomed out", viewOf({90, 10}, 0, 0.75f), true}};
    }
    void SetUp() override {
        DrawingGuideGizmoFixture::SetUp();
        size = canvas->size();
        canvas->setBaseWorldBounds(Rect(0, 0, 100, 80));
        editor->editing = false;
    }
    // The view set on the canvas; its world-to-canvas transform.
    AffineTransform show(const View& v) {
        canvas->setFlipX(v.flip);
        canvas->setWorldFlipToCanvas(v.transform, false, 0);
        return canvas->worldToCanvas();
    }
    // The alpha of every pixel of what the gizmo draws, row by row.
    std::vector<float> drawnAlpha() {
        RenderQueue queue;
        gizmo->render(queue);
        EXPECT_EQ(queue.nodes.size(), 1u) << "the guide or the ruler alone";
        const auto target = gpu.texture(size, TexturePixelFormat::rgba16);
        Texture::write(std::vector<std::byte>(size_t(size.x * size.y) * 8), *target, std::nullopt, 0);
        gpu.renderer->render(queue.graph(), RenderTarget(target, gpu::LoadAction::load), RenderMode::editing, false);
        gpu.renderer->waitForLastCommandBuffer();
        std::vector<float> alpha;
        for (const auto& p : test::rgbaPixels(*target)) alpha.push_back(p[3]);
        return alpha;
    }
    // Compares each pixel's alpha with the expected one at its centre (canvas pixels); the lit
    // pixels are counted.
    void expectDrawn(const std::vector<float>& alpha, const std::function<float(Float2)>& expected, const char* what) {
        int64_t wrong = 0;
        for (int64_t y = 0; y < size.y; ++y)
            for (int64_t x = 0; x < size.x; ++x) {
                const float e = expected({float(x) + 0.5f, float(y) + 0.5f});
                const float drawn = alpha[size_t(y * size.x + x)];
                lit += e > 0.5f;
                if (std::abs(drawn - e) > 0.02f && wrong++ < 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << "): covered " << drawn << " for " << e;
            }
        EXPECT_EQ(wrong, 0) << "pixels drawn off " << what << " or missing on it";
    }
    // The guide's or the ruler's centre off the pixel grid, inside the target.
    static Float2 centreIn(const AffineTransform& worldToCanvas) { return worldToCanvas.inverted() * Float2{60.3f, 45.7f}; }
    static float lineDistance(Float2 p, Float2 origin, Float2 direction) {
        const Float2 u = direction / length(direction), d = p - origin;
        return std::abs(d.x * u.y - d.y * u.x);
    }

    test::RendererFixture gpu;
    Int2 size;
    int64_t lit = 0;
};

// The symmetry guide against the copies the brush makes of a stroke: each pixel is covered as a
// one-pixel line on the nearest fixed line of a mirrored copy (half the distance a point moves
// under it), for every mode at several turns of the guide.
TEST_F(DrawnGuideFixture, TheSymmetryGuideIsDrawnOnTheAxesItsStrokesMirrorAcross) {
    for (const View& v : views()) {
        const AffineTransform worldToCanvas = show(v);
        for (const SymmetryDrawingGuideMode mode :
             {SymmetryDrawingGuideMode::mirror, SymmetryDrawingGuideMode::quadrant, SymmetryDrawingGuideMode::octagon}) {
            for (const float rotation : {GIZMO_TEST_PI / 2, 0.0f, 0.3f, 2.2f, -1.0f}) {
                SCOPED_TRACE(::testing::Message() << v.label << ", " << axisCount(mode) << " axes, rotation " << rotation);
                GuidesAndRulerState& state = guides(DrawingGuideType::symmetry, centreIn(worldToCanvas), rotation);
                state.updateSelectedGuideSettings([mode](DrawingGuideSettings& s) {
                    s.symmetryMode = mode;
                    s.opacity = 1;
                });
                // The mirrored copies are the even ones of 2n - 1.
                std::vector<AffineTransform> mirrors;
                for (int64_t i = 0; i < 2 * axisCount(mode) - 1; i += 2)
                    mirrors.push_back(determineSymmetryTransform(state, i, worldToCanvas));
                expectDrawn(
                    drawnAlpha(),
                    [&](Float2 p) {
                        float nearest = INFINITY;
                        for (const AffineTransform& m : mirrors) nearest = std::min(nearest, distance(m * p, p) / 2);
                        return std::clamp(1 - nearest, 0.0f, 1.0f);
                    },
                    "the mirror axes");
            }
        }
    }
    EXPECT_GT(lit, 3 * 3 * 5 * 100) << "the axes cross the target";
}

// The perspective guide against the lines strokes are held to: from each vanishing point, the
// line a stroke heading for it follows, for a stroke along each of the 36 rays; each pixel is
// covered as a one-pixel line on the nearest of them, the later points over the earlier.
TEST_F(DrawnGuideFixture, ThePerspectiveGuidesRaysAreTheLinesItsStrokesFollow) {
    for (const View& v : views()) {
        const AffineTransform worldToCanvas = show(v);
        const float scale = worldToCanvas.transformedLength(1);
        for (const PerspectiveDrawingGuideMode mode : {PerspectiveDrawingGuideMode::onePoint,
                                                        PerspectiveDrawingGuideMode::twoPoint,
                                                        PerspectiveDrawingGuideMode::threePoint}) {
            SCOPED_TRACE(::testing::Message() << v.label << ", " << int(mode) + 1 << " points");
            const Float2 first = centreIn(worldToCanvas);
            const Float2 points[3] = {first, worldToCanvas.inverted() * Float2{20.2f, 70.6f},
                                      worldToCanvas.inverted() * Float2{100.7f, 15.1f}};
            GuidesAndRulerState& state = guides(DrawingGuideType::perspective, first);
            state.updateSelectedGuideSettings([&](DrawingGuideSettings& s) {
                s.perspectiveMode = mode;
                s.origin2 = points[1];
                s.origin3 = points[2];
                // The horizon through the first two points, as their handles set it.
                const Float2 horizon = points[1] - first;
                s.rotation = mode == PerspectiveDrawingGuideMode::onePoint ? 0.7f : std::atan2(horizon.y, horizon.x);
                s.opacity = 1;
            });
            state.assistedDrawing = true;
            const DrawingGuideSettings& s = state.getSelectedGuideSettings();
            // The limit of a stroke from 30 canvas pixels out along a ray towards its point.
            std::vector<std::vector<GuideLimit::Line>> lines(size_t(mode) + 1);
            for (size_t k = 0; k < lines.size(); ++k)
                for (int ray = 0; ray < 36; ++ray) {
                    const float a = s.rotation + float(ray) * GIZMO_TEST_PI / 18;
                    const Float2 out = points[k] + Float2{std::cos(a), std::sin(a)} * (30 / scale);
                    std::vector<PencilInput> inputs(2);
                    inputs[0].position = worldToCanvas * out;
                    inputs[1].position = worldToCanvas * (out + (points[k] - out) * 0.2f);
                    const GuideLimit limit = determineGuideDirectionLimit(state, inputs, worldToCanvas);
                    const auto* line = std::get_if<GuideLimit::Line>(&limit.value);
                    ASSERT_NE(line, nullptr) << "ray " << ray << " of point " << k;
                    // Along the horizon a stroke heads for both points: the first one wins, on the same line.
                    EXPECT_LT(lineDistance(worldToCanvas * points[k], line->origin, line->direction), 1e-2f)
                        << "ray " << ray << " of point " << k;
                    lines[k].push_back(*line);
                }
            expectDrawn(
                drawnAlpha(),
                [&](Float2 p) {
                    float a = 0;
                    for (const auto& rays : lines) {
                        float nearest = INFINITY;
                        for (const GuideLimit::Line& l : rays)
                            nearest = std::min(nearest, lineDistance(p, l.origin, l.direction));
                        const float cover = std::clamp(1 - nearest, 0.0f, 1.0f);
                        a = cover + a * (1 - cover);
                    }
                    return a;
                },
                "the lines strokes follow");
        }
    }
    EXPECT_GT(lit, 3 * 3 * 1000) << "the rays cross the target";
}

// The straight ruler against the edges strokes snap to: the band between the two edge lines the
// engine gives a stroke starting on either side, whatever the view's zoom; the ellipse and
// rectangle rulers round the outline a stroke follows.
TEST_F(DrawnGuideFixture, TheRulerIsDrawnWhereItsStrokesAreHeld) {
    for (const View& v : views()) {
        const AffineTransform worldToCanvas = show(v);
        for (const float rotation : {0.0f, 0.5f, -2.0f}) {
            for (const float width : {30.0f, 7.0f}) {
                SCOPED_TRACE(::testing::Message() << v.label << ", rotation " << rotation << ", " << width << " wide");
                GuidesAndRulerState& state = ruler(RulerType::line, centreIn(worldToCanvas), width);
                state.rulerRotation = rotation;
                state.rulerColor = RGBAColor(RGBColor(1, 1, 1), 1);
                // A stroke starting just off the centre line on either side takes that side's edge.
                const Float2 normal{-std::sin(rotation), std::cos(rotation)};
                std::vector<GuideLimit::Line> edges;
                for (const float side : {1.0f, -1.0f}) {
                    std::vector<PencilInput> start(1);
                    start[0].position = worldToCanvas * (state.rulerOrigin + normal * (side * 0.1f));
                    const std::optional<GuideLimit> limit =
                        determineRulerDirectionLimit(state, start, worldToCanvas, AffineTransform::identity);
                    ASSERT_TRUE(limit);
                    const auto* line = std::get_if<GuideLimit::Line>(&limit->value);
                    ASSERT_NE(line, nullptr);
                    edges.push_back(*line);
                }
                const Float2 centre = (edges[0].origin + edges[1].origin) / 2;
                const float half = lineDistance(edges[0].origin, edges[1].origin, edges[1].direction) / 2;
                expectDrawn(
                    drawnAlpha(),
                    [&](Float2 p) { return std::clamp(half - lineDistance(p, centre, edges[0].direction) + 0.5f, 0.0f, 1.0f); },
                    "the band between the edges");
            }
        }
        for (const RulerType type : {RulerType::ellipse, RulerType::rectangle}) {
            SCOPED_TRACE(::testing::Message() << v.label << (type == RulerType::ellipse ? ", ellipse" : ", rectangle"));
            const Float2 shape = Float2{50, 30} / worldToCanvas.transformedLength(1);
            GuidesAndRulerState& state = ruler(type, centreIn(worldToCanvas), 3, shape);
            state.rulerRotation = 0.5f;
            state.rulerColor = RGBAColor(RGBColor(1, 1, 1), 1);
            std::vector<PencilInput> start(1);
            start[0].position = worldToCanvas * (state.rulerOrigin + Float2{state.rulerShapeSize.x / 2, 0});
            const std::optional<GuideLimit> limit =
                determineRulerDirectionLimit(state, start, worldToCanvas, AffineTransform::identity);
            ASSERT_TRUE(limit && !limit->isNone());
            // The outline drawn in a band 3 pixels across: the pixels on the limit are covered.
            const std::vector<float> alpha = drawnAlpha();
            const Float2 c = worldToCanvas * state.rulerOrigin;
            for (int k = 0; k < 48; ++k) {
                const float a = float(k) * GIZMO_TEST_PI / 24;
                const Float2 on = remapPositionToGuide(c + Float2{std::cos(a), std::sin(a)} * 5, *limit);
                ASSERT_TRUE(on.x >= 0 && on.y >= 0 && on.x < float(size.x) && on.y < float(size.y));
                EXPECT_GT(alpha[size_t(int64_t(on.y) * size.x + int64_t(on.x))], 0.95f)
                    << "the outline at " << on.x << ", " << on.y;
            }
        }
    }
    EXPECT_GT(lit, 3 * 3 * 2 * 100) << "the bands cross the target";
}

}  // namespace
}  // namespace pemlark
