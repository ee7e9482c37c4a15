#pragma once
// The horizontal value slider of panels, toolbars and inspectors: a round thumb over a thin
// track, with precision zones above and below the track, snap values, a remapping of each dragged
// value, a thumb that grows while dragged and a lift-off correction (the value of the last rest
// wins). Every report carries the drag's phase, and one drag is one undo step once a history is
// connected. Main thread only.
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/foundation/RingBuffer.hpp"
#include "platform/ui/controls/Control.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pemlark {

class EditHistory;
class LongPressGestureRecognizer;

namespace ui {
class Animator;
}

class Slider : public ui::Control, public ThemeRefreshing {
public:
    using OnValueChanged = std::function<void(const ContinuousValue<float>&)>;

    struct PrecisionOptions {
        // The running drag's state, zeroed when a drag begins.
        struct TempData {
            double precisionRangeStartX = 0;  // the virtual track's left end, slider points
            double lastDragX = 0;
            int64_t currentPrecisionSegmentIndex = 0;
        };
        bool enabled = true;
        int64_t numberOfPrecisionSteps = 10;  // zone 0 is the track's own band
        double stepHeight = 40;               // points from the vertical centre; above 0
        float stepFactor = 0.75f;             // extra virtual length per zone, times the width
        TempData tempData;
    };
    struct SnappingOptions {
        std::optional<std::vector<float>> snapValues;  // ascending
        float snapThreshold = 0.03f;                   // value units
    };

    // A slider with its drag recogniser added.
    static std::shared_ptr<Slider> make(graphics::Rect frame = {});
    explicit Slider(graphics::Rect frame = {});
    ~Slider() override;

    OnValueChanged onValueChanged;
    std::function<float(float)> valueRemapping = [](float v) { return v; };
    float minimumValue = 0;
    float maximumValue = 1;
    PrecisionOptions precision;
    SnappingOptions snapping;
    // Set when a drag begins: whether the touch lay on the thumb, and the value then.
    bool dragBeganOnThumb = false;
    float valueBeforeDragBegin = 0;

    [[nodiscard]] float value() const { return mValue; }
    // Stores the value as given (no clamping, no handler call) and marks the layout.
    void setValue(float value);
    [[nodiscard]] graphics::Size defaultThumbSize() const { return mDefaultThumbSize; }
    // Resizes the thumb at once only while the control is in its normal state.
    void setDefaultThumbSize(graphics::Size size);
    // While dragged; also the thumb width of the value mapping.
    graphics::Size draggedThumbSize{30, 30};

    [[nodiscard]] const std::shared_ptr<LongPressGestureRecognizer>& dragRec() const { return mDragRec; }
    [[nodiscard]] const std::shared_ptr<ui::View>& thumb() const { return mThumb; }
    [[nodiscard]] const std::shared_ptr<ui::View>& activeTrackView() const { return mActiveTrackView; }
    [[nodiscard]] const std::shared_ptr<ui::Layer>& trackLayer() const { return mTrackLayer; }

    // A history connected before stays.
    void connect(const std::shared_ptr<EditHistory>& history);
    void doesNotGenerateHistoryEdits();
    // The track in the tint at alpha 0.3, resolved for the theme in force.
    void updateTrackColor();
    void refreshTheme() override;

    void layoutSubviews() override;
    // Also inside the thumb where it sticks out of the bounds.
    [[nodiscard]] bool pointInside(graphics::Point p, const ui::Event* event = nullptr) const override;

protected:
    void tintColorDidChange() override;
    // Connects the drag recogniser of a slider just made (what make() does after construction);
    // subclasses' own makers call it.
    static void installDragRecognizer(const std::shared_ptr<Slider>& slider);

private:
    struct LastValueData {
        double timeSinceLastDrag = 0;  // seconds since the sample before
        double time = 0;               // media-clock seconds
        float value = 0;               // before remapping
    };
    struct TempDragData {
        double dragOffset = 0;  // the touch's x from the thumb centre at drag begin
    };

    void handleDrag(LongPressGestureRecognizer& rec);
    void beginDrag(graphics::Point p);
    [[nodiscard]] float snapped(float v, double scale) const;
    void endDrag(const LongPressGestureRecognizer& rec);
    void animateThumb(graphics::Size size);
    [[nodiscard]] bool waitsFor(ui::GestureRecognizer& other) const;

    float mValue = 1;
    graphics::Size mDefaultThumbSize{30, 30};
    RingBuffer<LastValueData> mLastValues{5};
    std::shared_ptr<ui::Layer> mTrackLayer;
    std::shared_ptr<ui::View> mActiveTrackView;
    std::shared_ptr<ui::View> mThumb;
    std::shared_ptr<ui::Animator> mThumbSizeAnimator;
    std::shared_ptr<LongPressGestureRecognizer> mDragRec;
};

}  // namespace pemlark
