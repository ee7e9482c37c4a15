#pragma once
// The brush editor's pencil-calibration overlay: the force and angles of the stylus on the pad,
// with their extremes since the last touch began, as four lines of text. Shown only while the
// Settings-app switch "recovery_setting_debug_pencil_calibration" is on when the screen loads.
// The pad's touches reach it through an observing recogniser that never recognises, so the
// brush tool's strokes go on as without it. Main thread only.
#include "platform/ui/core/Touch.hpp"
#include "platform/ui/input/GestureRecognizer.hpp"

#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace pemlark {

namespace ui {
class TextView;
class View;
}

// Extremes of the readings since the last touch began; reset: plus infinity for the minimums,
// minus infinity for the maximums.
struct PencilDebugInfo {
    float minForce = std::numeric_limits<float>::infinity();
    float maxForce = -std::numeric_limits<float>::infinity();
    float minPerpForce = std::numeric_limits<float>::infinity();
    float maxPerpForce = -std::numeric_limits<float>::infinity();
    float minTilt = std::numeric_limits<float>::infinity();
    float maxTilt = -std::numeric_limits<float>::infinity();
    bool operator==(const PencilDebugInfo&) const = default;
};

// One touch's readings: force along the stylus (force over its maximum), the pressure-curve
// force the brush uses, altitude and azimuth in radians.
struct PencilDebugReading {
    float axisForce = 0;
    float perpForce = 0;
    float tilt = 0;
    float azimuth = 0;
    bool operator==(const PencilDebugReading&) const = default;
};

// The readings of the touch; the azimuth in the coordinates of the touch's own view.
[[nodiscard]] PencilDebugReading pencilDebugReading(const ui::Touch& touch);
// The extremes widened by the reading.
void widenPencilDebugInfo(PencilDebugInfo& info, const PencilDebugReading& reading);
// "Axis Force: …", "Perp. Force: …", "Tilt: …", "Azimuth: …", joined by line feeds; forces in
// whole percent, angles in whole degrees.
[[nodiscard]] std::string pencilDebugText(const PencilDebugReading& reading, const PencilDebugInfo& info);

// Hands every began and moved touch set it sees to its closures and never recognises: it is
// never failed by, nor fails, the recognisers of the same touches, and cancels no view's touches.
class PencilDebugTouchObserver final : public ui::GestureRecognizer {
public:
    using Handler = std::function<void(const ui::TouchSet& touches)>;
    PencilDebugTouchObserver(Handler began, Handler moved);

    void touchesBegan(const ui::TouchSet& touches, const ui::TouchEvent& event) override;
    void touchesMoved(const ui::TouchSet& touches, const ui::TouchEvent& event) override;
    [[nodiscard]] bool canPrevent(ui::GestureRecognizer& other) override;
    [[nodiscard]] bool canBePrevented(ui::GestureRecognizer& by) override;

private:
    Handler mBegan;
    Handler mMoved;
};

// The overlay over the pad: a read-only text view in a monospaced font that lets touches
// through, fed by an observer on the pad's view. A began touch set resets the extremes; either
// kind feeds its first touch, whose readings widen the extremes and are shown.
class PencilDebugOverlay final : public std::enable_shared_from_this<PencilDebugOverlay> {
    struct Passkey {};

public:
    // Below the pad's top by this, in a monospaced font this big.
    static constexpr double TOP_OFFSET = 50;
    static constexpr double FONT_SIZE = 20;

    // The text view over the pad's view, as wide and high as it, and the observer on it.
    static std::shared_ptr<PencilDebugOverlay> make(const std::shared_ptr<ui::View>& padView);
    explicit PencilDebugOverlay(Passkey);

    [[nodiscard]] const std::shared_ptr<ui::TextView>& textView() const { return mTextView; }
    [[nodiscard]] const PencilDebugInfo& info() const { return mInfo; }
    void touchesBegan(const ui::TouchSet& touches);
    void touchesMoved(const ui::TouchSet& touches);
    // Nothing without a touch.
    void show(const ui::Touch* touch);

private:
    std::shared_ptr<ui::TextView> mTextView;
    PencilDebugInfo mInfo;
};

}  // namespace pemlark
