// The snapshots of structural changes: what the history's registrations record in the group's
// generic edit, what a dropped edit releases, and which pixel layers only the history holds.
#include "tests/editor/EditorTestSupport.hpp"

#include "engine/editor/history/GenericEdit.hpp"
#include "engine/foundation/Serialization.hpp"
#include "engine/model/clip/AnimationClip+Coding.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/DuplicationResult.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/values/AnimationDrawing.hpp"

namespace pemlark {
namespace {

using test::ToyWorld;

// Exercises structural edits of an animation clip: the snapshots taken when layers, drawings and
// clip data change, and what becomes of a pixel layer's texture once an edit is dropped. The
// helpers name a texture and its owning layer, so a test can ask the shared texture table whether
// that layer still owns it. Some tests register changes through the history while a group is open;
// others fill GenericEdit objects by hand and push them as finished steps.
SharedTexture genericEditTexture(const char* id) {
    return SharedTexture{TextureHandle(GUID(id), {8, 8}, TexturePixelFormat::bgra8), {0, 0, 8, 8}};
}
// The key is built from the layer's id alone, so adding an owner and looking it up later agree
// without sharing an object.
SharedTexture::Owner genericEditOwner(const std::shared_ptr<BaseLayer>& layer) {
    return {SharedTexture::Owner::OwnerType::layer, layer->id()};
}

// The clip has one layer of each kind, but only the pixel layer is given a texture, so the
// ownership checks follow that layer alone.
struct GenericEditFixture {
    ToyWorld w;
    std::shared_ptr<AnimationClip> clip = std::make_shared<AnimationClip>(GUID("clip"));
    std::shared_ptr<BaseLayer> pixel = std::make_shared<PixelLayer>(GUID("pixel"));
    std::shared_ptr<BaseLayer> vector = std::make_shared<VectorLayer>(GUID("vector"));

