/*
 * Draws the cells of the timeline's rows and turns drags on their edges into retiming edits. A
 * refresh works out a thumbnail grid or a list of audio segments and stores it; a scroll reuses
 * that to place image views for the visible part and to register their requests with the thumbnail
 * manager. Images return through callbacks that hold the cell weakly and look the request up in
 * the latest layout's map, so an answer for a slot that has gone is dropped. Drags on a drawing or
 * group pass a permission check before the clip changes. The remaining cells show a colour or
 * pattern and observe the theme from their first refresh.
 */
#include "engine/ui/timeline/TimelineCells.hpp"

#include "engine/core/Preferences.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/commands/DrawingMoves.hpp"
#include "engine/editor/commands/Keyframes.hpp"
#include "engine/editor/commands/Permissions.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/media/AudioClip.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/audio/AudioClipLayer.hpp"
#include "engine/model/layers/group/GroupLayer+Properties.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/thumbnails/ThumbnailManager.hpp"
#include "engine/thumbnails/ThumbnailResources.hpp"
#include "engine/toolkit/ThemeStyles.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/toolkit/icons/Pattern.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/timeline/DrawingRetimingHandles.hpp"
#include "engine/ui/timeline/TimelineTaps.hpp"
#include "engine/ui/timeline/TimelineViewController.hpp"
#include "platform/image/SharedImage.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/core/Image.hpp"
#include "platform/ui/core/Layer.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace pemlark {
namespace {

using M = TimelineMetrics;
// Lifts a selected cell in front of its neighbours, which would otherwise cover the handles that
// stick out past its edges.
constexpr double SELECTED_Z = 3.4028234663852886e38;  // the largest finite single-precision value

// None once the timeline's editor is gone.
std::shared_ptr<ThumbnailManager> thumbnailManager(const TimelineViewController& timeline) {
    const auto screens = timeline.editor() ? timeline.screensEngine() : nullptr;
    return screens ? screens->thumbnailManager() : nullptr;
}

// A thumbnail without an image becomes null, and callers pass that on to the image view, which
// then shows nothing.
std::shared_ptr<const ui::Image> uiImage(const ThumbnailImage& image) {
    if (!image) return nullptr;
    return ui::Image::make(image->pixels(), image->scale());
}

// The checker is the default: without an editor or preferences the answer is true.
bool thumbnailCheckerPattern(const std::shared_ptr<AnimationEditor>& editor) {
    const auto preferences = editor ? editor->engine()->preferences() : nullptr;
    return !preferences || preferences->appearance().thumbnailCheckerPattern;
}

// Pins the handles to the cell: 1 point out on the left, 2 on the right.
void placeHandles(ui::View& cell, DrawingRetimingHandles& handles) {
    // A cell 40 points wide gets handles from -1 to 42, a width of 43. The layout runs at once, so
    // the handles sit right before the next layout pass.
    const graphics::Rect b = cell.bounds();
    handles.setFrame({{b.minX() - 1, b.minY()}, {b.size.width + 3, b.size.height}});
    handles.layoutSubviews();
}

// Shrinks and grows only at the end of the pool, so view k stays the same object and keeps its
// image from one layout to the next. Callers match views to slots by position.
void resizePool(std::vector<std::shared_ptr<ui::ImageView>>& pool, size_t count, ui::View& container) {
    while (pool.size() > count) {
        pool.back()->removeFromSuperview();
        pool.pop_back();
    }
    while (pool.size() < count) {
        auto view = std::make_shared<ui::ImageView>();
        view->setContentMode(ui::ContentMode::scaleAspectFit);
        container.addSubview(view);
        pool.push_back(view);
    }
}

// Registers the handle's thumbnail; the callback holds the cell weakly.
template <class Cell>
void defineDrawingThumbnail(const std::shared_ptr<ThumbnailManager>& manager,
                            const DrawingOrTimelineGroupThumbnailHandle& handle, const std::weak_ptr<Cell>& weak,
                            void (Cell::*apply)(const DrawingOrTimelineGroupThumbnailHandle&,
                                                const std::shared_ptr<const ui::Image>&, bool)) {
    // Thumbnails are registered only while beginDefiningActiveThumbnailCalls is above 0. Outside
    // that window a layout still moves the image views and renews the handle map, but requests no
    // images.
    if (!manager || manager->drawingThumbnails.beginDefiningActiveThumbnailCalls <= 0) return;
    manager->drawingThumbnails.defineActiveThumbnail(handle, [weak, apply](const ThumbnailManager::DrawingThumbnails::Update& u) {
        const auto cell = weak.lock();
        if (!cell) return;
        ((*cell).*apply)(u.thumbHandle, uiImage(u.thumbnail->image()),
                         u.updateState == OnUpdateState::refreshThumbnailAlreadyCaptured);
    });
}

// A locked or hidden row refuses the drag; its alert shows once, at the start.
bool disallowed(AnimationEditor& editor, const GUID& layerId, ContinuousInputState s) {
    // The editor-wide permission is asked first and lets the drag through without looking at the
    // layer's state.
    if (allowAllEditsRegardlessOfLayerLockedStateOrVisibility(*editor.editor())) return false;
    const std::optional<DisallowedLayerEditInfo> info = disallowedEditInfo(editor, layerId, std::nullopt, true);
    if (!info) return false;
    if (s == ContinuousInputState::began) showDisallowedLayerEditAlert(editor, *info);
    return true;
}

// The right edge of a group bar: one merged edit of its end frame per drag.
void setGroupEndFrame(AnimationEditor& editor, GroupLayer& group, int64_t end) {
    // The beginning and end of the edit are paired on the same history pointer, so they stay
    // balanced when there is no history; the end frame is then changed without them.
    const auto history = editor.history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName("action.retime_group");
    }
    (void)edit(*editor.editor(), "", group, groupLayerProperties().endFrame, std::optional<int64_t>(end));
    if (history) history->endEdits();
    editor.editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
}

}  // namespace

