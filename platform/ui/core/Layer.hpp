#pragma once
// Layers: what the window composes. Every view has one (its backing layer, whose sublayers are
// its subviews' layers and any layers added to it); layers of their own kind draw shapes and
// gradients. A layer has geometry in its superlayer (position of its anchor point, bounds, an
// affine transform about the anchor point, zPosition ordering siblings for drawing only),
// opacity, hidden, clipping (masksToBounds), styling (background, corner radius with masked
// corners, border, shadow, a mask layer) and content: the drawing of its view kept in a backing
// store at the window's scale, redrawn after setNeedsDisplay only, or an image (contents).
// Colours are fixed values: a view resolves its dynamic colours into them. Nothing animates
// implicitly; BasicAnimation animates a shape layer's path. Main thread only.
#include "platform/graphics/BitmapContext.hpp"
#include "platform/graphics/Path.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark::ui {

class View;
class Compositor;

// Corners of a layer (an option set): min x min y is the top left.
enum CornerMask : uint8_t {
    CORNER_MIN_X_MIN_Y = 1,
    CORNER_MAX_X_MIN_Y = 2,
    CORNER_MIN_X_MAX_Y = 4,
    CORNER_MAX_X_MAX_Y = 8,
    CORNERS_ALL = 15,
};

// How contents fill the bounds.
enum class ContentsGravity : uint8_t {
    resize, resizeAspect, resizeAspectFill, center, top, bottom, left, right, topLeft, topRight, bottomLeft,
    bottomRight,
};
enum class ContentsFilter : uint8_t { linear, nearest };

// The timing of an animation: a cubic curve through (0, 0) and (1, 1).
struct TimingFunction {
    double c1x = 0, c1y = 0, c2x = 1, c2y = 1;
    static TimingFunction linear() { return {0, 0, 1, 1}; }
    static TimingFunction easeIn() { return {0.42, 0, 1, 1}; }
    static TimingFunction easeOut() { return {0, 0, 0.58, 1}; }
    static TimingFunction easeInEaseOut() { return {0.42, 0, 0.58, 1}; }
    // The curve's progress at a share of the time (both 0 to 1).
    [[nodiscard]] double progress(double t) const;
    bool operator==(const TimingFunction&) const = default;
};

// The pace of an animation: a timing curve, or a spring that settles within the duration, of a
// damping ratio (1: no overshoot, below: oscillating) and an initial velocity (in units of the
// whole change per second).
struct AnimationTiming {
    enum class Kind : uint8_t { curve, spring };
    Kind kind = Kind::curve;
    TimingFunction curve = TimingFunction::easeInEaseOut();
    double dampingRatio = 1;
    double initialVelocity = 0;
    static AnimationTiming withCurve(TimingFunction curve) { return {Kind::curve, curve, 1, 0}; }
    static AnimationTiming spring(double dampingRatio, double initialVelocity = 0) {
        return {Kind::spring, TimingFunction::linear(), dampingRatio, initialVelocity};
    }
    // The share of the change shown at a share of the duration (a spring may pass 1); 1 at the end.
    [[nodiscard]] double progress(double t, double duration) const;
    bool operator==(const AnimationTiming&) const = default;
};

// The layer values view animations move.
enum class AnimatableProperty : uint8_t {
    position, bounds, transform, opacity, backgroundColor, cornerRadius, borderColor, borderWidth, shadowOpacity,
};

// One running animation of a property from a value to the model value, each given as up to six
// numbers (a point: 2, a rectangle: 4, a transform: 6, a colour: 4, a number: 1).
// A stretch of a keyframed animation: over [start, start + duration] (shares of the animation's
// time, after its timing curve) the value moves from where the previous stretch left it to `to`;
// a stretch of no duration jumps there at its start.
struct PropertyKeyframe {
    double start = 0, duration = 0;
    std::array<double, 6> to{};
    bool operator==(const PropertyKeyframe&) const = default;
};

struct PropertyAnimation {
    AnimatableProperty property = AnimatableProperty::opacity;
    std::array<double, 6> from{}, to{};
    std::vector<PropertyKeyframe> keyframes;  // by start; none: from to `to` over the whole time
    double beginTime = 0;  // seconds of the media clock
    double duration = 0;
    AnimationTiming timing;
    uint64_t owner = 0;    // the animator that runs it
    // Seconds into the animation where it stands still while paused; none: it runs.
    std::optional<double> pausedAt;
};

