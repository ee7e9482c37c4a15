#pragma once
// The canvas's drawing recogniser. It follows exactly one touch, a stylus at once or a finger
// after CANCELLATION_INTERVAL, and turns it into pencil input sets for its delegate, the active
// drawing tool: one pencilInputsDidBegin() and exactly one pencilInputsDidEnd(cancelled:) per
// stroke, the stroke bracketed in one history edit group. A running pinch blocks strokes and a
// finger stroke older than PINCH_CANCEL_DELAY cancels the pinch. At the start of a stroke,
// samples whose force the platform will still correct are held back until corrected. Made with
// std::make_shared. Main thread only.
#include "engine/canvas/ContinuousGesture.hpp"
#include "engine/canvas/PencilInput.hpp"
#include "engine/core/CubicSplineControlCurve.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "platform/ui/input/GestureRecognizer.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace pemlark {

namespace ui {
class Timer;
}

class PinchTransformController;

class PencilInputGestureRecognizerDelegate {
public:
    virtual ~PencilInputGestureRecognizerDelegate() = default;
    // New samples of the running stroke.
    virtual void didReceive(const PencilInputSet& inputs) = 0;
    virtual void pencilInputsDidBegin() = 0;
    virtual void pencilInputsDidEnd(bool cancelled) = 0;
};

// The touch's force divided by its maximum (1 without one); a finger with no force counts as 1;
// a stylus's is further divided by the sine of its altitude (at least 0.00001) and clamped to
// 0...1.
[[nodiscard]] double normalizedForce(const ui::Touch& touch);

class PencilInputGestureRecognizer : public ContinuousGesture<ui::GestureRecognizer> {
public:
    static constexpr double PINCH_CANCEL_DELAY = 0.3;              // seconds
    static constexpr double CANCELLATION_INTERVAL = 0.03;          // seconds
    static constexpr double INITIAL_FORCE_ERROR_THRESHOLD = 0.1;   // raw force

    struct PressureCurve {
        CubicSplineControlCurve curve;
        CubicSplitControlCurveEvaluationData evaluationData;
    };

    PencilInputGestureRecognizer();
    ~PencilInputGestureRecognizer() override;

    std::weak_ptr<PencilInputGestureRecognizerDelegate> pencilDelegate;
    std::weak_ptr<PinchTransformController> pinchRecToCancel;
    // Conversion settings (makeInput).
    bool shouldTransformInputPoints = true;
    // The current view-pixels-to-world transform, read at the start of each touch sequence.
    std::function<AffineTransform()> getInputToWorld;
    AffineTransform inputToWorld;
    std::optional<AffineTransform> worldToSurface;
    bool reportCoalescedTouches = true;
    bool fingerTouchesAllowed = true;
    std::optional<PressureCurve> customPressureCurve;

    [[nodiscard]] bool duringStroke() const { return mDuringStroke; }
    [[nodiscard]] bool isInInitialInputSection() const { return mIsInInitialInputSection; }
    [[nodiscard]] std::optional<double> initialTimestamp() const { return mInitialTimestamp; }
    [[nodiscard]] const std::shared_ptr<ui::Touch>& trackedTouch() const { return mTrackedTouch; }
    [[nodiscard]] std::optional<float> previousAzimuth() const { return mPreviousAzimuth; }
    [[nodiscard]] std::optional<float> previousRoll() const { return mPreviousRoll; }
    // Held-back samples by estimation update index, and those that came while some were held.
    [[nodiscard]] const std::map<uint64_t, std::shared_ptr<ui::Touch>>& estimatedTouches() const {
        return mEstimatedTouches;
    }
    [[nodiscard]] const ui::TouchSet& bufferedTouches() const { return mBufferedTouches; }

    // What positions go through: identity without point transformation, else inputToWorld then
    // worldToSurface when set.
    [[nodiscard]] AffineTransform inputToSurface() const;
    // The sample of one touch (real, coalesced or predicted); updates the continuity state.
    // Allocation-free.
    [[nodiscard]] PencilInput makeInput(const ui::Touch& touch, bool isPredicted);

    // A running stroke ends as cancelled before the state becomes cancelled or failed.
    void setState(State state) override;

    // A stroke running already ends as cancelled first.
    void beginStroke();
    // Nothing outside a stroke. Ending normally first delivers the held-back samples.
    void endStroke(bool cancelled);

    void touchesBegan(const ui::TouchSet& touches, const ui::TouchEvent& event) override;
    void touchesMoved(const ui::TouchSet& touches, const ui::TouchEvent& event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::TouchEvent& event) override;
    void touchesCancelled(const ui::TouchSet& touches, const ui::TouchEvent& event) override;
    void touchesEstimatedPropertiesUpdated(const ui::TouchSet& touches) override;
    void reset() override;

private:
    bool processTrackedTouches(const ui::TouchSet& touches, const ui::TouchEvent* event);
    void handleTouches(const ui::TouchSet& touches, const std::optional<ui::TouchSet>& predicted, bool isUpdate);
    void releaseHeldSamples();
    [[nodiscard]] bool pinchIsRunning() const;
    void failCancellingStroke();

    bool mDuringStroke = false;
    bool mIsInInitialInputSection = true;
    std::shared_ptr<ui::Timer> mFingerStartTimer;
    std::optional<double> mInitialTimestamp;
    std::shared_ptr<ui::Touch> mTrackedTouch;
    std::optional<float> mPreviousAzimuth;
    std::optional<float> mPreviousRoll;
    std::map<uint64_t, std::shared_ptr<ui::Touch>> mEstimatedTouches;
    ui::TouchSet mBufferedTouches;
};

}  // namespace pemlark
