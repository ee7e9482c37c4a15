// Placeholder replacement and its undo, and undo and redo of steps whose clips cannot be read.
#include "tests/editor/EditorEditsTestSupport.hpp"

#include "engine/editor/history/GenericEdit.hpp"
#include "engine/editor/toolhost/EditArrayAction.hpp"
#include "engine/editor/toolhost/EditorActiveStateActions.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/EditorPlaceholders.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/placeholder/PlaceholderLayer.hpp"
#include "tests/testkit/ResourcesTestSupport.hpp"

#include <gtest/gtest.h>

#include <any>

namespace pemlark {
namespace {

using test::EditorEditsFixture;

// Drives placeholder replacement and the history on the fixture's project, with a placeholder
// layer "slot" added before each test. Tests record edits between begin() and end(), which make
// one step, then compare the clip, the step count and the alerts after undo() and redo(). The
// placeholder member keeps the old layer reachable after the clip holds another layer under the
// same id, so its masking can still be compared.
class EditorPlaceholderTest : public EditorEditsFixture {
public:
    void SetUp() override {
        EditorEditsFixture::SetUp();
        placeholder = addLayer<PlaceholderLayer>("slot");
        placeholder->name = "Slot";
        placeholder->drawingId = GUID("drawing");
        placeholder->parentGroupId = GUID("group");
        placeholder->maskingData.clipping = true;
        placeholder->maskingData.invertMask = true;
    }
    [[nodiscard]] ProjectResources& resources() const {
        return *project->resources();
    }
    // Replaces the placeholder by a pixel layer that owns a texture, in one group.
    std::shared_ptr<PixelLayer> replaceByPixels(bool* refreshedAtOnce = nullptr) {
        // The pixel layer takes the placeholder's id, so a lookup by placeholder->id() finds
        // whichever of the two the clip holds at that moment. Its own name "Pixels" must give way
        // to "Slot".
        auto pixels = std::make_shared<PixelLayer>(placeholder->id());
        pixels->name = "Pixels";
        resources().addSharedOwner(test::sharedNamed("T"), std::nullopt, pixels->owner());
        begin();
        history().setEditName("action.draw");
        replacePlaceholder(ed(), std::make_shared<ReplacePlaceholderAction>(*placeholder, pixels));
        // Read before end(), so that the answer speaks of replacePlaceholder and not of what
        // closing the group does.
        if (refreshedAtOnce) *refreshedAtOnce = ed().needsRefreshFlags().isEmpty();
        end();
        return pixels;
    }
    // Sums the owners over the shared textures: an owner of two textures counts twice, and no
    // textures give 0.
    [[nodiscard]] size_t textureOwners() const {
        size_t n = 0;
        for (const auto& [texture, owners] : resources().getOwnersPerSharedTexture()) n += owners.size();
        return n;
    }
    std::shared_ptr<PlaceholderLayer> placeholder;
};

TEST_F(EditorPlaceholderTest, TheNewLayerTakesThePlaceholdersPlaceNameDrawingGroupAndMasking) {
    bool refreshedAtOnce = false;
    replaceByPixels(&refreshedAtOnce);
    EXPECT_TRUE(refreshedAtOnce) << "a pixel layer refreshes the editor at once";
    const auto layer = clip().layers[placeholder->id()];
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->type(), LayerType::pixel);
    EXPECT_EQ(layer->name, "Slot");
    EXPECT_EQ(layer->drawingId, GUID("drawing"));
    EXPECT_EQ(layer->parentGroupId, GUID("group"));
    EXPECT_EQ(layer->maskingData, placeholder->maskingData);
    EXPECT_EQ(steps(), 1u);
}

TEST_F(EditorPlaceholderTest, UndoPutsThePlaceholderBackAndTheTextureLosesItsOwner) {
    replaceByPixels();
    ASSERT_EQ(textureOwners(), 1u);
    undo();
    const auto layer = clip().layers[placeholder->id()];
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->type(), LayerType::placeholder);
    EXPECT_EQ(layer->name, "Slot");
    EXPECT_EQ(textureOwners(), 0u);
    redo();
    EXPECT_EQ(clip().layers[placeholder->id()]->type(), LayerType::pixel);
}

