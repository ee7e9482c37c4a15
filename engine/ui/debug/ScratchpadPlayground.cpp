// The scratchpad playground.
#include "engine/ui/debug/ScratchpadPlayground.hpp"

#include "engine/foundation/PrintLine.hpp"
#include "engine/ui/debug/PlaygroundCommon.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

namespace pemlark {

// Builds two nested views pinned to the same root and prints their sizes whenever layout runs.
// Loading makes the root and then the two views; after that, each view reports its own passes and
// the controller reports both together, with all sizes formatted by this one function.
std::string scratchpadSizeText(graphics::Size size) {
    return "(" + playgroundDecimal(size.width) + ", " + playgroundDecimal(size.height) + ")";
}

void ScratchpadCustomView::layoutSubviews() {
    // The base pass runs first, so the sizes printed are those it leaves behind.
    ui::View::layoutSubviews();
    printLine(name + " layoutSubviews: bounds size: " + scratchpadSizeText(bounds().size));
    for (const auto& subview : subviews()) printLine("subview bounds size: " + scratchpadSizeText(subview->bounds().size));
}

std::shared_ptr<ui::View> ScratchpadPlayground::loadView() { return makePlaygroundRootView(); }

void ScratchpadPlayground::viewDidLoad() {
    const std::shared_ptr<ui::View>& root = view();
    root->setAccessibilityIdentifier("playground.scratchpad");
    mIntermediateView = std::make_shared<ScratchpadCustomView>(root->bounds());
    root->addSubview(mIntermediateView);
    ui::fill(root, mIntermediateView);
    mIntermediateView->name = "INTR";
    mLeafView = std::make_shared<ScratchpadCustomView>(root->bounds());
    // The leaf joins the tree before it is pinned, since a constraint between two views needs them
    // to share an ancestor.
    mIntermediateView->addSubview(mLeafView);
    // Pinned to its grandparent, past its own superview.
    ui::fill(root, mLeafView);
    mLeafView->name = "LEAF";
}

void ScratchpadPlayground::viewDidLayoutSubviews() {
    // Both views come from viewDidLoad, so a pass before it has run ends the program here instead
    // of dereferencing null below.
    if (!isViewLoaded() || !mIntermediateView || !mLeafView)
        fatalError("ScratchpadPlayground: a layout pass before its views exist");
    printLine("--------------");
    printLine("viewDidLayoutSubviews: view size: " + scratchpadSizeText(viewIfLoaded()->bounds().size));
    printLine("intermediate view size: \t\t\t\t\t" + scratchpadSizeText(mIntermediateView->bounds().size));
    printLine("leaf view size: \t\t\t\t\t\t\t\t\t" + scratchpadSizeText(mLeafView->bounds().size));
}

}  // namespace pemlark
