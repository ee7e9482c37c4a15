#pragma once
// What the brush editor's inspector asks of its screen: as the rows' host, the edited brush, the
// choice between the primary and the dual brush, the change after a write, the row ids, the
// pad's tool and the share; as the inspector view's delegate, the pad's editor and the toolbar
// hidden while a page is pushed. The rows and the view hold it weakly; owned by its screen,
// which outlives it; main thread only.
#include "engine/ui/brushes/BrushEditorRows.hpp"
#include "engine/ui/inspector/PropertyInspectorView.hpp"

#include <cstdint>
#include <memory>

namespace pemlark {

class BrushEditorViewController;

class BrushEditorInspectorHost final : public BrushEditorRowHost, public PropertyInspectorDelegate {
public:
    explicit BrushEditorInspectorHost(BrushEditorViewController& screen) : mScreen(screen) {}

    // BrushEditorRowHost
    [[nodiscard]] std::shared_ptr<BrushSettingsContainer> editedBrush() const override;
    [[nodiscard]] SelectedDualBrush selectedDualBrush() const override;
    void setSelectedDualBrush(SelectedDualBrush brush) override;
    [[nodiscard]] BrushSettings currentSettings() const override;
    void brushDidChange() override;
    void rebuildTabs() override;
    void refresh() override;
    [[nodiscard]] int64_t takeControlId() override { return mNextControlId++; }
    void resetControlIds() override { mNextControlId = 0; }
    [[nodiscard]] int64_t nextControlId() const { return mNextControlId; }
    void cancelPadStroke() override;
    void padToolStateChanged() override;
    void reverseSketchPathLayers() override;
    [[nodiscard]] std::shared_ptr<ScreensEngine> rowEngine() const override;
    void shareEditedBrush() override;

    // PropertyInspectorDelegate
    [[nodiscard]] std::shared_ptr<Editor> getEditor() override;
    [[nodiscard]] std::shared_ptr<ScreensEngine> getEngine() override;
    void inspectorWillHideNavigationBar() override;
    void inspectorWillShowNavigationBar() override;

private:
    BrushEditorViewController& mScreen;
    int64_t mNextControlId = 0;
};

}  // namespace pemlark
