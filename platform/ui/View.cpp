/*
 * Implements the view tree: geometry, subview order, coordinate conversion, hit testing and the
 * forwarding of touches. Position is stored as centre, bounds and transform, and the frame is
 * computed from them. Superviews hold their subviews strongly, while the links upward are weak.
 * Conversions go through the coordinates of the tree's root, and hit testing carries a point down
 * with the inverse of the same transforms. A change of parent that changes the window is announced
 * through the whole subtree.
 */
#include "platform/ui/View.hpp"

#include "platform/graphics/BitmapContext.hpp"
#include "platform/ui/GestureRecognizer.hpp"
#include "platform/ui/Window.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark::ui {

graphics::AffineTransform inverted(const graphics::AffineTransform& t) {
    const double det = t.a * t.d - t.b * t.c;
    // A transform that flattens the plane has no inverse; the identity is returned so that no
    // division by zero spreads into coordinates.
    if (det == 0 || !std::isfinite(det)) return graphics::AffineTransform::identity;
    const double a = t.d / det, b = -t.b / det, c = -t.c / det, d = t.a / det;
    // Undoes the translation through the inverted matrix: scale 2 with tx 10 becomes scale 0.5
    // with tx -5, taking 30 back to 10.
    return {a, b, c, d, -(a * t.tx + c * t.ty), -(b * t.tx + d * t.ty)};
}

namespace {

graphics::AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }

// The smallest upright rectangle around the transformed one. All four corners are needed, since
// rotation can make any of them the extreme: 100 by 40 turned a quarter becomes 40 by 100.
graphics::Rect boundingBox(const graphics::Rect& r, const graphics::AffineTransform& t) {
    const graphics::Point corners[] = {t.apply({r.minX(), r.minY()}), t.apply({r.maxX(), r.minY()}),
                                       t.apply({r.maxX(), r.maxY()}), t.apply({r.minX(), r.maxY()})};
    double minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const graphics::Point& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return {{minX, minY}, {maxX - minX, maxY - minY}};
}

}  // namespace

struct View::Style {
    std::optional<graphics::Color> backgroundColor;
};

View::View(graphics::Rect frame) : mStyle(std::make_unique<Style>()) {
    mCenter = {frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2};
    mBounds = {{0, 0}, frame.size};
}

View::~View() {
    for (const auto& r : mGestureRecognizers) r->mView.reset();
    for (const auto& v : mSubviews) v->mSuperview.reset();
}

graphics::Rect View::frame() const { return boundingBox(mBounds, transformToSuperview()); }

// Writes the centre and size without regard to the transform, so frame() returns the same
// rectangle only while that is the identity. The bounds' origin is kept, and with it a scroll
// offset. A pure move does not call geometryDidChange.
void View::setFrame(graphics::Rect frame) {
    const bool resized = frame.size != mBounds.size;
    mCenter = {frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2};
    mBounds.size = frame.size;
    if (resized) geometryDidChange();
}

void View::setBounds(graphics::Rect bounds) {
    const bool resized = bounds.size != mBounds.size;
    mBounds = bounds;
    if (resized) geometryDidChange();
}

void View::setCenter(graphics::Point center) { mCenter = center; }

void View::setTransform(const graphics::AffineTransform& transform) { mTransform = transform; }

// An explicitly set scale wins over the window's, and 1 is used when there is neither.
double View::contentScaleFactor() const {
    if (mContentScaleFactor > 0) return mContentScaleFactor;
    return mWindowScale > 0 ? mWindowScale : 1;
}

void View::setContentScaleFactor(double scale) {
    // The negated comparison also turns away NaN. Since 0 is refused, a scale once set cannot be
    // cleared here.
    if (!(scale > 0) || !std::isfinite(scale) || scale == mContentScaleFactor) return;
    mContentScaleFactor = scale;
    geometryDidChange();
}

const std::optional<graphics::Color>& View::backgroundColor() const { return mStyle->backgroundColor; }

void View::setBackgroundColor(std::optional<graphics::Color> color) { mStyle->backgroundColor = color; }

// The index is past the end on purpose, as insertSubview clamps it after detaching the view.
// Adding one of three existing subviews again passes 4, which becomes 2, the end of the shortened
// list.
void View::addSubview(const std::shared_ptr<View>& view) { insertSubview(view, mSubviews.size() + 1); }

void View::insertSubview(const std::shared_ptr<View>& view, size_t index) {
    if (!view || view.get() == this) return;
    const std::shared_ptr<View> keep = view;
    // Read before the links change, so that a move within one window sends no notification.
    const auto oldWindow = view->window();
    if (auto old = view->superview()) std::erase(old->mSubviews, view);
    view->mSuperview = weak_from_this();
    mSubviews.insert(mSubviews.begin() + static_cast<std::ptrdiff_t>(std::min(index, mSubviews.size())), view);
    if (view->window() != oldWindow) view->notifyMovedToWindow();
}

void View::bringSubviewToFront(const View& view) {
    const auto it = std::find_if(mSubviews.begin(), mSubviews.end(), [&](const auto& v) { return v.get() == &view; });
    if (it == mSubviews.end()) return;
    // Later subviews are nearer the front. The rotation keeps the order of the others: bringing B
    // forward in A B C D gives A C D B.
    std::rotate(it, it + 1, mSubviews.end());
}

