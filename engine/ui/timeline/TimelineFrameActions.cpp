/*
 * Builds the timeline's action menus from the editor's selection and puts them on screen. A tap
 * request goes through showRequestedPopover to a show method, which has its make method fill an
 * ActionsPopover group by group and hands the result to presentActions; the keyframe menu takes
 * its own path and is presented directly. Which entries appear is settled while the menu is built,
 * but the handlers run later, so they lock their weak pointers again and do nothing once the
 * target is gone. Some handlers act on id sets copied at build time, others read the selection
 * anew when tapped, and that difference matters when changing an entry.
 */
#include "engine/ui/timeline/TimelineFrameActions.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Metrics.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/commands/Conversion.hpp"
#include "engine/editor/commands/Copy.hpp"
#include "engine/editor/commands/DrawingRecords.hpp"
#include "engine/editor/commands/Drawings.hpp"
#include "engine/editor/commands/Keyframes.hpp"
#include "engine/model/keyframes/KeyframeTrack.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/commands/Paste.hpp"
#include "engine/editor/commands/Permissions.hpp"
#include "engine/editor/commands/SymbolRecords.hpp"
#include "engine/editor/commands/Symbols.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/placeholder/PlaceholderLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "engine/ui/timeline/TimelineTaps.hpp"
#include "engine/ui/timeline/TimelineToolbars.hpp"
#include "engine/ui/timeline/TimelineViewController.hpp"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace pemlark {
namespace {

using Action = ActionsPopover::Action;

// Joins the primary and the secondary selection. As a set it counts a drawing held in both once:
// primary A with secondary {A, B} gives two ids, not three, and the menus' tests for one or
// several drawings rely on that.
std::unordered_set<GUID> frameSelectedDrawings(const ProjectEditState& s) {
    std::unordered_set<GUID> out = s.secondarySelectedAnimationDrawings;
    if (s.selectedDrawing) out.insert(*s.selectedDrawing);
    return out;
}

// The same union for layers. It holds layers of every type, so callers that want timeline groups
// have to filter the result.
std::unordered_set<GUID> frameSelectedLayers(const ProjectEditState& s) {
    std::unordered_set<GUID> out = s.secondarySelectedAnimationLayers;
    if (s.selectedAnimationLayer) out.insert(*s.selectedAnimationLayer);
    return out;
}

// Gives the menus one look; only the width differs. Callers add their groups afterwards and may
// set an accessibility id, which presentActions carries over to the popover.
std::shared_ptr<ActionsPopover> makeFrameMenu(double width) {
    auto menu = std::make_shared<ActionsPopover>();
    menu->options.actionHeight = theme::MENU_ACTION_HEIGHT;
    menu->options.width = width;
    menu->options.tintColor = theme::colors().foreground.withAlphaComponent(0.8);
    return menu;
}

// True also for a menu without a single group, since all_of holds on an empty range.
bool isEmptyMenu(const ActionsPopover& menu) {
    return std::all_of(menu.actions.begin(), menu.actions.end(), [](const auto& g) { return g.actions.empty(); });
}

// Clear, and delete of the selected drawings and timeline groups as one step.
std::vector<Action> clearAndDelete(const std::weak_ptr<AnimationEditor>& weak) {
    // Both entries are returned whatever is selected, and both read the selection when tapped
    // instead of capturing it here.
    return {
        {"layer.action.clear", Icon::actions_clear.image(), [weak] {
             if (const auto e = weak.lock()) clearSelectedDrawingsAndTimelineGroups(*e);
         }},
        {"editor.delete", Icon::layer_controls_delete.image(), [weak] {
             const auto e = weak.lock();
             if (!e) return;
             // Both sets as selected now: deleting the drawings changes the selection.
             const DeleteDrawingAction drawings{frameSelectedDrawings(e->editState())};
             // Only timeline groups are collected. A selected layer of another type is passed
             // over, so deleting drawings does not take the layer they lie on with them.
             DeleteLayerAction layers;
             for (const GUID& id : frameSelectedLayers(e->editState()))
                 if (const auto l = e->currentClip()->layers[id]; l && l->type() == LayerType::group) layers.layers.insert(id);
             // Neither part goes when a layer of the other refuses, each asked as its command asks.
             std::vector<GUID> owners;
             // Collects the layer of each drawing for the permission check. Two drawings on one
             // layer list it twice, and a drawing without a layer adds nothing.
             for (const GUID& id : drawings.drawingIds)
                 if (const auto d = e->currentClip()->drawings[id]; d && d->layerId) owners.push_back(*d->layerId);
             const std::vector<GUID> groups(layers.layers.begin(), layers.layers.end());
             // Asked only when both kinds are selected, as only then could one half be deleted and
             // the other refused. The return comes before beginEdits, so a refusal leaves no edit
             // bracket open.
             if (!drawings.drawingIds.empty() && !groups.empty() &&
                 (!timelineLayersAllowEdit(*e, owners) || !timelineLayersAllowEdit(*e, groups, false)))
                 return;
             // The editor may have no history; the deletions then run without being grouped. Each
             // beginEdits needs its endEdits, so no early return belongs between the two.
             const auto history = e->history();
             if (history) history->beginEdits();
             // Runs even with an empty set of drawings, while deleteLayer is called only with at
             // least one group.
             deleteDrawing(*e, drawings);
             if (!layers.layers.empty()) deleteLayer(*e, layers);
             if (history) history->endEdits();
         }},
    };
}

// Puts drawings in time order: starts 9, 1, 5 become 1, 5, 9. Equal starts keep their incoming
// order. The pointers are dereferenced, so the list must hold no null.
void sortDrawingsByStart(std::vector<std::shared_ptr<AnimationDrawing>>& drawings) {
    std::stable_sort(drawings.begin(), drawings.end(), [](const auto& a, const auto& b) { return a->start < b->start; });
}

}  // namespace

