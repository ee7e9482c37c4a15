/*
 * Draws the numbered strip above the timeline and turns touches on it into frame changes, loop
 * edits and marker edits. refreshCells does the full pass: it reads zoom, clip length and marker
 * visibility, then sizes the content, the pool of number cells, the loop band, the markers and the
 * play cursor from them. Scrolling takes a shorter path that moves the existing cells and cursor
 * and configures newly visible markers, so it relies on the widths the last full pass stored.
 * Cells, cursor and popovers point back to the ruler weakly, and the ruler in turn reaches its
 * editor through a weak timeline and a weak delegate. Views are to be made through their make or
 * setUp functions, since the constructors do not attach the subviews.
 */
#include "engine/ui/timeline/FrameNumbersView.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/UniversalGestureRecognizerDelegate.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationEditorPlayback.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/commands/MarkerRecords.hpp"
#include "engine/editor/commands/Markers.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/geometry/VectorPath.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/values/Path.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "engine/ui/timeline/FrameMarkerInfoViewController.hpp"
#include "engine/ui/timeline/TimelineDragAndDrop.hpp"
#include "engine/ui/timeline/TimelineRuler.hpp"
#include "engine/ui/timeline/TimelineViewController.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>

namespace pemlark {

using State = ui::GestureRecognizer::State;
using timeline::RulerMetrics;

namespace {

// Half-open on both axes: with x 0 and width 30, a point at x 0 is inside and one at x 30 is not,
// so two touching rectangles never both claim a point.
bool rectContains(const graphics::Rect& r, graphics::Point p) {
    return p.x >= r.origin.x && p.x < r.origin.x + r.size.width && p.y >= r.origin.y && p.y < r.origin.y + r.size.height;
}

// One font object, sized on first use and shared by the number cells, which come and go with zoom
// and width.
const std::shared_ptr<const text::PlatformFont>& cellFont() {
    static const auto font = theme::sized(theme::fontPrimary(), 14);
    return font;
}

// The play cursor's popover: loop start, marker, loop end, acting on what was read when it opened.
class PlayCursorPopoverContent final : public ui::ViewController {
public:
    // A snapshot taken when the popover is made. Button titles and the loop actions are settled
    // from it, so a button does what its title says even if playback has moved the cursor since.
    struct Values {
        int64_t currentFrame = 1;
        std::optional<int64_t> loopStart, loopEnd;
        bool loopEnabled = false;
        std::vector<FrameMarker> markers;
    };
    PlayCursorPopoverContent(std::weak_ptr<FrameNumbersView> ruler, Values values)
        : mRuler(std::move(ruler)), mValues(std::move(values)) {
        setPreferredContentSize({312, 44});
    }

    // Set by makeLoopPopover after the Popover has been built around this content. It is weak so
    // that the content does not keep its own container alive.
    std::weak_ptr<Popover> popover;

protected:
    std::shared_ptr<ui::View> loadView() override { return std::make_shared<ui::View>(graphics::Rect{{0, 0}, {312, 44}}); }
    void viewDidLoad() override {
        const auto root = view();
        const Values& v = mValues;
        // A loop button offers a reset if looping is on and that end lies exactly on the
        // snapshot's frame. With the loop on, start 5 and current frame 5, the button reads as a
        // reset and its press sends nullopt; at frame 6 it would send 6 instead.
        const bool resetStart = v.loopEnabled && v.loopStart && *v.loopStart == v.currentFrame;
        const bool resetEnd = v.loopEnabled && v.loopEnd && *v.loopEnd == v.currentFrame;
        const std::optional<int64_t> marker = firstMarkerIndex(v.markers, v.currentFrame);
        // The press handlers live in buttons inside this controller's own view, so a strong
        // pointer here would form a cycle and the controller would never be freed.
        const auto weak = std::weak_ptr<PlayCursorPopoverContent>(
            std::static_pointer_cast<PlayCursorPopoverContent>(shared_from_this()));
        const auto make = [&](const std::string& key, const std::string& id) {
            auto b = Button::make(ui::ButtonType::system);
            b->setTitle(localized(key));
            b->setTitleColor(theme::colors().foreground_90);
            // A third of the popover: a longer title shrinks to show whole.
            b->titleLabel()->setAdjustsFontSizeToFitWidth(true);
            b->titleLabel()->setMinimumScaleFactor(0.6);
            b->setAccessibilityIdentifier(id);
            b->setAccessibilityLabel(localized(key));
            root->addSubview(b);
            return b;
        };
        const auto start = make(resetStart ? "editor.reset_start" : "editor.start_loop", "timeline/playCursor/loopStart");
        const auto middle = make(marker ? "frame_marker.delete" : "frame_marker.set", "timeline/playCursor/marker");
        const auto end = make(resetEnd ? "editor.reset_end" : "editor.end_loop", "timeline/playCursor/loopEnd");
        // Three buttons of 104 fill the 312 width exactly; the preferred content size, the root
        // view and these frames have to change together.
        start->setFrame({{0, 0}, {104, 44}});
        middle->setFrame({{104, 0}, {104, 44}});
        end->setFrame({{208, 0}, {104, 44}});
        for (const double x : {104.0, 208.0}) {
            // Each line is centred on a button boundary: for x 104 it spans 103 to 105, and
            // vertically 6.6 to 37.4 of the 44 points. It lies above the buttons, so touches are
            // turned off to let them through to the button below.
            auto sep = std::make_shared<ui::View>(graphics::Rect{{x - 1, 44 * 0.15}, {2, 44 * 0.7}});
            sep->setBackgroundColor(theme::colors().background_4);
            sep->layer().setCornerRadius(2);
            sep->setUserInteractionEnabled(false);
            root->addSubview(sep);
        }
        start->onPress = [weak, resetStart] {
            const auto self = weak.lock();
            const auto ruler = self ? self->mRuler.lock() : nullptr;
            if (!ruler) return;
            if (const auto d = ruler->delegate.lock())
                d->setLoopStart(resetStart ? std::nullopt : std::optional<int64_t>(self->mValues.currentFrame));
            self->close(false);
        };
        end->onPress = [weak, resetEnd] {
            const auto self = weak.lock();
            const auto ruler = self ? self->mRuler.lock() : nullptr;
            if (!ruler) return;
            if (const auto d = ruler->delegate.lock())
                d->setLoopEnd(resetEnd ? std::nullopt : std::optional<int64_t>(self->mValues.currentFrame));
            self->close(false);
        };
        middle->onPress = [weak, marker] {
            const auto self = weak.lock();
            if (!self) return;
            const auto ruler = self->mRuler.lock();
            const auto t = ruler ? ruler->timeline.lock() : nullptr;
            const auto e = t ? t->editor() : nullptr;
            // No marker was on the frame when the popover opened, so one is added. Its index is
            // the snapshot's marker count, one past the last: with 3 markers (0 to 2) the new one
            // gets 3.
            if (!marker) {
                const int64_t frame = e ? e->currentFrame() : 1;
                const auto index = int64_t(self->mValues.markers.size());
                if (e) editMarker(*e, {FrameMarker{frame, frame, "", std::nullopt, false}, index});
                if (ruler) {
                    // The full refresh has to come before the lookup, because the new marker's
                    // view is made during the marker refresh. If the marker falls outside the
                    // visible range it has no active view, and the info popover is not opened.
                    ruler->refreshCells();
                    if (const auto it = ruler->markers().active().find(index); it != ruler->markers().active().end())
                        ruler->openMarkerInfo(*it->second, false);
                }
            } else if (e) {
                // An empty marker together with an index is how editMarker is asked to delete.
                editMarker(*e, {std::nullopt, *marker});
            }
            self->close(true);
        };
    }

private:
    // Goes through the popover that holds this content while it is still alive; otherwise the
    // dismissal starts from this controller.
    void close(bool animated) {
        if (const auto p = popover.lock()) p->dismiss(animated);
        else dismissPopover(*this, animated);
    }

