/*
 * Answers a gesture recogniser's questions from a set of option bits, two optional predicates and
 * two weakly held references. For simultaneous recognition and for waiting on another's failure, a
 * predicate that is set decides alone and the option bit is not consulted. Touch filtering and the
 * scroll view rule use the options without a predicate.
 */
#include "engine/canvas/UniversalGestureRecognizerDelegate.hpp"

#include "platform/ui/controls/ScrollView.hpp"
#include "platform/ui/input/GestureRecognizers.hpp"

namespace pemlark {

bool UniversalGestureRecognizerDelegate::gestureRecognizerShouldReceive(ui::GestureRecognizer&, const ui::Touch& touch) {
    if (auto view = touch.view()) {
        if (auto r = rec.lock(); r && r->view() == view) return true;
        // A touch without a view never gets here, so an expired or unset viewToNotIgnore cannot
        // match by comparing null with null.
        if (viewToNotIgnore.lock() == view) return true;
    }
    return !options.contains(Options::ignoreSubviews);
}

bool UniversalGestureRecognizerDelegate::gestureRecognizerShouldRecognizeSimultaneously(
    ui::GestureRecognizer& recognizer, ui::GestureRecognizer& other) {
    if (simultaneous) return simultaneous(recognizer, other);
    return options.contains(Options::simultaneous);
}

bool UniversalGestureRecognizerDelegate::gestureRecognizerShouldRequireFailure(ui::GestureRecognizer& recognizer,
                                                                               ui::GestureRecognizer& other) {
    if (shouldRequireFailureOf) return shouldRequireFailureOf(recognizer, other);
    return options.contains(Options::requireAllOthersToFail);
}

bool UniversalGestureRecognizerDelegate::gestureRecognizerShouldBeRequiredToFail(ui::GestureRecognizer&,
                                                                                 ui::GestureRecognizer& other) {
    if (!options.contains(Options::requiredToFailByScrollView)) return false;
    // Both casts must succeed: another recogniser on a scroll view, or a pan on a plain view, does
    // not wait.
    if (!dynamic_cast<ui::PanRecognizer*>(&other)) return false;
    return dynamic_cast<ui::ScrollView*>(other.view().get()) != nullptr;
}

void cancel(ui::GestureRecognizer& recognizer) {
    if (!recognizer.isEnabled()) return;
    recognizer.setEnabled(false);
    recognizer.setEnabled(true);
}

void setUniversalDelegate(ui::GestureRecognizer& recognizer,
                          const std::shared_ptr<UniversalGestureRecognizerDelegate>& delegate) {
    recognizer.setDelegate(delegate);
    // Weak, because the recogniser holds the delegate and a strong reference back would keep both
    // alive.
    if (delegate) delegate->rec = recognizer.weak_from_this();
    recognizer.setAccessibilityElements({delegate});
}

}  // namespace pemlark