// --- AnimationDrawingCell ----------------------------------------------------------------------

AnimationDrawingCell::AnimationDrawingCell(graphics::Rect frame) : CollectionViewProCell(frame) {
    mBackdrop = std::make_shared<ui::ImageView>();
    mBackdrop->setContentMode(ui::ContentMode::scaleAspectFill);
    mBackdrop->setClipsToBounds(true);
    // The backdrop goes in before the container so that the checker lies behind the thumbnails.
    addSubview(mBackdrop);
    mContainer = std::make_shared<ui::View>();
    // The last slot may span frames past the drawing's end: its thumbnail stops at the cell's.
    mContainer->setClipsToBounds(true);
    mContainer->setUserInteractionEnabled(false);
    addSubview(mContainer);
}

AnimationDrawingCell::~AnimationDrawingCell() {
    if (mAudio)
        for (auto& v : mAudio->audioThumbnailImageViews) v.imageView->removeFromSuperview();
    if (mThumbnails)
        for (auto& v : mThumbnails->drawingThumbnailImageViews) v->removeFromSuperview();
}

std::shared_ptr<AnimationDrawingCell> AnimationDrawingCell::self() {
    return std::static_pointer_cast<AnimationDrawingCell>(shared_from_this());
}

// Answers in the cell's own coordinates. When the clip is gone or no longer holds the drawing, the
// result is an empty rectangle.
graphics::Rect AnimationDrawingCell::frameRect(int64_t frame) const {
    const auto c = clip.lock();
    const auto drawing = c ? c->drawings[id] : nullptr;
    if (!drawing) return {};
    return timeline::frameRectInDrawingCell(frame, drawing->start, drawing->end, bounds().size);
}

// Moves the scroll view's visible area into the cell's coordinates. With the content scrolled to x
// 500 and the cell starting at 420 the area starts at 80; scrolled to 300 it starts at -120, so it
// is not limited to the cell. Without a scroll view the whole cell counts as visible.
graphics::Rect AnimationDrawingCell::visibleRect() const {
    const auto t = timeline.lock();
    const auto rows = t ? t->rows() : nullptr;
    const auto scroll = rows ? rows->scrollView() : nullptr;
    if (!scroll) return bounds();
    const graphics::Point o = scroll->contentOffset();
    const graphics::Rect f = frame();
    return {{o.x - f.minX(), o.y - f.minY()}, scroll->bounds().size};
}

// Makes the handles once, on the first selection. The closures read the cell's id when they run
// rather than storing it, so they still act on the right drawing after the cell has been reused
// for another.
void AnimationDrawingCell::setUpRetimingHandles() {
    if (mRetimingHandles) return;
    mRetimingHandles = DrawingRetimingHandles::make();
    mRetimingHandles->setTimeline(timeline);
    // The cell owns the handles and the handles own these closures, so a strong pointer here would
    // keep the cell alive forever.
    const std::weak_ptr<AnimationDrawingCell> weak = self();
    for (const auto& handle : {mRetimingHandles->leftHandle, mRetimingHandles->rightHandle})
        handle->getDrawingId = [weak]() -> std::optional<GUID> {
            const auto cell = weak.lock();
            return cell ? std::optional<GUID>(cell->id) : std::nullopt;
        };
    const auto retime = [weak](int64_t f, ContinuousInputState s, bool left) {
        const auto cell = weak.lock();
        const auto t = cell ? cell->timeline.lock() : nullptr;
        const auto editor = t ? t->editor() : nullptr;
        if (!editor) return;
        const auto& nodes = t->layerHierarchy()->nodes();
        // Sections of the rows correspond to nodes of the layer hierarchy. The hierarchy may have
        // changed since the cell was placed, so the index is checked before it is used to find the
        // layer.
        if (cell->indexPath.section < 0 || cell->indexPath.section >= int64_t(nodes.size())) return;
        const GUID layerId = nodes[size_t(cell->indexPath.section)].id;
        if (disallowed(*editor, layerId, s)) return;
        const auto drawing = editor->currentClip()->drawings[cell->id];
        if (!drawing) return;
        RetimeDrawingAction action;
        // The drag retimes the whole selection, not just this cell's drawing. A set is used
        // because the primary selection may also be among the secondary ones, and a drawing must
        // not be entered twice.
        std::unordered_set<GUID> ids = editor->editState().secondarySelectedAnimationDrawings;
        const auto rows = t->rows();
        if (rows && rows->primarySelection()) ids.insert(*rows->primarySelection());
        for (const GUID& id : ids) {
            const auto other = rows ? rows->cell(id) : nullptr;
            // The layer of a selected drawing is found through its cell's section, so a drawing
            // for which the rows return no cell is left out of the action.
            if (!other || other->indexPath.section < 0 || other->indexPath.section >= int64_t(nodes.size())) continue;
            action.drawings.push_back({id, nodes[size_t(other->indexPath.section)].id});
        }
        if (left) {
            // The change is relative to the drawing's present start: start 5 dragged to frame 3
            // gives -2. Since the start is read again on each drag event, the steps do not add up
            // twice.
            action.startFrameChange = f - drawing->start;
        } else {
            // The start is remembered when the drag begins because later events need to know how
            // far the drawing has shifted since then. Dropping this line would leave the next
            // formula with a value from an earlier drag.
            if (s == ContinuousInputState::began) cell->mRetimingTempData->intialDrawingStart = drawing->start;
            // The distance from the present end to the dragged frame, plus how far the start has
            // moved since the drag began. With a remembered start of 10, a present start of 12, an
            // end of 16 and the handle at 17 this is 1 + 2 = 3. Frames below 1 count as 1.
            action.endFrameChange =
                (std::max(f, int64_t(1)) - drawing->end) + (drawing->start - cell->mRetimingTempData->intialDrawingStart);
        }
        tryRetimeDrawings(*editor, action);
        // With a single drawing in the action the current frame is kept within it: at frame 9 with
        // an end of 7 it moves to 7. With several drawings it stays where it is.
        if (action.drawings.size() == 1) {
            if (editor->currentFrame() < drawing->start) editor->setCurrentFrame(drawing->start);
            else if (editor->currentFrame() > drawing->end) editor->setCurrentFrame(drawing->end);
        }
    };
    mRetimingHandles->leftHandle->onDrag = [retime](int64_t f, ContinuousInputState s) { retime(f, s, true); };
    mRetimingHandles->rightHandle->onDrag = [retime](int64_t f, ContinuousInputState s) { retime(f, s, false); };
    const auto t = timeline.lock();
    const auto editor = t ? t->editor() : nullptr;
    if (editor) mRetimingHandles->connect(editor->history());
}

