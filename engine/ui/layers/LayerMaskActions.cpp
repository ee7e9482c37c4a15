/*
 * Works out which mask entries a layer gets from its own masking data and from its direct
 * neighbours among its siblings, then packs each as a deferred edit. Building changes nothing in
 * the model: a pressed entry looks its layer up again and writes through editLayerBool, which
 * wraps the change in a history group unless the caller already opened one.
 */
#include "engine/ui/layers/LayerMaskActions.hpp"

#include "engine/editor/FlattenedHierarchy.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/values/LayerType.hpp"
#include "engine/toolkit/icons/Icon.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

namespace pemlark {
namespace {

// Without a hierarchy there are no siblings, so the layer has no neighbours and only its own
// clipping flag can bring up an entry.
std::vector<GUID> siblingsOf(const FlattenedHierarchy* hierarchy, const GUID& id) {
    if (!hierarchy) return {};
    const std::optional<GUID> parent = hierarchy->getParentNode(id);
    return parent ? hierarchy->hierarchy().getChildren(*parent) : hierarchy->hierarchy().getRootIds();
}

// Audio comes in two forms, an audio clip type or a standard layer flagged as audio, so a test of
// the type alone would miss the second.
bool isAudio(const BaseLayer& layer) {
    const auto* standard = layerAs<StandardAnimationLayer>(&layer);
    return layer.type() == LayerType::audioClip || (standard && standard->isAudioLayer);
}

// Kinds that neither mask nor are masked.
bool takesNoMask(LayerType type) {
    return type == LayerType::camera || type == LayerType::transform || type == LayerType::audioClip;
}

using Getter = std::function<bool(const BaseLayer&)>;
using Setter = std::function<void(BaseLayer&, bool)>;

// One member pointer yields both accessors, so the value read and the value written can't be
// different fields.
std::pair<Getter, Setter> maskingField(bool LayerMaskingData::*field) {
    return {[field](const BaseLayer& l) { return l.maskingData.*field; },
            [field](BaseLayer& l, bool v) { l.maskingData.*field = v; }};
}

}  // namespace

void editLayerBool(Editor& editor, BaseLayer& layer, std::string_view key, std::string_view property,
                   const std::function<bool(const BaseLayer&)>& get, const std::function<void(BaseLayer&, bool)>& set,
                   bool value) {
    // An empty key leaves history null here, which skips both the opening and the closing of a
    // group; the edit itself runs either way. The old value is read as an argument, before the
    // edit can change it.
    const auto history = key.empty() ? nullptr : editor.history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName(std::string(key));
    }
    (void)edit<bool>(editor,
        "", layer, get, [set](BaseLayer& l, const bool& v) { set(l, v); }, PropertyId(std::string(property)), value,
        get(layer));
    if (history) history->endEdits();
}

LayerMaskActions makeLayerMaskActions(const BaseLayer& layer, const FlattenedHierarchy* hierarchy, Editor& editor,
                                      const LayerLookup& lookup) {
    LayerMaskActions out;
    out.siblings = siblingsOf(hierarchy, layer.id());
    const auto at = std::find(out.siblings.begin(), out.siblings.end(), layer.id());
    // With siblings [A, B, C], B has A below and C above; A has nothing below and C nothing above.
    // The end check comes first because an absent layer has no position to step from.
    const std::shared_ptr<BaseLayer> below =
        at != out.siblings.end() && at != out.siblings.begin() ? lookup(editor, *std::prev(at)) : nullptr;
    const std::shared_ptr<BaseLayer> above =
        at != out.siblings.end() && std::next(at) != out.siblings.end() ? lookup(editor, *std::next(at)) : nullptr;
    const std::weak_ptr<Editor> weakEditor = editor.weak_from_this();
    const GUID id = layer.id();
    // The layer again, when the entry is pressed; nothing once it or the editor is gone.
    const auto withLayer = [weakEditor, id, lookup](std::function<void(Editor&, BaseLayer&)> body) {
        return [weakEditor, id, lookup, body = std::move(body)] {
            const auto e = weakEditor.lock();
            const auto l = e ? lookup(*e, id) : nullptr;
            if (l) body(*e, *l);
        };
    };

    // A clipping layer can always be released, and one above a clipping layer can join it whatever
    // the kinds. Otherwise both must qualify: an image over an audio clip gets no toggle, as audio
    // can't serve as the mask.
    const bool offerToggle =
        layer.maskingData.clipping ||
        (below && (below->maskingData.clipping ||
                   (!isEffect(below->type()) && !takesNoMask(below->type()) && below->type() != LayerType::placeholder &&
                    !isAudio(*below) && !takesNoMask(layer.type()) && !isAudio(layer) &&
                    layer.type() != LayerType::propertyNoiseEffect)));
    if (offerToggle)
        out.actions.push_back({"layer.action.toggle_mask", Icon::layer_controls_clipping_mask.image(),
                               withLayer([](Editor& e, BaseLayer& l) {
                                   // The new value is the opposite of the flag at press time, not
                                   // of the one seen when the entry was built.
                                   const auto [get, set] = maskingField(&LayerMaskingData::clipping);
                                   editLayerBool(e, l, "action.layer_toggle_masking", "maskingData.clipping", get, set,
                                                 !l.maskingData.clipping);
                                   e.setNeedsRefresh(RefreshFlags::modifyAnimation);
                               })});
    // Hiding and inverting concern a layer used as a mask, which shows in the clipping flag of the
    // layer directly above.
    if (!above || !above->maskingData.clipping) return out;
    const bool hidden = layer.maskingData.hideMask;
    out.actions.push_back(
        {hidden ? "layer.action.show_mask" : "layer.action.hide_mask",
         (hidden ? Icon::layer_controls_visibility_off : Icon::layer_controls_visibility_on).image(),
         withLayer([hidden](Editor& e, BaseLayer& l) {
             // The direction is fixed when the entry is built, so the edit always matches the
             // title that was shown.
             const auto [getHide, setHide] = maskingField(&LayerMaskingData::hideMask);
             if (!hidden) return editLayerBool(e, l, "action.layer_hide_mask", "maskingData.hideMask", getHide, setHide, true);
             // Shown again: the inversion goes first, both in one step.
             const auto history = e.history();
             // This outer group gives the two unnamed edits below one name and one undo step; with
             // keys of their own each would open a group inside it.
             if (history) {
                 (void)history->beginEdits();
                 history->setEditName("action.layer_show_mask");
             }
             const auto [getInvert, setInvert] = maskingField(&LayerMaskingData::invertMask);
             editLayerBool(e, l, "", "maskingData.invertMask", getInvert, setInvert, false);
             editLayerBool(e, l, "", "maskingData.hideMask", getHide, setHide, false);
             if (history) history->endEdits();
         })});
    // Inversion is offered only while the mask is hidden, which is why showing the mask also
    // clears it.
    if (hidden)
        out.actions.push_back({"layer.action.invert_mask", Icon::actions_invert.image(),
                               withLayer([](Editor& e, BaseLayer& l) {
                                   const auto [get, set] = maskingField(&LayerMaskingData::invertMask);
                                   editLayerBool(e, l, "action.layer_invert_mask", "maskingData.invertMask", get, set,
                                                 !l.maskingData.invertMask);
                               })});
    return out;
}

}  // namespace pemlark
