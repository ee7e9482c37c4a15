/*
 * Records sound from the microphone into a WAV file and hands that file to the import, to be added
 * to the current clip. The screen works through the state in its recording context: waiting for
 * permission, waiting to record, recording; the context is dropped when recording ends. Loading
 * the view builds the controls and asks for permission, the record button switches between start
 * and stop, and a timer feeds the recorder's power to the two meters meanwhile. The button and the
 * name field are derived from the state, so updateControls has to run after each change of it.
 */
#include "engine/ui/audio/AudioRecordingViewController.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/core/Theme+Metrics.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/io/import/Import.hpp"
#include "engine/io/import/ImportEngine.hpp"
#include "engine/media/AudioManager.hpp"
#include "engine/render/RenderTimer.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "engine/toolkit/animation/AnimatedPressView.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/inputs/TextInputs.hpp"
#include "platform/media/AudioRecorder.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/layout/StackView.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace pemlark {

namespace {

// The title over the recorder; the stack of the name, the meters and the record button.
constexpr double AUDIO_TITLE_TOP = 22;
constexpr double AUDIO_TITLE_INSET = 29;
constexpr double AUDIO_TITLE_HEIGHT = 48;
constexpr double AUDIO_STACK_TOP = 120;
// Used for the left, right and bottom insets of the stack alike.
constexpr double AUDIO_STACK_INSET = 50;
// Below required only: the rows' heights and gaps come first.
constexpr float AUDIO_STACK_BOTTOM_PRIORITY = ui::LayoutPriority::required - 1;
constexpr double AUDIO_NAME_HEIGHT = 40;
// Holds two meters of AUDIO_METER_HEIGHT, one pinned to the top and one to the bottom: 110 - 2 *
// 48 leaves a gap of 14 between them.
constexpr double AUDIO_METERS_HEIGHT = 110;
constexpr double AUDIO_METER_HEIGHT = 48;
// The corner radius of 30 set in viewDidLoad is half of this and makes the button a circle; the
// two change together.
constexpr double AUDIO_RECORD_BUTTON_SIZE = 60;

}  // namespace

// --- Level meters ----------------------------------------------------------------------------

AudioLevelMeterCellView::AudioLevelMeterCellView(ui::Color color) : mCell(std::make_shared<ui::View>()) {
    mCell->setBackgroundColor(color);
    mCell->setUserInteractionEnabled(false);
}

// The bar fills the middle half of the cell, and its radius is half its own width, so the ends are
// round. In a cell 8 wide the bar starts at 2, is 4 wide and has a radius of 2. The bar is
// attached on the first layout; later ones find its superview set and only place it.
void AudioLevelMeterCellView::layoutSubviews() {
    ui::View::layoutSubviews();
    if (!mCell->superview()) addSubview(mCell);
    const graphics::Rect b = bounds();
    mCell->setFrame({{b.size.width / 4, 0}, {b.size.width / 2, b.size.height}});
    mCell->layer().setCornerRadius(b.size.width / 4);
    refreshTheme();
}

// The width is written in both themes, so a change from light to dark also takes the border away.
// The colour matters only while there is a border.
void AudioLevelMeterCellView::refreshTheme() {
    const bool light = currentTheme() == Theme::light;
    mCell->layer().setBorderWidth(light ? 1 : 0);
    if (light) mCell->layer().setBorderColor(themeCGColor(theme::colors().foreground.withAlphaComponent(0.8)));
}

// The constructor creates the cells but does not attach them; that happens here, once a shared_ptr
// owns the view. A meter built by the constructor alone has no cells in its view tree.
std::shared_ptr<AudioLevelMeterView> AudioLevelMeterView::make() {
    auto view = std::make_shared<AudioLevelMeterView>();
    for (const auto& cell : view->mCells) view->addSubview(cell);
    return view;
}

AudioLevelMeterView::AudioLevelMeterView() {
    const auto& c = theme::colors();
    // Cells 0 to 39 are green, 40 to 55 yellow, and those from 56 on red. The bounds are cell
    // indices, not shares of CELLS, so they need another look when CELLS changes.
    for (int64_t i = 0; i < CELLS; ++i)
        mCells.push_back(std::make_shared<AudioLevelMeterCellView>(i < 40 ? c.audioMeterGreen : i < 56 ? c.audioMeterYellow : c.audioMeterRed));
    // Comes after the loop, because setLevel indexes CELLS entries of mCells.
    setLevel(0);
}

