// The microphone sheet: names made safe for the file, meters lit by power, and over a real editor
// with the microphone faked (its frames are synthetic, the WAVE file and the import real): no
// recording before the permission, a refused one or a recorder that will not start reported, and a
// recording that ends in the clip as an audio layer with its temporary file gone.
#include "engine/ui/audio/AudioRecordingViewController.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/inputs/TextInputs.hpp"
#include "platform/media/AudioRecorder.hpp"
#include "platform/media/WavWriter.hpp"
#include "platform/ui/window/AlertController.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/ui/TimelinePanelFixture.hpp"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace pemlark {
namespace {

// The power becomes an amplitude, 10^(dB / 20), and that share of 64 bars is lit: -6 dB gives
// 0.501 and 32 bars, -20 dB gives 0.1, or 6.4 bars, and 6 are lit. Above 0 dB the count stays at
// 64, and a power that is not a number lights none.
TEST(AudioLevelMeter, PowersLightTheirShareOfTheBars) {
    struct Case {
        float decibels;
        int64_t lit;
    };
    const Case cases[] = {{-6, 32}, {0, 64}, {3, 64}, {-160, 0}, {-20, 6}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case& c : cases)
        EXPECT_EQ(AudioLevelMeterView::litCells(AudioLevelMeterView::levelOfPower(c.decibels)), c.lit) << c.decibels;
    EXPECT_NEAR(AudioLevelMeterView::levelOfPower(-6), 0.501, 1e-3);
    auto meter = AudioLevelMeterView::make();
    meter->setLevel(0.501f);
    ASSERT_EQ(meter->cellViews().size(), 64u);
    // With 32 bars lit, index 31 is the last bright one and index 32 the first dim one.
    EXPECT_EQ(meter->cellViews()[31]->alpha(), 1.0);
    EXPECT_EQ(meter->cellViews()[32]->alpha(), 0.2);
}

// A microphone that hands over a tenth of a second of frames when it starts.
class FakeMicrophone final : public media::AudioRecorder {
public:
    static Result<std::unique_ptr<media::AudioRecorder>> make(const std::filesystem::path& url,
                                                              const media::AudioStreamDescription& format, bool starts) {
        // The real writer creates the file here, before any recording starts. If that fails, its
        // error is handed on and no microphone is made.
        auto writer = media::WavWriter::create(url, format);
        if (!writer) return writer.error();
        // The constructor is private, so make_unique could not call it.
        return std::unique_ptr<media::AudioRecorder>(new FakeMicrophone(url, format, std::move(*writer), starts));
    }
    Status record() override {
        // A microphone that won't start is still made without an error. The failure comes only
        // now, before any frame is written.
        if (!mStarts) return Error::general("the device is busy");
        mRecording = true;
        // Two channels interleaved, all zero at first. Only the even places are filled below, so
        // the left channel sounds and the right stays silent.
        std::vector<int16_t> frames(2 * 4410);
        // 16422 / 32768 is 0.501, about -6 dB. The sign alternates but the size does not, so the
        // peak and the average power come out the same.
        for (size_t i = 0; i < 4410; ++i) frames[2 * i] = int16_t(i % 2 ? 16422 : -16422);
        // The count is in frames, 4410, and not in the 8820 samples of the buffer.
        consume(frames.data(), 4410);
        return {};
    }

private:
    FakeMicrophone(const std::filesystem::path& url, const media::AudioStreamDescription& format,
                   std::unique_ptr<media::WavWriter> writer, bool starts)
        : AudioRecorder(url, format, std::move(writer)), mStarts(starts) {}
    bool mStarts;
};

// Tests call open() and show() before present(), which takes the editor from the screen and puts
// the sheet over the window's root controller. The sheet's callbacks write to the fixture's
// members, so a test can answer the permission, refuse the recorder and count the calls.
class AudioRecordingTest : public test::TimelinePanelFixture {
protected:
    // The sheet over the window's screen, its permission answered by the test.
    std::shared_ptr<AudioRecordingViewController> present(bool microphoneStarts = true) {
        auto sheet = std::make_shared<AudioRecordingViewController>();
        sheet->editor = screen->editor;
        // The answer is only stored. The sheet keeps waiting until the test calls
        // answerPermission.
        sheet->requestPermission = [this](std::function<void(bool)> answer) { answerPermission = std::move(answer); };
        sheet->makeRecorder = [microphoneStarts, this](const std::filesystem::path& url, const media::AudioStreamDescription& f) {
            // Counted before the refusal, so a refused attempt counts as well.
            ++recordersMade;
            // Read at each call, so a test can change it while the sheet is open. microphoneStarts
            // is copied and stays fixed for this sheet.
            if (refuseRecorder) return Result<std::unique_ptr<media::AudioRecorder>>(Error::general("no recorder"));
            return FakeMicrophone::make(url, f, microphoneStarts);
        };
        sheet->endAudioRecording = [this] { ++ended; };
        sheet->modalPresentationStyle = ui::ModalPresentationStyle::formSheet;
        window->rootViewController()->present(sheet, false);
        window->update();
        return sheet;
    }
    std::function<void(bool)> answerPermission;
    int recordersMade = 0;
    bool refuseRecorder = false;
    int ended = 0;
};

TEST_F(AudioRecordingTest, NamesAreMadeSafeForTheFile) {
    open();
    show();
    auto sheet = present();
    auto field = sheet->clipNameInput();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), localized("audio_recording.default_clip_name"));
    struct Case {
        std::string typed, name;
    };
    // A run of forbidden characters becomes one underscore: "/:*" gives "_", while the two single
    // ones in "a/b:c" give one each. Spaces are kept.
    for (const Case& c : {Case{"a/b:c", "a_b_c"}, Case{"/:*", "_"}, Case{"take 2", "take 2"}}) {
        field->setText(c.typed);
        // Calls the handler for the end of editing directly, as setText alone is no editing by the
        // user.
        sheet->textFieldDidEndEditing(*field);
        EXPECT_EQ(sheet->audioClipName, c.name) << c.typed;
        EXPECT_EQ(field->text(), c.name) << "written back";
    }
    EXPECT_EQ(AudioRecordingViewController::recordingURL("a_b_c").filename(), "a_b_c.wav");
    // An empty name would leave a file called just ".wav", so a fixed name takes its place.
    EXPECT_EQ(AudioRecordingViewController::recordingURL("").filename(), "Recording.wav");
}

