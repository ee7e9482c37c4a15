// The easing of selected keyframes as the timeline edits it: which keyframe the channel wrapper
// reads and which it writes for channel, row and no selection, one named step per write whose
// undo restores the stored clip; the easing popover's kinds keeping the mode, its custom curve
// handles clamped with and without overshoot, the current curve's actions, and the settings'
// values (non-numbers refused, the loop count truncated and saturated).
#include "tests/editor/AnimationEditorTestSupport.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include "engine/core/Preferences.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/clipboard/Clipboard.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/toolkit/controls/LabelledSlider.hpp"
#include "engine/toolkit/controls/SegmentedControl.hpp"
#include "engine/toolkit/controls/Slider.hpp"
#include "engine/toolkit/inputs/ValueFormat.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/toolkit/views/CurveView.hpp"
#include "engine/ui/inspector/InspectorViewController.hpp"
#include "engine/ui/inspector/SliderControlCell.hpp"
#include "engine/ui/timeline/EasingCurvePopover.hpp"
#include "engine/ui/timeline/TimelineEasingCurveChannelWrapper.hpp"
#include "engine/ui/timeline/TimelineViewController.hpp"
#include "platform/ui/core/Compositor.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/window/Window.hpp"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace pemlark {
namespace {

using Kind = EasingCurve::Kind;

// The key of one timeline row. The same pair serves in the set of rows given to the wrapper and as
// the key of the selected keyframes, so both must be built alike.
KeyframeTrack row(const char* layer, const char* channel) { return {GUID(layer), KeyframeChannel::channel(channel)}; }

// Distinct easings, one per keyframe place.
EasingCurve nth(size_t i) { return EasingCurve::withIntensity(Kind::cubic, EasingMode::easeIn, 0.1f * float(i + 1)); }

// Two vector layers, A and B, with keyed channels whose easings differ by place, so that a test
// can tell from an easing which keyframe was read or written. The checks read the clip itself and
// the undo stack.
class TimelineEasingTest : public test::AnimationEditorFixture {
protected:
    void SetUp() override {
        AnimationEditorFixture::SetUp();
        open();
        addTimelineLayer(clip(), "film", {{1, 40}});  // frames for the playhead
        for (const char* id : {"A", "B"}) {
            auto layer = std::make_shared<VectorLayer>(GUID(id));
            clip().layers.add(layer);
            clip().markLayerAsAdded(layer->id());
        }
        // A.x and B.x are alike, for writes across rows. A.sX and A.sY are the children of the
        // group channel "s" and have keys at different frames, so one index or one playhead can
        // hit a key in one child and none in the other.
        keyed("A", "x", {0, 10, 20});
        keyed("B", "x", {0, 10, 20});
        keyed("A", "sX", {0, 10});
        keyed("A", "sY", {5});
        // Drops whatever the set-up recorded, since several tests expect an exact number of steps.
        history().reset();
    }
    // The editor's timeline panel, whose keyframe state the wrappers read; none without one.
    std::shared_ptr<const TimelineViewController> timelinePanel() {
        return std::dynamic_pointer_cast<const TimelineViewController>(shared()->timeline());
    }
    // Float keyframes at the local frames, the i-th with easing nth(i).
    void keyed(const char* layer, const char* channel, const std::vector<int64_t>& frames) {
        // Writes into the layer directly and records no step.
        BaseLayer& l = *clip().layers[GUID(layer)];
        KeyframeChannelData data;
        // The frames are given in ascending order, so that a keyframe's place in the channel is
        // the i whose easing it carries.
        for (size_t i = 0; i < frames.size(); ++i) data.insertKeyframe(frames[i], nth(i), {float(i)}, int64_t(i));
        if (!l.keyframes) l.keyframes = KeyframeData{};
        // Replaces a channel of the same name as a whole; nothing is merged.
        l.keyframes->data[KeyframeChannel::channel(channel)] = std::move(data);
    }
    // A copy, which stays as it was when the clip is written later. It is empty for a layer,
    // keyframe data or channel that does not exist; the table test relies on this for B.sX and
    // B.sY, which have no keys.
    [[nodiscard]] std::vector<EasingCurve> easings(const char* layer, const char* channel) const {
        const auto l = clip().layers[GUID(layer)];
        const KeyframeChannelData* d = l && l->keyframes ? l->keyframes->get(KeyframeChannel::channel(channel)) : nullptr;
        return d ? d->easingCurves : std::vector<EasingCurve>{};
    }
    // The playhead at the local frame of the loose layers.
    void playheadAt(int64_t localFrame) {
        // Editor frames count from 1 and local frames from 0, hence the 1 added.
        editor().setCurrentFrame(localFrame + 1);
        state().selectedDrawing.reset();
        state().selectedDrawingLayer = state().selectedAnimationLayer;
        // Confirms the conversion, as the expected keyframe places depend on it. An ASSERT needs a
        // function that returns void, and a failure here leaves only this helper, not the calling
        // test.
        ASSERT_EQ(editor().currentLocalFrame(), localFrame);
    }
    // The wrapper takes the editor as a weak pointer, so the screen stays its owner.
    std::shared_ptr<AnimationEditor> shared() const { return screen->editor; }
};

// The rules in the table: selected indices are written wherever they exist, and with no entry for
// a row the keyframe at or before the playhead is. What is shown comes from the first selected
// keyframe, or from the playhead when the selection names no usable one.
TEST_F(TimelineEasingTest, TheWrapperReadsAndWritesTheSelectedKeyframesOrThePlayheadOnes) {
    // A bounce, unlike the cubic easings of the set-up, so each place that was written stands out.
    const EasingCurve next = EasingCurve::bounce(EasingMode::easeOut, 0.5f, 0.3f);
    struct Case {
        const char* name;
        ProjectEditState::TrackSet rows;
        // A row without an entry and a row with an empty set are different cases: the first writes
        // at the playhead, the second writes nothing.
        std::unordered_map<KeyframeTrack, std::unordered_set<int64_t>> selected;
        // A local frame, not an editor frame.
        int64_t playhead;
        // Empty when the rows have no keyframe to show, as before the first key of a channel.
        std::optional<EasingCurve> shown;
        // Keyframe places written, by "layer.channel".
        std::map<std::string, std::vector<size_t>> written;
    };
    // With keys at 0, 10 and 20, playhead 12 falls to the key at 10, place 1. In the group case
    // with index 1 selected, A.sX has a key at that place and A.sY, with one key, has not, so only
    // A.sX is written. Index 7 exists nowhere: nothing is written, and the playhead's keyframe is
    // shown.
    const std::vector<Case> cases{
        {"no selection: the keyframe at or before the playhead", {row("A", "x")}, {}, 12, nth(1), {{"A.x", {1}}}},
        {"the playhead on a keyframe", {row("A", "x")}, {}, 20, nth(2), {{"A.x", {2}}}},
        {"channel selection", {row("A", "x")}, {{row("A", "x"), {0, 2}}}, 12, nth(0), {{"A.x", {0, 2}}}},
        {"an empty selection entry shows the playhead keyframe and writes nothing",
         {row("A", "x")}, {{row("A", "x"), {}}}, 12, nth(1), {}},
        {"mixed rows: the first row shows, every selected keyframe is written",
         {row("A", "x"), row("B", "x")}, {{row("A", "x"), {1}}, {row("B", "x"), {0, 2}}}, 0, nth(1),
         {{"A.x", {1}}, {"B.x", {0, 2}}}},
        {"an index beyond the keyframes is skipped", {row("A", "x")}, {{row("A", "x"), {7}}}, 0, nth(0), {}},
        {"a group row without the timeline's keyframe rows: shown at the playhead, its indices written on each child",
         {row("A", "s")}, {{row("A", "s"), {1}}}, 6, nth(0), {{"A.sX", {1}}}},
        {"a group row, nothing selected: each child's playhead keyframe",
         {row("A", "s")}, {}, 6, nth(0), {{"A.sX", {0}}, {"A.sY", {0}}}},
        {"the playhead before a channel's first keyframe", {row("A", "sY")}, {}, 2, std::nullopt, {}},
        {"a row of a layer that is not in the clip", {row("gone", "x")}, {}, 12, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state().selectedKeyframeIndices = c.selected;
        playheadAt(c.playhead);
        const auto before = test::storedClipRecords(clip());
        // Records all six channels, not just those of the case's rows, so that a write that strays
        // to another layer or channel shows up.
        std::map<std::string, std::vector<EasingCurve>> was;
        for (const char* l : {"A", "B"})
            for (const char* ch : {"x", "sX", "sY"}) was[std::string(l) + "." + ch] = easings(l, ch);
        // A new wrapper for each case, since the rows are fixed when it is made.
        TimelineEasingCurveChannelWrapper wrapper(shared(), timelinePanel(), c.rows);
        // Read before the write below, which would change what is shown.
        EXPECT_EQ(wrapper.get(), c.shown);

        const size_t steps = history().undoStack().size();
        wrapper.set(next);
        // The expected list is the old one with the new easing at the places the case names; a
        // channel the case does not name must be unchanged.
        for (const auto& [key, list] : was) {
            std::vector<EasingCurve> expected = list;
            if (const auto w = c.written.find(key); w != c.written.end())
                for (const size_t i : w->second) expected[i] = next;
            // Layer ids are one letter, so the key "A.sX" splits into "A" at 0 and "sX" from 2. A
            // longer id would need another split.
            EXPECT_EQ(easings(key.substr(0, 1).c_str(), key.substr(2).c_str()), expected) << key;
        }
        if (!c.written.empty()) {
            ASSERT_EQ(history().undoStack().size(), steps + 1) << "one step";
            EXPECT_EQ(history().undoStack().back().localizationKey, "action.easing_curve");
            // Besides being checked, the undo gives the clip back its first easings, which the
            // next case counts on, as all cases share one clip.
            history().undo();
            EXPECT_EQ(test::storedClipRecords(clip()), before) << "undo restores the stored clip";
        }
        // Also drops the redo left by the undo.
        history().reset();
    }
}

// The wrapper does not compare old and new easing: writing nth(1) over nth(1) is recorded. Leaving
// out a write that changes nothing is up to its caller, as the popover does when the kind already
// shown is tapped.
TEST_F(TimelineEasingTest, TheSameEasingIsStillAStepAndAGoneEditorReadsAndWritesNothing) {
    playheadAt(12);
    TimelineEasingCurveChannelWrapper wrapper(shared(), timelinePanel(), {row("A", "x")});
    wrapper.set(nth(1));
    EXPECT_EQ(history().undoStack().size(), 1u) << "equal easing recorded";
    // Made with an expired editor, as when the screen is closed under an open popover. Reading
    // gives nothing, and writing must return without touching the clip.
    TimelineEasingCurveChannelWrapper orphan(std::weak_ptr<AnimationEditor>{}, {}, {row("A", "x")});
    EXPECT_EQ(orphan.get(), std::nullopt);
    orphan.set(EasingCurve::hold());
    // Place 1 is where a write at playhead 12 would have landed.
    EXPECT_EQ(easings("A", "x")[1], nth(1));
}

// A row of a locked layer, or of a hidden one, among the rows: one alert, no easing written on any
// row and no step; once the layer is unlocked the same write goes ahead.
TEST_F(TimelineEasingTest, ALockedOrHiddenLayerAmongTheRowsRefusesTheWholeWrite) {
    // With nothing selected, playhead 12 stands for place 1 in both rows, so an accepted write
    // changes A.x and B.x alike.
    playheadAt(12);
    int alerts = 0;
    // Counts alerts by the notification posted for them. The handler holds a reference to the
    // local counter, so the function returned here must be called before the test ends.
    const auto remove = Alert::notifications().on(std::string(Alert::ALERTS_DISABLED_NOTIFICATION), [&] { ++alerts; });
    TimelineEasingCurveChannelWrapper wrapper(shared(), timelinePanel(), {row("A", "x"), row("B", "x")});
    BaseLayer& b = *clip().layers[GUID("B")];
    // For the hidden round the line below picks visible and sets it to false; for the locked round
    // it picks locked and sets it to true. One flag is changed at a time, so each is shown to
    // refuse the write on its own.
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "hidden" : "locked");
        (hidden ? b.visible : b.locked) = !hidden;
        alerts = 0;
        // Taken after the flag is set, so the comparison sees only what the wrapper does.
        const auto before = test::storedClipRecords(clip());
        wrapper.set(EasingCurve::hold());
        EXPECT_EQ(alerts, 1);
        // Layer A could be edited, yet its row must stay as it was too: the check covers all rows
        // before the first is written.
        EXPECT_EQ(test::storedClipRecords(clip()), before);
        EXPECT_TRUE(history().undoStack().empty());
        // Both flags go back, so the next round, and the write after the loop, start from a layer
        // that can be edited.
        b.visible = true;
        b.locked = false;
    }
    alerts = 0;
    // The same wrapper as before is used, which shows that a refusal is not remembered.
    wrapper.set(EasingCurve::hold());
    EXPECT_EQ(easings("A", "x")[1], EasingCurve::hold());
    EXPECT_EQ(easings("B", "x")[1], EasingCurve::hold());
    EXPECT_EQ(alerts, 0);
    remove();
}

