// A pixel layer added from the layers panel (+ ▸ Layer) to a drawing whose animation layer has
// bones, painted with the brush: the frame shows its strokes where the bones take them while the
// brush holds the layer, before its first stroke is written back and after, as once the brush
// has let go of it.
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/effects/BoneEffect.hpp"
#include "engine/ui/editor/EditorPanels.hpp"
#include "engine/ui/editor/EditorPopovers.hpp"
#include "tests/testkit/FrameCompareSupport.hpp"
#include "tests/ui/ReopenedProjectTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace pemlark::reopentest {
namespace {

// The dark pixels of a frame right of x = 200, where the new layer's strokes lie: how many, and
// their bounds.
struct Ink {
    long count = 0;
    IntRect box;
};

Ink inkRightOf200(const std::vector<uint32_t>& frame, int64_t width) {
    Ink ink;
    std::optional<IntRect> box;
    for (size_t i = 0; i < frame.size(); ++i) {
        const int64_t x = int64_t(i) % width, y = int64_t(i) / width;
        const uint32_t p = frame[i];
        if (x < 200 || ((p >> 24) & 0xff) <= 128 || (p & 0xffffff) >= 0x404040) continue;
        ++ink.count;
        box = box ? box->unionWith(IntRect{x, y, 1, 1}) : IntRect{x, y, 1, 1};
    }
    ink.box = box.value_or(IntRect{});
    return ink;
}

class SkinnedNewLayerTest : public ReopenFixture {
protected:
    [[nodiscard]] Ink inkShown() {
        return inkRightOf200(test::renderClipFrame(*engine, animationEditor(), animationEditor().currentFrame()),
                             clip().resolution.width);
    }
};

TEST_F(SkinnedNewLayerTest, AStrokeOnALayerAddedBesideBonesIsDrawnWhereTheBonesTakeItWhileTheBrushHoldsIt) {
    // The scene's drawing, made by a stroke on its first layer; then a bone on its animation
    // layer, turned a little about a point left of where the new layer's stroke goes.
    chooseTool(ToolType::brush, std::nullopt);
    stroke(line({40, 40}, {120, 90}));
    flush(ed());
    const GUID animation = *animationEditor().editState().selectedAnimationLayer;
    auto rig = std::make_shared<BoneEffect>(GUID("rig"));
    Bone bone;
    bone.bindPose = {{200, 240}, 0, 200};
    rig->bones = {bone};
    KeyframeChannelData turn;
    turn.insertKeyframe(0, EasingCurve::linear(), KeyframeSingleValue{0.2f}, 0);
    rig->keyframes = KeyframeData{};
    rig->keyframes->set(BoneEffect::Channels::ROT(0), std::move(turn));
    rig->effectTargetId = animation;
    clip().layers[animation]->effects = std::vector<GUID>{rig->id()};
    clip().layers.add(rig);
    clip().markLayerAsAdded(rig->id());
    clip().markLayerAsUpdated(animation);
    ed().setNeedsRefresh(RefreshFlags::modifyAnimation | RefreshFlags::changeEffect);
    ed().refresh();
    settle();

    // + ▸ Layer, and a stroke on it.
    view().panels().popovers().addLayerFromPanel(LayerType::placeholder);
    settle();
    const std::optional<GUID> added = ed().selectedLayer();
    ASSERT_TRUE(added);
    chooseTool(ToolType::brush, *added);
    stroke(line({300, 300}, {400, 320}));
    settle();
    const auto layer = layerAs<PixelLayer>(clip().layers[*added]);
    ASSERT_TRUE(layer) << "the stroke made it a pixel layer";
    ASSERT_TRUE(layer->temporaryTexture) << "the brush holds it";
    const Ink firstStroke = inkShown();
    // Written back into a texture of the stroke's area, the brush holding the layer again.
    flushWithoutLeavingTools(ed());
    ed().setNeedsRefresh(RefreshFlags::changeToolState);
    ed().refresh();
    settle();
    ASSERT_TRUE(layer->temporaryTexture && layer->getTexture(resources())) << "held again, over its texture";
    const Ink heldAgain = inkShown();

    chooseTool(ToolType::selection, *added);
    settle();
    ASSERT_FALSE(layer->temporaryTexture) << "let go";
    const Ink letGo = inkShown();
    ASSERT_GT(letGo.count, 1000) << "the stroke drawn where the bones take it";
    for (const auto& [when, held] : {std::pair{"its first stroke held", firstStroke}, {"held over its texture", heldAgain}}) {
        SCOPED_TRACE(when);
        EXPECT_NEAR(double(held.count), double(letGo.count), double(letGo.count) / 50);
        EXPECT_LE(std::abs(held.box.x() - letGo.box.x()), 1) << held.box.description() << " for " << letGo.box.description();
        EXPECT_LE(std::abs(held.box.y() - letGo.box.y()), 1) << held.box.description() << " for " << letGo.box.description();
        EXPECT_LE(std::abs(held.box.width() - letGo.box.width()), 2);
        EXPECT_LE(std::abs(held.box.height() - letGo.box.height()), 2);
    }
}

}  // namespace
}  // namespace pemlark::reopentest
