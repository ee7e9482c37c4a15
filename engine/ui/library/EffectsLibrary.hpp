#pragma once
// The client of the library screen in effects mode: it offers the effect kinds that the selected
// layers take and adds a picked effect to every one of them in one undo step. And the presenter
// through which the editor opens the library: the effects library, or the project's library with
// the editor screen as its client, pushed onto an inspector or presented over the screen.
// Main thread only.
#include "engine/editor/LibraryPresenter.hpp"
#include "engine/ui/library/LibraryViewController.hpp"

#include <memory>
#include <optional>
#include <unordered_set>

namespace pemlark {

namespace ui {
class Image;
}

class EffectsLibrary final : public LibraryViewControllerDelegate {
public:
    std::weak_ptr<AnimationEditor> editor;

    // The icon of an effect kind; none for the kinds without one.
    [[nodiscard]] static std::shared_ptr<const ui::Image> icon(LayerType type);
    // What a picked effect goes onto, both selections together: the selected drawing layers when
    // the editor screen says so (its layers panel's inspector shows its first tab), else the
    // selected timeline layers.
    [[nodiscard]] static std::vector<GUID> targets(const AnimationEditor& editor);
    [[nodiscard]] static std::unordered_set<LayerType> targetKinds(const AnimationEditor& editor);

    std::optional<std::string> getTitle(LibraryViewController& library) override;
    std::shared_ptr<AnimationEditor> getEditor(LibraryViewController& library) override;
    std::shared_ptr<ui::ViewController> getViewController() override;
    bool allowsEditing(LibraryViewController& library) override;
    std::optional<int64_t> getResourceTypeForSelection(LibraryViewController& library) override;
    void exportItems(LibraryViewController& library, const std::vector<LibraryResourceHandle>& resources,
                     const std::vector<GUID>& folders) override;
    // An effect kind: added to every target the clip holds, as one undo step.
    void didSelect(LibraryViewController& library, const LibraryResourceHandle& resource) override;
    void libraryDidDisappear(LibraryViewController& library) override;
};

class EditorLibraryPresenter final : public LibraryPresenter {
public:
    // The library screens it presents reach this engine.
    explicit EditorLibraryPresenter(std::weak_ptr<ScreensEngine> engine) : mEngine(std::move(engine)) {}
    // Nothing unless the editor's parent screen provides a client of the library.
    void presentLibrary(AnimationEditor& editor, const LibraryPresentation& presentation) override;
    // The library presented last, and the effects client it holds while it lives.
    [[nodiscard]] std::shared_ptr<LibraryViewController> presented() const { return mPresented.lock(); }

private:
    std::weak_ptr<ScreensEngine> mEngine;
    std::weak_ptr<LibraryViewController> mPresented;
    std::shared_ptr<EffectsLibrary> mEffectsLibrary;
};

}  // namespace pemlark
