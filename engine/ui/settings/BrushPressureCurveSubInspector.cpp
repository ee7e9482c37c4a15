/*
 * Lets the user edit a pressure curve by dragging, adding and deleting points in a square plot.
 * The page keeps no copy of the curve: each edit reads the points through getCurve, changes a
 * local list, sends it to setCurve with a gesture phase and then redraws from getCurve. Between
 * gesture steps it remembers just the dragged index, that point's starting place and whether the
 * touch added it. The drag and tap recognisers watch the same touch and share this state, so each
 * cancels the other once the touch proves to be of one sort.
 */
#include "engine/ui/settings/BrushPressureCurveSubInspector.hpp"

#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/UniversalGestureRecognizerDelegate.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Metrics.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/ThemeStyles.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "engine/toolkit/views/CurveView.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark {
namespace pressurecurve {

// The view's y grows downward and the curve's upward, hence the flip. With side 200 the position
// (56, 56) gives x = 50 / 200 = 0.25 and y = 1 - 0.25 = 0.75.
std::optional<Float2> curvePoint(graphics::Point p, double side) {
    if (!(side > 0)) return std::nullopt;
    // Written as v > 0 so that not a number fails the test and becomes 0; std::min alone would not
    // promise that.
    const auto unit = [](double v) { return v > 0 ? float(std::min(v, 1.0)) : 0.0f; };
    return Float2{unit((p.x - INSET) / side), unit(1 - (p.y - INSET) / side)};
}

// The inverse of curvePoint for points within 0 to 1: with side 200, (0.25, 0.75) is drawn at (56,
// 56). The two must change together, or points would drift from the finger.
graphics::Point viewPoint(Float2 point, double side) {
    return {INSET + double(point.x) * side, INSET + (1 - double(point.y)) * side};
}

std::optional<size_t> hitTest(const std::vector<Float2>& points, graphics::Point position, double side) {
    std::optional<size_t> best;
    double bestDistance = HIT_RADIUS;
    for (size_t i = 0; i < points.size(); ++i) {
        const graphics::Point drawn = viewPoint(points[i], side);
        const double d = std::hypot(drawn.x - position.x, drawn.y - position.y);
        // The first hit may lie exactly HIT_RADIUS away; after that only a strictly smaller
        // distance wins. Of two points both 22 away, the earlier one stays.
        if (d <= bestDistance && (!best || d < bestDistance)) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

// Points with equal x keep their order, so dragging one point does not shuffle others that share
// an x.
void sortByX(std::vector<Float2>& points) {
    std::stable_sort(points.begin(), points.end(), [](Float2 a, Float2 b) { return a.x < b.x; });
}

// Compares floats exactly, which works because callers look up the very value they have just put
// in the list. Equal points are interchangeable here, so the first will do.
std::optional<size_t> indexOf(const std::vector<Float2>& points, Float2 p) {
    for (size_t i = 0; i < points.size(); ++i)
        if (points[i] == p) return i;
    return std::nullopt;
}

}  // namespace pressurecurve

namespace {

// The page's title row and the button under the square.
constexpr double CURVE_PAGE_TITLE_TOP = 50;
constexpr double CURVE_PAGE_TITLE_HEIGHT = 50;
constexpr double CURVE_PAGE_TITLE_FONT_SIZE = 20;
constexpr double CURVE_PAGE_GAP_UNDER_TITLE = 8;
// Used by both the width constraint and the height computed in viewDidLayoutSubviews; the view is
// square only while the two agree.
constexpr double CURVE_PAGE_WIDTH_FRACTION = 0.8;
constexpr double CURVE_PAGE_BUTTON_GAP = 16;
constexpr double CURVE_PAGE_BUTTON_HEIGHT = 44;
// The delete popover.
constexpr double CURVE_PAGE_POPOVER_WIDTH = 150;

}  // namespace

BrushPressureCurveSubInspector::BrushPressureCurveSubInspector() = default;
BrushPressureCurveSubInspector::~BrushPressureCurveSubInspector() = default;

// Views and recognisers are held by the view tree and the page keeps weak pointers to them. The
// page must already be owned by a shared_ptr, since shared_from_this is called here.
void BrushPressureCurveSubInspector::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    using pressurecurve::INSET;
    const std::shared_ptr<ui::View>& root = view();
    root->setAccessibilityIdentifier("settings/pressure_curve");
    root->setBackgroundColor(theme::colors().background_4);

    auto title = std::make_shared<ui::Label>();
    title->setText(localized("settings.brush.pressure_curve"));
    title->setFont(theme::sized(theme::fontPrimarySemibold(), CURVE_PAGE_TITLE_FONT_SIZE));
    title->setTextAlignment(ui::TextAlignment::left);
    title->setTextColor(theme::colors().foreground);
    title->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(title);

    auto curve = std::make_shared<CurveView>();
    curve->setBackgroundColor(ui::Color::clear());
    curve->setLeftInset(INSET);
    curve->setTopInset(INSET);
    curve->setAccessibilityIdentifier("settings/pressure_curve/curve");
    curve->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(curve);
    mCurveView = curve;

    auto reset = Button::make();
    styleCTAButton(*reset);
    reset->setTitleText(localized("editor.reset"));
    reset->setAccessibilityIdentifier("settings/pressure_curve/reset");
    reset->setTranslatesAutoresizingMaskIntoConstraints(false);
    // The callbacks stored in the page's own views hold it weakly; a strong pointer would form a
    // cycle and keep the page alive.
    const std::weak_ptr<BrushPressureCurveSubInspector> weak =
        std::static_pointer_cast<BrushPressureCurveSubInspector>(shared_from_this());
    reset->setOnPress([weak] {
        if (const auto page = weak.lock()) page->reset();
    });
    root->addSubview(reset);
    mResetButton = reset;

    // A square: the layout ties no height to a width, so the height follows the width at each
    // layout pass.
    auto curveHeight = curve->heightAnchor().constraintEqualToConstant(root->bounds().size.width * CURVE_PAGE_WIDTH_FRACTION);
    mCurveHeight = curveHeight;
    // Activated after title, curve and button have all been added to the root, as the constraints
    // tie them to one another and to the root.
    ui::LayoutConstraint::activate({
        title->topAnchor().constraint(root->topAnchor(), CURVE_PAGE_TITLE_TOP),
        title->heightAnchor().constraintEqualToConstant(CURVE_PAGE_TITLE_HEIGHT),
        title->leftAnchor().constraint(curve->leftAnchor(), INSET),
        title->rightAnchor().constraint(curve->rightAnchor(), -INSET),
        curve->topAnchor().constraint(title->bottomAnchor(), CURVE_PAGE_GAP_UNDER_TITLE),
        curve->centerXAnchor().constraint(root->centerXAnchor()),
        curve->widthAnchor().constraint(root->widthAnchor(), CURVE_PAGE_WIDTH_FRACTION),
        curveHeight,
        reset->topAnchor().constraint(curve->bottomAnchor(), CURVE_PAGE_BUTTON_GAP),
        reset->centerXAnchor().constraint(curve->centerXAnchor()),
        reset->widthAnchor().constraint(curve->widthAnchor()),
        reset->heightAnchor().constraintEqualToConstant(CURVE_PAGE_BUTTON_HEIGHT),
    });

    // Locations are taken in the curve view's coordinates, which curvePoint and hitTest expect.
    auto drag = std::make_shared<LongPressGestureRecognizer>([weak](LongPressGestureRecognizer& rec) {
        const auto page = weak.lock();
        const auto curveView = page ? page->curveView() : nullptr;
        if (!curveView) return;
        page->handleDrag(rec.location(curveView.get()), continuousInputState(rec.state()),
                         rec.state() == ui::GestureRecognizer::State::began);
    });
    // With no waiting time the press begins at touch down, so a point is grabbed or added at once
    // and the recogniser serves as a drag.
    drag->minimumPressDuration = 0;
    drag->doesNotGenerateHistoryEdits();
    curve->addGestureRecognizer(drag);
    mDragRec = drag;

    auto tap = std::make_shared<TapGestureRecognizer>([weak](TapGestureRecognizer& rec) {
        const auto page = weak.lock();
        const auto curveView = page ? page->curveView() : nullptr;
        if (curveView) page->handleTap(rec.location(curveView.get()));
    });
    // The recogniser keeps its own delegate alive.
    auto delegate = std::make_shared<UniversalGestureRecognizerDelegate>(UniversalGestureRecognizerDelegate::Options::simultaneous);
    setUniversalDelegate(*tap, delegate);
    tap->setAccessibilityElements({delegate});
    curve->addGestureRecognizer(tap);
    mTapRec = tap;

    showCurrentCurve();
}

void BrushPressureCurveSubInspector::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    const double side = view()->bounds().size.width * CURVE_PAGE_WIDTH_FRACTION;
    // The constant is set only when it differs. Asking for another layout on each pass would never
    // settle; here the second pass finds the values equal and stops.
    if (const auto height = mCurveHeight.lock(); height && height->constant() != side) {
        height->setConstant(side);
        view()->setNeedsLayout();
    }
}