TEST_F(AudioRecordingTest, NothingRecordsBeforeThePermissionAndARefusalSaysSo) {
    open();
    show();
    int alerts = 0;
    AutoremovedObservers observers;
    // While alerts are off, this notification is posted in place of an alert, so counting it
    // counts the alerts. The handler refers to alerts, which is declared before observers and so
    // outlives them.
    observers.add(Alert::notifications().on(std::string(Alert::ALERTS_DISABLED_NOTIFICATION), [&] { ++alerts; }));
    auto sheet = present();
    auto button = sheet->recordButton();
    ASSERT_TRUE(button && answerPermission);
    EXPECT_FALSE(button->isEnabled()) << "waiting for the answer";
    // Called past the disabled button, so the sheet itself has to refuse to record.
    sheet->toggleRecording();
    EXPECT_EQ(recordersMade, 0);
    EXPECT_EQ(sheet->clipNameInput()->text(), localized("audio_recording.default_clip_name"));
    answerPermission(false);
    EXPECT_EQ(alerts, 1) << "the refusal's alert";
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(sheet->clipNameInput()->text(), localized("audio_recording.no_microphone")) << "not recording, and why";
    EXPECT_FALSE(sheet->clipNameInput()->isUserInteractionEnabled());
    // A refusal does not move the state on, so the sheet never gets to the state in which it can
    // record.
    EXPECT_EQ(sheet->audioRecordingContext->state, AudioRecordingViewController::State::waitingForPermission);
}

