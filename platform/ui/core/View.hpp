#pragma once
// The retained view tree. A view has a frame in its superview (its centre, the size of its
// bounds and a transform about its centre), bounds in its own coordinates, alpha, hidden,
// clipping, a content scale and an order among its siblings (the last subview is in front).
// Each view is backed by a layer, which the window composes: the view's geometry is its
// layer's, its styling (corners, border, shadow) is set on the layer, and what the view draws
// (`draw`) is kept in the layer's backing store, redrawn after setNeedsDisplay only. Views
// resolve their dynamic colours against their traits when they draw and when the traits change.
// Views lay out their subviews by constraints (LayoutConstraint.hpp), autoresizing masks and
// layoutSubviews, once a turn when marked. Touches reach the view they began on through the
// window, and gesture recognisers attached to a view see the touches of it and its subviews.
// A superview holds its subviews and its gesture recognisers; everything else holds views
// weakly. A view is a responder: its next is its controller when it is a controller's view, else
// its superview. Main thread only.
#include "platform/graphics/Geometry.hpp"
#include "platform/ui/core/Color.hpp"
#include "platform/ui/core/Observation.hpp"
#include "platform/ui/core/Responder.hpp"
#include "platform/ui/core/Touch.hpp"
#include "platform/ui/core/Traits.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark::graphics {
class BitmapContext;
}

namespace pemlark::ui {

class GestureRecognizer;
struct ScrollInput;
class Layer;
class LayoutConstraint;
class LayoutGuide;
class LayoutXAxisAnchor;
class LayoutYAxisAnchor;
class LayoutDimension;
class Interaction;
class ViewController;
class Window;
struct LayoutState;

struct EdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const EdgeInsets&) const = default;
};

// How a view's bounds follow its superview's size when it is not laid out by constraints.
enum AutoresizingMask : uint8_t {
    AUTORESIZING_NONE = 0,
    AUTORESIZING_FLEXIBLE_LEFT_MARGIN = 1,
    AUTORESIZING_FLEXIBLE_WIDTH = 2,
    AUTORESIZING_FLEXIBLE_RIGHT_MARGIN = 4,
    AUTORESIZING_FLEXIBLE_TOP_MARGIN = 8,
    AUTORESIZING_FLEXIBLE_HEIGHT = 16,
    AUTORESIZING_FLEXIBLE_BOTTOM_MARGIN = 32,
};

// How the content (the backing store as drawn, an image view's image) fills the bounds: stretched,
// scaled to fit or to fill keeping its aspect, redrawn at every change of the bounds' size, or
// kept at its size at a side or corner.
enum class ContentMode : uint8_t {
    scaleToFill, scaleAspectFit, scaleAspectFill, redraw, center, top, bottom, left, right, topLeft, topRight,
    bottomLeft, bottomRight,
};

// Layout axes and priorities (1 to 1000).
enum class LayoutAxis : uint8_t { horizontal, vertical };
namespace LayoutPriority {
inline constexpr float required = 1000;
inline constexpr float defaultHigh = 750;
inline constexpr float dragThatCanResizeScene = 510;
inline constexpr float defaultLow = 250;
inline constexpr float fittingSizeLevel = 50;
}  // namespace LayoutPriority

// No intrinsic size along an axis.
inline constexpr double NO_INTRINSIC_METRIC = -1;

enum class SemanticContentAttribute : uint8_t { unspecified, forceLeftToRight, forceRightToLeft };

// Accessibility traits (an option set).
enum AccessibilityTrait : uint32_t {
    ACCESSIBILITY_TRAIT_NONE = 0,
    ACCESSIBILITY_TRAIT_BUTTON = 1,
    ACCESSIBILITY_TRAIT_LINK = 2,
    ACCESSIBILITY_TRAIT_IMAGE = 4,
    ACCESSIBILITY_TRAIT_SELECTED = 8,
    ACCESSIBILITY_TRAIT_STATIC_TEXT = 16,
    ACCESSIBILITY_TRAIT_HEADER = 32,
    ACCESSIBILITY_TRAIT_NOT_ENABLED = 64,
    ACCESSIBILITY_TRAIT_ADJUSTABLE = 128,
};

