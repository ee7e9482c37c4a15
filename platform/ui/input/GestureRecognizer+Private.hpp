#pragma once
// The gesture arena: the recognisers taking part in the current gestures, and the settling of
// their states after every delivery (touches, hovers, timers, a change from outside). Main
// thread only; read by the ui layer's own files.
#include "platform/ui/input/GestureRecognizer.hpp"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace pemlark::ui {

class GestureArena {
public:
    GestureArena() = delete;

    // While a scope lives, state changes wait; the last scope to end settles them.
    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

    // The recogniser got touches of a gesture, or changed its state.
    static void join(GestureRecognizer& recognizer);
    static void stateDidChange(GestureRecognizer& recognizer);
    // Settles every pending change now unless a scope or a settling is running.
    static void settle();

    // The recogniser's touches as the window delivers them.
    static void addTouch(GestureRecognizer& recognizer, const std::shared_ptr<Touch>& touch);
    static void removeTouch(GestureRecognizer& recognizer, const Touch& touch);
    static void setWindow(GestureRecognizer& recognizer, const std::shared_ptr<Window>& window);
    static void setModifierFlags(GestureRecognizer& recognizer, uint32_t flags);
    static void setEventTimestamp(GestureRecognizer& recognizer, double timestamp);
    // Touches began at a time, each reaching the recognisers paired with it: those waiting for a
    // next tap that none reaches, or that do not take the ones reaching them as that tap, fail.
    using Reach = std::pair<std::shared_ptr<Touch>, std::vector<std::weak_ptr<GestureRecognizer>>>;
    static void touchesBegan(const std::vector<Reach>& began, double timestamp);
    [[nodiscard]] static bool isDone(const GestureRecognizer& recognizer);

private:
    static bool settleOne(GestureRecognizer& r, const std::vector<std::shared_ptr<GestureRecognizer>>& all);
    static bool mustWaitOrFail(GestureRecognizer& r, const std::vector<std::shared_ptr<GestureRecognizer>>& all);
    static bool waitsFor(GestureRecognizer& r, GestureRecognizer& other);
    static void sendActions(GestureRecognizer& r);
    static void resetRecognizer(GestureRecognizer& r);
};

}  // namespace pemlark::ui