// A popover over the wrapper of row A.x at the playhead keyframe 1, its view loaded.
class EasingPopoverTest : public TimelineEasingTest {
protected:
    // The starting easing is put straight into the clip, so opening the popover adds no step and a
    // test may count from its own first action.
    std::shared_ptr<EasingCurvePopover> popover(const EasingCurve& start) {
        // Playhead 12 and no selection make place 1 of A.x the keyframe that the wrapper reads and
        // writes.
        playheadAt(12);
        clip().layers[GUID("A")]->keyframes->data[KeyframeChannel::channel("x")].easingCurves[1] = start;
        auto p = std::make_shared<EasingCurvePopover>();
        // The editor, the engine and the wrapper are set before the view is first asked for, as
        // loading it needs the curve to show.
        p->editor = shared();
        p->engine = engine;
        p->propertyWrapper = std::make_shared<TimelineEasingCurveChannelWrapper>(shared(), timelinePanel(),
                                                                                 ProjectEditState::TrackSet{row("A", "x")});
        p->view()->layoutIfNeeded();
        return p;
    }
    // Reads the clip, not the popover, so a check proves that the write went all the way through
    // the wrapper.
    [[nodiscard]] EasingCurve shown() const { return easings("A", "x")[1]; }
    // In a window at its preferred size, as its popover would show it.
    std::shared_ptr<ui::Window> shownInWindow(EasingCurvePopover& p) {
        // The preferred size depends on the kind of curve, so take it after the curve is set. The
        // caller keeps the returned window for as long as it looks at the laid-out views.
        auto w = std::make_shared<ui::Window>(p.preferredContentSize(), 2);
        p.view()->setFrame({{0, 0}, p.preferredContentSize()});
        w->addSubview(p.view());
        // Runs the layout; a test that looks up the inspector's cells or touches a slider needs it
        // done first.
        w->update();
        return w;
    }
};

