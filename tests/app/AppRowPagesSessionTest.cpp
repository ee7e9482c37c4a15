// A page opened from an inspector row while the row goes, in the window of the flickmoth
// executable: two bones drawn on a stroke's animation layer, the IK target's list opened from the
// second bone's row, then the bone tools left with Back. The list closes with its row, and the
// project the program saves as it quits has neither an IK target nor another blend mode.
#include "engine/model/layers/effects/BoneEffect.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/render/BlendMode.hpp"
#include "tests/app/AppStrokeSessionSupport.hpp"

#include <map>

namespace pemlark::apptest {
namespace {

class AppRowPagesSession : public AppStrokeSession {};

TEST_F(AppRowPagesSession, TheIKTargetsListClosesWhenTheBoneToolsAreLeftWithBack) {
    Stroked stroked = launchWithAStroke("IK list", "ik-list-1-stroke");
    ASSERT_TRUE(stroked.app && stroked.drawing);
    const auto paper = addingBonesToTheAnimationLayer();
    ASSERT_TRUE(paper) << "the tool that adds bones to the animation layer";
    // The second drag starts at the first bone's tip: its child, selected once drawn.
    ASSERT_TRUE(session.drag(on(*paper, 0.5, 0.3), on(*paper, 0.5, 0.5)));
    ASSERT_TRUE(session.waitForView("inspector.bone_name_"));
    ASSERT_TRUE(session.drag(on(*paper, 0.5, 0.5), on(*paper, 0.5, 0.7)));
    ASSERT_TRUE(session.waitForSettledMap());

    const auto targetRow = scrollInspectorTo("inspector.bone_ik_trg_");
    ASSERT_TRUE(targetRow) << "the IK target's row";
    ASSERT_TRUE(click(*targetRow));
    ASSERT_TRUE(session.waitForView("dropdown.item.")) << "its list";
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("ik-list-2-open");

    ASSERT_TRUE(click("editor/tool/back"));
    ASSERT_TRUE(session.waitForView("editor/tool/brush")) << "the tool group again";
    EXPECT_TRUE(session.waitForViewToGo("dropdown.item.")) << "the list closed with its row";
    EXPECT_TRUE(session.waitForView("inspector.blend_mode_")) << "the layer's rows in its place";
    screenshot("ik-list-3-back");
    // Where the list stayed open, its rows are tapped twice, as the report had it.
    for (int tap = 0; tap < 2; ++tap)
        for (const auto& [id, frame] : session.views())
            if (id.starts_with("dropdown.item.") && frame[3] > 0) {
                ASSERT_TRUE(session.clickCentre(frame));
                ASSERT_TRUE(session.waitForSettledMap());
                break;
            }
    ASSERT_TRUE(session.quitByKeys());
    ASSERT_EQ(stroked.app->wait(), 0) << stroked.app->standardError();

    std::map<GUID, std::shared_ptr<BaseLayer>> stored;
    for (auto& layer : storedLayers(stroked.project)) stored[layer->id()] = std::move(layer);
    std::shared_ptr<StandardAnimationLayer> animationLayer;
    for (const auto& [id, layer] : stored)
        if (auto standard = std::dynamic_pointer_cast<StandardAnimationLayer>(layer); standard && standard->effects)
            animationLayer = standard;
    ASSERT_TRUE(animationLayer) << "the stroke's animation layer, with its effect";
    EXPECT_EQ(animationLayer->blendMode, BlendMode::passthrough) << "the blend mode it was made with";
    ASSERT_EQ(animationLayer->effects->size(), 1u);
    const auto rig = std::dynamic_pointer_cast<BoneEffect>(stored[animationLayer->effects->front()]);
    ASSERT_TRUE(rig);
    ASSERT_EQ(rig->bones.size(), 2u);
    for (const Bone& bone : rig->bones) EXPECT_EQ(bone.constraints.ikTargetBoneIndex, -1) << bone.name;
}

}  // namespace
}  // namespace pemlark::apptest
