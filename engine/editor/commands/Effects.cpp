// Attaching a new effect to a layer and removing an effect from its layer.
#include "engine/editor/commands/Effects.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/clipboard/Clipboard.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/history/GenericEdit.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/editor/toolhost/EditorEffects.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/group/GroupLayer+Properties.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/window/AlertController.hpp"

#include <chrono>
#include <limits>

namespace pemlark {
namespace {

// An information alert: the key's text as title, no message, no button, gone after the delay.
void effectsInfoAlert(AnimationEditor& editor, std::string_view key, double seconds) {
    // Without a button the user can't close the alert, so the timer below has to.
    const auto alert = ui::AlertController::make(localized(key), std::string(), ui::AlertControllerStyle::alert);
    // Read before presenting, and decides whether a dismissal is scheduled: with alerts disabled
    // there is nothing to close later.
    const bool shown = Alert::alertsEnabled;
    Alert::presentOrNotify(alert, *editor.editor()->viewController(), true);
    if (!shown) return;
    // The pending timer holds only a weak reference, so an alert that is already gone isn't kept
    // alive and the dismissal is skipped.
    std::weak_ptr<ui::AlertController> weak = alert;
    // The delay is converted to whole nanoseconds, so 1.2 seconds becomes 1,200,000,000.
    dispatch::Queue::main().asyncAfter(std::chrono::nanoseconds(int64_t(seconds * 1e9)), [weak] {
        if (const auto presented = weak.lock()) presented->dismiss(true);
    });
}

// The first parallax effect presents the parallax guide, then every first effect the effects
// guide from the top-most controller; a guide's bit is set once it was presented.
void showEffectGuides(AnimationEditor& editor, LayerType type) {
    const auto preferences = editor.engine() ? editor.engine()->preferences() : nullptr;
    const std::shared_ptr<EditorScreen>& screen = editor.editor()->viewController();
    if (!preferences || !screen) return;
    using Q = Preferences::QuickGuideOptions;
    // Works on a copy of the options; a bit is inserted only when the screen reports that it
    // presented the guide, so a guide that couldn't be shown is tried again with a later effect.
    Q shown = preferences->alreadyShownQuickGuides();
    if (type == LayerType::parallaxEffect && !shown.contains(Q::parallax) && screen->presentQuickGuide(Q::parallax.rawValue, false))
        shown.insert(Q::parallax);
    if (!shown.contains(Q::effects) && screen->presentQuickGuide(Q::effects.rawValue, true)) shown.insert(Q::effects);
    preferences->setAlreadyShownQuickGuides(shown);
}

}  // namespace

// Returns the new effect, or null when the target refuses it. The editor must have a current clip.
// An effect is itself a layer of the clip, linked both ways: it stores its target's id, and the
// target lists the effect's id. Both links are set inside one group of edits, which deleteEffect
// later takes apart.
std::shared_ptr<BaseLayer> addEffect(AnimationEditor& editor, LayerType type, BaseLayer& target) {
    AnimationClip& clip = *editor.currentClip();
    const auto history = editor.history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName("action.add_effect");
    }
    // The edits are already open when a check fails, so each refusal has to close them before
    // returning. The checks run before the clip is changed, which leaves the group without any
    // change from here.
    const auto refuse = [&](std::string_view key, double seconds) -> std::shared_ptr<BaseLayer> {
        effectsInfoAlert(editor, key, seconds);
        if (history) history->endEdits();
        return nullptr;
    };
    // Keeps a missing list distinct from an empty one, so the old value handed to the edit below
    // is exactly what the target had.
    const std::optional<std::vector<GUID>> oldEffects = target.effects;
    const std::vector<GUID> effects = oldEffects.value_or(std::vector<GUID>{});
    if (!isEffect(type) || !CopiedEffects::accepts(target.type(), type))
        return refuse("alert.effects.layer_doesnt_support_effect_type", 2);
    // A layer takes one bone effect at most, except an audio clip, which skips this check. Ids in
    // the list that no longer resolve to a layer are passed over.
    if (type == LayerType::boneEffect && target.type() != LayerType::audioClip)
        for (const GUID& id : effects)
            if (const auto existing = clip.layers[id]; existing && existing->type() == LayerType::boneEffect)
                return refuse("alert.effects.layer_already_has_bone_effect", 1.2);

