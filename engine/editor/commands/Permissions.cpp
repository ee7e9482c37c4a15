// Which layers may be edited and the alert that explains a refusal.
#include "engine/editor/commands/Permissions.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "platform/ui/window/AlertController.hpp"

namespace pemlark {
namespace {

// Kinds whose hidden state refuses an edit; transform, placeholder, audio, background and video
// layers are edited hidden or not.
bool permissionHiddenRefuses(LayerType type) {
    switch (type) {
        case LayerType::pixel:
        case LayerType::vector:
        case LayerType::text:
        case LayerType::path:
        case LayerType::symbol:
        case LayerType::group:
        case LayerType::camera:
        case LayerType::standard:
            return true;
        // A kind not named above, including one added to LayerType later, ends here and stays
        // editable while hidden.
        default:
            return false;
    }
}

// The lock is tested before the visibility, so a layer that is both locked and hidden is reported
// as locked. Once it is unlocked, the next attempt reports it as hidden if checkHidden is set.
std::optional<DisallowedLayerEditInfo> permissionRefusal(const BaseLayer& layer, DisallowedLayerEditInfo::LayerKind kind,
                                                         bool checkHidden) {
    if (layer.locked) return DisallowedLayerEditInfo{kind, DisallowedLayerEditInfo::Reason::locked, layer.id(), layer.type()};
    if (checkHidden && permissionHiddenRefuses(layer.type()) && !layer.visible)
        return DisallowedLayerEditInfo{kind, DisallowedLayerEditInfo::Reason::hidden, layer.id(), layer.type()};
    return std::nullopt;
}

// The format's first "%@" replaced by the argument.
std::string permissionFormat(std::string format, std::string_view argument) {
    // A format without the placeholder comes back unchanged. The inserted argument is not scanned
    // again, so a "%@" inside it stays as text.
    if (const size_t at = format.find("%@"); at != std::string::npos) format.replace(at, 2, argument);
    return format;
}

}  // namespace

// The timeline layer is judged before the drawing layer, so when both refuse, the result names the
// timeline layer. An id that the clip does not hold yields a null layer and refuses nothing.
std::optional<DisallowedLayerEditInfo> disallowedEditInfo(const AnimationEditor& editor,
                                                          const std::optional<GUID>& animationLayer,
                                                          const std::optional<GUID>& drawingLayer,
                                                          bool checkHidden) {
    // The timeline layer to judge is the one given, else the one found from the drawing layer,
    // else the selected one. The order matters: the selection must not stand in for a layer that
    // the arguments already determine.
    std::optional<GUID> timelineLayer = animationLayer;
    if (!timelineLayer) timelineLayer = editor.currentClip()->findAnimationLayerOfDrawingLayer(drawingLayer);
    if (!timelineLayer) timelineLayer = editor.project()->editState().selectedAnimationLayer;
    if (timelineLayer)
        if (const auto layer = editor.currentClip()->layers[*timelineLayer])
            if (auto refusal = permissionRefusal(*layer, DisallowedLayerEditInfo::LayerKind::animationLayer, checkHidden))
                return refusal;
    if (drawingLayer)
        if (const auto layer = editor.currentClip()->layers[*drawingLayer])
            if (auto refusal = permissionRefusal(*layer, DisallowedLayerEditInfo::LayerKind::contentLayer, checkHidden))
                return refusal;
    return std::nullopt;
}

void showDisallowedLayerEditAlert(AnimationEditor& editor, const DisallowedLayerEditInfo& info) {
    const bool hidden = info.reason == DisallowedLayerEditInfo::Reason::hidden;
    // A content layer is named by its type, while a timeline layer gets one general name whatever
    // its type is.
    const std::string layerName = info.kind == DisallowedLayerEditInfo::LayerKind::contentLayer
                                      ? localized(localizationKey(info.type))
                                      : localized("layer.animation");
    const std::string title =
        permissionFormat(localized(hidden ? "alert.layer.hidden.title" : "alert.layer.locked.title"), layerName);
    const std::string message =
        permissionFormat(localized(hidden ? "alert.layer.hidden.message" : "alert.layer.locked.message"), layerName);
    const auto alert = ui::AlertController::make(title, message, ui::AlertControllerStyle::alert);
    alert->addAction({localized("alert.cancel"), ui::AlertActionStyle::cancel, {}});
    // The action may run after this function has returned, when both the editor and info can be
    // gone. It therefore holds the editor weakly and copies the id and the reason.
    std::weak_ptr<AnimationEditor> weakSelf = editor.weak_from_this();
    const GUID id = info.id;
    alert->addAction({localized(hidden ? "layer.action.show" : "layer.action.unlock"), ui::AlertActionStyle::default_,
                      [weakSelf, id, hidden](const ui::AlertAction&) {
                          const auto self = weakSelf.lock();
                          if (!self) return;
                          // Only the reported state of this one layer is changed; the refused edit
                          // is not run again from here.
                          if (hidden) changeLayerVisibility(*self, {id, true});
                          else changeLayerLock(*self, {{id}, false});
                      }});
    Alert::presentOrNotify(alert, *editor.editor()->viewController(), true);
}

// Checking stops at the first refusal, so at most one alert appears per call. An empty list is
// allowed. Each id is passed as the timeline layer, so the fallback to the selected layer is not
// reached.
bool timelineLayersAllowEdit(AnimationEditor& editor, std::span<const GUID> layers, bool checkHidden) {
    if (allowAllEditsRegardlessOfLayerLockedStateOrVisibility(*editor.editor())) return true;
    for (const GUID& id : layers)
        if (const auto refusal = disallowedEditInfo(editor, id, std::nullopt, checkHidden)) {
            showDisallowedLayerEditAlert(editor, *refusal);
            return false;
        }
    return true;
}

// Each id is passed as the drawing layer, and hidden layers refuse without a choice for the
// caller.
bool keyframeLayersAllowEdit(AnimationEditor& editor, std::span<const GUID> layers) {
    if (allowAllEditsRegardlessOfLayerLockedStateOrVisibility(*editor.editor())) return true;
    for (const GUID& id : layers) {
        // When no drawing is found for the layer this stays empty, and disallowedEditInfo goes
        // through its own fallbacks, down to the selected timeline layer.
        std::optional<GUID> animationLayer;
        if (const auto layer = editor.currentClip()->layers[id])
            if (const auto drawing = editor.currentClip()->findDrawingOfLayerOrEffect(*layer))
                animationLayer = drawing->layerId;
        if (const auto refusal = disallowedEditInfo(editor, animationLayer, id, true)) {
            showDisallowedLayerEditAlert(editor, *refusal);
            return false;
        }
    }
    return true;
}

}  // namespace pemlark
