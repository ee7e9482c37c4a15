// EditorPanels: the side panel of the layer list and the inspector, the tree the list shows, the
// inspector's filling and the colour picker.
#include "engine/ui/editor/EditorPanels.hpp"

#include "engine/core/Preferences.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/FlattenedHierarchy.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/commands/Permissions.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorColorPicker.hpp"
#include "engine/editor/toolhost/EditorDelegate.hpp"
#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "engine/editor/toolhost/EditorGuides.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/BaseLayer+Properties.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/model/values/LayerType.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/toolkit/controls/SegmentedControl.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/inspector/InspectorControlGroup.hpp"
#include "engine/toolkit/navigation/NavigationController.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "engine/toolkit/views/SynchronizedScrollView.hpp"
#include "engine/tools/ColorPickerPanel.hpp"
#include "engine/tools/crop/CropToolForPanels.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/color/ColorPickerViewController.hpp"
#include "engine/ui/editor/EditorViewController.hpp"
#include "engine/ui/inspector/InspectorViewController.hpp"
#include "engine/ui/inspector/PropertyInspectorView.hpp"
#include "engine/ui/layers/LayerCell.hpp"
#include "engine/ui/layers/LayersView.hpp"
#include "engine/ui/panels/LayersPanelView.hpp"
#include "engine/ui/properties/DrawingGuideSettingsPanel.hpp"
#include "engine/ui/properties/LayerPropertiesHost.hpp"
#include "engine/ui/properties/LayerPropertiesPanel.hpp"
#include "engine/ui/timeline/TimelineViewController.hpp"
#include "platform/foundation/Date.hpp"

#include <algorithm>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pemlark {
namespace {

// The layer tree of the drawing being edited: its top-level layers (bottom first), the children
// of group layers and their collapsed state, all read through the Editor's layer resolver.
class VisualLayerHierarchyResolver final : public Hierarchy {
public:
    VisualLayerHierarchyResolver(std::weak_ptr<Editor> editor, std::weak_ptr<AnimationDrawing> drawing)
        : mEditor(std::move(editor)), mDrawing(std::move(drawing)) {}

