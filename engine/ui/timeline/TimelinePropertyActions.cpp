/*
 * Builds the popover of one property row, and passes selecting, deselecting and hiding of rows on
 * to editor commands. A tap arrives in selectProperty, which opens the popover if the row was
 * already selected and then updates the selection. Which entries appear is decided from the edit
 * state, keyframe state and layer at build time, while each entry finds its editor again when
 * pressed. Hide, expand and collapse act on the row the popover was built for; copy and delete act
 * on the rows selected at the moment of the press.
 */
#include "engine/ui/timeline/TimelinePropertyActions.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Metrics.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/commands/Copy.hpp"
#include "engine/editor/commands/Keyframes.hpp"
#include "engine/editor/commands/Paste.hpp"
#include "engine/editor/commands/TimelineSelection.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/editor/toolhost/TransformChannelEdits.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/keyframes/KeyframeTrack.hpp"
#include "engine/model/keyframes/KeyframeUIState.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "engine/ui/layers/LayerCell.hpp"
#include "engine/ui/layers/LayerPropertyListView.hpp"
#include "engine/ui/layers/LayersView.hpp"
#include "engine/ui/timeline/TimelineViewController.hpp"
#include "platform/ui/window/AlertController.hpp"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace pemlark {
namespace {

using Action = ActionsPopover::Action;

// Kind and name must both match, so a channel of another kind that happens to be named "pos" does
// not count.
bool isPlainChannel(const KeyframeChannel& channel, std::string_view name) {
    return channel.kind == KeyframeChannel::Kind::channel && channel.name == name;
}

}  // namespace

