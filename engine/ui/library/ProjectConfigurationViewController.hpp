#pragma once
// The screen that sets up a new project or clip before it is made: its name, its size in pixels
// (1 to 4096 each way), its frame rate (1 to 60, whole numbers when dragged) and the workflow of
// the smart setup, with two lists below that copy a preset's or a recent configuration's size and
// frame rate. Create dismisses the screen and then hands the configuration to the caller; cancel
// hands nothing. The screen saves nothing itself. Main thread only.
#include "engine/core/ProjectConfig.hpp"
#include "engine/toolkit/inputs/LabelledInputValue.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark {

class Button;
class LabelledSlider;
class ScreensEngine;
template <LabelledInputValueType T>
class LabelledInput;
template <class T>
class SegmentedControl;
namespace ui {
class Label;
class ScrollView;
}  // namespace ui

class ProjectConfigurationViewController final : public ui::ViewController {
public:
    class PresetPicker;

    // Presets offered below the fields; the recent list shows at most this many rows.
    static constexpr size_t MAX_PICKER_ROWS = 4;
    static constexpr double PREFERRED_WIDTH = 403, PREFERRED_HEIGHT = 638;

    ProjectConfigurationViewController();
    ~ProjectConfigurationViewController() override;

    std::function<void(const ProjectConfig&)> onConfigurationSelected;
    std::weak_ptr<ScreensEngine> engine;
    // Unnamed ("default_name.unnamed"), 1920 × 1080, 24 fps, frame by frame, bgra8.
    ProjectConfig config;

    // The title label shows it at once; none: the localised "project_config.title".
    void setTitle(std::optional<std::string> text);
    // The fields, slider and workflow picker from config.
    void refreshInputs();
    // A picked preset or recent entry: its size and frame rate only.
    void applyOption(const ProjectConfig& option);
    // Create: dismisses without animation, then hands a copy of config to the caller.
    void create();
    void cancel();

    // Typed values as the fields take them: a size clamped to 1…4096 (the fields read any number
    // as integer fields do: readTypedInteger), a frame rate to 1…60 (not finite: none, the field
    // keeps its value).
    [[nodiscard]] static int64_t clampedDimension(int64_t typed);
    [[nodiscard]] static std::optional<float> clampedFps(float typed);

    // Once the view has loaded.
    [[nodiscard]] std::shared_ptr<ui::Label> titleLabel() const { return mTitleLabel.lock(); }
    [[nodiscard]] std::shared_ptr<LabelledInput<std::string>> nameInput() const { return mNameInput.lock(); }
    [[nodiscard]] std::shared_ptr<LabelledInput<int64_t>> widthInput() const { return mWidthInput.lock(); }
    [[nodiscard]] std::shared_ptr<LabelledInput<int64_t>> heightInput() const { return mHeightInput.lock(); }
    [[nodiscard]] std::shared_ptr<LabelledSlider> fpsSlider() const { return mFpsSlider.lock(); }
    [[nodiscard]] std::shared_ptr<SegmentedControl<SmartSetupWorkflow>> smartConfigPicker() const {
        return mSmartConfigPicker.lock();
    }
    [[nodiscard]] std::shared_ptr<PresetPicker> presetPicker() const { return mPresetPicker.lock(); }
    [[nodiscard]] std::shared_ptr<PresetPicker> recentPresetPicker() const { return mRecentPresetPicker.lock(); }
    [[nodiscard]] std::shared_ptr<Button> createButton() const { return mCreateButton.lock(); }
    [[nodiscard]] std::shared_ptr<Button> cancelButton() const { return mCancelButton.lock(); }
    // The options a picker offers, and picking row i of it (nothing outside them).
    [[nodiscard]] static const std::vector<ProjectConfig>& options(const PresetPicker& picker);
    [[nodiscard]] static size_t shownRows(const PresetPicker& picker);
    static void pick(PresetPicker& picker, size_t row);

protected:
    std::shared_ptr<ui::View> loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

private:
    [[nodiscard]] std::shared_ptr<ProjectConfigurationViewController> self();

    std::weak_ptr<ui::ScrollView> mScrollView;
    std::weak_ptr<ui::View> mScrollContentView;
    std::weak_ptr<ui::Label> mTitleLabel;
    std::weak_ptr<LabelledInput<std::string>> mNameInput;
    std::weak_ptr<LabelledInput<int64_t>> mWidthInput, mHeightInput;
    std::weak_ptr<LabelledSlider> mFpsSlider;
    std::weak_ptr<SegmentedControl<SmartSetupWorkflow>> mSmartConfigPicker;
    std::weak_ptr<PresetPicker> mPresetPicker, mRecentPresetPicker;
    std::weak_ptr<Button> mCreateButton, mCancelButton;
    bool mDidPerformInitialLayout = false;
};

}  // namespace pemlark
