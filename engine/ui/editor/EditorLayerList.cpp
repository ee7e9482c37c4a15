// EditorLayerList: the rows of the side panel's layer list, its cells and the requests of its rows.
#include "engine/ui/editor/EditorLayerList.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/toolhost/EditAction.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/values/LayerType.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/editor/EditorViewController.hpp"
#include "engine/ui/layers/LayerCell.hpp"
#include "engine/ui/layers/LayersView.hpp"

#include <algorithm>
#include <optional>
#include <vector>

namespace pemlark {

// The screen is kept by reference and must outlive this object.
EditorLayerList::EditorLayerList(EditorViewController& screen) : mScreen(screen) {}

// Connects the list view to this object and the screen. It must run after construction, once a
// shared pointer owns this object, because shared_from_this() throws without one. The callbacks
// hold the screen weakly and find the current editor when they are called, so a list still on
// display after its screen has gone gets empty rows or null instead of a dangling pointer.
void EditorLayerList::install(LayersView& list) {
    const std::weak_ptr<EditorViewController> weak = mScreen.self();
    mLayerRowActions = std::make_shared<ClipLayerRowActions>(
        [weak] {
            const auto c = weak.lock();
            return c ? c->editor() : nullptr;
        },
        ClipLayerList::drawingLayers,
        [weak](LayersView& list, LayerCell& cell, const GUID& id) {
            const auto c = weak.lock();
            // Looked up again by id, since the layer may have been deleted after the row was made;
            // then no popover appears.
            if (const auto layer = c ? c->panels().layerList().listedLayer(id) : nullptr)
                c->panels().popovers().presentLayerActionsPopover(list, cell, *layer);
        });
    LayersView::Host host;
    host.rows = [weak] {
        const auto c = weak.lock();
        return c ? c->panels().layerList().layerRows() : LayerRows{};
    };
    host.actions = mLayerRowActions;
    host.cells = std::static_pointer_cast<LayerCellConfigurationDelegate>(shared_from_this());
    host.newLayerActions = [weak] {
        const auto c = weak.lock();
        return c ? c->panels().popovers().makeNewLayerActionsPopover() : nullptr;
    };
    host.presenter = [weak]() -> std::shared_ptr<ui::ViewController> { return weak.lock(); };
    host.engine = [weak]() -> std::shared_ptr<ScreensEngine> {
        const auto c = weak.lock();
        return c ? c->screensEngine() : nullptr;
    };
    host.animationEditor = [weak]() -> std::shared_ptr<AnimationEditor> {
        const auto c = weak.lock();
        const auto editor = c ? c->editor() : nullptr;
        return editor ? editor->animationEditor() : nullptr;
    };
    list.setHost(std::move(host));
}

// True for a group with children of which none is found to be anything but a path or a
// placeholder. Paths with a placeholder give true; a path beside a pixel layer, or beside a nested
// group, gives false. Ids without a layer in the clip are passed over, and an empty group gives
// false. Answers are cached by group id alone, so a change to the children goes unnoticed until
// resetCachesAfterEdit() runs.
bool EditorLayerList::groupLayerIsVectorGroupForUI(const GroupLayer& group) {
    if (const auto hit = mVectorGroupCache.find(group.id()); hit != mVectorGroupCache.end()) {
        // Moves the entry to the front, which marks it as the most recently used. Splicing keeps
        // list iterators valid, so the one stored in the map still points to it.
        mVectorGroupCacheOrder.splice(mVectorGroupCacheOrder.begin(), mVectorGroupCacheOrder, hit->second);
        return hit->second->second;
    }
    bool answer = false;
    const auto editor = mScreen.editor();
    const auto animationEditor = editor ? editor->animationEditor() : nullptr;
    if (animationEditor && animationEditor->currentClip() && !group.children.empty()) {
        const AnimationClip& clip = *animationEditor->currentClip();
        answer = std::none_of(group.children.begin(), group.children.end(), [&](const GUID& id) {
            const auto child = clip.layers[id];
            return child && child->type() != LayerType::path && child->type() != LayerType::placeholder;
        });
    }
    // Makes room before the insertion, so the cache does not grow past its capacity. The entry at
    // the back is the one unused for longest; its id is read for the map before the list drops it.
    if (mVectorGroupCache.size() >= GROUP_LAYER_IS_VECTOR_GROUP_CACHE_CAPACITY && !mVectorGroupCacheOrder.empty()) {
        mVectorGroupCache.erase(mVectorGroupCacheOrder.back().first);
        mVectorGroupCacheOrder.pop_back();
    }
    mVectorGroupCacheOrder.emplace_front(group.id(), answer);
    mVectorGroupCache[group.id()] = mVectorGroupCacheOrder.begin();
    return answer;
}

// The map holds iterators into the list, so the two must be emptied together.
void EditorLayerList::resetCachesAfterEdit() {
    mVectorGroupCache.clear();
    mVectorGroupCacheOrder.clear();
}

std::shared_ptr<const ui::Image> EditorLayerList::layerKindIcon(const BaseLayer& layer) {
    switch (layer.type()) {
    case LayerType::pixel: return Icon::layers_pixel.image();
    case LayerType::vector: return Icon::layers_vector.image();
    case LayerType::text: return Icon::tools_text.image();
    case LayerType::path: return Icon::tools_path.image();
    case LayerType::symbol: return Icon::layers_symbol.image();
    // The folder padded as the other kinds' symbols are: the 38-point one, drawn to its edges, showed only its
    // top inside the row's 22-point type indicator.
    case LayerType::group:
        // The cast relies on type(): a layer that reports itself as a group must be a GroupLayer.
        return groupLayerIsVectorGroupForUI(static_cast<const GroupLayer&>(layer)) ? Icon::layers_vector_group.image()
                                                                                 : Icon::layer_controls_folder.image();
    // Placeholders end up here and have no icon.
    default: return nullptr;
    }
}

// Collects what the row builder needs from the current editor and combines it with the panel's
// layer hierarchy. Without an editor the query has no layers and no selection. The primary
// selection comes from the editor, the secondary one from the animation editor's edit state.
LayerRows EditorLayerList::layerRows() {
    const auto editor = mScreen.editor();
    const auto animationEditor = editor ? editor->animationEditor() : nullptr;
    LayerRowsQuery query;
    query.layers = editor ? editor->layerResolver().get() : nullptr;
    query.primary = editor ? editor->selectedLayer() : std::nullopt;
    if (animationEditor) query.secondary = animationEditor->editState().secondarySelectedDrawingLayers;
    // A thumbnail scope needs both ids, so it stays unset until a clip and a project are there.
    if (animationEditor && animationEditor->currentClip() && animationEditor->project())
        query.thumbnails = LayerThumbnailScope{animationEditor->currentClip()->id(), animationEditor->project()->id()};
    query.canHaveChildren = [this](const GUID& id, const BaseLayer*) { return canLayerBeParent(id); };
    // The editor keeps a layer selected: a row offers no swipe that would deselect the only one.
    query.abilities = {.lock = true, .duplicate = true, .swipe = true, .emptySelection = false};
    return makeLayerRows(mScreen.panels().layerHierarchy(), query);
}

std::shared_ptr<BaseLayer> EditorLayerList::listedLayer(const GUID& id) const {
    const auto editor = mScreen.editor();
    return editor && editor->layerResolver() ? editor->layerResolver()->getLayer(id) : nullptr;
}

// A collapsed vector group counts as a single item and takes no children, while a collapsed group
// of any other kind still does. A group holding just paths thus gives false when collapsed and
// true once expanded. The collapsed flag is tested first, so an expanded group does not touch the
// cache.
bool EditorLayerList::canLayerBeParent(const GUID& id) {
    const auto group = layerAs<GroupLayer>(listedLayer(id));
    return group && !(group->collapsed && groupLayerIsVectorGroupForUI(*group));
}

// Fills a cell from the layer's present state. If the layer has gone in the meantime the cell is
// left as it was.
void EditorLayerList::configure(LayersView&, LayerCell& cell, const GUID& id) {
    const auto layer = listedLayer(id);
    if (!layer) return;
    cell.setName(layer->name);
    const bool placeholder = layer->type() == LayerType::placeholder;
    cell.primaryThumbnail().set(LayerCell::Thumbnail::Style::image);
    // The style is set before the image, which is null for a placeholder.
    cell.secondaryThumbnail().set(placeholder ? LayerCell::Thumbnail::Style::icon
                                              : LayerCell::Thumbnail::Style::typeIndicator);
    cell.secondaryThumbnail().set(layerKindIcon(*layer));
    cell.set(layer->maskingData.clipping, layer->type() == LayerType::group, true, !placeholder);
    // The toggle captures the editor weakly and the layer by id, so a cell keeps neither alive.
    // Its second function reads the visibility anew each time and reports hidden when the editor
    // or the layer is gone.
    const std::weak_ptr<Editor> weakEditor = mScreen.editor();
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
    cell.updateQuickActionVisibility();
    // Icons appear in the order they are added: lock, alpha lock, fill reference. A locked pixel
    // layer with all three set shows three icons; a layer with none passes an empty optional, not
    // an empty list.
    std::vector<LayerCell::QuickLookIcon> icons;
    if (layer->locked) icons.push_back({Icon::layer_controls_lock_closed.image(), true});
    if (const auto* pixel = layerAs<PixelLayer>(layer.get()); pixel && pixel->alphaLock)
        icons.push_back({Icon::layer_controls_alpha_lock.image(), true});
    if (layer->fillReference) icons.push_back({Icon::tools_fill.image(), true});
    cell.setQuickLookIcons(icons.empty() ? std::nullopt : std::optional(std::move(icons)));
}

}  // namespace pemlark