// A tapped kind comes with its own default values and takes over only the mode of the old curve.
// The hold curve has no mode to hand on, so going from it to back gives easeInOut.
TEST_F(EasingPopoverTest, AnotherKindWritesItsDefaultKeepingTheModeAndTheSameKindChangesNothing) {
    struct Case {
        EasingCurve from;
        EasingCurveRawType tapped;
        EasingCurve expected;
        double width;  // list, curve unless a loop, settings when the kind has some
    };
    // Its mode and intensity differ from the defaults, so a mode that is lost or an intensity that
    // is carried over would show in the result.
    const EasingCurve easeOutQuadratic = EasingCurve::withIntensity(Kind::quadratic, EasingMode::easeOut, 0.4f);
    // The widths add up by parts: 718 with list, curve and settings, 483 for kinds without
    // settings, and 383 for a loop, which has settings but no curve.
    for (const Case& c : {
             Case{easeOutQuadratic, EasingCurveRawType::bounce, EasingCurve::bounce(EasingMode::easeOut, 0.7f, 0.2f), 718},
             Case{easeOutQuadratic, EasingCurveRawType::sine, EasingCurve::withMode(Kind::sine, EasingMode::easeOut), 483},
             Case{easeOutQuadratic, EasingCurveRawType::linear, EasingCurve::linear(), 483},
             Case{easeOutQuadratic, EasingCurveRawType::hold, EasingCurve::hold(), 483},
             Case{easeOutQuadratic, EasingCurveRawType::loop, EasingCurve::loop(1), 383},
             Case{easeOutQuadratic, EasingCurveRawType::custom, timeline::customEasing(timeline::CustomEasingPreset::linear), 718},
             Case{EasingCurve::hold(), EasingCurveRawType::back, EasingCurve::withIntensity(Kind::back, EasingMode::easeInOut, 1), 718},
             Case{easeOutQuadratic, EasingCurveRawType::quadratic, easeOutQuadratic, 718},
         }) {
        SCOPED_TRACE(std::string(localizationKey(c.tapped)));
        auto p = popover(c.from);
        // Counted after the popover is made and compared by difference, because the history is not
        // emptied between the cases.
        const size_t steps = history().undoStack().size();
        p->onOptionTapped(uiOption(c.tapped));
        EXPECT_EQ(shown(), c.expected);
        // Tapping the kind already shown keeps its values: the quadratic stays at 0.4 instead of
        // falling back to a default, and no step is recorded.
        EXPECT_EQ(history().undoStack().size(), steps + (c.from == c.expected ? 0 : 1));
        const bool loop = c.expected.kind == Kind::loop;
        EXPECT_EQ(p->curveView()->isHidden(), loop) << "a loop has no curve to draw";
        EXPECT_EQ(p->visualization()->isHidden(), loop);
        EXPECT_EQ(p->preferredContentSize().width, c.width);
        EXPECT_EQ(p->inspectorLeftConstraint()->constant(), loop ? 162 : 488) << "the settings beside the list for a loop";
        // The selector is hidden just when the new curve has no mode to choose.
        EXPECT_EQ(p->modeSelector()->isHidden(), !c.expected.easingMode());
    }
}