// The values the window shows: the model's, or where running animations have them.
struct LayerPresentation {
    graphics::Rect bounds;
    graphics::Point position;
    graphics::AffineTransform transform;
    double opacity = 1;
    std::optional<graphics::Color> backgroundColor;
    double cornerRadius = 0;
    graphics::Color borderColor;
    double borderWidth = 0;
    double shadowOpacity = 0;
};

// An animation of one property of a layer from a value to another, by the process clock. Only
// "path" of a shape layer animates; the model value is what the caller sets, the animation
// shows the interpolation over it until it ends and is removed.
struct BasicAnimation {
    std::string keyPath = "path";
    std::optional<graphics::Path> fromPath, toPath;  // none: the current path
    double duration = 0.25;                          // seconds
    TimingFunction timingFunction = TimingFunction::linear();
    double beginTime = 0;                            // seconds of the media clock; 0: when added
};

class Layer : public std::enable_shared_from_this<Layer> {
public:
    Layer();
    virtual ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    // Geometry, in the superlayer's coordinates.
    [[nodiscard]] graphics::Rect bounds() const { return mBounds; }
    void setBounds(graphics::Rect bounds);
    [[nodiscard]] graphics::Point position() const { return mPosition; }
    void setPosition(graphics::Point position);
    // In units of the bounds: (0.5, 0.5) is the centre.
    [[nodiscard]] graphics::Point anchorPoint() const { return mAnchorPoint; }
    void setAnchorPoint(graphics::Point anchor);
    [[nodiscard]] double zPosition() const { return mZPosition; }
    void setZPosition(double z);
    [[nodiscard]] const graphics::AffineTransform& affineTransform() const { return mTransform; }
    void setAffineTransform(const graphics::AffineTransform& transform);
    // The bounding box of the transformed bounds; setting it sets the position and the size.
    [[nodiscard]] graphics::Rect frame() const;
    void setFrame(graphics::Rect frame);
    // This layer's coordinates to the superlayer's.
    [[nodiscard]] graphics::AffineTransform transformToSuperlayer() const;

    [[nodiscard]] double opacity() const { return mOpacity; }
    void setOpacity(double opacity);
    [[nodiscard]] bool isHidden() const { return mHidden; }
    void setHidden(bool hidden);
    [[nodiscard]] bool masksToBounds() const { return mMasksToBounds; }
    void setMasksToBounds(bool masks);
    // A promise that the content covers the bounds opaquely (the GPU view's picture is then
    // copied rather than blended).
    [[nodiscard]] bool isOpaque() const { return mOpaque; }
    void setOpaque(bool opaque);

    // Styling.
    [[nodiscard]] const std::optional<graphics::Color>& backgroundColor() const { return mBackgroundColor; }
    void setBackgroundColor(std::optional<graphics::Color> color);
    // An image repeated over the background from the bounds' origin (a pattern colour), at its
    // pixels per point and alpha; none by default.
    [[nodiscard]] const std::shared_ptr<const image::Image>& backgroundPattern() const { return mBackgroundPattern; }
    void setBackgroundPattern(std::shared_ptr<const image::Image> pattern, double scale = 1, double alpha = 1);
    [[nodiscard]] double backgroundPatternScale() const { return mBackgroundPatternScale; }
    [[nodiscard]] double backgroundPatternAlpha() const { return mBackgroundPatternAlpha; }
    [[nodiscard]] double cornerRadius() const { return mCornerRadius; }
    void setCornerRadius(double radius);
    [[nodiscard]] uint8_t maskedCorners() const { return mMaskedCorners; }
    void setMaskedCorners(uint8_t corners);
    [[nodiscard]] double borderWidth() const { return mBorderWidth; }
    void setBorderWidth(double width);
    [[nodiscard]] const graphics::Color& borderColor() const { return mBorderColor; }
    void setBorderColor(graphics::Color color);
    [[nodiscard]] const graphics::Color& shadowColor() const { return mShadowColor; }
    void setShadowColor(graphics::Color color);
    [[nodiscard]] double shadowOpacity() const { return mShadowOpacity; }
    void setShadowOpacity(double opacity);
    [[nodiscard]] graphics::Size shadowOffset() const { return mShadowOffset; }
    void setShadowOffset(graphics::Size offset);
    [[nodiscard]] double shadowRadius() const { return mShadowRadius; }
    void setShadowRadius(double radius);
    // The shadow's shape; none: the layer's own background, shape and contents.
    [[nodiscard]] const std::optional<graphics::Path>& shadowPath() const { return mShadowPath; }
    void setShadowPath(std::optional<graphics::Path> path);
    // A layer whose alpha masks this one and its sublayers (in this layer's coordinates); it is
    // held, has no superlayer and is not in the tree.
    [[nodiscard]] const std::shared_ptr<Layer>& mask() const { return mMask; }
    void setMask(std::shared_ptr<Layer> mask);

