// Library resources brought into the current clip (audio as a segment of an
// audio layer, clips and videos as symbol layers) and the placement of new content layers.
#include "engine/editor/commands/Resources.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationEditorPlayback.hpp"
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/commands/ClipRecords.hpp"
#include "engine/editor/commands/Permissions.hpp"
#include "engine/editor/commands/ResourceRecords.hpp"
#include "engine/editor/history/GenericEdit.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/media/AudioClip.hpp"
#include "engine/media/VideoClip.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/audio/AudioClipLayer.hpp"
#include "engine/model/layers/background/BackgroundLayer.hpp"
#include "engine/model/layers/camera/CameraLayer.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/layers/video/VideoLayer+Capture.hpp"
#include "engine/model/layers/video/VideoLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/ui/window/AlertController.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace pemlark {
namespace {

// A new drawing from first to last on the layer holding the content layer alone, recorded as
// added (the drawing commands' addDrawingLayers without a copy source).
void resourcesAddDrawingWithContent(AnimationClip& clip, HistoryManager* history, StandardAnimationLayer& layer,
                                    int64_t first, int64_t last, const std::shared_ptr<BaseLayer>& content) {
    // Registered before the drawing list changes, so that the state recorded for undo is the old
    // one. The layer is looked up by id, so it must already be in the clip.
    if (history) history->registerModifiedLayer(clip.layers[layer.id()], clip);
    auto drawing = std::make_shared<AnimationDrawing>(GUID(), layer.id(), first, last);
    drawing->add(*content);
    clip.layers.add(content);
    if (history) history->registerAddedLayer(content, clip, false);
    clip.drawings.add(drawing);
    // Finds the first drawing that starts after the new one ends, which keeps the list in frame
    // order. With drawings at 1-10 and 30-40, a new one at 12-20 goes in front of the second; with
    // no later drawing it goes to the end. Ids that resolve to no drawing are passed over.
    const auto after = std::find_if(layer.drawings.begin(), layer.drawings.end(), [&](const GUID& id) {
        const auto other = clip.getDrawing(id);
        return other && other->start > last;
    });
    layer.drawings.insert(after, drawing->id());
    // Without a history the clip has to be told itself that the drawing is new.
    if (history) history->registerAddedDrawing(*drawing, clip);
    else clip.markDrawingAsAdded(drawing->id());
}

// The clip of a video (the import's createClipForVideo without asset and file): a hidden
// background, an audio layer carrying the video's sound when it has a duration, and the video
// layer, at the video's size and rate. Its id starts with the video's, which is how the video's
// clip is found again; what follows it keeps the id one file name (a clip's file is named by it).
std::shared_ptr<AnimationClip> resourcesCreateClipForVideo(const VideoClip& video) {
    auto clip = std::make_shared<AnimationClip>(GUID(video.id().text() + "_" + GUID().text()), video.name(),
                                                video.fps(), video.resolution());
    auto background = std::make_shared<BackgroundLayer>(GUID());
    background->visible = false;
    clip->layers.add(background);
    // The order list gets the background first, then the audio layer, then the video layer. The
    // sound layer is not listed, since it is reached through its drawing.
    clip->data.animationLayerOrder.push_back(background->id());
    auto audioLayer = std::make_shared<StandardAnimationLayer>(GUID());
    audioLayer->isAudioLayer = true;
    audioLayer->name = localized("layer.semantic_name.audio");
    auto sound = std::make_shared<AudioClipLayer>(GUID());
    sound->videoClip = video.handle();
    // Whole frames, rounded down: 2.5 seconds at 24 frames per second give 60. The lower bound of
    // 1 keeps the range 1 to frames valid for a very short or zero duration.
    const int64_t frames = std::max<int64_t>(1, int64_t(std::trunc(video.duration() * video.fps())));
    auto drawing = std::make_shared<AnimationDrawing>(GUID(), audioLayer->id(), 1, frames);
    drawing->add(*sound);
    audioLayer->drawings.push_back(drawing->id());
    clip->layers.add(sound);
    clip->layers.add(audioLayer);
    clip->drawings.add(drawing);
    clip->data.animationLayerOrder.push_back(audioLayer->id());
    auto videoLayer = std::make_shared<VideoLayer>(video.handle());
    clip->layers.add(videoLayer);
    clip->data.animationLayerOrder.push_back(videoLayer->id());
    // The clip is built outside any history, so its layers and its drawing are marked as added by
    // hand.
    for (const auto& [id, layer] : clip->layers) clip->markLayerAsAdded(id);
    clip->markDrawingAsAdded(drawing->id());
    return clip;
}

// Whether the clip is the other clip or shows it through its symbol layers, at any depth.
bool showsClip(const AnimationClip& clip, const GUID& shown, AnimationClipManager& clips, const GUID& projectId,
               std::unordered_set<GUID>& visited) {
    // Tested before the visited set, so reaching the sought clip ends the search at once. With A
    // open and B being inserted, B showing C and C showing A, the recursion goes B, C, A and
    // returns true.
    if (clip.id() == shown) return true;
    // A clip met before has either been searched without a hit or is still being searched further
    // up, so false is right in both cases. This also ends the recursion on clips that show each
    // other. An inner clip that cannot be loaded counts as not showing the sought one.
    if (!visited.insert(clip.id()).second) return false;
    for (const auto& [_, layer] : clip.layers)
        if (const auto* symbol = layerAs<SymbolLayer>(layer.get()))
            if (const auto inner = clips.get(symbol->clip, projectId);
                inner && showsClip(*inner, shown, clips, projectId, visited))
                return true;
    return false;
}

// A symbol of a clip that shows the open clip would show itself, which draws nothing.
void refuseClipInsideItself(AnimationEditor& editor, const AnimationClip& clip) {
    logWrite(LogHandle::defaultLog(), LogType::error,
             "AnimationEditor: the clip " + clip.id().text() + " shows the open clip; it is not placed in it");
    const auto alert = ui::AlertController::make(localized("alert.error.clip_inside_itself.title"),
                                                 localized("alert.error.clip_inside_itself.message"),
                                                 ui::AlertControllerStyle::alert);
    alert->addAction({localized("alert.ok"), ui::AlertActionStyle::default_, {}});
    // Without a view controller there is nothing to present on, and the log entry is the only
    // trace.
    if (const auto view = editor.editor()->viewController()) Alert::presentOrNotify(alert, *view, true);
}

}  // namespace

