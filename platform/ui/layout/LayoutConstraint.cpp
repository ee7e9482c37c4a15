/*
 * Keeps layout constraints between views and guides and turns them into frames. Activation
 * registers a constraint in one engine shared by all trees and makes the solution of the trees it
 * touches stale, through a state kept at each tree's root. A layout pass solves a stale tree, one
 * axis after the other, as weighted linear rows over the unknown edges and sizes, and stores the
 * frames in that state. Marked views then lay out from the top down, and applyFrames moves
 * subviews to the stored frames. Passes repeat until nothing is stale or marked, up to a fixed
 * limit.
 */
#include "platform/ui/layout/LayoutConstraint.hpp"

#include "platform/foundation/Log.hpp"
#include "platform/ui/layout/LayoutEngine.hpp"
#include "platform/ui/layout/LinearSolver.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cxxabi.h>
#include <map>
#include <sstream>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>

namespace pemlark::ui {

namespace {

// True for horizontal attributes; whatever else is given counts as vertical. Width belongs to the
// horizontal axis and height to the vertical one, which decides the axis a constraint is solved
// on.
bool isXAttribute(LayoutAttribute a) {
    return a == LayoutAttribute::left || a == LayoutAttribute::right || a == LayoutAttribute::leading ||
           a == LayoutAttribute::trailing || a == LayoutAttribute::centerX || a == LayoutAttribute::width;
}

bool isSize(LayoutAttribute a) { return a == LayoutAttribute::width || a == LayoutAttribute::height; }

struct EngineState {
    // Holds a strong reference, so an active constraint lives on when its maker drops it.
    std::map<uint64_t, std::shared_ptr<LayoutConstraint>> active;  // by activation order
    // The active constraints naming each view or guide, by the item's address when they were
    // activated: an item gone since may have left its address to another, so a reader checks
    // refersTo. A constraint naming one item twice is listed there twice.
    std::unordered_map<const void*, std::vector<LayoutConstraint*>> byItem;
    // Grows by one per activation, so a constraint switched off and on again goes behind those
    // activated meanwhile.
    uint64_t nextOrder = 1;
    LayoutConflictHandler conflictHandler;
};

// One state for the whole process, built on first use. It takes no lock.
EngineState& engine() {
    static EngineState s;
    return s;
}

// The address serves as a key only; null means the item is empty or its object is gone.
const void* addressOf(const LayoutItem& item) {
    if (auto v = item.view.lock()) return v.get();
    if (auto g = item.guide.lock()) return g.get();
    return nullptr;
}

// The active constraints listed under object: those naming it and maybe a few of a gone item
// that had its address.
const std::vector<LayoutConstraint*>& listedUnder(const void* object) {
    // The result refers into the index, so nothing may activate or forget a constraint while a
    // caller walks it.
    static const std::vector<LayoutConstraint*> none;
    const auto& byItem = engine().byItem;
    const auto it = byItem.find(object);
    return it == byItem.end() ? none : it->second;
}

}  // namespace

// Guides.

LayoutGuide::LayoutGuide() = default;
// Defined here, where the types the guide holds are complete.
LayoutGuide::~LayoutGuide() = default;

// Each anchor holds its guide weakly. A guide that no shared_ptr owns yields an empty item, and
// make then refuses the constraint.
#define PEMLARK_GUIDE_ANCHOR(Type, name, attribute) \
    Type LayoutGuide::name() { return {{{}, weak_from_this()}, LayoutAttribute::attribute}; }
PEMLARK_GUIDE_ANCHOR(LayoutXAxisAnchor, leftAnchor, left)
PEMLARK_GUIDE_ANCHOR(LayoutXAxisAnchor, rightAnchor, right)
PEMLARK_GUIDE_ANCHOR(LayoutXAxisAnchor, leadingAnchor, leading)
PEMLARK_GUIDE_ANCHOR(LayoutXAxisAnchor, trailingAnchor, trailing)
PEMLARK_GUIDE_ANCHOR(LayoutXAxisAnchor, centerXAnchor, centerX)
PEMLARK_GUIDE_ANCHOR(LayoutYAxisAnchor, topAnchor, top)
PEMLARK_GUIDE_ANCHOR(LayoutYAxisAnchor, bottomAnchor, bottom)
PEMLARK_GUIDE_ANCHOR(LayoutYAxisAnchor, centerYAnchor, centerY)
PEMLARK_GUIDE_ANCHOR(LayoutDimension, widthAnchor, width)
PEMLARK_GUIDE_ANCHOR(LayoutDimension, heightAnchor, height)
#undef PEMLARK_GUIDE_ANCHOR

// Anchors.

namespace {

// Hands over to make, so the anchors' constraints go through the same checks and may come back
// null.
std::shared_ptr<LayoutConstraint> anchorConstraint(const LayoutAnchor& a, LayoutRelation relation,
                                                   const LayoutAnchor& b, double multiplier, double constant) {
    return LayoutConstraint::make(a.item(), a.attribute(), relation, b.item(), b.attribute(), multiplier, constant);
}

}  // namespace

std::shared_ptr<LayoutConstraint> LayoutXAxisAnchor::constraint(const LayoutXAxisAnchor& o, double c) const {
    return anchorConstraint(*this, LayoutRelation::equal, o, 1, c);
}
std::shared_ptr<LayoutConstraint> LayoutXAxisAnchor::constraintGreaterThanOrEqual(const LayoutXAxisAnchor& o, double c) const {
    return anchorConstraint(*this, LayoutRelation::greaterThanOrEqual, o, 1, c);
}
std::shared_ptr<LayoutConstraint> LayoutXAxisAnchor::constraintLessThanOrEqual(const LayoutXAxisAnchor& o, double c) const {
    return anchorConstraint(*this, LayoutRelation::lessThanOrEqual, o, 1, c);
}
std::shared_ptr<LayoutConstraint> LayoutYAxisAnchor::constraint(const LayoutYAxisAnchor& o, double c) const {
    return anchorConstraint(*this, LayoutRelation::equal, o, 1, c);
}
std::shared_ptr<LayoutConstraint> LayoutYAxisAnchor::constraintGreaterThanOrEqual(const LayoutYAxisAnchor& o, double c) const {
    return anchorConstraint(*this, LayoutRelation::greaterThanOrEqual, o, 1, c);
}
std::shared_ptr<LayoutConstraint> LayoutYAxisAnchor::constraintLessThanOrEqual(const LayoutYAxisAnchor& o, double c) const {
    return anchorConstraint(*this, LayoutRelation::lessThanOrEqual, o, 1, c);
}
// Dimensions alone take a multiplier: m = 0.5 and c = 10 make this size half the other plus 10.
// The edge and centre anchors above pass 1.
std::shared_ptr<LayoutConstraint> LayoutDimension::constraint(const LayoutDimension& o, double m, double c) const {
    return anchorConstraint(*this, LayoutRelation::equal, o, m, c);
}
std::shared_ptr<LayoutConstraint> LayoutDimension::constraintGreaterThanOrEqual(const LayoutDimension& o, double m,
                                                                                double c) const {
    return anchorConstraint(*this, LayoutRelation::greaterThanOrEqual, o, m, c);
}
std::shared_ptr<LayoutConstraint> LayoutDimension::constraintLessThanOrEqual(const LayoutDimension& o, double m,
                                                                             double c) const {
    return anchorConstraint(*this, LayoutRelation::lessThanOrEqual, o, m, c);
}
// No second item goes with notAnAttribute, the one pairing make accepts for a plain number. A
// constant of 44 gives a size of 44.
std::shared_ptr<LayoutConstraint> LayoutDimension::constraintEqualToConstant(double c) const {
    return LayoutConstraint::make(mItem, mAttribute, LayoutRelation::equal, {}, LayoutAttribute::notAnAttribute, 1, c);
}
std::shared_ptr<LayoutConstraint> LayoutDimension::constraintGreaterThanOrEqualToConstant(double c) const {
    return LayoutConstraint::make(mItem, mAttribute, LayoutRelation::greaterThanOrEqual, {},
                                  LayoutAttribute::notAnAttribute, 1, c);
}
std::shared_ptr<LayoutConstraint> LayoutDimension::constraintLessThanOrEqualToConstant(double c) const {
    return LayoutConstraint::make(mItem, mAttribute, LayoutRelation::lessThanOrEqual, {},
                                  LayoutAttribute::notAnAttribute, 1, c);
}

// Constraints.

std::shared_ptr<LayoutConstraint> LayoutConstraint::make(LayoutItem first, LayoutAttribute firstAttribute,
                                                         LayoutRelation relation, LayoutItem second,
                                                         LayoutAttribute secondAttribute, double multiplier,
                                                         double constant) {
    // Null is the answer to every combination the solver could not use, so callers must expect it;
    // activate and deactivate skip nulls.
    if (first.isEmpty() || firstAttribute == LayoutAttribute::notAnAttribute) return nullptr;
    if (!std::isfinite(multiplier) || !std::isfinite(constant)) return nullptr;
    // Second item and second attribute come together or not at all.
    if (second.isEmpty() != (secondAttribute == LayoutAttribute::notAnAttribute)) return nullptr;
    if (second.isEmpty()) {
        // A lone constant can fix a size but not an edge, which has a meaning only against another
        // item.
        if (!isSize(firstAttribute)) return nullptr;
    } else if (isXAttribute(firstAttribute) != isXAttribute(secondAttribute) ||
               isSize(firstAttribute) != isSize(secondAttribute)) {
        // Both sides must share the axis and the kind. Left with centerX passes; left with width
        // does not, nor does width with height, because the axes are solved separately and no row
        // may span them.
        return nullptr;
    }
    // make_shared needs a public constructor; the Passkey argument keeps construction behind make.
    return std::make_shared<LayoutConstraint>(Passkey{}, std::move(first), firstAttribute, relation, std::move(second),
                                              secondAttribute, multiplier, constant);
}

LayoutConstraint::LayoutConstraint(Passkey, LayoutItem first, LayoutAttribute firstAttribute, LayoutRelation relation,
                                   LayoutItem second, LayoutAttribute secondAttribute, double multiplier,
                                   double constant)
    : mFirst(std::move(first)), mSecond(std::move(second)), mFirstAttribute(firstAttribute),
      mSecondAttribute(secondAttribute), mRelation(relation), mMultiplier(multiplier), mConstant(constant) {}

LayoutConstraint::~LayoutConstraint() = default;

namespace {

// The views whose layout the constraint changes: its items' superviews (guides: their owners).
void requestLayoutAround(const LayoutConstraint& c) {
    // Handles both items, since each may sit in a different tree, and skips one that is gone.
    // Invalidating makes the tree's solution stale, while the marks on the view and its superview
    // make the next pass visit them.
    for (const LayoutItem* item : {&c.firstItem(), &c.secondItem()}) {
        std::shared_ptr<View> v = item->view.lock();
        if (!v)
            if (auto g = item->guide.lock()) v = g->owningView();
        if (!v) continue;
        LayoutEngine::invalidate(*v);
        v->setNeedsLayout();
        if (auto s = v->superview()) s->setNeedsLayout();
    }
}

}  // namespace

void LayoutConstraint::setActive(bool active) {
    // Setting the same state again must do nothing: a second activation would register the
    // constraint twice under a new order.
    if (active == mActive) return;
    auto& e = engine();
    if (active) {
        // With its first item gone the constraint stays inactive, without an error.
        if (mFirst.isEmpty()) return;
        mActive = true;
        mOrder = e.nextOrder++;
        e.active.emplace(mOrder, shared_from_this());
        // The addresses are noted now because an item may be destroyed while the constraint is
        // active; forget could then no longer ask it for its address and would miss the list.
        mListedUnder[0] = addressOf(mFirst);
        mListedUnder[1] = addressOf(mSecond);
        for (const void* item : mListedUnder)
            if (item) e.byItem[item].push_back(this);
        // Only the first item's view is switched over to constraints. The second keeps its
        // setting, so pinning a child to its parent leaves the parent's own frame alone.
        if (auto v = mFirst.view.lock()) v->setTranslatesAutoresizingMaskIntoConstraints(false);
    } else {
        // The engine's reference may be the last one. Without this copy, forget would destroy the
        // object before the call below uses it.
        const std::shared_ptr<LayoutConstraint> keep = shared_from_this();
        LayoutEngine::forget(*this);
    }
    requestLayoutAround(*this);
}

// Activates in list order, so where order matters an earlier entry counts as the earlier
// constraint.
void LayoutConstraint::activate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
    for (const auto& c : constraints)
        if (c) c->setActive(true);
}

