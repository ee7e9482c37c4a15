/*
 * Builds the timeline's two toolbars from items whose highlights, labels, tooltips and visibility
 * are closures, so a button keeps no copy of the state it shows but reads it from the editor when
 * the closure runs. Presses follow the same path: lock the weak timeline, take its editor, then
 * call an editor command or one of the open methods here. When the timeline or its editor is gone,
 * presses do nothing and conditions fall back to a fixed answer. The groups for frame steps,
 * expand and collapse are kept as members because arrangePlaybackToolbarGroups moves them between
 * the ends, and it relies on the group order set while building. The popover makers hand their
 * content to the toolbar item, while the open methods present a popover themselves.
 */
#include "engine/ui/timeline/TimelineToolbars.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Metrics.hpp"
#include "engine/core/ToolType.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationEditorPlayback.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/commands/DrawingRecords.hpp"
#include "engine/editor/commands/Drawings.hpp"
#include "engine/editor/commands/Keyframes.hpp"
#include "engine/editor/commands/TimelineState.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorEffects.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/editor/toolhost/Tool.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/controls/SegmentedControl.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/inputs/LabelledInput.hpp"
#include "engine/toolkit/inputs/ValueFormat.hpp"
#include "engine/toolkit/panels/SlidingPanelView.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "engine/ui/library/ScenesViewController.hpp"
#include "engine/ui/panels/TransformHierarchyViewController.hpp"
#include "engine/ui/timeline/EasingCurvePopover.hpp"
#include "engine/ui/timeline/FrameRatePopover.hpp"
#include "engine/ui/timeline/OnionSkinViewController.hpp"
#include "engine/ui/timeline/TimelineEasingCurveChannelWrapper.hpp"
#include "engine/ui/timeline/TimelineRuler.hpp"
#include "engine/ui/timeline/TimelineViewController.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

#include <algorithm>