void AnimationDrawingCell::setSelected(bool selected, bool secondary) {
    CollectionViewProCell::setSelected(selected, secondary);
    // An audio cell is raised like the others but gets no retiming handles. On deselection the
    // handles leave the view tree but are kept for the next selection, which is why the timeline
    // is handed to them again here.
    if (selected && !isAudioClip) {
        setUpRetimingHandles();
        mRetimingHandles->setTimeline(timeline);
        if (!mRetimingHandles->superview()) addSubview(mRetimingHandles);
        mRetimingHandles->setHidden(false);
        placeHandles(*this, *mRetimingHandles);
        layer().setZPosition(SELECTED_Z);
    } else if (selected) {
        layer().setZPosition(SELECTED_Z);
    } else {
        if (mRetimingHandles) {
            mRetimingHandles->removeFromSuperview();
            mRetimingHandles->setHidden(true);
        }
        layer().setZPosition(0);
    }
}

bool AnimationDrawingCell::pointInside(graphics::Point p, const ui::Event* event) const {
    // The handles reach past the cell's bounds, where the normal test would refuse the touch. They
    // are asked first, and only while they are attached and shown.
    if (mRetimingHandles && mRetimingHandles->superview() && !mRetimingHandles->isHidden() &&
        mRetimingHandles->pointInside(convertToView(p, mRetimingHandles.get()), event))
        return true;
    return CollectionViewProCell::pointInside(p, event);
}

