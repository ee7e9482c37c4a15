// The symbol layer's frame-marker row over a real project's Editor: a picked marker keys the
// symbol's time from the current frame (single, linear, looped, two frames), removing the time
// keyframes in the marker's way, as one undo step; markers ending before they start, markers
// whose frames overflow and layers of other kinds record nothing. The row pushes the library in
// marker mode only for a symbol layer.
#include "InspectorTestSupport.hpp"

#include "engine/editor/history/HistoryManager.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/values/FrameMarker.hpp"
#include "engine/ui/inspector/FrameMarkerPickerControlCell.hpp"
#include "engine/ui/library/LibraryViewController.hpp"
#include "platform/ui/controls/Label.hpp"
#include "tests/editor/EditorEditsTestSupport.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark {
namespace {

using inspectortest::InspectorHost;

// Applies markers to a symbol layer whose playback time is held in the keyframe channel named
// here, and compares the complete list of keyframes that results. The fixture puts the current
// frame at local frame 5, so expected lists place the marker's start there and its end as many
// frames later as the marker is long. Most tests call applyFrameMarker directly. The last one goes
// through the inspector row, whose library selection must end in the same keyframes.
const KeyframeChannel TIME = KeyframeChannel::channel("ti");

class FrameMarkerPicker : public test::EditorEditsFixture {
protected:
    void SetUp() override {
        EditorEditsFixture::SetUp();
        test::useProgramLook();
        // The symbol plays the clip "inner". It is kept as a member so that tests can read its
        // keyframes without looking the layer up.
        symbol = std::make_shared<SymbolLayer>(AnimationClipHandle{GUID("inner")}, GUID("symbol"));
        clip().layers.add(symbol);
        state().selectedDrawing.reset();
        state().selectedAnimationLayer = state().selectedDrawingLayer;  // local frames count from 1
        editor().setCurrentFrame(6);
        // Each expected keyframe list below is built on local frame 5, so a different mapping of
        // frames has to stop the test here.
        ASSERT_EQ(editor().currentLocalFrame(), 5);
    }
    void TearDown() override {
        // The inspector holds the fixture's editor and engine, so it has to go before the base
        // class takes them down.
        host.reset();
        EditorEditsFixture::TearDown();
    }
    // Time keyframes already on the layer: (local frame, value), linear.
    void keyTime(std::vector<std::pair<int64_t, int64_t>> keys) {
        KeyframeChannelData data;
        for (const auto& [frame, value] : keys)
            data.insertKeyframe(frame, EasingCurve::linear(), KeyframeSingleValue{value}, data.count());
        KeyframeData all;
        all.set(TIME, data);
        symbol->keyframes = all;
    }
    struct Key {
        int64_t frame, value;
        EasingCurve easing;
        bool operator==(const Key&) const = default;
        // GoogleTest finds this function by argument lookup and prints readable keys when a
        // comparison fails, not raw bytes.
        friend void PrintTo(const Key& k, std::ostream* os) {
            *os << "{" << k.frame << ", " << k.value << ", easing " << int(k.easing.kind) << "}";
        }
    };
    // Returns an empty list both for a layer without keyframes and for one without a time channel.
    // The loop condition tests data first for that reason.
    [[nodiscard]] std::vector<Key> timeKeys() const {
        std::vector<Key> keys;
        const KeyframeChannelData* data = symbol->keyframes ? symbol->keyframes->get(TIME) : nullptr;
        for (int64_t i = 0; data && i < data->count(); ++i)
            keys.push_back({data->localFrames[size_t(i)], *data->getValue(i)->as<int64_t>(), data->easingCurves[size_t(i)]});
        return keys;
    }
    // Needs a layer that has keyframes. A time that cannot be computed comes back as -1, a value
    // no test expects.
    [[nodiscard]] int64_t timeAt(int64_t localFrame) const {
        return symbol->keyframes->getTweenedKeyframe<int64_t>(TIME, localFrame).value_or(-1);
    }
    static FrameMarker marker(int64_t s, int64_t e, bool looped = false) { return FrameMarker{s, e, "walk", std::nullopt, looped}; }

