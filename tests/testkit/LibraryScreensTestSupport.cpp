/*
 * Stands in for the progress screens and the project editor without a display, recording what was
 * asked of them for tests to read. Presenting makes a record that outlives its screen, and
 * published progress values can later dismiss that screen. Completion callbacks and
 * self-dismissals are posted to the main queue, never run within the call, so a test has to let
 * that queue run before it checks them. The editor part logs its calls in order and holds the
 * reminder's callbacks until a button is pressed. Two helpers set a file's date and check an
 * archive with the unzip tool.
 */
#include "tests/testkit/LibraryScreensTestSupport.hpp"

#include "engine/foundation/Progress.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "tests/testkit/TestShell.hpp"

#include <chrono>
#include <sstream>
#include <thread>

namespace pemlark::librarytest {

// The presenter owns the screen through its list, so the screen refers back weakly to avoid a
// cycle.
class HeadlessScreenPresenter::Screen final : public ProgressScreen {
public:
    Screen(std::weak_ptr<HeadlessScreenPresenter> owner, std::shared_ptr<PresentedProgress> record)
        : mOwner(std::move(owner)), mRecord(std::move(record)) {}

    // A repeated dismissal leaves the record as the first one set it, but its completion is still
    // posted.
    void dismiss(bool animated, std::function<void()> completion) override {
        if (!mRecord->dismissed) {
            mRecord->dismissed = true;
            mRecord->dismissedAnimated = animated;
            // The list may hold the last reference to this screen, so nothing after this step
            // touches a member.
            if (const auto owner = mOwner.lock()) std::erase_if(owner->mOnScreen, [this](const auto& s) { return s.get() == this; });
        }
        if (completion) dispatch::Queue::main().async(std::move(completion));
    }


private:
    std::weak_ptr<HeadlessScreenPresenter> mOwner;
    std::shared_ptr<PresentedProgress> mRecord;
};

std::shared_ptr<ProgressScreen> HeadlessScreenPresenter::presentProgress(std::shared_ptr<Progress> progress,
                                                                         ProgressScreenOptions options, bool animated,
                                                                         std::function<void()> presented) {
    if (progress->title().empty()) progress->pushLocalRange(options.taskName, std::nullopt, {0.0f, 1.0f});
    auto record = std::make_shared<PresentedProgress>(PresentedProgress{progress, options, animated});
    // The presenter must itself be held by a shared_ptr. Otherwise the weak pointer is empty and a
    // dismissed screen would stay in the list.
    auto screen = std::make_shared<Screen>(weak_from_this(), record);
    // Published on the working thread; the screen goes on the main queue.
    mSubscriptions.push_back(progress->subscribeGlobalValue(
        [weak = std::weak_ptr<Screen>(screen), record, autoDismiss = options.autoDismiss](const float& v) {
            record->published.push_back(v);
            if (!autoDismiss || v < 1.0f) return;
            // Reaching 1 more than once posts this again, and the caller may dismiss the screen
            // before it runs, so the state is checked on the main queue and not when posting.
            dispatch::Queue::main().async([weak, record] {
                if (const auto shown = weak.lock(); shown && !record->dismissed) {
                    record->dismissedItself = true;
                    shown->dismiss(true, {});
                }
            });
        }));
    screens.push_back(record);
    mOnScreen.push_back(screen);
    if (presented) dispatch::Queue::main().async(std::move(presented));
    return screen;
}

size_t HeadlessScreenPresenter::screensOnScreen() const { return mOnScreen.size(); }

std::shared_ptr<ProgressScreen> HeadlessScreenPresenter::topScreen() const {
    return mOnScreen.empty() ? nullptr : mOnScreen.back();
}

std::vector<std::string> HeadlessScreenPresenter::alertTitles() const {
    std::vector<std::string> titles;
    for (const InfoAlert& alert : alerts) titles.push_back(alert.title);
    return titles;
}

void HeadlessProjectEditor::showBackupReminder(std::function<void()> onConfirm, std::function<void()> onSkip) {
    // A reminder counts as showing while its confirm callback is set. A second request then
    // changes nothing: the first callbacks stay and the count does not rise.
    if (reminderConfirm) return;
    ++remindersShown;
    reminderConfirm = std::move(onConfirm);
    reminderSkip = std::move(onSkip);
}

void HeadlessProjectEditor::hideBackupReminder() {
    reminderConfirm = nullptr;
    reminderSkip = nullptr;
}

void HeadlessProjectEditor::pressReminderButton(bool confirm) {
    // A copy, because the callback may call hideBackupReminder, which clears the member while it
    // is still running. With no reminder showing, the call throws std::bad_function_call.
    const std::function<void()> button = confirm ? reminderConfirm : reminderSkip;  // the button hides them
    button();
}

void HeadlessProjectEditor::setEditorActive(bool value) {
    // Only changes are logged, so setting the same value twice leaves one entry.
    if (value == active) return;
    active = value;
    calls.push_back(std::string("active ") + (value ? "true" : "false"));
}

void HeadlessProjectEditor::saveUnsavedChanges() {
    // Logged before the hook runs, so calls the hook makes come after it in the list.
    calls.emplace_back("save");
    if (onSave) onSave();
}

void HeadlessProjectEditor::setSavingEnabled(bool enabled) {
    calls.push_back(std::string("saving ") + (enabled ? "true" : "false"));
}

void HeadlessProjectEditor::resetHistory() {
    if (hasHistory) calls.emplace_back("history reset");
}

void setModifiedDate(const std::filesystem::path& url, Date date) {
    const auto since1970 = std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::duration<double>(date.timeIntervalSince1970));
    // The file clock may count from another epoch than the system clock, so the time is converted
    // and not merely cast.
    std::filesystem::last_write_time(url, std::chrono::file_clock::from_sys(std::chrono::system_clock::time_point(since1970)));
}

// entries is left untouched when the archive fails its test, and is empty when only the listing
// fails; both return false.
bool unzipTestPasses(const std::filesystem::path& archive, std::vector<std::string>* entries) {
    std::string output;
    if (test::runShell("unzip -t " + test::shellQuoted(archive.string()), &output) != 0) return false;
    if (entries) {
        entries->clear();
        std::string listing;
        if (test::runShell("unzip -Z1 " + test::shellQuoted(archive.string()), &listing) != 0) return false;
        std::istringstream lines(listing);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) entries->push_back(line);
    }
    return true;
}

}  // namespace pemlark::librarytest