void LayoutConstraint::deactivate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
    for (const auto& c : constraints)
        if (c) c->setActive(false);
}

void LayoutConstraint::setConstant(double constant) {
    // A value that is not finite is dropped and the old constant stays. An equal one returns
    // early, so setting the same constant repeatedly costs no solve.
    if (!std::isfinite(constant) || constant == mConstant) return;
    mConstant = constant;
    // An inactive constraint just stores the value; activation will request the layout.
    if (!mActive) return;
    requestLayoutAround(*this);
}

void LayoutConstraint::setPriority(float priority) {
    // Out-of-range values are pulled in, not refused: 0 becomes 1 and 2000 becomes 1000.
    priority = std::clamp(priority, 1.0f, 1000.0f);
    if (priority == mPriority) return;
    mPriority = priority;
    if (!mActive) return;
    requestLayoutAround(*this);
}

// Returns a copy that shares ownership, in activation order because the map is keyed by it.
// Callers may therefore deactivate constraints while walking the result.
std::vector<std::shared_ptr<LayoutConstraint>> LayoutConstraint::activeConstraints() {
    std::vector<std::shared_ptr<LayoutConstraint>> out;
    out.reserve(engine().active.size());
    for (const auto& [order, c] : engine().active) out.push_back(c);
    return out;
}

