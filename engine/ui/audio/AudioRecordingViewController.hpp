#pragma once
// The sheet that records sound from the microphone into the open clip: it asks for the recording
// permission, takes the clip's name, records stereo 16-bit PCM at 44.1 kHz into a WAVE file in the
// work folder (FileIO::workDir) while two level meters show the input, and on stop closes and
// hands the file to the import, which adds it to the current clip (on the current audio layer when
// it can). Presented by the timeline over the editor screen with the editor set. Main thread only.
#include "platform/foundation/Result.hpp"
#include "platform/media/MediaTypes.hpp"
#include "platform/ui/controls/TextField.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pemlark {

namespace media {
class AudioRecorder;
}
namespace ui {
class StackView;
}
class AnimationEditor;
class Button;
class RenderTimer;
class TextField;

// One bar of a level meter: a rounded inner bar of half its width in the cell's colour, outlined
// in the light theme.
class AudioLevelMeterCellView final : public ui::View {
public:
    explicit AudioLevelMeterCellView(ui::Color color);
    void layoutSubviews() override;
    void refreshTheme();
    [[nodiscard]] const std::shared_ptr<ui::View>& cell() const { return mCell; }

private:
    std::shared_ptr<ui::View> mCell;
};

// 64 bars left to right: 40 green, 16 yellow, 8 red.
class AudioLevelMeterView final : public ui::View {
public:
    static constexpr int64_t CELLS = 64;
    static std::shared_ptr<AudioLevelMeterView> make();
    AudioLevelMeterView();
    // The first level × 64 bars (truncated, at most all) lit, the others dimmed.
    void setLevel(float level);
    // How many bars a level lights.
    [[nodiscard]] static int64_t litCells(float level);
    // A power in decibels as a linear level: 10^(dB / 20).
    [[nodiscard]] static float levelOfPower(float decibels);
    void layoutSubviews() override;
    [[nodiscard]] const std::vector<std::shared_ptr<AudioLevelMeterCellView>>& cellViews() const { return mCells; }

private:
    std::vector<std::shared_ptr<AudioLevelMeterCellView>> mCells;
};

class AudioRecordingViewController final : public ui::ViewController, public ui::TextFieldDelegate {
public:
    enum class State : uint8_t { waitingForPermission, waitingToRecord, recording };
    struct Context {
        State state = State::waitingForPermission;
        std::shared_ptr<media::AudioRecorder> audioRecorder;
        std::optional<std::filesystem::path> recordingFileURL;
    };
    static constexpr double WIDTH = 612, HEIGHT = 450;

    AudioRecordingViewController();
    ~AudioRecordingViewController() override;

    std::weak_ptr<AnimationEditor> editor;
    std::optional<Context> audioRecordingContext;
    std::string audioClipName;

    // The device: asks for the permission (the answer may come later), and makes a recorder of
    // the file. The audio manager's and the platform's recorder unless replaced.
    std::function<void(std::function<void(bool granted)>)> requestPermission;
    std::function<Result<std::unique_ptr<media::AudioRecorder>>(const std::filesystem::path&, const media::AudioStreamDescription&)>
        makeRecorder;
    // Tells the audio manager that recording is over.
    std::function<void()> endAudioRecording;

    void requestRecordingPermission();
    void updateControls();
    void toggleRecording();
    void startRecording();
    void stopRecording();
    void endRecording();
    void updateLevelMeters();

    // Where the recording of the name goes.
    [[nodiscard]] static std::filesystem::path recordingURL(std::string_view clipName);

    void textFieldDidEndEditing(ui::TextField& field) override;

    [[nodiscard]] std::shared_ptr<TextField> clipNameInput() const { return mClipNameInput.lock(); }
    [[nodiscard]] std::shared_ptr<Button> recordButton() const { return mRecordButton.lock(); }
    [[nodiscard]] std::shared_ptr<AudioLevelMeterView> leftMeter() const { return mLeft.lock(); }
    [[nodiscard]] std::shared_ptr<AudioLevelMeterView> rightMeter() const { return mRight.lock(); }
    [[nodiscard]] const std::shared_ptr<RenderTimer>& volumeMeteringTimer() const { return mTimer; }

protected:
    void viewDidLoad() override;
    // Shows a refusal that was answered before the sheet was on screen.
    void viewDidAppear(bool animated) override;

private:
    [[nodiscard]] std::shared_ptr<AudioRecordingViewController> self();
    // The refusal's alert; its button closes the sheet.
    void showPermissionRefused();

    // An answer can come while the sheet loads, before it has a window to present from.
    bool mHasAppeared = false;
    bool mRefusalPending = false;
    // No microphone can be used: the name field says nothing records.
    bool mPermissionRefused = false;
    std::shared_ptr<RenderTimer> mTimer;
    std::weak_ptr<ui::StackView> mStack;
    std::weak_ptr<TextField> mClipNameInput;
    std::weak_ptr<AudioLevelMeterView> mLeft, mRight;
    std::weak_ptr<Button> mRecordButton;
};

}  // namespace pemlark