void AnimationDrawingCell::refresh() {
    const auto t = timeline.lock();
    const auto editor = t ? t->editor() : nullptr;
    if (!editor) return;
    styleDrawingCellCornerRadius(*this);
    // The container clips its thumbnails and the backdrop clips its checker, so both need the
    // cell's corner radius or their square corners would show.
    mContainer->layer().setCornerRadius(layer().cornerRadius());
    mBackdrop->layer().setCornerRadius(layer().cornerRadius());
    if (mRetimingHandles && mRetimingHandles->superview()) placeHandles(*this, *mRetimingHandles);
    setAccessibilityIdentifier("timeline.cell." + id.text());
    if (isAudioClip) {
        refreshAudioContent();
        setClipsToBounds(true);
        return;
    }
    // A drawing cell must not clip, since the retiming handles stick out of it; the audio branch
    // above does clip. The cell may have shown audio before, so its segment views are removed as
    // well.
    setClipsToBounds(false);
    removeAudioThumbnails();
    const auto c = clip.lock();
    const auto drawing = c ? c->drawings[id] : nullptr;
    if (!drawing) return;
    if (!mThumbnails) mThumbnails.emplace();
    mContainer->setBackgroundColor(std::nullopt);
    const auto& colors = theme::colors();
    const double wp = t->taps().thumbnailFrameWidth();
    const graphics::Size size = bounds().size;
    const bool checker = thumbnailCheckerPattern(editor);
    if (drawing->isEmpty(*c)) {
        // An empty drawing shows one box a thumbnail frame wide, at least 20 points but never
        // wider than the cell: a frame width of 12 in a cell of 100 gives 20, 60 gives 60, and a
        // cell of 15 gives 15.
        const graphics::Rect box{{0, 0}, {std::min(std::max(wp, 20.0), size.width), size.height}};
        mContainer->setFrame(box);
        mBackdrop->setFrame(box);
        mBackdrop->setBackgroundColor(checker ? std::optional<ui::Color>(Pattern::checker_pattern()) : std::nullopt);
        setBackgroundColor(colors.foreground_20);
        // A drawing that has just become empty still has its old grid. The count goes to 0 and the
        // slots are worked out again; later refreshes skip this because the count is already 0.
        if (mThumbnails->maxDrawingThumbnailCount > 0) {
            mThumbnails->maxDrawingThumbnailCount = 0;
            refreshVisibleDrawingThumbnails();
        }
        return;
    }
    mContainer->setFrame(bounds());
    // Below this width the cell gets a flat dark colour and the backdrop is cleared.
    if (size.width < M::MIN_SINGLE_FRAME_WIDTH_FOR_DRAWING_THUMBNAILS) {
        setBackgroundColor(colors.foregroundDark_90);
        mBackdrop->setBackgroundColor(std::nullopt);
    } else {
        // The checker shows through transparent pixels of the first frame's thumbnail.
        setBackgroundColor(colors.foreground_40);
        mBackdrop->setBackgroundColor(checker ? Pattern::checker_pattern() : colors.foregroundDark);
    }
    const timeline::ThumbnailGrid grid = timeline::drawingThumbnailGrid(size.width, wp);
    // The grid is stored because scrolling lays the slots out again from these values without
    // running a full refresh.
    mThumbnails->numberOfFramesPerThumbnail = grid.numberOfFramesPerThumbnail;
    mThumbnails->thumbnailWidth = grid.thumbnailWidth;
    mThumbnails->maxDrawingThumbnailCount = grid.maxThumbnailCount;
    // Serves as a template: the layout copies this handle for each visible slot and replaces only
    // the local frame, so project, clip and drawing stay the same.
    mThumbnails->firstDrawingThumbnailHandle =
        DrawingOrTimelineGroupThumbnailHandle{editor->project()->id(), c->id(), drawing->id(), 0};
    refreshVisibleDrawingThumbnails();
    mThumbnails->lastDrawingModifiedDateForThumbnailRefresh = drawing->calculateLastModifiedDate(*c);
}

void AnimationDrawingCell::refreshVisibleDrawingThumbnails() {
    const auto t = timeline.lock();
    if (!t || isAudioClip || !mThumbnails) return;
    const graphics::Rect v = visibleRect();
    const graphics::Size size = bounds().size;
    timeline::ThumbnailGrid grid{mThumbnails->numberOfFramesPerThumbnail, mThumbnails->thumbnailWidth,
                                 mThumbnails->maxDrawingThumbnailCount};
    // Until a refresh has stored the first handle there are no slots, so the loop below never
    // reads an empty handle.
    std::vector<timeline::ThumbnailSlot> slots;
    if (mThumbnails->firstDrawingThumbnailHandle)
        slots = timeline::visibleDrawingThumbnailSlots(grid, size, v, t->taps().thumbnailFrameWidth(), t->singleFrameWidth());
    resizePool(mThumbnails->drawingThumbnailImageViews, slots.size(), *mContainer);
    // Only the slots of this layout stay in the map. An update for a slot that has scrolled away
    // finds no entry and is ignored.
    mThumbnails->drawingThumbnailHandles.clear();
    const auto manager = thumbnailManager(*t);
    const std::weak_ptr<AnimationDrawingCell> weak = self();
    for (size_t k = 0; k < slots.size(); ++k) {
        DrawingOrTimelineGroupThumbnailHandle handle = *mThumbnails->firstDrawingThumbnailHandle;
        handle.localFrame = slots[k].localFrame;
        mThumbnails->drawingThumbnailHandles[handle] = int64_t(k);
        const auto& view = mThumbnails->drawingThumbnailImageViews[k];
        view->setFrame(slots[k].frame);
        // Views are reused by position, so one that held the first frame may now hold a later one,
        // and its rounding and clipping must be undone. Only the slot of local frame 0 is rounded,
        // and the backdrop follows it.
        if (slots[k].localFrame != 0) {
            view->setBackgroundColor(std::nullopt);
            view->setClipsToBounds(false);
            view->layer().setCornerRadius(0);
        } else {
            // The backdrop is no wider than the cell: a slot of 60 points in a cell of 40 gives
            // 40.
            mBackdrop->setFrame({slots[k].frame.origin, {std::min(slots[k].frame.size.width, size.width), slots[k].frame.size.height}});
            view->setClipsToBounds(true);
            styleDrawingCellCornerRadius(*view);
            view->setAlpha(1);
        }
        defineDrawingThumbnail(manager, handle, weak, &AnimationDrawingCell::applyThumbnailUpdate);
    }
}

void AnimationDrawingCell::applyThumbnailUpdate(const DrawingOrTimelineGroupThumbnailHandle& handle,
                                                const std::shared_ptr<const ui::Image>& image, bool alreadyCaptured) {
    // An update that only reports an already captured thumbnail is skipped, so the view keeps the
    // image it has.
    if (alreadyCaptured || !mThumbnails) return;
    const auto it = mThumbnails->drawingThumbnailHandles.find(handle);
    if (it == mThumbnails->drawingThumbnailHandles.end()) return;
    // The map gives the position in the pool at the time of the last layout; the range check
    // covers a pool that has been cut since.
    if (it->second >= 0 && it->second < int64_t(mThumbnails->drawingThumbnailImageViews.size()))
        mThumbnails->drawingThumbnailImageViews[size_t(it->second)]->setImage(image);
}