    // A drawing given at construction wins while it is alive. Without one, the editor's delegate
    // is asked at each call, so the roots follow the current drawing. EditorPanels passes an empty
    // pointer and so takes the second path. With neither, the tree is empty.
    [[nodiscard]] std::vector<GUID> getRootIds() const override {
        if (const auto drawing = mDrawing.lock()) return drawing->layers;
        const auto editor = mEditor.lock();
        const auto delegate = editor ? editor->delegate() : nullptr;
        const auto drawing = delegate ? delegate->getDrawing(*editor) : nullptr;
        return drawing ? drawing->layers : std::vector<GUID>{};
    }
    [[nodiscard]] std::vector<GUID> getChildren(const GUID& id) const override {
        const auto group = this->group(id);
        return group ? group->children : std::vector<GUID>{};
    }
    [[nodiscard]] bool isCollapsed(const GUID& id) const override {
        const auto group = this->group(id);
        return group && group->collapsed;
    }

private:
    // Null without an editor or a resolver, or when the layer is not a group. getChildren and
    // isCollapsed read null as a leaf: no children and not collapsed.
    [[nodiscard]] std::shared_ptr<GroupLayer> group(const GUID& id) const {
        const auto editor = mEditor.lock();
        if (!editor || !editor->layerResolver()) return nullptr;
        return layerAs<GroupLayer>(editor->layerResolver()->getLayer(id));
    }
    std::weak_ptr<Editor> mEditor;
    std::weak_ptr<AnimationDrawing> mDrawing;
};

// The inspector's delegate: the screen's Editor and engine, held weakly.
class InspectorDelegate final : public PropertyInspectorDelegate {
public:
    // Weak because the screen's panels keep this object; a strong pointer back to the screen would
    // keep both alive.
    explicit InspectorDelegate(std::weak_ptr<EditorViewController> controller) : mController(std::move(controller)) {}
    [[nodiscard]] std::shared_ptr<Editor> getEditor() override {
        const auto c = mController.lock();
        return c ? c->editor() : nullptr;
    }
    [[nodiscard]] std::shared_ptr<ScreensEngine> getEngine() override {
        const auto c = mController.lock();
        return c ? c->screensEngine() : nullptr;
    }

private:
    std::weak_ptr<EditorViewController> mController;
};

// The start values of the side panel. EditorLayout::positionLayersPanelTop later sets the leading
// inset from the safe area and the top toolbar, and refreshHandedness changes the direction, which
// must follow the same rule as here.
SlidingPanelView::Options layersPanelOptions(bool leftHanded) {
    SlidingPanelView::Options o;
    o.fixedDimension = LayersPanelView::WIDTH;
    o.flexibleDimensionLeadingInset = 50;
    o.flexibleDimensionTrailingInset = 0;
    o.collapsedMargin = 50;
    o.slideOutDirection = leftHanded ? SlidingDirection::right : SlidingDirection::left;
    o.slidingDuration = 0.3;
    o.animationType = SlidingAnimationType::spring(0.8);
    return o;
}

// The type alone is not enough, since a StandardAnimationLayer can also be an audio layer, which
// has no drawings to list.
[[nodiscard]] bool isFrameByFrameLayer(const std::shared_ptr<BaseLayer>& layer) {
    const auto* standard = layerAs<StandardAnimationLayer>(layer.get());
    return standard && !standard->isAudioLayer;
}

// The host the layer properties' controls ask for the editor; holds the screen weakly.
class PropertiesHost final : public LayerPropertiesHost {
public:
    explicit PropertiesHost(std::weak_ptr<EditorViewController> controller) : mController(std::move(controller)) {}
    [[nodiscard]] std::shared_ptr<Editor> getEditor() const override {
        const auto c = mController.lock();
        return c ? c->editor() : nullptr;
    }
    // The layers panel's inspector.
    [[nodiscard]] std::shared_ptr<ui::ViewController> effectsLibraryAnchor() const override {
        // The path runs from the screen through the layers panel and its inspector view to the
        // inspector's controller. Any link may be missing, and the anchor is then null.
        const auto c = mController.lock();
        const auto panel = c ? c->panels().layersPanel() : nullptr;
        const auto view = panel ? panel->inspector() : nullptr;
        return view ? view->inspector() : nullptr;
    }

private:
    std::weak_ptr<EditorViewController> mController;
};

}  // namespace

EditorPanels::EditorPanels(EditorViewController& screen, Neighbours neighbours)
    : mScreen(screen),
      mNeighbours(std::move(neighbours)),
      mLayerList(std::make_shared<EditorLayerList>(screen)),
      mPopovers(std::make_shared<EditorPopovers>(screen)) {}

