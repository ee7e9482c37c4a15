#pragma once
// Headless screens for the library's long operations: a presenter that records the progress
// screens and alerts it is asked for, and an editor of the open project whose screen state a test
// sets. Completions run on the main queue, as on screen; tests drain it.
#include "engine/foundation/Observable.hpp"
#include "engine/storage/LibraryScreens.hpp"
#include "engine/storage/ProjectEditorServices.hpp"
#include "platform/foundation/Date.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pemlark::librarytest {

class HeadlessScreenPresenter;

// One progress screen as it was presented; it stays in the presenter's record after dismissal.
struct PresentedProgress {
    std::shared_ptr<Progress> progress;
    ProgressScreenOptions options;
    bool animated = false;
    bool dismissed = false;
    bool dismissedItself = false;  // by autoDismiss
    std::optional<bool> dismissedAnimated;
    // Every published overall value, on whatever thread drove the progress; read it once the
    // operation has ended.
    std::vector<float> published;
};

class HeadlessScreenPresenter final : public ScreenPresenter, public std::enable_shared_from_this<HeadlessScreenPresenter> {
public:
    std::shared_ptr<ProgressScreen> presentProgress(std::shared_ptr<Progress> progress, ProgressScreenOptions options,
                                                    bool animated, std::function<void()> presented) override;
    void showInfoAlert(InfoAlert alert) override { alerts.push_back(std::move(alert)); }

    // Every screen presented, in order, and the ones still up.
    std::vector<std::shared_ptr<PresentedProgress>> screens;
    [[nodiscard]] size_t screensOnScreen() const;
    // The screen presented last that is still up, as the user would dismiss it; null when none is.
    [[nodiscard]] std::shared_ptr<ProgressScreen> topScreen() const;
    std::vector<InfoAlert> alerts;
    [[nodiscard]] std::vector<std::string> alertTitles() const;

private:
    class Screen;
    friend class Screen;
    std::vector<std::shared_ptr<Screen>> mOnScreen;
    // Kept until the presenter goes: a subscription cancelled while a worker publishes would race.
    std::vector<ObservableSubscription> mSubscriptions;
};

class HeadlessProjectEditor final : public ProjectEditorServices {
public:
    explicit HeadlessProjectEditor(std::shared_ptr<HeadlessScreenPresenter> screen) : screen(std::move(screen)) {}

    ScreenPresenter& editorScreen() override { return *screen; }
    [[nodiscard]] bool isPresentingAlert() const override { return presentingAlert; }
    [[nodiscard]] bool isTouchingScreen() const override { return touching; }
    [[nodiscard]] bool isPlaying() const override { return playing; }
    [[nodiscard]] bool isShowingBackupReminder() const override { return static_cast<bool>(reminderConfirm); }
    void showBackupReminder(std::function<void()> onConfirm, std::function<void()> onSkip) override;
    void hideBackupReminder() override;
    [[nodiscard]] bool isEditorActive() const override { return active; }
    void setEditorActive(bool value) override;
    void saveUnsavedChanges() override;
    void flushHeldEdits() override { calls.emplace_back("flush"); }
    void drawPictureAfterSave() override {}  // no thumbnails here
    void setSavingEnabled(bool enabled) override;
    void resetHistory() override;
    [[nodiscard]] std::optional<std::unordered_set<GUID>> pixelLayersDeletedByHistory() const override {
        return hasHistory ? std::optional(deletedPixelLayers) : std::nullopt;
    }

    std::shared_ptr<HeadlessScreenPresenter> screen;
    bool presentingAlert = false;
    bool touching = false;
    bool playing = false;
    bool active = true;
    bool hasHistory = true;
    std::unordered_set<GUID> deletedPixelLayers;
    std::function<void()> onSave;  // what saveUnsavedChanges does
    // Runs the shown reminder's confirm or skip callback.
    void pressReminderButton(bool confirm);
    int remindersShown = 0;
    std::function<void()> reminderConfirm;
    std::function<void()> reminderSkip;
    // "active <bool>", "saving <bool>", "save", "flush", "history reset", in order.
    std::vector<std::string> calls;
};

// Sets a file's modification date.
void setModifiedDate(const std::filesystem::path& url, Date date);
// `unzip -t` of the archive passes, and the names of its entries.
bool unzipTestPasses(const std::filesystem::path& archive, std::vector<std::string>* entries = nullptr);

}  // namespace pemlark::librarytest
