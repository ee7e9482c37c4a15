// EditorViewController: the side panel of the layer list and the inspector, the tree the list
// shows, the list's answers and requests, the rows' configuration and the inspector's filling.
#include "engine/ui/editor/EditorViewController.hpp"

#include "engine/core/Preferences.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/FlattenedHierarchy.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/commands/Permissions.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction.hpp"
#include "engine/editor/toolhost/Editor.hpp"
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
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "engine/toolkit/views/SynchronizedScrollView.hpp"
#include "engine/tools/ColorPickerPanel.hpp"
#include "engine/tools/crop/CropTool.hpp"
#include "engine/ui/color/ColorPickerViewController.hpp"
#include "engine/ui/ScreensEngine.hpp"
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
    // Both pointers are weak, so a hierarchy kept by the screen doesn't prolong the life of the
    // editor or the drawing. An empty drawing pointer is allowed and selects the delegate route in
    // getRootIds.
    VisualLayerHierarchyResolver(std::weak_ptr<Editor> editor, std::weak_ptr<AnimationDrawing> drawing)
        : mEditor(std::move(editor)), mDrawing(std::move(drawing)) {}

    // A fixed drawing, if one was given and still lives, wins. Otherwise the editor's delegate is
    // asked on each call, so the roots follow whichever drawing it returns at that moment. No
    // editor, delegate or drawing gives an empty list.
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
    // Null for an unknown id as well as for a layer that isn't a group, which is why getChildren
    // reports no children and isCollapsed reports false for ordinary layers.
    [[nodiscard]] std::shared_ptr<GroupLayer> group(const GUID& id) const {
        const auto editor = mEditor.lock();
        if (!editor || !editor->layerResolver()) return nullptr;
        return std::dynamic_pointer_cast<GroupLayer>(editor->layerResolver()->getLayer(id));
    }
    std::weak_ptr<Editor> mEditor;
    std::weak_ptr<AnimationDrawing> mDrawing;
};

// The inspector's delegate: the screen's Editor and engine, held weakly.
class InspectorDelegate final : public PropertyInspectorDelegate {
public:
    // The screen owns this object through mInspectorDelegate, so a strong pointer back would form
    // a cycle and neither would be released.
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

// The hand mode affects only the sliding direction. It is read once when the panel is built, so
// these options don't follow a later change by themselves.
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

// Accepts null, since dynamic_cast of a null pointer gives null; callers pass the result of a
// lookup without checking it.
[[nodiscard]] bool isFrameByFrameLayer(const std::shared_ptr<BaseLayer>& layer) {
    const auto* standard = dynamic_cast<const StandardAnimationLayer*>(layer.get());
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

private:
    std::weak_ptr<EditorViewController> mController;
};

}  // namespace