// Only the mode changes: the bounciness 0.4 and the first bounce 0.6 must come through, as the
// popover writes a whole curve each time.
TEST_F(EasingPopoverTest, TheModeSelectorRewritesTheWholeShownCurve) {
    auto p = popover(EasingCurve::bounce(EasingMode::easeIn, 0.4f, 0.6f));
    p->onModeChanged(EasingMode::easeInOut);
    EXPECT_EQ(shown(), EasingCurve::bounce(EasingMode::easeInOut, 0.4f, 0.6f));
    EXPECT_EQ(history().undoStack().size(), 1u);
}

TEST_F(EasingPopoverTest, CustomHandlesSitOnTheControlPointsAndDragsStopAtTheSquareOrTheOvershootLimits) {
    auto p = popover(EasingCurve::custom({0.25f, 0.5f}, {0.75f, 1}));
    ASSERT_TRUE(p->customCurveOutHandle() && p->customCurveInHandle());
    // The square is optional and is read here without a check, which holds for a shown custom
    // curve.
    const graphics::Rect square = *p->curveView()->square();
    EXPECT_EQ(square.width(), 212);
    // The square's corner is at (6, 34) and y runs upward in the curve but downward in the view.
    // The out point (0.25, 0.5) lands at (59, 140); the in point (0.75, 1) lies on the top edge at
    // (165, 34).
    EXPECT_EQ(p->customCurveOutHandle()->center(), (graphics::Point{0.25 * 212 + 6, 0.5 * 212 + 34}));
    EXPECT_EQ(p->customCurveInHandle()->center(), (graphics::Point{0.75 * 212 + 6, 34}));

    struct Case {
        graphics::Point at;  // in the square's units: 0…1 across, 0 at the top
        bool overshoot;
        Float2 expected;
    };
    // Across, a point stops at 0 and 1 in both modes, since time cannot leave the segment. Its
    // height stops at 0 and 1, or at -0.5 and 1.5 with overshoot. The last case is within those
    // limits: 1.25 down from the top is 1 - 1.25 = -0.25.
    for (const Case& c : {Case{{0.5, 0.5}, false, {0.5f, 0.5f}}, Case{{-3, -3}, false, {0, 1}}, Case{{4, 4}, false, {1, 0}},
                          Case{{-3, -3}, true, {0, 1.5f}}, Case{{4, 4}, true, {1, -0.5f}},
                          Case{{0.2, 1.25}, true, {0.2f, -0.25f}}}) {
        SCOPED_TRACE(::testing::Message() << c.at.x << "," << c.at.y << (c.overshoot ? " overshoot" : ""));
        const auto point =
            timeline::easingControlPointAt({square.minX() + c.at.x * 212, square.minY() + c.at.y * 212}, square, c.overshoot);
        ASSERT_TRUE(point);
        EXPECT_NEAR(point->x, c.expected.x, 1e-5);
        EXPECT_NEAR(point->y, c.expected.y, 1e-5);
    }
    // A square of size zero would mean a division by zero, so the answer is no point.
    EXPECT_FALSE(timeline::easingControlPointAt({1, 1}, {{6, 34}, {0, 0}}, false)) << "a square without area";

    // Overshoot turned off pulls both control points' y back into the square.
    EXPECT_EQ(timeline::easingWithoutOvershoot(EasingCurve::custom({0.2f, -0.4f}, {0.9f, 1.3f})),
              EasingCurve::custom({0.2f, 0}, {0.9f, 1}));
    // A curve of another kind has no control points and passes through unchanged.
    EXPECT_EQ(timeline::easingWithoutOvershoot(EasingCurve::hold()), EasingCurve::hold());

    // Another kind hides the handles; they come back with a custom curve.
    p->onOptionTapped(EasingCurveUIOption::sine);
    // The handles are hidden, not removed: the same accessors serve before and after.
    EXPECT_TRUE(p->customCurveOutHandle()->isHidden());
    p->onOptionTapped(EasingCurveUIOption::custom);
    EXPECT_FALSE(p->customCurveOutHandle()->isHidden());
}

