/*
 * Lets the user pick a frame marker from the library and writes it into a symbol layer as
 * keyframes on its time channel. A touch ends in openPicker, which pushes a library page with this
 * cell as its delegate; the page reports the pick to didSelect, which passes the marker to
 * applyFrameMarker. That function rejects unusable markers first, then writes a start key, clears
 * the frames after it and writes an end key, all within one history bracket. The order matters,
 * since clearing covers the frame of the end key.
 */
#include "engine/ui/inspector/FrameMarkerPickerControlCell.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Metrics.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/commands/Keyframes.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditKeyframeAction.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorKeyframes.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/values/FrameMarker.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/inspector/InspectorViewController.hpp"
#include "engine/ui/inspector/PropertyInspectorView.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/layout/StackView.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <unordered_set>

namespace pemlark {
namespace {

// One shared channel for lookups, edits and deletion, so they all address the same track.
const KeyframeChannel& timeChannel() {
    static const KeyframeChannel channel = KeyframeChannel::channel("ti");
    return channel;
}

std::shared_ptr<SymbolLayer> symbolLayer(Editor& editor, const GUID& id) {
    const auto& resolver = editor.layerResolver();
    const auto layer = resolver ? resolver->getLayer(id) : nullptr;
    // Exactly a symbol layer, not a kind derived from it.
    if (!layer || typeid(*layer) != typeid(SymbolLayer)) return nullptr;
    return std::static_pointer_cast<SymbolLayer>(layer);
}

// The index of the time keyframe at the local frame exactly.
std::optional<int64_t> timeKeyframeAt(const SymbolLayer& layer, int64_t localFrame) {
    const KeyframeChannelData* data = layer.keyframes ? layer.keyframes->get(timeChannel()) : nullptr;
    if (!data || data->count() == 0) return std::nullopt;
    // The binary search needs the local frames in ascending order. With keys at 0, 10 and 20,
    // frame 10 gives index 1, while 15 lands on the key at 20 and is turned down by the
    // comparison.
    const auto at = std::lower_bound(data->localFrames.begin(), data->localFrames.end(), localFrame);
    if (at == data->localFrames.end() || *at != localFrame) return std::nullopt;
    return int64_t(at - data->localFrames.begin());
}

}  // namespace

// For a marker from 10 to 30 with the local frame at 5 and the current frame at 105, d is 20: the
// time is keyed to 10 at local frame 5, keys on frames 106 to 125 are removed, and the time is
// keyed to 30 at local frame 25.
void applyFrameMarker(Editor& editor, const GUID& symbolLayerId, const FrameMarker& marker) {
    const auto layer = symbolLayer(editor, symbolLayerId);
    if (!layer) return;
    const int64_t s = marker.startFrame, e = marker.endFrame;
    if (e < s) return;
    int64_t d = 0;
    // Start and end may lie so far apart that their distance does not fit, for example a large
    // negative start with a large positive end.
    if (__builtin_sub_overflow(e, s, &d)) return;
    const auto animationEditor = editor.animationEditor();
    // Two frame numbers are needed: the keys are written at local frames, while the range to clear
    // is given in frames counted from the current frame.
    const int64_t f = animationEditor ? animationEditor->currentLocalFrame().value_or(0) : 0;
    const int64_t current = animationEditor ? animationEditor->currentFrame() : 0;
    // Keyframe frames past the range of the frame numbers would wrap around: such a marker is
    // ignored before anything is recorded.
    int64_t endLocal = 0, endAbsolute = 0;
    if (__builtin_add_overflow(f, d, &endLocal) || __builtin_add_overflow(current, d, &endAbsolute)) return;
    const bool single = s == e;
    // The last check that can refuse the marker, made before the history is opened so that a
    // refusal leaves no open bracket.
    const auto timeRef = layer->getKeyframePropertyRef(timeChannel());
    if (!timeRef) return;

    const auto history = editor.history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName("action.layer_content_retime");
    }
    // The name is left empty here and in the edits below, as the step is already named on the
    // history.
    editKeyframe(editor, "", *layer, f, true, timeRef, KeyframeSingleValue{int64_t(s)});
    // The key is looked up only after it was written, because easing is edited by index and a new
    // key shifts the indices of those behind it.
    if (const auto i = timeKeyframeAt(*layer, f))
        EditKeyframeAction::edit("", *layer, timeChannel(),
                                 KeyframeOperation::editEasing(*i, single ? EasingCurve::hold() : EasingCurve::linear()),
                                 editor);
    if (d > 0) {
        // With d of 1 the end key falls on the very next frame, so nothing lies between. From 2 on
        // the range is cleared before the end key is written, or that key would be removed with
        // the rest. The addition of 1 cannot overflow, since adding the larger d was already
        // checked.
        if (d >= 2 && animationEditor)
            deleteChannelKeyframes(*animationEditor, {KeyframeTrack{layer->id(), timeChannel()}},
                                   {current + 1, endAbsolute}, std::nullopt);
        editKeyframe(editor, "", *layer, endLocal, true, timeRef, KeyframeSingleValue{int64_t(e)});
        // The index is searched again since the removal and the new key may both have moved it.
        if (const auto j = timeKeyframeAt(*layer, endLocal))
            EditKeyframeAction::edit("", *layer, timeChannel(),
                                     KeyframeOperation::editEasing(
                                         *j, d > 1 && marker.looped ? EasingCurve::loop(1) : EasingCurve::hold()),
                                     editor);
    }
    if (history) history->endEdits();
}