// Creates the panel and wires it to this screen. Without an editor nothing is built, and the other
// methods here then find no panel. The hierarchy is created before the list receives its host, so
// there is something to show once rows are asked for.
void EditorViewController::buildLayersPanel() {
    const auto editor = mEditor.lock();
    if (!editor) return;
    const std::shared_ptr<EditorViewController> me = self();
    const std::weak_ptr<EditorViewController> weak = me;
    const auto panel = LayersPanelView::add(view(), layersPanelOptions(mIsInLeftHandedMode));
    mLayersPanel = panel;
    mLayerHierarchy = std::make_shared<FlattenedHierarchy>(
        std::make_shared<VisualLayerHierarchyResolver>(editor, std::weak_ptr<AnimationDrawing>{}), nullptr,
        FlattenedHierarchy::Order::bottomToTop, false);
    panel->setEditorViewController(me);
    panel->positionTrailingGapFillView(mIsInLeftHandedMode);
    panel->setUp(me);
    mInspectorDelegate = std::make_shared<InspectorDelegate>(weak);
    mPropertiesHost = std::make_shared<PropertiesHost>(weak);
    if (const auto inspector = panel->inspector()) inspector->delegate = mInspectorDelegate;
    // Stored in a member, so its callbacks hold the screen weakly; a strong capture would make the
    // screen keep itself alive. An id whose layer can no longer be found opens no popover.
    mLayerRowActions = std::make_shared<ClipLayerRowActions>(
        [weak] {
            const auto c = weak.lock();
            return c ? c->mEditor.lock() : nullptr;
        },
        ClipLayerList::drawingLayers,
        [weak](LayersView& list, LayerCell& cell, const GUID& id) {
            const auto c = weak.lock();
            if (const auto layer = c ? c->listedLayer(id) : nullptr) c->presentLayerActionsPopover(list, cell, *layer);
        });
    if (const auto list = panel->layersView()) {
        LayersView::Host host;
        // The list pulls its rows through this callback and layerRows reads the hierarchy as it
        // stands. After a change to the layer tree, rebuildLayerHierarchy must therefore run
        // before the list is refreshed.
        host.rows = [weak] {
            const auto c = weak.lock();
            return c ? c->layerRows() : LayerRows{};
        };
        host.actions = mLayerRowActions;
        host.cells = std::static_pointer_cast<LayerCellConfigurationDelegate>(me);
        host.newLayerActions = [weak] {
            const auto c = weak.lock();
            return c ? c->makeNewLayerActionsPopover() : nullptr;
        };
        host.presenter = [weak]() -> std::shared_ptr<ui::ViewController> { return weak.lock(); };
        host.engine = [weak]() -> std::shared_ptr<ScreensEngine> {
            const auto c = weak.lock();
            return c ? c->screensEngine() : nullptr;
        };
        host.animationEditor = [weak]() -> std::shared_ptr<AnimationEditor> {
            const auto c = weak.lock();
            const auto editor = c ? c->mEditor.lock() : nullptr;
            return editor ? editor->animationEditor() : nullptr;
        };
        list->setHost(std::move(host));
    }
    // A container still collapsed at this point is about to open. The layer list then gets a fresh
    // hierarchy, and the inspector catches up on a refresh that refreshInspector put off while it
    // was closed.
    panel->onPanelStateWillChange = [weak](LayersPanelView::Panel which) {
        const auto c = weak.lock();
        const auto p = c ? c->layersPanel() : nullptr;
        if (!p) return;
        if (which == LayersPanelView::Panel::layers) {
            if (const auto layers = p->layersContainer(); layers && layers->slidingState() == SlidingState::collapsed)
                c->rebuildLayerHierarchy();
            return;
        }
        const auto properties = p->propertiesContainer();
        if (properties && properties->slidingState() == SlidingState::collapsed && c->mDidDeferInspectorRefresh)
            c->refreshInspector(true);
    };
}

bool EditorViewController::isColorPickerShown() const {
    return std::any_of(children().begin(), children().end(), [](const std::shared_ptr<ui::ViewController>& child) {
        return std::dynamic_pointer_cast<ColorPickerPanel>(child) != nullptr;
    });
}

// The first two arguments say which containers to toggle, not which to show. An open layer list is
// toggled shut and a closed inspector is toggled open, so the inspector ends up alone; if it
// already stands alone, both arguments are false and neither moves.
void EditorViewController::showToolInspector() {
    togglePanels(layersContainerExpanded(), !propertiesContainerExpanded(), true);
    if (mRightToolbar) mRightToolbar->refresh();
}

// A true argument flips that container's state. The hierarchy is rebuilt first while the list is
// still closed, so it opens with current rows. The canvas is laid out after the toggles because
// the open panel narrows its visible area.
void EditorViewController::togglePanels(bool layers, bool properties, bool animated) {
    if (const auto panel = layersPanel()) {
        if (!layersContainerExpanded()) rebuildLayerHierarchy();
        if (layers) panel->toggle(LayersPanelView::Panel::layers);
        if (properties) panel->toggle(LayersPanelView::Panel::properties);
    }
    updateCanvasLayout(animated);
    if (const auto editor = mEditor.lock()) editor->setNeedsRefresh(RefreshFlags::changeUILayout);
}

// A missing panel or container reads as collapsed, so callers need no separate check for a panel
// that hasn't been built.
SlidingState EditorViewController::layersContainerSlidingState() const {
    const auto panel = mLayersPanel.lock();
    const auto container = panel ? panel->layersContainer() : nullptr;
    return container ? container->slidingState() : SlidingState::collapsed;
}

