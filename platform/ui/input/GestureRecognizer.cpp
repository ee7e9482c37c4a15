#include "platform/ui/input/GestureRecognizer.hpp"

#include "platform/ui/core/View.hpp"
#include "platform/ui/input/GestureRecognizer+Private.hpp"
#include "platform/ui/window/Window.hpp"

#include <algorithm>

namespace pemlark::ui {

using State = GestureRecognizer::State;

// Delegate defaults.

bool GestureRecognizerDelegate::gestureRecognizerShouldReceive(GestureRecognizer&, const Touch&) { return true; }
bool GestureRecognizerDelegate::gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer&,
                                                                               GestureRecognizer&) {
    return false;
}
bool GestureRecognizerDelegate::gestureRecognizerShouldRequireFailure(GestureRecognizer&, GestureRecognizer&) {
    return false;
}
bool GestureRecognizerDelegate::gestureRecognizerShouldBeRequiredToFail(GestureRecognizer&, GestureRecognizer&) {
    return false;
}

std::string_view toString(State state) {
    switch (state) {
    case State::possible: return "possible";
    case State::began: return "began";
    case State::changed: return "changed";
    case State::ended: return "ended";
    case State::cancelled: return "cancelled";
    case State::failed: return "failed";
    }
    return "unknown";
}

// The recogniser.

GestureRecognizer::GestureRecognizer() = default;
GestureRecognizer::~GestureRecognizer() = default;

void GestureRecognizer::setState(State state) {
    if (state == State::changed && mState == State::changed) mChangedAgain = true;
    if (state == State::began && mReportedState == State::possible) mBeganUnreported = true;
    mState = state;
    GestureArena::stateDidChange(*this);
}

void GestureRecognizer::setEnabled(bool enabled) {
    if (enabled == mEnabled) return;
    GestureArena::Scope scope;
    mEnabled = enabled;
    if (enabled) return;
    if (mState == State::began || mState == State::changed) {
        setState(State::cancelled);
    } else if (mState == State::possible && (!mTouches.empty() || awaitsNextTap())) {
        setState(State::failed);
    }
}

uint64_t GestureRecognizer::addTarget(Action action) {
    const uint64_t id = mNextTargetId++;
    mTargets.emplace_back(id, std::move(action));
    return id;
}

void GestureRecognizer::removeTarget(uint64_t id) {
    std::erase_if(mTargets, [id](const auto& t) { return t.first == id; });
}

bool GestureRecognizer::allows(TouchType type) const {
    return std::find(mAllowedTouchTypes.begin(), mAllowedTouchTypes.end(), type) != mAllowedTouchTypes.end();
}

bool GestureRecognizer::allowsButtons(uint8_t buttonMask) const {
    const bool secondary = (buttonMask & EVENT_BUTTON_MASK_SECONDARY) != 0;
    return secondary ? (mButtonMaskRequired & EVENT_BUTTON_MASK_SECONDARY) != 0
                     : (mButtonMaskRequired & EVENT_BUTTON_MASK_PRIMARY) != 0;
}

void GestureRecognizer::requireToFail(const std::shared_ptr<GestureRecognizer>& other) {
    mRequiredToFail.push_back(other);
}

graphics::Point GestureRecognizer::location(const View* view) const {
    if (mTouches.empty() && mLiftedTouches.empty()) {
        if (!mScrollLocation) return {};
        return view ? view->convertFromView(*mScrollLocation, nullptr) : *mScrollLocation;
    }
    const TouchSet& touches = mTouches.empty() ? mLiftedTouches : mTouches;
    graphics::Point sum;
    for (const auto& t : touches) {
        const graphics::Point p = t->location(view);
        sum.x += p.x;
        sum.y += p.y;
    }
    const double n = static_cast<double>(touches.size());
    return {sum.x / n, sum.y / n};
}

