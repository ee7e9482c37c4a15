// The transform tool's toolbar, its scaling modes, the actions popover of a gizmo tap and the
// reset of a pixel layer's own transform.
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/tools/transform/TransformTool.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/commands/CopyPasteType.hpp"
#include "engine/editor/commands/Effects.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/commands/Merge.hpp"
#include "engine/editor/commands/MergeRecords.hpp"
#include "engine/editor/commands/SelectionCut.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "engine/editor/toolhost/EditorEffects.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/editor/toolhost/EditorSelection.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/BaseLayer+Properties.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer+Properties.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/toolkit/toolbar/SingleToolbarButton.hpp"
#include "engine/tools/selection/SelectionTool.hpp"
#include "engine/tools/transform/TransformGizmo.hpp"
#include "engine/tools/transform/TransformableLayerTransformSubTool.hpp"
#include "platform/ui/window/AlertController.hpp"

namespace pemlark {

// Builds the transform tool's toolbar and gizmo menu and carries out what they choose. Toolbar
// groups for each kind of sub-tool are made once and switched by enabledIf, which asks this check
// whether the current sub-tool has the group's type. Pickers and menu entries act through weak
// pointers, so a callback that comes after the tool is gone does nothing. Scaling modes go through
// setScalingMode, which may put an alert in between, and end in applyScalingMode. The gizmo's
// popover is built anew from the current selection whenever it is shown.
bool TransformTool::isSubToolActive(TransformSubToolType type, const std::function<bool()>& also) const {
    if (!mCurrentSubTool || mCurrentSubTool->type() != type) return false;
    return !also || also();
}

// The last step of a mode change, with no questions asked. The alert's handlers call it directly
// instead of setScalingMode, so that a mode already agreed to is not checked again and cannot
// raise a second alert.
void TransformTool::applyScalingMode(ScalingMode mode) {
    scalingMode = mode;
    editor().setNeedsRefresh(RefreshFlags::changeToolState);
    redrawCanvas();
}

// Sets the mode at once unless it is perspective or warp on a transformable layer that has no such
// effect yet; then nothing changes until the user answers the alert. Warp on a pixelLayer
// sub-tool, for example, applies directly, while warp on a transformableLayer sub-tool looks for a
// warpEffect first.
void TransformTool::setScalingMode(ScalingMode mode) {
    Editor& ed = editor();
    const bool bends = mode == ScalingMode::perspective || mode == ScalingMode::warp;
    if (!bends || !mCurrentSubTool || mCurrentSubTool->type() != TransformSubToolType::transformableLayer) {
        applyScalingMode(mode);
        return;
    }
    const std::shared_ptr<BaseLayer> layer = selectedLayer();
    if (!layer) return;
    const bool perspective = mode == ScalingMode::perspective;
    const LayerType kind = perspective ? LayerType::perspectiveEffect : LayerType::warpEffect;
    // With the matching effect already on the layer there is nothing to add, so only the mode
    // changes. A perspective effect does not count for warp: the search is for the one kind.
    if (TransformableLayerTransformSubTool::findEffect(*layer, ed, kind)) {
        applyScalingMode(mode);
        return;
    }
    // Perspective and warp of a layer are its effects: the user adds one, or edits the contents.
    const std::string modeName = localized(perspective ? "alert.transform_warp_perspective.perspective"
                                                       : "alert.transform_warp_perspective.warp");
    const std::shared_ptr<AnimationEditor> ae = ed.animationEditor();
    // Whether the contents themselves can be bent instead: true for a pixel layer, or when the
    // selection target of the layer is something other than Raster. It picks the alert's message
    // and decides whether the second action exists, so the two must stay in step.
    bool contents = layer->type() == LayerType::pixel;
    if (!contents && ae) {
        const std::optional<CopyPasteType> target = selectionTarget(*ae, layer->id());
        contents = target && !std::holds_alternative<CopyPasteType::Raster>(target->value);
    }
    auto alert = ui::AlertController::make(
        localized(perspective ? "alert.transform_warp_perspective.add_perspective_effect.title"
                              : "alert.transform_warp_perspective.add_warp_effect.title"),
        formatted(localized(contents ? "alert.transform_warp_perspective.add_effect_or_destructive.message"
                                     : "alert.transform_warp_perspective.add_effect.message"),
                  modeName),
        ui::AlertControllerStyle::alert);
    // The handlers run later, when the tool may be gone or the layer deleted. They therefore hold
    // a weak tool and the layer's id, not the layer found above.
    const std::weak_ptr<TransformTool> weak = weak_from_this();
    const GUID layerId = layer->id();
    alert->addAction({localized("alert.transform_add_effect"), ui::AlertActionStyle::default_,
                      [weak, layerId, kind, mode, modeName](const ui::AlertAction&) {
                          auto self = weak.lock();
                          if (!self) return;
                          Editor& e = self->editor();
                          const std::shared_ptr<AnimationEditor> animation = e.animationEditor();
                          // The layer is looked up again by id. If it no longer exists, or the
                          // effect cannot be added, the handler leaves before the message and the
                          // scaling mode stays as it was.
                          const std::shared_ptr<BaseLayer> target = e.layerResolver()->getLayer(layerId);
                          if (!animation || !target || !addEffect(*animation, kind, *target)) return;
                          e.notifications().post(EDITOR_MESSAGE_NOTIFICATION,
                                                 formatted(localized("alert.transform_warp_perspective.added_effect"), modeName));
                          self->applyScalingMode(mode);
                      }});
    if (contents)
        alert->addAction({localized("alert.transform_perspective_warp_edit_layer_contents"), ui::AlertActionStyle::default_,
                          [weak, mode](const ui::AlertAction&) {
                              auto self = weak.lock();
                              if (!self) return;
                              // Everything is selected before the mode is applied, so the refresh
                              // that applyScalingMode asks for already finds the selection in
                              // place.
                              self->editor().toolOf<SelectionTool>(ToolType::selection).selectAll();
                              self->applyScalingMode(mode);
                          }});
    // Cancel has no handler: the mode was not touched before the alert, so there is nothing to put
    // back.
    alert->addAction({localized("alert.cancel"), ui::AlertActionStyle::cancel, {}});
    Alert::presentOrNotify(alert, *ed.viewController(), true);
}

namespace {

// The menu of a toolbar picker: its choices under a title, as the transform tool's pickers show it.
std::shared_ptr<ActionsPopover> pickerMenu(std::string_view titleKey) {
    // Only the look and the title are set here. The caller adds the actions and passes the menu to
    // presentFrom.
    auto menu = std::make_shared<ActionsPopover>();
    menu->options.actionHeight = 38;
    menu->options.separatorHeight = 1;
    menu->options.separatorPadding = 4;
    menu->options.width = 170;
    menu->options.topInset = 8;
    menu->options.bottomInset = 8;
    menu->options.titleInset = 15;
    menu->options.title = localized(titleKey);
    return menu;
}

// A picker shows the icon and the label of its current value.
template <class Value>
void showValue(SingleToolbarButton& button, Value value) {
    // Both lookups are chosen by the type of the value, so a picker over a new type needs its own
    // iconName and labelKey.
    button.setImage(Icon{iconName(value)}.image());
    button.setTitle(localized(labelKey(value)));
}

void presentFrom(Editor& editor, const std::shared_ptr<ActionsPopover>& menu, const std::shared_ptr<ui::View>& source) {
    // A menu without actions is not presented at all, which spares the callers a check after
    // addGroupIfNotEmpty.
    if (menu->actions.empty()) return;
    auto popover = std::make_shared<Popover>(menu);
    popover->sourceView = source;
    present(*editor.viewController(), popover, true);
}

}  // namespace

// Returns the groups in toolbar order. The snapping and filter buttons are single objects shared
// by several groups, whereas each flipItems call makes a fresh pair and each mode picker is its
// own button. A change to a shared button therefore shows under several sub-tools.
std::vector<ToolControls> TransformTool::createControls() {
    const std::weak_ptr<TransformTool> weak = weak_from_this();
    auto snapping = SingleToolbarButton::create(Icon{"tool_controls/snapping"}, localized("editor.snapping_enabled"), 100);
    snapping->set([weak] {
        if (auto self = weak.lock()) setSnappingEnabled(self->editor(), !snappingEnabled(self->editor()));
    });
    // The setting is read at each call and not kept in the button, so the tint also follows
    // changes made elsewhere.
    snapping->tintCondition = [weak] {
        auto self = weak.lock();
        return self && snappingEnabled(self->editor());
    };
    snapping->setAccessibilityIdentifier("tools.transform.snapping");

    // A picker of scaling modes showing the current one.
    const auto modePicker = [weak](std::vector<ScalingMode> modes) {
        // The button starts out as uniform whatever the tool's mode is; onRefreshContents replaces
        // that with the current one.
        auto button = SingleToolbarButton::create(Icon{iconName(ScalingMode::uniform)},
                                                  localized(labelKey(ScalingMode::uniform)), 100);
        // The button's own closures refer to it weakly. A strong pointer stored inside the button
        // would form a cycle and it would never be freed.
        const std::weak_ptr<SingleToolbarButton> weakButton = button;
        button->set([weak, weakButton, modes] {
            auto self = weak.lock();
            if (!self) return;
            auto menu = pickerMenu("tools.transform.scaling_mode");
            std::vector<ActionsPopover::Action> group;
            // One action per mode, in the order the list was given. The list is copied into the
            // closure because the menu is built on each tap, long after createControls has
            // returned.
            for (const ScalingMode mode : modes)
                group.push_back({localized(labelKey(mode)), Icon{iconName(mode)}.image(), [weak, weakButton, mode] {
                                     if (auto tool = weak.lock()) tool->setScalingMode(mode);
                                     // A mode an alert asks about first comes with the refresh
                                     // of the effect or the selection it makes.
                                     if (auto b = weakButton.lock(); b && b->onRefreshContents) b->onRefreshContents();
                                 }});
            menu->addGroupIfNotEmpty(std::move(group));
            presentFrom(self->editor(), menu, weakButton.lock());
        });
        // Reads the mode from the tool, not from the action tapped, so the button keeps showing
        // the old mode while an alert is open or after it is cancelled.
        button->onRefreshContents = [weak, weakButton] {
            auto self = weak.lock();
            if (auto b = weakButton.lock()) showValue(*b, self ? self->scalingMode : ScalingMode::uniform);
        };
        button->setAccessibilityIdentifier("tools.transform.scaling_mode");
        return button;
    };
    const std::vector<ScalingMode> all(ALL_SCALING_MODES.begin(), ALL_SCALING_MODES.end());
    auto modesTransformable = modePicker(all), modesPixel = modePicker(all), modesPath = modePicker(all);
    // The outOfPegs group offers only these two modes, so perspective and warp cannot be picked
    // from its toolbar.
    auto modesBox = modePicker({ScalingMode::uniform, ScalingMode::freeform});

    auto filter = SingleToolbarButton::create(Icon{iconName(TransformToolState::ResizingFilter::bilinear)},
                                              localized(labelKey(TransformToolState::ResizingFilter::bilinear)), 100);
    const std::weak_ptr<SingleToolbarButton> weakFilter = filter;
    filter->set([weak, weakFilter] {
        auto self = weak.lock();
        if (!self) return;
        auto menu = pickerMenu("tools.transform.resizing_filter");
        std::vector<ActionsPopover::Action> group;
        // The choices are written out by hand: a filter added to the enum appears in the menu only
        // once it is listed here.
        for (const auto value : {TransformToolState::ResizingFilter::nearestNeighbor, TransformToolState::ResizingFilter::bilinear})
            group.push_back({localized(labelKey(value)), Icon{iconName(value)}.image(), [weak, weakFilter, value] {
                                 auto tool = weak.lock();
                                 if (!tool) return;
                                 // The state is copied, changed in one field and written back
                                 // whole, which keeps its other fields as they are.
                                 TransformToolState state = tool->state();
                                 state.resizingFilter = value;
                                 tool->setState(state);
                                 tool->redrawCanvas();
                                 if (auto b = weakFilter.lock(); b && b->onRefreshContents) b->onRefreshContents();
                             }});
        menu->addGroupIfNotEmpty(std::move(group));
        presentFrom(self->editor(), menu, weakFilter.lock());
    });
    filter->onRefreshContents = [weak, weakFilter] {
        auto self = weak.lock();
        if (auto b = weakFilter.lock())
            showValue(*b, self ? self->state().resizingFilter : TransformToolState::ResizingFilter::bilinear);
    };
    filter->setAccessibilityIdentifier("tools.transform.resizing_filter");

    // The flip, one button a direction.
    const auto flipItems = [weak]() -> std::vector<std::shared_ptr<ExpandingToolbarItem>> {
        std::vector<std::shared_ptr<ExpandingToolbarItem>> items;
        // The sign of the scale carries the direction: {-1, 1} turns x around and {1, -1} turns y
        // around. The accessibility identifier below is derived from it too, so x is below zero
        // just for the horizontal button.
        for (const auto& [icon, scale] : {std::pair{"tool_controls/flip_horizontally", Float2{-1, 1}},
                                          std::pair{"tool_controls/flip_vertically", Float2{1, -1}}}) {
            auto button = SingleToolbarButton::create(Icon{icon}, localized("tools.transform.flip"), 60);
            button->compactWidthFactor = 1;
            // The scale is copied into the closure because the button outlives the list the loop
            // runs over. The sub-tool is looked up at the tap, so the flip goes to whichever one
            // is current then.
            button->set([weak, scale = scale] {
                if (auto self = weak.lock())
                    if (self->mCurrentSubTool) self->mCurrentSubTool->flip(scale);
            });
            button->setAccessibilityIdentifier(scale.x < 0 ? "tools.transform.flip_horizontally"
                                                           : "tools.transform.flip_vertically");
            items.push_back(std::move(button));
        }
        return items;
    };
    // Ties a set of buttons to one sub-tool type, with an optional further condition. The
    // condition is asked again at each enabledIf call and only after the type has matched.
    const auto group = [weak](std::vector<std::shared_ptr<ExpandingToolbarItem>> items, TransformSubToolType type,
                              std::function<bool()> also = {}) {
        ToolControls controls;
        controls.expandingToolbarButtons = std::move(items);
        controls.enabledIf = [weak, type, also] {
            auto self = weak.lock();
            return self && self->isSubToolActive(type, also);
        };
        return controls;
    };
    // The first list is taken by value and extended, so the caller's lists stay unchanged. The
    // shared buttons are copied as pointers, not as new buttons.
    const auto with = [](std::vector<std::shared_ptr<ExpandingToolbarItem>> items,
                         const std::vector<std::shared_ptr<ExpandingToolbarItem>>& more) {
        items.insert(items.end(), more.begin(), more.end());
        return items;
    };
    // Each group names one type, so the groups of at most one type are enabled at a time.
    // multiLayer has three groups instead of one because its filter depends on a selection:
    // without one, snapping and the flips remain and only the filter between them is disabled.
    std::vector<ToolControls> groups;
    groups.push_back(group(with({snapping, modesTransformable}, flipItems()), TransformSubToolType::transformableLayer));
    groups.push_back(group(with({snapping, modesPixel, filter}, flipItems()), TransformSubToolType::pixelLayer));
    groups.push_back(group({snapping}, TransformSubToolType::multiLayer));
    groups.push_back(group({filter}, TransformSubToolType::multiLayer, [weak] {
        auto self = weak.lock();
        return self && pemlark::selection(self->editor()).has_value();
    }));
    groups.push_back(group(flipItems(), TransformSubToolType::multiLayer));
    groups.push_back(group(with({snapping, modesPath}, flipItems()), TransformSubToolType::pathEdit));
    groups.push_back(group(with({snapping, modesBox}, flipItems()), TransformSubToolType::outOfPegs));
    return groups;
}

// Resets the transform, removes its keyframes and then adjusts the pivot, all within one edit
// group. Does nothing when the selected layer is not a pixel layer.
void TransformTool::resetPixelLayerTransform() {
    Editor& ed = editor();
    const std::shared_ptr<PixelLayer> layer = layerAs<PixelLayer>(selectedLayer());
    if (!layer) return;
    const std::shared_ptr<HistoryManager> history = ed.history();
    if (history) {
        // From here on there must be no early return: the group opened here is closed only by the
        // endEdits at the bottom.
        history->beginEdits();
        history->setEditName("action.reset_transform");
    }
    // Identity with the pivot explicitly at the origin and automatic pivot updates switched on,
    // replacing whatever pivot the layer had.
    Transform reset = Transform::identity;
    reset.pivot = Float2{0, 0};
    reset.autoUpdatePivot = true;
    (void)edit(ed, "action.reset_transform", *layer, pixelLayerProperties().transform, reset);
    // The channels are erased from a copy and written back through edit, so that the change goes
    // the same way as the transform's and the layer is not altered behind the history.
    if (layer->keyframes) {
        KeyframeData keyframes = *layer->keyframes;
        bool removed = false;
        // Only transform channels go; others, if present, stay. The erase has to stand left of the
        // ||: with removed first, erasing "pos" would make it true and short-circuit the erases of
        // "x", "y", "rot", "sX" and "sY".
        for (const std::string_view name : TRANSFORM_CHANNEL_NAMES)
            removed = keyframes.data.erase(KeyframeChannel::channel(std::string(name))) > 0 || removed;
        // Without a removed channel no keyframe edit is made.
        if (removed)
            (void)edit(ed, "action.reset_transform", *layer, baseLayerProperties().keyframes,
                          std::optional<KeyframeData>(std::move(keyframes)));
    }
    // Comes last so that the pivot is adjusted for the layer as it is after the reset, not for its
    // old transform and keyframes.
    if (const std::shared_ptr<AnimationEditor> ae = ed.animationEditor())
        (void)autoAdjustPivot(*ae, AutoAdjustPivotAction{layer->id(), std::nullopt}, true);
    if (history) history->endEdits();
}

// Collects up to three groups: pivot and reset entries, layer actions, and ways into the layer's
// contents. Returns null without preferences or a gizmo, or when no entry applies, so a caller
// that gets a menu may rely on the gizmo being there.
std::shared_ptr<ActionsPopover> TransformTool::makeActionsPopover() {
    Editor& ed = editor();
    const std::shared_ptr<Preferences> preferences = ed.engine() ? ed.engine()->preferences() : nullptr;
    if (!preferences || !mTransformGizmo) return nullptr;
    const std::weak_ptr<TransformTool> weak = weak_from_this();
    // With true the whole tool state is refreshed, with false just the gizmo; the canvas is
    // redrawn in both cases.
    const auto refreshAll = [weak](bool tool) {
        auto self = weak.lock();
        if (!self) return;
        if (tool) self->editor().setNeedsRefresh(RefreshFlags::changeToolState);
        else self->mTransformGizmo->refresh();
        self->redrawCanvas();
    };
    std::vector<ActionsPopover::Action> group;
    const bool transformable = mCurrentSubTool && mCurrentSubTool->type() == TransformSubToolType::transformableLayer;
    if (transformable || temporaryRelativePivot) {
        // The value is captured along with the label, so the tap does what the label said: it sets
        // the opposite of the state at the time the menu was built.
        const bool on = preferences->pivotEditingEnabled();
        group.push_back({localized(on ? "tools.transform.disable_pivot_edit" : "tools.transform.enable_pivot_edit"),
                         Icon{"tool_controls/pivot"}.image(), [preferences, on, refreshAll] {
                             preferences->setPivotEditingEnabled(!on);
                             refreshAll(false);
                         }});
    }
    // Offered while a temporary pivot exists, so that it can be turned off, or when one could be
    // made.
    if (temporaryRelativePivot || isTemporaryPivotAvailable()) {
        const bool on = temporaryRelativePivot.has_value();
        group.push_back({localized(on ? "tools.transform.disable_temporary_pivot" : "tools.transform.enable_temporary_pivot"),
                         Icon{"tool_controls/pivot"}.image(), [preferences, on, refreshAll] {
                             // Both preferences move together: turning the temporary pivot on also
                             // enables pivot editing, and turning it off disables both. This needs
                             // the full tool refresh, while the plain pivot entry above gets by
                             // with the gizmo's.
                             preferences->setShowTemporaryPivotsInTransformTool(!on);
                             preferences->setPivotEditingEnabled(!on);
                             refreshAll(true);
                         }});
    }
    if (const std::shared_ptr<PixelLayer> pixel = layerAs<PixelLayer>(selectedLayer()); transformable && pixel) {
        const std::shared_ptr<AnimationEditor> ae = ed.animationEditor();
        if (ae && pixel->getLocalToWorld(ae->currentRenderData()) != AffineTransform::identity)
            group.push_back({localized("tools.transform.reset_pixel_layer_transform"),
                             Icon{"tool_controls/pixel_layer_transform_reset"}.image(), [weak] {
                                 if (auto self = weak.lock()) self->resetPixelLayerTransform();
                             }});
    }
    auto menu = std::make_shared<ActionsPopover>();
    menu->options.actionHeight = 38;
    menu->options.width = 170;
    menu->options.accessibilityId = "editor/gizmos/transform/actions";
    menu->addGroupIfNotEmpty(std::move(group));

    // The layer: duplicate, merge down; then entering a symbol's clip, the bones or a group.
    const std::shared_ptr<AnimationEditor> ae = ed.animationEditor();
    const std::shared_ptr<BaseLayer> selected = selectedLayer();
    // Duplicate, merge down and symbol entry are left out while an out-of-peg transform or a path
    // is being edited. The bone and group entries below do not depend on this.
    const bool layerActions = !editOutOfPegTransformAtIndex && !(mCurrentSubTool && mCurrentSubTool->type() == TransformSubToolType::pathEdit);
    const std::weak_ptr<AnimationEditor> weakEditor = ae;
    std::vector<ActionsPopover::Action> layer;
    std::vector<ActionsPopover::Action> enter;
    if (ae && layerActions) {
        const ProjectEditState& s = ae->editState();
        // A set, so a layer that is both the main and a secondary selection is duplicated once:
        // secondary {A, B} with A selected stays {A, B}. The ids are fixed when the menu is built,
        // not when the entry is tapped.
        std::unordered_set<GUID> duplicated = s.secondarySelectedDrawingLayers;
        if (s.selectedDrawingLayer) duplicated.insert(*s.selectedDrawingLayer);
        layer.push_back({localized("editor.duplicate"), Icon{"actions/duplicate"}.image(), [weakEditor, duplicated] {
                             if (auto e = weakEditor.lock()) duplicateLayer(*e, DuplicateLayerAction{duplicated});
                         }});
        // The first layer of the drawing is its bottom one and has nothing to merge into. With
        // layers A, B, C, selecting A gives no merge entry, while B or C does.
        if (s.selectedDrawing && ae->currentClip() && ed.selectedLayer())
            if (const auto drawing = ae->currentClip()->drawings[*s.selectedDrawing];
                drawing && (drawing->layers.empty() || drawing->layers.front() != *ed.selectedLayer())) {
                const GUID id = *ed.selectedLayer();
                layer.push_back({localized("layer.action.merge_down"), Icon{"actions/merge_down"}.image(), [weakEditor, id] {
                                     if (auto e = weakEditor.lock()) mergeDown(*e, MergeDownLayerAction{id});
                                 }});
            }
        if (selected && selected->type() == LayerType::symbol) {
            const GUID id = selected->id();
            const std::weak_ptr<Editor> weakEd = ed.shared_from_this();
            enter.push_back({localized("editor.edit_clip"), Icon{"actions/rename"}.image(), [weakEd, id] {
                                 if (auto e = weakEd.lock()) enterSymbol(*e, id);
                             }});
        }
    }
    // An effect id that no longer resolves to a layer is skipped, as are effects of other kinds.
    if (selected && selected->effects)
        for (const GUID& effectId : *selected->effects)
            if (const auto effect = ed.layerResolver()->getLayer(effectId); effect && effect->type() == LayerType::boneEffect) {
                const std::weak_ptr<Editor> weakEd = ed.shared_from_this();
                enter.push_back({localized("editor.edit_bones"), Icon{"tools/bone"}.image(), [weakEd, effectId] {
                                     auto e = weakEd.lock();
                                     if (!e) return;
                                     // The entry works in two steps, judged at the tap. If the
                                     // bone effect is already selected under the transform tool,
                                     // effects are enabled and the bone tool takes over; otherwise
                                     // the tap only selects the effect.
                                     if (currentEditState(*e).selectedEffect == effectId &&
                                         e->selectedTool() == ToolType::transform) {
                                         enableEffects(*e);
                                         e->setSelectedTool(ToolType::bone);
                                     } else {
                                         selectEffect(*e, effectId);
                                     }
                                 }});
                // Stops at the first bone effect, so the menu holds one such entry however many
                // the layer has.
                break;
            }
    // Entering a group selects its first child, so an empty group gets no entry.
    if (const auto* group = layerAs<GroupLayer>(selected.get()); group && transformable && !group->children.empty()) {
        const GUID child = group->children.front();
        // Remembered as a flag because the tap needs a different call: a group within a drawing
        // selects the child on the editor, any other group goes through the animation editor.
        const bool inDrawing = group->drawingId.has_value();
        const std::weak_ptr<Editor> weakEd = ed.shared_from_this();
        enter.push_back({localized("editor.enter_group"), Icon{"layers/group"}.image(), [weakEd, child, inDrawing] {
                             auto e = weakEd.lock();
                             if (!e) return;
                             if (inDrawing) e->setSelectedLayer(child);
                             else if (auto animation = e->animationEditor()) selectLayer(*animation, child, true);
                         }});
    }
    menu->addGroupIfNotEmpty(std::move(layer));
    menu->addGroupIfNotEmpty(std::move(enter));
    // Null instead of an empty menu tells showActions to present nothing.
    return menu->actions.empty() ? nullptr : menu;
}

// Replaces a popover still on screen with one for the current selection. When there is nothing to
// offer it returns before the dismissal, so a shown popover is then left alone.
void TransformTool::showActions() {
    Editor& ed = editor();
    const std::shared_ptr<ActionsPopover> menu = makeActionsPopover();
    if (!menu || !ed.canvas()) return;
    // A tap whose press began before the last tap's actions came up is not a tap outside them:
    // its actions, for what is selected now, take their place.
    if (const std::shared_ptr<Popover> shown = mActionsPopover.lock(); shown && shown->superview()) shown->dismiss(false);
    auto popover = std::make_shared<Popover>(menu);
    popover->sourceView = ed.canvas()->view();
    const Float2 origin = mTransformGizmo->getActionsPopoverOrigin();
    // An empty rectangle at the gizmo's origin, so the popover points at a spot and not at an area
    // of the canvas view.
    popover->sourceRect = graphics::Rect{{origin.x, origin.y}, {0, 0}};
    present(*ed.viewController(), popover, true);
    // Kept weakly, so the tool does not hold on to a dismissed popover; the lock above then simply
    // yields null.
    mActionsPopover = popover;
}

}  // namespace pemlark
