// Where the bone and mesh tools put what a finger makes on the canvas: a bone dragged through the
// window and a mesh point tapped there lie under the finger, stored in the space of the effect's
// target and drawn by their gizmos at the same place, for an effect on the animation layer and on
// a content layer, each under moved, turned and scaled parents, with the canvas zoomed, panned,
// turned, flipped or its view away from the window's corner. The expected places are worked out
// here from the layers' own transforms, not through the tools' mapping.
#include "engine/editor/toolhost/EditorEffects.hpp"
#include "engine/tools/bone/BoneGizmo.hpp"
#include "engine/tools/bone/BoneTool.hpp"
#include "engine/tools/mesh/MeshGizmo.hpp"
#include "engine/tools/mesh/MeshTool.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/foundation/Transform.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/effects/BoneEffect.hpp"
#include "engine/model/layers/effects/MeshEffect.hpp"
#include "engine/model/layers/transform/TransformLayer.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/OverlayNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "tests/editor/PixelTextureTestSupport.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace pemlark::test {
namespace {

using ui::TouchPhase;

class EffectToolsUnderTheFinger : public PixelTextureFixture {
protected:
    void SetUp() override {
        PixelTextureFixture::SetUp();
        // Touches land on the canvas, not on the screen's empty host view above it.
        screen->host->view()->removeFromSuperview();
        selectPaintDrawing();
        ink = pixelLayer("ink");
        // The animation layer hangs under a moved, turned and scaled top-level layer.
        carrier = std::make_shared<TransformLayer>(GUID("carrier"));
        carrier->transform.position = {9, -4};
        carrier->transform.rotation = 0.35f;
        carrier->transform.scale = {1.5f, 1.5f};
        clip().layers.add(carrier);
        clip().data.animationLayerOrder.push_back(carrier->id());
        clip().markLayerAsAdded(carrier->id());
        clip().data.transformHierarchy.add(carrier->id(), nullptr, 0);
        clip().data.transformHierarchy.add(GUID("paint"), &carrier->id(), 0);
        clip().refreshFlags.allAreDirty = true;
    }
    void TearDown() override {
        carrier.reset();
        ink.reset();
        PixelTextureFixture::TearDown();
    }

    // The effect of the kind added to the target and selected, with its tool.
    template <class Effect>
    std::shared_ptr<Effect> addEffect(const std::string& id, const GUID& target) {
        auto effect = std::make_shared<Effect>(GUID(id));
        effect->effectTargetId = target;
        clip().layers.add(effect);
        clip().markLayerAsAdded(effect->id());
        clip().layers[target]->effects = std::vector<GUID>{effect->id()};
        clip().markLayerAsUpdated(target);
        return effect;
    }
    void chooseToolFor(ToolType tool, const BaseLayer& effect) {
        const GUID& target = *effect.effectTargetId;
        state().selectedDrawingLayer = target == ink->id() ? std::optional(ink->id()) : std::nullopt;
        chooseTool(tool, target == ink->id() ? std::optional(ink->id()) : std::nullopt);
        selectEffect(ed(), effect.id());
        ed().setNeedsRefresh(RefreshFlags::changeToolState | RefreshFlags::changeEffect);
        ed().refresh();
    }

    // From the target's own space to the world, made from the stored transforms: the carrier's,
    // then, for the content layer, its own (the animation layer adds none of its own).
    AffineTransform targetToWorld(const GUID& target) const {
        const AffineTransform carried = carrier->transform.getAffineTransform();
        return target == ink->id() ? carried * ink->transform.getAffineTransform() : carried;
    }
    // From the world to the window's points, through the canvas's view and its view's place.
    Float2 worldToWindow(Float2 world) const {
        const graphics::Point origin = view->frame().origin;
        return canvas->canvasToScreen() * (canvas->worldToCanvas() * world) + Float2{float(origin.x), float(origin.y)};
    }
    // A point of the canvas's drawing space in the window's points.
    Float2 canvasToWindow(Float2 p) const {
        const graphics::Point origin = view->frame().origin;
        return canvas->canvasToScreen() * p + Float2{float(origin.x), float(origin.y)};
    }
    // Where a handle sprite drawn through the canvas projection sits on the canvas.
    Float2 spriteCentre(const AffineTransform& mvp) const {
        const Int2 size = canvas->size();
        return {(mvp.tx + 1) * float(size.x) / 2, (1 - mvp.ty) * float(size.y) / 2};
    }
    static void expectAt(Float2 got, Float2 want, const std::string& what) {
        EXPECT_NEAR(got.x, want.x, 0.5f) << what;
        EXPECT_NEAR(got.y, want.y, 0.5f) << what;
    }