// Mixes drawing ids and group ids in one set, because the loop command takes both together. One
// drawing plus one timeline group is therefore enough for the entry to appear.
std::optional<ActionsPopover::Action> TimelineFrameActions::loopDrawingsAction() {
    const auto e = mScreen.editor();
    if (!e) return std::nullopt;
    std::unordered_set<GUID> candidates = frameSelectedDrawings(e->editState());
    // A group that has a drawingId is left out; only groups without one count as candidates.
    for (const GUID& id : frameSelectedLayers(e->editState()))
        if (const auto g = layerAs<GroupLayer>(e->currentClip()->layers[id]); g && !g->drawingId)
            candidates.insert(id);
    if (candidates.size() <= 1) return std::nullopt;
    const std::weak_ptr<AnimationEditor> weak = e;
    // The candidates are copied into the handler, so the loop applies to what was selected when
    // the menu was built, even if the selection has changed since.
    return Action{"editor.loop_drawings", Icon::playback_controls_loop.image(), [weak, candidates] {
                      if (const auto ed = weak.lock()) loopDrawings(*ed, candidates);
                  }};
}

// Builds the menu in up to four groups: clipboard and selection, adding and arranging, converting,
// then clear and delete. An empty spot stops after the second group, and an audio layer skips the
// second and third. Returns null without an editor.
std::shared_ptr<ActionsPopover> TimelineFrameActions::makeFrameActions(const std::shared_ptr<AnimationDrawing>& drawing) {
    const auto e = mScreen.editor();
    if (!e) return nullptr;
    const std::weak_ptr<AnimationEditor> weak = e;
    const std::weak_ptr<TimelineViewController> weakSelf = mScreen.self();
    // This reference and the one to the edit state serve the building only. Handlers must not
    // capture them, as they run later and reach the clip through the locked editor.
    AnimationClip& clip = *e->currentClip();
    const ProjectEditState& state = e->editState();
    // Snapshots that decide which entries are shown; copy and reverse also carry the drawing set
    // along and act on it.
    const std::unordered_set<GUID> drawings = frameSelectedDrawings(state);
    const std::unordered_set<GUID> layers = frameSelectedLayers(state);
    auto menu = makeFrameMenu(230);
    menu->options.accessibilityId = "timeline/frameActions";

    std::vector<Action> g1;
    // A drawing without a layer leaves both this and standard null, which drops copy and reverse
    // and makes the audio test false.
    const auto drawingLayer = drawing && drawing->layerId ? clip.layers[*drawing->layerId] : nullptr;
    const auto standard = layerAs<StandardAnimationLayer>(drawingLayer);
    // Copy is offered only when no timeline group is selected as well, because the command
    // receives drawing ids alone and would leave the group behind.
    if (drawing && standard &&
        std::none_of(layers.begin(), layers.end(), [&](const GUID& id) {
            const auto l = clip.layers[id];
            return l && l->type() == LayerType::group;
        }))
        g1.push_back({"editor.copy", Icon::actions_copy.image(), [weak, drawings] {
                          if (const auto ed = weak.lock()) copyDrawings(*ed, drawings);
                      }});
    // One paste entry stands for three kinds of content, so it is shown as soon as one of them can
    // be pasted.
    if (canPasteDrawings(*e) || canPasteContentLayers(*e) || canPasteAnimationLayers(*e))
        g1.push_back({"editor.paste", Icon::actions_paste.image(), [weak] {
                          const auto ed = weak.lock();
                          if (!ed) return;
                          // Asked again on tap, since what can be pasted may have changed while
                          // the menu was open. The order sets the priority: drawings first, then
                          // content layers, then animation layers. If none fits, nothing happens.
                          if (canPasteDrawings(*ed)) pasteDrawings(*ed);
                          else if (canPasteContentLayers(*ed)) pasteContentLayers(*ed);
                          else if (canPasteAnimationLayers(*ed)) pasteAnimationLayers(*ed, true);
                      }});
    // Needs at least two layers after flattening; with one there is no wider selection to make.
    if (drawing && flatten(drawing->layers, clip, false).size() >= 2) {
        // Held weakly so that an open menu does not keep a removed drawing alive.
        const std::weak_ptr<AnimationDrawing> weakDrawing = drawing;
        g1.push_back({"editor.select_all_layers", Icon::actions_create_selection.image(), [weak, weakDrawing] {
                          const auto ed = weak.lock();
                          const auto d = weakDrawing.lock();
                          if (ed && d) selectAllLayers(*ed, *d);
                      }});
    }
    // Added without a condition, so the first group has at least this entry.
    g1.push_back({"editor.start_multiselection", Icon::actions_select_multiple_drawings.image(), [weakSelf] {
                      if (const auto t = weakSelf.lock()) t->taps().startMultiselection();
                  }});
    menu->addGroupIfNotEmpty(std::move(g1));

    // Makes the handler for the add, duplicate and split entries. The three arguments are fixed
    // when the menu is built, while the target layer and frame are read on tap, so the drawing
    // goes to wherever the editor stands at that moment.
    const auto addAt = [weak](AddDrawingAction::ContentMode mode, bool split, bool moveToInsertion) {
        return [weak, mode, split, moveToInsertion] {
            const auto ed = weak.lock();
            if (!ed || !ed->editState().selectedAnimationLayer) return;
            // The captured mode is const inside the handler, so a local copy is made that can be
            // replaced.
            AddDrawingAction::ContentMode m = mode;
            // Each run makes its own placeholder layer; one built along with the menu would be
            // shared by repeated runs.
            if (m.kind == AddDrawingAction::ContentMode::Kind::placeholder)
                m = AddDrawingAction::ContentMode::placeholder(std::make_shared<PlaceholderLayer>(GUID()));
            AddDrawingAction action(*ed->editState().selectedAnimationLayer, ed->currentFrame(), m);
            addDrawing(*ed, action, split);
            // The insertion frame is read from the action after addDrawing has run, so the order
            // matters. Without a frame there, the current frame stays as it is.
            if (moveToInsertion && action.insertionFrame) ed->setCurrentFrame(*action.insertionFrame);
        };
    };
    // An empty spot has no drawing to loop, convert or clear, so the menu ends in this branch.
    if (!drawing) {
        if (state.selectedAnimationLayer) {
            std::vector<Action> g2;
            g2.push_back({"editor.add_drawing", Icon::general_add.image(),
                          addAt(AddDrawingAction::ContentMode::placeholder(), false, false)});
            // Duplicating needs a drawing to copy from, so a standard layer with no drawings
            // offers only the add entry.
            if (const auto l = layerAs<StandardAnimationLayer>(clip.layers[*state.selectedAnimationLayer]);
                l && !l->drawings.empty())
                g2.push_back({"editor.duplicate_drawing", Icon::actions_duplicate.image(),
                              addAt(AddDrawingAction::ContentMode::copy(), false, false)});
            menu->addGroupIfNotEmpty(std::move(g2));
        }
        return menu;
    }
    // Audio layers skip adding, splitting, looping, reversing and converting, but still get clear
    // and delete below.
    const bool audio = standard && standard->isAudioLayer;
    if (!audio) {
        std::vector<Action> g2;
        // On the drawing's own first frame neither entry is offered, as a split there would leave
        // no frames before the cut. With a start of 5, frame 5 shows neither and frame 8 shows
        // both.
        if (state.selectedAnimationLayer && drawing->start != e->currentFrame()) {
            g2.push_back({"editor.add_drawing", Icon::general_add.image(),
                          addAt(AddDrawingAction::ContentMode::placeholder(), false, true)});
            g2.push_back({"editor.split_drawing", Icon::actions_cut.image(), addAt(AddDrawingAction::ContentMode::copy(), true, false)});
        }
        if (auto loop = loopDrawingsAction()) g2.push_back(std::move(*loop));
        // Reversing is limited to drawings of the tapped drawing's layer. One selected drawing
        // from another row makes this false and hides the entry.
        const bool allOfThisLayer = standard && std::all_of(drawings.begin(), drawings.end(), [&](const GUID& id) {
                                        return std::find(standard->drawings.begin(), standard->drawings.end(), id) !=
                                               standard->drawings.end();
                                    });
        // The size test is needed besides the flag, because all_of is true for an empty selection
        // and a single drawing has no order to reverse.
        if (allOfThisLayer && drawings.size() >= 2)
            g2.push_back({"editor.reverse_drawings", Icon::actions_reverse.image(), [weak, drawings] {
                              if (const auto ed = weak.lock()) reverseDrawings(*ed, ReverseDrawingsAction{drawings});
                          }});
        menu->addGroupIfNotEmpty(std::move(g2));

        std::vector<Action> g3;
        // Handlers keep the id, not the pointer, so the command looks the drawing up in the clip
        // as it is when tapped.
        const GUID drawingId = drawing->id();
        // Offered for a single selected drawing. The symbol is made from the drawing the menu was
        // opened for, not from the selection set.
        if (drawings.size() == 1)
            g3.push_back({"layer.action.create_symbol", Icon::layers_symbol.image(), [weak, drawingId] {
                              const auto ed = weak.lock();
                              if (ed && ed->editState().selectedAnimationLayer)
                                  createSymbolFromDrawing(*ed, std::make_shared<CreateSymbolFromDrawingAction>(drawingId));
                          }});
        // The tapped drawing alone decides whether this is offered, but the handler converts every
        // selected drawing it finds in the clip.
        if (drawing->containsMultipleDrawingLayers(clip))
            g3.push_back({localized("layer.action.convert_drawing_to_animation_layers"),
                          Icon::actions_convert_drawing_to_animation_layers.image(), [weak] {
                              const auto ed = weak.lock();
                              if (!ed) return;
                              std::vector<std::shared_ptr<AnimationDrawing>> list;
                              for (const GUID& id : frameSelectedDrawings(ed->editState()))
                                  if (const auto d = ed->currentClip()->drawings[id]) list.push_back(d);
                              // The ids come from an unordered set, so without sorting the order
                              // of conversion, and with it the order of the results, could differ
                              // between runs.
                              sortDrawingsByStart(list);
                              const auto history = ed->history();
                              // Groups the conversions in the history, so that several drawings
                              // converted by one tap belong to one edit.
                              if (history) history->beginEdits();
                              // The list owns its drawings, so each id can still be read after
                              // earlier conversions have changed the clip.
                              for (const auto& d : list) convertDrawingToAnimationLayers(*ed, d->id());
                              if (history) history->endEdits();
                          }});
        menu->addGroupIfNotEmpty(std::move(g3));
    }
    menu->addGroupIfNotEmpty(clearAndDelete(weak));
    return menu;
}

