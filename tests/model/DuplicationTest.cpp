// Duplication of layers, drawings and whole clips: the result's merge and application, the
// references inside copied material, shared textures and the transform hierarchy.
#include "engine/model/clip/Duplication.hpp"

#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"

#include "tests/testkit/ModelTestSupport.hpp"
#include "tests/testkit/ResourcesTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace pemlark::duplication_test {
namespace {

using test::addLayer;
using test::g;
using Ids = std::vector<GUID>;
using Owner = SharedTexture::Owner;

// The flag decides whether an animation layer brings its drawings along; group children and
// effects are copied under either value.
const DuplicateOptions WITH_DRAWINGS{true};
const DuplicateOptions WITHOUT_DRAWINGS{false};

// The copy of original in result.
std::shared_ptr<BaseLayer> copyOf(const DuplicationResult& result, const char* original) {
    // The map leads from copy to original, so the copy is found by scanning the values. If an
    // original had several copies, the first one met would be returned.
    for (const auto& [copy, from] : result.originalLayerIds)
        if (from == g(original)) return result.layers[copy];
    return nullptr;
}
// Null also when the copy exists but is of another kind, so asserting the pointer checks the kind
// as well.
template <class L>
std::shared_ptr<L> copyAs(const DuplicationResult& result, const char* original) {
    return std::dynamic_pointer_cast<L>(copyOf(result, original));
}
// A missing copy yields the stand-alone id "none" instead of a null dereference, so the comparison
// it is used in fails with a readable message.
GUID copyId(const DuplicationResult& result, const char* original) {
    const auto copy = copyOf(result, original);
    return copy ? copy->id() : GUID("none");
}

// Registers the drawing in the clip and names its layer, but does not touch that layer's drawings
// list; a test that needs the link from the layer sets it itself.
std::shared_ptr<AnimationDrawing> addDrawing(AnimationClip& clip, const char* id, const char* layer, int64_t start,
                                             int64_t end, Ids layers = {}) {
    auto d = std::make_shared<AnimationDrawing>(g(id), g(layer), start, end);
    d->layers = std::move(layers);
    clip.drawings.add(d);
    return d;
}

// A project with a registry of its own.
struct ProjectFixture {
    // Declared before project, whose initialiser takes this pointer. The test keeps its own
    // reference so that it can inspect the registry after apply.
    std::shared_ptr<ProjectResources> resources = std::make_shared<ProjectResources>();
    Project project{g("P"), "p", 24, Resolution{64, 64}, TexturePixelFormat::bgra8, resources};
};

// Each result is built from an original and its finished copy. That constructor sets the result's
// id to the copy's and records the pair, which is why B maps to b after the merge.
TEST(DuplicationResultMerge, KeepsTheReceiversIdAndRootsAndAppendsTheRest) {
    PixelLayer originalA(g("a")), originalB(g("b"));
    DuplicationResult a(originalA, std::make_shared<PixelLayer>(g("A")));
    DuplicationResult b(originalB, std::make_shared<PixelLayer>(g("B")));
    a.textures = {{g("a"), g("A")}};
    b.textures = {{g("b"), g("B")}};
    a.transformHierarchy.roots = {g("rootA")};
    b.transformHierarchy.roots = {g("rootB")};
    a.transformHierarchy.children[g("T")] = {g("A")};
    b.transformHierarchy.children[g("T")] = {g("B")};
    b.transformHierarchy.children[g("U")] = {g("B2")};
    a.duplicatedBoneEffectsIds = {g("bone1")};
    b.duplicatedBoneEffectsIds = {g("bone2")};
    a.merge(b);
    EXPECT_EQ(a.id, g("A"));
    // The other result's rootB is dropped: roots are the one list here that merge does not append.
    EXPECT_EQ(a.transformHierarchy.roots, Ids{g("rootA")});
    EXPECT_EQ(a.textures, (std::vector<DuplicationResult::DuplicatedSharedTexture>{{g("a"), g("A")}, {g("b"), g("B")}}));
    // Both results have an entry for T, so the lists are joined with the receiver's children
    // first. U is known to the other result alone and is taken over as it is.
    EXPECT_EQ(a.transformHierarchy.children.at(g("T")), (Ids{g("A"), g("B")}));
    EXPECT_EQ(a.transformHierarchy.children.at(g("U")), Ids{g("B2")});
    EXPECT_EQ(a.duplicatedBoneEffectsIds, (Ids{g("bone1"), g("bone2")}));
    EXPECT_EQ(a.layers.count(), 2);
    EXPECT_EQ(a.originalLayerIds.at(g("B")), g("b"));
    EXPECT_TRUE(a.getLayer(g("B")));
    // Layers are stored under the ids of the copies, so asking for the original's id finds
    // nothing.
    EXPECT_FALSE(a.getLayer(g("b")));
}

// The clip is set up with one case for each rule of apply: a layer id and a drawing id it already
// holds, a parent with children, a parent without, and two parent ids it does not contain.
TEST(DuplicationResultApply, AddsNewLayersReplacesDrawingsAndGraftsTheHierarchy) {
    ProjectFixture p;
    AnimationClip clip(g("clip"));
    auto existing = addLayer<PixelLayer>(clip, "X");
    addLayer<TransformLayer>(clip, "Q");
    addLayer<TransformLayer>(clip, "R");
    clip.data.transformHierarchy.roots = {g("R")};
    // The id "old" belongs to no layer in the clip, and it must survive all the same: apply
    // appends to an existing list and does not filter it.
    clip.data.transformHierarchy.children[g("R")] = {g("old")};
    addDrawing(clip, "D", "layer", 1, 2);

    PixelLayer original(g("o"));
    DuplicationResult result(original, std::make_shared<PixelLayer>(g("new")));
    result.layers.add(std::make_shared<PixelLayer>(g("X")));  // already in the clip
    result.drawings.add(std::make_shared<AnimationDrawing>(g("D"), std::nullopt, 5, 9));
    result.transformHierarchy.children[g("P")] = {g("new")};         // remapped onto Q
    result.transformHierarchy.children[g("R")] = {g("n2")};          // appended after the old child
    result.transformHierarchy.children[g("missing")] = {g("lost")};  // dropped
    // The last argument sends the children listed under P to Q. P itself is not in the clip, so
    // without this mapping its entry would be dropped like that of "missing".
    result.apply(nullptr, clip, p.project, false, std::nullopt, std::unordered_map<GUID, GUID>{{g("P"), g("Q")}});

    // Shared pointers are compared, so this checks that the very same object is still there, not
    // merely a layer with an equal id.
    EXPECT_EQ(clip.layers[g("X")], existing) << "a layer the clip holds is left in place";
    EXPECT_TRUE(clip.layers[g("new")]);
    EXPECT_EQ(clip.drawings[g("D")]->start, 5) << "a drawing of an equal id is replaced";
    const TransformHierarchy& h = clip.data.transformHierarchy;
    EXPECT_EQ(h.children.at(g("Q")), Ids{g("new")});
    // New children go behind the existing ones, so "old" keeps its place and n2 follows it.
    EXPECT_EQ(h.children.at(g("R")), (Ids{g("old"), g("n2")}));
    EXPECT_FALSE(h.children.contains(g("missing")));
    EXPECT_FALSE(h.children.contains(g("P")));
    // Q had neither a parent nor a place among the roots before. Now that it has children it must
    // be reachable from the roots, so it is added after R.
    EXPECT_EQ(h.roots, (Ids{g("R"), g("Q")})) << "Q is nobody's child: it joins the roots after R";
    EXPECT_TRUE(clip.data.animationLayerOrder.empty()) << "placing the copy is the caller's";

    // Without children entries the hierarchy, roots included, stays as it is.
    AnimationClip other(g("other"));
    other.data.transformHierarchy.roots = {g("r")};
    DuplicationResult plain(original, std::make_shared<PixelLayer>(g("plain")));
    // This result has a layer to add but no children entries, so "r" stays a root although no
    // layer in the clip has that id.
    plain.apply(nullptr, other, p.project, false, std::nullopt, std::nullopt);
    EXPECT_EQ(other.data.transformHierarchy.roots, Ids{g("r")});
    EXPECT_TRUE(other.data.transformHierarchy.children.empty());
}

// Runs in two parts: textures taken from a map handed to apply, and textures looked up in the
// project's registry by the original's owner.
TEST(DuplicationResultApply, CopiesBecomeCoOwnersOfTheirOriginalsTextures) {
    // Two copies of one texture that no project layer owns yet, with the clipboard's own map:
    // the first joins without a current owner, the second beside the first.
    {
        ProjectFixture p;
        AnimationClip clip(g("clip"));
        PixelLayer original(g("o"));
        DuplicationResult result(original, std::make_shared<PixelLayer>(g("A")));
        result.layers.add(std::make_shared<PixelLayer>(g("B")));
        // Both claims name the same original "o" with different new owners, as happens when one
        // layer has been copied twice.
        result.textures = {{g("o"), g("A")}, {g("o"), g("B")}};
        const SharedTexture texture = test::sharedNamed("T");
        result.apply(nullptr, clip, p.project, true, std::unordered_map<GUID, SharedTexture>{{g("o"), texture}},
                     std::nullopt);
        const auto owners = p.resources->getOwnersPerSharedTexture();
        ASSERT_TRUE(owners.contains(texture.id()));
        std::vector<Owner> listed = owners.at(texture.id());
        EXPECT_EQ(listed.size(), 2u);
        // A size of two and a count of one for each name together rule out a duplicate entry and a
        // foreign owner.
        for (const char* copy : {"A", "B"})
            EXPECT_EQ(std::count(listed.begin(), listed.end(), test::layerOwner(copy)), 1) << copy;
        test::expectRegistryInvariants(*p.resources);
    }
    // Without a map the registry is searched under the owner type the flag names.
    struct Case {
        // The label appears in failure messages. registeredAs is the owner type under which "o"
        // holds the texture, originalIsInClipboard is the flag handed to apply, and shared tells
        // whether the copy should end up owning the texture.
        const char* label;
        Owner::OwnerType registeredAs;
        bool originalIsInClipboard;
        bool shared;
    };
    // The first two rows look the original up under the type it was registered with and succeed.
    // The last two cross the types, so the lookup finds no texture and the copy gets none.
    const Case cases[] = {
        {"layer owner", Owner::OwnerType::layer, false, true},
        {"clipboard owner", Owner::OwnerType::clipboard, true, true},
        {"clipboard owner looked up as a layer", Owner::OwnerType::clipboard, false, false},
        {"layer owner looked up in the clipboard", Owner::OwnerType::layer, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new project for each row keeps an owner registered by one case from satisfying the
        // lookup of the next.
        ProjectFixture p;
        const SharedTexture texture = test::sharedNamed("T");
        p.resources->addSharedOwner(texture, std::nullopt, Owner{c.registeredAs, g("o")});
        AnimationClip clip(g("clip"));
        PixelLayer original(g("o"));
        DuplicationResult result(original, std::make_shared<PixelLayer>(g("copy")));
        result.textures = {{g("o"), g("copy")}};
        result.apply(nullptr, clip, p.project, c.originalIsInClipboard, std::nullopt, std::nullopt);
        const auto shared = p.resources->sharedTextures.value();
        // The copy is looked for as a layer owner in all four cases, even where the original was a
        // clipboard owner, because apply places it in the clip.
        EXPECT_EQ(shared.contains(test::layerOwner("copy")), c.shared);
        test::expectRegistryInvariants(*p.resources);
    }
}

// The groups are nested two deep, so parent ids and child lists have to be rewritten at both
// levels and not just for the layer the call names.
TEST(Duplication, GroupsCopyTheirChildrenAndChildrenAloneStayInTheirGroup) {
    AnimationClip clip(g("clip"));
    auto group = addLayer<GroupLayer>(clip, "G");
    auto a = addLayer<PixelLayer>(clip, "A");
    auto inner = addLayer<GroupLayer>(clip, "inner");
    auto b = addLayer<VectorLayer>(clip, "B");
    // The missing id stands between the two real children, so the copy's list must close the gap
    // and keep A before the inner group.
    group->children = {g("A"), g("missing"), g("inner")};
    inner->children = {g("B")};
    a->parentGroupId = g("G");
    inner->parentGroupId = g("G");
    b->parentGroupId = g("inner");
    group->opacity = 0.5f;
    group->loopMode = LoopMode::boomerang;
    group->collapsed = true;

    // The drawings option is off, yet the children are copied: it concerns the drawings of
    // animation layers, not the contents of groups.
    const DuplicationResult result = duplicateLayer(*group, clip, WITHOUT_DRAWINGS);
    const auto copy = std::dynamic_pointer_cast<GroupLayer>(result.layers[result.id]);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->id(), g("G"));
    // Four layers: G, A, inner and B. B is reached only through the inner group.
    EXPECT_EQ(result.layers.count(), 4);
    EXPECT_EQ(copy->children, (Ids{copyId(result, "A"), copyId(result, "inner")})) << "the missing child is skipped";
    EXPECT_EQ(copyOf(result, "A")->parentGroupId, copy->id());
    EXPECT_EQ(copyAs<GroupLayer>(result, "inner")->children, Ids{copyId(result, "B")});
    EXPECT_EQ(copyOf(result, "B")->parentGroupId, copyId(result, "inner"));
    EXPECT_EQ(copy->opacity, 0.5f);
    EXPECT_EQ(copy->loopMode, LoopMode::boomerang);
    EXPECT_TRUE(copy->collapsed);
    // A is the pixel layer among the four and makes the one claim. The vector layer B and the two
    // groups make none.
    EXPECT_EQ(result.textures.size(), 1u) << "the pixel child's texture";

    const DuplicationResult alone = duplicateLayer(*a, clip, WITHOUT_DRAWINGS);
    // The parent G was not copied, so there is no new group to point at and the copy keeps the
    // original's parent id.
    EXPECT_EQ(alone.layers[alone.id]->parentGroupId, g("G"));
}

// The link between a layer and its effects is stored on both sides, and the two directions are
// checked separately.
TEST(Duplication, EffectsFollowTheLayerTheyAreCopiedWithOnly) {
    AnimationClip clip(g("clip"));
    auto layer = addLayer<PixelLayer>(clip, "L");
    auto blur = addLayer<GaussianBlurEffect>(clip, "blur");
    auto shadow = addLayer<DropShadowEffect>(clip, "shadow");
    blur->effectTargetId = shadow->effectTargetId = g("L");
    blur->radius = 7;
    shadow->offset = Float2{3, 4};
    // The list order, shadow before blur, is the reverse of the order in which the two were added
    // to the clip. The copy has to follow the list.
    layer->effects = Ids{g("shadow"), g("gone"), g("blur")};

    const DuplicationResult result = duplicateLayer(*layer, clip, WITHOUT_DRAWINGS);
    const auto copy = result.layers[result.id];
    ASSERT_TRUE(copy->effects);
    EXPECT_EQ(*copy->effects, (Ids{copyId(result, "shadow"), copyId(result, "blur")}));
    EXPECT_EQ(copyOf(result, "blur")->effectTargetId, copy->id());
    EXPECT_EQ(copyAs<GaussianBlurEffect>(result, "blur")->radius, 7);
    EXPECT_EQ(copyAs<DropShadowEffect>(result, "shadow")->offset, (Float2{3, 4}));

    // Copied alone, the blur has no new layer to follow, so its copy still targets the original L.
    const DuplicationResult effectAlone = duplicateLayer(*blur, clip, WITHOUT_DRAWINGS);
    EXPECT_EQ(effectAlone.layers[effectAlone.id]->effectTargetId, g("L"));

    layer->effects = Ids{};
    // With no effects to copy, the result holds a single layer, so first returns the copy of L.
    EXPECT_FALSE(duplicateLayer(*layer, clip, WITHOUT_DRAWINGS).layers.first()->effects) << "an empty list stays absent";
}

// Covers the chain from an animation layer through its drawings to layers, group children and
// effects, and the drawing dates that depend on whether a drawing has content.
TEST(Duplication, AnAnimationLayersDrawingsComeWithItOnRequest) {
    AnimationClip clip(g("clip"));
    auto layer = addLayer<StandardAnimationLayer>(clip, "S");
    auto content = addLayer<PixelLayer>(clip, "C");
    auto group = addLayer<GroupLayer>(clip, "G");
    auto child = addLayer<VectorLayer>(clip, "GC");
    auto effect = addLayer<SpinEffect>(clip, "E");
    group->children = {g("GC")};
    child->parentGroupId = g("G");
    content->effects = Ids{g("E")};
    effect->effectTargetId = g("C");
    // The effect is given D1 as well. Its copy keeps that id while the content layers move to the
    // new drawing, a difference that would not show if it had none.
    content->drawingId = group->drawingId = child->drawingId = effect->drawingId = g("D1");
    addDrawing(clip, "D1", "S", 1, 4, {g("C"), g("G")});
    addDrawing(clip, "D2", "S", 6, 8);
    // "gone" names no drawing in the clip; the copy is expected to list two drawings, in the order
    // D1, D2.
    layer->drawings = {g("D1"), g("gone"), g("D2")};
    layer->alphaLock = true;
    layer->onionSkinEnabled = true;

    const DuplicationResult bare = duplicateLayer(*layer, clip, WITHOUT_DRAWINGS);
    EXPECT_TRUE(std::static_pointer_cast<StandardAnimationLayer>(bare.layers[bare.id])->drawings.empty());
    EXPECT_TRUE(bare.drawings.empty());

    // Taken just before the copy, so a date stamped during it cannot be earlier. The comparison
    // below allows equality, since both readings may fall on the same clock value.
    const Date before = Date::now();
    const DuplicationResult result = duplicateLayer(*layer, clip, WITH_DRAWINGS);
    const auto copy = std::static_pointer_cast<StandardAnimationLayer>(result.layers[result.id]);
    // The animation layer's alpha lock is carried over, unlike that of a pixel layer, whose copy
    // comes out unlocked.
    EXPECT_TRUE(copy->alphaLock);
    EXPECT_TRUE(copy->onionSkinEnabled);
    ASSERT_EQ(copy->drawings.size(), 2u);
    const auto d1 = result.drawings[copy->drawings[0]];
    const auto d2 = result.drawings[copy->drawings[1]];
    ASSERT_TRUE(d1 && d2);
    EXPECT_EQ(d1->layerId, copy->id());
    EXPECT_EQ(d1->start, 1);
    EXPECT_EQ(d1->end, 4);
    EXPECT_EQ(d1->layers, (Ids{copyId(result, "C"), copyId(result, "G")}));
    EXPECT_GE(d1->lastModifiedDate.timeIntervalSince1970, before.timeIntervalSince1970) << "a layer joined it";
    EXPECT_EQ(d2->lastModifiedDate.timeIntervalSince1970, 0) << "no layer joined it";
    // GC is listed by the group and not by the drawing, so its drawing id has to be passed down
    // through G's copy.
    for (const char* id : {"C", "G", "GC"}) EXPECT_EQ(copyOf(result, id)->drawingId, d1->id()) << id;
    EXPECT_EQ(copyOf(result, "E")->drawingId, g("D1")) << "effect layers keep their original's";
    EXPECT_EQ(result.originalDrawingIds.at(d1->id()), g("D1"));

    // D2 names S as its layer, but copied by itself it has no new animation layer to belong to, so
    // the id is left absent.
    const DuplicationResult drawingAlone = duplicateDrawing(*clip.drawings[g("D2")], clip);
    const auto drawing = drawingAlone.drawings[drawingAlone.id];
    EXPECT_EQ(drawing->layerId, std::nullopt);
    EXPECT_TRUE(drawing->layers.empty());
    EXPECT_EQ(drawing->lastModifiedDate.timeIntervalSince1970, 0);
}

// Goes through the kinds one by one with values set on the original, so that a field a copy
// routine forgets comes back with another value. The loop at the end covers the remaining kinds by
// type alone.
TEST(Duplication, KindsKeepTheirSettingsAndBaseProperties) {
    AnimationClip clip(g("clip"));
    auto pixel = addLayer<PixelLayer>(clip, "px");
    // The exception among the values set here: all the others are expected to come back unchanged,
    // but the lock is cleared on the copy.
    pixel->alphaLock = true;
    pixel->opacity = 0.25f;
    pixel->lastContentModifiedDate = Date{1234};
    pixel->name = "Ink";
    pixel->locked = true;
    pixel->visible = false;
    pixel->maskingData.clipping = true;
    // Copying a layer keeps both of its dates, 1234 and 99. It does not stamp the current time, as
    // copying a drawing with content does.
    pixel->lastModifiedDate = Date{99};
    KeyframeData keys;
    // The channel gets real contents and not an empty value, so the equality check on the
    // keyframes has something to compare.
    keys.set(KeyframeChannel::channel("op"),
             KeyframeChannelData{{0}, {EasingCurve::linear()}, KeyframeValues{std::vector<float>{0.5f}}});
    pixel->keyframes = keys;

    const DuplicationResult result = duplicateLayer(*pixel, clip, WITHOUT_DRAWINGS);
    const auto copy = std::static_pointer_cast<PixelLayer>(result.layers[result.id]);
    EXPECT_FALSE(copy->alphaLock) << "a copy paints anywhere";
    EXPECT_EQ(copy->opacity, 0.25f);
    EXPECT_EQ(copy->lastContentModifiedDate.timeIntervalSince1970, 1234);
    EXPECT_EQ(copy->name, "Ink");
    EXPECT_TRUE(copy->locked);
    EXPECT_FALSE(copy->visible);
    EXPECT_TRUE(copy->maskingData.clipping);
    EXPECT_EQ(copy->lastModifiedDate.timeIntervalSince1970, 99);
    EXPECT_EQ(copy->keyframes, pixel->keyframes);
    EXPECT_EQ(result.textures,
              (std::vector<DuplicationResult::DuplicatedSharedTexture>{{g("px"), copy->id()}}));

    auto text = addLayer<TextLayer>(clip, "tx");
    text->text = "Hello";
    text->fontSize = 33;
    text->endTrim = 0.5f;
    // The result is a temporary that ends with this statement; the shared pointer taken from it
    // keeps the copied layer alive for the checks.
    const auto textCopy = std::static_pointer_cast<TextLayer>(duplicateLayer(*text, clip, WITHOUT_DRAWINGS).layers.first());
    EXPECT_EQ(textCopy->text, "Hello");
    EXPECT_EQ(textCopy->fontSize, 33);
    EXPECT_EQ(textCopy->endTrim, 0.5f);

    // A symbol needs the handle of the clip it shows as well as an id, so it is built and added by
    // hand. No clip of that id is created: the copy carries the handle over without needing the
    // clip.
    auto symbol = std::make_shared<SymbolLayer>(AnimationClipHandle{g("inner clip")}, g("sym"));
    symbol->time = 7;
    symbol->useOwnFrameRate = false;
    clip.layers.add(symbol);
    const auto symbolCopy =
        std::static_pointer_cast<SymbolLayer>(duplicateLayer(*symbol, clip, WITHOUT_DRAWINGS).layers.first());
    EXPECT_EQ(symbolCopy->clip, symbol->clip);
    EXPECT_EQ(symbolCopy->time, 7);
    EXPECT_FALSE(symbolCopy->useOwnFrameRate);

    auto camera = addLayer<CameraLayer>(clip, "cam");
    camera->resolution = Resolution{320, 200};
    camera->baseParallaxOffset = {4, 5};
    const auto cameraCopy =
        std::static_pointer_cast<CameraLayer>(duplicateLayer(*camera, clip, WITHOUT_DRAWINGS).layers.first());
    EXPECT_EQ(cameraCopy->resolution, (Resolution{320, 200}));
    EXPECT_EQ(cameraCopy->baseParallaxOffset, (Float2{4, 5}));

    auto path = addLayer<PathLayer>(clip, "pa");
    path->path.subpaths.push_back(Path::Subpath{{PathControlPoint{{1, 2}}, PathControlPoint{{3, 4}}}, true});
    path->fill = Fill::color(RGBAColor{0.1f, 0.2f, 0.3f, 1});
    path->strokeColor = Fill::color(RGBAColor{1, 0, 0, 1});
    path->strokeWidth = 3;
    path->joinStyle = LineJoinStyle::round;
    path->capStyle = LineCapStyle::square;
    path->startTrim = 0.25f;
    const auto pathCopy = std::static_pointer_cast<PathLayer>(duplicateLayer(*path, clip, WITHOUT_DRAWINGS).layers.first());
    // Path, fill and stroke colour are compared with the source by value, so every part their
    // equality covers has to match.
    EXPECT_EQ(pathCopy->path, path->path);
    EXPECT_EQ(pathCopy->fill, path->fill);
    EXPECT_EQ(pathCopy->strokeColor, path->strokeColor);
    EXPECT_EQ(pathCopy->strokeWidth, 3);
    EXPECT_EQ(pathCopy->joinStyle, LineJoinStyle::round);
    EXPECT_EQ(pathCopy->capStyle, LineCapStyle::square);
    EXPECT_EQ(pathCopy->startTrim, 0.25f);

    // Every kind has a copy routine and keeps its kind.
    for (const LayerType type : allLayerTypes()) {
        // The number of the kind is shown with a failure; otherwise a failing pass of the loop
        // could not be told from the others.
        SCOPED_TRACE(static_cast<int>(type));
        const auto layer = test::makeLayerOfKind(type, g("k"));
        // Each pass uses the id "k" again, so it gets a clip of its own to keep the kinds from
        // colliding.
        AnimationClip kinds(g("kinds"));
        kinds.layers.add(layer);
        const DuplicationResult r = duplicateLayer(*layer, kinds, WITHOUT_DRAWINGS);
        ASSERT_TRUE(r.layers[r.id]);
        EXPECT_EQ(r.layers[r.id]->type(), type);
        EXPECT_NE(r.id, g("k"));
    }
}

// A bone names the layers it binds by id. When such a layer is copied together with the bone, the
// binding must move to the copy; otherwise the new bone would go on driving the original.
TEST(Duplication, BonesBindTheCopiesOfLayersCopiedWithThem) {
    AnimationClip clip(g("clip"));
    auto group = addLayer<GroupLayer>(clip, "G");
    auto rigged = addLayer<PixelLayer>(clip, "R");
    auto a = addLayer<PixelLayer>(clip, "A");
    // B is in the clip but not in the group, so it gets no copy, and a binding to it has to stay
    // as it is.
    addLayer<PixelLayer>(clip, "B");
    auto bone = addLayer<BoneEffect>(clip, "bone");
    bone->effectTargetId = g("R");
    rigged->effects = Ids{g("bone")};
    Bone b;
    b.boundLayers = {g("A"), g("B")};
    // The second bone binds nothing, which checks that it is copied too and stays empty.
    bone->bones = {b, Bone{}};
    bone->inOutControlSkinningMode = InOutPathControlSkinningMode::localized;
    // R comes before A, so a walk in list order meets the bone before A has a copy. Bindings can
    // be translated only once the copies are complete.
    group->children = {g("R"), g("A")};
    a->parentGroupId = rigged->parentGroupId = g("G");

    const DuplicationResult result = duplicateLayer(*group, clip, WITHOUT_DRAWINGS);
    const auto boneCopy = copyAs<BoneEffect>(result, "bone");
    ASSERT_TRUE(boneCopy);
    // The copied bone effect is also reported separately, under its new id, in addition to being
    // among the result's layers.
    EXPECT_EQ(result.duplicatedBoneEffectsIds, Ids{boneCopy->id()});
    ASSERT_EQ(boneCopy->bones.size(), 2u);
    // From the bound pair A and B, A becomes its copy and B stays, so one set mixes a new id with
    // an original one.
    EXPECT_EQ(boneCopy->bones[0].boundLayers, (std::unordered_set<GUID>{copyId(result, "A"), g("B")}));
    EXPECT_TRUE(boneCopy->bones[1].boundLayers.empty());
    EXPECT_EQ(boneCopy->inOutControlSkinningMode, InOutPathControlSkinningMode::localized);
    EXPECT_EQ(bone->bones[0].boundLayers, (std::unordered_set<GUID>{g("A"), g("B")})) << "the original is untouched";
}

// Three cases: the hierarchy parent is not copied, it is copied along, or there is none.
TEST(Duplication, CopiesJoinTheirOriginalsParentOrItsCopyInTheHierarchy) {
    AnimationClip clip(g("clip"));
    auto group = addLayer<GroupLayer>(clip, "G");
    addLayer<TransformLayer>(clip, "T");
    auto l = addLayer<PixelLayer>(clip, "L");
    group->children = {g("T"), g("L")};
    clip.data.transformHierarchy.roots = {g("T")};
    clip.data.transformHierarchy.children[g("T")] = {g("L")};

    const DuplicationResult alone = duplicateLayer(*l, clip, WITHOUT_DRAWINGS);
    // T stays behind, so the entry is keyed by the original T. Applying the result to the same
    // clip then puts the copy beside L.
    EXPECT_EQ(alone.transformHierarchy.children.at(g("T")), Ids{alone.id});
    EXPECT_TRUE(alone.transformHierarchy.roots.empty());

    const DuplicationResult together = duplicateLayer(*group, clip, WITHOUT_DRAWINGS);
    // With T in the same group, the entry moves to T's copy and nothing may remain under the
    // original, or the new L would have two parents.
    EXPECT_FALSE(together.transformHierarchy.children.contains(g("T")));
    EXPECT_EQ(together.transformHierarchy.children.at(copyId(together, "T")), Ids{copyId(together, "L")});
    EXPECT_EQ(together.transformHierarchy.children.size(), 1u);

    // A clip without a hierarchy must not gain one: the layer has no parent, so no entry is made
    // for its copy.
    AnimationClip flat(g("flat"));
    auto lone = addLayer<PixelLayer>(flat, "L");
    EXPECT_TRUE(duplicateLayer(*lone, flat, WITHOUT_DRAWINGS).transformHierarchy.children.empty());
}

// The second call reads from the first result and not from the clip, so the child is found only if
// the first copy's child list already uses the new ids.
TEST(Duplication, CopyingACopyMakesFreshIdsAgain) {
    AnimationClip clip(g("clip"));
    auto group = addLayer<GroupLayer>(clip, "G");
    addLayer<PixelLayer>(clip, "A");
    group->children = {g("A")};
    const DuplicationResult first = duplicateLayer(*group, clip, WITHOUT_DRAWINGS);
    const DuplicationResult second = duplicateLayer(*first.layers[first.id], first, WITHOUT_DRAWINGS);
    EXPECT_EQ(second.layers.count(), 2);
    for (const auto& [id, layer] : second.layers) EXPECT_FALSE(first.layers[id]) << "ids are new";
    const auto copy = std::static_pointer_cast<GroupLayer>(second.layers[second.id]);
    ASSERT_EQ(copy->children.size(), 1u);
    EXPECT_TRUE(second.layers[copy->children[0]]);
}

// Copies a whole clip into an existing one. The ids inside its data, namely layer order, camera
// and hierarchy, have to be translated to the copies, while plain values such as the frame rate
// are carried over.
TEST(ClipDuplication, FillsTheTargetWithCopiesAndRemappedData) {
    ProjectFixture p;
    AnimationClip source(g("source"));
    addLayer<BackgroundLayer>(source, "bg");
    addLayer<TransformLayer>(source, "T");
    auto camera = addLayer<CameraLayer>(source, "cam");
    auto animation = addLayer<StandardAnimationLayer>(source, "S");
    auto pixel = addLayer<PixelLayer>(source, "px");
    pixel->drawingId = g("D");
    addDrawing(source, "D", "S", 1, 3, {g("px")});
    animation->drawings = {g("D")};
    // With "missing" left out, the copies land at the indexes 0 for bg, 1 for T, 2 for S and 3 for
    // cam. The checks below rely on these positions.
    source.data.animationLayerOrder = {g("bg"), g("missing"), g("T"), g("S"), g("cam")};
    source.data.cameraLayer = g("cam");
    source.data.fps = 12;
    source.data.thumbFrame = 3;
    source.data.transformHierarchy.roots = {g("T"), g("bg")};
    source.data.transformHierarchy.children[g("T")] = {g("S"), g("cam")};
    const SharedTexture texture = test::sharedNamed("tex");
    // The registry knows px as a layer owner before the copy, which lets its copy be added as
    // another owner of the same texture.
    p.resources->addSharedOwner(texture, std::nullopt, test::layerOwner("px"));

    AnimationClip target(g("target"));
    // The name belongs to the target and survives, although the rest of its data is filled from
    // the source.
    target.setName("Kept");
    ASSERT_TRUE(source.duplicate(target, p.project, nullptr));
    const auto& order = target.data.animationLayerOrder;
    ASSERT_EQ(order.size(), 4u) << "the missing id is skipped";
    const auto copyOfOrdered = [&](size_t i) { return target.layers[order[i]]; };
    EXPECT_EQ(copyOfOrdered(0)->type(), LayerType::background);
    EXPECT_EQ(copyOfOrdered(3)->type(), LayerType::camera);
    // The camera is referred to twice, in the layer order and by cameraLayer, and both must name
    // the same single copy.
    EXPECT_EQ(target.data.cameraLayer, order[3]);
    EXPECT_NE(order[3], camera->id());
    EXPECT_EQ(target.data.fps, 12);
    EXPECT_EQ(target.data.thumbFrame, 3);
    EXPECT_EQ(target.name(), "Kept");
    // The source roots are T, then bg, which is the reverse of their layer order. Translated they
    // are order[1], order[0], so the roots keep their own order.
    EXPECT_EQ(target.data.transformHierarchy.roots, (Ids{order[1], order[0]}));
    EXPECT_EQ(target.data.transformHierarchy.children.at(order[1]), (Ids{order[2], order[3]}));
    const auto animationCopy = std::static_pointer_cast<StandardAnimationLayer>(copyOfOrdered(2));
    ASSERT_EQ(animationCopy->drawings.size(), 1u);
    const auto drawing = target.drawings[animationCopy->drawings[0]];
    ASSERT_TRUE(drawing);
    ASSERT_EQ(drawing->layers.size(), 1u);
    EXPECT_TRUE(p.resources->sharedTextures.value().contains(Owner{Owner::OwnerType::layer, drawing->layers[0]}))
        << "the drawing's pixel layer copy shares the texture";

    AnimationClip noCamera(g("no camera"));
    addLayer<PixelLayer>(noCamera, "only");
    noCamera.data.animationLayerOrder = {g("only")};
    AnimationClip target2(g("target2"));
    // An id left over from earlier contents of the target. The source has no camera, so it must be
    // cleared and not kept.
    target2.data.cameraLayer = g("stale");
    ASSERT_TRUE(noCamera.duplicate(target2, p.project, nullptr));
    EXPECT_EQ(target2.data.cameraLayer, std::nullopt);

    // Copying a clip into itself is refused by returning false, and nothing is added: the five
    // layers bg, T, cam, S and px are still all there are.
    EXPECT_FALSE(source.duplicate(source, p.project, nullptr));
    EXPECT_EQ(source.layers.count(), 5);
}

// Ids the map lacks pass through unchanged, here "keep" among the roots and "d" between two
// translated children. "b" is translated as a root but had no children, so no entry appears for B
// and the size stays one.
TEST(ClipDuplication, RemappingKeepsRootsAndChildOrder) {
    TransformHierarchy h;
    h.roots = {g("a"), g("b"), g("keep")};
    h.children[g("a")] = {g("c"), g("d"), g("e")};
    const TransformHierarchy r =
        remapTransformHierarchy(h, {{g("a"), g("A")}, {g("b"), g("B")}, {g("c"), g("C")}, {g("e"), g("E")}});
    EXPECT_EQ(r.roots, (Ids{g("A"), g("B"), g("keep")}));
    EXPECT_EQ(r.children.at(g("A")), (Ids{g("C"), g("d"), g("E")}));
    EXPECT_EQ(r.children.size(), 1u);
}

}  // namespace
}  // namespace pemlark::duplication_test
