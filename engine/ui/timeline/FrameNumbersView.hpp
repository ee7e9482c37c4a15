#pragma once
// The frame-number ruler above the timeline's rows: a horizontally scrolling strip of reusable
// cells showing frame numbers, or whole seconds where frames are narrow, with the play cursor, the
// loop band and the frame markers. A drag on it scrubs the current frame (snapping to drawing
// edges on a magnetic timeline), a tap goes to a frame, a tap on the cursor opens the loop and
// marker popover. The timeline owns it, keeps its left inset and scroll offset in step with the
// rows and refreshes it. Main thread only.
#include "engine/core/Theme+Refresh.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/NotificationManager.hpp"
#include "engine/model/values/FrameMarker.hpp"
#include "engine/toolkit/views/SynchronizedScrollView.hpp"
#include "engine/ui/timeline/FrameNumbersGeometry.hpp"
#include "engine/ui/timeline/FrameNumbersViewDelegate.hpp"
#include "platform/ui/core/View.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace pemlark {

namespace ui {
class Label;
class ShapeLayer;
}  // namespace ui
class AnimationEditor;
class HistoryManager;
class PanGestureRecognizer;
class Popover;
class FrameMarkerInfoViewController;
class TapGestureRecognizer;
class TimelineViewController;
class UniversalGestureRecognizerDelegate;
class FrameNumbersView;

// One cell of the ruler: the tick at its left edge and the label.
class FrameNumberCell final : public ui::View {
public:
    static std::shared_ptr<FrameNumberCell> make();
    FrameNumberCell();

    int64_t frameNumber = -1;
    std::weak_ptr<FrameNumbersView> frameNumbersView;
    [[nodiscard]] const std::shared_ptr<ui::Label>& label() const { return mLabel; }
    [[nodiscard]] const std::shared_ptr<ui::View>& leftSep() const { return mLeftSep; }
    double leftTop = timeline::RulerMetrics::LONG_TICK_TOP;

    void setFrameNumber(int64_t n, bool showLabel);
    void refresh();
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::Label> mLabel;
    std::shared_ptr<ui::View> mLeftSep;
    bool mLabelLeftAligned = false;
};

// The tab over the current frame, its foot one frame wide. Takes no touches itself.
class PlayCursor final : public ui::View, public ThemeRefreshing {
public:
    static std::shared_ptr<PlayCursor> make();
    PlayCursor();

    int64_t frameNumber = -1;
    double widthPerFrameAtLastRefresh = 0;
    std::weak_ptr<FrameNumbersView> frameNumbersView;
    [[nodiscard]] const std::shared_ptr<ui::ShapeLayer>& shapeLayer() const { return mShapeLayer; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& label() const { return mLabel; }
    // How often the tab's outline was built.
    [[nodiscard]] int64_t pathBuilds() const { return mPathBuilds; }

    void refreshTheme() override;
    void setFrameNumber(int64_t n);
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::ShapeLayer> mShapeLayer;
    std::shared_ptr<ui::Label> mLabel;
    int64_t mPathBuilds = 0;
};

// A frame marker in the ruler's marker area: a pennant at a single frame or a bracket over a
// range, its comment beside it. Pooled by the ruler.
class FrameMarkerView final : public ui::View, public ThemeRefreshing {
public:
    static std::shared_ptr<FrameMarkerView> make();
    FrameMarkerView();

    int64_t markerIndex = -1;
    std::optional<FrameMarker> marker;
    [[nodiscard]] const std::shared_ptr<ui::ShapeLayer>& shapeLayer() const { return mShape; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& label() const { return mLabel; }
    [[nodiscard]] const std::shared_ptr<ui::View>& labelBox() const { return mLabelBox; }

    void configure(int64_t index, const FrameMarker& m, const std::optional<FrameMarker>& next, double widthPerFrame,
                   double leftInset);
    void refreshTheme() override;

private:
    std::shared_ptr<ui::View> mLabelBox, mShapeView;
    std::shared_ptr<ui::Label> mLabel;
    std::shared_ptr<ui::ShapeLayer> mShape;
    AutoremovedObservers mObservations;
};

// The ruler's marker views: one per marker in (or whose comment reaches into) the visible
// frames, the others kept for reuse.
class FrameMarkerViews {
public:
    // Views for the markers of the clip shown in the ruler's scroll view; onlyConfigureNew:
    // configure only views just put on screen.
    void refresh(FrameNumbersView& ruler, bool onlyConfigureNew);
    [[nodiscard]] const std::unordered_map<int64_t, std::shared_ptr<FrameMarkerView>>& active() const { return mActive; }
    [[nodiscard]] size_t pooled() const { return mPool.size(); }

private:
    std::vector<std::shared_ptr<FrameMarkerView>> mPool;
    std::unordered_map<int64_t, std::shared_ptr<FrameMarkerView>> mActive;
};

class FrameNumbersView final : public ui::View, public ui::ScrollViewDelegate, public ThemeRefreshing {
public:
    // The ruler with its views and gestures.
    static std::shared_ptr<FrameNumbersView> setUp(const std::shared_ptr<HistoryManager>& history);
    FrameNumbersView();
    ~FrameNumbersView() override;

