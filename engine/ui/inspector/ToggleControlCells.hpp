#pragma once
// Two rows of the inspector: a labelled on/off switch, and the numeric editor of a transform
// (position X and Y, rotation in degrees, scale X and Y in five fields), each field's edit
// reported as one change naming only what it changed. Main thread only.
#include "engine/toolkit/inputs/LabelledInput.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "engine/ui/inspector/InspectorControlCell.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace pemlark {

class Toggle;

class ToggleControlCell final : public InspectorControlCell {
public:
    static constexpr double TOGGLE_WIDTH = 51;

    using InspectorControlCell::InspectorControlCell;

    [[nodiscard]] std::shared_ptr<Toggle> toggle() const { return mToggle.lock(); }
    [[nodiscard]] const std::optional<ToggleControl>& control() const { return mControl; }

    [[nodiscard]] bool hasLabel() const override { return true; }
    void build() override;
    // Never reports a change, whatever the switch showed.
    void configure(const AnyInspectorControl& control) override;
    void refresh() override;

private:
    std::weak_ptr<Toggle> mToggle;
    std::optional<ToggleControl> mControl;
};

// The five fields of a transform. The angle is shown in degrees and reported in radians, both
// ways through the 32-bit float 3.1415925.
class TransformControlView final : public ui::View {
public:
    static constexpr float PI = 3.1415925f;
    static constexpr double HEIGHT = 94;
    static constexpr double MIN_WIDTH = 264;

    static std::shared_ptr<TransformControlView> make();
    explicit TransformControlView(graphics::Rect frame = {});
    ~TransformControlView() override;

    std::function<float()> currentX, currentY, currentRotation, currentScaleX, currentScaleY;
    std::function<void(const TransformChange&)> onChange;

    [[nodiscard]] std::shared_ptr<LabelledInput<float>> xInput() const { return mX.lock(); }
    [[nodiscard]] std::shared_ptr<LabelledInput<float>> yInput() const { return mY.lock(); }
    [[nodiscard]] std::shared_ptr<LabelledInput<float>> rotInput() const { return mRotation.lock(); }
    [[nodiscard]] std::shared_ptr<LabelledInput<float>> widthInput() const { return mWidth.lock(); }
    [[nodiscard]] std::shared_ptr<LabelledInput<float>> heightInput() const { return mHeight.lock(); }

    // X, Y, rotation, width, height.
    void refreshInputs();

    // What a field shows, and the change an edit of it to v reports.
    enum class Field : uint8_t { x, y, rotation, width, height };
    [[nodiscard]] float shownValue(Field field) const;
    [[nodiscard]] TransformChange change(Field field, float v) const;

private:
    void build();
    std::weak_ptr<LabelledInput<float>> mX, mY, mRotation, mWidth, mHeight;
};

class TransformControlCell final : public InspectorControlCell {
public:
    using InspectorControlCell::InspectorControlCell;

    [[nodiscard]] std::shared_ptr<TransformControlView> transformControlView() const { return mView.lock(); }
    [[nodiscard]] const std::optional<TransformControl>& control() const { return mControl; }

    void build() override;
    void configure(const AnyInspectorControl& control) override;
    void refresh() override;

private:
    std::weak_ptr<TransformControlView> mView;
    std::optional<TransformControl> mControl;
};

}  // namespace pemlark