graphics::Point GestureRecognizer::locationOfTouch(int64_t index, const View* view) const {
    if (index < 0 || index >= numberOfTouches()) return {};
    return mTouches[static_cast<size_t>(index)]->location(view);
}

bool GestureRecognizer::acceptsScroll(const ScrollInput&) const { return false; }
void GestureRecognizer::scrollBegan(const ScrollInput& input) { mScrollLocation = input.location; }
void GestureRecognizer::scrollMoved(const ScrollInput& input) { mScrollLocation = input.location; }
void GestureRecognizer::scrollEnded(const ScrollInput& input) { mScrollLocation = input.location; }

void GestureRecognizer::touchesBegan(const TouchSet&, const TouchEvent&) {}
void GestureRecognizer::touchesMoved(const TouchSet&, const TouchEvent&) {}
void GestureRecognizer::touchesEnded(const TouchSet&, const TouchEvent&) {}
void GestureRecognizer::touchesCancelled(const TouchSet&, const TouchEvent&) {}
void GestureRecognizer::touchesEstimatedPropertiesUpdated(const TouchSet&) {}
void GestureRecognizer::reset() {}
bool GestureRecognizer::shouldRequireFailureOf(GestureRecognizer&) { return false; }
bool GestureRecognizer::shouldBeRequiredToFailBy(GestureRecognizer&) { return false; }
bool GestureRecognizer::canPrevent(GestureRecognizer&) { return true; }
bool GestureRecognizer::canBePrevented(GestureRecognizer&) { return true; }
void GestureRecognizer::hoverMoved(const HoverSample&, bool) {}
void GestureRecognizer::hoverEnded(const HoverSample&) {}

// The arena.

namespace {

struct ArenaState {
    std::vector<std::weak_ptr<GestureRecognizer>> members;
    int scopes = 0;
    bool settling = false;
};

ArenaState& arena() {
    static ArenaState state;
    return state;
}

bool isRunning(State s) { return s == State::began || s == State::changed; }

bool simultaneous(GestureRecognizer& a, GestureRecognizer& b) {
    // A hover follows the pointer without a press: it shares no touch or scroll with the others,
    // so a resting pointer does not keep a wheel's pan or zoom from starting, nor they it.
    if (a.acceptsHover() != b.acceptsHover()) return true;
    if (auto d = a.delegate(); d && d->gestureRecognizerShouldRecognizeSimultaneously(a, b)) return true;
    if (auto d = b.delegate(); d && d->gestureRecognizerShouldRecognizeSimultaneously(b, a)) return true;
    return false;
}

// Taking part in a gesture: touches down, a state other than possible, or a sequence of taps
// under way.
bool inGesture(const GestureRecognizer& r) {
    return r.numberOfTouches() > 0 || r.state() != State::possible || r.awaitsNextTap();
}

}  // namespace

GestureArena::Scope::Scope() { ++arena().scopes; }

GestureArena::Scope::~Scope() {
    if (--arena().scopes == 0) settle();
}

void GestureArena::join(GestureRecognizer& recognizer) {
    auto& members = arena().members;
    for (const auto& m : members)
        if (m.lock().get() == &recognizer) return;
    members.push_back(recognizer.weak_from_this());
}

void GestureArena::stateDidChange(GestureRecognizer& recognizer) {
    if (recognizer.weak_from_this().expired()) return;  // not shared (being made or destroyed): no gesture
    join(recognizer);
    settle();
}

void GestureArena::addTouch(GestureRecognizer& recognizer, const std::shared_ptr<Touch>& touch) {
    if (std::find(recognizer.mTouches.begin(), recognizer.mTouches.end(), touch) == recognizer.mTouches.end()) {
        if (recognizer.mTouches.empty()) recognizer.mLiftedTouches.clear();
        recognizer.mTouches.push_back(touch);
    }
    join(recognizer);
}

