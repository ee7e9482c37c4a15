#pragma once
// What every recogniser of a continuous edit adds to its platform recogniser: the state of the
// protocol and the edit group of its gestures, with the way a history is connected.
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/canvas/EditHistory.hpp"

#include <memory>

namespace pemlark {

template <class Base>
class ContinuousGesture : public Base, public ContinuousGestureRecognizer {
public:
    using State = ui::GestureRecognizer::State;

    ContinuousGestureHistoryContext continuousGestureHistoryContext;

    // Sets the history unless one that is still alive is set.
    void connect(const std::shared_ptr<EditHistory>& history) { continuousGestureHistoryContext.connect(history); }
    // Clears canGenerateHistoryEdits, a flag for the recogniser's owner.
    void doesNotGenerateHistoryEdits() { continuousGestureHistoryContext.canGenerateHistoryEdits = false; }

    [[nodiscard]] State state() const override { return Base::state(); }
};

}  // namespace pemlark