// Without a microphone the desktop answers at once, while the sheet still loads: the refusal is
// shown once the sheet is on screen, and its button closes the sheet.
TEST_F(AudioRecordingTest, NoMicrophoneAnsweredWhileTheSheetLoadsIsShownOnceItAppears) {
    open();
    show();
    // This test looks for the alert's controller, so a real alert has to be presented and not just
    // the notification.
    Alert::alertsEnabled = true;
    auto sheet = std::make_shared<AudioRecordingViewController>();
    sheet->editor = screen->editor;
    // Answers inside the request itself, before the sheet is on screen.
    sheet->requestPermission = [](std::function<void(bool)> answer) { answer(false); };
    sheet->makeRecorder = [this](const std::filesystem::path&, const media::AudioStreamDescription&) {
        ++recordersMade;
        return Result<std::unique_ptr<media::AudioRecorder>>(Error::general("no recorder"));
    };
    sheet->endAudioRecording = [this] { ++ended; };
    sheet->modalPresentationStyle = ui::ModalPresentationStyle::formSheet;
    const auto root = window->rootViewController();
    root->present(sheet, false);
    window->update();
    const auto alert = std::dynamic_pointer_cast<ui::AlertController>(sheet->presentedViewController());
    // Switched off again before the first assertion, since a failed one leaves the test at once
    // and would leave alerts on for the tests after it.
    Alert::alertsEnabled = false;
    // A controller alone is not enough: its view must be loaded and in a window for the user to
    // see it.
    ASSERT_TRUE(alert && alert->isViewLoaded() && alert->view()->window()) << "the refusal is on screen";
    EXPECT_EQ(alert->title(), localized("alert.error.no_audio_record_permission.title"));
    EXPECT_FALSE(sheet->recordButton()->isEnabled());
    EXPECT_EQ(sheet->clipNameInput()->text(), localized("audio_recording.no_microphone")) << "under the alert";
    ASSERT_EQ(alert->actions().size(), 1u);
    alert->performAction(0);
    // The closing is not done when performAction returns, so the main queue is run until the root
    // no longer presents the sheet.
    EXPECT_TRUE(testkit::drainUntil([&] {
        wait(0.05);
        return root->presentedViewController() != sheet;
    })) << "its button closes the sheet";
    EXPECT_EQ(recordersMade, 0);
}

TEST_F(AudioRecordingTest, ARecorderThatFailsEndsTheAttemptOrLetsTheUserTryAgain) {
    open();
    show();
    int alerts = 0;
    AutoremovedObservers observers;
    observers.add(Alert::notifications().on(std::string(Alert::ALERTS_DISABLED_NOTIFICATION), [&] { ++alerts; }));
    // The device does not start: an alert, and the sheet waits for another press.
    auto sheet = present(false);
    answerPermission(true);
    EXPECT_TRUE(sheet->recordButton()->isEnabled());
    sheet->toggleRecording();
    EXPECT_EQ(alerts, 1);
    // The context is kept after a failed start, so the next press can try again.
    EXPECT_EQ(sheet->audioRecordingContext->state, AudioRecordingViewController::State::waitingToRecord);
    // No recorder at all: silently no context; a press then does nothing.
    refuseRecorder = true;
    sheet->toggleRecording();
    EXPECT_EQ(alerts, 1);
    EXPECT_FALSE(sheet->audioRecordingContext);
    EXPECT_TRUE(sheet->recordButton()->isEnabled());
    // The refused attempt has already raised the count, so the last press is measured against the
    // value after it.
    const int made = recordersMade;
    sheet->toggleRecording();
    EXPECT_EQ(recordersMade, made);
}