// Each of the three branches does its reading and refusing first and opens the edit step
// afterwards. The early returns therefore leave no step open, and the single endEdits at the
// bottom closes the one that the taken branch began. A new branch has to keep to this order.
void insertResource(AnimationEditor& editor, const InsertResourceAction& action) {
    const auto history = editor.history();
    const auto resources = editor.projectResources();
    const auto& clips = editor.engine()->animationClips();
    if (const auto* audio = std::get_if<InsertResourceAction::Audio>(&action.handle)) {
        // The capture taken to read the name and duration goes with this scope.
        const auto& manager = editor.engine()->resourceManager();
        const ResourceManager::AutoreleasedResource<AudioClip> captured(
            std::dynamic_pointer_cast<AudioClip>(manager->tryGetAndCapture(std::make_shared<AudioClipHandle>(audio->handle), false)),
            manager);
        // A placeholder counts as unreadable: its name and duration would not be those of the real
        // sound.
        if (!captured.value() || captured->isPlaceholder()) {
            refuseUnreadableResource(editor, "audio clip", audio->handle.id());
            return;
        }
        if (history) {
            history->beginEdits();
            history->setEditName(action.localizationKey);
        }
        auto sound = std::make_shared<AudioClipLayer>(GUID());
        sound->audioClip = audio->handle;
        const PerClipEditState& state = editor.perClipEditState();
        const int64_t first = state.newDrawingStartLocation == NewDrawingStartLocation::currentFrame
                                  ? editor.currentFrame()
                                  : 1;
        // The length is counted in frames of the open clip and rounded down. A sound of 3.2
        // seconds at 12 frames per second gives 38 frames, so one starting at frame 5 ends at
        // frame 42. If the length comes out as 0, the max below still leaves one frame.
        const int64_t length = int64_t(std::trunc(captured->duration() * double(editor.currentClip()->data.fps)));
        const int64_t last = std::max(first, first + length - 1);
        std::shared_ptr<StandardAnimationLayer> target;
        // The selected layer is reused on request if it is an audio layer of the open clip with
        // room for the whole segment. In every other case target stays empty and a new audio layer
        // is made below.
        if (audio->addAudioClipToCurrentAudioLayerIfPossible)
            if (const auto selected = layerAs<StandardAnimationLayer>(
                    getSelectedAnimationLayer(editor));
                selected && selected->isAudioLayer && editor.currentClip()->layers.contains(selected->id())) {
                const bool overlaps = std::any_of(selected->drawings.begin(), selected->drawings.end(), [&](const GUID& id) {
                    const auto d = editor.currentClip()->getDrawing(id);
                    // Both ends are inclusive: a drawing at 10-20 collides with a segment at
                    // 20-30, as they share frame 20. Drawings whose end lies before their start
                    // occupy no frame and are ignored.
                    return d && d->end >= d->start && d->start <= last && d->end >= first;
                });
                if (!overlaps) target = selected;
            }
        if (!target) {
            target = std::make_shared<StandardAnimationLayer>(GUID());
            target->isAudioLayer = true;
            target->name = captured->name().empty() ? localized("layer.semantic_name.audio") : captured->name();
            editor.currentClip()->layers.add(target);
            if (history) {
                history->registerAddedLayer(target, *editor.currentClip(), false);
                // Has to come before the push_back into the layer order below, so that undo gets
                // the order without the new layer.
                history->registerClipDataChange(editor.currentClip()->data);
            } else {
                editor.currentClip()->markLayerAsAdded(target->id());
            }
            editor.currentClip()->data.animationLayerOrder.push_back(target->id());
        }
        // From here an existing and a new target are treated alike. A new one had to enter the
        // clip first, because the helper looks the layer up there by id.
        resourcesAddDrawingWithContent(*editor.currentClip(), history.get(), *target, first, last, sound);
        editor.editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
        editor.editor()->setNeedsRefresh(RefreshFlags::addLayer);
        editor.setNeedsRender();
        selectLayer(editor, target->id(), true);
    } else if (const auto* video = std::get_if<VideoClipHandle>(&action.handle)) {
        // A video already placed once has a clip whose id begins with the video's id, as
        // resourcesCreateClipForVideo builds it. The first such clip is reused, so placing the
        // video again does not create a second clip.
        std::optional<AnimationClipHandle> videoClip;
        for (const auto& handle : resources->animations.value())
            if (handle.id.text().starts_with(video->id().text())) {
                videoClip = handle;
                break;
            }
        std::shared_ptr<AnimationClip> clip;
        if (videoClip) {
            // If the known clip cannot be loaded, the insert is refused below; no replacement is
            // built from the video.
            clip = clips->get(*videoClip, editor.project()->id());
        } else {
            auto captured = captureVideoClip(*video, *editor.engine()->resourceManager());
            if (captured.value() && !captured->isPlaceholder()) {
                clip = resourcesCreateClipForVideo(*captured.value());
                // The manager must know the clip before it is placed, because importAssetAsDrawing
                // fetches it again by its handle to count its frames.
                clips->add(clip);
            }
        }
        if (!clip) {
            refuseUnreadableResource(editor, "video clip", video->id());
            return;
        }
        if (history) {
            history->beginEdits();
            history->setEditName(action.localizationKey);
        }
        // A reused clip was found in this very list, so just a newly made one is added.
        if (!videoClip) resources->add(clip->getHandle());
        insertClipAsSymbol(editor, *clip);
    } else {
        const auto& handle = std::get<AnimationClipHandle>(action.handle);
        const auto clip = clips->get(handle, editor.project()->id());
        if (!clip) {
            refuseUnreadableResource(editor, "clip", handle.id);
            return;
        }
        // Checked before the edit step opens. The visited set starts empty for each insert, as its
        // contents are valid for one search only.
        if (std::unordered_set<GUID> visited;
            showsClip(*clip, editor.currentClip()->id(), *clips, editor.project()->id(), visited)) {
            refuseClipInsideItself(editor, *clip);
            return;
        }
        if (history) {
            history->beginEdits();
            history->setEditName(action.localizationKey);
        }
        insertClipAsSymbol(editor, *clip);
    }
    editor.setNeedsRender();
    editor.editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
    // Closes the step opened in the branch. The helpers called in between open and close their own
    // pairs inside it.
    if (history) history->endEdits();
}

