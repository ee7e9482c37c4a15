#pragma once
// The fixture the effect and modifier inspectors' tests share: effects put on one target layer
// of a project's editor, the inspector group of each, and slider drags as one history group.
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/toolkit/controls/Slider.hpp"
#include "engine/toolkit/inspector/InspectorControlGroup.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "engine/ui/inspector/EffectInspectorControls.hpp"
#include "tests/editor/EditorEditsTestSupport.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

namespace pemlark::inspectortest {

// A project's editor whose effects go on one target layer, with the inspector group of each.
class EffectControlsFixture : public test::EditorEditsFixture {
protected:
    template <class E>
    std::shared_ptr<E> effect(const char* id) {
        auto e = addLayer<E>(id);
        e->effectTargetId = effectTarget->id();
        if (!effectTarget->effects) effectTarget->effects.emplace();
        effectTarget->effects->push_back(e->id());
        return e;
    }
    InspectorControlGroup groupOf(const BaseLayer& layer) {
        std::vector<InspectorControlGroup> groups;
        EXPECT_TRUE(addEffectInspectorControls(layer.type(), layer.id(), editor().editor(), groups));
        EXPECT_EQ(groups.size(), 1u);
        return groups.front();
    }
    // The groups of the effects, in their order.
    std::vector<InspectorControlGroup> groupsOf(std::span<const std::shared_ptr<BaseLayer>> layers) {
        std::vector<InspectorControlGroup> groups;
        for (const auto& layer : layers) addEffectInspectorControls(layer->type(), layer->id(), editor().editor(), groups);
        return groups;
    }
    // A drag of a slider through the values, as its cell reports it inside one history group.
    void drag(const SliderControl& s, std::initializer_list<float> values) {
        begin();
        for (float v : values) s.onChange({v, ContinuousInputState::changed});
        end();
    }

    std::shared_ptr<BaseLayer> effectTarget;
};

}  // namespace pemlark::inspectortest
