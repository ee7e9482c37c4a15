// Presentations in the window: the container, sheet and popover placement, and the transitions.
#include "platform/graphics/BitmapContext.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/ui/core/Animator.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/core/SystemColors.hpp"
#include "platform/ui/window/AlertController.hpp"
#include "platform/ui/window/ViewController+Private.hpp"
#include "platform/ui/window/Window.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark::ui {

namespace {

constexpr double POPOVER_CORNER_RADIUS = 13;
// The arrow's base, and the closest its tip comes to a corner.
constexpr double ARROW_BASE = 26;
// Both terms are 13, so the gap is 26: half the arrow's base on the near side of the tip, then the
// corner's arc. A tip 26 from the end puts the arrow's near foot at 13, just where the arc ends,
// so the outline does not turn back on itself.
constexpr double ARROW_CORNER_GAP = POPOVER_CORNER_RADIUS + ARROW_BASE / 2;
// A popover's content size when the controller prefers none.
constexpr graphics::Size DEFAULT_POPOVER_SIZE{320, 480};
constexpr double DIMMING_ALPHA = 0.3;
constexpr double POPOVER_FADE_DURATION = 0.2;

double area(const graphics::Rect& r) { return std::max(0.0, r.width()) * std::max(0.0, r.height()); }

graphics::Rect intersection(const graphics::Rect& a, const graphics::Rect& b) {
    const double x0 = std::max(a.minX(), b.minX()), y0 = std::max(a.minY(), b.minY());
    const double x1 = std::min(a.maxX(), b.maxX()), y1 = std::min(a.maxY(), b.maxY());
    if (x1 <= x0 || y1 <= y0) return {{x0, y0}, {0, 0}};
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}

// Moves v (the start of an extent of length size) into [lo, hi], the start winning when it does
// not fit.
double clampInto(double v, double size, double lo, double hi) { return std::max(lo, std::min(v, hi - size)); }

// A popover's outline: a rounded rectangle with the arrow on one side, its tip at tip (along the
// side's axis, in the card's coordinates).
class PopoverCard final : public View {
public:
    using View::View;
    PopoverArrowDirection arrow = POPOVER_ARROW_DIRECTION_NONE;
    double tip = 0;
    Color fill = systemBackgroundColor();

    void draw(graphics::BitmapContext& context) override {
        const graphics::Rect b = bounds();
        const double a = PopoverPresentationController::ARROW_LENGTH;
        // The bounds take in the arrow, so the body gives up ARROW_LENGTH on the arrow's side;
        // with no arrow the body is the whole bounds. It has to match
        // PresentationContainer::place(), which adds the same length to the card's frame on that
        // side.
        graphics::Rect body = b;
        switch (arrow) {
        case POPOVER_ARROW_DIRECTION_UP: body = {{b.minX(), b.minY() + a}, {b.width(), b.height() - a}}; break;
        case POPOVER_ARROW_DIRECTION_DOWN: body = {b.origin, {b.width(), b.height() - a}}; break;
        case POPOVER_ARROW_DIRECTION_LEFT: body = {{b.minX() + a, b.minY()}, {b.width() - a, b.height()}}; break;
        case POPOVER_ARROW_DIRECTION_RIGHT: body = {b.origin, {b.width() - a, b.height()}}; break;
        default: break;
        }
        // Held to half the shorter side so that neighbouring arcs do not overlap: a body 20 high
        // gets a radius of 10, and its left and right ends become half circles.
        const double r = std::min({POPOVER_CORNER_RADIUS, body.width() / 2, body.height() / 2});
        const double half = ARROW_BASE / 2;
        graphics::Path p;
        // Clockwise from the top left corner's end, each side with its arrow when it has it.
        p.moveTo({body.minX() + r, body.minY()});
        if (arrow == POPOVER_ARROW_DIRECTION_UP) {
            p.addLineTo({tip - half, body.minY()});
            p.addLineTo({tip, b.minY()});
            p.addLineTo({tip + half, body.minY()});
        }
        p.addLineTo({body.maxX() - r, body.minY()});
        p.addArc({body.maxX() - r, body.minY() + r}, r, -M_PI / 2, 0, false);
        if (arrow == POPOVER_ARROW_DIRECTION_RIGHT) {
            p.addLineTo({body.maxX(), tip - half});
            p.addLineTo({b.maxX(), tip});
            p.addLineTo({body.maxX(), tip + half});
        }
        p.addLineTo({body.maxX(), body.maxY() - r});
        p.addArc({body.maxX() - r, body.maxY() - r}, r, 0, M_PI / 2, false);
        if (arrow == POPOVER_ARROW_DIRECTION_DOWN) {
            p.addLineTo({tip + half, body.maxY()});
            p.addLineTo({tip, b.maxY()});
            p.addLineTo({tip - half, body.maxY()});
        }
        p.addLineTo({body.minX() + r, body.maxY()});
        p.addArc({body.minX() + r, body.maxY() - r}, r, M_PI / 2, M_PI, false);
        if (arrow == POPOVER_ARROW_DIRECTION_LEFT) {
            p.addLineTo({body.minX(), tip + half});
            p.addLineTo({b.minX(), tip});
            p.addLineTo({body.minX(), tip - half});
        }
        p.addLineTo({body.minX(), body.minY() + r});
        p.addArc({body.minX() + r, body.minY() + r}, r, M_PI, 3 * M_PI / 2, false);
        p.closeSubpath();
        context.beginPath();
        context.addPath(p);
        context.setFillColor(resolvedColor(fill));
        context.setStrokeColor(resolvedColor(separatorColor()));
        context.setLineWidth(1);
        context.fillAndStrokePath(graphics::FillRule::winding);
    }
};

}  // namespace

