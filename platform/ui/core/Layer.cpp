/*
 * Keeps a layer's model state, its place in a tree and its running animations, and draws the
 * vector content of shape and gradient layers. Most setters follow one path: return if the value
 * is unchanged, report an animatable change while the old value is still stored, assign, then set
 * flags in mComposite and mark the ancestors through the Compositor. The stored fields are the
 * model, while presentation(), presentedTransformToSuperlayer() and presentedPath() work out what
 * shows at a given time by laying animations over it. Superlayers and mask owners are raw back
 * pointers kept in step with the owning shared pointers, so the tree has to be changed through the
 * methods here. Transactions keep a process-wide stack of flags, apart from the layers.
 */
#include "platform/ui/core/Layer.hpp"

#include "platform/ui/core/Animator+Private.hpp"
#include "platform/ui/core/Compositor+Private.hpp"
#include "platform/ui/core/Compositor.hpp"
#include "platform/ui/core/Geometry+Private.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/core/View.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pemlark::ui {

namespace {

using detail::boundingBox;
using detail::translation;

// Setters use this to refuse NaN and infinity, which would otherwise spread into every transform
// built from the point.
bool layerFinitePoint(graphics::Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Solves the curve's x(s) = t for s by Newton steps, then bisection.
double solveCurveX(double t, double c1x, double c2x) {
    // Power-basis coefficients of a cubic Bézier whose ends are fixed at 0 and 1, so that x(s) =
    // ax·s³ + bx·s² + cx·s. With c1x = 1/3 and c2x = 2/3 this gives cx = 1 and bx = ax = 0, hence
    // x(s) = s.
    const double cx = 3 * c1x, bx = 3 * (c2x - c1x) - cx, ax = 1 - cx - bx;
    const auto x = [&](double s) { return ((ax * s + bx) * s + cx) * s; };
    const auto dx = [&](double s) { return (3 * ax * s + 2 * bx) * s + cx; };
    // Since x runs from 0 to 1 along with s, t itself is a close first guess, and Newton usually
    // ends within a few of the 8 steps.
    double s = t;
    for (int i = 0; i < 8; ++i) {
        const double err = x(s) - t;
        if (std::fabs(err) < 1e-9) return s;
        const double d = dx(s);
        // A nearly flat slope would throw the next Newton step far away, so the search goes over
        // to bisection instead.
        if (std::fabs(d) < 1e-9) break;
        s -= err / d;
    }
    // Bisection starts afresh from t, because Newton may have left s outside 0 to 1. Keeping x(lo)
    // < t <= x(hi) finds the one root only while x rises steadily, which holds for control points
    // with x between 0 and 1.
    double lo = 0, hi = 1;
    s = t;
    for (int i = 0; i < 60; ++i) {
        const double v = x(s);
        if (std::fabs(v - t) < 1e-9) break;
        (v < t ? lo : hi) = s;
        s = (lo + hi) / 2;
    }
    return s;
}

}  // namespace

double TimingFunction::progress(double t) const {
    if (!(t > 0)) return 0;
    if (t >= 1) return 1;
    const double s = solveCurveX(t, c1x, c2x);
    const double cy = 3 * c1y, by = 3 * (c2y - c1y) - cy, ay = 1 - cy - by;
    return ((ay * s + by) * s + cy) * s;
}

// mComposite exists for the whole life of the layer, which is why the setters dereference it
// without a check.
Layer::Layer() : mComposite(std::make_unique<Composite>()) {}

// Sublayers and the mask may outlive this layer when someone else holds a shared pointer to them,
// so their raw back pointers are cleared here before they can dangle.
Layer::~Layer() {
    for (const auto& sub : mSublayers) sub->mSuperlayer = nullptr;
    if (mMask) mMask->mMaskOwner = nullptr;
}

// Geometry.

void Layer::setBounds(graphics::Rect bounds) {
    if (bounds == mBounds) return;
    // Called before the assignment, so that code looking at the layer still finds the old value,
    // from which an animation would start. The other animatable setters keep the same order, and
    // they call it only after the check for an unchanged value.
    detail::willAnimatableChange(*this, AnimatableProperty::bounds);
    // Has to be worked out before mBounds is overwritten. Moving only the bounds' origin, as
    // scrolling does, neither asks for a redisplay nor drops the shadow.
    const bool resized = bounds.size != mBounds.size;
    mBounds = bounds;
    invalidateSubtree();
    if (resized && mNeedsDisplayOnBoundsChange) setNeedsDisplay();
    if (resized) mComposite->shadowValid = false;
}

void Layer::setPosition(graphics::Point position) {
    if (position == mPosition || !layerFinitePoint(position)) return;
    detail::willAnimatableChange(*this, AnimatableProperty::position);
    mPosition = position;
    invalidateSubtree();
}

// Not reported as an animatable change. presentedTransformToSuperlayer() accordingly reads the
// anchor from the model, even while bounds and position are animating.
void Layer::setAnchorPoint(graphics::Point anchor) {
    if (anchor == mAnchorPoint || !layerFinitePoint(anchor)) return;
    mAnchorPoint = anchor;
    invalidateSubtree();
}

void Layer::setZPosition(double z) {
    if (z == mZPosition || !std::isfinite(z)) return;
    mZPosition = z;
    invalidateSubtree();
}

void Layer::setAffineTransform(const graphics::AffineTransform& transform) {
    if (transform == mTransform) return;
    detail::willAnimatableChange(*this, AnimatableProperty::transform);
    mTransform = transform;
    invalidateSubtree();
}

// The left operand applies first: the anchor, a unit point of the bounds, moves to the origin, the
// layer's transform acts about it, and the result moves to the position. With bounds {0, 0, 100,
// 50}, anchor (0.5, 0.5), an identity transform and position (200, 100), the corner (0, 0) goes to
// (-50, -25) and lands on (150, 75). presentedTransformToSuperlayer() repeats this formula with
// animated values, so the two must change together.
graphics::AffineTransform Layer::transformToSuperlayer() const {
    const double ax = mBounds.origin.x + mAnchorPoint.x * mBounds.size.width;
    const double ay = mBounds.origin.y + mAnchorPoint.y * mBounds.size.height;
    return translation(-ax, -ay).concatenating(mTransform).concatenating(translation(mPosition.x, mPosition.y));
}

// Derived on each call and not stored: the box around the transformed bounds, so a rotated layer
// reports a frame larger than its bounds.
graphics::Rect Layer::frame() const { return boundingBox(mBounds, transformToSuperlayer()); }

// Stores nothing of its own but splits the frame into a position and a bounds size, leaving the
// bounds' origin alone. A frame {10, 20, 100, 40} with anchor (0.5, 0.5) gives position (60, 40)
// and size 100 by 40. Each of the two setters reports its own change, so a pure move touches only
// the position.
void Layer::setFrame(graphics::Rect frame) {
    graphics::Rect b = mBounds;
    b.size = {frame.width(), frame.height()};
    setPosition({frame.minX() + mAnchorPoint.x * b.size.width, frame.minY() + mAnchorPoint.y * b.size.height});
    setBounds(b);
}

void Layer::setOpacity(double opacity) {
    if (!std::isfinite(opacity)) return;
    // Clamped before the comparison, so that setting 1.5 on a fully opaque layer counts as no
    // change and starts no animation.
    opacity = std::clamp(opacity, 0.0, 1.0);
    if (opacity == mOpacity) return;
    detail::willAnimatableChange(*this, AnimatableProperty::opacity);
    mOpacity = opacity;
    invalidateSubtree();
}

void Layer::setHidden(bool hidden) {
    if (hidden == mHidden) return;
    mHidden = hidden;
    invalidateSubtree();
}

void Layer::setMasksToBounds(bool masks) {
    if (masks == mMasksToBounds) return;
    mMasksToBounds = masks;
    invalidateSubtree();
}

void Layer::setOpaque(bool opaque) {
    if (opaque == mOpaque) return;
    mOpaque = opaque;
    invalidateOwn();
}

// Styling.

void Layer::setBackgroundColor(std::optional<graphics::Color> color) {
    if (color == mBackgroundColor) return;
    detail::willAnimatableChange(*this, AnimatableProperty::backgroundColor);
    mBackgroundColor = color;
    mComposite->shadowValid = false;
    invalidateOwn();
}

void Layer::setBackgroundPattern(std::shared_ptr<const image::Image> pattern, double scale, double alpha) {
    if (pattern == mBackgroundPattern && scale == mBackgroundPatternScale && alpha == mBackgroundPatternAlpha) return;
    mBackgroundPattern = std::move(pattern);
    mBackgroundPatternScale = scale > 0 && std::isfinite(scale) ? scale : 1;
    mBackgroundPatternAlpha = std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 1;
    mComposite->shadowValid = false;
    invalidateOwn();
}

void Layer::setCornerRadius(double radius) {
    if (!std::isfinite(radius)) return;
    radius = std::max(0.0, radius);
    if (radius == mCornerRadius) return;
    detail::willAnimatableChange(*this, AnimatableProperty::cornerRadius);
    mCornerRadius = radius;
    mComposite->shadowValid = false;
    invalidateSubtree();  // a clipping layer clips its sublayers to the corners
}

void Layer::setMaskedCorners(uint8_t corners) {
    corners &= CORNERS_ALL;
    if (corners == mMaskedCorners) return;
    mMaskedCorners = corners;
    mComposite->shadowValid = false;
    invalidateSubtree();
}

void Layer::setBorderWidth(double width) {
    if (!std::isfinite(width)) return;
    width = std::max(0.0, width);
    if (width == mBorderWidth) return;
    detail::willAnimatableChange(*this, AnimatableProperty::borderWidth);
    mBorderWidth = width;
    mComposite->shadowValid = false;
    invalidateOwn();
}

void Layer::setBorderColor(graphics::Color color) {
    if (color == mBorderColor) return;
    detail::willAnimatableChange(*this, AnimatableProperty::borderColor);
    mBorderColor = color;
    mComposite->shadowValid = false;
    invalidateOwn();
}

// Colour, opacity and offset leave shadowValid as it is, whereas the radius and the path clear it
// along with the changes to what the layer draws.
void Layer::setShadowColor(graphics::Color color) {
    if (color == mShadowColor) return;
    mShadowColor = color;
    invalidateOwn();
}

void Layer::setShadowOpacity(double opacity) {
    if (!std::isfinite(opacity)) return;
    opacity = std::clamp(opacity, 0.0, 1.0);
    if (opacity == mShadowOpacity) return;
    detail::willAnimatableChange(*this, AnimatableProperty::shadowOpacity);
    mShadowOpacity = opacity;
    invalidateOwn();
}

void Layer::setShadowOffset(graphics::Size offset) {
    if (offset == mShadowOffset || !std::isfinite(offset.width) || !std::isfinite(offset.height)) return;
    mShadowOffset = offset;
    invalidateOwn();
}

void Layer::setShadowRadius(double radius) {
    if (!std::isfinite(radius)) return;
    radius = std::max(0.0, radius);
    if (radius == mShadowRadius) return;
    mShadowRadius = radius;
    mComposite->shadowValid = false;
    invalidateOwn();
}

void Layer::setShadowPath(std::optional<graphics::Path> path) {
    if (path == mShadowPath) return;
    mShadowPath = std::move(path);
    mComposite->shadowValid = false;
    invalidateOwn();
}

// Keeps a layer in one role at a time: the new mask first leaves its superlayer and any layer it
// masked before. The former owner's setMask(nullptr) clears mMaskOwner, so the new owner has to be
// written after that call. Null just removes the current mask.
void Layer::setMask(std::shared_ptr<Layer> mask) {
    if (mask == mMask || mask.get() == this) return;
    if (mMask) mMask->mMaskOwner = nullptr;
    if (mask) {
        mask->removeFromSuperlayer();
        if (mask->mMaskOwner) mask->mMaskOwner->setMask(nullptr);
        mask->mMaskOwner = this;
    }
    mMask = std::move(mask);
    invalidateSubtree();
}

void Layer::setContents(std::shared_ptr<const image::Image> contents) {
    if (contents == mContents) return;
    mContents = std::move(contents);
    mComposite->shadowValid = false;
    invalidateOwn();
}

void Layer::setContentsGravity(ContentsGravity gravity) {
    if (gravity == mContentsGravity) return;
    mContentsGravity = gravity;
    mComposite->shadowValid = false;
    invalidateOwn();
}

void Layer::setContentsScale(double scale) {
    // The negated comparison turns away NaN along with zero and negative scales; the old scale
    // then stays in force.
    if (!(scale > 0) || !std::isfinite(scale) || scale == mContentsScale) return;
    mContentsScale = scale;
    mComposite->shadowValid = false;
    invalidateOwn();
}

void Layer::setContentsCenter(graphics::Rect center) {
    if (center == mContentsCenter) return;
    mContentsCenter = center;
    mComposite->shadowValid = false;
    invalidateOwn();
}

void Layer::setMagnificationFilter(ContentsFilter filter) {
    if (filter == mMagnificationFilter) return;
    mMagnificationFilter = filter;
    invalidateOwn();
}

// The tree.

void Layer::addSublayer(const std::shared_ptr<Layer>& layer) { insertSublayer(layer, mSublayers.size() + 1); }

// Null, the layer itself and any ancestor are silently ignored. A cycle would make walks up the
// superlayers, such as transformToRoot(), run forever, and layers owning each other would never be
// freed.
void Layer::insertSublayer(const std::shared_ptr<Layer>& layer, size_t index) {
    if (!layer || layer.get() == this) return;
    // A layer cannot hold one of its ancestors.
    for (const Layer* l = this; l; l = l->mSuperlayer)
        if (l == layer.get()) return;
    insertAt(layer, index);
}

// Does the insertion once insertSublayer() has ruled out null and cycles. A layer that serves as a
// mask gives up that role first, and one that already has a superlayer is moved, not duplicated.
void Layer::insertAt(const std::shared_ptr<Layer>& layer, size_t index) {
    const std::shared_ptr<Layer> keep = layer;
    if (layer->mMaskOwner) layer->mMaskOwner->setMask(nullptr);
    if (layer->mSuperlayer == this) {
        const auto it = std::find(mSublayers.begin(), mSublayers.end(), layer);
        const size_t at = size_t(it - mSublayers.begin());
        // The index counts places before the layer is taken out, so a later place shifts down by
        // one. Moving A to index 2 in [A, B, C] makes it 1, and after the removal A goes into [B,
        // C] at 1, giving [B, A, C].
        if (index > at) --index;
    }
    layer->detachFromSuperlayer();
    layer->mSuperlayer = this;
    // The clamp lets a caller pass any index past the end to mean the front of the stack, which
    // addSublayer() relies on.
    mSublayers.insert(mSublayers.begin() + std::ptrdiff_t(std::min(index, mSublayers.size())), layer);
    layer->mComposite->flags |= Composite::SUBTREE;
    layer->invalidateSubtree();
}

// Works for a layer already in the list as well, since insertAt() corrects the index. If the
// sibling is not a sublayer here, the layer goes on top; insertSublayerBelow() puts it at the
// bottom in that case.
void Layer::insertSublayerAbove(const std::shared_ptr<Layer>& layer, const Layer& sibling) {
    const auto it = std::find_if(mSublayers.begin(), mSublayers.end(), [&](const auto& l) { return l.get() == &sibling; });
    insertSublayer(layer, it == mSublayers.end() ? mSublayers.size() : size_t(it - mSublayers.begin()) + 1);
}

void Layer::insertSublayerBelow(const std::shared_ptr<Layer>& layer, const Layer& sibling) {
    const auto it = std::find_if(mSublayers.begin(), mSublayers.end(), [&](const auto& l) { return l.get() == &sibling; });
    insertSublayer(layer, it == mSublayers.end() ? 0 : size_t(it - mSublayers.begin()));
}

void Layer::removeFromSuperlayer() {
    // Erasing the superlayer's shared pointer may drop the last reference, so this one keeps the
    // layer alive until the method returns. It also means that the layer must be owned by a
    // shared_ptr: shared_from_this() throws std::bad_weak_ptr otherwise.
    const std::shared_ptr<Layer> keep = shared_from_this();
    detachFromSuperlayer();
}

// Relies on the caller holding a reference, as removeFromSuperlayer() and insertAt() do. Without a
// superlayer it does nothing.
void Layer::detachFromSuperlayer() {
    Layer* parent = mSuperlayer;
    if (!parent) return;
    // Has to run while mSuperlayer still links the layer to its tree, because afterwards nothing
    // leads from here to the old ancestors.
    Compositor::layerWillLeaveTree(*this);
    const auto it = std::find_if(parent->mSublayers.begin(), parent->mSublayers.end(),
                                 [&](const auto& l) { return l.get() == this; });
    mSuperlayer = nullptr;
    // Stays last, after mSuperlayer is cleared: the erase may release the layer, and no member may
    // be touched after that.
    if (it != parent->mSublayers.end()) parent->mSublayers.erase(it);
}

// Content.

void Layer::setNeedsDisplay() {
    Composite& c = *mComposite;
    c.needsDisplay = true;
    c.displayAll = true;
    c.flags |= Composite::CONTENT;
    invalidateOwn();
}

void Layer::setNeedsDisplayInRect(const graphics::Rect& rect) {
    // Empty rectangles and NaN sizes are dropped here, so they neither request a display nor
    // distort the union below.
    if (!(rect.width() > 0) || !(rect.height() > 0)) return;
    Composite& c = *mComposite;
    if (!c.needsDisplay) {
        c.needsDisplay = true;
        c.displayAll = false;
        c.displayRect = rect;
    } else if (!c.displayAll) {
        // Pending rectangles merge into the one box around them, which may cover area that nobody
        // asked for: {0, 0, 10, 10} and {20, 5, 10, 10} become {0, 0, 30, 15}.
        const double x0 = std::min(c.displayRect.minX(), rect.minX()), y0 = std::min(c.displayRect.minY(), rect.minY());
        const double x1 = std::max(c.displayRect.maxX(), rect.maxX()), y1 = std::max(c.displayRect.maxY(), rect.maxY());
        c.displayRect = {{x0, y0}, {x1 - x0, y1 - y0}};
    }
    c.flags |= Composite::CONTENT;
    Compositor::markAncestors(*this);
}

bool Layer::needsDisplay() const { return mComposite->needsDisplay; }

// Animations.

void Layer::addAnimation(const BasicAnimation& animation, const std::string& key) {
    BasicAnimation a = animation;
    // A begin time of zero or less means "start now" and is fixed once, at the moment of adding,
    // so that the end time tested by pruneAnimations() does not drift.
    if (a.beginTime <= 0) a.beginTime = mediaTime();
    const auto it = std::find_if(mAnimations.begin(), mAnimations.end(), [&](const auto& p) { return p.first == key; });
    if (it != mAnimations.end()) it->second = std::move(a);
    else mAnimations.emplace_back(key, std::move(a));
    Compositor::animationsDidChange(*this);
    invalidateOwn();
}

void Layer::removeAnimation(const std::string& key) {
    const size_t before = mAnimations.size();
    std::erase_if(mAnimations, [&](const auto& p) { return p.first == key; });
    if (mAnimations.size() != before) invalidateOwn();
}

void Layer::removeAllAnimations() {
    if (mAnimations.empty()) return;
    mAnimations.clear();
    invalidateOwn();
}

// The pointer leads into mAnimations, so adding, removing or pruning animations may leave it
// dangling. Use it at once and do not store it.
const BasicAnimation* Layer::animation(const std::string& key) const {
    const auto it = std::find_if(mAnimations.begin(), mAnimations.end(), [&](const auto& p) { return p.first == key; });
    return it == mAnimations.end() ? nullptr : &it->second;
}

std::vector<std::string> Layer::animationKeys() const {
    std::vector<std::string> keys;
    for (const auto& [key, a] : mAnimations) keys.push_back(key);
    return keys;
}

// Conversions.

graphics::AffineTransform Layer::transformToRoot() const {
    graphics::AffineTransform t = graphics::AffineTransform::identity;
    const Layer* l = this;
    // Stops at the layer without a superlayer, so the root's own position, anchor and transform
    // take no part; only its bounds' origin is applied below.
    for (; l->mSuperlayer; l = l->mSuperlayer) t = t.concatenating(l->transformToSuperlayer());
    // The root's own coordinates are the window's: its bounds' origin still shifts them.
    return t.concatenating(translation(-l->mBounds.origin.x, -l->mBounds.origin.y));
}

// Goes through the root's coordinates: up from this layer, then down through the inverse of the
// target's transform. A null target means that the root's coordinates are the answer. Both layers
// need the same root for the result to mean anything. Model values are used, so running animations
// do not show in it.
graphics::Point Layer::convertPoint(graphics::Point p, const Layer* to) const {
    const graphics::Point root = transformToRoot().apply(p);
    if (!to) return root;
    return detail::invertedOrIdentity(to->transformToRoot()).apply(root);
}

// Invalidation.

void Layer::invalidateOwn() {
    mComposite->flags |= Composite::OWN;
    Compositor::markAncestors(*this);
}

void Layer::invalidateSubtree() {
    mComposite->flags |= Composite::SUBTREE;
    Compositor::markAncestors(*this);
}

// Shape layers.

void ShapeLayer::setPath(std::optional<graphics::Path> path) {
    if (path == mPath) return;
    mPath = std::move(path);
    composite().shadowValid = false;
    invalidateOwn();
}

void ShapeLayer::setFillColor(std::optional<graphics::Color> color) {
    if (color == mFillColor) return;
    mFillColor = color;
    composite().shadowValid = false;
    invalidateOwn();
}

void ShapeLayer::setFillRule(graphics::FillRule rule) {
    if (rule == mFillRule) return;
    mFillRule = rule;
    composite().shadowValid = false;
    invalidateOwn();
}

void ShapeLayer::setStrokeColor(std::optional<graphics::Color> color) {
    if (color == mStrokeColor) return;
    mStrokeColor = color;
    composite().shadowValid = false;
    invalidateOwn();
}

void ShapeLayer::setLineWidth(double width) {
    // A negative width is ignored and the old one stays, unlike setBorderWidth(), which raises it
    // to zero.
    if (!std::isfinite(width) || width < 0 || width == mLineWidth) return;
    mLineWidth = width;
    composite().shadowValid = false;
    invalidateOwn();
}

void ShapeLayer::setLineCap(graphics::LineCap cap) {
    if (cap == mLineCap) return;
    mLineCap = cap;
    invalidateOwn();
}

void ShapeLayer::setLineJoin(graphics::LineJoin join) {
    if (join == mLineJoin) return;
    mLineJoin = join;
    invalidateOwn();
}

void ShapeLayer::setLineDashPattern(std::vector<double> pattern, double phase) {
    if (pattern == mLineDashPattern && phase == mLineDashPhase) return;
    mLineDashPattern = std::move(pattern);
    mLineDashPhase = phase;
    invalidateOwn();
}

void ShapeLayer::setStrokeEnd(double end) {
    if (!std::isfinite(end)) return;
    end = std::clamp(end, 0.0, 1.0);
    if (end == mStrokeEnd) return;
    mStrokeEnd = end;
    invalidateOwn();
}

namespace {

// Curves become this many straight pieces when a stroke is cut along its length.
constexpr int SHAPE_LAYER_CURVE_PIECES = 32;

graphics::Point shapeLayerMix(graphics::Point p, graphics::Point q, double t) {
    return {p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t};
}

// The path as subpaths of points (curves flattened); a closed subpath repeats its start.
std::vector<std::vector<graphics::Point>> shapeLayerPolylines(const graphics::Path& path) {
    std::vector<std::vector<graphics::Point>> lines;
    graphics::Point current{0, 0};
    const auto ensureStart = [&] {
        // A path that draws before any move gets a subpath starting at (0, 0), which also makes
        // lines.back() valid for the cases that follow.
        if (lines.empty()) lines.push_back({current});
    };
    for (const auto& e : path.elements()) {
        switch (e.type) {
        case graphics::Path::ElementType::moveToPoint:
            lines.push_back({e.points[0]});
            current = e.points[0];
            break;
        case graphics::Path::ElementType::addLineToPoint:
            ensureStart();
            lines.back().push_back(e.points[0]);
            current = e.points[0];
            break;
        case graphics::Path::ElementType::addQuadCurveToPoint:
        case graphics::Path::ElementType::addCurveToPoint: {
            ensureStart();
            const bool cubic = e.type == graphics::Path::ElementType::addCurveToPoint;
            // Elements store the end point first and the control points after it. For a quadratic
            // curve c2 repeats c1, so one set of mixes serves both kinds.
            const graphics::Point p0 = current, p3 = e.points[0], c1 = e.points[1], c2 = cubic ? e.points[2] : e.points[1];
            for (int i = 1; i <= SHAPE_LAYER_CURVE_PIECES; ++i) {
                const double t = double(i) / SHAPE_LAYER_CURVE_PIECES;
                // Repeated linear mixing (de Casteljau). A quadratic is done after mixing a and c,
                // while a cubic needs one more round through ab and bc. The start point p0 is
                // already in the list, so i begins at 1, and i = 32 gives t = 1 exactly.
                const graphics::Point a = shapeLayerMix(p0, c1, t), b = shapeLayerMix(c1, c2, t), c = shapeLayerMix(c2, p3, t);
                const graphics::Point ab = shapeLayerMix(a, b, t), bc = shapeLayerMix(b, c, t);
                lines.back().push_back(cubic ? shapeLayerMix(ab, bc, t) : shapeLayerMix(a, c, t));
            }
            current = p3;
            break;
        }
        case graphics::Path::ElementType::closeSubpath:
            if (!lines.empty() && !lines.back().empty()) {
                lines.back().push_back(lines.back().front());
                current = lines.back().front();
                // After a close, drawing goes on from the subpath's start, so a new line begins
                // there. If a move or the end of the path follows instead, it stays a single
                // point, which trimmedPath() skips.
                lines.push_back({current});
            }
            break;
        }
    }
    return lines;
}

}  // namespace

// Returns the first part of the path, measured by length across all its subpaths in order. A share
// of 1 or more gives back the path with its curves intact; smaller shares give straight pieces,
// and 0 or less gives an empty path.
graphics::Path ShapeLayer::trimmedPath(const graphics::Path& path, double share) {
    if (!(share < 1)) return path;
    graphics::Path out;
    if (!(share > 0)) return out;
    const auto lines = shapeLayerPolylines(path);
    double total = 0;
    for (const auto& line : lines)
        for (size_t i = 1; i < line.size(); ++i) total += std::hypot(line[i].x - line[i - 1].x, line[i].y - line[i - 1].y);
    double left = total * share;
    for (const auto& line : lines) {
        if (line.size() < 2) continue;
        out.moveTo(line[0]);
        for (size_t i = 1; i < line.size(); ++i) {
            const double length = std::hypot(line[i].x - line[i - 1].x, line[i].y - line[i - 1].y);
            // Cuts the piece in which the remaining length runs out. With pieces of 30 and 70 and
            // a share of 0.5, left starts at 50, drops to 20 after the first piece, and the second
            // is cut at 20/70 of its way. The check on length avoids dividing by zero for
            // coinciding points.
            if (length >= left) {
                out.addLineTo(length > 0 ? shapeLayerMix(line[i - 1], line[i], left / length) : line[i]);
                return out;
            }
            out.addLineTo(line[i]);
            left -= length;
        }
    }
    return out;
}

namespace {

// The paths element by element at share t of the way, when they have the same elements; else
// the destination.
graphics::Path interpolatePaths(const graphics::Path& from, const graphics::Path& to, double t) {
    const auto& a = from.elements();
    const auto& b = to.elements();
    // Points can be paired only when both paths have the same kinds of elements in the same order.
    // Otherwise the destination shows from the first frame, with no blending.
    if (a.size() != b.size()) return to;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].type != b[i].type) return to;
    graphics::Path out;
    const auto mix = [t](graphics::Point p, graphics::Point q) { return graphics::Point{p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t}; };
    for (size_t i = 0; i < a.size(); ++i) {
        const auto& e = a[i];
        const auto& f = b[i];
        switch (e.type) {
        case graphics::Path::ElementType::moveToPoint: out.moveTo(mix(e.points[0], f.points[0])); break;
        case graphics::Path::ElementType::addLineToPoint: out.addLineTo(mix(e.points[0], f.points[0])); break;
        case graphics::Path::ElementType::addQuadCurveToPoint:
            out.addQuadCurveTo(mix(e.points[0], f.points[0]), mix(e.points[1], f.points[1]));
            break;
        case graphics::Path::ElementType::addCurveToPoint:
            out.addCurveTo(mix(e.points[0], f.points[0]), mix(e.points[1], f.points[1]), mix(e.points[2], f.points[2]));
            break;
        case graphics::Path::ElementType::closeSubpath: out.closeSubpath(); break;
        }
    }
    return out;
}

}  // namespace

