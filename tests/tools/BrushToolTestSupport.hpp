#pragma once
// What the brush tool tests share: the pixel texture fixture (the animation editor on a real
// project, pixel layers of known pixels, the GPU read back) with the built-in brushes loaded,
// the running brush, eraser or smudge tool, strokes driven through the canvas's pencil
// recogniser as it brackets them, and the pixels the tool holds in its stroke surface.
#include "engine/brush/BrushManager.hpp"
#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/PencilInputGestureRecognizer.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorActivation.hpp"
#include "engine/editor/toolhost/EditorCanvasRendering.hpp"
#include "engine/root/Engine.hpp"
#include "engine/tools/brush/BrushTool.hpp"
#include "engine/tools/brush/PixelLayerBrushSubTool.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "tests/testkit/DefaultBrushes.hpp"
#include "tests/editor/PixelTextureTestSupport.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace pemlark::test {

class BrushToolFixture : public PixelTextureFixture {
protected:
    // The pixel texture fixture's set-up with the brushes loaded before the editor opens (its
    // brush tool loads the selected brush at once), and a hook before the opening.
    void SetUp() override {
        AnimationEditorFixture::SetUp();
        loadBrushes();
        beforeOpening();
        open();
        (void)addTimelineLayer(clip(), "paint", {{1, 4}});
        drawing = clip().drawings[GUID("paint.1")];
        state().selectedAnimationLayer = GUID("paint");
    }
    virtual void beforeOpening() {}

    // The built-in brushes and their textures in the Engine's brush library.
    void loadBrushes() const {
        test::loadDefaultBrushes(*engine->brushManager());
    }

    // The tool of the kind, running with the layer selected (none: no layer).
    BrushTool& use(ToolType kind, const std::optional<GUID>& layer) {
        chooseTool(kind, layer);
        return tool();
    }
    [[nodiscard]] BrushTool& tool() const {
        auto* brush = dynamic_cast<BrushTool*>(ed().activeTool().get());
        if (!brush) ADD_FAILURE() << "the running tool is no brush tool";
        return *brush;
    }
    [[nodiscard]] PencilInputGestureRecognizer& pencil() const { return *canvas->pencilInputRecognizer(); }

    // One sample of a stroke at a surface point (identity placement: world = surface).
    static PencilInput sample(Float2 at, double time, float force = 0.6f) {
        PencilInput input;
        input.position = at;
        input.screenPosition = at;
        input.force = force;
        input.altitude = 1.5707964f;  // upright: marks as wide as the brush
        input.type = ui::TouchType::pencil;
        input.timestamp = time;
        return input;
    }
    // The points from a to b, n of them, both ends included.
    static std::vector<Float2> line(Float2 a, Float2 b, int n) {
        std::vector<Float2> out;
        for (int i = 0; i < n; ++i) out.push_back(a + (b - a) * (float(i) / float(std::max(n - 1, 1))));
        return out;
    }
    // A stroke through the points, as the recogniser delivers one: its group opened, the samples
    // in batches of four, one frame's marks stamped between batches, the group closed.
    void stroke(const std::vector<Float2>& points, float force = 0.6f, double spacing = 1.0 / 120) {
        const double t0 = ui::mediaTime();
        pencil().beginStroke();
        for (size_t i = 0; i < points.size(); i += 4) {
            PencilInputSet set;
            for (size_t j = i; j < std::min(points.size(), i + 4); ++j)
                set.inputs.push_back(sample(points[j], t0 + double(j) * spacing, force));
            if (const auto delegate = pencil().pencilDelegate.lock()) delegate->didReceive(set);
            ed().canvasDelegate()->renderPreDisplay(canvas->renderQueue());
        }
        pencil().endStroke(false);
        ed().refresh();
    }

    // The pixels the sub-tool holds, as an image of its content area.
    LayerImage heldImage() {
        const PixelLayerBrushSubTool& sub = tool().pixelSubTool();
        if (!sub.tempSurface()) return {};
        const std::vector<uint32_t> all = pixelsOf(*sub.tempSurface());
        const Int2 size = sub.tempSurface()->size();
        LayerImage whole{IntRect({0, 0}, size), all};
        return {sub.layerContentArea(), whole.crop(sub.layerContentArea())};
    }
    // Whether the surface is clear outside the content area it reports.
    bool heldIsClearOutsideItsArea() {
        const PixelLayerBrushSubTool& sub = tool().pixelSubTool();
        if (!sub.tempSurface()) return true;
        const std::vector<uint32_t> all = pixelsOf(*sub.tempSurface());
        const Int2 size = sub.tempSurface()->size();
        for (int64_t y = 0; y < size.y; ++y)
            for (int64_t x = 0; x < size.x; ++x)
                if (!holds(sub.layerContentArea(), {x, y}) && all[size_t(y * size.x + x)] != 0) return false;
        return true;
    }
    // The layer's own pixels once the editor has written back what the tool holds.
    LayerImage flushedImage(const GUID& layer) {
        flush(ed());
        return imageOf(layer);
    }

    [[nodiscard]] size_t steps() const { return history().undoStack().size(); }
    [[nodiscard]] std::string lastStepName() const {
        return history().undoStack().empty() ? std::string() : HistoryManager::getEditName(history().undoStack().back());
    }
};

}  // namespace pemlark::test