// Works in the container's coordinates and returns the content's frame without the arrow; the
// direction chosen is left in mArrowDirection, which the caller reads after the call. Each
// permitted side is tried at the full size along its axis, one is picked, and only then is the
// frame cut to the space on that side.
graphics::Rect PopoverPresentationController::place(graphics::Size content, graphics::Rect source,
                                                    graphics::Rect container) {
    const graphics::Rect c{{container.minX() + MARGIN, container.minY() + MARGIN},
                           {std::max(0.0, container.width() - 2 * MARGIN), std::max(0.0, container.height() - 2 * MARGIN)}};
    const double w = std::min(content.width, c.width()), h = std::min(content.height, c.height());
    const graphics::Point mid{source.minX() + source.width() / 2, source.minY() + source.height() / 2};
    if ((permittedArrowDirections & POPOVER_ARROW_DIRECTION_ANY) == 0) {
        mArrowDirection = POPOVER_ARROW_DIRECTION_NONE;
        return {{clampInto(mid.x - w / 2, w, c.minX(), c.maxX()), clampInto(mid.y - h / 2, h, c.minY(), c.maxY())}, {w, h}};
    }
    struct Candidate {
        PopoverArrowDirection direction;
        graphics::Rect frame;
        double space;  // along the main axis
        bool fits;
        double visible;
    };
    std::vector<Candidate> candidates;
    // The order is a preference, as the first candidate that fits wins: below the source (arrow
    // up), above it, to its right (arrow left), then to its left.
    for (const PopoverArrowDirection d : {POPOVER_ARROW_DIRECTION_UP, POPOVER_ARROW_DIRECTION_DOWN,
                                          POPOVER_ARROW_DIRECTION_LEFT, POPOVER_ARROW_DIRECTION_RIGHT}) {
        if (!(permittedArrowDirections & d)) continue;
        graphics::Rect f;
        double space = 0, main = 0;
        const bool vertical = d == POPOVER_ARROW_DIRECTION_UP || d == POPOVER_ARROW_DIRECTION_DOWN;
        if (vertical) {
            const double x = clampInto(mid.x - w / 2, w, c.minX(), c.maxX());
            // The full height asked for, not h: the fit test and the visible area are measured on
            // it, and the cut to the available space comes after a side is chosen.
            main = content.height;
            if (d == POPOVER_ARROW_DIRECTION_UP) {
                f = {{x, source.maxY() + ARROW_LENGTH}, {w, main}};
                space = c.maxY() - (source.maxY() + ARROW_LENGTH);
            } else {
                f = {{x, source.minY() - ARROW_LENGTH - main}, {w, main}};
                space = source.minY() - ARROW_LENGTH - c.minY();
            }
        } else {
            const double y = clampInto(mid.y - h / 2, h, c.minY(), c.maxY());
            main = content.width;
            if (d == POPOVER_ARROW_DIRECTION_LEFT) {
                f = {{source.maxX() + ARROW_LENGTH, y}, {main, h}};
                space = c.maxX() - (source.maxX() + ARROW_LENGTH);
            } else {
                f = {{source.minX() - ARROW_LENGTH - main, y}, {main, h}};
                space = source.minX() - ARROW_LENGTH - c.minX();
            }
        }
        candidates.push_back({d, f, space, main <= space, area(intersection(f, c))});
    }
    const Candidate* best = nullptr;
    for (const Candidate& k : candidates)
        if (k.fits) {
            best = &k;
            break;
        }
    // No side holds the full size, so the one showing the largest area wins. The comparison is
    // strict, so a tie keeps the earlier direction, and the null test takes the first candidate
    // even when none has a visible part.
    if (!best)
        for (const Candidate& k : candidates)
            if (!best || k.visible > best->visible) best = &k;
    mArrowDirection = best->direction;
    graphics::Rect f = best->frame;
    // Shortened along the main axis to the space there is, staying against the source.
    const double shown = std::max(0.0, std::min(best->space, best->direction == POPOVER_ARROW_DIRECTION_UP ||
                                                                     best->direction == POPOVER_ARROW_DIRECTION_DOWN
                                                                 ? f.height()
                                                                 : f.width()));
    // For UP and LEFT the edge at the source is the frame's origin, so only the size changes. For
    // DOWN and RIGHT the origin is the far edge and has to move: with 300 of space for a height of
    // 480, the DOWN frame starts 300 above the arrow's base instead of 480.
    switch (best->direction) {
    case POPOVER_ARROW_DIRECTION_UP: f.size.height = shown; break;
    case POPOVER_ARROW_DIRECTION_DOWN: f = {{f.minX(), source.minY() - ARROW_LENGTH - shown}, {f.width(), shown}}; break;
    case POPOVER_ARROW_DIRECTION_LEFT: f.size.width = shown; break;
    default: f = {{source.minX() - ARROW_LENGTH - shown, f.minY()}, {shown, f.height()}}; break;
    }
    return f;
}

