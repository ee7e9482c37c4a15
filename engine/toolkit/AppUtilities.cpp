/*
 * Finds the window and controller to present from, reads the device model, and forwards view
 * loading and document picks to closures. The top controller is looked up afresh from the current
 * window at each call, so nothing here caches a scene or window. Both controller subclasses run
 * the platform's viewDidLoad before their own step.
 */
#include "engine/toolkit/AppUtilities.hpp"

#include "platform/system/DeviceInfo.hpp"
#include "platform/system/Environment.hpp"
#include "platform/ui/window/Application.hpp"
#include "platform/ui/window/Scene.hpp"
#include "platform/ui/window/Window.hpp"

#include <algorithm>

namespace pemlark {

std::shared_ptr<ui::Window> getWindow() {
    const auto scenes = ui::Application::connectedScenes();
    for (const auto& scene : scenes)
        if (scene->activationState() == ui::SceneActivationState::foregroundActive && scene->delegate())
            return scene->window();  // this scene decides, window or none
    // Reached when no foreground-active scene has a delegate, for instance while the app is still
    // launching. The first matching delegate ends the search even if its window is null.
    for (const auto& scene : scenes)
        if (const auto* delegate = dynamic_cast<const PemlarkSceneDelegate*>(scene->delegate().get()))
            return delegate->window();
    for (const auto& scene : scenes)
        if (const auto window = scene->window(); window && window == ui::Window::keyWindow()) return window;
    return nullptr;
}

std::shared_ptr<ui::ViewController> getTopViewController() {
    const auto window = getWindow();
    if (!window) return nullptr;
    auto top = window->rootViewController();
    while (top && top->presentedViewController()) top = top->presentedViewController();
    return top;
}

// Control characters inside the name stay, as trimming works from both ends: "\0iPad8,1\n" gives
// "iPad8,1". If nothing but control characters is found, first ends up past last and the result is
// empty.
std::string deviceModelIdentifier() {
    if (auto simulated = system::environmentValue("SIMULATOR_MODEL_IDENTIFIER")) return *simulated;
    std::string machine = system::unameMachine();
    if (std::any_of(machine.begin(), machine.end(), [](char c) { return static_cast<unsigned char>(c) > 127; }))
        return {};
    const auto control = [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; };
    const auto first = std::find_if_not(machine.begin(), machine.end(), control);
    const auto last = std::find_if_not(machine.rbegin(), machine.rend(), control).base();
    return first < last ? std::string(first, last) : std::string();
}

void DocumentPickerViewController::viewDidLoad() {
    ui::DocumentPickerViewController::viewDidLoad();
    // shared_from_this needs a shared_ptr owner, which forOpening and forExporting provide.
    setDelegate(std::static_pointer_cast<DocumentPickerViewController>(shared_from_this()));
}

void DocumentPickerViewController::documentPickerDidPickDocuments(ui::DocumentPickerViewController&,
                                                                  const std::vector<std::filesystem::path>& urls) {
    if (onDocumentsPicked) onDocumentsPicked(urls);
}

void ViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    if (onViewDidLoad) onViewDidLoad();
}

}  // namespace pemlark
