/*
 * Wraps the text field that shows a layer's name and turns the end of an edit into a rename.
 */
#include "engine/ui/layers/LayerCellName.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/toolkit/inputs/TextInputs.hpp"
#include "engine/ui/layers/LayerCell.hpp"
#include "engine/ui/layers/LayersView.hpp"

namespace pemlark {

LayerCellName::LayerCellName(LayerCell& cell) : mCell(cell) {
    const auto& c = theme::colors();
    mLabel = TextField::make();
    mLabel->setUserInteractionEnabled(false);
    mLabel->setFont(theme::sized(theme::fontPrimary(), 15));
    mLabel->setTextColor(c.foreground);
    // The callback holds a plain this, so this object must outlive the field's last editing event.
    mLabel->addAction(ui::CONTROL_EVENT_EDITING_DID_END, [this](ui::Control&) { didEdit(); });
}

std::string LayerCellName::text() const { return mLabel->text(); }

void LayerCellName::setText(const std::string& name) {
    // Skips the write when the text is already the same, so repeated configuration leaves the
    // field alone.
    if (mLabel->text() != name) mLabel->setText(name);
}

void LayerCellName::edit() {
    mLabel->setUserInteractionEnabled(true);
    mLabel->becomeFirstResponder();
}

bool LayerCellName::isEditing() const { return mLabel->isFirstResponder(); }

// Sends the text as it stands, without comparing it with the old name. Touches are switched off
// again even when no list is there to take the rename.
void LayerCellName::didEdit() {
    if (const auto list = mCell.layersView.lock())
        if (const auto a = list->actions()) a->rename(mCell.id, mLabel->text());
    mLabel->setUserInteractionEnabled(false);
}

}  // namespace pemlark