// In a 1024 by 768 container a page sheet is 704 wide at x = 160 and runs from y = 20 to 768; a
// form sheet with no preferred size is 540 by 620 at (242, 74). Only the compact class is treated
// apart, so an unspecified one gets the regular sizes.
graphics::Rect presentationFrame(ModalPresentationStyle style, graphics::Size preferred, graphics::Rect container,
                                 UserInterfaceSizeClass sizeClass) {
    const double W = container.width(), H = container.height();
    if (style == ModalPresentationStyle::automatic) style = ModalPresentationStyle::pageSheet;
    if (style != ModalPresentationStyle::formSheet && style != ModalPresentationStyle::pageSheet) return container;
    if (sizeClass == UserInterfaceSizeClass::compact)
        return {{container.minX(), container.minY() + COMPACT_SHEET_TOP}, {W, std::max(0.0, H - COMPACT_SHEET_TOP)}};
    if (style == ModalPresentationStyle::pageSheet) {
        const double w = std::max(0.0, std::min(PAGE_SHEET_WIDTH, W - 2 * SHEET_MARGIN));
        return {{container.minX() + (W - w) / 2, container.minY() + SHEET_MARGIN}, {w, std::max(0.0, H - SHEET_MARGIN)}};
    }
    // Width and height fall back separately: a preferred size of 400 by 0 gives 400 by 620 where
    // there is room. A container narrower than two margins gives a width of 0, not a negative one.
    const double w = std::max(0.0, std::min(preferred.width > 0 ? preferred.width : FORM_SHEET_SIZE.width, W - 2 * SHEET_MARGIN));
    const double h =
        std::max(0.0, std::min(preferred.height > 0 ? preferred.height : FORM_SHEET_SIZE.height, H - 2 * SHEET_MARGIN));
    return {{container.minX() + (W - w) / 2, container.minY() + (H - h) / 2}, {w, h}};
}