// Runs the clamping through real touches, once with each value of the preference.
TEST_F(EasingPopoverTest, ADragOfAHandleWritesTheClampedPointAsOneStep) {
    for (const bool overshoot : {false, true}) {
        SCOPED_TRACE(overshoot ? "overshoot allowed" : "within the square");
        // Set before the popover is made and the drag begins, so the whole drag runs under one
        // limit.
        engine->preferences()->setCustomEasingAllowsOvershoot(overshoot);
        auto p = popover(EasingCurve::custom({0.25f, 0.5f}, {0.75f, 1}));
        auto popoverWindow = std::make_shared<ui::Window>(graphics::Size{600, 400}, 1);
        popoverWindow->addSubview(p->view());
        popoverWindow->update();
        GizmoHandle& in = *p->customCurveInHandle();
        const graphics::Rect square = *p->curveView()->square();
        const size_t steps = history().undoStack().size();
        const auto before = test::storedClipRecords(clip());
        // Up and right, far beyond the square.
        const graphics::Point from = in.convertToView(graphics::Point{8, 8}, nullptr);
        // Further than the square's 212 points both ways: starting from (0.75, 1), the target is
        // past 1 across and past 1.5 in height, so both limits come into play.
        const graphics::Point to{from.x + 300, from.y - 600};
        ui::test::sendTouch(*popoverWindow, 1, ui::TouchPhase::began, from, ui::mediaTime());
        // Several moves with a pause between them, as a real drag has. Each may write the curve,
        // and they must still end as a single step.
        for (int k = 1; k <= 8; ++k) {
            wait(0.016);
            ui::test::sendTouch(*popoverWindow, 1, ui::TouchPhase::moved,
                                {from.x + (to.x - from.x) * k / 8, from.y + (to.y - from.y) * k / 8}, ui::mediaTime());
        }
        wait(0.016);
        ui::test::sendTouch(*popoverWindow, 1, ui::TouchPhase::ended, to, ui::mediaTime());
        // Gives the gesture time to finish before the curve and the history are read.
        wait(0.2);
        const float top = overshoot ? 1.5f : 1;
        EXPECT_EQ(shown(), EasingCurve::custom({0.25f, 0.5f}, {1, top})) << "stopped at the limits";
        // The handle stays on the limit rather than under the finger, so what is drawn matches
        // what is stored.
        EXPECT_EQ(in.center(), timeline::easingControlPointLocation({1, top}, square)) << "the handle on the clamped point";
        ASSERT_EQ(history().undoStack().size(), steps + 1) << "the whole drag is one step";
        EXPECT_EQ(history().undoStack().back().localizationKey, "action.easing_curve");
        history().undo();
        EXPECT_EQ(test::storedClipRecords(clip()), before);
        history().reset();
    }
}

TEST_F(EasingPopoverTest, TheCurrentCurvesActionsSetTheDefaultCopyAndPaste) {
    // Puts the titles of all groups into one list in menu order, so the checks cover both which
    // actions are offered and their order.
    const auto titles = [](const ActionsPopover& menu) {
        std::vector<std::string> out;
        for (const auto& group : menu.actions)
            for (const auto& action : group.actions) out.push_back(action.title);
        return out;
    };
    // Runs the first action with the title and answers whether there was one; the comma lets one
    // return do both. A missing action thus fails the test instead of passing unnoticed.
    const auto press = [](ActionsPopover& menu, const std::string& title) {
        for (auto& group : menu.actions)
            for (auto& action : group.actions)
                if (action.title == title) return action.onPress(), true;
        return false;
    };
    // The menu offers an action only when it would do something. A default other than the shown
    // sine brings in "set default", and an empty clipboard leaves out "paste".
    engine->preferences()->setDefaultEasingCurve(EasingCurve::linear());
    screen->editContext->clipboard = Clipboard{};
    const EasingCurve sine = EasingCurve::withMode(Kind::sine, EasingMode::easeOut);
    auto p = popover(sine);
    auto menu = p->makeCurrentCurveActions();
    ASSERT_TRUE(menu);
    EXPECT_EQ(titles(*menu), (std::vector<std::string>{"easing_curve.set_default", "editor.copy"})) << "nothing to paste";
    ASSERT_TRUE(press(*menu, "easing_curve.set_default"));
    EXPECT_EQ(engine->preferences()->defaultEasingCurve(), sine);
    ASSERT_TRUE(press(*menu, "editor.copy"));
    ASSERT_TRUE(screen->editContext->clipboard.copiedEasing);
    EXPECT_EQ(screen->editContext->clipboard.copiedEasing->easingCurve, sine);

    // Another curve: the copied one pastes back as one step.
    p->onOptionTapped(EasingCurveUIOption::hold);
    ASSERT_EQ(shown(), EasingCurve::hold());
    // The list of actions is settled when the menu is made, so it is built again after each change
    // to the curve, the clipboard or the default.
    menu = p->makeCurrentCurveActions();
    EXPECT_EQ(titles(*menu), (std::vector<std::string>{"easing_curve.set_default", "editor.copy", "editor.paste"}));
    const size_t steps = history().undoStack().size();
    ASSERT_TRUE(press(*menu, "editor.paste"));
    EXPECT_EQ(shown(), sine);
    // A paste goes through the wrapper like any other write, so it can be undone in one step.
    EXPECT_EQ(history().undoStack().size(), steps + 1);
    menu = p->makeCurrentCurveActions();
    // Sine is now both shown and the default, so that action has gone; paste stays, although the
    // copied curve equals the shown one.
    EXPECT_EQ(titles(*menu), (std::vector<std::string>{"editor.copy", "editor.paste"})) << "already the default";
}

// The ids of the settings the inspector shows, in order.
std::vector<std::string> controlIds(const std::optional<InspectorControlGroup>& group) {
    // No group and an empty group both give an empty list, so a kind without settings may be
    // expressed either way.
    std::vector<std::string> ids;
    if (group)
        for (const AnyInspectorControl& c : group->controls) ids.push_back(c.id().text());
    return ids;
}

