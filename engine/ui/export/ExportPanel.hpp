#pragma once
// The export screen's panels, one per export tab: the tab's property inspector (made by the
// screen), a file-type list at the left edge for the video and image kinds, and the screen's
// Cancel and Export buttons. The screen builds each panel once, then asks it to lay out its
// content beside the inspector, to reload its control groups for the width mode and to refresh
// the controls shown. Every reference a panel holds is weak. Main thread only.
#include "engine/core/PersistentExportSettings.hpp"
#include "engine/ui/export/ExportFileTypes.hpp"
#include "platform/ui/core/View.hpp"

#include <memory>

namespace pemlark {

namespace ui {
class LayoutConstraint;
}
class ExportPreviewView;
class ExportViewController;
class PropertyInspectorView;
struct InspectorControlGroup;

class ExportPanel : public ui::View {
public:
    static constexpr double FILE_TYPE_LIST_WIDTH = 100;
    // The list's width less the inspector's section background inset: the inspector overlaps the
    // list by that inset.
    static constexpr double INSPECTOR_LEFT_INSET_WITH_PICKER = 93;
    static constexpr double INSPECTOR_LEFT_INSET = 6;

    explicit ExportPanel(graphics::Rect frame = {});
    ~ExportPanel() override;

    std::weak_ptr<ExportViewController> exportViewController;
    std::weak_ptr<PropertyInspectorView> inspector;
    std::weak_ptr<ExportPreviewView> previewView;
    std::weak_ptr<PickerListViewBase> pickerListView;
    std::weak_ptr<ui::LayoutConstraint> inspectorLeftConstraint;

    [[nodiscard]] virtual ExportTab exportTab() const { return ExportTab::video; }
    // Fresh control groups for the width mode (the file-type dropdown joins the export-type group
    // in compact mode), the list shown outside compact mode, the inspector's left inset.
    virtual void reloadControls();
    // Re-evaluates the shown controls.
    virtual void refreshControls();
    // Once, while the screen builds the panel: the panel's own content beside the inspector.
    virtual void layoutContent(const std::shared_ptr<PropertyInspectorView>& inspector);

    // The compact-mode hook: the file-type list's dropdown appended to the export-type group.
    void addFileTypeDropdown(InspectorControlGroup& group);

protected:
    // The preview box beside the inspector, the frame slider's option also showing the
    // exporter's picture.
    void layoutPreview(bool frameSlider, bool hideCanvasView);
    // Base layout, then the inspector's title bar and its root controller refresh.
    void layoutSubviews() override;
    // The file-type list at the left edge, 100 points wide; a choice stores the type and marks
    // the settings and the file type changed.
    template <class T>
    std::shared_ptr<PickerListView<T>> installFileTypePicker();
};

// The preview box next to view (the inspector) in its superview: right of it from 12 below the
// top at 600 points and more, spanning the panel above it (at most 300 high) below; the preview
// 18 inside the box, the box ending 64 below the drawing view with a frame slider, 18 without.
std::shared_ptr<ExportPreviewView> installPreview(const std::shared_ptr<ui::View>& view,
                                                  const std::shared_ptr<ExportViewController>& controller,
                                                  bool frameSlider, bool imageView, bool hideCanvasView);

class VideoExportPanel final : public ExportPanel {
public:
    using ExportPanel::ExportPanel;
    std::shared_ptr<PickerListView<ExportVideoFileType>> fileTypePicker;
    [[nodiscard]] ExportTab exportTab() const override { return ExportTab::video; }
    void layoutContent(const std::shared_ptr<PropertyInspectorView>& inspector) override;
    // Also shows the stored video file type in the list.
    void refreshControls() override;
};

class GifExportPanel final : public ExportPanel {
public:
    using ExportPanel::ExportPanel;
    [[nodiscard]] ExportTab exportTab() const override { return ExportTab::gif; }
    void layoutContent(const std::shared_ptr<PropertyInspectorView>& inspector) override;
};

class ImageExportPanel : public ExportPanel {
public:
    using ExportPanel::ExportPanel;
    std::shared_ptr<PickerListView<ExportImageFileType>> fileTypePicker;
    [[nodiscard]] ExportTab exportTab() const override { return ExportTab::image; }
    [[nodiscard]] virtual bool isSequence() const { return false; }
    void layoutContent(const std::shared_ptr<PropertyInspectorView>& inspector) override;
    // Also shows the stored image file type in the list.
    void refreshControls() override;
};

class ImageSequenceExportPanel final : public ImageExportPanel {
public:
    using ImageExportPanel::ImageExportPanel;
    [[nodiscard]] ExportTab exportTab() const override { return ExportTab::imageSequence; }
    [[nodiscard]] bool isSequence() const override { return true; }
};

class PSDExportPanel final : public ExportPanel {
public:
    using ExportPanel::ExportPanel;
    [[nodiscard]] ExportTab exportTab() const override { return ExportTab::psd; }
    void layoutContent(const std::shared_ptr<PropertyInspectorView>& inspector) override;
};

class ProjectExportPanel final : public ExportPanel {
public:
    using ExportPanel::ExportPanel;
    [[nodiscard]] ExportTab exportTab() const override { return ExportTab::project; }
    void layoutContent(const std::shared_ptr<PropertyInspectorView>& inspector) override;
};

}  // namespace pemlark