void EditorPanels::build(bool leftHanded) {
    const auto editor = mScreen.editor();
    if (!editor) return;
    const std::shared_ptr<EditorViewController> me = mScreen.self();
    const std::weak_ptr<EditorViewController> weak = me;
    const auto panel = LayersPanelView::add(mScreen.view(), layersPanelOptions(leftHanded));
    mLayersPanel = panel;
    // Set before the list is installed below, so that a tree exists when the list looks for its
    // rows. The null argument is the place of the earlier state, which rebuildLayerHierarchy fills
    // in; the first tree has none.
    mLayerHierarchy = std::make_shared<FlattenedHierarchy>(
        std::make_shared<VisualLayerHierarchyResolver>(editor, std::weak_ptr<AnimationDrawing>{}), nullptr,
        FlattenedHierarchy::Order::bottomToTop, false);
    panel->setEditorViewController(me);
    panel->positionTrailingGapFillView(leftHanded);
    panel->setUp(me);
    mInspectorDelegate = std::make_shared<InspectorDelegate>(weak);
    mPropertiesHost = std::make_shared<PropertiesHost>(weak);
    if (const auto inspector = panel->inspector()) inspector->delegate = mInspectorDelegate;
    if (const auto list = panel->layersView()) mLayerList->install(*list);
    // Runs before a container moves, so one that is still collapsed here is about to open. That is
    // the moment to catch up on the work skipped while it was closed: the layer tree for the
    // layers, a postponed refresh for the properties.
    panel->onPanelStateWillChange = [weak](LayersPanelView::Panel which) {
        const auto c = weak.lock();
        const auto p = c ? c->panels().layersPanel() : nullptr;
        if (!p) return;
        EditorPanels& panels = c->panels();
        if (which == LayersPanelView::Panel::layers) {
            if (const auto layers = p->layersContainer(); layers && layers->slidingState() == SlidingState::collapsed)
                panels.rebuildLayerHierarchy();
            return;
        }
        const auto properties = p->propertiesContainer();
        // Forced, because the container still counts as collapsed at this point and a plain
        // refresh would only be postponed again.
        if (properties && properties->slidingState() == SlidingState::collapsed && panels.mDidDeferInspectorRefresh)
            panels.refreshInspector(true);
    };
}

// Looks among the screen's children instead of at mColorPicker, so the answer rests on what is
// attached to the screen, not on which picker was made last.
bool EditorPanels::isColorPickerShown() const {
    const auto& children = mScreen.children();
    return std::any_of(children.begin(), children.end(), [](const std::shared_ptr<ui::ViewController>& child) {
        return std::dynamic_pointer_cast<ColorPickerPanel>(child) != nullptr;
    });
}

void EditorPanels::showToolInspector() {
    // The arguments say what to toggle, not what to show, so this ends with the layers closed and
    // the properties open. With the layers open and the properties closed both are toggled and
    // trade places; with the properties alone open neither is.
    togglePanels(layersContainerExpanded(), !propertiesContainerExpanded(), true);
    if (mNeighbours.refreshRightToolbar) mNeighbours.refreshRightToolbar();
}

// True means flip that container, false means leave it as it is. The neighbours are told and the
// layout refresh is flagged even when nothing was flipped or there is no panel.
void EditorPanels::togglePanels(bool layers, bool properties, bool animated) {
    if (const auto panel = layersPanel()) {
        // The tree is not kept up to date while the layers are closed, so it is rebuilt before
        // they can open.
        if (!layersContainerExpanded()) rebuildLayerHierarchy();
        if (layers) panel->toggle(LayersPanelView::Panel::layers);
        if (properties) panel->toggle(LayersPanelView::Panel::properties);
    }
    if (mNeighbours.panelsMoved) mNeighbours.panelsMoved(animated);
    if (const auto editor = mScreen.editor()) editor->setNeedsRefresh(RefreshFlags::changeUILayout);
}

// A missing panel or container counts as collapsed, so callers need no check of their own before
// asking.
SlidingState EditorPanels::layersContainerSlidingState() const {
    const auto panel = mLayersPanel.lock();
    const auto container = panel ? panel->layersContainer() : nullptr;
    return container ? container->slidingState() : SlidingState::collapsed;
}

bool EditorPanels::effectsTargetDrawingLayers() const {
    const auto panel = layersPanel();
    const std::shared_ptr<PropertyInspectorView> view = panel ? panel->inspector() : nullptr;
    const std::shared_ptr<InspectorViewController> inspector = view ? view->inspector() : nullptr;
    if (!inspector) return false;
    const auto tabs = inspector->tabSelector();
    // The second tab, with index 1, shows the animation layer's properties, and it counts only
    // when secondary groups are set. Index 0 gives true, index 1 with secondary groups gives
    // false, and index 1 left over without them gives true again.
    return !(inspector->secondaryControlGroups && tabs && tabs->selectedIndex() > 0);
}