// The ids are compared in order, as that is the order of the rows in the inspector. They also name
// the cells, so changing one breaks the lookups of the other tests here.
TEST_F(EasingPopoverTest, EachKindShowsItsSettingsInTheInspector) {
    const std::vector<std::string> none;
    struct Case {
        EasingCurve curve;
        std::vector<std::string> ids;
    };
    for (const Case& c : {
             Case{EasingCurve::withIntensity(Kind::quadratic, EasingMode::easeIn, 1), {"quadratic intensity"}},
             Case{EasingCurve::withIntensity(Kind::quintic, EasingMode::easeIn, 1), {"quintic intensity"}},
             Case{EasingCurve::bounce(EasingMode::easeOut, 0.7f, 0.2f), {"bounciness", "firstBounceRatio"}},
             Case{EasingCurve::withIntensity(Kind::elastic, EasingMode::easeIn, 1), {"elastic intensity"}},
             Case{EasingCurve::withIntensity(Kind::back, EasingMode::easeIn, 1), {"back intensity"}},
             Case{EasingCurve::loop(3), {"loop keyframes"}},
             Case{EasingCurve::custom({0.2f, 0.1f}, {0.8f, 0.9f}),
                  {"overshoot custom handles", "set linear", "set ease in", "set ease in out", "set ease out"}},
             Case{EasingCurve::linear(), none},
             Case{EasingCurve::hold(), none},
             Case{EasingCurve::withMode(Kind::exponential, EasingMode::easeIn), none},
             Case{EasingCurve::withMode(Kind::sine, EasingMode::easeIn), none},
             Case{EasingCurve::withMode(Kind::circular, EasingMode::easeIn), none},
         }) {
        SCOPED_TRACE(std::string(localizationKey(c.curve.rawType())));
        auto p = popover(c.curve);
        EXPECT_EQ(controlIds(p->inspectorControls()), c.ids);
        // The inspector's own cells, one per setting.
        const auto w = shownInWindow(*p);
        CollectionViewPro& cells = *p->inspector()->inspector()->collectionView();
        // The cells are looked up in the laid-out window, which shows that each setting gets a row
        // on screen and not only an entry in the group.
        for (const std::string& id : c.ids) EXPECT_TRUE(cells.cell(GUID(id))) << id;
        const graphics::Rect frame = p->inspector()->frame();
        const bool loop = c.curve.kind == Kind::loop;
        // The height is what remains of 321 after 34 above and 14 below, 273. A loop has its
        // settings at 162, in the place other kinds use for the curve. The frame is the same for
        // kinds that have no settings.
        EXPECT_EQ(frame, (graphics::Rect{{loop ? 162.0 : 488.0, 34}, {206, 321 - 34 - 14}}));
    }
    // Without a wrapper there is no curve to describe, so there is no group at all.
    EXPECT_FALSE(EasingCurvePopover::makeInspectorControls(nullptr, shared(), [](const EasingCurve&) {}));
}

TEST_F(EasingPopoverTest, SettingsWriteTheWholeCurveWithOneValueReplaced) {
    auto p = popover(EasingCurve::bounce(EasingMode::easeIn, 0.7f, 0.2f));
    // Looks the slider up among the controls of the kind now shown and returns a copy. The lambda
    // returns a value, so it cannot use an ASSERT: it records the failure and hands back an empty
    // slider.
    const auto sliderOf = [&p](const char* id) {
        for (const AnyInspectorControl& c : p->inspectorControls()->controls)
            if (c.id() == GUID(id)) return *c.as<SliderControl>();
        ADD_FAILURE() << "no slider " << id;
        return SliderControl{};
    };
    SliderControl first = sliderOf("firstBounceRatio");
    EXPECT_EQ(first.current(), 0.2f);
    first.onChange({0.9f, {}});
    // The slider replaces one number in the curve as it stands at that moment, so settings made
    // elsewhere are not overwritten.
    EXPECT_EQ(shown(), EasingCurve::bounce(EasingMode::easeIn, 0.7f, 0.9f)) << "mode and bounciness kept";
    EXPECT_EQ(history().undoStack().size(), 1u);
    // The slider reads the clip at each call; it does not keep the value it was made with.
    EXPECT_EQ(first.current(), 0.9f);

    // Once the curve is of another kind the slider reads 1 and writes nothing.
    clip().layers[GUID("A")]->keyframes->data[KeyframeChannel::channel("x")].easingCurves[1] = EasingCurve::hold();
    // Controls can outlive the kind they were made for, for instance while the inspector is being
    // rebuilt. A write from such a slider must not turn the hold back into a bounce.
    EXPECT_EQ(first.current(), 1);
    first.onChange({0.3f, {}});
    EXPECT_EQ(shown(), EasingCurve::hold());
    EXPECT_EQ(history().undoStack().size(), 1u);

    // The loop count: truncated, at least 1, at most the slider's end.
    p->onOptionTapped(EasingCurveUIOption::loop);
    // Fetched after the tap, because the loop's slider exists only while the curve is a loop.
    SliderControl loop = sliderOf("loop keyframes");
    EXPECT_EQ(loop.min, 1);
    EXPECT_EQ(loop.max, 20);
    // The slider moves in fractions while the count is whole: 1.9 gives 1 and 7.5 gives 7, cut and
    // not rounded.
    for (const auto& [value, expected] : {std::pair{1.9f, 1}, std::pair{20.0f, 20}, std::pair{7.5f, 7}}) {
        loop.onChange({value, {}});
        EXPECT_EQ(shown(), EasingCurve::loop(expected)) << value;
    }
    EXPECT_EQ(loop.format->format(7), "7");
    p->onOptionTapped(EasingCurveUIOption::elastic);
    const SliderControl elastic = sliderOf("elastic intensity");
    EXPECT_EQ(elastic.max, 1.5f);
    // Intensities are shown as percentages of 1, so the elastic slider's end at 1.5 stands for
    // 150%.
    EXPECT_EQ(elastic.format->format(0.25f), "25%");
}

