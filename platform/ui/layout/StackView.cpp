/*
 * Turns a list of views and a few settings into layout constraints, leaving the sizes and
 * positions to the layout engine. Changes to the arrangement, the settings or the visibility of an
 * arranged view lead to rebuild, which drops the constraints and spacer guides of the last round
 * and makes a full new set. mConstraints and mSpacers hold what has to be withdrawn the next time.
 * Constraints need a shared pointer to the stack, so nothing is made until it is owned.
 */
#include "platform/ui/layout/StackView.hpp"

#include <algorithm>

namespace pemlark::ui {
namespace {

using A = LayoutAttribute;
using R = LayoutRelation;

// The stack's own lines below every arranged view's wishes: hugging its content.
constexpr float CANVAS_FIT_PRIORITY = 49;
// Equal centres give way before the views' sizes do.
constexpr float EQUAL_CENTERING_PRIORITY = 999;
// The spacing distributions' trailing edge: reached whenever the views and gaps can stretch to it.
constexpr float SPACED_END_PRIORITY = 999;

// The attributes of one direction, so that rebuild can be written once: a horizontal stack uses
// HORIZONTAL along and VERTICAL across, and a vertical one the reverse.
struct Axis {
    A lead, trail, size, center;
};
constexpr Axis HORIZONTAL{A::leading, A::trailing, A::width, A::centerX};
constexpr Axis VERTICAL{A::top, A::bottom, A::height, A::centerY};

}  // namespace

StackView::StackView(std::vector<std::shared_ptr<View>> arranged) : View(graphics::Rect{}) {
    for (const auto& v : arranged) {
        if (!v) continue;
        mArranged.push_back(v);
    }
    // The subviews join once the stack is owned (addSubview needs the stack's pointer).
}

StackView::~StackView() { LayoutConstraint::deactivate(mConstraints); }

void StackView::didMoveToSuperview() {
    // Arranged views given to the constructor become subviews once the stack is owned.
    bool added = false;
    for (const auto& v : mArranged)
        if (v->superview().get() != this) {
            addSubview(v);
            added = true;
        }
    // Also builds when no constraints exist yet, even if every view is already a subview.
    if (added || mConstraints.empty()) rebuild();
}

void StackView::addArrangedSubview(const std::shared_ptr<View>& view) { insertArrangedSubview(view, mArranged.size()); }

void StackView::insertArrangedSubview(const std::shared_ptr<View>& view, size_t index) {
    if (!view || view.get() == this) return;
    // Taken out before the insertion, so a view already arranged is moved and index counts without
    // it. Moving a to 2 in a, b, c leaves b, c and then gives b, c, a; an index past the end
    // appends.
    std::erase(mArranged, view);
    mArranged.insert(mArranged.begin() + std::ptrdiff_t(std::min(index, mArranged.size())), view);
    if (view->superview().get() != this) addSubview(view);
    rebuild();
}

// The view stays a subview of the stack; it loses only its place in the arrangement and its own
// gap.
void StackView::removeArrangedSubview(const View& view) {
    std::erase_if(mArranged, [&](const auto& v) { return v.get() == &view; });
    mCustomSpacing.erase(&view);
    rebuild();
}

void StackView::setAxis(LayoutAxis axis) {
    // The setters return early on an unchanged value because a rebuild replaces every constraint.
    if (axis == mAxis) return;
    mAxis = axis;
    rebuild();
}

void StackView::setDistribution(StackViewDistribution distribution) {
    if (distribution == mDistribution) return;
    mDistribution = distribution;
    rebuild();
}

void StackView::setAlignment(StackViewAlignment alignment) {
    if (alignment == mAlignment) return;
    mAlignment = alignment;
    rebuild();
}

void StackView::setSpacing(double spacing) {
    if (spacing == mSpacing) return;
    mSpacing = spacing;
    rebuild();
}

void StackView::setCustomSpacing(double spacing, const View& after) {
    const auto it = mCustomSpacing.find(&after);
    // A negative spacing removes the view's own gap, so customSpacing falls back to mSpacing. Zero
    // is a gap like any other and is stored.
    if (spacing < 0) {
        if (it == mCustomSpacing.end()) return;
        mCustomSpacing.erase(it);
    } else {
        if (it != mCustomSpacing.end() && it->second == spacing) return;
        mCustomSpacing[&after] = spacing;
    }
    rebuild();
}

double StackView::customSpacing(const View& after) const {
    const auto it = mCustomSpacing.find(&after);
    return it == mCustomSpacing.end() ? mSpacing : it->second;
}

void StackView::setLayoutMarginsRelativeArrangement(bool relative) {
    if (relative == mMarginsRelative) return;
    mMarginsRelative = relative;
    rebuild();
}

// Hidden views get no constraints, so showing or hiding one changes its neighbours' constraints
// too.
void StackView::subviewVisibilityDidChange(View& subview) {
    if (std::any_of(mArranged.begin(), mArranged.end(), [&](const auto& v) { return v.get() == &subview; })) rebuild();
}

void StackView::didRemoveSubview(View& subview) {
    const bool arranged = std::any_of(mArranged.begin(), mArranged.end(), [&](const auto& v) { return v.get() == &subview; });
    if (!arranged) return;
    // The gaps are keyed by address; an entry left behind could pass to a later view at the same
    // address.
    mCustomSpacing.erase(&subview);
    rebuild();
}

void StackView::rebuild() {
    // Constraints go before the guides they refer to.
    LayoutConstraint::deactivate(mConstraints);
    mConstraints.clear();
    for (const auto& g : mSpacers) removeLayoutGuide(*g);
    mSpacers.clear();
    // Views taken out of the stack's subviews leave the arrangement.
    std::erase_if(mArranged, [&](const auto& v) { return v->superview().get() != this; });
    if (weak_from_this().expired()) return;  // not owned yet: at the move to a superview

    std::vector<std::shared_ptr<View>> shown;
    for (const auto& v : mArranged) {
        // Done for hidden views too, so that they are ready when shown.
        v->setTranslatesAutoresizingMaskIntoConstraints(false);
        if (!v->isHidden()) shown.push_back(v);
    }
    const Axis along = mAxis == LayoutAxis::horizontal ? HORIZONTAL : VERTICAL;
    const Axis across = mAxis == LayoutAxis::horizontal ? VERTICAL : HORIZONTAL;
    // With relative margins the views are held to the margins guide in place of the stack's own
    // edges.
    const LayoutItem container = mMarginsRelative ? LayoutItem{{}, layoutMarginsGuide()}
                                                  : LayoutItem{std::static_pointer_cast<View>(shared_from_this()), {}};
    const auto item = [](const std::shared_ptr<View>& v) { return LayoutItem{v, {}}; };
    std::vector<std::shared_ptr<LayoutConstraint>> made;
    // Collects a constraint for the activation at the end. One that make does not return is left
    // out, and the rest still go in.
    const auto add = [&](LayoutItem a, A aa, R rel, LayoutItem b, A ba, double m, double c, float priority = 1000) {
        auto k = LayoutConstraint::make(std::move(a), aa, rel, std::move(b), ba, m, c);
        if (!k) return;
        k->setPriority(priority);
        k->identifier = "stack";
        made.push_back(std::move(k));
    };
    if (!shown.empty()) {
        // Along the axis: the first and last at the edges, each after the one before. With the
        // spacing distributions the room left over goes between the views; a lone view that
        // cannot stretch keeps its size at the leading edge and leaves the rest after it.
        add(item(shown.front()), along.lead, R::equal, container, along.lead, 1, 0);
        const bool spaced = mDistribution == StackViewDistribution::equalSpacing ||
                            mDistribution == StackViewDistribution::equalCentering;
        if (spaced) {
            // The required limit keeps the last view inside the container, while the weaker
            // equality pulls it to the edge and can give way when nothing is able to stretch.
            add(item(shown.back()), along.trail, R::lessThanOrEqual, container, along.trail, 1, 0);
            add(item(shown.back()), along.trail, R::equal, container, along.trail, 1, 0, SPACED_END_PRIORITY);
        } else {
            add(item(shown.back()), along.trail, R::equal, container, along.trail, 1, 0);
        }
        for (size_t i = 1; i < shown.size(); ++i) {
            const auto& prev = shown[i - 1];
            const auto& next = shown[i];
            // The gap belongs to the view before it. With a hidden view between two shown ones,
            // the gap of the first shown one counts.
            const double gap = customSpacing(*prev);
            switch (mDistribution) {
            case StackViewDistribution::fill:
            case StackViewDistribution::fillEqually:
            case StackViewDistribution::fillProportionally:
                add(item(next), along.lead, R::equal, item(prev), along.trail, 1, gap);
                break;
            case StackViewDistribution::equalSpacing:
            case StackViewDistribution::equalCentering: {
                add(item(next), along.lead, R::greaterThanOrEqual, item(prev), along.trail, 1, gap);
                // An invisible guide measures each distance, since a constraint compares two
                // attributes and cannot equate two gaps directly.
                auto spacer = std::make_shared<LayoutGuide>();
                spacer->identifier = "stack spacer";
                addLayoutGuide(spacer);
                mSpacers.push_back(spacer);
                const bool centres = mDistribution == StackViewDistribution::equalCentering;
                // Spacers run from edge to edge or from centre to centre. Widths 40, 60 and 100 in
                // a width of 300 give gaps of 50 and 50 with equalSpacing. With equalCentering the
                // centres are at 20, 135 and 250, and the gaps are 65 and 35.
                const A from = centres ? along.center : along.trail, to = centres ? along.center : along.lead;
                add({{}, spacer}, along.lead, R::equal, item(prev), from, 1, 0);
                add({{}, spacer}, along.trail, R::equal, item(next), to, 1, 0);
                // The first spacer is the measure for the others, so it has nothing to be compared
                // with itself.
                if (mSpacers.size() > 1)
                    add({{}, spacer}, along.size, R::equal, {{}, mSpacers.front()}, along.size, 1, 0,
                        centres ? EQUAL_CENTERING_PRIORITY : 1000);
                break;
            }
            }
            // Sizes are tied to the first view's: three views with gaps of 10 in a width of 320
            // get 100 each.
            if (mDistribution == StackViewDistribution::fillEqually)
                add(item(next), along.size, R::equal, item(shown.front()), along.size, 1, 0);
        }
        if (mDistribution == StackViewDistribution::fillProportionally) {
            // Sizes in proportion to the intrinsic ones, sharing the room the spacing leaves.
            double total = 0;
            const bool x = mAxis == LayoutAxis::horizontal;
            for (const auto& v : shown) total += std::max(0.0, x ? v->intrinsicContentSize().width : v->intrinsicContentSize().height);
            double spacing = 0;
            // Stops before the last view, whose gap has nothing after it.
            for (size_t i = 0; i + 1 < shown.size(); ++i) spacing += customSpacing(*shown[i]);
            // With no intrinsic size to share by, no proportion is set, and the division below is
            // never by zero.
            if (total > 0)
                for (const auto& v : shown) {
                    const double share = std::max(0.0, x ? v->intrinsicContentSize().width : v->intrinsicContentSize().height) / total;
                    // Each view gives up its share of the spacing. Intrinsic widths 100 and 300
                    // with a gap of 20 in a width of 420 get 0.25 * 420 - 5 = 100 and 0.75 * 420 -
                    // 15 = 300, which with the gap fill the 420. The priority is just below
                    // required, so rounding in the shares cannot contradict the edges.
                    add(item(v), along.size, R::equal, container, along.size, share, -share * spacing, 999);
                }
        }
        // Across the axis, by the alignment.
        for (const auto& v : shown) {
            switch (mAlignment) {
            case StackViewAlignment::fill:
                add(item(v), across.lead, R::equal, container, across.lead, 1, 0);
                add(item(v), across.trail, R::equal, container, across.trail, 1, 0);
                break;
            case StackViewAlignment::leading:
            case StackViewAlignment::firstBaseline:
                // One edge is fixed and the other only bounded, so the view keeps its own size
                // across the axis but cannot stick out.
                add(item(v), across.lead, R::equal, container, across.lead, 1, 0);
                add(item(v), across.trail, R::lessThanOrEqual, container, across.trail, 1, 0);
                break;
            case StackViewAlignment::trailing:
            case StackViewAlignment::lastBaseline:
                add(item(v), across.trail, R::equal, container, across.trail, 1, 0);
                add(item(v), across.lead, R::greaterThanOrEqual, container, across.lead, 1, 0);
                break;
            case StackViewAlignment::center:
                add(item(v), across.center, R::equal, container, across.center, 1, 0);
                // One bound is enough: with equal centres, a leading edge inside the container
                // puts the trailing edge inside as well.
                add(item(v), across.lead, R::greaterThanOrEqual, container, across.lead, 1, 0);
                break;
            }
            // A stack laid out by constraints hugs what it holds.
            if (!translatesAutoresizingMaskIntoConstraints() && mAlignment != StackViewAlignment::fill)
                add(item(v), across.size, R::equal, container, across.size, 1, 0, CANVAS_FIT_PRIORITY);
        }
        // Pulls the first gap towards its spacing when nothing stronger sets the stack's length.
        // With equalSpacing the other gaps follow, so three views of 50 with a spacing of 10
        // settle at 170.
        if (!translatesAutoresizingMaskIntoConstraints() && !mSpacers.empty())
            add({{}, mSpacers.front()}, along.size, R::equal, {}, A::notAnAttribute, 0, customSpacing(*shown.front()),
                CANVAS_FIT_PRIORITY);
    }
    // Kept so that the next rebuild or the destructor can deactivate exactly this set.
    mConstraints = made;
    LayoutConstraint::activate(mConstraints);
    setNeedsLayout();
}

}  // namespace pemlark::ui
