// AnimationEditor: copying the effects attached to layers into the clipboard, and pasting fresh
// copies of them onto another layer.
#include "engine/canvas/Canvas.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/model/clip/Duplication.hpp"
#include "engine/model/layers/BaseLayer+Properties.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "platform/foundation/Fatal.hpp"

#include <algorithm>

namespace pemlark {

// Copies effects into a clipboard entry of self-contained duplicates, then duplicates those again
// for each paste, so one entry can be pasted repeatedly. Both copying and pasting switch the
// editor inactive while they work and must switch it on again on the way out. canPasteEffects is
// the gate for pasting, which also needs a history. The target layer's effect list holds the
// order, and each effect points back to its target through effectTargetId; pasting sets both
// sides.
void AnimationEditor::copyEffects(const std::unordered_set<GUID>& effectIds) {
    setEditorActive(false);
    const AnimationClip& clip = *mCurrentClip;
    std::vector<GUID> targets;
    for (const GUID& id : effectIds)
        if (const auto effect = clip.layers[id]; effect && effect->effectTargetId)
            if (std::find(targets.begin(), targets.end(), *effect->effectTargetId) == targets.end())
                targets.push_back(*effect->effectTargetId);

    const auto resources = projectResources();
    auto entry = std::make_shared<CopiedEffects>();
    // Walking each target's own list, not the unordered id set, keeps the effects of one layer in
    // their stacking order. An effect missing from its target's list is not copied.
    for (const GUID& targetId : targets) {
        const auto target = clip.layers[targetId];
        if (!target || !target->effects) continue;
        for (const GUID& id : *target->effects) {
            if (!effectIds.contains(id)) continue;
            const auto effect = clip.layers[id];
            if (!effect) continue;
            DuplicationResult copy = pemlark::duplicateLayer(*effect, clip, DuplicateOptions{true});
            if (resources) addClipboardTextureOwners(copy, *resources);
            entry->effects.push_back({effect->type(), std::move(copy)});
        }
    }
    // The old clipboard is dropped only once there is something to replace it, so a copy that
    // finds no effects leaves it as it was.
    if (!entry->effects.empty()) {
        clearClipboard();
        if (const auto context = editContext()) {
            context->clipboard = Clipboard{};
            context->clipboard.copiedEffects = std::move(entry);
        }
    }
    setEditorActive(true);
}

// Requires a clipboard holding effects and no content layers, drawings or animation layers, and a
// target that is not itself an effect. Every check but the last concerns what fits; the last asks
// whether locks or visibility forbid the edit, and the editor's override flag skips it.
bool AnimationEditor::canPasteEffects(const GUID& targetLayerId) const {
    const auto context = editContext();
    if (!context) return false;
    const Clipboard& clipboard = context->clipboard;
    if (!clipboard.copiedEffects || clipboard.copiedEffects->effects.empty()) return false;
    if (clipboard.copiedContentLayers || clipboard.copiedDrawings || clipboard.copiedAnimationLayers) return false;
    const auto target = mCurrentClip->layers[targetLayerId];
    if (!target || isEffect(target->type())) return false;
    if (!clipboard.copiedEffects->allCopiedEffectsAccepted(*target)) return false;
    if (mEditor->allowAllEditsRegardlessOfLayerLockedStateOrVisibility) return true;
    // Inside a drawing the animation layer holding it counts as well.
    const auto refusal = target->drawingId ? disallowedEditInfo(std::nullopt, target->id(), false)
                                           : disallowedEditInfo(target->id(), std::nullopt, false);
    return !refusal;
}

void AnimationEditor::pasteEffects(const GUID& targetLayerId, std::optional<int64_t> aboveIndex) {
    const auto history = this->history();
    if (!canPasteEffects(targetLayerId) || !history) return;
    // The clipboard is read through a copy of its entry: nothing below may replace it mid-paste.
    const std::shared_ptr<const CopiedEffects> copied = editContext()->clipboard.copiedEffects;
    setEditorActive(false);
    (void)history->beginEdits();
    history->setEditName("action.paste_effect");
    AnimationClip& clip = *mCurrentClip;
    const auto target = clip.layers[targetLayerId];
    // The history edit is already open and the editor inactive here, so this exit has to undo both
    // before returning.
    if (!target) {
        history->endEdits();
        setEditorActive(true);
        return;
    }

    // Kept unchanged beside the working copy, because the edit at the end needs the value from
    // before the paste. An absent list stays distinct from an empty one.
    const std::optional<std::vector<GUID>> oldEffects = target->effects;
    std::vector<GUID> effects = oldEffects.value_or(std::vector<GUID>{});
    // Clamped once, so that copies keep the clipboard's order even from an index before the start.
    int64_t index = std::clamp<int64_t>(aboveIndex ? *aboveIndex + 1 : int64_t(effects.size()), 0,
                                        int64_t(effects.size()));
    std::optional<GUID> lastPasted;
    // Each copy goes in at index, which then moves up by one. With effects [A, B, C] and
    // aboveIndex 0, index starts at 1, and pasting X, Y gives [A, X, Y, B, C]. No aboveIndex
    // appends.
    for (const CopiedEffects::LayerData& data : copied->effects) {
        const DuplicationResult& source = data.duplicationData;
        DuplicationResult paste(source.id);
        if (const auto drawing = source.drawings[source.id])
            paste = pemlark::duplicateDrawingForPaste(*drawing, source);
        else if (const auto layer = source.layers[source.id])
            paste = pemlark::duplicateLayerForPaste(*layer, source, DuplicateOptions{true});
        else
            fatalError("Invalid Duplication Result. Missing root element!");
        const auto root = paste.layers[paste.id];
        // A root that is no effect layer is skipped before its id enters the list or anything is
        // applied to the clip.
        if (!root || !isEffect(root->type())) continue;
        // The links are rewritten before apply, so the layer enters the clip already attached to
        // its new target and free of the drawing it was copied from.
        root->drawingId.reset();
        root->effectTargetId = target->id();
        effects.insert(effects.begin() + index, root->id());
        ++index;
        paste.apply(history.get(), clip, *mProject, true, std::nullopt, std::nullopt);
        lastPasted = root->id();
    }
    // The copies are in the clip by now, so the new list refers to layers that exist when it is
    // set.
    mEditor->edit("", *target, baseLayerProperties().effects, std::optional(std::move(effects)), oldEffects);
    if (lastPasted) mEditor->selectEffect(*lastPasted);
    mEditor->setNeedsRefresh(RefreshFlags::modifyAnimation);
    mEditor->setNeedsRefresh(RefreshFlags::addLayer);
    mEditor->setNeedsRefresh(RefreshFlags::changeEffect);
    mCanvas->setNeedsRender(std::nullopt, true, true);
    history->endEdits();
    setEditorActive(true);
}

}  // namespace pemlark
