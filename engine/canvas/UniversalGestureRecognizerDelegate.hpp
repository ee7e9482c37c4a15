#pragma once
// The option-driven delegate almost every recogniser of the program uses: which touches it
// receives, with whom it recognises simultaneously, whose failure it waits for, and whether a
// scroll view's pan waits for it. Attached with setUniversalDelegate, which makes the recogniser
// keep it alive. Main thread only.
#include "platform/ui/input/GestureRecognizer.hpp"

#include <cstdint>
#include <functional>
#include <memory>

namespace pemlark {

namespace ui {
class View;
}

class UniversalGestureRecognizerDelegate final : public ui::GestureRecognizerDelegate {
public:
    // An option set.
    struct Options {
        uint8_t rawValue = 0;

        static const Options ignoreSubviews;              // only touches of its own view or viewToNotIgnore
        static const Options simultaneous;                // with every other, without a predicate
        static const Options requireAllOthersToFail;      // waits for every other, without a predicate
        static const Options requiredToFailByScrollView;  // a scroll view's pan waits for it

        bool operator==(const Options&) const = default;
        constexpr Options operator|(Options o) const { return {static_cast<uint8_t>(rawValue | o.rawValue)}; }
        [[nodiscard]] constexpr bool contains(Options o) const { return (rawValue & o.rawValue) == o.rawValue; }
    };
    using Predicate = std::function<bool(ui::GestureRecognizer&, ui::GestureRecognizer&)>;

    explicit UniversalGestureRecognizerDelegate(Options options) : options(options) {}

    Options options;
    std::weak_ptr<ui::View> viewToNotIgnore;
    Predicate simultaneous;
    Predicate shouldRequireFailureOf;
    std::weak_ptr<ui::GestureRecognizer> rec;

    bool gestureRecognizerShouldReceive(ui::GestureRecognizer& recognizer, const ui::Touch& touch) override;
    bool gestureRecognizerShouldRecognizeSimultaneously(ui::GestureRecognizer& recognizer,
                                                        ui::GestureRecognizer& other) override;
    bool gestureRecognizerShouldRequireFailure(ui::GestureRecognizer& recognizer, ui::GestureRecognizer& other) override;
    bool gestureRecognizerShouldBeRequiredToFail(ui::GestureRecognizer& recognizer,
                                                 ui::GestureRecognizer& other) override;
};

inline constexpr UniversalGestureRecognizerDelegate::Options UniversalGestureRecognizerDelegate::Options::ignoreSubviews{1};
inline constexpr UniversalGestureRecognizerDelegate::Options UniversalGestureRecognizerDelegate::Options::simultaneous{2};
inline constexpr UniversalGestureRecognizerDelegate::Options
    UniversalGestureRecognizerDelegate::Options::requireAllOthersToFail{4};
inline constexpr UniversalGestureRecognizerDelegate::Options
    UniversalGestureRecognizerDelegate::Options::requiredToFailByScrollView{8};

// Cancels a running gesture by disabling and re-enabling an enabled recogniser; a disabled one is
// left alone.
void cancel(ui::GestureRecognizer& recognizer);
// Makes the delegate the recogniser's, points its rec at the recogniser, and has the recogniser
// hold it as its only accessibility element (the delegate reference itself is weak).
void setUniversalDelegate(ui::GestureRecognizer& recognizer,
                          const std::shared_ptr<UniversalGestureRecognizerDelegate>& delegate);

}  // namespace pemlark
