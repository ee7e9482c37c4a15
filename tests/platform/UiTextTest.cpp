// Text editing in a headless window: the input method's compositions over emoji and combining
// marks, caret moves by character, selection by keys and pointer, the editing shortcuts through
// the pasteboard, a field's delegate and events, a text view's wrapped lines, the search bar,
// the caret's blinking on the manual clock, the windowing system's text input following the
// first responder, and the fields drawn in light and dark.
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/image/Image.hpp"
#include "platform/text/PlatformFont.hpp"
#include "platform/ui/controls/SearchBar.hpp"
#include "platform/ui/controls/TextField.hpp"
#include "platform/ui/controls/TextView.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/core/SystemColors.hpp"
#include "platform/ui/input/Pasteboard.hpp"
#include "platform/ui/window/InteractiveWindow+Private.hpp"
#include "platform/ui/window/ViewController.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace pemlark::ui {
namespace {

using graphics::Point;
using graphics::Rect;
using graphics::Size;

constexpr uint32_t TEXT_CMD = KEY_MODIFIER_COMMAND, TEXT_SHIFT = KEY_MODIFIER_SHIFT;

// Puts the same string in both character fields whatever the modifiers, so a shifted key here
// carries no shifted character: the tests pass Shift through modifierFlags alone. The code stays 0
// for the arrows and the shortcut letters, which are recognised by their input string.
Key textKey(std::string_view input, uint32_t modifiers = 0, int64_t code = 0) {
    Key k;
    k.charactersIgnoringModifiers = std::string(input);
    k.characters = std::string(input);
    k.modifierFlags = modifiers;
    k.keyCode = code;
    return k;
}
double midX(const Rect& r) { return r.minX() + r.width() / 2; }
double midY(const Rect& r) { return r.minY() + r.height() / 2; }

// These two carry a key code as well as a character, unlike the other keys the tests build.
const Key BACKSPACE = textKey("\b", 0, KEYBOARD_BACKSPACE);
const Key RETURN = textKey("\r", 0, KEYBOARD_RETURN);

// Notes a field's delegate calls and its editing events.
class FieldLog final : public TextFieldDelegate {
public:
    // Calls are appended in the order they arrive, so comparing the whole vector checks the
    // sequence as well as the set of calls.
    std::vector<std::string> calls;
    bool refuseDigits = false;
    // The comma operator runs push_back, whose result is void, and then yields true as the answer
    // to the field.
    bool textFieldShouldBeginEditing(TextField&) override { return calls.push_back("shouldBegin"), true; }
    void textFieldDidBeginEditing(TextField&) override { calls.push_back("didBegin"); }
    void textFieldDidEndEditing(TextField&) override { calls.push_back("didEnd"); }
    // Logs the replacement before deciding, so a refused change still appears in calls. With
    // refuseDigits set, "1" is logged as "change:1" and answered with false, while "a" is answered
    // with true.
    bool shouldChangeCharacters(TextField&, Utf16Range, std::string_view replacement) override {
        calls.push_back("change:" + std::string(replacement));
        return !(refuseDigits && replacement.find_first_of("0123456789") != std::string_view::npos);
    }
    bool textFieldShouldReturn(TextField&) override { return calls.push_back("shouldReturn"), true; }
};

// Holds a window with one bordered field, driven through the window's own entry points for keys,
// text and touches, so that the tests cover the routing to the first responder as well as the
// field's editing.
class UiText : public ::testing::Test {
public:
    void SetUp() override {
        // Scale 1 makes a point equal to a pixel, which lets inkColumns use view coordinates
        // directly as picture columns and rows.
        window = std::make_shared<Window>(Size{480, 320}, 1);
        root = std::make_shared<ViewController>();
        window->setRootViewController(root);
        // Installed before the field exists, so that no report about the text input is missed. The
        // handler writes through this, so it relies on the fixture outliving the window.
        window->setTextInputHandler([this](const std::optional<Rect>& caret) { inputRects.push_back(caret); });
        field = std::make_shared<TextField>(Rect{{20, 20}, {300, 34}});
        field->setBorderStyle(TextBorderStyle::roundedRect);
        field->setAccessibilityIdentifier("field");
        root->view()->addSubview(field);
        window->layoutIfNeeded();
    }
    // The window is let go first and the queue drained afterwards, so work still queued runs while
    // the clock and the other members exist.
    void TearDown() override {
        window.reset();
        testkit::drainAll();
    }
    // Sends the press without a matching release, so what the tests expect of a key has to happen
    // when it goes down.
    void press(const Key& k) { window->sendKey(PressPhase::began, k, false, mediaTime()); }
    void type(std::string_view text) { window->sendText(text); }
    // Takes a point in window coordinates, so callers convert from the field first, passing
    // nullptr as the target view. The press and the release share one identifier and one place,
    // 0.05 seconds apart.
    void tapAt(Point p) {
        const double t = mediaTime();
        test::sendTouch(*window, 1, TouchPhase::began, p, t, TouchType::pencil);
        test::sendTouch(*window, 1, TouchPhase::ended, p, t + 0.05, TouchType::pencil);
    }
    Utf16Range selection() const { return field->selectedRange(); }

