/*
 * Maps the innermost step's value through the stack of ranges to one overall value and publishes
 * it. Pushing a step restarts the local value at 0. Popping one sets the value to the popped
 * range's upper bound, which is the place reached in the enclosing step. The setNextLocalRange
 * overloads chain these: finish the step, pop it, then push the next from where it ended.
 */
#include "engine/foundation/Progress.hpp"

#include "platform/foundation/Fatal.hpp"

#include <algorithm>

namespace pemlark {
namespace {

// Above 0: at most 1; zero, negative or NaN: 0.
float clampUnit(float v) { return v > 0.0f ? std::min(v, 1.0f) : 0.0f; }

}  // namespace

void Progress::setValue(float value) {
    mValue = value;
    updateGlobalValue();
}

void Progress::updateGlobalValue() {
    mValue = clampUnit(mValue);
    float g = mValue;
    // Goes from the innermost range outwards, each pass turning g into the scale of the step
    // around it. With 0.5 to 1 outside and 0 to 0.5 inside, a value of 0.5 becomes 0.25, then
    // 0.625.
    for (auto it = mLocalRangeStack.rbegin(); it != mLocalRangeStack.rend(); ++it)
        g = it->range.lower + g * (it->range.upper - it->range.lower);
    mGlobalValue.set(g);
}

void Progress::pushLocalRange(std::optional<std::string> title, std::optional<std::string> message, Range range) {
    precondition(range.lower <= range.upper, "Progress: local range with lower bound above upper bound");
    // The stack takes copies, because the next two lines move the strings out.
    mLocalRangeStack.push_back(LocalRange{title, message, range, true});
    if (title) mTitle.set(std::move(*title));
    if (message) mMessage.set(std::move(*message));
    setValue(0.0f);
}

void Progress::popLocalRange() {
    if (mLocalRangeStack.empty()) return;
    const float upper = mLocalRangeStack.back().range.upper;
    mLocalRangeStack.pop_back();
    // Shows the nearest remaining step that has a title, with its message or an empty one. If none
    // has a title, the shown texts stay.
    for (auto it = mLocalRangeStack.rbegin(); it != mLocalRangeStack.rend(); ++it) {
        if (it->title) {
            mTitle.set(*it->title);
            mMessage.set(it->message.value_or(std::string()));
            break;
        }
    }
    setValue(upper);
}

void Progress::beginLocalRanges(std::optional<std::string> title) {
    pushLocalRange(std::move(title), std::nullopt, Range{0.0f, 1.0f});
    // With the flag off, currentLocalRange reports a start of 0 instead of this range's upper
    // bound of 1.
    mLocalRangeStack.back().hasManuallyDefinedRange = false;
}

Progress::CurrentRange Progress::currentLocalRange() const {
    if (mLocalRangeStack.empty()) return {};
    const LocalRange& r = mLocalRangeStack.back();
    return {r.title, r.message, r.hasManuallyDefinedRange ? r.range.upper : 0.0f};
}

void Progress::setNextLocalRange(std::optional<std::string> title, std::optional<std::string> message, Until until) {
    setValue(1.0f);
    // Read before the pop, which removes the entry it comes from.
    CurrentRange current = currentLocalRange();
    popLocalRange();
    // An until below the start gives an empty range, not a reversed one that pushLocalRange
    // rejects: start 0.6 and until 0.4 give 0.6 to 0.6.
    const float end = std::max(clampUnit(until.value), current.start);
    pushLocalRange(title ? std::move(title) : std::move(current.title),
                   message ? std::move(message) : std::move(current.message), Range{current.start, end});
}

void Progress::setNextLocalRange(std::optional<std::string> title, std::optional<std::string> message,
                                 Increment increment) {
    CurrentRange current = currentLocalRange();
    std::optional<std::string> chosenTitle = title ? std::move(title) : std::move(current.title);
    std::optional<std::string> chosenMessage = message ? std::move(message) : std::move(current.message);
    setValue(1.0f);
    popLocalRange();
    // The sum is capped at 1: start 0.75 plus 0.5 ends at 1.
    const float end = std::max(clampUnit(current.start + increment.value), current.start);
    pushLocalRange(std::move(chosenTitle), std::move(chosenMessage), Range{current.start, end});
}

void Progress::setCurrentRangeTitle(std::string title, std::optional<std::string> message) {
    if (!mLocalRangeStack.empty()) {
        mLocalRangeStack.back().title = title;
        mLocalRangeStack.back().message = message;
    }
    mTitle.set(std::move(title));
    mMessage.set(message.value_or(std::string()));
}

std::vector<Progress::Range> Progress::localRangeStack() const {
    std::vector<Range> out;
    out.reserve(mLocalRangeStack.size());
    for (const auto& r : mLocalRangeStack) out.push_back(r.range);
    return out;
}

}  // namespace pemlark
