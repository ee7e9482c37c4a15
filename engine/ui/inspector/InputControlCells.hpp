#pragma once
// Rows of typed values: one labelled field (text, Float or Int), or two side by side (Int or
// Float). The fields format, read and commit by themselves; the cells hand them the current
// control's callbacks, which they look up afresh at every call, so a reused cell always reaches
// the control of its latest configuration. Instantiated for the value types in
// InputControlCells.cpp. Main thread only.
#include "engine/toolkit/inputs/LabelledInput.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "engine/ui/inspector/InspectorControlCell.hpp"

#include <memory>
#include <string>

namespace pemlark {

template <class T>
class InputControlCell final : public InspectorControlCell {
public:
    using InspectorControlCell::InspectorControlCell;

    [[nodiscard]] const std::shared_ptr<LabelledInput<T>>& input() const { return mInput; }
    [[nodiscard]] const InputControl<T>& control() const { return mControl; }

    void build() override;
    void configure(const AnyInspectorControl& control) override;
    void refresh() override;
    void applyLabelStyle() override;

private:
    std::shared_ptr<LabelledInput<T>> mInput;
    InputControl<T> mControl{.id = GUID(std::string())};
};

template <class T>
class DualInputControlCell final : public InspectorControlCell {
public:
    using InspectorControlCell::InspectorControlCell;

    [[nodiscard]] const std::shared_ptr<LabelledInput<T>>& leftInput() const { return mLeftInput; }
    [[nodiscard]] const std::shared_ptr<LabelledInput<T>>& rightInput() const { return mRightInput; }
    [[nodiscard]] const DualInputControl<T>& control() const { return mControl; }

    void build() override;
    // An absent format leaves the field's format as it is; the ranges are always the control's.
    void configure(const AnyInspectorControl& control) override;
    void refresh() override;

private:
    std::shared_ptr<LabelledInput<T>> mLeftInput, mRightInput;
    DualInputControl<T> mControl{.id = GUID(std::string())};
};

extern template class InputControlCell<std::string>;
extern template class InputControlCell<float>;
extern template class InputControlCell<int64_t>;
extern template class DualInputControlCell<int64_t>;
extern template class DualInputControlCell<float>;

}  // namespace pemlark