// Turns a linear level into a count of cells, rounded down: 0.5 lights half of them, 1 or more all
// of them. The upper bound is compared as a double before the cast, since converting an infinite
// or huge value to int64_t is undefined.
int64_t AudioLevelMeterView::litCells(float level) {
    if (!(level > 0)) return 0;  // also not a number
    const double n = std::trunc(double(level) * double(CELLS));
    return n >= double(CELLS) ? CELLS : int64_t(n);
}

// Converts decibels to a linear amplitude: 0 dB gives 1, -20 dB gives 0.1, and minus infinity
// gives 0. Power above 0 dB gives more than 1, which litCells caps.
float AudioLevelMeterView::levelOfPower(float decibels) { return std::pow(10.0f, decibels / 20.0f); }

// Unlit cells are dimmed rather than hidden, so the full scale stays visible in silence.
void AudioLevelMeterView::setLevel(float level) {
    const int64_t lit = litCells(level);
    for (int64_t i = 0; i < CELLS; ++i) mCells[size_t(i)]->setAlpha(i < lit ? 1.0 : 0.2);
}

void AudioLevelMeterView::layoutSubviews() {
    ui::View::layoutSubviews();
    const graphics::Rect b = bounds();
    const double w = b.size.width / double(CELLS);
    for (int64_t i = 0; i < CELLS; ++i) mCells[size_t(i)]->setFrame({{w * double(i), 0}, {w, b.size.height}});
}

// --- The screen ------------------------------------------------------------------------------

AudioRecordingViewController::AudioRecordingViewController()
    : audioClipName(localized("audio_recording.default_clip_name")) {
    // The three hooks are members that can be replaced before the view loads. Without a shared
    // AudioManager the default answers false at once, which takes the same path as a refusal.
    requestPermission = [](std::function<void(bool)> answer) {
        if (const auto& manager = AudioManager::shared()) manager->enableAudioRecording(std::move(answer));
        else answer(false);
    };
    makeRecorder = [](const std::filesystem::path& url, const media::AudioStreamDescription& format) {
        return media::AudioRecorder::make(url, format);
    };
    endAudioRecording = [] {
        if (const auto& manager = AudioManager::shared()) manager->disableAudioRecording();
    };
}

AudioRecordingViewController::~AudioRecordingViewController() {
    if (mTimer) mTimer->invalidate();
}

// Needs a shared_ptr that already owns the screen, so it cannot be used in the constructor or the
// destructor.
std::shared_ptr<AudioRecordingViewController> AudioRecordingViewController::self() {
    return std::static_pointer_cast<AudioRecordingViewController>(shared_from_this());
}

// The name "Take" gives AudioRecording/Take.wav under the work directory, and an empty name gives
// Recording.wav. The name is used as it comes; typed names were sanitized in
// textFieldDidEndEditing.
std::filesystem::path AudioRecordingViewController::recordingURL(std::string_view clipName) {
    return FileIO::workDir() / "AudioRecording" / (clipName.empty() ? std::string("Recording.wav") : std::string(clipName) + ".wav");
}

