/*
 * Lays out a row of an icon and a name field, and shows selection through the weight of the name's
 * font and the strength of one colour shared by both. setUp creates the views and routes the end
 * of an edit to onNameChanged, which locks the field and passes the text to the row's callback.
 * Selection and theme changes meet in applySelectionLook, and pooling drops the callback before it
 * ends an open edit.
 */
#include "engine/ui/brushes/BrushCollectionCell.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/toolkit/inputs/TextInputs.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/core/Layer.hpp"

#include <algorithm>

namespace pemlark {

// Both parts are centred vertically, and the name starts where the icon ends (8 + 40 = 48). In a
// 200 × 48 row the icon's top is at 4, the name's top at 16 and its width is 200 - 14 - 48 = 138;
// a row narrower than 62 points gives a width of 0.
BrushCollectionCell::Layout BrushCollectionCell::layoutFor(graphics::Size size) {
    Layout layout;
    layout.icon = {{ICON_LEFT, (size.height - ICON_SIZE) / 2}, {ICON_SIZE, ICON_SIZE}};
    layout.name = {{NAME_LEFT, (size.height - NAME_HEIGHT) / 2},
                   {std::max(0.0, size.width - NAME_RIGHT_INSET - NAME_LEFT), NAME_HEIGHT}};
    return layout;
}

BrushCollectionCell::BrushCollectionCell(graphics::Rect frame) : CollectionViewProCell(frame) {}

BrushCollectionCell::~BrushCollectionCell() = default;

// Needs the cell to be owned by a shared_ptr already, because the edit action takes a weak
// reference from shared_from_this.
void BrushCollectionCell::setUp() {
    CollectionViewProCell::setUp();
    layer().setCornerRadius(CORNER_RADIUS);
    mIcon = std::make_shared<ui::ImageView>();
    mIcon->setContentMode(ui::ContentMode::scaleAspectFit);
    addSubview(mIcon);
    mLabel = TextField::make();
    mLabel->setUserInteractionEnabled(false);
    mLabel->setAdjustsFontSizeToFitWidth(true);
    mLabel->setMinimumFontSize(NAME_MINIMUM_FONT_SIZE);
    mLabel->setTextAlignment(ui::TextAlignment::left);
    const std::weak_ptr<BrushCollectionCell> weak = std::static_pointer_cast<BrushCollectionCell>(shared_from_this());
    mLabel->addAction(ui::CONTROL_EVENT_EDITING_DID_END, [weak](ui::Control&) {
        if (const auto self = weak.lock()) self->onNameChanged();
    });
    addSubview(mLabel);
    applySelectionLook();
}

void BrushCollectionCell::setSelected(bool selected, bool secondary) {
    CollectionViewProCell::setSelected(selected, secondary);
    // Every reload selects the cell again: the same look is not drawn again.
    if (selected == mSelected) return;
    mSelected = selected;
    applySelectionLook();
}

void BrushCollectionCell::applySelectionLook() {
    // Before setUp there is nothing to style; the selection stays in mSelected until setUp applies
    // it.
    if (!mLabel) return;
    mLabel->setFont(theme::sized(mSelected ? theme::fontPrimarySemibold() : theme::fontPrimary(), NAME_FONT_SIZE));
    const ui::Color color = theme::colors().foreground.withAlphaComponent(mSelected ? SELECTED_ALPHA : UNSELECTED_ALPHA);
    mLabel->setTextColor(color);
    mIcon->setTintColor(color);
}

void BrushCollectionCell::cellWillBePooledForReuse() {
    CollectionViewProCell::cellWillBePooledForReuse();
    // A pooled cell never renames the item it showed before.
    onNameEdited = nullptr;
    if (mLabel) {
        // Resigning can run onNameChanged at once, which by now finds no callback and reports
        // nothing.
        if (mLabel->isEditing()) (void)mLabel->resignFirstResponder();
        mLabel->setUserInteractionEnabled(false);
    }
}

void BrushCollectionCell::layoutSubviews() {
    CollectionViewProCell::layoutSubviews();
    const Layout layout = layoutFor(bounds().size);
    mIcon->setFrame(layout.icon);
    mLabel->setFrame(layout.name);
}

void BrushCollectionCell::traitCollectionDidChange(const ui::TraitCollection& previous) {
    CollectionViewProCell::traitCollectionDidChange(previous);
    applySelectionLook();
}

void BrushCollectionCell::onNameChanged() {
    mLabel->setUserInteractionEnabled(false);
    // The label keeps the typed text: unlike a brush tile, this row does not read its name back.
    if (onNameEdited) onNameEdited(mLabel->text());
}

}  // namespace pemlark
