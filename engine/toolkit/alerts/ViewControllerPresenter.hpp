#pragma once
// The library's screens presented from a view controller: the progress screens and information
// alerts of its long operations (ScreenPresenter) and the delete confirmations of the brush
// library (DeleteConfirmationPresenter). Each is presented from the top of what the view
// controller presents, so that an alert already up does not keep it off. Holds the view
// controller weakly. Main thread only; completions run on the main queue.
#include "engine/brush/DeleteConfirmationPresenter.hpp"
#include "engine/storage/LibraryScreens.hpp"

#include <functional>
#include <memory>
#include <string>

namespace pemlark {

namespace ui {
class ViewController;
}

class ViewControllerPresenter final : public ScreenPresenter, public DeleteConfirmationPresenter {
public:
    explicit ViewControllerPresenter(std::weak_ptr<ui::ViewController> from) : mFrom(std::move(from)) {}

    // A ProgressViewController with the options. presented runs once it is up, and also when
    // there is nothing left to present from (the screen is then never shown and its dismissal
    // completes at once), so that the operation goes on.
    std::shared_ptr<ProgressScreen> presentProgress(std::shared_ptr<Progress> progress, ProgressScreenOptions options,
                                                    bool animated, std::function<void()> presented) override;
    // Alert::info with the alert's texts and delay.
    void showInfoAlert(InfoAlert alert) override;
    // Alert::deleteWarning for the item and the element name.
    void presentDeleteWarning(std::string itemText, std::string elementName, std::function<void()> onConfirm) override;

private:
    // The controller the next screen is presented from; null once the view controller is gone.
    [[nodiscard]] std::shared_ptr<ui::ViewController> top() const;

    std::weak_ptr<ui::ViewController> mFrom;
};

}  // namespace pemlark
