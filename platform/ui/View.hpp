#pragma once
// The retained view tree. A view has a frame in its superview (its centre, the size of its
// bounds and a transform about its centre), bounds in its own coordinates, alpha, hidden,
// clipping, a content scale and an order among its siblings (the last subview is in front).
// Views draw with Cairo (`draw`); touches reach the view they began on through the window, and
// gesture recognisers attached to a view see the touches of it and its subviews. A superview
// holds its subviews and its gesture recognisers; everything else holds views weakly. Main
// thread only.
#include "platform/graphics/Geometry.hpp"
#include "platform/ui/Touch.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark::graphics {
class BitmapContext;
struct Color;
}

namespace pemlark::ui {

class GestureRecognizer;
class Window;

class View : public std::enable_shared_from_this<View> {
public:
    explicit View(graphics::Rect frame = {});
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // Geometry. Setting the frame sets the centre and the bounds' size (the transform is kept);
    // with a transform other than the identity the frame is the bounding box of the transformed
    // bounds.
    [[nodiscard]] graphics::Rect frame() const;
    void setFrame(graphics::Rect frame);
    [[nodiscard]] graphics::Rect bounds() const { return mBounds; }
    void setBounds(graphics::Rect bounds);
    [[nodiscard]] graphics::Point center() const { return mCenter; }
    void setCenter(graphics::Point center);
    // About the centre, in superview coordinates.
    [[nodiscard]] const graphics::AffineTransform& transform() const { return mTransform; }
    void setTransform(const graphics::AffineTransform& transform);
    [[nodiscard]] double alpha() const { return mAlpha; }
    void setAlpha(double alpha) { mAlpha = alpha; }
    [[nodiscard]] bool isHidden() const { return mHidden; }
    void setHidden(bool hidden) { mHidden = hidden; }
    [[nodiscard]] bool clipsToBounds() const { return mClipsToBounds; }
    void setClipsToBounds(bool clips) { mClipsToBounds = clips; }
    [[nodiscard]] bool isUserInteractionEnabled() const { return mUserInteractionEnabled; }
    void setUserInteractionEnabled(bool enabled) { mUserInteractionEnabled = enabled; }
    // Pixels per point: the set value, else the window's screen scale, else 1.
    [[nodiscard]] double contentScaleFactor() const;
    void setContentScaleFactor(double scale);
    [[nodiscard]] const std::optional<graphics::Color>& backgroundColor() const;
    void setBackgroundColor(std::optional<graphics::Color> color);
    [[nodiscard]] const std::string& accessibilityLabel() const { return mAccessibilityLabel; }
    void setAccessibilityLabel(std::string label) { mAccessibilityLabel = std::move(label); }

    // The tree.
    [[nodiscard]] std::shared_ptr<View> superview() const { return mSuperview.lock(); }
    [[nodiscard]] const std::vector<std::shared_ptr<View>>& subviews() const { return mSubviews; }
    // Moves the view here (in front of the other subviews) from any superview it has.
    void addSubview(const std::shared_ptr<View>& view);
    void insertSubview(const std::shared_ptr<View>& view, size_t index);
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
    // This view's coordinates to its superview's.
    [[nodiscard]] graphics::AffineTransform transformToSuperview() const;
    // This view's coordinates to the root's.
    [[nodiscard]] graphics::AffineTransform transformToRoot() const;

    // Hit testing, in this view's coordinates: the deepest visible, interactive view under the
    // point, front subviews first.
    [[nodiscard]] virtual std::shared_ptr<View> hitTest(graphics::Point p);
    [[nodiscard]] virtual bool pointInside(graphics::Point p) const;

    // Drawing into a context whose transform maps this view's coordinates; after the background.
    virtual void draw(graphics::BitmapContext& context);

    // Touches that no gesture recogniser took from the view; by default passed to the superview.
    virtual void touchesBegan(const TouchSet& touches, const TouchEvent& event);
    virtual void touchesMoved(const TouchSet& touches, const TouchEvent& event);
    virtual void touchesEnded(const TouchSet& touches, const TouchEvent& event);
    virtual void touchesCancelled(const TouchSet& touches, const TouchEvent& event);
    virtual void touchesEstimatedPropertiesUpdated(const TouchSet& touches);

    // Gesture recognisers (held by the view).
    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    void removeGestureRecognizer(const GestureRecognizer& recognizer);
    [[nodiscard]] const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const {
        return mGestureRecognizers;
    }

protected:
    // After the bounds' size or the content scale changed.
    virtual void geometryDidChange() {}
    // After the view joined or left a window's tree.
    virtual void didMoveToWindow() {}

private:
    void notifyMovedToWindow();

    graphics::Point mCenter;
    graphics::Rect mBounds;
    graphics::AffineTransform mTransform;
    double mAlpha = 1;
    double mContentScaleFactor = 0;  // 0: inherited
    double mWindowScale = 0;         // the screen scale of the window the view is in; 0 outside one
    bool mHidden = false;
    bool mClipsToBounds = false;
    bool mUserInteractionEnabled = true;
    struct Style;
    std::unique_ptr<Style> mStyle;
    std::string mAccessibilityLabel;
    std::weak_ptr<View> mSuperview;
    std::vector<std::shared_ptr<View>> mSubviews;
    std::vector<std::shared_ptr<GestureRecognizer>> mGestureRecognizers;
};

// The inverse, or the identity for a transform that has none.
[[nodiscard]] graphics::AffineTransform inverted(const graphics::AffineTransform& t);

}  // namespace pemlark::ui