namespace {

std::string_view attributeName(LayoutAttribute a) {
    switch (a) {
    case LayoutAttribute::left: return "left";
    case LayoutAttribute::right: return "right";
    case LayoutAttribute::top: return "top";
    case LayoutAttribute::bottom: return "bottom";
    case LayoutAttribute::leading: return "leading";
    case LayoutAttribute::trailing: return "trailing";
    case LayoutAttribute::width: return "width";
    case LayoutAttribute::height: return "height";
    case LayoutAttribute::centerX: return "centerX";
    case LayoutAttribute::centerY: return "centerY";
    case LayoutAttribute::notAnAttribute: break;
    }
    return "";
}

std::string typeName(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle returns malloc'ed memory, hence std::free as the deleter. On failure the raw
    // type name is used instead.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && demangled ? demangled.get() : type.name();
    // Keeps what follows the last "::", so "pemlark::ui::View" becomes "View".
    if (const size_t colon = name.rfind("::"); colon != std::string::npos) name.erase(0, colon + 2);
    return name;
}

// A view by its identifier, else by its type inside the nearest ancestor that has one.
std::string viewName(const View& view) {
    if (!view.accessibilityIdentifier().empty()) return "\"" + view.accessibilityIdentifier() + "\"";
    // typeid on a reference gives the dynamic type, so a subclass shows under its own name.
    std::string name = typeName(typeid(view));
    for (auto p = view.superview(); p; p = p->superview())
        if (!p->accessibilityIdentifier().empty()) return name + " in \"" + p->accessibilityIdentifier() + "\"";
    return name;
}

// Used for messages, so it must work for items that died: those read "(gone)".
std::string itemName(const LayoutItem& item) {
    if (const auto v = item.view.lock()) return viewName(*v);
    if (const auto g = item.guide.lock()) {
        std::string name = g->identifier.empty() ? "LayoutGuide" : "\"" + g->identifier + "\"";
        if (const auto owner = g->owningView()) name += " of " + viewName(*owner);
        return name;
    }
    return "(gone)";
}

}  // namespace

// Writes the constraint as an equation, for instance "gap": "title".left == "box".left + 8 @750. A
// multiplier of 1, a constant of 0 beside a second item, and a required priority are left out.
std::string LayoutConstraint::description() const {
    std::ostringstream out;
    if (!identifier.empty()) out << "\"" << identifier << "\": ";
    out << itemName(mFirst) << '.' << attributeName(mFirstAttribute) << ' '
        << (mRelation == LayoutRelation::equal ? "==" : mRelation == LayoutRelation::lessThanOrEqual ? "<=" : ">=") << ' ';
    // Decided by the attribute and not the item, so a second item that is gone still shows as
    // "(gone)" and does not turn the constraint into a plain constant.
    const bool hasSecond = mSecondAttribute != LayoutAttribute::notAnAttribute;
    if (hasSecond) {
        if (mMultiplier != 1) out << mMultiplier << " * ";
        out << itemName(mSecond) << '.' << attributeName(mSecondAttribute);
        // The sign goes into the operator and the magnitude follows: -8 prints as " - 8".
        if (mConstant != 0) out << (mConstant < 0 ? " - " : " + ") << std::abs(mConstant);
    } else {
        out << mConstant;
    }
    if (mPriority < LayoutPriority::required) out << " @" << mPriority;
    return out.str();
}

// One handler serves all trees, and a new one replaces the last. Conflicts are logged whether or
// not a handler is set.
void setLayoutConflictHandler(LayoutConflictHandler handler) { engine().conflictHandler = std::move(handler); }

// Pins.

void fill(const std::shared_ptr<View>& parent, const std::shared_ptr<View>& view, EdgeInsets insets) {
    if (!parent || !view) return;
    // Done before activation and regardless of it, so the view is switched even if a constraint
    // could not be made.
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    // Right and bottom insets are negated because coordinates grow to the right and down: an inset
    // of 10 in a parent 300 wide puts the right edge at 290. Left and right are used, not leading
    // and trailing, so right-to-left layout does not mirror the insets.
    LayoutConstraint::activate({
        view->leftAnchor().constraint(parent->leftAnchor(), insets.left),
        view->rightAnchor().constraint(parent->rightAnchor(), -insets.right),
        view->topAnchor().constraint(parent->topAnchor(), insets.top),
        view->bottomAnchor().constraint(parent->bottomAnchor(), -insets.bottom),
    });
}

void layoutPinnedViews(View& root) {
    root.setNeedsLayout();
    root.layoutIfNeeded();
}

// True when required equalities tie all four edges to the same edges of the superview. Constants
// and multipliers are not looked at, so an inset view counts as pinned too.
bool isPinned(const View& view) {
    const auto parent = view.superview();
    if (!parent) return false;
    bool edges[4] = {};
    for (const LayoutConstraint* c : listedUnder(&view)) {
        if (c->relation() != LayoutRelation::equal || c->priority() < LayoutPriority::required) continue;
        // The view must be the first item and the superview the second, as fill writes them; the
        // reverse form is not recognised. The check also drops entries left by a gone item that
        // had this address.
        if (!c->firstItem().refersTo(&view) || !c->secondItem().refersTo(parent.get())) continue;
        if (c->firstAttribute() != c->secondAttribute()) continue;
        switch (c->firstAttribute()) {
        // Leading shares a slot with left and trailing with right, so one from each pair is
        // needed.
        case LayoutAttribute::left:
        case LayoutAttribute::leading: edges[0] = true; break;
        case LayoutAttribute::right:
        case LayoutAttribute::trailing: edges[1] = true; break;
        case LayoutAttribute::top: edges[2] = true; break;
        case LayoutAttribute::bottom: edges[3] = true; break;
        default: break;
        }
    }
    return edges[0] && edges[1] && edges[2] && edges[3];
}

// The engine.

