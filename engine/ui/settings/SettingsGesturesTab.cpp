// The gestures tab: touch and stylus gestures switched and tuned.
#include "engine/ui/settings/SettingsTabs.hpp"

#include "engine/toolkit/inputs/ValueFormat.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace pemlark::settings {
namespace {

using P = Preferences;
using G = P::Gestures;

// Seconds a finished stroke is held before it becomes a shape.
constexpr double SETTINGS_AUTO_SHAPE_MIN_HOLD = 0.1;
// Both bounds are used twice, as the ends of the slider and as the clamp in its write, so the
// track and the stored range stay the same when one of them is changed here.
constexpr double SETTINGS_AUTO_SHAPE_MAX_HOLD = 1.5;

// 0 … 1, not above 0 (or not a number) giving 0.
float clampedUnit(float value) { return value > 0 ? std::min(value, 1.0f) : 0.0f; }

// Hands the change a copy of the whole gestures value and stores that copy back, so the fields it
// leaves alone keep their values. With the screen gone nothing happens. The closure holds change
// by reference, which ties it to the length of this call: setPreference has to run it before
// returning.
void changeGestures(const Screen& screen, const std::function<void(G&)>& change) {
    if (const auto s = screen.lock())
        s->setPreference([&](P& p) {
            G gestures = p.gestures();
            change(gestures);
            p.setGestures(gestures);
        });
}

// The pointer to member picks the switch, and the same pointer serves the read and the write, so a
// row cannot show one field and change another. It is captured by value because the closures
// outlive this call.
AnyInspectorControl gestureToggle(const Screen& screen, std::string_view labelKey, bool G::*field) {
    return preferenceToggle(
        screen, labelKey, [field](const P& p) { return p.gestures().*field; },
        [field](P& p, bool value) {
            // The setter takes the gestures as a whole, so the write starts from the current
            // value; starting from a fresh G would reset the other gestures.
            G gestures = p.gestures();
            gestures.*field = value;
            p.setGestures(gestures);
        });
}

// Same round as gestureToggle, one level deeper: the field lies in pageFlipOptions, yet the whole
// gestures value is still what gets written.
AnyInspectorControl pageFlipToggle(const Screen& screen, std::string_view labelKey, bool PageFlipOptions::*field) {
    return preferenceToggle(
        screen, labelKey, [field](const P& p) { return p.gestures().pageFlipOptions.*field; },
        [field](P& p, bool value) {
            G gestures = p.gestures();
            gestures.pageFlipOptions.*field = value;
            p.setGestures(gestures);
        });
}

// A slider over one gesture value: fallback once the screen is gone; each step of a drag writes.
AnyInspectorControl gestureSlider(const Screen& screen, std::string_view labelKey, float min, float max,
                                  std::shared_ptr<const ValueFormat<float>> format, float fallback,
                                  std::function<float(const G&)> read, std::function<void(G&, float)> write) {
    return labelledSlider(
        GUID(), labelKey, min, max, std::move(format),
        [screen, fallback, read] {
            // Two things can be absent here, the screen and its preferences, and either one leads
            // to the fallback. The sliders of this tab all pass 1 for it.
            const auto s = screen.lock();
            const auto preferences = s ? s->preferences() : nullptr;
            return preferences ? read(preferences->gestures()) : fallback;
        },
        [screen, write](const ContinuousValue<float>& value) {
            // The inner closure borrows write and value, which is enough because changeGestures is
            // done with it before this handler returns.
            changeGestures(screen, [&](G& g) { write(g, value.currentValue); });
        });
}

}  // namespace