void AnimationDrawingCell::refreshAudioContent() {
    const auto t = timeline.lock();
    const auto c = clip.lock();
    const auto drawing = c ? c->drawings[id] : nullptr;
    // The audio is taken from the drawing's first layer. If that layer is missing or of another
    // kind, the function leaves before it creates any audio data, and the caller below relies on
    // this.
    if (!t || !drawing || drawing->layers.empty()) return;
    const auto audio = layerAs<AudioClipLayer>(c->layers[drawing->layers.front()]);
    if (!audio) return;
    removeDrawingThumbnails();
    if (!mAudio) mAudio = AudioThumbnailData{};
    const double wp = t->taps().thumbnailFrameWidth();
    const timeline::AudioSegments segments = timeline::audioSegments(audio->startOffset, bounds().size.width, wp);
    mAudio->offsetOfFirstSegmentInVisualFrames = segments.offsetOfFirstSegmentInVisualFrames;
    mAudio->allSegmentThumbnailHandles.clear();
    // A video clip takes precedence over an audio clip. With neither the handle is null, the
    // request list stays empty and the cell shows just its background.
    const ResourceHandlePtr handle = audio->videoClip ? ResourceHandlePtr(std::make_shared<VideoClipHandle>(*audio->videoClip))
                                                      : (audio->audioClip ? ResourceHandlePtr(std::make_shared<AudioClipHandle>(*audio->audioClip))
                                                                          : nullptr);
    // Each request carries its segment's number in the clip: a first segment of 3 with a count of
    // 4 gives 3 to 6. Frame rate and frame width are part of it too, so changing either gives new
    // requests.
    if (handle)
        for (int64_t i = 0; i < segments.count; ++i)
            mAudio->allSegmentThumbnailHandles.push_back({handle, segments.firstSegment + i, c->data.fps, wp});
    setBackgroundColor(theme::colors().audioLayerBackground);
    mContainer->setBackgroundColor(std::nullopt);
    mBackdrop->setBackgroundColor(std::nullopt);
    refreshAudioThumbnails();
}

void AnimationDrawingCell::refreshAudioThumbnails() {
    if (!isAudioClip) return;
    // The two functions call each other, but the content refresh creates the audio data before it
    // calls back, so the recursion ends there. If it left early there is still no data, and the
    // check below returns.
    if (!mAudio) refreshAudioContent();
    const auto t = timeline.lock();
    if (!mAudio || !t) return;
    const graphics::Rect v = visibleRect();
    mAudio->audioThumbnailHandles.clear();
    mAudio->visibleSegmentFrames.clear();
    // The stored requests already carry their real segment numbers. The list is therefore
    // described as starting at 0, and a slot's index is a position in it.
    timeline::AudioSegments segments{mAudio->offsetOfFirstSegmentInVisualFrames, 0,
                                     int64_t(mAudio->allSegmentThumbnailHandles.size())};
    const auto slots = timeline::visibleAudioSegments(segments, bounds().size, v, t->taps().thumbnailFrameWidth(), t->singleFrameWidth());
    for (const auto& slot : slots) {
        // Records the place the frame will take, so it has to come before the push: the first
        // visible segment gets 0, the second 1.
        mAudio->audioThumbnailHandles[mAudio->allSegmentThumbnailHandles[size_t(slot.index)]] =
            int64_t(mAudio->visibleSegmentFrames.size());
        mAudio->visibleSegmentFrames.push_back(slot.frame);
    }
    auto& pool = mAudio->audioThumbnailImageViews;
    while (pool.size() > mAudio->visibleSegmentFrames.size()) {
        pool.back().imageView->removeFromSuperview();
        pool.pop_back();
    }
    while (pool.size() < mAudio->visibleSegmentFrames.size()) {
        auto view = std::make_shared<ui::ImageView>();
        // The segment image is stretched to fill its slot, with nearest filtering instead of
        // smoothing, and takes its colour from the tint because it is shown as a template.
        view->setMagnificationFilter(ui::ContentsFilter::nearest);
        view->setContentMode(ui::ContentMode::scaleToFill);
        view->setTintColor(theme::colors().accent);
        addSubview(view);
        pool.push_back({view, std::nullopt});
    }
    const auto manager = thumbnailManager(*t);
    const std::weak_ptr<AnimationDrawingCell> weak = self();
    for (const auto& [request, index] : mAudio->audioThumbnailHandles) {
        auto& view = pool[size_t(index)];
        view.imageView->setFrame(mAudio->visibleSegmentFrames[size_t(index)]);
        // Scrolling can give a pooled view another segment. A picture belonging to a different
        // request is cleared at once so that it does not stand in the wrong place; a matching one
        // stays until an update replaces it.
        if (view.assignedThumbHandle != request) {
            view.imageView->setImage(nullptr);
            view.assignedThumbHandle.reset();
        }
        if (!manager || manager->audioThumbnails.beginDefiningActiveThumbnailCalls <= 0) continue;
        auto callback = [weak, request](const ThumbnailManager::AudioThumbnails::Update& u) {
            const auto cell = weak.lock();
            if (!cell) return;
            const auto& image = u.thumbnail->image();
            cell->applyAudioThumbnailUpdate(request, u.updateState == OnUpdateState::refreshThumbnailAlreadyCaptured,
                                            image.has_value(), image ? uiImage(image->image) : nullptr,
                                            image ? image->fps : 0, image ? image->widthPerVisualFrame : 0);
        };
        // Two cells can ask for the same segment of the same clip in one pass. If the request is
        // already in the buffer this cell's callback joins it, otherwise a new entry is defined.
        auto& buffer = manager->audioThumbnails.newActiveThumbnailsTempBuffer;
        if (const auto it = buffer.find(request); it != buffer.end()) it->second.addCallback(std::move(callback));
        else manager->audioThumbnails.defineActiveThumbnail(request, std::move(callback));
    }
}