// Two layer ids are in play and may differ: rowLayer is the layer whose row shows the track and
// keys the hidden set and the keyframe state, while track.layerId is the layer that owns the
// channel and is the one edited.
std::shared_ptr<ActionsPopover> TimelinePropertyActions::makePropertyActions(const KeyframeTrack& track, const GUID& rowLayer) {
    const auto e = mScreen.editor();
    const std::shared_ptr<KeyframeUIState>& keyframeState = mScreen.keyframeState();
    // showPropertyActions relies on this null to show nothing.
    if (!e || !keyframeState) return nullptr;
    const std::weak_ptr<TimelineViewController> weakSelf = mScreen.self();
    const std::weak_ptr<AnimationEditor> weakEditor = e;
    // Captures nothing, so the entries can copy it freely. It yields the timeline's editor at the
    // time of the press, or null.
    const auto editorOf = [](const std::weak_ptr<TimelineViewController>& weak) {
        const auto t = weak.lock();
        return t ? t->editor() : nullptr;
    };
    // The clip, state, channel and kl below are borrowed for building only. No entry may capture
    // them, since the popover can outlast what they point to; entries copy the track and GUIDs
    // instead.
    AnimationClip& clip = *e->currentClip();
    const ProjectEditState& state = e->editState();
    const auto layer = clip.layers[track.layerId];
    const KeyframeChannel& channel = track.channel;
    const auto entry = keyframeState->keyframes.find(rowLayer);
    // Null when the row's layer has no keyframe entry; the first group then offers no more than
    // hide and show all.
    const KeyframeUIState::KeyframesInLayer* kl = entry == keyframeState->keyframes.end() ? nullptr : &entry->second;

    auto menu = std::make_shared<ActionsPopover>();
    menu->options.actionHeight = theme::MENU_ACTION_HEIGHT;
    menu->options.width = 250;
    menu->options.tintColor = theme::colors().foreground.withAlphaComponent(0.8);
    menu->options.accessibilityId = "timeline/layer/property/actions";

    std::vector<Action> g1;
    // Goes through the timeline instead of capturing this, because this object lives no longer
    // than its timeline.
    g1.push_back({"layer.action.hide", Icon::actions_close.image(), [weakSelf, track, rowLayer] {
                      if (const auto t = weakSelf.lock()) t->propertyActions().hideProperty(rowLayer, track);
                  }});
    // Both tests are needed: a layer may have no record at all, or a record whose set is empty,
    // and in neither case is there anything to show.
    if (const auto it = state.hiddenChannelsOrGroupsPerAnimationLayer.find(rowLayer);
        it != state.hiddenChannelsOrGroupsPerAnimationLayer.end() && !it->second.empty())
        g1.push_back({"layer.action.show_all_properties", Icon::layer_controls_show_all_properties.image(),
                      [weakEditor, rowLayer] {
                          // Holds the editor the popover was built with, where most other entries
                          // ask the timeline for its current one.
                          if (const auto ed = weakEditor.lock()) showAllProperties(*ed, rowLayer);
                      }});
    if (kl) {
        // Position, x and y have their own split and join entries, so they are kept out of the
        // generic group entries further down.
        const bool position = isPlainChannel(channel, "pos");
        const bool xOrY = isPlainChannel(channel, "x") || isPlainChannel(channel, "y");
        if (position)
            g1.push_back({"layer.action.expand_pos_dimensions", Icon::actions_separate_x_and_y.image(),
                          [weakSelf, editorOf, track, rowLayer] {
                              const auto ed = editorOf(weakSelf);
                              const auto l = ed ? ed->currentClip()->layers[track.layerId] : nullptr;
                              if (!l) return;
                              replacePositionWithXYChannel(*l, *ed->editor());
                              // Runs after the split, so that an x or y hidden under this row
                              // earlier doesn't stay hidden once it replaces the position. The row
                              // is keyed by rowLayer, the channels by track.layerId.
                              unhideTracks(*ed, rowLayer,
                                           {{track.layerId, KeyframeChannel::channel("x")},
                                            {track.layerId, KeyframeChannel::channel("y")}});
                          }});
        // Joining is offered from either the x or the y row, and only if the layer is still there
        // and its two channels can be merged.
        if (xOrY && layer && canReplaceXAndYChannelsWithPosition(*layer))
            g1.push_back({"layer.action.collapse_pos_dimensions", Icon::actions_collapse_x_and_y.image(),
                          [weakSelf, editorOf, track] {
                              const auto ed = editorOf(weakSelf);
                              const auto l = ed ? ed->currentClip()->layers[track.layerId] : nullptr;
                              if (!l) return;
                              const auto history = ed->history();
                              // The replacement and its refresh requests sit between beginEdits
                              // and endEdits. Every early return comes before this point, so an
                              // opened edit is always closed; a new return in between would break
                              // the pairing.
                              if (history) (void)history->beginEdits();
                              replaceXAndYChannelsWithPosition(*l, *ed->editor());
                              ed->editor()->setNeedsRefresh(RefreshFlags::changeUILayout);
                              ed->editor()->setNeedsRefresh(RefreshFlags::changeTimelineLayout);
                              if (history) history->endEdits();
                          }});
        if (!position && !xOrY && kl->propertiesThatCanBeCollapsed.contains(track)) {
            // The group as it was when the popover opened.
            const auto group = kl->groupsOfExpandedChannels.find(track);
            // Copied by value, because the map entry may have changed or gone by the time the
            // entry is pressed.
            const std::optional<KeyframeTrack> parent =
                group == kl->groupsOfExpandedChannels.end() ? std::nullopt : std::optional(group->second);
            g1.push_back({"layer.action.collapse_channel_group", Icon::actions_collapse_x_and_y.image(),
                          [weakSelf, editorOf, parent, rowLayer] {
                              const auto ed = editorOf(weakSelf);
                              if (ed && parent) collapseChannelGroup(*ed, rowLayer, *parent);
                          }});
        }
        // Here the row's own track is the group to expand, whereas collapsing has to look up the
        // parent group of the row.
        if (!position && !xOrY && kl->propertyGroupsThatCanBeExpanded.contains(track))
            g1.push_back({"layer.action.expand_channel_group", Icon::actions_separate_x_and_y.image(),
                          [weakSelf, editorOf, track, rowLayer] {
                              if (const auto ed = editorOf(weakSelf)) expandChannelGroup(*ed, rowLayer, track);
                          }});
        if (layerAs<PathLayer>(layer) && isPlainChannel(channel, "lcp"))
            g1.push_back({"layer.action.migrate_legacy_control_points", Icon::tools_path.image(), [weakSelf, editorOf, track] {
                              const auto ed = editorOf(weakSelf);
                              if (!ed) return;
                              // The confirmation runs after this closure has returned, so it keeps
                              // a weak editor and the layer's id, not the layer.
                              const std::weak_ptr<Editor> target = ed->editor();
                              const GUID id = track.layerId;
                              const std::shared_ptr<EditorScreen>& screen = ed->editor()->viewController();
                              (void)Alert::info(
                                  localized("layer.action.migrate_legacy_control_points"),
                                  localized("alert.path_layer.migrate_legacy_control_points.message"),
                                  localized("alert.path_layer.migrate_legacy_control_points.confirm"), "alert.cancel",
                                  screen.get(), ui::AlertActionStyle::default_, ui::AlertActionStyle::cancel,
                                  [target, id] {
                                      // Everything is looked up again on confirmation: if the
                                      // editor is gone, or the id no longer leads to a path layer,
                                      // nothing is migrated.
                                      const auto ted = target.lock();
                                      const auto resolver = ted ? ted->layerResolver() : nullptr;
                                      const auto path = resolver ? layerAs<PathLayer>(resolver->getLayer(id)) : nullptr;
                                      if (path) migrateLegacyPathControlPoints(*ted, *path);
                                  });
                          }});
    }
    menu->addGroupIfNotEmpty(std::move(g1));

    std::vector<Action> g2;
    g2.push_back({"editor.copy", Icon::actions_copy.image(), [weakSelf, editorOf] {
                      const auto ed = editorOf(weakSelf);
                      if (!ed) return;
                      // Takes the whole selection, not the tapped row: with x and y selected, a
                      // popover opened on x copies the keyframes of both.
                      const ProjectEditState::TrackSet tracks = ed->editState().selectedChannelsOrGroups;
                      copyKeyframes(*ed, tracks, std::nullopt);
                  }});
    // Checked once, while building; if something becomes pasteable while the popover is open, the
    // entry appears at the next opening.
    if (canPasteKeyframes(*e))
        g2.push_back({"editor.paste", Icon::actions_paste.image(), [weakSelf, editorOf] {
                          if (const auto ed = editorOf(weakSelf)) pasteKeyframes(*ed, std::nullopt);
                      }});
    menu->addGroupIfNotEmpty(std::move(g2));
    menu->addGroupIfNotEmpty({{"editor.delete_keyframes", Icon::layer_controls_delete.image(), [weakSelf, editorOf] {
                                   const auto ed = editorOf(weakSelf);
                                   if (!ed) return;
                                   // A copy of the set, so the tracks passed on stay the same even
                                   // if deleting changes the selection.
                                   const ProjectEditState::TrackSet tracks = ed->editState().selectedChannelsOrGroups;
                                   // The upper bound is the largest int64_t, so the clip's length
                                   // needn't be known.
                                   deleteChannelKeyframes(*ed, tracks, {1, std::numeric_limits<int64_t>::max()}, std::nullopt);
                               }}});
    return menu;
}

