// EditorPopovers: what can be done with one layer or one effect of the layers panel, and the add
// button's popover. Every entry re-reads the editor when pressed and holds it weakly.
#include "engine/ui/editor/EditorPopovers.hpp"

#include "engine/core/Preferences.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Metrics.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/FlattenedHierarchy.hpp"
#include "engine/editor/commands/Clear.hpp"
#include "engine/editor/commands/Conversion.hpp"
#include "engine/editor/commands/Copy.hpp"
#include "engine/editor/commands/CopyPasteType.hpp"
#include "engine/editor/commands/EditStateEdits.hpp"
#include "engine/editor/commands/Effects.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/commands/MarkerRecords.hpp"
#include "engine/editor/commands/Markers.hpp"
#include "engine/editor/commands/Merge.hpp"
#include "engine/editor/commands/MergeRecords.hpp"
#include "engine/editor/commands/Paste.hpp"
#include "engine/editor/commands/Rasterize.hpp"
#include "engine/editor/commands/RasterizeRecords.hpp"
#include "engine/editor/commands/SelectionCut.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorEffects.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/model/values/LayerType.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "engine/ui/editor/EditorViewController.hpp"
#include "engine/ui/layers/LayerCell.hpp"
#include "engine/ui/layers/LayerMaskActions.hpp"
#include "engine/ui/layers/LayersView.hpp"

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

