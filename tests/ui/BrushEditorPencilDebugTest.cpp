// The brush editor's pencil-calibration overlay: shown only with the Settings-app switch on, fed
// by a fake stylus's force and angles on the pad while the stroke still lands, the extremes
// reset at every touch that begins; pictured over a stroke in light and dark.
#include "tests/ui/BrushEditorTestSupport.hpp"

#include "engine/core/ExternalSettings.hpp"
#include "engine/core/SettingsAppStore.hpp"
#include "engine/ui/brushes/BrushEditorPad.hpp"
#include "engine/ui/brushes/BrushEditorPencilDebug.hpp"
#include "platform/text/PlatformFont.hpp"
#include "platform/ui/controls/TextView.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "tests/testkit/ui/GoldenPicture.hpp"

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <unistd.h>

namespace pemlark::editorscreentest {
namespace {

// Drives the calibration overlay from end to end: a list of force and angle samples becomes
// touches sent to the window, the editor's pad turns them into readings, and the tests compare the
// overlay's text with hand-worked percentages and degrees. The fixture swaps in a settings store
// of its own, so a test has to turn the switch on before it shows the editor. One test skips the
// window and feeds a single touch straight to the reading and widening functions. The last
// compares whole screens with golden pictures.
struct StylusSample {
    double force;
    double altitude;  // radians
    double azimuth;   // radians
};

// The global settings store is replaced for the length of one test, so a switch turned on in one
// does not carry over to the next.
class BrushEditorPencilDebugTest : public BrushEditorFixture {
protected:
    void SetUp() override {
        BrushEditorFixture::SetUp();
        // The process id in the name keeps test processes running at the same time from sharing a
        // file; a leftover from an earlier process with the same id is removed before the store is
        // made.
        settingsFile = std::filesystem::temp_directory_path() /
                       ("pemlark-pencil-debug-" + std::to_string(::getpid()) + ".json");
        std::filesystem::remove(settingsFile);
        ExternalSettings::setStore(std::make_shared<SettingsAppStore>(settingsFile));
    }
    void TearDown() override {
        // The base fixture is torn down while this store is still set, and the file is deleted
        // after the store has been unset.
        BrushEditorFixture::TearDown();
        ExternalSettings::setStore(nullptr);
        std::filesystem::remove(settingsFile);
    }
    // One stylus contact on the pad: from a to b, one sample per step, the force out of 4.
    void stylus(uint64_t id, graphics::Point a, graphics::Point b, const std::vector<StylusSample>& steps) {
        const double t0 = ui::mediaTime();
        for (size_t i = 0; i < steps.size(); ++i) {
            // A single sample would divide by zero, so it gets fraction 0: that touch begins at a
            // and lifts at b.
            const double f = steps.size() > 1 ? double(i) / double(steps.size() - 1) : 0;
            ui::TouchSample s = ui::test::touchSample({a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f}, t0 + double(i) / 60,
                                                      ui::TouchType::pencil, steps[i].force, 4);
            s.altitudeAngle = steps[i].altitude;
            s.azimuthAngle = steps[i].azimuth;
            const ui::TouchInput input{id, i == 0 ? ui::TouchPhase::began : ui::TouchPhase::moved, {s}, std::nullopt};
            // Samples are sent one by one with a settle between them, so the overlay and the
            // stroke take in each before the next arrives.
            window->sendTouches(s.timestamp, {&input, 1});
            settle(1);
        }
        // The lift comes one sixtieth of a second after the last step and repeats its force and
        // angles, so it adds no new extreme and the final readings are those of the last step.
        ui::TouchSample last = ui::test::touchSample(b, t0 + double(steps.size()) / 60, ui::TouchType::pencil,
                                                     steps.back().force, 4);
        last.altitudeAngle = steps.back().altitude;
        last.azimuthAngle = steps.back().azimuth;
        const ui::TouchInput up{id, ui::TouchPhase::ended, {last}, std::nullopt};
        window->sendTouches(last.timestamp, {&up, 1});
        settle(3);
    }
    // An empty result means either no overlay or one without text, so a test that expects empty
    // text has to check first that the overlay exists.
    [[nodiscard]] std::string overlayText() const {
        const auto overlay = brushEditor->padArea().debugInfoTextField();
        return overlay ? overlay->text() : std::string();
    }
    // A point of the pad in window points.
    [[nodiscard]] graphics::Point padPoint(double x, double y) const {
        const std::shared_ptr<ui::View>& pad = brushEditor->padArea().view();
        // The pad's frame is worked out on every call, so the editor must already be shown and
        // laid out when a point is asked for.
        const graphics::Rect frame = pad->convertToView(pad->bounds(), nullptr);
        return {frame.origin.x + x, frame.origin.y + y};
    }