// Needs no editor, unlike the other menus: its one handler works on the timeline's toolbars.
std::shared_ptr<ActionsPopover> TimelineFrameActions::makeTransformLayerActions() {
    const std::weak_ptr<TimelineViewController> weakSelf = mScreen.self();
    auto menu = makeFrameMenu(280);
    menu->addGroupIfNotEmpty({{"editor.edit_transform_hierarchy", Icon::features_transform_hierarchy.image(), [weakSelf] {
                                   const auto t = weakSelf.lock();
                                   if (!t) return;
                                   // The item and the contents toolbar may each be missing, so
                                   // they are checked separately. The refresh comes after the
                                   // popover is presented and runs even when there was no item to
                                   // present from.
                                   if (const auto item = t->toolbars().transformHierarchyItem()) item->presentPopover();
                                   if (t->toolbars().contentsToolbar()) t->toolbars().contentsToolbar()->refresh();
                               }}});
    return menu;
}

// Returns null when the id is not a group of the current clip, which presentActions takes as
// nothing to show.
std::shared_ptr<ActionsPopover> TimelineFrameActions::makeLayerFrameActions(const GUID& groupId) {
    const auto e = mScreen.editor();
    if (!e) return nullptr;
    AnimationClip& clip = *e->currentClip();
    const auto group = layerAs<GroupLayer>(clip.layers[groupId]);
    if (!group) return nullptr;
    const std::weak_ptr<AnimationEditor> weak = e;
    const std::weak_ptr<TimelineViewController> weakSelf = mScreen.self();
    const ProjectEditState& state = e->editState();
    auto menu = makeFrameMenu(230);
    std::vector<Action> g1;
    // Hidden while a drawing is selected. It copies just the group the menu was opened for, not
    // the other selected layers.
    if (!state.selectedDrawing && state.secondarySelectedAnimationDrawings.empty())
        g1.push_back({"editor.copy", Icon::actions_copy.image(), [weak, groupId] {
                          if (const auto ed = weak.lock()) copyAnimationLayers(*ed, {groupId});
                      }});
    g1.push_back({"editor.start_multiselection", Icon::actions_select_multiple_drawings.image(), [weakSelf] {
                      if (const auto t = weakSelf.lock()) t->taps().startMultiselection();
                  }});
    // Only a group with a fixed end can be extended; without an end frame the entry is left out.
    if (group->endFrame) {
        // Null when the editor has no engine. The raw pointer is used only while building and is
        // not captured by a handler.
        ResourceManager* resources = e->engine() ? e->engine()->resourceManager().get() : nullptr;
        const int64_t clipLast = clip.getLastFrames(resources).lastGloballyVisibleFrame;
        // Starts at 0, so a group without children, or whose children are not found in the clip,
        // adds no reason to extend.
        int64_t childrenLast = 0;
        for (const GUID& child : group->children)
            if (const auto layer = clip.layers[child])
                childrenLast = std::max(childrenLast, clip.getLastFrames(*layer, resources).lastGloballyVisibleFrame);
        // Offered while the group ends before the clip's or its children's last visible frame. An
        // end of 24 in a clip lasting to 48 qualifies; an end of 48 with children up to 40 does
        // not.
        if (*group->endFrame < clipLast || *group->endFrame < childrenLast)
            g1.push_back({"editor.extend_to_end", Icon::playback_controls_fast_forward.image(), [weak, groupId] {
                              if (const auto ed = weak.lock()) extendToEnd(*ed, groupId);
                          }});
    }
    menu->addGroupIfNotEmpty(std::move(g1));
    if (auto loop = loopDrawingsAction()) menu->addGroupIfNotEmpty({std::move(*loop)});
    // These act on the current selection and not on groupId, so they affect the group only while
    // it is selected.
    menu->addGroupIfNotEmpty(clearAndDelete(weak));
    return menu;
}

