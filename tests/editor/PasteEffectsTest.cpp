// Copying and pasting effects through the animation editor on a real project: what a copy takes,
// which layers take which copied effects, where pasted copies go in the target's list, that a
// paste equals its source but for the ids, and undo and redo restoring the stored clip.
#include "tests/editor/AnimationEditorTestSupport.hpp"

#include "engine/editor/clipboard/Clipboard.hpp"
#include "engine/editor/commands/Copy.hpp"
#include "engine/editor/commands/Effects.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/commands/Paste.hpp"
#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/model/layers/BaseLayer.hpp"

#include <limits>
#include <map>

namespace pemlark {
namespace {

// Every occurrence of from in text replaced by to.
std::string pasteEffectsReplaced(std::string text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that itself contains the
    // searched text is not matched again and the loop ends. The searched text must not be empty,
    // because an empty string is found at every position.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Builds layers and effects through the editor commands, then reads results back from the open
// clip, the undo stack and the clipboard. The lookups dereference what they find, so ids handed to
// them must exist in the clip.
class PasteEffectsTest : public test::AnimationEditorFixture {
protected:
    void SetUp() override {
        AnimationEditorFixture::SetUp();
        open();
        // Clears the history after opening, so steps() counts only what a test does itself.
        history().reset();
    }

    // A failed add is recorded as a test failure and yields the id "none" rather than stopping, so
    // later lookups with that id can fail as a consequence.
    GUID add(LayerType type) {
        const auto id = addLayer(
            editor(), AddLayerAction{type, {}, std::nullopt, std::nullopt, std::numeric_limits<int64_t>::max(), false});
        EXPECT_TRUE(id);
        return id.value_or(GUID("none"));
    }
    // New effects join the end of the target's list, and the tests rely on that: a blur and then a
    // shadow on one layer are listed in that order.
    GUID effect(LayerType type, const GUID& target) {
        const auto made = addEffect(editor(), type, *clip().layers[target]);
        EXPECT_TRUE(made);
        return made ? made->id() : GUID("none");
    }
    // A layer without an effects list and one with an empty list both read as empty here.
    [[nodiscard]] std::vector<GUID> effectsOf(const GUID& layer) const {
        return clip().layers[layer]->effects.value_or(std::vector<GUID>{});
    }
    [[nodiscard]] std::vector<LayerType> kindsOf(const std::vector<GUID>& ids) const {
        std::vector<LayerType> kinds;
        for (const GUID& id : ids) kinds.push_back(clip().layers[id]->type());
        return kinds;
    }
    // Snapshot of the clip's stored records. Comparing two of them shows whether anything stored
    // changed, not just the effect lists.
    [[nodiscard]] std::map<std::string, std::string> record() const { return test::storedClipRecords(clip()); }
    [[nodiscard]] Clipboard& clipboard() const { return screen->editContext->clipboard; }
    [[nodiscard]] size_t steps() const { return history().undoStack().size(); }
};

TEST_F(PasteEffectsTest, EffectsOfTwoLayersPasteOntoAThirdAsOneStepEqualToTheirSources) {
    const GUID first = add(LayerType::vector), second = add(LayerType::vector), third = add(LayerType::vector);
    const GUID blur = effect(LayerType::gaussianBlurEffect, first);
    const GUID shadow = effect(LayerType::dropShadowEffect, first);
    const GUID stroke = effect(LayerType::strokeEffect, second);
    clip().layers[blur]->name = "soft";
    // Drops the steps made by the setup above, so the single step expected later can only be the
    // paste.
    history().reset();

    // The shadow is named before the blur although the layer lists the blur first, so the order
    // checked below has to come from the layer and not from this argument.
    copyEffects(editor(), {shadow, blur, stroke});
    ASSERT_TRUE(clipboard().copiedEffects);
    std::vector<LayerType> copiedKinds;
    for (const auto& e : clipboard().copiedEffects->effects) copiedKinds.push_back(e.effectType);
    // Each target's effects keep their stacking order.
    const auto blurAt = std::find(copiedKinds.begin(), copiedKinds.end(), LayerType::gaussianBlurEffect);
    ASSERT_NE(blurAt, copiedKinds.end());
    // Only the order within the first layer is pinned down. Whether the stroke from the second
    // layer comes before or after this pair is left open, which is why the pasted kinds are later
    // compared with copiedKinds and not with a fixed list.
    EXPECT_EQ(*(blurAt + 1), LayerType::dropShadowEffect);
    EXPECT_EQ(copiedKinds.size(), 3u);

    const auto before = record();
    ASSERT_TRUE(canPasteEffects(editor(), third));
    pasteEffects(editor(), third, std::nullopt);
    EXPECT_EQ(steps(), 1u);
    EXPECT_EQ(history().undoStack().back().localizationKey, "action.paste_effect");
    const std::vector<GUID> pasted = effectsOf(third);
    EXPECT_EQ(kindsOf(pasted), copiedKinds);
    // The last of the pasted effects ends up selected.
    EXPECT_EQ(state().selectedEffect, pasted.back());
    // Sources are untouched, and each copy is its source but for its id and its target.
    EXPECT_EQ(effectsOf(first), (std::vector<GUID>{blur, shadow}));
    // Looking a source up by kind works only because the three copied effects are of different
    // kinds.
    const std::map<LayerType, GUID> sources{{LayerType::gaussianBlurEffect, blur},
                                            {LayerType::dropShadowEffect, shadow},
                                            {LayerType::strokeEffect, stroke}};
    for (const GUID& id : pasted) {
        const auto copy = clip().layers[id];
        const GUID& source = sources.at(copy->type());
        EXPECT_NE(id, source);
        EXPECT_EQ(copy->effectTargetId, third);
        EXPECT_FALSE(copy->drawingId);
        const std::string sourceTarget = clip().layers[source]->effectTargetId->text();
        // Turns the copy's record back into its source's by swapping ids: for the blur, the copy's
        // id becomes that of the original blur, then the id of the third layer becomes that of the
        // first. Any difference left is a field the paste failed to carry over.
        const std::string mapped = pasteEffectsReplaced(
            pasteEffectsReplaced(test::recordWithoutDate(copy->toJson(), "LD"), id.text(), source.text()),
            third.text(), sourceTarget);
        EXPECT_EQ(mapped, test::recordWithoutDate(clip().layers[source]->toJson(), "LD"));
    }

    const auto after = record();
    pemlark::undo(*editor().editor());
    EXPECT_EQ(record(), before);
    pemlark::redo(*editor().editor());
    EXPECT_EQ(record(), after);

    // The clipboard stays: a second paste makes further copies.
    pasteEffects(editor(), third, std::nullopt);
    // Three effects restored by the redo plus three new ones.
    EXPECT_EQ(effectsOf(third).size(), 6u);
}

TEST_F(PasteEffectsTest, CopiesGoInAfterTheGivenIndexOrLast) {
    const GUID source = add(LayerType::vector), target = add(LayerType::vector);
    effect(LayerType::gaussianBlurEffect, source);
    effect(LayerType::dropShadowEffect, source);
    copyEffects(editor(), {effectsOf(source)[0], effectsOf(source)[1]});
    // Braced initialisers are evaluated left to right, so the target's list is stroke, mesh, bone.
    // They are added after the copy, which must still be on the clipboard when pasting starts.
    const std::vector<GUID> existing{effect(LayerType::strokeEffect, target), effect(LayerType::meshEffect, target),
                                     effect(LayerType::boneEffect, target)};
    using LT = LayerType;
    struct Case {
        const char* name;
        std::optional<int64_t> index;
        std::vector<LT> expected;
    };
    // The copies land at index + 1, held within the list. With three existing effects, 0 gives
    // position 1, 10 gives 11 and is held to 3, and -5 gives -4 and is held to 0. No index means
    // the end.
    const std::vector<Case> cases{
        {"after the first", 0, {LT::strokeEffect, LT::gaussianBlurEffect, LT::dropShadowEffect, LT::meshEffect, LT::boneEffect}},
        {"at the end", std::nullopt, {LT::strokeEffect, LT::meshEffect, LT::boneEffect, LT::gaussianBlurEffect, LT::dropShadowEffect}},
        {"past the end", 10, {LT::strokeEffect, LT::meshEffect, LT::boneEffect, LT::gaussianBlurEffect, LT::dropShadowEffect}},
        {"before the start", -5, {LT::gaussianBlurEffect, LT::dropShadowEffect, LT::strokeEffect, LT::meshEffect, LT::boneEffect}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = record();
        pasteEffects(editor(), target, c.index);
        EXPECT_EQ(kindsOf(effectsOf(target)), c.expected);
        // Undoing returns the target to its three effects, so each case starts from the same list.
        pemlark::undo(*editor().editor());
        EXPECT_EQ(record(), before);
        EXPECT_EQ(effectsOf(target), existing);
    }
}

TEST_F(PasteEffectsTest, OnlyUnlockedTargetsThatTakeEveryCopiedKindAccept) {
    const GUID vector = add(LayerType::vector), film = add(LayerType::standard), camera = add(LayerType::camera),
               audio = add(LayerType::audioClip);
    const GUID spin = effect(LayerType::spinEffect, vector);
    const GUID blur = effect(LayerType::gaussianBlurEffect, vector);
    const GUID noise = effect(LayerType::propertyNoiseEffect, vector);
    auto& drawn = *addTimelineLayer(clip(), "drawn", {{1, 10}});
    const GUID content = addSquare(clip(), *clip().drawings[GUID("drawn.1")], "content")->id();
    // An accepted case must copy exactly one effect, since the check after the paste compares only
    // the first id of the set with the last effect pasted. setUp may be empty.
    struct Case {
        const char* name;
        std::unordered_set<GUID> copied;
        GUID target;
        std::function<void()> setUp;
        bool accepted;
    };
    // The paste is all or nothing: a camera takes the spin alone but refuses blur and spin
    // together, because the blur does not fit.
    const std::vector<Case> cases{
        {"spin onto an animation layer", {spin}, film, {}, false},
        {"spin onto a camera", {spin}, camera, {}, true},
        {"blur onto a camera", {blur}, camera, {}, false},
        {"blur onto an audio clip", {blur}, audio, {}, false},
        {"noise onto an audio clip", {noise}, audio, {}, true},
        {"blur and spin onto a camera", {blur, spin}, camera, {}, false},
        {"anything onto an effect", {noise}, blur, {}, false},
        {"blur onto a content layer", {blur}, content, {}, true},
        {"onto a locked layer", {blur}, content, [&] { clip().layers[content]->locked = true; }, false},
        {"into a drawing of a locked animation layer", {blur}, content, [&] { drawn.locked = true; }, false},
        {"onto a locked layer while every edit is allowed",
         {blur},
         content,
         [&] {
             clip().layers[content]->locked = true;
             setAllowAllEditsRegardlessOfLayerLockedStateOrVisibility(*editor().editor(), true);
         },
         true},
        {"onto a hidden layer", {blur}, content, [&] { clip().layers[content]->visible = false; }, true},
        {"with copied drawings beside them",
         {blur},
         content,
         [&] {
             auto drawings = std::make_shared<CopiedDrawings>();
             clipboard().copiedDrawings = drawings;
         },
         false},
        {"onto a layer that is gone", {blur}, GUID("gone"), {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases share one clip, so locks, visibility and the editor permission left by the
        // previous case are put back first.
        clip().layers[content]->locked = false;
        clip().layers[content]->visible = true;
        drawn.locked = false;
        setAllowAllEditsRegardlessOfLayerLockedStateOrVisibility(*editor().editor(), false);
        copyEffects(editor(), c.copied);
        // Runs after the copy, so its changes meet a filled clipboard, and before the reset and
        // the snapshot, so they count neither as an undo step nor as a difference.
        if (c.setUp) c.setUp();
        history().reset();
        const auto before = record();
        EXPECT_EQ(canPasteEffects(editor(), c.target), c.accepted);
        // Called even when the query says no, because the paste itself must refuse and leave the
        // clip alone.
        pasteEffects(editor(), c.target, std::nullopt);
        EXPECT_FALSE(history().currentEditContext());
        if (c.accepted) {
            EXPECT_EQ(steps(), 1u);
            // Accepted pastes are not undone, so the content layer gathers effects over its three
            // accepted cases. Only the last entry is examined, which is where a paste without an
            // index puts its copy.
            EXPECT_EQ(kindsOf({effectsOf(c.target).back()}).front(), clip().layers[*c.copied.begin()]->type());
        } else {
            EXPECT_EQ(steps(), 0u);
            EXPECT_EQ(record(), before);
        }
    }
}

TEST_F(PasteEffectsTest, ACopyOfNoAttachedEffectLeavesTheClipboard) {
    const GUID vector = add(LayerType::vector);
    const GUID blur = effect(LayerType::gaussianBlurEffect, vector);
    // Puts something else on the clipboard first, so a copy that finds no usable effect can be
    // seen to leave it in place.
    copyEasing(editor(), EasingCurve::hold());
    const auto easing = clipboard().copiedEasing;
    // A layer, an unknown id, and an effect whose target no longer lists it.
    const GUID loose = effect(LayerType::strokeEffect, vector);
    // The stroke stays in the clip as a layer but is no longer in its target's list, so it does
    // not count as attached.
    clip().layers[vector]->effects = std::vector<GUID>{blur};
    copyEffects(editor(), {vector, GUID("nothing"), loose});
    EXPECT_EQ(clipboard().copiedEasing, easing);
    EXPECT_FALSE(clipboard().copiedEffects);
    EXPECT_FALSE(canPasteEffects(editor(), vector));

    // A copied entry whose root is no effect pastes nothing onto the target.
    copyEffects(editor(), {blur});
    // Hand-made entry whose declared kind is a blur while the duplicated layer is a vector layer,
    // so the kind alone would suggest an acceptable effect.
    auto notEffect = std::make_shared<CopiedEffects>();
    const auto other = clip().layers[add(LayerType::vector)];
    notEffect->effects.push_back(
        {LayerType::gaussianBlurEffect, DuplicationResult(*other, std::make_shared<VectorLayer>(GUID("copy")))});
    clipboard().copiedEffects = notEffect;
    // Counted after the extra vector layer was added, so only the paste could change the number.
    // Checking it as well as the effect list shows that the rejected copy is not left behind in
    // the clip.
    const int64_t layers = clip().layers.count();
    pasteEffects(editor(), vector, std::nullopt);
    EXPECT_EQ(effectsOf(vector), (std::vector<GUID>{blur}));
    EXPECT_EQ(clip().layers.count(), layers);
}

}  // namespace
}  // namespace pemlark
