/*
 * Keeps a tree of views in step with a parallel tree of layers: geometry, opacity and visibility
 * are read from and written to the layer, while the subview list, traits, tint and layout flags
 * live on the view. A change of size goes through boundsSizeChanged, which resizes autoresized
 * subviews, marks layout and calls the geometry hook. A view that changes superview has its list,
 * back link and layer moved and the layout engine invalidated, and then the hooks run. Inherited
 * values are found by walking up the weak superview links, while changes are pushed down by
 * recursion over the subviews. A view must be owned by a shared_ptr before it is given subviews,
 * guides or recognisers, since their back links come from weak_from_this.
 */
#include "platform/ui/core/View.hpp"

#include "platform/graphics/BitmapContext.hpp"
#include "platform/ui/core/Animator+Private.hpp"
#include "platform/ui/core/Compositor.hpp"
#include "platform/ui/core/Geometry+Private.hpp"
#include "platform/ui/core/Image.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/core/Responder+Private.hpp"
#include "platform/ui/core/View+Private.hpp"
#include "platform/ui/input/GestureRecognizer.hpp"
#include "platform/ui/input/Interaction.hpp"
#include "platform/ui/layout/LayoutEngine.hpp"
#include "platform/ui/window/ViewController.hpp"
#include "platform/ui/window/Window.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