void GestureArena::removeTouch(GestureRecognizer& recognizer, const Touch& touch) {
    std::erase_if(recognizer.mTouches, [&](const std::shared_ptr<Touch>& t) {
        if (t.get() != &touch) return false;
        recognizer.mLiftedTouches.push_back(t);
        return true;
    });
}

void GestureArena::setWindow(GestureRecognizer& recognizer, const std::shared_ptr<Window>& window) {
    recognizer.mWindow = window;
}

void GestureArena::setModifierFlags(GestureRecognizer& recognizer, uint32_t flags) { recognizer.mModifierFlags = flags; }
void GestureArena::setEventTimestamp(GestureRecognizer& recognizer, double timestamp) {
    recognizer.mEventTimestamp = timestamp;
}

void GestureArena::touchesBegan(const std::vector<Reach>& began, double timestamp) {
    std::vector<std::shared_ptr<GestureRecognizer>> waiting;
    for (const auto& w : arena().members)
        if (auto r = w.lock(); r && r->awaitsNextTap()) waiting.push_back(std::move(r));
    for (const auto& r : waiting) {
        if (!r->awaitsNextTap()) continue;  // settled meanwhile
        TouchSet reaching;
        for (const auto& [touch, recognizers] : began)
            if (std::any_of(recognizers.begin(), recognizers.end(), [&](const auto& w) { return w.lock() == r; }))
                reaching.push_back(touch);
        if (reaching.empty() || !r->takesAsNextTap(reaching, timestamp)) r->setState(State::failed);
    }
}

bool GestureArena::isDone(const GestureRecognizer& recognizer) {
    const State s = recognizer.mState;
    return s == State::ended || s == State::cancelled || s == State::failed;
}

bool GestureArena::waitsFor(GestureRecognizer& r, GestureRecognizer& other) {
    for (const auto& w : r.mRequiredToFail)
        if (w.lock().get() == &other) return true;
    if (r.shouldRequireFailureOf(other) || other.shouldBeRequiredToFailBy(r)) return true;
    if (auto d = r.delegate(); d && d->gestureRecognizerShouldRequireFailure(r, other)) return true;
    if (auto d = other.delegate(); d && d->gestureRecognizerShouldBeRequiredToFail(other, r)) return true;
    return false;
}

// A recogniser about to recognise: true while a recogniser it requires to fail is still
// possible. Fails it when a required one has recognised or a running one excludes it; otherwise
// it wins and fails the possible recognisers that may not recognise with it.
bool GestureArena::mustWaitOrFail(GestureRecognizer& r, const std::vector<std::shared_ptr<GestureRecognizer>>& all) {
    for (const auto& o : all) {
        if (o.get() == &r || !inGesture(*o) || !waitsFor(r, *o)) continue;
        if (o->mState == State::possible) return true;
        if (o->mState != State::failed && o->mState != State::cancelled) {
            r.setState(State::failed);
            return false;
        }
    }
    for (const auto& o : all) {
        if (o.get() == &r || !isRunning(o->mReportedState) || isDone(*o)) continue;
        if (!simultaneous(r, *o) && o->canPrevent(r) && r.canBePrevented(*o)) {
            r.setState(State::failed);
            return false;
        }
    }
    // Of two that recognised on the same lift, one that may end the other and may not be ended by
    // it wins, whichever is settled first (a double tap's second lift over a single tap's).
    for (const auto& o : all) {
        if (o.get() == &r || o->mState != State::ended || o->mReportedState != State::possible || simultaneous(r, *o))
            continue;
        const bool endsIt = r.canPrevent(*o) && o->canBePrevented(r);
        const bool endedByIt = o->canPrevent(r) && r.canBePrevented(*o);
        if (endedByIt && !endsIt) {
            r.setState(State::failed);
            return false;
        }
    }
    // Those still possible lose, and so do those that recognised in the same event without being
    // reported yet (two taps of nested views on one lift): the first member, the deepest view's
    // as the touches reached them, wins.
    for (const auto& o : all) {
        if (o.get() == &r || !inGesture(*o)) continue;
        const bool unreported = o->mState == State::ended && o->mReportedState == State::possible;
        if (o->mState != State::possible && !unreported) continue;
        if (!simultaneous(r, *o) && r.canPrevent(*o) && o->canBePrevented(r)) o->setState(State::failed);
    }
    // Those that require it to fail fail now, before it is reset and leaves the gesture.
    for (const auto& o : all) {
        if (o.get() == &r || !inGesture(*o) || o->mReportedState != State::possible || o->mState == State::failed) continue;
        if (waitsFor(*o, r)) o->setState(State::failed);
    }
    if (r.mCancelsTouchesInView)
        if (auto w = r.mWindow.lock()) w->cancelTouchesInViews(r.mTouches);
    return false;
}

