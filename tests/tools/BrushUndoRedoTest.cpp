// Brush strokes undone and redone, read back from the layer's own texture through the resource
// manager: on a layer that starts empty or painted, while the brush holds the layer (after the
// editor's flush writes back what it holds) and after another tool took over (at once: the undo
// and redo commands run the canvas's queued pixel writes before they return), also with the
// layer's thumbnail on screen and display refreshes drawing it between the steps.
#include "tests/tools/BrushToolTestSupport.hpp"

#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/thumbnails/ThumbnailManager.hpp"
#include "engine/thumbnails/ThumbnailResources.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pemlark {
namespace {

using test::hasPixels;
using test::LayerImage;

constexpr uint32_t UNDO_REDO_WHITE = 0xFFFFFFFFu;
constexpr IntRect UNDO_REDO_PAPER{8, 8, 100, 70};

class BrushUndoRedoTest : public test::BrushToolFixture {
protected:
    // The layer's pixels as read from its texture, once another tool took over (the brush lets go
    // of the layer) or, while the brush keeps it, after a flush.
    LayerImage stored(const GUID& layer, bool brushKeepsLayer) {
        if (brushKeepsLayer) return flushedImage(layer);
        ed().setSelectedTool(ToolType::selection);
        ed().refresh();
        return unflushedImage(layer);
    }
    // The layer's texture as the renderer left it, without running what the canvas has queued.
    LayerImage unflushedImage(const GUID& layer) {
        const auto pixel = std::dynamic_pointer_cast<PixelLayer>(clip().layers[layer]);
        const std::optional<SharedTexture> texture = pixel ? textureOf(*pixel) : std::nullopt;
        if (!texture) return {};
        engine->renderer()->waitForLastCommandBuffer();
        const auto t = manager().tryGetAndCapture(std::make_shared<TextureHandle>(texture->texture), false);
        if (!t) {
            ADD_FAILURE() << "the layer's texture cannot be loaded";
            return {};
        }
        std::vector<uint32_t> pixels(size_t(t->size().x * t->size().y));
        Texture::getPixelData(*t, std::nullopt, 0, std::as_writable_bytes(std::span(pixels)));
        manager().release(*t);
        return {texture->contentArea, std::move(pixels)};
    }
    // The layer's thumbnail on screen, as the layers panel defines it.
    void showThumbnailOf(const GUID& layer) {
        ThumbnailManager& m = *engine->thumbnailManager();
        m.layerThumbnails.beginDefiningActiveThumbnails();
        m.layerThumbnails.defineActiveThumbnail(LayerThumbnail::handle(layer, clip().id(), project->id()),
                                                [this](const ThumbnailManager::LayerThumbnails::Update&) {
                                                    ++thumbnailUpdates;
                                                });
        m.endDefiningActiveLayerThumbnails();
    }
    // A few display refreshes, each waiting for the thumbnail work it started.
    void displayRefreshes() {
        ThumbnailManager& m = *engine->thumbnailManager();
        for (int frame = 0; frame < 8; ++frame) {
            testkit::advanceAndDrain(clock, std::chrono::microseconds(16'667));
            EXPECT_TRUE(testkit::drainUntil([&] { return m.activeThumbnailRefreshTask.isDone(); }, std::chrono::seconds(30)));
            engine->renderer()->waitForLastCommandBuffer();
            dispatch::drainMainQueue();  // the canvas's window asks for updates as long as it shows
        }
    }
    int thumbnailUpdates = 0;
};

struct UndoRedoCase {
    const char* label;
    bool painted;          // the layer starts as white paper, else without pixels
    bool brushKeepsLayer;  // undo and redo while the brush holds the layer
    bool thumbnailShown = false;  // the layer's thumbnail drawn at display refreshes between steps
};
const UndoRedoCase UNDO_REDO_CASES[] = {
    {"empty layer, brush holding it", false, true},
    {"empty layer, brush let go", false, false},
    {"paper, brush holding it", true, true},
    {"paper, brush let go", true, false},
    {"empty layer, brush holding it, thumbnail shown", false, true, true},
    {"paper, brush let go, thumbnail shown", true, false, true},
};

TEST_F(BrushUndoRedoTest, EveryUndoAndRedoOfTwoStrokesLeavesTheLayersTextureAsThatStepHadIt) {
    for (const UndoRedoCase& c : UNDO_REDO_CASES) {
        SCOPED_TRACE(c.label);
        const std::string id = std::string("layer-") + (c.painted ? "p" : "e") + (c.brushKeepsLayer ? "k" : "l");
        const auto layer =
            c.painted ? pixelLayer(id, filled(UNDO_REDO_PAPER, [](Int2) { return UNDO_REDO_WHITE; })) : pixelLayer(id);
        const LayerImage start = imageOf(layer->id());
        const size_t before = steps();
        const int updatesBefore = thumbnailUpdates;
        if (c.thumbnailShown) showThumbnailOf(layer->id());
        const auto between = [&] {
            if (c.thumbnailShown) displayRefreshes();
        };

        use(ToolType::brush, layer->id());
        stroke(line({20, 30}, {90, 50}, 40));
        between();
        const LayerImage first = flushedImage(layer->id());
        stroke(line({30, 60}, {70, 20}, 40));
        between();
        const LayerImage second = flushedImage(layer->id());
        ASSERT_EQ(steps(), before + 2);
        ASSERT_TRUE(hasPixels(first.area));
        ASSERT_NE(first, start);
        ASSERT_NE(second, first);
        if (!c.brushKeepsLayer) {
            ed().setSelectedTool(ToolType::selection);
            ed().refresh();
        }

        struct Step {
            const char* label;
            bool undo;
            const LayerImage& expected;
        };
        const Step sequence[] = {
            {"first undo", true, first}, {"second undo", true, start},   {"first redo", false, first},
            {"second redo", false, second}, {"undo again", true, first}, {"redo again", false, second},
        };
        for (const Step& step : sequence) {
            SCOPED_TRACE(step.label);
            if (step.undo) pemlark::undo(ed());
            else pemlark::redo(ed());
            between();
            EXPECT_EQ(stored(layer->id(), c.brushKeepsLayer), step.expected);
        }
        if (c.thumbnailShown) {
            EXPECT_GT(thumbnailUpdates, updatesBefore) << "the thumbnail was drawn between the steps";
            // A pass that defines none lets go of the layer's thumbnail.
            engine->thumbnailManager()->layerThumbnails.beginDefiningActiveThumbnails();
            engine->thumbnailManager()->endDefiningActiveLayerThumbnails();
            displayRefreshes();
        }
        expectNoCaptureLeft();
    }
}

}  // namespace
}  // namespace pemlark

