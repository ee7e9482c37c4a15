// Duplication over a clipboard copy: fresh ids on every paste, the copy left as it was, hierarchy
// siblings in their originals' order, and the base-property copies of the storage and path forms.
#include "engine/model/clip/Duplication.hpp"

#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/LayerKinds.hpp"

#include "tests/testkit/ModelTestSupport.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace pemlark::duplication_for_paste_test {
namespace {

using test::addLayer;
using test::g;
using Ids = std::vector<GUID>;

const DuplicateOptions WITH_DRAWINGS{true};

// The original of each id, through the result's map.
Ids originalsOf(const DuplicationResult& result, const Ids& copies) {
    Ids originals;
    // The lookup uses at, so an id that is not a copy throws and fails the test instead of
    // slipping through as an empty entry.
    for (const GUID& id : copies) originals.push_back(result.originalLayerIds.at(id));
    return originals;
}

// Layer and drawing ids go into one set, so its size counts distinct ids across both stores; an id
// used twice would make it smaller.
std::unordered_set<GUID> idsOf(const DuplicationResult& result) {
    std::unordered_set<GUID> ids;
    for (const auto& [id, layer] : result.layers) ids.insert(id);
    for (const auto& [id, drawing] : result.drawings) ids.insert(id);
    return ids;
}

// A group G of four pixel layers under the transform layer T, listed there in another order
// than in the group; the drawing D holds G and the loose layer E, also under T.
struct SiblingClip {
    // The clip has to be declared before group, because members are initialised in declaration
    // order and addLayer already writes to the clip while group is being set up.
    AnimationClip clip{g("clip")};
    std::shared_ptr<GroupLayer> group = addLayer<GroupLayer>(clip, "G");
    std::shared_ptr<AnimationDrawing> drawing = std::make_shared<AnimationDrawing>(g("D"), g("row"), 1, 4);

