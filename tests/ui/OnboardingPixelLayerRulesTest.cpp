// When the pixel-layer transform guide opens, on a real project in the editor screen: the first
// whole-layer move of a pixel layer presents it and sets its bit, later moves show the editor's
// message instead, and the settings' reset brings the guide back.
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/toolhost/EditorDelegate.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/tools/transform/TransformTool.hpp"
#include "engine/tools/transform/TransformableLayerTransformSubTool.hpp"
#include "engine/ui/onboarding/OnboardingViewController.hpp"
#include "tests/ui/EditorScreenTestSupport.hpp"
#include "tests/ui/OnboardingTestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace pemlark::editorscreentest {
namespace {

using PixelRulesQ = Preferences::QuickGuideOptions;

// Works on the editor screen with its real preferences, since the rule under test is a bit stored
// there. The helpers find the guide, close it and make one finished move of a whole layer.
class OnboardingPixelLayerRulesTest : public OnboardingFixture {
protected:
    void SetUp() override {
        // Calls the editor fixture's set-up by name, so a SetUp in OnboardingFixture would not
        // run.
        EditorScreenFixture::SetUp();
        // Removes the variable from the environment, so that it cannot keep the guides from
        // opening.
        system::setEnvironmentValue("FMH_SKIP_ONBOARDING", std::nullopt);
        // Marks the editor's own guide as shown, so that it does not open in place of the one
        // under test. It also gives the test a known starting value for its exact comparison of
        // the bits.
        engine->preferences()->setAlreadyShownQuickGuides(PixelRulesQ::editorInterface);
    }
    // Follows the chain of presented controllers to the topmost one. The result is null when
    // nothing is presented and also when the topmost controller is not a guide.
    [[nodiscard]] std::shared_ptr<OnboardingViewController> shownGuide() const {
        std::shared_ptr<ui::ViewController> shown = view().presentedViewController();
        while (shown && shown->presentedViewController()) shown = shown->presentedViewController();
        return std::dynamic_pointer_cast<OnboardingViewController>(shown);
    }
    void closeGuide() {
        // Does nothing when no guide is open. The dismissal goes through the controller that
        // presented the guide.
        if (const auto g = shownGuide(); g && g->presentingViewController()) g->presentingViewController()->dismiss(false);
        settle(2);
    }
    // The transform tool on the layer, moving it as a whole, the drag ending.
    void moveWholeLayer(const GUID& layer, float x) {
        ed().setSelectedTool(ToolType::transform);
        auto& tool = ed().toolOf<TransformTool>(ToolType::transform);
        TransformToolState s = tool.state();
        // With this switched off, the refresh below has to end in the sub-tool for whole layers;
        // the type check that follows confirms it before that sub-tool is used.
        s.smartPixelEditModeSwitching = false;
        tool.setState(s);
        ed().setSelectedLayer(layer);
        // The sub-tool is read only after this refresh, which takes in the new tool state and the
        // newly selected layer.
        ed().setNeedsRefresh(RefreshFlags::changeToolState | RefreshFlags::changeDrawingLayer);
        ed().refresh();
        ASSERT_TRUE(tool.currentSubTool());
        ASSERT_EQ(tool.currentSubTool()->type(), TransformSubToolType::transformableLayer);
        // Sends the whole drag as one change that has already ended.
        tool.transformableLayerTransformSubTool().applyTransformEdit(TransformChange{.newPosition = Float2{x, 0}},
                                                                    std::nullopt, std::nullopt, std::nullopt,
                                                                    ContinuousInputState::ended);
        settle(30);
    }
};

TEST_F(OnboardingPixelLayerRulesTest, TheFirstWholeLayerMoveShowsTheGuideLaterOnesTheMessage) {
    open();
    ASSERT_FALSE(shownGuide());
    const auto pixel = newPixelLayer();
    ASSERT_TRUE(pixel);
    // Declared before the handler, which captures it by reference, and registered before the first
    // move so that a message sent along with the guide would be caught.
    std::vector<std::string> messages;
    const auto remove = ed().notifications().on<std::string>(std::string(EDITOR_MESSAGE_NOTIFICATION),
                                                             [&](std::string m) { messages.push_back(m); });
    moveWholeLayer(pixel->id(), 5);
    auto guide = shownGuide();
    ASSERT_TRUE(guide) << "the first move";
    EXPECT_EQ(guide->guide(), OnboardingGuide::pixelLayerTransform);
    EXPECT_EQ(guide->pageCount(), 3);
    EXPECT_TRUE(guide->isModalInPresentation) << "held until the last page";
    EXPECT_EQ(engine->preferences()->alreadyShownQuickGuides().rawValue,
              PixelRulesQ::editorInterface.rawValue | PixelRulesQ::pixelLayerTransform.rawValue)
        << "bit 4 set at presenting";
    EXPECT_TRUE(messages.empty());
    // The guide has to be gone before the next move, or shownGuide() would find this one again and
    // the check for a later move would fail.
    closeGuide();

    moveWholeLayer(pixel->id(), 9);
    EXPECT_FALSE(shownGuide()) << "a later move";
    // Compares the whole list, so the later move has to send this message exactly once.
    EXPECT_EQ(messages, (std::vector<std::string>{localized("alert.transform_editing_pixel_layer_transform")}));

    // The bit set by the first move is cleared here, so the third move counts as a first one
    // again.
    engine->preferences()->resetAllQuickGuides();
    moveWholeLayer(pixel->id(), 12);
    ASSERT_TRUE(shownGuide()) << "after the reset";
    EXPECT_EQ(shownGuide()->guide(), OnboardingGuide::pixelLayerTransform);
    // Takes the handler off while the list it writes to still exists.
    remove();
}

}  // namespace
}  // namespace pemlark::editorscreentest
