/*
 * Ties one brush's editing session together: it captures the brush resource, keeps copies for
 * undoing the session, and passes control to the part objects that build and run the views. The
 * order is injection, loadView, then viewDidLoad, which captures the brush before the parts
 * install their views. Edits go straight into the shared resource, so closing with Done needs no
 * write, while Cancel puts the copies back first. The destructor returns the captured resource.
 */
#include "engine/ui/brushes/BrushEditorViewController.hpp"

#include "engine/brush/BrushSettingsContainer.hpp"
#include "engine/core/ExternalSettings.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/toolkit/extensions/ViewExtensions.hpp"
#include "engine/toolkit/inputs/KeyboardOffsetViews.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/brushes/BrushEditorDualBrushSelector.hpp"
#include "engine/ui/brushes/BrushEditorInspectorHost.hpp"
#include "engine/ui/brushes/BrushEditorLayout.hpp"
#include "engine/ui/brushes/BrushEditorPadArea.hpp"
#include "engine/ui/brushes/BrushEditorTabColumn.hpp"
#include "engine/ui/brushes/BrushEditorToolbar.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/ui/window/Window.hpp"

#include <utility>

namespace pemlark {

std::shared_ptr<BrushEditorViewController> BrushEditorViewController::make(std::shared_ptr<ScreensEngine> engine,
                                                                           BrushSettingsHandle brush,
                                                                           TexturePixelFormat pixelFormat,
                                                                           std::optional<graphics::Rect> initialViewFrame) {
    auto screen = std::make_shared<BrushEditorViewController>();
    // Set before anything asks for the view, because loadView reads the frame once, when it
    // creates the root view.
    screen->initialViewFrame = initialViewFrame;
    screen->inject(std::move(engine), std::move(brush), pixelFormat);
    screen->modalPresentationStyle = ui::ModalPresentationStyle::fullScreen;
    return screen;
}

// The parts receive a reference to a screen still under construction. Their constructors may store
// it but must not call self(), since no shared_ptr owns the screen yet.
BrushEditorViewController::BrushEditorViewController()
    : mTabColumn(std::make_shared<BrushEditorTabColumn>(*this)),
      mInspectorHost(std::make_shared<BrushEditorInspectorHost>(*this)),
      mPadArea(std::make_unique<BrushEditorPadArea>(*this)),
      mDualBrushSelector(std::make_unique<BrushEditorDualBrushSelector>(*this)),
      mLayout(std::make_unique<BrushEditorLayout>(*this)) {}

BrushEditorViewController::~BrushEditorViewController() {
    // The pad goes before the brush it draws with is given back.
    mPadArea.reset();
    // Balances the capture made in captureBrush. If the view never loaded or the capture failed,
    // mSettings is null and there is nothing to return.
    if (mSettings && mEngine && mEngine->resourceManager()) mEngine->resourceManager()->release(*mSettings);
}

std::shared_ptr<BrushEditorViewController> BrushEditorViewController::self() {
    // shared_from_this throws std::bad_weak_ptr unless a shared_ptr owns the screen, so create it
    // through make() or make_shared.
    return std::static_pointer_cast<BrushEditorViewController>(shared_from_this());
}

void BrushEditorViewController::inject(std::shared_ptr<ScreensEngine> engine, BrushSettingsHandle brush,
                                       TexturePixelFormat pixelFormat) {
    mEngine = std::move(engine);
    mSettingsHandle = std::move(brush);
    mPixelFormat = pixelFormat;
}

const std::shared_ptr<TabbedViewController>& BrushEditorViewController::tabbedViewController() const {
    return mTabColumn->controller();
}

std::shared_ptr<TabbedInspectorView> BrushEditorViewController::tabbedInspector() const { return mTabColumn->inspector(); }

const std::shared_ptr<DualBrushSelectorView>& BrushEditorViewController::dualBrushSelectorView() const {
    return mDualBrushSelector->view();
}

const std::shared_ptr<BrushEditorPad>& BrushEditorViewController::pad() const { return mPadArea->pad(); }

std::shared_ptr<ui::View> BrushEditorViewController::loadView() {
    // The injected frame wins, then the key window's bounds; 1024 by 768 serves only when there is
    // neither.
    graphics::Rect frame{{0, 0}, {1024, 768}};
    if (initialViewFrame) frame = *initialViewFrame;
    else if (const auto window = ui::Window::keyWindow()) frame = window->bounds();
    return std::make_shared<KeyboardOffsetView>(frame);
}

void BrushEditorViewController::captureBrush() {
    if (!mEngine || !mEngine->resourceManager() || !mSettingsHandle) return;
    // A failed capture leaves mSettings null and the screen still opens, which is why the methods
    // below test it before touching the brush.
    mSettings = mEngine->resourceManager()->tryGetAndCapture(std::make_shared<BrushSettingsHandle>(*mSettingsHandle), false);
    if (!mSettings) return;
    // Both copies are taken before any row exists that could edit the brush. An empty dual copy is
    // meaningful: it records that the brush had no dual brush at this point.
    mOldBrushSettings = mSettings->settingsValue();
    mOldDualBrushSettings = mSettings->dualBrushSettingsValue();
    mSelectedDualBrush = SelectedDualBrush::primary;
}

void BrushEditorViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    updateWindowedSafeAreaInset(*this, 1);
    const std::shared_ptr<ui::View>& root = view();
    root->setAccessibilityIdentifier("brush_editor");
    root->setBackgroundColor(theme::colors().background_2);
    // Must precede the installs below: the pad is created only for a captured brush, and
    // currentSettings() dereferences mSettings.
    captureBrush();