    // Declared first, so it is constructed before the window and destroyed after the other
    // members. Blink timing then depends on the test advancing it and not on real time.
    dispatch::ManualClock clock;
    std::shared_ptr<Window> window;
    std::shared_ptr<ViewController> root;
    std::shared_ptr<TextField> field;
    // Holds the reports of the text input handler, oldest first. An entry without a value means
    // that text input was turned off.
    std::vector<std::optional<Rect>> inputRects;
};

TEST_F(UiText, CompositionsOverEmojiAndCombiningMarksCommitOrWithdrawWhole) {
    // The windowing system gives the composition's cursor in code points; the text counts code
    // units, and caret moves go by whole characters.
    struct Case {
        const char* label;
        const char* before;       // the field's text, the caret at its end
        const char* composing;    // the composition
        int64_t cursor, length;   // in code points of the composition
        // Both ranges are a location and a length. In "an emoji composed" the thumb and its skin
        // tone are two code points but two surrogate pairs, so after "x" the marked range is {1,
        // 4}, and cursor 2 lands at 1 + 4 = 5.
        Utf16Range marked;        // in code units of the text
        Utf16Range selected;
        // Has to begin with the bytes of before, because the loop cuts that prefix off to find
        // what to commit.
        const char* committed;    // the text after the composition's text comes
    };
    const Case cases[] = {
        {"plain", "ab", "ka", 2, 0, {2, 2}, {4, 0}, "abか"},
        {"after an emoji", "\xF0\x9F\x98\x80", "ni", 1, 1, {2, 2}, {3, 1}, "\xF0\x9F\x98\x80に"},
        {"an emoji composed", "x", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 2, 0, {1, 4}, {5, 0}, "x\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"},
        {"combining marks", "e\xCC\x81", "a\xCC\x8A", 1, 1, {2, 2}, {3, 1}, "e\xCC\x81\xC3\xA5"},
    };
    ASSERT_TRUE(field->becomeFirstResponder());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Starts the case afresh with the caret after the text. The marked ranges depend on that,
        // since their locations equal the length of before in code units.
        field->setText(c.before);
        window->sendMarkedText(c.composing, c.cursor, c.length);
        // Fatal on failure, because the next line dereferences the range.
        ASSERT_TRUE(field->markedRange());
        EXPECT_EQ(*field->markedRange(), c.marked);
        EXPECT_EQ(selection(), c.selected);
        // The composition counts as part of the text while it is still marked.
        EXPECT_EQ(field->text(), std::string(c.before) + c.composing);
        // A key the composition takes edits nothing of the text.
        press(BACKSPACE);
        EXPECT_EQ(field->text(), std::string(c.before) + c.composing);
        // Cuts by bytes of UTF-8, not by characters. For "plain" it drops the 2 bytes of "ab" and
        // leaves the one kana, which is then typed in place of the marked "ka".
        const std::string commit = std::string(c.committed).substr(std::string(c.before).size());
        type(commit);
        EXPECT_FALSE(field->markedRange());
        EXPECT_EQ(field->text(), c.committed);
        // The caret is expected after the committed text, counted in UTF-16 units. For "plain"
        // that is 2 + 1 = 3, though the kana takes three bytes in UTF-8.
        EXPECT_EQ(selection(), (Utf16Range{int64_t(field->utf16Text().size()), 0}));
        // Undo takes the whole composition back at once.
        field->undo();
        EXPECT_EQ(field->text(), c.before);
        // A withdrawn composition leaves the text as it was.
        window->sendMarkedText(c.composing, c.cursor, c.length);
        // An empty composition is the withdrawal: it removes the marked text and commits nothing.
        window->sendMarkedText("", 0, 0);
        EXPECT_FALSE(field->markedRange());
        EXPECT_EQ(field->text(), c.before);
    }
}

