/*
 * Marks the current frame over the rows by moving and resizing one view that spans the rows' full
 * height. A refresh reads the frame, the selected layer and the row geometry from the timeline,
 * stores the selected row's top and height, sets the view's own frame and asks for layout. The
 * layout pass then splits the column into the part above the row, the row itself and the part
 * below. Discrete display shows these parts, while continuous display hides them and shows a
 * centre line made on first need.
 */
#include "engine/ui/timeline/SelectedFrameIndicator.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/ui/layers/LayersView.hpp"
#include "engine/ui/timeline/TimelineViewController.hpp"
#include "platform/ui/core/Layer.hpp"

namespace pemlark {

// Theme observation needs a shared pointer to the view, which does not exist yet inside the
// constructor, so a view built without this call does not follow theme changes.
std::shared_ptr<SelectedFrameIndicator> SelectedFrameIndicator::make(graphics::Rect frame) {
    auto view = std::make_shared<SelectedFrameIndicator>(frame);
    observeThemeChanges(view, view->mObservations);
    return view;
}

SelectedFrameIndicator::SelectedFrameIndicator(graphics::Rect frame) : ui::View(frame) {
    layer().setBorderWidth(2);
    const auto make = [this] {
        auto v = std::make_shared<ui::View>();
        v->setUserInteractionEnabled(false);
        return v;
    };
    mSelectedHighlight = make();
    mSelectedHighlight->layer().setBorderWidth(2);
    mAbove = make();
    mBelow = make();
    mAboveTint = make();
    mBelowTint = make();
    addSubview(mAbove);
    addSubview(mBelow);
    mAbove->addSubview(mAboveTint);
    mBelow->addSubview(mBelowTint);
    // Added after the two darkened parts so that the row's outline draws over them.
    addSubview(mSelectedHighlight);
    mHighlightViews = {mSelectedHighlight, mAboveTint, mBelowTint, mAbove, mBelow};
    const auto& c = theme::colors();
    mAbove->setBackgroundColor(c.currentFrameIndicatorDarkenedBackground);
    mBelow->setBackgroundColor(c.currentFrameIndicatorDarkenedBackground);
    mAboveTint->setBackgroundColor(c.accent.withAlphaComponent(0.4));
    mBelowTint->setBackgroundColor(c.accent.withAlphaComponent(0.4));
    setUserInteractionEnabled(false);
    setAccessibilityIdentifier("timeline.selectedFrameIndicator");
    refreshTheme();
}

void SelectedFrameIndicator::refreshTheme() {
    const graphics::Color accent = themeCGColor(theme::colors().accent);
    layer().setBorderColor(accent);
    if (mSelectedHighlight) mSelectedHighlight->layer().setBorderColor(accent);
}

void SelectedFrameIndicator::layoutSubviews() {
    ui::View::layoutSubviews();
    const graphics::Rect b = bounds();
    mSelectedHighlight->setFrame({{0, mHighlightTop}, {b.size.width, mHighlightHeight}});
    mAbove->setFrame({{0, 0}, {b.size.width, mHighlightTop}});
    // The three parts tile the column: with a height of 300, a row top of 100 and a row height of
    // 50, this part starts at 150 and is 150 high. A row reaching past the bottom gives 0 instead
    // of a negative height.
    mBelow->setFrame({{0, mHighlightTop + mHighlightHeight}, {b.size.width, std::max(b.size.height - mHighlightTop - mHighlightHeight, 0.0)}});
    mAboveTint->setFrame(mAbove->bounds());
    mBelowTint->setFrame(mBelow->bounds());
    if (mCenterLine) mCenterLine->setFrame({{-1, 0}, {2, b.size.height}});
}

void SelectedFrameIndicator::refresh() {
    const auto t = timeline.lock();
    if (!t) return;
    const auto editor = t->editor();
    const TimelineRowGeometry rows = t->rowGeometry();
    const double w = rows.frameWidth;
    const int64_t current = editor ? editor->currentFrame() : 1;
    const std::optional<GUID> selected = editor ? editor->editState().selectedAnimationLayer : std::nullopt;
    const std::optional<int64_t> row = selected ? rows.rowOf(*selected) : std::nullopt;
    const std::optional<double> top = row ? std::optional<double>(rows.rowTop(*row).value_or(0)) : std::nullopt;
    const timeline::SelectedFrameIndicatorLayout l =
        timeline::selectedFrameIndicatorLayout(editor ? w : TimelineMetrics::DEFAULT_FRAME_WIDTH, rows.leftInset,
                                               current, top, row ? rows.rowHeightAt(*row) : 0);
    if (row) {
        mHighlightTop = l.rowTop;
        mHighlightHeight = rows.rowHeightAt(*row);
        mSelectedHighlight->setAlpha(1);
    } else {
        // The old top is kept and only the height drops to 0, so the parts above and below meet
        // there and still cover the whole column.
        mHighlightHeight = 0;
        mSelectedHighlight->setAlpha(0);
    }
    for (const auto& v : mHighlightViews) v->setHidden(!l.discrete);
    // Reaches 100 points past the layer column's content: content 400 high gives 500. Without that
    // column the height stays 100.
    double height = 100;
    if (const auto column = t->views().layerColumn.lock())
        if (const auto scroll = column->collectionView()->scrollView()) height += scroll->contentSize().height;
    graphics::Rect f = frame();
    f.origin.x = l.x;
    f.size = {l.width, height};
    setFrame(f);
    if (l.discrete) {
        if (mCenterLine) mCenterLine->setHidden(true);
        layer().setBorderWidth(2);
    } else {
        if (!mCenterLine) {
            mCenterLine = std::make_shared<ui::View>();
            mCenterLine->setBackgroundColor(theme::colors().accent);
            mCenterLine->setUserInteractionEnabled(false);
            addSubview(mCenterLine);
        }
        mCenterLine->setHidden(false);
        mHighlightHeight = 0;
        layer().setBorderWidth(0);
    }
    // The row's top and height can change while the view's own frame does not, so the layout is
    // asked for explicitly.
    setNeedsLayout();
}

}  // namespace pemlark
