// Copying the effects attached to layers into the clipboard, and pasting fresh
// copies of them onto another layer.
#include "engine/editor/AnimationEditorLifecycle.hpp"
#include "engine/editor/commands/Paste.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/clipboard/Clipboard.hpp"
#include "engine/editor/commands/Copy.hpp"
#include "engine/editor/commands/Permissions.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "engine/editor/toolhost/EditorEffects.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/Duplication.hpp"
#include "engine/model/layers/BaseLayer+Properties.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "platform/foundation/Fatal.hpp"

#include <algorithm>

namespace pemlark {

// Works in two steps because a set has no useful order: first the layers that carry the chosen
// effects are collected, each once, then each layer's own effect list is walked. Effects of one
// layer thus reach the clipboard in the order they have on it. Ids without a layer, or whose layer
// has no effect target, drop out.
void copyEffects(AnimationEditor& editor, const std::unordered_set<GUID>& effectIds) {
    editor.setEditorActive(false);
    const AnimationClip& clip = *editor.currentClip();
    std::vector<GUID> targets;
    for (const GUID& id : effectIds)
        if (const auto effect = clip.layers[id]; effect && effect->effectTargetId)
            if (std::find(targets.begin(), targets.end(), *effect->effectTargetId) == targets.end())
                targets.push_back(*effect->effectTargetId);

    const auto resources = editor.projectResources();
    auto entry = std::make_shared<CopiedEffects>();
    for (const GUID& targetId : targets) {
        const auto target = clip.layers[targetId];
        if (!target || !target->effects) continue;
        for (const GUID& id : *target->effects) {
            // The list holds all of the layer's effects; those not asked for are passed over.
            if (!effectIds.contains(id)) continue;
            const auto effect = clip.layers[id];
            if (!effect) continue;
            DuplicationResult copy = pemlark::duplicateLayer(*effect, clip, DuplicateOptions{true});
            // Done before the copy is moved into the entry; without project resources the copy
            // goes in as it is.
            if (resources) addClipboardTextureOwners(editor, copy, *resources);
            entry->effects.push_back({effect->type(), std::move(copy)});
        }
    }
    // When nothing could be copied, the previous clipboard stays as it was.
    if (!entry->effects.empty()) {
        clearClipboard(editor);
        if (const auto context = editor.editContext()) {
            // Starts from an empty clipboard because canPasteEffects refuses one that also holds
            // layers or drawings.
            context->clipboard = Clipboard{};
            context->clipboard.copiedEffects = std::move(entry);
        }
    }
    editor.setEditorActive(true);
}

// Either all copied effects suit the target or none may be pasted, and an effect cannot be the
// target of another.
bool canPasteEffects(const AnimationEditor& editor, const GUID& targetLayerId) {
    const auto context = editor.editContext();
    if (!context) return false;
    const Clipboard& clipboard = context->clipboard;
    if (!clipboard.copiedEffects || clipboard.copiedEffects->effects.empty()) return false;
    if (clipboard.copiedContentLayers || clipboard.copiedDrawings || clipboard.copiedAnimationLayers) return false;
    const auto target = editor.currentClip()->layers[targetLayerId];
    if (!target || isEffect(target->type())) return false;
    if (!clipboard.copiedEffects->allCopiedEffectsAccepted(*target)) return false;
    // Placed after the checks on content, so this permission lifts only the locked and hidden
    // restrictions and never lets an unsuitable effect through.
    if (allowAllEditsRegardlessOfLayerLockedStateOrVisibility(*editor.editor())) return true;
    // Inside a drawing the animation layer holding it counts as well.
    const auto refusal = target->drawingId ? disallowedEditInfo(editor, std::nullopt, target->id(), false)
                                           : disallowedEditInfo(editor, target->id(), std::nullopt, false);
    return !refusal;
}

void pasteEffects(AnimationEditor& editor, const GUID& targetLayerId, std::optional<int64_t> aboveIndex) {
    const auto history = editor.history();
    if (!canPasteEffects(editor, targetLayerId) || !history) return;
    // The clipboard is read through a copy of its entry: nothing below may replace it mid-paste.
    const std::shared_ptr<const CopiedEffects> copied = editor.editContext()->clipboard.copiedEffects;
    // From here on the editor is paused and, right after, the undo step is open; both have to be
    // undone on each way out.
    editor.setEditorActive(false);
    (void)history->beginEdits();
    history->setEditName("action.paste_effect");
    AnimationClip& clip = *editor.currentClip();
    const auto target = clip.layers[targetLayerId];
    if (!target) {
        history->endEdits();
        editor.setEditorActive(true);
        return;
    }

    // Kept as an optional because a layer without a list differs from one with an empty list, and
    // undoing must restore whichever it was.
    const std::optional<std::vector<GUID>> oldEffects = target->effects;
    // With three effects, an aboveIndex of 0 inserts from position 1, none at all appends at 3,
    // and -5 is clamped to 0. Two copies pasted above index 0 land on 1 and 2.
    std::vector<GUID> effects = oldEffects.value_or(std::vector<GUID>{});
    // Clamped once, so that copies keep the clipboard's order even from an index before the start.
    int64_t index = std::clamp<int64_t>(aboveIndex ? *aboveIndex + 1 : int64_t(effects.size()), 0,
                                        int64_t(effects.size()));
    std::optional<GUID> lastPasted;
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
        // Skipped before anything is applied, so a root that is not an effect leaves no trace in
        // the clip or the list.
        if (!root || !isEffect(root->type())) continue;
        // The copy may still refer to the drawing and the layer it came from. Both are settled
        // before apply puts it into the clip.
        root->drawingId.reset();
        root->effectTargetId = target->id();
        effects.insert(effects.begin() + index, root->id());
        // Moves on only for a pasted effect, so skipped ones leave no hole and the index never
        // passes the end of the list.
        ++index;
        paste.apply(history.get(), clip, *editor.project(), true, std::nullopt, std::nullopt);
        lastPasted = root->id();
    }
    // One edit covers the whole list, and it comes after the copies are in the clip, so that the
    // ids it names can be resolved.
    edit(*editor.editor(), "", *target, baseLayerProperties().effects, std::optional(std::move(effects)), oldEffects);
    // Selects the topmost index among the new effects, the last one inserted; if all were skipped
    // the selection stays.
    if (lastPasted) selectEffect(*editor.editor(), *lastPasted);
    editor.editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
    editor.editor()->setNeedsRefresh(RefreshFlags::addLayer);
    editor.editor()->setNeedsRefresh(RefreshFlags::changeEffect);
    editor.canvas()->setNeedsRender(std::nullopt, true, true);
    history->endEdits();
    editor.setEditorActive(true);
}

}  // namespace pemlark