LayoutState& LayoutEngine::stateOf(const View& view) {
    // The state belongs to the topmost view, so a view asks another state once its tree is
    // attached elsewhere. It is created on first use, even for a const view, which is why the
    // const is cast away.
    const View* root = &view;
    for (auto p = root->superview(); p; p = p->superview()) root = p.get();
    auto& state = const_cast<View*>(root)->mLayoutState;
    if (!state) state = std::make_unique<LayoutState>();
    return *state;
}

void LayoutEngine::invalidate(const View& view) {
    LayoutState& s = stateOf(view);
    // The generation makes the stored solution stale; the request count only records that somebody
    // asked for layout. layoutRequested raises the count alone, so it does not force a new solve.
    ++s.generation;
    ++s.requests;
}

void LayoutEngine::layoutRequested(const View& view) { ++stateOf(view).requests; }

uint64_t LayoutEngine::requestCount(const View& root) { return stateOf(root).requests; }

// Takes the constraint out of the index and then out of the active map. It requests no layout;
// that is left to the caller.
void LayoutEngine::forget(LayoutConstraint& c) {
    auto& e = engine();
    c.mActive = false;
    for (const void*& item : c.mListedUnder) {
        if (!item) continue;
        if (const auto it = e.byItem.find(item); it != e.byItem.end()) {
            // Removes every entry for the constraint, so one that names the same item twice is
            // gone after the first round and the second finds nothing left to do.
            std::erase(it->second, &c);
            if (it->second.empty()) e.byItem.erase(it);
        }
        item = nullptr;
    }
    // Comes last, since it may drop the final reference and destroy c. A caller that needs the
    // constraint afterwards must hold its own reference.
    e.active.erase(c.mOrder);
}

// The view and its guides, as the addresses constraints may be listed under. The margin and safe
// area guides appear only if they exist; nothing is created here.
std::vector<const void*> LayoutEngine::itemsOf(const View& view) {
    std::vector<const void*> items{&view};
    if (view.mMarginsGuide) items.push_back(view.mMarginsGuide.get());
    if (view.mSafeAreaGuide) items.push_back(view.mSafeAreaGuide.get());
    for (const auto& g : view.mGuides) items.push_back(g.get());
    return items;
}

std::vector<std::shared_ptr<LayoutConstraint>> LayoutEngine::inActivationOrder(std::vector<LayoutConstraint*> list) {
    // Orders are unique among active constraints, so copies of one pointer end up side by side and
    // unique can remove them.
    std::sort(list.begin(), list.end(), [](const LayoutConstraint* a, const LayoutConstraint* b) { return a->mOrder < b->mOrder; });
    list.erase(std::unique(list.begin(), list.end()), list.end());
    std::vector<std::shared_ptr<LayoutConstraint>> out;
    out.reserve(list.size());
    // Turns the raw pointers into owners, so the constraints survive being deactivated while the
    // caller works through them.
    for (LayoutConstraint* c : list) out.push_back(c->shared_from_this());
    return out;
}

// Filters by refersTo because the index goes by address, which a newer object may have taken over
// from a gone one.
std::vector<std::shared_ptr<LayoutConstraint>> LayoutEngine::constraintsOf(const void* object) {
    std::vector<LayoutConstraint*> out;
    for (LayoutConstraint* c : listedUnder(object))
        if (c->firstItem().refersTo(object) || c->secondItem().refersTo(object)) out.push_back(c);
    return inActivationOrder(std::move(out));
}

// Finds the constraints with one item inside the view's tree and the other outside it. Those
// between two items inside, and those on a single item, are not returned.
std::vector<std::shared_ptr<LayoutConstraint>> LayoutEngine::constraintsLeavingTree(const View& view) {
    // The tree is gathered once: a walk up from each constrained view would cost the depth of the
    // window per constraint.
    std::unordered_set<const void*> tree;
    for (std::vector<const View*> stack{&view}; !stack.empty();) {
        const View* v = stack.back();
        stack.pop_back();
        for (const void* item : itemsOf(*v)) tree.insert(item);
        for (const auto& s : v->mSubviews) stack.push_back(s.get());
    }
    // A guide counts by its owner's place. One that is gone or has no owner counts as outside.
    const auto inTree = [&](const LayoutItem& item) {
        if (auto v = item.view.lock()) return tree.contains(v.get());
        if (auto g = item.guide.lock())
            if (auto o = g->owningView()) return tree.contains(o.get());
        return false;
    };
    std::vector<LayoutConstraint*> leaving;
    for (const void* item : tree)
        for (LayoutConstraint* c : listedUnder(item)) {
            // A size set to a constant has no second item and so cannot cross the tree's border.
            if (c->secondItem().isEmpty()) continue;
            if (inTree(c->firstItem()) != inTree(c->secondItem())) leaving.push_back(c);
        }
    return inActivationOrder(std::move(leaving));
}

namespace resolution {

// A priority as the solver's weight: required, or from 1 to 10⁹ growing tenfold every ~111.
double weightOf(float priority) {
    // Priority 1 weighs 1, 500 weighs 10^4.5 or about 31,600, and 999 weighs 10^9. From 1000 on
    // the row is required and no longer weighed against others.
    if (priority >= LayoutPriority::required) return LinearSolver::REQUIRED;
    return std::pow(10.0, 9.0 * (double(std::max(1.0f, priority)) - 1) / 998.0);
}

// Views without constraints of their own keep their frame: a weight below every priority.
constexpr double STAY_WEIGHT = 1e-3;

// An item's place along one axis: min = minVar + minConst, size = sizeVar + sizeConst (a var of
// -1 is none).
struct AxisPlace {
    // Example: a view with a fixed frame at x 10 and width 50 in a superview whose left edge is
    // variable 3 has minVar 3, minConst 10, no sizeVar and sizeConst 50.
    int minVar = -1, sizeVar = -1;
    double minConst = 0, sizeConst = 0;
};

struct ItemKey {
    const void* object;
    bool operator==(const ItemKey&) const = default;
};

}  // namespace resolution
using namespace resolution;

// One solve of a tree: its views, the unknown items, and the solution.
class LayoutEngine::Resolution {
public:
    Resolution(View& root, bool fitting, graphics::Size target, LayoutGroups* groups)
        : mRoot(root), mFitting(fitting), mTarget(target), mGroups(groups) {
        // The tree is collected first because the constraints are found by walking its items.
        // Sorting them also removes the duplicates of those that name one item twice.
        collect(root, nullptr);
        mConstraints = inActivationOrder(std::move(mFirstInTree));
    }

    void solve() {
        // Each axis on its own.
        for (int axis = 0; axis < 2; ++axis) solveAxis(axis == 0);
    }