    std::weak_ptr<FrameNumbersView> mRuler;
    Values mValues;
};

}  // namespace

// --- FrameNumberCell -----------------------------------------------------------------------------

FrameNumberCell::FrameNumberCell() {
    mLeftSep = std::make_shared<ui::View>();
    mLeftSep->setBackgroundColor(theme::colors().foreground_90);
    mLeftSep->layer().setCornerRadius(1);
    mLeftSep->setUserInteractionEnabled(false);
    mLabel = std::make_shared<ui::Label>();
    mLabel->setFont(cellFont());
    mLabel->setTextColor(theme::colors().foreground_70);
    mLabel->setTextAlignment(ui::TextAlignment::center);
    mLabel->setUserInteractionEnabled(false);
    setUserInteractionEnabled(false);
}

std::shared_ptr<FrameNumberCell> FrameNumberCell::make() {
    auto cell = std::make_shared<FrameNumberCell>();
    cell->addSubview(cell->mLeftSep);
    cell->addSubview(cell->mLabel);
    return cell;
}

// Runs for the cells on every scroll step through layoutCells, so it returns early when neither
// the number nor the presence of a label has changed. Empty label text doubles as the record that
// no label is shown.
void FrameNumberCell::setFrameNumber(int64_t n, bool showLabel) {
    const int64_t old = frameNumber;
    const bool hadText = !mLabel->text().empty();
    frameNumber = n;
    if (n == old && hadText == showLabel) return;
    if (showLabel) {
        const auto ruler = frameNumbersView.lock();
        const int64_t fpc = ruler ? ruler->framesPerCell : 1;
        const int64_t rate = ruler ? ruler->frameRate() : 24;
        mLabel->setText(timeline::rulerLabelText(n, fpc, rate));
    } else {
        mLabel->setText("");
    }
    // Has to follow the text change, since refresh derives the tick's opacity from whether the
    // label has text.
    refresh();
}

// Updates what depends on the ruler's zoom and current frame rather than on the cell's number
// alone, which is why goToFrame and refreshCells call it directly. Without a ruler it falls back
// to one frame per cell, the cell's own width and frame 1.
void FrameNumberCell::refresh() {
    const auto ruler = frameNumbersView.lock();
    const int64_t fpc = ruler ? ruler->framesPerCell : 1;
    const double wpc = ruler ? ruler->widthPerCell : bounds().size.width;
    const int64_t current = ruler ? ruler->currentFrame() : 1;
    mLeftSep->setAlpha(timeline::rulerTickOpacity(frameNumber, fpc, !mLabel->text().empty()));
    // Labels move to the left when a cell covers several frames and is wide enough: 5 frames in 60
    // points is left-aligned, while 1 frame per cell stays centred at any width. The flag also
    // sets the label's margin in layoutSubviews, hence the layout request below.
    mLabelLeftAligned = fpc >= 2 && wpc > 40;
    mLabel->setTextAlignment(mLabelLeftAligned ? ui::TextAlignment::left : ui::TextAlignment::center);
    mLeftSep->setHidden(timeline::rulerTickHidden(frameNumber, current));
    setNeedsLayout();
}

void FrameNumberCell::layoutSubviews() {
    ui::View::layoutSubviews();
    const graphics::Size size = bounds().size;
    // The tick straddles the cell's left edge, from -1 to 1, and runs from leftTop down to 31. The
    // clamp gives it zero height if leftTop goes past 31.
    mLeftSep->setFrame({{-1, leftTop}, {2, std::max(31 - leftTop, 0.0)}});
    // The label is never narrower than its text and may overhang the cell evenly on both sides. A
    // left-aligned cell of 60 gives a minimum of 46 at x 7; a centred cell of 20 gives 16, but
    // text 24 wide wins and starts at x -2.
    const double minimum = std::max(size.width - (mLabelLeftAligned ? 14 : 4), 0.0);
    const double fitted = mLabel->text().empty() ? 0 : mLabel->sizeThatFits({1e6, 16}).width;
    const double width = std::max(minimum, fitted);
    mLabel->setFrame({{(size.width - width) / 2, (size.height - 16) / 2}, {width, 16}});
}

// --- PlayCursor ----------------------------------------------------------------------------------

PlayCursor::PlayCursor() : ui::View(graphics::Rect{{0, 0}, {30, RulerMetrics::CELL_HEIGHT}}) {
    mShapeLayer = std::make_shared<ui::ShapeLayer>();
    layer().addSublayer(mShapeLayer);
    mLabel = std::make_shared<ui::Label>();
    mLabel->setFont(theme::sized(theme::fontPrimarySemibold(), 14));
    mLabel->setTextColor(theme::colors().background_2);
    mLabel->setTextAlignment(ui::TextAlignment::center);
    mLabel->setUserInteractionEnabled(false);
    setUserInteractionEnabled(false);
    setAccessibilityIdentifier("timeline.playCursor");
    refreshTheme();
}

std::shared_ptr<PlayCursor> PlayCursor::make() {
    auto cursor = std::make_shared<PlayCursor>();
    cursor->addSubview(cursor->mLabel);
    return cursor;
}

// Sets colours alone, so a theme change does not rebuild the outline. setUp registers the cursor
// for theme changes separately from the ruler.
void PlayCursor::refreshTheme() {
    mShapeLayer->setFillColor(themeCGColor(theme::colors().accent));
    mLabel->setTextColor(theme::colors().background_2);
}

// Sets the number and fits the cursor's width and outline to it. Without a ruler the number is
// just stored, because the width depends on the ruler's zoom.
void PlayCursor::setFrameNumber(int64_t n) {
    const auto ruler = frameNumbersView.lock();
    const graphics::Size size = bounds().size;
    // The outline still fits if the zoom is the one last drawn for, the shape layer has the view's
    // size and a path exists. With all of that true and the same number, there is nothing to do,
    // which also ends the round trip from layoutSubviews back into this method.
    const bool upToDate = ruler && ruler->widthPerFrame == widthPerFrameAtLastRefresh &&
                          mShapeLayer->bounds().size == size && mShapeLayer->path().has_value();
    if (upToDate && n == frameNumber) return;
    frameNumber = n;
    if (!ruler) return;
    const std::string text = std::to_string(n);
    mLabel->setText(text);
    const double fitted = mLabel->sizeThatFits({1e6, 16}).width;
    setNeedsLayout();
    const double w = ruler->widthPerFrame;
    const double width = timeline::playCursorWidth(w, fitted, int64_t(text.size()));
    setBounds({bounds().origin, {width, size.height}});
    const double height = bounds().size.height;
    // A new number alone does not rebuild the path. Going from 7 to 8 at the same width changes
    // the text only; going from 99 to 100 rebuilds it if the extra digit makes the cursor wider.
    if (!upToDate || width != size.width) {
        // The outline through the corners, rounded where a radius is given.
        Path path;
        Path::Subpath sub;
        sub.closed = true;
        const auto corners = timeline::playCursorOutline(width, height, w);
        for (size_t i = 0; i < corners.size(); ++i) {
            sub.controlPoints.push_back({{float(corners[i].point.x), float(corners[i].point.y)}, {}, {}});
            // Radii are keyed by subpath and point index. There is a single subpath, so the first
            // part is 0; corners without an entry stay sharp.
            if (corners[i].radius > 0) path.cornerRadius[{0, int64_t(i)}] = float(corners[i].radius);
        }
        path.subpaths.push_back(std::move(sub));
        VectorPath vector;
        PathLayer::calculateVectorPathWithCornerRadius(path, 0, 1, vector);
        mShapeLayer->setPath(vector.toCGPath());
        // Gives the layer the view's size, which the up-to-date check above compares on the next
        // call. Leaving this out would make every call rebuild the path.
        mShapeLayer->setFrame(bounds());
        ++mPathBuilds;
    }
    widthPerFrameAtLastRefresh = w;
}

void PlayCursor::layoutSubviews() {
    ui::View::layoutSubviews();
    const graphics::Size size = bounds().size;
    // The label takes the cursor's width less 4 or its text's width, whichever is larger, and is
    // centred in the upper 80% of the height.
    const double width = std::max(size.width - 4, mLabel->sizeThatFits({1e6, 16}).width);
    mLabel->setFrame({{(size.width - width) / 2, (size.height * 0.8 - 16) / 2}, {width, 16}});
    // The view's size may have changed from outside, so the outline is checked again here. A
    // negative number is skipped; currentFrame() gives -1 when the ruler has no delegate.
    if (frameNumber >= 0) setFrameNumber(frameNumber);
}

// --- FrameMarkerView -----------------------------------------------------------------------------

namespace {

// Builds one closed outline from corner points, rounding those with a radius above zero. The index
// i ties each radius to the control point pushed in the same pass, so points and radii have to be
// added in step.
graphics::Path outlinePath(const std::vector<timeline::PlayCursorCorner>& corners) {
    Path path;
    Path::Subpath sub;
    sub.closed = true;
    for (size_t i = 0; i < corners.size(); ++i) {
        sub.controlPoints.push_back({{float(corners[i].point.x), float(corners[i].point.y)}, {}, {}});
        if (corners[i].radius > 0) path.cornerRadius[{0, int64_t(i)}] = float(corners[i].radius);
    }
    path.subpaths.push_back(std::move(sub));
    VectorPath vector;
    PathLayer::calculateVectorPathWithCornerRadius(path, 0, 1, vector);
    return vector.toCGPath();
}

// The outline for a marker on a single frame takes no width, so one path is built on first use and
// shared by all such markers.
const graphics::Path& singleFrameMarkerPath() {
    static const graphics::Path path = outlinePath(timeline::singleFrameMarkerOutline());
    return path;
}

}  // namespace

FrameMarkerView::FrameMarkerView() : ui::View(graphics::Rect{{0, 0}, {20, 20}}) {
    mLabelBox = std::make_shared<ui::View>(graphics::Rect{{8, 2}, {20, 17}});
    mLabelBox->layer().setCornerRadius(3);
    mLabelBox->layer().setBorderWidth(1);
    mLabelBox->setUserInteractionEnabled(false);
    mLabel = std::make_shared<ui::Label>();
    mLabel->setFont(theme::sized(theme::fontPrimaryMedium(), 14));
    mLabel->setNumberOfLines(1);
    mLabel->setLineBreakMode(ui::LineBreakMode::byCharWrapping);
    mLabel->setUserInteractionEnabled(false);
    mShapeView = std::make_shared<ui::View>(graphics::Rect{{0, 0}, {16, 16}});
    mShapeView->setUserInteractionEnabled(false);
    mShape = std::make_shared<ui::ShapeLayer>();
    mShape->setLineWidth(1);
    setAccessibilityIdentifier("timeline.frameMarker");
}

// The order of attachment sets the stacking: the shape is added after the label box and so is
// drawn over its left end. The view registers for theme changes itself, so markers waiting in the
// pool are recoloured as well.
std::shared_ptr<FrameMarkerView> FrameMarkerView::make() {
    auto view = std::make_shared<FrameMarkerView>();
    view->addSubview(view->mLabelBox);
    view->mLabelBox->addSubview(view->mLabel);
    view->addSubview(view->mShapeView);
    view->mShapeView->layer().addSublayer(view->mShape);
    view->refreshTheme();
    observeThemeChanges(view, view->mObservations);
    return view;
}

// Fits the view to one marker. index is the marker's place in the clip's list, while next is the
// marker that follows by start frame, whose position limits how far the label may reach.
void FrameMarkerView::configure(int64_t index, const FrameMarker& m, const std::optional<FrameMarker>& next,
                                double widthPerFrame, double leftInset) {
    marker = m;
    markerIndex = index;
    if (mLabel->text() != m.comment) mLabel->setText(m.comment);
    const std::optional<double> limit =
        timeline::markerLabelLimit(m.startFrame, next ? std::optional<int64_t>(next->startFrame) : std::nullopt, widthPerFrame);
    // The label's insets: 8 left, 6 right.
    const double fit = m.comment.empty() ? 14 : mLabel->sizeThatFits({limit.value_or(1e6), 20}).width + 14;
    const timeline::MarkerViewLayout l = timeline::layoutMarkerView(
        m.startFrame, m.endFrame, next ? std::optional<int64_t>(next->startFrame) : std::nullopt, widthPerFrame, leftInset,
        limit ? std::min(fit, *limit) : fit);
    setFrame(l.frame);
    // A range outline depends on the view's width and is rebuilt on each call, 8 narrower than the
    // frame: a frame 48 wide gives an outline of 40.
    mShape->setPath(l.single ? singleFrameMarkerPath() : outlinePath(timeline::rangeMarkerOutline(l.frame.size.width - 8)));
    mShape->setFrame({{0, 0}, {16, 16}});
    mShapeView->setFrame({{0, 0}, {16, 16}});
    mLabelBox->setFrame({{8, 2}, {l.labelWidth, 18}});
    mLabel->setTextAlignment(l.labelCentred ? ui::TextAlignment::center : ui::TextAlignment::left);
    // Takes the 14 points of insets off again, so a box 40 wide leaves 26 for text. The clamp
    // keeps the width from going negative in a very narrow box.
    mLabel->setFrame({{8, 0}, {std::max(l.labelWidth - 14, 0.0), 18}});
    // Needed on each configure because the fill comes from the marker, and a view from the pool
    // still carries the previous marker's colour.
    refreshTheme();
}

void FrameMarkerView::refreshTheme() {
    const auto& c = theme::colors();
    mLabelBox->setBackgroundColor(c.foreground.withAlphaComponent(0.8));
    mLabelBox->layer().setBorderColor(themeCGColor(c.background_2));
    mLabel->setTextColor(c.background_1);
    // The marker is unset until the first configure, and make() calls this before that; the label
    // colours are applied and the shape waits.
    if (!marker) return;
    const graphics::Color fill = marker->color ? graphics::Color{marker->color->r(), marker->color->g(), marker->color->b(), 1}
                                               : themeCGColor(c.accent_2);
    mShape->setFillColor(fill);
    mShape->setStrokeColor(themeCGColor(c.background_2));
}

// --- FrameNumbersView ----------------------------------------------------------------------------

namespace {

// --- Scrub ---------------------------------------------------------------------------------------

// On a magnetic timeline the cursor snaps to the drawings' edges near it.
void beginCursorSnapping(FrameNumbersView& ruler) {
    const auto t = ruler.timeline.lock();
    const auto e = ruler.editor();
    if (!t || !e || !e->editState().magneticTimeline) {
        ruler.snapping.reset();
        return;
    }
    ruler.snapping = timeline::CursorSnappingContext{timeline::cursorSnapThreshold(ruler.zoomWidth()),
                                                     t->dragAndDrop().snapFrames(std::nullopt, 0, 0, true)};
}

// Moves through the delegate, and only with a selected animation layer; playback is stopped first
// so that it does not compete with the chosen frame. The cells are refreshed either way, since a
// tick's visibility depends on the current frame.
void goToFrame(FrameNumbersView& ruler, int64_t frame) {
    const auto d = ruler.delegate.lock();
    const auto e = d ? d->rulerEditor() : nullptr;
    if (e && e->editState().selectedAnimationLayer) {
        if (isPlaying(*e)) stopPlayback(*e);
        d->select(*e->editState().selectedAnimationLayer, frame);
    }
    for (const auto& cell : ruler.cells()) cell->refresh();
}

// While the ruler scrubs, its strip does not scroll.
void setScrubbing(FrameNumbersView& ruler, bool scrubbing) {
    if (const auto& scroll = ruler.scrollView()) {
        scroll->panGestureRecognizer()->setEnabled(!scrubbing);
        scroll->setCanCancelContentTouches(!scrubbing);
    }
}

void didPan(FrameNumbersView& ruler, PanGestureRecognizer& rec) {
    switch (rec.state()) {
        case State::began:
            setScrubbing(ruler, true);
            beginCursorSnapping(ruler);
            break;
        case State::changed: {
            if (!ruler.scrollView()) break;
            // Measured in the scroll view's coordinates, as tapAt does, so a drag and a tap at the
            // same spot give the same frame before snapping.
            const double x = rec.location(ruler.scrollView().get()).x;
            const int64_t frame = timeline::rulerFrameAtX(x, ruler.contentLeftInset(), ruler.widthPerFrame);
            goToFrame(ruler, timeline::snappedFrame(frame, ruler.snapping));
            ruler.refreshCells();
            break;
        }
        // Scrolling has to be switched back on for a cancelled drag too, or the strip would stay
        // locked. The canvas is asked to render again once the scrub is over.
        case State::ended:
        case State::cancelled:
            setScrubbing(ruler, false);
            if (const auto e = ruler.delegateEditor(); e && e->canvas()) e->canvas()->setNeedsRender(std::nullopt, true, true);
            break;
        default:
            setScrubbing(ruler, false);
            break;
    }
}

}  // namespace

// Finishes what the constructor cannot do: attaching views, gestures and callbacks that need a
// weak pointer to the ruler. Later subviews lie on top, so the play cursor covers the strip and
// the left edge cover, and the loop band goes in at index 0, under the cells.
std::shared_ptr<FrameNumbersView> FrameNumbersView::setUp(const std::shared_ptr<HistoryManager>& history) {
    auto view = std::make_shared<FrameNumbersView>();
    view->addSubview(view->mScrollView);
    view->mScrollView->insertSubview(view->mLoopHighlight, 0);
    view->mLeftEdgeScrollClipView->addSubview(view->mLeftEdgeStrip);
    view->addSubview(view->mLeftEdgeScrollClipView);
    view->addSubview(view->mPlayCursorContainer);
    view->mPlayCursorContainer->addSubview(view->mPlayCursor);
    const std::weak_ptr<FrameNumbersView> weak = view;
    view->mScrollView->setDelegate(std::static_pointer_cast<ui::ScrollViewDelegate>(view));
    // Marker views sit inside the scrolled content and move with it, so scrolling configures just
    // the ones that have newly come into view. Cells and cursor are handled in
    // scrollViewDidScroll.
    view->mScrollView->onDidScroll = [weak] {
        if (const auto ruler = weak.lock()) ruler->refreshMarkers(true);
    };
    view->mPlayCursor->frameNumbersView = weak;

    view->mPan = std::make_shared<PanGestureRecognizer>([weak](PanGestureRecognizer& r) {
        if (const auto ruler = weak.lock()) didPan(*ruler, r);
    });
    if (history) view->mPan->connect(history->editHistory());
    view->mPanDelegate = std::make_shared<UniversalGestureRecognizerDelegate>(UniversalGestureRecognizerDelegate::Options{});
    view->mPan->setDelegate(view->mPanDelegate);
    view->addGestureRecognizer(view->mPan);
    // A drag on the ruler scrubs; the strip itself scrolls with the rows and the wheel.
    view->mScrollView->panGestureRecognizer()->requireToFail(view->mPan);

    view->mTap = std::make_shared<TapGestureRecognizer>([weak](TapGestureRecognizer& r) {
        const auto ruler = weak.lock();
        if (ruler && r.state() == State::ended) ruler->tapAt(r.location(ruler.get()));
    });
    view->mTapDelegate = std::make_shared<UniversalGestureRecognizerDelegate>(UniversalGestureRecognizerDelegate::Options{});
    view->mTap->setDelegate(view->mTapDelegate);
    view->addGestureRecognizer(view->mTap);
    // A tap counts once the pan has failed, so a drag along the ruler does not also open a popover
    // or jump to a frame when the finger lifts.
    view->mTap->requireToFail(view->mPan);

    observeThemeChanges(view, view->mObservations);
    observeThemeChanges(view->mPlayCursor, view->mObservations);
    return view;
}

FrameNumbersView::FrameNumbersView() : mScrollView(SynchronizedScrollView::make({})) {
    mScrollView->showsHorizontalScrollIndicator = false;
    mScrollView->showsVerticalScrollIndicator = false;
    mScrollView->inputScrollDirection = SynchronizedScrollView::ScrollDirection::horizontal;
    mScrollView->setAlwaysBounceVertical(false);
    mScrollView->setAlwaysBounceHorizontal(true);
    mScrollView->setClipsToBounds(true);
    setUserInteractionEnabled(true);

    mLoopHighlight = std::make_shared<ui::View>();
    mLoopHighlight->setHidden(true);
    mLoopHighlight->setUserInteractionEnabled(false);
    mLoopHighlight->setAccessibilityIdentifier("timeline.loopHighlight");

    // Placed left of the ruler: the cover spans x -308 to -8, and the strip, at 300 inside it,
    // spans -8 to 0 from y 20 to 50. The top 20 points of those last 8 stay uncovered.
    // refreshCells shows both only while markers are shown.
    mLeftEdgeScrollClipView = std::make_shared<ui::View>(graphics::Rect{{-308, 0}, {300, 50}});
    mLeftEdgeStrip = std::make_shared<ui::View>(graphics::Rect{{300, 20}, {8, 30}});
    mLeftEdgeScrollClipView->setHidden(true);
    mLeftEdgeScrollClipView->setUserInteractionEnabled(false);

    mPlayCursorContainer = std::make_shared<ui::View>();
    mPlayCursorContainer->setClipsToBounds(true);
    mPlayCursorContainer->setUserInteractionEnabled(false);
    mPlayCursor = PlayCursor::make();
    // Comes last because it colours views that are created above.
    refreshTheme();
}

FrameNumbersView::~FrameNumbersView() = default;

void FrameNumbersView::refreshTheme() {
    const auto& c = theme::colors();
    setBackgroundColor(c.background_2);
    mLeftEdgeScrollClipView->setBackgroundColor(c.background_2);
    mLeftEdgeStrip->setBackgroundColor(c.background_2);
    mLoopHighlight->setBackgroundColor(c.loopHighlight);
    // Cells take their colours when they are made, so those already in use have to be repainted
    // here.
    for (const auto& cell : mCells) {
        cell->leftSep()->setBackgroundColor(c.foreground_90);
        cell->label()->setTextColor(c.foreground_70);
    }
}

// Stores the value without laying anything out; the cells move at the next layoutCells or
// refreshCells.
void FrameNumbersView::setLeftContentInset(double inset) { mLeftContentInset = inset; }

// The timeline's editor, used for markers, loop, zoom and frame rate. The current frame and clip
// length come from delegateEditor() instead, and either one may be null on its own.
std::shared_ptr<AnimationEditor> FrameNumbersView::editor() const {
    const auto t = timeline.lock();
    return t ? t->editor() : nullptr;
}

std::shared_ptr<AnimationEditor> FrameNumbersView::delegateEditor() const {
    const auto d = delegate.lock();
    return d ? d->rulerEditor() : nullptr;
}

bool FrameNumbersView::showsMarkers() const {
    const auto t = timeline.lock();
    return t && t->ruler().isShowingFrameMarkers();
}

double FrameNumbersView::markerAreaHeight() const { return showsMarkers() ? RulerMetrics::MARKER_AREA_HEIGHT : 0; }

// With markers shown the scroll view starts further left by the marker reach, and the inset grows
// by the same amount. The two cancel, so frames keep their place on the ruler when markers are
// switched on or off.
double FrameNumbersView::contentLeftInset() const {
    return showsMarkers() ? mLeftContentInset + RulerMetrics::MARKER_LEFT_REACH : mLeftContentInset;
}

double FrameNumbersView::zoomWidth() const {
    const auto t = timeline.lock();
    if (!t || !editor()) return TimelineMetrics::DEFAULT_FRAME_WIDTH;
    return std::max(t->singleFrameWidth(), TimelineMetrics::MIN_SINGLE_FRAME_WIDTH);
}

// Returns -1 without a delegate and 1 with a delegate that has no editor, so callers can meet a
// number that is not a real frame.
int64_t FrameNumbersView::currentFrame() const {
    if (!delegate.lock()) return -1;
    const auto e = delegateEditor();
    return e ? e->currentFrame() : 1;
}

int64_t FrameNumbersView::frameRate() const {
    const auto e = editor();
    return e ? timeline::rulerFrameRate(e->project()->fps()) : 24;
}

// The full pass, to run after a change in zoom, size, clip, markers or current frame. The order
// matters: the widths and last frame set first are read by the content size, the cell count, the
// loop band and the cursor further down.
void FrameNumbersView::refreshCells() {
    ++mRefreshCount;
    if (!mScrollView) return;
    const bool markers = showsMarkers();
    mScrollViewLeft = markers ? -RulerMetrics::MARKER_LEFT_REACH : 0;
    mLeftEdgeScrollClipView->setHidden(!markers);
    const graphics::Size size = bounds().size;
    layoutScrollView();

    widthPerFrame = zoomWidth();
    const auto e = delegate.lock() ? delegateEditor() : nullptr;
    lastFrameOfClip = 1;
    if (e) {
        const auto resources = e->engine() ? e->engine()->resourceManager().get() : nullptr;
        lastFrameOfClip = e->currentClip()->getLastFrames(resources).lastGloballyVisibleFrame;
    }
    const auto t = timeline.lock();
    const timeline::RulerCellGrouping grouping =
        timeline::rulerCellGrouping(widthPerFrame, bool(t), bool(editor()), frameRate());
    framesPerCell = grouping.framesPerCell;
    widthPerCell = grouping.widthPerCell;

    // Changing the content size can move the scroll position, so the offset is read beforehand and
    // put back if the flag asks for it.
    const graphics::Point offset = mScrollView->contentOffset();
    mScrollView->setContentSize({timeline::rulerContentWidth(size.width, widthPerFrame, lastFrameOfClip), size.height});
    if (resetsScrollOffsetAfterContentSizeChange) mScrollView->setContentOffset(offset, false);

    const auto needed = size_t(timeline::rulerCellCount(size.width, widthPerCell));
    const std::weak_ptr<FrameNumbersView> weak = std::static_pointer_cast<FrameNumbersView>(shared_from_this());
    while (mCells.size() < needed) {
        auto cell = FrameNumberCell::make();
        cell->frameNumbersView = weak;
        mScrollView->addSubview(cell);
        mCells.push_back(std::move(cell));
    }
    // Which cells go does not matter, because layoutCells gives each remaining cell a new frame
    // and number by its place in the list.
    if (mCells.size() > needed) {
        const auto surplus = std::ptrdiff_t(mCells.size() - needed);
        for (auto it = mCells.begin(); it != mCells.begin() + surplus; ++it) (*it)->removeFromSuperview();
        mCells.erase(mCells.begin(), mCells.begin() + surplus);
    }
    updateLoopHighlight();
    layoutCells();
    for (const auto& cell : mCells) cell->refresh();
    // False configures every visible marker again, since zoom, inset or the markers themselves may
    // have changed, unlike on a scroll.
    refreshMarkers(false);
    updatePlayCursor();
}

// Matches marker views to the markers in sight. mActive maps a marker's index in the clip's list
// to its view, and views that leave the screen wait in mPool for reuse.
void FrameMarkerViews::refresh(FrameNumbersView& ruler, bool onlyConfigureNew) {
    const auto e = ruler.editor();
    const std::shared_ptr<SynchronizedScrollView>& scroll = ruler.scrollView();
    if (!scroll || !e) return;
    const std::vector<FrameMarker>& markers = e->currentClip()->data.markers;
    if (markers.empty()) {
        for (auto& [index, view] : mActive) {
            view->removeFromSuperview();
            mPool.push_back(view);
        }
        mActive.clear();
        return;
    }
    const double w = ruler.zoomWidth();
    const double b = ruler.contentLeftInset();
    // A sorted copy that keeps each marker's original index, because edits and mActive go by that
    // index. Starts 10, 3, 10 come out as indices 1, 0, 2: the stable sort keeps equal starts in
    // list order.
    std::vector<timeline::RulerMarker> sorted;
    sorted.reserve(markers.size());
    for (size_t i = 0; i < markers.size(); ++i)
        sorted.push_back({int64_t(i), markers[i].startFrame, markers[i].endFrame,
                          timeline::markerLabelWidthInFrames(markers[i].comment, w)});
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& x, const auto& y) { return x.startFrame < y.startFrame; });
    const auto frames = timeline::rulerVisibleFrames(scroll->contentOffset().x, scroll->bounds().size.width, b, w);
    if (!frames) return;
    const std::vector<size_t> run = timeline::visibleMarkerRun(sorted, frames->first, frames->second);
    std::unordered_set<int64_t> shown;
    for (const size_t k : run) shown.insert(sorted[k].index);
    for (auto it = mActive.begin(); it != mActive.end();) {
        if (shown.contains(it->first)) {
            ++it;
            continue;
        }
        it->second->removeFromSuperview();
        mPool.push_back(it->second);
        it = mActive.erase(it);
    }
    for (const int64_t index : shown) {
        if (mActive.contains(index)) continue;
        std::shared_ptr<FrameMarkerView> view;
        if (mPool.empty()) {
            view = FrameMarkerView::make();
        } else {
            view = mPool.back();
            mPool.pop_back();
        }
        // A pooled view still holds the index of its last marker, so -1 marks it as unconfigured
        // for the loop below, even when existing views are skipped.
        view->markerIndex = -1;
        scroll->addSubview(view);
        mActive[index] = view;
    }
    for (const size_t k : run) {
        const auto& view = mActive[sorted[k].index];
        // The set above has no fixed order, so stacking is settled here: going through the run in
        // start order leaves a later marker on top of an earlier one.
        scroll->bringSubviewToFront(*view);
        if (!onlyConfigureNew || view->markerIndex == -1) {
            // Taken from the whole sorted list, not just the visible run, so the last marker in
            // sight is still limited by a following one that is off screen.
            const std::optional<FrameMarker> next =
                k + 1 < sorted.size() ? std::optional<FrameMarker>(markers[size_t(sorted[k + 1].index)]) : std::nullopt;
            view->configure(sorted[k].index, markers[size_t(sorted[k].index)], next, w, b);
        }
    }
}

