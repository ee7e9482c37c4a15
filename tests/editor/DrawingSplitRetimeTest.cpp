// A drawing split through the editor: the second part's sound and symbol go on from where the
// first part was at the split, frame for frame, and undo and redo give back the drawing whole and
// the two parts again.
#include "tests/editor/DrawingCommandsTestSupport.hpp"

#include "engine/core/Preferences.hpp"
#include "engine/editor/commands/DrawingSplitEditing.hpp"
#include "engine/editor/commands/Drawings.hpp"
#include "engine/editor/toolhost/EditorEffects.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/audio/AudioClipLayer.hpp"
#include "engine/model/layers/effects/PropertyNoiseEffect.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

namespace pemlark {
namespace {

using test::Ranges;

KeyframeChannelData splitRetimeChannel(const std::vector<std::pair<int64_t, KeyframeSingleValue>>& keys,
                                       EasingCurve easing = EasingCurve::linear()) {
    KeyframeChannelData channel;
    for (size_t i = 0; i < keys.size(); ++i) channel.insertKeyframe(keys[i].first, easing, keys[i].second, int64_t(i));
    return channel;
}

class DrawingSplitRetimeTest : public test::DrawingCommandsFixture {
protected:
    // Splits the drawing under the frame of the layer as the drawing's Split does.
    void split(const StandardAnimationLayer& layer, int64_t frame) {
        AddDrawingAction action(layer.id(), frame, AddDrawingAction::ContentMode::copy());
        pemlark::addDrawing(editor(), action, true);
    }
    // The one content layer of the layer's drawing at the index.
    template <class L>
    [[nodiscard]] std::shared_ptr<L> content(const StandardAnimationLayer& layer, size_t drawing) const {
        const auto d = clip().getDrawing(layer.drawings.at(drawing));
        if (!d || d->layers.size() != 1) return nullptr;
        return layerAs<L>(clip().layers[d->layers[0]]);
    }

    // A clip of the frame rate whose last frame is last, for symbols to show.
    AnimationClipHandle symbolClip(const std::string& id, float fps, int64_t last) {
        auto inner = std::make_shared<AnimationClip>(GUID(id), id, fps, Resolution{32, 24});
        (void)addTimelineLayer(*inner, id + " frames", {{1, last}});
        engine->animationClips()->add(inner);
        return AnimationClipHandle{inner->id()};
    }
    // A frame-by-frame layer with one drawing over 1...end holding the symbol.
    std::shared_ptr<StandardAnimationLayer> symbolTimeline(const std::string& name, std::shared_ptr<SymbolLayer> symbol,
                                                           int64_t end) {
        const auto layer = timeline(name, {{1, end}});
        const auto d = drawing(name + ".1");
        d->add(*symbol);
        clip().layers.add(symbol);
        clip().markLayerAsAdded(symbol->id());
        return layer;
    }
    // The clip frame the layer's drawings show at each frame, as the canvas evaluates it.
    std::map<int64_t, double> shownClipFrames(const StandardAnimationLayer& layer, int64_t first, int64_t last) {
        std::map<int64_t, double> shown;
        for (int64_t f = first; f <= last; ++f) {
            editor().setCurrentFrame(f);
            RenderDataSet& set = editor().currentRenderData();
            for (const GUID& id : layer.drawings) {
                const auto d = clip().getDrawing(id);
                if (!d || d->start > f || d->end < f || d->layers.empty()) continue;
                if (const auto* entry = set.findEntry<SymbolLayer::RenderData>(d->layers[0]))
                    shown[f] = entry->renderData.clipFrame;
            }
        }
        return shown;
    }
    // Undo gives back the clip as stored before the split and the whole drawing's clip frames,
    // redo the split's clip and the frames of its parts.
    void expectUndoAndRedo(const StandardAnimationLayer& layer, const Stored& before,
                           const std::map<int64_t, double>& whole, const std::map<int64_t, double>& parts) {
        const auto after = stored();
        undo();
        EXPECT_TRUE(stored() == before);
        EXPECT_EQ(shownClipFrames(layer, 1, 24), whole);
        redo();
        EXPECT_TRUE(stored() == after);
        EXPECT_EQ(shownClipFrames(layer, 1, 24), parts);
    }
    // Splits at the frame with the editor there and its picture evaluated, as a user does.
    void splitAtCurrentFrame(const StandardAnimationLayer& layer, int64_t frame) {
        editor().setCurrentFrame(frame);
        (void)editor().currentRenderData();
        split(layer, frame);
    }
};

TEST_F(DrawingSplitRetimeTest, TheSecondPartOfASplitSoundStartsWhereTheFirstStopped) {
    const auto layer = timeline("sound", {{1, 18}});
    layer->isAudioLayer = true;
    auto sound = std::make_shared<AudioClipLayer>(GUID("sound clip"));
    sound->startOffset = 4;
    sound->keyframes = KeyframeData{};
    sound->keyframes->set(KeyframeChannel::channel("v"),
                          splitRetimeChannel({{0, KeyframeSingleValue{-30.0f}}, {12, KeyframeSingleValue{0.0f}}}));
    drawing("sound.1")->add(*sound);
    clip().layers.add(sound);
    clip().markLayerAsAdded(sound->id());
    const auto before = stored();

    editor().setCurrentFrame(7);
    split(*layer, 7);
    ASSERT_EQ(ranges(*layer), (Ranges{{1, 6}, {7, 18}}));
    const auto first = content<AudioClipLayer>(*layer, 0);
    const auto second = content<AudioClipLayer>(*layer, 1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->startOffset, 4);
    EXPECT_EQ(second->startOffset, 10);
    // Every frame of the second part plays the source's frame the whole drawing played there.
    for (int64_t f = 7; f <= 18; ++f) EXPECT_EQ(f + second->startOffset - 7, f + sound->startOffset - 1) << f;
    // The volume keyframes go on from the cut: halfway from -30 dB to 0 dB at local frame 6.
    const KeyframeChannelData* volume = second->keyframes->get(KeyframeChannel::channel("v"));
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->localFrames, (std::vector<int64_t>{0, 6}));
    EXPECT_FLOAT_EQ(volume->floatValues()->front(), -15.0f);
    EXPECT_EQ(HistoryManager::getEditName(history().undoStack().back()), "action.split_drawing");