// True unless the inspector shows a second tab's worth of groups and a tab after the first is
// selected. refreshInspector puts the drawing layer's groups first and those of the animation
// layer second, so tab index 1 means the animation layer.
bool EditorViewController::effectsTargetDrawingLayers() const {
    const auto panel = layersPanel();
    const std::shared_ptr<PropertyInspectorView> view = panel ? panel->inspector() : nullptr;
    const std::shared_ptr<InspectorViewController> inspector = view ? view->inspector() : nullptr;
    if (!inspector) return false;
    const auto tabs = inspector->tabSelector();
    return !(inspector->secondaryControlGroups && tabs && tabs->selectedIndex() > 0);
}

SlidingState EditorViewController::propertiesContainerSlidingState() const {
    const auto panel = mLayersPanel.lock();
    const auto container = panel ? panel->propertiesContainer() : nullptr;
    return container ? container->slidingState() : SlidingState::collapsed;
}

// Without a selected animation layer, an open clip or a match in that clip, the list stays
// allowed. Only a layer that is found and isn't frame-by-frame, such as an audio layer, forbids
// it.
bool EditorViewController::canShowLayersContainer() const {
    const auto editor = mEditor.lock();
    const auto animationEditor = editor ? editor->animationEditor() : nullptr;
    if (!animationEditor) return false;
    const std::optional<GUID>& selected = animationEditor->editState().selectedAnimationLayer;
    const std::shared_ptr<AnimationClip>& clip = animationEditor->currentClip();
    if (!selected || !clip) return true;
    const std::shared_ptr<BaseLayer> layer = clip->layers[*selected];
    if (!layer) return true;
    return isFrameByFrameLayer(layer);
}

// The guide settings and the permission to edit regardless of lock or visibility come first, since
// they don't depend on the selected layers. Otherwise the inspector is allowed exactly when
// disallowedEditInfo has no objection to the selected layers.
bool EditorViewController::canShowPropertiesContainer() const {
    const auto editor = mEditor.lock();
    const auto animationEditor = editor ? editor->animationEditor() : nullptr;
    if (!animationEditor) return false;
    if (isEditingGuideAndRulerSettings(*editor) || allowAllEditsRegardlessOfLayerLockedStateOrVisibility(*editor))
        return true;
    const ProjectEditState& state = animationEditor->editState();
    return !disallowedEditInfo(*animationEditor, state.selectedAnimationLayer, state.selectedDrawingLayer, true);
}

// Closes containers the current selection no longer permits, leaves an outdated inspector page,
// and then refreshes what is still open. With both containers closed it stops before the costly
// part.
void EditorViewController::refreshLayersPanel(RefreshFlags flags) {
    const auto panel = layersPanel();
    const auto editor = mEditor.lock();
    if (!panel || !editor) return;
    ++mRefreshCounts.layersPanel;
    if (!canShowLayersContainer() && layersContainerExpanded()) panel->collapse(LayersPanelView::Panel::layers);
    if (!canShowPropertiesContainer() && propertiesContainerExpanded())
        panel->collapse(LayersPanelView::Panel::properties);
    // currentLayerId is the layer the inspector was last filled for. When the selection differs, a
    // page pushed on top belongs to the earlier layer and is popped; the root page stays, hence
    // the check for more than one controller.
    if (panel->currentLayerId != editor->selectedLayer())
        if (const auto inspector = panel->inspector(); inspector && inspector->navigationController())
            if (inspector->navigationController()->viewControllers().size() > 1)
                inspector->navigationController()->popViewController(true);
    if (!layersContainerExpanded() && !propertiesContainerExpanded()) return;
    // Has to precede refreshPanels, which would otherwise work with rows from the old tree.
    if (layersContainerExpanded()) rebuildLayerHierarchy();
    panel->refreshPanels();
    // Scrolls just for a change of the selected drawing layer. If the timeline's layout changes in
    // the same refresh, the jump is made without animation.
    if (flags.contains(RefreshFlags::changeDrawingLayer))
        scrollToSelectedLayer(!flags.contains(RefreshFlags::changeTimelineLayout));
}

