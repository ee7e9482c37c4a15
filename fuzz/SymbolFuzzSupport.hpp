#pragma once
// Shared by the fuzz targets of layer records: a symbol read is evaluated as a 24 fps clip shows
// it, its own clip one of 12 fps whose last frame is 10, at frames from the far past to the far
// future.
#include "fuzz/FuzzSupport.hpp"

#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/camera/CameraLayer.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/renderdata/RenderDataServices.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"

#include <limits>
#include <memory>

namespace pemlark::fuzz {

// At every frame the symbol shows a clip frame not below 1, and the frame that shows the same is
// the frame itself or one not before the bound asked.
inline void evaluateSymbol(BaseLayer& layer, const char* target) {
    auto* symbol = dynamic_cast<SymbolLayer*>(&layer);
    if (!symbol) return;
    const GUID project("fuzz.project");
    AnimationClipManager clips;
    RenderDataSetManager sets;
    auto parent = std::make_shared<AnimationClip>(GUID("fuzz.parent"), "parent", 24.0f, Resolution{8, 8});
    clips.add(parent);
    if (symbol->clip.id != parent->id()) {
        auto inner = std::make_shared<AnimationClip>(symbol->clip.id, "inner", 12.0f, Resolution{8, 8});
        auto length = std::make_shared<CameraLayer>(GUID("fuzz.length"));
        length->keyframes = KeyframeData{};
        length->keyframes->set(KeyframeChannel::channel("x"),
                               KeyframeChannelData{{0, 10}, {EasingCurve::linear(), EasingCurve::linear()},
                                                   KeyframeValues{std::vector<float>{0, 0}}});
        inner->layers.add(length);
        inner->data.animationLayerOrder.push_back(length->id());
        clips.add(inner);
    }
    const RenderDataServices services{.animationClips = &clips, .renderDataSets = &sets};
    for (const int64_t frame : {std::numeric_limits<int64_t>::min(), int64_t{-1}, int64_t{0}, int64_t{7},
                                int64_t{1000}, std::numeric_limits<int64_t>::max()}) {
        RenderDataSet set(parent->id(), 1, false, std::nullopt, true);
        LayerUpdateContext context(1, std::nullopt, {}, 0, set, {}, std::nullopt, true, project, parent);
        context.services = &services;
        context.localFrame = frame;
        symbol->update(context);
        const double shown = set.withRenderData<SymbolLayer::RenderData>(
            symbol->id(), [](SymbolLayer::RenderData& d) { return d.clipFrame; });
        require(!(shown < 1), target, "a symbol shows a clip frame below 1");
        const int64_t same = symbol->getClipFrame(frame, 0, project, clips, 24);
        require(same == frame || same >= 0, target, "a symbol's equivalent frame lies before the bound");
    }
}

}  // namespace pemlark::fuzz
