// The transform tool's toolbar, its scaling modes, the actions popover of a gizmo tap and the
// reset of a pixel layer's own transform.
#include "engine/tools/transform/TransformTool.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/commands/Effects.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/BaseLayer+Properties.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer+Properties.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/toolkit/toolbar/SingleToolbarButton.hpp"
#include "engine/tools/transform/TransformGizmo.hpp"
#include "engine/tools/transform/TransformableLayerTransformSubTool.hpp"

namespace pemlark {

bool TransformTool::isSubToolActive(TransformSubToolType type, const std::function<bool()>& also) const {
    if (!mCurrentSubTool || mCurrentSubTool->type() != type) return false;
    return !also || also();
}

void TransformTool::setScalingMode(ScalingMode mode) {
    Editor& ed = editor();
    const bool bends = mode == ScalingMode::perspective || mode == ScalingMode::warp;
    if (bends && mCurrentSubTool && mCurrentSubTool->type() == TransformSubToolType::transformableLayer) {
        const std::shared_ptr<BaseLayer> layer = selectedLayer();
        if (!layer) return;
        const LayerType kind = mode == ScalingMode::perspective ? LayerType::perspectiveEffect : LayerType::warpEffect;
        if (!TransformableLayerTransformSubTool::findEffect(*layer, ed, kind)) {
            // The effect is added first; without it the mode stays.
            const std::shared_ptr<AnimationEditor> ae = ed.animationEditor();
            if (!ae || !addEffect(*ae, kind, *layer)) return;
            ed.notifications().post(EDITOR_MESSAGE_NOTIFICATION,
                                    localized("alert.transform_warp_perspective.added_effect"));
        }
    }
    scalingMode = mode;
    ed.setNeedsRefresh(RefreshFlags::changeToolState);
    redrawCanvas();
}

std::vector<ToolControls> TransformTool::createControls() {
    const std::weak_ptr<TransformTool> weak = weak_from_this();
    auto snapping = SingleToolbarButton::create(Icon{"tool_controls/snapping"}, localized("editor.snapping_enabled"), 100);
    snapping->set([weak] {
        if (auto self = weak.lock()) self->editor().snappingEnabled = !self->editor().snappingEnabled;
    });
    snapping->tintCondition = [weak] {
        auto self = weak.lock();
        return self && self->editor().snappingEnabled;
    };
    const auto flipButton = [weak](std::string_view icon, Float2 scale) {
        auto button = SingleToolbarButton::create(Icon{icon}, localized("tools.transform.flip"), 60);
        button->set([weak, scale] {
            if (auto self = weak.lock())
                if (self->mCurrentSubTool) self->mCurrentSubTool->flip(scale);
        });
        return button;
    };
    std::vector<ToolControls> groups;
    for (const TransformSubToolType type : {TransformSubToolType::transformableLayer, TransformSubToolType::pixelLayer}) {
        ToolControls group;
        group.expandingToolbarButtons = std::vector<std::shared_ptr<ExpandingToolbarItem>>{
            snapping, flipButton("tool_controls/flip_horizontally", {-1, 1}),
            flipButton("tool_controls/flip_vertically", {1, -1})};
        group.enabledIf = [weak, type] {
            auto self = weak.lock();
            return self && self->isSubToolActive(type);
        };
        groups.push_back(std::move(group));
    }
    return groups;
}

void TransformTool::resetPixelLayerTransform() {
    Editor& ed = editor();
    const std::shared_ptr<PixelLayer> layer = layerAs<PixelLayer>(selectedLayer());
    if (!layer) return;
    const std::shared_ptr<HistoryManager> history = ed.history();
    if (history) {
        history->beginEdits();
        history->setEditName("action.reset_transform");
    }
    Transform reset = Transform::identity;
    reset.pivot = Float2{0, 0};
    reset.autoUpdatePivot = true;
    (void)ed.edit("action.reset_transform", *layer, pixelLayerProperties().transform, reset);
    if (layer->keyframes) {
        KeyframeData keyframes = *layer->keyframes;
        bool removed = false;
        for (const std::string_view name : TRANSFORM_CHANNEL_NAMES)
            removed = keyframes.data.erase(KeyframeChannel::channel(std::string(name))) > 0 || removed;
        if (removed)
            (void)ed.edit("action.reset_transform", *layer, baseLayerProperties().keyframes,
                          std::optional<KeyframeData>(std::move(keyframes)));
    }
    if (const std::shared_ptr<AnimationEditor> ae = ed.animationEditor())
        (void)autoAdjustPivot(*ae, AutoAdjustPivotAction{layer->id(), std::nullopt}, true);
    if (history) history->endEdits();
}

void TransformTool::showActions() {
    Editor& ed = editor();
    const std::shared_ptr<Preferences> preferences = ed.engine() ? ed.engine()->preferences() : nullptr;
    if (!preferences || !mTransformGizmo) return;
    const std::weak_ptr<TransformTool> weak = weak_from_this();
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
        const bool on = preferences->pivotEditingEnabled();
        group.push_back({localized(on ? "tools.transform.disable_pivot_edit" : "tools.transform.enable_pivot_edit"),
                         Icon{"tool_controls/pivot"}.image(), [preferences, on, refreshAll] {
                             preferences->setPivotEditingEnabled(!on);
                             refreshAll(false);
                         }});
    }
    if (temporaryRelativePivot || isTemporaryPivotAvailable()) {
        const bool on = temporaryRelativePivot.has_value();
        group.push_back({localized(on ? "tools.transform.disable_temporary_pivot" : "tools.transform.enable_temporary_pivot"),
                         Icon{"tool_controls/pivot"}.image(), [preferences, on, refreshAll] {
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
    if (menu->actions.empty() || !ed.canvas()) return;
    auto popover = std::make_shared<Popover>(menu);
    popover->sourceView = ed.canvas()->view();
    const Float2 origin = mTransformGizmo->getActionsPopoverOrigin();
    popover->sourceRect = graphics::Rect{{origin.x, origin.y}, {0, 0}};
    present(*ed.viewController(), popover, true);
}

}  // namespace pemlark
