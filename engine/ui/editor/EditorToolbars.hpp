#pragma once
// The editor screen's toolbars and their items: the top toolbar (the screen's custom group and
// the expanding option buttons of the tools), the colour button in the top corner, the tool
// toolbar (tools, the toolbox, the bone and mesh modes) and the right toolbar (the colour
// swatch, the panel toggles, delete, clear selection, undo and redo). Every item's closure holds
// the screen weakly and reaches the Editor when pressed. Owned by its screen, which outlives it;
// main thread only. The toolbars never call the screen's layout, which places them.
#include "engine/foundation/NotificationManager.hpp"

#include <memory>

namespace pemlark {

class EditorTopToolbar;
class EditorViewController;
class Toolbar;
class ToolbarItem;
class ToolbarItemGroup;

namespace ui {
class View;
}

class EditorToolbars final {
public:
    struct RightToolbarContext {
        bool hideDeleteButton = false;
        bool shouldShowLayersPanel = false;
    };

    explicit EditorToolbars(EditorViewController& screen) : mScreen(screen) {}

    // The group shown first in the top toolbar; before the view loads.
    void setCustomToolbarGroup(std::shared_ptr<ToolbarItemGroup> group) { mCustomToolbarGroup = std::move(group); }
    [[nodiscard]] const std::shared_ptr<ToolbarItemGroup>& customToolbarGroup() const { return mCustomToolbarGroup; }
    // At load: the top toolbar, the colour button's corner, the tool toolbar and the right
    // toolbar as the Editor's options ask; then the top toolbar's items. The screen's layout
    // places them.
    void build();

    [[nodiscard]] const std::shared_ptr<EditorTopToolbar>& topToolbar() const { return mTopToolbar; }
    [[nodiscard]] const std::shared_ptr<Toolbar>& leftToolbar() const { return mLeftToolbar; }
    [[nodiscard]] const std::shared_ptr<Toolbar>& rightToolbar() const { return mRightToolbar; }
    [[nodiscard]] const std::shared_ptr<Toolbar>& colorButtonToolbar() const { return mColorButtonToolbar; }
    [[nodiscard]] std::shared_ptr<ui::View> colorButton() const { return mColorButton.lock(); }
    [[nodiscard]] const RightToolbarContext& rightToolbarContext() const { return mRightToolbarContext; }
    void refreshRightToolbarContext();
    // Whether a bone (mesh) effect of the selected layer or animation layer is selected.
    [[nodiscard]] bool isInBoneMode() const;
    [[nodiscard]] bool isInMeshMode() const;

private:
    void buildTopToolbarItems();
    std::shared_ptr<ToolbarItem> makeColorButtonItem();
    std::shared_ptr<Toolbar> makeLeftToolbar();
    std::shared_ptr<Toolbar> makeRightToolbar();

    EditorViewController& mScreen;
    std::shared_ptr<ToolbarItemGroup> mCustomToolbarGroup;
    std::shared_ptr<EditorTopToolbar> mTopToolbar;
    std::shared_ptr<Toolbar> mLeftToolbar, mRightToolbar, mColorButtonToolbar;
    std::weak_ptr<ui::View> mColorButton;
    RightToolbarContext mRightToolbarContext;
    AutoremovedObservers mObservations;
};

}  // namespace pemlark