SlidingState EditorPanels::propertiesContainerSlidingState() const {
    const auto panel = mLayersPanel.lock();
    const auto container = panel ? panel->propertiesContainer() : nullptr;
    return container ? container->slidingState() : SlidingState::collapsed;
}

// Only a selected layer that is found and is not frame by frame, such as an audio layer, rules the
// list out. With no selection, no clip or an id the clip does not resolve, the list stays
// available; without an animation editor it never is.
bool EditorPanels::canShowLayersContainer() const {
    const auto editor = mScreen.editor();
    const auto animationEditor = editor ? editor->animationEditor() : nullptr;
    if (!animationEditor) return false;
    const std::optional<GUID>& selected = animationEditor->editState().selectedAnimationLayer;
    const std::shared_ptr<AnimationClip>& clip = animationEditor->currentClip();
    if (!selected || !clip) return true;
    const std::shared_ptr<BaseLayer> layer = clip->layers[*selected];
    if (!layer) return true;
    return isFrameByFrameLayer(layer);
}

bool EditorPanels::canShowPropertiesContainer() const {
    const auto editor = mScreen.editor();
    const auto animationEditor = editor ? editor->animationEditor() : nullptr;
    if (!animationEditor) return false;
    // These two cases come before the permission check because they do not depend on the selected
    // layer: the guide's settings belong to no layer, and the override lifts the limits of locked
    // or hidden ones.
    if (isEditingGuideAndRulerSettings(*editor) || allowAllEditsRegardlessOfLayerLockedStateOrVisibility(*editor))
        return true;
    const ProjectEditState& state = animationEditor->editState();
    return !disallowedEditInfo(*animationEditor, state.selectedAnimationLayer, state.selectedDrawingLayer, true);
}

// Closes what the selection no longer allows, then refreshes what is still open. The containers
// are collapsed first, so the checks further down see their new state and no work goes into a
// closed one.
void EditorPanels::refreshLayersPanel(RefreshFlags flags) {
    const auto panel = layersPanel();
    const auto editor = mScreen.editor();
    if (!panel || !editor) return;
    ++mScreen.refreshCounts().layersPanel;
    if (!canShowLayersContainer() && layersContainerExpanded()) panel->collapse(LayersPanelView::Panel::layers);
    if (!canShowPropertiesContainer() && propertiesContainerExpanded())
        panel->collapse(LayersPanelView::Panel::properties);
    // currentLayerId is the layer refreshInspector last filled the panel for. If the selection has
    // moved on, a page pushed on top belongs to the old layer and is popped; the root page, at a
    // count of 1, stays.
    if (panel->currentLayerId != editor->selectedLayer())
        if (const auto inspector = panel->inspector(); inspector && inspector->navigationController())
            if (inspector->navigationController()->viewControllers().size() > 1)
                inspector->navigationController()->popViewController(true);
    // With both closed there is nothing to fill. The handler set in build rebuilds the layer tree
    // when the layers open again.
    if (!layersContainerExpanded() && !propertiesContainerExpanded()) return;
    if (layersContainerExpanded()) rebuildLayerHierarchy();
    panel->refreshPanels();
    // The list scrolls only when the drawing layer changed, and it jumps without animation if the
    // timeline's layout changes in the same refresh.
    if (flags.contains(RefreshFlags::changeDrawingLayer))
        scrollToSelectedLayer(!flags.contains(RefreshFlags::changeTimelineLayout));
}

// Makes a new tree in place of the old one but hands over the old state object, so what it holds
// survives the rebuild. On a first call there is no state and null is passed.
void EditorPanels::rebuildLayerHierarchy() {
    const auto state = mLayerHierarchy ? mLayerHierarchy->state() : nullptr;
    mLayerHierarchy = std::make_shared<FlattenedHierarchy>(
        std::make_shared<VisualLayerHierarchyResolver>(mScreen.editor(), std::weak_ptr<AnimationDrawing>{}), state,
        FlattenedHierarchy::Order::bottomToTop, false);
}