// Gives the path to draw at a time. An animation stored under the key "path" wins; failing that,
// the last one added whose keyPath is "path". Once it has ended the model path shows, even if
// pruneAnimations() has not yet removed it.
std::optional<graphics::Path> ShapeLayer::presentedPath(double time) const {
    const BasicAnimation* a = animation("path");
    if (!a) {
        for (const std::string& key : animationKeys()) {
            const BasicAnimation* candidate = animation(key);
            if (candidate && candidate->keyPath == "path") a = candidate;
        }
    }
    // Ruling out a zero duration here also protects the division below.
    if (!a || !(a->duration > 0) || time >= a->beginTime + a->duration) return mPath;
    // An end left out of the animation falls back to the model path, so with only fromPath set,
    // the shape runs from there to the current mPath. Before the begin time the share is 0 and the
    // starting path shows.
    const graphics::Path from = a->fromPath ? *a->fromPath : mPath.value_or(graphics::Path{});
    const graphics::Path to = a->toPath ? *a->toPath : mPath.value_or(graphics::Path{});
    const double share = a->timingFunction.progress(std::max(0.0, time - a->beginTime) / a->duration);
    return interpolatePaths(from, to, share);
}

void ShapeLayer::drawVectorContent(graphics::BitmapContext& context, double time) const {
    const std::optional<graphics::Path> path = presentedPath(time);
    if (!path || path->isEmpty()) return;
    if (mFillColor && mFillColor->alpha > 0) {
        context.setFillColor(*mFillColor);
        context.beginPath();
        context.addPath(*path);
        context.fillPath(mFillRule);
    }
    if (mStrokeColor && mStrokeColor->alpha > 0 && mLineWidth > 0) {
        context.setStrokeColor(*mStrokeColor);
        context.setLineWidth(mLineWidth);
        context.setLineCap(mLineCap);
        context.setLineJoin(mLineJoin);
        context.setLineDash(mLineDashPhase, mLineDashPattern);
        // mStrokeEnd shortens only the stroke; the fill above has already used the whole path.
        if (mStrokeEnd <= 0) return;
        context.beginPath();
        context.addPath(mStrokeEnd < 1 ? trimmedPath(*path, mStrokeEnd) : *path);
        context.strokePath();
    }
}