TEST_F(EasingPopoverTest, TheOvershootToggleAndThePresetsOfACustomCurve) {
    // One point is below the square and the other above it, so turning overshoot off has to
    // correct both.
    const EasingCurve overshooting = EasingCurve::custom({0.2f, -0.4f}, {0.9f, 1.3f});
    engine->preferences()->setCustomEasingAllowsOvershoot(true);
    auto p = popover(overshooting);
    // It must return a control, so a missing one throws; the test framework reports that as a
    // failure.
    const auto control = [&p](const char* id) -> const AnyInspectorControl& {
        for (const AnyInspectorControl& c : p->inspectorControls()->controls)
            if (c.id() == GUID(id)) return c;
        throw std::runtime_error(id);
    };
    const ToggleControl toggle = *control("overshoot custom handles").as<ToggleControl>();
    EXPECT_TRUE(toggle.current());
    // The curve is not touched, as a wider range leaves each point valid.
    toggle.onChange(true);
    EXPECT_EQ(shown(), overshooting) << "turning it on only stores the preference";
    EXPECT_EQ(history().undoStack().size(), 0u);
    // Heights -0.4 and 1.3 become 0 and 1 in one write, so one undo brings back both. The x values
    // stay.
    toggle.onChange(false);
    EXPECT_FALSE(engine->preferences()->customEasingAllowsOvershoot());
    EXPECT_EQ(shown(), EasingCurve::custom({0.2f, 0}, {0.9f, 1})) << "both points pulled into the square at once";
    EXPECT_EQ(history().undoStack().size(), 1u);
    // The toggle reads the preference afresh, as the sliders read the curve.
    EXPECT_FALSE(toggle.current());

    using P = timeline::CustomEasingPreset;
    // Overshoot is off by now; each preset replaces both control points, whatever the curve was
    // before.
    for (const auto& [id, preset] : {std::pair{"set linear", P::linear}, std::pair{"set ease in", P::easeIn},
                                     std::pair{"set ease in out", P::easeInOut}, std::pair{"set ease out", P::easeOut}}) {
        const ButtonControl& b = *control(id).as<ButtonControl>();
        b.onPress();
        EXPECT_EQ(shown(), timeline::customEasing(preset)) << id;
        EXPECT_TRUE(b.icon) << id;
        EXPECT_EQ(b.iconTitleSpacing, 12);
    }
    // The last preset was ease out, whose out point is (0, 0), the bottom left corner of the
    // square.
    EXPECT_EQ(p->customCurveOutHandle()->center(),
              timeline::easingControlPointLocation(shown().outControl, *p->curveView()->square()))
        << "the handles follow the preset";
}

// The slider in its real cell, dragged by touches: as with the curve's handles, the many writes of
// one drag must end as one step.
TEST_F(EasingPopoverTest, ADragOfASettingsSliderIsOneStep) {
    auto p = popover(EasingCurve::bounce(EasingMode::easeIn, 0.2f, 0.2f));
    const auto w = shownInWindow(*p);
    // The cell is there only once the window has laid the inspector out, so this lookup must
    // follow shownInWindow.
    const auto cell = std::dynamic_pointer_cast<SliderControlCell>(p->inspector()->inspector()->collectionView()->cell(GUID("bounciness")));
    ASSERT_TRUE(cell);
    Slider& slider = *cell->slider()->slider();
    // Aims at the middle of the thumb, turned to window coordinates, so the touch takes hold of
    // the thumb itself.
    const graphics::Rect thumb = slider.thumb()->bounds();
    const graphics::Point from = slider.thumb()->convertToView(graphics::Point{thumb.width() / 2, thumb.height() / 2}, nullptr);
    // The inspector is 206 wide, so 400 to the right is past the end of the track and the value
    // must stop at 1.
    const graphics::Point to{from.x + 400, from.y};
    const auto before = test::storedClipRecords(clip());
    ui::test::sendTouch(*w, 1, ui::TouchPhase::began, from, ui::mediaTime());
    for (int k = 1; k <= 8; ++k) {
        wait(0.016);
        ui::test::sendTouch(*w, 1, ui::TouchPhase::moved, {from.x + (to.x - from.x) * k / 8, from.y}, ui::mediaTime());
    }
    wait(0.016);
    ui::test::sendTouch(*w, 1, ui::TouchPhase::ended, to, ui::mediaTime());
    wait(0.2);
    EXPECT_EQ(shown(), EasingCurve::bounce(EasingMode::easeIn, 1, 0.2f)) << "dragged to the end, the rest kept";
    ASSERT_EQ(history().undoStack().size(), 1u) << "the whole drag is one step";
    EXPECT_EQ(history().undoStack().back().localizationKey, "action.easing_curve");
    // The undo must bring back the bounciness from before the first move, not from the last but
    // one.
    history().undo();
    EXPECT_EQ(test::storedClipRecords(clip()), before);
}

TEST_F(EasingPopoverTest, PicturesOfTheKindsAndTheirSettingsInLightAndDark) {
    for (const auto& [name, curve, theme] :
         {std::tuple{"easing-custom-light", EasingCurve::custom({0.7f, 0.1f}, {0.2f, 1.2f}), Theme::light},
          std::tuple{"easing-bounce-dark", EasingCurve::bounce(EasingMode::easeOut, 0.7f, 0.2f), Theme::dark},
          std::tuple{"easing-loop-light", EasingCurve::loop(4), Theme::light},
          std::tuple{"easing-sine-dark", EasingCurve::withMode(Kind::sine, EasingMode::easeIn), Theme::dark}}) {
        // Set before the popover is built, so that colours taken while it loads are those of the
        // right theme.
        setCurrentTheme(theme);
        auto p = popover(curve);
        p->view()->setBackgroundColor(theme::colors().background_2);
        const auto w = shownInWindow(*p);
        w->setOverrideUserInterfaceStyle(uiStyle(theme));
        // Updated again after the style is changed, so the picture is composed from views that
        // have taken the new style.
        w->update();
        w->compositor().composeAll(ui::mediaTime());
        auto png = w->snapshotPNG();
        ASSERT_TRUE(png.ok());
        // Only rules out an empty picture; the images are written out to be looked at, not
        // compared.
        EXPECT_GT(png->size(), 1000u);
        // The pictures go to the folder this variable names, or to the system's temporary folder
        // when it is unset or empty. Files of the same name are overwritten.
        const char* keep = std::getenv("PEMLARK_UI_SCREEN_DIR");
        const std::filesystem::path dir = keep && *keep ? std::filesystem::path(keep) : std::filesystem::temp_directory_path();
        std::filesystem::create_directories(dir);
        std::ofstream(dir / (std::string(name) + ".png"), std::ios::binary)
            .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
    }
    // The theme is shared by the whole process, so the tests that run later get the dark one
    // again.
    setCurrentTheme(Theme::dark);
}