    std::weak_ptr<FrameNumbersViewDelegate> delegate;
    std::weak_ptr<TimelineViewController> timeline;
    bool resetsScrollOffsetAfterContentSizeChange = false;
    int64_t lastFrameOfClip = 1;
    double widthPerFrame = 10;
    double widthPerCell = 10;
    int64_t framesPerCell = 1;
    std::optional<timeline::CursorSnappingContext> snapping;

    [[nodiscard]] const std::shared_ptr<SynchronizedScrollView>& scrollView() const { return mScrollView; }
    [[nodiscard]] const std::shared_ptr<ui::View>& playCursorContainer() const { return mPlayCursorContainer; }
    [[nodiscard]] const std::shared_ptr<PlayCursor>& playCursor() const { return mPlayCursor; }
    [[nodiscard]] const std::shared_ptr<ui::View>& loopHighlight() const { return mLoopHighlight; }
    [[nodiscard]] const std::shared_ptr<ui::View>& leftEdgeScrollClipView() const { return mLeftEdgeScrollClipView; }
    [[nodiscard]] const std::shared_ptr<PanGestureRecognizer>& panRecognizer() const { return mPan; }
    [[nodiscard]] const std::shared_ptr<TapGestureRecognizer>& tapRecognizer() const { return mTap; }
    [[nodiscard]] const std::vector<std::shared_ptr<FrameNumberCell>>& cells() const { return mCells; }
    [[nodiscard]] double leftContentInset() const { return mLeftContentInset; }
    void setLeftContentInset(double inset);
    // The rows' inset, 8 more while markers show.
    [[nodiscard]] double contentLeftInset() const;
    [[nodiscard]] double markerAreaHeight() const;
    [[nodiscard]] double zoomWidth() const;
    // -1 without a delegate, 1 without an editor.
    [[nodiscard]] int64_t currentFrame() const;
    [[nodiscard]] int64_t frameRate() const;

    // The cells, loop band, markers and cursor for the timeline's frame width and clip.
    void refreshCells();
    [[nodiscard]] int64_t refreshCount() const { return mRefreshCount; }
    void layoutCells();
    void refreshTheme() override;
    void layoutSubviews() override;

    // --- Play cursor, scrub, loop ----------------------------------------------------------------
    void updatePlayCursor();
    void updateLoopHighlight();
    [[nodiscard]] std::shared_ptr<Popover> makeLoopPopover();

    // --- Markers ----------------------------------------------------------------------------------
    [[nodiscard]] const FrameMarkerViews& markers() const { return mMarkers; }
    void refreshMarkers(bool onlyConfigureNew) { mMarkers.refresh(*this, onlyConfigureNew); }
    // Presents the marker's editor from the timeline, pointing at the marker view; none without
    // the timeline or its editor.
    std::shared_ptr<FrameMarkerInfoViewController> openMarkerInfo(FrameMarkerView& view, bool focusTextField);

    // A tap at a point of the ruler, as the tap recogniser ends there.
    void tapAt(graphics::Point pointInRuler);

    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    [[nodiscard]] bool pointInside(graphics::Point p, const ui::Event* event = nullptr) const override;

    // The timeline's editor; the delegate's, which the ruler moves.
    [[nodiscard]] std::shared_ptr<AnimationEditor> editor() const;
    [[nodiscard]] std::shared_ptr<AnimationEditor> delegateEditor() const;

private:
    [[nodiscard]] bool showsMarkers() const;
    void layoutScrollView();

    std::shared_ptr<SynchronizedScrollView> mScrollView;
    std::shared_ptr<ui::View> mPlayCursorContainer;
    std::shared_ptr<PlayCursor> mPlayCursor;
    std::shared_ptr<ui::View> mLoopHighlight;
    std::shared_ptr<ui::View> mLeftEdgeScrollClipView;
    std::shared_ptr<ui::View> mLeftEdgeStrip;
    std::shared_ptr<PanGestureRecognizer> mPan;
    std::shared_ptr<TapGestureRecognizer> mTap;
    std::shared_ptr<UniversalGestureRecognizerDelegate> mPanDelegate, mTapDelegate;
    std::vector<std::shared_ptr<FrameNumberCell>> mCells;
    FrameMarkerViews mMarkers;
    double mLeftContentInset = 1;
    double mScrollViewLeft = 0;
    int64_t mRefreshCount = 0;
    AutoremovedObservers mObservations;
};

}  // namespace pemlark
