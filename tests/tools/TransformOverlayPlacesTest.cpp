// The transform tool's overlays against the frame the clip draws, on a real editor: the box's
// corner and side handles on the edges of a layer's drawn pixels, the layer turned and inside
// turned, stretched and mirrored groups; the drawing turned about the pivot handle; the box of a
// text and of a symbol that a bone turns on the rectangle as it is drawn, its handles dragged
// there; with several layers chosen, their outlines where they are drawn and every layer carried
// with the box as drawn, bones turning, stretching or squashing it; the motion path's dots where
// the layer's middle is drawn at each frame of its animation.
#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/GizmoHandle.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/effects/BoneEffect.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/layers/text/TextLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/render/OverlayNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/tools/transform/MotionPathGizmo.hpp"
#include "engine/tools/transform/MultiLayerTransformSubTool.hpp"
#include "engine/tools/transform/TransformGizmo.hpp"
#include "engine/tools/transform/TransformTool.hpp"
#include "engine/tools/transform/TransformableLayerTransformSubTool.hpp"
#include "tests/testkit/FrameCompareSupport.hpp"
#include "tests/tools/DragStates.hpp"
#include "tests/tools/DrawnPixelsSupport.hpp"
#include "tests/tools/TransformToolTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace pemlark::test {
namespace {

class TransformOverlayFixture : public TransformFixture {
protected:
    void SetUp() override {
        TransformFixture::SetUp();
        setSnappingEnabled(ed(), false);
        // Three screen points a world unit: the box of a 44 x 32 square is large enough to show
        // its pivot and side handles.
        Transform zoom;
        zoom.scale = {6, 6};
        canvas->setWorldFlipToCanvas(zoom, false, 0);
    }
    DrawnPixels drawn() {
        return {{clip().resolution.width, clip().resolution.height},
                renderClipFrame(*engine, editor(), editor().currentFrame())};
    }
    // A gizmo point (screen points of the canvas view) in world units.
    [[nodiscard]] Float2 worldOf(Float2 screen) const {
        return (canvas->canvasToScreen() * canvas->worldToCanvas()).inverted() * screen;
    }
    // The bone's turn keyed at the first frame.
    static void turnBone(BoneEffect& rig, float turn) {
        KeyframeChannelData data;
        data.insertKeyframe(0, EasingCurve::linear(), KeyframeSingleValue{turn}, 0);
        rig.keyframes = KeyframeData{};
        rig.keyframes->set(BoneEffect::Channels::ROT(0), std::move(data));
    }
    // A layer turned by a bone, and its rig.
    template <class L>
    struct Turned {
        std::shared_ptr<L> layer;
        std::shared_ptr<BoneEffect> rig;
    };
    // A red text on top of the drawing.
    std::shared_ptr<TextLayer> redText(const std::string& id, AnimationDrawing& in) {
        auto words = std::make_shared<TextLayer>(GUID(id));
        in.add(*words);
        clip().layers.add(words);
        clip().markLayerAsAdded(words->id());
        words->text = "Bones";
        words->fontName = "DejaVu Sans";
        words->fontSize = 18;
        words->color = {1, 0, 0, 1};
        return words;
    }
    // A red text with a bone of its own rooted at its origin, on top of the drawing (the open one
    // unless given).
    Turned<TextLayer> textWithItsOwnBone(const std::string& id, AnimationDrawing* in = nullptr) {
        auto words = redText(id, in ? *in : *drawing);
        auto rig = std::make_shared<BoneEffect>(GUID(id + " rig"));
        Bone bone;
        bone.bindPose = {{0, 0}, 0, 40};
        rig->bones = {bone};
        rig->effectTargetId = words->id();
        words->effects = std::vector<GUID>{rig->id()};
        clip().layers.add(rig);
        clip().markLayerAsAdded(rig->id());
        return {words, rig};
    }
    // A symbol of a second scene's red square, bound to a bone of the "paint" layer at (50, 40).
    Turned<SymbolLayer> symbolOnThePaintsBone(const Rect& square) {
        const auto inner = project->addScene("Inner", SmartSetupWorkflow::traditional, true, clips());
        EXPECT_TRUE(inner);
        if (!inner) return {};
        for (const GUID& id : inner->data.animationLayerOrder)
            if (const auto layer = layerAs<StandardAnimationLayer>(inner->layers[id])) {
                auto innerDrawing = std::make_shared<AnimationDrawing>(GUID("inner.1"), layer->id(), 1, 1);
                auto shape = std::make_shared<VectorLayer>(GUID("inner.square"));
                shape->shapes.push_back(squareShape(square));
                innerDrawing->add(*shape);
                inner->layers.add(shape);
                inner->drawings.add(innerDrawing);
                layer->drawings.push_back(innerDrawing->id());
                break;
            }
        auto symbol = std::make_shared<SymbolLayer>(inner->getHandle(), GUID("symbol"));
        drawing->add(*symbol);
        clip().layers.add(symbol);
        clip().markLayerAsAdded(symbol->id());
        auto rig = std::make_shared<BoneEffect>(GUID("paint rig"));
        Bone bone;
        bone.bindPose = {{50, 40}, 0, 30};
        bone.boundLayers.insert(symbol->id());
        rig->bones = {bone};
        rig->effectTargetId = GUID("paint");
        clip().layers[GUID("paint")]->effects = std::vector<GUID>{rig->id()};
        clip().layers.add(rig);
        clip().markLayerAsAdded(rig->id());
        return {symbol, rig};
    }
};

// A 44 x 32 square with its pivot off its middle, turned, and inside groups that turn, stretch
// and mirror it: the four corner and four side handles lie on the edges of its drawn pixels
// (drawn two units inside them, nothing two units outside), every drawn pixel lies inside the
// box, and a turn of the box turns the drawing about the pivot handle, which stays put.
TEST_F(TransformOverlayFixture, TheBoxAndThePivotAreWhereTheLayerIsDrawn) {
    struct Case {
        const char* label;
        Transform square;
        std::vector<Transform> groups;  // innermost first
    };
    const Case cases[] = {
        {"turned", Transform{{60, 46}, 0.5f, {1, 1}, Float2{12, 20}}, {}},
        {"in a turned and stretched group", Transform{{10, 4}, 0.3f, {1, 1}, Float2{22, 16}},
         {Transform{{58, 44}, -0.4f, {1.2f, 0.8f}, Float2{0, 0}}}},
        {"in a mirrored group in a turned one", Transform{{-6, 2}, 0.2f, {1, 1}, Float2{30, 8}},
         {Transform{{0, 0}, 0, {-1, 1}, Float2{0, 0}}, Transform{{64, 48}, 0.6f, {1, 1}, Float2{0, 0}}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string id = "square " + std::to_string(n++);
        auto square = addSquare(clip(), *drawing, id, Rect(0, 0, 44, 32));
        square->transform = c.square;
        GUID inner = square->id();
        std::vector<std::shared_ptr<GroupLayer>> made;
        for (size_t g = 0; g < c.groups.size(); ++g) {
            made.push_back(group(id + " group " + std::to_string(g), {inner}));
            made.back()->transform = c.groups[g];
            inner = made.back()->id();
        }
        TransformTool& tool = use(square->id());
        const std::shared_ptr<TransformGizmo>& gizmo = tool.transformGizmo();
        ASSERT_TRUE(gizmo && gizmo->superview());
        const DrawnPixels before = drawn();
        ASSERT_GT(before.centres().size(), 44u * 32u * 9 / 10) << "the square is drawn on the frame";

        std::vector<Float2> corners;
        for (size_t k = 0; k < 4; ++k) corners.push_back(worldOf(Float2(gizmo->resizeHandles()[k]->center())));
        const Float2 middle = (corners[0] + corners[2]) / 2;
        for (size_t k = 0; k < 8; ++k) {
            const GizmoHandle& h = *gizmo->resizeHandles()[k];
            ASSERT_FALSE(h.isHidden()) << "handle " << k;
            const Float2 at = worldOf(Float2(h.center()));
            const Float2 in = (middle - at) / length(middle - at) * 2;
            EXPECT_TRUE(before.at(at + in)) << "drawn just inside handle " << k << " at " << at.x << ", " << at.y;
            EXPECT_FALSE(before.at(at - in)) << "nothing just outside handle " << k << " at " << at.x << ", " << at.y;
        }
        // Inside the box, one unit of give.
        const int64_t outside = pointsOutside(before.centres(), corners, 1);
        EXPECT_EQ(outside, 0) << "drawn pixels outside the box";

        // A turn by the box about its pivot handle.
        ASSERT_FALSE(gizmo->pivotHandle()->isHidden());
        const Float2 pivot = worldOf(Float2(gizmo->pivotHandle()->center()));
        const float turn = 0.7f;
        TransformChange change;
        change.newRotation = c.square.rotation + turn;
        tool.transformableLayerTransformSubTool().applyTransformChange(
            {change, ContinuousInputState::began | ContinuousInputState::ended});
        ed().setNeedsRefresh(RefreshFlags::modifyAnimation);
        ed().refresh();
        const Float2 pivotAfter = worldOf(Float2(gizmo->pivotHandle()->center()));
        EXPECT_LT(distance(pivot, pivotAfter), 0.01f) << "the pivot handle stays";
        const DrawnPixels after = drawn();
        // The turn in the parent's space about the pivot handle's point there, seen through the
        // groups (stretched and mirrored with them).
        const AffineTransform parent = square->getParentToWorld(editor().currentRenderData()).value_or(AffineTransform{});
        const AffineTransform back = parent * AffineTransform::forRotation(-turn, parent.inverted() * pivot) * parent.inverted();
        int64_t landed = 0;
        const std::vector<Float2> turned = after.centres();
        for (const Float2 p : turned) landed += before.near(back * p);
        EXPECT_GE(landed, int64_t(turned.size()) * 98 / 100) << "of " << turned.size() << " pixels drawn after the turn";

        for (auto it = made.rbegin(); it != made.rend(); ++it) (*it)->visible = false;
        square->visible = false;
        clip().markLayerAsUpdated(square->id());
    }
}

// A red text with a bone of its own rooted at its origin, and a symbol of a clip showing a red
// 40 x 24 square, bound to a bone of the drawing's layer rooted beside it, each turned by its bone
// 0°, 30°, 45° and 90°. The box stands on the rectangle as it is drawn: its corners where the
// drawn matrix puts the text's layout rectangle or the symbol's square (the square's edges under
// the handles) and its pivot handle where it puts the pivot, every drawn pixel inside it, a touch just inside each long side on the gizmo and
// one just outside off it. A drag of the body moves the layer's own position by the drag; a drag of
// the far corner away from the pivot scales the layer's own transform about it (rotation kept),
// the corner ending under the touch and the pivot staying; the pivot moved to the middle of the
// content comes to the middle of the box. The box was the one round the turned rectangle, in the
// layer's own frame, and the middle of the content that box's, turned once more.
TEST_F(TransformOverlayFixture, TheBoxOfATextOrSymbolTurnedByABoneIsWhereItIsDrawn) {
    editor().mutableEditState().effectsEnabled = true;
    const auto [words, wordsRig] = textWithItsOwnBone("words");
    const Rect square(0, 0, 40, 24);
    const auto [symbol, paintRig] = symbolOnThePaintsBone(square);
    ASSERT_TRUE(symbol);

    const auto textRect = [&] {
        return editor().currentRenderData().withRenderData<TextLayer::RenderData>(
            words->id(), [](TextLayer::RenderData& d) { return d.layoutData ? d.layoutData->textBounds : Rect::zero; });
    };
    struct Kind {
        const char* label;
        std::shared_ptr<BaseLayer> layer;
        Transform* own;
        Transform rest;
        BoneEffect* rig;
        std::function<Rect()> rect;  // in the frame it is drawn in
        std::function<std::optional<Transform>()> skinned;
    };
    const Kind kinds[] = {
        {"a text", words, &words->transform, Transform{{50, 20}, 0, {1, 1}, Float2{0, 0}}, wordsRig.get(), textRect,
         [&] {
             return editor().currentRenderData().withRenderData<TextLayer::RenderData>(
                 words->id(), [](TextLayer::RenderData& d) { return d.skinnedTransform; });
         }},
        {"a symbol", symbol, &symbol->transform, Transform{{44, 30}, 0, {1, 1}, Float2{0, 0}}, paintRig.get(),
         [&] { return square; },
         [&] {
             return editor().currentRenderData().withRenderData<SymbolLayer::RenderData>(
                 symbol->id(), [](SymbolLayer::RenderData& d) { return d.skinnedTransform; });
         }},
    };
    const float degree = std::numbers::pi_v<float> / 180;
    for (const Kind& kind : kinds)
        for (const float turn : {0.0f, 30 * degree, 45 * degree, 90 * degree}) {
            SCOPED_TRACE(std::string(kind.label) + " turned " + std::to_string(int(std::round(turn / degree))) + "°");
            words->visible = kind.layer == words;
            symbol->visible = kind.layer == symbol;
            *kind.own = kind.rest;
            turnBone(*kind.rig, turn);
            for (const GUID& id : {words->id(), symbol->id(), wordsRig->id(), paintRig->id()}) clip().markLayerAsUpdated(id);
            TransformTool& tool = use(kind.layer->id());
            const std::shared_ptr<TransformGizmo>& gizmo = tool.transformGizmo();
            ASSERT_TRUE(gizmo && gizmo->superview() && !gizmo->isHidden());
            const std::optional<Transform> skinned = kind.skinned();
            ASSERT_TRUE(skinned) << "the bone moves the layer";
            EXPECT_NEAR(std::remainder(skinned->rotation - turn, 2 * std::numbers::pi_v<float>), 0, 1e-4f);
            const DrawnPixels before = drawn();
            ASSERT_GT(before.centres().size(), 100u) << "the layer is drawn on the frame";

            // The corners where the drawn matrix puts the rectangle's.
            const Rect rect = kind.rect();
            const AffineTransform drawnToWorld =
                kind.layer->getParentToWorld(editor().currentRenderData()).value_or(AffineTransform{}) *
                skinned->getAffineTransform();
            std::vector<Float2> corners;
            for (size_t k = 0; k < 8; ++k) {
                const GizmoHandle& h = *gizmo->resizeHandles()[k];
                ASSERT_FALSE(h.isHidden()) << "handle " << k;
                const Float2 at = worldOf(Float2(h.center()));
                const Float2 due = drawnToWorld * (rect.origin + TransformGizmo::RESIZE_HANDLE_PLACES[k] * rect.size);
                EXPECT_LT(distance(at, due), 0.05f) << "handle " << k << " at " << at.x << ", " << at.y << ", the drawn rectangle's "
                                                   << due.x << ", " << due.y;
                if (k < 4) corners.push_back(at);
            }
            EXPECT_EQ(pointsOutside(before.centres(), corners, 1), 0) << "drawn pixels outside the box";
            ASSERT_FALSE(gizmo->pivotHandle()->isHidden());
            EXPECT_LT(distance(worldOf(Float2(gizmo->pivotHandle()->center())), drawnToWorld * *kind.rest.pivot), 0.05f)
                << "the pivot handle where the layer's pivot is drawn";
            const Float2 middle = (corners[0] + corners[2]) / 2;
            if (kind.layer == symbol)
                for (size_t k = 0; k < 8; ++k) {
                    const Float2 at = worldOf(Float2(gizmo->resizeHandles()[k]->center()));
                    const Float2 in = (middle - at) / length(middle - at) * 2;
                    EXPECT_TRUE(before.at(at + in)) << "the square just inside handle " << k;
                    EXPECT_FALSE(before.at(at - in)) << "nothing just outside handle " << k;
                }
            // A touch a unit and a half inside and outside each long side, a quarter along it (clear of
            // the handles' reach): on the gizmo inside only.
            const auto screenOf = [&](Float2 world) { return canvas->canvasToScreen() * (canvas->worldToCanvas() * world); };
            for (const size_t k : {0, 2}) {
                const Float2 a = corners[k], b = corners[(k + 1) % 4];
                const Float2 along = a + (b - a) * 0.25f;
                const Float2 inward = (middle - along) - (b - a) * (dot(middle - along, b - a) / dot(b - a, b - a));
                const Float2 step = inward / length(inward) * 1.5f;
                const Float2 inside = screenOf(along + step), outside = screenOf(along - step);
                EXPECT_TRUE(gizmo->pointInside({inside.x, inside.y})) << "just inside side " << k;
                EXPECT_FALSE(gizmo->pointInside({outside.x, outside.y})) << "just outside side " << k;
            }

            // The body dragged 30 screen points right and 15 down: the own position moves by that.
            const Float2 down = screenOf(middle), moved{30, 15};
            history().beginEdits();
            gizmo->dragBody(BEGAN, down);
            gizmo->dragBody(CHANGED, down + moved * 0.5f);
            gizmo->dragBody(ENDED, down + moved);
            history().endEdits();
            ed().setNeedsRefresh(RefreshFlags::modifyAnimation);
            ed().refresh();
            const Float2 delta = worldOf(down + moved) - worldOf(down);
            EXPECT_LT(distance(kind.own->position, kind.rest.position + delta), 1e-3f)
                << "the own position at " << kind.own->position.x << ", " << kind.own->position.y;
            EXPECT_EQ(kind.own->rotation, 0);

            // The far corner from the pivot, dragged on from the pivot to a quarter further.
            GizmoHandle& far = *gizmo->resizeHandles()[2];
            const Float2 pivot = Float2(gizmo->pivotHandle()->center()), from = Float2(far.center());
            const Float2 to = pivot + (from - pivot) * 1.25f;
            const Transform beforeScale = *kind.own;
            history().beginEdits();
            gizmo->dragHandle(far, BEGAN, from);
            gizmo->dragHandle(far, CHANGED, pivot + (from - pivot) * 1.1f);
            gizmo->dragHandle(far, ENDED, to);
            history().endEdits();
            ed().setNeedsRefresh(RefreshFlags::modifyAnimation);
            ed().refresh();
            EXPECT_NEAR(kind.own->scale.x, 1.25f, 1e-3f);
            EXPECT_NEAR(kind.own->scale.y, 1.25f, 1e-3f);
            EXPECT_EQ(kind.own->rotation, 0) << "the own rotation kept";
            EXPECT_LT(distance(kind.own->position, beforeScale.position), 1e-3f) << "about the pivot";
            EXPECT_LT(distance(Float2(far.center()), to), 0.5f) << "the corner under the touch";
            EXPECT_LT(distance(Float2(gizmo->pivotHandle()->center()), pivot), 0.5f) << "the pivot stays";
            // Drawn scaled about the pivot: inside the box again.
            std::vector<Float2> after;
            for (size_t k = 0; k < 4; ++k) after.push_back(worldOf(Float2(gizmo->resizeHandles()[k]->center())));
            const DrawnPixels scaled = drawn();
            EXPECT_GT(scaled.centres().size(), before.centres().size() * 14 / 10) << "drawn larger";
            EXPECT_EQ(pointsOutside(scaled.centres(), after, 1), 0) << "drawn pixels outside the scaled box";

            // The pivot moved to the middle of the content (as a change of a text's size moves it):
            // the middle of the box, which stays.
            ASSERT_TRUE(autoAdjustPivot(editor(), {kind.layer->id(), std::nullopt}, false));
            ed().setNeedsRefresh(RefreshFlags::modifyLayerProperty);
            ed().refresh();
            const Float2 centre = (after[0] + after[2]) / 2;
            EXPECT_LT(distance(worldOf(Float2(gizmo->pivotHandle()->center())), centre), 0.05f) << "the pivot in the middle";
            for (size_t k = 0; k < 4; ++k)
                EXPECT_LT(distance(worldOf(Float2(gizmo->resizeHandles()[k]->center())), after[k]), 0.05f) << "corner " << k;
            ed().setSelectedTool(std::nullopt);
        }
}

// The same text and symbol turned 45° by their bones, chosen with a blue square far from them: the
// box round both takes the outline of each layer where it is drawn, the turned rectangle's
// corners, and every drawn pixel of the layer lies inside its outline, before a drag of the box's
// far corner scales them and while it does. The outline was the box round the turned rectangle
// in the layer's own frame, carried by the box's change, which the symbol bones turn about a
// point of their own leaves behind.
TEST_F(TransformOverlayFixture, TheOutlineOfALayerTurnedByABoneAmongSeveralIsWhereItIsDrawn) {
    editor().mutableEditState().effectsEnabled = true;
    const auto [words, wordsRig] = textWithItsOwnBone("words");
    words->transform = Transform{{50, 20}, 0, {1, 1}, Float2{0, 0}};
    const Rect square(0, 0, 40, 24);
    const auto [symbol, paintRig] = symbolOnThePaintsBone(square);
    ASSERT_TRUE(symbol);
    symbol->transform = Transform{{44, 30}, 0, {1, 1}, Float2{0, 0}};
    auto blue = addSquare(clip(), *drawing, "blue", std::nullopt);
    blue->shapes.push_back(test::squareShape(Rect(4, 70, 8, 8), Fill::color({0, 0, 1, 1})));
    const float turn = std::numbers::pi_v<float> / 4;
    turnBone(*wordsRig, turn);
    turnBone(*paintRig, turn);
    struct Kind {
        const char* label;
        std::shared_ptr<BaseLayer> layer;
        std::function<std::pair<Rect, std::optional<Transform>>()> drawnAs;  // its rectangle and skinned transform
    };
    const Kind kinds[] = {
        {"a text", words,
         [&] {
             return editor().currentRenderData().withRenderData<TextLayer::RenderData>(words->id(), [](TextLayer::RenderData& d) {
                 return std::pair{d.layoutData ? d.layoutData->textBounds : Rect::zero, d.skinnedTransform};
             });
         }},
        {"a symbol", symbol,
         [&] {
             return std::pair{square, editor().currentRenderData().withRenderData<SymbolLayer::RenderData>(
                                          symbol->id(), [](SymbolLayer::RenderData& d) { return d.skinnedTransform; })};
         }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.label);
        words->visible = kind.layer == words;
        symbol->visible = kind.layer == symbol;
        for (const GUID& id : {words->id(), symbol->id(), wordsRig->id(), paintRig->id()}) clip().markLayerAsUpdated(id);
        state().secondarySelectedDrawingLayers = {blue->id()};
        TransformTool& tool = use(kind.layer->id());
        ASSERT_EQ(tool.currentSubTool()->type(), TransformSubToolType::multiLayer);
        MultiLayerTransformSubTool& several = tool.multiLayerTransformSubTool();
        const std::shared_ptr<TransformGizmo>& gizmo = tool.transformGizmo();
        // The outlines in world units, four corners a layer, in the order they are drawn.
        const auto outlines = [&] {
            RenderQueue queue;
            several.renderOverlay(queue);
            std::vector<std::vector<Float2>> quads;
            const LineNode* node = queue.nodes.empty() ? nullptr : queue.nodes.front().tryAs<LineNode>();
            if (!node) return quads;
            const AffineTransform toWorld = canvas->worldToCanvas().inverted() * node->view;
            for (size_t i = 0; i + 4 <= node->lines.size(); i += 4) {
                quads.emplace_back();
                for (size_t k = 0; k < 4; ++k) quads.back().push_back(toWorld * node->lines[i + k].start);
            }
            return quads;
        };
        const auto [rect, skinned] = kind.drawnAs();
        ASSERT_TRUE(skinned) << "the bone moves the layer";
        const AffineTransform drawnToWorld =
            kind.layer->getParentToWorld(editor().currentRenderData()).value_or(AffineTransform{}) * skinned->getAffineTransform();
        const std::vector<Float2> due{drawnToWorld * rect.origin, drawnToWorld * (rect.origin + Float2{rect.size.x, 0}),
                                      drawnToWorld * (rect.origin + rect.size), drawnToWorld * (rect.origin + Float2{0, rect.size.y})};
        const std::vector<std::vector<Float2>> before = outlines();
        ASSERT_EQ(before.size(), 2u) << "an outline a layer";
        std::optional<size_t> mine;
        for (size_t q = 0; q < before.size(); ++q) {
            float off = 0;
            for (size_t k = 0; k < 4; ++k) off = std::max(off, distance(before[q][k], due[k]));
            if (off < 0.05f) mine = q;
        }
        ASSERT_TRUE(mine) << "an outline on the turned rectangle's corners";
        const DrawnPixels shown = drawn();
        ASSERT_GT(shown.centres().size(), 100u);
        EXPECT_EQ(pointsOutside(shown.centres(), before[*mine], 1), 0) << "drawn pixels outside its outline";

        // The far corner dragged away from the pivot, the drag not yet let go.
        GizmoHandle& far = *gizmo->resizeHandles()[2];
        const Float2 pivot = Float2(gizmo->pivotHandle()->center()), from = Float2(far.center());
        history().beginEdits();
        gizmo->dragHandle(far, BEGAN, from);
        gizmo->dragHandle(far, CHANGED, pivot + (from - pivot) * 1.3f);
        ed().setNeedsRefresh(RefreshFlags::modifyAnimation);
        ed().refresh();
        const DrawnPixels scaled = drawn();
        EXPECT_GT(scaled.centres().size(), shown.centres().size() * 14 / 10) << "drawn larger";
        const std::vector<std::vector<Float2>> during = outlines();
        ASSERT_EQ(during.size(), 2u);
        EXPECT_EQ(pointsOutside(scaled.centres(), during[*mine], 1), 0) << "drawn pixels outside its outline while scaled";
        gizmo->dragHandle(far, ENDED, pivot + (from - pivot) * 1.3f);
        history().endEdits();
        ed().setSelectedTool(std::nullopt);
        state().secondarySelectedDrawingLayers.clear();
    }
}

// A text and a symbol that a bone of their animation layer turns 30° (stretched half again, or
// squashed to nothing), a text that a bone of its own turns (on a second layer, its pivot off the
// bone's root) and an unturned square, chosen together. A drag of the box's far corner that scales
// it, one of its rotation handle that turns it, one of its body that moves it and a horizontal
// flip carry every layer's rectangle as drawn with the box: its corners stay where they were in
// the box, against the box's corners, while a drag goes on and once it is let go, its outline on
// them and every drawn pixel inside the box; one undo puts every layer back. A bone squashed to
// nothing cannot be taken back through: the layers it carries take the box's change on their own
// transforms. The box's change went to the transforms under the animation layer's bone, which
// turned the change once more, so that those two layers moved off the box.
TEST_F(TransformOverlayFixture, EveryLayerAmongSeveralFollowsTheBoxWhereItIsDrawn) {
    editor().mutableEditState().effectsEnabled = true;
    const Rect square(0, 0, 40, 24);
    const auto [symbol, paintRig] = symbolOnThePaintsBone(square);
    ASSERT_TRUE(symbol);
    symbol->transform = Transform{{44, 30}, 0, {1, 1}, Float2{0, 0}};
    auto words = redText("words", *drawing);
    words->transform = Transform{{58, 12}, 0, {1, 1}, Float2{0, 0}};
    paintRig->bones[0].boundLayers.insert(words->id());
    addTimelineLayer(clip(), "ink", {{1, 4}});
    const auto [inked, inkedRig] = textWithItsOwnBone("inked", clip().drawings[GUID("ink.1")].get());
    inked->transform = Transform{{14, 40}, 0, {1, 1}, Float2{20, 6}};
    auto plain = addSquare(clip(), *drawing, "plain", Rect(4, 70, 8, 8));
    const float degree = std::numbers::pi_v<float> / 180;
    turnBone(*inkedRig, 30 * degree);

    const auto set = [&]() -> RenderDataSet& { return editor().currentRenderData(); };
    const auto textAsDrawn = [&](const GUID& id) {
        return set().withRenderData<TextLayer::RenderData>(id, [](TextLayer::RenderData& d) {
            return std::pair{d.layoutData ? d.layoutData->textBounds : Rect::zero,
                             (d.skinnedTransform ? *d.skinnedTransform : d.transform).getAffineTransform()};
        });
    };
    struct Member {
        const char* label;
        std::shared_ptr<BaseLayer> layer;
        std::function<std::pair<Rect, AffineTransform>()> drawnAs;  // its rectangle and the matrix it is drawn with
        bool onTheLayersBone;
    };
    const Member members[] = {
        {"the symbol", symbol,
         [&] {
             return std::pair{square, set().withRenderData<SymbolLayer::RenderData>(symbol->id(), [](SymbolLayer::RenderData& d) {
                                  return (d.skinnedTransform ? *d.skinnedTransform : d.transform).getAffineTransform();
                              })};
         },
         true},
        {"the text on the layer's bone", words, [&] { return textAsDrawn(words->id()); }, true},
        {"the text on its own bone", inked, [&] { return textAsDrawn(inked->id()); }, false},
        {"the square", plain, [&] { return std::pair{Rect(4, 70, 8, 8), plain->getLocalToParent(set())}; }, false},
    };
    // In world units, in the order of the box's corners.
    const auto drawnCorners = [&](const Member& m) {
        const auto [rect, placed] = m.drawnAs();
        const AffineTransform toWorld = m.layer->getParentToWorld(set()).value_or(AffineTransform{}) * placed;
        std::vector<Float2> corners;
        for (size_t k = 0; k < 4; ++k)
            corners.push_back(toWorld * (rect.origin + TransformGizmo::RESIZE_HANDLE_PLACES[k] * rect.size));
        return corners;
    };
    const auto placed = [&](const Member& m) {
        return m.layer->getParentToWorld(set()).value_or(AffineTransform{}) * m.layer->getLocalToParent(set());
    };
    const auto expectNearMatrix = [](const AffineTransform& got, const AffineTransform& want) {
        for (const auto& [a, b] : {std::pair{got.a, want.a}, {got.b, want.b}, {got.c, want.c}, {got.d, want.d}})
            EXPECT_NEAR(a, b, 1e-4f);
        EXPECT_NEAR(got.tx, want.tx, 1e-2f);
        EXPECT_NEAR(got.ty, want.ty, 1e-2f);
    };
    // A point in the box's own coordinates, (0, 0) at its first corner and (1, 1) at its third.
    const auto inBox = [](const std::vector<Float2>& box, Float2 p) {
        const Float2 u = box[1] - box[0], v = box[3] - box[0], q = p - box[0];
        return Float2{cross(q, v), cross(u, q)} / cross(u, v);
    };
    const auto fromBox = [](const std::vector<Float2>& box, Float2 at) {
        return box[0] + (box[1] - box[0]) * at.x + (box[3] - box[0]) * at.y;
    };
    const auto rotated = [](Float2 v, float angle) {
        return Float2{std::cos(angle) * v.x - std::sin(angle) * v.y, std::sin(angle) * v.x + std::cos(angle) * v.y};
    };
    using Check = std::function<void(const char* phase)>;
    // A drag of the handle in one edit group, as the gizmo's gesture holds one, checked halfway
    // and once let go.
    const auto dragOf = [&](std::function<GizmoHandle&(TransformGizmo&)> handle,
                            std::function<Float2(Float2 from, Float2 pivot, float part)> to) {
        return [&, handle, to](TransformTool& tool, const Check& check) {
            TransformGizmo& gizmo = *tool.transformGizmo();
            GizmoHandle& held = handle(gizmo);
            const Float2 from = Float2(held.center()), pivot = Float2(gizmo.pivotHandle()->center());
            history().beginEdits();
            gizmo.dragHandle(held, BEGAN, from);
            for (const float part : {0.5f, 1.0f}) {
                gizmo.dragHandle(held, part < 1 ? CHANGED : ENDED, to(from, pivot, part));
                ed().setNeedsRefresh(RefreshFlags::modifyAnimation);
                ed().refresh();
                check(part < 1 ? "while dragged" : "let go");
            }
            history().endEdits();
        };
    };
    struct Change {
        const char* label;
        std::function<void(TransformTool&, const Check&)> make;
    };
    const Change changes[] = {
        {"the far corner scales the box",
         dragOf([](TransformGizmo& g) -> GizmoHandle& { return *g.resizeHandles()[2]; },
                [](Float2 from, Float2 pivot, float part) { return pivot + (from - pivot) * (1 + 0.3f * part); })},
        {"the rotation handle turns the box",
         dragOf([](TransformGizmo& g) -> GizmoHandle& { return *g.rotationHandle(); },
                [&](Float2 from, Float2 pivot, float part) { return pivot + rotated(from - pivot, 40 * degree * part); })},
        {"a drag of the body moves the box",
         [&](TransformTool& tool, const Check& check) {
             TransformGizmo& gizmo = *tool.transformGizmo();
             const Float2 from = gizmo.getContentCenterInScreenSpace(), by{30, 15};
             history().beginEdits();
             gizmo.dragBody(BEGAN, from);
             for (const float part : {0.5f, 1.0f}) {
                 gizmo.dragBody(part < 1 ? CHANGED : ENDED, from + by * part);
                 ed().setNeedsRefresh(RefreshFlags::modifyAnimation);
                 ed().refresh();
                 check(part < 1 ? "while dragged" : "let go");
             }
             history().endEdits();
         }},
        {"a horizontal flip mirrors the box",
         [&](TransformTool& tool, const Check& check) {
             tool.currentSubTool()->flip({-1, 1});
             ed().setNeedsRefresh(RefreshFlags::modifyAnimation);
             ed().refresh();
             check("flipped");
         }},
    };
    struct Pose {
        const char* label;
        std::optional<float> length;  // of the layer's bone, 30 at rest
    };
    const Pose poses[] = {{"the layer's bone turned", std::nullopt},
                          {"the layer's bone stretched", 45.0f},
                          {"the layer's bone squashed to nothing", 0.0f}};
    for (const Pose& pose : poses)
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(pose.label) + ", " + change.label);
            turnBone(*paintRig, 30 * degree);
            if (pose.length) {
                KeyframeChannelData stretch;
                stretch.insertKeyframe(0, EasingCurve::linear(), KeyframeSingleValue{*pose.length}, 0);
                paintRig->keyframes->set(BoneEffect::Channels::SCALE(0), std::move(stretch));
            }
            const bool squashed = pose.length == 0.0f;
            for (const GUID& id : {words->id(), symbol->id(), inked->id(), paintRig->id(), inkedRig->id()})
                clip().markLayerAsUpdated(id);
            state().secondarySelectedDrawingLayers = {words->id(), inked->id(), plain->id()};
            TransformTool& tool = use(symbol->id());
            ASSERT_EQ(tool.currentSubTool()->type(), TransformSubToolType::multiLayer);
            MultiLayerTransformSubTool& several = tool.multiLayerTransformSubTool();
            const std::shared_ptr<TransformGizmo>& gizmo = tool.transformGizmo();
            const auto boxCorners = [&] {
                std::vector<Float2> corners;
                for (size_t k = 0; k < 4; ++k) corners.push_back(worldOf(Float2(gizmo->resizeHandles()[k]->center())));
                return corners;
            };
            const auto hasOutline = [&](const std::vector<Float2>& corners) {
                RenderQueue queue;
                several.renderOverlay(queue);
                const LineNode* node = queue.nodes.empty() ? nullptr : queue.nodes.front().tryAs<LineNode>();
                if (!node) return false;
                const AffineTransform toWorld = canvas->worldToCanvas().inverted() * node->view;
                for (size_t i = 0; i + 4 <= node->lines.size(); i += 4) {
                    float off = 0;
                    for (size_t k = 0; k < 4; ++k) off = std::max(off, distance(toWorld * node->lines[i + k].start, corners[k]));
                    if (off < 0.1f) return true;
                }
                return false;
            };

            const DrawnPixels shown = drawn();
            ASSERT_GT(shown.centres().size(), 300u);
            const std::vector<Float2> box = boxCorners();
            std::vector<std::vector<Float2>> started, placesInBox;
            std::vector<AffineTransform> before;
            for (const Member& m : members) {
                SCOPED_TRACE(m.label);
                const std::vector<Float2> corners = drawnCorners(m);
                const Float2 along = corners[1] - corners[0];
                if (!squashed || !m.onTheLayersBone) {
                    EXPECT_NEAR(std::asin(along.y / length(along)), m.layer == plain ? 0 : 30 * degree, 1e-3f)
                        << "as its bone turns it";
                }
                EXPECT_TRUE(hasOutline(corners)) << "its outline on its rectangle";
                started.push_back(corners);
                placesInBox.emplace_back();
                for (const Float2 c : corners) placesInBox.back().push_back(inBox(box, c));
                before.push_back(placed(m));
            }
            EXPECT_EQ(pointsOutside(shown.centres(), box, 1), 0) << "drawn pixels outside the box";

            change.make(tool, [&](const char* phase) {
                SCOPED_TRACE(phase);
                const DrawnPixels now = drawn();
                const std::vector<Float2> changed = boxCorners();
                EXPECT_GT(distance(changed[2], box[2]), 2) << "the box changes";
                for (size_t i = 0; i < std::size(members); ++i) {
                    SCOPED_TRACE(members[i].label);
                    const std::vector<Float2> corners = drawnCorners(members[i]);
                    EXPECT_TRUE(hasOutline(corners)) << "its outline on its rectangle";
                    if (squashed && members[i].onTheLayersBone) {
                        expectNearMatrix(placed(members[i]), several.temporaryTransform().getAffineTransform() * before[i]);
                        continue;
                    }
                    for (size_t k = 0; k < 4; ++k) {
                        const Float2 due = fromBox(changed, placesInBox[i][k]);
                        EXPECT_LT(distance(corners[k], due), 0.1f) << "corner " << k << " at " << corners[k].x << ", "
                                                                   << corners[k].y << ", due at " << due.x << ", " << due.y;
                    }
                }
                if (!squashed) {
                    EXPECT_EQ(pointsOutside(now.centres(), changed, 1), 0) << "drawn pixels outside the box";
                }
            });

            ed().setSelectedTool(std::nullopt);
            ed().refresh();
            pemlark::undo(ed());
            (void)drawn();
            for (size_t i = 0; i < std::size(members); ++i) {
                SCOPED_TRACE(std::string(members[i].label) + " undone");
                expectNearMatrix(placed(members[i]), before[i]);
                const std::vector<Float2> corners = drawnCorners(members[i]);
                for (size_t k = 0; k < 4; ++k) EXPECT_LT(distance(corners[k], started[i][k]), 1e-3f) << "corner " << k;
            }
            state().secondarySelectedDrawingLayers.clear();
        }
}

// The motion path of a layer whose position moves along straight, eased and curved keyframes,
// and inside a turned and stretched group: each dot lies where the middle of the layer's small
// square is drawn at that frame.
TEST_F(TransformOverlayFixture, TheMotionPathsDotsAreWhereTheLayerIsDrawnAtEachFrame) {
    struct Case {
        const char* label;
        std::vector<PathControlPoint> keys;  // at local frames 0, 6, 12, …
        EasingCurve easing;
        std::optional<Transform> group;
    };
    const Case cases[] = {
        {"straight", {{{20, 20}, {}, {}}, {{100, 70}, {}, {}}}, EasingCurve::linear(), std::nullopt},
        {"eased", {{{20, 70}, {}, {}}, {{100, 20}, {}, {}}},
         EasingCurve::withMode(EasingCurve::Kind::cubic, EasingMode::easeInOut), std::nullopt},
        {"curved", {{{20, 70}, {}, {30, -60}}, {{100, 70}, {-30, -60}, {}}}, EasingCurve::linear(), std::nullopt},
        {"in a turned and stretched group", {{{-30, -10}, {}, {}}, {{30, 10}, {}, {}}, {{10, 25}, {}, {}}},
         EasingCurve::linear(), Transform{{64, 48}, 0.5f, {1.3f, 0.7f}, Float2{0, 0}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string id = "mover " + std::to_string(n++);
        auto mover = addSquare(clip(), *drawing, id, Rect(-3, -3, 6, 6));
        mover->transform.pivot = Float2{0, 0};
        KeyframeChannelData pos;
        for (size_t k = 0; k < c.keys.size(); ++k) {
            pos.localFrames.push_back(int64_t(k) * 6);
            pos.easingCurves.push_back(c.easing);
        }
        pos.values.storage = c.keys;
        mover->keyframes = KeyframeData{};
        mover->keyframes->data[KeyframeChannel::channel("pos")] = pos;
        std::shared_ptr<GroupLayer> parent;
        if (c.group) {
            parent = group(id + " group", {mover->id()});
            parent->transform = *c.group;
        }
        clip().markLayerAsUpdated(mover->id());
        // The drawing is long enough for the whole path.
        drawing->end = 1 + 6 * int64_t(c.keys.size());
        clip().markDrawingAsUpdated(drawing->id());
        editor().setCurrentFrame(drawing->start);
        TransformTool& tool = use(mover->id());
        TransformableLayerTransformSubTool& sub = tool.transformableLayerTransformSubTool();
        ASSERT_TRUE(sub.shouldShowMotionPath());
        ASSERT_TRUE(sub.motionPathGizmo());
        const std::vector<Float2> dots = sub.motionPathGizmo()->allPositionsInScreenSpace();
        ASSERT_EQ(dots.size(), size_t(6 * (c.keys.size() - 1) + 1));
        for (size_t f = 0; f < dots.size(); f += 1) {
            editor().setCurrentFrame(drawing->start + int64_t(f));
            const std::vector<Float2> covered = drawn().centres();
            ASSERT_FALSE(covered.empty()) << "frame " << f;
            Float2 centre{0, 0};
            for (const Float2 p : covered) centre += p;
            centre = centre / float(covered.size());
            const Float2 dot = worldOf(dots[f]);
            EXPECT_LT(distance(dot, centre), 0.6f)
                << "local frame " << f << ": the dot at " << dot.x << ", " << dot.y << ", the square drawn round "
                << centre.x << ", " << centre.y;
        }
        editor().setCurrentFrame(drawing->start);
        if (parent) parent->visible = false;
        mover->visible = false;
        clip().markLayerAsUpdated(mover->id());
        ed().setSelectedTool(std::nullopt);
    }
}

}  // namespace
}  // namespace pemlark::test