// The common end of the three frame menus. A null or empty menu, or a missing source view, means
// nothing is presented, so the show methods can pass on whatever their make method returned.
void TimelineFrameActions::presentActions(const std::shared_ptr<ActionsPopover>& menu,
                                            const std::shared_ptr<ui::View>& sourceView, graphics::Rect sourceRect) {
    if (!menu || isEmptyMenu(*menu) || !sourceView) return;
    auto popover = std::make_shared<Popover>(menu);
    popover->sourceView = sourceView;
    popover->sourceRect = sourceRect;
    popover->options.permittedArrowDirections = {PopoverArrowDirection::down};
    popover->options.consumesTapForDismiss = true;
    popover->options.dismissAnimatedOnTap = true;
    // The wrapping popover has options of its own, so the menu's background and safe area setting
    // have to be copied over.
    popover->options.backgroundColor = menu->options.backgroundColor;
    popover->options.parentSafeAreaOverride = menu->options.parentSafeAreaOverride;
    // Only some menus set an id, so the popover's identifier is left alone for the rest.
    if (menu->options.accessibilityId) popover->setAccessibilityIdentifier(*menu->options.accessibilityId);
    pemlark::present(mScreen, popover, true);
}

void TimelineFrameActions::showFrameActions(const std::shared_ptr<AnimationDrawing>& drawing,
                                              const std::shared_ptr<ui::View>& sourceView, graphics::Rect sourceRect) {
    presentActions(makeFrameActions(drawing), sourceView, sourceRect);
}