    // An image shown over the background in the bounds, in place of the view's drawing.
    [[nodiscard]] const std::shared_ptr<const image::Image>& contents() const { return mContents; }
    void setContents(std::shared_ptr<const image::Image> contents);
    [[nodiscard]] ContentsGravity contentsGravity() const { return mContentsGravity; }
    void setContentsGravity(ContentsGravity gravity);
    // Pixels per point of the contents image (for the gravities that keep its size).
    [[nodiscard]] double contentsScale() const { return mContentsScale; }
    void setContentsScale(double scale);
    // The stretchable part of the contents, in units of the image: outside it, edges and corners
    // keep their size (cap insets). The whole image by default.
    [[nodiscard]] graphics::Rect contentsCenter() const { return mContentsCenter; }
    void setContentsCenter(graphics::Rect center);
    [[nodiscard]] ContentsFilter magnificationFilter() const { return mMagnificationFilter; }
    void setMagnificationFilter(ContentsFilter filter);

    [[nodiscard]] const std::string& name() const { return mName; }
    void setName(std::string name) { mName = std::move(name); }

    // The tree. Adding moves the layer from any superlayer it has; the last sublayer is drawn in
    // front (then by zPosition).
    [[nodiscard]] Layer* superlayer() const { return mSuperlayer; }
    [[nodiscard]] const std::vector<std::shared_ptr<Layer>>& sublayers() const { return mSublayers; }
    void addSublayer(const std::shared_ptr<Layer>& layer);
    void insertSublayer(const std::shared_ptr<Layer>& layer, size_t index);
    void insertSublayerAbove(const std::shared_ptr<Layer>& layer, const Layer& sibling);
    void insertSublayerBelow(const std::shared_ptr<Layer>& layer, const Layer& sibling);
    void removeFromSuperlayer();
    // The view this layer backs, if any.
    [[nodiscard]] View* delegateView() const { return mView; }

    // Content: redrawn (all of it, or the rectangle, in bounds coordinates) before the next
    // composition. A layer that backs a view asks it to draw.
    void setNeedsDisplay();
    void setNeedsDisplayInRect(const graphics::Rect& rect);
    [[nodiscard]] bool needsDisplay() const;
    // Also redraws after every change of the bounds' size.
    [[nodiscard]] bool needsDisplayOnBoundsChange() const { return mNeedsDisplayOnBoundsChange; }
    void setNeedsDisplayOnBoundsChange(bool redraw) { mNeedsDisplayOnBoundsChange = redraw; }

    // Animations by key; adding under a key replaces the one there.
    void addAnimation(const BasicAnimation& animation, const std::string& key);
    void removeAnimation(const std::string& key);
    void removeAllAnimations();
    [[nodiscard]] const BasicAnimation* animation(const std::string& key) const;
    [[nodiscard]] std::vector<std::string> animationKeys() const;

    // View animations: the property shows the animation's values until it ends; a newer one of
    // the same property replaces it (starting from the shown value).
    void addPropertyAnimation(const PropertyAnimation& animation);
    // Ends the animations of an owner: they show the model values from now on.
    void removePropertyAnimations(uint64_t owner);
    [[nodiscard]] const std::vector<PropertyAnimation>& propertyAnimations() const { return mPropertyAnimations; }
    // Drops the animations that have ended by the time; true when some still run.
    bool pruneAnimations(double time);
    [[nodiscard]] LayerPresentation presentation(double time) const;
    // This layer's coordinates to the superlayer's as shown at the time.
    [[nodiscard]] graphics::AffineTransform presentedTransformToSuperlayer(double time) const;

