// The fill tool on vector content: a tap inside a closed stroke adds a fill shape beneath it or
// recolours what is there, an open area says so and outlines what was gathered, a group holding
// pixels is filled as pixels, and a fill reference only ever receives new shapes.
#include "engine/canvas/Canvas.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/EditorSelection.hpp"
#include "engine/editor/toolhost/VectorFillOpenRegionVisualization.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/tools/fill/FillTool.hpp"
#include "engine/tools/transform/TransformTool.hpp"
#include "tests/editor/PixelTextureTestSupport.hpp"
#include "tests/tools/FillToolTestSupport.hpp"

#include <gtest/gtest.h>

namespace pemlark::test {
namespace {

// Runs the fill tool through a real editor and checks the shapes, history steps and selection it
// leaves behind. The fixture builds vector layers from one reusable outline, selects a layer
// together with a fill mode, and turns world points into the screen points the tool takes. Each
// test then fills once at world (50, 45), inside that outline, and compares the shapes with what
// was there before. Shapes are compared by index, and index 0 lies beneath index 1, so their order
// counts too.
class VectorFillFixture : public FillFixture {
protected:
    FillTool& use(const std::optional<GUID>& layer, VectorFillMode mode) {
        chooseTool(ToolType::fill, layer);
        FillTool& tool = ed().toolOf<FillTool>(ToolType::fill);
        // The state is copied, changed and set back whole, so only the fill mode differs from what
        // the tool already held.
        FillToolState s = tool.state();
        s.vectorFillMode = mode;
        tool.setState(s);
        return tool;
    }
    // The product applies from right to left: world to canvas first, then canvas to screen.
    [[nodiscard]] Float2 screenOf(Float2 world) const { return canvas->canvasToScreen() * canvas->worldToCanvas() * world; }
    // A square outline from (20, 20) to (80, 70) as a black stroke, open at the top when asked.
    static VectorLayerShape outline(bool open = false, Fill fill = Fill::color(RGBAColor::clear)) {
        VectorLayerShape shape;
        Path::Subpath s;
        // The open list starts at (40, 20), runs round the left, bottom and right sides and ends
        // at (60, 20), leaving a gap of 20 units in the top side. The closed list needs only the
        // four corners, since the closed flag supplies the last side.
        const std::vector<Float2> corners = open ? std::vector<Float2>{{40, 20}, {20, 20}, {20, 70}, {80, 70}, {80, 20}, {60, 20}}
                                                 : std::vector<Float2>{{20, 20}, {80, 20}, {80, 70}, {20, 70}};
        for (const Float2 p : corners) s.controlPoints.push_back({p, {}, {}});
        s.closed = !open;
        shape.path.subpaths = {s};
        shape.strokeColor = Fill::color(RGBAColor(RGBColor(0, 0, 0), 1));
        shape.strokeWidth = 4;
        shape.fill = fill;
        return shape;
    }
    std::shared_ptr<VectorLayer> vectorLayer(const std::string& id, std::vector<VectorLayerShape> shapes) {
        auto layer = contentLayer<VectorLayer>(id);
        layer->shapes = std::move(shapes);
        return layer;
    }
    [[nodiscard]] size_t steps() const { return history().undoStack().size(); }
    [[nodiscard]] std::string lastStepName() const {
        return history().undoStack().empty() ? std::string() : HistoryManager::getEditName(history().undoStack().back());
    }
    const RGBAColor red{RGBColor(1, 0, 0), 1};
};

TEST_F(VectorFillFixture, ATapInsideAClosedStrokeAddsAShapeBeneathIt) {
    auto layer = vectorLayer("v", {outline()});
    FillTool& tool = use(layer->id(), VectorFillMode::addFillShapes);
    const size_t before = steps();
    tool.fill(screenOf({50, 45}), true);
    ASSERT_EQ(layer->shapes.size(), 2u);
    EXPECT_EQ(layer->shapes[0].fill, Fill::color(red)) << "the new shape lies beneath the stroke";
    // Comparing with a freshly built outline shows that the stroke moved up one index and is
    // otherwise unchanged.
    EXPECT_EQ(layer->shapes[1], outline());
    const Rect bounds = layer->shapes[0].path.calculateControlPointBounds();
    // The outline is 60 wide along its centre line and the stroke is 4 wide, so the clear area
    // inside is about 56 across. The limits 40 and 70 accept a fill whose edge ends near or under
    // the stroke without fixing where exactly.
    EXPECT_GT(bounds.size.x, 40);
    EXPECT_LT(bounds.size.x, 70);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(lastStepName(), "action.layer_fill");
    pemlark::undo(ed());
    EXPECT_EQ(layer->shapes.size(), 1u);
}

TEST_F(VectorFillFixture, AFilledRegionIsRecolouredWithoutANewShape) {
    auto layer = vectorLayer("v", {outline(false, Fill::color(RGBAColor(RGBColor(0, 0, 1), 1)))});
    FillTool& tool = use(layer->id(), VectorFillMode::recolorConnectedShapes);
    tool.fill(screenOf({50, 45}), true);
    ASSERT_EQ(layer->shapes.size(), 1u);
    EXPECT_EQ(layer->shapes[0].fill, Fill::color(red));
}

TEST_F(VectorFillFixture, AnOpenAreaSaysSoAndOutlinesTheStrokes) {
    auto layer = vectorLayer("v", {outline(true)});
    FillTool& tool = use(layer->id(), VectorFillMode::addFillShapes);
    // Declared before the observer, so it is destroyed after it and the reference captured by the
    // callback stays valid for as long as the observer lives.
    std::vector<std::string> messages;
    const auto observer =
        ed().notifications().on<std::string>(std::string(EDITOR_MESSAGE_NOTIFICATION), [&](std::string m) { messages.push_back(m); });
    const size_t before = steps();
    tool.fill(screenOf({50, 45}), true);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(layer->shapes.size(), 1u);
    ASSERT_TRUE(vectorFillRegionVisualization(ed()));
    EXPECT_DOUBLE_EQ(vectorFillRegionVisualization(ed())->fadeDuration, 2.0);
    // The unchanged step count alone would not reveal an edit group left open by the refused fill.
    EXPECT_FALSE(history().currentEditContext());
}

TEST_F(VectorFillFixture, AGroupHoldingPixelsIsFilledAsPixels) {
    auto vector = vectorLayer("v", {outline()});
    auto pixels = pixelLayer("px");
    auto g = group("g", {vector->id(), pixels->id()});
    FillTool& tool = use(g->id(), VectorFillMode::addFillShapes);
    tool.fill(screenOf({50, 45}), true);
    EXPECT_EQ(vector->shapes.size(), 1u) << "no shape was added";
}

TEST_F(VectorFillFixture, AFillReferenceOnlyReceivesNewShapesElsewhere) {
    auto reference = vectorLayer("ref", {outline(false, Fill::color(RGBAColor(RGBColor(0, 0, 1), 1)))});
    reference->fillReference = true;
    auto pixels = pixelLayer("px");
    // A copy, not a reference, because the fill changes this list and the two sizes are compared
    // afterwards.
    const std::vector<GUID> layersBefore = clip().drawings[drawing->id()]->layers;
    FillTool& tool = use(pixels->id(), VectorFillMode::recolorConnectedShapes);
    tool.fill(screenOf({50, 45}), true);
    EXPECT_EQ(reference->shapes.size(), 1u);
    EXPECT_EQ(reference->shapes[0].fill, Fill::color(RGBAColor(RGBColor(0, 0, 1), 1))) << "the reference keeps its colours";
    const std::vector<GUID> layersAfter = clip().drawings[drawing->id()]->layers;
    ASSERT_EQ(layersAfter.size(), layersBefore.size() + 1);
    // The new layer is found through the selection, so the fill must also select what it added;
    // had the pixel layer stayed selected, the cast would give null.
    const auto added = layerAs<VectorLayer>(clip().layers[ed().selectedLayer().value()]);
    ASSERT_TRUE(added) << "a new vector layer holds the fill";
    ASSERT_EQ(added->shapes.size(), 1u);
    EXPECT_EQ(added->shapes[0].fill, Fill::color(red));
}

}  // namespace
}  // namespace pemlark::test