class View : public Responder, public std::enable_shared_from_this<View> {
public:
    explicit View(graphics::Rect frame = {});
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // The backing layer.
    [[nodiscard]] Layer& layer() const { return *mLayer; }
    [[nodiscard]] const std::shared_ptr<Layer>& sharedLayer() const { return mLayer; }

    // Responder: the controller whose view this is, else the superview.
    [[nodiscard]] Responder* nextResponder() const override;
    [[nodiscard]] std::shared_ptr<Window> responderWindow() const override { return window(); }

    // Geometry. Setting the frame sets the centre and the bounds' size (the transform is kept);
    // with a transform other than the identity the frame is the bounding box of the transformed
    // bounds.
    [[nodiscard]] graphics::Rect frame() const;
    void setFrame(graphics::Rect frame);
    [[nodiscard]] graphics::Rect bounds() const;
    void setBounds(graphics::Rect bounds);
    // Called with the new bounds after every change of them (origin or size, by any setter).
    [[nodiscard]] Observation observeBounds(std::function<void(const graphics::Rect&)> callback);
    [[nodiscard]] graphics::Point center() const;
    void setCenter(graphics::Point center);
    // About the centre, in superview coordinates.
    [[nodiscard]] const graphics::AffineTransform& transform() const;
    void setTransform(const graphics::AffineTransform& transform);
    [[nodiscard]] double alpha() const;
    void setAlpha(double alpha);
    [[nodiscard]] bool isHidden() const;
    void setHidden(bool hidden);
    [[nodiscard]] bool clipsToBounds() const;
    void setClipsToBounds(bool clips);
    [[nodiscard]] bool isOpaque() const;
    void setOpaque(bool opaque);
    [[nodiscard]] bool isUserInteractionEnabled() const { return mUserInteractionEnabled; }
    void setUserInteractionEnabled(bool enabled) { mUserInteractionEnabled = enabled; }
    [[nodiscard]] bool isMultipleTouchEnabled() const { return mMultipleTouchEnabled; }
    void setMultipleTouchEnabled(bool enabled) { mMultipleTouchEnabled = enabled; }
    // Pixels per point: the set value, else the window's screen scale, else 1.
    [[nodiscard]] double contentScaleFactor() const;
    void setContentScaleFactor(double scale);
    [[nodiscard]] ContentMode contentMode() const { return mContentMode; }
    void setContentMode(ContentMode mode);

    // Colours, resolved against the view's traits into its layer.
    [[nodiscard]] const std::optional<Color>& backgroundColor() const { return mBackgroundColor; }
    void setBackgroundColor(std::optional<Color> color);
    // The set tint, else the superview's, else the system tint.
    [[nodiscard]] Color tintColor() const;
    void setTintColor(std::optional<Color> color);
    // A colour resolved by this view's traits.
    [[nodiscard]] graphics::Color resolvedColor(const Color& color) const;

    // Traits.
    [[nodiscard]] TraitCollection traitCollection() const;
    [[nodiscard]] UserInterfaceStyle overrideUserInterfaceStyle() const { return mOverrideStyle; }
    void setOverrideUserInterfaceStyle(UserInterfaceStyle style);
    [[nodiscard]] SemanticContentAttribute semanticContentAttribute() const { return mSemantic; }
    void setSemanticContentAttribute(SemanticContentAttribute attribute);
    // Right to left when forced here or above.
    [[nodiscard]] UserInterfaceLayoutDirection effectiveLayoutDirection() const;
    // The controller whose view this is, if any.
    [[nodiscard]] std::shared_ptr<ViewController> viewController() const { return mController.lock(); }