    // The solved frame of an unknown view in its superview; none for a view the constraints do
    // not place.
    [[nodiscard]] std::optional<graphics::Rect> frameOf(const View& v) const {
        // Finds views that were unknown in the solve; a view that kept its frame has no entry.
        const auto it = mSolved.find(&v);
        if (it == mSolved.end()) return std::nullopt;
        return it->second;
    }
    [[nodiscard]] const std::unordered_map<const View*, graphics::Rect>& solved() const { return mSolved; }
    [[nodiscard]] const std::unordered_map<const LayoutGuide*, graphics::Rect>& guides() const { return mGuides; }
    // Views whose frames the solution rests on, with the frames it read.
    [[nodiscard]] const std::vector<std::pair<std::weak_ptr<View>, graphics::Rect>>& inputs() const { return mInputs; }

private:
    struct Node {
        View* view;
        View* parent;
        bool unknown;
    };

    void collect(View& v, View* parent) {
        // The root's size is given in an ordinary solve and sought in a fitting one. Below it, a
        // view is unknown exactly when it does not translate its autoresizing mask.
        const bool unknown = (&v == &mRoot) ? mFitting : (!v.translatesAutoresizingMaskIntoConstraints());
        mNodes.emplace(&v, Node{&v, parent, unknown});
        mOrder.push_back(&v);
        // Constraints are picked up by their first item only, so one between two views of the tree
        // is not gathered from both ends.
        for (const void* item : itemsOf(v))
            for (LayoutConstraint* c : listedUnder(item))
                if (c->firstItem().refersTo(item)) mFirstInTree.push_back(c);
        for (const auto& s : v.subviews()) collect(*s, &v);
    }

    bool inTree(const View* v) const { return v && mNodes.count(v) != 0; }

    // The frame a known view keeps: centre and bounds size, transform aside.
    static graphics::Rect alignmentRect(const View& v) {
        // A centre of (50, 40) and a size of 20 by 10 give the origin (40, 35).
        const graphics::Size s = v.bounds().size;
        const graphics::Point c = v.center();
        return {{c.x - s.width / 2, c.y - s.height / 2}, s};
    }

    // Gives the view's place along one axis, measured from the root's edge, and remembers it for
    // the rest of that axis. The view must be in the tree. An unknown view gets two fresh
    // variables; a known one is expressed through its superview, so the call may climb up to the
    // root.
    AxisPlace placeOfView(const View* v, bool x) {
        if (const auto it = mPlaces.find(v); it != mPlaces.end()) return it->second;
        const Node& n = mNodes.at(v);
        AxisPlace p;
        if (n.unknown) {
            p.minVar = mVariables++;
            p.sizeVar = mVariables++;
            mUnknownViews.push_back(v);
        } else if (v == &mRoot) {
            p.sizeConst = x ? v->bounds().width() : v->bounds().height();
            mInputs.emplace_back(std::const_pointer_cast<View>(v->shared_from_this()), graphics::Rect{{}, v->bounds().size});
        } else {
            const AxisPlace parent = placeOfView(n.parent, x);
            const graphics::Rect r = alignmentRect(*v);
            // Borrowing the superview's variable makes a fixed view travel with an unknown
            // superview without adding an unknown of its own.
            p.minVar = parent.minVar;
            p.minConst = parent.minConst + (x ? r.minX() : r.minY());
            p.sizeConst = x ? r.width() : r.height();
            if (x) mInputs.emplace_back(std::const_pointer_cast<View>(v->shared_from_this()), r);
        }
        mPlaces.emplace(v, p);
        return p;
    }

    // Gives no place for an item that is gone or outside the tree; the caller then leaves the
    // whole constraint out of this solve.
    std::optional<AxisPlace> placeOf(const LayoutItem& item, bool x) {
        if (auto v = item.view.lock()) {
            if (!inTree(v.get())) return std::nullopt;
            return placeOfView(v.get(), x);
        }
        auto g = item.guide.lock();
        if (!g) return std::nullopt;
        auto owner = g->owningView();
        if (!owner || !inTree(owner.get())) return std::nullopt;
        if (const auto it = mGuidePlaces.find(g.get()); it != mGuidePlaces.end()) return it->second;
        AxisPlace p;
        // A free guide is an unknown rectangle like an unknown view. The other kinds follow from
        // their owner's place and add no variables.
        if (g->mKind == LayoutGuide::Kind::free) {
            p.minVar = mVariables++;
            p.sizeVar = mVariables++;
            mUnknownGuides.push_back(g);
        } else {
            const AxisPlace o = placeOfView(owner.get(), x);
            EdgeInsets in = owner->safeAreaInsets();
            if (g->mKind == LayoutGuide::Kind::margins) {
                const EdgeInsets m = owner->layoutMargins();
                // Margins are added to the safe area insets, or stand alone when the owner does
                // not want them inset: 20 of safe area and 8 of margin give 28 or 8.
                if (!owner->insetsLayoutMarginsFromSafeArea()) in = {};
                in = {in.top + m.top, in.left + m.left, in.bottom + m.bottom, in.right + m.right};
            }
            const double lead = x ? in.left : in.top, trail = x ? in.right : in.bottom;
            // Starts from the owner's place, variables included, so the guide follows an owner
            // still being solved. Insets of 16 on both sides add 16 to its min and take 32 from
            // its size.
            p = o;
            p.minConst += lead;
            p.sizeConst -= lead + trail;
        }
        mGuidePlaces.emplace(g.get(), p);
        return p;
    }

    static bool rightToLeft(const LayoutItem& item) {
        std::shared_ptr<View> v = item.view.lock();
        if (!v)
            if (auto g = item.guide.lock()) v = g->owningView();
        return v && v->effectiveLayoutDirection() == UserInterfaceLayoutDirection::rightToLeft;
    }

    // The attribute as terms over the place, scaled by k, and its constant part.
    static void appendAttribute(const AxisPlace& p, LayoutAttribute a, bool rtl, double k,
                                std::vector<LinearSolver::Term>& terms, double& constant) {
        // From here on leading and trailing are plain edges. The first rewrite yields left or
        // right, so the second cannot undo it.
        if (a == LayoutAttribute::leading) a = rtl ? LayoutAttribute::right : LayoutAttribute::left;
        if (a == LayoutAttribute::trailing) a = rtl ? LayoutAttribute::left : LayoutAttribute::right;
        // Each attribute is a mix of min and size: right is min + size, centerX is min + size / 2.
        // With k = -2, centerX adds -2 for the min variable and -1 for the size variable.
        double minShare = 0, sizeShare = 0;
        switch (a) {
        case LayoutAttribute::left:
        case LayoutAttribute::top: minShare = 1; break;
        case LayoutAttribute::right:
        case LayoutAttribute::bottom: minShare = 1, sizeShare = 1; break;
        case LayoutAttribute::centerX:
        case LayoutAttribute::centerY: minShare = 1, sizeShare = 0.5; break;
        case LayoutAttribute::width:
        case LayoutAttribute::height: sizeShare = 1; break;
        default: break;
        }
        if (minShare != 0) {
            // A part without a variable goes into the constant alone, so an item that is fully
            // known leaves no terms.
            if (p.minVar >= 0) terms.push_back({p.minVar, k * minShare});
            constant += k * minShare * p.minConst;
        }
        if (sizeShare != 0) {
            if (p.sizeVar >= 0) terms.push_back({p.sizeVar, k * sizeShare});
            constant += k * sizeShare * p.sizeConst;
        }
    }