// Works out how long the symbol should stay on screen, then leaves fitting and placing to
// importAssetAsDrawing.
void insertClipAsSymbol(AnimationEditor& editor, AnimationClip& clip) {
    const auto history = editor.history();
    if (history) history->beginEdits();
    auto symbol = std::make_shared<SymbolLayer>(clip.getHandle());
    symbol->name = localized("layer") + " 1";
    // The inserted clip's canvas stands for its content bounds.
    const Float2 size{float(clip.resolution.width), float(clip.resolution.height)};
    // The last frame on which the inserted clip still shows something, counted at that clip's own
    // rate.
    const int64_t length = clip.getLastFrames(editor.engine()->resourceManager().get()).lastGloballyVisibleFrame;
    int64_t duration = 1;
    // A still clip has no length of its own and gets the default drawing duration. A moving one
    // keeps its playing time across frame rates: 24 frames at 12 per second become 48 in a clip
    // running at 24. The lower bound of 1 catches short clips brought to a slower rate, such as 2
    // frames at 60 per second going into 12, which round to 0.
    if (length <= 1) duration = editor.perClipEditState().defaultDrawingDuration;
    else
        duration = std::max<int64_t>(
            1, int64_t(std::round(double(editor.currentClip()->data.fps) / double(clip.data.fps) * double(length))));
    importAssetAsDrawing(editor, symbol, clip.name(), duration, Float2{0, 0}, size);
    if (history) history->endEdits();
}

