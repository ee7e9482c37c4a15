// The Edit menu of the flickmoth executable while a text is edited, chosen by clicks as a user
// chooses it: Delete takes the letters Shift+Left selected, or the letter after the caret, from
// the text typed on the canvas with the text tool and from a timeline layer's name being edited,
// where it deleted the layer; Undo and Redo in the name take its own edits back and forth. What
// was typed and deleted is read back from the project the program saved as it quit.
#include "engine/storage/ProjectSaves.hpp"
#include "tests/app/AppStrokeSessionSupport.hpp"

namespace pemlark::apptest {
namespace {

const GUID INK_ID("edited-text.ink");

class AppEditedTextSession : public AppStrokeSession {
protected:
    // A 640 x 480 project whose scene shows the timeline layer "Ink", selected, above the scene's
    // own; saved for the program, whose library this process's engine then lets go of.
    GUID makeInkProject() {
        if (!engine) engine = Engine::make();
        const std::shared_ptr<Project> project = newProject("Edited text", {640, 480});
        const AnimationClipHandle scene = project->scenes().front();
        const auto clip = clips().get(scene, project->id(), nullptr);
        EXPECT_TRUE(clip);
        if (!clip) return project->id();
        addTimelineLayer(*clip, INK_ID, "Ink");
        project->mutableEditState().selectedClip = scene.id;
        project->mutableEditState().selectedAnimationLayer = INK_ID;
        EXPECT_TRUE(clips().saveAllChanges(project->id()));
        EXPECT_TRUE(ProjectSaves::saveProjectAndLibraries(*project, services()));
        const GUID id = project->id();
        engine.reset();
        return id;
    }
    // The program started with the project open in its editor, the text tool chosen and a click on
    // the point of the 640 x 480 page; none when a step failed.
    std::unique_ptr<AppProcess> clickWithTheTextTool(const GUID& project, graphics::Point at) {
        auto app = start();
        if (!app || !openFromStartScreen(session, "library/item/" + project.text())) return nullptr;
        const auto paper = settledPaper();
        if (!paper || !chooseTool("text") || !session.click(on(*paper, at.x / 640, at.y / 480)) ||
            !session.waitForSettledMap())
            return nullptr;
        return app;
    }
    // Escape ends the typing, Ctrl+Q the program, which saves and exits with 0.
    void endTypingAndQuit(AppProcess& app) {
        ASSERT_TRUE(keys("Escape"));
        ASSERT_TRUE(session.quitByKeys());
        EXPECT_EQ(app.wait(), 0) << app.standardError();
    }
    bool keys(const std::string& k) const { return session.pressKeys(k) && session.waitForSettledMap(); }
    bool typed(const std::string& t) const { return session.type(t) && session.waitForSettledMap(); }
    // The name of the project's layer as the program saved it; none without the layer.
    std::optional<std::string> storedName(const GUID& project, const GUID& layer) {
        for (const auto& stored : storedLayers(project))
            if (stored->id() == layer) return stored->name;
        return std::nullopt;
    }
};

// "Hello there" typed on the canvas with the text tool, its last three letters selected by
// Shift+Left, Edit ▸ Delete: the text keeps "Hello th" (the menu deleted the text layer whole).
// Relaunched, a click into the text, Home and Edit ▸ Delete take its first letter.
TEST_F(AppEditedTextSession, EditDeleteTakesTheSelectedLettersOfTheCanvasTextAndThenTheLetterAfterTheCaret) {
    const GUID projectId = makeInkProject();
    auto app = clickWithTheTextTool(projectId, {200, 150});
    ASSERT_TRUE(app);
    ASSERT_TRUE(typed("Hello there"));
    ASSERT_TRUE(keys("shift+Left shift+Left shift+Left"));
    ASSERT_TRUE(chooseFromEditMenu(session, "deleteFromMenu"));
    screenshot("edited-text-1-canvas-deleted");
    ASSERT_NO_FATAL_FAILURE(endTypingAndQuit(*app));
    EXPECT_EQ(storedTexts(projectId), (std::vector<std::string>{"Hello th"})) << "one text layer, three letters less";

    // Relaunched: the text comes back selected; a click well inside its first letters edits it.
    engine.reset();
    app = clickWithTheTextTool(projectId, {230, 175});
    ASSERT_TRUE(app);
    ASSERT_TRUE(keys("Home"));
    ASSERT_TRUE(chooseFromEditMenu(session, "deleteFromMenu"));
    screenshot("edited-text-2-canvas-after-the-caret");
    ASSERT_NO_FATAL_FAILURE(endTypingAndQuit(*app));
    EXPECT_EQ(storedTexts(projectId), (std::vector<std::string>{"ello th"}));
}

// The timeline layer "Ink" renamed from its row's actions: "Hello there" typed over its name, the
// last three letters selected by Shift+Left, Edit ▸ Delete, Undo and Redo, then Return: the layer
// is named "Hello th" (Delete deleted the layer, Undo and Redo took the editor's steps).
TEST_F(AppEditedTextSession, EditDeleteUndoAndRedoActOnTheLayerNameBeingEdited) {
    const GUID projectId = makeInkProject();
    const auto app = start();
    ASSERT_TRUE(app);
    ASSERT_TRUE(openFromStartScreen(session, "library/item/" + projectId.text()));
    ASSERT_TRUE(openTimelineRows(session));
    ASSERT_TRUE(openSelectedTimelineLayerActions(session, INK_ID)) << "the selected layer's actions";
    ASSERT_TRUE(click("actions.editor.rename"));
    ASSERT_TRUE(session.waitForViewToGo("timeline/layer/actions"));
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(keys("ctrl+a"));
    ASSERT_TRUE(typed("Hello there"));
    ASSERT_TRUE(keys("shift+Left shift+Left shift+Left"));
    ASSERT_TRUE(chooseFromEditMenu(session, "deleteFromMenu"));
    screenshot("edited-text-3-name-deleted");
    ASSERT_TRUE(chooseFromEditMenu(session, "undoFromMenu"));
    screenshot("edited-text-4-name-undone");
    ASSERT_TRUE(chooseFromEditMenu(session, "redoFromMenu"));
    ASSERT_TRUE(keys("Return"));
    ASSERT_TRUE(session.quitByKeys());
    EXPECT_EQ(app->wait(), 0) << app->standardError();
    EXPECT_EQ(storedName(projectId, INK_ID), std::optional<std::string>("Hello th"));
}

}  // namespace
}  // namespace pemlark::apptest