// Text wider than a field that is not being edited shows from its start (edited, it scrolls to
// the caret); a field that adjusts its font draws it smaller to fit, down to the minimum size.
TEST_F(UiText, WideTextShowsFromItsStartAndShrinksToFitWhereAsked) {
    auto narrow = std::make_shared<TextField>(Rect{{20, 80}, {80, 24}});
    narrow->setFont(text::PlatformFont::systemFont(18));
    narrow->setTextAlignment(TextAlignment::left);
    narrow->setText("Gaussian Blur");
    root->view()->addSubview(narrow);
    window->layoutIfNeeded();
    const Rect box = narrow->textRect();
    // Caret rectangles are in the field's own coordinates, as textRect is, so the two compare
    // without conversion. The lambda asks again at each call, so it reflects the font size and
    // scrolling of that moment.
    const auto at = [&](int64_t index) { return narrow->caretRect(*TextOffsetPosition::make(index)); };
    // The name is plain ASCII, so its 13 bytes are also 13 code units and the count serves as a
    // text offset.
    const int64_t end = int64_t(std::string_view("Gaussian Blur").size());
    EXPECT_NEAR(at(0).minX(), box.minX(), 1) << "the start shows";
    EXPECT_GT(at(end).minX(), box.maxX()) << "at its size the end lies beyond the field";

    narrow->setAdjustsFontSizeToFitWidth(true);
    narrow->setMinimumFontSize(6);
    EXPECT_NEAR(at(0).minX(), box.minX(), 1);
    EXPECT_LE(at(end).minX(), box.maxX() + 1) << "smaller, the whole name fits";
    // One point below the font's 18 allows hardly any shrinking, so the text overflows again,
    // which shows that the minimum wins over fitting.
    narrow->setMinimumFontSize(17);
    EXPECT_GT(at(end).minX(), box.maxX()) << "never below the minimum";

    // Edited, the field scrolls to keep the caret in view.
    ASSERT_TRUE(narrow->becomeFirstResponder());
    // An empty selection at the end is a caret there. Bringing it into the box has to push the
    // start out on the left, because the text is still wider than the field.
    narrow->setSelectedRange({end, 0});
    EXPECT_LE(at(end).maxX(), box.maxX() + 1);
    EXPECT_LT(at(0).minX(), box.minX()) << "the start scrolled out";
    narrow->resignFirstResponder();
}

// Where a field's text is drawn: the columns of the window's picture with dark ink in the row band.
std::vector<bool> inkColumns(Window& window, double top, double bottom) {
    window.layoutIfNeeded();
    const auto png = window.snapshotPNG();
    EXPECT_TRUE(png.ok());
    if (!png.ok()) return {};
    const auto picture = image::decodePNG(*png);
    EXPECT_TRUE(picture.ok());
    if (!picture.ok()) return {};
    std::vector<bool> ink(size_t(picture->width), false);
    // The picture's height also bounds the band, so one reaching past the bottom edge reads no
    // pixels outside the picture.
    for (int64_t y = int64_t(top); y < int64_t(bottom) && y < int64_t(picture->height); ++y)
        for (int64_t x = 0; x < int64_t(picture->width); ++x) {
            // Pixels lie row by row, four bytes each. In a picture 480 wide, column 20 of row 80
            // begins at (80 * 480 + 20) * 4 = 153680. The first byte alone tells dark from light,
            // which is enough for the black text on white that the caller sets up.
            const size_t at = size_t((y * int64_t(picture->width) + x) * 4);
            ink[size_t(x)] = ink[size_t(x)] || std::to_integer<int>(picture->pixels[at]) < 128;
        }
    return ink;
}

