#pragma once
// Small pieces that screens share: the app's current window and the controller on top of it for
// code without a controller at hand, a controller that reports its view's loading, a document
// picker that reports its picks through a closure, and the device model named in support mails
// and exports. Main thread only.
#include "platform/ui/window/DocumentPicker.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pemlark {

namespace ui {
class Window;
}

// Adopted by the app's scene delegate: how the engine finds the app's window without its types.
class PemlarkSceneDelegate {
public:
    virtual ~PemlarkSceneDelegate() = default;
    [[nodiscard]] virtual std::shared_ptr<ui::Window> window() const = 0;
};

// The first active foreground scene decides (its window, or none); else the first scene whose
// delegate is a PemlarkSceneDelegate; else the first scene's key window; else none.
[[nodiscard]] std::shared_ptr<ui::Window> getWindow();
// The end of the chain of presented controllers from getWindow()'s root; none without either.
[[nodiscard]] std::shared_ptr<ui::ViewController> getTopViewController();
// "SIMULATOR_MODEL_IDENTIFIER" when set, else uname's machine without control characters at
// either end; empty when that is not ASCII.
[[nodiscard]] std::string deviceModelIdentifier();

class ViewController : public ui::ViewController {
public:
    // After the view loaded.
    std::function<void()> onViewDidLoad;

protected:
    void viewDidLoad() override;
};

// The platform's document picker, its own delegate once its view loaded: the picked files reach
// onDocumentsPicked in the picker's order; a cancel calls nothing.
class DocumentPickerViewController : public ui::DocumentPickerViewController, public ui::DocumentPickerDelegate {
public:
    using ui::DocumentPickerViewController::DocumentPickerViewController;
    static std::shared_ptr<DocumentPickerViewController> forOpening(std::vector<std::string> contentTypes,
                                                                    bool asCopy = false) {
        return std::make_shared<DocumentPickerViewController>(std::move(contentTypes), asCopy);
    }
    static std::shared_ptr<DocumentPickerViewController> forExporting(std::vector<std::filesystem::path> urls,
                                                                      bool asCopy = true) {
        return std::make_shared<DocumentPickerViewController>(std::move(urls), asCopy);
    }

    std::function<void(const std::vector<std::filesystem::path>&)> onDocumentsPicked;

    void documentPickerDidPickDocuments(ui::DocumentPickerViewController& picker,
                                        const std::vector<std::filesystem::path>& urls) override;

protected:
    void viewDidLoad() override;
};

}  // namespace pemlark