// Makes a new hierarchy but hands it the state of the old one, so what that state records carries
// over. The empty drawing pointer makes the resolver ask the editor's delegate for the roots.
void EditorViewController::rebuildLayerHierarchy() {
    const auto state = mLayerHierarchy ? mLayerHierarchy->state() : nullptr;
    mLayerHierarchy = std::make_shared<FlattenedHierarchy>(
        std::make_shared<VisualLayerHierarchyResolver>(mEditor, std::weak_ptr<AnimationDrawing>{}), state,
        FlattenedHierarchy::Order::bottomToTop, false);
}

// Does nothing when the list is closed, no layer is selected or the collection has no cell for it,
// for instance a layer inside a collapsed group.
void EditorViewController::scrollToSelectedLayer(bool animated) {
    const auto editor = mEditor.lock();
    const auto panel = layersPanel();
    const auto list = panel ? panel->layersView() : nullptr;
    if (!editor || !list || !layersContainerExpanded() || !editor->selectedLayer()) return;
    const std::shared_ptr<CollectionViewPro>& collection = list->collectionView();
    const auto cell = collection ? collection->cell(*editor->selectedLayer()) : nullptr;
    if (!cell) return;
    const graphics::Rect frame = cell->frame();
    // Limits the target to the viewport's height, so a cell that is too tall is aimed at by its
    // top: a cell of 500 in a viewport of 300 asks for its first 300.
    const double height = std::min(frame.size.height, collection->frame().size.height);
    if (const auto scroll = collection->scrollView())
        scroll->scrollRectToVisible({frame.origin, {frame.size.width, height}}, animated);
}

// Answers from a cache ordered by last use. The list holds id and answer with the newest in front,
// and the map points from an id to its list entry. Answers aren't checked against later changes to
// the group, so resetCachesAfterEdit has to run after an edit.
bool EditorViewController::groupLayerIsVectorGroupForUI(const GroupLayer& group) {
    if (const auto hit = mVectorGroupCache.find(group.id()); hit != mVectorGroupCache.end()) {
        // Moves the entry to the front without copying it. std::list iterators remain valid
        // through a splice, so the one stored in the map needs no update.
        mVectorGroupCacheOrder.splice(mVectorGroupCacheOrder.begin(), mVectorGroupCacheOrder, hit->second);
        return hit->second->second;
    }
    bool answer = false;
    const auto editor = mEditor.lock();
    const auto animationEditor = editor ? editor->animationEditor() : nullptr;
    if (animationEditor && animationEditor->currentClip() && !group.children.empty()) {
        const AnimationClip& clip = *animationEditor->currentClip();
        // One resolved child that is neither a path nor a placeholder makes the answer false. Ids
        // the clip doesn't know are skipped: two paths and an unknown id still give true, a path
        // and a pixel layer give false. An empty group stays false through the check above.
        answer = std::none_of(group.children.begin(), group.children.end(), [&](const GUID& id) {
            const auto child = clip.layers[id];
            return child && child->type() != LayerType::path && child->type() != LayerType::placeholder;
        });
    }
    // Makes room before inserting, so the cache doesn't grow beyond its capacity. The map entry
    // goes first because its key is read from the list node removed next.
    if (mVectorGroupCache.size() >= GROUP_LAYER_IS_VECTOR_GROUP_CACHE_CAPACITY && !mVectorGroupCacheOrder.empty()) {
        mVectorGroupCache.erase(mVectorGroupCacheOrder.back().first);
        mVectorGroupCacheOrder.pop_back();
    }
    mVectorGroupCacheOrder.emplace_front(group.id(), answer);
    mVectorGroupCache[group.id()] = mVectorGroupCacheOrder.begin();
    return answer;
}

// Both containers must be emptied together; a map entry left behind would hold an iterator into a
// cleared list.
void EditorViewController::resetCachesAfterEdit() {
    mVectorGroupCache.clear();
    mVectorGroupCacheOrder.clear();
}