TEST_F(UiText, TextKeepsOffTheLeadingInsetAndEndsInAnEllipsisUntilEdited) {
    root->view()->setBackgroundColor(Color{1, 1, 1, 1});
    field->removeFromSuperview();
    auto narrow = std::make_shared<TextField>(Rect{{20, 80}, {160, 24}});
    narrow->setTextColor(Color{0, 0, 0, 1});
    narrow->setTextAlignment(TextAlignment::right);
    narrow->setLeadingTextInset(60);
    root->view()->addSubview(narrow);
    // In the field's coordinates. The field begins at window column 20, so text may occupy columns
    // 20 + 60 = 80 up to 180, and the ink limits below follow from those two numbers.
    EXPECT_EQ(narrow->textRect(), (Rect{{60, 0}, {100, 24}}));
    // Looks at columns 0 to x - 1, so ink in column x itself does not count.
    const auto inkLeftOf = [](const std::vector<bool>& ink, size_t x) { return std::find(ink.begin(), ink.begin() + x, true) != ink.begin() + x; };
    // Counts down with x one past the column under test, so the unsigned index stops at 0 without
    // wrapping. The result is 0 for a picture without ink too, so an upper limit on it means
    // something only beside a check that ink exists.
    const auto lastInk = [](const std::vector<bool>& ink) {
        for (size_t x = ink.size(); x > 0; --x)
            if (ink[x - 1]) return x - 1;
        return size_t(0);
    };

    narrow->setText("42");
    const std::vector<bool> shortText = inkColumns(*window, 80, 104);
    EXPECT_FALSE(inkLeftOf(shortText, 150)) << "a short value at the right";
    EXPECT_GT(lastInk(shortText), 170u);

    // Too long for the 100 points of room. Right alignment would push the overflow out on the left
    // and into the inset, which the next checks rule out.
    narrow->setText("100000002004087734272");
    const std::vector<bool> wide = inkColumns(*window, 80, 104);
    EXPECT_FALSE(inkLeftOf(wide, 80)) << "nothing in the inset";
    EXPECT_TRUE(inkLeftOf(wide, 100)) << "the text starts at the inset";
    EXPECT_LE(lastInk(wide), 180u) << "and ends inside the field";

    // Edited, the whole text is there to scroll through: no ellipsis, still nothing in the inset.
    ASSERT_TRUE(narrow->becomeFirstResponder());
    const std::vector<bool> edited = inkColumns(*window, 80, 104);
    EXPECT_FALSE(inkLeftOf(edited, 80));
    EXPECT_NE(edited, wide) << "the ellipsis gives way to the digits";
    narrow->resignFirstResponder();
    // Ending the editing has to bring back the same columns, so neither the scroll position nor
    // the caret may linger in the drawing.
    EXPECT_EQ(inkColumns(*window, 80, 104), wide);

    // The field is 160 wide, so a plain subtraction would give -340; the width is held at 0.
    narrow->setLeadingTextInset(500);
    EXPECT_EQ(narrow->textRect().width(), 0) << "an inset wider than the field leaves no room";
}

TEST_F(UiText, CaretAndSelectionMoveByCharactersWithTheKeysAndThePointer) {
    ASSERT_TRUE(field->becomeFirstResponder());
    // A family emoji (7 code units, one character), e with an accent (2 units), "z".
    field->setText("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7" "e\xCC\x81z");
    // The family is three surrogate pairs and two joiners, 3 * 2 + 2 = 8 units; e with its mark
    // adds 2 and z adds 1. The places a caret may stop are therefore 0, 8, 10 and 11, and the
    // steps below land on no others.
    ASSERT_EQ(field->utf16Text().size(), 11u);
    const Key left = textKey(KEY_INPUT_LEFT_ARROW), right = textKey(KEY_INPUT_RIGHT_ARROW);
    struct Step {
        Key key;
        Utf16Range after;
    };
    // The steps form one sequence, each starting from the state the one before left, so their
    // order matters. The caret begins at 11. The two backspaces remove "z" and then e together
    // with its mark, and the last delete takes the whole family, leaving the text empty.
    const Step steps[] = {
        {left, {10, 0}},
        {left, {8, 0}},
        {left, {0, 0}},
        {left, {0, 0}},
        {textKey(KEY_INPUT_RIGHT_ARROW, TEXT_SHIFT), {0, 8}},
        {textKey(KEY_INPUT_RIGHT_ARROW, TEXT_SHIFT), {0, 10}},
        {right, {10, 0}},  // collapses to the selection's end
        {textKey(KEY_INPUT_HOME, TEXT_SHIFT), {0, 10}},
        {textKey(KEY_INPUT_END), {11, 0}},
        {BACKSPACE, {10, 0}},
        {BACKSPACE, {8, 0}},
        {textKey(KEY_INPUT_HOME), {0, 0}},
        {textKey(KEY_INPUT_DELETE), {0, 0}},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        press(steps[i].key);
        EXPECT_EQ(selection(), steps[i].after);
    }
    EXPECT_EQ(field->text(), "");

    // The pointer: a tap places the caret nearest it, a drag selects from the press.
    field->setText("hello world");
    const Rect r = field->textRect();
    // One point inside the right edge still hits the field, far beyond the short text, so the
    // nearest caret place is the end, 11.
    tapAt(field->convertToView(Point{r.maxX() - 1, midY(r)}, nullptr));
    EXPECT_EQ(selection(), (Utf16Range{11, 0}));
    tapAt(field->convertToView(Point{r.minX(), midY(r)}, nullptr));
    EXPECT_EQ(selection(), (Utf16Range{0, 0}));
    const double t = mediaTime();
    const Point from = field->convertToView(Point{r.minX(), midY(r)}, nullptr);
    const Point to = field->convertToView(Point{r.maxX() - 1, midY(r)}, nullptr);
    test::sendTouch(*window, 2, TouchPhase::began, from, t, TouchType::pencil);
    test::sendTouch(*window, 2, TouchPhase::moved, to, t + 0.05, TouchType::pencil);
    test::sendTouch(*window, 2, TouchPhase::ended, to, t + 0.1, TouchType::pencil);
    // The anchor stays where the press came down and the other end follows the move, giving
    // location 0 and length 11.
    EXPECT_EQ(selection(), (Utf16Range{0, 11}));
}