std::shared_ptr<FrameMarkerInfoViewController> FrameNumbersView::openMarkerInfo(FrameMarkerView& view,
                                                                                 bool focusTextField) {
    const auto t = timeline.lock();
    const auto e = editor();
    if (!t || !e || !mScrollView) return nullptr;
    auto info = std::make_shared<FrameMarkerInfoViewController>();
    info->engine = t->screensEngine();
    info->editContext = e->editContext();
    info->focusTextField = focusTextField;
    const std::weak_ptr<AnimationEditor> weakEditor = e;
    // Copied now because the view may be recycled for another marker while the popover is open.
    // The callbacks also hold the editor weakly and do nothing once it is gone.
    const int64_t index = view.markerIndex;
    info->getMarker = [weakEditor, index]() -> std::optional<FrameMarker> {
        const auto ed = weakEditor.lock();
        if (!ed || index < 0) return std::nullopt;
        const auto& markers = ed->currentClip()->data.markers;
        // The list may have become shorter since the popover opened, for instance after a delete,
        // so an index past the end gives no marker.
        return size_t(index) < markers.size() ? std::optional(markers[size_t(index)]) : std::nullopt;
    };
    info->onChange = [weakEditor, index](const FrameMarker& changed) {
        const auto ed = weakEditor.lock();
        if (!ed) return;
        FrameMarker marker = changed;
        // Keeps a marker from ending before it starts: start 12 with end 8 is stored as 12 to 12,
        // a single frame.
        marker.endFrame = std::max(marker.endFrame, marker.startFrame);
        editMarker(*ed, {marker, index});
    };
    info->onDelete = [weakEditor, index] {
        if (const auto ed = weakEditor.lock()) editMarker(*ed, {std::nullopt, index});
    };
    auto popover = std::make_shared<Popover>(info);
    popover->sourceView = std::static_pointer_cast<ui::View>(view.shared_from_this());
    pemlark::present(*t, popover, true);
    return info;
}