void FrameMarkerPickerControlCell::build() {
    InspectorControlCell::build();
    mDisclosureArrow = addDisclosureArrow(*stackView());
}

void FrameMarkerPickerControlCell::configure(const AnyInspectorControl& any) {
    mControl = expect<FrameMarkerPickerControl>(any);
    if (const auto l = label()) l->setText(localized("frame_marker.picker_cell_title"));
}

void FrameMarkerPickerControlCell::openPicker() {
    // Done before the checks, so the row does not stay highlighted when no picker can be opened.
    setHighlighted(false);
    const auto d = inspectorDelegate();
    const auto e = d ? d->getEditor() : nullptr;
    const auto owner = inspector.lock();
    if (!e || !mControl || !owner) return;
    const auto layer = symbolLayer(*e, mControl->symbolLayerId);
    if (!layer) return;
    const auto animationEditor = e->animationEditor();
    if (!animationEditor || !animationEditor->project()) return;
    // The library gets the symbol's clip, whose markers it lists, and this cell as its delegate.
    // It is set up before it is pushed, and then recorded as the opened page.
    auto library = std::make_shared<LibraryViewController>();
    library->inject(nullptr, d->getEngine(), layer->clip, animationEditor->project()->id(), std::nullopt, true,
                    std::nullopt, std::static_pointer_cast<FrameMarkerPickerControlCell>(shared_from_this()));
    owner->pushSubInspector(library);
    setOpenedPage(library);
}

void FrameMarkerPickerControlCell::touchesBegan(const ui::TouchSet&, const ui::TouchEvent&) { setHighlighted(true); }
void FrameMarkerPickerControlCell::touchesEnded(const ui::TouchSet&, const ui::TouchEvent&) { openPicker(); }
void FrameMarkerPickerControlCell::touchesCancelled(const ui::TouchSet&, const ui::TouchEvent&) {
    setHighlighted(false);
}

std::optional<std::string> FrameMarkerPickerControlCell::getTitle(LibraryViewController&) {
    return localized("frame_marker.picker_title");
}

std::shared_ptr<AnimationEditor> FrameMarkerPickerControlCell::getEditor(LibraryViewController&) {
    const auto e = editor();
    return e ? e->animationEditor() : nullptr;
}

std::shared_ptr<ui::ViewController> FrameMarkerPickerControlCell::getViewController() { return inspector.lock(); }

// Limits the selection to markers; didSelect still checks the type itself.
std::optional<int64_t> FrameMarkerPickerControlCell::getResourceTypeForSelection(LibraryViewController&) {
    return LibraryItemType::frameMarker;
}

void FrameMarkerPickerControlCell::exportItems(LibraryViewController&, const std::vector<LibraryResourceHandle>&,
                                               const std::vector<GUID>&) {}

void FrameMarkerPickerControlCell::didSelect(LibraryViewController& library, const LibraryResourceHandle& resource) {
    const auto e = editor();
    // The editor, the control and the page are checked again at the time of the pick, because the
    // library stays open while they may change.
    if (!e || !mControl || !presents(library)) return;
    // The marker is an optional part of the resource, so it must be present before it is
    // dereferenced below.
    if (resource.kind != LibraryResourceHandle::Kind::resource || resource.type != LibraryItemType::frameMarker ||
        !resource.marker)
        return;
    applyFrameMarker(*e, mControl->symbolLayerId, *resource.marker);
}

void FrameMarkerPickerControlCell::libraryDidDisappear(LibraryViewController&) {}

}  // namespace pemlark