void AudioRecordingViewController::viewDidLoad() {
    const auto& c = theme::colors();
    view()->setBackgroundColor(c.panelBackground);
    setPreferredContentSize({WIDTH, HEIGHT});
    view()->setAccessibilityIdentifier("audioRecording");
    // Without an editor the screen stays an empty panel and permission is never asked for.
    if (editor.expired()) return;

    auto title = std::make_shared<ui::Label>();
    title->setText(localized("audio_recording.title"));
    title->setFont(theme::sized(theme::fontPrimarySemibold(), 40));
    title->setTextColor(c.foreground);
    title->setTextAlignment(ui::TextAlignment::left);
    title->setTranslatesAutoresizingMaskIntoConstraints(false);
    view()->addSubview(title);

    auto stack = std::make_shared<ui::StackView>();
    stack->setAxis(ui::LayoutAxis::vertical);
    stack->setAlignment(ui::StackViewAlignment::center);
    stack->setDistribution(ui::StackViewDistribution::equalSpacing);
    stack->setTranslatesAutoresizingMaskIntoConstraints(false);
    view()->addSubview(stack);
    mStack = stack;

    auto name = TextField::make();
    name->setFont(theme::sized(theme::fontPrimarySemibold(), 18));
    name->setTextAlignment(ui::TextAlignment::center);
    name->setTextColor(c.foreground);
    name->setTranslatesAutoresizingMaskIntoConstraints(false);
    name->setAccessibilityIdentifier("audioRecording/name");
    name->setDelegate(std::static_pointer_cast<ui::TextFieldDelegate>(self()));
    stack->addArrangedSubview(name);
    stack->setCustomSpacing(20, *name);
    // Held weakly, like the meters and the button: the view tree owns them, and users lock the
    // pointer and skip a control that is gone.
    mClipNameInput = name;

    auto meters = std::make_shared<ui::View>();
    meters->setTranslatesAutoresizingMaskIntoConstraints(false);
    auto left = AudioLevelMeterView::make();
    auto right = AudioLevelMeterView::make();
    for (const auto& m : {left, right}) {
        m->setTranslatesAutoresizingMaskIntoConstraints(false);
        meters->addSubview(m);
    }
    left->setAccessibilityIdentifier("audioRecording/left");
    right->setAccessibilityIdentifier("audioRecording/right");
    stack->addArrangedSubview(meters);
    mLeft = left;
    mRight = right;

    auto button = Button::make();
    button->setImage(Icon::playback_controls_record_audio.image());
    button->setTintColor(ui::Color::white(1));
    button->setBackgroundColor(c.audioMeterRed);
    button->layer().setCornerRadius(30);
    button->setTranslatesAutoresizingMaskIntoConstraints(false);
    button->setAccessibilityIdentifier("audioRecording/record");
    const std::weak_ptr<AudioRecordingViewController> weak = self();
    // The button must not own the screen that owns it, hence the weak pointer. The locked one
    // keeps the screen alive for the whole press, which matters because stopRecording dismisses it
    // and then still uses its members.
    button->onPress = [weak] {
        if (const auto s = weak.lock()) s->toggleRecording();
    };
    // The stack arranges the wrapper and not the button itself, so both are given the button's
    // size below.
    auto [_, press] = AnimatedPressView::wrap(std::static_pointer_cast<ui::View>(button));
    press->setTranslatesAutoresizingMaskIntoConstraints(false);
    stack->addArrangedSubview(press);
    mRecordButton = button;

    // The rows spread down to the bottom inset; a sheet too short for them (a low window) lets
    // the stack run on below it rather than a row's own height give way.
    auto stackBottom = stack->bottomAnchor().constraint(view()->bottomAnchor(), -AUDIO_STACK_INSET);
    stackBottom->setPriority(AUDIO_STACK_BOTTOM_PRIORITY);
    ui::LayoutConstraint::activate({
        title->topAnchor().constraint(view()->topAnchor(), AUDIO_TITLE_TOP),
        title->leftAnchor().constraint(view()->leftAnchor(), AUDIO_TITLE_INSET),
        title->rightAnchor().constraint(view()->rightAnchor(), -AUDIO_TITLE_INSET),
        title->heightAnchor().constraintEqualToConstant(AUDIO_TITLE_HEIGHT),
        stack->topAnchor().constraint(view()->topAnchor(), AUDIO_STACK_TOP),
        stack->leftAnchor().constraint(view()->leftAnchor(), AUDIO_STACK_INSET),
        stack->rightAnchor().constraint(view()->rightAnchor(), -AUDIO_STACK_INSET),
        stackBottom,
        name->widthAnchor().constraint(stack->widthAnchor()),
        name->heightAnchor().constraintEqualToConstant(AUDIO_NAME_HEIGHT),
        meters->widthAnchor().constraint(stack->widthAnchor()),
        meters->heightAnchor().constraintEqualToConstant(AUDIO_METERS_HEIGHT),
        left->topAnchor().constraint(meters->topAnchor()),
        left->leftAnchor().constraint(meters->leftAnchor()),
        left->rightAnchor().constraint(meters->rightAnchor()),
        left->heightAnchor().constraintEqualToConstant(AUDIO_METER_HEIGHT),
        right->bottomAnchor().constraint(meters->bottomAnchor()),
        right->leftAnchor().constraint(meters->leftAnchor()),
        right->rightAnchor().constraint(meters->rightAnchor()),
        right->heightAnchor().constraintEqualToConstant(AUDIO_METER_HEIGHT),
        press->widthAnchor().constraintEqualToConstant(AUDIO_RECORD_BUTTON_SIZE),
        press->heightAnchor().constraintEqualToConstant(AUDIO_RECORD_BUTTON_SIZE),
        button->widthAnchor().constraintEqualToConstant(AUDIO_RECORD_BUTTON_SIZE),
        button->heightAnchor().constraintEqualToConstant(AUDIO_RECORD_BUTTON_SIZE),
    });
    // Comes after the controls are built, because the answer can arrive inside this call and
    // updates them.
    requestRecordingPermission();
    updateControls();
}

