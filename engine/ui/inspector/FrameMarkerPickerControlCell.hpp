#pragma once
// The symbol layer's frame-marker row: a tap opens the library in its marker mode over the
// markers of the symbol's clip, and a picked marker keys the symbol's time so that from the
// current frame on it plays exactly the marker's frames (or holds its single frame), as one undo
// step "action.layer_content_retime". Main thread only.
#include "engine/toolkit/inspector/InspectorControl.hpp"
#include "engine/ui/inspector/InspectorControlCell.hpp"
#include "engine/ui/library/LibraryViewController.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pemlark {

namespace ui {
class ImageView;
}
class Editor;
struct FrameMarker;

struct FrameMarkerPickerControl {
    static constexpr std::string_view cellId = "frameMarkerPickerControl";
    static constexpr double cellHeight = 50;

    GUID id;
    GUID symbolLayerId;  // the symbol layer whose time the picked marker sets
};

// Keys the symbol layer's time for the marker from the current local frame F (0 without one): s at
// F, linear (hold for a single frame); for d = e - s > 0 the time keyframes of the frames after the
// current one up to d later removed when d ≥ 2, then e at F + d, looping over the last segment for
// a looped marker with d > 1, else held. One undo step. Nothing for a layer that is no symbol
// layer, a marker ending before it starts, or frames F + d or current + d that overflow.
void applyFrameMarker(Editor& editor, const GUID& symbolLayerId, const FrameMarker& marker);

class FrameMarkerPickerControlCell final : public InspectorControlCell, public LibraryViewControllerDelegate {
public:
    using InspectorControlCell::InspectorControlCell;

    [[nodiscard]] std::shared_ptr<ui::ImageView> disclosureArrow() const { return mDisclosureArrow.lock(); }
    [[nodiscard]] const std::optional<FrameMarkerPickerControl>& control() const { return mControl; }

    [[nodiscard]] bool hasLabel() const override { return true; }
    [[nodiscard]] bool hasContentBackground() const override { return true; }
    [[nodiscard]] bool handlesTaps() const override { return false; }
    void build() override;
    void configure(const AnyInspectorControl& control) override;

    // Pushes the library in marker mode on the inspector's stack; nothing without an editor, an
    // animation editor, or when the control's layer is no symbol layer.
    void openPicker();

    void touchesBegan(const ui::TouchSet& touches, const ui::TouchEvent& event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::TouchEvent& event) override;
    void touchesCancelled(const ui::TouchSet& touches, const ui::TouchEvent& event) override;

    // LibraryViewControllerDelegate
    std::optional<std::string> getTitle(LibraryViewController& library) override;
    std::shared_ptr<AnimationEditor> getEditor(LibraryViewController& library) override;
    std::shared_ptr<ui::ViewController> getViewController() override;
    bool allowsEditing(LibraryViewController&) override { return false; }
    std::optional<int64_t> getResourceTypeForSelection(LibraryViewController& library) override;
    void exportItems(LibraryViewController& library, const std::vector<LibraryResourceHandle>& resources,
                     const std::vector<GUID>& folders) override;
    // A frame marker applies; a clip or any other resource is ignored.
    void didSelect(LibraryViewController& library, const LibraryResourceHandle& resource) override;
    void libraryDidDisappear(LibraryViewController& library) override;

private:
    std::optional<FrameMarkerPickerControl> mControl;
    std::weak_ptr<ui::ImageView> mDisclosureArrow;
};

}  // namespace pemlark