// Builds the tree of container, dimming, card, clip and presented view, places it and only then
// adds it to the window. The style is read once and kept in mStyle, so the views made here stay
// matched to it when the container is laid out again.
std::shared_ptr<PresentationContainer> PresentationContainer::make(const std::shared_ptr<ViewController>& presented,
                                                                   Window& window) {
    auto container = std::make_shared<PresentationContainer>(presented, presented->effectivePresentationStyle());
    container->setFrame(window.contentBounds());
    container->setAutoresizingMask(AUTORESIZING_FLEXIBLE_WIDTH | AUTORESIZING_FLEXIBLE_HEIGHT);
    const graphics::Rect b{{0, 0}, container->bounds().size};
    if (container->mStyle == ModalPresentationStyle::formSheet || container->mStyle == ModalPresentationStyle::pageSheet) {
        container->mDimming = std::make_shared<View>(b);
        container->mDimming->setBackgroundColor(Color{0, 0, 0, DIMMING_ALPHA});
        container->mDimming->setUserInteractionEnabled(false);
        container->addSubview(container->mDimming);
        container->mCard = std::make_shared<View>();
        container->mCard->setBackgroundColor(systemBackgroundColor());
        container->mCard->layer().setShadowOpacity(0.2);
        container->mCard->layer().setShadowRadius(12);
        container->mCard->layer().setShadowOffset({0, 4});
        container->addSubview(container->mCard);
    } else if (container->mStyle == ModalPresentationStyle::popover) {
        auto card = std::make_shared<PopoverCard>();
        if (const auto* p = presented->popoverPresentationController(); p && p->backgroundColor) card->fill = *p->backgroundColor;
        container->mCard = card;
        container->mCard->layer().setShadowOpacity(0.15);
        container->mCard->layer().setShadowRadius(10);
        container->addSubview(container->mCard);
    }
    container->mClip = std::make_shared<View>();
    if (container->mCard) {
        // The clip is a view of its own because the card casts a shadow outside its bounds;
        // clipping the card itself would cut the shadow away. Without a card there are no rounded
        // corners to clip to.
        container->mClip->setClipsToBounds(true);
        container->mCard->addSubview(container->mClip);
    } else {
        container->addSubview(container->mClip);
    }
    container->mClip->addSubview(presented->view());
    container->place();
    // The callback sits in the presented controller's observer list while the container holds the
    // observation; a strong pointer in it would let the container keep itself alive after the
    // controller drops it.
    std::weak_ptr<PresentationContainer> weak = container;
    container->mSizeObservation = presented->observePreferredContentSize([weak](const graphics::Size&) {
        if (const auto c = weak.lock()) c->setNeedsLayout();
    });
    container->mPresentedAt = mediaTime();
    window.addPresentationContainer(container);
    presented->layoutIfNeeded();
    return container;
}

PresentationContainer::PresentationContainer(const std::shared_ptr<ViewController>& presented, ModalPresentationStyle style)
    : mPresented(presented), mStyle(style) {
    setAccessibilityIdentifier("ui/presentation");
}

graphics::Rect PresentationContainer::cardFrame() const { return mCard ? mCard->frame() : mClip->frame(); }

// A controller already on its way out answers false, so a second tap or key press does not ask
// again. isModalInPresentation holds back the sheets alone: a popover closes regardless, and the
// full-screen styles do not close from outside.
bool PresentationContainer::dismissesFromOutside() const {
    const auto presented = mPresented.lock();
    if (!presented || presented->isBeingDismissed()) return false;
    if (mStyle == ModalPresentationStyle::popover) return true;
    return (mStyle == ModalPresentationStyle::formSheet || mStyle == ModalPresentationStyle::pageSheet) &&
           !presented->isModalInPresentation;
}

void PresentationContainer::dismissFromOutside() {
    if (!dismissesFromOutside()) return;
    if (const auto presented = mPresented.lock()) presented->dismiss(true);
}

void PresentationContainer::layoutSubviews() {
    View::layoutSubviews();
    place();
}

