/*
 * Puts the preview pad into the editor screen and passes the screen's requests on to it. install()
 * has to come first: it makes the pad, or a plain view when the screen has no settings or engine,
 * and without a pad the forwarding methods do nothing. A settings change goes through
 * scheduleReplay() to the throttle, whose timer comes back through the screen into replay() and
 * from there into the pad. The completion travels along, and the throttle starts no further run
 * until it is called.
 */
#include "engine/ui/brushes/BrushEditorPadArea.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/toolkit/extensions/ViewExtensions.hpp"
#include "engine/tools/brush/BrushToolForBrushEditor.hpp"
#include "engine/ui/brushes/BrushEditorMetrics.hpp"
#include "engine/ui/brushes/BrushEditorPad.hpp"
#include "engine/ui/brushes/BrushEditorReplayThrottle.hpp"
#include "engine/ui/brushes/BrushEditorViewController.hpp"
#include "platform/ui/controls/TextView.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

#include <algorithm>
#include <optional>
#include <utility>

namespace pemlark {

std::shared_ptr<Editor> BrushEditorPadArea::editor() const { return mPad ? mPad->editor() : nullptr; }

std::shared_ptr<ui::TextView> BrushEditorPadArea::debugInfoTextField() const {
    return mPencilDebug ? mPencilDebug->textView() : nullptr;
}

const PencilDebugInfo& BrushEditorPadArea::pencilDebugInfo() const {
    // The return is a reference, so the reset extremes need an object that outlives the call.
    static const PencilDebugInfo reset;
    return mPencilDebug ? mPencilDebug->info() : reset;
}

std::shared_ptr<BrushEditorReplayThrottle> BrushEditorPadArea::replayThrottle() {
    if (!mThrottle) {
        // Held weakly, so a throttle still in someone's hands does not keep the screen alive. With
        // the screen gone the completion is called at once, else the throttle would count as
        // running for good.
        const std::weak_ptr<BrushEditorViewController> weak = mScreen.self();
        mThrottle = BrushEditorReplayThrottle::make([weak](std::function<void()> completion) {
            const auto screen = weak.lock();
            if (!screen) return completion();
            screen->padArea().replay(std::move(completion));
        });
    }
    return mThrottle;
}

void BrushEditorPadArea::install() {
    const std::shared_ptr<ui::View>& root = mScreen.view();
    // The width is kept at 1 or more, even while the root view has no size yet.
    const graphics::Rect frame{{brusheditor::CATEGORY_WIDTH + brusheditor::OPTIONS_WIDTH, 0},
                               {std::max(root->bounds().size.width, 1.0), root->bounds().size.height}};
    if (mScreen.settings() && mScreen.engine()) {
        mPad = BrushEditorPad::make(mScreen.engine(), mScreen.settings(), mScreen.pixelFormat(), frame,
                                    currentTheme() == Theme::dark);
        mView = mPad->view();
    } else {
        // Nothing captured: an empty pad.
        mView = std::make_shared<ui::View>(frame);
        mView->setAccessibilityIdentifier("brush_editor/pad");
    }
    mView->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(mView);
    if (!mPad) return;
    const std::shared_ptr<EditorScreen>& host = mPad->editor()->viewController();
    // View controller containment has a fixed order: adopt the child, add its view, then tell it
    // that the move is done.
    mScreen.addChild(host);
    mView->addSubview(host->view());
    ui::fill(mView, host->view());
    host->didMoveToParent(&mScreen);
}

// Needs install() before it, because the overlay adds its text view and recogniser to mView at
// once.
void BrushEditorPadArea::installPencilDebugOverlay() { mPencilDebug = PencilDebugOverlay::make(mView); }

void BrushEditorPadArea::scheduleReplay() { replayThrottle()->call(); }

void BrushEditorPadArea::replay(std::function<void()> completion) {
    // The completion must be called without a pad too, since the throttle waits for it.
    if (!mPad) return completion();
    mPad->replay(std::move(completion));
}

void BrushEditorPadArea::redraw() {
    if (mPad) mPad->canvas()->setNeedsRender(std::nullopt, true, true);
}

void BrushEditorPadArea::fitSketchTexture() {
    if (mPad) mPad->fitSketchTexture();
}

void BrushEditorPadArea::clear() {
    if (mPad) mPad->clearSketch();
}

void BrushEditorPadArea::cancelStroke() {
    if (BrushToolForBrushEditor* tool = mPad ? mPad->brushTool() : nullptr) tool->cancelCurrentStroke();
}

void BrushEditorPadArea::toolStateChanged() {
    if (mPad) mPad->editor()->setNeedsRefresh(RefreshFlags::changeToolState);
}

void BrushEditorPadArea::reverseSketchPathLayers() {
    if (mPad) mPad->reverseSketchPathLayers();
}

}  // namespace pemlark
