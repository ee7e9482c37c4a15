/*
 * Builds one scene that serves all three pages, then shows, hides and moves its parts. The
 * constructor creates the parts and keeps weak pointers to them; the view tree owns them. The work
 * is split in two: configure() sets what holds for a whole page, such as texts, clipping, paths
 * and button places, and applyAnimationTime() sets what changes with the seconds of the loop. Both
 * go by the page, which configure() stores in currentScreen, so it has to run before a new page is
 * animated. What neither sets for a page carries over from the page before.
 */
#include "engine/ui/onboarding/PixelLayerTransformEditOnboarding.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/animation/UIAnimationLoop.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/ui/onboarding/OnboardingViewController.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/TextView.hpp"
#include "platform/ui/core/Image.hpp"
#include "platform/ui/core/Layer.hpp"

#include <initializer_list>

namespace pemlark {
namespace {

using PixelGuideView = PixelLayerTransformEditOnboardingView;
using PixelGuidePage = PixelLayerTransformEditOnboardingScreen;

constexpr graphics::Color PIXEL_GUIDE_LAYER_BORDER{80 / 255.0, 80 / 255.0, 80 / 255.0, 1};
constexpr graphics::Color PIXEL_GUIDE_OUTLINE{120 / 255.0, 120 / 255.0, 120 / 255.0, 1};
constexpr graphics::Color PIXEL_GUIDE_HATCH{120 / 255.0, 120 / 255.0, 120 / 255.0, 0.3};

// Layer borders take a plain colour, not one that adapts, so the theme's colour is resolved here
// for the theme in force at the call. The result does not follow a later change of theme.
graphics::Color pixelGuideFixed(const ui::Color& color) {
    return color.resolved(ui::TraitCollection{.userInterfaceStyle = uiStyle(currentTheme())});
}

void pixelGuideAddRect(graphics::Path& path, const graphics::Rect& r) {
    path.moveTo({r.minX(), r.minY()});
    path.addLineTo({r.maxX(), r.minY()});
    path.addLineTo({r.maxX(), r.maxY()});
    path.addLineTo({r.minX(), r.maxY()});
    path.closeSubpath();
}

std::shared_ptr<ui::View> pixelGuideBox(graphics::Rect frame, const ui::Color& color, double radius) {
    auto box = std::make_shared<ui::View>(frame);
    box->setBackgroundColor(onboardingColor(color));
    box->layer().setCornerRadius(radius);
    return box;
}

std::shared_ptr<ui::ImageView> pixelGuideIcon(std::shared_ptr<const ui::Image> image, graphics::Rect frame,
                                              ui::ContentMode mode) {
    auto view = std::make_shared<ui::ImageView>(std::move(image));
    view->setFrame(frame);
    view->setContentMode(mode);
    view->setTintColor(onboardingColor(theme::colors().foreground.withAlphaComponent(0.9)));
    return view;
}

// Takes the share of the move done, 0 to 1, and returns a pure translation. Being without scale or
// rotation, it acts alike on views and layers whatever their anchor point.
graphics::AffineTransform pixelGuideMove(double share) {
    const auto e = double(onboardingEase(float(share)));
    return {1, 0, 0, 1, PixelGuideView::MOVE.x * e, PixelGuideView::MOVE.y * e};
}

// The layer's transform when its move starts at `start`: still before, eased over one second,
// then held at the end.
graphics::AffineTransform pixelGuideLayerTransform(double t, double start) {
    if (t < start) return graphics::AffineTransform::identity;
    // The elapsed seconds serve directly as the share, which is right only for a MOVE_LENGTH of 1.
    // Another length needs a division here, or the move would end early or jump at its end.
    if (t < start + PixelGuideView::MOVE_LENGTH) return pixelGuideMove(t - start);
    return {1, 0, 0, 1, PixelGuideView::MOVE.x, PixelGuideView::MOVE.y};
}

// A view that is gone is passed over, so callers need not check.
void pixelGuideShow(const std::weak_ptr<ui::View>& weak, bool shown) {
    if (const auto v = weak.lock()) v->setHidden(!shown);
}

}  // namespace

// The closure holds the view weakly because the view owns the loop and the loop owns the closure;
// a strong pointer would keep all three alive for good. It also needs a view already under shared
// ownership, so the constructor cannot do this.
std::shared_ptr<PixelLayerTransformEditOnboardingView> PixelLayerTransformEditOnboardingView::make() {
    auto view = std::make_shared<PixelLayerTransformEditOnboardingView>();
    view->animationLoop = UIAnimationLoop::make(LOOP_DURATION, LoopMode::normal,
                                                [weak = std::weak_ptr<PixelLayerTransformEditOnboardingView>(view)](double p) {
                                                    if (const auto self = weak.lock()) self->applyAnimationPhase(p);
                                                });
    return view;
}

PixelLayerTransformEditOnboardingView::PixelLayerTransformEditOnboardingView() {
    const auto& c = theme::colors();
    auto stage = pixelGuideBox(STAGE_FRAME, c.background_2, 0);
    // Cuts off the ends of the hatch lines, which are drawn past the stage on purpose.
    stage->setClipsToBounds(true);
    addSubview(stage);
    const graphics::Rect stageBounds{{0, 0}, STAGE_FRAME.size};

    auto board = pixelGuideBox(CANVAS_FRAME, ui::Color::white(1), 0);
    board->setAccessibilityIdentifier("onboarding.pixel_layer_transform.canvas");
    stage->addSubview(board);
    // A container as large as the canvas stands for the pixel layer, so the stroke and the border
    // move together when it gets a transform.
    auto layerView = std::make_shared<ui::View>(graphics::Rect{{0, 0}, CANVAS_FRAME.size});
    layerView->setAccessibilityIdentifier("onboarding.pixel_layer_transform.layer");
    layerView->layer().setBorderColor(PIXEL_GUIDE_LAYER_BORDER);
    layerView->layer().setBorderWidth(0);
    board->addSubview(layerView);
    // Without the picture the layer stays empty and the rest of the guide still works.
    if (auto stroke = ui::Image::named("onboarding/pixel_layer_brush_stroke_400x200")) {
        const graphics::Rect frame{{(CANVAS_FRAME.width() - STROKE_SIZE.width) / 2, (CANVAS_FRAME.height() - STROKE_SIZE.height) / 2},
                                   STROKE_SIZE};
        // The bundled picture is square (named images are); it is drawn squeezed to 2 : 1.
        // The canvas is white in either theme: the ink is the light theme's foreground, which a
        // dark theme's white foreground would hide.
        auto ink = pixelGuideIcon(stroke->withRenderingMode(ui::ImageRenderingMode::alwaysTemplate), frame,
                                  ui::ContentMode::scaleToFill);
        ink->setTintColor(theme::colors().foreground.withAlphaComponent(0.9).resolved(
            ui::TraitCollection{.userInterfaceStyle = ui::UserInterfaceStyle::light}));
        ink->setAccessibilityIdentifier("onboarding.pixel_layer_transform.stroke");
        layerView->addSubview(std::move(ink));
    }

    // In the stage's coordinates, centred on the canvas: the inset counts once for the origin and
    // twice for the size. The gizmo and the holes in the hatch's mask use the same frame, so they
    // all line up.
    const graphics::Rect outlineFrame{{CANVAS_FRAME.minX() + SELECTION_INSET_X, CANVAS_FRAME.minY() + SELECTION_INSET_Y},
                                      {CANVAS_FRAME.width() - 2 * SELECTION_INSET_X, CANVAS_FRAME.height() - 2 * SELECTION_INSET_Y}};
    const graphics::Rect outlineBounds{{0, 0}, outlineFrame.size};
    // Both outlines are built once and configure() picks one. They are in the outline view's own
    // coordinates, hence the bounds; the mask paths further down are in the stage's and take the
    // frame.
    selectionOutlineEllipsePath.addEllipse(outlineBounds);
    pixelGuideAddRect(selectionOutlineRectPath, outlineBounds);
    auto outline = std::make_shared<ui::View>(outlineFrame);
    outline->setAccessibilityIdentifier("onboarding.pixel_layer_transform.selection");
    auto outlineShape = std::make_shared<ui::ShapeLayer>();
    outlineShape->setFrame(outlineBounds);
    outlineShape->setPath(selectionOutlineEllipsePath);
    outlineShape->setFillColor(std::nullopt);
    outlineShape->setStrokeColor(PIXEL_GUIDE_OUTLINE);
    outlineShape->setLineWidth(1);
    outlineShape->setLineDashPattern({DASH, DASH});
    outline->layer().addSublayer(outlineShape);
    stage->addSubview(outline);

    auto lines = std::make_shared<ui::View>(stageBounds);
    lines->setAccessibilityIdentifier("onboarding.pixel_layer_transform.hatch");
    auto hatch = std::make_shared<ui::ShapeLayer>();
    hatch->setFrame(stageBounds);
    graphics::Path hatchPath;
    // Each line leans left by HATCH_SLANT on its way down. The one that reaches the bottom right
    // corner therefore starts about that far beyond the right edge, and stopping at the stage's
    // width would leave a bare wedge there. The overhang puts the line ends out of sight above and
    // below.
    for (double x = 0; x <= stageBounds.width() + HATCH_SLANT; x += HATCH_PITCH) {
        hatchPath.moveTo({x, -HATCH_OVERHANG});
        hatchPath.addLineTo({x - HATCH_SLANT, stageBounds.height() + HATCH_OVERHANG});
    }
    hatch->setPath(hatchPath);
    hatch->setFillColor(std::nullopt);
    hatch->setStrokeColor(PIXEL_GUIDE_HATCH);
    hatch->setLineWidth(HATCH_WIDTH);
    lines->layer().addSublayer(hatch);
    // Under the even-odd rule the hatch shows outside the selection and leaves a hole inside it.
    // The outer rectangle is twice the stage's size because this mask gets moved with the
    // selection: shifted left or up by less than the stage's size, it still reaches the right and
    // bottom edges.
    pixelGuideAddRect(selectionLinesMaskEllipsePath, {{0, 0}, {2 * stageBounds.width(), 2 * stageBounds.height()}});
    selectionLinesMaskEllipsePath.addEllipse(outlineFrame);
    pixelGuideAddRect(selectionLinesMaskRectPath, stageBounds);
    pixelGuideAddRect(selectionLinesMaskRectPath, outlineFrame);
    auto mask = std::make_shared<ui::ShapeLayer>();
    mask->setFillColor(graphics::Color{0, 0, 0, 1});
    mask->setFillRule(graphics::FillRule::evenOdd);
    // A mask lives in the coordinates of the layer it masks. The hatch starts at the stage's
    // origin, so the selection's frame can be used in the paths unchanged.
    mask->setFrame(hatch->bounds());
    mask->setPath(selectionLinesMaskEllipsePath);
    hatch->setMask(mask);
    stage->addSubview(lines);

    auto column = pixelGuideBox({{0, 0}, {SIDEBAR_WIDTH, stageBounds.height()}}, c.background_3, 0);
    column->setAccessibilityIdentifier("onboarding.pixel_layer_transform.sidebar");
    // The selection tool is centred in the height of the sidebar and the transform tool sits one
    // TOOL_PITCH above it.
    const graphics::Rect selectionFrame{{TOOL_INSET, (stageBounds.height() - TOOL_BUTTON) / 2}, {TOOL_BUTTON, TOOL_BUTTON}};
    const graphics::Rect transformFrame{{TOOL_INSET, selectionFrame.minY() - TOOL_PITCH}, {TOOL_BUTTON, TOOL_BUTTON}};
    auto selectionHighlight = pixelGuideBox(selectionFrame, c.accent_3, TOOL_RADIUS);
    auto selectionIcon = pixelGuideIcon(Icon::tools_selection.image(), selectionFrame, ui::ContentMode::scaleAspectFit);
    auto transformHighlight = pixelGuideBox(transformFrame, c.accent_3, TOOL_RADIUS);
    auto transformIcon = pixelGuideIcon(Icon::tools_pointer.image(), transformFrame, ui::ContentMode::scaleAspectFit);
    // Each highlight goes in before its icon, so that it lies behind it.
    for (const auto& v :
         std::initializer_list<std::shared_ptr<ui::View>>{selectionHighlight, selectionIcon, transformHighlight, transformIcon})
        column->addSubview(v);
    // Added after the canvas, outline and hatch, so the sidebar covers whatever of them reaches
    // under it.
    stage->addSubview(column);
    // Kept because the double tap page moves this button; configure() restores it from here.
    defaultTransformToolButtonFrame = transformFrame;

    auto gizmo = std::make_shared<ui::View>(outlineFrame);
    gizmo->setAccessibilityIdentifier("onboarding.pixel_layer_transform.gizmo");
    auto border = std::make_shared<ui::View>(outlineBounds);
    border->layer().setBorderColor(pixelGuideFixed(c.gizmoDark));
    border->layer().setBorderWidth(1);
    gizmo->addSubview(border);
    const auto w = float(outlineFrame.width()), h = float(outlineFrame.height());
    for (int r = 0; r < 3; ++r) {
        for (int col = 0; col < 3; ++col) {
            // Eight handles, on the corners and the middles of the sides; the centre has none.
            if (r == 1 && col == 1) continue;
            // The dot's corner lies 4 points up and left of its grid point, which centres it only
            // for a HANDLE_DOT of 8. The darker disc is offset from the dot by half their
            // difference in size, so those two stay concentric at any size.
            const double x = double(float(col) * w / 2 - 4), y = double(float(r) * h / 2 - 4);
            const double outer = (HANDLE - HANDLE_DOT) / 2;
            gizmo->addSubview(pixelGuideBox({{x - outer, y - outer}, {HANDLE, HANDLE}}, c.gizmoDark, HANDLE / 2));
            gizmo->addSubview(pixelGuideBox({{x, y}, {HANDLE_DOT, HANDLE_DOT}}, c.gizmoLight, HANDLE_DOT / 2));
        }
    }
    stage->addSubview(gizmo);

    // Assigned to members that are locked before each use, so they do not keep the parts alive
    // once the view tree lets go of them.
    canvas = board;
    pixelLayer = layerView;
    selectionOutline = outline;
    selectionOutlineShape = outlineShape;
    selectionLines = lines;
    selectionLinesMask = mask;
    sidebar = column;
    transformToolButtonHighlight = transformHighlight;
    transformToolButton = transformIcon;
    selectionToolButtonHighlight = selectionHighlight;
    selectionToolButton = selectionIcon;
    transformGizmo = gizmo;
}

// Does nothing in a view that was constructed without make().
void PixelLayerTransformEditOnboardingView::restartAnimation() {
    if (animationLoop) animationLoop->restart();
}

// Dims the transform button just before each tap takes effect: over one TAP_HALF the alpha falls
// from 1 to 0.2, over the next it returns to 1, exactly at the tap. At tap - 1.5 * TAP_HALF it is
// 1 - 0.8 * 0.5 = 0.6. Where the halves meet both formulas give 0.2. Outside these spans the alpha
// is left as it is.
void PixelLayerTransformEditOnboardingView::applyTapFades(double t) {
    for (const double tap : {FIRST_TAP, SECOND_TAP}) {
        std::optional<double> alpha;
        if (t >= tap - 2 * TAP_HALF && t <= tap - TAP_HALF)
            alpha = 1 - 0.8 * double(float((t - (tap - 2 * TAP_HALF)) / TAP_HALF));
        if (t >= tap - TAP_HALF && t <= tap) alpha = 0.2 + 0.8 * double(float((t - (tap - TAP_HALF)) / TAP_HALF));
        if (!alpha) continue;
        for (const auto& weak : {transformToolButton, transformToolButtonHighlight})
            if (const auto v = weak.lock()) v->setAlpha(*alpha);
    }
}

void PixelLayerTransformEditOnboardingView::applyAnimationTime(double t) {
    const auto layerView = pixelLayer.lock();
    switch (currentScreen) {
    case PixelGuidePage::editingPixelLayerTransform:
        if (!layerView) return;
        layerView->setTransform(pixelGuideLayerTransform(t, FIRST_MOVE));
        // The border grows from nothing to one point as the move begins, so the layer's edges
        // appear only once it leaves its place.
        layerView->layer().setBorderWidth(t < FIRST_MOVE ? 0
                                          : t < FIRST_MOVE + BORDER_FADE
                                              ? double(onboardingEase(float((t - FIRST_MOVE) / BORDER_FADE)))
                                              : 1);
        return;
    case PixelGuidePage::createSelectionToEditPixels: {
        // One transform for the layer, the outline and the mask keeps the drawing, the dashes and
        // the hole in step. The mask is moved and not the hatch, so the lines stand still while
        // the hole travels over them.
        const graphics::AffineTransform move = pixelGuideLayerTransform(t, SECOND_MOVE);
        if (layerView) layerView->setTransform(move);
        // First the outline is drawn along its path with the hatch hidden, then it is closed and
        // the hatch appears. After SECOND_MOVE neither branch runs and both stay as the earlier
        // steps left them.
        if (t < SELECTION_DRAWN) {
            if (const auto s = selectionOutlineShape.lock()) s->setStrokeEnd(t / SELECTION_DRAWN);
            pixelGuideShow(selectionOutline, true);
            pixelGuideShow(selectionLines, false);
        } else if (t <= SECOND_MOVE) {
            if (const auto s = selectionOutlineShape.lock()) s->setStrokeEnd(1);
            pixelGuideShow(selectionLines, true);
        }
        if (const auto v = selectionOutline.lock()) v->setTransform(move);
        if (const auto m = selectionLinesMask.lock()) m->setAffineTransform(move);
        // The highlight passes from the selection tool to the transform tool at TOOL_SWITCH;
        // exactly one of the two shows at any time.
        const bool selecting = t < TOOL_SWITCH;
        pixelGuideShow(selectionToolButtonHighlight, selecting);
        pixelGuideShow(transformToolButtonHighlight, !selecting);
        return;
    }
    case PixelGuidePage::doubleTapToSelect:
        if (transformToolButton.expired() || transformToolButtonHighlight.expired()) return;
        // The first tap selects the tool and brings up the gizmo, the second adds the selection.
        // Comparing with the time instead of reacting to the moment of a tap hides them again when
        // the loop starts over.
        pixelGuideShow(transformToolButtonHighlight, t >= FIRST_TAP);
        pixelGuideShow(transformGizmo, t >= FIRST_TAP);
        pixelGuideShow(selectionOutline, t >= SECOND_TAP);
        pixelGuideShow(selectionLines, t >= SECOND_TAP);
        applyTapFades(t);
        return;
    }
}

// Leaves everything alone when the controller shows another guide. Texts are written only where
// the controller already has its labels.
void PixelLayerTransformEditOnboardingView::configure(OnboardingViewController& controller) {
    const std::optional<PixelGuidePage> page = controller.currentScreen<PixelGuidePage>();
    if (!page) return;
    currentScreen = *page;
    if (controller.overviewLabel) controller.overviewLabel->setText(localized("onboarding.quick_guide"));
    if (controller.titleLabel) controller.titleLabel->setText(localized("onboarding.pixel_layer_transform.title"));
    // Undoes the double tap page's move before a page is set up, so coming back to an earlier page
    // finds the button in its usual place.
    for (const auto& weak : {transformToolButton, transformToolButtonHighlight})
        if (const auto v = weak.lock()) v->setFrame(defaultTransformToolButtonFrame);
    const auto setDescription = [&](const char* key) {
        if (controller.descriptionLabel) controller.descriptionLabel->setText(localized(key));
    };
    const auto board = canvas.lock();
    switch (*page) {
    case PixelGuidePage::editingPixelLayerTransform:
        setDescription("onboarding.pixel_layer_transform.editing_transform");
        // Here the layer may slide out over the canvas edge, which keeps its border visible all
        // round; the other two pages clip it to the canvas.
        if (board) board->setClipsToBounds(false);
        // Hiding the sidebar hides the tool buttons and highlights with it, as they are its
        // subviews.
        for (const auto& weak : {selectionOutline, selectionLines, transformGizmo, sidebar}) pixelGuideShow(weak, false);
        return;
    case PixelGuidePage::createSelectionToEditPixels:
        setDescription("onboarding.pixel_layer_transform.create_selection");
        if (board) board->setClipsToBounds(true);
        for (const auto& weak : {sidebar, transformToolButton, selectionToolButton}) pixelGuideShow(weak, true);
        pixelGuideShow(transformGizmo, false);
        // The outline and the mask's hole must change shape together, ellipse here and rectangle
        // on the double tap page, or the hatch would not end at the dashes.
        if (const auto m = selectionLinesMask.lock()) m->setPath(selectionLinesMaskEllipsePath);
        if (const auto s = selectionOutlineShape.lock()) s->setPath(selectionOutlineEllipsePath);
        return;
    case PixelGuidePage::doubleTapToSelect: {
        // Replaces the guide's common title set above.
        if (controller.titleLabel) controller.titleLabel->setText(localized("onboarding.tip"));
        setDescription("onboarding.pixel_layer_transform.double_tap");
        pixelGuideShow(sidebar, true);
        if (board) board->setClipsToBounds(true);
        pixelGuideShow(selectionToolButton, false);
        pixelGuideShow(selectionToolButtonHighlight, false);
        // The transform button takes the selection tool's place in the middle of the sidebar,
        // which is why that tool and its highlight are hidden first. If that button is gone, the
        // default frame serves.
        const auto selection = selectionToolButton.lock();
        const graphics::Rect place = selection ? selection->frame() : defaultTransformToolButtonFrame;
        for (const auto& weak : {transformToolButtonHighlight, transformToolButton}) {
            pixelGuideShow(weak, true);
            if (const auto v = weak.lock()) v->setFrame(place);
        }
        if (const auto m = selectionLinesMask.lock()) m->setPath(selectionLinesMaskRectPath);
        if (const auto s = selectionOutlineShape.lock()) {
            s->setPath(selectionOutlineRectPath);
            // The selection page may have been left with its outline half drawn, and this page's
            // animation never sets the stroke's end.
            s->setStrokeEnd(1);
        }
        return;
    }
    }
}

}  // namespace pemlark