void AnimationDrawingCell::applyAudioThumbnailUpdate(const AudioLayerSegmentThumbnailRequest& request,
                                                     bool alreadyCaptured, bool hasImage,
                                                     const std::shared_ptr<const ui::Image>& image, float fps,
                                                     double widthPerVisualFrame) {
    if (alreadyCaptured || !mAudio) return;
    const auto it = mAudio->audioThumbnailHandles.find(request);
    if (it == mAudio->audioThumbnailHandles.end() || it->second >= int64_t(mAudio->audioThumbnailImageViews.size())) return;
    auto& view = mAudio->audioThumbnailImageViews[size_t(it->second)];
    // Having no image is also a result: the view is cleared and still marked with the request.
    if (!hasImage) {
        view.imageView->setImage(nullptr);
    } else {
        // An image made for another frame rate or frame width would not line up with the frames,
        // so it is ignored and the view keeps its earlier state.
        if (fps != request.fps || widthPerVisualFrame != request.widthPerVisualFrame) return;
        view.imageView->setImage(image ? image->withRenderingMode(ui::ImageRenderingMode::alwaysTemplate) : nullptr);
    }
    // The next layout compares this with the view's request to decide whether the picture may
    // stay.
    view.assignedThumbHandle = request;
}

void AnimationDrawingCell::removeAudioThumbnails() {
    if (!mAudio) return;
    for (auto& v : mAudio->audioThumbnailImageViews) v.imageView->removeFromSuperview();
    // Dropping the data as well as the views makes the next audio refresh build the request list
    // from the start.
    mAudio.reset();
}

void AnimationDrawingCell::removeDrawingThumbnails() {
    if (!mThumbnails) return;
    for (auto& v : mThumbnails->drawingThumbnailImageViews) v->removeFromSuperview();
    mThumbnails.reset();
}

void AnimationDrawingCell::onCollectionViewDidScroll() {
    if (isAudioClip) refreshAudioThumbnails();
    else refreshVisibleDrawingThumbnails();
}

void AnimationDrawingCell::cellWillBePooledForReuse() {
    CollectionViewProCell::cellWillBePooledForReuse();
    // Audio data is discarded entirely, while drawing image views stay in the pool for reuse.
    // Their images are cleared so that the next drawing does not briefly show the previous one's.
    removeAudioThumbnails();
    if (mThumbnails)
        for (auto& v : mThumbnails->drawingThumbnailImageViews) v->setImage(nullptr);
}

// --- GroupTimelineLayerCell ----------------------------------------------------------------------

GroupTimelineLayerCell::GroupTimelineLayerCell(graphics::Rect frame) : CollectionViewProCell(frame) {
    setBackgroundColor(theme::colors().foreground_20.withAlphaComponent(0.15));
    mContainer = std::make_shared<ui::View>(frame);
    mContainer->setClipsToBounds(true);
    mContainer->setUserInteractionEnabled(false);
    addSubview(mContainer);
}

// The cell must already be held by a shared pointer, because the closures take a weak one from it.
// The handles are made on the first call; later calls only pass on the new timeline and connect to
// its history.
void GroupTimelineLayerCell::setTimeline(std::weak_ptr<TimelineViewController> owner) {
    mTimeline = std::move(owner);
    if (!mRetimingHandles) {
        mRetimingHandles = DrawingRetimingHandles::make();
        mRetimingHandles->setHidden(true);
        addSubview(mRetimingHandles);
        const std::weak_ptr<GroupTimelineLayerCell> weak =
            std::static_pointer_cast<GroupTimelineLayerCell>(shared_from_this());
        mRetimingHandles->leftHandle->onDrag = [weak](int64_t f, ContinuousInputState s) {
            const auto cell = weak.lock();
            const auto t = cell ? cell->timeline() : nullptr;
            const auto editor = t ? t->editor() : nullptr;
            // The id may no longer name a group in the current clip by the time a drag event
            // arrives, so this is checked before the permission and the edit.
            if (!editor || !layerAs<GroupLayer>(editor->currentClip()->layers[cell->id])) return;
            if (disallowed(*editor, cell->id, s)) return;
            // Frames are limited to 1 or more, so a drag to -3 moves the start to 1.
            retimeGroupLayer(*editor, cell->id, std::max(f, int64_t(1)), false);
        };
        mRetimingHandles->rightHandle->onDrag = [weak](int64_t f, ContinuousInputState s) {
            const auto cell = weak.lock();
            const auto t = cell ? cell->timeline() : nullptr;
            const auto editor = t ? t->editor() : nullptr;
            if (!editor) return;
            const auto group = layerAs<GroupLayer>(editor->currentClip()->layers[cell->id]);
            if (!group || disallowed(*editor, cell->id, s)) return;
            setGroupEndFrame(*editor, *group, std::max(f, int64_t(1)));
        };
    }
    mRetimingHandles->setTimeline(mTimeline);
    const auto t = mTimeline.lock();
    const auto editor = t ? t->editor() : nullptr;
    if (editor) mRetimingHandles->connect(editor->history());
}

