// Caret and selection bookkeeping of the on-canvas text editor and the edits of a text by whole
// characters: the callbacks' order, clamping, backspace over emoji and marked text, cut, copy,
// paste through the general pasteboard.
#include "engine/model/layers/text/TextEditingContext.hpp"

#include "platform/ui/input/Pasteboard.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace pemlark::text_editing_test {
namespace {

using Selection = TextEditingContext::Selection;

// A context that records its callbacks and the texts committed.
struct EditRecorder {
    // The callbacks capture this, so a recorder must stay where it was built: the callbacks of a
    // copy would still append to the first recorder's lists.
    EditRecorder() {
        context.willChangeSelection = [this] { calls.push_back("will"); };
        context.setNeedsRender = [this] { calls.push_back("render"); };
        context.didChangeSelection = [this] { calls.push_back("did"); };
        context.commitEdit = [this](const std::string& t) { commits.push_back(t); };
    }
    TextEditingContext context;
    std::vector<std::string> calls;
    std::vector<std::string> commits;
};

// Carets and ranges below count UTF-16 units, not bytes, so this one character spans 8 positions
// and an index such as 3 falls inside it.
const std::string FAMILY = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // 8 UTF-16 units

TEST(TextEditingContext, SelectionAssignmentCallsBackOnlyOnChange) {
    EditRecorder r;
    r.context.setSelection(Selection::caret(0));
    // A new context already stands at caret 0, so nothing changes here. "will" comes even so,
    // while "render" and "did" wait for a real change.
    EXPECT_EQ(r.calls, (std::vector<std::string>{"will"}));
    r.calls.clear();
    Selection highlighted = Selection::caret(0);
    // The caret is the same as before, so the rectangles are the only difference: they take part
    // in the comparison of selections.
    highlighted.selectionHighlightRects = std::vector<Rect>{Rect(0, 0, 1, 1)};
    r.context.setSelection(highlighted);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"will", "render", "did"}));
}

TEST(TextEditingContext, CaretIndexResetAndClamp) {
    TextEditingContext c;
    c.setSelection({2, 5});
    EXPECT_EQ(c.caretIndex(), std::nullopt);
    // Setting no caret is ignored and does not clear the selection, so the range {2, 5} survives.
    c.setCaretIndex(std::nullopt);
    EXPECT_EQ(c.selection(), (Selection{2, 5}));
    c.affinity = 1;
    // A reset collapses the range to its end, {2, 5} to caret 5, and drops the affinity with it.
    c.resetSelection();
    EXPECT_EQ(c.selection(), Selection::caret(5));
    EXPECT_EQ(c.affinity, std::nullopt);

    c.setCaretIndex(10);
    c.clampCaretIndex("abcd");
    EXPECT_EQ(c.caretIndex(), 4);
    c.setCaretIndex(-3);
    c.clampCaretIndex("abcd");
    EXPECT_EQ(c.caretIndex(), 0);
    // Clamping moves carets only. This range stays {1, 3} although the text is one unit long, so a
    // caller holding a range can't rely on the clamp to fit it to the text.
    c.setSelection({1, 3});
    c.clampCaretIndex("a");
    EXPECT_EQ(c.selection(), (Selection{1, 3}));

    // The highlights live as long as the marked range: setting a range keeps them, clearing it
    // drops them.
    c.markedRangeHighlights = std::vector<Rect>{Rect::zero};
    c.setMarkedRange(IndexRange{0, 1});
    EXPECT_TRUE(c.markedRangeHighlights);
    c.setMarkedRange(std::nullopt);
    EXPECT_FALSE(c.markedRangeHighlights);
}