    // The GPU view's picture: premultiplied BGRA pixels the layer shows in its bounds, held while
    // the handle lives; none for other layers.
    struct ExternalPixels {
        const std::byte* pixels = nullptr;
        int64_t width = 0, height = 0, bytesPerRow = 0;
        std::shared_ptr<const void> keepAlive;
        uint64_t generation = 0;  // grows with every new picture
    };
    [[nodiscard]] virtual std::optional<ExternalPixels> externalPixels() const { return std::nullopt; }
    // The part of the bounds where the picture differs from the one of the generation given (an
    // empty rectangle: nowhere); none when that is not known, for other layers too.
    [[nodiscard]] virtual std::optional<graphics::Rect> externalChangeSince(uint64_t generation) const {
        (void)generation;
        return std::nullopt;
    }

    // Conversions between this layer's coordinates and another's of the same tree (null: the
    // root's).
    [[nodiscard]] graphics::AffineTransform transformToRoot() const;
    [[nodiscard]] graphics::Point convertPoint(graphics::Point p, const Layer* to) const;

    // The layer's drawing of its own: shape and gradient layers draw their vector content at
    // composition; others draw nothing of their own.
    [[nodiscard]] virtual bool drawsVectorContent() const { return false; }
    virtual void drawVectorContent(graphics::BitmapContext& context, double time) const { (void)context, (void)time; }

    // The compositor's record of the layer (damage boxes, backing store).
    struct Composite;
    [[nodiscard]] Composite& composite() const { return *mComposite; }

protected:
    // Marks what the window must compose again: the layer's own look, or its whole subtree
    // (geometry, visibility, order).
    void invalidateOwn();
    void invalidateSubtree();

private:
    friend class View;
    friend class Compositor;
    void attachView(View* view) { mView = view; }
    void insertAt(const std::shared_ptr<Layer>& layer, size_t index);
    void detachFromSuperlayer();

    graphics::Rect mBounds;
    graphics::Point mPosition;
    graphics::Point mAnchorPoint{0.5, 0.5};
    double mZPosition = 0;
    graphics::AffineTransform mTransform;
    double mOpacity = 1;
    bool mHidden = false;
    bool mMasksToBounds = false;
    bool mOpaque = false;
    bool mNeedsDisplayOnBoundsChange = false;
    std::optional<graphics::Color> mBackgroundColor;
    std::shared_ptr<const image::Image> mBackgroundPattern;
    double mBackgroundPatternScale = 1, mBackgroundPatternAlpha = 1;
    double mCornerRadius = 0;
    uint8_t mMaskedCorners = CORNERS_ALL;
    double mBorderWidth = 0;
    graphics::Color mBorderColor{0, 0, 0, 1};
    graphics::Color mShadowColor{0, 0, 0, 1};
    double mShadowOpacity = 0;
    graphics::Size mShadowOffset{0, -3};
    double mShadowRadius = 3;
    std::optional<graphics::Path> mShadowPath;
    std::shared_ptr<Layer> mMask;
    Layer* mMaskOwner = nullptr;
    std::shared_ptr<const image::Image> mContents;
    ContentsGravity mContentsGravity = ContentsGravity::resize;
    double mContentsScale = 1;
    graphics::Rect mContentsCenter{{0, 0}, {1, 1}};
    ContentsFilter mMagnificationFilter = ContentsFilter::linear;
    std::string mName;
    Layer* mSuperlayer = nullptr;
    std::vector<std::shared_ptr<Layer>> mSublayers;
    View* mView = nullptr;
    std::vector<std::pair<std::string, BasicAnimation>> mAnimations;
    std::vector<PropertyAnimation> mPropertyAnimations;
    std::unique_ptr<Composite> mComposite;
};