    // Accessibility.
    [[nodiscard]] const std::string& accessibilityIdentifier() const { return mAccessibilityIdentifier; }
    void setAccessibilityIdentifier(std::string id) { mAccessibilityIdentifier = std::move(id); }
    [[nodiscard]] const std::string& accessibilityLabel() const { return mAccessibilityLabel; }
    void setAccessibilityLabel(std::string label) { mAccessibilityLabel = std::move(label); }
    [[nodiscard]] const std::string& accessibilityValue() const { return mAccessibilityValue; }
    void setAccessibilityValue(std::string value) { mAccessibilityValue = std::move(value); }
    [[nodiscard]] uint32_t accessibilityTraits() const { return mAccessibilityTraits; }
    void setAccessibilityTraits(uint32_t traits) { mAccessibilityTraits = traits; }
    [[nodiscard]] bool isAccessibilityElement() const { return mAccessibilityElement; }
    // The text a resting mouse pointer shows over the view (ToolTipPresenter); empty: none.
    [[nodiscard]] const std::string& toolTip() const { return mToolTip; }
    void setToolTip(std::string text) { mToolTip = std::move(text); }
    void setIsAccessibilityElement(bool element) { mAccessibilityElement = element; }
    // Interactions, held by the view in the order added.
    void addInteraction(std::shared_ptr<Interaction> interaction);
    void removeInteraction(const Interaction& interaction);
    [[nodiscard]] const std::vector<std::shared_ptr<Interaction>>& interactions() const { return mInteractions; }

    // The first view with the identifier in this tree, depth first, front to back order aside.
    [[nodiscard]] std::shared_ptr<View> find(std::string_view identifier);

    // The tree.
    [[nodiscard]] std::shared_ptr<View> superview() const { return mSuperview.lock(); }
    [[nodiscard]] const std::vector<std::shared_ptr<View>>& subviews() const { return mSubviews; }
    // Moves the view here (in front of the other subviews) from any superview it has.
    void addSubview(const std::shared_ptr<View>& view);
    void insertSubview(const std::shared_ptr<View>& view, size_t index);
    void insertSubviewAbove(const std::shared_ptr<View>& view, const View& sibling);
    void insertSubviewBelow(const std::shared_ptr<View>& view, const View& sibling);
    void bringSubviewToFront(const View& view);
    void sendSubviewToBack(const View& view);
    void removeFromSuperview();
    [[nodiscard]] bool isDescendant(const View& of) const;
    // The window at the root of the tree, if any.
    [[nodiscard]] std::shared_ptr<Window> window() const;

    // Conversions between this view's coordinates and another's (null: the window's, or the
    // root's when the view is in no window).
    [[nodiscard]] graphics::Point convertToView(graphics::Point p, const View* to) const;
    [[nodiscard]] graphics::Point convertFromView(graphics::Point p, const View* from) const;
    [[nodiscard]] graphics::Rect convertToView(graphics::Rect r, const View* to) const;
    [[nodiscard]] graphics::Rect convertFromView(graphics::Rect r, const View* from) const;
    // This view's coordinates to its superview's.
    [[nodiscard]] graphics::AffineTransform transformToSuperview() const;
    // This view's coordinates to the root's.
    [[nodiscard]] graphics::AffineTransform transformToRoot() const;

    // Hit testing, in this view's coordinates: the deepest visible, interactive view under the
    // point, front subviews first (in subview order; zPosition does not count). The event is the
    // one the test is for (a touch's began, a hover, a scroll step, a drop), none outside one.
    [[nodiscard]] virtual std::shared_ptr<View> hitTest(graphics::Point p, const Event* event = nullptr);
    [[nodiscard]] virtual bool pointInside(graphics::Point p, const Event* event = nullptr) const;

    // Drawing into a context whose transform maps this view's coordinates; over the background,
    // into the backing store. A view that draws nothing (this default) has no store.
    virtual void draw(graphics::BitmapContext& context);
    // Marks the content (all of it, or the rectangle in bounds coordinates) to be drawn again
    // before the next composition.
    void setNeedsDisplay();
    void setNeedsDisplay(const graphics::Rect& rect);
    // A new view showing this view's tree as drawn now, as an image.
    [[nodiscard]] std::shared_ptr<View> snapshotView();

