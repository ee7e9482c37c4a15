// Undo and redo of pixel edits on a real project: the record's regions, edits that fill, grow,
// shrink and empty the content area, the new content saved once, a history whose textures went
// to disk, no history at all, the brush sub-tool holding the layer, a shared texture, and history
// textures that are gone or damaged.
#include "tests/editor/PixelTextureTestSupport.hpp"

#include "engine/editor/toolhost/EditorCopyOnWrite.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/storage/ProjectLibrary.hpp"

#include <fstream>

namespace pemlark {
namespace {

using test::LayerImage;
using Owner = SharedTexture::Owner;

class PixelLayerTextureEditTest : public test::PixelTextureFixture {
protected:
    static LayerImage start(IntRect area) {
        // The start image has a seed of its own, so that strokes painted with other seeds can be
        // told from the pixels beneath them.
        return filled(area, [](Int2 p) { return paintColour(p, 100); });
    }
    // The record's contents are the editor's textures too.
    void noteContents(const PixelLayerTextureEditAction& record) {
        // The new content is absent until an undo has saved it, so tests call this after undoing
        // and before the history is reset.
        if (record.oldContent) made.insert(record.oldContent->id());
        if (record.newContent) made.insert(record.newContent->id());
    }
};

// The constructor replaces a zero region only in old space, where undo needs to know what to
// restore. The region in new space stays as it was passed.
TEST(PixelLayerTextureEditAction, AZeroModifiedRegionStandsForTheOldContentAreaInOldSpace) {
    const PixelLayer layer(GUID("layer"));
    struct Case {
        const char* label;
        IntRect modified, oldArea, newArea;
        IntRect expectedOldSpace;
    };
    // Only the all-zero rectangle has the special meaning. {3, 3, 0, 0} is empty too, but it is
    // kept and not replaced by the old area {1, 1, 6, 6}.
    const Case cases[] = {
        {"a region", {2, 3, 4, 5}, {0, 0, 8, 8}, {0, 0, 8, 8}, {2, 3, 4, 5}},
        {"the zero region", {}, {1, 1, 6, 6}, {0, 0, 8, 8}, {1, 1, 6, 6}},
        {"an empty region away from the origin", {3, 3, 0, 0}, {1, 1, 6, 6}, {1, 1, 6, 6}, {3, 3, 0, 0}},
        {"the zero region of an empty layer", {}, {}, {0, 0, 4, 4}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const PixelLayerTextureEditAction a("action.fill", layer, c.modified, c.oldArea, c.newArea, std::nullopt,
                                            IntRect{5, 5, 1, 1});
        EXPECT_EQ(a.modifiedRegionInOldSpace, c.expectedOldSpace);
        EXPECT_EQ(a.modifiedRegionInNewSpace, c.modified);
        EXPECT_EQ(a.oldLayerContentArea, c.oldArea);
        // The new area is a single argument that fills both the old-space and the new-space field.
        EXPECT_EQ(a.newLayerContentAreaInOldSpace, c.newArea);
        EXPECT_EQ(a.newLayerContentAreaInNewSpace, c.newArea);
        EXPECT_EQ(a.undoTextureAreaInOldSpace, (IntRect{5, 5, 1, 1}));
        EXPECT_EQ(a.layerId, layer.id());
        EXPECT_EQ(a.type(), int64_t(EditorActionType::pixelLayerTextureEdit));
        EXPECT_EQ(a.mergeId(), MergeId::none());
        EXPECT_EQ(a.localizationKey(), "action.fill");
        EXPECT_FALSE(a.newContent);
        EXPECT_FALSE(a.ownersToKeepShared);
        // A fresh record owns its contents. Pushing it, or saving new content while there is a
        // history, passes the ownership on.
        EXPECT_TRUE(a.oldContentIsOwnedByAction && a.newContentIsOwnedByAction);
        EXPECT_FALSE(a.isDisposed);
    }
}

TEST_F(PixelLayerTextureEditTest, UndoAndRedoBringBackThePixelsAndTheContentArea) {
    struct Case {
        const char* label;
        IntRect startArea;  // zero: an empty layer
        Paint paint;
        bool erase = false;  // the region is cleared instead of painted
    };
    // The new area of a growing stroke is the union of old area and region. {0, 0, 8, 8} with {6,
    // 5, 6, 6} reaches x 12 and y 11, and with {-3, -2, 4, 4} it starts at -3, -2 and measures 11
    // by 10.
    const Case cases[] = {
        {"a stroke on an empty layer", {}, {{2, 2, 4, 3}, {2, 2, 4, 3}}},
        {"a stroke inside the area", {0, 0, 8, 8}, {{2, 3, 3, 2}, {0, 0, 8, 8}}},
        {"a stroke that grows the area", {0, 0, 8, 8}, {{6, 5, 6, 6}, {0, 0, 12, 11}}},
        {"a stroke that grows it to negative coordinates", {0, 0, 8, 8}, {{-3, -2, 4, 4}, {-3, -2, 11, 10}}},
        {"a region covering the whole new area", {2, 2, 4, 4}, {{0, 0, 8, 8}, {0, 0, 8, 8}}},
        {"an erase that shrinks the area", {0, 0, 8, 8}, {{4, 0, 4, 8}, {0, 0, 4, 8}}, true},
        {"an erase that empties the layer", {0, 0, 8, 8}, {{0, 0, 8, 8}, {}}, true},
        // The whole old layer saved as old content while the edit grows the area: the new pixels
        // of the region go back to the region, not stretched over the new area.
        {"a grow that saved the whole old layer", {0, 0, 8, 8}, {{4, 4, 8, 8}, {0, 0, 12, 12}, 1, true}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto layer = pixelLayer("layer " + std::to_string(n++), test::hasPixels(c.startArea) ? start(c.startArea) : LayerImage{});
        const LayerImage before = imageOf(layer->id());
        Paint p = c.paint;
        // n was already raised when the layer was named, so the first case has the name "layer 0"
        // and seed 1.
        p.seed = uint32_t(n);
        auto record = paint(*layer, p);
        // The record is made by the stroke, and the erased image is put in afterwards. This works
        // because the new content is read from the layer only at the first undo, which then finds
        // the cleared pixels.
        if (c.erase) {
            // What an eraser leaves: the region cleared inside the new area.
            LayerImage erased = imageOf(layer->id());
            // Pixels are stored row by row: in an area 4 wide, index 10 is column 2 of row 2. When
            // the layer was emptied there are no pixels, so the loop does not run and never
            // divides by the zero width.
            for (int64_t i = 0; i < int64_t(erased.pixels.size()); ++i) {
                const Int2 q = erased.area.origin + Int2{i % erased.area.size.x, i / erased.area.size.x};
                if (test::holds(p.region, q)) erased.pixels[size_t(i)] = 0;
            }
            install(*layer, erased);
        }
        // Read after the erase, since this is the image that redo has to bring back.
        const LayerImage after = imageOf(layer->id());
        ASSERT_EQ(after.area, p.newArea);

        // The first round saves the new content on its undo; the second runs with both contents
        // already in the record.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            pemlark::undo(ed());
            EXPECT_EQ(imageOf(layer->id()), before);
            // A layer that was empty must lose its texture altogether, not keep a blank one.
            EXPECT_EQ(textureOf(*layer).has_value(), test::hasPixels(before.area));
            pemlark::redo(ed());
            EXPECT_EQ(imageOf(layer->id()), after);
        }
        noteContents(*record);
    }
    // Dropping the history releases the contents its records hold, so this has to come before the
    // check for remaining captures.
    history().reset();
    expectNoCaptureLeft();
}

TEST_F(PixelLayerTextureEditTest, AZeroRegionUndoesTheWholeOldArea) {
    auto layer = pixelLayer("layer", start({1, 1, 6, 6}));
    const LayerImage before = imageOf(layer->id());
    // The stroke covers {0, 0, 8, 8} but the layer stays {1, 1, 6, 6}. With the zero region
    // recorded, undo has to take that old area as the part to restore.
    paint(*layer, {.region = {0, 0, 8, 8}, .newArea = {1, 1, 6, 6}, .seed = 3, .zeroRegion = true});
    // Makes sure the stroke changed something, as otherwise the comparison after the undo would
    // prove nothing.
    ASSERT_NE(imageOf(layer->id()), before);
    pemlark::undo(ed());
    EXPECT_EQ(imageOf(layer->id()), before);
}

TEST_F(PixelLayerTextureEditTest, TheNewContentIsSavedOnceAsAHistoryTextureThatSurvivesEviction) {
    auto layer = pixelLayer("layer", start({0, 0, 8, 8}));
    const LayerImage before = imageOf(layer->id());
    auto record = paint(*layer, {{2, 2, 8, 3}, {0, 0, 10, 8}});
    const LayerImage after = imageOf(layer->id());
    // From here the history is responsible for the old content, and the record must not release it
    // a second time.
    EXPECT_FALSE(record->oldContentIsOwnedByAction) << "the push gave the old content to the history";

    pemlark::undo(ed());
    ASSERT_TRUE(record->newContent);
    const TextureHandle newContent = *record->newContent;
    // Only the edited region is saved, 8 by 3, and not the whole new area of 10 by 8.
    EXPECT_EQ(newContent.size(), (Int2{8, 3}));
    EXPECT_FALSE(record->newContentIsOwnedByAction);
    EXPECT_TRUE(engine->projectManager()->library().historyTextures.value().contains(newContent.id()));

    // Both contents leave memory for their history files and come back from them.
    canvas->flush();
    manager().clearCache(ResourceType::texture);
    // Saving runs in background tasks, so the files can be looked for only after these have
    // finished.
    manager().waitForAllResourceSaveTasks();
    for (const TextureHandle& content : {*record->oldContent, newContent}) {
        const auto path = engine->projectManager()->library().pathFor(content);
        ASSERT_TRUE(path);
        EXPECT_TRUE(std::filesystem::exists(*path));
    }
    // With the cache cleared, the first redo and undo have to read their pixels from the history
    // files.
    for (int round = 0; round < 2; ++round) {
        pemlark::redo(ed());
        EXPECT_EQ(imageOf(layer->id()), after);
        pemlark::undo(ed());
        EXPECT_EQ(imageOf(layer->id()), before);
        // The same handle must come back: saving again on each undo would pile up textures in the
        // history.
        EXPECT_EQ(record->newContent, newContent) << "a later undo reuses the saved pixels";
    }
    noteContents(*record);
    history().reset();
    EXPECT_TRUE(engine->projectManager()->library().historyTextures.value().empty());
    expectNoCaptureLeft();
}

TEST_F(PixelLayerTextureEditTest, WithoutAHistoryTheRecordKeepsItsNewContentUntilItsDisposal) {
    auto layer = pixelLayer("layer", start({0, 0, 6, 6}));
    const LayerImage before = imageOf(layer->id());
    auto record = paint(*layer, {{1, 1, 3, 3}, {0, 0, 6, 6}});
    // An Editor of the same clip without a history (as the brush editor's).
    EditorOptions options;
    options.pixelFormat = TexturePixelFormat::bgra8;
    // It shares the layer resolver and the resources with the main editor, so undoing through it
    // changes the same layer and the same texture.
    auto alone = Editor::make(engine, canvas, clip().getLayerResolver(), ed().projectResources(), options, EditorState{});
    ASSERT_FALSE(alone->history());

    // Called directly with the record, because this editor has no undo stack to take it from.
    undoPixelLayerTextureEdit(*alone, record);
    EXPECT_EQ(imageOf(layer->id()), before);
    ASSERT_TRUE(record->newContent);
    // With no history to hand it to, the record itself keeps the one capture on the new content
    // and has to release it on disposal.
    EXPECT_TRUE(record->newContentIsOwnedByAction);
    EXPECT_EQ(manager().captureCount(record->newContent->id()), 1u);
    EXPECT_FALSE(engine->projectManager()->library().historyTextures.value().contains(record->newContent->id()));

    noteContents(*record);
    const UndoDisposeContext context = screen->createDisposeContext();
    record->dispose(context);
    // Disposing twice must release the captures once. The history reset below also meets this
    // record when it is already disposed.
    record->dispose(context);
    EXPECT_TRUE(record->isDisposed);
    history().reset();
    expectNoCaptureLeft();
}

TEST_F(PixelLayerTextureEditTest, UndoWhileTheSubToolHoldsTheLayerLeavesTheCopyAndTheWriteToIt) {
    auto layer = pixelLayer("layer", start({0, 0, 8, 8}));
    const LayerImage before = imageOf(layer->id());
    auto record = paint(*layer, {{5, 5, 6, 2}, {0, 0, 11, 8}});
    const LayerImage after = imageOf(layer->id());
    // The callback gives the sub-tool the layer's current image when the editor asks it for a
    // copy.
    auto subTool = std::make_shared<test::HoldingSubTool>(ed(), [this](const GUID& id) { return imageOf(id); });
    setPixelLayerEditDelegate(ed(), subTool);
    // From now on the sub-tool counts as holding the layer, so undo and redo go through it both
    // for reading the new content and for writing pixels back.
    subTool->holding = layer->id();

    pemlark::undo(ed());
    EXPECT_EQ(subTool->copied, 1);
    EXPECT_EQ(subTool->applied, 1);
    EXPECT_EQ(imageOf(layer->id()), before);
    pemlark::redo(ed());
    pemlark::undo(ed());
    EXPECT_EQ(subTool->copied, 1) << "the new content is taken once";
    // Undo, redo and undo each write once, which makes three, while the copy was needed only for
    // the first undo.
    EXPECT_EQ(subTool->applied, 3);
    pemlark::redo(ed());
    EXPECT_EQ(imageOf(layer->id()), after);
    noteContents(*record);
    history().reset();
    expectNoCaptureLeft();
}

TEST_F(PixelLayerTextureEditTest, UndoOnASharedTextureLeavesTheOtherOwnerTheEditedPixels) {
    auto layer = pixelLayer("layer", start({0, 0, 8, 8}));
    const LayerImage before = imageOf(layer->id());
    auto record = paint(*layer, {{2, 2, 3, 3}, {0, 0, 8, 8}});
    const LayerImage after = imageOf(layer->id());
    // A pasted duplicate shares the edited texture.
    auto duplicate = pixelLayer("duplicate");
    // The sharing begins after the stroke, so both layers point to the edited pixels when the undo
    // arrives.
    resources().addSharedOwner(*textureOf(*layer), layer->owner(), duplicate->owner());

    pemlark::undo(ed());
    EXPECT_EQ(imageOf(layer->id()), before);
    EXPECT_EQ(imageOf(duplicate->id()), after);
    // The undo may not write into the shared texture, since that would change the duplicate too.
    // The layer gets a texture of its own first.
    EXPECT_NE(textureOf(*layer)->id(), textureOf(*duplicate)->id());
    pemlark::redo(ed());
    EXPECT_EQ(imageOf(layer->id()), after);
    EXPECT_EQ(imageOf(duplicate->id()), after);
    noteContents(*record);
    history().reset();
    expectNoCaptureLeft();
}

TEST_F(PixelLayerTextureEditTest, UndoOwnersToKeepSharedFollowTheRecreatedTexture) {
    auto layer = pixelLayer("layer", start({0, 0, 8, 8}));
    const LayerImage before = imageOf(layer->id());
    // A second view of the layer's pixels that the edit keeps in step.
    const Owner view{Owner::OwnerType::clipboard, GUID("kept in step")};
    auto record = paint(*layer, {{6, 6, 4, 4}, {0, 0, 10, 10}});
    resources().addSharedOwner(*textureOf(*layer), layer->owner(), view);
    // The layer's own owner is in the list along with the view. Without this list the view would
    // be split off and keep the edited pixels, as the duplicate does in the test above.
    record->ownersToKeepShared = std::vector<Owner>{layer->owner(), view};

    pemlark::undo(ed());
    EXPECT_EQ(imageOf(layer->id()), before);
    EXPECT_EQ(imageOf(view), before);
    // Both owners are on the layer's current texture, so they moved together and were not given
    // equal copies.
    EXPECT_EQ(resources().sharedTextureOwners.at(textureOf(*layer)->id()).size(), 2u);
    noteContents(*record);
}

// A history texture that cannot be read back: the undo logs, keeps the layer's pixels and the
// program goes on; undo and redo still move the content area.
TEST_F(PixelLayerTextureEditTest, AHistoryTextureGoneOrDamagedLeavesThePixels) {
    struct Case {
        const char* label;
        bool damaged;  // else gone
    };
    for (const Case& c : {Case{"gone from the temporary folder", false}, Case{"damaged", true}}) {
        SCOPED_TRACE(c.label);
        auto layer = pixelLayer(c.damaged ? "damaged" : "gone", start({0, 0, 8, 8}));
        auto record = paint(*layer, {{2, 2, 3, 3}, {0, 0, 8, 8}});
        const LayerImage after = imageOf(layer->id());
        // The old content has to be on disk and out of memory before its file is touched; a cached
        // copy would let the undo succeed without reading the file.
        canvas->flush();
        manager().clearCache(ResourceType::texture);
        manager().waitForAllResourceSaveTasks();
        const auto path = engine->projectManager()->library().pathFor(*record->oldContent);
        ASSERT_TRUE(path && std::filesystem::exists(*path));
        if (c.damaged) {
            // The stream is a temporary, closed at the end of the statement, so the replaced
            // contents are in the file before the undo reads it.
            std::ofstream(*path, std::ios::binary | std::ios::trunc) << "PMTX not really";
        } else {
            std::filesystem::remove(*path);
        }

        pemlark::undo(ed());
        // The content area is part of the record and does not depend on the texture file, so it is
        // checked in both cases.
        EXPECT_EQ(imageOf(layer->id()).area, (IntRect{0, 0, 8, 8}));
        if (!c.damaged) {
            EXPECT_EQ(imageOf(layer->id()), after) << "the layer keeps its pixels";
        }
        pemlark::redo(ed());
        // Redo uses the new content, which the undo saved separately, so losing the old content
        // does not affect it.
        EXPECT_EQ(imageOf(layer->id()), after);
        noteContents(*record);
        // Each case ends with an empty history, so the next one undoes only its own stroke.
        history().reset();
    }
    expectNoCaptureLeft();
}

}  // namespace
}  // namespace pemlark
