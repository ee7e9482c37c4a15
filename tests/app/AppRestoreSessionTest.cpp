// A project restored from its backup on the start screen of the flickmoth executable, as a user
// comes to it: strokes on two drawings, File ▸ Backup while the brush still holds the last one,
// one more stroke, Ctrl+Q, the project's database lost to noise, then the "Damaged Project" tile's
// Restore from Backup. The restored drawing shows on the canvas and in its timeline cell what
// the backup holds, and the picture cached for the cell is drawn from it, after a relaunch too.
#include "tests/app/AppSessionSupport.hpp"
#include "tests/app/AppStrokeSessionSupport.hpp"

#include "engine/storage/ProjectPaths.hpp"
#include "engine/thumbnails/ThumbnailRendering.hpp"
#include "engine/thumbnails/ThumbnailResources.hpp"

#include <random>

namespace pemlark::apptest {
namespace {

class AppRestoreSession : public AppStrokeSession {
protected:
    // File ▸ Backup, until the alert that it is done has come and gone.
    bool backUpFromTheMenu() {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!session.clickView("ui/menubar/menu.file")) return false;
            const auto row = session.waitForView("ui/menu/backupProjectFromMenu", std::chrono::seconds(20));
            if (!row) continue;
            return session.waitForSettledMap() && session.clickCentre(*row) &&
                   session.waitForView("ui/alert/card", std::chrono::seconds(30)).has_value() &&
                   session.waitForViewToGo("ui/alert/card");
        }
        return false;
    }
    // How many pixels of ink the cell shows inside its border and retiming handles, in
    // screenshots until there are some (its picture may be on its way).
    long inkInCell(const std::string& name, const Frame& cell) const {
        const Frame inside{cell[0] + 12, cell[1] + 8, cell[2] - 24, cell[3] - 16};
        long ink = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int n = 0;
        do {
            const auto picture = readShot(shot(name + "-" + std::to_string(++n)));
            if (!picture) return -1;
            ink = drawingIn(*picture, inside).inked;
        } while (ink < 20 && std::chrono::steady_clock::now() < deadline);
        return ink;
    }
    // The content area of the pixels of the drawing's one layer, as a new engine reads the saved
    // project; none without any.
    std::optional<IntRect> storedContentArea(const GUID& project, const GUID& drawing) {
        readLibraryAgain();
        const std::shared_ptr<Project> stored = library().getProject(project);
        if (!stored) return std::nullopt;
        library().openProject(stored, services());
        std::optional<IntRect> area;
        const auto clip = clips().get(stored->scenes().front(), project, nullptr);
        const auto resources = std::dynamic_pointer_cast<ProjectResources>(stored->resources());
        if (const auto d = clip && resources ? clip->getDrawing(drawing) : nullptr; d && d->layers.size() == 1)
            if (const auto pixels = layerAs<PixelLayer>(clip->layers[d->layers[0]]))
                if (const auto texture = pixels->getTexture(*resources)) area = texture->contentArea;
        library().closeProject(*stored, services());
        return area;
    }
};

