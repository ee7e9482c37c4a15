#pragma once
// The popover that edits one frame marker: its first and last frame, colour, loop and comment,
// and deletes it. It keeps no marker: getMarker reads the stored one each time it is shown and
// every change goes to onChange, so the owner's undoable marker command stays the only state.
// Main thread only.
#include "engine/editor/toolhost/ColorPickerProxy.hpp"
#include "engine/model/values/FrameMarker.hpp"
#include "engine/toolkit/inputs/LabelledInputValue.hpp"
#include "platform/ui/controls/TextView.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace pemlark {

class Button;
class ColorButtonView;
class ScreensEngine;
class ProjectEditContext;
template <LabelledInputValueType T>
class LabelledInput;

namespace frame_marker {
// The marker moved to start at the typed first frame, keeping its length; none when its last
// frame would pass the integer range.
[[nodiscard]] std::optional<FrameMarker> movedTo(const FrameMarker& marker, int64_t startFrame);
}  // namespace frame_marker

class FrameMarkerInfoViewController final : public ui::ViewController,
                                            public ColorPickerDelegate,
                                            public ui::TextViewDelegate {
public:
    FrameMarkerInfoViewController();

    std::weak_ptr<ScreensEngine> engine;
    std::weak_ptr<ProjectEditContext> editContext;
    std::function<std::optional<FrameMarker>()> getMarker = [] { return std::optional<FrameMarker>(); };
    std::function<void(const FrameMarker&)> onChange;
    std::function<void()> onDelete;
    bool focusTextField = false;

    [[nodiscard]] const std::shared_ptr<LabelledInput<int64_t>>& fromInput() const { return mFrom; }
    [[nodiscard]] const std::shared_ptr<LabelledInput<int64_t>>& toInput() const { return mTo; }
    [[nodiscard]] const std::shared_ptr<ColorButtonView>& colorButton() const { return mColorButton; }
    [[nodiscard]] const std::shared_ptr<Button>& loopButton() const { return mLoopButton; }
    [[nodiscard]] const std::shared_ptr<ui::TextView>& textField() const { return mTextField; }
    [[nodiscard]] const std::shared_ptr<Button>& deleteButton() const { return mDeleteButton; }

    virtual void refresh();
    void openColorPanel();
    void deleteMarker();

    void textViewDidEndEditing(ui::TextView& view) override;

    ColorInfo getPrimaryColor() override;
    std::optional<ColorInfo> getSecondaryColor() override { return std::nullopt; }
    void colorPickerDidSelectPrimaryColor(const ContinuousValue<ColorInfo>& color) override;
    void colorPickerDidSelectSecondaryColor(const ContinuousValue<ColorInfo>&) override {}
    bool colorPickerCanSelectTransparency() override { return false; }
    bool colorPickerCanSelectGradient() override { return false; }
    bool colorPickerShouldSelectInitialColorSlotBasedOnTransparency() override { return false; }

protected:
    void viewDidLoad() override;

private:
    // Reads the marker, changes a copy, hands it on and shows the stored one again.
    void change(const std::function<std::optional<FrameMarker>(FrameMarker)>& edit);

    std::shared_ptr<LabelledInput<int64_t>> mFrom, mTo;
    std::shared_ptr<ColorButtonView> mColorButton;
    std::shared_ptr<Button> mColorButtonHost, mLoopButton, mDeleteButton;
    std::shared_ptr<ui::TextView> mTextField;
};

}  // namespace pemlark