TEST(TextEdit, Backspace) {
    struct Case {
        const char* label;
        std::string text;
        int64_t caret;
        std::optional<IndexRange> marked;
        std::optional<std::string> committed;
        int64_t caretAfter;
    };
    // With "a" before it the emoji covers units 1 to 9, so Backspace at 9 removes all 8 units and
    // lands on 1. Marked text {1, 3} goes instead of the letter before the caret: "bc" is cut from
    // "abcdef". An empty marked range still blocks the deletion, and a caret past the end is only
    // pulled back, 7 to 3, without deleting.
    const Case cases[] = {
        {"at the start", "abc", 0, std::nullopt, std::nullopt, 0},
        {"one letter", "abc", 2, std::nullopt, "ac", 1},
        {"a whole emoji", "a" + FAMILY + "b", 9, std::nullopt, "ab", 1},
        {"inside the emoji", "a" + FAMILY, 3, std::nullopt, std::nullopt, 3},
        {"marked text", "abcdef", 5, IndexRange{1, 3}, "adef", 1},
        {"empty marked range", "abc", 2, IndexRange{1, 1}, std::nullopt, 2},
        {"past the end", "abc", 7, std::nullopt, std::nullopt, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EditRecorder r;
        r.context.setCaretIndex(c.caret);
        r.context.setMarkedRange(c.marked);
        r.context.affinity = 2;
        TextEdit::deleteSingleGraphemeOrSelection(c.text, r.context);
        // No expected text means no commit at all; committing the unchanged text would fail as
        // well.
        if (c.committed) EXPECT_EQ(r.commits, std::vector<std::string>{*c.committed});
        else EXPECT_TRUE(r.commits.empty());
        EXPECT_EQ(r.context.caretIndex(), c.caretAfter);
    }
}

TEST(TextEdit, InsertReplacesTheSelectionOnce) {
    EditRecorder r;
    r.context.setSelection({1, 3});
    TextEdit::insert("X", "abcde", r.context);
    // Comparing the whole list shows that removing "bc" and inserting "X" arrive as one commit,
    // not two. The caret lands after the new text, at 1 + 1.
    EXPECT_EQ(r.commits, std::vector<std::string>{"aXde"});
    EXPECT_EQ(r.context.caretIndex(), 2);

    EditRecorder emoji;  // a selection end inside the emoji: nothing happens
    emoji.context.setSelection({0, 3});
    TextEdit::insert("X", FAMILY, emoji.context);
    TextEdit::cut(FAMILY, emoji.context);
    EXPECT_TRUE(emoji.commits.empty());
    TextEdit::copy(FAMILY, emoji.context);
    EXPECT_EQ(ui::Pasteboard::general().string(), FAMILY);  // the whole text instead

    EditRecorder end;  // appending at the end of the text
    end.context.setCaretIndex(3);
    TextEdit::insert(FAMILY, "abc", end.context);
    EXPECT_EQ(end.commits, std::vector<std::string>{"abc" + FAMILY});
    // The caret advances by the units inserted, 3 + 8, not by one character.
    EXPECT_EQ(end.context.caretIndex(), 11);
}

TEST(TextEdit, CutCopyAndPaste) {
    EditRecorder r;
    r.context.setSelection({1, 4});
    TextEdit::copy("hello", r.context);
    EXPECT_EQ(ui::Pasteboard::general().string(), "ell");
    // The selection {1, 4} is still in place after the copy, so the cut removes the same "ell".
    TextEdit::cut("hello", r.context);
    EXPECT_EQ(r.commits, std::vector<std::string>{"ho"});
    EXPECT_EQ(r.context.caretIndex(), 1);
    // The context doesn't hold the text, so the result of the cut is passed in by hand. The paste
    // puts back the "ell" left on the pasteboard, and the caret moves from 1 to 1 + 3.
    TextEdit::paste("ho", r.context);
    EXPECT_EQ(r.commits.back(), "hello");
    EXPECT_EQ(r.context.caretIndex(), 4);

    ui::Pasteboard::general().setString(std::nullopt);
    const size_t before = r.commits.size();
    TextEdit::paste("hello", r.context);
    EXPECT_EQ(r.commits.size(), before);  // an empty pasteboard commits nothing

    EditRecorder caret;
    caret.context.setCaretIndex(2);
    // Known contents make a stray write visible: at a bare caret neither copy nor cut may touch
    // the pasteboard.
    ui::Pasteboard::general().setString("kept");
    TextEdit::copy("hello", caret.context);
    TextEdit::cut("hello", caret.context);
    EXPECT_EQ(ui::Pasteboard::general().string(), "kept");
    EXPECT_TRUE(caret.commits.empty());
}

// While commitEdit runs it can read the selection the edit started from, the one its caller set
// before the edit when there is one; after the edit there is none.
TEST(TextEdit, TheCommitSeesTheSelectionTheEditStartedFrom) {
    struct Case {
        const char* what;
        Selection start;
        void (*edit)(TextEditingContext&);
        std::optional<IndexRange> setByCaller;
        IndexRange seen;
    };
    // In the last case the selection is {2, 3} but the caller has set {2, 2}, and the commit must
    // see the caller's value. In the others the edit fills in the selection itself.
    const Case cases[] = {
        {"Backspace", Selection::caret(3), [](TextEditingContext& c) { TextEdit::deleteSingleGraphemeOrSelection("hello", c); },
         std::nullopt, {3, 3}},
        {"Backspace over a selection", {1, 4}, [](TextEditingContext& c) { TextEdit::deleteSingleGraphemeOrSelection("hello", c); },
         std::nullopt, {1, 4}},
        {"a letter over a selection", {1, 4}, [](TextEditingContext& c) { TextEdit::insert("X", "hello", c); }, std::nullopt, {1, 4}},
        {"cut", {1, 4}, [](TextEditingContext& c) { TextEdit::cut("hello", c); }, std::nullopt, {1, 4}},
        {"paste at a caret", Selection::caret(2), [](TextEditingContext& c) { TextEdit::paste("hello", c); }, std::nullopt, {2, 2}},
        {"the caller's own", {2, 3}, [](TextEditingContext& c) { TextEdit::insert("", "hello", c); }, IndexRange{2, 2}, {2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Filled again for each case, because the general pasteboard is shared and the cut case
        // overwrites it just before the paste case.
        ui::Pasteboard::general().setString("pasted");
        EditRecorder r;
        std::vector<std::optional<IndexRange>> seen;
        // This replaces the recorder's own callback. The value is read inside the call because it
        // is only guaranteed to be there while the commit runs.
        r.context.commitEdit = [&](const std::string&) { seen.push_back(r.context.selectionBeforeEdit); };
        r.context.setSelection(c.start);
        r.context.selectionBeforeEdit = c.setByCaller;
        c.edit(r.context);
        EXPECT_EQ(seen, (std::vector<std::optional<IndexRange>>{c.seen}));
        EXPECT_EQ(r.context.selectionBeforeEdit, c.setByCaller) << "the caller's, or none, after the edit";
    }
}

}  // namespace
}  // namespace pemlark::text_editing_test
