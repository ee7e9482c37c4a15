// Pixels of the undo history that cannot be written out of memory (its folder full): the save of
// the project goes through, the history loses the steps that need them and every step beyond,
// what stays undoes in order, and the editor's delegate is told why.
#include "tests/editor/PixelTextureTestSupport.hpp"

#include "engine/editor/history/HistoryCutShort.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "tests/testkit/FaultyFileSystem.hpp"

#include <cerrno>

namespace pemlark {
namespace {

using test::LayerImage;
using testkit::FaultyFileSystem;

constexpr IntRect HISTORY_LAYER_AREA{0, 0, 16, 16};

class HistoryWriteFailureTest : public test::PixelTextureFixture {
protected:
    [[nodiscard]] std::filesystem::path historyFolder() const { return engine->projectManager()->library().historyDir(); }
    // Three strokes on a saved layer, with the image after each.
    std::vector<LayerImage> threeStrokes(PixelLayer& layer) {
        std::vector<LayerImage> images{imageOf(layer.id())};
        for (uint32_t seed = 2; seed <= 4; ++seed) {
            records.push_back(paint(layer, {{int64_t(seed) * 3, 2, 3, 3}, HISTORY_LAYER_AREA, seed}));
            images.push_back(imageOf(layer.id()));
        }
        return images;
    }
    // What the layer shows once the project is saved, closed and read again from disk.
    LayerImage storedImage(const GUID& layer) {
        reopen();
        open();
        return imageOf(layer);
    }
    std::vector<std::shared_ptr<PixelLayerTextureEditAction>> records;
};

TEST_F(HistoryWriteFailureTest, AStepWhosePixelsCannotBeWrittenCostsItAndTheOlderStepsNeverTheSave) {
    auto layer = painted(*drawing, "pixels", 1, HISTORY_LAYER_AREA);
    ASSERT_TRUE(editor().saveUnsavedChanges());
    const std::vector<LayerImage> images = threeStrokes(*layer);
    ASSERT_EQ(history().undoStack().size(), 3u);
    const TextureHandle first = *records[0]->oldContent, second = *records[1]->oldContent, third = *records[2]->oldContent;
    {
        // The second stroke's pixels find no room.
        FaultyFileSystem full(FaultyFileSystem::fullUnder(historyFolder() / second.id().text()));
        ASSERT_TRUE(editor().saveUnsavedChanges()) << "the project's files were written";
        EXPECT_GT(full.faultsMade(), 0);
    }
    ASSERT_EQ(screen->cuts.size(), 1u) << "the delegate is told once";
    EXPECT_EQ(screen->cuts[0].undoSteps, 2u);
    EXPECT_EQ(screen->cuts[0].redoSteps, 0u);
    EXPECT_NE(screen->cuts[0].why.message.find("No space left on device"), std::string::npos) << screen->cuts[0].why.message;
    EXPECT_NE(screen->cuts[0].why.message.find(second.id().text()), std::string::npos) << screen->cuts[0].why.message;
    // The two oldest steps went, their pixels out of memory and off the disk.
    ASSERT_EQ(history().undoStack().size(), 1u);
    EXPECT_EQ(history().undoStack().front().actions.front(), records[2]);
    for (const TextureHandle& gone : {first, second}) {
        EXPECT_FALSE(manager().isResourceLoaded(gone)) << gone.id().text();
        EXPECT_FALSE(std::filesystem::exists(historyFolder() / gone.id().text()));
    }
    EXPECT_EQ(engine->projectManager()->library().historyTextures.value(), (std::unordered_set<GUID>{third.id()}));

    // What is left undoes and redoes; the next save tells nothing more.
    pemlark::undo(ed());
    EXPECT_EQ(imageOf(layer->id()), images[2]);
    EXPECT_FALSE(history().canUndo());
    pemlark::redo(ed());
    EXPECT_EQ(imageOf(layer->id()), images[3]);
    ASSERT_TRUE(editor().saveUnsavedChanges());
    EXPECT_EQ(screen->cuts.size(), 1u);
    records.clear();
    EXPECT_EQ(storedImage(layer->id()), images[3]) << "the last stroke is saved";
}

// The folder of the history full as a whole, the redo side too: nothing of the history can be
// kept, and the save still holds every stroke.
TEST_F(HistoryWriteFailureTest, AFullHistoryFolderEmptiesTheHistoryAndTheSaveKeepsTheStrokes) {
    auto layer = painted(*drawing, "pixels", 1, HISTORY_LAYER_AREA);
    ASSERT_TRUE(editor().saveUnsavedChanges());
    const std::vector<LayerImage> images = threeStrokes(*layer);
    pemlark::undo(ed());  // a redo step, its new pixels a history texture too
    ASSERT_EQ(imageOf(layer->id()), images[2]);
    {
        FaultyFileSystem full(FaultyFileSystem::fullUnder(historyFolder()));
        ASSERT_TRUE(editor().saveUnsavedChanges());
    }
    ASSERT_EQ(screen->cuts.size(), 1u);
    EXPECT_EQ(screen->cuts[0].undoSteps, 2u);
    EXPECT_EQ(screen->cuts[0].redoSteps, 1u);
    EXPECT_FALSE(history().canUndo());
    EXPECT_FALSE(history().canRedo());
    EXPECT_TRUE(engine->projectManager()->library().historyTextures.value().empty());
    for (const auto& record : records) EXPECT_TRUE(record->isDisposed);
    records.clear();
    EXPECT_EQ(storedImage(layer->id()), images[2]) << "the project as it showed when saved";
}

}  // namespace
}  // namespace pemlark