    std::shared_ptr<PixelLayer> ink;
    std::shared_ptr<TransformLayer> carrier;
};

TEST_F(EffectToolsUnderTheFinger, ABoneDraggedAndAMeshPointTappedLieUnderTheFingerAndAreDrawnThere) {
    struct View {
        const char* what;
        Transform transform;  // the canvas's view; none keeps it as it is
        bool flipX;
        Float2 viewOrigin;  // the canvas view's place in the window
    };
    const View views[] = {
        {"the view unzoomed at the world's origin", {}, false, {0, 0}},
        {"zoomed in and panned", {{-30, -12}, 0, {2.5f, 2.5f}}, false, {0, 0}},
        {"zoomed out, turned and flipped", {{20, 6}, 0.5f, {0.6f, 0.6f}}, true, {0, 0}},
        {"the canvas view away from the window's corner", {{4, 2}, -0.3f, {1.2f, 1.2f}}, false, {6, 4}},
    };
    struct Target {
        const char* what;
        GUID id;
    };
    const Target targets[] = {{"on the animation layer", GUID("paint")}, {"on the content layer", GUID("ink")}};
    ink->transform.position = {5, 3};
    ink->transform.rotation = -0.6f;
    ink->transform.scale = {0.8f, 1.3f};
    clip().markLayerAsUpdated(ink->id());
    const Float2 a{20, 14}, b{42, 33}, c{30, 20};  // window points inside the canvas view
    int n = 0;
    for (const View& v : views) {
        for (const Target& t : targets) {
            const std::string what = std::string(t.what) + ", " + v.what;
            SCOPED_TRACE(what);
            view->setFrame(graphics::Rect{{v.viewOrigin.x, v.viewOrigin.y}, {POINTS_W, POINTS_H}});
            canvas->setFlipX(v.flipX);
            canvas->setWorldFlipToCanvas(v.transform, false, 0);
            const std::string k = std::to_string(++n);

            auto rig = addEffect<BoneEffect>("rig" + k, t.id);
            chooseToolFor(ToolType::bone, *rig);
            BoneTool& bones = ed().toolOf<BoneTool>(ToolType::bone);
            BoneToolState addBones = bones.state();
            addBones.editMode = BoneToolState::EditMode::addBones;
            bones.setState(addBones);
            ed().refresh();
            fingerDrag(a, b);
            ASSERT_EQ(rig->bones.size(), 1u);
            const BonePose& pose = rig->bones[0].bindPose;
            const AffineTransform toWorld = targetToWorld(t.id);
            expectAt(worldToWindow(toWorld * pose.position), a, "the bone's root where the finger went down");
            expectAt(worldToWindow(toWorld * boneEndPoint(pose.position, pose.rotation, pose.scale)), b,
                     "its tip where the finger left");
            RenderQueue drawn;
            bones.gizmo()->render(drawn);
            ASSERT_FALSE(drawn.nodes.empty());
            const LineNode* kite = drawn.nodes.front().tryAs<LineNode>();
            ASSERT_TRUE(kite && kite->lines.size() == 4) << "the selected bone's kite first";
            expectAt(canvasToWindow(kite->lines[0].start), a, "the kite drawn from the root");
            expectAt(canvasToWindow(kite->lines[1].end), b, "to the tip");

            auto mesh = addEffect<MeshEffect>("mesh" + k, t.id);
            chooseToolFor(ToolType::mesh, *mesh);
            MeshTool& points = ed().toolOf<MeshTool>(ToolType::mesh);
            points.setState(MeshToolState{MeshToolState::EditMode::add});
            ed().refresh();
            touch(2, TouchPhase::began, c);
            wait(1.0 / 60);
            touch(2, TouchPhase::ended, c);
            ASSERT_TRUE(waitUntil([&] { return !mesh->controlPoints.empty(); })) << "the tap adds a point";
            expectAt(worldToWindow(toWorld * mesh->controlPoints[0]), c, "the mesh point under the finger");
            RenderQueue handles;
            points.gizmo()->render(handles);
            ASSERT_EQ(handles.nodes.size(), 1u) << "one point: its handle alone";
            const auto* sprites = handles.nodes.front().tryAs<BatchedCompositeNode>();
            ASSERT_TRUE(sprites && sprites->mvp.size() == 1u);
            expectAt(canvasToWindow(spriteCentre(sprites->mvp[0])), c, "its handle drawn there");
        }
    }
}

}  // namespace
}  // namespace pemlark::test