void FrameNumbersView::layoutScrollView() {
    const graphics::Size size = bounds().size;
    // Widening by the shift keeps the right edge on the ruler's edge: with a left of -8 and a
    // ruler width of 400, the frame is -8 with width 408. The frame is set only when it differs,
    // to spare needless layout.
    const graphics::Rect frame{{mScrollViewLeft, 0}, {size.width - mScrollViewLeft, size.height}};
    if (mScrollView->frame() != frame) mScrollView->setFrame(frame);
}

void FrameNumbersView::layoutSubviews() {
    ui::View::layoutSubviews();
    layoutScrollView();
}

void FrameNumbersView::layoutCells() {
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // widths.
    if (!mScrollView || !(widthPerCell > 0)) return;
    timeline::RulerLayoutInput in;
    in.contentOffsetX = mScrollView->contentOffset().x;
    in.contentLeftInset = contentLeftInset();
    in.markerAreaHeight = markerAreaHeight();
    in.grouping = {framesPerCell, widthPerCell};
    in.rate = frameRate();
    in.currentFrame = currentFrame();
    in.cellCount = int64_t(mCells.size());
    const std::vector<timeline::RulerCell> placed = timeline::layoutRulerCells(in);
    for (size_t i = 0; i < placed.size() && i < mCells.size(); ++i) {
        FrameNumberCell& cell = *mCells[i];
        cell.setFrame(placed[i].frame);
        cell.setFrameNumber(placed[i].frameNumber, placed[i].showsLabel);
        // The cell reads leftTop in its own layoutSubviews, and assigning the field does not start
        // a layout, so one is requested when the value changes.
        if (cell.leftTop != placed[i].tickTop) {
            cell.leftTop = placed[i].tickTop;
            cell.setNeedsLayout();
        }
    }
}