// The preview returns the dot's distance from the top of a track 206 high. A sweep goes through
// progress 0/72 to 72/72, which is 73 ticks, but a fresh state shows 1/72 first, so its first rise
// reaches the top at index 71.
TEST(EasingPreview, TheDotRisesForSeventyThreeTicksThenFallsWithTheCurvesTiming) {
    timeline::EasingPreviewState state;
    const EasingCurve in = EasingCurve::withIntensity(Kind::quadratic, EasingMode::easeIn, 1);
    std::vector<double> ys;
    // Indices 0 to 71 are the rise, 72 to 144 the fall, and 145 is the first tick of the next
    // rise. The order matters, since each call moves the state on by one tick.
    for (int i = 0; i < 73 * 2; ++i) ys.push_back(timeline::easingPreviewTick(state, in, 206));
    EXPECT_NEAR(ys[0], 206 * (1 - in.ease(1.0 / 72)), 1e-3) << "the first tick starts at the bottom";
    EXPECT_NEAR(ys[71], 0, 1e-3) << "tick 72 reaches the top";
    EXPECT_NEAR(ys[72], 0, 1e-3) << "tick 73 begins the fall at the top";
    // Index 108 is halfway through the fall in time, but an ease-in curve has covered less than
    // half the way by then, so the dot is still in the upper half.
    EXPECT_NEAR(ys[72 + 36], 206 * in.ease(36.0 / 72), 1e-3) << "eased, not linear";
    EXPECT_LT(ys[72 + 36], 206 * 0.5);
    EXPECT_NEAR(ys[144], 206, 1e-3) << "down after the second sweep";
    EXPECT_NEAR(ys[145], 206, 1e-3) << "and rising again from the bottom";
    // The flag is set at the turn into the new rise, so the next tick, at 1/72, must lie above the
    // bottom.
    EXPECT_TRUE(state.reversed);
    EXPECT_LT(timeline::easingPreviewTick(state, in, 206), 206);
}

// The function builds the new curve without touching a clip. An empty result means there is
// nothing to write, either because the value is not a finite number or because the curve has no
// such setting.
TEST(EasingSettings, ValuesReplaceOneSettingAndNonNumbersAreRefused) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const EasingCurve quadratic = EasingCurve::withIntensity(Kind::quadratic, EasingMode::easeOut, 1);
    const EasingCurve bounce = EasingCurve::bounce(EasingMode::easeIn, 0.7f, 0.2f);
    const EasingCurve loop = EasingCurve::loop(3);
    using S = timeline::EasingSetting;
    struct Case {
        EasingCurve curve;
        S setting;
        double value;
        std::optional<EasingCurve> expected;
    };
    // For the loop, 1.9 is cut to 1, while 0.2 and -5 are raised to 1. The number 1e300 does not
    // fit in 64 bits, and converting it directly would be undefined, so it becomes the largest
    // count. The limit of 20 belongs to the slider and is not applied here.
    for (const Case& c : {
             Case{quadratic, S::intensity, 0.25, EasingCurve::withIntensity(Kind::quadratic, EasingMode::easeOut, 0.25f)},
             Case{quadratic, S::intensity, nan, std::nullopt},
             Case{quadratic, S::intensity, inf, std::nullopt},
             Case{quadratic, S::bounciness, 0.5, std::nullopt},
             Case{bounce, S::bounciness, 0.4, EasingCurve::bounce(EasingMode::easeIn, 0.4f, 0.2f)},
             Case{bounce, S::firstBounceRatio, 0.9, EasingCurve::bounce(EasingMode::easeIn, 0.7f, 0.9f)},
             Case{bounce, S::firstBounceRatio, -inf, std::nullopt},
             Case{loop, S::previousKeyframes, 1.9, EasingCurve::loop(1)},
             Case{loop, S::previousKeyframes, 20, EasingCurve::loop(20)},
             Case{loop, S::previousKeyframes, 0.2, EasingCurve::loop(1)},
             Case{loop, S::previousKeyframes, -5, EasingCurve::loop(1)},
             Case{loop, S::previousKeyframes, 1e300, EasingCurve::loop(std::numeric_limits<int64_t>::max())},
             Case{loop, S::previousKeyframes, nan, std::nullopt},
             Case{EasingCurve::hold(), S::intensity, 0.5, std::nullopt},
         }) {
        SCOPED_TRACE(::testing::Message() << int(c.setting) << " " << c.value);
        EXPECT_EQ(timeline::easingWithSetting(c.curve, c.setting, c.value), c.expected);
    }
    using P = timeline::CustomEasingPreset;
    // The presets place the two control points on the edges of the square. Ease in out is the
    // symmetric one: its points are at 2/3 on the bottom edge and 1/3 on the top.
    EXPECT_EQ(timeline::customEasing(P::easeIn), EasingCurve::custom({1, 0}, {1, 1}));
    EXPECT_EQ(timeline::customEasing(P::easeInOut), EasingCurve::custom({2.0f / 3, 0}, {1.0f / 3, 1}));
    EXPECT_EQ(timeline::customEasing(P::easeOut), EasingCurve::custom({0, 0}, {0, 1}));
}

}  // namespace
}  // namespace pemlark
