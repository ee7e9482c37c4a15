// The clipboard and the copy commands on a real project: which copied effects a layer takes, what
// each command copies out of the selection, that the clipboard co-owns the copied pixel layers'
// textures and gives them back, and that a copy finding nothing leaves the clipboard alone.
#include "tests/editor/PixelTextureTestSupport.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/editor/clipboard/Clipboard.hpp"
#include "engine/editor/commands/Copy.hpp"
#include "engine/model/layers/audio/AudioClipLayer.hpp"
#include "engine/model/layers/camera/CameraLayer.hpp"
#include "engine/model/layers/effects/EffectLayers.hpp"
#include "tests/testkit/ModelTestSupport.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unordered_set>

namespace pemlark {
namespace {

using Owner = SharedTexture::Owner;
using OwnerType = SharedTexture::Owner::OwnerType;
using LT = LayerType;

CopiedEffects effectsOf(std::vector<LT> kinds) {
    CopiedEffects copied;
    for (const LT kind : kinds) copied.effects.push_back({kind, DuplicationResult(GUID())});
    return copied;
}

// One refused effect refuses the whole set: a camera takes a spin, yet a spin followed by a blur
// is turned down. An empty set is accepted even by an effect layer, which refuses the drop shadow.
TEST(CopiedEffects, EachLayerKindTakesItsEffectKinds) {
    struct Case {
        const char* name;
        LT target;
        std::vector<LT> effects;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"nothing copied, a camera", LT::camera, {}, true},
        {"nothing copied, an effect", LT::gaussianBlurEffect, {}, true},
        {"a camera, motion effects",
         LT::camera,
         {LT::spinEffect, LT::propertyNoiseEffect, LT::orientAlongMotionPathEffect},
         true},
        {"a camera, a blur after a spin", LT::camera, {LT::spinEffect, LT::gaussianBlurEffect}, false},
        {"an audio clip, noise", LT::audioClip, {LT::propertyNoiseEffect}, true},
        {"an audio clip, spin", LT::audioClip, {LT::spinEffect}, false},
        {"an animation layer, render effects",
         LT::standard,
         {LT::gaussianBlurEffect, LT::strokeEffect, LT::boneEffect},
         true},
        {"an animation layer, noise", LT::standard, {LT::propertyNoiseEffect}, false},
        {"an animation layer, orient", LT::standard, {LT::orientAlongMotionPathEffect}, false},
        {"an effect takes none", LT::strokeEffect, {LT::dropShadowEffect}, false},
        {"a pixel layer, motion and render", LT::pixel, {LT::spinEffect, LT::meshEffect}, true},
        {"a video layer, noise", LT::video, {LT::propertyNoiseEffect}, true},
    };
    for (const Case& c : cases) {
        const auto target = test::makeLayerOfKind(c.target, GUID("target"));
        EXPECT_EQ(effectsOf(c.effects).allCopiedEffectsAccepted(*target), c.accepted) << c.name;
    }
    // Every content kind takes every effect kind.
    for (const LT kind : {LT::pixel, LT::vector, LT::text, LT::path, LT::symbol, LT::group, LT::placeholder,
                          LT::transform, LT::background, LT::video})
        for (const LT effect : effectTypes()) EXPECT_TRUE(CopiedEffects::accepts(kind, effect));
}

TEST(ClipboardValue, AnyEntryMakesItNonEmptyAndCopiesShareTheEntries) {
    Clipboard clipboard;
    EXPECT_TRUE(clipboard.isEmpty());
    clipboard.copiedEasing = std::make_shared<CopiedEasing>(CopiedEasing{EasingCurve::hold()});
    EXPECT_FALSE(clipboard.isEmpty());
    // Copying a Clipboard copies its shared pointers, so comparing them tells that both name the
    // same entry, not merely equal ones.
    const Clipboard copy = clipboard;
    EXPECT_EQ(copy.copiedEasing, clipboard.copiedEasing);
    EXPECT_TRUE(copy.textureOwners().empty());
}

// The checks read the clipboard from two sides: textureOwners lists the ownerships its entries
// claim, while the owner map in resources shows those that really exist. An ownership left behind
// by an earlier copy would appear only in the map's count.
class ClipboardTest : public test::PixelTextureFixture {
protected:
    const test::LayerImage image = filled(IntRect{0, 0, 3, 2}, [](Int2 p) { return paintColour(p, 3); });

    // Content layers are copied out of the selected drawing.
    void SetUp() override {
        PixelTextureFixture::SetUp();
        state().selectedDrawing = drawing->id();
    }