void EditorPanels::scrollToSelectedLayer(bool animated) {
    const auto editor = mScreen.editor();
    const auto panel = layersPanel();
    const auto list = panel ? panel->layersView() : nullptr;
    if (!editor || !list || !layersContainerExpanded() || !editor->selectedLayer()) return;
    const std::shared_ptr<CollectionViewPro>& collection = list->collectionView();
    const auto cell = collection ? collection->cell(*editor->selectedLayer()) : nullptr;
    // Without a cell for the selected layer there is no frame to scroll to, and the list stays
    // where it is.
    if (!cell) return;
    const graphics::Rect frame = cell->frame();
    // A cell taller than the list cannot fit, so only its top part is asked for: with a cell of
    // 900 points in a list of 400, the rectangle is 400 high from the cell's top edge, which keeps
    // the start of the row in view.
    const double height = std::min(frame.size.height, collection->frame().size.height);
    if (const auto scroll = collection->scrollView())
        scroll->scrollRectToVisible({frame.origin, {frame.size.width, height}}, animated);
}

void EditorPanels::refreshInspector(bool force) {
    const auto editor = mScreen.editor();
    if (!editor) return;
    const auto panel = layersPanel();
    // While the properties are closed the work is put off and remembered; the handler set in build
    // makes up for it when they open. A forced call skips this test, as that handler needs.
    if (!force && (!panel || !propertiesContainerExpanded())) {
        mDidDeferInspectorRefresh = true;
        return;
    }
    mDidDeferInspectorRefresh = false;
    const auto inspector = panel ? panel->inspector() : nullptr;
    if (!inspector) return;
    const auto resolver = editor->layerResolver();
    const auto selected = editor->selectedLayer() && resolver ? resolver->getLayer(*editor->selectedLayer()) : nullptr;
    // The gradient tool fills nothing: where there is nothing else to show, the panel says where
    // gradients are made.
    const bool gradientTool = editor->selectedTool() == ToolType::gradient;
    // These cases show no layer's properties. They are tried in order: the crop tool's controls if
    // the active tool offers them, the guide's settings, the gradient note, and otherwise an empty
    // panel.
    if (editor->selectedTool() == ToolType::crop || isEditingGuideAndRulerSettings(*editor) || !selected) {
        // The crop tool shows its own controls, the drawing guide its settings.
        panel->currentLayerId.reset();
        const auto crop = cropToolOf(editor->activeTool());
        if (editor->selectedTool() == ToolType::crop && crop)
            inspector->setControlGroups(crop->inspectorControls());
        else if (isEditingGuideAndRulerSettings(*editor))
            inspector->setControlGroups(showDrawingGuideSettings(mPropertiesHost));
        else if (gradientTool)
            inspector->setControlGroups({gradientToolNoteGroup()});
        else
            inspector->setControlGroups({});
        return;
    }
    // Left unset unless the selected animation layer is frame by frame. Then the inspector gets
    // two sets of groups: the drawing layer's own first, the animation layer's second.
    std::optional<std::vector<InspectorControlGroup>> secondary;
    std::shared_ptr<BaseLayer> animationLayer;
    if (const auto animationEditor = editor->animationEditor())
        if (const auto& id = animationEditor->editState().selectedAnimationLayer; id && resolver)
            if (auto layer = resolver->getLayer(*id); isFrameByFrameLayer(layer)) animationLayer = std::move(layer);
    if (animationLayer) secondary = layerPropertyGroups(mPropertiesHost, animationLayer->id(), animationLayer->type());
    panel->currentLayerId = selected->id();
    std::vector<InspectorControlGroup> primary = layerPropertyGroups(mPropertiesHost, selected->id(), selected->type());
    // The note stands in only for a layer type without properties of its own; next to real
    // controls it is left out.
    if (primary.empty() && gradientTool) primary.push_back(gradientToolNoteGroup());
    inspector->setControlGroups(std::move(primary), secondary);
    // Titles are needed only with two tabs. Their order must match the groups above, drawing layer
    // first, since effectsTargetDrawingLayers tells the two apart by the index of the tab.
    if (animationLayer && inspector->inspector())
        inspector->inspector()->setTabTitles(localized(localizationKey(selected->type())),
                                             localized(localizationKey(animationLayer->type())));
}