// Gradient layers.

void GradientLayer::setType(Type type) {
    if (type == mType) return;
    mType = type;
    invalidateOwn();
}

void GradientLayer::setColors(std::vector<graphics::Color> colors) {
    if (colors == mColors) return;
    mColors = std::move(colors);
    composite().shadowValid = false;
    invalidateOwn();
}

void GradientLayer::setLocations(std::optional<std::vector<double>> locations) {
    if (locations == mLocations) return;
    mLocations = std::move(locations);
    invalidateOwn();
}

void GradientLayer::setStartPoint(graphics::Point p) {
    if (p == mStartPoint || !layerFinitePoint(p)) return;
    mStartPoint = p;
    invalidateOwn();
}

void GradientLayer::setEndPoint(graphics::Point p) {
    if (p == mEndPoint || !layerFinitePoint(p)) return;
    mEndPoint = p;
    invalidateOwn();
}

namespace {

// The colour at a place along the gradient's stops (0 to 1).
graphics::Color gradientColorAt(const std::vector<graphics::Color>& colors, const std::vector<double>& locations, double t) {
    if (colors.empty()) return {};
    if (t <= locations.front()) return colors.front();
    for (size_t i = 1; i < colors.size(); ++i) {
        if (t <= locations[i]) {
            const double span = locations[i] - locations[i - 1];
            const double k = span > 0 ? (t - locations[i - 1]) / span : 1;
            const graphics::Color& a = colors[i - 1];
            const graphics::Color& b = colors[i];
            return {a.red + (b.red - a.red) * k, a.green + (b.green - a.green) * k, a.blue + (b.blue - a.blue) * k,
                    a.alpha + (b.alpha - a.alpha) * k};
        }
    }
    return colors.back();
}

}  // namespace

