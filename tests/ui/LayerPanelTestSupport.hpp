#pragma once
// What the tests of the layer properties panel's callbacks share: the Editor's real project with
// layers of several kinds, the panel's host over the fixture's Editor (droppable, to see the
// callbacks' fallbacks), and short forms of the history's last step.
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/toolkit/controls/DropdownControl.hpp"
#include "engine/ui/properties/LayerPropertiesHost.hpp"
#include "tests/editor/EditorEditsTestSupport.hpp"

#include <any>
#include <memory>
#include <string>

namespace pemlark::test {

class PanelHost final : public LayerPropertiesHost {
public:
    explicit PanelHost(std::weak_ptr<Editor> editor) : mEditor(std::move(editor)) {}
    [[nodiscard]] std::shared_ptr<Editor> getEditor() const override { return mEditor.lock(); }

private:
    std::weak_ptr<Editor> mEditor;
};

class LayerPanelFixture : public EditorEditsFixture {
protected:
    void SetUp() override {
        EditorEditsFixture::SetUp();
        host = std::make_shared<PanelHost>(editor().editor());
    }
    [[nodiscard]] WeakLayerPropertiesHost weakHost() const { return host; }
    [[nodiscard]] std::string lastStepName() const {
        return steps() ? HistoryManager::getEditName(history().undoStack().back()) : "";
    }
    // The playhead at a frame of the clip (layers at the top level: local frame = frame - 1).
    void goToFrame(int64_t frame) const { editor().setCurrentFrame(frame); }
    static DropdownControl::Item item(std::any data) {
        DropdownControl::Item i;
        i.data = std::move(data);
        return i;
    }

    std::shared_ptr<PanelHost> host;
};

}  // namespace pemlark::test
