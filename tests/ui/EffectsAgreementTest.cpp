// In the transform tool, a tool that shows effects, the canvas's page and the PNG exporter's frame
// agree, before and after a relaunch: seeded projects of a bar bent by two bones with a mesh, a
// blur and a drop shadow, where effects are deleted, added and undone in between; compared by
// ImageMagick's compare.
#include "engine/editor/commands/Effects.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/values/LayerType.hpp"
#include "tests/ui/EditorScreenTestSupport.hpp"
#include "tests/ui/EffectsTestSupport.hpp"

#include <random>
#include <string>
#include <vector>

namespace pemlark::editorscreentest {
namespace {

using effectstest::PAGE;

// One seed per instance, so that the test's shards share the seeds out.
class EffectsAgreementTest : public EditorScreenFixture, public ::testing::WithParamInterface<uint32_t> {
protected:
    void addBar(effectstest::BarEffects with) {
        const auto clip = clips().get(project->scenes().at(0), project->id());
        ASSERT_TRUE(clip);
        barId = effectstest::addBentBar(*clip, with);
    }
    // The screen on the project with the transform tool, the page at (100, 100) of its canvas.
    void openWithTransformTool() {
        open();
        ed().setSelectedTool(ToolType::transform);
        settle(20);  // the first fit's animation is over
        effectstest::showPageOneToOne(*animationEditor().canvas(), {100, 100});
        animationEditor().setNeedsRender();
        settle();
    }
    // The canvas's page and the exporter's frame, compared with each other and with the frame
    // drawn from render data evaluated anew; the exported frame.
    std::vector<std::byte> expectCanvasAndExportAgree(const std::string& when) {
        settle();
        const std::vector<std::byte> page = effectstest::canvasPage(*animationEditor().canvas(), *engine->renderer());
        const std::vector<std::byte> exported = effectstest::exportedFrame(engine, project);
        const std::vector<std::byte> fresh = effectstest::freshRender(*engine, animationEditor());
        effectstest::expectAlike(page, exported, effectstest::CANVAS_AND_EXPORT,
                                 when + ": the canvas's page against the exported frame");
        effectstest::expectAlike(fresh, exported, effectstest::CANVAS_AND_EXPORT,
                                 when + ": the frame evaluated anew against the exported frame");
        return exported;
    }
    // Saves, closes and opens the project again in a new engine.
    void relaunch() {
        ASSERT_TRUE(animationEditor().saveUnsavedChanges());
        close();
        reloadInANewEngine();
    }
    [[nodiscard]] std::vector<GUID> barEffects() const {
        const auto layer = animationEditor().currentClip()->layers[barId];
        return layer && layer->effects ? *layer->effects : std::vector<GUID>{};
    }
    [[nodiscard]] std::string kindOf(const GUID& id) const {
        const auto layer = animationEditor().currentClip()->layers[id];
        return layer ? std::string(localizationKey(layer->type())) : std::string("?");
    }

    GUID barId;
};

TEST_P(EffectsAgreementTest, TheCanvasTheExportAndARelaunchShowOneFrameWhileEffectsComeAndGo) {
    const uint32_t seed = GetParam();
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    if (seed > 1) {
        close();
        if (library().openedProject()) library().closeProject(*project, services());
        project = library().createProject(
            ProjectConfig{"Film", {PAGE.x, PAGE.y}, 12, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8},
            std::nullopt, true, services());
        ASSERT_TRUE(project);
    }
    // The first seed starts with every effect, so that the mesh holding the bones is met.
    effectstest::BarEffects with;
    if (seed > 1) with = {random() % 2 == 0, random() % 2 == 0, random() % 2 == 0};
    addBar(with);
    openWithTransformTool();
    std::vector<std::byte> last = expectCanvasAndExportAgree("opened");

    std::string steps;
    for (int step = 0; step < 4; ++step) {
        const std::vector<GUID> effects = barEffects();
        // The first seed deletes its mesh first.
        const bool meshFirst = seed == 1 && step == 0;
        const uint32_t choice = random() % 3;
        if (meshFirst || (choice == 0 && !effects.empty())) {
            const GUID victim = meshFirst ? effects.at(1) : effects[random() % effects.size()];
            steps += " delete " + kindOf(victim);
            deleteEffect(animationEditor(), victim);
        } else if (choice == 1) {
            const LayerType kind = random() % 2 ? LayerType::gaussianBlurEffect : LayerType::dropShadowEffect;
            steps += " add " + std::string(localizationKey(kind));
            (void)addEffect(animationEditor(), kind, *animationEditor().currentClip()->layers[barId]);
        } else {
            steps += " undo";
            pemlark::undo(ed());
        }
        last = expectCanvasAndExportAgree("after" + steps);
    }

    relaunch();
    openWithTransformTool();
    const std::vector<std::byte> reopened = expectCanvasAndExportAgree("relaunched after" + steps);
    effectstest::expectAlike(last, reopened, effectstest::TWO_EXPORTS, "the export before quitting against the one after the relaunch, after" + steps);
}

INSTANTIATE_TEST_SUITE_P(Seeds, EffectsAgreementTest, ::testing::Values(1u, 2u, 3u, 4u, 5u));

}  // namespace
}  // namespace pemlark::editorscreentest
