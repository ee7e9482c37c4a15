/*
 * Answers the swatches from the panel's working colour and from its client, and passes slot
 * choices on to the panel. It stores no colour, so each query reads the current state. Without a
 * client the primary falls back to the working colour and the secondary is empty.
 */
#include "engine/ui/color/ColorPickerSlots.hpp"

#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/ui/color/ColorPickerViewController.hpp"

namespace pemlark {

namespace {

constexpr ContinuousInputState SLOTS_ONE_SHOT = ContinuousInputState::began | ContinuousInputState::ended;

}  // namespace

ColorInfo ColorPickerSlots::getPrimaryColorForDisplay() {
    const std::shared_ptr<ColorPickerProxy>& client = mPanel.delegate();
    // The working colour belongs to the secondary slot in this case, so the primary has to come
    // from the client.
    if (client && mPanel.selectedColorSlot() == SelectedColorSlot::secondary) return client->getPrimaryColor();
    const std::optional<ColorEditData>& edit = mPanel.currentColorEditData();
    return ColorInfo{edit ? edit->rgba : RGBAColor::black, std::nullopt};
}

std::optional<ColorInfo> ColorPickerSlots::getSecondaryColor() {
    const std::shared_ptr<ColorPickerProxy>& client = mPanel.delegate();
    return client ? client->getSecondaryColor() : std::nullopt;
}

SelectedColorSlot ColorPickerSlots::getSelectedColorSlot() { return mPanel.selectedColorSlot(); }

void ColorPickerSlots::selectPrimaryColorSlot() { mPanel.selectSlot(SelectedColorSlot::primary); }
void ColorPickerSlots::selectSecondaryColorSlot() { mPanel.selectSlot(SelectedColorSlot::secondary); }

void ColorPickerSlots::swapColors() {
    const std::shared_ptr<ColorPickerProxy> client = mPanel.delegate();
    if (!client) return;
    const std::optional<ColorInfo> secondary = client->getSecondaryColor();
    if (!secondary) return;
    // Read before either write below; afterwards the client would already report the secondary
    // colour as its primary.
    const ColorInfo primary = client->getPrimaryColor();
    const auto e = mPanel.editor.lock();
    const std::shared_ptr<HistoryManager> edits = e ? e->history() : nullptr;
    // Every path from here reaches endEdits, keeping the pair balanced.
    if (edits) (void)edits->beginEdits();
    client->colorPickerDidSelectPrimaryColor({*secondary, SLOTS_ONE_SHOT});
    client->colorPickerDidSelectSecondaryColor({primary, SLOTS_ONE_SHOT});
    if (edits) edits->endEdits();
    mPanel.refreshViews(false);
}

}  // namespace pemlark