void TimelinePropertyActions::showPropertyActions(const KeyframeTrack& track, const GUID& rowLayer,
                                                  const std::shared_ptr<ui::View>& sourceView) {
    const auto menu = makePropertyActions(track, rowLayer);
    // A row without a view to anchor on shows nothing, as does a null menu.
    if (!menu || !sourceView) return;
    (void)pemlark::present(mScreen, menu, sourceView, std::nullopt, {PopoverArrowDirection::left}, true);
}

// The test for an already selected row has to come before selectTrack. Done after it, the first
// tap would find its own track selected and open the popover at once.
void TimelinePropertyActions::selectProperty(LayersView& list, const GUID& layerId,
                                             const std::optional<KeyframeTrack>& track, bool deselectOthers) {
    const auto e = mScreen.editor();
    if (!e) return;
    // A second tap on a selected property row opens its actions at the row's cell.
    if (track && e->editState().selectedChannelsOrGroups.contains(*track)) {
        // The row's cell is reached in two steps, the layer's cell and then the property list
        // inside it. Either may be missing from the list; the popover is then skipped, but the
        // selection below still happens.
        const auto layerCell = std::dynamic_pointer_cast<LayerCell>(list.collectionView()->cell(layerId));
        const auto& properties = layerCell ? layerCell->propertiesList() : nullptr;
        if (const auto cell = properties ? properties->collectionView()->cell(LayerPropertyListView::rowId(*track)) : nullptr)
            showPropertyActions(*track, layerId, cell);
    }
    // Also runs after the popover was opened, so copy and delete work on the selection this call
    // leaves. An empty track is passed on unchanged.
    selectTrack(*e, track, deselectOthers);
}

// The row's layer isn't needed, as selected tracks are stored by the track itself, which carries
// its own layer id.
void TimelinePropertyActions::deselectProperty(const GUID&, const std::optional<KeyframeTrack>& track) {
    if (const auto e = mScreen.editor()) deselectTrack(*e, track);
}

// Hidden per row layer: the popover's first entry ends up here with its rowLayer, not with
// track.layerId.
void TimelinePropertyActions::hideProperty(const GUID& layerId, const KeyframeTrack& track) {
    if (const auto e = mScreen.editor()) hideTrack(*e, layerId, track);
}

}  // namespace pemlark
