#pragma once
// What the quick guides' rule tests share: the editor screen of a project, and pixel layers added
// on top of the open drawing as the layers panel adds them.
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/toolhost/EditorDelegate.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "tests/ui/EditorScreenTestSupport.hpp"

#include <memory>
#include <optional>

namespace pemlark::editorscreentest {

class OnboardingFixture : public EditorScreenFixture {
protected:
    // A new pixel layer on top of the open drawing, the screen settled after it.
    std::shared_ptr<BaseLayer> newPixelLayer() {
        const auto d = ed().delegate()->getDrawing(ed());
        const std::optional<GUID> id = addLayer(
            animationEditor(), AddLayerInDrawingAction{LayerType::pixel, {}, std::nullopt, d ? int64_t(d->layers.size()) : 0, true});
        settle(2);
        return id ? animationEditor().currentClip()->layers[*id] : nullptr;
    }
};

}  // namespace pemlark::editorscreentest
