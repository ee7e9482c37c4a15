#pragma once
// What the tests of the Editor's edit primitives share: the animation editor on a real project
// with layers of several kinds in its clip, and short forms of undo, redo and edit groups.
#include "tests/editor/AnimationEditorTestSupport.hpp"

#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/model/layers/effects/EffectLayers.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/text/TextLayer.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace pemlark::test {

class EditorEditsFixture : public AnimationEditorFixture {
protected:
    void SetUp() override {
        AnimationEditorFixture::SetUp();
        open();
        path = addLayer<PathLayer>("path");
        text = addLayer<TextLayer>("text");
        bones = addLayer<BoneEffect>("bones");
        bones->actions.push_back(SmartBoneAction{GUID("action"), 0, 1.0f, {}});
        clip().changeFlags.set({});  // as if saved
    }

public:
    [[nodiscard]] Editor& ed() const { return *editor().editor(); }
    template <class T>
    std::shared_ptr<T> addLayer(const std::string& id) {
        auto layer = std::make_shared<T>(GUID(id));
        clip().layers.add(layer);
        clip().markLayerAsAdded(layer->id());
        return layer;
    }
    // Whether the layer is among the clip's layers to save as changed.
    [[nodiscard]] bool markedForSaving(const GUID& id) const {
        return clip().changeFlags.read(
            [&](const AnimationClipChangeFlags& f) { return f.layersUpdatedSinceLastSerialization.contains(id); });
    }
    [[nodiscard]] size_t steps() const { return history().undoStack().size(); }
    // The records of the last step.
    [[nodiscard]] size_t lastStepRecords() const { return history().undoStack().back().actions.size(); }
    void undo() const { pemlark::undo(ed()); }
    void redo() const { pemlark::redo(ed()); }
    void begin() const { history().beginEdits(); }
    void end() const { history().endEdits(); }

    std::shared_ptr<PathLayer> path;
    std::shared_ptr<TextLayer> text;
    std::shared_ptr<BoneEffect> bones;
};

}  // namespace pemlark::test