namespace pemlark::ui {

graphics::AffineTransform inverted(const graphics::AffineTransform& t) { return detail::invertedOrIdentity(t); }

namespace {

// Set when the default draw runs: the view draws nothing of its own.
bool gDefaultDrawReached = false;

graphics::Size layoutSize(const graphics::Rect& r) { return {r.width(), r.height()}; }

}  // namespace

bool& defaultDrawReached() { return gDefaultDrawReached; }

View::View(graphics::Rect frame) : View(frame, std::make_shared<Layer>()) {}

// A null layer is replaced by a plain one, so the other methods use mLayer unchecked. The frame is
// split into bounds at the origin and a position at the centre: a frame at (10, 20) of 100 × 40
// gives bounds (0, 0, 100, 40) and position (60, 40).
View::View(graphics::Rect frame, std::shared_ptr<Layer> layer) : mLayer(layer ? std::move(layer) : std::make_shared<Layer>()) {
    mLayer->attachView(this);
    mLayer->setBounds({{0, 0}, {frame.width(), frame.height()}});
    mLayer->setPosition({frame.minX() + frame.width() / 2, frame.minY() + frame.height() / 2});
}

// Subviews, recognisers, interactions and the layer are shared and may outlive the view, so their
// links back to it are cut here. The layer matters most: it was handed a raw pointer, which
// nothing else would clear. No hooks run on the subviews.
View::~View() {
    for (const auto& r : mGestureRecognizers) r->mView.reset();
    for (const auto& i : mInteractions) i->mView.reset();
    for (const auto& v : mSubviews) v->mSuperview.reset();
    mLayer->attachView(nullptr);
}

// Geometry.

graphics::Rect View::frame() const { return mLayer->frame(); }

// The bounds keep their origin and take only the new size, so a scrolled view stays scrolled. A
// pure move changes the position alone: it marks no layout and calls no observer. Observers run
// last, after boundsSizeChanged has resized the autoresized subviews, so a callback sees them in
// place.
void View::setFrame(graphics::Rect frame) {
    const graphics::Rect old = mLayer->bounds();
    graphics::Rect b = old;
    b.size = layoutSize(frame);
    mLayer->setPosition({frame.minX() + b.size.width / 2, frame.minY() + b.size.height / 2});
    mLayer->setBounds(b);
    if (old.size != b.size) boundsSizeChanged(old.size);
    if (old != mLayer->bounds() && !mBoundsObservers.isEmpty()) mBoundsObservers.notify(mLayer->bounds());
}

graphics::Rect View::bounds() const { return mLayer->bounds(); }

// The position is not touched, so a new size grows or shrinks the view about its centre. A change
// of origin alone skips boundsSizeChanged, and with it layout, but still reaches the observers.
void View::setBounds(graphics::Rect bounds) {
    const graphics::Rect old = mLayer->bounds();
    mLayer->setBounds(bounds);
    if (old.size != mLayer->bounds().size) boundsSizeChanged(old.size);
    if (old != mLayer->bounds() && !mBoundsObservers.isEmpty()) mBoundsObservers.notify(mLayer->bounds());
}

Observation View::observeBounds(std::function<void(const graphics::Rect&)> callback) {
    return mBoundsObservers.add(std::move(callback));
}

// isViewLoaded is asked first so that view() is called only on a controller that already has its
// view. The result is a raw pointer that keeps nothing alive: it is good only while someone else
// holds the controller or superview.
Responder* View::nextResponder() const {
    if (const auto c = mController.lock(); c && c->isViewLoaded() && c->view().get() == this) return c.get();
    return mSuperview.lock().get();
}

graphics::Point View::center() const { return mLayer->position(); }

void View::setCenter(graphics::Point center) { mLayer->setPosition(center); }

const graphics::AffineTransform& View::transform() const { return mLayer->affineTransform(); }

void View::setTransform(const graphics::AffineTransform& transform) { mLayer->setAffineTransform(transform); }

double View::alpha() const { return mLayer->opacity(); }

void View::setAlpha(double alpha) { mLayer->setOpacity(alpha); }

bool View::isHidden() const { return mLayer->isHidden(); }

// An unchanged value returns early, sparing the superview a layout and the hook. The layer is
// updated before the hook runs, so an overrider that asks isHidden sees the new state.
void View::setHidden(bool hidden) {
    if (hidden == mLayer->isHidden()) return;
    mLayer->setHidden(hidden);
    if (auto s = superview()) {
        s->setNeedsLayout();
        s->subviewVisibilityDidChange(*this);  // stacks collapse hidden views
    }
}

bool View::clipsToBounds() const { return mLayer->masksToBounds(); }

void View::setClipsToBounds(bool clips) { mLayer->setMasksToBounds(clips); }

bool View::isOpaque() const { return mLayer->isOpaque(); }

void View::setOpaque(bool opaque) { mLayer->setOpaque(opaque); }

// Runs after the layer has taken its new bounds; `old` is the size before, which the autoresizing
// shares are worked out from.
void View::boundsSizeChanged(graphics::Size old) {
    const graphics::Size now = mLayer->bounds().size;
    // Subviews that translate their autoresizing masks follow, sharing the change among their
    // flexible parts in proportion to their sizes.
    if (mAutoresizesSubviews && (old.width != now.width || old.height != now.height)) {
        // Each setFrame below comes back into boundsSizeChanged for the subview if its size
        // changed, so one resize travels down the tree as far as the masks carry it.
        for (const auto& sub : mSubviews) {
            if (!sub->mTranslatesMask || sub->mAutoresizingMask == AUTORESIZING_NONE) continue;
            const graphics::Rect f = sub->frame();
            // Splits one axis. With lead 20, size 60, trail 20 and delta 50, where size and trail
            // are flexible, the parts sum to 80: the size gains 50 × 60 / 80 = 37.5 and the lead
            // stays 20. The trailing share, 12.5, is not returned, as it follows from the other
            // two.
            const auto share = [](double lead, double size, double trail, double delta, bool fl, bool fs, bool ft,
                                  double& outLead, double& outSize) {
                const double parts = (fl ? lead : 0) + (fs ? size : 0) + (ft ? trail : 0);
                const int flexible = int(fl) + int(fs) + int(ft);
                outLead = lead;
                outSize = size;
                if (flexible == 0) return;
                // When the flexible parts sum to zero or less there are no proportions to use and
                // the division would fail, so the change is split evenly: two empty flexible parts
                // get 15 each of a delta of 30.
                const auto portion = [&](double part) { return parts > 0 ? delta * part / parts : delta / flexible; };
                if (fl) outLead += portion(lead);
                if (fs) outSize += portion(size);
            };
            const uint8_t m = sub->mAutoresizingMask;
            double x, w, y, h;
            share(f.minX(), f.width(), old.width - f.maxX(), now.width - old.width, m & AUTORESIZING_FLEXIBLE_LEFT_MARGIN,
                  m & AUTORESIZING_FLEXIBLE_WIDTH, m & AUTORESIZING_FLEXIBLE_RIGHT_MARGIN, x, w);
            share(f.minY(), f.height(), old.height - f.maxY(), now.height - old.height,
                  m & AUTORESIZING_FLEXIBLE_TOP_MARGIN, m & AUTORESIZING_FLEXIBLE_HEIGHT,
                  m & AUTORESIZING_FLEXIBLE_BOTTOM_MARGIN, y, h);
            // Shrinking can push a size below zero. With lead 20, size 60, trail 20, and size and
            // trail flexible, going from 100 to 0 takes 75 from the size and leaves -15, which is
            // clamped to 0.
            sub->setFrame({{x, y}, {std::max(0.0, w), std::max(0.0, h)}});
        }
    }
    if (mContentMode == ContentMode::redraw) setNeedsDisplay();
    setNeedsLayout();
    geometryDidChange();
}

double View::contentScaleFactor() const {
    if (mContentScaleFactor > 0) return mContentScaleFactor;
    return mWindowScale > 0 ? mWindowScale : 1;
}

// Written as !(scale > 0) so that NaN is refused along with zero and negatives. Since zero is the
// mark for an inherited scale, a view given its own scale cannot go back to inheriting through
// this setter.
void View::setContentScaleFactor(double scale) {
    if (!(scale > 0) || !std::isfinite(scale) || scale == mContentScaleFactor) return;
    mContentScaleFactor = scale;
    setNeedsDisplay();
    geometryDidChange();
}

void View::setContentMode(ContentMode mode) {
    mContentMode = mode;
    mLayer->setNeedsDisplayOnBoundsChange(mode == ContentMode::redraw);
    // Indexed by the numeric value of ContentMode, so the entries must stay in the order of that
    // enum and cover all of it. The second resize, at index 3, stands for redraw: old content is
    // stretched until the new drawing replaces it.
    static constexpr ContentsGravity GRAVITIES[] = {
        ContentsGravity::resize,     ContentsGravity::resizeAspect, ContentsGravity::resizeAspectFill,
        ContentsGravity::resize,     ContentsGravity::center,       ContentsGravity::top,
        ContentsGravity::bottom,     ContentsGravity::left,         ContentsGravity::right,
        ContentsGravity::topLeft,    ContentsGravity::topRight,     ContentsGravity::bottomLeft,
        ContentsGravity::bottomRight,
    };
    mLayer->setContentsGravity(GRAVITIES[size_t(mode)]);
}

// Colours and traits.

void View::setBackgroundColor(std::optional<Color> color) {
    // Stored unresolved, so that updateTraits can resolve it again when the appearance changes.
    mBackgroundColor = std::move(color);
    updateResolvedColors();
}

// The layer shows either a plain colour or a pattern, so each path sets one and clears the other;
// otherwise switching between the two would leave the earlier one on the layer.
void View::updateResolvedColors() {
    if (!mBackgroundColor) {
        mLayer->setBackgroundColor(std::nullopt);
        mLayer->setBackgroundPattern(nullptr);
        return;
    }
    const TraitCollection traits = traitCollection();
    if (const auto& pattern = mBackgroundColor->patternImage()) {
        // A pattern colour: the image (drawn again for the screen's scale when it can be) repeated.
        const auto shown = pattern->atScale(contentScaleFactor());
        mLayer->setBackgroundColor(std::nullopt);
        // The pattern's own pixels carry its colours; only the alpha of the resolved colour is
        // used.
        mLayer->setBackgroundPattern(shown->displayedPixels(std::nullopt), shown->scale(),
                                     mBackgroundColor->resolved(traits).alpha);
        return;
    }
    mLayer->setBackgroundColor(mBackgroundColor->resolved(traits));
    mLayer->setBackgroundPattern(nullptr);
}

// The nearest tint going up wins, starting with the view's own.
Color View::tintColor() const {
    for (const View* v = this; v; v = v->mSuperview.lock().get())
        if (v->mTintColor) return *v->mTintColor;
    // A function-local static, so the name is looked up once, at the first call that finds no tint
    // in the tree, and the result is kept for the life of the process.
    static const Color system = Color::named("Accent 1").value_or(Color{0, 0.478, 1, 1});
    return system;
}

void View::setTintColor(std::optional<Color> color) {
    mTintColor = std::move(color);
    notifyTintChanged();
}

// Stops at a subview with a tint of its own: what it and the views under it show does not depend
// on the tint that changed here.
void View::notifyTintChanged() {
    tintColorDidChange();
    for (const auto& sub : mSubviews)
        if (!sub->mTintColor) sub->notifyTintChanged();
}

graphics::Color View::resolvedColor(const Color& color) const { return color.resolved(traitCollection()); }

// Computed afresh on each call by walking up the tree, whereas mTraits holds what was last
// delivered. updateTraits compares the two.
TraitCollection View::traitCollection() const {
    TraitCollection t;
    const View* root = this;
    for (const View* v = this; v; v = v->mSuperview.lock().get()) {
        root = v;
        // Continues rather than breaks once the style is known, because the walk must still reach
        // the root, which tells below whether the view is in a window.
        if (t.userInterfaceStyle != UserInterfaceStyle::unspecified) continue;
        // At each level the view's own override beats its controller's, and the controller's beats
        // its parent controllers'. Only when none of them has one does the walk go on to the
        // superview.
        if (v->mOverrideStyle != UserInterfaceStyle::unspecified) {
            t.userInterfaceStyle = v->mOverrideStyle;
        } else if (const auto c = v->mController.lock()) {
            for (auto p = c; p; p = p->parent())
                if (p->overrideUserInterfaceStyle() != UserInterfaceStyle::unspecified) {
                    t.userInterfaceStyle = p->overrideUserInterfaceStyle();
                    break;
                }
        }
    }
    // Nothing in the tree chose a style, so the system's applies.
    if (t.userInterfaceStyle == UserInterfaceStyle::unspecified) t.userInterfaceStyle = systemInterfaceStyle();
    const bool inWindow = dynamic_cast<const Window*>(root) != nullptr;
    // The size class of the nearest controller (its rules), else the window's width.
    for (const View* v = this; v; v = v->mSuperview.lock().get())
        if (const auto c = v->mController.lock()) {
            t.horizontalSizeClass = c->horizontalSizeClass();
            break;
        }
    // Reached when no controller was found or the nearest one leaves the class unspecified.
    // Outside a window there is no width to judge by, so the class stays unspecified.
    if (t.horizontalSizeClass == UserInterfaceSizeClass::unspecified && inWindow)
        t.horizontalSizeClass = root->bounds().width() < ViewController::COMPACT_WIDTH_LIMIT
                                    ? UserInterfaceSizeClass::compact
                                    : UserInterfaceSizeClass::regular;
    t.verticalSizeClass = inWindow ? UserInterfaceSizeClass::regular : UserInterfaceSizeClass::unspecified;
    t.displayScale = inWindow ? static_cast<const Window*>(root)->screenScale() : 0;
    t.layoutDirection = effectiveLayoutDirection();
    return t;
}

void View::setOverrideUserInterfaceStyle(UserInterfaceStyle style) {
    if (style == mOverrideStyle) return;
    mOverrideStyle = style;
    updateTraits(false);
}

// The direction is part of the traits of the whole subtree, so both the layout and the traits are
// brought up to date. Each subview compares for itself, and one that forces its own direction sees
// no change of direction.
void View::setSemanticContentAttribute(SemanticContentAttribute attribute) {
    if (attribute == mSemantic) return;
    mSemantic = attribute;
    LayoutEngine::invalidate(*this);
    setNeedsLayout();
    updateTraits(false);
}

// The nearest forced direction wins, so a subview can force left to right inside a right-to-left
// parent.
UserInterfaceLayoutDirection View::effectiveLayoutDirection() const {
    for (const View* v = this; v; v = v->mSuperview.lock().get()) {
        if (v->mSemantic == SemanticContentAttribute::forceRightToLeft) return UserInterfaceLayoutDirection::rightToLeft;
        if (v->mSemantic == SemanticContentAttribute::forceLeftToRight) return UserInterfaceLayoutDirection::leftToRight;
    }
    return UserInterfaceLayoutDirection::leftToRight;
}

// The first delivery, when mTraits is empty, only resolves the colours; the change hooks need a
// previous value and start with the second. With force the hooks run even for equal traits, but
// the colours are resolved again only if the appearance differs.
void View::updateTraits(bool force) {
    const TraitCollection now = traitCollection();
    const std::optional<TraitCollection> previous = mTraits;
    if (force || !previous || *previous != now) {
        // Stored before any hook runs, so an unforced updateTraits called from within a hook finds
        // nothing new for this view and does not deliver the same change twice.
        mTraits = now;
        if (!previous || previous->hasDifferentColorAppearance(now)) {
            updateResolvedColors();
            if (previous) {
                setNeedsDisplay();
                notifyTintChanged();
            }
        }
        if (previous) {
            traitCollectionDidChange(*previous);
            if (const auto c = mController.lock(); c && c->isViewLoaded() && c->view().get() == this)
                c->traitCollectionDidChange(*previous);
        }
    }
    // Subviews are visited even when nothing changed here, since one of them may last have been
    // told something else.
    for (const auto& sub : mSubviews) sub->updateTraits(force);
}

// Accessibility.

void View::addInteraction(std::shared_ptr<Interaction> interaction) {
    // An interaction belongs to one view at a time. It is removed from its old view first, so that
    // view's pair of calls (will move, did move) is complete before this one's begins. Adding it
    // again to the same view does nothing and keeps its place.
    if (!interaction || interaction->view().get() == this) return;
    if (const auto old = interaction->view()) old->removeInteraction(*interaction);
    interaction->willMoveToView(this);
    interaction->mView = weak_from_this();
    mInteractions.push_back(interaction);
    interaction->didMoveToView(this);
}

void View::removeInteraction(const Interaction& interaction) {
    const auto it = std::find_if(mInteractions.begin(), mInteractions.end(),
                                 [&](const auto& i) { return i.get() == &interaction; });
    if (it == mInteractions.end()) return;
    // The list may hold the last reference; without this copy the erase would destroy the
    // interaction before didMoveToView is called on it.
    const std::shared_ptr<Interaction> keep = *it;
    keep->willMoveToView(nullptr);
    mInteractions.erase(it);
    keep->mView.reset();
    keep->didMoveToView(nullptr);
}

// Checks the view before its subviews, and those from back to front, so with duplicate identifiers
// the outermost along the first matching branch is returned.
std::shared_ptr<View> View::find(std::string_view identifier) {
    if (mAccessibilityIdentifier == identifier) return shared_from_this();
    for (const auto& sub : mSubviews)
        if (auto found = sub->find(identifier)) return found;
    return nullptr;
}

// The tree.

void View::addSubview(const std::shared_ptr<View>& view) { insertSubview(view, mSubviews.size() + 1); }

// The index refers to the list as it is before the call, and one past the end means the front. A
// null view, the view itself or one of its ancestors is ignored, as the last two would make a
// cycle that the upward walks never leave.
void View::insertSubview(const std::shared_ptr<View>& view, size_t index) {
    if (!view || view.get() == this) return;
    for (const View* v = this; v; v = v->mSuperview.lock().get())
        if (v == view.get()) return;  // a view cannot hold its ancestor
    const std::shared_ptr<View> keep = view;
    // Taken before any link changes, to be compared at the end with where the view has landed.
    const auto oldWindow = view->window();
    const auto oldSuper = view->superview();
    if (oldSuper) {
        // Reordering within the same superview keeps the constraints; only a move to another
        // superview drops those that cross the edge of the view's tree.
        if (oldSuper.get() == this) {
            const auto it = std::find(mSubviews.begin(), mSubviews.end(), view);
            // Erasing the view shifts later entries down by one. Moving a to index 2 in [a, b, c]
            // becomes index 1 in [b, c] and gives [b, a, c], so a still lands just behind c.
            if (size_t(it - mSubviews.begin()) < index) --index;
        } else {
            view->deactivateConstraintsLeavingTree();
        }
        std::erase(oldSuper->mSubviews, view);
    }
    view->mSuperview = weak_from_this();
    index = std::min(index, mSubviews.size());
    mSubviews.insert(mSubviews.begin() + std::ptrdiff_t(index), view);
    // The layer goes below the next subview's, else in front of every sublayer.
    if (index + 1 < mSubviews.size() && mSubviews[index + 1]->mLayer->superlayer() == mLayer.get())
        mLayer->insertSublayerBelow(view->mLayer, *mSubviews[index + 1]->mLayer);
    else
        mLayer->addSublayer(view->mLayer);
    // A change of order alone skips this block: no hooks run and no layout is marked.
    if (oldSuper.get() != this) {
        // The view's tree joins this one's, and the tree it leaves changes too.
        view->mLayoutState.reset();
        if (oldSuper) LayoutEngine::invalidate(*oldSuper);
        LayoutEngine::invalidate(*this);
        view->didMoveToSuperview();
        setNeedsLayout();
        // By now the view already has its new superview, so the old one's hook sees it settled
        // elsewhere.
        if (oldSuper) oldSuper->didRemoveSubview(*view);
    }
    // notifyMovedToWindow delivers the traits as part of its work. Within the same window a new
    // superview can still mean another inherited style or direction, so the traits are then
    // checked on their own.
    if (view->window() != oldWindow) view->notifyMovedToWindow();
    else if (oldSuper.get() != this) view->updateTraits(false);
}

// If the sibling is not a subview here, the view goes to the front. The position may be stale by
// one when the view is already in the list; insertSubview corrects that.
void View::insertSubviewAbove(const std::shared_ptr<View>& view, const View& sibling) {
    const auto it = std::find_if(mSubviews.begin(), mSubviews.end(), [&](const auto& v) { return v.get() == &sibling; });
    insertSubview(view, it == mSubviews.end() ? mSubviews.size() : size_t(it - mSubviews.begin()) + 1);
}

// Counterpart of insertSubviewAbove: an unknown sibling puts the view at the back.
void View::insertSubviewBelow(const std::shared_ptr<View>& view, const View& sibling) {
    const auto it = std::find_if(mSubviews.begin(), mSubviews.end(), [&](const auto& v) { return v.get() == &sibling; });
    insertSubview(view, it == mSubviews.end() ? 0 : size_t(it - mSubviews.begin()));
}

void View::bringSubviewToFront(const View& view) {
    const auto it = std::find_if(mSubviews.begin(), mSubviews.end(), [&](const auto& v) { return v.get() == &view; });
    if (it == mSubviews.end()) return;
    // Rotating rather than swapping keeps the others in order: bringing b forward in [a, b, c, d]
    // gives [a, c, d, b]. The layer then follows, as it is the layers that are composed.
    std::rotate(it, it + 1, mSubviews.end());
    mLayer->addSublayer(mSubviews.back()->mLayer);
}

void View::sendSubviewToBack(const View& view) {
    const auto it = std::find_if(mSubviews.begin(), mSubviews.end(), [&](const auto& v) { return v.get() == &view; });
    if (it == mSubviews.end()) return;
    // Moves one entry to the start and shifts those before it up: sending c back in [a, b, c, d]
    // gives [c, a, b, d].
    std::rotate(mSubviews.begin(), it, it + 1);
    mLayer->insertSublayer(mSubviews.front()->mLayer, 0);
}

void View::deactivateConstraintsLeavingTree() {
    // Constraints between the view's tree and the rest go with it, when it leaves its superview
    // or moves to another.
    LayoutConstraint::deactivate(LayoutEngine::constraintsLeavingTree(*this));
}

void View::removeFromSuperview() {
    auto parent = superview();
    if (!parent) return;
    // The superview's list may hold the last reference, so this copy keeps the view alive until
    // the hooks below have run.
    const std::shared_ptr<View> keep = shared_from_this();
    const auto oldWindow = window();
    std::erase(parent->mSubviews, keep);
    mSuperview.reset();
    mLayer->removeFromSuperlayer();
    deactivateConstraintsLeavingTree();
    // These are now two separate trees, so each is invalidated on its own. All links are cut
    // before the hooks, which therefore see a view without a superview.
    LayoutEngine::invalidate(*parent);
    LayoutEngine::invalidate(*this);
    parent->setNeedsLayout();
    didMoveToSuperview();
    if (oldWindow) notifyMovedToWindow();
    parent->didRemoveSubview(*this);
}

// A view counts as a descendant of itself.
bool View::isDescendant(const View& of) const {
    for (const View* v = this; v; v = v->mSuperview.lock().get())
        if (v == &of) return true;
    return false;
}

std::shared_ptr<Window> View::window() const {
    const View* v = this;
    for (auto parent = v->superview(); parent; parent = parent->superview()) v = parent.get();
    const Window* w = dynamic_cast<const Window*>(v);
    if (!w) return nullptr;
    // Locking the weak reference gives null for a window already being destroyed, where
    // shared_from_this would throw.
    return std::static_pointer_cast<Window>(std::const_pointer_cast<View>(w->weak_from_this().lock()));
}

// Runs after the tree has changed, for a view and then its subviews, with a null window when they
// left. Each view settles its scale, hook and traits before those below it. A first responder that
// refuses to resign is dropped all the same, so none is left behind in a window it is no longer
// in.
void View::notifyMovedToWindow() {
    const auto w = window();
    const double scale = w ? w->screenScale() : 0;
    if (scale != mWindowScale) {
        mWindowScale = scale;
        // What was drawn for the old screen scale no longer fits. A view with a content scale of
        // its own is unaffected and keeps its drawing.
        if (mContentScaleFactor <= 0) mLayer->setNeedsDisplay();
    }
    didMoveToWindow();
    updateTraits(false);
    if (w) setNeedsLayout();
    // A first responder that left its window is one no more.
    if (isFirstResponder() && !(w && Responder::firstResponder(*w) == this))
        if (!resignFirstResponder()) dropFirstResponder(*this);
    if (const auto c = mController.lock(); c && c->isViewLoaded() && c->view().get() == this) {
        // So does a controller whose view left.
        if (!w && c->isFirstResponder() && !c->resignFirstResponder()) dropFirstResponder(*c);
        c->viewMovedToWindow(w != nullptr);
    }
    for (const auto& v : mSubviews) v->notifyMovedToWindow();
}

graphics::AffineTransform View::transformToSuperview() const { return mLayer->transformToSuperlayer(); }

graphics::AffineTransform View::transformToRoot() const { return mLayer->transformToRoot(); }

graphics::Point View::convertToView(graphics::Point p, const View* to) const {
    const graphics::Point root = transformToRoot().apply(p);
    return to ? inverted(to->transformToRoot()).apply(root) : root;
}

graphics::Point View::convertFromView(graphics::Point p, const View* from) const {
    const graphics::Point root = from ? from->transformToRoot().apply(p) : p;
    return inverted(transformToRoot()).apply(root);
}

// The two transforms are joined first and the box is taken once. Boxing in root coordinates and
// again in the target's would enlarge the rectangle twice when there is a rotation, even between
// two views rotated alike.
graphics::Rect View::convertToView(graphics::Rect r, const View* to) const {
    graphics::AffineTransform t = transformToRoot();
    if (to) t = t.concatenating(inverted(to->transformToRoot()));
    return detail::boundingBox(r, t);
}

graphics::Rect View::convertFromView(graphics::Rect r, const View* from) const {
    graphics::AffineTransform t = from ? from->transformToRoot() : graphics::AffineTransform::identity;
    t = t.concatenating(inverted(transformToRoot()));
    return detail::boundingBox(r, t);
}

// A point outside the bounds rules out the whole subtree, so a subview that sticks out of its
// superview gets no hits there, even if it is drawn. The same holds under a view that is hidden,
// disabled or has an alpha below 0.01.
std::shared_ptr<View> View::hitTest(graphics::Point p, const Event* event) {
    if (isHidden() || alpha() < 0.01 || !mUserInteractionEnabled || !pointInside(p, event)) return nullptr;
    // Backwards, because the last subview is in front and must get the first chance.
    for (auto it = mSubviews.rbegin(); it != mSubviews.rend(); ++it) {
        const auto& sub = *it;
        if (auto hit = sub->hitTest(inverted(sub->transformToSuperview()).apply(p), event)) return hit;
    }
    return shared_from_this();
}

// The right and bottom edges are excluded, so of two views that meet at x = 100 only the
// right-hand one contains that point. Empty bounds contain no point.
bool View::pointInside(graphics::Point p, const Event*) const {
    const graphics::Rect b = bounds();
    return p.x >= b.minX() && p.x < b.maxX() && p.y >= b.minY() && p.y < b.maxY();
}

// Drawing.

void View::draw(graphics::BitmapContext&) { gDefaultDrawReached = true; }

void View::setNeedsDisplay() { mLayer->setNeedsDisplay(); }

void View::setNeedsDisplay(const graphics::Rect& rect) { mLayer->setNeedsDisplayInRect(rect); }

std::shared_ptr<View> View::snapshotView() {
    const double scale = contentScaleFactor();
    // Rendered at once into an image, so later changes to this view do not show in the snapshot.
    // The new view starts at the origin, belongs to no superview, and takes the scale used here as
    // its contents scale so that the picture keeps its size in points.
    auto picture = std::make_shared<const image::Image>(Compositor::render(*mLayer, scale, mediaTime()));
    auto view = std::make_shared<View>(graphics::Rect{{0, 0}, bounds().size});
    view->layer().setContents(std::move(picture));
    view->layer().setContentsScale(scale);
    return view;
}

// Layout.

void View::setNeedsLayout() {
    // The mark stays on a view that is in no window; the window is only asked for an update when
    // there is one.
    mNeedsLayout = true;
    LayoutEngine::layoutRequested(*this);
    if (auto w = window()) w->setNeedsUpdate();
}

// Whichever view is asked, the pass starts at the root of its tree, since the root is where the
// layout state is kept.
void View::layoutIfNeeded() {
    View* root = this;
    for (auto parent = root->superview(); parent; parent = parent->superview()) root = parent.get();
    LayoutEngine::layout(*root);
}

bool View::inUnanimatedLayoutPass() const {
    return detail::currentAnimationCapture() == nullptr && LayoutEngine::isLayingOut(*this);
}

void View::layoutSubviews() { LayoutEngine::applyFrames(*this); }

graphics::Size View::intrinsicContentSize() const { return {NO_INTRINSIC_METRIC, NO_INTRINSIC_METRIC}; }

void View::invalidateIntrinsicContentSize() {
    LayoutEngine::invalidate(*this);
    setNeedsLayout();
    // The superview places this view by its size, so it needs a pass too.
    if (auto s = superview()) s->setNeedsLayout();
}

// Decided per axis, a negative value meaning there is no intrinsic size. An intrinsic size of (-1,
// 20) with bounds of 50 × 10 gives 50 × 20. The proposed size is ignored here.
graphics::Size View::sizeThatFits(graphics::Size) const {
    const graphics::Size i = intrinsicContentSize();
    const graphics::Size b = bounds().size;
    return {i.width >= 0 ? i.width : b.width, i.height >= 0 ? i.height : b.height};
}

// The frame's origin is kept, so the view grows to the right and down and its centre moves.
void View::sizeToFit() {
    const graphics::Rect f = frame();
    setFrame({f.origin, sizeThatFits(f.size)});
}

graphics::Size View::systemLayoutSizeFitting(graphics::Size target) const { return LayoutEngine::fittingSize(*this, target); }

float View::contentHuggingPriority(LayoutAxis axis) const { return mHugging[int(axis)]; }

void View::setContentHuggingPriority(float priority, LayoutAxis axis) {
    // Out-of-range priorities are pulled in rather than refused: 0 becomes 1 and 1200 becomes
    // 1000. The slot is the number of the axis, horizontal first.
    mHugging[int(axis)] = std::clamp(priority, 1.0f, 1000.0f);
    LayoutEngine::invalidate(*this);
    setNeedsLayout();
}

float View::contentCompressionResistancePriority(LayoutAxis axis) const { return mCompression[int(axis)]; }

void View::setContentCompressionResistancePriority(float priority, LayoutAxis axis) {
    mCompression[int(axis)] = std::clamp(priority, 1.0f, 1000.0f);
    LayoutEngine::invalidate(*this);
    setNeedsLayout();
}

void View::setTranslatesAutoresizingMaskIntoConstraints(bool translates) {
    if (translates == mTranslatesMask) return;
    mTranslatesMask = translates;
    LayoutEngine::invalidate(*this);
    // The superview is marked rather than this view, because it is the superview that places it.
    if (auto s = superview()) s->setNeedsLayout();
}

void View::setLayoutMargins(EdgeInsets margins) {
    if (margins == mLayoutMargins) return;
    mLayoutMargins = margins;
    LayoutEngine::invalidate(*this);
    setNeedsLayout();
}

void View::setInsetsLayoutMarginsFromSafeArea(bool insets) {
    mInsetsMarginsFromSafeArea = insets;
    LayoutEngine::invalidate(*this);
    setNeedsLayout();
}

// Works from the root down by recursion: each view takes what is left of its superview's insets
// and adds its controller's own, which its subviews then see in turn.
EdgeInsets View::safeAreaInsets() const {
    EdgeInsets insets;
    // The superview's safe area reaching into this view.
    if (const auto parent = superview()) {
        const EdgeInsets outer = parent->safeAreaInsets();
        if (outer != EdgeInsets{}) {
            const graphics::Rect pb = parent->bounds();
            const graphics::Rect safe{{pb.minX() + outer.left, pb.minY() + outer.top},
                                      {pb.width() - outer.left - outer.right, pb.height() - outer.top - outer.bottom}};
            const graphics::Rect mine = convertFromView(safe, parent.get());
            const graphics::Rect b = bounds();
            // Only the part of an outer inset that reaches into this view counts. With 20 at the
            // superview's top and this view starting 10 below it, the safe area begins at 10 in
            // these coordinates, so the top inset is 10; a view starting at 30 gets -10, clamped
            // to 0.
            insets = {std::max(0.0, mine.minY() - b.minY()), std::max(0.0, mine.minX() - b.minX()),
                      std::max(0.0, b.maxY() - mine.maxY()), std::max(0.0, b.maxX() - mine.maxX())};
        }
    }
    if (const auto c = mController.lock(); c && c->isViewLoaded() && c->view().get() == this) {
        const EdgeInsets extra = c->additionalSafeAreaInsets();
        insets.top += extra.top;
        insets.left += extra.left;
        insets.bottom += extra.bottom;
        insets.right += extra.right;
    }
    return insets;
}

// Made on first use, and the same guide is returned from then on, so constraints built at
// different times share it. It is not put in mGuides, so layoutGuides does not list it and
// removeLayoutGuide does not find it.
const std::shared_ptr<LayoutGuide>& View::layoutMarginsGuide() {
    if (!mMarginsGuide) {
        mMarginsGuide = std::make_shared<LayoutGuide>();
        mMarginsGuide->mOwner = weak_from_this();
        mMarginsGuide->mKind = LayoutGuide::Kind::margins;
        mMarginsGuide->identifier = "UIViewLayoutMarginsGuide";
    }
    return mMarginsGuide;
}

const std::shared_ptr<LayoutGuide>& View::safeAreaLayoutGuide() {
    if (!mSafeAreaGuide) {
        mSafeAreaGuide = std::make_shared<LayoutGuide>();
        mSafeAreaGuide->mOwner = weak_from_this();
        mSafeAreaGuide->mKind = LayoutGuide::Kind::safeArea;
        mSafeAreaGuide->identifier = "UIViewSafeAreaLayoutGuide";
    }
    return mSafeAreaGuide;
}

void View::addLayoutGuide(const std::shared_ptr<LayoutGuide>& guide) {
    // The margins and safe area guides belong to their view for good and are refused. A guide in
    // use by another view is taken from it first, so it has one owner at a time.
    if (!guide || guide->mKind != LayoutGuide::Kind::free) return;
    if (auto old = guide->owningView()) old->removeLayoutGuide(*guide);
    guide->mOwner = weak_from_this();
    mGuides.push_back(guide);
    LayoutEngine::invalidate(*this);
}

// The owner link is cleared before the erase, which may destroy the guide. A guide held elsewhere
// survives without an owner and can be added to a view again.
void View::removeLayoutGuide(const LayoutGuide& guide) {
    const auto it = std::find_if(mGuides.begin(), mGuides.end(), [&](const auto& g) { return g.get() == &guide; });
    if (it == mGuides.end()) return;
    (*it)->mOwner.reset();
    mGuides.erase(it);
    LayoutEngine::invalidate(*this);
}

std::vector<std::shared_ptr<LayoutConstraint>> View::constraints() const { return LayoutEngine::constraintsOf(this); }

// The anchors refer to the view weakly, so keeping one does not keep the view alive. In a
// constructor no shared_ptr owns the view yet, weak_from_this is empty, and an anchor made there
// names no view.
LayoutXAxisAnchor View::leftAnchor() { return {{weak_from_this(), {}}, LayoutAttribute::left}; }
LayoutXAxisAnchor View::rightAnchor() { return {{weak_from_this(), {}}, LayoutAttribute::right}; }
LayoutXAxisAnchor View::leadingAnchor() { return {{weak_from_this(), {}}, LayoutAttribute::leading}; }
LayoutXAxisAnchor View::trailingAnchor() { return {{weak_from_this(), {}}, LayoutAttribute::trailing}; }
LayoutXAxisAnchor View::centerXAnchor() { return {{weak_from_this(), {}}, LayoutAttribute::centerX}; }
LayoutYAxisAnchor View::topAnchor() { return {{weak_from_this(), {}}, LayoutAttribute::top}; }
LayoutYAxisAnchor View::bottomAnchor() { return {{weak_from_this(), {}}, LayoutAttribute::bottom}; }
LayoutYAxisAnchor View::centerYAnchor() { return {{weak_from_this(), {}}, LayoutAttribute::centerY}; }
LayoutDimension View::widthAnchor() { return {{weak_from_this(), {}}, LayoutAttribute::width}; }
LayoutDimension View::heightAnchor() { return {{weak_from_this(), {}}, LayoutAttribute::height}; }

// Touches.

void View::touchesBegan(const TouchSet& touches, const TouchEvent& event) {
    // Climbs one superview at a time until an override does not call the base or the root is
    // passed. The touches and the event go up unchanged.
    if (auto s = superview()) s->touchesBegan(touches, event);
}
void View::touchesMoved(const TouchSet& touches, const TouchEvent& event) {
    if (auto s = superview()) s->touchesMoved(touches, event);
}
void View::touchesEnded(const TouchSet& touches, const TouchEvent& event) {
    if (auto s = superview()) s->touchesEnded(touches, event);
}
void View::touchesCancelled(const TouchSet& touches, const TouchEvent& event) {
    if (auto s = superview()) s->touchesCancelled(touches, event);
}
bool View::scrollWheel(const ScrollInput&) { return false; }

void View::touchesEstimatedPropertiesUpdated(const TouchSet& touches) {
    if (auto s = superview()) s->touchesEstimatedPropertiesUpdated(touches);
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
    if (!recognizer) return;
    if (auto old = recognizer->view()) {
        // Adding it again to the same view keeps its place in the order. From another view it is
        // removed first, so it is listed by one view at a time.
        if (old.get() == this) return;
        old->removeGestureRecognizer(*recognizer);
    }
    recognizer->mView = weak_from_this();
    mGestureRecognizers.push_back(recognizer);
}

void View::removeGestureRecognizer(const GestureRecognizer& recognizer) {
    const auto it = std::find_if(mGestureRecognizers.begin(), mGestureRecognizers.end(),
                                 [&](const auto& r) { return r.get() == &recognizer; });
    if (it == mGestureRecognizers.end()) return;
    // Holds the recogniser until after the erase, in case the list had the last reference to it.
    const std::shared_ptr<GestureRecognizer> keep = *it;
    keep->mView.reset();
    mGestureRecognizers.erase(it);
}

}  // namespace pemlark::ui