// None means there is no curve to edit, which callers treat differently from a curve with an empty
// list.
std::optional<std::vector<Float2>> BrushPressureCurveSubInspector::currentPoints() const {
    if (!getCurve) return std::nullopt;
    const std::optional<CurveAndData> curve = getCurve();
    if (!curve) return std::nullopt;
    return curve->first.controlPoints;
}

// The plot's side, not the view's: a root 400 wide gives a view of 320 and a plot of 320 - 2 * 6 =
// 308. Without a curve view it is 0, which curvePoint turns down.
double BrushPressureCurveSubInspector::side() const {
    const auto curve = curveView();
    return curve ? curve->bounds().size.width - 2 * pressurecurve::INSET : 0;
}

void BrushPressureCurveSubInspector::showCurrentCurve() {
    const auto curve = curveView();
    if (!curve || !getCurve) return;
    if (const std::optional<CurveAndData> current = getCurve()) {
        CurveDataSource source;
        source.value = CurveDataSource::Spline{current->first, current->second};
        curve->setCurve(std::move(source));
        curve->setNeedsDisplay();
    }
}

// The view is refreshed from getCurve, not from the list passed in, so it shows what the owner
// really holds after setCurve.
void BrushPressureCurveSubInspector::store(std::vector<Float2> points, ContinuousInputState state) {
    if (setCurve) setCurve(CubicSplineControlCurve{std::move(points)}, state);
    showCurrentCurve();
}

