#pragma once
// Progress of a long operation made of nested steps, and its cancellation. Each step reports its
// own local value (0 to 1); a stack of local ranges maps it into the overall globalValue. The
// stack, value and the observable title/message/globalValue are driven by one working thread at
// a time, and subscribers are called on it; cancel() and isCancelled() work from any thread.
// Shared by the operation's caller (who may show and cancel it) and the working functions.
#include "engine/foundation/Observable.hpp"

#include <atomic>
#include <optional>
#include <string>
#include <vector>

namespace pemlark {

class Progress {
public:
    // A closed range within the enclosing step's 0-1 scale; lower ≤ upper.
    struct Range {
        float lower = 0.0f;
        float upper = 1.0f;
        bool operator==(const Range&) const = default;
    };
    // The innermost step as setNextLocalRange sees it.
    struct CurrentRange {
        std::optional<std::string> title;
        std::optional<std::string> message;
        float start = 0.0f;  // where the next step starts
    };
    struct Until {
        float value = 0.0f;
    };
    struct Increment {
        float value = 0.0f;
    };

    Progress() = default;
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    [[nodiscard]] float globalValue() const { return mGlobalValue.get(); }
    [[nodiscard]] const std::string& title() const { return mTitle.get(); }
    [[nodiscard]] const std::string& message() const { return mMessage.get(); }
    [[nodiscard]] ObservableSubscription subscribeGlobalValue(std::function<void(const float&)> observer) {
        return mGlobalValue.subscribe(std::move(observer));
    }
    [[nodiscard]] ObservableSubscription subscribeTitle(std::function<void(const std::string&)> observer) {
        return mTitle.subscribe(std::move(observer));
    }
    [[nodiscard]] ObservableSubscription subscribeMessage(std::function<void(const std::string&)> observer) {
        return mMessage.subscribe(std::move(observer));
    }

    // Progress within the innermost range. Setting clamps into 0...1 (NaN gives 0) and
    // publishes the overall value.
    [[nodiscard]] float value() const { return mValue; }
    void setValue(float value);

    // An absent title or message leaves the shown one unchanged. A range with lower > upper
    // (or NaN) is a caller error.
    void pushLocalRange(std::optional<std::string> title, std::optional<std::string> message, Range range);
    void popLocalRange();
    // A placeholder range over the whole enclosing step; the next setNextLocalRange starts at 0.
    void beginLocalRanges(std::optional<std::string> title);
    void endLocalRanges() { popLocalRange(); }
    // Completes the innermost step and replaces it by the one from its end up to until.
    void setNextLocalRange(std::optional<std::string> title, std::optional<std::string> message, Until until);
    // Completes the innermost step and replaces it by the next increment.
    void setNextLocalRange(std::optional<std::string> title, std::optional<std::string> message, Increment increment);
    void setCurrentRangeTitle(std::string title, std::optional<std::string> message);
    [[nodiscard]] CurrentRange currentLocalRange() const;

    void cancel() { mCancelled.store(true, std::memory_order_release); }
    [[nodiscard]] bool isCancelled() const { return mCancelled.load(std::memory_order_acquire); }

    // The local ranges, outermost first (for progress screens and tests).
    [[nodiscard]] std::vector<Range> localRangeStack() const;

private:
    struct LocalRange {
        std::optional<std::string> title;
        std::optional<std::string> message;
        Range range;
        bool hasManuallyDefinedRange = true;
    };

    void updateGlobalValue();

    Observable<float> mGlobalValue{0.0f};
    Observable<std::string> mTitle;
    Observable<std::string> mMessage;
    std::vector<LocalRange> mLocalRangeStack;  // outermost first
    float mValue = 0.0f;
    std::atomic<bool> mCancelled{false};  // set once by cancel(), read from any thread
};

}  // namespace pemlark