namespace pemlark {
namespace {

using Action = ActionsPopover::Action;

// Gives the menus built here one row height and tint; the width and the accessibility id vary by
// menu. The id is optional, and the new layer menu passes none.
std::shared_ptr<ActionsPopover> makeMenu(double width, std::optional<std::string> accessibilityId) {
    auto menu = std::make_shared<ActionsPopover>();
    menu->options.actionHeight = theme::MENU_ACTION_HEIGHT;
    menu->options.width = width;
    menu->options.tintColor = theme::colors().foreground_80;
    menu->options.accessibilityId = std::move(accessibilityId);
    return menu;
}

// The secondary selection plus the primary one, when set.
std::unordered_set<GUID> withPrimary(std::unordered_set<GUID> secondary, const std::optional<GUID>& primary) {
    // The set comes in by value, so the insertion changes a copy and never the edit state it was
    // read from. A primary that is also in the secondary set counts once: {A, B} with primary B
    // stays {A, B}.
    if (primary) secondary.insert(*primary);
    return secondary;
}

// The children of the layer's parent in the tree (bottom first), or the roots.
std::vector<GUID> siblingsOf(const FlattenedHierarchy* hierarchy, const GUID& id) {
    // Without a tree the list is empty. An id for which the tree names no parent gets the roots,
    // so a result that isn't empty doesn't prove the id is in it: callers must search for it and
    // handle its absence.
    if (!hierarchy) return {};
    const std::optional<GUID> parent = hierarchy->getParentNode(id);
    return parent ? hierarchy->hierarchy().getChildren(*parent) : hierarchy->hierarchy().getRootIds();
}

// One undoable change of a Boolean of the layer, in a group of its own name. An empty key
// nests the change in the group already open.
void editBool(Editor& editor, const GUID& layerId, std::string_view key, std::string_view property,
              const std::function<bool(const BaseLayer&)>& get, const std::function<void(BaseLayer&, bool)>& set,
              bool value) {
    // The layer is looked up by id at the moment of the edit, so a layer deleted since the menu
    // opened makes this a no-op. The same holds while the editor has no layer resolver.
    const auto layer = editor.layerResolver() ? editor.layerResolver()->getLayer(layerId) : nullptr;
    if (layer) editLayerBool(editor, *layer, key, property, get, set, value);
}

// Audio comes in two forms: a layer whose type is audioClip, and a standard animation layer
// flagged as audio. Both must be tested, as the type alone misses the second.
bool isAudio(const BaseLayer& layer) {
    const auto* standard = layerAs<StandardAnimationLayer>(&layer);
    return layer.type() == LayerType::audioClip || (standard && standard->isAudioLayer);
}

// shared_from_this needs the cell to be owned by a shared_ptr already; otherwise it throws. The
// result becomes weak at once, so an open menu doesn't keep a row's cell alive.
std::weak_ptr<LayerCell> weakCell(LayerCell& cell) {
    return std::static_pointer_cast<LayerCell>(cell.shared_from_this());
}

}  // namespace

// The layer reference is read only while the menu is built, to choose entries and titles. The
// entries capture its id, type-dependent flags and weak references instead, because they run
// later, when the layer may have been changed or removed. Returns null without an animation
// editor. Some entries act on this layer alone, others on the whole selection as it stands when
// pressed.
std::shared_ptr<ActionsPopover> EditorPopovers::makeLayerActionsPopover(LayersView& list, LayerCell& cell,
                                                                              const BaseLayer& layer) {
    const auto editor = mScreen.editor();
    const auto animationEditor = editor ? editor->animationEditor() : nullptr;
    if (!animationEditor) return nullptr;
    const std::weak_ptr<Editor> weakEditor = editor;
    const std::weak_ptr<LayerCell> cellRef = weakCell(cell);
    const std::weak_ptr<LayersView> listRef = std::static_pointer_cast<LayersView>(list.shared_from_this());
    const GUID id = layer.id();
    const LayerType type = layer.type();
    // Runs the body with the live editors; nothing once the Editor is gone.
    const auto run = [weakEditor](std::function<void(Editor&, AnimationEditor&)> body) {
        // The lock is held in a local for the whole call, so the editor can't be destroyed while
        // the body runs, even if the body causes its other owners to let go.
        return [weakEditor, body = std::move(body)] {
            const auto e = weakEditor.lock();
            const auto a = e ? e->animationEditor() : nullptr;
            if (a) body(*e, *a);
        };
    };
    // Reads the selection when the entry is pressed, not when the menu opens. Lock, duplicate and
    // delete go through it, so they reach every selected content layer and not just the row whose
    // menu was opened.
    const auto selectedContentLayers = [](AnimationEditor& a) {
        const ProjectEditState& state = a.editState();
        return withPrimary(state.secondarySelectedDrawingLayers, state.selectedDrawingLayer);
    };
    // Redraws the row after an edit that changes what it shows. The cell and the list are both
    // weak, so a panel torn down while the menu was open turns this into nothing.
    const auto refreshCell = [cellRef, listRef] {
        const auto c = cellRef.lock();
        const auto l = listRef.lock();
        if (c && l) l->refreshCell(*c);
    };
    auto menu = makeMenu(230, "editor/layers/actions");

    std::vector<Action> first;
    // The row's cell while it still shows the layer: a cell pooled and reused since shows another.
    first.push_back({"editor.rename", Icon::actions_rename.image(), [cellRef, id] {
                         if (const auto c = cellRef.lock(); c && c->id == id) c->editName();
                     }});
    // The new state is fixed when the menu is built, so it matches the title the user saw. With a
    // locked row the title is unlock and false is passed for the whole selection, so a mixed
    // selection gets one common state instead of each layer being flipped.
    first.push_back({layer.locked ? "layer.action.unlock" : "layer.action.lock",
                     (layer.locked ? Icon::layer_controls_lock_closed : Icon::layer_controls_lock_open).image(),
                     run([selectedContentLayers, refreshCell, locked = !layer.locked](Editor&, AnimationEditor& a) {
                         changeLayerLock(a, ChangeLayerLockAction{selectedContentLayers(a), locked});
                         refreshCell();
                     })});
    // Here the row's own id stands in for the primary selection: with B and C secondary and the
    // menu opened on A, the set is {A, B, C}, whatever the primary is.
    first.push_back({"editor.copy", Icon::actions_copy.image(), run([id](Editor&, AnimationEditor& a) {
                         copyContentLayers(a, withPrimary(a.editState().secondarySelectedDrawingLayers, id));
                     })});
    // Whether there is something to paste is asked once, while building; the entry is left out
    // rather than shown disabled.
    if (canPasteContentLayers(*animationEditor))
        first.push_back({"editor.paste_above", Icon::actions_paste.image(),
                         run([](Editor&, AnimationEditor& a) { pasteContentLayers(a); })});
    first.push_back({"editor.duplicate", Icon::actions_duplicate.image(),
                     run([selectedContentLayers](Editor&, AnimationEditor& a) {
                         duplicateLayer(a, DuplicateLayerAction{selectedContentLayers(a)});
                     })});
    if (type == LayerType::symbol)
        first.push_back({"editor.edit_clip", Icon::actions_rename.image(),
                         run([id](Editor& e, AnimationEditor&) { enterSymbol(e, id); })});
    menu->addGroupIfNotEmpty(std::move(first));

    std::vector<Action> second;
    // The title comes from the value at build time, but the press reads the layer again and
    // inverts what it finds then. If the flag changed in between, the press still toggles the
    // current value.
    if (const auto* pixel = layerAs<PixelLayer>(&layer))
        second.push_back({pixel->alphaLock ? "layer.action.unlock_alpha" : "layer.action.lock_alpha",
                          Icon::actions_lock_alpha.image(), run([id, refreshCell](Editor& e, AnimationEditor&) {
                              // This check also covers the casts below: the getter and setter
                              // given to editBool cast without testing, and rely on this same id
                              // having just resolved to a pixel layer.
                              const auto l = layerAs<PixelLayer>(e.layerResolver()->getLayer(id));
                              if (!l) return;
                              editBool(
                                  e, id, "action.layer_toggle_alpha_lock", "alphaLock",
                                  [](const BaseLayer& b) { return static_cast<const PixelLayer&>(b).alphaLock; },
                                  [](BaseLayer& b, bool v) { static_cast<PixelLayer&>(b).alphaLock = v; }, !l->alphaLock);
                              refreshCell();
                          })});
    second.push_back({layer.fillReference ? "editor.remove_fill_reference" : "editor.set_fill_reference",
                      Icon::tools_fill.image(),
                      run([id](Editor&, AnimationEditor& a) { setFillReference(a, ChangeFillReferenceAction{id}); })});
    menu->addGroupIfNotEmpty(std::move(second));

    std::vector<Action> third;
    // Clearing is offered for these four types only; the delete entry after it has no condition,
    // so this group always holds at least one entry.
    if (type == LayerType::pixel || type == LayerType::text || type == LayerType::path || type == LayerType::group)
        third.push_back({"layer.action.clear", Icon::actions_clear.image(),
                         run([id](Editor&, AnimationEditor& a) { clearLayer(a, ClearLayerAction{id}); })});
    third.push_back({"editor.delete", Icon::layer_controls_delete.image(),
                     run([selectedContentLayers](Editor&, AnimationEditor& a) {
                         deleteLayer(a, DeleteLayerAction{selectedContentLayers(a)});
                     })});
    menu->addGroupIfNotEmpty(std::move(third));

    // The result carries the layer's siblings as well as the mask entries, and the merge down test
    // below uses that list, so this call has to stay ahead of it.
    const MaskActions mask = maskActions(layer, mScreen.panels().layerHierarchy().get(), *editor);
    menu->addGroupIfNotEmpty(mask.actions);

    std::vector<Action> fifth;
    // Left out for pixel layers, which are raster already, and for audio and effect layers, which
    // hold no drawn content of their own.
    if (type != LayerType::pixel && !isAudio(layer) && !isEffect(type))
        fifth.push_back({"layer.action.rasterize", Icon::actions_rasterize.image(),
                         run([id](Editor&, AnimationEditor& a) { rasterizeLayer(a, RasterizeLayerAction{id}); })});
    // Merging down needs a sibling beneath, and the first sibling has none. With siblings [A, B,
    // C], B and C get the entry and A doesn't; neither does a layer that isn't found in the list.
    if (const auto at = std::find(mask.siblings.begin(), mask.siblings.end(), id);
        at != mask.siblings.end() && at != mask.siblings.begin())
        fifth.push_back({"layer.action.merge_down", Icon::actions_merge_down.image(),
                         run([id](Editor&, AnimationEditor& a) { mergeDown(a, MergeDownLayerAction{id}); })});
    if (canMergeAllVisible())
        fifth.push_back({"layer.action.merge_all_visible", Icon::actions_merge_all.image(),
                         run([id](Editor&, AnimationEditor& a) { mergeAllVisibleLayers(a, MergeAllVisibleLayersAction{id}); })});
    // The two conversions resolve the layer by id and type again when pressed, since the commands
    // take the layer itself. If the id no longer gives a layer of that type, nothing happens.
    if (type == LayerType::vector)
        fifth.push_back({"layer.action.convert_to_vector_group", Icon::actions_create_vector_group.image(),
                         run([id](Editor& e, AnimationEditor& a) {
                             const auto v = layerAs<VectorLayer>(e.layerResolver()->getLayer(id));
                             if (v) convertToVectorGroup(a, *v);
                         })});
    if (const auto* group = layerAs<GroupLayer>(&layer);
        group && canConvertToVectorLayer(*animationEditor, *group, true))
        fifth.push_back({"layer.action.convert_to_vector_layer", Icon::actions_create_vector_layer.image(),
                         run([id](Editor& e, AnimationEditor& a) {
                             const auto g = layerAs<GroupLayer>(e.layerResolver()->getLayer(id));
                             if (g) convertToVectorLayer(a, *g);
                         })});
    menu->addGroupIfNotEmpty(std::move(fifth));
    return menu->actions.empty() ? nullptr : menu;
}

// Decides whether the menu offers merging all visible layers. It looks at the editor's selected
// layer and the drawing of the current clip that contains it, not at the row whose menu is open.
// Fewer than two nodes in the tree, no selection or no such drawing all give false.
bool EditorPopovers::canMergeAllVisible() const {
    const auto editor = mScreen.editor();
    const auto animationEditor = editor ? editor->animationEditor() : nullptr;
    const std::shared_ptr<FlattenedHierarchy>& hierarchy = mScreen.panels().layerHierarchy();
    if (!animationEditor || !hierarchy || hierarchy->nodes().size() < 2 || !editor->selectedLayer())
        return false;
    const auto& clip = animationEditor->currentClip();
    const auto drawing = clip ? clip->findDrawingOfLayerOrEffect(*editor->selectedLayer()) : nullptr;
    if (!drawing) return false;
    if (drawing->layers.size() != 1) return true;
    // With a single top layer in the drawing, the answer depends on what the selection targets
    // inside it: no target, or a raster one, allows the merge, and any other kind rules it out.
    // The test for no target must come first, as the value is read only when there is one.
    const std::optional<CopyPasteType> target = selectionTarget(*animationEditor, drawing->layers.front());
    return !target || std::holds_alternative<CopyPasteType::Raster>(target->value);
}

EditorPopovers::MaskActions EditorPopovers::maskActions(const BaseLayer& layer,
                                                                    const FlattenedHierarchy* hierarchy, Editor& editor) {
    // The lookup is passed in as a function, which gives null when the editor has no layer
    // resolver, so the shared mask code needn't reach for the resolver itself.
    return makeLayerMaskActions(layer, hierarchy, editor, [](Editor& e, const GUID& id) -> std::shared_ptr<BaseLayer> {
        return e.layerResolver() ? e.layerResolver()->getLayer(id) : nullptr;
    });
}

void EditorPopovers::presentLayerActionsPopover(LayersView& list, LayerCell& cell, const BaseLayer& layer) {
    const auto menu = makeLayerActionsPopover(list, cell, layer);
    // A null menu means there was nothing to build it from, so no popover opens. The same
    // convention holds for the effect menu.
    if (!menu) return;
    presentActions(menu, cell.shared_from_this());
}

void EditorPopovers::presentActions(const std::shared_ptr<ActionsPopover>& menu, const std::shared_ptr<ui::View>& from) {
    const auto editor = mScreen.editor();
    const auto preferences = editor ? editor->engine()->preferences() : nullptr;
    // The arrow follows the side the panel is on: right by default, left in left-handed mode.
    // Missing preferences count as right-handed.
    const bool leftHanded = preferences && preferences->appearance().leftHandMode;
    (void)pemlark::present(mScreen, menu, from, std::nullopt, {leftHanded ? PopoverArrowDirection::left : PopoverArrowDirection::right},
                  true);
}

// The entries hold the screen weakly and reach this object through its panels when pressed, rather
// than capturing this, because the popover can outlive the screen that owns both.
std::shared_ptr<ActionsPopover> EditorPopovers::makeNewLayerActionsPopover() {
    auto menu = makeMenu(220, std::nullopt);
    const std::weak_ptr<EditorViewController> weak = mScreen.self();
    const auto add = [weak](LayerType kind) {
        return [weak, kind] {
            if (const auto c = weak.lock()) c->panels().popovers().addLayerFromPanel(kind);
        };
    };
    menu->addGroupIfNotEmpty({{"layer", Icon::features_layers.image(), add(LayerType::placeholder)},
                              {"layer.group.short", Icon::layer_controls_folder_38.image(), add(LayerType::group)}});
    return menu;
}

// Adds a layer or group next to the selected layer, inside it when it is an open group, or around
// several selected siblings when a group is asked for. Everything happens in one history group, so
// the add and the moves that may follow undo together.
void EditorPopovers::addLayerFromPanel(LayerType kind) {
    const auto editor = mScreen.editor();
    const auto animationEditor = editor ? editor->animationEditor() : nullptr;
    if (!animationEditor) return;
    const auto history = editor->history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName(std::string(AddLayerInDrawingAction::LOCALIZATION_KEY));
    }
    // Closes the history group opened above. Every return from here on must go through it, or the
    // group stays open and later edits land in it. It captures locals by reference, so it must not
    // be kept beyond this call.
    const auto finish = [&] {
        if (history) history->endEdits();
    };
    const std::optional<GUID> selected = editor->selectedLayer();
    // With nothing selected there is no sibling to place the layer by, so it goes among the roots
    // at index 0.
    if (!selected) {
        (void)addLayer(*animationEditor, AddLayerInDrawingAction{kind, {}, std::nullopt, 0, true});
        return finish();
    }
    const std::shared_ptr<FlattenedHierarchy> hierarchy = mScreen.panels().layerHierarchy();
    const std::optional<GUID> parent = hierarchy ? hierarchy->getParentNode(*selected) : std::nullopt;
    const std::vector<GUID> siblings = siblingsOf(hierarchy.get(), *selected);
    const auto at = std::find(siblings.begin(), siblings.end(), *selected);
    std::vector<GUID> collected;
    const ProjectEditState& state = animationEditor->editState();
    // Gathers the selected siblings that a new group will wrap. With siblings [A, B, C, D], C
    // selected and A and X secondary, where X has another parent, the result is [A, C]: X is
    // skipped, and the order is that of the siblings, not of the unordered set. It is done before
    // the add, so a selection changed by adding can't affect it.
    if (kind == LayerType::group && !state.secondarySelectedDrawingLayers.empty())
        for (const GUID& sibling : siblings)
            if (sibling == *selected || state.secondarySelectedDrawingLayers.contains(sibling)) collected.push_back(sibling);
    const auto selectedGroup = layerAs<GroupLayer>(editor->layerResolver()->getLayer(*selected));
    // A selected group takes the new layer in when it is expanded, or when the tree ignores
    // collapsing. Two or more gathered siblings override this, as the new group must then sit
    // beside them to wrap them.
    const bool intoSelectedGroup =
        selectedGroup && (!selectedGroup->collapsed || (hierarchy && hierarchy->ignoreGroupCollapsedState())) &&
        collected.size() <= 1;
    AddLayerInDrawingAction action{kind, {}, parent, 0, true};
    // The index is the child count, so the new layer goes after the group's present children, at
    // the top.
    if (intoSelectedGroup) {
        action.groupId = selectedGroup->id();
        action.insertionIndex = int64_t(selectedGroup->children.size());
    } else {
        // One past the selected layer puts the new one directly above it: with [A, B, C] and B
        // selected the index is 2, with C it is 3, the end of the list. A selected layer missing
        // from the siblings gives 0.
        action.insertionIndex = at == siblings.end() ? 0 : std::min(int64_t(at - siblings.begin()) + 1, int64_t(siblings.size()));
    }
    const std::optional<GUID> added = addLayer(*animationEditor, action);
    // Wrapping needs the new group's id, so it can only follow a successful add. Indices count up
    // in gathered order: [A, C] become children 0 and 1 and keep their stacking. One gathered
    // layer alone isn't wrapped.
    if (added && kind == LayerType::group && collected.size() >= 2 && !intoSelectedGroup) {
        MoveLayerAction move;
        for (size_t i = 0; i < collected.size(); ++i) move.items.push_back({collected[i], parent, *added, int64_t(i)});
        moveLayer(*animationEditor, move);
        // The wrapped layers are no longer a multiple selection, so the secondary list is emptied;
        // both selection flags are then raised so that the views showing it catch up.
        setSecondarySelection(*animationEditor, SecondarySelectionList::drawingLayers, {});
        editor->setNeedsRefresh(RefreshFlags::changeSelection);
        editor->setNeedsRefresh(RefreshFlags::changeSecondarySelection);
    }
    finish();
}