void GestureArena::sendActions(GestureRecognizer& r) {
    const auto targets = r.mTargets;  // an action may add or remove targets
    for (const auto& t : targets) t.second(r);
}

void GestureArena::resetRecognizer(GestureRecognizer& r) {
    if (auto w = r.mWindow.lock()) w->detach(r);
    r.mTouches.clear();
    r.mLiftedTouches.clear();
    r.mScrollLocation.reset();
    r.mState = State::possible;
    r.mReportedState = State::possible;
    r.mChangedAgain = false;
    r.mBeganUnreported = false;
    r.reset();
}

bool GestureArena::settleOne(GestureRecognizer& r, const std::vector<std::shared_ptr<GestureRecognizer>>& all) {
    if (r.mState == State::possible) return false;
    const bool starting = r.mReportedState == State::possible &&
                          (r.mState == State::began || r.mState == State::changed || r.mState == State::ended);
    if (starting && mustWaitOrFail(r, all)) return false;

    bool progress = false;
    // It began while it waited for others to fail and has moved or ended since: its targets hear
    // the beginning first, with the state they read being began.
    if (starting && r.mBeganUnreported && (r.mState == State::changed || r.mState == State::ended)) {
        const State later = r.mState;
        r.mState = State::began;
        r.mReportedState = State::began;
        r.mChangedAgain = false;
        sendActions(r);
        if (r.mState == State::began) r.mState = later;  // the actions left it as it was
        progress = true;
    }
    r.mBeganUnreported = false;
    const State s = r.mState;
    if ((isRunning(s) || s == State::ended || s == State::cancelled) && (s != r.mReportedState || r.mChangedAgain)) {
        progress = true;
        r.mChangedAgain = false;
        // A gesture cancelled before it was ever reported has nothing to report.
        if (!(s == State::cancelled && r.mReportedState == State::possible)) {
            r.mReportedState = s;
            sendActions(r);
        }
    }
    // Done once its last state was reported (the actions may have changed it again).
    const State now = r.mState;
    const bool reported = now == State::failed || now == r.mReportedState ||
                          (now == State::cancelled && r.mReportedState == State::possible);
    if (isDone(r) && reported) {
        resetRecognizer(r);
        progress = true;
    }
    return progress;
}

void GestureArena::settle() {
    ArenaState& a = arena();
    if (a.settling || a.scopes > 0) return;
    a.settling = true;
    // Each round settles every member once; changes made by actions come round again.
    for (bool progress = true; progress;) {
        progress = false;
        std::erase_if(a.members, [](const std::weak_ptr<GestureRecognizer>& w) { return w.expired(); });
        std::vector<std::shared_ptr<GestureRecognizer>> all;
        all.reserve(a.members.size());
        for (const auto& w : a.members)
            if (auto r = w.lock()) all.push_back(std::move(r));
        for (const auto& r : all)
            if (settleOne(*r, all)) progress = true;
    }
    std::erase_if(a.members, [](const std::weak_ptr<GestureRecognizer>& w) {
        auto r = w.lock();
        return !r || !inGesture(*r);
    });
    a.settling = false;
}

}  // namespace pemlark::ui