void BrushPressureCurveSubInspector::reset() { store({Float2{0, 0}, Float2{1, 1}}, ContinuousInputState::ended); }

// The first step picks or adds a point and later steps move it. Every step works on a fresh list,
// so the index is checked against the current size before use.
void BrushPressureCurveSubInspector::handleDrag(graphics::Point position, ContinuousInputState state, bool began) {
    std::optional<std::vector<Float2>> points = currentPoints();
    if (!points || !curveView()) return;
    const double s = side();
    const std::optional<Float2> p = pressurecurve::curvePoint(position, s);
    if (!p) return;
    if (began) {
        mAddedNewControlPointWithDrag = false;
        mPointIndexBeingDragged = pressurecurve::hitTest(*points, position, s);
        // A touch that hits nothing adds a point while there is room. On the curve (0, 0), (1, 1)
        // a new (0.25, 0.75) is appended, sorted and found at index 1. On a full curve no index is
        // set, and the rest of the gesture does nothing.
        if (!mPointIndexBeingDragged && points->size() < pressurecurve::MAX_POINTS) {
            points->push_back(*p);
            pressurecurve::sortByX(*points);
            mPointIndexBeingDragged = pressurecurve::indexOf(*points, *p);
            mAddedNewControlPointWithDrag = true;
        }
        // Cleared first so that a touch that grabs nothing cannot inherit the start of an earlier
        // drag. For an added point this is the place where it was added.
        mControlPointAtDragStart.reset();
        if (mPointIndexBeingDragged) mControlPointAtDragStart = (*points)[*mPointIndexBeingDragged];
    } else {
        if (!mPointIndexBeingDragged || *mPointIndexBeingDragged >= points->size()) return;
        (*points)[*mPointIndexBeingDragged] = *p;
        // Dragging past a neighbour changes the order, so the index has to be looked up again.
        // With x at 0, 0.3, 0.6 and 1, moving the second point to 0.7 turns index 1 into 2; the
        // old index would grab the neighbour at the next step.
        pressurecurve::sortByX(*points);
        mPointIndexBeingDragged = pressurecurve::indexOf(*points, *p);
        if (mControlPointAtDragStart) {
            // Scaled back to view points to compare with TAP_SLOP: at side 200 a move of 0.06
            // along x is 12, which is more than 10 and ends the tap. The distance runs from the
            // control point's start, not from the spot first touched.
            const double moved = std::hypot(double(p->x - mControlPointAtDragStart->x) * s,
                                            double(p->y - mControlPointAtDragStart->y) * s);
            if (moved > pressurecurve::TAP_SLOP)
                if (const auto tap = tapRec()) {
                    // Switching off drops the tap in progress, and switching on at once leaves the
                    // recogniser ready for the next touch.
                    tap->setEnabled(false);
                    tap->setEnabled(true);
                }
        }
    }
    if (began && !mPointIndexBeingDragged) return;
    store(std::move(*points), state);
}