namespace pemlark {
namespace {

// The loop popover: its two frame fields, each a column beside the centre line, and the loop
// mode's control at its bottom.
constexpr double LOOP_FIELDS_TOP = 60;
// Applied on both sides of the centre line. In the 300 wide popover the centre is at 150, so the
// start field ends at 144 and the end field begins at 156, which leaves a gap of 12.
constexpr double LOOP_COLUMN_INSET = 6;
// Measured up from the bottom edge: in a popover 160 high the control's lower edge sits at 142.
constexpr double LOOP_MODE_BOTTOM = 18;

using Item = ToolbarItem;
using Weak = std::weak_ptr<TimelineViewController>;

// The editor of a live timeline, else none.
std::shared_ptr<AnimationEditor> toolbarEditorOf(const Weak& weak) {
    // The strong timeline pointer lives just for this call. The caller gets shared ownership of
    // the editor alone and must test it for null, as either the timeline or its editor may be
    // gone.
    const auto t = weak.lock();
    return t ? t->editor() : nullptr;
}

// The timeline's popovers: pointing down at their button, the other options the popover's own
// (margins 10, corner radius 14, outline, taps dismiss with animation and are consumed).
Popover::Options toolbarPopoverOptions() {
    // Returned by value, so a caller can adjust its own copy. openScenesPopover does so for the
    // corner radius and the outline and keeps the arrow direction.
    Popover::Options options;
    options.permittedArrowDirections = {PopoverArrowDirection::down};
    return options;
}

// The identifier goes on the item and, where the item has one, on its button. The same item is
// handed back, so the call can wrap an item in the middle of a group's list.
std::shared_ptr<Item> namedItem(const std::string& id, std::shared_ptr<Item> item) {
    item->accessibilityId = id;
    if (item->type.button) item->type.button->setAccessibilityIdentifier(id);
    return item;
}

// A drawing layer (not audio) is selected and the keyframe buttons do not replace it.
bool drawingButtonsShown(const AnimationEditor& e, bool audio) {
    // The tests run from cheap to specific: a layer must be selected, it must be a standard layer,
    // and its audio flag must equal the one asked for. One layer can therefore never satisfy both
    // audio = true and audio = false, which keeps the drawing buttons and the split button apart.
    const ProjectEditState& state = e.editState();
    if (!state.selectedAnimationLayer) return false;
    // The selection is an id that is looked up in the current clip. A layer of another kind gives
    // null here and ends in false on the next line.
    const auto layer = layerAs<StandardAnimationLayer>(e.currentClip()->layers[*state.selectedAnimationLayer]);
    if (!layer || layer->isAudioLayer != audio) return false;
    // The same test as keyframeTracksSelected. Keep the two in step, since they make the drawing
    // buttons give way exactly when the add keyframe button appears.
    const bool k = e.perClipEditState().timelineMode == TimelineMode::keyframes &&
                   !state.selectedChannelsOrGroups.empty();
    if (k) return false;
    // Audio needs a selected drawing on top of a selected layer, because splitting acts on an
    // existing clip. For a drawing layer the selected layer is enough: adding a drawing has to
    // work when none is selected yet.
    return !audio || state.selectedDrawing.has_value();
}

// The tool that hides the effects the edit state shows (the Editor's effectsEnabled is false for
// it), else none.
std::shared_ptr<Tool> toolHidingEffects(AnimationEditor& e) {
    // A tool is returned only if three things hold: the edit state has effects on, a tool is
    // active, and that tool does not support effects. With effects switched off the answer is null
    // even for such a tool, since then the switch and not the tool hides them. The result shares
    // ownership, so the tool stays alive while the caller reads its type.
    const std::shared_ptr<Tool>& tool = e.editor()->activeTool();
    if (!e.editState().effectsEnabled || !tool || tool->supportsEffects()) return nullptr;
    return tool;
}

// The effects switch: highlighted while effects are drawn; while the edit state shows them but
// the tool hides them, highlighted in the destructive colour, and its tooltip names the tool.
Item::HighlightStyleConditionResult effectsSwitchHighlight(AnimationEditor* e) {
    // No editor counts as effects off, so the button falls back to its plain look.
    if (!e) return Item::NotHighlighted();
    // This has to be tested before effectsEnabled, which is false in this case too. In the other
    // order the switch would look simply off, although the edit state still has effects on.
    if (toolHidingEffects(*e)) {
        Item::HighlightStyle style;
        style.color = theme::colors().destructive;
        return Item::HighlightStyleConditionResult::styled(style);
    }
    return Item::HighlightStyleConditionResult::highlightedIf(pemlark::effectsEnabled(*e->editor()));
}

// Picks among the same three cases as effectsSwitchHighlight, in the same order, so colour and
// text agree. Without an editor the tooltip is empty.
std::string effectsSwitchTooltip(AnimationEditor* e) {
    if (!e) return {};
    if (const auto tool = toolHidingEffects(*e)) {
        const std::string_view key = localizationKey(tool->type());
        // The localized text is a format with one slot for the tool's name. A tool type without a
        // localization key fills it with an empty string, so localized is not called with an empty
        // key.
        return formatted(localized("timeline.effects.hidden_by_tool"), key.empty() ? std::string() : localized(key));
    }
    return localized(pemlark::effectsEnabled(*e->editor()) ? "timeline.effects.shown" : "timeline.effects.hidden");
}

// The audio split at the current frame, which moves to the new part.
void splitAudioClipAtCurrentFrame(AnimationEditor& e) {
    // The optional is dereferenced on the next line, so this test must come first. Without a
    // selected layer the split does nothing.
    if (!e.editState().selectedAnimationLayer) return;
    // The action is a named local because its insertionFrame is read again after addDrawing has
    // run. The copy content mode makes the new part from the existing content instead of an empty
    // drawing.
    AddDrawingAction action(*e.editState().selectedAnimationLayer, e.currentFrame(), AddDrawingAction::ContentMode::copy());
    addDrawing(e, action, true);
    // If the action names an insertion frame, the playhead goes there. Otherwise setCurrentFrame
    // receives the frame it is already on, so the position stays as it was.
    e.setCurrentFrame(action.insertionFrame.value_or(e.currentFrame()));
}

// Needs both the keyframes mode and at least one selected channel or group. In keyframes mode with
// an empty selection it is false, so the keyframe buttons hide and the drawing buttons may show.
bool keyframeTracksSelected(const AnimationEditor& e) {
    return e.perClipEditState().timelineMode == TimelineMode::keyframes && !e.editState().selectedChannelsOrGroups.empty();
}

}  // namespace

// The two builds do not depend on each other. Both call mScreen.self(), so the timeline must
// already be owned by a shared pointer when this runs.
void TimelineToolbars::build() {
    buildPlaybackToolbar();
    buildContentsToolbar();
}

void TimelineToolbars::buildPlaybackToolbar() {
    const Weak weak = mScreen.self();
    // Wraps an editor test as a toolbar condition. The fallback is the answer when there is no
    // editor, and it is chosen per use because a true result hides an item in hiddenIf but shows a
    // group in a group condition.
    const auto when = [weak](std::function<bool(AnimationEditor&)> f, bool fallback) -> Item::Condition {
        return [weak, f = std::move(f), fallback] {
            const auto e = toolbarEditorOf(weak);
            return e ? f(*e) : fallback;
        };
    };
    // Wraps a command as a button action. Both strong pointers are held until f returns, so the
    // timeline and editor survive a command that drops their last other reference. A press without
    // an editor is ignored.
    const auto act = [weak](std::function<void(TimelineViewController&, AnimationEditor&)> f) {
        return [weak, f = std::move(f)](Button&) {
            const auto t = weak.lock();
            const auto e = t ? t->editor() : nullptr;
            if (e) f(*t, *e);
        };
    };
    // Decides whether the step buttons jump by drawing or by frame. It is read at each press, so a
    // changed preference takes effect without rebuilding the toolbar. Missing preferences mean
    // single frames.
    const auto drawingSteps = [](AnimationEditor& e) {
        const auto prefs = e.engine()->preferences();
        return prefs && prefs->forwardsBackwardsButtonBehaviour() == Preferences::ForwardsBackwardsButtonBehaviour::drawing;
    };
    // Kept as a member because left-hand mode moves this group from the front to the end.
    // arrangePlaybackToolbarGroups recognises the current layout by comparing this pointer with
    // the first group.
    mPrevNextFrameGroup = ToolbarItemGroup::make(
        {}, {namedItem("timeline.previousFrame",
                   Item::image(Icon::playback_controls_previous_frame.image(),
                               {.action = act([drawingSteps](TimelineViewController&, AnimationEditor& e) {
                                    // In frame mode a press at frame 12 asks for frame 11. In
                                    // drawing mode the target comes from goToPreviousDrawing and
                                    // may lie several frames away.
                                    if (drawingSteps(e)) pemlark::goToPreviousDrawing(e);
                                    else e.setCurrentFrame(e.currentFrame() - 1);
                                })})),
             namedItem("timeline.nextFrame", Item::image(Icon::playback_controls_next_frame.image(),
                                                     {.action = act([drawingSteps](TimelineViewController&, AnimationEditor& e) {
                                                          if (drawingSteps(e)) pemlark::goToNextDrawing(e);
                                                          else e.setCurrentFrame(e.currentFrame() + 1);
                                                      })}))});
    auto main = ToolbarItemGroup::make(
        {}, {Item::flexibleSpace(),
             namedItem("timeline.effects",
                   Item::image(Icon::features_effects.image(),
                               {.highlighted = [weak] { return effectsSwitchHighlight(toolbarEditorOf(weak).get()); },
                                .hiddenIf = when([](AnimationEditor& e) { return !e.currentClip()->layers.containsAnyEffectLayer(); }, true),
                                .action = act([](TimelineViewController&, AnimationEditor& e) {
                                    // The branch asks whether effects are drawn, not what the edit
                                    // state says. While a tool hides them this is false, so the
                                    // press goes to enableEffects.
                                    if (pemlark::effectsEnabled(*e.editor())) disableEffects(*e.editor());
                                    else enableEffects(*e.editor());
                                }),
                                .label = localized("effects"),
                                .tooltip = [weak] { return effectsSwitchTooltip(toolbarEditorOf(weak).get()); }})),
             namedItem("timeline.onionSkin",
                   Item::image(Icon::layer_controls_onion_skin.image(),
                               {.highlighted = [weak]() -> Item::HighlightStyleConditionResult {
                                    const auto e = toolbarEditorOf(weak);
                                    // An empty optional carries no highlight style, whereas the
                                    // default constructed style below means highlighted in the
                                    // normal colour. The two must not be mixed up.
                                    if (!e || !e->perClipEditState().onionSkinEnabled) return Item::HighlightStyleConditionResult::styled(std::nullopt);
                                    Item::HighlightStyle style;
                                    // Destructive colour marks an enabled onion skin that has
                                    // active out of peg transforms. It depends on the onion skin
                                    // being on, since the early return above comes first.
                                    if (e->editState().onionSkin.hasActiveOutOfPegTransforms()) style.color = theme::colors().destructive;
                                    return Item::HighlightStyleConditionResult::styled(style);
                                },
                                .action = act([](TimelineViewController&, AnimationEditor& e) { toggleOnionSkin(e); }),
                                .if_ = &Item::True,
                                .popover = [weak]() -> std::optional<Item::PopoverContent> {
                                    // The timeline goes into the popover content as a strong
                                    // pointer, taken when the closure runs. The closure itself
                                    // holds just the weak one, so the toolbar, which the timeline
                                    // owns, does not keep its owner alive in a cycle.
                                    const auto t = weak.lock();
                                    if (!t) return std::nullopt;
                                    auto content = std::make_shared<OnionSkinViewController>();
                                    content->timeline = t;
                                    return Item::PopoverContent{t, content, toolbarPopoverOptions()};
                                }})),
             namedItem("timeline.loop",
                   Item::image(Icon::playback_controls_loop.image(),
                               {.highlighted = [weak] {
                                    const auto e = toolbarEditorOf(weak);
                                    return Item::HighlightStyleConditionResult::highlightedIf(e && e->perClipEditState().loop.enabled);
                                },
                                .action = act([](TimelineViewController&, AnimationEditor& e) { toggleLoop(e); }),
                                .if_ = &Item::True,
                                .popover = [weak]() -> std::optional<Item::PopoverContent> {
                                    const auto t = weak.lock();
                                    if (!t) return std::nullopt;
                                    // The content is made anew when the closure runs, so its
                                    // fields start from the loop state of that moment.
                                    return Item::PopoverContent{t, t->toolbars().makeLoopSettingsPopover(), toolbarPopoverOptions()};
                                }})),
             Item::flexibleSpace(),
             namedItem("timeline.jumpToStart", Item::image(Icon::playback_controls_fast_reverse.image(),
                                                       {.action = act([](TimelineViewController&, AnimationEditor& e) { jumpToStart(e); })}))});
    // Play and pause are two groups with opposite conditions, so one of them shows at a time. The
    // fallbacks, true here and false for pause, keep that up without an editor: play shows and
    // pause does not.
    auto play = ToolbarItemGroup::make(
        when([](AnimationEditor& e) { return !pemlark::isPlaying(e); }, true),
        {namedItem("timeline.play", Item::image(Icon::playback_controls_play.image(),
                                            {.action = act([](TimelineViewController&, AnimationEditor& e) { pemlark::startPlayback(e); })})
                                    ->tryToKeepCentered())});
    auto pause = ToolbarItemGroup::make(
        when([](AnimationEditor& e) { return pemlark::isPlaying(e); }, false),
        {namedItem("timeline.pause", Item::image(Icon::playback_controls_pause.image(),
                                             {.action = act([](TimelineViewController&, AnimationEditor& e) { pemlark::stopPlayback(e); })})
                                     ->tryToKeepCentered())});
    AbsoluteFloatFormatOptions rateFormat;
    rateFormat.decimals = 0;
    rateFormat.suffix = " fps";
    // Shared and captured by value in the label closure, which outlives this function. With no
    // decimals and the suffix, a rate of 24 reads "24 fps".
    const auto rate = std::make_shared<AbsoluteFloatFormat>(rateFormat);
    auto clip = ToolbarItemGroup::make(
        {}, {namedItem("timeline.jumpToEnd", Item::image(Icon::playback_controls_fast_forward.image(),
                                                     {.action = act([](TimelineViewController&, AnimationEditor& e) { jumpToEnd(e); })})),
             Item::flexibleSpace(),
             namedItem("timeline.clipName", Item::title("", {.dynamicLabel =
                                                              [weak] {
                                                                  // The label is read from the current clip when the
                                                                  // closure runs, so a rename or a switch to another
                                                                  // clip needs no update here. The empty title passed
                                                                  // to the item is just a placeholder.
                                                                  const auto e = toolbarEditorOf(weak);
                                                                  return e ? e->currentClip()->name() : std::string();
                                                              },
                                                          .action = act([](TimelineViewController& t, AnimationEditor&) {
                                                              t.toolbars().openScenesPopover();
                                                          })})
                                             ->set(200)),
             Item::space(25),
             namedItem("timeline.fps", Item::title("", {.dynamicLabel = [weak, rate] {
                                                        const auto e = toolbarEditorOf(weak);
                                                        return e ? rate->format(e->currentClip()->data.fps) : std::string();
                                                    },
                                                    .fixedButtonWidth = 54,
                                                    .if_ = &Item::True,
                                                    .popover = [weak]() -> std::optional<Item::PopoverContent> {
                                                        const auto t = weak.lock();
                                                        if (!t) return std::nullopt;
                                                        return Item::PopoverContent{t, t->toolbars().makeFrameRatePopover(), toolbarPopoverOptions()};
                                                    }})),
             Item::flexibleSpace()});
    // Shown while the sliding panel is collapsed. No panel, like no timeline, hides the group. The
    // collapse group below tests isExpanded instead of negating this, so its visibility is decided
    // separately.
    mExpandGroup = ToolbarItemGroup::make(
        [weak] {
            const auto t = weak.lock();
            const auto p = t ? t->panel() : nullptr;
            return p && p->slidingState() == SlidingState::collapsed;
        },
        {namedItem("timeline.expand", Item::image(Icon::playback_controls_eject.image(),
                                              {.action = act([](TimelineViewController& t, AnimationEditor&) { t.expandTimeline(); })}))});
    mCollapseGroup = ToolbarItemGroup::make(
        [weak] {
            const auto t = weak.lock();
            return t && t->isExpanded();
        },
        {namedItem("timeline.collapse", Item::image(Icon::playback_controls_un_eject.image(),
                                                {.action = act([](TimelineViewController& t, AnimationEditor&) { t.collapseTimeline(); })}))});
    ToolbarOptions options;
    options.scrollable = true;
    // The order matters to arrangePlaybackToolbarGroups: frame steps first, expand and collapse as
    // the last two. A group added at either end would be dropped or misplaced when the hand
    // changes, so add new ones between them.
    options.groups = {mPrevNextFrameGroup, main, play, pause, clip, mExpandGroup, mCollapseGroup};
    mPlayback = Toolbar::make(Toolbar::Direction::horizontal, std::move(options));
}

void TimelineToolbars::buildContentsToolbar() {
    const Weak weak = mScreen.self();
    // Turns a test for showing an item into the condition hiddenIf expects, so the returned
    // closure is true when the item must be hidden. With an editor and f true it gives false and
    // the item shows; without an editor it gives true and the item hides.
    const auto shownIf = [weak](std::function<bool(AnimationEditor&)> f) -> Item::Condition {
        return [weak, f = std::move(f)] {
            const auto e = toolbarEditorOf(weak);
            return !e || !f(*e);
        };
    };
    const auto act = [weak](std::function<void(TimelineViewController&, AnimationEditor&)> f) {
        return [weak, f = std::move(f)](Button&) {
            const auto t = weak.lock();
            const auto e = t ? t->editor() : nullptr;
            if (e) f(*t, *e);
        };
    };
    // The rule shared by the add, duplicate and extend drawing buttons and the space beside them,
    // so these appear and vanish together. It is false for audio layers.
    const auto ruleD = [](AnimationEditor& e) { return drawingButtonsShown(e, false); };
    auto transformHierarchy = namedItem(
        "timeline.transformHierarchy",
        Item::image(Icon::features_transform_hierarchy.image(),
                    {.highlighted = [] { return Item::HighlightStyleConditionResult::highlightedIf(TransformHierarchyViewController::isOpen); },
                     .if_ = &Item::True,
                     .popover = [weak]() -> std::optional<Item::PopoverContent> {
                         const auto t = weak.lock();
                         if (!t) return std::nullopt;
                         return Item::PopoverContent{t, t->toolbars().makeTransformHierarchyPopover(), toolbarPopoverOptions()};
                     }}));
    // Just a weak reference: the toolbar's group owns the item. transformHierarchyItem() therefore
    // returns null once the toolbar has let go of it.
    mTransformHierarchyItem = transformHierarchy;
    // The key is localized while the toolbar is built, so these titles keep the language of that
    // moment, unlike a dynamicLabel.
    const auto title = [](const char* key, Item::TitleOptions o) { return Item::title(localized(key), std::move(o)); };
    auto group = ToolbarItemGroup::make(
        {}, {namedItem("timeline.magnetic",
                   Item::image(Icon::features_magnetic_timeline.image(),
                               {.highlighted = [weak] {
                                    const auto e = toolbarEditorOf(weak);
                                    return Item::HighlightStyleConditionResult::highlightedIf(e && e->editState().magneticTimeline);
                                },
                                .action = act([](TimelineViewController&, AnimationEditor& e) { toggleMagneticTimeline(e); })})),
             transformHierarchy,
             namedItem("timeline.keyframeMode",
                   Item::image(Icon::features_keyframe_mode.image(),
                               {.highlighted = [weak] {
                                    const auto e = toolbarEditorOf(weak);
                                    return Item::HighlightStyleConditionResult::highlightedIf(
                                        e && e->perClipEditState().timelineMode == TimelineMode::keyframes);
                                },
                                .action = act([](TimelineViewController&, AnimationEditor& e) { toggleKeyframeMode(e); })})),
             namedItem("timeline.easing",
                   Item::image(Icon::layers_curves.image(),
                               {.highlighted = [] { return Item::HighlightStyleConditionResult::highlightedIf(EasingCurvePopover::isShowing); },
                                .hiddenIf = shownIf(keyframeTracksSelected),
                                .action = [weak](Button& b) {
                                    // This action does not use act because it needs the pressed
                                    // button, which becomes the view the popover points at.
                                    // openEasingCurvePopover checks the editor itself, so locking
                                    // the timeline is enough here.
                                    if (const auto t = weak.lock())
                                        t->toolbars().openEasingCurvePopover(std::static_pointer_cast<ui::View>(b.shared_from_this()));
                                }})),
             Item::flexibleSpace(),
             namedItem("timeline.addKeyframe", title("editor.add_keyframe",
                                                 {.hiddenIf = shownIf(keyframeTracksSelected),
                                                  .action = act([](TimelineViewController&, AnimationEditor& e) {
                                                      // Acts on the whole selection of channels and
                                                      // groups, not on one track. The button is visible
                                                      // only while that selection is not empty.
                                                      addChannelKeyframes(e, e.editState().selectedChannelsOrGroups, std::nullopt);
                                                  })})),
             namedItem("timeline.addDrawing", title("editor.add_drawing", {.hiddenIf = shownIf(ruleD),
                                                                      .action = act([](TimelineViewController&, AnimationEditor& e) { addDrawing(e); })})),
             Item::space(38, shownIf(ruleD)),
             namedItem("timeline.duplicateDrawing",
                   title("editor.duplicate_drawing.short",
                         {.hiddenIf = shownIf(ruleD), .action = act([](TimelineViewController&, AnimationEditor& e) { duplicateDrawing(e); })})),
             namedItem("timeline.splitAudio", title("editor.split_audio_clip",
                                                {.hiddenIf = shownIf([](AnimationEditor& e) { return drawingButtonsShown(e, true); }),
                                                 .action = act([](TimelineViewController&, AnimationEditor& e) { splitAudioClipAtCurrentFrame(e); })})),
             Item::space(38),
             namedItem("timeline.deleteKeyframe",
                   title("editor.delete_keyframe",
                         {.hiddenIf = shownIf([](AnimationEditor& e) {
                              // Stricter than adding: besides selected tracks there must be a
                              // selected drawing layer or a selected effect. So the add button can
                              // be visible while delete is hidden.
                              return keyframeTracksSelected(e) &&
                                     (e.editState().selectedDrawingLayer || e.editState().selectedEffect);
                          }),
                          .action = act([](TimelineViewController&, AnimationEditor& e) {
                              // The range begins and ends at the playhead, so at frame 12 it is
                              // {12, 12}, a single frame. The selected keyframe indices are passed
                              // beside it. The frame is read once so that both ends agree.
                              const int64_t f = e.currentFrame();
                              deleteChannelKeyframes(e, e.editState().selectedChannelsOrGroups, {f, f},
                                                     e.editState().selectedKeyframeIndices);
                          })})),
             namedItem("timeline.extendDrawing",
                   title("editor.extend_drawing",
                         {.hiddenIf = shownIf(ruleD), .action = act([](TimelineViewController&, AnimationEditor& e) { extendDrawing(e); })}))});
    ToolbarOptions options;
    options.scrollable = true;
    options.groups = {group};
    mContents = Toolbar::make(Toolbar::Direction::horizontal, std::move(options));
}

// Brings the groups into the order for the current hand. Calling it again is harmless, because
// each branch returns when its layout is already in place. Before build there is no toolbar and
// nothing happens.
void TimelineToolbars::arrangePlaybackToolbarGroups() {
    if (!mPlayback) return;
    const auto e = mScreen.editor();
    const auto prefs = e ? e->engine()->preferences() : nullptr;
    // Without an editor or preferences the right-hand layout applies.
    const bool left = prefs && prefs->appearance().leftHandMode;
    std::vector<std::shared_ptr<ToolbarItemGroup>> groups = mPlayback->groups();
    // Either branch removes three groups, and with fewer the erase and resize below would run past
    // the vector's ends.
    if (groups.size() < 3) return;
    if (left) {
        if (groups.front() == mCollapseGroup) return;
        // From steps, main, play, pause, clip, expand, collapse this drops the first and the last
        // two, leaving main to clip. The result is collapse, expand, main, play, pause, clip,
        // steps. Expand and collapse also swap, so collapse stays outermost on either side.
        groups.erase(groups.begin());
        groups.resize(groups.size() - 2);
        groups.insert(groups.begin(), {mCollapseGroup, mExpandGroup});
        groups.push_back(mPrevNextFrameGroup);
    } else {
        if (groups.front() == mPrevNextFrameGroup) return;
        // The exact reverse: the two leading groups and the trailing steps go, then steps return
        // to the front and expand and collapse to the end. Seven groups go in and seven come out.
        groups.erase(groups.begin(), groups.begin() + 2);
        groups.pop_back();
        groups.insert(groups.begin(), mPrevNextFrameGroup);
        groups.push_back(mExpandGroup);
        groups.push_back(mCollapseGroup);
    }
    // The work is done on a copy of the list, and the toolbar is touched only when the order has
    // changed.
    mPlayback->setGroups(std::move(groups));
}

std::shared_ptr<ui::ViewController> TimelineToolbars::makeFrameRatePopover() {
    const auto e = mScreen.editor();
    // The popover gets the clip weakly, so it does not keep it alive. Without an editor it
    // receives an empty pointer that never locks.
    return std::make_shared<FrameRatePopover>(mScreen.self(), e ? std::weak_ptr<AnimationClip>(e->currentClip()) : std::weak_ptr<AnimationClip>());
}

std::shared_ptr<ui::ViewController> TimelineToolbars::makeTransformHierarchyPopover() {
    auto content = std::make_shared<TransformHierarchyViewController>();
    content->editor = mScreen.editor();
    content->engine = mScreen.screensEngine();
    return content;
}

std::shared_ptr<ui::ViewController> TimelineToolbars::makeLoopSettingsPopover() {
    auto content = std::make_shared<ui::ViewController>();
    // The size is set before the editor test, so the early return below still gives a popover of
    // the right size.
    content->setPreferredContentSize({300, 160});
    const auto e = mScreen.editor();
    if (!e) return content;
    const auto& root = content->view();
    root->setAccessibilityIdentifier("timeline.loopSettings");
    auto title = std::make_shared<ui::Label>(graphics::Rect{{16, 16}, {250, 22}});
    title->setFont(theme::sized(theme::fontPrimarySemibold(), 20));
    title->setTextAlignment(ui::TextAlignment::left);
    title->setTextColor(theme::colors().foreground);
    title->setText(localized("loop"));
    root->addSubview(title);

    // Timeline and editor are captured weakly by the handlers below, so a popover left open keeps
    // neither alive. Edits made after they are gone are dropped.
    const std::weak_ptr<TimelineViewController> weak = mScreen.self();
    const std::weak_ptr<AnimationEditor> weakEditor = e;
    // The end an open loop shows: the clip's last content frame when the popover is made.
    const int64_t lastFrame = pemlark::lastFrame(*e);
    auto start = LabelledInput<int64_t>::make(LabelledInputStyle::singleLine());
    start->setLabel(localized("start"));
    start->setAccessibilityIdentifier("timeline.loop.start");
    start->getValue = [weakEditor] {
        const auto ed = weakEditor.lock();
        // A loop without a start of its own shows 0. The fallback is for display: nothing is
        // written to the loop until the user edits the field.
        return ed ? ed->perClipEditState().loop.start.value_or(0) : int64_t(0);
    };
    // Both ends are written through the ruler rather than directly to the edit state, while the
    // mode further down goes straight to setLoopMode.
    start->onValueChanged = [weak](const int64_t& frame) {
        if (const auto t = weak.lock()) t->ruler().setLoopStart(frame);
    };
    auto end = LabelledInput<int64_t>::make(LabelledInputStyle::singleLine());
    end->setLabel(localized("end"));
    end->setAccessibilityIdentifier("timeline.loop.end");
    end->getValue = [weakEditor, lastFrame] {
        const auto ed = weakEditor.lock();
        // An open end shows the frame captured above: with content up to frame 47 the field reads
        // 47. It stays 47 while this popover lives even if the clip grows, whereas a set end is
        // read live.
        return ed ? ed->perClipEditState().loop.end.value_or(lastFrame) : lastFrame;
    };
    end->onValueChanged = [weak](const int64_t& frame) {
        if (const auto t = weak.lock()) t->ruler().setLoopEnd(frame);
    };
    root->addSubview(start);
    root->addSubview(end);
    ui::LayoutConstraint::activate({
        start->leftAnchor().constraint(root->leftAnchor(), theme::POPOVER_INSET),
        start->rightAnchor().constraint(root->centerXAnchor(), -LOOP_COLUMN_INSET),
        end->leftAnchor().constraint(root->centerXAnchor(), LOOP_COLUMN_INSET),
        end->rightAnchor().constraint(root->rightAnchor(), -theme::POPOVER_INSET),
        start->heightAnchor().constraintEqualToConstant(theme::TEXT_FIELD_HEIGHT),
        end->heightAnchor().constraintEqualToConstant(theme::TEXT_FIELD_HEIGHT),
        start->topAnchor().constraint(root->topAnchor(), LOOP_FIELDS_TOP),
        end->centerYAnchor().constraint(start->centerYAnchor()),
    });
    // Refresh the fields after getValue is assigned, because that is where their values come from.
    start->refresh();
    end->refresh();

    auto mode = SegmentedControl<LoopMode>::create({{localized("editor.enum.loop_modes.normal"), LoopMode::normal},
                                                   {localized("editor.enum.loop_modes.boomerang"), LoopMode::boomerang}});
    mode->setAccessibilityIdentifier("timeline.loop.mode");
    // The selection is set before onValueChanged is attached, so showing the current mode cannot
    // call setLoopMode and record a change the user did not make.
    mode->select(e->perClipEditState().loop.mode);
    mode->onValueChanged = [weakEditor](const LoopMode& value) {
        if (const auto ed = weakEditor.lock()) setLoopMode(*ed, value);
    };
    root->addSubview(mode);
    ui::LayoutConstraint::activate({
        mode->leftAnchor().constraint(root->leftAnchor(), theme::POPOVER_INSET),
        mode->rightAnchor().constraint(root->rightAnchor(), -theme::POPOVER_INSET),
        mode->heightAnchor().constraintEqualToConstant(theme::SEGMENTED_CONTROL_HEIGHT),
        mode->bottomAnchor().constraint(root->bottomAnchor(), -LOOP_MODE_BOTTOM),
    });
    return content;
}

// Does nothing without an editor or its screen, since the popover is placed over that screen's
// view and not at the clip name button.
void TimelineToolbars::openScenesPopover() {
    const auto e = mScreen.editor();
    if (!e) return;
    const auto screen = e->editor()->viewController();
    if (!screen) return;
    auto content = std::make_shared<ScenesViewController>();
    content->editor = e;
    auto popover = std::make_shared<Popover>(content);
    popover->options = toolbarPopoverOptions();
    // These replace the shared defaults of radius 14 and an outline for this popover alone, as the
    // options are its own copy.
    popover->options.cornerRadius = 8;
    popover->options.showOutline = false;
    popover->sourceView = screen->view();
    // With no source rectangle, the popover has just the screen's view as its source.
    popover->sourceRect = std::nullopt;
    pemlark::present(mScreen, popover, true);
}

void TimelineToolbars::openEasingCurvePopover(const std::shared_ptr<ui::View>& from) {
    const auto e = mScreen.editor();
    // The button hides when nothing is selected, but this method is public and may be called from
    // elsewhere, so the selection is tested again.
    if (!e || e->editState().selectedChannelsOrGroups.empty()) return;
    auto content = std::make_shared<EasingCurvePopover>();
    content->editor = e;
    content->engine = mScreen.screensEngine();
    content->propertyWrapper =
        std::make_shared<TimelineEasingCurveChannelWrapper>(e, mScreen.self(), e->editState().selectedChannelsOrGroups);
    // The wrapper looks up the curve for the selected channels. If it finds none there is nothing
    // to edit, so a short notice replaces the popover. This must precede the presentation, and the
    // content made so far is simply released.
    if (!content->propertyWrapper->get()) {
        Alert::info(localized("alert.easing_curves.no_keyframes_selected.title"), "", 1.2, &mScreen);
        return;
    }
    auto popover = std::make_shared<Popover>(content);
    popover->sourceView = from;
    popover->options.permittedArrowDirections = {PopoverArrowDirection::down};
    popover->options.consumesTapForDismiss = true;
    popover->options.dismissAnimatedOnTap = true;
    popover->options.keepsOriginDuringResize = true;
    const std::weak_ptr<AnimationEditor> weakEditor = e;
    // Clears the flag that highlights the easing button, then asks for a UI and a timeline layout
    // refresh so both show the result. The flag is static and is cleared even when the editor is
    // gone; the refresh is skipped then.
    popover->willDismiss = [weakEditor] {
        EasingCurvePopover::isShowing = false;
        if (const auto ed = weakEditor.lock()) {
            ed->editor()->setNeedsRefresh(RefreshFlags::changeUILayout);
            ed->editor()->setNeedsRefresh(RefreshFlags::changeTimelineLayout);
        }
    };
    pemlark::present(mScreen, popover, true);
}

}  // namespace pemlark