TEST_F(UiText, TheEditingShortcutsGoThroughThePasteboardAndUndo) {
    ASSERT_TRUE(field->becomeFirstResponder());
    type("one");
    type(" two");
    // The seven units are "one" and " two", which arrived as two separate insertions.
    press(textKey("a", TEXT_CMD));
    EXPECT_EQ(selection(), (Utf16Range{0, 7}));
    press(textKey("c", TEXT_CMD));
    EXPECT_EQ(Pasteboard::general().string(), "one two");
    press(textKey("x", TEXT_CMD));
    EXPECT_EQ(field->text(), "");
    // The cut left the same string on the pasteboard, so pasting twice gives it twice.
    press(textKey("v", TEXT_CMD));
    press(textKey("v", TEXT_CMD));
    EXPECT_EQ(field->text(), "one twoone two");
    // A single line takes only the first line of what is pasted.
    Pasteboard::general().setString("three\nfour");
    press(textKey("v", TEXT_CMD));
    EXPECT_EQ(field->text(), "one twoone twothree");
    press(textKey("z", TEXT_CMD));
    EXPECT_EQ(field->text(), "one twoone two");
    // These three undo the second paste, the first paste and the cut, in that order: "one twoone
    // two" becomes "one two", then empty, then "one two" again.
    press(textKey("z", TEXT_CMD));
    press(textKey("z", TEXT_CMD));
    press(textKey("z", TEXT_CMD));
    EXPECT_EQ(field->text(), "one two") << "the typed text undoes as one, the cut after it";
    // Shift turns undo into redo. The step undone last was the cut, so it is the one made again
    // and the text is empty.
    press(textKey("z", TEXT_CMD | TEXT_SHIFT));
    EXPECT_EQ(field->text(), "");
    // Not editing, the shortcuts are not the field's.
    ASSERT_TRUE(field->resignFirstResponder());
    // A string not used before, so a paste that wrongly reached the field would show in its text.
    Pasteboard::general().setString("late");
    press(textKey("v", TEXT_CMD));
    EXPECT_EQ(field->text(), "");
}

TEST_F(UiText, AFieldAsksItsDelegateAndTellsItsEditingEvents) {
    auto log = std::make_shared<FieldLog>();
    field->setDelegate(log);
    std::vector<std::string> events;
    // Builds an action that records its name. The name is captured by value because the parameter
    // is gone by the time the event fires, while events is shared by reference so that all four
    // actions write into one list.
    const auto note = [&](std::string name) { return [&events, name](Control&) { events.push_back(name); }; };
    field->addAction(CONTROL_EVENT_EDITING_DID_BEGIN, note("begin"));
    field->addAction(CONTROL_EVENT_EDITING_CHANGED, note("changed"));
    field->addAction(CONTROL_EVENT_EDITING_DID_END, note("end"));
    field->addAction(CONTROL_EVENT_EDITING_DID_END_ON_EXIT, note("exit"));

    tapAt(field->convertToView(Point{midX(field->bounds()), midY(field->bounds())}, nullptr));
    ASSERT_TRUE(field->isEditing());
    log->refuseDigits = true;
    type("a");
    type("1");
    type("b");
    EXPECT_EQ(field->text(), "ab") << "the refused change is not made";
    press(RETURN);
    EXPECT_FALSE(field->isEditing()) << "Return ends the editing";
    EXPECT_EQ(log->calls, (std::vector<std::string>{"shouldBegin", "didBegin", "change:a", "change:1", "change:b",
                                                     "shouldReturn", "didEnd"}));
    // Three insertions give two "changed" events, since the refused "1" altered nothing. Return
    // reports "exit" before "end".
    EXPECT_EQ(events, (std::vector<std::string>{"begin", "changed", "changed", "exit", "end"}));
    // The program's own change asks nobody.
    field->setText("set");
    // The count is still the seven calls listed above, so setText went past
    // shouldChangeCharacters.
    EXPECT_EQ(log->calls.size(), 7u);
}

