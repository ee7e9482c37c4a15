// Labels drawn with Cairo through the text layer, read back from a headless window, and the
// picker wheel's rows, selection and reuse of row views.
#include "platform/text/PlatformFont.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/PickerView.hpp"
#include "platform/ui/window/Window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pemlark::ui {
namespace {

// The columns and rows of pixels with ink (any alpha) in the window's snapshot.
struct InkBox {
    // The box starts inside out, so the first pixel with ink replaces all four bounds. With no ink
    // at all maxX stays at -1, which the tests read as nothing drawn.
    int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
};
// Scans the whole snapshot and returns inclusive bounds, so a single pixel at x 7 gives minX and
// maxX both 7. Rows are taken as packed, four bytes to a pixel with no padding between rows, and
// the fourth byte is read as alpha.
InkBox inkOf(Window& window) {
    const image::Image image = window.snapshot();
    InkBox box;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (std::to_integer<int>(image.pixels[(size_t(y) * image.width + x) * 4 + 3]) > 0) {
                box.minX = std::min(box.minX, x);
                box.maxX = std::max(box.maxX, x);
                box.minY = std::min(box.minY, y);
                box.maxY = std::max(box.maxY, y);
            }
    return box;
}

TEST(UiLabel, TextIsAlignedInTheBoundsAndCentredVertically) {
    const auto font = text::PlatformFont::systemFont(20);
    ASSERT_NE(font, nullptr);
    struct Case {
        TextAlignment alignment;
        // For the centred case the span's middle is x 120, and 23 points of text around it reach
        // from 108.5 to 131.5, hence 108 and 132.
        int expectedMinX, expectedMaxX;  // window pixels (scale 1), within the slack below
    };
    // The label spans x 20..220 and y 10..70; "88" is about 23 points wide.
    const Case cases[] = {{TextAlignment::left, 20, 45}, {TextAlignment::center, 108, 132}, {TextAlignment::right, 195, 220}};
    for (const Case& c : cases) {
        // Each case gets a window of its own, so the ink measured belongs to one alignment alone.
        auto window = std::make_shared<Window>(graphics::Size{240, 80}, 1);
        auto label = std::make_shared<Label>(graphics::Rect{{20, 10}, {200, 60}});
        label->setFont(font);
        label->setText("88");
        label->setTextColor({0.5, 0.5, 0.5, 1});
        label->setTextAlignment(c.alignment);
        window->addSubview(label);
        const InkBox ink = inkOf(*window);
        // Stops here on an empty box, whose starting bounds would make the comparisons below
        // meaningless.
        ASSERT_GE(ink.maxX, 0) << "nothing drawn";
        EXPECT_NEAR(ink.minX, c.expectedMinX, 3) << int(c.alignment);
        EXPECT_NEAR(ink.maxX, c.expectedMaxX, 3) << int(c.alignment);
        EXPECT_NEAR((ink.minY + ink.maxY) / 2.0, 40, 3) << "digits centred on the middle line";
    }
    // No text draws nothing; no font set is the system font.
    auto window = std::make_shared<Window>(graphics::Size{240, 80}, 1);
    auto label = std::make_shared<Label>(graphics::Rect{{0, 0}, {240, 80}});
    window->addSubview(label);
    // Neither text nor font has been set yet. The same label then gets text in the same window, so
    // the next snapshot has to show the change.
    EXPECT_LT(inkOf(*window).maxX, 0);
    label->setText("1");
    EXPECT_GT(inkOf(*window).maxX, 0);
    // The fallback font is used without being stored: the label has just drawn, and its own font
    // is still null.
    EXPECT_EQ(label->font(), nullptr);
    EXPECT_DOUBLE_EQ(Label::defaultFont()->pointSize(), 17);
}

// A label keeps the sizes it measured: each change of text, font, wrapping or width it is asked
// at answers as a fresh label of that state does, and asking again answers the same.
TEST(UiLabel, SizeFollowsEveryChangeOfWhatItIsMeasuredFrom) {
    const auto small = text::PlatformFont::systemFont(14), large = text::PlatformFont::systemFont(28);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    const std::string words = "one two three four five six seven eight";
    // Builds a label for one measurement and drops it, so the reference size cannot come from
    // anything the label under test has kept.
    const auto fresh = [](const std::string& text, const std::shared_ptr<const text::PlatformFont>& font, int64_t lines,
                          graphics::Size at) {
        Label label;
        label.setFont(font);
        label.setNumberOfLines(lines);
        label.setText(text);
        return label.sizeThatFits(at);
    };
    // Infinity leaves a dimension unlimited. The narrow size limits only the width, leaving the
    // height free to grow with the lines.
    const graphics::Size wide{INFINITY, INFINITY}, narrow{90, INFINITY};
    Label label;
    label.setFont(small);
    label.setText("88");
    // The steps run in order on one label and build on each other: "font" expects the words set by
    // "text". Each row therefore lists the whole state after its change, and the two width steps
    // change only the size asked at.
    const struct Step {
        const char* what;
        std::function<void()> change;
        std::string text;
        std::shared_ptr<const text::PlatformFont> font;
        int64_t lines;
        graphics::Size at;
    } steps[] = {
        {"first", [] {}, "88", small, 1, wide},
        {"text", [&] { label.setText(words); }, words, small, 1, wide},
        {"font", [&] { label.setFont(large); }, words, large, 1, wide},
        {"wrapping", [&] { label.setNumberOfLines(0); }, words, large, 0, wide},
        {"width", [] {}, words, large, 0, narrow},
        {"width back", [] {}, words, large, 0, wide},
        {"attributed", [&] { label.setAttributedText(AttributedString{"88", small}); }, "88", small, 0, wide},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        const graphics::Size expected = fresh(step.text, step.font, step.lines, step.at);
        EXPECT_EQ(label.sizeThatFits(step.at), expected);
        EXPECT_EQ(label.sizeThatFits(step.at), expected);
    }
    // Without this difference the width steps would pass even if the label answered with the size
    // kept from the other width.
    EXPECT_GT(fresh(words, large, 0, narrow).height, fresh(words, large, 0, wide).height) << "the narrow width wraps";
}

// Labels of one text drawn in turn, each in its own colour and size: a line typeset for one is
// never drawn for another of a different colour or font.
TEST(UiLabel, EachLabelDrawsInItsOwnColourAndFont) {
    const auto small = text::PlatformFont::systemFont(14), large = text::PlatformFont::systemFont(28);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    struct Drawn {
        InkBox ink;
        // An int is enough: 240 x 80 pixels at 255 sum to 4,896,000 at most.
        int red = 0, blue = 0;  // the channels summed over the ink
    };
    const auto draw = [](const std::shared_ptr<const text::PlatformFont>& font, Color color) {
        auto window = std::make_shared<Window>(graphics::Size{240, 80}, 1);
        auto label = std::make_shared<Label>(graphics::Rect{{0, 0}, {240, 80}});
        label->setFont(font);
        label->setText("Hello 88");
        label->setTextColor(color);
        window->addSubview(label);
        Drawn out{inkOf(*window)};
        const image::Image image = window->snapshot();
        // Red and blue swap places between the pixel orders, so blue is at 2 - r: byte 0 when red
        // is at 2, and byte 2 when red is at 0.
        const size_t r = image.pixelOrder == image::PixelOrder::bgra ? 2 : 0;
        // Adding to i, not subtracting from the unsigned size, keeps the test right for an empty
        // image.
        for (size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
            out.red += std::to_integer<int>(image.pixels[i + r]);
            out.blue += std::to_integer<int>(image.pixels[i + 2 - r]);
        }
        return out;
    };
    // The three are drawn from left to right, and each differs from the one before in a single
    // property: first the colour, then the font. A line wrongly carried over would show in the
    // sums or the width.
    const Drawn red = draw(small, {1, 0, 0, 1}), blue = draw(small, {0, 0, 1, 1}), big = draw(large, {0, 0, 1, 1});
    ASSERT_GE(red.ink.maxX, 0);
    EXPECT_GT(red.red, 0);
    EXPECT_EQ(red.blue, 0);
    EXPECT_GT(blue.blue, 0);
    EXPECT_EQ(blue.red, 0);
    EXPECT_EQ(blue.ink.minX, red.ink.minX);
    EXPECT_EQ(blue.ink.maxX, red.ink.maxX);
    // Twice the point size should give about twice the width, so one and a half times leaves room
    // for rounding: 60 pixels must grow past 90.
    EXPECT_GT(big.ink.maxX - big.ink.minX, 3 * (blue.ink.maxX - blue.ink.minX) / 2) << "the large font drew large";
    // Returns to the first colour and font after the others were drawn, and must match the first
    // result exactly.
    const Drawn again = draw(small, {1, 0, 0, 1});
    EXPECT_EQ(again.red, red.red);
    EXPECT_EQ(again.ink.maxX, red.ink.maxX);
}

// Serves as both data source and delegate, and counts the labels it had to create because none
// could be reused.
struct CountingRows final : PickerViewDataSource, PickerViewDelegate {
    int64_t rows = 0;
    int made = 0;
    int64_t numberOfComponentsIn(PickerView&) override { return 1; }
    int64_t pickerViewNumberOfRowsInComponent(PickerView&, int64_t) override { return rows; }
    std::shared_ptr<View> pickerViewViewForRow(PickerView&, int64_t row, int64_t,
                                               const std::shared_ptr<View>& reusing) override {
        // The cast gives null both when no view is offered and when the view is not a Label, so
        // either case creates a new one.
        auto label = std::dynamic_pointer_cast<Label>(reusing);
        if (!label) {
            label = std::make_shared<Label>();
            ++made;
        }
        // Set on every call, since a reused label still carries the number of the row it showed
        // last.
        label->setText(std::to_string(row));
        return label;
    }
};

TEST(UiPickerView, RowsAroundTheSelectionAreShownOnTheMiddleLineAndReused) {
    auto rows = std::make_shared<CountingRows>();
    rows->rows = 20;
    auto picker = std::make_shared<PickerView>(graphics::Rect{{0, 0}, {60, 96}});  // three rows of 32
    picker->setDataSource(rows);
    picker->setDelegate(rows);
    picker->reloadAllComponents();
    EXPECT_EQ(picker->numberOfRowsInComponent(0), 20);
    EXPECT_EQ(picker->selectedRow(0), 0);
    picker->selectRow(10, 0, false);
    ASSERT_NE(picker->viewForRow(10, 0), nullptr);
    EXPECT_EQ(picker->viewForRow(10, 0)->center(), (graphics::Point{30, 48})) << "the selected row on the middle line";
    // One row of 32 above the middle line: 48 - 32 = 16.
    EXPECT_EQ(picker->viewForRow(9, 0)->center().y, 16);
    // Row 13 would be centred at 48 + 3 x 32 = 144 and start at 128, below the picker's bottom
    // edge at 96.
    EXPECT_EQ(picker->viewForRow(13, 0), nullptr) << "off the wheel";
    // Counted while row 10 is selected with neighbours on both sides, so the labels made so far
    // cover a full wheel. The sweep then jumps to row 0, replacing the visible rows at once, and
    // runs to the other end.
    const int madeBefore = rows->made;
    for (int64_t r = 0; r < 20; ++r) picker->selectRow(r, 0, false);
    EXPECT_EQ(rows->made, madeBefore) << "row views come back from the pool";

    picker->selectRow(99, 0, false);
    EXPECT_EQ(picker->selectedRow(0), 19) << "clamped to the last row";
    // The selection stands at 19 here, so the reload has to bring it back into the new range of 0
    // to 4.
    rows->rows = 5;
    picker->reloadAllComponents();
    EXPECT_EQ(picker->selectedRow(0), 4) << "past the new end moves to the last row";
    EXPECT_EQ(std::dynamic_pointer_cast<Label>(picker->viewForRow(4, 0))->text(), "4");
    rows->rows = 0;
    picker->reloadAllComponents();
    // With no rows there is no valid index, so the selection is empty, not 0, and no row view may
    // stay behind in the picker.
    EXPECT_EQ(picker->selectedRow(0), std::nullopt);
    EXPECT_TRUE(picker->subviews().empty());
}

}  // namespace
}  // namespace pemlark::ui