// A layer that draws a path: filled (none: not filled) by the rule, stroked (none: not stroked).
class ShapeLayer : public Layer {
public:
    [[nodiscard]] const std::optional<graphics::Path>& path() const { return mPath; }
    void setPath(std::optional<graphics::Path> path);
    [[nodiscard]] const std::optional<graphics::Color>& fillColor() const { return mFillColor; }
    void setFillColor(std::optional<graphics::Color> color);
    [[nodiscard]] graphics::FillRule fillRule() const { return mFillRule; }
    void setFillRule(graphics::FillRule rule);
    [[nodiscard]] const std::optional<graphics::Color>& strokeColor() const { return mStrokeColor; }
    void setStrokeColor(std::optional<graphics::Color> color);
    [[nodiscard]] double lineWidth() const { return mLineWidth; }
    void setLineWidth(double width);
    [[nodiscard]] graphics::LineCap lineCap() const { return mLineCap; }
    void setLineCap(graphics::LineCap cap);
    [[nodiscard]] graphics::LineJoin lineJoin() const { return mLineJoin; }
    void setLineJoin(graphics::LineJoin join);
    [[nodiscard]] const std::vector<double>& lineDashPattern() const { return mLineDashPattern; }
    void setLineDashPattern(std::vector<double> pattern, double phase = 0);
    // The share of the path's length the stroke covers from its start, 0 to 1 (clamped; 1 by
    // default). The fill always takes the whole path.
    [[nodiscard]] double strokeEnd() const { return mStrokeEnd; }
    void setStrokeEnd(double end);
    // The first share of the path's length (curves flattened), open where it is cut.
    [[nodiscard]] static graphics::Path trimmedPath(const graphics::Path& path, double share);

    // The path shown at a time (seconds of the media clock): the running "path" animation's
    // interpolation, else the model path.
    [[nodiscard]] std::optional<graphics::Path> presentedPath(double time) const;

    [[nodiscard]] bool drawsVectorContent() const override { return true; }
    void drawVectorContent(graphics::BitmapContext& context, double time) const override;

private:
    std::optional<graphics::Path> mPath;
    std::optional<graphics::Color> mFillColor = graphics::Color{0, 0, 0, 1};
    graphics::FillRule mFillRule = graphics::FillRule::winding;
    std::optional<graphics::Color> mStrokeColor;
    double mLineWidth = 1;
    graphics::LineCap mLineCap = graphics::LineCap::butt;
    graphics::LineJoin mLineJoin = graphics::LineJoin::miter;
    std::vector<double> mLineDashPattern;
    double mLineDashPhase = 0;
    double mStrokeEnd = 1;
};

// A layer filled with a gradient of its colours over the bounds: along the axis from startPoint
// to endPoint (axial), in ellipses about startPoint reaching endPoint (radial), or around
// startPoint from the direction of endPoint, clockwise (conic). Points in units of the bounds;
// locations none: spread evenly.
class GradientLayer : public Layer {
public:
    enum class Type : uint8_t { axial, radial, conic };

    [[nodiscard]] Type type() const { return mType; }
    void setType(Type type);
    [[nodiscard]] const std::vector<graphics::Color>& colors() const { return mColors; }
    void setColors(std::vector<graphics::Color> colors);
    [[nodiscard]] const std::optional<std::vector<double>>& locations() const { return mLocations; }
    void setLocations(std::optional<std::vector<double>> locations);
    [[nodiscard]] graphics::Point startPoint() const { return mStartPoint; }
    void setStartPoint(graphics::Point p);
    [[nodiscard]] graphics::Point endPoint() const { return mEndPoint; }
    void setEndPoint(graphics::Point p);

    [[nodiscard]] bool drawsVectorContent() const override { return true; }
    void drawVectorContent(graphics::BitmapContext& context, double time) const override;

private:
    Type mType = Type::axial;
    std::vector<graphics::Color> mColors;
    std::optional<std::vector<double>> mLocations;
    graphics::Point mStartPoint{0.5, 0};
    graphics::Point mEndPoint{0.5, 1};
};

// Grouped layer changes. Nothing animates implicitly here, so disabling actions only records
// the wish; begin and commit nest.
class Transaction {
public:
    Transaction() = delete;
    static void begin();
    static void commit();
    static void setDisableActions(bool disable);
    [[nodiscard]] static bool disableActions();
};

}  // namespace pemlark::ui