// The groups and the rows inside them appear in the order they are pushed and listed. The controls
// keep the screen only through the weak Screen handle, so a control that outlives the sheet does
// not keep it alive.
std::vector<InspectorControlGroup> gesturesTabGroups(const Screen& screen) {
    // The formats are made once, on the first call, and shared as const by the sliders of later
    // calls too; a format with state of its own could not be kept this way.
    static const std::shared_ptr<const ValueFormat<float>> PERCENT = std::make_shared<PercentageFloatFormat>(0);
    static const std::shared_ptr<const ValueFormat<float>> SECONDS =
        std::make_shared<AbsoluteFloatFormat>(AbsoluteFloatFormatOptions{2, 0, false, "s", true});
    static const std::shared_ptr<const ValueFormat<float>> WHOLE = std::make_shared<IntFloatFormat>();

    // Kept in a variable instead of being listed directly, because its change handler is wrapped
    // below before the row is copied into its group. The write clamps: 1.2 is stored as 1, and
    // -0.5 as 0.
    AnyInspectorControl touchSensitivity = gestureSlider(
        screen, "settings.touch_sensitivity", 0, 1, PERCENT, 1, [](const G& g) { return g.touchSensitivity; },
        [](G& g, float v) { g.touchSensitivity = clampedUnit(v); });
    // The touch-size limit follows the stored sensitivity at once.
    {
        // Works on a copy of the slider inside the type-erased control. The pointer is
        // dereferenced without a test, so gestureSlider has to go on returning a SliderControl.
        SliderControl slider = *touchSensitivity.as<SliderControl>();
        // The old handler is copied into the new one before the assignment replaces it. It runs
        // first because the refresh has to find the new sensitivity already stored; the other way
        // round the limit would lag one step behind the drag.
        slider.onChange = [screen, change = slider.onChange](const ContinuousValue<float>& value) {
            change(value);
            if (const auto s = screen.lock())
                if (const auto preferences = s->preferences()) preferences->refreshTouchMajorRadiusLimit();
        };
        // The edited copy has to be put back before the general group is built, since the group's
        // list copies the control as it is at that moment.
        touchSensitivity = slider;
    }

    std::vector<InspectorControlGroup> groups;
    groups.push_back(settingsGroup("settings.tab.general",
                            {gestureToggle(screen, "settings.finger_drawing_enabled", &G::fingerDrawingEnabled),
                             gestureToggle(screen, "settings.rotate_with_pinch", &G::rotateWithPinchZoom),
                             gestureToggle(screen, "settings.pinch_to_focus_canvas", &G::quickPinchToFocusCanvasEnabled),
                             gestureToggle(screen, "settings.double_tap_multiselection_enabled",
                                           &G::doubleTapAndDragMultiselectionEnabled),
                             gestureToggle(screen, "settings.gestures.select_layers_on_canvas", &G::selectLayersOnCanvas),
                             touchSensitivity}));
    // The second key labels the three-finger redo, as stored translations have it.
    groups.push_back(settingsGroup("settings.group.history",
                            {gestureToggle(screen, "settings.history.two_finger_undo", &G::twoFingerTapToUndoEnabled),
                             gestureToggle(screen, "settings.history.three_finger_undo", &G::threeFingerTapToRedoEnabled)}));
    groups.push_back(settingsGroup(
        "settings.group.pipette",
        {gestureToggle(screen, "settings.pipette.finger_press", &G::longPressTouchForPipetteEnabled),
         gestureToggle(screen, "settings.pipette.pencil_press", &G::longPressPencilForPipetteEnabled),
         gestureToggle(screen, "settings.pipette.press_in_fill_tool", &G::longPressForPipetteInFillToolEnabled)}));
    groups.push_back(settingsGroup(
        "settings.group.auto_shape",
        {gestureToggle(screen, "settings.auto_shape.enabled", &G::autoShapeEnabled),
         gestureSlider(
             screen, "settings.auto_shape.hold_delay", float(SETTINGS_AUTO_SHAPE_MIN_HOLD), float(SETTINGS_AUTO_SHAPE_MAX_HOLD),
             SECONDS, 1, [](const G& g) { return float(g.autoShapeHoldDuration); },
             [](G& g, float v) {
                 // The clamp works in double, the type of the constants. A drag to 2 stores 1.5
                 // and 0.05 stores 0.1; a value that is not a number fails the comparison and also
                 // ends at the minimum.
                 const double d = v;
                 g.autoShapeHoldDuration =
                     d > SETTINGS_AUTO_SHAPE_MIN_HOLD ? std::min(d, SETTINGS_AUTO_SHAPE_MAX_HOLD) : SETTINGS_AUTO_SHAPE_MIN_HOLD;
             })}));
    groups.push_back(settingsGroup(
        "settings.group.page_flip",
        {gestureToggle(screen, "settings.page_flip.three_finger_swipe", &G::pageFlipEnabled),
         gestureSlider(
             screen, "settings.page_flip.frame_count", float(PageFlipOptions::minFrameRange),
             float(PageFlipOptions::maxFrameRange), WHOLE, 1, [](const G& g) { return float(g.pageFlipOptions.frameRange); },
             [](G& g, float v) {
                 // The slider deals in floats, so the value passes through clampedInteger on its
                 // way to frameRange. The bounds are the same two that form the ends of the track,
                 // and they have to be changed together.
                 g.pageFlipOptions.frameRange =
                     clampedInteger(v, PageFlipOptions::minFrameRange, PageFlipOptions::maxFrameRange);
             }),
         gestureSlider(
             screen, "settings.page_flip.swipe_sensitivity", 0, 1, PERCENT, 1,
             [](const G& g) { return g.pageFlipOptions.swipeSensitivity; },
             [](G& g, float v) { g.pageFlipOptions.swipeSensitivity = clampedUnit(v); }),
         pageFlipToggle(screen, "settings.page_flip.invert_direction", &PageFlipOptions::inverted),
         pageFlipToggle(screen, "settings.page_flip.reset_frame", &PageFlipOptions::resetToInitialFrame),
         pageFlipToggle(screen, "settings.page_flip.flip_drawings", &PageFlipOptions::flipDrawings)}));
    groups.push_back(settingsGroup(
        "settings.group.text",
        {preferenceSegment<G::TextLayerDragBehaviour>(
            screen, "settings.text.drag_behaviour", [](const P& p) { return p.gestures().textLayerDragBehaviour; },
            [](P& p, G::TextLayerDragBehaviour value) {
                // This setter is handed the Preferences directly, so it does the copy, change and
                // store itself instead of going through changeGestures, which starts from the
                // screen.
                G gestures = p.gestures();
                gestures.textLayerDragBehaviour = value;
                p.setGestures(gestures);
            })}));
    return groups;
}

}  // namespace pemlark::settings
