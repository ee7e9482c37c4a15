// The panel's dropdown, toggle and clip-picker callbacks on a real project: what each shows, what
// a choice writes as one named undo step (undone and redone through the stored setter), the
// symbol's loop keeping its mode through "none", the path tool's default style following the
// path-style choices, merges of repeated choices, and fallbacks once the layer, its class or the
// host is gone.
#include "LayerPanelTestSupport.hpp"

#include "engine/core/EditorState.hpp"
#include "engine/core/ToolType.hpp"
#include "engine/editor/toolhost/RefreshFlags.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/geometry/PathStroke.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/camera/CameraLayer+Properties.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer+Properties.hpp"
#include "engine/model/layers/symbol/SymbolLayer+Properties.hpp"
#include "engine/render/TextDescriptor.hpp"
#include "engine/root/Engine.hpp"
#include "engine/toolkit/inspector/LibraryResourceHandle.hpp"
#include "engine/tools/path/PathTool.hpp"
#include "engine/ui/properties/LayerPropertyPickers.hpp"
#include "engine/ui/properties/PropertyOptions.hpp"

#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <string>
#include <vector>

namespace pemlark {
namespace {

// Drives the picker functions the way the panel would, with a weak host, a layer id and a wrapped
// dropdown item, and then looks at the layer itself. A test puts layers in the fixture's clip,
// applies a choice, and compares the stored field, the text read back and the number of undo
// steps. The step count is taken before a call, so an ignored choice can be told from one that
// wrote something. Because layers are named by id, a test can remove a layer or drop the host and
// still make the same calls, while its own shared pointer keeps the layer readable.
class LayerPropertyPickers : public test::LayerPanelFixture {
protected:
    // The clip handle is built from an id alone, so a symbol can point at a clip that was never
    // created, which the "nowhere" case of the clip picker test relies on.
    std::shared_ptr<SymbolLayer> addSymbol(const std::string& id, const GUID& clipId = GUID("inner")) {
        auto symbol = std::make_shared<SymbolLayer>(AnimationClipHandle{clipId}, GUID(id));
        clip().layers.add(symbol);
        clip().markLayerAsAdded(symbol->id());
        return symbol;
    }
};

TEST_F(LayerPropertyPickers, ASymbolsLoopKeepsItsModeWhileSwitchedOff) {
    const auto symbol = addSymbol("symbol");
    // The range 3 to 9 and the boomerang mode are set directly, without a step. A loop rebuilt
    // from the choice alone would lose the range and fail the comparison below.
    symbol->loop = Loop{3, 9, true, LoopMode::boomerang};
    const GUID id = symbol->id();
    EXPECT_EQ(loopModeText(weakHost(), id), description(DummyLoopMode::boomerang));

    struct Step {
        DummyLoopMode choice;
        bool enabled;
        LoopMode mode;
        DummyLoopMode shown;
    };
    // "None" clears only the enabled flag. The first row turns {3, 9, true, boomerang} into {3, 9,
    // false, boomerang}, and the third keeps the normal mode chosen in the second, so the order of
    // the rows matters: each starts from the loop the row before it left.
    const Step steps_[] = {
        {DummyLoopMode::none, false, LoopMode::boomerang, DummyLoopMode::none},
        {DummyLoopMode::normal, true, LoopMode::normal, DummyLoopMode::normal},
        {DummyLoopMode::none, false, LoopMode::normal, DummyLoopMode::none},
        {DummyLoopMode::boomerang, true, LoopMode::boomerang, DummyLoopMode::boomerang},
    };
    size_t before = steps();
    for (const Step& s : steps_) {
        SCOPED_TRACE(std::string(rawValue(s.choice)));
        applyLoopMode(weakHost(), item(s.choice), id);
        EXPECT_EQ(symbol->loop, (Loop{3, 9, s.enabled, s.mode})) << "the range stays";
        EXPECT_EQ(loopModeText(weakHost(), id), description(s.shown));
        // The baseline moves on with each choice, so a choice that made no step or two steps fails
        // in its own row.
        EXPECT_EQ(steps(), ++before);
        EXPECT_EQ(lastStepName(), LOOP_MODE_EDIT_NAME);
    }
    // Only the fourth choice is taken back, which leaves the loop as the third row stored it. Flag
    // and mode both changed in that choice, so both have to return together.
    undo();
    EXPECT_EQ(symbol->loop, (Loop{3, 9, false, LoopMode::normal}));
    redo();
    EXPECT_EQ(symbol->loop, (Loop{3, 9, true, LoopMode::boomerang}));
}

// A group holds an optional loop mode and no separate flag, so "none" is stored as an empty
// optional and the earlier mode is forgotten, unlike a symbol's loop.
TEST_F(LayerPropertyPickers, AGroupsLoopModeIsAbsentForNoneAndOtherKindsShowNormal) {
    const auto group = addLayer<GroupLayer>("group");
    group->loopMode = LoopMode::normal;
    applyLoopMode(weakHost(), item(DummyLoopMode::none), group->id());
    EXPECT_EQ(group->loopMode, std::nullopt);
    EXPECT_EQ(loopModeText(weakHost(), group->id()), description(DummyLoopMode::none));
    applyLoopMode(weakHost(), item(DummyLoopMode::boomerang), group->id());
    EXPECT_EQ(group->loopMode, LoopMode::boomerang);
    // The state before the last choice was the empty optional, not the normal mode the group began
    // with, so undo has to be able to restore an absent value.
    undo();
    EXPECT_EQ(group->loopMode, std::nullopt);

    // A path layer has no loop: the text of normal, choices ignored; so is an item of another type.
    const size_t before = steps();
    EXPECT_EQ(loopModeText(weakHost(), path->id()), description(DummyLoopMode::normal));
    applyLoopMode(weakHost(), item(DummyLoopMode::none), path->id());
    // Both of these go to the group, which does take loop choices, so it is the item that is
    // refused and not the layer. LoopMode::boomerang is a different type from
    // DummyLoopMode::boomerang despite the shared name, and an empty std::any holds no value at
    // all.
    applyLoopMode(weakHost(), item(LoopMode::boomerang), group->id());
    applyLoopMode(weakHost(), item(std::any()), group->id());
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(group->loopMode, std::nullopt);
}

TEST_F(LayerPropertyPickers, PathStylesAreOneStepEachAndBecomeThePathToolsDefault) {
    // The tool is looked up once and read through its live state in the lambdas below, which
    // dereference it, so the test has to stop here if the cast gives null.
    const auto tool = std::dynamic_pointer_cast<PathTool>(ed().getTool(ToolType::path));
    ASSERT_TRUE(tool);
    // The three style pickers share their signatures, so plain function pointers let one loop
    // check them all. The two predicates read the layer and the tool anew at each call, which lets
    // them be asked again after undo and redo.
    struct Case {
        const char* name;
        std::any value;
        void (*apply)(const WeakLayerPropertiesHost&, const DropdownControl::Item&, const GUID&);
        std::string (*text)(const WeakLayerPropertiesHost&, const GUID&);
        std::string_view action;
        std::function<bool()> onLayer;
        std::function<bool()> inTool;
        std::string shown;
    };
    // Each value has to differ from what the fixture's path starts with, or the check before the
    // choice would fail and the later ones would prove nothing.
    const Case cases[] = {
        {"alignment", StrokeAlignment::outside, applyStrokeAlignment, strokeAlignmentText, STROKE_ALIGNMENT_EDIT_NAME,
         [&] { return path->strokeAlignment == StrokeAlignment::outside; },
         [&] { return tool->state().defaultPathStyle.strokeAlignment == StrokeAlignment::outside; },
         description(StrokeAlignment::outside)},
        {"cap", LineCapStyle::round, applyCapStyle, capStyleText, CAP_STYLE_EDIT_NAME,
         [&] { return path->capStyle == LineCapStyle::round; },
         [&] { return tool->state().defaultPathStyle.capStyle == LineCapStyle::round; },
         description(LineCapStyle::round)},
        {"join", LineJoinStyle::bevel, applyJoinStyle, joinStyleText, JOIN_STYLE_EDIT_NAME,
         [&] { return path->joinStyle == LineJoinStyle::bevel; },
         [&] { return tool->state().defaultPathStyle.joinStyle == LineJoinStyle::bevel; },
         description(LineJoinStyle::bevel)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = steps();
        EXPECT_FALSE(c.onLayer());
        // Runs what is pending first, so that the changeToolState flag checked below comes from
        // this choice and not from an earlier case.
        ed().refresh();
        c.apply(weakHost(), item(c.value), path->id());
        EXPECT_TRUE(c.onLayer());
        EXPECT_TRUE(c.inTool());
        EXPECT_TRUE(ed().needsRefreshFlags().contains(RefreshFlags::changeToolState));
        EXPECT_TRUE(markedForSaving(path->id()));
        EXPECT_EQ(c.text(weakHost(), path->id()), c.shown);
        EXPECT_EQ(c.text(weakHost(), text->id()), "") << "another class shows nothing";
        // An assertion, because the undo below would otherwise take back some other step and give
        // misleading failures.
        ASSERT_EQ(steps(), before + 1);
        EXPECT_EQ(lastStepName(), c.action);
        undo();
        EXPECT_FALSE(c.onLayer());
        EXPECT_TRUE(c.inTool()) << "the tool's default is not part of the step";
        redo();
        EXPECT_TRUE(c.onLayer());
    }
    // On a text layer the path styles change nothing.
    const size_t before = steps();
    // The id names a real layer of the wrong class, so it is the class check and not a failed
    // lookup that stops the change.
    applyCapStyle(weakHost(), item(LineCapStyle::square), text->id());
    EXPECT_EQ(steps(), before);
}

// Merging is judged by the number of records inside a step, since an open group is one step
// however many choices it holds.
TEST_F(LayerPropertyPickers, RepeatedChoicesOfOnePropertyOfOneLayerMerge) {
    const auto other = addLayer<PathLayer>("other");
    // Inside one open group, as a held gesture would keep it.
    begin();
    // The path goes from center to inside to outside, and the single merged record has to run from
    // center straight to outside.
    applyStrokeAlignment(weakHost(), item(StrokeAlignment::inside), path->id());
    applyStrokeAlignment(weakHost(), item(StrokeAlignment::outside), path->id());
    end();
    EXPECT_EQ(lastStepRecords(), 1u) << "same layer, same property";
    begin();
    // Three different pairs of layer and property, so none of them can merge: alignment of one
    // path, alignment of the other, and cap style of the first.
    applyStrokeAlignment(weakHost(), item(StrokeAlignment::inside), path->id());
    applyStrokeAlignment(weakHost(), item(StrokeAlignment::inside), other->id());
    applyCapStyle(weakHost(), item(LineCapStyle::round), path->id());
    end();
    EXPECT_EQ(lastStepRecords(), 3u) << "another layer or property is a record of its own";
    // Takes back the whole second group at once, so the first path returns to the outside
    // alignment that the first group left.
    undo();
    EXPECT_EQ(path->strokeAlignment, StrokeAlignment::outside);
    EXPECT_EQ(other->strokeAlignment, StrokeAlignment::center);
    // Taking back the first group gives center. A merged record that had kept the old value of its
    // latest change would give inside here.
    undo();
    EXPECT_EQ(path->strokeAlignment, StrokeAlignment::center) << "the merged record keeps the first old value";
}

TEST_F(LayerPropertyPickers, TextAlignmentIsUndoneThroughItsStoredSetter) {
    // Set directly so that undo has a known value to return to, without adding a step.
    text->alignment = TextAlignment::left;
    applyTextAlignment(weakHost(), item(TextAlignment::right), text->id());
    EXPECT_EQ(text->alignment, TextAlignment::right);
    EXPECT_EQ(textAlignmentText(weakHost(), text->id()), description(TextAlignment::right));
    EXPECT_EQ(lastStepName(), TEXT_ALIGNMENT_EDIT_NAME);
    // Choosing the value the layer has is a step all the same.
    applyTextAlignment(weakHost(), item(TextAlignment::right), text->id());
    // Two steps now stand, left to right and right to right. It therefore takes two undos to reach
    // left again, and the count drops by one for each.
    const size_t after = steps();
    undo();
    undo();
    EXPECT_EQ(text->alignment, TextAlignment::left);
    EXPECT_EQ(steps(), after - 2);
}

TEST_F(LayerPropertyPickers, TogglesWriteTheirClassesFlagsAndRunTheCompletion) {
    const auto camera = addLayer<CameraLayer>("camera");
    const auto animation = addLayer<StandardAnimationLayer>("animation");
    const auto symbol = addSymbol("symbol");
    int completions = 0;
    // Counts the completions. The camera and the animation layer pass it and the symbol does not,
    // so the total is 2 after three successful changes.
    const auto done = [&] { ++completions; };

    // Starts from false so that the write of true can be seen.
    camera->alwaysDarkenOutside = false;
    applyLayerFlag(weakHost(), true, camera->id(), "action.layer_camera_darkening",
                   cameraLayerProperties().alwaysDarkenOutside, done);
    EXPECT_TRUE(camera->alwaysDarkenOutside);
    EXPECT_TRUE(layerFlag(weakHost(), camera->id(), cameraLayerProperties().alwaysDarkenOutside));
    EXPECT_EQ(lastStepName(), "action.layer_camera_darkening");

    applyLayerFlag(weakHost(), true, animation->id(), "action.layer_onion_skin",
                   standardAnimationLayerProperties().onionSkinEnabled, done);
    EXPECT_TRUE(animation->onionSkinEnabled);
    // The completion may be left out. The flag to write is picked by the property passed in, so
    // one function serves all three classes.
    applyLayerFlag(weakHost(), true, symbol->id(), "action.layer_mute", symbolLayerProperties().muted);
    EXPECT_TRUE(symbol->muted);
    EXPECT_TRUE(layerFlag(weakHost(), symbol->id(), symbolLayerProperties().muted));
    EXPECT_EQ(completions, 2);
    undo();
    EXPECT_FALSE(symbol->muted);
    undo();
    EXPECT_FALSE(animation->onionSkinEnabled);

    // A deleted camera: false shown, a change does nothing, no completion.
    clip().layers.remove(camera->id());
    const size_t before = steps();
    // The test's pointer still holds the removed camera with its flag at true, so the false shown
    // here is the fallback for a failed lookup and not the stored value.
    EXPECT_FALSE(layerFlag(weakHost(), camera->id(), cameraLayerProperties().alwaysDarkenOutside));
    applyLayerFlag(weakHost(), false, camera->id(), "action.layer_camera_darkening",
                   cameraLayerProperties().alwaysDarkenOutside, done);
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(completions, 2);
    EXPECT_TRUE(camera->alwaysDarkenOutside);
}

TEST_F(LayerPropertyPickers, TheClipPickerShowsTheClipsNameAndTakesOnlyClips) {
    const auto inner = engine->animationClips()->createAnimationClip(GUID("inner"), "Walk cycle", 12, {64, 48}, false,
                                                                     true);
    const auto other = engine->animationClips()->createAnimationClip(GUID("other"), "Run", 12, {64, 48}, false, true);
    const auto symbol = addSymbol("symbol", inner->id());
    EXPECT_EQ(symbolClipName(weakHost(), symbol->id()), "Walk cycle");
    EXPECT_EQ(symbolClipName(weakHost(), path->id()), localized("default_name.unknown"));
    // The layer is found but its clip is not, which ends in the same text as a layer that is no
    // symbol.
    const auto lost = addSymbol("lost", GUID("nowhere"));
    EXPECT_EQ(symbolClipName(weakHost(), lost->id()), localized("default_name.unknown"));

    const size_t before = steps();
    // The handle carries the id of a clip that exists but says it is an audio clip, so it must be
    // turned down by its type alone.
    applySymbolClip(weakHost(), LibraryResourceHandle::resource(LibraryItemType::audioClip, other->id()), symbol->id());
    EXPECT_EQ(symbol->clip.id, inner->id());
    EXPECT_EQ(steps(), before);
    applySymbolClip(weakHost(), LibraryResourceHandle::animation(other->id()), symbol->id());
    EXPECT_EQ(symbol->clip.id, other->id());
    EXPECT_EQ(symbolClipName(weakHost(), symbol->id()), "Run");
    EXPECT_EQ(lastStepName(), "action.layer_clip");
}

TEST_F(LayerPropertyPickers, WithoutTheHostEverythingShowsItsFallbackAndChangesNothing) {
    const auto symbol = addSymbol("symbol");
    // Boomerang differs from the fallback text of normal, so a reader that still reached the layer
    // would be noticed.
    symbol->loop.mode = LoopMode::boomerang;
    // From here the weak host can no longer be locked, although the clip and its layers live on
    // and can be checked for changes.
    host.reset();
    EXPECT_EQ(loopModeText(weakHost(), symbol->id()), description(DummyLoopMode::normal));
    EXPECT_EQ(strokeAlignmentText(weakHost(), path->id()), "");
    EXPECT_EQ(textAlignmentText(weakHost(), text->id()), "");
    EXPECT_FALSE(layerFlag(weakHost(), symbol->id(), symbolLayerProperties().useOwnFrameRate));
    EXPECT_EQ(symbolClipName(weakHost(), symbol->id()), localized("default_name.unknown"));
    const size_t before = steps();
    applyLoopMode(weakHost(), item(DummyLoopMode::none), symbol->id());
    applyStrokeAlignment(weakHost(), item(StrokeAlignment::inside), path->id());
    applyLayerFlag(weakHost(), false, symbol->id(), "action.layer_own_frame_rate",
                   symbolLayerProperties().useOwnFrameRate);
    EXPECT_EQ(steps(), before);
    // Each choice above would have changed its field: the loop would be off, the alignment inside
    // and the frame rate flag false.
    EXPECT_TRUE(symbol->loop.enabled);
    EXPECT_EQ(path->strokeAlignment, StrokeAlignment::center);
    EXPECT_TRUE(symbol->useOwnFrameRate);
}

}  // namespace
}  // namespace pemlark