    const auto after = stored();
    undo();
    EXPECT_TRUE(stored() == before);
    redo();
    EXPECT_TRUE(stored() == after);
    EXPECT_EQ(content<AudioClipLayer>(*layer, 1)->startOffset, 10);
}

TEST_F(DrawingSplitRetimeTest, AnAudioRetimeOnItsOwnIsOneStepThatMovesTheStartOffset) {
    const auto layer = timeline("sound", {{1, 30}});
    layer->isAudioLayer = true;
    auto original = std::make_shared<AudioClipLayer>(GUID("original"));
    drawing("sound.1")->add(*original);
    clip().layers.add(original);
    auto copy = std::make_shared<AudioClipLayer>(GUID("copy"));
    copy->startOffset = 3;
    clip().layers.add(copy);
    const size_t stepsBefore = steps();
    DrawingSplitEditing editing(editor());
    copy->updateLayerAfterDrawingSplit(12, *original, editing);
    EXPECT_EQ(copy->startOffset, 15);
    ASSERT_EQ(steps(), stepsBefore + 1);
    EXPECT_EQ(HistoryManager::getEditName(history().undoStack().back()), "action.layer_content_retime");
    undo();
    EXPECT_EQ(copy->startOffset, 3);
    redo();
    EXPECT_EQ(copy->startOffset, 15);
}

// Each symbol is split at the frame the editor shows; the second part then shows, frame for
// frame, what the whole drawing showed there.
TEST_F(DrawingSplitRetimeTest, TheSecondPartOfASplitSymbolShowsTheFramesTheWholeDrawingShowed) {
    struct Case {
        const char* name;
        float fps;             // of the symbol's clip; the project plays 12
        int64_t last;          // the clip's last frame
        int64_t time = 1;
        bool ownFrameRate = true;
        bool loop = false;
        LoopMode mode = LoopMode::normal;
        std::vector<std::pair<int64_t, KeyframeSingleValue>> timeKeys = {};
        EasingCurve easing = EasingCurve::linear();
        int64_t at = 9;        // the frame of the split
        double shownAtSplit = 0;
    };
    const KeyframeSingleValue one{int64_t(1)}, seven{int64_t(7)}, nine{int64_t(9)}, eleven{int64_t(11)},
        thirtyThree{int64_t(33)};
    const Case cases[] = {
        {"from frame 1", 12, 40, 1, true, false, LoopMode::normal, {}, EasingCurve::linear(), 9, 9},
        {"from frame 5", 12, 40, 5, true, false, LoopMode::normal, {}, EasingCurve::linear(), 9, 13},
        {"one clip frame a frame at another rate", 6, 40, 1, false, false, LoopMode::normal, {},
         EasingCurve::linear(), 9, 9},
        {"at its own half rate", 6, 40, 1, true, false, LoopMode::normal, {}, EasingCurve::linear(), 9, 5},
        {"looping over 4 frames", 12, 4, 1, true, true, LoopMode::normal, {}, EasingCurve::linear(), 7, 3},
        {"back and forth over 5 frames", 12, 5, 1, true, true, LoopMode::boomerang, {}, EasingCurve::linear(), 3, 3},
        // Eighths of the way mix exactly: no value falls just short of a whole frame.
        {"between time keyframes", 12, 40, 1, true, false, LoopMode::normal, {{0, one}, {8, thirtyThree}},
         EasingCurve::linear(), 5, 17},
        {"time keyframes after the split", 12, 40, 1, true, false, LoopMode::normal, {{12, seven}, {16, eleven}},
         EasingCurve::linear(), 6, 7},
        {"playing on after the last time keyframe", 12, 40, 1, true, false, LoopMode::normal, {{2, nine}},
         EasingCurve::linear(), 9, 15},
        {"held on a time keyframe", 12, 40, 1, true, false, LoopMode::normal, {{2, nine}}, EasingCurve::hold(), 9, 9},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "S" + std::to_string(index++);
        auto symbol = std::make_shared<SymbolLayer>(symbolClip(name + " clip", c.fps, c.last), GUID(name + " symbol"));
        symbol->time = c.time;
        symbol->useOwnFrameRate = c.ownFrameRate;
        symbol->loop.enabled = c.loop;
        symbol->loop.mode = c.mode;
        if (!c.timeKeys.empty()) {
            symbol->keyframes = KeyframeData{};
            symbol->keyframes->set(KeyframeChannel::channel("ti"), splitRetimeChannel(c.timeKeys, c.easing));
        }
        const auto layer = symbolTimeline(name, symbol, 24);
        const std::map<int64_t, double> whole = shownClipFrames(*layer, 1, 24);
        ASSERT_EQ(whole.size(), 24u);
        EXPECT_EQ(whole.at(c.at), c.shownAtSplit);
        const auto before = stored();

        splitAtCurrentFrame(*layer, c.at);
        ASSERT_EQ(ranges(*layer), (Ranges{{1, c.at - 1}, {c.at, 24}}));
        const auto second = content<SymbolLayer>(*layer, 1);
        ASSERT_TRUE(second);
        EXPECT_EQ(second->clip, symbol->clip) << "the same clip";
        EXPECT_EQ(shownClipFrames(*layer, 1, 24), whole);
        expectUndoAndRedo(*layer, before, whole, whole);
    }
}

// A symbol over frames 1-24 of the 12 fps project, split by each door that splits a drawing:
// Duplicate and Add Drawing at the drawing's first frame and at frame 7, Split at frames 2 and 7,
// each at the current frame. Wherever the symbol still shows, it shows the clip frames the whole
// drawing showed, whatever rate, time keyframes, modifier or time channel steer the clip, and
// again after undo and redo.
TEST_F(DrawingSplitRetimeTest, EveryDoorThatSplitsASymbolKeepsTheClipFramesOfTheWholeDrawing) {
    enum class Door { duplicate, addDrawing, split };
    struct DoorCase {
        const char* name;
        Door door;
        int64_t frame;  // the current frame, where the door acts
        Ranges cells;
        bool copies;  // the second part holds the symbol too
    };
    const DoorCase doors[] = {
        {"Duplicate at the first frame", Door::duplicate, 1, {{1, 1}, {2, 24}}, true},
        {"Add Drawing at the first frame", Door::addDrawing, 1, {{1, 1}, {2, 24}}, false},
        {"Split at frame 2", Door::split, 2, {{1, 1}, {2, 24}}, true},
        {"Split at frame 7", Door::split, 7, {{1, 6}, {7, 24}}, true},
        {"Duplicate at frame 7", Door::duplicate, 7, {{1, 6}, {7, 24}}, true},
        {"Add Drawing at frame 7", Door::addDrawing, 7, {{1, 6}, {7, 24}}, false},
    };
    struct Case {
        const char* name;
        float fps = 12;  // of the symbol's 40-frame clip
        std::vector<std::pair<int64_t, KeyframeSingleValue>> timeKeys = {};
        EasingCurve easing = EasingCurve::linear();
        bool noise = false;  // a Noise adding 5 to 5 on the symbol's time
        bool effectsShown = true;
        LoopMode mode = LoopMode::normal;
        std::vector<double> firstFrames = {};  // the whole drawing's clip frames at frames 1-6
    };
    const auto i = [](int64_t v) { return KeyframeSingleValue{v}; };
    const auto f = [](float v) { return KeyframeSingleValue{v}; };
    const Case cases[] = {
        {"at its own 6 fps", 6, {}, EasingCurve::linear(), false, true, LoopMode::normal, {1, 1.5, 2, 2.5, 3, 3.5}},
        {"time keyframes 0 to 1 and 8 to 33", 12, {{0, i(1)}, {8, i(33)}}, EasingCurve::linear(), false, true,
         LoopMode::normal, {1, 5, 9, 13, 17, 21}},
        {"time keyframes 12 to 7 and 16 to 11", 12, {{12, i(7)}, {16, i(11)}}, EasingCurve::linear(), false, true,
         LoopMode::normal, {7, 7, 7, 7, 7, 7}},
        {"one held time keyframe 0 to 9", 12, {{0, i(9)}}, EasingCurve::hold(), false, true, LoopMode::normal,
         {9, 9, 9, 9, 9, 9}},
        {"a Noise on its time, effects shown", 12, {}, EasingCurve::linear(), true, true, LoopMode::normal,
         {6, 7, 8, 9, 10, 11}},
        {"a Noise on its time, effects hidden", 12, {}, EasingCurve::linear(), true, false, LoopMode::normal,
         {1, 2, 3, 4, 5, 6}},
        {"a time channel of floats", 12, {{0, f(1)}, {8, f(33)}}, EasingCurve::linear(), false, true,
         LoopMode::normal, {1, 2, 3, 4, 5, 6}},
        // 25 / 12 has no exact binary form, and the clip wraps at frame 40 within the drawing.
        {"at its own 25 fps, looping", 25, {}, EasingCurve::linear(), false, true, LoopMode::normal, {}},
        {"back and forth at 12 fps over 5 frames", 12, {}, EasingCurve::linear(), false, true, LoopMode::boomerang,
         {1, 2, 3, 4, 5, 4}},
    };
    engine->preferences()->setSplitDrawingsWhenAddingNewDrawings(true);
    int index = 0;
    for (const Case& c : cases) {
        for (const DoorCase& door : doors) {
            SCOPED_TRACE(std::string(c.name) + ", " + door.name);
            const std::string name = "D" + std::to_string(index++);
            const int64_t last = c.mode == LoopMode::boomerang ? 5 : 40;
            auto symbol = std::make_shared<SymbolLayer>(symbolClip(name + " clip", c.fps, last), GUID(name + " symbol"));
            symbol->loop.mode = c.mode;
            if (!c.timeKeys.empty()) {
                symbol->keyframes = KeyframeData{};
                symbol->keyframes->set(KeyframeChannel::channel("ti"), splitRetimeChannel(c.timeKeys, c.easing));
            }
            const auto layer = symbolTimeline(name, symbol, 24);
            if (c.noise) {
                auto noise = std::make_shared<PropertyNoiseEffect>(GUID(name + " noise"));
                noise->targetChannel = KeyframeChannel::channel("ti");
                noise->minValue = noise->maxValue = 5;
                noise->effectTargetId = symbol->id();
                symbol->effects = std::vector<GUID>{noise->id()};
                clip().layers.add(noise);
                clip().markLayerAsAdded(noise->id());
            }
            if (c.effectsShown) enableEffects(*editor().editor());
            else disableEffects(*editor().editor());
            const std::map<int64_t, double> whole = shownClipFrames(*layer, 1, 24);
            ASSERT_EQ(whole.size(), 24u);
            for (size_t k = 0; k < c.firstFrames.size(); ++k)
                EXPECT_EQ(whole.at(int64_t(k + 1)), c.firstFrames[k]) << "the whole drawing at frame " << k + 1;
            // Where the symbol shows after the split, what it shows there.
            std::map<int64_t, double> expected;
            for (const auto& [frame, clipFrame] : whole)
                if (door.copies || frame < door.cells[1].first) expected[frame] = clipFrame;
            const auto before = stored();

            editor().setCurrentFrame(door.frame);
            (void)editor().currentRenderData();
            if (door.door == Door::duplicate) {
                duplicateDrawing(editor());
            } else if (door.door == Door::addDrawing) {
                pemlark::addDrawing(editor());
            } else {
                split(*layer, door.frame);
            }
            ASSERT_EQ(ranges(*layer), door.cells);
            EXPECT_EQ(shownClipFrames(*layer, 1, 24), expected);
            expectUndoAndRedo(*layer, before, whole, expected);
        }
    }
}

// A 15 fps movie in the 12 fps project: the second part starts on the movie frame shown at the
// split, a quarter frame past it as the whole drawing was, so it shows the frames the whole
// drawing showed at the split and after it; the lead-in of nine frames that keeps the quarter is
// stored.
TEST_F(DrawingSplitRetimeTest, ASplitMovieSymbolStartsOnTheMovieFrameShownAtTheSplit) {
    auto symbol = std::make_shared<SymbolLayer>(symbolClip("movie", 15, 200), GUID("movie symbol"));
    const auto layer = symbolTimeline("movie", symbol, 100);
    const std::map<int64_t, double> whole = shownClipFrames(*layer, 1, 100);
    EXPECT_DOUBLE_EQ(whole.at(10), 12.25);
    splitAtCurrentFrame(*layer, 10);
    const auto second = content<SymbolLayer>(*layer, 1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->time, 12);
    EXPECT_EQ(second->timeLeadIn, 9);
    EXPECT_FALSE(second->keyframes && second->keyframes->get(KeyframeChannel::channel("ti")));
    const json::Value record = second->toJson();
    ASSERT_TRUE(record.find("tLI"));
    EXPECT_EQ(*record.find("tLI")->toInt(), 9);
    EXPECT_EQ(shownClipFrames(*layer, 1, 100), whole);
    EXPECT_EQ(content<SymbolLayer>(*layer, 0)->time, 1) << "the first part as it was";
    EXPECT_EQ(content<SymbolLayer>(*layer, 0)->timeLeadIn, 0);
}

// Split elsewhere than at the frame shown, the second part starts the offset past the time.
TEST_F(DrawingSplitRetimeTest, ASymbolSplitAwayFromTheCurrentFrameStartsTheOffsetPastItsTime) {
    auto symbol = std::make_shared<SymbolLayer>(symbolClip("elsewhere", 12, 40), GUID("elsewhere symbol"));
    symbol->time = 5;
    const auto layer = symbolTimeline("elsewhere", symbol, 24);
    editor().setCurrentFrame(2);
    (void)editor().currentRenderData();
    split(*layer, 9);
    const auto second = content<SymbolLayer>(*layer, 1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->time, 13);
    const json::Value record = second->toJson();
    ASSERT_TRUE(record.find("t"));
    EXPECT_EQ(*record.find("t")->toInt(), 13) << "the time is stored";
}

// A symbol at its own half rate over ten looping frames whose time and lead-in a damaged file set
// to the Int maximum, split at frame 9: the second part keeps the lead-in saturated and a time of
// at least 1, both parts show frames of the clip, and undo gives the drawing back whole.
TEST_F(DrawingSplitRetimeTest, ASymbolAtTheIntLimitsSplitsWithoutOverflowing) {
    constexpr int64_t MAX = std::numeric_limits<int64_t>::max();
    auto symbol = std::make_shared<SymbolLayer>(symbolClip("limits", 6, 10), GUID("limits symbol"));
    symbol->time = MAX;
    symbol->timeLeadIn = MAX;
    const auto layer = symbolTimeline("limits", symbol, 24);
    const auto before = stored();
    splitAtCurrentFrame(*layer, 9);
    ASSERT_EQ(ranges(*layer), (Ranges{{1, 8}, {9, 24}}));
    const auto second = content<SymbolLayer>(*layer, 1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->timeLeadIn, MAX);
    EXPECT_GE(second->time, 1);
    const std::map<int64_t, double> parts = shownClipFrames(*layer, 1, 24);
    EXPECT_EQ(parts.size(), 24u);
    for (const auto& [frame, shown] : parts) {
        EXPECT_GE(shown, 1) << frame;
        EXPECT_LT(shown, 11) << frame;
    }
    undo();
    EXPECT_TRUE(stored() == before);
}

}  // namespace
}  // namespace pemlark