TEST_F(AudioRecordingTest, ARecordingEndsInTheClipAsAnAudioLayer) {
    open();
    show();
    auto sheet = present();
    answerPermission(true);
    // Built from the sheet's own name in the same way as the sheet does it, so the test watches
    // the file that will really be written.
    const std::filesystem::path file = AudioRecordingViewController::recordingURL(sheet->audioClipName);
    // An ofstream does not create folders. Without this the old file might not be written and its
    // replacement would go untested.
    std::filesystem::create_directories(file.parent_path());
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // recording starts.
    std::ofstream(file) << "left from an earlier recording";
    // Counted beforehand, as only a rise in the number shows that the recording came in.
    size_t audioLayers = 0;
    for (const auto& [id, layer] : clip().layers)
        if (const auto s = std::dynamic_pointer_cast<StandardAnimationLayer>(layer); s && s->isAudioLayer) ++audioLayers;

    // The fake microphone writes all of its frames during this call, so the file and the levels
    // can be checked straight away.
    sheet->toggleRecording();
    ASSERT_TRUE(sheet->audioRecordingContext);
    EXPECT_EQ(sheet->audioRecordingContext->state, AudioRecordingViewController::State::recording);
    EXPECT_EQ(sheet->recordButton()->image(), Icon::playback_controls_stop.image());
    EXPECT_EQ(sheet->clipNameInput()->text(), localized("audio_recording.in_progress"));
    EXPECT_FALSE(sheet->clipNameInput()->isUserInteractionEnabled());
    EXPECT_TRUE(sheet->volumeMeteringTimer());
    {
        // The block closes the reader before the import, because some systems won't delete a file
        // that is still open.
        std::ifstream in(file, std::ios::binary);
        std::string head(4, '\0');
        in.read(head.data(), 4);
        // A WAVE file starts with these four letters, while the old text starts with "left".
        EXPECT_EQ(head, "RIFF") << "the earlier file replaced";
    }
    // Called directly so that the check does not depend on when the metering timer fires.
    sheet->updateLevelMeters();
    EXPECT_EQ(sheet->leftMeter()->cellViews()[31]->alpha(), 1.0) << "-6 dB lights half the bars";
    EXPECT_EQ(sheet->leftMeter()->cellViews()[32]->alpha(), 0.2);
    EXPECT_EQ(sheet->rightMeter()->cellViews()[0]->alpha(), 0.2) << "a silent channel lights none";

    // The second press stops the recording, drops the context and the timer and closes the sheet.
    // The import goes on after that.
    sheet->toggleRecording();
    EXPECT_FALSE(sheet->audioRecordingContext);
    EXPECT_FALSE(sheet->volumeMeteringTimer());
    EXPECT_EQ(ended, 1);
    EXPECT_NE(window->rootViewController()->presentedViewController(), sheet) << "the sheet closed (the import's progress may show)";
    EXPECT_FALSE(sheet->presentingViewController());
    const auto imported = [&] {
        size_t n = 0;
        for (const auto& [id, layer] : clip().layers)
            if (const auto s = std::dynamic_pointer_cast<StandardAnimationLayer>(layer); s && s->isAudioLayer) ++n;
        // Both must hold: the layer is in the clip and the file has been removed.
        return n > audioLayers && !std::filesystem::exists(file);
    };
    // The import needs turns of the main queue, so the condition is tried again after each short
    // wait.
    EXPECT_TRUE(testkit::drainUntil([&] {
        wait(0.05);
        return imported();
    })) << "an audio layer in the clip, the temporary file gone";
}

// Ready to record, and without a microphone.
TEST_F(AudioRecordingTest, TheSheetIsDrawnInBothThemes) {
    open();
    show();
    for (const bool granted : {true, false}) {
        auto sheet = std::make_shared<AudioRecordingViewController>();
        sheet->editor = screen->editor;
        sheet->requestPermission = [granted](std::function<void(bool)> answer) { answer(granted); };
        window->setRootViewController(nullptr);
        // The sheet is the root of a window of exactly its own size, so the picture shows the
        // sheet and nothing else. Each pass makes a new window and a new sheet.
        window = std::make_shared<ui::Window>(
            graphics::Size{AudioRecordingViewController::WIDTH, AudioRecordingViewController::HEIGHT}, 1);
        window->setRootViewController(sheet);
        window->update();
        // Different levels show whether left and right are mixed up: 0.7 of 64 is about 45 bars,
        // 0.95 about 61.
        if (granted) {
            sheet->leftMeter()->setLevel(0.7f);
            sheet->rightMeter()->setLevel(0.95f);
        }
        const std::string name = granted ? "audio-recording" : "audio-recording-no-microphone";
        for (const Theme theme : {Theme::light, Theme::dark}) {
            setCurrentTheme(theme);
            // The colour is read from the current theme and set by hand, so it has to be set again
            // after each change of theme.
            sheet->view()->setBackgroundColor(theme::colors().panelBackground);
            const auto png = snapshot(name + (theme == Theme::light ? "-light" : "-dark"), theme);
            EXPECT_FALSE(png.empty());
        }
    }
}

}  // namespace
}  // namespace pemlark