    // One row, read as the sum of the terms plus the constant, compared with 0. For a.left ==
    // b.right + 8 it is a.min - b.min - b.size - 8 = 0.
    struct Pending {
        std::vector<LinearSolver::Term> terms;
        double constant;
        LinearSolver::Relation relation;
        double weight;
        LayoutConstraint* source;  // none: intrinsic sizes and stays
    };

    void solveAxis(bool x) {
        // Places and variable numbers belong to one axis. Left over from the other, they would
        // point at the wrong entries of the solution.
        mVariables = 0;
        mPlaces.clear();
        mGuidePlaces.clear();
        mUnknownViews.clear();
        mUnknownGuides.clear();
        std::vector<Pending> equalities, rest;
        for (const auto& c : mConstraints) {
            if (isXAttribute(c->firstAttribute()) != x) continue;
            const auto first = placeOf(c->firstItem(), x);
            if (!first) continue;
            // Leading and trailing mirror under right-to-left: the constant goes the other way.
            const bool directional = c->firstAttribute() == LayoutAttribute::leading || c->firstAttribute() == LayoutAttribute::trailing;
            const bool firstRtl = rightToLeft(c->firstItem());
            // The first item's direction decides. A trailing edge at the parent's trailing edge
            // minus 16 becomes, in right-to-left, a left edge at the parent's left edge plus 16.
            const double constant = directional && firstRtl ? -c->constant() : c->constant();
            // The constant is negated because it moves to the left side of the row. The relation
            // is passed on by its number, so both enums must give their relations the same values.
            Pending p{{}, -constant, LinearSolver::Relation(int8_t(c->relation())), weightOf(c->priority()), c.get()};
            appendAttribute(*first, c->firstAttribute(), firstRtl, 1, p.terms, p.constant);
            if (!c->secondItem().isEmpty()) {
                const auto second = placeOf(c->secondItem(), x);
                if (!second) continue;
                // The negative multiplier brings the second item to the left side, its constant
                // part included.
                appendAttribute(*second, c->secondAttribute(), rightToLeft(c->secondItem()), -c->multiplier(), p.terms,
                                p.constant);
            }
            // Nothing of it is unknown: it names only the root of the pass (and what the root
            // holds fixed), whose frame its owner sets. A view laid out before it joins a tree
            // has its own size there; the constraint applies once the view is in one.
            if (p.terms.empty()) continue;
            // Required equalities keep their activation order in a list of their own; the sort
            // below touches only the rest.
            const bool required = p.weight >= LinearSolver::REQUIRED;
            (required && p.relation == LinearSolver::Relation::equal ? equalities : rest).push_back(std::move(p));
        }
        // Every constrained view of the tree takes part, constrained or not on this axis.
        for (View* v : mOrder)
            if (mNodes.at(v).unknown) placeOfView(v, x);
        // Required equalities first, then inequalities and lower priorities (heavier first), then
        // the intrinsic sizes, then the frames of views nothing places.
        std::stable_sort(rest.begin(), rest.end(), [](const Pending& a, const Pending& b) {
            const bool ar = a.weight >= LinearSolver::REQUIRED, br = b.weight >= LinearSolver::REQUIRED;
            if (ar != br) return ar;
            // Rows of equal weight compare as equal, and the stable sort then leaves them in
            // activation order.
            return a.weight > b.weight;
        });
        std::vector<Pending> after;
        // Each unknown view has been placed by now, constrained on this axis or not, so each
        // receives a value for both halves of its frame.
        const std::vector<const View*> unknown = mUnknownViews;
        for (const View* v : unknown) {
            const AxisPlace p = mPlaces.at(v);
            const LayoutAxis axis = x ? LayoutAxis::horizontal : LayoutAxis::vertical;
            const graphics::Size intrinsic = v->intrinsicContentSize();
            const double size = x ? intrinsic.width : intrinsic.height;
            // A negative intrinsic size means the view has none on this axis. Otherwise two rows
            // pull towards it: with 80, size >= 80 at the compression resistance and size <= 80 at
            // the hugging priority, so stretching and squeezing can be resisted differently.
            if (size >= 0) {
                after.push_back({{{p.sizeVar, 1}}, -size, LinearSolver::Relation::greaterOrEqual,
                                 weightOf(v->contentCompressionResistancePriority(axis)), nullptr});
                after.push_back({{{p.sizeVar, 1}}, -size, LinearSolver::Relation::lessOrEqual,
                                 weightOf(v->contentHuggingPriority(axis)), nullptr});
            }
            if (mFitting && v == &mRoot) {
                // The root sits at the origin and tends to the target size.
                after.push_back({{{p.minVar, 1}}, 0, LinearSolver::Relation::equal, LinearSolver::REQUIRED, nullptr});
                // A low-priority wish for the target size: any heavier constraint or intrinsic
                // size overrules it. The root gets no stay rows, so its present frame does not
                // sway the result.
                after.push_back({{{p.sizeVar, 1}}, -(x ? mTarget.width : mTarget.height), LinearSolver::Relation::equal,
                                 weightOf(LayoutPriority::fittingSizeLevel), nullptr});
                continue;
            }
            const graphics::Rect r = alignmentRect(*v);
            // Stays are relative to the superview's place.
            const AxisPlace parent = mPlaces.count(mNodes.at(v).parent) ? mPlaces.at(mNodes.at(v).parent) : AxisPlace{};
            std::vector<LinearSolver::Term> minTerms{{p.minVar, 1}};
            if (parent.minVar >= 0) minTerms.push_back({parent.minVar, -1});
            after.push_back({minTerms, -(x ? r.minX() : r.minY()) - parent.minConst, LinearSolver::Relation::equal,
                             STAY_WEIGHT, nullptr});
            // The size holds on to its present value at a thousandth of the weight of the lowest
            // priority, so it matters where nothing stronger decides.
            after.push_back({{{p.sizeVar, 1}}, -(x ? r.width() : r.height()), LinearSolver::Relation::equal, STAY_WEIGHT,
                             nullptr});
        }
        for (const auto& g : mUnknownGuides) {
            const AxisPlace p = mGuidePlaces.at(g.get());
            // Free guides must not turn negative. Views have no such row; a negative size of
            // theirs is cut to zero when it is read back.
            after.push_back({{{p.sizeVar, 1}}, 0, LinearSolver::Relation::greaterOrEqual, LinearSolver::REQUIRED, nullptr});
        }
        // sources runs parallel to rows: a row's index in the solution leads back to the
        // constraint it came from. Both must be filled together.
        std::vector<LayoutRow> rows;
        std::vector<LayoutConstraint*> sources;
        rows.reserve(equalities.size() + rest.size() + after.size());
        for (auto* list : {&equalities, &rest, &after})
            for (Pending& p : *list) {
                rows.push_back({std::move(p.terms), p.constant, p.relation, p.weight});
                sources.push_back(p.source);
            }
        // With groups, the solver objects outlive this solve, one per axis with horizontal first;
        // without them the rows are solved together and nothing is kept.
        const LayoutGroups::Solution solution = mGroups ? mGroups[x ? 0 : 1].solve(rows, mVariables)
                                                        : LayoutGroups::solveTogether(rows, mVariables);
        for (const size_t i : solution.refused) {
            LayoutConstraint* source = sources[i];
            // Rows made here have no constraint to blame. Each constraint is reported once, and
            // the flag is set before the handler runs, so a layout started from the handler does
            // not report it again.
            if (!source || source->mConflictReported) continue;
            source->mConflictReported = true;
            logWrite({"ui", "layout"}, LogType::error,
                     "A required layout constraint conflicts with earlier ones and gives way: " + source->description());
            if (const LayoutConflictHandler& handler = engine().conflictHandler) handler(*source);
        }
        if (solution.pivotLimitReached) logWrite({"ui", "layout"}, LogType::error, "Layout stopped at its pivot limit");

        // Unknown views' frames in their superviews, and free guides' in their owners.
        const auto valueOf = [&](const AxisPlace& p) {
            // A part without a variable counts as 0 plus its constant.
            return std::pair{(p.minVar >= 0 ? solution.values[size_t(p.minVar)] : 0) + p.minConst,
                             (p.sizeVar >= 0 ? solution.values[size_t(p.sizeVar)] : 0) + p.sizeConst};
        };
        for (const View* v : unknown) {
            auto [min, size] = valueOf(mPlaces.at(v));
            size = std::max(0.0, size);
            const View* parent = mNodes.at(v).parent;
            // The solution is measured from the root, while a frame is relative to the superview:
            // a min of 120 in a superview at 100 gives 20. Placing the superview only now is
            // possible because an unplaced one is known and adds no variable the solution lacks.
            const double base = (parent && v != &mRoot) ? valueOf(placeOfView(parent, x)).first : 0;
            // The horizontal run creates the entry and the vertical one fills in the other half.
            graphics::Rect& r = mSolved[v];
            if (x) r.origin.x = min - base, r.size.width = size;
            else r.origin.y = min - base, r.size.height = size;
        }
        for (const auto& g : mUnknownGuides) {
            auto [min, size] = valueOf(mGuidePlaces.at(g.get()));
            const auto owner = g->owningView();
            const double base = valueOf(placeOfView(owner.get(), x)).first;
            graphics::Rect& r = mGuides[g.get()];
            const graphics::Point origin = owner->bounds().origin;
            // The guide's frame is in its owner's bounds coordinates, hence the added origin: a
            // min of 35, an owner at 20 and a bounds origin of 100 give 115.
            if (x) r.origin.x = min - base + origin.x, r.size.width = std::max(0.0, size);
            else r.origin.y = min - base + origin.y, r.size.height = std::max(0.0, size);
        }
    }

