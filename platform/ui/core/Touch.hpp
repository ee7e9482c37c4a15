#pragma once
// Touches: one finger or stylus on the screen, followed from its first contact until it lifts,
// and the events that carry them. A Touch object keeps its identity for the whole contact and
// takes each new state of it; the coalesced, predicted and updated samples an event hands out
// are separate Touch objects of the same contact. Positions are window points (y down); angles
// are radians. Main thread only.
#include "platform/graphics/Geometry.hpp"
#include "platform/ui/core/TouchType.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace pemlark::ui {

class View;
class Window;

[[nodiscard]] std::optional<TouchType> touchTypeFromRaw(int64_t raw);

enum class TouchPhase : uint8_t { began, moved, stationary, ended, cancelled };

// Properties of a sample (an option set): the ones that are estimates, and of those the ones a
// later update will correct.
enum TouchProperty : uint8_t {
    TOUCH_PROPERTY_FORCE = 1,
    TOUCH_PROPERTY_AZIMUTH = 2,
    TOUCH_PROPERTY_ALTITUDE = 4,
    TOUCH_PROPERTY_LOCATION = 8,
    TOUCH_PROPERTY_ROLL = 16,
};

// The mouse buttons a contact was pressed with (an option set); none for fingers and pens.
enum EventButtonMask : uint8_t {
    EVENT_BUTTON_MASK_NONE = 0,
    EVENT_BUTTON_MASK_PRIMARY = 1,
    EVENT_BUTTON_MASK_SECONDARY = 2,
};

// What the input device reported of one contact at one time.
struct TouchSample {
    double timestamp = 0;  // seconds of the media clock
    graphics::Point preciseLocation;
    TouchType type = TouchType::direct;
    double force = 0;
    double maximumPossibleForce = 0;  // 0: the device senses no force
    double altitudeAngle = 1.5707963267948966;  // 0 flat on the screen, π/2 upright
    double azimuthAngle = 0;  // direction the stylus points, in window space
    double rollAngle = 0;     // 0 where the device reports none
    double majorRadius = 0;   // points: the contact's radius along its major axis (fingers)
    double majorRadiusTolerance = 0;
    uint8_t estimatedProperties = 0;
    uint8_t estimatedPropertiesExpectingUpdates = 0;
    // Set on samples whose estimated properties will be updated; the update carries it again.
    std::optional<uint64_t> estimationUpdateIndex;

    bool operator==(const TouchSample&) const = default;
};

class Touch {
public:
    Touch(uint64_t identifier, TouchPhase phase, const TouchSample& sample, std::weak_ptr<View> view,
          std::weak_ptr<Window> window, double screenScale, uint8_t buttonMask = EVENT_BUTTON_MASK_NONE);
    Touch(const Touch&) = delete;
    Touch& operator=(const Touch&) = delete;

    // The same for every sample of one contact.
    [[nodiscard]] uint64_t identifier() const { return mIdentifier; }
    [[nodiscard]] TouchPhase phase() const { return mPhase; }
    [[nodiscard]] double timestamp() const { return mSample.timestamp; }
    [[nodiscard]] TouchType type() const { return mSample.type; }
    // The buttons the contact was pressed with (EventButtonMask).
    [[nodiscard]] uint8_t buttonMask() const { return mButtonMask; }
    // The view the contact began on (its hit-test view); none when it began outside every view.
    [[nodiscard]] std::shared_ptr<View> view() const { return mView.lock(); }
    [[nodiscard]] std::shared_ptr<Window> window() const { return mWindow.lock(); }
    // In the view's coordinates; a null view means window coordinates. location() is the precise
    // location rounded to the screen's pixels.
    [[nodiscard]] graphics::Point location(const View* view) const;
    [[nodiscard]] graphics::Point preciseLocation(const View* view) const;
    [[nodiscard]] graphics::Point previousLocation(const View* view) const;
    [[nodiscard]] double force() const { return mSample.force; }
    [[nodiscard]] double maximumPossibleForce() const { return mSample.maximumPossibleForce; }
    [[nodiscard]] double altitudeAngle() const { return mSample.altitudeAngle; }
    // The azimuth measured in the view's coordinates (a null view: the window's).
    [[nodiscard]] double azimuthAngle(const View* view) const;
    [[nodiscard]] double rollAngle() const { return mSample.rollAngle; }
    [[nodiscard]] double majorRadius() const { return mSample.majorRadius; }
    [[nodiscard]] double majorRadiusTolerance() const { return mSample.majorRadiusTolerance; }
    [[nodiscard]] uint8_t estimatedProperties() const { return mSample.estimatedProperties; }
    [[nodiscard]] uint8_t estimatedPropertiesExpectingUpdates() const {
        return mSample.estimatedPropertiesExpectingUpdates;
    }
    [[nodiscard]] std::optional<uint64_t> estimationUpdateIndex() const { return mSample.estimationUpdateIndex; }
    [[nodiscard]] const TouchSample& sample() const { return mSample; }

    // The window's delivery: the contact's next state.
    void update(TouchPhase phase, const TouchSample& sample);
    // A separate touch of the same contact with another sample (coalesced, predicted, updated).
    [[nodiscard]] std::shared_ptr<Touch> snapshot(TouchPhase phase, const TouchSample& sample) const;

private:
    uint64_t mIdentifier;
    TouchPhase mPhase;
    TouchSample mSample;
    graphics::Point mPreviousLocation;  // window points
    std::weak_ptr<View> mView;
    std::weak_ptr<Window> mWindow;
    double mScreenScale;
    uint8_t mButtonMask;
};

using TouchSet = std::vector<std::shared_ptr<Touch>>;

// What an event carries: touches, key presses, scroll steps or hovers.
enum class EventType : uint8_t { touches, motion, remoteControl, presses, scroll, hover, transform };

// One delivery of input, its kind and its time (seconds of the media clock). Hit tests are
// given the event they are for (none when a test asks outside any event).
class Event {
public:
    Event(EventType type, double timestamp) : mType(type), mTimestamp(timestamp) {}
    virtual ~Event() = default;
    [[nodiscard]] EventType type() const { return mType; }
    [[nodiscard]] double timestamp() const { return mTimestamp; }

private:
    EventType mType;
    double mTimestamp;
};

// One delivery of touches: every touch that is down, with the coalesced samples of those that
// changed and their predicted samples.
class TouchEvent final : public Event {
public:
    struct Entry {
        std::shared_ptr<Touch> touch;
        TouchSet coalesced;  // oldest first, the last one equal to the touch's new state
        std::optional<TouchSet> predicted;
    };

    TouchEvent(double timestamp, std::vector<Entry> entries, uint32_t modifierFlags = 0)
        : Event(EventType::touches, timestamp), mEntries(std::move(entries)), mModifierFlags(modifierFlags) {}

    [[nodiscard]] TouchSet allTouches() const;
    // None for a touch the event does not carry.
    [[nodiscard]] std::optional<TouchSet> coalescedTouches(const Touch& touch) const;
    [[nodiscard]] std::optional<TouchSet> predictedTouches(const Touch& touch) const;
    [[nodiscard]] const std::vector<Entry>& entries() const { return mEntries; }
    // The keyboard's modifiers (KeyModifierFlags) held as the event came.
    [[nodiscard]] uint32_t modifierFlags() const { return mModifierFlags; }
    // The buttons of every touch it carries.
    [[nodiscard]] uint8_t buttonMask() const;

private:
    std::vector<Entry> mEntries;
    uint32_t mModifierFlags;
};

}  // namespace pemlark::ui