    // Layout. setNeedsLayout marks the view; the window lays out marked views once a turn (or
    // layoutIfNeeded now): constraints are resolved, then layoutSubviews runs top down.
    void setNeedsLayout();
    void layoutIfNeeded();
    [[nodiscard]] bool needsLayout() const { return mNeedsLayout; }
    // Whether the view's tree is in a layout pass outside any animation block: a view marked now
    // is laid out before that pass ends, as layoutIfNeeded would without animation.
    [[nodiscard]] bool inUnanimatedLayoutPass() const;
    // Places the subviews laid out by constraints; overriders call it first.
    virtual void layoutSubviews();
    // The size the view prefers for its content (NO_INTRINSIC_METRIC along an axis without one).
    [[nodiscard]] virtual graphics::Size intrinsicContentSize() const;
    // After the intrinsic size changed: the constraints are resolved again.
    void invalidateIntrinsicContentSize();
    // The size that fits within size (the intrinsic size by default, else the current size).
    [[nodiscard]] virtual graphics::Size sizeThatFits(graphics::Size size) const;
    void sizeToFit();
    // The smallest size the constraints of the view's tree allow (target 0 × 0: compressed).
    [[nodiscard]] graphics::Size systemLayoutSizeFitting(graphics::Size target) const;
    [[nodiscard]] float contentHuggingPriority(LayoutAxis axis) const;
    void setContentHuggingPriority(float priority, LayoutAxis axis);
    [[nodiscard]] float contentCompressionResistancePriority(LayoutAxis axis) const;
    void setContentCompressionResistancePriority(float priority, LayoutAxis axis);
    [[nodiscard]] bool translatesAutoresizingMaskIntoConstraints() const { return mTranslatesMask; }
    void setTranslatesAutoresizingMaskIntoConstraints(bool translates);
    [[nodiscard]] uint8_t autoresizingMask() const { return mAutoresizingMask; }
    void setAutoresizingMask(uint8_t mask) { mAutoresizingMask = mask; }
    [[nodiscard]] bool autoresizesSubviews() const { return mAutoresizesSubviews; }
    void setAutoresizesSubviews(bool resizes) { mAutoresizesSubviews = resizes; }
    // Margins (8 on every side unless set) and the safe area (0 in a desktop window, plus the
    // view controller's additional insets), with their guides.
    [[nodiscard]] EdgeInsets layoutMargins() const { return mLayoutMargins; }
    void setLayoutMargins(EdgeInsets margins);
    [[nodiscard]] bool insetsLayoutMarginsFromSafeArea() const { return mInsetsMarginsFromSafeArea; }
    void setInsetsLayoutMarginsFromSafeArea(bool insets);
    [[nodiscard]] EdgeInsets safeAreaInsets() const;
    [[nodiscard]] const std::shared_ptr<LayoutGuide>& layoutMarginsGuide();
    [[nodiscard]] const std::shared_ptr<LayoutGuide>& safeAreaLayoutGuide();
    void addLayoutGuide(const std::shared_ptr<LayoutGuide>& guide);
    void removeLayoutGuide(const LayoutGuide& guide);
    [[nodiscard]] const std::vector<std::shared_ptr<LayoutGuide>>& layoutGuides() const { return mGuides; }
    // The active constraints that name this view.
    [[nodiscard]] std::vector<std::shared_ptr<LayoutConstraint>> constraints() const;

    // Anchors.
    [[nodiscard]] LayoutXAxisAnchor leftAnchor();
    [[nodiscard]] LayoutXAxisAnchor rightAnchor();
    [[nodiscard]] LayoutXAxisAnchor leadingAnchor();
    [[nodiscard]] LayoutXAxisAnchor trailingAnchor();
    [[nodiscard]] LayoutXAxisAnchor centerXAnchor();
    [[nodiscard]] LayoutYAxisAnchor topAnchor();
    [[nodiscard]] LayoutYAxisAnchor bottomAnchor();
    [[nodiscard]] LayoutYAxisAnchor centerYAnchor();
    [[nodiscard]] LayoutDimension widthAnchor();
    [[nodiscard]] LayoutDimension heightAnchor();

    // Touches that no gesture recogniser took from the view; by default passed to the superview.
    virtual void touchesBegan(const TouchSet& touches, const TouchEvent& event);
    virtual void touchesMoved(const TouchSet& touches, const TouchEvent& event);
    virtual void touchesEnded(const TouchSet& touches, const TouchEvent& event);
    virtual void touchesCancelled(const TouchSet& touches, const TouchEvent& event);
    virtual void touchesEstimatedPropertiesUpdated(const TouchSet& touches);
    // A wheel or touchpad scroll step over the view: true when the view took it (a scroll view
    // that could move), false to offer it to the view's recognisers and then its superview. The
    // base takes none.
    virtual bool scrollWheel(const ScrollInput& input);