// The cast in the group case relies on the type value and isn't checked at run time. Types without
// a case get no image, so callers must accept null.
std::shared_ptr<const ui::Image> EditorViewController::layerKindIcon(const BaseLayer& layer) {
    switch (layer.type()) {
    case LayerType::pixel: return Icon::layers_pixel.image();
    case LayerType::vector: return Icon::layers_vector.image();
    case LayerType::text: return Icon::tools_text.image();
    case LayerType::path: return Icon::tools_path.image();
    case LayerType::symbol: return Icon::layers_symbol.image();
    case LayerType::group:
        return groupLayerIsVectorGroupForUI(static_cast<const GroupLayer&>(layer)) ? Icon::layers_vector_group.image()
                                                                                 : Icon::layer_controls_folder_38.image();
    default: return nullptr;
    }
}

// Fills the inspector for the current selection. While the properties container is closed an
// unforced call merely notes that a refresh is due; the panel's state callback later makes it with
// force set, at which time the container still counts as collapsed.
void EditorViewController::refreshInspector(bool force) {
    const auto editor = mEditor.lock();
    if (!editor) return;
    const auto panel = layersPanel();
    if (!force && (!panel || !propertiesContainerExpanded())) {
        mDidDeferInspectorRefresh = true;
        return;
    }
    mDidDeferInspectorRefresh = false;
    const auto inspector = panel ? panel->inspector() : nullptr;
    if (!inspector) return;
    const auto resolver = editor->layerResolver();
    const auto selected = editor->selectedLayer() && resolver ? resolver->getLayer(*editor->selectedLayer()) : nullptr;
    // The crop tool and the guide settings take precedence over a selected layer. With neither
    // active and no layer found, the inspector is emptied. currentLayerId is cleared in all three
    // cases because no layer's properties are on show.
    if (editor->selectedTool() == ToolType::crop || isEditingGuideAndRulerSettings(*editor) || !selected) {
        // The crop tool shows its own controls, the drawing guide its settings.
        panel->currentLayerId.reset();
        // The cast gives null while the active tool isn't a CropTool, even if crop is already the
        // selected tool type; the branches below then fall through to the guide settings or to
        // empty groups.
        auto* crop = dynamic_cast<CropTool*>(editor->activeTool().get());
        if (editor->selectedTool() == ToolType::crop && crop)
            inspector->setControlGroups(crop->inspectorControls());
        else if (isEditingGuideAndRulerSettings(*editor))
            inspector->setControlGroups(showDrawingGuideSettings(mPropertiesHost));
        else
            inspector->setControlGroups({});
        return;
    }
    // Stays without a value unless the selected animation layer is frame-by-frame. That absence is
    // what effectsTargetDrawingLayers tests, so an empty list would not mean the same thing.
    std::optional<std::vector<InspectorControlGroup>> secondary;
    std::shared_ptr<BaseLayer> animationLayer;
    if (const auto animationEditor = editor->animationEditor())
        if (const auto& id = animationEditor->editState().selectedAnimationLayer; id && resolver)
            if (auto layer = resolver->getLayer(*id); isFrameByFrameLayer(layer)) animationLayer = std::move(layer);
    if (animationLayer) secondary = layerPropertyGroups(mPropertiesHost, animationLayer->id(), animationLayer->type());
    panel->currentLayerId = selected->id();
    inspector->setControlGroups(layerPropertyGroups(mPropertiesHost, selected->id(), selected->type()), secondary);
    if (animationLayer && inspector->inspector())
        inspector->inspector()->setTabTitles(localized(localizationKey(selected->type())),
                                             localized(localizationKey(animationLayer->type())));
}

// Gathers what the list needs into one query and builds the rows from the current hierarchy.
// Without an editor the query has no layers or selection; without an animation editor the
// secondary selection and the thumbnails are left out.
LayerRows EditorViewController::layerRows() {
    const auto editor = mEditor.lock();
    const auto animationEditor = editor ? editor->animationEditor() : nullptr;
    LayerRowsQuery query;
    query.layers = editor ? editor->layerResolver().get() : nullptr;
    query.primary = editor ? editor->selectedLayer() : std::nullopt;
    if (animationEditor) query.secondary = animationEditor->editState().secondarySelectedDrawingLayers;
    // The scope needs the ids of both the clip and the project, so thumbnails are requested only
    // when both exist.
    if (animationEditor && animationEditor->currentClip() && animationEditor->project())
        query.thumbnails = LayerThumbnailScope{animationEditor->currentClip()->id(), animationEditor->project()->id()};
    query.canHaveChildren = [this](const GUID& id, const BaseLayer*) { return canLayerBeParent(id); };
    query.abilities = {.lock = true, .duplicate = true, .swipe = true, .emptySelection = true};
    return makeLayerRows(mLayerHierarchy, query);
}