void GroupTimelineLayerCell::setSelected(bool selected, bool secondary) {
    CollectionViewProCell::setSelected(selected, secondary);
    mIsSelected = selected;
    // Before a timeline has been set there are no handles, and the cell's depth is left alone too.
    // From then on the handles stay attached and are only hidden, unlike those of a drawing cell.
    if (!mRetimingHandles) return;
    mRetimingHandles->setHidden(!selected);
    if (selected) placeHandles(*this, *mRetimingHandles);
    layer().setZPosition(selected ? SELECTED_Z : 0);
}

void GroupTimelineLayerCell::refresh() {
    styleDrawingCellCornerRadius(*this);
    setAccessibilityIdentifier("timeline.cell." + id.text());
    if (mRetimingHandles && !mRetimingHandles->isHidden()) placeHandles(*this, *mRetimingHandles);
    if (!mThumbnails) mThumbnails.emplace();
    mContainer->setFrame(bounds());
    const auto t = timeline();
    const auto editor = t ? t->editor() : nullptr;
    const auto c = clip.lock();
    const auto group = c ? layerAs<GroupLayer>(c->layers[id]) : nullptr;
    // Corner style, identifier and container frame are updated even without a group or editor;
    // only the thumbnails need both.
    if (!group || !editor) return;
    const timeline::ThumbnailGrid grid = timeline::groupThumbnailGrid(bounds().size.width, t->taps().thumbnailFrameWidth());
    mThumbnails->numberOfFramesPerThumbnail = grid.numberOfFramesPerThumbnail;
    mThumbnails->thumbnailWidth = grid.thumbnailWidth;
    mThumbnails->maxDrawingThumbnailCount = grid.maxThumbnailCount;
    mThumbnails->firstDrawingThumbnailHandle = DrawingOrTimelineGroupThumbnailHandle{editor->project()->id(), c->id(), id, 0};
    refreshVisibleGroupThumbnails();
    mThumbnails->lastDrawingModifiedDateForThumbnailRefresh = group->getLastModifiedDateForThumbnail(*c);
}

void GroupTimelineLayerCell::refreshVisibleGroupThumbnails() {
    const auto t = timeline();
    if (!t || !mThumbnails || !mThumbnails->firstDrawingThumbnailHandle) return;
    const timeline::ThumbnailGrid grid{mThumbnails->numberOfFramesPerThumbnail, mThumbnails->thumbnailWidth,
                                       mThumbnails->maxDrawingThumbnailCount};
    const graphics::Rect f = frame();
    const auto rows = t->rows();
    const auto scroll = rows ? rows->scrollView() : nullptr;
    // The same conversion of the scroll position into cell coordinates as in the drawing cell:
    // scrolled to x 200 with the cell at 150, the visible area starts at 50.
    const graphics::Rect v = scroll ? graphics::Rect{{scroll->contentOffset().x - f.minX(), scroll->contentOffset().y - f.minY()},
                                                     scroll->bounds().size}
                                    : bounds();
    const auto slots = timeline::visibleGroupThumbnailSlots(grid, bounds().size, v, t->taps().thumbnailFrameWidth(), t->singleFrameWidth());
    resizePool(mThumbnails->drawingThumbnailImageViews, slots.size(), *mContainer);
    mThumbnails->drawingThumbnailHandles.clear();
    const auto manager = thumbnailManager(*t);
    const std::weak_ptr<GroupTimelineLayerCell> weak = std::static_pointer_cast<GroupTimelineLayerCell>(shared_from_this());
    for (size_t k = 0; k < slots.size(); ++k) {
        DrawingOrTimelineGroupThumbnailHandle handle = *mThumbnails->firstDrawingThumbnailHandle;
        handle.localFrame = slots[k].localFrame;
        // Maps the handle to the view's position, which the callback uses to find where the image
        // belongs.
        mThumbnails->drawingThumbnailHandles[handle] = int64_t(k);
        const auto& view = mThumbnails->drawingThumbnailImageViews[k];
        view->setFrame(slots[k].frame);
        view->setBackgroundColor(std::nullopt);
        view->setClipsToBounds(false);
        view->layer().setCornerRadius(0);
        if (!manager || manager->drawingThumbnails.beginDefiningActiveThumbnailCalls <= 0) continue;
        manager->drawingThumbnails.defineActiveThumbnail(handle, [weak](const ThumbnailManager::DrawingThumbnails::Update& u) {
            const auto cell = weak.lock();
            // The cell, its thumbnail data or the slot may have gone by the time the image
            // arrives, so each is checked before a view is touched.
            if (!cell || !cell->mThumbnails || u.updateState == OnUpdateState::refreshThumbnailAlreadyCaptured) return;
            const auto it = cell->mThumbnails->drawingThumbnailHandles.find(u.thumbHandle);
            if (it == cell->mThumbnails->drawingThumbnailHandles.end()) return;
            if (it->second < int64_t(cell->mThumbnails->drawingThumbnailImageViews.size()))
                cell->mThumbnails->drawingThumbnailImageViews[size_t(it->second)]->setImage(uiImage(u.thumbnail->image()));
        });
    }
}