// Needing three points leaves at least two after a deletion. A touch that has just added a point
// offers no menu, or each new point would bring up its own delete popover.
void BrushPressureCurveSubInspector::handleTap(graphics::Point position) {
    const std::optional<std::vector<Float2>> points = currentPoints();
    const auto curve = curveView();
    if (points && curve && points->size() >= pressurecurve::MIN_POINTS_TO_DELETE && !mAddedNewControlPointWithDrag) {
        const double s = side();
        if (const std::optional<size_t> hit = pressurecurve::hitTest(*points, position, s)) {
            // The drag is cut short before the start position is put back, so that further steps
            // of this touch do not move the point again.
            if (const auto drag = dragRec()) {
                drag->setEnabled(false);
                drag->setEnabled(true);
            }
            std::vector<Float2> shown = *points;
            // A tap may carry a small move below the slop, which the drag has already stored. The
            // point goes back to its start, and the phase ended closes the edit.
            if (mPointIndexBeingDragged && mControlPointAtDragStart && *mPointIndexBeingDragged < shown.size()) {
                shown[*mPointIndexBeingDragged] = *mControlPointAtDragStart;
                store(shown, ContinuousInputState::ended);
            }
            const std::weak_ptr<BrushPressureCurveSubInspector> weak =
                std::static_pointer_cast<BrushPressureCurveSubInspector>(shared_from_this());
            auto menu = std::make_shared<ActionsPopover>();
            menu->options.accessibilityId = "settings/pressure_curve/actions";
            menu->options.actionHeight = theme::MENU_ACTION_HEIGHT;
            menu->options.width = CURVE_PAGE_POPOVER_WIDTH;
            menu->options.tintColor = theme::colors().foreground_80;
            // The menu action keeps the index by value, as the hit is gone by the time the user
            // chooses; deletePoint then tests it against the list of that moment.
            const size_t index = *hit;
            menu->addGroupIfNotEmpty({{"editor.delete", Icon::layer_controls_delete.image(), [weak, index] {
                                           if (const auto page = weak.lock()) page->deletePoint(index);
                                       }}});
            auto popover = std::make_shared<Popover>(menu);
            popover->sourceView = curve;
            // An empty rectangle at the drawn point anchors the popover there. It uses the list
            // with the start position restored, so it matches what the curve now shows.
            popover->sourceRect = graphics::Rect{pressurecurve::viewPoint(shown[index], s), {0, 0}};
            popover->options.consumesTapForDismiss = true;
            popover->options.backgroundColor = menu->options.backgroundColor;
            popover->options.parentSafeAreaOverride = menu->options.parentSafeAreaOverride;
            popover->options.dismissAnimatedOnTap = true;
            pemlark::present(*this, popover, true);
            mDeleteMenu = menu;
        }
    }
    // Cleared whether or not a menu opened, so the flag covers one tap only and the next touch on
    // the same point can offer deletion.
    mAddedNewControlPointWithDrag = false;
}

// The minimum number of points is checked in handleTap, not here, so another caller has to make
// that check itself. An index past the end is ignored.
void BrushPressureCurveSubInspector::deletePoint(size_t index) {
    std::optional<std::vector<Float2>> points = currentPoints();
    if (!points || index >= points->size()) return;
    points->erase(points->begin() + std::ptrdiff_t(index));
    store(std::move(*points), ContinuousInputState::ended);
}

}  // namespace pemlark