// Looks the layer up by id on each call instead of holding on to it, so a removed layer simply
// yields null.
std::shared_ptr<BaseLayer> EditorViewController::listedLayer(const GUID& id) const {
    const auto editor = mEditor.lock();
    return editor && editor->layerResolver() ? editor->layerResolver()->getLayer(id) : nullptr;
}

// A collapsed group made up of vector paths can't take children; once expanded it can. Other
// groups qualify in either state, and layers that aren't groups don't.
bool EditorViewController::canLayerBeParent(const GUID& id) {
    const auto group = std::dynamic_pointer_cast<GroupLayer>(listedLayer(id));
    return group && !(group->collapsed && groupLayerIsVectorGroupForUI(*group));
}

// Writes every part of the cell again, including empty values, since a cell may have shown another
// layer before. An id without a layer leaves the cell untouched.
void EditorViewController::configure(LayersView&, LayerCell& cell, const GUID& id) {
    const auto layer = listedLayer(id);
    if (!layer) return;
    cell.setName(layer->name);
    const bool placeholder = layer->type() == LayerType::placeholder;
    cell.primaryThumbnail().set(LayerCell::Thumbnail::Style::image);
    // The second thumbnail carries the layer kind's image. For a placeholder it is styled as an
    // icon instead of a type indicator, although layerKindIcon has no image for that type.
    cell.secondaryThumbnail().set(placeholder ? LayerCell::Thumbnail::Style::icon
                                              : LayerCell::Thumbnail::Style::typeIndicator);
    cell.secondaryThumbnail().set(layerKindIcon(*layer));
    cell.set(layer->maskingData.clipping, layer->type() == LayerType::group, true, !placeholder);
    // The callbacks below are kept by the cell, so they hold the editor weakly and the layer by
    // id. The state is looked up when asked for, which lets the toggle reflect visibility changed
    // elsewhere.
    const std::weak_ptr<Editor> weakEditor = mEditor;
    cell.setQuickAction(LayerCell::QuickActionToggle{
        Icon::layer_controls_visibility_on.image(), Icon::layer_controls_visibility_off.image(),
        [weakEditor, id](bool visible) {
            const auto editor = weakEditor.lock();
            if (const auto animationEditor = editor ? editor->animationEditor() : nullptr)
                changeLayerVisibility(*animationEditor, ChangeLayerVisibilityAction{id, visible});
        },
        [weakEditor, id] {
            const auto editor = weakEditor.lock();
            const auto l = editor && editor->layerResolver() ? editor->layerResolver()->getLayer(id) : nullptr;
            return l && l->visible;
        }});
    // Called after the new action is set, as it needs that action's callbacks to show the right
    // state for this layer.
    cell.updateQuickActionVisibility();
    std::vector<LayerCell::QuickLookIcon> icons;
    if (layer->locked) icons.push_back({Icon::layer_controls_lock_closed.image(), true});
    if (const auto* pixel = dynamic_cast<const PixelLayer*>(layer.get()); pixel && pixel->alphaLock)
        icons.push_back({Icon::layer_controls_alpha_lock.image(), true});
    if (layer->fillReference) icons.push_back({Icon::tools_fill.image(), true});
    // No icons is passed as no value rather than as an empty list, which also clears what the cell
    // showed earlier.
    cell.setQuickLookIcons(icons.empty() ? std::nullopt : std::optional(std::move(icons)));
}

void EditorViewController::configureLayersPanelRow(LayersView& list, LayerCell& cell, const GUID& id) {
    configure(list, cell, id);
}

// Passes the row on to the timeline's own configuration. If the timeline is gone or is a different
// kind of screen, the cell stays as it is.
void EditorViewController::configureTimelineRow(LayersView& list, LayerCell& cell, const GUID& id) {
    if (const auto timeline = std::dynamic_pointer_cast<TimelineViewController>(mTimeline.lock()))
        timeline->configure(list, cell, id);
}

}  // namespace pemlark