    GenericEditFixture() {
        clip->layers.add(pixel);
        clip->layers.add(vector);
        w.delegate->resources->addSharedOwner(genericEditTexture("T"), std::nullopt, genericEditOwner(pixel));
    }
    [[nodiscard]] bool pixelOwnsTexture() const {
        return w.delegate->resources->sharedTextures.value().contains(genericEditOwner(pixel));
    }
    // Call it only while a group is open that already has a generic edit, since neither is
    // checked. It gives the group's current generic edit, which a later registration may replace
    // with a new one.
    GenericEdit& groupEdit() { return *w.history->currentEditContext()->genericEdit; }
};

TEST(GenericEdit, RegistrationsSnapshotAndMarkTheClip) {
    GenericEditFixture f;
    auto drawing = std::make_shared<AnimationDrawing>(GUID("D"), GUID("vector"), 1, 4);
    f.w.history->beginEdits();
    // The bound id differs from the clip passed to the registrations. This tells the two apart:
    // the edit takes its clip id from here, while the change flags are set on the clip that was
    // passed in.
    f.w.history->setClipBeingEdited(GUID("other clip"));
    f.w.history->registerAddedLayer(f.vector, *f.clip, false);
    f.w.history->registerAddedDrawing(*drawing, *f.clip);
    f.w.history->registerModifiedDrawing(*drawing, *f.clip);
    // The start moves from 1 to 3 between two registrations of the same drawing. If the second one
    // replaced the snapshot, the decoded start below would be 3.
    drawing->start = 3;
    f.w.history->registerModifiedDrawing(*drawing, *f.clip);
    AnimationClip::Data data = f.clip->data;
    f.w.history->registerClipDataChange(data);
    // The local copy goes from 24 to 12 frames per second before it is registered again; the
    // recorded old data must still decode to 24. The clip's own data is not touched.
    data.fps = 12;
    f.w.history->registerClipDataChange(data);

    GenericEdit& edit = f.groupEdit();
    EXPECT_EQ(edit.clipId, GUID("other clip"));
    // Six registrations of different kinds share a single generic edit.
    EXPECT_EQ(f.w.history->currentEditContext()->edits.size(), 1u);
    ASSERT_TRUE(edit.addedLayers && edit.addedLayers->contains(GUID("vector")));
    EXPECT_TRUE(edit.addedLayers->at(GUID("vector"))->newData);
    // An added layer has no earlier state, so only the new data is filled in.
    EXPECT_FALSE(edit.addedLayers->at(GUID("vector"))->oldData);
    // The first snapshot of a modified drawing and of the clip data is kept.
    auto drawingJson = Serialization::parseJson(*edit.modifiedDrawings->at(GUID("D"))->oldData);
    ASSERT_TRUE(drawingJson);
    auto modified = AnimationDrawing::fromJson(*drawingJson);
    ASSERT_TRUE(modified);
    EXPECT_EQ((*modified)->start, 1);
    auto clipData = Serialization::parseJson(*edit.modifiedClipData->oldData);
    ASSERT_TRUE(clipData);
    EXPECT_EQ(AnimationClipCoding::decodeData(*clipData)->fps, 24);
    const AnimationClipChangeFlags flags = f.clip->changeFlags.value();
    EXPECT_TRUE(flags.layersAddedSinceLastSerialization.contains(GUID("vector")));
    EXPECT_TRUE(flags.drawingsAddedSinceLastSerialization.contains(GUID("D")));
    f.w.history->endEdits();
}

TEST(GenericEdit, ALayerRemovedAndAddedAgainTakesTwoGenericEdits) {
    GenericEditFixture f;
    f.w.history->beginEdits();
    // Makes the generic edit up front, because the next line records into it directly and not
    // through a registration of the history.
    f.w.history->ensureGenericEdit();
    f.groupEdit().recordRemovedLayer(f.pixel, *f.clip, false);
    f.w.history->registerAddedLayer(f.pixel, *f.clip, false);
    // This refers to the open group's own list, so it has to be read before endEdits closes the
    // group.
    const auto& edits = f.w.history->currentEditContext()->edits;
    // One generic edit cannot hold the same layer as both removed and added, so the registration
    // starts a second one. The order of the list then keeps the removal before the addition.
    ASSERT_EQ(edits.size(), 2u);
    auto& first = dynamic_cast<GenericEdit&>(*edits[0]);
    auto& second = dynamic_cast<GenericEdit&>(*edits[1]);
    EXPECT_TRUE(first.removedLayers && first.removedLayers->contains(GUID("pixel")));
    EXPECT_FALSE(first.addedLayers);
    EXPECT_TRUE(second.addedLayers && second.addedLayers->contains(GUID("pixel")));
    f.w.history->endEdits();
}

TEST(GenericEdit, WithoutAGroupTheClipIsStillMarkedButNothingIsKept) {
    GenericEditFixture f;
    f.w.history->registerAddedLayer(f.pixel, *f.clip, false);
    EXPECT_TRUE(f.clip->changeFlags.value().layersAddedSinceLastSerialization.contains(GUID("pixel")));
    EXPECT_FALSE(f.w.history->currentEditContext());
    EXPECT_TRUE(f.w.history->undoStack().empty());
}

// Whether a dropped edit was the last holder of a layer depends on its direction. A done removal
// or an undone addition leaves the layer outside the clip, so its ownership ends with the edit. In
// the opposite states the layer belongs to the clip and must keep its texture. A transferred layer
// keeps it too.
TEST(GenericEdit, DroppedEditsReleaseTheTexturesOnlyTheyHeld) {
    struct Case {
        const char* label;
        bool added;       // the edit added the layer (else removed it)
        bool undone;      // dropped while undone
        bool transfer;
        bool released;    // the pixel layer's ownership ends
        size_t deletedIds;
    };
    const Case cases[] = {
        {"done edit that removed the layer", false, false, false, true, 1},
        {"undone edit that removed the layer", false, true, false, false, 0},
        {"undone edit that added the layer", true, true, false, true, 1},
        {"done edit that added the layer", true, false, false, false, 0},
        {"a transfer is never released", false, false, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        GenericEditFixture f;
        auto edit = std::make_shared<GenericEdit>("", MergeId::none(), std::nullopt);
        if (c.added)
            edit->recordAddedLayer(f.pixel, *f.clip, c.transfer);
        else
            edit->recordRemovedLayer(f.pixel, *f.clip, c.transfer);
        // Every case also removes the vector layer. In the first case the edit therefore holds two
        // removed layers, yet one id is expected.
        edit->recordRemovedLayer(f.vector, *f.clip, false);
        // The flag is set by hand because no undo runs here. The edit sits on the undo stack in
        // all cases, so it is the flag and not the stack that decides what the edit holds.
        edit->isUndone = c.undone;
        UndoActionGroup group;
        group.actions = {edit};
        f.w.history->push(group);
        std::unordered_set<GUID> ids;
        // The ids must be collected before the reset, which empties the stacks they are read from.
        f.w.history->deletedPixelLayerIds(ids);
        EXPECT_EQ(ids.size(), c.deletedIds) << "only pixel layers are reported";
        f.w.history->reset();
        EXPECT_EQ(f.pixelOwnsTexture(), !c.released);
    }
}

TEST(GenericEdit, DeletedPixelLayerIdsWalkBothStacks) {
    GenericEditFixture f;
    // The undo callback only flips the flag and returns the edit, which then lives on in the redo
    // step. The clip itself is left alone, as only the reported ids matter here.
    f.w.history->register_(int64_t(EditorActionType::genericEdit),
                           HistoryManager::wrapU<GenericEdit>([](const std::shared_ptr<GenericEdit>& e) {
                               e->isUndone = true;
                               return e;
                           }));
    auto removing = std::make_shared<GenericEdit>("", MergeId::none(), std::nullopt);
    removing->recordRemovedLayer(f.pixel, *f.clip, false);
    auto adding = std::make_shared<GenericEdit>("", MergeId::none(), std::nullopt);
    auto other = std::make_shared<PixelLayer>(GUID("other pixel"));
    adding->recordAddedLayer(other, *f.clip, false);
    // The removal is pushed first so that the single undo below takes the addition and leaves the
    // removal done on the undo stack.
    f.w.history->push(UndoActionGroup{HistoryActionTag::standard, std::nullopt, {}, {removing}});
    f.w.history->push(UndoActionGroup{HistoryActionTag::standard, std::nullopt, {}, {adding}});
    ASSERT_TRUE(f.w.history->undo());  // the added layer now lives only in the redo step
    std::unordered_set<GUID> ids;
    f.w.history->deletedPixelLayerIds(ids);
    // The first id comes from the done removal on the undo stack, the second from the undone
    // addition on the redo stack.
    EXPECT_EQ(ids, (std::unordered_set<GUID>{GUID("pixel"), GUID("other pixel")}));
}

// Applying a copy inside the user's step adds one nested group that the step absorbs: the copies
// and the clip data from before the graft are all in the group's one generic edit.
TEST(GenericEdit, AppliedDuplicatesAreRecordedInTheOpenStep) {
    GenericEditFixture f;
    // The project shares the resources of the world's delegate, so the graft and the history work
    // on the same texture table.
    Project project(GUID("P"), "p", 24, Resolution{64, 64}, TexturePixelFormat::bgra8, f.w.delegate->resources);
    // The original layer starts as a root without children. The graft puts the copy under it, so
    // an empty child map in the decoded snapshot proves that it was taken before the graft.
    f.clip->data.transformHierarchy.roots = {GUID("pixel")};
    PixelLayer original(GUID("pixel"));
    DuplicationResult result(original, std::make_shared<PixelLayer>(GUID("copy")));
    result.drawings.add(std::make_shared<AnimationDrawing>(GUID("D"), GUID("copy"), 1, 2));
    result.transformHierarchy.children[GUID("pixel")] = {GUID("copy")};

    f.w.history->beginEdits();
    f.w.history->setClipBeingEdited(f.clip->id());
    result.apply(f.w.history.get(), *f.clip, project, false, std::nullopt, std::nullopt);
    EXPECT_EQ(f.w.history->currentEditContext()->edits.size(), 1u);
    GenericEdit& edit = f.groupEdit();
    ASSERT_TRUE(edit.addedLayers && edit.addedLayers->contains(GUID("copy")));
    ASSERT_TRUE(edit.addedDrawings && edit.addedDrawings->contains(GUID("D")));
    ASSERT_TRUE(edit.modifiedClipData && edit.modifiedClipData->oldData);
    auto before = Serialization::parseJson(*edit.modifiedClipData->oldData);
    ASSERT_TRUE(before);
    EXPECT_TRUE(AnimationClipCoding::decodeData(*before)->transformHierarchy.children.empty());
    EXPECT_EQ(f.clip->data.transformHierarchy.children.at(GUID("pixel")), std::vector<GUID>{GUID("copy")});
    f.w.history->endEdits();
    EXPECT_EQ(f.w.history->undoStack().size(), 1u);
}

}  // namespace
}  // namespace pemlark
