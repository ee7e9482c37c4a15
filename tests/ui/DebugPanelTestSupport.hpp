#pragma once
// The debug panel over a real project's editor screen, headless on the stepped clock: the panel
// opened through the editor's entry, its controls found by tab and label, and content added to
// the drawing at the current frame.
#include "tests/ui/EditorScreenTestSupport.hpp"

#include "engine/editor/AnimationEditorPlayback.hpp"
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/toolkit/controls/DropdownControl.hpp"
#include "engine/toolkit/inspector/InspectorControlGroup.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "engine/ui/debug/DebugPanel.hpp"
#include "engine/ui/inspector/TabbedInspectorView.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace pemlark::editorscreentest {

class DebugPanelFixture : public EditorScreenFixture {
protected:
    void TearDown() override {
        if (panel && panel->presentingViewController()) panel->dismiss(false);
        panel.reset();
        EditorScreenFixture::TearDown();
    }
    // The panel presented over the open editor (the project opened first when it is not).
    DebugViewController& present() {
        if (!screen) open();
        panel = view().editorKeyCommands().presentDebugPanel();
        settle(40);  // the animated presentation has ended and the panel has appeared
        return *panel;
    }
    [[nodiscard]] const std::vector<InspectorControlGroup>& groups(DebugTab tab) const {
        return panel->tabbedInspector->tabs.at(debugTabId(tab));
    }
    // The control of the tab with that label; fails the test when there is none.
    template <class C>
    [[nodiscard]] C control(DebugTab tab, const std::string& label) const {
        for (const InspectorControlGroup& g : groups(tab))
            for (const AnyInspectorControl& c : g.controls)
                if (const C* typed = c.as<C>(); typed && typed->label == label) return *typed;
        ADD_FAILURE() << "no control \"" << label << "\" on " << rawValue(tab);
        return C{};
    }
    void press(DebugTab tab, const std::string& label) {
        const ButtonControl b = control<ButtonControl>(tab, label);
        if (b.onPress) b.onPress();
    }
    // What the action printed.
    std::string printed(DebugTab tab, const std::string& label) {
        ::testing::internal::CaptureStdout();
        press(tab, label);
        return ::testing::internal::GetCapturedStdout();
    }

    // The drawing of the selected animation layer at the current frame, made when missing.
    std::shared_ptr<AnimationDrawing> currentDrawing() {
        AnimationEditor& ae = animationEditor();
        ProjectEditState& state = ae.mutableEditState();
        const auto timeline = std::dynamic_pointer_cast<StandardAnimationLayer>(ae.currentClip()->layers[*state.selectedAnimationLayer]);
        std::shared_ptr<AnimationDrawing> drawing = exposedDrawing(ae, *timeline, state.currentFrame);
        if (!drawing) drawing = addDrawingAtCurrentFrame(ae, timeline->id(), nullptr);
        return drawing;
    }
    // A layer added to the drawing (the current one by default) and the clip.
    template <class L>
    std::shared_ptr<L> addToDrawing(std::shared_ptr<L> layer, std::shared_ptr<AnimationDrawing> drawing = nullptr) {
        if (!drawing) drawing = currentDrawing();
        AnimationClip& clip = *animationEditor().currentClip();
        drawing->add(*layer);
        clip.layers.add(layer);
        clip.markLayerAsAdded(layer->id());
        clip.markDrawingAsUpdated(drawing->id());
        return layer;
    }
    // A path layer with one square subpath of side 100 at the origin.
    static std::shared_ptr<PathLayer> squarePath(const std::string& id, bool closed = true) {
        auto layer = std::make_shared<PathLayer>(GUID(id));
        Path::Subpath s;
        for (const Float2 p : {Float2{0, 0}, Float2{100, 0}, Float2{100, 100}, Float2{0, 100}})
            s.controlPoints.push_back(PathControlPoint{p, {0, 0}, {0, 0}});
        s.closed = closed;
        layer->path.subpaths = {s};
        return layer;
    }

    std::shared_ptr<DebugViewController> panel;
};

}  // namespace pemlark::editorscreentest