TEST_F(EditorPlaceholderTest, ALockedPlaceholderIsNotReplaced) {
    placeholder->locked = true;
    int alerts = 0;
    // The callback writes to a local counter by reference, so remove() has to run before the test
    // returns.
    const auto remove = Alert::notifications().on(std::string(Alert::ALERTS_DISABLED_NOTIFICATION), [&] { ++alerts; });
    replaceByPixels();
    remove();
    EXPECT_EQ(alerts, 1);
    EXPECT_EQ(clip().layers[placeholder->id()]->type(), LayerType::placeholder);
    // The group was opened and closed around a refused replacement, and an empty group leaves no
    // step.
    EXPECT_EQ(steps(), 0u);
}

TEST_F(EditorPlaceholderTest, AStepWhoseClipCannotBeReadStaysAndSaysSo) {
    begin();
    pemlark::edit(ed(), "", *path, pathLayerProperties().strokeWidth, 2.0f);
    // The step now holds a stroke edit that could be undone and a record naming a clip that cannot
    // be found.
    history().appendAction(std::make_shared<GenericEdit>("", MergeId::none(), GUID("gone")));
    end();
    int alerts = 0;
    const auto remove = Alert::notifications().on(std::string(Alert::ALERTS_DISABLED_NOTIFICATION), [&] { ++alerts; });
    undo();
    EXPECT_EQ(alerts, 1);
    EXPECT_EQ(steps(), 1u);
    // The width was 0 before the step. Had the stroke record been undone before the missing clip
    // was noticed, it would read 0 here.
    EXPECT_EQ(path->strokeWidth, 2) << "nothing of the step ran";

    // The same on the redo side: the step's clip goes after it was undone.
    history().reset();
    begin();
    pemlark::edit(ed(), "", *path, pathLayerProperties().strokeWidth, 3.0f);
    // The record starts with the real clip id so that the coming undo succeeds. Keeping the
    // pointer lets the test change the id while the history holds the record.
    const auto snapshot = std::make_shared<GenericEdit>("", MergeId::none(), clip().id());
    history().appendAction(snapshot);
    end();
    undo();
    // The second edit went from 2 to 3, as the refused undo had left 2 in place, so undo returns
    // to 2 and not to 0.
    EXPECT_EQ(path->strokeWidth, 2);
    snapshot->clipId = GUID("gone");
    redo();
    // One alert from the refused undo plus one from this redo; the undo between them raised none.
    EXPECT_EQ(alerts, 2);
    EXPECT_TRUE(history().canRedo());
    EXPECT_EQ(path->strokeWidth, 2);
    remove();
}

TEST_F(EditorPlaceholderTest, EditsInsideASnapshotRecordUndoAndRedoWithIt) {
    begin();
    history().setClipBeingEdited(clip().id());  // later edits go into the group's snapshot record
    pemlark::edit(ed(), "", *path, pathLayerProperties().strokeWidth, 5.0f);
    editArray(ed(), "", *bones, boneEffectProperties().bones, EditArrayOperation<Bone>::append(Bone{}));
    end();
    // Two edits, one record: with a clip being edited, neither appends a record of its own, and
    // the snapshot carries both changes.
    ASSERT_EQ(lastStepRecords(), 1u);
    ASSERT_EQ(history().undoStack().back().actions.front()->type(), int64_t(EditorActionType::genericEdit));
    undo();
    EXPECT_EQ(path->strokeWidth, 0);
    EXPECT_TRUE(bones->bones.empty());
    redo();
    EXPECT_EQ(path->strokeWidth, 5);
    EXPECT_EQ(bones->bones.size(), 1u);
}

}  // namespace
}  // namespace pemlark
