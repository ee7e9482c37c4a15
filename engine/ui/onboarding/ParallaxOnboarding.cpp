/*
 * Builds a still scene once and then redraws it from two numbers, the loop's phase and its count
 * of elapsed periods. The constructor lays out the stage, the tree layers, the camera frame, the
 * darkening and the label; make() adds the loop, whose closure calls step(). Step turns the period
 * count into a cycle, the cycle into a mode, and the mode and phase into positions and visibility.
 * Those are set afresh on each step, so a restart or a dropped frame needs no catching up. The
 * depthLayers order, nearest first, is what step's arithmetic relies on.
 */
#include "engine/ui/onboarding/ParallaxOnboarding.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/foundation/Color.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/SeededRandom.hpp"
#include "engine/toolkit/animation/UIAnimationLoop.hpp"
#include "engine/ui/onboarding/OnboardingViewController.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/TextView.hpp"
#include "platform/ui/core/Image.hpp"
#include "platform/ui/core/Layer.hpp"

#include <cmath>
#include <cstdio>
#include <string>

namespace pemlark {
namespace {

using ParallaxView = ParallaxOnboardingView;

constexpr RGBColor PARALLAX_GUIDE_SKY{0.98f, 0.73f, 0.59f};
constexpr double PARALLAX_GUIDE_DARKENING = 0.5;
constexpr double PARALLAX_GUIDE_LABEL_FONT_SIZE = 18;
constexpr int64_t PARALLAX_GUIDE_LABEL_LINES = 2;
constexpr int64_t PARALLAX_GUIDE_MIN_TREES = 9, PARALLAX_GUIDE_MAX_TREES = 20;
// A row can begin up to 200 points left of the stage, which gives a layer sliding right trees to
// bring in; the stage clips the overhang.
constexpr double PARALLAX_GUIDE_FIRST_TREE_MIN = -200, PARALLAX_GUIDE_FIRST_TREE_MAX = 50;
constexpr double PARALLAX_GUIDE_TREE_GAP_MIN = 80, PARALLAX_GUIDE_TREE_GAP_MAX = 160;

ui::Color parallaxGuideColor(const RGBColor& c, double alpha = 1) { return ui::Color(c.r(), c.g(), c.b(), alpha); }

// The sky's hue and saturation at a brightness.
RGBColor parallaxGuideTint(float brightness) {
    const HSVColor sky = PARALLAX_GUIDE_SKY.toHSV();
    return HSVColor(sky.h(), sky.s(), brightness).toRGB();
}

// Depth step q of the eight: nearly black for the nearest, fading towards the sky.
RGBColor parallaxGuideDepthColor(int64_t q) {
    // A blend between brightness 0.1 at q = 0 and the sky's own at q = 8, which is never reached:
    // the deepest layer, q = 7, gets 0.98 * 7/8 + 0.1/8 = 0.87 and still stands out from the sky.
    const float share = float(q) / float(ParallaxView::LAYER_COUNT);
    return parallaxGuideTint(PARALLAX_GUIDE_SKY.toHSV().v() * share + 0.1f * (1 - share));
}

// Uniform in [low, high], both ends included.
int64_t parallaxGuideInt(ArbitraryRandomNumberGenerator& random, int64_t low, int64_t high) {
    // Multiplies a 64-bit draw by the number of values and keeps the high word, avoiding a
    // division in the usual case. Some results would come up slightly too often, so draws whose
    // low word is under 2^64 mod bound are repeated: for 9 to 20 the bound is 12 and the threshold
    // 4. Needs low <= high.
    const auto bound = uint64_t(high - low) + 1;
    unsigned __int128 m = static_cast<unsigned __int128>(random.next()) * bound;
    if (static_cast<uint64_t>(m) < bound) {
        const uint64_t threshold = (0 - bound) % bound;
        while (static_cast<uint64_t>(m) < threshold) m = static_cast<unsigned __int128>(random.next()) * bound;
    }
    return low + int64_t(m >> 64);
}

// Uniform in [low, high]: the top 53 bits, as many as a double holds exactly, divided by their
// largest value, so that high itself can come up.
double parallaxGuideReal(ArbitraryRandomNumberGenerator& random, double low, double high) {
    constexpr double steps = double((uint64_t(1) << 53) - 1);
    return low + (high - low) * (double(random.next() >> 11) / steps);
}

bool parallaxGuideBool(ArbitraryRandomNumberGenerator& random) { return (random.next() >> 63) != 0; }

void parallaxGuideAddRect(graphics::Path& path, const graphics::Rect& r) {
    path.moveTo(r.origin);
    path.addLineTo({r.origin.x + r.size.width, r.origin.y});
    path.addLineTo({r.origin.x + r.size.width, r.origin.y + r.size.height});
    path.addLineTo({r.origin.x, r.origin.y + r.size.height});
    path.closeSubpath();
}

// The index counts from 0 but the names from 01, so 0 loads parallax_tree_01 and 6
// parallax_tree_07. A missing picture is fatal, so TREE_IMAGE_COUNT may not exceed what the bundle
// holds.
std::shared_ptr<const ui::Image> parallaxGuideTree(int64_t index) {
    char name[40];
    std::snprintf(name, sizeof name, "onboarding/parallax_tree_%02d", int(index + 1));
    auto image = ui::Image::named(name);
    if (!image) fatalError(std::string("ParallaxOnboardingView: the bundle has no image \"") + name + "\"");
    return image;
}

double parallaxGuideFraction(double x) { return x - std::floor(x); }

}  // namespace

// The loop is made here and not in the constructor because its closure needs a weak pointer to a
// view already held by a shared one. A strong pointer would form a cycle, view to loop to closure
// to view, and neither would be freed. A view constructed directly has no loop and stands still.
std::shared_ptr<ParallaxView> ParallaxView::make() {
    auto view = std::make_shared<ParallaxView>();
    view->animationLoop =
        UIAnimationLoop::make(LOOP_DURATION, LoopMode::normal, [weak = std::weak_ptr<ParallaxView>(view)](double p) {
            const auto self = weak.lock();
            if (self && self->animationLoop) self->step(p, self->animationLoop->elapsedPeriods());
        });
    view->animationLoop->restart();  // phase 0 now that the closure finds its loop
    return view;
}

ParallaxView::ParallaxOnboardingView() : depthFormat(0) {
    depthFormat.setValueIsNormalized(true);
    const HSVColor sky = PARALLAX_GUIDE_SKY.toHSV();

    auto stage = std::make_shared<ui::View>(STAGE);
    stage->setBackgroundColor(parallaxGuideColor(PARALLAX_GUIDE_SKY));
    stage->setClipsToBounds(true);
    stage->setAccessibilityIdentifier("onboarding.parallax.stage");
    addSubview(stage);
    const double stageW = STAGE.size.width, stageH = STAGE.size.height;

    const double groundH = GROUND_SHARE * stageH;
    auto ground = std::make_shared<ui::View>(graphics::Rect{{0, stageH - groundH}, {stageW, groundH}});
    ground->setBackgroundColor(ui::Color::clear());
    auto gradient = std::make_shared<ui::GradientLayer>();
    gradient->setFrame({{0, 0}, {stageW, groundH}});
    // Runs from the bottom edge to the top, so the dark colour lies at the foot of the stage and
    // the gradient ends in the sky's colour.
    gradient->setStartPoint({0, 1});
    gradient->setEndPoint({0, 0});
    gradient->setColors({parallaxGuideColor(HSVColor(sky.h(), sky.s(), 0.1f).toRGB()).resolved({}),
                         parallaxGuideColor(PARALLAX_GUIDE_SKY).resolved({})});
    ground->layer().addSublayer(gradient);
    stage->addSubview(ground);

    // The landscape depends on the order of the draws as much as on the seed: tree count and first
    // x for each layer, then picture, mirroring and gap for each tree. Adding, dropping or moving
    // a draw changes everything after it.
    ArbitraryRandomNumberGenerator random(LANDSCAPE_SEED);
    // Deepest first, as later subviews lie on top and the nearest trees must cover the rest.
    // Inserting each layer at the front of depthLayers turns the order round, so index 0 is the
    // nearest.
    for (int64_t q = LAYER_COUNT - 1; q >= 0; --q) {
        const double layerH = stageH - LAYER_STEP * double(q);
        const ui::Color tint = parallaxGuideColor(parallaxGuideDepthColor(q));
        auto layer = std::make_shared<ui::View>(graphics::Rect{{0, 0}, {stageW, layerH}});
        layer->setBackgroundColor(ui::Color::clear());
        layer->setTintColor(tint);
        layer->setAccessibilityIdentifier("onboarding.parallax.layer." + std::to_string(q));
        stage->addSubview(layer);
        const int64_t trees = parallaxGuideInt(random, PARALLAX_GUIDE_MIN_TREES, PARALLAX_GUIDE_MAX_TREES);
        double x = parallaxGuideReal(random, PARALLAX_GUIDE_FIRST_TREE_MIN, PARALLAX_GUIDE_FIRST_TREE_MAX);
        for (int64_t t = 0; t < trees; ++t) {
            auto tree = std::make_shared<ui::ImageView>(parallaxGuideTree(parallaxGuideInt(random, 0, TREE_IMAGE_COUNT - 1)));
            tree->setContentMode(ui::ContentMode::scaleAspectFit);
            tree->setFrame({{x, 0}, {TREE_WIDTH, layerH}});
            tree->setTintColor(tint);
            if (parallaxGuideBool(random)) tree->setTransform({-1, 0, 0, 1, 0, 0});
            layer->addSubview(tree);
            x += parallaxGuideReal(random, PARALLAX_GUIDE_TREE_GAP_MIN, PARALLAX_GUIDE_TREE_GAP_MAX);
        }
        depthLayers.insert(depthLayers.begin(), layer);
    }

    const graphics::Rect home{CAMERA_HOME, CAMERA_SIZE};
    camera = std::make_shared<ui::View>(home);
    camera->setBackgroundColor(ui::Color::clear());
    camera->layer().setBorderColor({0, 0, 0, 1});
    camera->layer().setBorderWidth(1);
    camera->setAccessibilityIdentifier("onboarding.parallax.camera");
    stage->addSubview(camera);

    const graphics::Rect stageBounds{{0, 0}, STAGE.size};
    outsideDarkening = std::make_shared<ui::View>(stageBounds);
    outsideDarkening->setBackgroundColor(ui::Color(0, 0, 0, PARALLAX_GUIDE_DARKENING));
    outsideDarkening->setAccessibilityIdentifier("onboarding.parallax.darkening");
    auto mask = std::make_shared<ui::ShapeLayer>();
    // Two rectangles under the even-odd rule leave a hole where they overlap, so the darkening
    // spares exactly the camera's home frame. The hole never moves, which is why the camera stands
    // at home while the darkening shows.
    graphics::Path outside;
    parallaxGuideAddRect(outside, stageBounds);
    parallaxGuideAddRect(outside, home);
    mask->setPath(outside);
    mask->setFillColor(graphics::Color{0, 0, 0, 1});
    mask->setFillRule(graphics::FillRule::evenOdd);
    mask->setFrame(stageBounds);
    outsideDarkening->layer().setMask(mask);
    stage->addSubview(outsideDarkening);

    // Sits in this view and not in the stage, which would clip it: its y is 80 + 220 + 16 = 316.
    depthLabel = std::make_shared<ui::Label>(
        graphics::Rect{{0, STAGE.origin.y + STAGE.size.height + LABEL_GAP}, LABEL_SIZE});
    depthLabel->setTextColor(onboardingColor(theme::colors().formLabelColor));
    depthLabel->setNumberOfLines(PARALLAX_GUIDE_LABEL_LINES);
    depthLabel->setTextAlignment(ui::TextAlignment::left);
    depthLabel->setFont(theme::sized(theme::fontPrimarySemibold(), PARALLAX_GUIDE_LABEL_FONT_SIZE));
    depthLabel->setAccessibilityIdentifier("onboarding.parallax.depth");
    addSubview(depthLabel);
}

// The second addition and remainder bring a negative count into range: -1 gives 4, not -1. A
// result of -1 thus means only that there is no count, and mode() then answers pan.
int64_t ParallaxView::programCycle(std::optional<int64_t> periods) {
    if (!periods) return -1;
    return ((*periods % PROGRAM_CYCLES) + PROGRAM_CYCLES) % PROGRAM_CYCLES;
}

ParallaxView::Mode ParallaxView::mode(int64_t cycle) {
    if (cycle == 0) return Mode::reveal;
    if (cycle == 3 || cycle == 4) return Mode::cameraView;
    return Mode::pan;
}

// Matches the nearest layer in view: at p = 0.3 it is floor(5.6) / 8 = 0.625, while step() has
// uncovered layers 7, 6 and 5.
float ParallaxView::revealDepth(double p) {
    const double n = double(LAYER_COUNT);
    return float(std::floor((1 - p) * n) / n);
}

// A triangle wave w over two cycles, started halfway by the 0.5 so that the pan begins mid-course.
// In cycles 1 and 3, w climbs from 0.5 to 1 at p = 0.5 and falls back; the extra 1 in cycles 2 and
// 4 makes it dip to 0 instead, so the cycles join without a jump. The result lies between x = 8 at
// w = 0 and 560 - 8 - 220 = 332 at w = 1, if the ease keeps those ends.
double ParallaxView::cameraX(double p, int64_t cycle) {
    const double a = p + (cycle == 2 || cycle == 4 ? 1 : 0) + 0.5;
    const double f = parallaxGuideFraction(a);
    const auto m = int64_t(std::floor(a));
    const auto w = float(m % 2 != 0 ? 1 - f : f);
    const float eased = 0.8f * w + 0.2f * onboardingEase(w);
    const double stageW = STAGE.size.width;
    return (stageW - PAN_INSET - CAMERA_SIZE.width) * double(eased) + (1 - double(eased)) * PAN_INSET;
}

void ParallaxView::step(double p, std::optional<int64_t> periods) {
    if (!camera || !outsideDarkening || !depthLabel || depthLayers.size() != size_t(LAYER_COUNT)) return;
    const int64_t cycle = programCycle(periods);
    const Mode m = mode(cycle);
    // With actions disabled the changes take effect at once instead of each starting an implicit
    // animation that would trail behind the loop.
    ui::Transaction::begin();
    ui::Transaction::setDisableActions(true);
    outsideDarkening->setHidden(m != Mode::cameraView);
    graphics::Rect frame = camera->frame();
    if (m == Mode::reveal) {
        depthLabel->setHidden(false);
        for (int64_t k = 0; k < LAYER_COUNT; ++k) {
            const auto& layer = depthLayers[size_t(LAYER_COUNT - 1 - k)];
            layer->setHidden(p < double(k) / double(LAYER_COUNT));
            graphics::Rect f = layer->frame();
            // The camera view leaves the layers shifted, so the reveal puts them back to 0.
            f.origin.x = 0;
            layer->setFrame(f);
        }
        depthLabel->setText(formatted(localized("onboarding.parallax.depth"), depthFormat.format(revealDepth(p))));
        frame.origin = CAMERA_HOME;
        camera->setFrame(frame);
    } else {
        depthLabel->setHidden(true);
        const double x = cameraX(p, cycle);
        const double delta = x - CAMERA_HOME.x;
        frame.origin = m == Mode::pan ? graphics::Point{x, frame.origin.y} : CAMERA_HOME;
        camera->setFrame(frame);
        for (int64_t i = 0; i < LAYER_COUNT; ++i) {
            const auto& layer = depthLayers[size_t(i)];
            layer->setHidden(false);
            graphics::Rect f = layer->frame();
            // Deep layers follow the camera, near ones less. With x = 332, delta is 162: in the
            // pan layer 0 stays at 0 and layer 4 moves to 81. In the camera view x is taken off
            // all of them, giving -332 and -251, so near trees pass faster than far ones.
            f.origin.x = delta * double(i) / double(LAYER_COUNT) - (m == Mode::cameraView ? x : 0);
            layer->setFrame(f);
        }
    }
    ui::Transaction::commit();
}

void ParallaxView::restartAnimation() {
    if (animationLoop) animationLoop->restart();
}

void ParallaxView::configure(OnboardingViewController& controller) {
    if (!controller.currentScreen<ParallaxOnboardingScreen>()) return;
    if (controller.overviewLabel) controller.overviewLabel->setText(localized("onboarding.quick_guide"));
    if (controller.titleLabel) controller.titleLabel->setText(localized("onboarding.parallax.title"));
    if (controller.descriptionLabel) controller.descriptionLabel->setText(localized("onboarding.parallax.parallax_effect"));
}

}  // namespace pemlark
