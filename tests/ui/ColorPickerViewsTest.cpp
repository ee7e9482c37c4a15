// The colour panel's pieces on their own: what a touch on the square, the triangle and the ring
// means, the values page's number formats, the palette strip's swatch ids and drops, the gradient
// stop strip's taps, moves and deletions, the swatches' swap drag, and the answers of a proxy and
// of a client made of closures.
#include "engine/core/ColorPalette.hpp"
#include "engine/editor/toolhost/ColorPickerDelegateWrapper.hpp"
#include "engine/editor/toolhost/ColorPickerProxy.hpp"
#include "engine/toolkit/animation/ViewAnimator.hpp"
#include "engine/ui/color/ColorPaletteView.hpp"
#include "engine/ui/color/ColorPickerGeometry.hpp"
#include "engine/ui/color/ColorPickerValuesView.hpp"
#include "engine/ui/color/GradientEditSlider.hpp"
#include "engine/ui/color/PrimarySecondaryColorsView.hpp"
#include "platform/ui/core/Animator.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace pemlark {
namespace {

// Both flags at once: a change that starts and finishes in a single report, as a tap makes, with
// no moves between.
constexpr ContinuousInputState ONCE = ContinuousInputState::began | ContinuousInputState::ended;

TEST(ColorPickerTouches, PointsOfTheSquareTriangleAndRingMeanTheirColours) {
    // Unequal sides, so that swapped axes would show. Here s = x / 200 and v = 1 - y / 100, which
    // makes (100, 25) the colour s 0.5, v 0.75.
    const graphics::Size square{200, 100};
    struct SquareCase {
        graphics::Point p;
        float s, v;
    };
    const SquareCase squares[] = {
        {{0, 0}, 0, 1}, {{200, 0}, 1, 1}, {{0, 100}, 0, 0}, {{200, 100}, 1, 0}, {{100, 25}, 0.5f, 0.75f},
        {{-30, -30}, 0, 1}, {{500, 500}, 1, 0},  // beyond the square: clamped to its edge
    };
    for (const auto& c : squares) {
        const HSVColor hsv = colorpicker::squareColor(c.p, 0.3f, square);
        EXPECT_FLOAT_EQ(hsv.h(), 0.3f);
        EXPECT_NEAR(hsv.s(), c.s, 1e-6) << c.p.x << "," << c.p.y;
        EXPECT_NEAR(hsv.v(), c.v, 1e-6) << c.p.x << "," << c.p.y;
        // The way back is checked just for points inside the square: a clamped touch has lost its
        // place, and (500, 500) would return as the corner (200, 100).
        if (c.p.x >= 0 && c.p.x <= 200 && c.p.y >= 0 && c.p.y <= 100) {
            const graphics::Point back = colorpicker::squarePoint(hsv, square);
            EXPECT_NEAR(back.x, c.p.x, 1e-3);
            EXPECT_NEAR(back.y, c.p.y, 1e-3);
        }
    }

    // The triangle: white top left, black bottom left, the pure hue at the right edge's middle.
    const double h = 120, w = h * std::sqrt(3.0) / 2;
    const graphics::Rect triangle{{0, 0}, {w, h}};
    struct TriangleCase {
        const char* label;
        graphics::Point p;
        float s, v;
    };
    // A saturation of -1 means it is not checked: at value 0 every saturation is the same black.
    // The way back then uses 0 in its place, which still has to land on the bottom left corner.
    const TriangleCase corners[] = {
        {"white", {0, 0}, 0, 1}, {"black (any saturation)", {0, h}, -1, 0}, {"hue", {w, h / 2}, 1, 1},
        {"grey", {0, h / 2}, 0, 0.5f}};
    for (const auto& c : corners) {
        const HSVColor hsv = colorpicker::triangleColor(c.p, 0.6f, triangle);
        if (c.s >= 0) EXPECT_NEAR(hsv.s(), c.s, 0.01) << c.label;
        EXPECT_NEAR(hsv.v(), c.v, 0.01) << c.label;
        // trianglePoint takes the height alone and answers from the triangle's own top left
        // corner, which matches the touch points because this rectangle starts at (0, 0).
        const graphics::Point back = colorpicker::trianglePoint(std::max(0.0f, c.s), c.v, h);
        EXPECT_NEAR(back.x, c.p.x, 0.5) << c.label;
        EXPECT_NEAR(back.y, c.p.y, 0.5) << c.label;
    }

    // The ring: 0 at 3 o'clock growing clockwise; its handle sits where a touch means the hue.
    const graphics::Rect ring{{0, 0}, {300, 300}};
    // y grows downwards, so increasing angles run clockwise: 90 degrees is the point (150, 290)
    // and hue 0.25. The list ends at 359 because 360 is the same point as 0, where the hue starts
    // over.
    for (const double degrees : {0.0, 45.0, 90.0, 180.0, 270.0, 359.0}) {
        const double a = degrees * std::numbers::pi / 180;
        const graphics::Point p{150 + 140 * std::cos(a), 150 + 140 * std::sin(a)};
        EXPECT_NEAR(colorpicker::ringHue(p, ring), degrees / 360, 1e-4) << degrees;
        EXPECT_TRUE(colorpicker::ringContains(p, ring)) << degrees;
        // The handle need not lie on the test's radius of 140; what counts is that touching it
        // gives back the hue it stands for.
        const graphics::Point handle = colorpicker::ringHandleCenter(float(degrees / 360), ring);
        EXPECT_NEAR(colorpicker::ringHue(handle, ring), degrees / 360, 1e-4) << degrees;
    }
    EXPECT_FALSE(colorpicker::ringContains({150, 150}, ring)) << "the triangle's side of the ring";
    // (2, 2) lies about 209 from the centre, well beyond the radius of 150, although it is inside
    // the square frame.
    EXPECT_FALSE(colorpicker::ringContains({2, 2}, ring)) << "a corner outside the circle";
}

TEST(ColorPickerValueFormats, HueDegreesAndEightBitChannels) {
    const HueValueFormat hue;
    struct HueCase {
        float value;
        const char* text;
    };
    // Whole degrees, truncated: 0.9999 is shown 359°, 1 is 360°.
    for (const HueCase& c : {HueCase{0, "0°"}, HueCase{0.5f, "180°"}, HueCase{0.9999f, "359°"}, HueCase{1, "360°"}})
        EXPECT_EQ(hue.format(c.value), c.text) << c.value;
    // The degree sign is optional on input, and text that is no number gives an empty result
    // instead of 0.
    EXPECT_NEAR(*hue.parse("90°"), 0.25f, 1e-6);
    EXPECT_NEAR(*hue.parse("270"), 0.75f, 1e-6);
    EXPECT_FALSE(hue.parse("north"));

    const ColorUInt8Format channel;
    // Channels round where hue truncates: 0.5 * 255 = 127.5 is shown as 128.
    for (const auto& [value, text] : std::vector<std::pair<float, std::string>>{{0, "0"}, {0.5f, "128"}, {1, "255"}})
        EXPECT_EQ(channel.format(value), text) << value;
    EXPECT_NEAR(*channel.parse("51"), 0.2f, 1e-6);
    // 510 / 255 = 2, so a caller of parse has to expect values above 1.
    EXPECT_NEAR(*channel.parse("510"), 2.0f, 1e-6) << "not clamped";
    EXPECT_FALSE(channel.parse(""));
}

TEST(PaletteStrip, SwatchIdsCarryTheirSlot) {
    const GUID palette("pemlark.palette.autumn");
    const ColorPaletteColor red(RGBAColor(1, 0, 0, 1));
    // 29 is there for an id with more than one digit in its slot. An empty slot has an id as well,
    // and it has to give its slot back just like a filled one.
    for (const int64_t slot : {0, 7, 29}) {
        EXPECT_EQ(palettestrip::slotOfSwatchId(palettestrip::swatchId(palette, slot, red)), slot);
        EXPECT_EQ(palettestrip::slotOfSwatchId(palettestrip::swatchId(palette, slot, std::nullopt)), slot);
    }
    EXPECT_NE(palettestrip::swatchId(palette, 3, red), palettestrip::swatchId(palette, 3, ColorPaletteColor(RGBAColor(0, 1, 0, 1))))
        << "a recoloured slot is another item";
    EXPECT_FALSE(palettestrip::slotOfSwatchId(GUID("no-separator")));
}

// A palette of capacity `capacity` whose letters name its colours ('.' an empty slot).
ColorPalette paletteOf(const std::string& slots, int64_t capacity) {
    // The letter is kept in the red channel: 'a' is 0, 'b' is 1 / 25 = 0.04, 'z' is 1. lettersOf
    // reverses this, so letters have to stay within a to z.
    ColorPalette::Slots s;
    for (const char c : slots) {
        if (c == '.') s.push_back(std::nullopt);
        else s.push_back(ColorPaletteColor(RGBAColor(float(c - 'a') / 25, 0, 0, 1)));
    }
    return ColorPalette(GUID("p"), "P", s, capacity);
}

std::string lettersOf(const ColorPalette& palette) {
    // Slots are listed as the palette holds them, not padded to its capacity: a palette of
    // capacity 5 made from four slots reads back as four letters. Rounding undoes the float error
    // of the division by 25.
    std::string out;
    for (const auto& slot : palette.colors()) out += slot ? char('a' + std::lround(slot->rgba->r() * 25)) : '.';
    return out;
}

TEST(PaletteStrip, DropsMoveSwatchesAsTheStripPreviews) {
    // source and destination are slot indices counted before the drop. No destination means the
    // drop hit no cell, and after puts the swatch behind the destination instead of before it.
    struct Case {
        const char* label;
        std::string before;
        int64_t capacity, source;
        std::optional<int64_t> destination;
        bool after;
        std::string expected;
    };
    // In the second case d leaves slot 3 empty, so b and c move right into the gap and e stays in
    // slot 5. In the fourth, lifting a closes the row to bcd, and a then goes in before d, ending
    // in slot 2 instead of 3.
    const Case cases[] = {
        {"onto an empty slot: moved there, its old slot empty", "abc.", 5, 0, 3, false, ".bca"},
        {"before a filled slot: the next ones shift to the first empty slot", "abcd.e", 6, 3, 1, false, "adbc.e"},
        {"after a swatch", "ab.", 3, 0, 1, true, ".ba"},
        {"towards the end of a full palette: removed, the rest move left", "abcd", 4, 0, 3, false, "bcad"},
        {"towards the start of a full palette: the ones between shift right", "abcd", 4, 3, 1, false, "adbc"},
        {"outside every cell: the last slot", "ab..", 4, 0, std::nullopt, false, ".b.a"},
        {"an empty source changes nothing", "a.b", 3, 1, 0, false, "a.b"},
    };
    for (const Case& c : cases) {
        ColorPalette palette = paletteOf(c.before, c.capacity);
        // The palette is changed in place, so each case builds its own.
        palettestrip::dropSwatch(palette, c.source, c.destination, c.after);
        EXPECT_EQ(lettersOf(palette), c.expected) << c.label;
    }
}

// A stop strip 220 points wide over a held gradient, its reports kept.
struct StopStrip {
    // The closures capture this, so a StopStrip must stay where it was built: a copy's strip would
    // still read and write the first one. They are set before layoutHandles so that the handles
    // can follow the held gradient.
    StopStrip() {
        gradient.colors = {{RGBAColor::white, 0}, {RGBAColor(1, 0, 0, 1), 0.5f}, {RGBAColor::black, 1}};
        strip = GradientEditSlider::make(nullptr, {{0, 0}, {220, 26}});
        strip->getValue = [this] { return gradient; };
        // Storing the reported gradient closes the loop: the strip asks for its value through
        // getValue, so without this the next edit would start from the old stops.
        strip->onValueChanged = [this](const ContinuousValue<Gradient>& v) {
            sent.push_back(v);
            gradient = v.currentValue;
        };
        strip->getSelectedColorIndex = [this] { return selected; };
        strip->onSelectedColorIndexChanged = [this](int64_t i) { selected = i; };
        strip->layoutHandles();
    }
    Gradient gradient;
    int64_t selected = 0;
    std::vector<ContinuousValue<Gradient>> sent;
    std::shared_ptr<GradientEditSlider> strip;
};

TEST(GradientStops, TapsAddStopsAndOnlyInnerStopsAreDeleted) {
    StopStrip s;
    // The track keeps 10 points free at both ends, leaving 200 of the 220: location is (x - 10) /
    // 200, so 60 gives 0.25.
    EXPECT_FLOAT_EQ(s.strip->location(10), 0);
    EXPECT_FLOAT_EQ(s.strip->location(210), 1);
    EXPECT_FLOAT_EQ(s.strip->location(60), 0.25f);
    EXPECT_FLOAT_EQ(s.strip->location(-50), 0) << "clamped";
    EXPECT_EQ(s.strip->colorStopHandles().size(), 3u);

    // 0.25 falls between the stops at 0 and 0.5, so the new stop takes index 1 and the later ones
    // move up. The size is asserted before that index is read.
    s.strip->trackTapped(60);
    ASSERT_EQ(s.gradient.colors.size(), 4u);
    EXPECT_FLOAT_EQ(s.gradient.colors[1].location, 0.25f);
    EXPECT_EQ(s.selected, 1) << "the new stop is selected";
    EXPECT_EQ(s.sent.back().state, ONCE);
    EXPECT_EQ(s.strip->colorStopHandles().size(), 4u);

    // With four stops, 0 and 3 are the first and the last. Asking to remove them is allowed and
    // changes nothing.
    for (const int64_t edge : {int64_t(0), int64_t(3)}) {
        s.strip->removeColor(edge);
        EXPECT_EQ(s.gradient.colors.size(), 4u) << "the end stops stay: " << edge;
    }
    // The tapped stop goes, and the one at 0.5 returns to index 1.
    s.strip->removeColor(1);
    EXPECT_EQ(s.gradient.colors.size(), 3u);
    EXPECT_FLOAT_EQ(s.gradient.colors[1].location, 0.5f);
}

// The swatches' delegate: a primary and a secondary colour, and the swaps asked.
class Swatches final : public PrimarySecondaryColorsViewDelegate {
public:
    // Counted instead of flagged, so that a drag reporting two swaps would fail too.
    int swaps = 0;
    ColorInfo getPrimaryColorForDisplay() override { return {RGBAColor(1, 0, 0, 1), std::nullopt}; }
    std::optional<ColorInfo> getSecondaryColor() override { return ColorInfo{RGBAColor(0, 0, 1, 1), std::nullopt}; }
    // The swap drag is tested with the primary selected, and the two select calls below are
    // ignored because no check depends on them.
    SelectedColorSlot getSelectedColorSlot() override { return SelectedColorSlot::primary; }
    void selectPrimaryColorSlot() override {}
    void selectSecondaryColorSlot() override {}
    void swapColors() override { ++swaps; }
};

TEST(PrimarySecondarySwatches, ASwapNeedsADragPastHalfTheWay) {
    test::useProgramLook();  // the swatches' checkerboard is a named image
    struct Case {
        double releaseX;
        int swaps;
    };
    // The primary rests at x 0 and the secondary at 26: a release past 13 swaps.
    for (const Case c : {Case{5, 0}, Case{12, 0}, Case{20, 1}, Case{60, 1}}) {
        auto delegate = std::make_shared<Swatches>();
        auto view = PrimarySecondaryColorsView::make({{0, 0}, {113, 40}});
        view->delegate = delegate;
        // The drag starts at x = 20, inside the primary, so what counts is the distance from
        // there: a release at 32 has moved 12 and does not swap, one at 40 has moved 20 and does.
        // A move of 60, far beyond the secondary, is still one swap.
        view->dragBegan(20);
        view->dragMoved(20 + c.releaseX / 2);
        view->dragEnded(20 + c.releaseX);
        // The settling animation run to its end.
        ASSERT_TRUE(view->animator());
        // Stopping with false leaves the animation open, so that finishAnimation can put it at its
        // end position. The swaps are read after that, which also counts a swap reported on
        // completion.
        view->animator()->animator().stopAnimation(false);
        view->animator()->animator().finishAnimation(ui::AnimatingPosition::end);
        EXPECT_EQ(delegate->swaps, c.swaps) << c.releaseX;
    }
}

// A client answering something other than every default.
class Owner final : public ColorPickerDelegate {
public:
    std::vector<ContinuousValue<ColorInfo>> primaries;
    // Green, with yellow for the held client further down and black as the default, so the colour
    // alone tells who answered. The true answers below likewise differ from the false ones given
    // without a client.
    ColorInfo getPrimaryColor() override { return {RGBAColor(0, 1, 0, 1), std::nullopt}; }
    std::optional<ColorInfo> getSecondaryColor() override { return ColorInfo{RGBAColor(0, 0, 1, 1), std::nullopt}; }
    void colorPickerDidSelectPrimaryColor(const ContinuousValue<ColorInfo>& c) override { primaries.push_back(c); }
    void colorPickerDidSelectSecondaryColor(const ContinuousValue<ColorInfo>&) override {}
    bool colorPickerCanSelectTransparency() override { return true; }
    bool colorPickerCanSelectGradient() override { return true; }
    bool colorPickerShouldSelectInitialColorSlotBasedOnTransparency() override { return true; }
};

TEST(ColorPickerClients, TheProxyForwardsWhileItsClientLivesAndAnswersByItselfAfter) {
    auto owner = std::make_shared<Owner>();
    ColorPickerProxy weak{std::weak_ptr<ColorPickerDelegate>(owner)};
    EXPECT_EQ(weak.getPrimaryColor().rgba, RGBAColor(0, 1, 0, 1));
    EXPECT_TRUE(weak.colorPickerCanSelectGradient());
    // Owner does not override this, so the rectangle comes from the delegate's base class by way
    // of the live client.
    EXPECT_EQ(weak.getContentRectForNewGradient(), Rect({0, 0}, {1000, 1000})) << "the protocol's default";
    weak.colorPickerDidSelectPrimaryColor({ColorInfo{RGBAColor::white, std::nullopt}, ONCE});
    EXPECT_EQ(owner->primaries.size(), 1u);

    // The weak client gone, a held one answers; without either, the defaults.
    auto held = std::make_shared<ColorPickerDelegateWrapper>();
    held->primaryColor = [] { return ColorInfo{RGBAColor(1, 1, 0, 1), std::nullopt}; };
    ColorPickerProxy both{std::weak_ptr<ColorPickerDelegate>(owner)};
    both.strongDelegate = held;
    // This was the last strong reference, so the weak pointers of both proxies expire here
    // together.
    owner.reset();
    EXPECT_EQ(both.getPrimaryColor().rgba, RGBAColor(1, 1, 0, 1));
    EXPECT_EQ(weak.getPrimaryColor(), (ColorInfo{RGBAColor::black, std::nullopt}));
    EXPECT_FALSE(weak.getSecondaryColor());
    EXPECT_FALSE(weak.colorPickerCanSelectTransparency());
    EXPECT_FALSE(weak.colorPickerCanSelectGradient());
    EXPECT_FALSE(weak.colorPickerShouldSelectInitialColorSlotBasedOnTransparency());
    // With no client left the proxy answers an empty rectangle, not the 1000 by 1000 one that a
    // live client inherits.
    EXPECT_EQ(weak.getContentRectForNewGradient(), Rect{});
    weak.colorPickerDidSelectPrimaryColor({ColorInfo{RGBAColor::white, std::nullopt}, ONCE});  // dropped

    // A wrapper without a secondary colour has no secondary slot and ignores its changes; without
    // a rectangle closure it lays new gradients over (0, 0)–(1000, 1000).
    int secondaryChanges = 0;
    auto text = std::make_shared<ColorPickerDelegateWrapper>();
    text->allowsTransparency = true;
    EXPECT_FALSE(text->getSecondaryColor());
    // No closure is set yet, so this change goes nowhere; the same call after the closure is set
    // brings the count to exactly 1.
    text->colorPickerDidSelectSecondaryColor({ColorInfo{RGBAColor::white, std::nullopt}, ONCE});
    text->onSecondaryColorChange = [&](const ContinuousValue<ColorInfo>&) { ++secondaryChanges; };
    text->colorPickerDidSelectSecondaryColor({ColorInfo{RGBAColor::white, std::nullopt}, ONCE});
    EXPECT_EQ(secondaryChanges, 1);
    EXPECT_EQ(text->getContentRectForNewGradient(), Rect({0, 0}, {1000, 1000}));
    EXPECT_TRUE(text->colorPickerCanSelectTransparency());
    // Allowing transparency does not allow gradients: the two permissions are separate, and this
    // one was left at its default.
    EXPECT_FALSE(text->colorPickerCanSelectGradient());

    // toFill: the solid part wins; neither part is opaque black.
    GradientFill gradient;
    EXPECT_EQ((ColorInfo{RGBAColor(1, 0, 0, 1), gradient}).toFill(), Fill::color(RGBAColor(1, 0, 0, 1)));
    EXPECT_EQ(ColorInfo{}.toFill(), Fill::color(RGBAColor::black));
    // Having both parts is as invalid as having none, yet toFill above still gives a usable fill
    // for either.
    EXPECT_FALSE((ColorInfo{RGBAColor(1, 0, 0, 1), gradient}).isValid());
    EXPECT_FALSE(ColorInfo{}.isValid());
}

}  // namespace
}  // namespace pemlark