// Until the answer comes the state keeps the record button disabled. A refusal leaves the state as
// it is, so the button stays disabled for good.
void AudioRecordingViewController::requestRecordingPermission() {
    if (!audioRecordingContext) audioRecordingContext = Context{};
    audioRecordingContext->state = State::waitingForPermission;
    const std::weak_ptr<AudioRecordingViewController> weak = self();
    requestPermission([weak](bool granted) {
        const auto s = weak.lock();
        if (!s) return;
        if (!granted) {
            s->mPermissionRefused = true;
            s->updateControls();
            // An answer that arrives while the view is still loading has no visible screen to show
            // an alert over, so viewDidAppear shows it later.
            if (s->mHasAppeared) s->showPermissionRefused();
            else s->mRefusalPending = true;
            return;
        }
        if (s->audioRecordingContext) s->audioRecordingContext->state = State::waitingToRecord;
        s->updateControls();
    });
}

void AudioRecordingViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    mHasAppeared = true;
    // The flag is cleared before the alert is shown, so appearing again does not repeat it.
    if (!mRefusalPending) return;
    mRefusalPending = false;
    showPermissionRefused();
}

// Closing the alert also dismisses the screen, as nothing can be recorded without permission.
void AudioRecordingViewController::showPermissionRefused() {
    const std::weak_ptr<AudioRecordingViewController> screen = self();
    (void)Alert::info(localized("alert.error.no_audio_record_permission.title"),
                      localized("alert.error.no_audio_record_permission.message"), std::nullopt, this, [screen] {
                          if (const auto r = screen.lock()) r->dismiss(true);
                      });
}

// Works from the current state alone, so it can be called at any time and repeatedly. The name
// field shows a status text and takes no input while recording or after a refusal; otherwise it
// shows audioClipName.
void AudioRecordingViewController::updateControls() {
    const bool recording = audioRecordingContext && audioRecordingContext->state == State::recording;
    if (const auto button = mRecordButton.lock()) {
        const bool enabled = !audioRecordingContext || audioRecordingContext->state != State::waitingForPermission;
        if (button->isEnabled() != enabled) button->setEnabled(enabled);
        const auto image = (recording ? Icon::playback_controls_stop : Icon::playback_controls_record_audio).image();
        if (button->image() != image) button->setImage(image);
    }
    if (const auto name = mClipNameInput.lock()) {
        name->setUserInteractionEnabled(!recording && !mPermissionRefused);
        name->setText(recording            ? localized("audio_recording.in_progress")
                      : mPermissionRefused ? localized("audio_recording.no_microphone")
                                           : audioClipName);
    }
}

// Stores the sanitized name, then writes it back into the field so that the user sees the name the
// file will get.
void AudioRecordingViewController::textFieldDidEndEditing(ui::TextField& field) {
    audioClipName = FileIO::sanitized(field.text());
    updateControls();
}

void AudioRecordingViewController::toggleRecording() {
    if (audioRecordingContext && audioRecordingContext->state == State::recording) stopRecording();
    else startRecording();
    // Runs after both branches, since startRecording can return without having started.
    updateControls();
}