    SiblingClip() {
        addLayer<TransformLayer>(clip, "T");
        // E is kept out of the group and listed by the drawing itself, which gives the drawing two
        // branches: E alone, and G with its four children.
        for (const char* id : {"A", "B", "C", "E", "F"}) addLayer<PixelLayer>(clip, id);
        group->children = {g("A"), g("B"), g("C"), g("F")};
        drawing->layers = {g("E"), g("G")};
        clip.drawings.add(drawing);
        clip.data.transformHierarchy.roots = {g("T")};
        // The order F, C, G, A, E, B matches neither the group's A, B, C, F nor the drawing's E,
        // G. A copy that followed the walk through the layers would therefore show up as a wrong
        // order.
        clip.data.transformHierarchy.children[g("T")] = {g("F"), g("C"), g("G"), g("A"), g("E"), g("B")};
    }
};

// Sibling order is checked in three steps: a group, a whole drawing, and a paste made from the
// copy of that drawing. New ids are translated back to the originals before comparing.
TEST(DuplicationForPaste, CopiesUnderOneParentKeepTheirOriginalsOrder) {
    SiblingClip s;
    const DuplicationResult group = duplicateLayer(*s.group, s.clip, WITH_DRAWINGS);
    // The source order F, C, G, A, E, B loses E, which is outside the group, and leaves F, C, G,
    // A, B. The group itself counts as a sibling of its own children here.
    EXPECT_EQ(originalsOf(group, group.transformHierarchy.children.at(g("T"))),
              (Ids{g("F"), g("C"), g("G"), g("A"), g("B")}));

    const DuplicationResult drawing = duplicateDrawing(*s.drawing, s.clip);
    EXPECT_EQ(originalsOf(drawing, drawing.transformHierarchy.children.at(g("T"))),
              (Ids{g("F"), g("C"), g("G"), g("A"), g("E"), g("B")}))
        << "layers of separate branches of the drawing interleave as in the source";

    // A paste orders by the clipboard copy's own hierarchy, which already follows the source.
    const DuplicationResult pasted = duplicateDrawingForPaste(*drawing.drawings[drawing.id], drawing);
    // Two lookups are needed, from the pasted id to the clipboard copy's id and from there to the
    // source id, since each result only knows its direct originals.
    Ids twiceRemoved;
    for (const GUID& id : pasted.transformHierarchy.children.at(g("T")))
        twiceRemoved.push_back(drawing.originalLayerIds.at(pasted.originalLayerIds.at(id)));
    EXPECT_EQ(twiceRemoved, (Ids{g("F"), g("C"), g("G"), g("A"), g("E"), g("B")}));
}

// Pasting twice from one copy must behave like two independent duplications, with nothing carried
// over from the first paste to the second.
TEST(DuplicationForPaste, EveryPasteHasFreshIdsAndLeavesTheCopyAsItWas) {
    SiblingClip s;
    auto effect = addLayer<GaussianBlurEffect>(s.clip, "blur");
    effect->effectTargetId = g("E");
    s.clip.layers[g("E")]->effects = Ids{g("blur")};
    const DuplicationResult copy = duplicateDrawing(*s.drawing, s.clip);
    // The copy is const, but its layers are held by shared pointers through which they could still
    // be changed. Ids, hierarchy and textures are therefore recorded by value before the first
    // paste.
    const std::unordered_set<GUID> copyIds = idsOf(copy);
    const auto hierarchyBefore = copy.transformHierarchy.children;
    const auto texturesBefore = copy.textures;

    const DuplicationResult first = duplicateDrawingForPaste(*copy.drawings[copy.id], copy);
    const DuplicationResult second = duplicateDrawingForPaste(*copy.drawings[copy.id], copy);
    const std::unordered_set<GUID> firstIds = idsOf(first), secondIds = idsOf(second);
    // Eight ids are expected on both sides: E, its blur, G, the four children A, B, C and F, and
    // the drawing. T is not copied and does not count.
    EXPECT_EQ(firstIds.size(), copyIds.size());
    for (const GUID& id : firstIds) {
        EXPECT_FALSE(copyIds.contains(id));
        EXPECT_FALSE(secondIds.contains(id)) << "two pastes share no id";
    }
    EXPECT_EQ(idsOf(copy), copyIds);
    EXPECT_EQ(copy.transformHierarchy.children, hierarchyBefore);
    EXPECT_EQ(copy.textures, texturesBefore);

    // The paste's texture claims name the clipboard copies as the originals' owners.
    ASSERT_EQ(first.textures.size(), 5u);
    // The five claims come from the pixel layers A, B, C, E and F; the group and the blur make
    // none. The originals' owners must be found in the clipboard copy and the new owners in the
    // paste.
    for (const auto& texture : first.textures) {
        EXPECT_TRUE(copy.layers[texture.originalOwnerId]);
        EXPECT_TRUE(first.layers[texture.newOwnerId]);
    }
    // References inside the paste point at the paste's own copies.
    const auto pastedDrawing = first.drawings[first.id];
    ASSERT_EQ(pastedDrawing->layers.size(), 2u);
    // The drawing lists E before G, so index 0 is E's copy, the one that carries the blur.
    const auto pastedE = first.layers[pastedDrawing->layers[0]];
    ASSERT_TRUE(pastedE->effects && pastedE->effects->size() == 1);
    EXPECT_EQ(first.layers[pastedE->effects->front()]->effectTargetId, pastedE->id());
    for (const auto& [id, layer] : first.layers) {
        // A layer with an effect target is an effect, and effects keep the drawing id of their
        // original, so they are left out of this check.
        if (!layer->effectTargetId) {
            EXPECT_EQ(layer->drawingId, pastedDrawing->id());
        }
    }
}

// The source row is copied once and then pasted from that copy, first with its drawings and then
// without them.
TEST(DuplicationForPaste, AnAnimationLayerPastesWithItsDrawingsFromTheCopy) {
    AnimationClip clip(g("clip"));
    auto row = addLayer<StandardAnimationLayer>(clip, "row");
    addLayer<VectorLayer>(clip, "V");
    for (const char* id : {"d1", "d2"}) {
        auto d = std::make_shared<AnimationDrawing>(g(id), g("row"), 1, 2);
        // Both drawings list the one layer V, so the walk through the row meets it twice. The
        // checks below look at the drawings only.
        d->layers = {g("V")};
        clip.drawings.add(d);
        row->drawings.push_back(g(id));
    }
    const DuplicationResult copy = duplicateLayer(*row, clip, WITH_DRAWINGS);
    const DuplicationResult paste = duplicateLayerForPaste(*copy.layers[copy.id], copy, WITH_DRAWINGS);
    const auto pasted = std::static_pointer_cast<StandardAnimationLayer>(paste.layers[paste.id]);
    ASSERT_EQ(pasted->drawings.size(), 2u);
    for (const GUID& id : pasted->drawings) {
        EXPECT_EQ(paste.drawings[id]->layerId, pasted->id());
        // Looking up an id the copy does not hold gives a null pointer, so this shows that the
        // pasted drawing's id is new.
        EXPECT_FALSE(copy.drawings[id]);
    }
    EXPECT_EQ(paste.drawings.count(), 2);

    // The copy still holds both drawings, but with the option off the paste neither copies them
    // nor leaves their ids in the layer's list.
    const DuplicationResult alone = duplicateLayerForPaste(*copy.layers[copy.id], copy, DuplicateOptions{false});
    EXPECT_TRUE(std::static_pointer_cast<StandardAnimationLayer>(alone.layers[alone.id])->drawings.empty());
    EXPECT_EQ(alone.drawings.count(), 0);
}

// Calls copyBaseProperties directly, with a bare storage in place of a clip. The target receives
// the properties, the storage is where effect ids are looked up, and the result collects the
// copied effects.
TEST(CopyBaseProperties, TheStorageFormCopiesTheEffectsItHolds) {
    LayerStorage storage;
    auto source = std::make_shared<PixelLayer>(g("S"));
    source->name = "ink";
    source->visible = false;
    source->locked = true;
    source->effects = Ids{g("shadow"), g("gone")};
    auto shadow = std::make_shared<DropShadowEffect>(g("shadow"));
    shadow->effectTargetId = g("S");
    shadow->radius = 7;
    storage.add(source);
    storage.add(shadow);

    PixelLayer target(g("N"));
    DuplicationResult result(g("N"));
    source->copyBaseProperties(target, storage, result);
    EXPECT_EQ(target.id(), g("N"));
    EXPECT_EQ(target.name, "ink");
    EXPECT_FALSE(target.visible);
    EXPECT_TRUE(target.locked);
    ASSERT_TRUE(target.effects && target.effects->size() == 1) << "the id the storage lacks is dropped";
    const GUID effectId = target.effects->front();
    EXPECT_NE(effectId, g("shadow"));
    const auto copy = std::dynamic_pointer_cast<DropShadowEffect>(result.layers[effectId]);
    ASSERT_TRUE(copy);
    // The effect's copy targets N, the id of the layer being filled, so list and target agree on
    // the copy's side just as they do for S.
    EXPECT_EQ(copy->effectTargetId, g("N"));
    EXPECT_EQ(copy->radius, 7);
    EXPECT_EQ(shadow->effectTargetId, g("S")) << "the original is untouched";

    // Without effects the target's own list stays.
    PixelLayer plain(g("P"));
    DuplicationResult none(g("P"));
    // Q has no effect list at all, so nothing is looked up in the storage's shadow and nothing is
    // added to the result.
    PixelLayer(g("Q")).copyBaseProperties(plain, storage, none);
    EXPECT_FALSE(plain.effects);
    EXPECT_EQ(none.layers.count(), 0);
}

// The target is filled in place and keeps its id. The returned result carries the copied effects,
// which the caller still has to add to a clip along with the target.
TEST(PathLayerCopy, CopiesEverythingButTheIdAndReturnsOnlyTheEffects) {
    AnimationClip clip(g("clip"));
    auto source = addLayer<PathLayer>(clip, "S");
    source->name = "outline";
    source->opacity = 0.25f;
    source->strokeWidth = 3;
    source->capStyle = LineCapStyle::round;
    source->startTrim = 0.1f;
    source->endTrim = 0.8f;
    source->maskingData = LayerMaskingData{};

    PathLayer bare(g("T0"));
    const DuplicationResult noEffects = PathLayer::copy(*source, bare, clip);
    EXPECT_EQ(noEffects.layers.count(), 0);
    EXPECT_FALSE(bare.effects);

    // The effect joins the source only after the first copy, so one source covers both the case
    // without effects and the case with one.
    auto spin = addLayer<SpinEffect>(clip, "spin");
    spin->effectTargetId = g("S");
    source->effects = Ids{g("spin")};
    PathLayer target(g("T"));
    const DuplicationResult effects = PathLayer::copy(*source, target, clip);
    EXPECT_EQ(target.id(), g("T"));
    EXPECT_EQ(target.name, "outline");
    EXPECT_EQ(target.opacity, 0.25f);
    EXPECT_EQ(target.strokeWidth, 3);
    EXPECT_EQ(target.capStyle, LineCapStyle::round);
    EXPECT_EQ(target.startTrim, 0.1f);
    EXPECT_EQ(target.endTrim, 0.8f);
    EXPECT_EQ(target.maskingData, source->maskingData);
    ASSERT_EQ(effects.layers.count(), 1) << "the target itself is not in the result";
    ASSERT_TRUE(target.effects && target.effects->size() == 1);
    EXPECT_EQ(effects.layers[target.effects->front()]->effectTargetId, g("T"));
}

}  // namespace
}  // namespace pemlark::duplication_for_paste_test
