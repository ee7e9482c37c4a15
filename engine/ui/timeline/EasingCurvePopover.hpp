#pragma once
// The popover that edits the easing of the selected keyframes: the fourteen curve kinds, the
// ease-in / in-out / out mode, a drawing of the current curve, the current kind's settings in a
// small inspector and, for custom curves, a handle on each control point. It reads and writes one
// easing through its wrapper and redraws from what the wrapper gives back. Opened by the
// timeline's easing button; made anew for each opening. Main thread only.
#include "engine/canvas/GizmoHandle.hpp"
#include "engine/core/EasingCurve.hpp"
#include "engine/ui/inspector/PropertyInspectorView.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark {

namespace ui {
class Label;
class LayoutConstraint;
}
class ActionsPopover;
class EasingCurveMotionVisualization;
class AnimationEditor;
class CurveView;
class EasingCurveValueWrapper;
class PickerListViewBase;
template <class T>
class SegmentedControl;

// The entries of the popover's kind list, in the order and with the raw values of
// EasingCurveRawType.
enum class EasingCurveUIOption : int64_t {
    linear, quadratic, cubic, quartic, quintic, bounce, elastic, exponential, sine, circular, back, hold, loop, custom
};
[[nodiscard]] inline EasingCurveRawType rawType(EasingCurveUIOption option) { return EasingCurveRawType(int64_t(option)); }
[[nodiscard]] inline EasingCurveUIOption uiOption(EasingCurveRawType type) { return EasingCurveUIOption(int64_t(type)); }
// The entry's label, the localised text of the raw type's key (the fourteen looked up together, once).
[[nodiscard]] const std::string& description(EasingCurveUIOption option);

namespace timeline {

// A control point of a custom curve in its square of the curve view (the curve's y grows upwards).
[[nodiscard]] graphics::Point easingControlPointLocation(Float2 control, const graphics::Rect& square);
// The control point a handle dragged to the location stands for: x within 0…1, y within 0…1, or
// −0.5…1.5 with overshoot allowed; none for a square without area.
[[nodiscard]] std::optional<Float2> easingControlPointAt(graphics::Point location, const graphics::Rect& square,
                                                         bool overshoot);

// The settings of the curve kinds that have some.
enum class EasingSetting : uint8_t { intensity, bounciness, firstBounceRatio, previousKeyframes };
// The curve with one setting replaced, mode and the other settings kept; none when the curve's kind
// has no such setting or the value is not a finite number. Previous keyframes take the value
// truncated towards zero, at least 1 (huge values saturate).
[[nodiscard]] std::optional<EasingCurve> easingWithSetting(const EasingCurve& curve, EasingSetting setting, double value);
// A custom curve with both control points' y clamped into 0…1 (x kept); other kinds as they are.
[[nodiscard]] EasingCurve easingWithoutOvershoot(const EasingCurve& curve);

// The moving dot's preview: a tick counter and the sweep's direction (up first).
struct EasingPreviewState {
    static constexpr double FPS = 60;
    static constexpr float DURATION = 1.2f;  // seconds per sweep
    static constexpr float TICKS = float(FPS) * DURATION;
    float currentFrame = 0;
    bool reversed = true;
};
// One tick: the counter on, back to 0 and the other way after TICKS; gives the dot's y in a
// preview of the height (the bottom when the sweep up begins).
[[nodiscard]] double easingPreviewTick(EasingPreviewState& state, const EasingCurve& easing, double height);

// The custom curve's presets.
enum class CustomEasingPreset : uint8_t { linear, easeIn, easeInOut, easeOut };
[[nodiscard]] EasingCurve customEasing(CustomEasingPreset preset);

}  // namespace timeline

class EasingCurvePopover final : public ui::ViewController, public GizmoHandleDelegate, public PropertyInspectorDelegate {
public:
    // From the view's loading until it disappears or the popover is dismissed.
    static bool isShowing;

    static constexpr double VISIBLE_CURVE_VIEW_INSPECTOR_LEFT_OFFSET = 488;
    static constexpr double HIDDEN_CURVE_VIEW_INSPECTOR_LEFT_OFFSET = 162;
    static constexpr double BASE_CONTENT_WIDTH = 148;
    static constexpr double CURVE_VIEW_CONTENT_WIDTH_INCREASE = 335;
    static constexpr double INSPECTOR_CONTENT_WIDTH_INCREASE = 235;