TEST_F(UiText, TextInputIsOnOnlyWhileAFieldIsFirstResponderWithItsRectAtTheCaret) {
    // Building the window and adding the field must not report anything by themselves; the first
    // report comes with the first responder.
    EXPECT_TRUE(inputRects.empty());
    ASSERT_TRUE(field->becomeFirstResponder());
    ASSERT_FALSE(inputRects.empty());
    ASSERT_TRUE(inputRects.back());
    // Copied out, because typing may append to the vector and move its elements.
    const Rect empty = *inputRects.back();
    type("wide text");
    ASSERT_TRUE(inputRects.back());
    EXPECT_GT(inputRects.back()->minX(), empty.minX()) << "the rectangle follows the caret";
    EXPECT_GE(inputRects.back()->minY(), field->frame().minY());
    EXPECT_LE(inputRects.back()->maxY(), field->frame().maxY());
    ASSERT_TRUE(field->resignFirstResponder());
    ASSERT_FALSE(inputRects.back()) << "off with no text input first";
    // Text from the input method with nothing to take it goes nowhere.
    type("lost");
    EXPECT_EQ(field->text(), "wide text");
}

TEST_F(UiText, TheCaretBlinksWhileEditedAndStopsBlinkingShownAfterTenSeconds) {
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(field->isCaretShown());
    EXPECT_TRUE(field->isCaretBlinking());
    // The small extra puts the clock just past the moment of the first blink, so the check does
    // not hang on rounding.
    testkit::advanceAndDrainSeconds(clock, EditableText::CARET_BLINK_INTERVAL + 0.01);
    EXPECT_FALSE(field->isCaretShown()) << "blinked off";
    // Advances one interval at a time and drains after each, so a blink that schedules the next
    // one gets its turn. The caret must end up shown whichever half of the blink it stopped in.
    for (int i = 0; i < 20; ++i) testkit::advanceAndDrainSeconds(clock, EditableText::CARET_BLINK_INTERVAL);
    EXPECT_FALSE(field->isCaretBlinking());
    EXPECT_TRUE(field->isCaretShown()) << "stays shown";
    // A key wakes it again.
    type("k");
    EXPECT_TRUE(field->isCaretBlinking());
    ASSERT_TRUE(field->resignFirstResponder());
    EXPECT_FALSE(field->isCaretBlinking());
    EXPECT_FALSE(field->isCaretShown());
}

TEST_F(UiText, ATextViewWrapsItsLinesAndReturnBreaksThem) {
    auto view = TextView::make({{20, 80}, {200, 120}});
    view->setAccessibilityIdentifier("notes");
    root->view()->addSubview(view);
    window->layoutIfNeeded();
    ASSERT_TRUE(view->becomeFirstResponder());
    type("one two three four five six seven eight nine ten");
    // In a text view Return inserts a line feed, though the key itself carries a carriage return;
    // in the single-line field it ends the editing.
    press(RETURN);
    type("last");
    EXPECT_EQ(view->text(), "one two three four five six seven eight nine ten\nlast");
    window->layoutIfNeeded();
    // Covers the whole text, so the rectangles give the laid-out lines from top to bottom, and the
    // checks below use lines[0] and lines[1] as the first two.
    const auto lines = view->selectionRects(*TextOffsetRange::make(0, int64_t(view->utf16Text().size())));
    ASSERT_GE(lines.size(), 3u) << "wrapped at the width, then the break";
    for (const TextSelectionRect& l : lines) {
        EXPECT_GE(l.rect.minX(), TextView::DEFAULT_CONTAINER_INSET.left - 0.5);
        EXPECT_LE(l.rect.maxX(), 200 - TextView::DEFAULT_CONTAINER_INSET.right + 0.5);
    }
    // Up from the last line keeps the caret's column on the line above.
    press(textKey(KEY_INPUT_HOME));
    const int64_t lastStart = view->selectedRange().location;
    // "last" is 4 units long. The first paragraph has 48 and the break is one more, so the last
    // line starts at 49 of 53.
    EXPECT_EQ(lastStart, int64_t(view->utf16Text().size()) - 4);
    press(textKey(KEY_INPUT_UP_ARROW));
    // Offset 48 is the end of the line above, just before the break. Landing below it shows that
    // the caret kept its column and did not merely step back over the break.
    EXPECT_LT(view->selectedRange().location, lastStart - 1);
    const Rect up = view->caretRect(*TextOffsetPosition::make(view->selectedRange().location));
    EXPECT_LE(up.minX(), TextView::DEFAULT_CONTAINER_INSET.left + 2) << "at the start of the wrapped line";
    EXPECT_NEAR(up.minY(), lines[1].rect.minY(), 0.5);
    // End stays on the wrapped line, before the space it wrapped at.
    press(textKey(KEY_INPUT_END));
    EXPECT_EQ(view->selectedRange().location, lastStart - 1) << "a hard break ends the second line";
    // The first Up reaches the top line and the second finds no line above it, so End then works
    // on the first line.
    press(textKey(KEY_INPUT_UP_ARROW));
    press(textKey(KEY_INPUT_UP_ARROW));
    press(textKey(KEY_INPUT_END));
    const Rect end = view->caretRect(*TextOffsetPosition::make(view->selectedRange().location));
    EXPECT_NEAR(end.minY(), lines[0].rect.minY(), 0.5);
    // The text is ASCII, so the code unit offset can be used as a byte index here. The caret stops
    // before the space, and an offset after it would be the start of the next line.
    EXPECT_EQ(view->text().substr(size_t(view->selectedRange().location), 1), " ");
}