// Works in three stages: it finds the target frame and fits a symbol into it, decides between an
// existing drawing and a new layer, then adds the content and records it. The decision can still
// switch to a new layer when no drawing is able to take the content.
void importAssetAsDrawing(AnimationEditor& editor, std::shared_ptr<BaseLayer> layer, std::optional<std::string> name,
                          int64_t duration, Float2 origin, Float2 size) {
    const auto history = editor.history();
    if (history) {
        history->beginEdits();
        history->setEditName("action.import_asset");
    }
    AnimationClip& clip = *editor.currentClip();
    Float2 targetOrigin{0, 0};
    // The canvas is the fallback target. It stays in force when the clip has no camera layer or
    // when the camera yields no bounds.
    Float2 targetSize{float(editor.editor()->options().pixelLayerSize.x),
                      float(editor.editor()->options().pixelLayerSize.y)};
    if (clip.data.cameraLayer)
        if (const auto camera = layerAs<CameraLayer>(clip.layers[*clip.data.cameraLayer])) {
            BoundsQueryContext context(clip, editor.currentRenderData(), editor.project()->id());
            context.parentClipIds = {clip.id()};
            context.projectResources = editor.projectResources().get();
            context.services = &editor.renderDataServices();
            if (const auto bounds = camera->calculateBoundsInWorldSpace(context, std::nullopt)) {
                targetOrigin = {bounds->origin.x, bounds->origin.y};
                targetSize = {bounds->size.x, bounds->size.y};
            }
        }
    Float2 scale{1, 1};
    // Content is shrunk to fit but not enlarged. A 4000 by 1000 image in a 1920 by 1080 frame gets
    // min(0.48, 1.08) = 0.48 on both axes, so its proportions hold. A zero size skips the division
    // and keeps scale 1.
    if ((size.x > targetSize.x || size.y > targetSize.y) && size.x > 0 && size.y > 0) {
        const float s = std::min(targetSize.x / size.x, targetSize.y / size.y);
        scale = {s, s};
    }
    // Pivot and position are the two centres, so the symbol sits in the middle of the frame at
    // whatever scale was chosen. For content of 800 by 600 at the origin in a 1920 by 1080 frame
    // they are (400, 300) and (960, 540). Layers of other types keep the transform they came with.
    if (const auto symbol = layerAs<SymbolLayer>(layer)) {
        symbol->transform.pivot = origin + size / 2.0f;
        symbol->transform.position = targetOrigin + targetSize / 2.0f;
        symbol->transform.scale = scale;
    }
    // The preference is the starting point. A symbol whose clip is visible up to frame 2 or later
    // overrides it, so that moving content gets a drawing of its own length instead of the span of
    // an existing one.
    bool newLayer = !editor.engine()->preferences()->importSettings().insertImagesIntoExistingDrawing;
    if (const auto symbol = layerAs<SymbolLayer>(layer))
        if (const auto shown = editor.engine()->animationClips()->get(symbol->clip, editor.project()->id());
            shown && shown->getLastFrames(editor.engine()->resourceManager().get()).lastGloballyVisibleFrame >= 2)
            newLayer = true;

    std::shared_ptr<AnimationDrawing> drawing;
    if (!newLayer) {
        // First choice is the selected drawing, provided it belongs to a frame-by-frame layer
        // without sound that may be edited. The check for a locked or hidden layer is waived here
        // if the editor allows all edits.
        const auto& selected = editor.editState().selectedDrawing;
        if (selected)
            if (const auto candidate = clip.getDrawing(*selected); candidate && candidate->layerId)
                if (const auto owner = layerAs<StandardAnimationLayer>(clip.layers[*candidate->layerId]);
                    owner && !owner->isAudioLayer &&
                    (allowAllEditsRegardlessOfLayerLockedStateOrVisibility(*editor.editor()) ||
                     !disallowedEditInfo(editor, owner->id(), std::nullopt, false)))
                    drawing = candidate;
        if (!drawing) {
            // The selected frame-by-frame layer's drawing at the frame, made when none is there.
            if (const auto owner = layerAs<StandardAnimationLayer>(
                    getSelectedAnimationLayer(editor));
                owner && !owner->isAudioLayer && !disallowedEditInfo(editor, owner->id(), std::nullopt, false)) {
                drawing = exposedDrawing(editor, *owner, editor.currentFrame());
                // The exposed drawing may lie elsewhere on the timeline, so its range is compared
                // with the current frame before it is used. With the current frame at 15, a
                // drawing at 1-10 is passed over and a new one is made at 15.
                if (!drawing || drawing->start > editor.currentFrame() || drawing->end < editor.currentFrame())
                    drawing = addDrawingAtCurrentFrame(editor, owner->id(), nullptr);
            }
        }
        // No drawing to take it: a new layer of its own.
        if (!drawing) newLayer = true;
    }
    if (!newLayer) {
        // The drawing is recorded before the layer joins it, so that undo can bring back its
        // former content. During undo or redo this record is skipped.
        if (history && !history->duringUndoRedo()) history->registerModifiedDrawing(*drawing, clip);
        drawing->add(*layer);
        clip.layers.add(layer);
        if (history) history->registerAddedLayer(layer, clip, false);
        editor.editor()->setSelectedLayer(layer->id());
    } else {
        auto sequence = std::make_shared<StandardAnimationLayer>(GUID());
        if (name) sequence->name = *name;
        const int64_t start = editor.perClipEditState().newDrawingStartLocation == NewDrawingStartLocation::currentFrame
                                  ? editor.currentFrame()
                                  : 1;
        // The drawing is stretched so that the current frame falls inside it and the new content
        // is visible at once. Starting at frame 1 with a duration of 12 while frame 30 is shown,
        // it covers 1-30; starting at the current frame 30, it covers 30-41.
        const int64_t end = std::max(editor.currentFrame(), start + duration - 1);
        auto made = std::make_shared<AnimationDrawing>(GUID(), sequence->id(), start, end);
        made->add(*layer);
        sequence->drawings = {made->id()};
        // The sequence layer, its drawing and the content all enter the clip before placing, since
        // placeNewAnimationLayer adds just the id to an order list and expects the layer itself to
        // be there.
        clip.layers.add(sequence);
        clip.drawings.add(made);
        clip.layers.add(layer);
        if (history) {
            history->registerAddedLayer(sequence, clip, false);
            history->registerAddedDrawing(*made, clip);
            history->registerAddedLayer(layer, clip, false);
        }
        // Placing comes before selecting: it reads the current selection to find the neighbour,
        // and that has to be the layer selected before the import.
        placeNewAnimationLayer(editor, sequence);
        selectLayer(editor, sequence->id(), true);
    }
    editor.setNeedsRender();
    editor.editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
    editor.editor()->setNeedsRefresh(RefreshFlags::addLayer);
    if (history) history->endEdits();
}