void View::sendSubviewToBack(const View& view) {
    const auto it = std::find_if(mSubviews.begin(), mSubviews.end(), [&](const auto& v) { return v.get() == &view; });
    if (it == mSubviews.end()) return;
    std::rotate(mSubviews.begin(), it, it + 1);
}

void View::removeFromSuperview() {
    auto parent = superview();
    if (!parent) return;
    // The parent's list may hold the last reference, and the lines after the erase still use this
    // view.
    const std::shared_ptr<View> keep = shared_from_this();
    const auto oldWindow = window();
    std::erase(parent->mSubviews, keep);
    mSuperview.reset();
    if (oldWindow) notifyMovedToWindow();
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
    // Gives null when the root is not a Window, or is not owned by a shared_ptr.
    return std::dynamic_pointer_cast<Window>(std::const_pointer_cast<View>(v->weak_from_this().lock()));
}

void View::notifyMovedToWindow() {
    const auto w = window();
    // Set before didMoveToWindow so that an override already sees the new scale; 0 stands for no
    // window.
    mWindowScale = w ? w->screenScale() : 0;
    didMoveToWindow();
    for (const auto& v : mSubviews) v->notifyMovedToWindow();
}

// Moves the bounds' centre to the origin, applies the transform there, then moves to mCenter, so
// rotation and scale turn about the centre. With bounds origin (0, 50), size 100 by 100 and centre
// (60, 60), the point (0, 50) lands at (10, 10).
graphics::AffineTransform View::transformToSuperview() const {
    const double cx = mBounds.origin.x + mBounds.size.width / 2, cy = mBounds.origin.y + mBounds.size.height / 2;
    return translation(-cx, -cy).concatenating(mTransform).concatenating(translation(mCenter.x, mCenter.y));
}

graphics::AffineTransform View::transformToRoot() const {
    graphics::AffineTransform t = graphics::AffineTransform::identity;
    const View* v = this;
    for (auto parent = v->superview(); parent; parent = parent->superview()) {
        t = t.concatenating(v->transformToSuperview());
        v = parent.get();
    }
    // The root's own coordinates are the window's: its bounds' origin still shifts them.
    return t.concatenating(translation(-v->mBounds.origin.x, -v->mBounds.origin.y));
}

// A null view means the root's coordinates. Two views need a common root for the result to mean
// anything.
graphics::Point View::convertToView(graphics::Point p, const View* to) const {
    const graphics::Point root = transformToRoot().apply(p);
    return to ? inverted(to->transformToRoot()).apply(root) : root;
}

graphics::Point View::convertFromView(graphics::Point p, const View* from) const {
    const graphics::Point root = from ? from->transformToRoot().apply(p) : p;
    return inverted(transformToRoot()).apply(root);
}

graphics::Rect View::convertToView(graphics::Rect r, const View* to) const {
    graphics::AffineTransform t = transformToRoot();
    // The transforms are joined before the box is taken. Boxing in root coordinates first would
    // grow a 100 square between two views both turned 45 degrees to about 141 and then 200.
    if (to) t = t.concatenating(inverted(to->transformToRoot()));
    return boundingBox(r, t);
}

// Takes p in this view's own coordinates and tries the frontmost subview first. A point outside
// this view is rejected before its subviews are asked, so parts of them that stick out cannot be
// hit.
std::shared_ptr<View> View::hitTest(graphics::Point p) {
    if (mHidden || mAlpha < 0.01 || !mUserInteractionEnabled || !pointInside(p)) return nullptr;
    for (auto it = mSubviews.rbegin(); it != mSubviews.rend(); ++it) {
        const auto& sub = *it;
        if (auto hit = sub->hitTest(inverted(sub->transformToSuperview()).apply(p))) return hit;
    }
    return shared_from_this();
}

bool View::pointInside(graphics::Point p) const {
    // The far edges are excluded, so a point on the border shared by two adjoining views belongs
    // to one of them.
    return p.x >= mBounds.minX() && p.x < mBounds.maxX() && p.y >= mBounds.minY() && p.y < mBounds.maxY();
}

void View::draw(graphics::BitmapContext&) {}

// By default touches climb the superviews until an override takes them, and are dropped at the
// root; the other touch methods do the same.
void View::touchesBegan(const TouchSet& touches, const TouchEvent& event) {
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
void View::touchesEstimatedPropertiesUpdated(const TouchSet& touches) {
    if (auto s = superview()) s->touchesEstimatedPropertiesUpdated(touches);
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
    if (!recognizer) return;
    // A recogniser belongs to one view at a time: it leaves its old view first, and adding it
    // again to the same view changes nothing.
    if (auto old = recognizer->view()) {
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
    // If the list held the last reference, the recogniser is destroyed only on return, after the
    // erase has finished.
    const std::shared_ptr<GestureRecognizer> keep = *it;
    keep->mView.reset();
    mGestureRecognizers.erase(it);
}

}  // namespace pemlark::ui
