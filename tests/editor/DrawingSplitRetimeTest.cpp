// A drawing split through the editor: the second part's sound and symbol go on from where the
// first part was at the split, frame for frame, and undo and redo give back the drawing whole and
// the two parts again.
#include "tests/editor/DrawingCommandsTestSupport.hpp"

#include "engine/editor/commands/DrawingSplitEditing.hpp"
#include "engine/editor/commands/Drawings.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/audio/AudioClipLayer.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"

#include <gtest/gtest.h>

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

        const auto after = stored();
        undo();
        EXPECT_TRUE(stored() == before);
        EXPECT_EQ(shownClipFrames(*layer, 1, 24), whole);
        redo();
        EXPECT_TRUE(stored() == after);
        EXPECT_EQ(shownClipFrames(*layer, 1, 24), whole);
    }
}

// A 15 fps movie in the 12 fps project: the second part starts on the movie frame shown at the
// split, so it shows the frames the whole drawing showed at the split and far after it.
TEST_F(DrawingSplitRetimeTest, ASplitMovieSymbolStartsOnTheMovieFrameShownAtTheSplit) {
    auto symbol = std::make_shared<SymbolLayer>(symbolClip("movie", 15, 200), GUID("movie symbol"));
    const auto layer = symbolTimeline("movie", symbol, 100);
    const std::map<int64_t, double> whole = shownClipFrames(*layer, 1, 100);
    EXPECT_DOUBLE_EQ(whole.at(10), 12.25);
    splitAtCurrentFrame(*layer, 10);
    const auto second = content<SymbolLayer>(*layer, 1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->time, 12);
    EXPECT_FALSE(second->keyframes && second->keyframes->get(KeyframeChannel::channel("ti")));
    const std::map<int64_t, double> parts = shownClipFrames(*layer, 1, 100);
    for (const int64_t f : {10, 11, 72})
        EXPECT_EQ(int64_t(parts.at(f)), int64_t(whole.at(f))) << "the movie frame at frame " << f;
    EXPECT_EQ(content<SymbolLayer>(*layer, 0)->time, 1) << "the first part as it was";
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

}  // namespace
}  // namespace pemlark