TEST_F(AppRestoreSession, ADrawingRestoredFromABackupShowsItsStrokeOnTheCanvasAndInItsCell) {
    const GUID project = makeProject("Ink");
    engine.reset();
    std::string restoredDrawing;
    {
        const auto app = start();
        ASSERT_TRUE(app);
        ASSERT_TRUE(openFromStartScreen(session, "library/item/" + project.text()));
        ASSERT_TRUE(openTimelineRows(session));
        ASSERT_TRUE(drawStroke("restore-1-frame-1"));
        ASSERT_TRUE(drawStroke("restore-2-frame-1-again", 0.4));
        ASSERT_TRUE(goToFrame(5));
        ASSERT_TRUE(session.pressKeys("shift+a")) << "Add Drawing";
        ASSERT_TRUE(session.waitUntil([&] { return topRowCellsById().size() == 2; })) << "a drawing at frame 5";
        ASSERT_TRUE(drawStroke("restore-3-frame-5"));
        ASSERT_TRUE(backUpFromTheMenu()) << "the backup is done";
        // Not in the backup: on the right of the page, where the backup's frame 5 has nothing.
        ASSERT_TRUE(drawStroke("restore-4-after-the-backup", 0.4));
        restoredDrawing = topRowCellsById().back().first.substr(std::string("timeline.cell.").size());
        ASSERT_TRUE(session.quitByKeys());
        ASSERT_EQ(app->wait(), 0) << app->standardError();
    }
    {
        std::mt19937 noise(147);
        std::string bytes(4096, '\0');
        for (char& b : bytes) b = char(noise());
        std::ofstream(ProjectPaths::projectFolderPath(project) / "data", std::ios::binary | std::ios::trunc)
            .write(bytes.data(), std::streamsize(bytes.size()));
    }
    const std::filesystem::path cached = ProjectPaths::pathForDrawingThumbnail(GUID(restoredDrawing), 0, project);
    ASSERT_TRUE(std::filesystem::exists(cached)) << "the cell's picture of the damaged package was cached";
    {
        const auto app = start();
        ASSERT_TRUE(app);
        const auto tile = session.waitForView("library/item/" + project.text());
        ASSERT_TRUE(tile) << "the damaged project is listed";
        ASSERT_TRUE(session.clickCentre(*tile));
        const auto restore = session.waitForView("ui/alert/button/0");
        ASSERT_TRUE(restore) << "the damaged project's menu";
        ASSERT_TRUE(session.waitForSettledMap() && session.clickCentre(*restore)) << "Restore from Backup";
        ASSERT_TRUE(session.waitForView("editor/canvas")) << "the restored project opened";
        ASSERT_TRUE(openTimelineRows(session));
        ASSERT_TRUE(session.waitUntil([&] { return topRowCellsById().size() == 2; }));
        ASSERT_TRUE(goToFrame(5));
        const auto paper = settledPaper();
        ASSERT_TRUE(paper);
        // The backup's frame 5: the stroke on the left, nothing on the right.
        const Frame left{(*paper)[0], (*paper)[1], (*paper)[2] * 2 / 5, (*paper)[3] / 2};
        const Frame right{(*paper)[0] + (*paper)[2] / 2, (*paper)[1], (*paper)[2] / 2, (*paper)[3] / 2};
        const auto onCanvas = inkOnPaper("restore-5-restored", left, [](const Drawing& d) { return d.inked >= 500; });
        ASSERT_TRUE(onCanvas);
        EXPECT_GE(onCanvas->inked, 500) << "the canvas shows the stroke the brush held at the backup";
        const auto shown = readShot(shot("restore-5-restored-right"));
        ASSERT_TRUE(shown);
        EXPECT_EQ(drawingIn(*shown, right).inked, 0) << "and not the one drawn after it";
        const auto cells = topRowCellsById();
        ASSERT_EQ(cells.size(), 2u);
        EXPECT_GE(inkInCell("restore-6-first-cell", cells.front().second), 20) << "the frame-1 cell shows its strokes";
        EXPECT_GE(inkInCell("restore-7-frame-5-cell", cells.back().second), 20) << "the frame-5 cell shows its stroke";
        ASSERT_TRUE(session.quitByKeys());
        ASSERT_EQ(app->wait(), 0) << app->standardError();
    }
    // The picture cached for the cell is framed by the restored drawing's pixels, not by the
    // damaged package's two strokes.
    const std::optional<IntRect> area = storedContentArea(project, GUID(restoredDrawing));
    ASSERT_TRUE(area) << "the restored drawing has its pixels";
    EXPECT_LT(area->width(), 640 / 2) << "the one stroke on the left, not both";
    const auto expected = thumbnailrender::fittedPictureSize(Rect(*area), DrawingThumbnailImage::maxSize);
    ASSERT_TRUE(expected);
    engine.reset();
    const auto picture = readPicture(cached);
    ASSERT_TRUE(picture) << "the cell's picture is cached again";
    EXPECT_EQ(int64_t(picture->width), expected->x);
    EXPECT_EQ(int64_t(picture->height), expected->y);

    // A relaunch shows the cell from that picture.
    const auto app = start();
    ASSERT_TRUE(app);
    ASSERT_TRUE(openFromStartScreen(session, "library/item/" + project.text()));
    ASSERT_TRUE(openTimelineRows(session));
    ASSERT_TRUE(session.waitUntil([&] { return topRowCellsById().size() == 2; }));
    EXPECT_GE(inkInCell("restore-8-relaunched", topRowCellsById().back().second), 20);
    ASSERT_TRUE(session.quitByKeys());
    EXPECT_EQ(app->wait(), 0) << app->standardError();
}

}  // namespace
}  // namespace pemlark::apptest