// Records the bar's calls in one list, with the text taken along on a change, so the order between
// editing, searching and cancelling can be compared at once.
class SearchLog final : public SearchBarDelegate {
public:
    std::vector<std::string> calls;
    void searchBarTextDidBeginEditing(SearchBar&) override { calls.push_back("begin"); }
    void searchBarTextDidChange(SearchBar&, const std::string& text) override { calls.push_back("text:" + text); }
    void searchBarTextDidEndEditing(SearchBar&) override { calls.push_back("end"); }
    void searchBarSearchButtonClicked(SearchBar&) override { calls.push_back("search"); }
    void searchBarCancelButtonClicked(SearchBar&) override { calls.push_back("cancel"); }
};

TEST_F(UiText, TheSearchBarTellsItsDelegate) {
    auto bar = SearchBar::make({{0, 200}, {480, SearchBar::HEIGHT}});
    auto log = std::make_shared<SearchLog>();
    bar->setDelegate(log);
    bar->setShowsCancelButton(true);
    root->view()->addSubview(bar);
    window->layoutIfNeeded();
    // The bar's parts are reached by identifier through the window, so the test touches them as a
    // pointer would and needs no accessor on the bar.
    const auto fieldView = window->find("searchBar.field");
    ASSERT_TRUE(fieldView);
    tapAt(fieldView->convertToView(Point{10, midY(fieldView->bounds())}, nullptr));
    type("ca");
    type("t");
    press(RETURN);
    EXPECT_EQ(bar->text(), "cat");
    // Begins editing a second time, so that Cancel is pressed while the field is being edited and
    // has an editing to end.
    tapAt(fieldView->convertToView(Point{10, midY(fieldView->bounds())}, nullptr));
    const auto cancel = window->find("searchBar.cancel");
    ASSERT_TRUE(cancel);
    EXPECT_GT(cancel->frame().minX(), fieldView->frame().maxX());
    tapAt(cancel->convertToView(Point{midX(cancel->bounds()), midY(cancel->bounds())}, nullptr));
    // A change reports the whole text and comes once for each insertion: "ca" gives one call, and
    // "t" gives "text:cat". Return reports the search before the end of editing, while Cancel ends
    // the editing first.
    EXPECT_EQ(log->calls, (std::vector<std::string>{"begin", "text:ca", "text:cat", "search", "end", "begin", "end", "cancel"}));
}