void GradientLayer::drawVectorContent(graphics::BitmapContext& context, double) const {
    if (mColors.empty()) return;
    std::vector<double> locations;
    // Locations count only if there is one per colour; otherwise the colours are spread evenly,
    // three of them at 0, 0.5 and 1, and a single one at 0.
    if (mLocations && mLocations->size() == mColors.size()) {
        locations = *mLocations;
        for (double& l : locations) l = std::isfinite(l) ? std::clamp(l, 0.0, 1.0) : 0.0;
        // Each stop is raised to at least the one before it, since the lookup and the gradient
        // expect rising stops: {0.6, 0.2, 1} becomes {0.6, 0.6, 1}, a hard edge at 0.6.
        for (size_t i = 1; i < locations.size(); ++i) locations[i] = std::max(locations[i], locations[i - 1]);
    } else {
        for (size_t i = 0; i < mColors.size(); ++i) locations.push_back(mColors.size() > 1 ? double(i) / double(mColors.size() - 1) : 0);
    }
    cairo_t* cr = context.nativeHandle();
    const graphics::Rect b = bounds();
    // Start and end are unit points of the bounds, so the gradient stretches along when the layer
    // is resized.
    const auto at = [&](graphics::Point unit) {
        return graphics::Point{b.minX() + unit.x * b.width(), b.minY() + unit.y * b.height()};
    };
    const graphics::Point start = at(mStartPoint), end = at(mEndPoint);
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, b.minX(), b.minY(), b.width(), b.height());
    cairo_clip(cr);
    cairo_pattern_t* pattern = nullptr;
    if (mType == Type::conic) {
        // Around the start from the direction of the end, clockwise on the screen, in sectors
        // whose corners carry the colours of their angles.
        constexpr int SECTORS = 128;
        const double a0 = std::atan2(end.y - start.y, end.x - start.x);
        // Twice the diagonal reaches past the farthest corner from any start inside the bounds,
        // even along a sector's straight outer edge. The clip cuts off the rest.
        const double reach = std::hypot(b.width(), b.height()) * 2 + 1;
        pattern = cairo_pattern_create_mesh();
        for (int i = 0; i < SECTORS; ++i) {
            const double t0 = double(i) / SECTORS, t1 = double(i + 1) / SECTORS;
            const double ang0 = a0 + t0 * 2 * std::numbers::pi, ang1 = a0 + t1 * 2 * std::numbers::pi;
            const graphics::Color c0 = gradientColorAt(mColors, locations, t0), c1 = gradientColorAt(mColors, locations, t1);
            cairo_mesh_pattern_begin_patch(pattern);
            // Each sector is a four-sided patch with one side shrunk to the centre: corners 0 and
            // 3 both lie on the start point, 1 and 2 on the outer edge. Corners 0 and 1 carry the
            // colour of the first angle, 2 and 3 that of the second, so colour changes only with
            // the angle.
            cairo_mesh_pattern_move_to(pattern, start.x, start.y);
            cairo_mesh_pattern_line_to(pattern, start.x + reach * std::cos(ang0), start.y + reach * std::sin(ang0));
            cairo_mesh_pattern_line_to(pattern, start.x + reach * std::cos(ang1), start.y + reach * std::sin(ang1));
            cairo_mesh_pattern_line_to(pattern, start.x, start.y);
            cairo_mesh_pattern_set_corner_color_rgba(pattern, 0, c0.red, c0.green, c0.blue, c0.alpha);
            cairo_mesh_pattern_set_corner_color_rgba(pattern, 1, c0.red, c0.green, c0.blue, c0.alpha);
            cairo_mesh_pattern_set_corner_color_rgba(pattern, 2, c1.red, c1.green, c1.blue, c1.alpha);
            cairo_mesh_pattern_set_corner_color_rgba(pattern, 3, c1.red, c1.green, c1.blue, c1.alpha);
            cairo_mesh_pattern_end_patch(pattern);
        }
    } else {
        if (mType == Type::axial) {
            pattern = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
        } else {
            // An ellipse about the start reaching the end along each axis: a unit circle scaled.
            const double rx = std::max(1e-6, std::fabs(end.x - start.x)), ry = std::max(1e-6, std::fabs(end.y - start.y));
            pattern = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
            cairo_matrix_t m;
            // A Cairo pattern matrix leads from user space to pattern space, and the translation
            // added last applies first. With the start at (50, 50) and the end at (100, 70), rx is
            // 50 and ry is 20, so (100, 50) maps to (1, 0), on the circle of the last stop.
            cairo_matrix_init_scale(&m, 1 / rx, 1 / ry);
            cairo_matrix_translate(&m, -start.x, -start.y);
            cairo_pattern_set_matrix(pattern, &m);
        }
        for (size_t i = 0; i < mColors.size(); ++i) {
            const graphics::Color& c = mColors[i];
            cairo_pattern_add_color_stop_rgba(pattern, locations[i], c.red, c.green, c.blue, c.alpha);
        }
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    }
    cairo_set_source(cr, pattern);
    cairo_paint(cr);
    // The context holds its own reference to the source, so this drops only the one from creation;
    // cairo_restore() then puts the former source and clip back.
    cairo_pattern_destroy(pattern);
    cairo_restore(cr);
}