    // Gesture recognisers (held by the view).
    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    void removeGestureRecognizer(const GestureRecognizer& recognizer);
    [[nodiscard]] const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const {
        return mGestureRecognizers;
    }

protected:
    // A view backed by a layer of a kind of its own.
    View(graphics::Rect frame, std::shared_ptr<Layer> layer);

    // After the bounds' size or the content scale changed.
    virtual void geometryDidChange() {}
    // After the view joined or left a window's tree.
    virtual void didMoveToWindow() {}
    // After the superview changed (none: removed).
    virtual void didMoveToSuperview() {}
    // After a subview left for another superview or none.
    virtual void didRemoveSubview(View& subview) { (void)subview; }
    // After a subview was hidden or shown.
    virtual void subviewVisibilityDidChange(View& subview) { (void)subview; }
    // After the traits changed; the default does nothing (dynamic colours are resolved again and
    // the content redrawn before).
    virtual void traitCollectionDidChange(const TraitCollection& previous) { (void)previous; }
    // After the tint (own or inherited) changed.
    virtual void tintColorDidChange() {}
    // The view's dynamic colours again (after a trait change); overriders call it.
    virtual void updateResolvedColors();
    // Delivers the traits of this view's tree again where they changed (force: everywhere).
    void updateTraits(bool force);

private:
    // Deactivates the active constraints between this view's tree and views outside it.
    void deactivateConstraintsLeavingTree();
    friend class ViewController;
    friend class LayoutEngine;
    friend class Window;
    void notifyMovedToWindow();
    void notifyTintChanged();
    void boundsSizeChanged(graphics::Size old);

    std::shared_ptr<Layer> mLayer;
    double mContentScaleFactor = 0;  // 0: inherited
    double mWindowScale = 0;         // the screen scale of the window the view is in; 0 outside one
    ContentMode mContentMode = ContentMode::scaleToFill;
    bool mUserInteractionEnabled = true;
    bool mMultipleTouchEnabled = false;
    std::optional<Color> mBackgroundColor;
    std::optional<Color> mTintColor;
    UserInterfaceStyle mOverrideStyle = UserInterfaceStyle::unspecified;
    SemanticContentAttribute mSemantic = SemanticContentAttribute::unspecified;
    std::optional<TraitCollection> mTraits;  // as last delivered
    std::weak_ptr<ViewController> mController;
    std::string mAccessibilityIdentifier, mAccessibilityLabel, mAccessibilityValue;
    std::string mToolTip;
    uint32_t mAccessibilityTraits = ACCESSIBILITY_TRAIT_NONE;
    bool mAccessibilityElement = false;

    // Layout.
    bool mNeedsLayout = true;
    std::unique_ptr<LayoutState> mLayoutState;  // while the view is the root of its tree
    bool mTranslatesMask = true;
    uint8_t mAutoresizingMask = AUTORESIZING_NONE;
    bool mAutoresizesSubviews = true;
    EdgeInsets mLayoutMargins{8, 8, 8, 8};
    bool mInsetsMarginsFromSafeArea = true;
    float mHugging[2] = {LayoutPriority::defaultLow, LayoutPriority::defaultLow};
    float mCompression[2] = {LayoutPriority::defaultHigh, LayoutPriority::defaultHigh};
    std::shared_ptr<LayoutGuide> mMarginsGuide, mSafeAreaGuide;
    std::vector<std::shared_ptr<LayoutGuide>> mGuides;

    std::weak_ptr<View> mSuperview;
    std::vector<std::shared_ptr<View>> mSubviews;
    std::vector<std::shared_ptr<Interaction>> mInteractions;
    std::vector<std::shared_ptr<GestureRecognizer>> mGestureRecognizers;
    ObserverList<graphics::Rect> mBoundsObservers;
};

// The inverse, or the identity for a transform that has none.
[[nodiscard]] graphics::AffineTransform inverted(const graphics::AffineTransform& t);

}  // namespace pemlark::ui