void AudioRecordingViewController::startRecording() {
    // Lets a start through only once permission is granted and while no recording runs.
    if (!audioRecordingContext || audioRecordingContext->state != State::waitingToRecord) return;
    const std::filesystem::path url = recordingURL(audioClipName);
    const std::filesystem::path folder = url.parent_path();
    std::error_code ec;
    // Clears out earlier recordings together with their folder. The result is ignored, so a file
    // of the same name that survived is deleted separately below.
    if (std::filesystem::exists(folder, ec)) (void)FileIO::deleteDirectory(folder);
    (void)FileIO::createAllIntermediateDirectories(folder / "");
    if (std::filesystem::exists(url, ec)) (void)FileIO::deleteFile(url);
    // The two channels match the two meters: updateLevelMeters reads channels 0 and 1.
    Result<std::unique_ptr<media::AudioRecorder>> made = makeRecorder(url, media::AudioStreamDescription::pcm16(44100, 2));
    if (!made) {
        stopRecording();
        return;
    }
    std::shared_ptr<media::AudioRecorder> recorder = std::move(*made);
    // The state is still waitingToRecord here, so another press of the button tries again with a
    // new recorder.
    if (Status started = recorder->record(); !started) {
        (void)Alert::info(localized("alert.error.unknown_error.title"),
                          localized("alert.error.audio_recording_could_not_be_started"), std::nullopt, this);
        return;
    }
    // The context is filled in only once the recorder runs; stopRecording imports nothing unless
    // recordingFileURL is set.
    audioRecordingContext->state = State::recording;
    recorder->meteringEnabled = true;
    audioRecordingContext->audioRecorder = recorder;
    audioRecordingContext->recordingFileURL = url;
    const std::weak_ptr<AudioRecordingViewController> weak = self();
    // The screen owns the timer, so the callback holds the screen weakly.
    mTimer = RenderTimer::make(30, nullptr, [weak] {
        if (const auto s = weak.lock()) s->updateLevelMeters();
    });
}

void AudioRecordingViewController::updateLevelMeters() {
    const auto recorder = audioRecordingContext ? audioRecordingContext->audioRecorder : nullptr;
    if (!recorder) return;
    // Refreshes the recorder's readings before averagePower is read for each channel.
    recorder->updateMeters();
    if (const auto left = mLeft.lock()) left->setLevel(AudioLevelMeterView::levelOfPower(recorder->averagePower(0)));
    if (const auto right = mRight.lock()) right->setLevel(AudioLevelMeterView::levelOfPower(recorder->averagePower(1)));
}

void AudioRecordingViewController::stopRecording() {
    if (!audioRecordingContext) return;
    // Stopped before the import is started, so that the file is no longer being written when it is
    // read.
    if (audioRecordingContext->audioRecorder) audioRecordingContext->audioRecorder->stop();
    const auto e = editor.lock();
    const std::optional<std::filesystem::path> url = audioRecordingContext->recordingFileURL;
    if (e && url) {
        // Fetched before the dismissal, because the import and its alerts need a screen that
        // outlasts this one.
        const std::shared_ptr<ui::ViewController> presenter = presentingViewController();
        dismiss(false);
        if (presenter) {
            ImportOptions options;
            options.addToCurrentClip = true;
            options.addAudioClipToCurrentAudioLayerIfPossible = true;
            const std::weak_ptr<ui::ViewController> weakPresenter = presenter;
            // A copy of its own for the callback, as endRecording drops the context that holds the
            // URL.
            const std::filesystem::path file = *url;
            // The import needs the engine as an ImportEngine, and the cast gives null if the
            // editor's engine does not implement it.
            Import::importFiles({file}, std::dynamic_pointer_cast<ImportEngine>(e->engine()), e, presenter, nullptr, options,
                                [weakPresenter, file](std::vector<AssetImportResult> results) {
                                    if (const auto p = weakPresenter.lock(); p && !results.empty()) {
                                        Import::handleImportNotes(results.front().notes, p.get());
                                        if (results.front().error) Import::handleImportError(*results.front().error, p.get());
                                    }
                                    std::error_code ec;
                                    // The recording is only a temporary file: it goes whether or
                                    // not the import succeeded, and even when the presenter is
                                    // gone.
                                    if (std::filesystem::exists(file, ec)) (void)FileIO::deleteFile(file);
                                });
        }
    }
    endRecording();
}

// Resetting the context releases its hold on the recorder, and a late timer tick then finds none
// and returns.
void AudioRecordingViewController::endRecording() {
    if (endAudioRecording) endAudioRecording();
    audioRecordingContext.reset();
    if (mTimer) mTimer->invalidate();
    mTimer.reset();
}

}  // namespace pemlark