void FrameNumbersView::scrollViewDidScroll(ui::ScrollView&) {
    layoutCells();
    updatePlayCursor();
}

// The play cursor can reach past the ruler's bounds; accepting points inside it lets tapAt receive
// touches on the part that sticks out.
bool FrameNumbersView::pointInside(graphics::Point p, const ui::Event* event) const {
    if (ui::View::pointInside(p, event)) return true;
    const graphics::Point inCursor = convertToView(p, mPlayCursor.get());
    return rectContains(mPlayCursor->bounds(), inCursor);
}

// --- Play cursor ---------------------------------------------------------------------------------

void FrameNumbersView::updatePlayCursor() {
    const auto t = timeline.lock();
    if (!t || !mPlayCursor) return;
    const double o = mScrollView ? mScrollView->contentOffset().x : 0;
    const int64_t c = currentFrame();
    // Comes before the placement, because setting the number can change the cursor's width, which
    // the placement reads.
    mPlayCursor->setFrameNumber(c);
    const bool narrow = editor() && t->singleFrameWidth() < TimelineMetrics::MIN_DISCRETE_FRAME_WIDTH;
    // Takes mLeftContentInset without the marker reach: the container sits in the ruler itself,
    // where the scroll view's shift to the left has already cancelled the extra inset.
    const timeline::PlayCursorPlacement p =
        timeline::placePlayCursor(mLeftContentInset, widthPerFrame, c, o, mPlayCursor->bounds().size.width, narrow,
                                  bounds().size.width, markerAreaHeight());
    mPlayCursorContainer->setFrame(p.container);
    mPlayCursor->setFrame(p.cursor);
}