    std::shared_ptr<SymbolLayer> symbol;
    std::unique_ptr<InspectorHost> host;
};

TEST_F(FrameMarkerPicker, APickedMarkerKeysTheSymbolsTimeFromTheCurrentFrame) {
    const EasingCurve linear = EasingCurve::linear(), hold = EasingCurve::hold(), loop = EasingCurve::loop(1);
    // The first keyframe of a channel also keys the stored time (1) on frame 0.
    const Key first{0, 1, linear};
    struct Case {
        const char* what;
        FrameMarker marker;
        std::vector<Key> keys;
    };
    // The end lands at 5 + (20 - 10) = 15. A single frame needs just one held key. Frames 10 to 11
    // end at 6 with a hold although looped, and only from three frames on does the last key carry
    // the loop.
    const Case cases[] = {
        {"single frame", marker(7, 7), {first, {5, 7, hold}}},
        {"several frames", marker(10, 20), {first, {5, 10, linear}, {15, 20, hold}}},
        {"looped", marker(10, 20, true), {first, {5, 10, linear}, {15, 20, loop}}},
        {"looped over two frames", marker(10, 11, true), {first, {5, 10, linear}, {6, 11, hold}}},
        {"looped over three frames", marker(10, 12, true), {first, {5, 10, linear}, {7, 12, loop}}},
    };
    for (const Case& c : cases) {
        // Each case starts without keyframes, otherwise the key on frame 0 would not be written
        // again and keys of the previous case would remain.
        symbol->keyframes.reset();
        const size_t before = steps();
        applyFrameMarker(ed(), symbol->id(), c.marker);
        EXPECT_EQ(timeKeys(), c.keys) << c.what;
        ASSERT_EQ(steps(), before + 1) << c.what;
        EXPECT_EQ(history().undoStack().back().localizationKey, std::optional<std::string>("action.layer_content_retime"))
            << c.what;
    }
    // Played linearly: frame 10 at 5, 15 at 10, 20 at 15 and held after.
    applyFrameMarker(ed(), symbol->id(), marker(10, 20));
    // The last case left a looping key at local frame 7. It lies between 5 and 15 and would break
    // the even run from 10 to 20 if it had stayed.
    EXPECT_EQ(timeAt(5), 10);
    EXPECT_EQ(timeAt(10), 15);
    EXPECT_EQ(timeAt(15), 20);
    EXPECT_EQ(timeAt(40), 20);
}

TEST_F(FrameMarkerPicker, TimeKeyframesInTheMarkersWayGoInTheSameUndoStep) {
    // One key before the current frame, one inside the marker's stretch, one exactly on its end,
    // one directly behind it and one far behind. The channel is already keyed, so no extra key
    // appears on frame 0.
    keyTime({{2, 3}, {8, 30}, {15, 40}, {16, 50}, {30, 60}});
    const std::vector<Key> before = timeKeys();
    const size_t stepsBefore = steps();
    applyFrameMarker(ed(), symbol->id(), marker(10, 20));
    // Those after the current frame up to the end (8 and 15) are gone; 15 then carries the end.
    EXPECT_EQ(timeKeys(), (std::vector<Key>{{2, 3, EasingCurve::linear()},
                                            {5, 10, EasingCurve::linear()},
                                            {15, 20, EasingCurve::hold()},
                                            {16, 50, EasingCurve::linear()},
                                            {30, 60, EasingCurve::linear()}}));
    // Removing the old keys and writing the new ones count as one step, so one undo must give back
    // all five original keys with their values and easings.
    ASSERT_EQ(steps(), stepsBefore + 1);
    undo();
    EXPECT_EQ(timeKeys(), before);
    redo();
    EXPECT_EQ(timeKeys().size(), 5u);
}

TEST_F(FrameMarkerPicker, MarkersThatCannotBePlayedAndOtherLayersRecordNothing) {
    constexpr int64_t MAX = std::numeric_limits<int64_t>::max(), MIN = std::numeric_limits<int64_t>::min();
    struct Case {
        const char* what;
        GUID layer;
        FrameMarker marker;
    };
    // The second marker has a valid length, but local frame 5 plus MAX does not fit. The third
    // fails earlier, as MAX - MIN already exceeds the range.
    const Case cases[] = {
        {"ends before it starts", GUID("symbol"), marker(20, 10)},
        {"the end frame overflows", GUID("symbol"), marker(0, MAX)},
        {"the length overflows", GUID("symbol"), marker(MIN, MAX)},
        {"a path layer", GUID("path"), marker(1, 5)},
        {"no such layer", GUID("gone"), marker(1, 5)},
    };
    for (const Case& c : cases) {
        const size_t before = steps();
        applyFrameMarker(ed(), c.layer, c.marker);
        EXPECT_EQ(steps(), before) << c.what;
        // Checked on the symbol even where the marker was aimed at another layer, so a marker that
        // reached the wrong layer would show up.
        EXPECT_FALSE(symbol->keyframes) << c.what;
    }
    // A marker far up the frame numbers but short still plays.
    applyFrameMarker(ed(), symbol->id(), marker(MAX - 3, MAX));
    // The length is only 3, so the end is keyed at 5 + 3 = 8. Together with the keys on 0 and 5
    // that makes three.
    EXPECT_EQ(timeKeys().size(), 3u);
}

TEST_F(FrameMarkerPicker, TheRowPushesTheMarkerLibraryForASymbolLayerOnly) {
    host = std::make_unique<InspectorHost>(graphics::Size{360, 640}, PropertyInspectorView::Options{}, 1, &clock);
    // The row gets the editor and the engine through the screen, so both are set before any row is
    // shown.
    host->screen->editor = editor().editor();
    host->screen->engine = engine;
    for (const char* layer : {"path", "symbol"}) {
        // The control's id contains the layer's name, so the lookup below finds the row of this
        // round and not the previous one.
        const FrameMarkerPickerControl control{GUID(std::string("marker_") + layer), GUID(layer)};
        host->show({InspectorControlGroup(std::vector<AnyInspectorControl>{control})});
        const auto row = host->cell<FrameMarkerPickerControlCell>(control.id);
        ASSERT_TRUE(row) << layer;
        EXPECT_EQ(row->bounds().height(), 50);
        EXPECT_EQ(row->label()->text(), "Frame Marker");
        EXPECT_TRUE(row->disclosureArrow());
        const size_t depth = host->depth();
        host->tap(*row);
        host->settle();
        // Wrapped in a std::string because comparing two char pointers would compare addresses and
        // not text.
        if (std::string(layer) == "path") {
            EXPECT_EQ(host->depth(), depth) << "no library for a path layer";
            continue;
        }
        // ASSERT, since without a pushed screen the top one would not be the library that the cast
        // below expects.
        ASSERT_EQ(host->depth(), depth + 1);
        auto* library = dynamic_cast<LibraryViewController*>(host->top());
        ASSERT_TRUE(library);
        EXPECT_EQ(row->getTitle(*library), "Frame Markers");
        EXPECT_EQ(row->getResourceTypeForSelection(*library), LibraryItemType::frameMarker);

        // A clip, or a resource that is no marker, is ignored; a marker applies.
        const size_t before = steps();
        // The selection is handed to the row directly, without tapping through the library's
        // items.
        row->didSelect(*library, LibraryResourceHandle::animation(GUID("inner")));
        row->didSelect(*library, LibraryResourceHandle::resource(LibraryItemType::brushTexture, GUID("t")));
        EXPECT_EQ(steps(), before);
        // The id names the clip the marker belongs to, and the marker itself travels in a field of
        // its own that has to be filled in separately.
        LibraryResourceHandle picked = LibraryResourceHandle::resource(LibraryItemType::frameMarker, GUID("inner"));
        picked.marker = marker(3, 3);
        row->didSelect(*library, picked);
        // A marker of one frame gives a single held key with value 3 at local frame 5, next to the
        // stored time 1 on frame 0.
        EXPECT_EQ(timeKeys(), (std::vector<Key>{{0, 1, EasingCurve::linear()}, {5, 3, EasingCurve::hold()}}));
        EXPECT_EQ(steps(), before + 1);
    }
}

}  // namespace
}  // namespace pemlark