    const std::shared_ptr<BaseLayer> effect = getLayerClass(type).create(GUID());
    effect->effectTargetId = target.id();
    clip.layers.add(effect);
    // With a history the addition is registered there; without one the clip has to be told
    // directly.
    if (history) history->registerAddedLayer(effect, clip, false);
    else clip.markLayerAsAdded(effect->id());

    // The new effect goes last: a target with [A, B] ends up with [A, B, new].
    std::vector<GUID> newEffects = effects;
    newEffects.push_back(effect->id());
    pemlark::edit(*editor.editor(), "", target, baseLayerProperties().effects, std::optional(std::move(newEffects)), oldEffects);
    // A passthrough group is switched to normal blending when it gets an effect; as the change is
    // an edit in the same group, it belongs to the same step as the effect.
    if (auto* group = layerAs<GroupLayer>(&target); group && group->blendMode == BlendMode::passthrough)
        pemlark::edit(*editor.editor(), "", *group, groupLayerProperties().blendMode, BlendMode::normal, BlendMode::passthrough);
    // A parallax effect brings a camera layer with it when the clip has none. It is added before
    // the edits close, so it belongs to the same step.
    if (type == LayerType::parallaxEffect && !clip.data.cameraLayer)
        (void)addLayer(editor, AddLayerAction{LayerType::camera, {}, std::nullopt, std::nullopt,
                                              std::numeric_limits<int64_t>::max(), false});

    // Comes after the possible camera, so that the clip data registered already includes it.
    if (history) history->registerClipDataChange(clip.data);
    // Cleared first, so the new effect ends up as the only selected one.
    editor.mutableEditState().secondarySelectedEffects.clear();
    selectEffect(*editor.editor(), effect->id());
    editor.editor()->setNeedsRefresh(RefreshFlags::changeEffect);
    editor.editor()->setNeedsRefresh(RefreshFlags::addLayer);
    if (history) history->endEdits();
    // Guides are presented only after the edits are closed, which keeps the presentation outside
    // the undo step.
    showEffectGuides(editor, type);
    return effect;
}

// Leaves without opening edits when the effect is unknown, has no target id or its target is gone,
// so these early returns have nothing to close.
void deleteEffect(AnimationEditor& editor, const GUID& effectId) {
    AnimationClip& clip = *editor.currentClip();
    if (clip.layers.count() == 0) return;
    const auto effect = clip.layers[effectId];
    if (!effect || !effect->effectTargetId) return;
    const auto target = clip.layers[*effect->effectTargetId];
    if (!target) return;

    const auto history = editor.history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName("action.delete_effect");
    }
    // Edits a copy, as the target's own list is still needed as the old value. Deleting B from [A,
    // B, C] gives [A, C]; a missing list stays missing, and an unlisted id leaves the list as it
    // was while the effect layer is still removed.
    std::optional<std::vector<GUID>> effects = target->effects;
    if (effects)
        if (const auto at = std::find(effects->begin(), effects->end(), effectId); at != effects->end())
            effects->erase(at);
    pemlark::edit(*editor.editor(), "", *target, baseLayerProperties().effects, std::move(effects), target->effects);

    std::shared_ptr<GenericEdit> edit;
    // No record is made while an undo or redo is running; the removal is then only marked on the
    // clip, as it is without a history.
    if (history && !history->duringUndoRedo()) {
        history->ensureGenericEdit();
        if (history->currentEditContext()) edit = history->currentEditContext()->genericEdit;
    }
    // Runs while the clip still contains the layer; the shared pointer taken at the top keeps the
    // effect alive past its removal.
    if (edit) edit->recordRemovedLayer(effect, clip, false);
    else clip.markLayerAsRemoved(effectId, effect->type());
    // The sets keep the effect's entry: it is what tells their next update that a removed effect
    // changes every layer (a mesh that took the bones hands them back to its layer's content).
    clip.layers.remove(effectId);

    // The effect selection is emptied whichever effect was selected, not only when it was the
    // deleted one.
    ProjectEditState& state = editor.mutableEditState();
    state.secondarySelectedEffects.clear();
    state.selectedEffect.reset();
    editor.editor()->setNeedsRefresh(RefreshFlags::changeEffect);
    editor.editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
    editor.canvas()->setNeedsRender(std::nullopt, true, true);
    if (history) history->endEdits();
}

}  // namespace pemlark