TEST(UiTextKeys, SdlKeysBecomeKeysWithCharactersAndCommandModifiers) {
    // SDL's symbols are the characters of the keys; scan codes the keyboard usages.
    constexpr uint16_t SHIFT = 0x0001, CTRL = 0x0040, ALT = 0x0100, GUI = 0x0400, CAPS = 0x2000;
    // SDL sets this bit in the symbol of a key that has no character and keeps the scan code in
    // the low bits, so the left arrow is this bit joined with 80.
    constexpr int32_t SCANCODE_MASK = 1 << 30;
    struct Case {
        int32_t sym, scancode;
        uint16_t mod;
        const char* characters;
        // What the key gives with Shift disregarded as well: Shift and Alt on the bracket key type
        // "{" but leave "[" here.
        std::string_view ignoring;
        uint32_t flags;
    };
    // Ctrl becomes the command flag and the GUI key the control flag, so Ctrl+Z is the undo
    // shortcut and its character stays "z". Caps Lock and Shift cancel each other in the letter's
    // case, yet both flags are kept.
    const Case cases[] = {
        {'a', 4, 0, "a", "a", 0},
        {'a', 4, SHIFT, "A", "a", KEY_MODIFIER_SHIFT},
        {'a', 4, CAPS, "A", "a", KEY_MODIFIER_ALPHA_SHIFT},
        {'a', 4, CAPS | SHIFT, "a", "a", KEY_MODIFIER_ALPHA_SHIFT | KEY_MODIFIER_SHIFT},
        {'z', 29, CTRL, "z", "z", KEY_MODIFIER_COMMAND},
        {'[', 47, SHIFT | ALT, "{", "[", KEY_MODIFIER_SHIFT | KEY_MODIFIER_ALTERNATE},
        {'1', 30, SHIFT | GUI, "!", "1", KEY_MODIFIER_SHIFT | KEY_MODIFIER_CONTROL},
        {SCANCODE_MASK | 80, 80, 0, "UIKeyInputLeftArrow", KEY_INPUT_LEFT_ARROW, 0},
        {27, 41, 0, "\x1b", KEY_INPUT_ESCAPE, 0},
        {127, 76, 0, "\x7f", KEY_INPUT_DELETE, 0},
        {SCANCODE_MASK | 58, 58, 0, "UIKeyInputF1", "UIKeyInputF1", 0},
        {SCANCODE_MASK | 225, 225, SHIFT, "", "", KEY_MODIFIER_SHIFT},  // Shift alone
        {0xE9, 47, 0, "\xC3\xA9", "\xC3\xA9", 0},  // a key of its own for é
    };
    for (const Case& c : cases) {
        // Numbers name the case because several symbols, such as 27 and 127, cannot be printed.
        SCOPED_TRACE(std::to_string(c.sym) + " mod " + std::to_string(c.mod));
        const Key k = keyFromSdl(c.sym, c.scancode, c.mod);
        EXPECT_EQ(k.characters, c.characters);
        EXPECT_EQ(k.charactersIgnoringModifiers, c.ignoring);
        EXPECT_EQ(k.modifierFlags, c.flags);
        EXPECT_EQ(modifierFlagsFromSdl(c.mod), c.flags) << "a pointer press reads the same modifiers";
        EXPECT_EQ(k.keyCode, c.scancode);
    }
}

TEST_F(UiText, FieldsAreDrawnInLightAndDark) {
    field->setPlaceholder("Name");
    root->view()->setBackgroundColor(systemBackgroundColor());
    auto second = std::make_shared<TextField>(Rect{{20, 64}, {300, 34}});
    second->setBorderStyle(TextBorderStyle::roundedRect);
    second->setText("Selected text with a composition");
    root->view()->addSubview(second);
    auto notes = TextView::make({{20, 110}, {300, 90}});
    notes->setText("A text view wraps its lines at its width less the container inset.\nA second paragraph.");
    root->view()->addSubview(notes);
    auto bar = SearchBar::make({{0, 210}, {480, SearchBar::HEIGHT}});
    bar->setPlaceholder("Search");
    bar->setShowsCancelButton(true);
    root->view()->addSubview(bar);
    ASSERT_TRUE(second->becomeFirstResponder());
    // Eight units cover the word "Selected".
    second->setSelectedRange({0, 8});
    // The composition is left open, so both pictures are taken with marked text in the field.
    window->sendMarkedText("ka", 2, 0);
    const pemlark::testing::TempDirectory dir;
    // The checker is optional: where the shell cannot find it, the pictures are still drawn and
    // written but not verified.
    const bool checker = pemlark::test::runShell("command -v pngcheck") == 0;
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The same views are drawn again under the other style, so colours have to follow the
        // change without the views being rebuilt.
        window->setOverrideUserInterfaceStyle(dark ? UserInterfaceStyle::dark : UserInterfaceStyle::light);
        const auto png = window->snapshotPNG();
        ASSERT_TRUE(png.ok());
        const auto file = dir.path() / (std::string("text-") + (dark ? "dark" : "light") + ".png");
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // flushed and closed before it is copied or checked.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
        // The variable names a directory in which to keep the pictures. It has to exist already,
        // and pictures from an earlier run are overwritten.
        if (const char* keep = std::getenv("PEMLARK_KEEP_PNG")) std::filesystem::copy_file(file, std::filesystem::path(keep) / file.filename(), std::filesystem::copy_options::overwrite_existing);
        if (checker) {
            std::string out;
            EXPECT_EQ(pemlark::test::runShell("pngcheck -q " + pemlark::test::shellQuoted(file.string()), &out), 0) << out;
        }
    }
}

}  // namespace
}  // namespace pemlark::ui
