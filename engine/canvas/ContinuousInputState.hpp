#pragma once
// The phase of a continuous edit (a drag, a pinch, a slider move) as controls and gizmos report
// it, and the gesture states in the simplified form the tools read.
#include "platform/ui/input/GestureRecognizer.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace pemlark {

// An option set: began 1, changed 2, ended 4, cancelled 12 (ended plus bit 8).
struct ContinuousInputState {
    int8_t rawValue = 0;

    static const ContinuousInputState began;
    static const ContinuousInputState changed;
    static const ContinuousInputState ended;
    static const ContinuousInputState cancelled;

    bool operator==(const ContinuousInputState&) const = default;
    constexpr ContinuousInputState operator|(ContinuousInputState o) const {
        return {static_cast<int8_t>(rawValue | o.rawValue)};
    }
    [[nodiscard]] constexpr bool contains(ContinuousInputState o) const { return (rawValue & o.rawValue) == o.rawValue; }

    // Bit 1, bit 2, bit 4 (so also when cancelled), bit 8.
    [[nodiscard]] constexpr bool isBegan() const { return (rawValue & 1) != 0; }
    [[nodiscard]] constexpr bool isChanged() const { return (rawValue & 2) != 0; }
    [[nodiscard]] constexpr bool isEnded() const { return (rawValue & 4) != 0; }
    [[nodiscard]] constexpr bool isCancelled() const { return (rawValue & 8) != 0; }

    // The names of the members it contains, joined with ", " ("cancelled" only when both its bits
    // are set).
    [[nodiscard]] std::string debugDescription() const;
};

inline constexpr ContinuousInputState ContinuousInputState::began{1};
inline constexpr ContinuousInputState ContinuousInputState::changed{2};
inline constexpr ContinuousInputState ContinuousInputState::ended{4};
inline constexpr ContinuousInputState ContinuousInputState::cancelled{12};

// A value passed through a change callback with the phase of its edit.
template <class T>
struct ContinuousValue {
    T currentValue;
    ContinuousInputState state;
    bool operator==(const ContinuousValue&) const = default;
};

enum class SimplifiedGestureRecState : uint8_t { began, changed, ended };

// began and changed as they are; possible, ended, cancelled and failed as ended.
[[nodiscard]] SimplifiedGestureRecState simplified(ui::GestureRecognizer::State state);
// The phase of the edit a gesture drives: began and changed as they are, cancelled and failed as
// cancelled, possible and ended as ended.
[[nodiscard]] ContinuousInputState continuousInputState(ui::GestureRecognizer::State state);
// "possible" … "failed" for raw values 0 to 5, "unknown" otherwise.
[[nodiscard]] std::string_view debugDescription(ui::GestureRecognizer::State state);

// The protocol of the recognisers whose gestures are continuous edits: their platform state.
class ContinuousGestureRecognizer {
public:
    virtual ~ContinuousGestureRecognizer() = default;
    [[nodiscard]] virtual ui::GestureRecognizer::State state() const = 0;
};

}  // namespace pemlark
