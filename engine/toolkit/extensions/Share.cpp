/*
 * Builds the share sheet, presents it, and keeps it in one static slot until its completion
 * handler empties that slot. share writes the slot and currentController reads it.
 */
#include "engine/toolkit/extensions/Share.hpp"

#include "platform/ui/core/View.hpp"
#include "platform/ui/window/DocumentPicker.hpp"
#include "platform/ui/window/ViewController.hpp"

namespace pemlark {
namespace {

std::shared_ptr<ui::ActivityViewController>& current() {
    static std::shared_ptr<ui::ActivityViewController> controller;
    return controller;
}

}  // namespace

const std::shared_ptr<ui::ActivityViewController>& Share::currentController() { return current(); }

std::shared_ptr<ui::ActivityViewController> Share::share(const std::filesystem::path& url, ui::ViewController& from,
                                                         Completion onCompletion) {
    auto sheet = std::make_shared<ui::ActivityViewController>(url);
    sheet->modalPresentationStyle = ui::ModalPresentationStyle::formSheet;
    if (ui::SheetPresentationController* look = sheet->sheetPresentationController()) look->preferredCornerRadius = 10;
    if (ui::PopoverPresentationController* popover = sheet->popoverPresentationController()) {
        popover->permittedArrowDirections = ui::POPOVER_ARROW_DIRECTION_NONE;
        const std::shared_ptr<ui::View> view = from.view();
        popover->sourceView = view;
        const graphics::Rect b = view->bounds();
        // An empty rectangle at the middle of the view: bounds of 800 by 600 from the origin give
        // the point (400, 300).
        popover->sourceRect = graphics::Rect{{b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2}, {0, 0}};
    }
    // The sheet stores this handler, so a strong pointer in it would keep the sheet alive for
    // ever.
    std::weak_ptr<ui::ActivityViewController> weak = sheet;
    sheet->completionWithItemsHandler = [weak, onCompletion = std::move(onCompletion)](bool completed) {
        // Runs before the slot is emptied, so a sheet still held there can be handed over.
        if (onCompletion) onCompletion(weak.lock(), completed);
        current().reset();
    };
    current() = sheet;
    from.present(sheet, true);
    return sheet;
}

}  // namespace pemlark