    [[nodiscard]] Clipboard& clipboard() const { return screen->editContext->clipboard; }
    [[nodiscard]] bool ownsClipboard(const GUID& copy) const {
        return resources().sharedTextures.read(
            [&](const auto& map) { return map.contains(Owner{OwnerType::clipboard, copy}); });
    }
    [[nodiscard]] size_t clipboardOwnerCount() const {
        return resources().sharedTextures.read([](const auto& map) {
            size_t n = 0;
            for (const auto& [owner, texture] : map) n += owner.type == OwnerType::clipboard;
            return n;
        });
    }
    // The originals of the entries' roots, bottom-most first as stored.
    template <class Entry>
    static std::vector<GUID> rootsOf(const Entry& entry) {
        std::vector<GUID> ids;
        for (const auto& layer : entry.layers) {
            // Animation layer entries keep their duplication result in copyData, the other entries
            // in duplicationData. As the type of layer depends on the template, the requires check
            // picks the branch at compile time and the other one is discarded. The lambda names a
            // reference as its return type, so the result is not copied.
            const DuplicationResult& r = [&]() -> const DuplicationResult& {
                if constexpr (requires { layer.copyData; }) return layer.copyData;
                else return layer.duplicationData;
            }();
            // r.id is the copied root's new id. The map leads from a copy back to its source, and
            // at() throws when the root is not in it.
            ids.push_back(r.originalLayerIds.at(r.id));
        }
        return ids;
    }
};

// A, G and C are selected, and C is already inside G, so two entries result: A alone, and G with B
// and C. That still makes three ownerships, because they are counted per pixel layer and not per
// entry.
TEST_F(ClipboardTest, ContentLayersAreCopiedWithTheirTexturesCoOwnedUntilTheNextCopy) {
    auto a = pixelLayer("A", image);
    pixelLayer("B", image);
    pixelLayer("C", image);
    group("G", {GUID("B"), GUID("C")});
    const std::filesystem::path marker = ProjectPaths::tempClipboardDir() / "stale";
    std::filesystem::create_directories(ProjectPaths::tempClipboardDir());
    std::ofstream(marker) << "x";

    copyContentLayers(editor(), {GUID("A"), GUID("G"), GUID("C")});
    ASSERT_TRUE(clipboard().copiedContentLayers);
    // Refers into the clipboard's current entry, which copyEasing below discards; it must not be
    // used after that.
    const CopiedContentLayers& copied = *clipboard().copiedContentLayers;
    EXPECT_EQ(rootsOf(copied), (std::vector<GUID>{GUID("A"), GUID("G")}))
        << "the group carries C; bottom-most first, the order a paste keeps";
    EXPECT_EQ(copied.srcClipResolution, clip().resolution);
    EXPECT_FALSE(clipboard().isStashed);
    const auto owners = clipboard().textureOwners();
    ASSERT_EQ(owners.size(), 3u) << "one per copied pixel layer";
    for (const Owner& owner : owners) EXPECT_TRUE(ownsClipboard(owner.layer));
    EXPECT_TRUE(std::filesystem::is_directory(ProjectPaths::tempClipboardDir()));
    EXPECT_FALSE(std::filesystem::exists(marker)) << "the temporary folder starts empty";

    // The clipboard's pixels outlive the source's removal.
    resources().removeSharedOwner(a->owner());
    EXPECT_EQ(clipboardOwnerCount(), 3u);

    // An easing copy replaces every layer entry and gives their ownerships back.
    copyEasing(editor(), EasingCurve::hold());
    EXPECT_FALSE(clipboard().copiedContentLayers);
    ASSERT_TRUE(clipboard().copiedEasing);
    EXPECT_EQ(clipboardOwnerCount(), 0u);
}

// Only the direct parent is looked at when a selected layer is left out for coming with its group.
// With outer and inner selected, inner is dropped; with outer and leaf, leaf's parent inner is not
// selected, so leaf becomes a second entry beside the copy inside outer.
TEST_F(ClipboardTest, AGrandchildWhoseParentIsNotCopiedIsCopiedOnItsOwn) {
    pixelLayer("leaf", image);
    pixelLayer("side", image);
    group("inner", {GUID("leaf")});
    group("outer", {GUID("inner"), GUID("side")});
    copyContentLayers(editor(), {GUID("outer"), GUID("inner")});
    ASSERT_TRUE(clipboard().copiedContentLayers);
    EXPECT_EQ(clipboard().copiedContentLayers->layers.size(), 1u) << "a child comes with its group";

    copyContentLayers(editor(), {GUID("outer"), GUID("leaf")});
    ASSERT_TRUE(clipboard().copiedContentLayers);
    EXPECT_EQ(clipboard().copiedContentLayers->layers.size(), 2u) << "the grandchild is copied on its own too";
    // The copy of outer owns leaf and side, and the separate leaf adds one more: 2 + 1 = 3. Had
    // the first copy's two ownerships stayed, this would read 5.
    EXPECT_EQ(clipboardOwnerCount(), 3u) << "leaf twice and side; the first copy's ownerships are gone";
}

TEST_F(ClipboardTest, AnimationLayerCopiesLeaveCamerasAndBackgroundsOutAndContentCopiesAudioClips) {
    auto camera = std::make_shared<CameraLayer>(GUID("cam"));
    clip().layers.add(camera);
    // The camera is listed as a timeline row like any other, so when it is left out below it is
    // for its kind and not because it could not be found.
    clip().data.animationLayerOrder.push_back(camera->id());
    pixelLayer("P", image);
    auto audio = std::make_shared<AudioClipLayer>(GUID("audio"));
    drawing->add(*audio);
    clip().layers.add(audio);

    // The easing marks the clipboard's present content, so finding it after the two copies below
    // shows that they left the clipboard as it was.
    copyEasing(editor(), EasingCurve::hold());
    copyAnimationLayers(editor(), {GUID("cam")});
    EXPECT_TRUE(clipboard().copiedEasing) << "nothing to copy: the clipboard stays";
    copyContentLayers(editor(), {GUID("audio")});
    EXPECT_TRUE(clipboard().copiedEasing);

    copyAnimationLayers(editor(), {GUID("cam"), GUID("paint")});
    ASSERT_TRUE(clipboard().copiedAnimationLayers);
    EXPECT_EQ(rootsOf(*clipboard().copiedAnimationLayers), std::vector<GUID>{GUID("paint")});
    // The layer brings its one drawing, and the drawing its pixel layer P, so one texture is
    // co-owned; the camera in the same selection adds nothing.
    const DuplicationResult& row = clipboard().copiedAnimationLayers->layers[0].copyData;
    EXPECT_EQ(row.drawings.count(), 1) << "with its drawing";
    EXPECT_EQ(clipboard().textureOwners().size(), 1u);
    EXPECT_EQ(clipboardOwnerCount(), 1u);
}

// The three copies build on one another's selection, so their order counts. copy prefers a drawing
// of an audio layer, then an id common to both layer selections, and otherwise takes the content
// layers.
TEST_F(ClipboardTest, CopyPicksAudioDrawingsAnimationLayersOrContentLayersBySelection) {
    pixelLayer("P", image);
    auto voice = addTimelineLayer(clip(), "voice", {{1, 2}});
    voice->isAudioLayer = true;

    // Content and animation selections without a common id: the content layers.
    state().selectedAnimationLayer = GUID("paint");
    state().selectedDrawingLayer = GUID("P");
    copy(editor());
    ASSERT_TRUE(clipboard().copiedContentLayers);

    // A common id: the animation layers.
    state().secondarySelectedDrawingLayers = {GUID("paint")};
    // "paint" is now both the selected animation layer and a secondary content layer, which is the
    // common id; P stays selected but no longer decides what is copied.
    copy(editor());
    ASSERT_TRUE(clipboard().copiedAnimationLayers);

    // A drawing of an audio layer wins over everything else.
    state().selectedAnimationLayer = GUID("voice");
    state().selectedDrawing = GUID("voice.1");
    // P and "paint" are still selected as content layers and "voice" is not among them, so without
    // the audio drawing this would copy content layers.
    copy(editor());
    ASSERT_TRUE(clipboard().copiedDrawings);
    ASSERT_EQ(clipboard().copiedDrawings->drawings.size(), 1u);
    EXPECT_TRUE(clipboard().copiedDrawings->drawings[0].isAudioClip);
    EXPECT_EQ(clipboard().copiedDrawings->drawings[0].originalAnimationLayerId, GUID("voice"));
}

TEST_F(ClipboardTest, DrawingCopiesListTheirRowsInHierarchyOrderAndStopAtAForeignDrawing) {
    pixelLayer("P", image);
    addTimelineLayer(clip(), "upper", {{5, 6}});
    copyDrawings(editor(), {GUID("upper.5"), GUID("paint.1")});
    ASSERT_TRUE(clipboard().copiedDrawings);
    const CopiedDrawings& copied = *clipboard().copiedDrawings;
    EXPECT_EQ(copied.drawings.size(), 2u);
    EXPECT_EQ(copied.animationLayerOrderTopToBottom, (std::vector<GUID>{GUID("upper"), GUID("paint")}))
        << "the rows as the timeline lists them, top-most first";
    EXPECT_EQ(clipboard().textureOwners().size(), 1u);

    copyDrawings(editor(), {GUID("paint.1")});
    EXPECT_EQ(clipboard().copiedDrawings->animationLayerOrderTopToBottom, std::vector<GUID>{GUID("paint")});

    // A drawing whose row is missing aborts: the clipboard and the editor's state stay.
    auto stray = std::make_shared<AnimationDrawing>(GUID("stray"), GUID("no row"), 1, 1);
    clip().drawings.add(stray);
    // Holding the pointer keeps the old entry alive, so no new entry can turn up at the same
    // address and pass as unchanged.
    const auto before = clipboard().copiedDrawings;
    copyDrawings(editor(), {GUID("stray")});
    EXPECT_EQ(clipboard().copiedDrawings, before);
    EXPECT_TRUE(ed().active());
}

TEST_F(ClipboardTest, KeyframeCopiesSplitGroupsAndCountRangesFromTheDrawingStart) {
    auto inDrawing = pixelLayer("P", image);
    // Local frame 0 of a layer in this drawing is now absolute frame 11, so the sX keyframes 0, 4
    // and 5 stand at 11, 15 and 16.
    drawing->start = 11;
    drawing->end = 20;
    // Held by the clip but in no drawing, so its frames count from the clip's start: local 10 is
    // absolute 11.
    auto loose = std::make_shared<PixelLayer>(GUID("loose"));
    clip().layers.add(loose);
    const auto keyed = [](BaseLayer& layer, const char* channel, std::vector<int64_t> frames) {
        KeyframeChannelData data;
        for (size_t i = 0; i < frames.size(); ++i)
            data.insertKeyframe(frames[i], EasingCurve::linear(), {float(i)}, int64_t(i));
        // Created for the first channel only: keying sY after sX must add to the same data, not
        // replace it.
        if (!layer.keyframes) layer.keyframes = KeyframeData{};
        layer.keyframes->data[KeyframeChannel::channel(channel)] = std::move(data);
    };
    keyed(*inDrawing, "sX", {0, 4, 5});
    keyed(*inDrawing, "sY", {2});
    keyed(*loose, "op", {3, 10, 14, 15});

    // The scale group gives its two members, each with its own keyframes.
    copyKeyframes(editor(), {KeyframeTrack{GUID("P"), KeyframeChannel::channel("s")}}, std::nullopt);
    ASSERT_TRUE(clipboard().copiedKeyframes);
    // Keyed by channel name: a size of 2 shows that the group "s" itself does not come along as a
    // third entry.
    std::unordered_map<std::string, std::vector<int64_t>> frames;
    for (const auto& k : clipboard().copiedKeyframes->keyframes) {
        frames[k.track.channel.name] = k.keyframes.localFrames;
        EXPECT_EQ(k.offsetFromFirstDrawing, 0);
    }
    EXPECT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames["sX"], (std::vector<int64_t>{0, 4, 5}));
    EXPECT_EQ(frames["sY"], (std::vector<int64_t>{2}));