// Relies on lastFrameOfClip and widthPerFrame from the current refresh, so refreshCells calls it
// after setting both. No band, for whatever reason, hides the view, and a visible one is kept
// behind the cells.
void FrameNumbersView::updateLoopHighlight() {
    const auto e = editor();
    if (!e) return;
    const Loop& loop = e->perClipEditState().loop;
    const auto band = timeline::loopBandFrame(loop.enabled, loop.start, loop.end, lastFrameOfClip, contentLeftInset(),
                                              widthPerFrame, markerAreaHeight(), bounds().size.height);
    mLoopHighlight->setHidden(!band);
    if (band) mLoopHighlight->setFrame(*band);
    mLoopHighlight->setBackgroundColor(theme::colors().loopHighlight);
    mScrollView->sendSubviewToBack(*mLoopHighlight);
}

// Copies the loop and markers from the timeline's editor and the current frame from the
// delegate's. Without either editor the popover still opens, with frame 1 or with no loop and no
// markers.
std::shared_ptr<Popover> FrameNumbersView::makeLoopPopover() {
    PlayCursorPopoverContent::Values values;
    const auto d = delegate.lock();
    const auto de = d ? d->rulerEditor() : nullptr;
    values.currentFrame = de ? de->currentFrame() : 1;
    if (const auto e = editor()) {
        const Loop& loop = e->perClipEditState().loop;
        values.loopStart = loop.start;
        values.loopEnd = loop.end;
        values.loopEnabled = loop.enabled;
        values.markers = e->currentClip()->data.markers;
    }
    auto content = std::make_shared<PlayCursorPopoverContent>(
        std::static_pointer_cast<FrameNumbersView>(shared_from_this()), std::move(values));
    auto popover = std::make_shared<Popover>(content);
    popover->options.permittedArrowDirections = {PopoverArrowDirection::down};
    popover->setAccessibilityIdentifier("timeline/playCursorPopover");
    content->popover = popover;
    return popover;
}

