// A drawing of a layer locked from its row's actions in the timeline of the flickmoth executable,
// lengthened as a user lengthens it: Shift+E and the timeline's Extend ask "Animation Layer Is
// Locked", and Cancel leaves the drawing where it was; Unlock unlocks the layer, after which
// Shift+E lengthens the drawing by a frame and pushes the next one back. What was locked and
// lengthened is read back from the project the program saved as it quit.
#include "tests/app/AppSessionSupport.hpp"
#include "tests/app/AppStrokeSessionSupport.hpp"

#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/storage/ProjectSaves.hpp"
#include "tests/testkit/SquareShape.hpp"

namespace pemlark::apptest {
namespace {

const GUID INK("locked-ink");

// The layer's drawings as they were saved: their frames, and whether the layer is locked.
struct SavedInk {
    std::vector<std::pair<int64_t, int64_t>> drawings;
    bool locked = false;
    bool operator==(const SavedInk&) const = default;
};

std::ostream& operator<<(std::ostream& os, const SavedInk& ink) {
    for (const auto& [start, end] : ink.drawings) os << start << "-" << end << " ";
    return os << (ink.locked ? "locked" : "unlocked");
}

class AppLockedLayerSession : public AppStrokeSession {
protected:
    // A project whose scene holds layer "Ink" of three drawings over frames 1-6, 7-11 and 12-14,
    // a square each, the layer selected and the play cursor on frame 8.
    GUID makeInkProject() {
        const GUID project = makeProject("Locked ink", {64, 48});
        const auto stored = library().getProject(project);
        const auto scene = clips().get(AnimationClipHandle{scenes.at(project)}, project, nullptr);
        EXPECT_TRUE(stored && scene);
        if (!stored || !scene) return project;
        const auto layer = addTimelineLayer(*scene, INK, "Ink");
        for (const auto& [start, end] : {std::pair<int64_t, int64_t>{1, 6}, {7, 11}, {12, 14}}) {
            const std::string id = "locked-ink." + std::to_string(start);
            auto drawing = std::make_shared<AnimationDrawing>(GUID(id), layer->id(), start, end);
            auto square = std::make_shared<VectorLayer>(GUID(id + ".square"));
            square->shapes = {test::squareShape(Rect({float(start), 10}, {20, 20}), Fill::color({0, 0, 0, 1}))};
            drawing->add(*square);
            addDrawingTo(*scene, *layer, drawing, {square});
        }
        stored->mutableEditState().selectedClip = scene->id();
        stored->mutableEditState().selectedAnimationLayer = layer->id();
        stored->mutableEditState().currentFrame = 8;
        EXPECT_TRUE(clips().saveAllChanges(project));
        EXPECT_TRUE(ProjectSaves::saveProjectAndLibraries(*stored, services()));
        engine.reset();
        return project;
    }
    // The program on the project, its timeline's rows shown; none when it does not get there.
    std::unique_ptr<AppProcess> openInk(const GUID& project) {
        auto app = start();
        if (!app || !openFromStartScreen(session, "library/item/" + project.text()) || !openTimelineRows(session) ||
            !session.waitForSettledMap())
            return nullptr;
        return app;
    }
    // Ink's row in the timeline's layer column clicked until its actions show (the row is the
    // selected one, so a click opens them).
    bool openInkRowActions() {
        const auto column = session.waitForView("timeline.layerColumn");
        if (!column) return false;
        const std::string id = "layers.row." + INK.text();
        for (int attempt = 0; attempt < 3; ++attempt) {
            std::optional<Frame> row;
            const bool shown = session.waitUntil([&] {
                const auto views = session.views();
                const auto found = views.find(id);
                if (found == views.end() || found->second[0] < (*column)[0] || found->second[0] >= (*column)[0] + (*column)[2])
                    return false;
                row = found->second;
                return true;
            });
            if (!shown || !session.waitForSettledMap() || !session.clickCentre(*row)) return false;
            if (session.waitForView("timeline/layer/actions", std::chrono::seconds(5))) return session.waitForSettledMap();
        }
        return false;
    }
    // The locked layer's alert shown, answered by its button (0 Cancel, 1 Unlock) and gone.
    bool answerTheAlert(int button, const std::string& shot) {
        if (!session.waitForView("ui/alert/card") || !session.waitForSettledMap()) return false;
        screenshot(shot);
        const std::string id = "ui/alert/button/" + std::to_string(button);
        return click(id) && session.waitForViewToGo("ui/alert/card") && session.waitForSettledMap();
    }
    // Ink as the program saved it, read by a new engine after it quit.
    SavedInk savedInk(const GUID& project) {
        SavedInk ink;
        readLibraryAgain();
        const auto stored = library().getProject(project);
        if (!stored) return ink;
        library().openProject(stored, services());
        const auto scene = clips().get(AnimationClipHandle{scenes.at(project)}, project, nullptr);
        const auto layer = scene ? layerAs<StandardAnimationLayer>(scene->layers[INK]) : nullptr;
        if (layer) {
            ink.locked = layer->toJson().find("Lo") && layer->toJson().find("Lo")->toBool().valueOr(false);
            for (const GUID& id : layer->drawings)
                if (const auto d = scene->getDrawing(id)) ink.drawings.emplace_back(d->start, d->end);
        }
        library().closeProject(*stored, services());
        engine.reset();
        return ink;
    }
};

// Ink locked from its row's actions; at frame 8 Shift+E and the timeline's Extend each ask, and
// Cancel keeps 7-11 in the saved project with "Lo" true. After a relaunch Shift+E asks again and
// Unlock unlocks without lengthening (the drawing's cell keeps its width); Shift+E then
// lengthens the drawing by a frame without a word, saved as 7-12 with the next drawing pushed to
// 13-15 and "Lo" false.
TEST_F(AppLockedLayerSession, ExtendOnALockedLayerAsksAsAddDrawingDoesAndLengthensOnceUnlocked) {
    const GUID project = makeInkProject();
    const std::vector<std::pair<int64_t, int64_t>> before{{1, 6}, {7, 11}, {12, 14}};
    {
        const auto app = openInk(project);
        ASSERT_TRUE(app);
        ASSERT_TRUE(openInkRowActions()) << "Ink's row's actions";
        ASSERT_TRUE(click("actions.layer.action.lock"));
        ASSERT_TRUE(session.waitForViewToGo("timeline/layer/actions"));
        ASSERT_TRUE(session.waitForSettledMap());

        ASSERT_TRUE(session.pressKeys("shift+e"));
        ASSERT_TRUE(answerTheAlert(0, "locked-extend-1-key")) << "Shift+E asks";
        ASSERT_TRUE(click("timeline.extendDrawing"));
        ASSERT_TRUE(answerTheAlert(0, "locked-extend-2-button")) << "the timeline's Extend asks";
        ASSERT_NO_FATAL_FAILURE(saveAndQuitByKeys(session, *app));
    }
    EXPECT_EQ(savedInk(project), (SavedInk{before, true})) << "Cancel changed nothing";

    const auto app = openInk(project);
    ASSERT_TRUE(app);
    const std::string cell = "timeline.cell.locked-ink.7";
    const auto width = [&]() -> long {
        const auto views = session.views();
        const auto found = views.find(cell);
        return found == views.end() ? -1 : found->second[2];
    };
    ASSERT_TRUE(session.waitForView(cell));
    const long locked = width();
    ASSERT_GT(locked, 0);
    ASSERT_TRUE(session.pressKeys("shift+e"));
    ASSERT_TRUE(answerTheAlert(1, "locked-extend-3-unlock")) << "Shift+E asks again";
    EXPECT_EQ(width(), locked) << "Unlock unlocks, as Add Drawing's does, and lengthens nothing";
    ASSERT_TRUE(session.pressKeys("shift+e"));
    ASSERT_TRUE(session.waitUntil([&] { return width() > locked; })) << "Shift+E lengthens the unlocked drawing";
    ASSERT_TRUE(session.waitForSettledMap());
    EXPECT_FALSE(session.views().contains("ui/alert/card")) << "without a word";
    screenshot("locked-extend-4-extended");
    ASSERT_NO_FATAL_FAILURE(saveAndQuitByKeys(session, *app));
    EXPECT_EQ(savedInk(project), (SavedInk{{{1, 6}, {7, 12}, {13, 15}}, false}));
}

}  // namespace
}  // namespace pemlark::apptest
