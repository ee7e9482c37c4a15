#include "engine/ui/export/ExportPanel.hpp"

#include "engine/core/Preferences.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/inspector/InspectorControlGroup.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/export/ExportViewController.hpp"
#include "engine/ui/inspector/InspectorViewController.hpp"
#include "engine/ui/inspector/PropertyInspectorView.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/ui/LayoutConstraint.hpp"

#include <string>

namespace pemlark {

namespace {

std::shared_ptr<Preferences> preferencesOf(const std::weak_ptr<ExportViewController>& screen) {
    const auto s = screen.lock();
    const auto editor = s ? s->animationEditor.lock() : nullptr;
    const auto engine = editor ? std::dynamic_pointer_cast<ScreensEngine>(editor->engine()) : nullptr;
    return engine ? engine->preferences() : nullptr;
}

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

void ExportPanel::layoutSubviews() {
    ui::View::layoutSubviews();
    if (const auto view = inspector.lock()) {
        if (view->toolbar()) view->toolbar()->refresh();
        if (view->inspector()) view->inspector()->refresh();
    }
}

void ExportPanel::reloadControls() {
    const auto view = inspector.lock();
    const auto screen = exportViewController.lock();
    if (!view || !screen) return;
    const bool compact = screen->tabbedViewController && screen->tabbedViewController->compactMode();
    std::function<void(InspectorControlGroup&)> hook;
    if (compact) {
        const std::weak_ptr<ExportPanel> weak = std::static_pointer_cast<ExportPanel>(shared_from_this());
        hook = [weak](InspectorControlGroup& group) {
            if (const auto self = weak.lock()) self->addFileTypeDropdown(group);
        };
    }
    view->setControlGroups(screen->controlGroups(exportTab(), hook), std::nullopt);
    const auto list = pickerListView.lock();
    if (list) list->setHidden(compact);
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

void ExportPanel::layoutContent(const std::shared_ptr<PropertyInspectorView>&) {}

void ExportPanel::addFileTypeDropdown(InspectorControlGroup& group) {
    const auto list = pickerListView.lock();
    if (!list) return;
    group.controls.push_back(list->createDropdownControlForOptions(localized("export.file_type")));
}

template <class T>
std::shared_ptr<PickerListView<T>> ExportPanel::installFileTypePicker() {
    auto picker = PickerListView<T>::make();
    picker->setTranslatesAutoresizingMaskIntoConstraints(false);
    picker->setAccessibilityIdentifier("export/file_types");
    addSubview(picker);
    pickerListView = picker;
    ui::LayoutConstraint::activate({picker->leftAnchor().constraint(leftAnchor()), picker->topAnchor().constraint(topAnchor()),
                                    picker->bottomAnchor().constraint(bottomAnchor()),
                                    picker->widthAnchor().constraintEqualToConstant(FILE_TYPE_LIST_WIDTH)});
    picker->options.width = FILE_TYPE_LIST_WIDTH;
    picker->options.font = theme::sized(theme::fontPrimary(), 19);
    picker->options.contentInset = {10, 12, 10, 12};
    picker->refresh();
    const std::weak_ptr<ExportViewController> screen = exportViewController;
    picker->onValueChanged = [screen](T type) {
        const auto s = screen.lock();
        if (!s) return;
        if (const std::shared_ptr<Preferences> preferences = preferencesOf(screen)) storeFileType(*preferences, type);
        s->refreshFlags |= ExportViewController::REFRESH_SETTINGS_CHANGED | ExportViewController::REFRESH_FILE_TYPE_CHANGED;
    };
    return picker;
}

void VideoExportPanel::layoutContent(const std::shared_ptr<PropertyInspectorView>&) {
    fileTypePicker = installFileTypePicker<ExportVideoFileType>();
}

void VideoExportPanel::refreshControls() {
    ExportPanel::refreshControls();
    if (!fileTypePicker) return;
    if (const auto preferences = preferencesOf(exportViewController)) {
        fileTypePicker->selectedItem = preferences->exportSettings().videoFileType;
        fileTypePicker->refresh();
    }
}

void ImageExportPanel::layoutContent(const std::shared_ptr<PropertyInspectorView>&) {
    fileTypePicker = installFileTypePicker<ExportImageFileType>();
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
