#pragma once
// The name of a layer row: a text field that takes touches only while the name is edited; the
// edit's end renames the row's layer through its list's actions. Owned by its cell. Main thread
// only.
#include <memory>
#include <string>

namespace pemlark {

class LayerCell;
class TextField;

class LayerCellName {
public:
    explicit LayerCellName(LayerCell& cell);

    [[nodiscard]] const std::shared_ptr<TextField>& label() const { return mLabel; }
    [[nodiscard]] std::string text() const;
    void setText(const std::string& name);
    // Makes the field editable and starts editing.
    void edit();
    [[nodiscard]] bool isEditing() const;
    [[nodiscard]] bool autoAdjustFontSizeToFit() const { return mAutoAdjustFontSize; }
    // The platform's field draws its text at one size; the flag is kept for the hosts that read it.
    void setAutoAdjustFontSizeToFit(bool adjust) { mAutoAdjustFontSize = adjust; }

private:
    void didEdit();

    LayerCell& mCell;
    std::shared_ptr<TextField> mLabel;
    bool mAutoAdjustFontSize = false;
};

}  // namespace pemlark