    std::filesystem::path settingsFile;
};

// An altitude of a quarter turn is an upright stylus; half of it is 45° and two thirds of it 60°.
constexpr double QUARTER_TURN = std::numbers::pi / 2;

TEST_F(BrushEditorPencilDebugTest, WithoutTheSwitchThereIsNoOverlay) {
    showBrushEditor(addBrush(newSettings()), 1280, 800);
    EXPECT_FALSE(brushEditor->padArea().debugInfoTextField());
    EXPECT_FALSE(find("brush_editor/pencil_debug"));
    stylus(1, padPoint(100, 200), padPoint(400, 260), {{2, QUARTER_TURN / 2, 0.5}, {3, QUARTER_TURN / 2, 0.5}});
    // A default info holds infinities as its extremes; these compare equal to themselves, so
    // equality shows that no reading was merged in.
    EXPECT_EQ(brushEditor->padArea().pencilDebugInfo(), PencilDebugInfo{}) << "no overlay, nothing read";
    EXPECT_EQ(brushEditor->pad()->currentStrokeInputPaths().size(), 1u);
}

TEST_F(BrushEditorPencilDebugTest, TheStylussForceAndAnglesWithTheirExtremesSinceTheTouchBegan) {
    ExternalSettings::Recovery::setDebugPencilCalibration(true);
    showBrushEditor(addBrush(newSettings()), 1280, 800);
    const auto& overlay = brushEditor->padArea().debugInfoTextField();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(find("brush_editor/pencil_debug"), overlay.get());
    EXPECT_EQ(overlay->superview(), brushEditor->padArea().view());
    EXPECT_FALSE(overlay->isUserInteractionEnabled()) << "strokes go through it";
    // The overlay starts TOP_OFFSET down but has the pad's full height, so its lower edge lies
    // that far beyond the pad's.
    EXPECT_EQ(overlay->frame().origin.y, PencilDebugOverlay::TOP_OFFSET);
    EXPECT_EQ(overlay->frame().size.width, brushEditor->padArea().view()->bounds().size.width);
    EXPECT_EQ(overlay->frame().size.height, brushEditor->padArea().view()->bounds().size.height);
    ASSERT_TRUE(overlay->font());
    EXPECT_EQ(overlay->font()->pointSize(), PencilDebugOverlay::FONT_SIZE);
    EXPECT_EQ(overlayText(), "") << "nothing before the first touch";

    // Force 2 of 4 at 45°, then 3 of 4 upright at 60°: the pressure the brush uses is the force
    // over the sine of the altitude.
    stylus(1, padPoint(100, 200), padPoint(400, 260),
           {{2, QUARTER_TURN / 2, std::numbers::pi / 6}, {3, QUARTER_TURN * 2 / 3, std::numbers::pi / 3}});
    // Axis force is 2/4 = 50%, then 3/4 = 75%. Perpendicular force is 0.5 / sin 45° = 0.707, then
    // 0.75 / sin 60° = 0.866, shown as 71% and 87%. The azimuth went from 30° to 60° but has no
    // extremes, so just the last value appears.
    EXPECT_EQ(overlayText(),
              "Axis Force: 75%\t Min: 50%\t Max: 75%\n"
              "Perp. Force: 87%\t Min: 71%\t Max: 87%\n"
              "Tilt: 60°\t Min: 45°\t Max: 60°\n"
              "Azimuth: 60°");
    EXPECT_EQ(brushEditor->pad()->currentStrokeInputPaths().size(), 1u) << "the stroke landed on the pad as without it";

    // A new touch forgets the extremes of the last.
    stylus(2, padPoint(100, 400), padPoint(300, 420), {{1, QUARTER_TURN, 0}});
    // Upright, the sine is 1 and both forces are 1/4 = 25%. The maxima of 75% and 87% and the
    // minimum tilt of 45° would still stand here if the extremes had carried over.
    EXPECT_EQ(overlayText(),
              "Axis Force: 25%\t Min: 25%\t Max: 25%\n"
              "Perp. Force: 25%\t Min: 25%\t Max: 25%\n"
              "Tilt: 90°\t Min: 90°\t Max: 90°\n"
              "Azimuth: 0°");
    EXPECT_EQ(brushEditor->pad()->currentStrokeInputPaths().size(), 2u);
}

TEST_F(BrushEditorPencilDebugTest, ReadingsOfADeviceWithoutForceAndTheReset) {
    // No force sensed: the axis force is 0 (the maximum taken as 0.0001), the pressure a full 1.
    ui::TouchSample s = ui::test::touchSample({0, 0}, 0, ui::TouchType::direct, 0, 0);
    const ui::Touch finger(1, ui::TouchPhase::began, s, {}, {}, 1);
    const PencilDebugReading reading = pencilDebugReading(finger);
    EXPECT_EQ(reading.axisForce, 0);
    EXPECT_EQ(reading.perpForce, 1);
    PencilDebugInfo info;
    // Starting at plus infinity for a minimum and minus infinity for a maximum lets the first
    // reading replace both; a minimum starting at 0 could not rise to the smallest force seen.
    EXPECT_TRUE(std::isinf(info.minForce) && info.minForce > 0);
    EXPECT_TRUE(std::isinf(info.maxTilt) && info.maxTilt < 0);
    widenPencilDebugInfo(info, reading);
    EXPECT_EQ(info.minForce, 0);
    EXPECT_EQ(info.maxForce, 0);
    EXPECT_EQ(info.minPerpForce, 1);
    // No altitude is set on this sample, so the upright tilt is the one it comes with. The
    // expected value is narrowed to float because the double quarter turn differs from it in the
    // last digits.
    EXPECT_EQ(info.maxTilt, float(QUARTER_TURN));
}

TEST_F(BrushEditorPencilDebugTest, TheOverlayOverAStrokeInLightAndDark) {
    ExternalSettings::Recovery::setDebugPencilCalibration(true);
    const BrushSettingsHandle brush = addBrush(newSettings());
    for (const auto& [name, theme] : {std::pair{"brush-editor-pencil-debug-light", Theme::light},
                                      std::pair{"brush-editor-pencil-debug-dark", Theme::dark}}) {
        SCOPED_TRACE(name);
        // Each theme gets a newly opened window and editor, so the first theme's stroke and
        // readings are not in the second picture.
        closeBrushEditor();
        open({1280, 800});
        setTheme(theme);
        showBrushEditor(brush, 1280, 800);
        applyThemeForTraitCollection(*brushEditor);
        settle(6);
        // The force rises to 3 of 4 and ends at 2.5, so the picture shows a current axis force
        // that differs from both its minimum and its maximum.
        stylus(1, padPoint(120, 420), padPoint(560, 560),
               {{1, QUARTER_TURN / 2, 0.4}, {2, QUARTER_TURN / 2, 0.4}, {3, QUARTER_TURN * 2 / 3, 0.5},
                {2.5, QUARTER_TURN * 2 / 3, 0.6}});
        settle(6);
        const std::vector<std::byte> png = writePNG(name);
        // An empty picture ends the whole test here, so a failure in light also skips dark.
        ASSERT_FALSE(png.empty());
        testkit::expectGoldenPicture("brushes", name, png);
    }
}

}  // namespace
}  // namespace pemlark::editorscreentest