// The effect may be null, which leaves only the entries that concern the layer: pasting and
// rasterizing its effects. Rename and copy also need a name cell. When no entry applies the result
// is null, for example with no effect, nothing to paste and nothing to rasterize.
std::shared_ptr<ActionsPopover> EditorPopovers::makeEffectActionsPopover(const std::shared_ptr<BaseLayer>& effect,
                                                                               const GUID& layerId, LayerCell* nameCell) {
    const auto editor = mScreen.editor();
    const auto animationEditor = editor ? editor->animationEditor() : nullptr;
    if (!animationEditor) return nullptr;
    const std::weak_ptr<Editor> weakEditor = editor;
    const auto run = [weakEditor](std::function<void(Editor&, AnimationEditor&)> body) {
        return [weakEditor, body = std::move(body)] {
            const auto e = weakEditor.lock();
            const auto a = e ? e->animationEditor() : nullptr;
            if (a) body(*e, *a);
        };
    };
    auto menu = makeMenu(230, "editor/effects/actions");
    const std::shared_ptr<BaseLayer> layer = editor->layerResolver() ? editor->layerResolver()->getLayer(layerId) : nullptr;

    std::vector<Action> first;
    if (effect && nameCell) {
        const std::weak_ptr<LayerCell> cellRef = weakCell(*nameCell);
        first.push_back({"editor.rename", Icon::actions_rename.image(), [cellRef, id = effect->id()] {
                             if (const auto c = cellRef.lock(); c && c->id == id) c->editName();
                         }});
        first.push_back({"editor.copy", Icon::actions_copy.image(), run([id = effect->id()](Editor&, AnimationEditor& a) {
                             copyEffects(a, withPrimary(a.editState().secondarySelectedEffects, id));
                         })});
    }
    if (canPasteEffects(*animationEditor, layerId)) {
        std::optional<int64_t> above;
        // Finds where the effect stands in its layer's list, so the paste can be placed relative
        // to it: in [P, Q, R], Q gives 1. The position is taken when the menu is built and stays
        // unset without an effect or when the effect isn't in the list.
        if (effect && layer && layer->effects) {
            const std::vector<GUID>& effects = *layer->effects;
            if (const auto at = std::find(effects.begin(), effects.end(), effect->id()); at != effects.end())
                above = int64_t(at - effects.begin());
        }
        first.push_back({"editor.paste", Icon::actions_paste.image(), run([layerId, above](Editor&, AnimationEditor& a) {
                             pasteEffects(a, layerId, above);
                         })});
    }
    menu->addGroupIfNotEmpty(std::move(first));

    // Both entries work on the effects selected when pressed, not on the effect the menu was
    // opened for; that one only decides whether they appear.
    if (effect) {
        menu->addGroupIfNotEmpty(
            {{"editor.deselect", Icon::actions_clear_selection.image(),
              run([](Editor& e, AnimationEditor& a) {
                  deselectEffects(a, true);
                  e.setNeedsRefresh(RefreshFlags::changeSelection);
                  e.setNeedsRefresh(RefreshFlags::changeSecondarySelection);
                  e.setNeedsRefresh(RefreshFlags::changeEffect);
              })},
             {"editor.delete", Icon::layer_controls_delete.image(), run([](Editor& e, AnimationEditor& a) {
                  const ProjectEditState& state = a.editState();
                  // The ids are copied out first, because deleting may change the selection sets
                  // that state refers to while the loop is still running. The history group around
                  // the loop makes several deletions one undo step.
                  const std::unordered_set<GUID> ids = withPrimary(state.secondarySelectedEffects, state.selectedEffect);
                  const auto history = e.history();
                  if (history) (void)history->beginEdits();
                  for (const GUID& id : ids) deleteEffect(a, id);
                  if (history) history->endEdits();
              })}});
    }
    // The layer resolved above serves only this test and the paste position; the entry keeps the
    // id and hands that to the command.
    if (layer && canRasterizeEffectsOn(*animationEditor, *layer))
        menu->addGroupIfNotEmpty({{"layer.action.rasterize_effects", Icon::actions_rasterize.image(),
                                   run([layerId](Editor&, AnimationEditor& a) { rasterizeEffects(a, layerId); })}});
    return menu->actions.empty() ? nullptr : menu;
}

void EditorPopovers::presentEffectActions(const std::shared_ptr<BaseLayer>& effect, const GUID& layerId,
                                                const std::shared_ptr<ui::View>& from, LayerCell* nameCell) {
    // The name cell is used only for building the entries; the popover itself points at the given
    // view, which can be a different one.
    if (const auto menu = makeEffectActionsPopover(effect, layerId, nameCell)) presentActions(menu, from);
}

}  // namespace pemlark
