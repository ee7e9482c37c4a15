// Controls and the views they are made of: control events from touches, buttons' states and
// layout, labels' lines, truncation, shrinking and widths (against hb-shape), image views' content
// modes and tints, progress bars and stack views' distributions and alignments.
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/text/PlatformFont.hpp"
#include "platform/ui/controls/Control.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/ProgressView.hpp"
#include "platform/ui/controls/PushButton.hpp"
#include "platform/ui/core/Animator.hpp"
#include "platform/ui/core/Compositor.hpp"
#include "platform/ui/layout/LayoutEngine.hpp"
#include "platform/ui/core/Image.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/layout/StackView.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace pemlark::ui {
namespace {

using graphics::Point;
using graphics::Rect;
using graphics::Size;
using test::sendTouch;

// The events a control sent, as letters: d down, i drag inside, o drag outside, n enter, x exit,
// u up inside, U up outside, c cancel, p primary action.
struct EventLog {
    std::string events;
    // Adds one action per kind in the table, so an event's letter is appended at the moment the
    // control sends it and the string keeps the sending order. The actions hold `this`, so the log
    // has to stay where it is for as long as the control may still send events.
    void attach(Control& c) {
        const std::pair<uint32_t, char> kinds[] = {
            {CONTROL_EVENT_TOUCH_DOWN, 'd'},        {CONTROL_EVENT_TOUCH_DRAG_INSIDE, 'i'},
            {CONTROL_EVENT_TOUCH_DRAG_OUTSIDE, 'o'}, {CONTROL_EVENT_TOUCH_DRAG_ENTER, 'n'},
            {CONTROL_EVENT_TOUCH_DRAG_EXIT, 'x'},    {CONTROL_EVENT_TOUCH_UP_INSIDE, 'u'},
            {CONTROL_EVENT_TOUCH_UP_OUTSIDE, 'U'},   {CONTROL_EVENT_TOUCH_CANCEL, 'c'},
            {CONTROL_EVENT_PRIMARY_ACTION_TRIGGERED, 'p'},
        };
        for (const auto& [event, letter] : kinds) {
            // The lambda takes its own copy of the letter, since `kinds` is gone by the time an
            // event arrives.
            const char l = letter;
            c.addAction(event, [this, l](Control&) { events += l; });
        }
    }
};

// Paints the whole of a fresh bitmap in one colour. The content mode test relies on there being no
// border, as it measures the image by its coloured pixels; the template tests need just its opaque
// coverage.
std::shared_ptr<const Image> solidImage(Size size, graphics::Color color) {
    return ImageRenderer(size).image([&](graphics::BitmapContext& c) {
        c.setFillColor(color);
        const Rect r{{0, 0}, size};
        c.fill(std::span(&r, 1));
    });
}

// Plays touches at a fresh button for each case and compares the letters its EventLog gathers. The
// case without any letters shows that a disabled control sends nothing, not even a touch down.
TEST(UiControl, TouchesBecomeControlEventsWithinTheTrackingReach) {
    struct Case {
        const char* name;
        std::vector<std::pair<TouchPhase, Point>> steps;  // window points; the control is at (100, 100, 50, 30)
        bool enabled;
        const char* events;
    };
    using P = TouchPhase;
    // The control's right edge is at x = 150. A drag to 210 is 60 points past it and still counts
    // as inside (i, then u and p), while 300 is 150 points past and counts as outside. Crossing
    // outwards sends x before the first o, and coming back sends n before i. The primary action p
    // follows an up inside and is absent after an up outside or a cancel.
    const Case cases[] = {
        {"a tap", {{P::began, {110, 110}}, {P::ended, {110, 110}}}, true, "dup"},
        {"a drag within reach", {{P::began, {110, 110}}, {P::moved, {210, 110}}, {P::ended, {210, 110}}}, true, "diup"},
        {"out of reach and up there", {{P::began, {110, 110}}, {P::moved, {300, 110}}, {P::ended, {300, 110}}}, true, "dxoU"},
        {"out and back in",
         {{P::began, {110, 110}}, {P::moved, {300, 110}}, {P::moved, {120, 115}}, {P::ended, {120, 115}}},
         true,
         "dxoniup"},
        {"cancelled", {{P::began, {110, 110}}, {P::cancelled, {110, 110}}}, true, "dc"},
        {"disabled", {{P::began, {110, 110}}, {P::ended, {110, 110}}}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = std::make_shared<Window>(Size{400, 300}, 1);
        auto button = std::make_shared<PushButton>(ButtonType::custom, Rect{{100, 100}, {50, 30}});
        window->addSubview(button);
        button->setEnabled(c.enabled);
        EventLog log;
        log.attach(*button);
        // The time grows by a hundredth before each touch is sent, so the first has 1.01 and no
        // two steps share a timestamp.
        double t = 1;
        for (const auto& [phase, p] : c.steps) {
            sendTouch(*window, 1, phase, p, t += 0.01);
            // A touch down highlights the button at once, but just when it is enabled. The braces
            // keep the macro's own if and else apart from this if.
            if (phase == P::began) { EXPECT_EQ(button->isHighlighted(), c.enabled); }
        }
        EXPECT_EQ(log.events, c.events);
        // However the touch ended, by a lift inside, a lift outside or a cancel, no pressed state
        // may be left behind; the disabled button must not have entered it at all.
        EXPECT_FALSE(button->isHighlighted());
        EXPECT_FALSE(button->isTracking());
    }
}

// Traces the string "abb": the first send runs both actions in the order they were added, the
// second finds just the one not removed, and the third sends an event that neither was registered
// for.
TEST(UiControl, ActionsRunInOrderAndCanBeRemovedAndStatesCombine) {
    auto control = std::make_shared<Control>(Rect{{0, 0}, {10, 10}});
    std::string order;
    const uint64_t a = control->addAction(CONTROL_EVENT_VALUE_CHANGED, [&](Control&) { order += 'a'; });
    // One action can serve several events: its mask is matched against the event sent, and it runs
    // once for a match.
    control->addAction(CONTROL_EVENT_VALUE_CHANGED | CONTROL_EVENT_TOUCH_DOWN, [&](Control&) { order += 'b'; });
    control->sendActions(CONTROL_EVENT_VALUE_CHANGED);
    control->removeAction(a);
    control->sendActions(CONTROL_EVENT_VALUE_CHANGED);
    control->sendActions(CONTROL_EVENT_TOUCH_UP_INSIDE);
    EXPECT_EQ(order, "abb");
    // The mask is the union over the actions still registered. Value changed stays in it after the
    // first action's removal because the second one listens for it too.
    EXPECT_EQ(control->allControlEvents(), uint32_t(CONTROL_EVENT_VALUE_CHANGED | CONTROL_EVENT_TOUCH_DOWN));
    control->setSelected(true);
    control->setEnabled(false);
    // States are bits that add up, so disabling a selected control doesn't make it forget that it
    // is selected.
    EXPECT_EQ(control->state(), CONTROL_STATE_SELECTED | CONTROL_STATE_DISABLED);
}

TEST(UiButton, PerStateValuesFallBackToNormalAndSystemButtonsTakeTheTint) {
    auto window = std::make_shared<Window>(Size{300, 200}, 1);
    auto button = PushButton::make(ButtonType::system);
    window->addSubview(button);
    button->setTitle("Open");
    button->setTitle("Opening", CONTROL_STATE_HIGHLIGHTED);
    // This colour waits for the selected state; until `setSelected` below, the label goes on
    // showing the tint.
    button->setTitleColor(Color{1, 0, 0, 1}, CONTROL_STATE_SELECTED);
    EXPECT_EQ(button->currentTitle(), "Open");
    // No title was given for the disabled state, so the lookup falls back to the normal one. The
    // same rule gives the highlighted title just while the button is highlighted.
    EXPECT_EQ(button->title(CONTROL_STATE_DISABLED), "Open");
    button->setHighlighted(true);
    // Read without a layout pass in between: a change of state has to reach the label's text and
    // alpha at once.
    EXPECT_EQ(button->titleLabel()->text(), "Opening");
    EXPECT_DOUBLE_EQ(button->titleLabel()->alpha(), 0.2) << "a system button fades while pressed";
    button->setHighlighted(false);
    EXPECT_DOUBLE_EQ(button->titleLabel()->alpha(), 1);
    window->setTintColor(Color{0, 0.5, 0, 1});
    EXPECT_EQ(button->titleLabel()->textColor(), (Color{0, 0.5, 0, 1})) << "the tint, inherited";
    button->setSelected(true);
    EXPECT_EQ(button->titleLabel()->textColor(), (Color{1, 0, 0, 1}));
    auto custom = PushButton::make(ButtonType::custom);
    custom->setTitle("x");
    EXPECT_EQ(custom->currentTitleColor(), (Color{1, 1, 1, 1})) << "custom buttons default to white";
    // Its template image takes the tint all the same, inherited or its own, its title kept white.
    window->addSubview(custom);
    // The image is opaque black, but as a template it is drawn in the tint. That makes the image
    // view's tint worth checking apart from the title's colour, which for a custom button doesn't
    // follow the tint.
    custom->setImage(solidImage({4, 4}, {0, 0, 0, 1})->withRenderingMode(ImageRenderingMode::alwaysTemplate));
    EXPECT_EQ(custom->imageView()->tintColor(), (Color{0, 0.5, 0, 1})) << "the window's tint";
    custom->setTintColor(Color{0, 0, 1, 1});
    EXPECT_EQ(custom->imageView()->tintColor(), (Color{0, 0, 1, 1}));
    EXPECT_EQ(custom->titleLabel()->textColor(), (Color{1, 1, 1, 1}));
}

TEST(UiButton, ImageLeadsTheTitleWithinTheInsetsAndTheConfigurationPads) {
    auto window = std::make_shared<Window>(Size{300, 200}, 1);
    const auto image = ImageRenderer({20, 10}).image([](graphics::BitmapContext& c) {
        c.setFillColor({0, 0, 0, 1});
        const Rect r{{0, 0}, {20, 10}};
        c.fill(std::span(&r, 1));
    });
    auto button = PushButton::make(ButtonType::system);
    window->addSubview(button);
    button->setTitle("Go");
    button->setImage(image);
    button->setContentEdgeInsets({4, 6, 4, 6});
    // Measured without a limit from the label itself, so the sums below hold whatever font the
    // button uses.
    const Size title = button->titleLabel()->sizeThatFits({INFINITY, INFINITY});
    const Size size = button->intrinsicContentSize();
    // The horizontal insets of 6 stand on both sides of the image and the title, which touch each
    // other. The height takes the taller of the two, not their sum, plus 4 above and 4 below.
    EXPECT_DOUBLE_EQ(size.width, 6 + 20 + title.width + 6);
    EXPECT_DOUBLE_EQ(size.height, 4 + std::max(10.0, title.height) + 4);
    button->setFrame({{0, 0}, {200, 40}});
    button->layoutIfNeeded();
    // The side insets are equal, so they cancel out and the content is centred in the full width.
    // With a title 24 wide, for example, the image would start at (200 - 20 - 24) / 2 = 78 and the
    // title at 98.
    const double left = (200 - 20 - title.width) / 2;
    EXPECT_DOUBLE_EQ(button->imageView()->frame().minX(), left);
    EXPECT_DOUBLE_EQ(button->titleLabel()->frame().minX(), left + 20);
    EXPECT_DOUBLE_EQ((button->imageView()->frame().minY() + button->imageView()->frame().height() / 2), 20);
    // Right to left: the image on the right.
    button->setSemanticContentAttribute(SemanticContentAttribute::forceRightToLeft);
    // The layout is marked stale by hand after the change of direction, so that `layoutIfNeeded`
    // has work to do.
    button->setNeedsLayout();
    button->layoutIfNeeded();
    // The content block keeps its place and its two parts swap: the title now starts where the
    // image did, and the image follows it.
    EXPECT_DOUBLE_EQ(button->titleLabel()->frame().minX(), left);
    EXPECT_DOUBLE_EQ(button->imageView()->frame().minX(), left + title.width);
    // Left aligned content, and the title's own insets shift it.
    button->setSemanticContentAttribute(SemanticContentAttribute::unspecified);
    button->setContentHorizontalAlignment(ControlContentHorizontalAlignment::left);
    // The second inset is the left one and the fourth the right one. Giving 5 on the left and
    // taking 5 back on the right moves the title without narrowing it, from 26 to 31. Here the
    // setters alone must make the layout stale, as nothing else asks for one.
    button->setTitleEdgeInsets({0, 5, 0, -5});
    button->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(button->imageView()->frame().minX(), 6);
    EXPECT_DOUBLE_EQ(button->titleLabel()->frame().minX(), 6 + 20 + 5);

    // The plain configuration brings padding of its own, 12 at the sides and 7 above and below,
    // and `imagePadding` is added between the image and the title. The width is thus 52 plus the
    // title's. The title size measured on the first button is used again, so both kinds of button
    // must set "Go" in the same metrics.
    ButtonConfiguration configuration = ButtonConfiguration::plain();
    configuration.title = "Go";
    configuration.image = image;
    configuration.imagePadding = 8;
    auto configured = PushButton::make(configuration);
    window->addSubview(configured);
    const Size c = configured->intrinsicContentSize();
    EXPECT_DOUBLE_EQ(c.width, 12 + 20 + 8 + title.width + 12);
    EXPECT_DOUBLE_EQ(c.height, 7 + std::max(10.0, title.height) + 7);
}

// The lift is a point away from where the touch began, still within the button. A count of 1 rules
// out both a missed press and a second primary action for the same lift.
TEST(UiButton, ALiftInsideIsOnePrimaryAction) {
    auto window = std::make_shared<Window>(Size{300, 200}, 1);
    auto button = PushButton::make(ButtonType::system);
    button->setFrame({{10, 10}, {80, 30}});
    window->addSubview(button);
    int presses = 0;
    button->addAction(CONTROL_EVENT_PRIMARY_ACTION_TRIGGERED, [&](Control&) { ++presses; });
    sendTouch(*window, 1, TouchPhase::began, {20, 20}, 1);
    sendTouch(*window, 1, TouchPhase::ended, {21, 20}, 1.1);
    EXPECT_EQ(presses, 1);
    // The title's label takes no touches: the hit is the button.
    EXPECT_EQ(window->hitTest({50, 25}), button);
}

// The advances hb-shape gives the text in the font at its size, in points (to a hundredth).
double hbShapeWidth(const text::PlatformFont& font, const std::string& text) {
    std::string out;
    // The size is passed in hundredths of a point, 1700 for a 17 point font, so the advances
    // printed are hundredths too and the fractions survive as whole numbers. Without glyph names
    // and clusters each glyph is printed as an id, an optional offset and an advance, which is the
    // form the pattern below expects.
    const std::string command = "hb-shape --no-glyph-names --no-clusters --font-size=" +
                                std::to_string(int(std::lround(font.pointSize() * 100))) + " " +
                                pemlark::test::shellQuoted(font.face()->file().string()) + " " + pemlark::test::shellQuoted(text);
    // No real text has a negative width, so -1 marks a failed run; the caller's check that the
    // width is above zero turns it into a test failure.
    if (pemlark::test::runShell(command, &out) != 0) return -1;
    double sum = 0;
    // Captures the advance after the plus sign and skips an offset if there is one. From
    // "43+1228|72@-20,0+945" it takes 1228 and 945, which makes 2173 and a width of 21.73 points.
    const std::regex glyph(R"(\d+(?:@-?\d+,-?\d+)?\+(-?\d+))");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), glyph); it != std::sregex_iterator(); ++it)
        sum += std::stod((*it)[1]);
    return sum / 100;
}

