// The frame marker popover over a real editor: the span moves with its first frame (refused where
// the last frame would pass the integer range), the last frame is raised to the first, the loop
// button hides on a one-frame marker, the comment commits at the end of its editing, and delete
// removes the marker once and closes; every change one undoable marker step.
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/model/values/FrameMarker.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/inputs/LabelledInput.hpp"
#include "engine/ui/timeline/FrameMarkerInfoViewController.hpp"
#include "engine/ui/timeline/FrameNumbersView.hpp"
#include "engine/ui/timeline/TimelineViewController.hpp"
#include "tests/ui/TimelinePanelFixture.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace pemlark {
namespace {

// Tests the marker's span arithmetic on plain values first, then the popover that uses it. The
// popover is opened through the ruler's own marker view, its fields and buttons are driven by
// direct calls, and each result is read back from the clip's first marker. The marker is put into
// the clip by hand, so the panel has to settle before the ruler has a view to open.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

TEST(FrameMarkerSpanTest, TheSpanMovesWithItsFirstFrameWithinTheIntegerRange) {
    struct Case {
        FrameMarker marker;
        int64_t start;
        std::optional<std::pair<int64_t, int64_t>> span;
    };
    // The length is kept: 4 to 6 moved to 10 ends at 10 + 2 = 12. A one-frame marker fits even at
    // the largest integer, while starting at kMax - 1 with the same 2 frames added would overflow.
    // The last case fails by one, as its end is already kMax.
    const Case cases[] = {
        {{4, 6, "", std::nullopt, false}, 10, std::pair{10, 12}},
        {{4, 6, "", std::nullopt, false}, 1, std::pair{1, 3}},
        {{7, 7, "", std::nullopt, false}, kMax, std::pair{kMax, kMax}},
        {{4, 6, "", std::nullopt, false}, kMax - 1, std::nullopt},
        {{1, kMax, "", std::nullopt, false}, 2, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto moved = frame_marker::movedTo(c.marker, c.start);
        // ASSERT makes both sides agree on having a value, so the expected span is read only when
        // it exists.
        ASSERT_EQ(moved.has_value(), c.span.has_value()) << c.start;
        if (moved) EXPECT_EQ((std::pair{moved->startFrame, moved->endFrame}), *c.span) << c.start;
    }
}

class FrameMarkerInfoTest : public test::TimelinePanelFixture {
protected:
    std::shared_ptr<FrameMarkerInfoViewController> openFirst() {
        FrameNumbersView& r = *timeline.lock()->views().ruler.lock();
        // Reports the missing marker view and then returns null, because a function with a return
        // value cannot use ASSERT. Callers check the pointer.
        EXPECT_FALSE(r.markers().active().empty());
        if (r.markers().active().empty()) return nullptr;
        auto info = r.openMarkerInfo(*r.markers().active().begin()->second, false);
        window->update();
        return info;
    }
    // Looks the marker up anew on each call. at() throws on an empty list, so this must not be
    // called after the delete.
    const FrameMarker& marker() { return clip().data.markers.at(0); }
    size_t steps() { return editor().history()->undoStack().size(); }
};

TEST_F(FrameMarkerInfoTest, EditsReachTheMarkerAsUndoableSteps) {
    open();
    addTimelineLayer(clip(), "walk", {{1, 40}});
    show({1280, 560});
    clip().data.markers = {{4, 6, "", std::nullopt, false}};
    settle();
    const auto info = openFirst();
    ASSERT_TRUE(info);
    ASSERT_TRUE(find("timeline/markerInfo"));
    const size_t before = steps();

    // commit returns the text the field shows afterwards, which lets a refused or corrected entry
    // be told from an accepted one.
    EXPECT_EQ(info->fromInput()->commit("10"), "10");
    EXPECT_EQ(marker().startFrame, 10);
    EXPECT_EQ(marker().endFrame, 12) << "the span moves";
    EXPECT_EQ(steps(), before + 1);
    EXPECT_FALSE(info->loopButton()->isHidden());

    // The marker now spans 10 to 12, so the end would be kMax - 1 + 2. The field falls back to the
    // old start.
    EXPECT_EQ(info->fromInput()->commit(std::to_string(kMax - 1)), "10") << "refused: the last frame would overflow";
    EXPECT_EQ(marker().startFrame, 10);

    // Looping is switched on while the marker has three frames. The next steps shrink it to one
    // frame and widen it again, to show that hiding the button leaves the state alone.
    info->loopButton()->onPress();
    EXPECT_TRUE(marker().looped);
    EXPECT_EQ(info->toInput()->commit("3"), "10") << "raised to the first frame";
    EXPECT_EQ(marker().endFrame, 10);
    EXPECT_TRUE(info->loopButton()->isHidden()) << "a one-frame marker";
    info->toInput()->commit("15");
    EXPECT_FALSE(info->loopButton()->isHidden());
    EXPECT_TRUE(marker().looped) << "the loop state is kept";

    info->textField()->setText("walk cycle");
    info->textViewDidEndEditing(*info->textField());
    EXPECT_EQ(marker().comment, "walk cycle");
    info->textViewDidEndEditing(*info->textField());
    EXPECT_EQ(marker().comment, "walk cycle") << "an unchanged comment is handed on and changes nothing";

    ColorInfo gradient;
    gradient.gradient = GradientFill{};
    info->colorPickerDidSelectPrimaryColor({gradient, ContinuousInputState::ended});
    EXPECT_FALSE(marker().color) << "a gradient is ignored";
    // A marker stores a colour without alpha: the 0.5 is dropped on the way in, and the popover
    // reports the colour back with alpha 1.
    info->colorPickerDidSelectPrimaryColor({ColorInfo{RGBAColor(1, 0, 0, 0.5f), {}}, ContinuousInputState::ended});
    EXPECT_EQ(marker().color, RGBColor(1, 0, 0));
    EXPECT_EQ(info->getPrimaryColor().rgba, RGBAColor(1, 0, 0, 1));

    editor().history()->undo();
    EXPECT_FALSE(marker().color) << "undo restores the marker";

    info->deleteButton()->onPress();
    EXPECT_TRUE(clip().data.markers.empty());
    // Gives the popover time to close before the lookup. The controller itself lives on through
    // info, which the calls below rely on.
    wait(0.5);
    window->update();
    EXPECT_FALSE(find("timeline/markerInfo")) << "closed";

    // The marker gone: the actions do nothing.
    (void)info->fromInput()->commit("3");
    EXPECT_TRUE(clip().data.markers.empty());
    EXPECT_EQ(info->getPrimaryColor().rgba, RGBAColor::black);
}

TEST_F(FrameMarkerInfoTest, ThePopoverIsDrawn) {
    open();
    addTimelineLayer(clip(), "walk", {{1, 40}});
    show({1280, 560});
    // Six frames and a looped marker, so the loop button is visible in the pictures, together with
    // a comment and a colour.
    clip().data.markers = {{4, 9, "walk cycle", RGBColor(0.2f, 0.5f, 0.9f), true}};
    settle();
    ASSERT_TRUE(openFirst());
    wait(0.5);
    picture("frame-marker-info-light", Theme::light);
    picture("frame-marker-info-dark", Theme::dark);
}

}  // namespace
}  // namespace pemlark
