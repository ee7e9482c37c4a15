// The editing keys on the canvas's text, sent through the window as a keyboard sends them: for
// every key a text view takes, at the start, middle and end of a line, on a second line and over
// a selection, the text and the selection come out as the program's own text view gives them
// for the same text and key, and every edit undoes in one step; on wrapped lines Home and End
// keep to the caret's own line. Right-to-left lines, one and two and wrapped, take Home and End
// to the same ends as the text view, the caret at their end included, and the arrows step as the
// line runs; after a selection handle's drag, Shift and an arrow move the dragged end. Every edit
// undone and redone, by the keys or the Edit menu, leaves the caret and selection as in the view.
#include "engine/core/Preferences.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/foundation/StringIndexing.hpp"
#include "platform/ui/controls/Menu.hpp"
#include "platform/ui/controls/TextView.hpp"
#include "platform/ui/window/ViewController.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/tools/TextToolTestSupport.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pemlark::test {
namespace {

// A key as the window gets it from the keyboard.
ui::Key key(std::string_view input, int64_t code, uint32_t modifiers = ui::KEY_MODIFIER_NONE, std::string_view typed = {}) {
    return {code, std::string(typed.empty() ? input : typed), std::string(input), modifiers};
}
constexpr uint32_t SHIFT = ui::KEY_MODIFIER_SHIFT, CTRL = ui::KEY_MODIFIER_COMMAND, ALT = ui::KEY_MODIFIER_ALTERNATE;
const ui::Key LEFT = key(ui::KEY_INPUT_LEFT_ARROW, ui::KEYBOARD_LEFT_ARROW);
const ui::Key RIGHT = key(ui::KEY_INPUT_RIGHT_ARROW, ui::KEYBOARD_RIGHT_ARROW);
const ui::Key UP = key(ui::KEY_INPUT_UP_ARROW, ui::KEYBOARD_UP_ARROW);
const ui::Key DOWN = key(ui::KEY_INPUT_DOWN_ARROW, ui::KEYBOARD_DOWN_ARROW);
const ui::Key HOME = key(ui::KEY_INPUT_HOME, ui::KEYBOARD_HOME);
const ui::Key END = key(ui::KEY_INPUT_END, ui::KEYBOARD_END);
const ui::Key DELETE = key(ui::KEY_INPUT_DELETE, ui::KEYBOARD_DELETE_FORWARD, 0, "\x7f");
const ui::Key BACKSPACE = key("\b", ui::KEYBOARD_BACKSPACE);
ui::Key with(ui::Key k, uint32_t modifiers) {
    k.modifierFlags |= modifiers;
    return k;
}
ui::Key ctrl(std::string_view letter) { return key(letter, ui::KEYBOARD_A + (letter[0] - 'a'), CTRL); }

// Three lines, the middle one shorter; each line starts as the one above, so a column is as far
// in on each whatever the font.
const std::string LINES = "alpha beta\nalpha\nalpha beta gamma";
// A character of two code units (e and its accent), one of one and an emoji (a surrogate pair).
const std::string CHARACTERS = "e\u0301x\U0001F600y";
// Hebrew, one line (9 code units) and two (9, a line break, 8): laid out right to left whatever
// the font, as the script says.
const std::string HEBREW = "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD";
const std::string HEBREW_LINES = HEBREW + "\n\u05D1\u05D5\u05E7\u05E8 \u05D8\u05D5\u05D1";

// Where the keys start from (a caret, or a selection made by Shift and the arrows), and the keys.
struct Start {
    const char* label;
    const std::string& text;
    int64_t anchor, caret;
};
struct Keys {
    const char* label;
    std::vector<ui::Key> keys;
};
// Home and End, alone, with Shift and one after the other.
const std::vector<Keys> HOME_AND_END = {
    {"Home", {HOME}},
    {"End", {END}},
    {"Shift+Home", {with(HOME, SHIFT)}},
    {"Shift+End", {with(END, SHIFT)}},
    {"Shift+Home, then Shift+End", {with(HOME, SHIFT), with(END, SHIFT)}},
    {"Shift+End, then Shift+Home", {with(END, SHIFT), with(HOME, SHIFT)}},
};
std::vector<Keys> homeAndEndAnd(const std::vector<Keys>& more) {
    std::vector<Keys> all = HOME_AND_END;
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

class TextGizmoKeys : public TextToolFixture {
protected:
    void SetUp() override {
        TextToolFixture::SetUp();
        other = std::make_shared<ui::Window>(graphics::Size{480, 200}, 1);
        root = std::make_shared<ui::ViewController>();
        other->setRootViewController(root);
        view = ui::TextView::make({{0, 0}, {480, 200}});
        root->view()->addSubview(view);
        other->layoutIfNeeded();
        ASSERT_TRUE(view->becomeFirstResponder());
        ui::Pasteboard::general().setString(std::nullopt);
    }
    void TearDown() override {
        view.reset();
        root.reset();
        other.reset();
        TextToolFixture::TearDown();
    }
    // Both texts, the selection from anchor to caret made as the keys make it (Shift and the
    // arrows, one code unit a step).
    void startAt(TextGizmo& g, const std::string& text, int64_t anchor, int64_t caret) {
        words->text = text;
        layerDidChange(ed(), *words);
        settle();
        g.setSelectedTextRange(ui::TextOffsetRange::make(anchor, anchor));
        view->setText(text);
        view->setSelectedRange({anchor, 0});
        const ui::Key step = with(caret < anchor ? LEFT : RIGHT, SHIFT);
        for (int64_t i = 0; i < std::abs(caret - anchor); ++i) {
            window->sendKey(ui::PressPhase::began, step, false, 0);
            other->sendKey(ui::PressPhase::began, step, false, 0);
        }
    }
    // Start and end of a selection.
    static std::pair<int64_t, int64_t> selectionOf(TextGizmo& g) {
        const TextEditingContext::Selection& s = g.context().selection();
        return {s.startIndex, s.endIndex};
    }
    std::pair<int64_t, int64_t> viewSelection() const {
        const ui::Utf16Range r = view->selectedRange();
        return {r.location, r.location + r.length};
    }
    // Every series of keys from every start: the text, the selection and the pasteboard as in
    // the text view, and an edit undone in one step.
    void expectAsInTheView(TextGizmo& g, const std::vector<Start>& starts, const std::vector<Keys>& presses) {
        for (const Start& start : starts)
            for (const Keys& k : presses) {
                SCOPED_TRACE(std::string(k.label) + " at " + start.label);
                startAt(g, start.text, start.anchor, start.caret);
                ASSERT_EQ(selectionOf(g), viewSelection()) << "the same selection to start from";
                for (const ui::Key& press : k.keys) {
                    const std::string before = words->text;
                    const size_t steps = history().undoStack().size();
                    // What the keys copy or cut, and what they paste.
                    ui::Pasteboard::general().setString("pasted");
                    window->sendKey(ui::PressPhase::began, press, false, 0);
                    settle();
                    const std::optional<std::string> copiedHere = ui::Pasteboard::general().string();
                    ui::Pasteboard::general().setString("pasted");
                    other->sendKey(ui::PressPhase::began, press, false, 0);
                    EXPECT_EQ(words->text, view->text());
                    EXPECT_EQ(selectionOf(g), viewSelection());
                    EXPECT_EQ(copiedHere, ui::Pasteboard::general().string()) << "the pasteboard";
                    ASSERT_TRUE(g.isFirstResponder()) << "still typing into the text";
                    if (words->text == before) {
                        EXPECT_EQ(history().undoStack().size(), steps) << "no edit";
                        continue;
                    }
                    // One step undoes the edit, on the canvas as in the view.
                    EXPECT_EQ(history().undoStack().size(), steps + 1);
                    EXPECT_EQ(history().undoStack().back().localizationKey, "action.layer_text");
                    pemlark::undo(ed());
                    settle();
                    view->undo();
                    EXPECT_EQ(words->text, before);
                    EXPECT_EQ(view->text(), before);
                    break;
                }
            }
    }
    // The text being edited wrapped at a width narrower than two of its words; its lines.
    std::vector<TextLine> wrap(TextGizmo& g, const std::string& text) {
        words->text = text;
        words->lineBreakMode = TextLayer::LineBreakMode::autoBreak;
        words->lineBreakWidth = 30;
        layerDidChange(ed(), *words);
        settle();
        return g.renderData().layoutData ? g.renderData().layoutData->lines : std::vector<TextLine>{};
    }
    // The writing direction the gizmo gives at an index.
    static ui::WritingDirection directionAt(TextGizmo& g, int64_t i) {
        return g.baseWritingDirection(ui::TextOffsetPosition(i), ui::TextStorageDirection::forward);
    }

    std::shared_ptr<ui::Window> other;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::TextView> view;
};

TEST_F(TextGizmoKeys, EveryEditingKeyGivesWhatTheTextViewGivesAndEachEditUndoesInOneStep) {
    const std::vector<Start> starts = {
        {"the start of the first line", LINES, 0, 0},
        {"the middle of the first line", LINES, 4, 4},
        {"the end of the first line", LINES, 10, 10},
        {"the middle of the second line", LINES, 13, 13},
        {"the start of the last line", LINES, 17, 17},
        {"the end of the text", LINES, 33, 33},
        {"a selection within the first line", LINES, 2, 7},
        {"a selection made backwards over a line break", LINES, 14, 6},
        {"before a character of two code units", CHARACTERS, 0, 0},
        {"before an emoji", CHARACTERS, 3, 3},
    };
    const std::vector<Keys> presses = homeAndEndAnd({
        {"Alt+Home", {with(HOME, ALT)}},
        {"Delete", {DELETE}},
        {"Shift+Delete", {with(DELETE, SHIFT)}},
        {"Backspace", {BACKSPACE}},
        {"Left", {LEFT}},
        {"Right", {RIGHT}},
        {"Shift+Left twice", {with(LEFT, SHIFT), with(LEFT, SHIFT)}},
        {"Shift+Right", {with(RIGHT, SHIFT)}},
        {"Up", {UP}},
        {"Down", {DOWN}},
        {"Shift+Up, then Shift+Down", {with(UP, SHIFT), with(DOWN, SHIFT)}},
        {"Shift+Down", {with(DOWN, SHIFT)}},
        {"Ctrl+A", {ctrl("a")}},
        {"Ctrl+X", {ctrl("x")}},
        {"Ctrl+V", {ctrl("v")}},
    });
    TextTool& tool = textTool();
    expectAsInTheView(editing(tool, 0), starts, presses);
}

// The start of a right-to-left line is its right end: Home and End go to the line's start and
// end as in the text view wherever the caret is on it, at its end (where typing leaves it)
// too; the arrows are left out, as the canvas steps them by the look of the line.
TEST_F(TextGizmoKeys, HomeAndEndOnRightToLeftLinesGiveWhatTheTextViewGives) {
    const std::vector<Start> starts = {
        {"the start of a line", HEBREW, 0, 0},
        {"the middle of a line", HEBREW, 4, 4},
        {"the end of a line", HEBREW, 9, 9},
        {"the start of the first of two lines", HEBREW_LINES, 0, 0},
        {"the middle of the first line", HEBREW_LINES, 4, 4},
        {"the end of the first line", HEBREW_LINES, 9, 9},
        {"the start of the second line", HEBREW_LINES, 10, 10},
        {"the middle of the second line", HEBREW_LINES, 14, 14},
        {"the end of the second line", HEBREW_LINES, 18, 18},
    };
    const std::vector<Keys> presses = homeAndEndAnd({{"Home, then Delete", {HOME, DELETE}}});
    TextTool& tool = textTool();
    TextGizmo& g = editing(tool, 0);
    startAt(g, HEBREW_LINES, 0, 0);
    for (const int64_t i : {4, 14})
        ASSERT_EQ(directionAt(g, i), ui::WritingDirection::rightToLeft) << "laid out right to left, at " << i;
    expectAsInTheView(g, starts, presses);
}

// Left and Right step as the line runs, also from its end, past its last character: there Right
// goes into a right-to-left line and Left stays, as at its start Right stays.
TEST_F(TextGizmoKeys, ArrowsStepAsARightToLeftLineRunsFromItsEndToo) {
    struct Case {
        const char* what;
        const std::string& text;
        int64_t caret;
        ui::Key key;
        std::pair<int64_t, int64_t> selection;
    };
    const Case cases[] = {
        {"Right at the start, the right end", HEBREW, 0, RIGHT, {0, 0}},
        {"Left at the start", HEBREW, 0, LEFT, {1, 1}},
        {"Right in the middle", HEBREW, 4, RIGHT, {3, 3}},
        {"Left in the middle", HEBREW, 4, LEFT, {5, 5}},
        {"Right at the end, the left end", HEBREW, 9, RIGHT, {8, 8}},
        {"Left at the end", HEBREW, 9, LEFT, {9, 9}},
        {"Shift+Right at the end", HEBREW, 9, with(RIGHT, SHIFT), {8, 9}},
        {"Right at the end of the second line", HEBREW_LINES, 18, RIGHT, {17, 17}},
        {"Left at the end of the second line", HEBREW_LINES, 18, LEFT, {18, 18}},
    };
    TextTool& tool = textTool();
    TextGizmo& g = editing(tool, 0);
    for (const Case& c : cases) {
        startAt(g, c.text, c.caret, c.caret);
        window->sendKey(ui::PressPhase::began, c.key, false, 0);
        EXPECT_EQ(selectionOf(g), c.selection) << c.what;
    }
}

// Text wrapped at its width: Home and End go to the ends of the line the caret shows on, End
// before the space the line wraps at, so the caret stays on that line; Shift with them selects
// to there; Delete at a wrap point removes the space.
TEST_F(TextGizmoKeys, HomeAndEndOnWrappedTextKeepToTheCaretsOwnLine) {
    TextTool& tool = textTool();
    TextGizmo& g = editing(tool, 0);
    const std::vector<TextLine> lines = wrap(g, "alpha beta gamma delta");
    ASSERT_GE(lines.size(), 3u) << "wrapped";
    const TextRange second = lines[1].range;
    ASSERT_EQ(words->text[size_t(second.location + second.length - 1)], ' ') << "the second line wraps at a space";
    const int64_t middle = second.location + 2;
    const int64_t space = second.location + second.length - 1;
    const auto caretAt = [&](int64_t i, std::optional<int64_t> line = std::nullopt) {
        g.setSelectedTextRange(ui::TextOffsetRange::make(i, i));
        g.context().affinity = line;
    };
    const auto press = [&](const ui::Key& k) { window->sendKey(ui::PressPhase::began, k, false, 0); };

    caretAt(middle);
    press(HOME);
    EXPECT_EQ(selectionOf(g), std::make_pair(second.location, second.location));
    press(END);
    EXPECT_EQ(selectionOf(g), std::make_pair(space, space)) << "before the space";
    EXPECT_EQ(TextGizmo::lineOfIndex(*g.renderData().layoutData, *g.context().caretIndex(), g.context().affinity), 1u)
        << "shown on the second line";
    caretAt(middle);
    press(with(END, SHIFT));
    EXPECT_EQ(selectionOf(g), std::make_pair(middle, space));
    press(with(HOME, SHIFT));
    EXPECT_EQ(selectionOf(g), std::make_pair(second.location, middle)) << "from the same anchor";
    // A caret at the second line's start shown at the first line's end (a tap past that end)
    // is on the first line.
    caretAt(second.location, 0);
    press(HOME);
    EXPECT_EQ(selectionOf(g), std::make_pair(int64_t(0), int64_t(0)));
    // Delete before the space the line wraps at removes the space.
    caretAt(space);
    press(DELETE);
    settle();
    EXPECT_EQ(words->text, std::string("alpha beta gamma delta").erase(size_t(space), 1));
}

// Hebrew words wrapped at the text's width: Home and End keep to the caret's own line as on
// left-to-right text, its right end the start, the caret at a wrap point shown at the earlier
// line's end (a tap past that end) and at the text's end included.
TEST_F(TextGizmoKeys, HomeAndEndOnWrappedRightToLeftTextKeepToTheCaretsOwnLine) {
    TextTool& tool = textTool();
    TextGizmo& g = editing(tool, 0);
    const std::vector<TextLine> lines = wrap(g, HEBREW + " " + HEBREW);
    ASSERT_GE(lines.size(), 3u) << "wrapped";
    const TextRange second = lines[1].range, last = lines.back().range;
    const int64_t space = second.location + second.length - 1, end = g.textLength();
    ASSERT_EQ(words->text[*sameIndexUtf16(words->text, space)], ' ') << "the second line wraps at a space";
    ASSERT_EQ(directionAt(g, second.location + 1), ui::WritingDirection::rightToLeft);
    struct Case {
        const char* what;
        int64_t caret;
        std::optional<int64_t> line;
        std::vector<ui::Key> keys;
        std::pair<int64_t, int64_t> selection;
    };
    const Case cases[] = {
        {"Home in the second line", second.location + 2, std::nullopt, {HOME}, {second.location, second.location}},
        {"End in the second line", second.location + 2, std::nullopt, {END}, {space, space}},
        {"Home at the first line's end", second.location, 0, {HOME}, {0, 0}},
        {"Shift+Home at the first line's end", second.location, 0, {with(HOME, SHIFT)}, {0, second.location}},
        {"Shift+Left, then Shift+End, from the first line's end", second.location, 0,
         {with(LEFT, SHIFT), with(END, SHIFT)}, {second.location, space}},
        {"Home at the text's end", end, std::nullopt, {HOME}, {last.location, last.location}},
        {"Shift+Home at the text's end", end, std::nullopt, {with(HOME, SHIFT)}, {last.location, end}},
        {"End at the last line's start", last.location, std::nullopt, {END}, {end, end}},
    };
    for (const Case& c : cases) {
        g.setSelectedTextRange(ui::TextOffsetRange::make(c.caret, c.caret));
        g.context().affinity = c.line;
        for (const ui::Key& k : c.keys) window->sendKey(ui::PressPhase::began, k, false, 0);
        EXPECT_EQ(selectionOf(g), c.selection) << c.what;
    }
}

// A selection handle dragged, Shift and an arrow move the end it dragged and keep the other, as
// a text field keeps the end a drag started from; dragged past the other end, the two swap.
TEST_F(TextGizmoKeys, AfterASelectionHandleIsDraggedShiftAndAnArrowMoveTheDraggedEnd) {
    // Two characters apart are a drag's length; the text fits the window.
    words->fontSize = 20;
    struct Case {
        const char* what;
        bool startHandle;
        int64_t to;
        ui::Key key;
        std::pair<int64_t, int64_t> selection;
    };
    const Case cases[] = {
        {"the start handle to 4, Shift+Left", true, 4, with(LEFT, SHIFT), {3, 7}},
        {"the start handle to 4, Shift+Right", true, 4, with(RIGHT, SHIFT), {5, 7}},
        {"the end handle to 9, Shift+Left", false, 9, with(LEFT, SHIFT), {2, 8}},
        {"the end handle to 9, Shift+Right", false, 9, with(RIGHT, SHIFT), {2, 10}},
        {"the start handle past the end to 9, Shift+Left", true, 9, with(LEFT, SHIFT), {7, 8}},
        {"the end handle past the start to 1, Shift+Left", false, 1, with(LEFT, SHIFT), {0, 2}},
    };
    TextTool& tool = textTool();
    TextGizmo& g = editing(tool, 0);
    settle();
    // By way of a point below the text, so that a drag shorter than a pan's start moves too.
    const auto drag = [&](Float2 from, Float2 to) {
        const Float2 path[] = {from, from + Float2{0, 20}, to};
        touch(3, ui::TouchPhase::began, from);
        for (const Float2 p : path) {
            wait(1.0 / 60);
            touch(3, ui::TouchPhase::moved, p);
        }
        wait(1.0 / 60);
        touch(3, ui::TouchPhase::ended, to);
        settle();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g.setSelectedTextRange(ui::TextOffsetRange::make(2, 7));
        const std::shared_ptr<TextSelectionHandle>& handle = c.startHandle ? g.selectionStartHandle() : g.selectionEndHandle();
        ASSERT_FALSE(handle->isHidden());
        drag({float(handle->center().x), float(handle->center().y)}, caretPoint(g, c.to));
        const std::pair<int64_t, int64_t> dragged = {std::min<int64_t>(c.to, c.startHandle ? 7 : 2),
                                                     std::max<int64_t>(c.to, c.startHandle ? 7 : 2)};
        ASSERT_EQ(selectionOf(g), dragged) << "the drag moved the handle's end";
        window->sendKey(ui::PressPhase::began, c.key, false, 0);
        EXPECT_EQ(selectionOf(g), c.selection);
    }
}

// With pans set to select, Shift and an arrow while a pan selects move the end under the finger
// and keep the one the pan started from, whichever way it went.
TEST_F(TextGizmoKeys, WhileAPanSelectsShiftAndAnArrowMoveTheEndUnderTheFinger) {
    struct Case {
        const char* what;
        int64_t from, to;
        std::pair<int64_t, int64_t> selection;
    };
    const Case cases[] = {
        {"a pan to the right", 2, 7, {2, 6}},
        {"a pan to the left", 7, 2, {1, 7}},
    };
    TextTool& tool = textTool();
    TextGizmo& g = editing(tool, 0);
    settle();
    const std::shared_ptr<Preferences> preferences = ed().engine()->preferences();
    ASSERT_TRUE(preferences);
    Preferences::Gestures gestures = preferences->gestures();
    gestures.textLayerDragBehaviour = Preferences::Gestures::TextLayerDragBehaviour::createSelection;
    preferences->setGestures(gestures);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g.setSelectedTextRange(ui::TextOffsetRange::make(0, 0));
        // The pan's events as its recogniser hands them on.
        g.handleDrag(ContinuousInputState::began, caretPoint(g, c.from), {0, 0});
        g.handleDrag(ContinuousInputState::changed, caretPoint(g, c.to), {0, 0});
        window->sendKey(ui::PressPhase::began, with(LEFT, SHIFT), false, 0);
        EXPECT_EQ(selectionOf(g), c.selection);
        g.handleDrag(ContinuousInputState::ended, caretPoint(g, c.to), {0, 0});
    }
}

// Every edit of the text, undone and redone through Ctrl+Z and Ctrl+Shift+Z or the Edit menu's
// rows, leaves the text, the caret and the selection as the text view leaves them: an undo puts
// back the selection the edit started from, a redo the one the undo found; from there Shift+Left
// moves the same end and a typed letter lands in the same place.
TEST_F(TextGizmoKeys, EveryEditUndoneAndRedoneLeavesTheCaretAndSelectionAsTheTextViewLeavesThem) {
    const std::string HELLO = "Hello world";
    // An edit: keys, typed text, or an Edit menu row.
    struct Edit {
        const char* label;
        std::vector<ui::Key> keys;
        std::string typed;
        std::string_view action;
    };
    struct Case {
        Start start;
        Edit edit;
    };
    const Case cases[] = {
        {{"the end", HELLO, 11, 11}, {"Backspace", {BACKSPACE}, {}, {}}},
        {{"the middle", HELLO, 5, 5}, {"Backspace", {BACKSPACE}, {}, {}}},
        {{"after a character of two code units", CHARACTERS, 2, 2}, {"Backspace", {BACKSPACE}, {}, {}}},
        {{"the middle", HELLO, 5, 5}, {"Delete", {DELETE}, {}, {}}},
        {{"before an emoji", CHARACTERS, 3, 3}, {"Delete", {DELETE}, {}, {}}},
        {{"the middle", HELLO, 5, 5}, {"a typed letter", {}, "x", {}}},
        {{"the end", HELLO, 11, 11}, {"Return", {key("\r", ui::KEYBOARD_RETURN)}, {}, {}}},
        {{"a selection", HELLO, 2, 7}, {"a typed letter", {}, "x", {}}},
        {{"a selection made backwards", HELLO, 7, 2}, {"a typed letter", {}, "x", {}}},
        {{"a selection", HELLO, 2, 7}, {"Ctrl+X", {ctrl("x")}, {}, {}}},
        {{"a selection made backwards", HELLO, 7, 2}, {"Edit > Cut", {}, {}, ui::StandardAction::cut}},
        {{"the middle", HELLO, 5, 5}, {"Ctrl+V", {ctrl("v")}, {}, {}}},
        {{"a selection", HELLO, 2, 7}, {"Edit > Paste", {}, {}, ui::StandardAction::paste}},
        {{"a selection", HELLO, 2, 7}, {"Backspace", {BACKSPACE}, {}, {}}},
        {{"a selection made backwards", HELLO, 7, 2}, {"Delete", {DELETE}, {}, {}}},
        {{"a selection", HELLO, 2, 7}, {"Edit > Delete", {}, {}, ui::StandardAction::delete_}},
        {{"the middle", HELLO, 5, 5}, {"Edit > Delete", {}, {}, ui::StandardAction::delete_}},
    };
    const ui::Key UNDO = ctrl("z"), REDO = key("z", ui::KEYBOARD_A + ('z' - 'a'), CTRL | SHIFT, "Z");
    TextTool& tool = textTool();
    TextGizmo& g = editing(tool, 0);
    // The same press, text or row on the canvas and in the view.
    const auto both = [&](const std::vector<ui::Key>& keys, const std::string& typed, std::string_view action) {
        for (const auto& [w, responder] : {std::pair<ui::Window*, ui::Responder*>{window.get(), &g}, {other.get(), view.get()}}) {
            for (const ui::Key& k : keys) w->sendKey(ui::PressPhase::began, k, false, 0);
            if (!typed.empty()) w->sendText(typed);
            if (!action.empty()) {
                const ui::Responder::ActionHandler handler = responder->handlerForAction(action);
                ASSERT_TRUE(handler) << "the row is enabled";
                handler(nullptr);
            }
            settle();
        }
    };
    for (const bool menu : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.edit.label) + " at " + c.start.label + (menu ? ", Edit > Undo and Redo" : ", Ctrl+Z and Ctrl+Shift+Z"));
            startAt(g, c.start.text, c.start.anchor, c.start.caret);
            ASSERT_EQ(selectionOf(g), viewSelection()) << "the same selection to start from";
            ui::Pasteboard::general().setString("pasted");
            both(c.edit.keys, c.edit.typed, c.edit.action);
            ASSERT_NE(words->text, c.start.text) << "edited";
            ASSERT_EQ(words->text, view->text());
            ASSERT_EQ(selectionOf(g), viewSelection()) << "the edit";
            const auto undo = [&] { menu ? both({}, {}, ui::StandardAction::undo) : both({UNDO}, {}, {}); };
            const auto redo = [&] { menu ? both({}, {}, ui::StandardAction::redo) : both({REDO}, {}, {}); };
            undo();
            EXPECT_EQ(words->text, c.start.text);
            EXPECT_EQ(view->text(), c.start.text);
            EXPECT_EQ(selectionOf(g), viewSelection()) << "undone";
            redo();
            EXPECT_EQ(words->text, view->text());
            EXPECT_EQ(selectionOf(g), viewSelection()) << "redone";
            undo();
            EXPECT_EQ(selectionOf(g), viewSelection()) << "undone again";
            both({with(LEFT, SHIFT)}, {}, {});
            EXPECT_EQ(selectionOf(g), viewSelection()) << "Shift+Left after the undo";
            both({}, "Z", {});
            EXPECT_EQ(words->text, view->text()) << "a letter typed after the undo";
        }
}

}  // namespace
}  // namespace pemlark::test
