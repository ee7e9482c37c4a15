#pragma once
// A developer screen for watching layout passes: an intermediate view and a leaf inside it, both
// pinned to the root view (the leaf past its own superview), each pass printing the sizes
// involved on the standard output. Main thread.
#include "platform/ui/core/View.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <memory>
#include <string>

namespace pemlark {

class CanvasEngine;

// A view that prints its size and its subviews' sizes at every layout pass.
class ScratchpadCustomView final : public ui::View {
public:
    using ui::View::View;
    std::string name;

protected:
    void layoutSubviews() override;
};

class ScratchpadPlayground final : public ui::ViewController {
public:
    std::weak_ptr<CanvasEngine> engine;  // kept for callers; not used

    [[nodiscard]] const std::shared_ptr<ScratchpadCustomView>& intermediateView() const { return mIntermediateView; }
    [[nodiscard]] const std::shared_ptr<ScratchpadCustomView>& leafView() const { return mLeafView; }
    [[nodiscard]] bool prefersStatusBarHidden() const { return true; }

    void viewDidLayoutSubviews() override;

protected:
    std::shared_ptr<ui::View> loadView() override;
    void viewDidLoad() override;

private:
    std::shared_ptr<ScratchpadCustomView> mIntermediateView, mLeafView;
};

// "(width, height)" in the shortest decimal form of each side.
[[nodiscard]] std::string scratchpadSizeText(graphics::Size size);

}  // namespace pemlark
