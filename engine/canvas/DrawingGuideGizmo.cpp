/*
 * Draws the guide and the ruler and turns handle drags, pans and pinches into changes of their
 * state. Each gesture callback takes a fresh snapshot from frame(), alters a copy of the state and
 * hands the whole copy to the editor. refresh() places the handles from the state, and render()
 * reads the handle centres back, so the handles follow a changed state or view once refresh() has
 * run. handlePlacement() and gizmoHandleDragged() are inverses: a handle left where it was placed
 * must yield the value it was placed from. Between events the gizmo keeps the snapping context of
 * a drag and the pinch's unsnapped and last applied angles.
 */
#include "engine/canvas/DrawingGuideGizmo.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/CanvasEngine.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/DrawingGuides.hpp"
#include "engine/canvas/GizmoHandleImage.hpp"
#include "engine/canvas/UniversalGestureRecognizerDelegate.hpp"
#include "engine/core/Theme+Style.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/OverlayNodes.hpp"
#include "engine/render/RenderQueue.hpp"

#include <cmath>

namespace pemlark {

namespace {

constexpr float GIZMO_HALF_PI = 1.5707963f;
constexpr float GIZMO_QUARTER_PI = 0.7853981f;
// The rotation handle's angle snap, radians; the ruler's is twice as wide.
constexpr float GUIDE_ROTATION_SNAP = 0.0314159f;
constexpr float RULER_ROTATION_SNAP = 0.0628319f;
constexpr float PINCH_ROTATION_SNAP = 0.031415924f;
constexpr float SNAP_DISTANCE = 8;           // screen points
constexpr float ROTATION_HANDLE_REACH = 200;  // screen points from the origin
// Touches on the ruler's body must be this far inside its outline, screen points.
constexpr float RULER_GRAB_MARGIN = 20;

struct HandleAnchor {
    float idX, idY;
};
// Indexed by HandleId, so the rows must stay in the order of that enum.
constexpr HandleAnchor HANDLE_ANCHORS[DrawingGuideGizmo::HANDLE_COUNT] = {
    {0, 0}, {0, 0}, {0, 0}, {0, 1}, {1, 0.5}, {0.5, 0}, {1, 0.5}, {0.5, 0}, {0.5, 1.5},
};

// Unit vectors of a guide's own axes in world space. Angle 0 gives (1, 0) and (0, 1); axisY is
// axisX a quarter turn further, which is why the drag code subtracts a quarter turn for handles
// lying along axisY.
Float2 axisX(float angle) { return {std::cos(angle), std::sin(angle)}; }
Float2 axisY(float angle) { return {-std::sin(angle), std::cos(angle)}; }

bool isShape(DrawingGuideType type) { return type == DrawingGuideType::ellipse || type == DrawingGuideType::rectangle; }

bool hasSecondVanishingPoint(const DrawingGuideSettings& s) {
    return s.perspectiveMode != PerspectiveDrawingGuideMode::onePoint;
}

// Lies between -pi and pi. With a quarter turn subtracted the result can go down to -3/2 pi, so
// stored rotations are not kept within one fixed half-open turn around zero.
float angleOf(Float2 v) { return std::atan2(v.y, v.x); }

// Where each handle sits in world space while it is shown.
std::array<std::optional<Float2>, DrawingGuideGizmo::HANDLE_COUNT> handlePlacement(const GuidesAndRulerState& state,
                                                                                   bool editing,
                                                                                   const AffineTransform& screenToWorld) {
    using H = DrawingGuideGizmo::HandleId;
    // An entry left empty means that the handle is hidden; refresh() relies on this.
    std::array<std::optional<Float2>, DrawingGuideGizmo::HANDLE_COUNT> at;
    if (!editing) return at;
    if (state.guidesEnabled) {
        const DrawingGuideSettings s = state.getSelectedGuideSettings();
        const DrawingGuideType type = state.guideType;
        const Float2 x = axisX(s.rotation), y = axisY(s.rotation);
        at[H::origin] = s.origin;
        if (type == DrawingGuideType::perspective) {
            if (hasSecondVanishingPoint(s)) at[H::origin2] = s.origin2;
            if (s.perspectiveMode == PerspectiveDrawingGuideMode::threePoint) at[H::origin3] = s.origin3;
        } else {
            // The reach is fixed on the screen and converted to world units, so the handle stays
            // 200 points from the origin at any zoom.
            const float reach = screenToWorld.transformedLength(ROTATION_HANDLE_REACH);
            // The symmetry handle lies along the x axis, the others along the y axis, and the drag
            // code undoes exactly this choice. A shape 100 high at rotation 0 has its handle 70
            // from the origin, 20 beyond its edge at 50.
            at[H::rotation] = type == DrawingGuideType::symmetry ? s.origin + x * reach
                              : isShape(type)                    ? s.origin + y * (0.7f * s.shapeSize.y)
                                                                 : s.origin + y * reach;
        }
        if (isShape(type)) {
            // Side handles sit at half the size from the centre, so a drag doubles the distance to
            // get the size back.
            at[H::guideRight] = s.origin + x * (s.shapeSize.x / 2);
            at[H::guideTop] = s.origin - y * (s.shapeSize.y / 2);
        }
    }
    if (state.rulerEnabled) {
        const Float2 x = axisX(state.rulerRotation), y = axisY(state.rulerRotation);
        const Float2 R = state.rulerOrigin, S = state.rulerShapeSize;
        if (state.rulerType != RulerType::line) {
            at[H::rulerRight] = R + x * (S.x / 2);
            at[H::rulerTop] = R - y * (S.y / 2);
        }
        // Both factors exceed one half, which puts the handle outside the ruler's edge: a line
        // ruler 100 wide ends at 50 and has its handle at 90.
        at[H::rulerRotation] =
            state.rulerType == RulerType::line ? R + y * (0.9f * state.rulerLineWidth) : R + y * (0.7f * S.y);
    }
    return at;
}

// Within twice the snap distance of the other side, the dragged side takes its value.
void equalizeSides(Float2& size, bool draggedWidth, float snapDistance) {
    // With a snap distance of 8, a width dragged to 110 beside a height of 100 differs by 10, less
    // than 16, and becomes 100. A difference of exactly 16 is left alone.
    if (std::abs(size.x - size.y) >= 2 * snapDistance) return;
    if (draggedWidth)
        size.x = size.y;
    else
        size.y = size.x;
}

}  // namespace

// A snapshot for one call: the state by value, the transforms of that moment, and shared pointers
// that keep the editor and canvas alive until the call is done.
struct DrawingGuideGizmo::Frame {
    std::shared_ptr<DrawingGuideEditor> editor;
    std::shared_ptr<Canvas> canvas;
    GuidesAndRulerState state;
    bool editing;
    AffineTransform worldToCanvas;
    AffineTransform canvasToScreen;
    AffineTransform worldToScreen;
    AffineTransform screenToWorld;
};

std::shared_ptr<DrawingGuideGizmo> DrawingGuideGizmo::make(graphics::Rect frame) {
    // setUp() is separate from the constructor because it calls shared_from_this(), which works
    // only once a shared pointer owns the object.
    auto gizmo = std::make_shared<DrawingGuideGizmo>(Passkey{}, frame);
    gizmo->setUp();
    return gizmo;
}

DrawingGuideGizmo::DrawingGuideGizmo(Passkey, graphics::Rect frame) : View(frame) {}

DrawingGuideGizmo::~DrawingGuideGizmo() = default;

void DrawingGuideGizmo::setUp() {
    const auto self = std::static_pointer_cast<DrawingGuideGizmo>(shared_from_this());
    for (int64_t id = 0; id < HANDLE_COUNT; ++id) {
        mHandles[id] = GizmoHandle::make({.id = id,
                                          .idX = HANDLE_ANCHORS[id].idX,
                                          .idY = HANDLE_ANCHORS[id].idY,
                                          .size = HANDLE_SIZE,
                                          .parent = self});
        mHandles[id]->setHidden(true);
    }
    // The gizmo owns the recognizer, and the recognizer owns this callback; a strong pointer here
    // would form a cycle and keep both alive for good.
    const std::weak_ptr<DrawingGuideGizmo> weak = self;
    mRulerPan = std::make_shared<PanGestureRecognizer>([weak](PanGestureRecognizer& rec) {
        if (auto gizmo = weak.lock()) gizmo->handleRulerPan(rec);
    });
    mRulerPan->maximumNumberOfTouches = 1;
    // The handles drag themselves: touches that begin on them are not the ruler's.
    setUniversalDelegate(*mRulerPan, std::make_shared<UniversalGestureRecognizerDelegate>(
                                         UniversalGestureRecognizerDelegate::Options::ignoreSubviews));
    addGestureRecognizer(mRulerPan);
    mPinchTransformController = PinchTransformController::make(self, weak);
    mPinchTransformController->recsToCancel.push_back(mRulerPan);
    // Off until refresh() finds a straight ruler.
    mPinchTransformController->setEnabled(false);
}

// All three of editor, canvas and state must be there, or the callers do nothing beyond hiding the
// handles.
std::optional<DrawingGuideGizmo::Frame> DrawingGuideGizmo::frame() const {
    std::shared_ptr<DrawingGuideEditor> editor = mEditor.lock();
    if (!editor) return std::nullopt;
    std::shared_ptr<Canvas> canvas = editor->canvas();
    std::optional<GuidesAndRulerState> state = editor->drawingGuidesState();
    if (!canvas || !state) return std::nullopt;
    const bool editing = editor->isEditingGuideAndRulerSettings();
    const AffineTransform worldToCanvas = canvas->worldToCanvas();
    const AffineTransform canvasToScreen = canvas->canvasToScreen();
    // The right-hand transform applies first: world to canvas, then canvas to screen.
    const AffineTransform worldToScreen = canvasToScreen * worldToCanvas;
    return Frame{std::move(editor), std::move(canvas), std::move(*state), editing,
                 worldToCanvas,     canvasToScreen,    worldToScreen,     worldToScreen.inverted()};
}

// Also run at the end of a handle drag step, so that a handle leaves the finger's position for the
// one the snapped or constrained state gives it.
void DrawingGuideGizmo::refresh() {
    const std::optional<Frame> f = frame();
    if (!f) {
        for (const auto& h : mHandles) h->setHidden(true);
        mPinchTransformController->setEnabled(false);
        return;
    }
    const auto at = handlePlacement(f->state, f->editing, f->screenToWorld);
    for (int64_t id = 0; id < HANDLE_COUNT; ++id) {
        mHandles[id]->setHidden(!at[id]);
        if (at[id]) {
            const Float2 p = f->worldToScreen * *at[id];
            mHandles[id]->setCenter({p.x, p.y});
        }
    }
    // Depends on the ruler alone and not on editing, so the pinch also works while the handles are
    // hidden.
    mPinchTransformController->setEnabled(f->state.rulerEnabled && f->state.rulerType == RulerType::line);
}

void DrawingGuideGizmo::render(RenderQueue& queue) {
    if (isHidden()) return;
    const std::optional<Frame> f = frame();
    if (!f) return;
    if (const auto parent = superview()) setContentScaleFactor(parent->contentScaleFactor());
    const GuidesAndRulerState& state = f->state;
    if (state.guidesEnabled)
        queue.push(DrawingGuidesNode(state.guideType, state.getSelectedGuideSettings(), f->worldToCanvas));
    if (state.rulerEnabled)
        queue.push(RulerNode(state.rulerType, state.rulerOrigin, state.rulerRotation, state.rulerShapeSize,
                             state.rulerLineWidth, state.rulerColor, f->worldToCanvas));
    // The guide and the ruler are shown at all times; what follows belongs to editing.
    if ((!state.guidesEnabled && !state.rulerEnabled) || !f->editing) return;

    // Handle centres are in screen points, so the connectors and handle images are laid out on the
    // screen and brought to the canvas by this inverse.
    const AffineTransform screenToCanvas = f->canvasToScreen.inverted();
    const AffineTransform projection = f->canvas->projectionMat();
    const auto centreOf = [&](HandleId id) { return Float2(mHandles[id]->center()); };
    const auto connector = [&](Float2 worldStart, HandleId id) {
        queue.push(LineNode(screenToCanvas, projection, {{f->worldToScreen * worldStart, centreOf(id), 1}},
                            RGBColor(0, 0, 0), 1));
    };
    if (!mHandles[rulerRotation]->isHidden()) {
        // The connector starts on the edge, half the extent from the origin, and ends at the
        // handle's centre. For a line ruler 100 wide it runs from 50 to 90 along the y axis.
        const float h = state.rulerType == RulerType::line ? state.rulerLineWidth : state.rulerShapeSize.y;
        connector(state.rulerOrigin + axisY(state.rulerRotation) * (h / 2), rulerRotation);
    }
    if (!mHandles[rotation]->isHidden() && isShape(state.guideType)) {
        const DrawingGuideSettings s = state.getSelectedGuideSettings();
        connector(s.origin + axisY(s.rotation) * (s.shapeSize.y / 2), rotation);
    }
    if (const auto engine = f->canvas->engine()) {
        if (const std::optional<GizmoHandleImage> image = engine->gizmoHandleImage()) {
            for (const auto& h : mHandles) {
                if (h->isHidden()) continue;
                const Float2 c(h->center());
                const float w = static_cast<float>(h->frame().width());
                // The quad's top row at the top of the screen (y runs down there).
                const AffineTransform place{w, 0, 0, -w, c.x, c.y};
                queue.push(CompositeNode(image->quad, projection * screenToCanvas * place, image->texture));
            }
        }
    }
    if (mSnappingContext) {
        // The context holds world positions: drawn through the world's own transform, 1.5 screen
        // points wide.
        const float width = f->screenToWorld.transformedLength(1.5f);
        std::vector<LineNode::Line> lines = mSnappingContext->createVisualizationLines(width);
        if (!lines.empty())
            queue.push(LineNode(f->worldToCanvas, projection, std::move(lines), themeSnappingLineColor(), 1));
    }
}

// Handles are tested first and hidden ones are skipped, so a handle outside the ruler still takes
// touches. Without a ruler, a point off the handles is refused and reaches the canvas.
bool DrawingGuideGizmo::pointInside(graphics::Point p, const ui::Event* event) const {
    for (const auto& h : mHandles)
        if (!h->isHidden() && h->pointInside(h->convertFromView(p, this), event)) return true;
    const std::optional<Frame> f = frame();
    if (!f || !f->state.rulerEnabled) return false;
    const Float2 screen(p);
    const float d = rulerScreenDistance(f->state, screen, f->worldToScreen, AffineTransform::identity);
    if (f->state.rulerType == RulerType::line)
        return std::abs(d) <= rulerScreenLineWidth(f->state, f->worldToScreen, AffineTransform::identity) / 2 -
                                  RULER_GRAB_MARGIN;
    return d <= -RULER_GRAB_MARGIN;
}

std::shared_ptr<ui::View> DrawingGuideGizmo::getDragSpaceView(GizmoHandle&) { return superview(); }

// Handles one step of a drag: read the state, snap the point if a context asks for it, derive the
// one value this handle controls, store the state and put the handles back in place. Sizes and
// angles are computed from the point's position relative to the origin rather than from movement,
// so steps do not accumulate error.
void DrawingGuideGizmo::gizmoHandleDragged(GizmoHandle& handle) {
    std::optional<Frame> f = frame();
    if (!f) return;
    GuidesAndRulerState state = f->state;
    const auto id = static_cast<HandleId>(handle.id);
    const ContinuousInputState phase = handle.dragState();
    Float2 P = f->screenToWorld * handle.dragLocation();
    const float snapDistance = f->screenToWorld.transformedLength(SNAP_DISTANCE);
    const bool snapping = f->editor->snappingEnabled();

    // The context is built once, at the start, and lasts for the drag. Its threshold is in radians
    // for the guide's rotation and in world units for the other handles, so a context must not be
    // shared between the two kinds.
    if (phase.isBegan()) {
        mSnappingContext.reset();
        if (snapping) {
            mSnappingContext = std::make_unique<SnappingContext>();
            if (id == rotation) {
                mSnappingContext->threshold = GUIDE_ROTATION_SNAP;
                mSnappingContext->rotationSnapStep = GIZMO_QUARTER_PI;
            } else {
                const Int2 size = f->editor->pixelLayerSize();
                // Positions snap to the edges of the canvas, which in world space starts at (0,
                // 0).
                mSnappingContext->addEdgesFromRect(Rect(0, 0, static_cast<float>(size.x), static_cast<float>(size.y)));
                if (state.guideType == DrawingGuideType::perspective) {
                    // The first and second vanishing points each get the other's position as a
                    // candidate, so that they can be lined up.
                    const DrawingGuideSettings& s = state.settingsOf(DrawingGuideType::perspective);
                    if (id == origin) mSnappingContext->add(s.origin2);
                    if (id == origin2) mSnappingContext->add(s.origin);
                }
                mSnappingContext->threshold = snapDistance;
            }
        }
    }
    if (mSnappingContext && (id == origin || id == origin2 || id == origin3)) P = snap(P, *mSnappingContext);

    // The two branches split the handles by the order of HandleId: ids up to guideTop belong to
    // the guide, those from rulerRight to the ruler. A new handle must be inserted on its own side
    // of that border.
    if (id <= guideTop && state.guidesEnabled) {
        const DrawingGuideType type = state.guideType;
        const SnappingContext* context = mSnappingContext.get();
        state.updateSelectedGuideSettings([&](DrawingGuideSettings& s) {
            switch (id) {
            case origin: s.origin = P; break;
            case origin2: s.origin2 = P; break;
            case origin3: s.origin3 = P; break;
            case rotation: {
                const float a = angleOf(P - s.origin);
                // Undoes the placement: a shape's handle straight along +y has the angle pi/2, and
                // taking off the quarter turn gives rotation 0. The symmetry handle lies on the x
                // axis, so its angle is the rotation itself.
                s.rotation = type == DrawingGuideType::symmetry ? a : a - GIZMO_HALF_PI;
                if (context) s.rotation = pemlark::snap(s.rotation, *context);
                break;
            }
            case guideRight:
            case guideTop: {
                // The full distance counts, not its part along the axis: a point 60 from the
                // origin in any direction gives a side of 120. refresh() then returns the handle
                // to its axis.
                const float side = 2 * distance(P, s.origin);
                (id == guideRight ? s.shapeSize.x : s.shapeSize.y) = side;
                if (snapping) equalizeSides(s.shapeSize, id == guideRight, snapDistance);
                break;
            }
            default: break;
            }
            // With two or more vanishing points the rotation is not free but follows the line from
            // the first to the second, so it is recomputed after any change. Origins (0, 0) and
            // (100, 100) give pi/4.
            if (type == DrawingGuideType::perspective && hasSecondVanishingPoint(s))
                s.rotation = angleOf(s.origin2 - s.origin);
        });
    } else if (id >= rulerRight && state.rulerEnabled) {
        const float M = 2 * distance(P, state.rulerOrigin);
        if (id == rulerRotation) {
            // Every ruler type has its handle along the y axis, so the quarter turn comes off
            // without a case for the type.
            state.rulerRotation = angleOf(P - state.rulerOrigin) - GIZMO_HALF_PI;
            if (snapping) state.rulerRotation = pemlark::snap(state.rulerRotation, GIZMO_QUARTER_PI, RULER_ROTATION_SNAP);
        } else {
            (id == rulerRight ? state.rulerShapeSize.x : state.rulerShapeSize.y) = M;
            if (snapping) equalizeSides(state.rulerShapeSize, id == rulerRight, snapDistance);
        }
    }
    f->editor->setDrawingGuidesState(state);
    // Must follow the store, since refresh() reads the state back from the editor.
    refresh();
    if (phase.isEnded()) mSnappingContext.reset();
}

void DrawingGuideGizmo::handleRulerPan(PanGestureRecognizer& rec) {
    const std::optional<Frame> f = frame();
    if (!f || !f->state.rulerEnabled) return;
    const graphics::Point t = rec.translation(this);
    // Zeroing the translation makes each callback report only the movement since the last one,
    // which is added to an origin already moved. Without it, readings of 5 and then 9 would move
    // the ruler by 14 instead of 9.
    rec.setTranslation({0, 0}, this);
    GuidesAndRulerState state = f->state;
    // Transformed as a vector, so the view's scale and rotation apply but its offset does not.
    state.rulerOrigin += f->screenToWorld.transformVector(Float2(t));
    f->editor->setDrawingGuidesState(state);
}

// Snapping is applied to a running unsnapped angle, not to the stored one. At steps of 0.01 from a
// snapped angle of 0, the stored angle would be pulled back to 0 each time; the running sum
// reaches 0.04 on the fourth step, beyond the threshold of about 0.031, and the ruler comes free.
void DrawingGuideGizmo::rescale(Float2 around, Float2 with, float, float turn, ContinuousInputState phase) {
    const std::optional<Frame> f = frame();
    if (!f || !f->state.rulerEnabled || f->state.rulerType != RulerType::line) return;
    GuidesAndRulerState state = f->state;
    // The unsnapped angle starts from the ruler's at a touch's beginning, and whenever the ruler
    // is not at the angle the last step left it: turned since by other means, or a wheel's steps,
    // which begin with no step.
    if (phase.isBegan() || mRulerRotationApplied != state.rulerRotation)
        mRulerRotationWithoutSnapping = state.rulerRotation;
    // A mirrored canvas turns the other way in world space.
    const AffineTransform& w = f->worldToCanvas;
    // The sign of the determinant tells mirroring: a = -1, d = 1, b = c = 0 gives -1, so the turn
    // is negated.
    mRulerRotationWithoutSnapping += w.a * w.d - w.b * w.c < 0 ? -turn : turn;
    const float applied = pemlark::snap(mRulerRotationWithoutSnapping, GIZMO_QUARTER_PI, PINCH_ROTATION_SNAP);
    const AffineTransform canvasToWorld = w.inverted();
    const Float2 centre = canvasToWorld * around;
    // The origin turns about the fingers' centre by the angle really applied, not by the raw turn;
    // otherwise it would drift around the fingers while snapping holds the angle still. The shift
    // is added after the turn.
    state.rulerOrigin = AffineTransform::forRotation(applied - state.rulerRotation, centre) * state.rulerOrigin +
                        canvasToWorld.transformVector(with);
    state.rulerRotation = applied;
    // Kept so that the next step can tell whether the ruler was turned by something else in
    // between.
    mRulerRotationApplied = applied;
    f->editor->setDrawingGuidesState(state);
}

}  // namespace pemlark
