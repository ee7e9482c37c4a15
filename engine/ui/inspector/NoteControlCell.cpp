/*
 * Shows a note in the row's own label, whose line limit build lifts before configure sets the
 * text.
 */
#include "engine/ui/inspector/NoteControlCell.hpp"

#include "platform/ui/controls/Label.hpp"

namespace pemlark {

void NoteControlCell::build() {
    InspectorControlCell::build();
    label()->setNumberOfLines(0);
}

void NoteControlCell::configure(const AnyInspectorControl& any) {
    mControl = expect<NoteControl>(any);
    label()->setText(mControl->text);
}

}  // namespace pemlark
