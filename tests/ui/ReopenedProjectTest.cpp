// A project left with File ▸ Close Project and opened again in the same run, or after a
// relaunch, once a pixel layer was emptied before the close: every layer with pixels has them
// back, no texture record names a missing file, nothing is set aside as damaged and nothing is
// said of damage; the emptied layer's old texture leaves the package with a later save.
#include "engine/editor/commands/Clear.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/commands/SelectionCut.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/tools/selection/SelectionTool.hpp"
#include "tests/ui/ReopenedProjectTestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace pemlark::reopentest {
namespace {

class ReopenedProjectTest : public ReopenFixture {
protected:
    // A pixel layer of the open drawing given pixels by a brush stroke through the points.
    GUID paintedLayer(const std::vector<Float2>& points) {
        const std::optional<GUID> made =
            addLayer(animationEditor(), AddLayerInDrawingAction{.layerType = LayerType::pixel, .selectNewLayer = true});
        EXPECT_TRUE(made) << "a pixel layer in the drawing";
        if (!made) return GUID();
        chooseTool(ToolType::brush, *made);
        stroke(points);
        flush(ed());
        return *made;
    }
    // The first drawing of the scene's layer, made by a stroke of the brush on no layer.
    void makeFirstDrawing() {
        chooseTool(ToolType::brush, std::nullopt);
        stroke(line({40, 40}, {120, 90}));
        flush(ed());
    }
};

// How a pixel layer is left empty before the close, with no save between.
struct EmptyingCase {
    const char* label;
    std::function<void(const GUID&)> empty;
};

TEST_F(ReopenedProjectTest, ALayerEmptiedBeforeTheCloseIsNoDamageWhenTheProjectOpensAgain) {
    const EmptyingCase emptyings[] = {
        {"erased to nothing",
         [this](const GUID& layer) {
             chooseTool(ToolType::eraser, layer);
             stroke(overThePage(), 200);
         }},
        {"a cut of everything",
         [this](const GUID& layer) {
             chooseTool(ToolType::selection, layer);
             dynamic_cast<SelectionTool&>(*ed().activeTool()).selectAll();
             copyPasteSelection(animationEditor(), {.cut = true, .addToClipboard = true});
         }},
        {"Clear", [this](const GUID& layer) { clearLayer(animationEditor(), {layer}); }},
        {"an undo back to nothing", [this](const GUID&) { undo(ed()); }},
    };
    for (const bool relaunch : {false, true})
        for (const EmptyingCase& c : emptyings) {
            SCOPED_TRACE(std::string(c.label) + (relaunch ? ", then a relaunch" : ", opened again in the same run"));
            openANewProject();
            ASSERT_FALSE(HasFatalFailure());
            makeFirstDrawing();
            const GUID kept = paintedLayer(line({200, 300}, {500, 320}));
            // The layer to empty: given its pixels before the save, or by the stroke its undo takes back.
            const bool byUndo = std::string(c.label) == "an undo back to nothing";
            const std::optional<GUID> emptied =
                byUndo ? addLayer(animationEditor(), AddLayerInDrawingAction{.layerType = LayerType::pixel})
                       : paintedLayer(line({100, 100}, {400, 200}));
            ASSERT_TRUE(emptied);
            ASSERT_TRUE(animationEditor().saveUnsavedChanges());
            if (byUndo) {
                chooseTool(ToolType::brush, *emptied);
                stroke(line({100, 100}, {400, 200}));
                flush(ed());
                ASSERT_TRUE(animationEditor().saveUnsavedChanges());
            }
            std::map<GUID, std::optional<HeldPixels>> before = heldPixels();
            ASSERT_TRUE(before[*emptied]) << "the layer has pixels, saved";
            ASSERT_TRUE(before[kept]);
            c.empty(*emptied);
            flush(ed());
            before = heldPixels();
            ASSERT_FALSE(before[*emptied]) << "the layer is empty";
            ASSERT_TRUE(before[kept]);

            test::LoggedLines log;
            closeProjectAsTheUserDoes();
            if (relaunch) relaunchAndOpen();
            else openAgainInThisRun();
            ASSERT_FALSE(HasFatalFailure());
            EXPECT_EQ(layersWhosePixelsDoNotLoad(before), std::vector<GUID>{});
            EXPECT_EQ(heldPixels(), before) << "every layer holds what it held at the close";
            EXPECT_EQ(recordsNamingNoFile(), std::vector<std::string>{});
            EXPECT_FALSE(somethingSetAside());
            EXPECT_EQ(project->damageFoundOnLoad(), std::vector<std::string>{});
            EXPECT_EQ(log.messages("ERROR"), std::vector<std::string>{}) << log.text();

            // The emptied layer's old texture goes with the saves after the open.
            ASSERT_TRUE(animationEditor().saveUnsavedChanges());
            ASSERT_TRUE(animationEditor().saveUnsavedChanges());
            EXPECT_EQ(textureFilesNoRecordNames(), std::vector<std::string>{});
        }
}

}  // namespace
}  // namespace pemlark::reopentest
