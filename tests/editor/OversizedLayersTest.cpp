// Pasted pixel layers reaching past the clip's right or bottom edge move into clips of their own
// behind symbol layers, in one undo step with the paste; and what a copied clipboard element
// refers to, over pixel, audio, video and nested symbol layers.
#include "tests/editor/DrawingCommandsTestSupport.hpp"
#include "tests/editor/PixelTextureTestSupport.hpp"

#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/commands/Copy.hpp"
#include "engine/editor/commands/Paste.hpp"
#include "engine/editor/commands/Stash.hpp"
#include "engine/editor/commands/StashRecords.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/media/AudioClip.hpp"
#include "engine/media/VideoClip.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/clip/Duplication.hpp"
#include "engine/model/keyframes/Transform+Keyframes.hpp"
#include "engine/model/layers/audio/AudioClipLayer.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/layers/video/VideoLayer.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "platform/ui/input/Pasteboard.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pemlark {
namespace {

using Owner = SharedTexture::Owner;
using OwnerType = SharedTexture::Owner::OwnerType;

// Each pasting test builds layers in the fixture's paint drawing, copies them, notes which layer
// ids the clip holds, pastes, and takes the ids that are new as the result. The clip is cut to 100
// by 100 pixels, so whether a pixel layer moves depends only on where its content area ends. A
// moved layer is then followed through its symbol layer and clip handle into the new clip, where
// its transform, keyframes, drawing and texture are checked. The last test pastes nothing: it
// hands a copied entry straight to collectStashResources and checks the two lists it fills.
class OversizedLayersTest : public test::PixelTextureFixture {
protected:
    void SetUp() override {
        PixelTextureFixture::SetUp();
        // The pasteboard is reached through a static accessor and not through the fixture, so
        // images could still lie there from elsewhere. Emptying it leaves the copied layers as the
        // only thing to paste.
        ui::Pasteboard::general().setImages({});
        // The areas in the tests are chosen against these 100 by 100 pixels; with another size
        // they could fall on the other side of the edge.
        clip().resolution = Resolution{100, 100};
        selectPaintDrawing();
    }
    void TearDown() override {
        ui::Pasteboard::general().setImages({});
        PixelTextureFixture::TearDown();
    }