// Transactions.

namespace {
// The flag stack starts with one entry for code outside any transaction and always holds depth + 1
// entries, so back() is valid at any time.
struct TransactionState {
    int depth = 0;
    std::vector<bool> disable{false};
};
TransactionState& transactions() {
    static TransactionState s;
    return s;
}
}  // namespace

void Transaction::begin() {
    auto& s = transactions();
    ++s.depth;
    // A nested transaction starts with the flag of the one around it. Changing it inside affects
    // only that level, as commit() pops it again.
    s.disable.push_back(s.disable.back());
}

void Transaction::commit() {
    auto& s = transactions();
    // An unmatched commit is ignored, since popping the base entry would leave the stack empty.
    if (s.depth == 0) return;
    --s.depth;
    s.disable.pop_back();
}

// Outside any transaction this changes the base entry, which stays in force until it is set again
// and is inherited by later transactions.
void Transaction::setDisableActions(bool disable) { transactions().disable.back() = disable; }

bool Transaction::disableActions() { return transactions().disable.back(); }

}  // namespace pemlark::ui

// View animations.

namespace pemlark::ui {

// Gives the share of the way at t seconds into an animation. The end is tested first and returns
// exactly 1, so a zero or NaN duration finishes at once and a spring's small remainder is cut off.
double AnimationTiming::progress(double t, double duration) const {
    if (!(duration > 0) || !(t < duration)) return 1;
    if (!(t > 0)) return 0;
    if (kind == Kind::curve) return curve.progress(t / duration);
    // A damped spring from 1 unit before its rest to rest, whose envelope falls to a thousandth
    // within the duration.
    const double zeta = std::max(0.05, std::isfinite(dampingRatio) ? dampingRatio : 1.0);
    // For ratios up to 1 the envelope is exp(-zeta · w0 · t), so this w0 makes it 1/1000 at t =
    // duration. With a duration of 1 and a ratio of 0.5, w0 is about 13.8.
    const double w0 = std::log(1000.0) / (std::min(zeta, 1.0) * duration);
    const double v0 = std::isfinite(initialVelocity) ? initialVelocity : 0;
    double y;
    // The three branches solve the same spring for light, critical and heavy damping, each with
    // y(0) = -1 and y'(0) = v0. Only y, the distance from rest, differs. The split is needed
    // because wd and r2 - r1 become zero at a ratio of 1, and both are divisors.
    if (zeta < 1) {
        const double wd = w0 * std::sqrt(1 - zeta * zeta);
        const double a = -1, b = (v0 - zeta * w0) / wd;
        y = std::exp(-zeta * w0 * t) * (a * std::cos(wd * t) + b * std::sin(wd * t));
    } else if (zeta == 1) {
        y = std::exp(-w0 * t) * (-1 + (v0 - w0) * t);
    } else {
        const double root = std::sqrt(zeta * zeta - 1);
        const double r1 = -w0 * (zeta - root), r2 = -w0 * (zeta + root);
        const double c2 = (v0 + r1) / (r2 - r1), c1 = -1 - c2;
        y = c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t);
    }
    // Light damping overshoots: with a ratio of 0.5 and no initial velocity the peak is about
    // 1.16. Code that mixes with this value must therefore accept shares above 1, and
    // presentation() clamps where a property has limits.
    return 1 + y;
}