    auto backdrop = std::make_shared<ui::View>();
    backdrop->setBackgroundColor(theme::colors().background_2);
    backdrop->setTranslatesAutoresizingMaskIntoConstraints(false);
    // Added first, so the views that follow lie above it.
    root->addSubview(backdrop);

    mTabColumn->install();
    rebuildTabs();
    mToolbar = brusheditor::makeToolbar(*this);
    mPadArea->install();
    // Comes after the toolbar is made, because makeToolbar leaves its view unpinned for the layout
    // to place.
    mLayout->activate(backdrop);
    mDualBrushSelector->install();
    if (ExternalSettings::Recovery::debugPencilCalibration()) mPadArea->installPencilDebugOverlay();
    onClear();
    mLayout->update();
}

void BrushEditorViewController::rebuildTabs() { mTabColumn->rebuildTabs(); }

void BrushEditorViewController::refresh() {
    const std::shared_ptr<TabbedViewController>& tabs = mTabColumn->controller();
    // A tabbed screen whose view has not loaded has nothing to reload, so it is skipped.
    if (tabs && tabs->isViewLoaded()) tabs->refresh();
    mPadArea->redraw();
    if (!mSettings || !mSettings->hasDualBrushSettings()) return;
    mDualBrushSelector->refresh();
}

void BrushEditorViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    const std::weak_ptr<BrushEditorViewController> weak = self();
    // Deferred to a later turn of the main queue, so afterLayout runs outside the current layout
    // pass. The screen may be gone by then, hence the weak pointer.
    dispatch::Queue::main().async([weak] {
        if (const auto self = weak.lock()) self->layout().afterLayout();
    });
    // The button widths derive from the view's width, which may just have changed. Layout can also
    // happen before viewDidLoad has made the toolbar.
    if (mToolbar) mToolbar->refresh();
}

// Precondition: a brush was captured. If the secondary brush is selected but the dual settings are
// absent, control falls through to the primary's settings.
BrushSettings BrushEditorViewController::currentSettings() const {
    if (mSelectedDualBrush == SelectedDualBrush::secondary)
        if (std::optional<BrushSettings> dual = mSettings->dualBrushSettingsValue()) return std::move(*dual);
    return mSettings->settingsValue();
}

void BrushEditorViewController::brushDidChange() {
    if (mSettings) mSettings->setLastModifiedDate(Date::now());
    mPadArea->scheduleReplay();
}

void BrushEditorViewController::close() {
    if (dismissThroughPresenter) dismissThroughPresenter(true);
    else dismiss(true);
}

void BrushEditorViewController::onDone() { close(); }

void BrushEditorViewController::onCancel() {
    // Only the primary copy is tested, since it is present whenever a capture succeeded. The dual
    // copy is written even when empty, because that is what clears a dual brush added during the
    // session. The date becomes the present moment, not the earlier one, even if nothing was
    // edited.
    if (mSettings && mOldBrushSettings) {
        mSettings->settings()->set(*mOldBrushSettings);
        mSettings->dualBrushSettings()->set(mOldDualBrushSettings);
        mSettings->setLastModifiedDate(Date::now());
    }
    close();
}

void BrushEditorViewController::onClear() { mPadArea->clear(); }

}  // namespace pemlark