// Closes the picker if one is attached to the screen, else opens a new one.
void EditorPanels::toggleColorPicker() {
    const auto editor = mScreen.editor();
    if (!editor) return;
    // The pipette is left before either outcome, so the tool used before it is active again
    // whether the picker opens or closes.
    if (editor->selectedTool() == ToolType::pipette) editor->setSelectedTool(editor->previouslySelectedTool());
    for (const std::shared_ptr<ui::ViewController>& child : mScreen.children()) {
        if (!std::dynamic_pointer_cast<ColorPickerPanel>(child)) continue;
        const std::shared_ptr<ui::View>& shown = child->viewIfLoaded();
        // A picker inside a popover is closed through the popover, without animation, so that its
        // frame goes too; one standing on its own is dismissed directly.
        if (const auto popover = shown ? std::dynamic_pointer_cast<Popover>(shown->superview()) : nullptr)
            popover->dismiss(false);
        else
            child->dismiss(true);
        // Leaves the loop at once: dismissing can take the child out of the very list being
        // walked.
        return;
    }
    const auto animationEditor = editor->animationEditor();
    auto picker = std::make_shared<ColorPickerViewController>(
        colorSelectionDelegate(*editor), animationEditor ? animationEditor->editContext() : nullptr, mScreen.screensEngine());
    picker->editor = editor;
    // The pick tab only where the editor has the pipette (an unrestricted tool set has it).
    const auto& tools = editor->options().availableTools;
    picker->pipetteTabEnabled = !tools || tools->contains(ToolType::pipette);
    mColorPicker = picker;
    auto popover = std::make_shared<Popover>(picker);
    // Null when no source was supplied, so the popover is then given no view to point at.
    popover->sourceView = mNeighbours.colorPickerSource ? mNeighbours.colorPickerSource() : nullptr;
    Popover::Options options;
    options.popoverLayoutMargins = mScreen.colorPickerPopoverMargins();
    options.popoverLayoutMargins.bottom = 20;
    // With the brush, the editor's option decides whether the tap that closes the picker is used
    // up or may also reach what lies beneath. With any other tool it is always used up.
    options.consumesTapForDismiss =
        editor->selectedTool() == ToolType::brush ? editor->options().consumeTapForColorPickerDismissal : true;
    // Detaching the picker into a floating panel is offered only with an animation editor, and the
    // close button's position matters only then.
    options.canBeFloatingPanel = animationEditor != nullptr;
    if (animationEditor) options.floatingPanelCloseButtonCenterY = 30;
    popover->options = options;
    pemlark::present(mScreen, popover, true);
}

void EditorPanels::refreshColorPicker(RefreshFlags flags) {
    using F = RefreshFlags;
    const auto editor = mScreen.editor();
    const auto picker = colorPicker();
    if (!editor || !picker) return;
    bool touchesColour = false;
    for (const RefreshFlags f : {F::undoOrRedo, F::modifyAnimation, F::modifyLayerProperty, F::changeTool, F::changeSelection})
        touchesColour = touchesColour || flags.contains(f);
    // A floating picker stays open while the user works, so refreshes that cannot affect the
    // colour pass it by: a change of UI layout alone is skipped, an undo is not. A picker in its
    // popover refreshes on every call.
    if (picker->isFloatingPanel() && !touchesColour) return;
    ++mScreen.refreshCounts().colorPicker;
    // The gradient tool edits the panel's own client; every other refresh hands it the editor's.
    if (editor->selectedTool() != ToolType::gradient || !picker->getCurrentColorInfo().isValid())
        picker->setDelegate(colorSelectionDelegate(*editor));
    picker->refreshViews(true);
}

}  // namespace pemlark