    // Absolute 11 to 15: local 0 to 4 inside the drawing, 10 to 14 outside any.
    copyKeyframes(editor(), {KeyframeTrack{GUID("P"), KeyframeChannel::channel("sX")},
                             KeyframeTrack{GUID("loose"), KeyframeChannel::channel("op")}},
                  std::pair<int64_t, int64_t>{11, 15});
    frames.clear();
    for (const auto& k : clipboard().copiedKeyframes->keyframes) {
        frames[k.track.channel.name] = k.keyframes.localFrames;
        // The easing curves are a list beside the frames, so cutting to the range has to shorten
        // both alike.
        EXPECT_EQ(k.keyframes.count(), int64_t(k.keyframes.easingCurves.size()));
    }
    // Both ends belong to the range. sX keeps 11 and 15 and loses 16; op, at absolute 4, 11, 15
    // and 16, keeps the middle two. The local numbers are stored, not the absolute ones.
    EXPECT_EQ(frames["sX"], (std::vector<int64_t>{0, 4}));
    EXPECT_EQ(frames["op"], (std::vector<int64_t>{10, 14}));

    // No keyframe in the range: the previous clipboard stays.
    const auto before = clipboard().copiedKeyframes;
    copyKeyframes(editor(), {KeyframeTrack{GUID("P"), KeyframeChannel::channel("sY")}},
                  std::pair<int64_t, int64_t>{30, 40});
    EXPECT_EQ(clipboard().copiedKeyframes, before);
}

}  // namespace
}  // namespace pemlark
