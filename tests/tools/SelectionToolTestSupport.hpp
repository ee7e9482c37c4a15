#pragma once
// The selection tool on a real editor, as its tests drive it: the tool chosen with its options,
// and strokes through the canvas's pencil recogniser as it brackets them, one sample a batch.
#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/PencilInputGestureRecognizer.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorSelection.hpp"
#include "engine/editor/toolhost/Selection.hpp"
#include "engine/tools/selection/SelectionTool.hpp"
#include "tests/editor/PixelTextureTestSupport.hpp"

#include <optional>
#include <string>
#include <vector>

namespace pemlark::test {

using AreaMode = SelectionToolState::SelectionMode;

class SelectionToolFixture : public PixelTextureFixture {
protected:
    void SetUp() override {
        PixelTextureFixture::SetUp();
        selectPaintDrawing();
    }
    SelectionTool& use(SelectionToolState options, const std::optional<GUID>& layer = std::nullopt) {
        chooseTool(ToolType::selection, layer);
        SelectionTool& tool = ed().toolOf<SelectionTool>(ToolType::selection);
        tool.setState(options);
        ed().refresh();
        return tool;
    }
    static SelectionToolState mode(AreaMode m, bool manuallyClose = false, bool subtract = false) {
        return {.subtractNewAreas = subtract, .selectionMode = m, .manuallyCloseSelection = manuallyClose};
    }
    [[nodiscard]] Float2 screenOf(Float2 world) const { return canvas->canvasToScreen() * canvas->worldToCanvas() * world; }
    // A sample at a world point, its screen position the canvas's mapping of it.
    PencilInput sample(Float2 world, double time) const {
        PencilInput input;
        input.position = world;
        input.screenPosition = screenOf(world);
        input.force = 0.5f;
        input.type = ui::TouchType::pencil;
        input.timestamp = time;
        return input;
    }
    PencilInputGestureRecognizer& pencil() const { return *canvas->pencilInputRecognizer(); }
    // A stroke through the world points, one batch per point 20 ms apart, as the recogniser
    // brackets it.
    void stroke(const std::vector<Float2>& points, bool cancelled = false) {
        pencil().beginStroke();
        for (size_t i = 0; i < points.size(); ++i) {
            PencilInputSet set;
            set.inputs.push_back(sample(points[i], mTime));
            mTime += 0.02;
            if (const auto d = pencil().pencilDelegate.lock()) d->didReceive(set);
        }
        pencil().endStroke(cancelled);
        ed().refresh();
    }
    [[nodiscard]] const std::optional<Selection>& selection() const { return pemlark::selection(ed()); }
    [[nodiscard]] size_t steps() const { return history().undoStack().size(); }
    [[nodiscard]] std::string lastStepName() const {
        return history().undoStack().empty() ? std::string() : HistoryManager::getEditName(history().undoStack().back());
    }
    double mTime = 100;
};

}  // namespace pemlark::test