TEST(UiLabel, OneLineIsAsWideAsHarfBuzzSaysAndItsHeightIsTheLines) {
    // The expected widths below all come from this tool, so there is nothing to compare with
    // unless the shell finds it.
    if (pemlark::test::runShell("command -v hb-shape") != 0) PEMLARK_MISSING() << "no hb-shape";
    const auto font = text::PlatformFont::systemFont(17);
    ASSERT_TRUE(font);
    // The last string has pairs such as AV and Ty, which fonts commonly kern. Where the font does,
    // a label that added up unkerned advances would come out wider than the shaped text.
    for (const char* text : {"Hello, world", "Brush size", "AVATAR Ty."}) {
        auto label = std::make_shared<Label>();
        label->setFont(font);
        label->setText(text);
        const double expected = hbShapeWidth(*font, text);
        ASSERT_GT(expected, 0);
        const Size s = label->intrinsicContentSize();
        // The tolerance allows 0.02 for each character's rounding and a point for rounding the
        // whole: 1.24 for the 12 characters of "Hello, world".
        EXPECT_NEAR(s.width, expected, 0.02 * double(std::string(text).size()) + 1) << text;
        // The descender is negative, below the baseline, so subtracting it adds its depth. The
        // font's leading has no part in the height of a single line.
        EXPECT_NEAR(s.height, std::ceil(font->ascender() - font->descender()), 1) << text;
    }
}