void GroupTimelineLayerCell::onCollectionViewDidScroll() { refreshVisibleGroupThumbnails(); }

// --- AnimationBackgroundCell -------------------------------------------------------------------

AnimationBackgroundCell::AnimationBackgroundCell(graphics::Rect frame) : CollectionViewProCell(frame) {
    // White remains until a refresh gets a colour from getColor.
    setBackgroundColor(ui::Color::white(1));
}

void AnimationBackgroundCell::setSelected(bool selected, bool secondary) {
    CollectionViewProCell::setSelected(selected, secondary);
    // The state is stored because a theme change redraws the border later without being told
    // whether the cell is selected.
    mIsSelected = selected;
    refreshTheme();
}

void AnimationBackgroundCell::refresh() {
    // The constructor cannot hand out a shared pointer, so observation starts with the first
    // refresh. The exchange returns the old flag, which makes later refreshes skip the
    // registration.
    if (!std::exchange(mObserving, true))
        observeThemeChanges(std::static_pointer_cast<AnimationBackgroundCell>(shared_from_this()),
                                                    observations);
    styleDrawingCellCornerRadius(*this);
    setAccessibilityIdentifier("timeline.cell." + id.text());
    // When the callback has no colour to give, the cell keeps the background it had.
    if (getColor)
        if (const std::optional<RGBColor> c = getColor()) setBackgroundColor(ui::Color(c->r(), c->g(), c->b(), 1));
}

void AnimationBackgroundCell::refreshTheme() {
    layer().setBorderColor(mIsSelected ? themeCGColor(theme::colors().accent) : graphics::Color{0, 0, 0, 0});
    layer().setBorderWidth(mIsSelected ? 2 : 0);
}

// --- PatternedTimelineLayerCell ------------------------------------------------------------------

PatternedTimelineLayerCell::PatternedTimelineLayerCell(graphics::Rect frame) : CollectionViewProCell(frame) {
    setBackgroundColor(theme::colors().foreground_20.withAlphaComponent(0.15));
    mPatternLayer = std::make_shared<ui::View>();
    mPatternLayer->setUserInteractionEnabled(false);
    addSubview(mPatternLayer);
}

// The pattern is compared by identity, not by its colour: a call with the same identity changes
// nothing, so a different pattern has to come with a different identity. The first call is applied
// even when the identity is null.
void PatternedTimelineLayerCell::setPattern(const ui::Color& pattern, const void* identity) {
    if (mPattern && mPatternIdentity == identity) return;
    mPattern = pattern;
    mPatternIdentity = identity;
    mPatternLayer->setBackgroundColor(pattern.withAlphaComponent(0.2));
}

void PatternedTimelineLayerCell::setSelected(bool selected, bool secondary) {
    CollectionViewProCell::setSelected(selected, secondary);
    mIsSelected = selected;
    refreshTheme();
}

void PatternedTimelineLayerCell::refresh() {
    if (!std::exchange(mObserving, true))
        observeThemeChanges(
            std::static_pointer_cast<PatternedTimelineLayerCell>(shared_from_this()), observations);
    styleDrawingCellCornerRadius(*this);
    setAccessibilityIdentifier("timeline.cell." + id.text());
    // The pattern view does not follow the cell by itself, so a resized cell needs a refresh to be
    // covered fully again.
    mPatternLayer->setFrame(bounds());
}

void PatternedTimelineLayerCell::refreshTheme() {
    // The border colour is stored in the layer as a fixed value, so it is read from the theme
    // again on each selection or theme change. Unselected cells get a transparent border of width
    // 0.
    layer().setBorderColor(mIsSelected ? themeCGColor(theme::colors().accent) : graphics::Color{0, 0, 0, 0});
    layer().setBorderWidth(mIsSelected ? 2 : 0);
}

// --- VideoLayerCell --------------------------------------------------------------------------------

VideoLayerCell::VideoLayerCell(graphics::Rect frame) : CollectionViewProCell(frame) { refreshTheme(); }

void VideoLayerCell::refresh() {
    // Registers on the first refresh for the same reason as the background cell. The constructor
    // has already coloured the cell once, so it is not blank until then.
    if (!std::exchange(mObserving, true))
        observeThemeChanges(std::static_pointer_cast<VideoLayerCell>(shared_from_this()),
                                                    observations);
    styleDrawingCellCornerRadius(*this);
    setAccessibilityIdentifier("timeline.cell." + id.text());
}

void VideoLayerCell::refreshTheme() {
    // The dark theme uses the pattern as it is at 40 % opacity and sets it again on each call,
    // without the stored colour used below.
    if (currentTheme() == Theme::dark) {
        setBackgroundColor(Pattern::video_layer_pattern().withAlphaComponent(0.4));
        return;
    }
    // The light theme's pattern: the image as a template tinted with Foreground at 70 %, made once.
    static const ui::Color light = [] {
        const auto image = Pattern::video_layer_pattern_image();
        const auto tinted = image ? image->withTintColor(theme::colors().foreground_70) : nullptr;
        // If the image or its tinted copy is missing, a plain translucent-style theme colour takes
        // the pattern's place, and that choice is kept as well.
        return tinted ? ui::Color::pattern(tinted) : theme::colors().foreground_20;
    }();
    setBackgroundColor(light);
}

}  // namespace pemlark
