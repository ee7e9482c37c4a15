// The editing keys on a text typed on the canvas with the text tool, sent by xdotool to the
// flickmoth executable. A Hebrew line, its letters sent as a keyboard bearing them sends them:
// from the line's end, where typing leaves the caret, Home goes to the line's start (its right
// end) and the next letter goes in there, Shift+End selects from there to the end and Delete
// removes it; relaunched, a click by the line's left end, End and Shift+Home select the whole
// line, and a letter typed replaces it. A selection's start handle dragged by the mouse: Shift
// and Left move that end on and keep the other. Ctrl+Z after a Backspace puts the caret after
// the letter it brings back, and after a letter typed over a selection gives the selection back,
// as a text field does. What was typed is read back from the project the program saved as it
// quit.
#include "engine/model/layers/text/TextLayer.hpp"
#include "tests/app/AppStrokeSessionSupport.hpp"

namespace pemlark::apptest {
namespace {

const std::string SHALOM = "\u05E9\u05DC\u05D5\u05DD";
const std::string ALEF = "\u05D0", BET_GIMEL = "\u05D1\u05D2", HE = "\u05D4";

class AppCanvasTextSession : public AppStrokeSession {
protected:
    // The texts of the project's text layers as the program saved them.
    std::vector<std::string> savedTexts(const GUID& id) {
        std::vector<std::string> texts;
        for (const auto& layer : storedLayers(id))
            if (const auto text = layerAs<TextLayer>(layer)) texts.push_back(text->text);
        return texts;
    }
    // The project opened from the start screen, its page settled and the text tool chosen; the
    // page's frame, none when a step failed.
    std::optional<Frame> openWithTheTextTool(const GUID& projectId) {
        if (!openFromStartScreen(session, "library/item/" + projectId.text())) return std::nullopt;
        const auto paper = settledPaper();
        if (!paper || !click("editor/tool/text") || !session.waitForSettledMap()) return std::nullopt;
        return paper;
    }
    // The program started on a new project of that name, a new text begun by a click at (x, y)
    // of the page with the text tool; the project's id, none when a step failed.
    std::optional<GUID> startTypingIn(const std::string& name, std::unique_ptr<AppProcess>& app, double x, double y) {
        const GUID projectId = makeProject(name);
        engine.reset();
        app = start();
        if (!app) return std::nullopt;
        const auto paper = openWithTheTextTool(projectId);
        if (!paper || !session.click(on(*paper, x, y)) || !session.waitForSettledMap()) return std::nullopt;
        return projectId;
    }
    bool keys(const std::string& k) const { return session.pressKeys(k) && session.waitForSettledMap(); }
    bool type(const std::string& t) const { return session.type(t) && session.waitForSettledMap(); }
};

TEST_F(AppCanvasTextSession, HomeAndEndFromTheEndOfAHebrewLineGoToItsStartAndItsEnd) {
    const GUID projectId = makeProject("Hebrew line");
    engine.reset();
    auto app = start();
    ASSERT_TRUE(app);
    const auto paper = openWithTheTextTool(projectId);
    ASSERT_TRUE(paper);
    // A new text at the click, its box reaching right and down from there.
    ASSERT_TRUE(session.click(on(*paper, 0.3, 0.3)));
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(type(SHALOM));
    ASSERT_TRUE(keys("Home"));
    ASSERT_TRUE(type(ALEF));
    ASSERT_TRUE(keys("shift+End"));
    screenshot("rtl-text-1-selected");
    ASSERT_TRUE(keys("Delete"));
    ASSERT_TRUE(type(BET_GIMEL));
    ASSERT_TRUE(keys("Escape"));
    ASSERT_TRUE(session.quitByKeys());
    EXPECT_EQ(app->wait(), 0) << app->standardError();
    EXPECT_EQ(savedTexts(projectId), (std::vector<std::string>{ALEF + BET_GIMEL}));

    // Relaunched: the click by the left end of the line puts the caret at its end (or near it).
    app = start();
    ASSERT_TRUE(app);
    const auto again = openWithTheTextTool(projectId);
    ASSERT_TRUE(again);
    ASSERT_TRUE(session.click(on(*again, 0.32, 0.33)));
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(keys("End shift+Home"));
    screenshot("rtl-text-2-line-selected");
    ASSERT_TRUE(type(HE));
    ASSERT_TRUE(keys("Escape"));
    ASSERT_TRUE(session.quitByKeys());
    EXPECT_EQ(app->wait(), 0) << app->standardError();
    EXPECT_EQ(savedTexts(projectId), (std::vector<std::string>{HE})) << "the one text layer, its line replaced";
}

// "abcdefgh" selected whole by Shift+Home from its end, the selection's start handle dragged by
// the mouse from the line's start to about its middle: Shift+Left moves the start one letter
// back and keeps the end, so a letter typed then replaces everything from there to the end.
TEST_F(AppCanvasTextSession, AfterTheStartHandleIsDraggedShiftAndLeftMoveTheStart) {
    const GUID projectId = makeProject("Handle drag");
    engine.reset();
    const auto app = start();
    ASSERT_TRUE(app);
    const auto paper = openWithTheTextTool(projectId);
    ASSERT_TRUE(paper);
    ASSERT_TRUE(session.click(on(*paper, 0.2, 0.3)));
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(type("abcdefgh"));
    ASSERT_TRUE(keys("shift+Home"));
    const auto ink = settledInkBetween(on(*paper, 0.2, 0.3), on(*paper, 1, 0.6), "text-handle-1-selected", 40);
    ASSERT_TRUE(ink);
    // The start handle stands at the line's left end, a line high; its grip reaches 20 points
    // either side.
    const graphics::Point grip{double((*ink)[0]), double((*ink)[1]) + 0.5 * double((*ink)[3])};
    const graphics::Point middle{grip.x + 0.5 * double((*ink)[2]), grip.y};
    ASSERT_TRUE(session.run(WindowSession::pressAt(grip) + WindowSession::stepMoves(grip, middle, 12, 0.02) + " mouseup 1"));
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("text-handle-2-dragged");
    ASSERT_TRUE(keys("shift+Left"));
    ASSERT_TRUE(type("X"));
    ASSERT_TRUE(keys("Escape"));
    ASSERT_TRUE(session.quitByKeys());
    EXPECT_EQ(app->wait(), 0) << app->standardError();
    const std::vector<std::string> texts = savedTexts(projectId);
    ASSERT_EQ(texts.size(), 1u) << "one text layer";
    // The handle dropped after the second to the sixth letter: one letter fewer before the X,
    // and nothing after it (the kept end moved, "h" would stay after it).
    const std::string& text = texts.front();
    EXPECT_TRUE(text.size() >= 3 && text.size() <= 6 && text.back() == 'X' &&
                std::string_view("abcdefgh").starts_with(std::string_view(text).substr(0, text.size() - 1)))
        << text;
}

// "Hello", Backspace, Ctrl+Z: the "o" is back with the caret after it, so an "X" typed then ends
// the text. Shift+Left twice selects "oX", a "y" replaces it, Ctrl+Z brings "oX" back selected,
// so a "Z" typed then replaces it again. The caret stood before the "o" and after the "y".
TEST_F(AppCanvasTextSession, CtrlZPutsTheCaretAndSelectionBackWhereTheEditFoundThem) {
    std::unique_ptr<AppProcess> app;
    const std::optional<GUID> projectId = startTypingIn("Undo caret", app, 0.2, 0.3);
    ASSERT_TRUE(projectId);
    ASSERT_TRUE(type("Hello"));
    ASSERT_TRUE(keys("BackSpace"));
    ASSERT_TRUE(keys("ctrl+z"));
    ASSERT_TRUE(type("X"));
    ASSERT_TRUE(keys("shift+Left shift+Left"));
    ASSERT_TRUE(type("y"));
    ASSERT_TRUE(keys("ctrl+z"));
    screenshot("text-undo-1-selection-back");
    ASSERT_TRUE(type("Z"));
    ASSERT_TRUE(keys("Escape"));
    ASSERT_TRUE(session.quitByKeys());
    EXPECT_EQ(app->wait(), 0) << app->standardError();
    EXPECT_EQ(savedTexts(*projectId), (std::vector<std::string>{"HellZ"}));
}

}  // namespace
}  // namespace pemlark::apptest
