#pragma once
// The row of a NoteControl: its text in the form label's look, wrapped over as many lines as the
// row's height takes. Main thread only.
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "engine/ui/inspector/InspectorControlCell.hpp"

#include <optional>

namespace pemlark {

class NoteControlCell final : public InspectorControlCell {
public:
    using InspectorControlCell::InspectorControlCell;

    [[nodiscard]] const std::optional<NoteControl>& control() const { return mControl; }

    [[nodiscard]] bool hasLabel() const override { return true; }
    void build() override;
    void configure(const AnyInspectorControl& control) override;

private:
    std::optional<NoteControl> mControl;
};

}  // namespace pemlark