// At most one animation per property stays in the list, the newest, whatever its owner. So the
// order of the list does not matter to presentation().
void Layer::addPropertyAnimation(const PropertyAnimation& animation) {
    std::erase_if(mPropertyAnimations, [&](const PropertyAnimation& a) { return a.property == animation.property; });
    mPropertyAnimations.push_back(animation);
    Compositor::animationsDidChange(*this);
    invalidateSubtree();
}

void Layer::removePropertyAnimations(uint64_t owner) {
    const size_t before = mPropertyAnimations.size();
    std::erase_if(mPropertyAnimations, [&](const PropertyAnimation& a) { return a.owner == owner; });
    if (mPropertyAnimations.size() != before) invalidateSubtree();
}

// Drops what has ended, invalidates what still changes, and returns whether more frames are
// needed. Removal itself counts as a change, which gives one last composition with the model
// values.
bool Layer::pruneAnimations(double time) {
    const auto ended = [&](double begin, double duration) { return time >= begin + duration; };
    const size_t before = mPropertyAnimations.size() + mAnimations.size();
    // A paused animation stays however much time has gone by, because its pausedAt and not the
    // clock decides what it shows.
    std::erase_if(mPropertyAnimations, [&](const PropertyAnimation& a) { return !a.pausedAt && ended(a.beginTime, a.duration); });
    std::erase_if(mAnimations, [&](const auto& p) { return ended(p.second.beginTime, p.second.duration); });
    const bool changed = mPropertyAnimations.size() + mAnimations.size() != before;
    // Paused animations stand still: nothing to compose for them at every refresh.
    const bool running = std::any_of(mPropertyAnimations.begin(), mPropertyAnimations.end(),
                                     [](const PropertyAnimation& a) { return !a.pausedAt; });
    if (changed || running) invalidateSubtree();
    if (!mAnimations.empty()) invalidateOwn();
    return running || !mAnimations.empty();
}