// Gives the new layer its place either among the children of a group or in the clip's top-level
// order, not in both. The place is directly after the selected layer; without a usable selection
// it is the end of the top level.
void placeNewAnimationLayer(AnimationEditor& editor, const std::shared_ptr<BaseLayer>& layer) {
    AnimationClip& clip = *editor.currentClip();
    const auto history = editor.history();
    const auto selected = editor.editState().selectedAnimationLayer;
    // The selected layer's parent group (none: the top level) and its index among its siblings.
    std::optional<GUID> parent;
    // Zero-based, and counted in the list where the selected layer was found: the top-level order
    // or the children of its group. It stays empty if the selected id is in neither. Wherever
    // parent is set, index is set too, which the dereference further down relies on.
    std::optional<int64_t> index;
    if (selected) {
        const auto& order = clip.data.animationLayerOrder;
        if (const auto it = std::find(order.begin(), order.end(), *selected); it != order.end()) index = it - order.begin();
        // Groups are searched by their child lists, so a layer nested at any depth is found. A hit
        // replaces the top-level index with the one inside the group.
        for (const auto& [id, candidate] : clip.layers)
            if (const auto group = layerAs<GroupLayer>(candidate))
                if (const auto it = std::find(group->children.begin(), group->children.end(), *selected);
                    it != group->children.end()) {
                    parent = id;
                    index = it - group->children.begin();
                    break;
                }
    }
    // A selected top-level group takes the layer itself.
    if (index && !parent && layerAs<GroupLayer>(clip.layers[*selected])) parent = selected;
    if (parent)
        if (const auto group = layerAs<GroupLayer>(clip.layers[*parent])) {
            // One past the selected sibling, held within the list. When the group itself is the
            // selected layer, the index is the group's own top-level one: a group at position 0
            // with 3 children takes the layer at 1, a group at position 5 takes it at the end, 3.
            const int64_t at = std::min<int64_t>(int64_t(group->children.size()), *index + 1);
            // The group's snapshot keeps its children for undo; the new layer is undone whole.
            if (history) history->registerModifiedLayer(group, clip);
            group->children.insert(group->children.begin() + at, layer->id());
            // The link is kept on both sides: the group lists the child, and the child names its
            // group.
            layer->parentGroupId = group->id();
            clip.markLayerAsUpdated(group->id());
            // Returns before the top-level order is touched, as a grouped layer is reached through
            // its group.
            return;
        }
    // The clip data is recorded while the order still lacks the new id, so undo restores the
    // former order.
    if (history) history->registerClipDataChange(clip.data);
    auto& order = clip.data.animationLayerOrder;
    // With the selected layer at index 2 of 5, the new one is inserted at 3 and the later ones
    // move up.
    if (index) order.insert(order.begin() + std::min<int64_t>(int64_t(order.size()), *index + 1), layer->id());
    else order.push_back(layer->id());
}

}  // namespace pemlark