    [[nodiscard]] test::StoredClip stored() const { return test::storedClip(clip()); }
    // One keyframe of value v at frame f on the channel.
    static void key(BaseLayer& layer, std::string_view channel, int64_t f, float v) {
        // The first key creates the keyframe data, later keys on the same layer add their channel
        // to it. A channel is given as parallel lists of frames, easing curves and values, so a
        // single key needs one entry in each.
        if (!layer.keyframes) layer.keyframes = KeyframeData{};
        layer.keyframes->set(KeyframeChannel::channel(std::string(channel)),
                             KeyframeChannelData{{f}, {EasingCurve::linear()}, KeyframeValues{std::vector<float>{v}}});
    }
    // The pasted copies of the source: layers of the clip that were not there before.
    [[nodiscard]] std::vector<std::shared_ptr<BaseLayer>> newLayers(const std::unordered_set<GUID>& before) const {
        // Only the pasted-into clip is walked, so a layer that moved on into a clip of its own
        // does not show up here; its symbol does. The result follows the map's iteration order, so
        // callers expect one entry or pick by type.
        std::vector<std::shared_ptr<BaseLayer>> out;
        for (const auto& [id, layer] : clip().layers)
            if (!before.contains(id)) out.push_back(layer);
        return out;
    }
    // Has to be taken before the paste, as newLayers treats whatever is missing from this set as
    // pasted.
    [[nodiscard]] std::unordered_set<GUID> layerIds() const {
        std::unordered_set<GUID> ids;
        for (const auto& [id, _] : clip().layers) ids.insert(id);
        return ids;
    }
    // The handle is resolved under the project's id. Callers assert the result before they read
    // the clip.
    [[nodiscard]] std::shared_ptr<AnimationClip> clipOf(const SymbolLayer& symbol) const {
        return engine->animationClips()->get(symbol.clip, project->id());
    }
};

TEST_F(OversizedLayersTest, PastedPixelLayersPastTheRightOrBottomEdgeMoveIntoClipsOfTheirOwn) {
    struct Case {
        const char* name;
        IntRect area;
        bool moves;
    };
    // An area ends at its origin plus its size: 0 + 100 = 100 just fits and stays, 60 + 50 = 110
    // is past the right edge, 90 + 30 = 120 past the bottom. A negative origin does not count: -20
    // + 60 = 40 ends well inside.
    const Case cases[] = {
        {"inside", IntRect{0, 0, 100, 100}, false},
        {"past the right edge", IntRect{60, 10, 50, 20}, true},
        {"past the bottom edge", IntRect{10, 90, 20, 30}, true},
        {"past both", IntRect{10, 10, 100, 100}, true},
        {"past the left and top edges only", IntRect{-20, -30, 60, 60}, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string sourceId = "source" + std::to_string(++n);
        // The case number goes into both the id and the colours, so the sources of earlier cases,
        // which stay in the drawing, cannot be mistaken for this one.
        const test::LayerImage image = filled(c.area, [&](Int2 p) { return paintColour(p, uint32_t(n)); });
        const auto source = pixelLayer(sourceId, image);
        source->name = c.name;
        // A position and rotation other than the default make a transform that gets lost on the
        // way to the symbol visible.
        source->transform.position = Float2{5, 7};
        source->transform.rotation = 0.5f;
        // Two transform channels and one other channel: the move has to split them between the
        // symbol and the layer inside it.
        key(*source, "x", 1, 5);
        key(*source, "rot", 3, 1);
        key(*source, "op", 2, 0.5f);
        copyContentLayers(editor(), {source->id()});
        state().selectedDrawingLayer = source->id();
        const std::unordered_set<GUID> before = layerIds();

        pasteContentLayers(editor());
        const auto added = newLayers(before);
        ASSERT_EQ(added.size(), 1u);
        const auto index = std::find(drawing->layers.begin(), drawing->layers.end(), added[0]->id());
        ASSERT_NE(index, drawing->layers.end());
        // Both positions are looked up after the paste, because the drawing grows with each case
        // and a fixed index would not hold.
        EXPECT_EQ(index - drawing->layers.begin(),
                  std::find(drawing->layers.begin(), drawing->layers.end(), source->id()) - drawing->layers.begin() + 1)
            << "the paste, or its symbol, sits right after the selected layer";
        if (!c.moves) {
            EXPECT_EQ(added[0]->type(), LayerType::pixel);
            continue;
        }
        const auto symbol = std::dynamic_pointer_cast<SymbolLayer>(added[0]);
        ASSERT_TRUE(symbol);
        EXPECT_EQ(symbol->name, c.name);
        // The symbol takes over the placement, while the layer inside is expected at identity
        // further down. If both kept it, the picture would be moved and turned twice.
        EXPECT_EQ(symbol->transform, source->transform);
        EXPECT_EQ(symbol->drawingId, drawing->id());
        ASSERT_TRUE(symbol->keyframes);
        EXPECT_TRUE(symbol->keyframes->get(TransformChannels::X()));
        EXPECT_TRUE(symbol->keyframes->get(TransformChannels::ROTATION()));
        EXPECT_FALSE(symbol->keyframes->get(KeyframeChannel::channel("op"))) << "only transform keyframes";

        const auto newClip = clipOf(*symbol);
        ASSERT_TRUE(newClip);
        // The new clip reaches from the origin to the far corner of the area, not just over the
        // area's size: an area at 60,10 of 50 by 20 gives 110 by 30. The pixels can so keep their
        // coordinates.
        EXPECT_EQ(newClip->resolution, (Resolution{c.area.origin.x + c.area.size.x, c.area.origin.y + c.area.size.y}));
        EXPECT_EQ(newClip->name(), c.name);
        // The moved layer's id is not known beforehand, so it is searched by type.
        std::shared_ptr<PixelLayer> moved;
        for (const auto& [id, layer] : newClip->layers)
            if (layer->type() == LayerType::pixel) moved = std::dynamic_pointer_cast<PixelLayer>(layer);
        ASSERT_TRUE(moved);
        EXPECT_FALSE(clip().layers.contains(moved->id())) << "the layer left the pasted-into clip";
        const auto movedDrawing = newClip->getDrawing(*moved->drawingId);
        ASSERT_TRUE(movedDrawing);
        EXPECT_EQ(std::pair(movedDrawing->start, movedDrawing->end), (std::pair<int64_t, int64_t>(1, 1)));
        EXPECT_EQ(movedDrawing->layers, std::vector<GUID>{moved->id()});
        EXPECT_EQ(moved->transform, Transform::identity);
        // A pivot that is set, at the origin, is expected here; an empty optional would fail.
        EXPECT_EQ(moved->transform.pivot, (std::optional<Float2>(Float2{0, 0})));
        EXPECT_TRUE(moved->transform.autoUpdatePivot);
        // The counterpart of the checks on the symbol: x and rot went there and must be gone here,
        // while op must be here and not there.
        EXPECT_FALSE(moved->keyframes->get(TransformChannels::X()));
        EXPECT_FALSE(moved->keyframes->get(TransformChannels::ROTATION()));
        EXPECT_TRUE(moved->keyframes->get(KeyframeChannel::channel("op"))) << "other keyframes stay";
        EXPECT_EQ(imageOf(moved->id()), image) << "the moved layer keeps its pixels under its own owner";
        // Equal texture ids show two owners of one texture; equal pixels alone would also pass for
        // a copy.
        EXPECT_EQ(textureOf(*moved)->id(), textureOf(*source)->id()) << "shared with the source, not copied";
        expectNoCaptureLeft();
    }
}

TEST_F(OversizedLayersTest, OtherKindsAndLayersInGroupsKeepTheirPlace) {
    // A vector layer never moves; a pixel layer in a group is replaced at its index there.
    auto shape = addSquare(clip(), *drawing, "shape", Rect{{1, 1}, {400, 400}});
    // Only big crosses an edge, at 90 + 30 = 120. It sits between two small layers, so a symbol
    // that was appended or put first would show up at the wrong index.
    const auto low = pixelLayer("low", filled(IntRect{0, 0, 4, 4}, [](Int2) { return 0xFF0000FFu; }));
    const auto big = pixelLayer("big", filled(IntRect{90, 90, 30, 30}, [](Int2 p) { return paintColour(p, 9); }));
    const auto high = pixelLayer("high", filled(IntRect{0, 0, 4, 4}, [](Int2) { return 0xFF00FF00u; }));
    const auto g = group("g", {low->id(), big->id(), high->id()});
    copyContentLayers(editor(), {g->id(), shape->id()});
    const std::unordered_set<GUID> before = layerIds();
    pasteContentLayers(editor());

    std::shared_ptr<GroupLayer> pasted;
    // The pasted group, its children and the vector layer arrive together in no promised order, so
    // they are sorted out by type. Adding the comparison counts 1 for a match and 0 otherwise.
    int symbols = 0, vectors = 0;
    for (const auto& layer : newLayers(before)) {
        if (layer->type() == LayerType::group) pasted = std::dynamic_pointer_cast<GroupLayer>(layer);
        symbols += layer->type() == LayerType::symbol;
        vectors += layer->type() == LayerType::vector;
    }
    ASSERT_TRUE(pasted);
    EXPECT_EQ(symbols, 1);
    EXPECT_EQ(vectors, 1);
    ASSERT_EQ(pasted->children.size(), 3u);
    const auto symbol = std::dynamic_pointer_cast<SymbolLayer>(clip().layers[pasted->children[1]]);
    ASSERT_TRUE(symbol) << "the symbol takes the middle child's index";
    EXPECT_EQ(symbol->parentGroupId, pasted->id());
    EXPECT_EQ(clip().layers[pasted->children[0]]->type(), LayerType::pixel);
    EXPECT_EQ(clip().layers[pasted->children[2]]->type(), LayerType::pixel);
    // A layer inside a group is listed by the group alone; a symbol also listed by the drawing
    // would be in the tree twice.
    EXPECT_EQ(std::count(drawing->layers.begin(), drawing->layers.end(), symbol->id()), 0);
}

TEST_F(OversizedLayersTest, UndoRedoAndDroppingTheStepKeepClipsAndTextureOwnersRight) {
    const test::LayerImage image = filled(IntRect{10, 10, 100, 100}, [](Int2 p) { return paintColour(p, 3); });
    const auto source = pixelLayer("source", image);
    copyContentLayers(editor(), {source->id()});
    // Taken after the copy, so that whatever differs later comes from the paste.
    const test::StoredClip before = stored();
    const size_t steps = history().undoStack().size();
    const std::unordered_set<GUID> idsBefore = layerIds();
    pasteContentLayers(editor());
    ASSERT_EQ(history().undoStack().size(), steps + 1) << "one step with the paste";
    const test::StoredClip after = stored();
    const auto symbol = std::dynamic_pointer_cast<SymbolLayer>(newLayers(idsBefore).at(0));
    ASSERT_TRUE(symbol);
    // The handle and the clip pointer are kept outside the symbol, because undo takes the symbol
    // away and both are still needed to look at the new clip.
    const AnimationClipHandle handle = symbol->clip;
    const auto newClip = clipOf(*symbol);
    ASSERT_TRUE(newClip);
    GUID movedId;
    for (const auto& [id, layer] : newClip->layers)
        if (layer->type() == LayerType::pixel) movedId = id;
    const test::StoredClip newClipAfter = test::storedClip(*newClip);
    const Owner owner{OwnerType::layer, movedId};

    pemlark::undo(*editor().editor());
    EXPECT_EQ(stored(), before) << "undo restores the pasted-into clip";
    // The clip's removal is a mark on its handle, which redo takes off again, so the pointer held
    // here stays usable throughout.
    EXPECT_TRUE(resources().isMarkedAsDeleted(handle)) << "and takes the new clip away";
    EXPECT_FALSE(newClip->layers.contains(movedId));

    pemlark::redo(*editor().editor());
    EXPECT_EQ(stored(), after) << "redo pastes and moves again";
    EXPECT_FALSE(resources().isMarkedAsDeleted(handle));
    // Compared on the same clip object as before the undo: redo has to fill it again with the same
    // records.
    EXPECT_EQ(test::storedClip(*newClip), newClipAfter);
    EXPECT_EQ(imageOf(owner), image) << "the moved layer shows its pixels after redo";

    // The step leaves the history for good: the moved layer still lives, so its texture stays.
    history().trimHistory(0);
    EXPECT_EQ(history().undoStack().size(), 0u);
    // Dropping the step must not take along the texture of a layer that is still in use, neither
    // the moved layer's nor the source's.
    EXPECT_EQ(imageOf(owner), image);
    EXPECT_EQ(imageOf(source->id()), image) << "the source keeps its pixels";
    expectNoCaptureLeft();
}

TEST_F(OversizedLayersTest, ResourceCollectionListsClipboardTexturesThenClipsAndMediaOfNestedLayers) {
    // Two pixel layers share one texture; a group holds a symbol, an audio clip layer with audio
    // and video and a video layer.
    const test::LayerImage image = filled(IntRect{0, 0, 2, 2}, [](Int2) { return 0xFF112233u; });
    const auto a = pixelLayer("a", image);
    const auto b = pixelLayer("b");
    const SharedTexture shared = *textureOf(*a);
    // b was made without an image and now becomes a second owner of a's texture, so the copy has
    // two entries that lead to one texture.
    resources().addSharedOwner(shared, std::nullopt, b->owner());
    const auto inner = AnimationClipManager::makeClip(GUID("inner"), "inner", 24, Resolution{8, 8}, false, true);
    // The nested clip is registered twice, with the engine's clip manager and among the project's
    // resources.
    engine->animationClips()->add(inner);
    resources().add(inner->getHandle());
    auto symbol = std::make_shared<SymbolLayer>(inner->getHandle(), GUID("symbol"));
    drawing->add(*symbol);
    clip().layers.add(symbol);
    const AudioClipHandle audioHandle(GUID("audio"), AudioFileType::m4a);
    const VideoClipHandle videoHandle(GUID("video"));
    auto audio = std::make_shared<AudioClipLayer>(GUID("sound"));
    audio->audioClip = audioHandle;
    audio->videoClip = videoHandle;
    drawing->add(*audio);
    clip().layers.add(audio);
    // Uses the same video handle as the audio layer above, which is why that id is expected twice
    // in the result.
    auto video = std::make_shared<VideoLayer>(videoHandle, GUID("film"));
    drawing->add(*video);
    clip().layers.add(video);
    const auto g = group("g", {a->id(), b->id(), symbol->id(), audio->id(), video->id()});
    copyContentLayers(editor(), {g->id()});
    const auto& copied = editor().editContext()->clipboard.copiedContentLayers;
    ASSERT_TRUE(copied && copied->layers.size() == 1);
    const DuplicationResult& result = copied->layers[0].duplicationData;
    ASSERT_EQ(result.textures.size(), 2u);

    // Works on a copy, so the stray entry does not get into the clipboard. Its ids belong to no
    // clipboard owner.
    DuplicationResult withStray = result;
    withStray.textures.push_back({GUID("nobody"), GUID("nobody")});
    std::vector<AnyProjectResourceHandle> handles;
    std::vector<CopiedSharedTexture> textures;
    collectStashResources(withStray, resources(), handles, textures);

    ASSERT_EQ(textures.size(), 2u) << "one per entry with a clipboard owner; the stray entry is passed over";
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(textures[i].ids, result.textures[i]);
        EXPECT_EQ(textures[i].texture.id(), shared.id());
    }
    std::vector<GUID> ids;
    for (const auto& h : handles) ids.push_back(h.id());
    // Two textures, the nested clip, the audio and twice the video make six. The shared texture is
    // listed once per owner, not once per texture.
    ASSERT_EQ(ids.size(), 6u);
    EXPECT_EQ(ids[0], shared.id());
    EXPECT_EQ(ids[1], shared.id());
    const std::vector<GUID> rest(ids.begin() + 2, ids.end());
    // Gives the size of rest for an id that is missing, so the comparison with that size below
    // tests for presence.
    const auto at = [&](const GUID& id) { return std::find(rest.begin(), rest.end(), id) - rest.begin(); };
    EXPECT_EQ(std::count(rest.begin(), rest.end(), inner->id()), 1);
    EXPECT_EQ(std::count(rest.begin(), rest.end(), videoHandle.id()), 2) << "the audio layer's and the video layer's";
    EXPECT_LT(at(audioHandle.id()), int64_t(rest.size()));
    const auto audioAt = at(audioHandle.id());
    EXPECT_EQ(rest.at(size_t(audioAt) + 1), videoHandle.id()) << "audio first, then its video";
}

}  // namespace
}  // namespace pemlark