    View& mRoot;
    bool mFitting;
    graphics::Size mTarget;
    LayoutGroups* mGroups;  // by axis; none: one solver per axis, nothing kept
    int mVariables = 0;
    std::unordered_map<const View*, Node> mNodes;
    std::vector<View*> mOrder;
    // Raw and possibly with duplicates; the constructor moves it into mConstraints, and it is not
    // used after that.
    std::vector<LayoutConstraint*> mFirstInTree;  // gathered by collect
    // Owning references, so a constraint deactivated by the conflict handler stays valid until the
    // solve is over.
    std::vector<std::shared_ptr<LayoutConstraint>> mConstraints;  // whose first item is in the tree
    std::unordered_map<const View*, AxisPlace> mPlaces;
    std::unordered_map<const LayoutGuide*, AxisPlace> mGuidePlaces;
    std::vector<const View*> mUnknownViews;
    std::vector<std::shared_ptr<LayoutGuide>> mUnknownGuides;
    std::unordered_map<const View*, graphics::Rect> mSolved;
    std::unordered_map<const LayoutGuide*, graphics::Rect> mGuides;
    std::vector<std::pair<std::weak_ptr<View>, graphics::Rect>> mInputs;
};

namespace {

// Compares the recorded frames with the present ones, which catches a known view that was moved or
// resized without an invalidation. A view that is gone counts as a change.
bool inputsChanged(const LayoutState& s) {
    for (const auto& [weak, rect] : s.inputs) {
        const auto v = weak.lock();
        if (!v) return true;
        const graphics::Size size = v->bounds().size;
        const graphics::Point c = v->center();
        // Built the same way as the recorded one. A root is compared by size alone, so moving it
        // does not lead to a new solve.
        const graphics::Rect now = v->superview() ? graphics::Rect{{c.x - size.width / 2, c.y - size.height / 2}, size}
                                                  : graphics::Rect{{}, size};
        if (now != rect) return true;
    }
    return false;
}

// The cheap generation test comes first; the inputs are read only when it passes.
bool isSolved(const LayoutState& s) { return s.solvedGeneration == s.generation && !inputsChanged(s); }

}  // namespace

void LayoutEngine::resolve(View& root) {
    std::vector<std::shared_ptr<LayoutConstraint>> gone;
    // Gathers first and forgets afterwards, because forget erases from the map being walked. The
    // list also keeps each constraint alive through forget.
    for (const auto& [order, c] : engine().active)
        if (c->firstItem().isEmpty() ||
            (c->secondAttribute() != LayoutAttribute::notAnAttribute && c->secondItem().isEmpty()))
            gone.push_back(c);
    for (const auto& c : gone) forget(*c);
    LayoutState& s = stateOf(root);
    // Built after the dead constraints are out, since the constructor reads the index. Passing the
    // state's groups lets them carry over from one solve to the next.
    Resolution r(root, false, {}, s.axes);
    r.solve();
    s.solvedGeneration = s.generation;
    s.frames = r.solved();
    s.inputs = r.inputs();
    for (const auto& [guide, frame] : r.guides()) const_cast<LayoutGuide*>(guide)->mFrame = frame;
    // Whoever holds a view whose frame changes lays it out again.
    for (const auto& [view, frame] : s.frames) {
        // The frame as it is now, without the transform, to compare with the solved one. Only the
        // superview is marked here; moving the view is left to applyFrames during that superview's
        // layout.
        const graphics::Rect now{{view->center().x - view->bounds().width() / 2,
                                  view->center().y - view->bounds().height() / 2},
                                 view->bounds().size};
        if (now != frame)
            if (auto parent = view->superview()) parent->mNeedsLayout = true;
    }
}