// Works out the frames afresh from the current bounds and the presented controller's current
// values, so make() and each later layout share it. Coordinates are the container's own, starting
// at 0. With the presented controller gone nothing is moved.
void PresentationContainer::place() {
    const auto presented = mPresented.lock();
    if (!presented) return;
    const graphics::Rect b{{0, 0}, bounds().size};
    if (mDimming) mDimming->setFrame(b);
    graphics::Rect content;
    if (mStyle == ModalPresentationStyle::popover) {
        PopoverPresentationController* p = presented->popoverPresentationController();
        graphics::Size size = presented->preferredContentSize();
        // One missing dimension replaces both: 400 by 0 becomes 320 by 480, not 400 by 480.
        if (size.width <= 0 || size.height <= 0) size = DEFAULT_POPOVER_SIZE;
        // The fallback source is a point in the middle of the container. A source rect given alone
        // is taken in the container's coordinates; with a source view it is in that view's
        // coordinates and is converted.
        graphics::Rect source{{b.width() / 2, b.height() / 2}, {0, 0}};
        if (const auto sv = p->sourceView.lock()) source = convertFromView(p->sourceRect.value_or(sv->bounds()), sv.get());
        else if (p->sourceRect) source = *p->sourceRect;
        const graphics::Rect f = p->place(size, source, b);
        const double a = PopoverPresentationController::ARROW_LENGTH;
        auto& card = static_cast<PopoverCard&>(*mCard);
        card.arrow = p->arrowDirection();
        const graphics::Point mid{source.minX() + source.width() / 2, source.minY() + source.height() / 2};
        graphics::Rect cf = f;
        // The frame f is the content's. The card grows by the arrow on one side, and the content
        // is shifted inside it to stay where it was: with UP and f at y = 200, the card starts at
        // 200 - a and the content at a within it, which is 200 again.
        switch (card.arrow) {
        case POPOVER_ARROW_DIRECTION_UP:
            cf = {{f.minX(), f.minY() - a}, {f.width(), f.height() + a}};
            content = {{0, a}, f.size};
            break;
        case POPOVER_ARROW_DIRECTION_DOWN:
            cf = {f.origin, {f.width(), f.height() + a}};
            content = {{0, 0}, f.size};
            break;
        case POPOVER_ARROW_DIRECTION_LEFT:
            cf = {{f.minX() - a, f.minY()}, {f.width() + a, f.height()}};
            content = {{a, 0}, f.size};
            break;
        case POPOVER_ARROW_DIRECTION_RIGHT:
            cf = {f.origin, {f.width() + a, f.height()}};
            content = {{0, 0}, f.size};
            break;
        default: content = {{0, 0}, f.size}; break;
        }
        const bool vertical = card.arrow == POPOVER_ARROW_DIRECTION_UP || card.arrow == POPOVER_ARROW_DIRECTION_DOWN;
        // Keeps the arrow clear of the corners when the source is near an end of the card. A card
        // from x = 100 to 420 allows 126 to 394; a source centred at 110 gives along = 126 and tip
        // = 26. In a card less than 52 long lo exceeds hi, and lo wins.
        const double lo = (vertical ? cf.minX() : cf.minY()) + ARROW_CORNER_GAP;
        const double hi = (vertical ? cf.maxX() : cf.maxY()) - ARROW_CORNER_GAP;
        const double along = std::max(lo, std::min(vertical ? mid.x : mid.y, hi));
        card.tip = along - (vertical ? cf.minX() : cf.minY());
        mCard->setFrame(cf);
        mCard->setNeedsDisplay();
        mClip->layer().setCornerRadius(POPOVER_CORNER_RADIUS);
    } else if (mCard) {
        const graphics::Rect f = presentationFrame(mStyle, presented->preferredContentSize(), b, presented->horizontalSizeClass());
        double radius = SheetPresentationController::DEFAULT_CORNER_RADIUS;
        if (const auto* s = presented->sheetPresentationController(); s && s->preferredCornerRadius)
            radius = *s->preferredCornerRadius;
        mCard->setFrame(f);
        mCard->layer().setCornerRadius(radius);
        mClip->layer().setCornerRadius(radius);
        // A sheet down to the bottom edge rounds its top corners only.
        const uint8_t corners = f.maxY() >= b.maxY() - 0.5 ? uint8_t(CORNER_MIN_X_MIN_Y | CORNER_MAX_X_MIN_Y) : uint8_t(CORNERS_ALL);
        mCard->layer().setMaskedCorners(corners);
        mClip->layer().setMaskedCorners(corners);
        content = {{0, 0}, f.size};
    } else {
        content = b;
    }
    mClip->setFrame(content);
    if (const auto& v = presented->viewIfLoaded()) v->setFrame({{0, 0}, content.size});
}

// Returning nullptr leaves the touch to what lies under the container; a notice alert does so over
// its whole area. Outside the card the container returns itself, which is what touchesBegan()
// looks for, and what lies beneath does not get the touch.
std::shared_ptr<View> PresentationContainer::hitTest(graphics::Point p, const Event* event) {
    if (isHidden() || !isUserInteractionEnabled() || !pointInside(p, event)) return nullptr;
    if (const auto alert = std::dynamic_pointer_cast<AlertController>(mPresented.lock()); alert && alert->isNotice())
        return nullptr;
    if (mCard) {
        const graphics::Rect card = mCard->frame();
        const bool inside = p.x >= card.minX() && p.x < card.maxX() && p.y >= card.minY() && p.y < card.maxY();
        if (!inside) return shared_from_this();
    }
    return View::hitTest(p, event);
}