void TimelineFrameActions::showTransformLayerActions(const std::shared_ptr<ui::View>& sourceView, graphics::Rect sourceRect) {
    presentActions(makeTransformLayerActions(), sourceView, sourceRect);
}

void TimelineFrameActions::showLayerFrameActions(const GUID& groupId, const std::shared_ptr<ui::View>& sourceView,
                                                   graphics::Rect sourceRect) {
    presentActions(makeLayerFrameActions(groupId), sourceView, sourceRect);
}

// Turns a tap's request into one of the menus. An unknown kind, or a group request without an id,
// does nothing. A frame request without an id passes a null drawing, which yields the empty spot's
// menu.
void TimelineFrameActions::showRequestedPopover(const TimelinePopoverRequest& request, const std::shared_ptr<ui::View>& source) {
    const auto e = mScreen.editor();
    if (!e) return;
    if (request.kind == "frameActions")
        showFrameActions(request.id ? e->currentClip()->drawings[*request.id] : nullptr, source, request.sourceRect);
    else if (request.kind == "transformLayerActions")
        showTransformLayerActions(source, request.sourceRect);
    else if (request.kind == "layerFrameActions" && request.id)
        showLayerFrameActions(*request.id, source, request.sourceRect);
}

// Builds the keyframe menu; onKeyframe governs copy and delete together. Handlers hold the
// timeline, not the editor, and ask it for its editor on tap.
std::shared_ptr<ActionsPopover> TimelineFrameActions::makeKeyframeActions(const std::vector<KeyframeTrack>& trackList,
                                                                          bool onKeyframe,
                                                                          std::pair<int64_t, int64_t> absoluteFrames,
                                                                          bool useCurrentFrame) {
    const auto e = mScreen.editor();
    if (!e) return nullptr;
    const std::weak_ptr<TimelineViewController> weakSelf = mScreen.self();
    // A set, so a track listed twice is counted once in the loop test below.
    const std::unordered_set<KeyframeTrack> tracks(trackList.begin(), trackList.end());
    auto menu = makeFrameMenu(230);
    menu->options.accessibilityId = "timeline/keyframe/actions";
    // Yields null both when the timeline is gone and when it has no editor, so one check in each
    // handler covers both. It captures nothing, so handlers can copy it freely.
    const auto editorOf = [](const std::weak_ptr<TimelineViewController>& weak) {
        const auto t = weak.lock();
        return t ? t->editor() : nullptr;
    };
    std::vector<Action> g1;
    if (onKeyframe)
        g1.push_back({"editor.copy", Icon::actions_copy.image(), [weakSelf, editorOf, tracks, absoluteFrames, useCurrentFrame] {
                          const auto ed = editorOf(weakSelf);
                          if (!ed || tracks.empty()) return;
                          copyKeyframes(*ed, tracks,
                                        useCurrentFrame ? std::nullopt
                                                        : std::optional<std::pair<int64_t, int64_t>>(absoluteFrames));
                      }});
    if (canPasteKeyframes(*e))
        g1.push_back({"editor.paste", Icon::actions_paste.image(), [weakSelf, editorOf] {
                          // Pastes at the frame current on tap, not the one current when the menu
                          // opened.
                          if (const auto ed = editorOf(weakSelf)) pasteKeyframes(*ed, ed->currentFrame());
                      }});
    g1.push_back({"editor.start_multiselection", Icon::actions_select_multiple_drawings.image(), [weakSelf] {
                      if (const auto t = weakSelf.lock()) t->taps().startMultiselection();
                  }});
    menu->addGroupIfNotEmpty(std::move(g1));
    size_t selected = 0;
    // Adds up selected keyframes across the tracks; a track without a selection entry adds
    // nothing. One keyframe in each of two tracks makes 2, enough for the loop entry.
    for (const KeyframeTrack& track : tracks)
        if (const auto it = e->editState().selectedKeyframeIndices.find(track); it != e->editState().selectedKeyframeIndices.end())
            selected += it->second.size();
    if (!tracks.empty() && selected >= 2)
        menu->addGroupIfNotEmpty({{"editor.loop", Icon::playback_controls_loop.image(), [weakSelf, editorOf, tracks] {
                                       if (const auto ed = editorOf(weakSelf)) loopKeyframes(*ed, tracks);
                                   }}});
    if (onKeyframe)
        menu->addGroupIfNotEmpty({{"editor.delete", Icon::layer_controls_delete.image(),
                                   [weakSelf, editorOf, tracks, absoluteFrames, useCurrentFrame] {
                                       const auto ed = editorOf(weakSelf);
                                       if (!ed) return;
                                       // Read on tap. With useCurrentFrame at frame 12 the range
                                       // becomes {12, 12}, a single frame, and absoluteFrames is
                                       // ignored.
                                       const int64_t current = ed->currentFrame();
                                       deleteChannelKeyframes(*ed, tracks,
                                                              useCurrentFrame ? std::pair<int64_t, int64_t>{current, current}
                                                                              : absoluteFrames,
                                                              std::nullopt);
                                   }}});
    return menu;
}

void TimelineFrameActions::showKeyframeActions(const std::vector<KeyframeTrack>& tracks, bool onKeyframe,
                                                 std::pair<int64_t, int64_t> absoluteFrames, bool useCurrentFrame,
                                                 const std::shared_ptr<ui::View>& sourceView,
                                                 std::optional<graphics::Rect> sourceRect) {
    // Recorded before the checks below, so the request is kept even when no menu appears. The view
    // is stored weakly and is not kept alive by it.
    mLastKeyframeActionsRequest = KeyframeActionsRequest{tracks, onKeyframe, absoluteFrames, useCurrentFrame, sourceView, sourceRect};
    const auto menu = makeKeyframeActions(tracks, onKeyframe, absoluteFrames, useCurrentFrame);
    if (!menu || isEmptyMenu(*menu) || !sourceView) return;
    // Presented without the wrapper of presentActions, because here the source rectangle is
    // optional.
    pemlark::present(mScreen, menu, sourceView, sourceRect, {PopoverArrowDirection::down}, true);
}

}  // namespace pemlark