namespace {

// Stops at the first marked view, the view itself included.
bool treeNeedsLayout(const View& v) {
    if (v.needsLayout()) return true;
    return std::any_of(v.subviews().begin(), v.subviews().end(), [](const auto& s) { return treeNeedsLayout(*s); });
}

}  // namespace

void LayoutEngine::clearLayoutFlags(View& v) {
    v.mNeedsLayout = false;
    for (const auto& s : v.subviews()) clearLayoutFlags(*s);
}

namespace {

// The roots whose layout runs, outermost first.
std::vector<const View*>& rootsLayingOut() {
    // A list and not a single root, because a layoutSubviews may start the layout of another tree
    // before its own has finished.
    static std::vector<const View*> roots;
    return roots;
}

}  // namespace

// Climbs to the topmost view first, so the question is answered for the whole tree the view is in.
bool LayoutEngine::isLayingOut(const View& view) {
    const View* root = &view;
    for (auto p = root->superview(); p; p = p->superview()) root = p.get();
    const auto& roots = rootsLayingOut();
    return std::find(roots.begin(), roots.end(), root) != roots.end();
}

void LayoutEngine::layout(View& root) {
    rootsLayingOut().push_back(&root);
    // Takes the root off the list on each way out, exceptions included.
    struct Leave {
        ~Leave() { rootsLayingOut().pop_back(); }
    } leave;
    // The callbacks may drop the last outside reference to the root, which is still used after
    // them.
    const std::shared_ptr<View> keep = root.shared_from_this();
    for (int pass = 0; pass < MAX_LAYOUT_PASSES; ++pass) {
        // Solved before the walk, so that views find current frames when they lay out their
        // subviews; the solve may itself mark superviews.
        if (!isSolved(stateOf(root))) resolve(root);
        if (!treeNeedsLayout(root)) return;
        // Top down: each marked view lays out its subviews, its controller around it.
        std::vector<std::shared_ptr<View>> stack{keep};
        // The stack owns its views, so one removed by another's callback is still valid when its
        // turn comes.
        while (!stack.empty()) {
            const std::shared_ptr<View> v = std::move(stack.back());
            stack.pop_back();
            if (v->mNeedsLayout) {
                // Cleared before the callbacks: a request made during them sets it again and is
                // seen by the check after the walk, where clearing later would lose it.
                v->mNeedsLayout = false;
                const auto c = v->viewController();
                // The controller is called only around its own view, and is asked for that view
                // only once it is loaded.
                const bool controllerView = c && c->isViewLoaded() && c->view() == v;
                if (controllerView) c->viewWillLayoutSubviews();
                v->layoutSubviews();
                if (controllerView) c->viewDidLayoutSubviews();
            }
            // Subviews are read after layoutSubviews, so those added there are visited in the same
            // walk. Pushed in reverse, they come off the stack first to last.
            for (auto s = v->subviews().rbegin(); s != v->subviews().rend(); ++s) stack.push_back(*s);
        }
        // A layoutSubviews may have moved the tree out from under root.
        if (root.superview()) return;
        // Ends when the walk has left nothing stale or marked; otherwise another pass begins.
        if (isSolved(stateOf(root)) && !treeNeedsLayout(root)) return;
    }
    logWrite({"ui", "layout"}, LogType::error,
             "Layout kept invalidating itself; it stops after " + std::to_string(MAX_LAYOUT_PASSES) + " passes this turn");
    // Giving up also drops the pending marks, so this tree does not count as needing layout until
    // something marks it again.
    clearLayoutFlags(root);
}

void LayoutEngine::applyFrames(View& view) {
    const LayoutState* s = &stateOf(view);
    for (const auto& sub : view.subviews()) {
        // Views that translate their mask keep their own frame, and a view without a solved frame
        // is left as it is.
        if (sub->translatesAutoresizingMaskIntoConstraints()) continue;
        const auto it = s->frames.find(sub.get());
        if (it == s->frames.end()) continue;
        const graphics::Rect& f = it->second;
        graphics::Rect b = sub->bounds();
        const graphics::Size old = b.size;
        // Centre and bounds are set in place of a frame, so a transform does not distort the
        // result. A frame at (10, 20) of 100 by 40 gives the centre (60, 40).
        sub->setCenter({f.minX() + f.width() / 2, f.minY() + f.height() / 2});
        if (old != f.size) {
            // Only the size is replaced, so the bounds origin, such as a scroll offset, stays.
            b.size = f.size;
            sub->setBounds(b);
        }
    }
}

// Solves the view as a root of unknown size and stores no frames. Constraints reaching outside its
// subtree, to its superview for instance, find no place for that item and drop out. Without
// groups, the tree's kept ones are not touched.
graphics::Size LayoutEngine::fittingSize(const View& view, graphics::Size target) {
    Resolution r(const_cast<View&>(view), true, target, nullptr);
    r.solve();
    if (const auto f = r.frameOf(view)) return f->size;
    return view.bounds().size;
}

}  // namespace pemlark::ui

namespace pemlark::ui {

// Returns a copy of the last stored solution and does not solve; it may be stale.
LayoutFrames LayoutEngine::solvedFrames(const View& root) { return stateOf(root).frames; }

// Solves afresh with one solver per axis and leaves the stored state and the views' frames alone,
// so the result can be compared with solvedFrames.
LayoutFrames LayoutEngine::framesSolvedTogether(View& root) {
    Resolution r(root, false, {}, nullptr);
    r.solve();
    return r.solved();
}

// As above, but with the caller's groups, horizontal at 0 and vertical at 1. Passing the same pair
// again continues from what they kept.
LayoutFrames LayoutEngine::framesSolvedInGroups(View& root, LayoutGroups (&axes)[2]) {
    Resolution r(root, false, {}, axes);
    r.solve();
    return r.solved();
}

// The sum over both axes for the whole tree, whichever of its views is given.
uint64_t LayoutEngine::groupSolves(const View& root) {
    const LayoutState& s = stateOf(root);
    return s.axes[0].groupSolves() + s.axes[1].groupSolves();
}

}  // namespace pemlark::ui