void PresentationContainer::touchesBegan(const TouchSet& touches, const TouchEvent& event) {
    // Only a touch outside the card (the presented views pass theirs up to here), and begun after
    // the presentation showed: the one that opened it does not close it.
    const bool outside = std::any_of(touches.begin(), touches.end(), [this](const auto& t) { return t->view().get() == this; });
    // One touch of the set on the container itself is enough. With mPresentedAt at 12.50, a touch
    // stamped 12.48 is ignored and one stamped 12.50 counts.
    if (!outside || event.timestamp() < mPresentedAt) return;
    dismissFromOutside();
}

void PresentationContainer::animateIn(std::function<void()> done) {
    if (mAnimator) mAnimator->stopAnimation(true);
    const graphics::Rect b = bounds();
    View* moving = mCard ? mCard.get() : mClip.get();
    const auto presented = mPresented.lock();
    // A dissolve fades the whole container, dimming and card together. Otherwise the card or the
    // full-screen view slides while the dimming fades in place, so that the dark area does not
    // travel with the sheet.
    const bool dissolve = mStyle == ModalPresentationStyle::popover ||
                          (presented && presented->modalTransitionStyle == ModalTransitionStyle::crossDissolve) ||
                          mStyle == ModalPresentationStyle::overFullScreen;
    Animator::performWithoutAnimation([&] {
        if (dissolve) {
            setAlpha(0);
        } else {
            // Pushes the view down until its top meets the container's bottom edge: a page sheet
            // at y = 20 in a height of 768 starts 748 lower.
            moving->setTransform(graphics::AffineTransform{1, 0, 0, 1, 0, b.height() - moving->frame().minY()});
            if (mDimming) mDimming->setAlpha(0);
        }
    });
    // The container holds the animator, which is given the completion function; a strong pointer
    // in that function could make the two keep each other alive if the transition did not end.
    std::weak_ptr<View> weak = weak_from_this();
    const double duration = mStyle == ModalPresentationStyle::popover ? POPOVER_FADE_DURATION : ViewController::TRANSITION_DURATION;
    mAnimator = Animator::runningAnimator(
        duration, 0, AnimationCurve::easeOut,
        [this, moving, dissolve] {
            if (dissolve) {
                setAlpha(1);
            } else {
                moving->setTransform(graphics::AffineTransform::identity);
                if (mDimming) mDimming->setAlpha(1);
            }
        },
        [weak, done = std::move(done)](AnimatingPosition) {
            if (const auto self = weak.lock()) static_cast<PresentationContainer&>(*self).mAnimator.reset();
            done();
        });
}

void PresentationContainer::animateOut(std::function<void()> done) {
    if (mAnimator) mAnimator->stopAnimation(true);
    const graphics::Rect b = bounds();
    View* moving = mCard ? mCard.get() : mClip.get();
    const auto presented = mPresented.lock();
    const bool dissolve = mStyle == ModalPresentationStyle::popover ||
                          (presented && presented->modalTransitionStyle == ModalTransitionStyle::crossDissolve) ||
                          mStyle == ModalPresentationStyle::overFullScreen;
    // From here on hitTest() returns nullptr, so a leaving presentation takes no touches and they
    // go to what is under it.
    setUserInteractionEnabled(false);
    // The completion owns the container, so the views, and with them the raw pointer moving, last
    // until the transition ends even when the window drops them first.
    const auto keep = shared_from_this();
    const double duration = mStyle == ModalPresentationStyle::popover ? POPOVER_FADE_DURATION : ViewController::TRANSITION_DURATION;
    mAnimator = Animator::runningAnimator(
        duration, 0, AnimationCurve::easeIn,
        [this, moving, dissolve, b] {
            if (dissolve) {
                setAlpha(0);
            } else {
                moving->setTransform(graphics::AffineTransform{1, 0, 0, 1, 0, b.height() - moving->frame().minY()});
                if (mDimming) mDimming->setAlpha(0);
            }
        },
        [keep, done = std::move(done)](AnimatingPosition) {
            static_cast<PresentationContainer&>(*keep).mAnimator.reset();
            done();
        });
}

}  // namespace pemlark::ui