TEST(UiLabel, LinesWrapAndTheLastIsTruncatedAtItsHeadMiddleOrTail) {
    const auto font = text::PlatformFont::named("Liberation Sans", 20);
    ASSERT_TRUE(font);
    // The distance from one baseline to the next, leading included. It sets the height of the last
    // case below and is checked against the baselines of the lines laid out.
    const double lh = font->ascender() - font->descender() + font->leading();
    struct Case {
        const char* name;
        int64_t lines;
        LineBreakMode mode;
        double width, height;
        std::vector<std::string> expected;
        bool truncated;
    };
    const std::string text = "The quick brown fox jumps over the lazy dog";
    // A line count of 0 means no limit by number. In the last case the height is the limit: 2 * lh
    // + 1 has room for two lines but not for a third, so the result matches that of an explicit
    // limit of two. A clipped line keeps its full text and isn't reported as truncated, though it
    // is wider than 150.
    const Case cases[] = {
        {"all of it fits on one line", 1, LineBreakMode::byTruncatingTail, 1000, 30, {text}, false},
        {"the tail gives way", 1, LineBreakMode::byTruncatingTail, 150, 30, {"The quick bro\u2026"}, true},
        {"the head gives way", 1, LineBreakMode::byTruncatingHead, 150, 30, {"\u2026 over the lazy dog"}, true},
        {"the middle gives way", 1, LineBreakMode::byTruncatingMiddle, 150, 30, {"The quick\u2026lazy dog"}, true},
        {"clipped", 1, LineBreakMode::byClipping, 150, 30, {text}, false},
        {"wrapped at words", 0, LineBreakMode::byWordWrapping, 200, 1000,
         {"The quick brown fox", "jumps over the lazy", "dog"}, false},
        {"two lines, the second truncated", 2, LineBreakMode::byTruncatingTail, 200, 1000,
         {"The quick brown fox", "jumps over the lazy\u2026"}, true},
        {"as many as the height holds", 0, LineBreakMode::byTruncatingTail, 200, 2 * lh + 1,
         {"The quick brown fox", "jumps over the lazy\u2026"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto label = std::make_shared<Label>(Rect{{0, 0}, {c.width, c.height}});
        label->setFont(font);
        label->setText(text);
        label->setNumberOfLines(c.lines);
        label->setLineBreakMode(c.mode);
        const Label::TextLayout layout = label->layoutText();
        std::vector<std::string> got;
        for (const auto& l : layout.lines) {
            got.push_back(l.text);
            // A clipped line may run past the label, so the width rule is for the other modes. The
            // small margin absorbs floating point error.
            if (c.mode != LineBreakMode::byClipping) { EXPECT_LE(l.width, c.width + 1e-9) << l.text; }
        }
        // The exact break points depend on the font's advances; the truncations keep as much as fits.
        ASSERT_EQ(got.size(), c.expected.size());
        // Lines without an ellipsis must match exactly. For the others the expected string shows
        // where the cut lies, and the checks below allow the cut to move by some characters.
        for (size_t i = 0; i < got.size(); ++i) {
            if (c.expected[i].find("\u2026") == std::string::npos) {
                EXPECT_EQ(got[i], c.expected[i]);
            } else {
                // The kept text is the text's own: a prefix, a suffix or both around the ellipsis.
                const size_t at = got[i].find("\u2026");
                ASSERT_NE(at, std::string::npos) << got[i];
                // The ellipsis takes three bytes in UTF-8, so the text kept after it starts at `at
                // + 3`.
                const std::string before = got[i].substr(0, at), after = got[i].substr(at + 3);
                const std::string expectedBefore = c.expected[i].substr(0, c.expected[i].find("\u2026"));
                if (c.mode == LineBreakMode::byTruncatingHead) { EXPECT_TRUE(before.empty()); }
                if (c.mode == LineBreakMode::byTruncatingTail) { EXPECT_TRUE(after.empty()); }
                // On a single line the kept start must be a prefix of the text; an empty one, as
                // in head truncation, is found at 0 as well. With several lines it must begin
                // where the expected last line does: "jumps" is at offset 20.
                EXPECT_EQ(text.find(before), c.lines == 1 ? size_t(0) : text.find(expectedBefore.substr(0, 5))) << got[i];
                // What follows the ellipsis must be a suffix. An empty string passes too, because
                // `rfind` then gives the text's size.
                EXPECT_EQ(text.rfind(after), text.size() - after.size()) << got[i];
                // The last four characters of the expected line are left open. Of "jumps over the
                // lazy" the first 15, "jumps over the ", have to match.
                if (c.lines != 1) { EXPECT_EQ(before.substr(0, expectedBefore.size() - 4), expectedBefore.substr(0, expectedBefore.size() - 4)); }
            }
        }
        EXPECT_EQ(layout.truncated, c.truncated);
        // Lines one under another, the block centred.
        for (size_t i = 1; i < layout.lines.size(); ++i) EXPECT_NEAR(layout.lines[i].baseline - layout.lines[i - 1].baseline, lh, 1e-9);
    }
}

// A word wider than the label (a path, an id) goes on over the lines it needs, each within the
// width and none of it lost; a clipping label keeps it whole on its line.
TEST(UiLabel, AWordWiderThanTheLineIsBrokenWhereTheLineEnds) {
    const auto font = text::PlatformFont::named("Liberation Sans", 20);
    ASSERT_TRUE(font);
    const std::string word = "/tmp/Projects/E54FA7D5-23D3-41DB-871C-84246F940DA8/.pending";
    // The long word stands between ordinary ones, so the same text shows breaks at spaces as well
    // as breaks inside a word.
    const std::string text = "cannot make the folder " + word + ": Not a directory";
    for (const LineBreakMode mode : {LineBreakMode::byWordWrapping, LineBreakMode::byTruncatingTail, LineBreakMode::byClipping}) {
        SCOPED_TRACE(int(mode));
        auto label = std::make_shared<Label>(Rect{{0, 0}, {200, 1000}});
        label->setFont(font);
        label->setText(text);
        label->setNumberOfLines(0);
        label->setLineBreakMode(mode);
        const Label::TextLayout layout = label->layoutText();
        std::string joined;
        bool wider = false;
        for (const auto& line : layout.lines) {
            joined += line.text;
            wider = wider || line.width > 200 + 1e-9;
        }
        EXPECT_FALSE(layout.truncated);
        // The space at a line break need not belong to either line, so spaces are dropped from
        // both sides before comparing. What remains must be equal, which shows that no letter is
        // lost, repeated or moved.
        std::string letters = text;
        std::erase(letters, ' ');
        std::erase(joined, ' ');
        EXPECT_EQ(joined, letters) << "every letter shown, in order";
        if (mode == LineBreakMode::byClipping) {
            EXPECT_TRUE(wider) << "the word is kept whole and clipped";
        } else {
            EXPECT_FALSE(wider);
            // Checked before `front()` is used, and with enough lines to show that the word itself
            // was spread over several.
            ASSERT_GE(layout.lines.size(), 4u);
            const std::string& first = layout.lines.front().text;
            // In the text the first line is followed by a space, so it ended between words and
            // wasn't filled up with letters of the next one.
            EXPECT_TRUE(text.starts_with(first + " ")) << first << ": words still break at spaces first";
        }
    }
}

TEST(UiLabel, ShrinksToTheMinimumScaleThenTruncatesAndAlignsNaturally) {
    const auto font = text::PlatformFont::named("Liberation Sans", 20);
    ASSERT_TRUE(font);
    auto label = std::make_shared<Label>(Rect{{0, 0}, {100, 30}});
    label->setFont(font);
    label->setText("Shrinking text");
    // Taken before shrinking is switched on, as the full width at 20 points. It has to exceed the
    // label's 100, or there would be nothing to shrink.
    const double natural = label->intrinsicContentSize().width;
    ASSERT_GT(natural, 100);
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumScaleFactor(0.5);
    Label::TextLayout layout = label->layoutText();
    ASSERT_EQ(layout.lines.size(), 1u);
    // Width goes roughly with font size, so the size that fits is 20 times 100 over the natural
    // width; a natural width of 125 would give 16 points. The minimum factor of 0.5 would allow as
    // little as 10.
    EXPECT_NEAR(layout.fontSize, 20 * 100 / natural, 0.2) << "just small enough";
    EXPECT_FALSE(layout.truncated);
    EXPECT_LE(layout.lines[0].width, 100 + 0.5);
    // Shrunk to exactly its width, a line is never cut by the rounding of its measure.
    for (double width = 80; width < natural; width += 0.5) {
        // Goes through the widths by half points to meet many roundings of the fitted size. Even
        // the narrowest, 80, must be reachable above the minimum scale, which holds while the
        // natural width is under 160.
        label->setFrame({{0, 0}, {width, 30}});
        EXPECT_FALSE(label->layoutText().truncated) << width;
    }
    label->setFrame({{0, 0}, {100, 30}});
    label->setMinimumScaleFactor(0.9);
    layout = label->layoutText();
    // The floor is 0.9 * 20 = 18 points. At that size the text is still wider than 100, so the
    // label stops shrinking and truncates.
    EXPECT_DOUBLE_EQ(layout.fontSize, 18) << "no smaller than the minimum";
    EXPECT_TRUE(layout.truncated);
    // Natural alignment follows the layout direction.
    label->setText("Hi");
    layout = label->layoutText();
    // "Hi" fits, so its position shows the alignment alone: at the left edge first, and ending at
    // the right edge, 100, once the direction is reversed.
    EXPECT_DOUBLE_EQ(layout.lines[0].x, 0);
    label->setSemanticContentAttribute(SemanticContentAttribute::forceRightToLeft);
    layout = label->layoutText();
    EXPECT_DOUBLE_EQ(layout.lines[0].x + layout.lines[0].width, 100);
}

TEST(UiLabel, MultiLineIntrinsicSizeWrapsAtThePreferredWidth) {
    const auto font = text::PlatformFont::named("Liberation Sans", 20);
    ASSERT_TRUE(font);
    auto label = std::make_shared<Label>();
    label->setFont(font);
    label->setText("The quick brown fox jumps over the lazy dog");
    label->setNumberOfLines(0);
    // The label has no frame yet, so this width tells `intrinsicContentSize` where to wrap;
    // without one a multi-line text has no width of its own to break at.
    label->setPreferredMaxLayoutWidth(200);
    const Size s = label->intrinsicContentSize();
    const double lh = font->ascender() - font->descender() + font->leading();
    EXPECT_LE(s.width, 200);
    // Three lines have just two gaps between them, so one leading is taken off three full line
    // distances.
    EXPECT_NEAR(s.height, 3 * lh - font->leading(), 1);
    // Laid out by constraints with the width left free, it takes its intrinsic size.
    auto root = std::make_shared<View>(Rect{{0, 0}, {400, 300}});
    root->addSubview(label);
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    // Just the left and the top are pinned. Width and height are left to the intrinsic size, which
    // the frame must then equal exactly.
    LayoutConstraint::activate({label->leftAnchor().constraint(root->leftAnchor()), label->topAnchor().constraint(root->topAnchor())});
    root->layoutIfNeeded();
    EXPECT_EQ(label->frame().size, s);
}

// The bounding box of the pixels whose red is over half, in window pixels.
struct RedBounds {
    // The far edges are exclusive. If no pixel is red the box stays inside out, with huge starts
    // and ends of -1, and so can't equal any expected box.
    int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = -1, y1 = -1;
};
RedBounds redBox(const image::Image& image) {
    RedBounds b;
    for (int64_t y = 0; y < image.height; ++y)
        for (int64_t x = 0; x < image.width; ++x) {
            // Pixels are four bytes each in rows without padding; byte 2 is red and byte 1 green.
            const auto* p = reinterpret_cast<const uint8_t*>(image.pixels.data()) + (y * image.width + x) * 4;
            // The limit on green keeps the white background out, since its red is at full strength
            // too.
            if (p[2] > 128 && p[1] < 100) {
                // One is added for the exclusive end: a lone red pixel at x = 10 gives 10 to 11.
                b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y), b.x1 = std::max(b.x1, x + 1), b.y1 = std::max(b.y1, y + 1);
            }
        }
    return b;
}

TEST(UiImageView, ContentModesPlaceTheImage) {
    struct Case {
        ContentMode mode;
        RedBounds box;  // of a 20 × 10 red image in a 60 × 40 view at (10, 10)
    };
    // The view spans 10 to 70 across and 10 to 50 down. Aspect fit scales by the smaller ratio,
    // min(60 / 20, 40 / 10) = 3, giving 60 × 30 with 5 left above and below: 15 to 45. Aspect fill
    // scales by the larger, 4, giving 80 × 40, which reaches 10 past each side: 0 to 80. The image
    // isn't clipped to the view. The remaining modes keep 20 × 10 and just place it.
    const Case cases[] = {
        {ContentMode::scaleToFill, {10, 10, 70, 50}},   {ContentMode::scaleAspectFit, {10, 15, 70, 45}},
        {ContentMode::scaleAspectFill, {0, 10, 80, 50}}, {ContentMode::center, {30, 25, 50, 35}},
        {ContentMode::topLeft, {10, 10, 30, 20}},       {ContentMode::bottomRight, {50, 40, 70, 50}},
        {ContentMode::right, {50, 25, 70, 35}},
    };
    for (const Case& c : cases) {
        auto window = std::make_shared<Window>(Size{100, 80}, 1);
        window->setBackgroundColor(Color{1, 1, 1, 1});
        auto view = std::make_shared<ImageView>(solidImage({20, 10}, {1, 0, 0, 1}));
        view->setFrame({{10, 10}, {60, 40}});
        view->setContentMode(c.mode);
        window->addSubview(view);
        const RedBounds b = redBox(window->snapshot());
        EXPECT_EQ(b.x0, c.box.x0) << int(c.mode);
        EXPECT_EQ(b.y0, c.box.y0) << int(c.mode);
        EXPECT_EQ(b.x1, c.box.x1) << int(c.mode);
        EXPECT_EQ(b.y1, c.box.y1) << int(c.mode);
    }
}

TEST(UiImageView, TemplatesTakeTheTintAndTheNearestFilterKeepsPixelsSharp) {
    auto window = std::make_shared<Window>(Size{40, 40}, 1);
    // The source is black, so red in the snapshot can come just from the tint and not from the
    // image's own colour.
    auto view = std::make_shared<ImageView>(solidImage({10, 10}, {0, 0, 0, 1})->withRenderingMode(ImageRenderingMode::alwaysTemplate));
    view->setFrame({{0, 0}, {40, 40}});
    window->addSubview(view);
    view->setTintColor(Color{1, 0, 0, 1});
    image::Image shot = window->snapshot();
    // The pixel at (20, 20), the middle of the 40 × 40 window, away from edges that filtering
    // might soften.
    const auto* p = reinterpret_cast<const uint8_t*>(shot.pixels.data()) + (20 * 40 + 20) * 4;
    EXPECT_EQ(int(p[2]), 255);
    EXPECT_EQ(int(p[0]), 0);
    // The image's own size, although the view is stretched to 40 × 40.
    EXPECT_EQ(view->intrinsicContentSize(), (Size{10, 10}));
    // A 2 × 2 checker magnified 20 times: nearest has no grey.
    image::Image checker;
    checker.width = checker.height = 2;
    // Four pixels of four bytes, all set to opaque white. The loop below then blackens pixels 0
    // and 3, one diagonal, and leaves their fourth byte, the alpha, at 255.
    checker.pixels.assign(16, std::byte{255});
    for (int i : {0, 3})
        for (int k = 0; k < 3; ++k) checker.pixels[size_t(i * 4 + k)] = std::byte{0};
    view->setImage(Image::make(checker));
    view->setTintColor(std::nullopt);
    view->setMagnificationFilter(ContentsFilter::nearest);
    shot = window->snapshot();
    for (int64_t i = 0; i < 40 * 40; ++i) {
        // One channel is enough, because blending black with white would show as a middle value in
        // each colour.
        const int v = int(shot.pixels[size_t(i * 4)]);
        EXPECT_TRUE(v == 0 || v == 255) << i;
        // Stops at the first grey pixel, so a wrong filter gives one failure and not up to 1600.
        if (v != 0 && v != 255) break;
    }
}

TEST(UiProgressView, TheBarIsTheProgressShareFromTheLeadingEndAndAnimates) {
    // Runs what may still be queued on the main queue, so that it can't mix with this test's
    // animation.
    dispatch::drainMainQueue();
    // With the clock moved by hand the animation is read at chosen moments, without sleeping.
    dispatch::ManualClock clock;
    auto window = std::make_shared<Window>(Size{300, 100}, 1);
    auto progress = std::make_shared<ProgressView>(Rect{{0, 0}, {200, 4}});
    window->addSubview(progress);
    progress->setProgress(0.25);
    // Lays the bar out at 0.25 * 200 = 50 before the animated change, so there is a shown width
    // for the animation to start from.
    window->update();
    EXPECT_EQ(progress->bar()->frame(), (Rect{{0, 0}, {50, 4}}));
    progress->setProgress(0.75, true);
    EXPECT_EQ(progress->bar()->frame(), (Rect{{0, 0}, {150, 4}})) << "the model at once";
    EXPECT_NEAR(progress->bar()->layer().presentation(mediaTime()).bounds.width(), 50, 1e-6) << "shown from where it was";
    clock.advance(std::chrono::milliseconds(125));
    // Part of the way from 50 to 150. The bounds are wide because the timing curve isn't what is
    // tested, just that the bar is neither at its start nor at its end.
    const double half = progress->bar()->layer().presentation(mediaTime()).bounds.width();
    EXPECT_GT(half, 60);
    EXPECT_LT(half, 140);
    // 325 ms have now passed, by which time the animation must be over; draining the queue runs
    // whatever its end has posted there.
    clock.advance(std::chrono::milliseconds(200));
    dispatch::drainMainQueue();
    EXPECT_NEAR(progress->bar()->layer().presentation(mediaTime()).bounds.width(), 150, 1e-6);
    progress->setSemanticContentAttribute(SemanticContentAttribute::forceRightToLeft);
    progress->setNeedsLayout();
    progress->layoutIfNeeded();
    // The bar keeps its width of 150 and is anchored at the right, so it starts at 200 - 150 = 50.
    EXPECT_EQ(progress->bar()->frame(), (Rect{{50, 0}, {150, 4}}));
    EXPECT_EQ(progress->intrinsicContentSize().height, ProgressView::BAR_HEIGHT);
}

// A view of a fixed intrinsic size.
class Fixed final : public View {
public:
    // The frame starts empty and no size constraints are added, so a stack can both read the size
    // and stretch the view beyond it.
    explicit Fixed(Size s) : View(Rect{}), mSize(s) {}
    [[nodiscard]] Size intrinsicContentSize() const override { return mSize; }

private:
    Size mSize;
};

TEST(UiStackView, DistributionsAndAlignmentsPlaceTheArrangedViews) {
    struct Case {
        const char* name;
        StackViewDistribution distribution;
        StackViewAlignment alignment;
        std::vector<Rect> frames;  // of views 40 × 10, 20 × 20 and 60 × 30 in a 300 × 50 stack, spacing 10
    };
    using D = StackViewDistribution;
    using Al = StackViewAlignment;
    // Two gaps of 10 leave 280 for the views. With fill, the last view gets 280 - 40 - 20 = 220.
    // With equal spacing the views keep their 120 in total and the other 180 is split into two
    // gaps of 90, wider than the spacing of 10, so they start at 0, 130 and 240. Across the stack,
    // a view 10 high in the 50 starts at 0 for top, 20 for center and 40 for bottom.
    const Case cases[] = {
        // fill: the lowest hugging stretches; all equal, the last one takes it.
        {"fill", D::fill, Al::fill, {{{0, 0}, {40, 50}}, {{50, 0}, {20, 50}}, {{80, 0}, {220, 50}}}},
        {"fill equally", D::fillEqually, Al::fill, {{{0, 0}, {280.0 / 3, 50}}, {{280.0 / 3 + 10, 0}, {280.0 / 3, 50}}, {{2 * 280.0 / 3 + 20, 0}, {280.0 / 3, 50}}}},
        // In proportion to 40 : 20 : 60 of the 280 the spacing leaves.
        {"fill proportionally", D::fillProportionally, Al::top, {{{0, 0}, {280.0 / 3, 10}}, {{280.0 / 3 + 10, 0}, {140.0 / 3, 20}}, {{160, 0}, {140, 30}}}},
        {"equal spacing", D::equalSpacing, Al::center, {{{0, 20}, {40, 10}}, {{130, 15}, {20, 20}}, {{240, 10}, {60, 30}}}},
        // Centres at 20, 145 and 270.
        {"equal centering", D::equalCentering, Al::bottom, {{{0, 40}, {40, 10}}, {{135, 30}, {20, 20}}, {{240, 20}, {60, 30}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = std::make_shared<View>(Rect{{0, 0}, {400, 300}});
        auto stack = std::make_shared<StackView>();
        stack->setFrame({{0, 0}, {300, 50}});
        root->addSubview(stack);
        std::vector<std::shared_ptr<View>> views{std::make_shared<Fixed>(Size{40, 10}), std::make_shared<Fixed>(Size{20, 20}),
                                                 std::make_shared<Fixed>(Size{60, 30})};
        for (const auto& v : views) stack->addArrangedSubview(v);
        stack->setSpacing(10);
        stack->setDistribution(c.distribution);
        stack->setAlignment(c.alignment);
        // The stack's settings were made after its views were added; one pass from the root has to
        // bring all of it into the frames.
        root->layoutIfNeeded();
        for (size_t i = 0; i < views.size(); ++i) {
            const Rect f = views[i]->frame();
            EXPECT_NEAR(f.minX(), c.frames[i].minX(), 1e-6) << i;
            EXPECT_NEAR(f.minY(), c.frames[i].minY(), 1e-6) << i;
            EXPECT_NEAR(f.width(), c.frames[i].width(), 1e-6) << i;
            EXPECT_NEAR(f.height(), c.frames[i].height(), 1e-6) << i;
        }
    }
}

// With the spacing distributions the room left over goes between the views; a lone view of a
// fixed size cannot stretch to the far edge: it stays at the leading one, and nothing gives way.
TEST(UiStackView, ALoneFixedViewOfASpacingDistributionKeepsItsSize) {
    std::vector<std::string> refused;
    // The handler is set for the whole process and refers to a local vector, so it must be taken
    // off before the test returns. The checks in between are EXPECTs, which don't leave early; an
    // ASSERT there could skip the reset.
    setLayoutConflictHandler([&](const LayoutConstraint& c) { refused.push_back(c.description()); });
    for (const auto distribution : {StackViewDistribution::equalSpacing, StackViewDistribution::equalCentering}) {
        auto root = std::make_shared<View>(Rect{{0, 0}, {400, 300}});
        auto stack = std::make_shared<StackView>();
        stack->setFrame({{0, 0}, {300, 50}});
        root->addSubview(stack);
        stack->setDistribution(distribution);
        stack->setAlignment(StackViewAlignment::center);
        auto lone = std::make_shared<View>(Rect{});
        stack->addArrangedSubview(lone);
        // This view has real size constraints, not just an intrinsic size, so stretching it to
        // both edges of the stack would be a conflict and reach the handler.
        LayoutConstraint::activate({lone->widthAnchor().constraintEqualToConstant(60),
                                    lone->heightAnchor().constraintEqualToConstant(20)});
        root->layoutIfNeeded();
        // Centred across the stack, (50 - 20) / 2 = 15, and at the leading edge along it.
        EXPECT_EQ(lone->frame(), (Rect{{0, 15}, {60, 20}}));
        // A second view: the two reach both edges again.
        auto second = std::make_shared<Fixed>(Size{40, 10});
        stack->addArrangedSubview(second);
        root->layoutIfNeeded();
        EXPECT_EQ(lone->frame().minX(), 0);
        EXPECT_NEAR(second->frame().maxX(), 300, 1e-6);
    }
    setLayoutConflictHandler(nullptr);
    // The message is evaluated just when the check fails, so `front()` is called on a vector that
    // has an element.
    EXPECT_TRUE(refused.empty()) << refused.front();
}

TEST(UiStackView, HiddenViewsCollapseCustomSpacingAndMarginsAndVerticalStacks) {
    auto root = std::make_shared<View>(Rect{{0, 0}, {400, 300}});
    auto stack = std::make_shared<StackView>();
    stack->setFrame({{0, 0}, {100, 200}});
    root->addSubview(stack);
    stack->setAxis(LayoutAxis::vertical);
    stack->setAlignment(StackViewAlignment::leading);
    auto a = std::make_shared<Fixed>(Size{30, 20}), b = std::make_shared<Fixed>(Size{40, 20}), c = std::make_shared<Fixed>(Size{50, 20});
    for (const auto& v : {a, b, c}) stack->addArrangedSubview(v);
    // Hugging less than the others makes this view the one that takes the spare height.
    c->setContentHuggingPriority(200, LayoutAxis::vertical);
    stack->setSpacing(5);
    stack->setCustomSpacing(12, *a);
    root->layoutIfNeeded();
    // The first view ends at 20 and its custom gap of 12 puts the second at 32. That ends at 52,
    // and the ordinary spacing of 5 puts the third at 57, with 200 - 57 = 143 left for it.
    EXPECT_EQ(a->frame(), (Rect{{0, 0}, {30, 20}}));
    EXPECT_EQ(b->frame(), (Rect{{0, 32}, {40, 20}}));
    EXPECT_EQ(c->frame(), (Rect{{0, 57}, {50, 143}})) << "the least hugging one stretches";
    b->setHidden(true);
    root->layoutIfNeeded();
    // The first view's custom gap now leads to the next visible one: 20 + 12 = 32, leaving 168.
    // The spacing of 5 went with the hidden view.
    EXPECT_EQ(c->frame(), (Rect{{0, 32}, {50, 168}})) << "no room and no spacing for the hidden one";
    stack->setLayoutMarginsRelativeArrangement(true);
    stack->setLayoutMargins({4, 6, 4, 6});
    root->layoutIfNeeded();
    // The margins begin with the top and the left, so 4 goes to y and 6 to x.
    EXPECT_EQ(a->frame(), (Rect{{6, 4}, {30, 20}}));
    // A removed view leaves the arrangement.
    a->removeFromSuperview();
    root->layoutIfNeeded();
    // The hidden view still counts as arranged, so two remain. It takes no room, and the custom
    // gap left with the view it belonged to, so the last view starts right at the top margin of 4.
    EXPECT_EQ(stack->arrangedSubviews().size(), 2u);
    EXPECT_EQ(c->frame().minY(), 4);
}

// Setting a stack's spacing after a view to what it is already, or clearing one it does not
// have, is no change: nothing is solved again (a toolbar re-sets its spacings at every refresh).
TEST(UiStackView, CustomSpacingSetToItsValueSolvesNothingAgain) {
    auto root = std::make_shared<View>(Rect{{0, 0}, {400, 300}});
    auto stack = std::make_shared<StackView>();
    stack->setFrame({{0, 0}, {300, 50}});
    root->addSubview(stack);
    stack->setAlignment(StackViewAlignment::leading);
    auto a = std::make_shared<Fixed>(Size{30, 20}), b = std::make_shared<Fixed>(Size{40, 20});
    for (const auto& v : {a, b}) stack->addArrangedSubview(v);
    stack->setCustomSpacing(12, *a);
    root->layoutIfNeeded();
    // The count is taken after the first layout, so what is compared below is just the work the
    // repeated settings cause.
    const uint64_t solved = LayoutEngine::groupSolves(*root);
    stack->setCustomSpacing(12, *a);
    // A negative spacing clears a custom one, and this view has none to clear.
    stack->setCustomSpacing(-1, *b);
    root->layoutIfNeeded();
    EXPECT_EQ(LayoutEngine::groupSolves(*root), solved);
    EXPECT_EQ(b->frame().minX(), 42);
    // A real change must raise the count. Without this the equality above would also hold for a
    // counter that never moves. The second view shows it too, going from 30 + 12 = 42 to 30 + 20 =
    // 50.
    stack->setCustomSpacing(20, *a);
    root->layoutIfNeeded();
    EXPECT_GT(LayoutEngine::groupSolves(*root), solved);
    EXPECT_EQ(b->frame().minX(), 50);
}

}  // namespace
}  // namespace pemlark::ui
