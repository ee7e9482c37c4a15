/*
 * Fills the export panels with a file-type list, where the kind has one, and a preview box beside
 * the inspector. A choice in the list goes into the stored preferences and raises refresh flags on
 * the screen; refreshControls later reads the stored type back into the list, so the preferences
 * are the one source for it. The inspector and the screen have to be set before layoutContent
 * runs, since a missing one is fatal there. Layout for both width modes is built once:
 * installPreview hands two sets of constraints to the screen, and reloadControls switches between
 * the list and a dropdown.
 */
#include "engine/ui/export/ExportPanel.hpp"

#include "engine/core/Preferences.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Metrics.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/inspector/InspectorControlGroup.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/export/ExportPreviewView.hpp"
#include "engine/ui/export/ExportViewController.hpp"
#include "engine/ui/inspector/InspectorViewController.hpp"
#include "engine/ui/inspector/PropertyInspectorView.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/ui/controls/MetalView.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

#include <string>

namespace pemlark {

namespace {

// The preview box in the panel's top right corner and the preview inset within it; in two
// columns the preview ends above the panel's bottom, in one the box is at most its height over
// the inspector. The drawing view leaves a band for the frame slider when there is one.
constexpr double PREVIEW_BOX_TOP = 12;
constexpr double PREVIEW_INSET = 18;
constexpr double PREVIEW_BOTTOM_MARGIN = 150;
constexpr double PREVIEW_BOX_MAX_HEIGHT = 300;
constexpr double PREVIEW_MIN_HEIGHT = 200;
constexpr double PREVIEW_BOX_BOTTOM_GAP = 8;
// Holds the preview's slider: 14 of spacing and 47 of height make 61, which leaves 3 to spare. A
// taller slider needs a larger band here, or it runs out of the box.
constexpr double PREVIEW_FRAME_SLIDER_BAND = 64;

// Null as soon as one link from the screen to its preferences is gone, so callers skip their work
// instead of failing while the screen closes.
std::shared_ptr<Preferences> preferencesOf(const std::weak_ptr<ExportViewController>& screen) {
    const auto s = screen.lock();
    const auto engine = s ? s->screensEngine() : nullptr;
    return engine ? engine->preferences() : nullptr;
}

// Reads the whole stored settings, changes one field and writes them back, so the other export
// settings survive. The overloads let installFileTypePicker store either type with the same call.
void storeFileType(Preferences& preferences, ExportVideoFileType type) {
    PersistentExportSettings stored = preferences.exportSettings();
    stored.videoFileType = type;
    preferences.setExportSettings(stored);
}

void storeFileType(Preferences& preferences, ExportImageFileType type) {
    PersistentExportSettings stored = preferences.exportSettings();
    stored.imageFileType = type;
    preferences.setExportSettings(stored);
}

}  // namespace

ExportPanel::ExportPanel(graphics::Rect frame) : ui::View(frame) {}
ExportPanel::~ExportPanel() = default;

// Tolerates an inspector without a title bar or root controller, because layout can come before
// the controls exist; refreshControls treats a missing root controller as fatal.
void ExportPanel::layoutSubviews() {
    ui::View::layoutSubviews();
    if (const auto view = inspector.lock()) {
        if (view->toolbar()) view->toolbar()->refresh();
        if (view->inspector()) view->inspector()->refresh();
    }
}

// Does nothing until both the inspector and the screen are set. A screen without a tabbed
// controller counts as not compact.
void ExportPanel::reloadControls() {
    const auto view = inspector.lock();
    const auto screen = exportViewController.lock();
    if (!view || !screen) return;
    const bool compact = screen->tabbedViewController && screen->tabbedViewController->compactMode();
    std::function<void(InspectorControlGroup&)> hook;
    if (compact) {
        // The groups may outlive this call, so the hook holds the panel weakly. shared_from_this
        // needs the panel to be owned by a shared_ptr already.
        const std::weak_ptr<ExportPanel> weak = std::static_pointer_cast<ExportPanel>(shared_from_this());
        hook = [weak](InspectorControlGroup& group) {
            if (const auto self = weak.lock()) self->addFileTypeDropdown(group);
        };
    }
    // Outside compact mode the hook is an empty function, so no dropdown is added.
    view->setControlGroups(screen->controlGroups(exportTab(), hook), std::nullopt);
    const auto list = pickerListView.lock();
    if (list) list->setHidden(compact);
    // The inset makes room for the list only while it shows: 93 with a visible list, 6 in compact
    // mode and for panels that never installed one, such as the GIF panel.
    if (const auto left = inspectorLeftConstraint.lock())
        left->setConstant(list && !compact ? INSPECTOR_LEFT_INSET_WITH_PICKER : INSPECTOR_LEFT_INSET);
}

void ExportPanel::refreshControls() {
    const auto view = inspector.lock();
    if (!view) return;
    if (view->toolbar()) view->toolbar()->refresh();
    if (!view->inspector()) fatalError("An export panel's inspector has no root controller");
    view->inspector()->refresh();
}

// The base panel adds nothing; the kinds override this with a list, a preview or both.
void ExportPanel::layoutContent(const std::shared_ptr<PropertyInspectorView>&) {}

// Works through the list's untyped base, so it needs no file type. A panel without a list leaves
// the group as it was.
void ExportPanel::addFileTypeDropdown(InspectorControlGroup& group) {
    const auto list = pickerListView.lock();
    if (!list) return;
    group.controls.push_back(list->createDropdownControlForOptions(localized("export.file_type")));
}

// Defined here and not in the header, so it can be used only from this source file, where the
// video and image panels instantiate it. T picks both the cases listed and the storeFileType
// overload.
template <class T>
std::shared_ptr<PickerListView<T>> ExportPanel::installFileTypePicker() {
    auto picker = PickerListView<T>::make();
    picker->setTranslatesAutoresizingMaskIntoConstraints(false);
    picker->setAccessibilityIdentifier("export/file_types");
    addSubview(picker);
    // The untyped weak reference serves reloadControls and addFileTypeDropdown; the typed pointer
    // is returned for the caller to keep.
    pickerListView = picker;
    ui::LayoutConstraint::activate({picker->leftAnchor().constraint(leftAnchor()), picker->topAnchor().constraint(topAnchor()),
                                    picker->bottomAnchor().constraint(bottomAnchor()),
                                    picker->widthAnchor().constraintEqualToConstant(FILE_TYPE_LIST_WIDTH)});
    picker->options.width = FILE_TYPE_LIST_WIDTH;
    picker->options.font = theme::sized(theme::fontPrimary(), 19);
    picker->options.contentInset = {10, 12, 10, 12};
    picker->refresh();
    // The callback belongs to the list, so it captures the screen weakly and does not refer to the
    // panel at all.
    const std::weak_ptr<ExportViewController> screen = exportViewController;
    picker->onValueChanged = [screen](T type) {
        const auto s = screen.lock();
        if (!s) return;
        if (const std::shared_ptr<Preferences> preferences = preferencesOf(screen)) storeFileType(*preferences, type);
        // Combined with OR to keep flags that are already pending. They are raised even when no
        // preferences were found and nothing was stored.
        s->refreshFlags |= ExportViewController::REFRESH_SETTINGS_CHANGED | ExportViewController::REFRESH_FILE_TYPE_CHANGED;
    };
    return picker;
}

// The box becomes a sibling of view, so view must already be in its superview; constraints between
// the two need that common ancestor.
std::shared_ptr<ExportPreviewView> installPreview(const std::shared_ptr<ui::View>& view,
                                                  const std::shared_ptr<ExportViewController>& controller,
                                                  bool frameSlider, bool imageView, bool hideCanvasView) {
    const std::shared_ptr<ui::View> parent = view->superview();
    if (!parent || !controller) fatalError("An export preview is placed beside a view without a superview");
    auto box = std::make_shared<ui::View>();
    box->setTranslatesAutoresizingMaskIntoConstraints(false);
    box->setBackgroundColor(theme::colors().propertySectionBackground);
    box->layer().setCornerRadius(10);
    box->setAccessibilityIdentifier("export/preview_box");
    parent->addSubview(box);
    ui::LayoutConstraint::activate({box->topAnchor().constraint(parent->topAnchor(), PREVIEW_BOX_TOP),
                                    box->rightAnchor().constraint(parent->rightAnchor(), -ExportViewController::PANEL_MARGIN)});
    // Wide constraints start active and narrow ones inactive, so a new preview begins in the
    // multi-column layout. Both go into the controller's lists, and the two sets contradict each
    // other (the box's left edge, for one), so one has to be switched off before the other is
    // switched on.
    const auto wide = [&](const std::shared_ptr<ui::LayoutConstraint>& c) {
        c->setActive(true);
        controller->multiColumnModeConstraints.push_back(c);
    };
    const auto narrow = [&](const std::shared_ptr<ui::LayoutConstraint>& c) {
        c->setActive(false);
        controller->singleColumnModeConstraints.push_back(c);
    };
    wide(box->leftAnchor().constraint(view->rightAnchor(), ExportViewController::COLUMN_GAP));
    narrow(box->leftAnchor().constraint(parent->leftAnchor(), ExportViewController::PANEL_MARGIN));

    auto preview = ExportPreviewView::create(controller, frameSlider, imageView, hideCanvasView);
    preview->setTranslatesAutoresizingMaskIntoConstraints(false);
    box->addSubview(preview);
    ui::LayoutConstraint::activate({preview->leftAnchor().constraint(box->leftAnchor(), PREVIEW_INSET),
                                    preview->rightAnchor().constraint(box->rightAnchor(), -PREVIEW_INSET),
                                    preview->topAnchor().constraint(box->topAnchor(), PREVIEW_INSET)});
    // Measured from the inspector's bottom, not the box's, because the box's own bottom follows
    // the drawing view.
    wide(preview->bottomAnchor().constraint(view->bottomAnchor(), -PREVIEW_BOTTOM_MARGIN));
    narrow(box->heightAnchor().constraintLessThanOrEqualToConstant(PREVIEW_BOX_MAX_HEIGHT));
    narrow(preview->heightAnchor().constraintGreaterThanOrEqualToConstant(PREVIEW_MIN_HEIGHT));
    // In one column the box sits above the inspector with a gap of 8, which ties the inspector's
    // top to the box's height.
    narrow(box->bottomAnchor().constraint(view->topAnchor(), -PREVIEW_BOX_BOTTOM_GAP));
    // The drawing view fits inside the preview, so this keeps the box within its greatest height.
    const double below = frameSlider ? PREVIEW_FRAME_SLIDER_BAND : PREVIEW_INSET;
    // With a slider this allows 300 - 18 - 64 = 218, without one 300 - 18 - 18 = 264. Both stay
    // above the minimum of 200; changed constants must keep it so, or the narrow constraints
    // conflict.
    narrow(preview->heightAnchor().constraintLessThanOrEqualToConstant(PREVIEW_BOX_MAX_HEIGHT - PREVIEW_INSET - below));
    if (!preview->mtkView) fatalError("An export preview has no drawing view");
    // The box hugs the picture, not the preview view: a drawing view 100 high with a slider gives
    // a box of 18 + 100 + 64 = 182.
    box->bottomAnchor().constraint(preview->mtkView->bottomAnchor(), below)->setActive(true);
    return preview;
}

// The frame slider flag is also passed as the image view flag, so a kind that wants only one of
// them calls installPreview itself.
void ExportPanel::layoutPreview(bool frameSlider, bool hideCanvasView) {
    const auto view = inspector.lock();
    const auto screen = exportViewController.lock();
    if (!view || !screen) fatalError("An export panel lays out without its inspector or screen");
    previewView = installPreview(view, screen, frameSlider, frameSlider, hideCanvasView);
}

// The canvas is hidden, so only the exporter's picture shows over the checker.
void GifExportPanel::layoutContent(const std::shared_ptr<PropertyInspectorView>&) { layoutPreview(true, true); }

// Neither slider nor exporter's picture: the canvas alone is the preview.
void ProjectExportPanel::layoutContent(const std::shared_ptr<PropertyInspectorView>&) { layoutPreview(false, false); }

void PSDExportPanel::layoutContent(const std::shared_ptr<PropertyInspectorView>&) { layoutPreview(true, false); }

// Calls installPreview directly because video has a slider but no exporter's picture, a pair
// layoutPreview cannot express.
void VideoExportPanel::layoutContent(const std::shared_ptr<PropertyInspectorView>&) {
    fileTypePicker = installFileTypePicker<ExportVideoFileType>();
    const auto view = inspector.lock();
    const auto screen = exportViewController.lock();
    if (!view || !screen) fatalError("An export panel lays out without its inspector or screen");
    previewView = installPreview(view, screen, true, false, false);
}

// The base refresh comes first, then the list takes the stored type, so a type stored from
// elsewhere shows as well. Without a list yet, only the base part runs.
void VideoExportPanel::refreshControls() {
    ExportPanel::refreshControls();
    if (!fileTypePicker) return;
    if (const auto preferences = preferencesOf(exportViewController)) {
        fileTypePicker->selectedItem = preferences->exportSettings().videoFileType;
        fileTypePicker->refresh();
    }
}

// The exporter's picture is there for single images and sequences alike; only a sequence has
// frames to choose from, so isSequence decides on the slider.
void ImageExportPanel::layoutContent(const std::shared_ptr<PropertyInspectorView>&) {
    fileTypePicker = installFileTypePicker<ExportImageFileType>();
    const auto view = inspector.lock();
    const auto screen = exportViewController.lock();
    if (!view || !screen) fatalError("An export panel lays out without its inspector or screen");
    previewView = installPreview(view, screen, isSequence(), true, false);
}

void ImageExportPanel::refreshControls() {
    ExportPanel::refreshControls();
    if (!fileTypePicker) return;
    if (const auto preferences = preferencesOf(exportViewController)) {
        fileTypePicker->selectedItem = preferences->exportSettings().imageFileType;
        fileTypePicker->refresh();
    }
}

}  // namespace pemlark
