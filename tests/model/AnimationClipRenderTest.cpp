/*
 * Checks which layers a clip renders, in what order, and when the overlay flag is on. Probe layers
 * write their id and the flag's current value to a shared log instead of drawing, and each case
 * compares that log with the expected one. The cases vary the render mode, the symbol flag and an
 * override that takes the camera layer's place.
 */
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/render/RenderNode.hpp"
#include "engine/render/RenderQueue.hpp"
#include "tests/testkit/ModelTestSupport.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace pemlark::animation_clip_render_test {
namespace {

using test::g;
using RenderLog = std::vector<std::pair<std::string, bool>>;  // layer, overlays on while it drew

class RenderProbe final : public BaseLayer {
public:
    // The log is held by reference and must outlive the probe; this is also what lets the const
    // render method append to it.
    RenderProbe(GUID id, RenderLog& log) : BaseLayer(std::move(id)), mLog(log) {}
    [[nodiscard]] LayerType type() const override { return LayerType::pixel; }
    void render(const LayerRenderContext& context, const LayerRenderOverrideContext*, RenderQueue&) const override {
        mLog.emplace_back(id().text(), context.animationRenderContext->renderVisualizationOverlays);
    }

private:
    RenderLog& mLog;
};

TEST(ClipRender, TheCameraFrameIsDrawnOnlyInEditingRendersOfTheTopClip) {
    struct Case {
        const char* label;
        RenderMode mode;
        bool inSymbol;
        bool overrideCamera;
        RenderLog expected;
    };
    const Case cases[] = {
        {"editing", RenderMode::editing, false, false, {{"A", false}, {"B", false}, {"cam", true}}},
        {"export", RenderMode::export_, false, false, {{"A", false}, {"B", false}}},
        {"inside a symbol", RenderMode::editing, true, false, {{"A", false}, {"B", false}}},
        {"camera replaced by an override", RenderMode::editing, false, true,
         {{"A", false}, {"B", false}, {"override cam", true}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        RenderLog log;
        auto clip = std::make_shared<AnimationClip>(g("clip"));
        for (const char* id : {"A", "B", "cam"}) clip->layers.add(std::make_shared<RenderProbe>(g(id), log));
        // The id without a layer must be skipped without a log entry. The camera is left out of
        // this order, so it can only be reached through cameraLayer.
        clip->data.animationLayerOrder = {g("A"), g("missing"), g("B")};
        clip->data.cameraLayer = g("cam");
        AnimationRenderContext animation(1, 0, k.mode, {}, clip, 48000);
        animation.inSymbol = k.inSymbol;
        if (k.overrideCamera) {
            animation.renderOverride.emplace();
            animation.renderOverride->contentLayerToReplace = g("cam");
            // The override's text prefix tells its entry apart from one the probe itself would
            // log.
            animation.renderOverride->render = [&](const BaseLayer* layer, RenderQueue&, LayerRenderContext& c,
                                                   const LayerRenderOverrideContext*) {
                log.emplace_back("override " + layer->id().text(), c.animationRenderContext->renderVisualizationOverlays);
            };
        }
        RenderDataSet set(g("clip"), 1, false, std::nullopt, true);
        LayerRenderContext context;
        // The context takes plain pointers, so the data set, clip and animation context have to
        // live until render returns.
        context.renderData = &set;
        context.layerResolver = clip.get();
        context.animationRenderContext = &animation;
        RenderQueue queue;
        clip->render(queue, context);
        EXPECT_EQ(log, k.expected);
        EXPECT_FALSE(animation.renderVisualizationOverlays) << "cleared after the camera";
    }
}

}  // namespace
}  // namespace pemlark::animation_clip_render_test