// --- Taps ----------------------------------------------------------------------------------------

void FrameNumbersView::tapAt(graphics::Point pointInRuler) {
    const graphics::Point inCursor = convertToView(pointInRuler, mPlayCursor.get());
    if (rectContains(mPlayCursor->bounds(), inCursor)) {
        const auto t = timeline.lock();
        if (!t) return;
        auto popover = makeLoopPopover();
        popover->sourceView = mPlayCursor;
        pemlark::present(*t, popover, true);
        return;
    }
    const graphics::Point inScroll = convertToView(pointInRuler, mScrollView.get());
    // Marker frames are in scroll view coordinates, so the point goes there first and then into
    // each marker. The first hit ends the search, and the current frame is left as it was.
    for (const auto& [index, view] : mMarkers.active()) {
        const graphics::Point inMarker = mScrollView->convertToView(inScroll, view.get());
        if (rectContains(view->bounds(), inMarker)) {
            openMarkerInfo(*view, false);
            return;
        }
    }
    // A plain tap goes to the exact frame under the finger; unlike a drag, it does not snap.
    const int64_t frame = timeline::rulerFrameAtX(inScroll.x, contentLeftInset(), widthPerFrame);
    const auto d = delegate.lock();
    const auto e = d ? d->rulerEditor() : nullptr;
    if (e && e->editState().selectedAnimationLayer) {
        if (isPlaying(*e)) stopPlayback(*e);
        d->select(*e->editState().selectedAnimationLayer, frame);
    }
    refreshCells();
}

}  // namespace pemlark