    // The settings of the wrapper's current kind: sliders, or for a custom curve the overshoot
    // toggle and the four presets; none for kinds without settings or without a curve. Each edit
    // hands onChange the whole curve to write.
    [[nodiscard]] static std::optional<InspectorControlGroup> makeInspectorControls(
        const std::shared_ptr<EasingCurveValueWrapper>& wrapper, const std::weak_ptr<AnimationEditor>& editor,
        std::function<void(const EasingCurve&)> onChange);

    EasingCurvePopover();
    ~EasingCurvePopover() override;

    std::weak_ptr<AnimationEditor> editor;
    // Set where the panel is made, with the editor.
    std::weak_ptr<ScreensEngine> engine;
    std::shared_ptr<EasingCurveValueWrapper> propertyWrapper;

    [[nodiscard]] const std::shared_ptr<CurveView>& curveView() const { return mCurveView; }
    [[nodiscard]] const std::shared_ptr<SegmentedControl<EasingMode>>& modeSelector() const { return mModeSelector; }
    // The kind list (a picker of EasingCurveUIOption).
    [[nodiscard]] const std::shared_ptr<PickerListViewBase>& selectionList() const { return mSelectionList; }
    [[nodiscard]] const std::shared_ptr<PropertyInspectorView>& inspector() const { return mInspector; }
    [[nodiscard]] const std::optional<InspectorControlGroup>& inspectorControls() const { return mInspectorControls; }
    [[nodiscard]] const std::shared_ptr<ui::LayoutConstraint>& inspectorLeftConstraint() const { return mInspectorLeft; }
    // The custom curve's handles: id 0 on the first control point, id 1 on the second; made at the
    // first custom curve shown, hidden for other kinds.
    [[nodiscard]] const std::shared_ptr<GizmoHandle>& customCurveOutHandle() const { return mOutHandle; }
    [[nodiscard]] const std::shared_ptr<GizmoHandle>& customCurveInHandle() const { return mInHandle; }
    // The dot that moves with the curve's timing; hidden for a loop.
    [[nodiscard]] std::shared_ptr<ui::View> visualization() const;

    // A kind other than the current one writes its default curve, in the current mode where both
    // have one; the current kind's entry opens the current curve's actions at the entry.
    void onOptionTapped(EasingCurveUIOption option, const std::shared_ptr<ui::View>& cell = nullptr);
    // The current curve's actions: make it the default (unless it is), copy it, paste a copied
    // easing; none without an editor, a wrapper or a curve.
    [[nodiscard]] std::shared_ptr<ActionsPopover> makeCurrentCurveActions();
    void onModeChanged(EasingMode mode);
    void refresh();
    // Builds the settings group anew and hands it to the inspector.
    void refreshInspector();

    [[nodiscard]] std::shared_ptr<Editor> getEditor() override;
    [[nodiscard]] std::shared_ptr<ScreensEngine> getEngine() override;

    std::shared_ptr<ui::View> getDragSpaceView(GizmoHandle& handle) override;
    // Moves the handle's control point to the drag's location, clamped, and writes the curve.
    void gizmoHandleDragged(GizmoHandle& handle) override;
    void gizmoHandleTapped(GizmoHandle&, TapGestureRecognizer&) override {}

protected:
    std::shared_ptr<ui::View> loadView() override;
    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;

private:
    std::shared_ptr<ui::Label> mTitle;
    std::shared_ptr<CurveView> mCurveView;
    std::shared_ptr<SegmentedControl<EasingMode>> mModeSelector;
    std::shared_ptr<PickerListViewBase> mSelectionList;
    std::shared_ptr<PropertyInspectorView> mInspector;
    std::optional<InspectorControlGroup> mInspectorControls;
    std::shared_ptr<ui::LayoutConstraint> mInspectorLeft;
    std::shared_ptr<GizmoHandle> mOutHandle, mInHandle;
    std::shared_ptr<EasingCurveMotionVisualization> mVisualization;

    void placeCustomHandles(const EasingCurve& curve);
};

}  // namespace pemlark