namespace {

std::array<double, 6> mixValues(const std::array<double, 6>& a, const std::array<double, 6>& b, double t) {
    std::array<double, 6> out{};
    for (size_t i = 0; i < 6; ++i) out[i] = a[i] + (b[i] - a[i]) * t;
    return out;
}

// Each stretch starts from where the one before left the value.
std::array<double, 6> keyframedValues(const PropertyAnimation& a, double share) {
    std::array<double, 6> value = a.from;
    for (const PropertyKeyframe& k : a.keyframes) {
        if (share < k.start) break;
        // A stretch without duration jumps straight to its value, which also avoids dividing by
        // zero below.
        if (k.duration <= 0 || share >= k.start + k.duration) {
            value = k.to;
            continue;
        }
        return mixValues(value, k.to, (share - k.start) / k.duration);
    }
    return value;
}

}  // namespace

LayerPresentation Layer::presentation(double time) const {
    // Starts from the model, so properties without a running animation show their stored values.
    // The initialisers are matched by position and have to follow the order that LayerPresentation
    // expects.
    LayerPresentation p{mBounds,     mPosition,     mTransform,   mOpacity,      mBackgroundColor,
                        mCornerRadius, mBorderColor, mBorderWidth, mShadowOpacity};
    for (const PropertyAnimation& a : mPropertyAnimations) {
        // An ended animation may still be in the list until pruneAnimations() runs; skipping it
        // shows the model value on time.
        if (!a.pausedAt && time >= a.beginTime + a.duration) continue;
        // A paused animation uses its stored offset from the start, limited to the duration,
        // instead of the clock. Before its begin time a running one has a share of 0 and so
        // already shows its starting value, not the model's.
        const double share = a.pausedAt                ? a.timing.progress(std::clamp(*a.pausedAt, 0.0, a.duration), a.duration)
                             : time <= a.beginTime ? 0
                                                   : a.timing.progress(time - a.beginTime, a.duration);
        const std::array<double, 6> v = a.keyframes.empty() ? mixValues(a.from, a.to, share) : keyframedValues(a, share);
        switch (a.property) {
        case AnimatableProperty::position: p.position = {v[0], v[1]}; break;
        // Overshoot can push a shrinking size below zero, so width and height are cut off there
        // while the origin may go anywhere.
        case AnimatableProperty::bounds: p.bounds = {{v[0], v[1]}, {std::max(0.0, v[2]), std::max(0.0, v[3])}}; break;
        case AnimatableProperty::transform: p.transform = {v[0], v[1], v[2], v[3], v[4], v[5]}; break;
        case AnimatableProperty::opacity: p.opacity = std::clamp(v[0], 0.0, 1.0); break;
        case AnimatableProperty::backgroundColor:
            p.backgroundColor = graphics::Color{std::clamp(v[0], 0.0, 1.0), std::clamp(v[1], 0.0, 1.0),
                                                std::clamp(v[2], 0.0, 1.0), std::clamp(v[3], 0.0, 1.0)};
            break;
        case AnimatableProperty::cornerRadius: p.cornerRadius = std::max(0.0, v[0]); break;
        case AnimatableProperty::borderColor:
            p.borderColor = {std::clamp(v[0], 0.0, 1.0), std::clamp(v[1], 0.0, 1.0), std::clamp(v[2], 0.0, 1.0),
                             std::clamp(v[3], 0.0, 1.0)};
            break;
        case AnimatableProperty::borderWidth: p.borderWidth = std::max(0.0, v[0]); break;
        case AnimatableProperty::shadowOpacity: p.shadowOpacity = std::clamp(v[0], 0.0, 1.0); break;
        }
    }
    return p;
}

graphics::AffineTransform Layer::presentedTransformToSuperlayer(double time) const {
    // Without property animations the model transform is the same result, and the work of building
    // a full presentation is saved.
    if (mPropertyAnimations.empty()) return transformToSuperlayer();
    const LayerPresentation p = presentation(time);
    const double ax = p.bounds.origin.x + mAnchorPoint.x * p.bounds.size.width;
    const double ay = p.bounds.origin.y + mAnchorPoint.y * p.bounds.size.height;
    return translation(-ax, -ay).concatenating(p.transform).concatenating(translation(p.position.x, p.position.y));
}

}  // namespace pemlark::ui
