// The open clip's editor and the engine's thumbnail manager: the editor registers itself, an edit
// and its undo reach the layer and drawing thumbnails on screen within a second of display
// refreshes, leaving the clip releases them, and the project's thumbnail rendered after the
// manager forgot the editor (as leaving the project renders it) shows the pixel layers, also
// where a newer stored file shows something else; the picture drawn after a save, as a quit draws
// it, is stored and drawn again only when the one in memory is not current, and the package of the
// open project holds it.
#include "tests/editor/PixelTextureTestSupport.hpp"

#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/export/ProjectExporter.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/thumbnails/ClipThumbnailPicture.hpp"
#include "engine/io/import/Import.hpp"
#include "engine/thumbnails/ThumbnailEngine.hpp"
#include "engine/thumbnails/ThumbnailManager.hpp"
#include "engine/thumbnails/ThumbnailRendering.hpp"
#include "platform/foundation/FileCoordination.hpp"
#include "platform/image/SharedImage.hpp"
#include "tests/testkit/ImageTestFiles.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <optional>

namespace pemlark {
namespace {

using test::LayerImage;

constexpr uint32_t THUMBNAIL_WHITE = 0xFFFFFFFFu;
constexpr IntRect THUMBNAIL_PAPER{0, 0, 64, 48};
constexpr std::array<int, 4> THUMBNAIL_WHITE_TEXEL{255, 255, 255, 255};

class AnimationEditorThumbnailsTest : public test::PixelTextureFixture {
protected:
    [[nodiscard]] ThumbnailManager& thumbnails() const { return *engine->thumbnailManager(); }

    // Display refreshes of the stepped clock, each waiting for the refresh it started, until done()
    // holds; how many it took, none within a second.
    std::optional<int> refreshesUntil(const std::function<bool()>& done) {
        for (int frame = 1; frame <= 60; ++frame) {
            testkit::advanceAndDrain(clock, std::chrono::microseconds(16'667));
            EXPECT_TRUE(testkit::drainUntil([&] { return thumbnails().activeThumbnailRefreshTask.isDone(); },
                                            std::chrono::seconds(30)));
            engine->renderer()->waitForLastCommandBuffer();
            testkit::drainAll();
            if (done()) return frame;
        }
        return std::nullopt;
    }
public:
    // The BGRA bytes of a picture's pixel; zeros without a picture.
    static std::array<int, 4> texel(const ThumbnailImage& picture, int64_t x, int64_t y) {
        if (!picture || x >= picture->width() || y >= picture->pixels().height) return {};
        const std::byte* p = picture->pixels().pixels.data() + size_t((y * picture->width() + x) * 4);
        return {std::to_integer<int>(p[0]), std::to_integer<int>(p[1]), std::to_integer<int>(p[2]),
                std::to_integer<int>(p[3])};
    }
};

TEST_F(AnimationEditorThumbnailsTest, AnEditAndItsUndoReachTheThumbnailsOnScreenAndLeavingReleasesThem) {
    ThumbnailManager& m = thumbnails();
    ASSERT_TRUE(m.animationEditor()) << "the open editor registers itself";
    EXPECT_EQ(m.animationEditor()->currentClip().get(), &clip());
    EXPECT_EQ(m.animationEditor()->project(), project);

    const auto layer = pixelLayer("ink", filled(THUMBNAIL_PAPER, [](Int2) { return THUMBNAIL_WHITE; }));
    ed().setNeedsRefresh(RefreshFlags::addLayer);
    ed().refresh();
    // The cells of the layers panel and of the timeline, as their passes define them.
    ThumbnailImage layerPicture, drawingPicture;
    int layerUpdates = 0, drawingUpdates = 0;
    const LayerThumbnailHandle layerKey = LayerThumbnail::handle(layer->id(), clip().id(), project->id());
    const DrawingOrTimelineGroupThumbnailHandle drawingKey{project->id(), clip().id(), drawing->id(), 0};
    m.layerThumbnails.beginDefiningActiveThumbnails();
    m.layerThumbnails.defineActiveThumbnail(layerKey, [&](const ThumbnailManager::LayerThumbnails::Update& u) {
        ++layerUpdates;
        layerPicture = u.thumbnail->image();
    });
    m.endDefiningActiveLayerThumbnails();
    m.drawingThumbnails.beginDefiningActiveThumbnails();
    m.drawingThumbnails.defineActiveThumbnail(drawingKey, [&](const ThumbnailManager::DrawingThumbnails::Update& u) {
        ++drawingUpdates;
        drawingPicture = u.thumbnail->image();
    });
    m.endDefiningActiveDrawingThumbnails();

    // The paper is 64 × 48: its picture 80 × 60, white.
    ASSERT_TRUE(refreshesUntil([&] { return layerPicture && drawingPicture; })) << "both shown within a second";
    EXPECT_EQ(layerPicture->width(), 80);
    EXPECT_EQ(texel(layerPicture, 20, 30), THUMBNAIL_WHITE_TEXEL);
    const int64_t drawingX = drawingPicture->width() / 8, drawingY = drawingPicture->pixels().height / 4;
    const std::array<int, 4> drawingPaper = texel(drawingPicture, drawingX, drawingY);
    EXPECT_EQ(drawingPaper[3], 255) << "the drawing shows the paper where the canvas has it";

    // A recorded paint of the left half: the layer's picture turns from white there.
    paint(*layer, {.region = {0, 0, 32, 48}, .newArea = THUMBNAIL_PAPER, .seed = 3});
    ed().refresh();
    const int layerBefore = layerUpdates, drawingBefore = drawingUpdates;
    const auto layerShowsPaint = [&] {
        const std::array<int, 4> left = texel(layerPicture, 20, 30);
        return layerUpdates > layerBefore && left[3] == 255 && left != THUMBNAIL_WHITE_TEXEL;
    };
    const std::optional<int> painted =
        refreshesUntil([&] { return layerShowsPaint() && drawingUpdates > drawingBefore; });
    ASSERT_TRUE(painted) << "the edit reaches both within a second";
    EXPECT_NE(texel(drawingPicture, drawingX, drawingY), drawingPaper);
    EXPECT_EQ(texel(layerPicture, 60, 30), THUMBNAIL_WHITE_TEXEL) << "the right half stays white";

    pemlark::undo(ed());
    ed().refresh();
    ASSERT_TRUE(refreshesUntil([&] { return texel(layerPicture, 20, 30) == THUMBNAIL_WHITE_TEXEL; }))
        << "the undo too";

    // Leaving the clip forgets the editor and lets go of every thumbnail.
    screen->leave();
    EXPECT_FALSE(m.animationEditor());
    EXPECT_TRUE(m.layerThumbnails.activeThumbnails.empty());
    EXPECT_TRUE(m.drawingThumbnails.activeThumbnails.empty());
    open();
    EXPECT_TRUE(m.animationEditor()) << "the next editor registers again";
}

TEST_F(AnimationEditorThumbnailsTest, TheProjectThumbnailRenderedAfterTheEditorLetGoShowsThePixelLayers) {
    const IntRect area{0, 0, 64, 48};
    painted(*drawing, "ink", 5, area);
    ed().setNeedsRefresh(RefreshFlags::addLayer);
    ed().refresh();
    const LayerImage ink = imageOf(GUID("ink"));
    ThumbnailManager& m = thumbnails();
    m.cancelAndReleaseAll();
    ASSERT_FALSE(m.animationEditor());

    ThumbnailImage picture;
    int updates = 0;
    const ClipThumbnailHandle key = ClipThumbnail::handle(clip().id(), project->id());
    m.clipThumbnails.requestThumbnail(
        key,
        [&](const ThumbnailManager::ClipThumbnails::Update& u) {
            ++updates;
            picture = u.thumbnail->image();
        },
        m);
    std::erase(m.clipThumbnails.thumbnailsToCheckForRefresh, key);
    const dispatch::MainTask refresh = m.updateClipThumbnail(key);
    ASSERT_TRUE(testkit::drainUntil([&] { return refresh.isDone(); }, std::chrono::seconds(30)));
    ASSERT_EQ(updates, 1);
    ASSERT_TRUE(picture);
    // The 128 × 96 canvas fills the picture's 600 pixels: the layer's pixel at (16, 24) lands at
    // (75, 112) or so, where the layer's colour shows instead of the white background.
    const double scale = double(picture->width()) / 128;
    const std::array<int, 4> shown = texel(picture, int64_t(16 * scale), int64_t(24 * scale));
    const uint32_t expected = ink.at({16, 24});
    const std::array<int, 4> colour{int(expected & 0xFF), int((expected >> 8) & 0xFF), int((expected >> 16) & 0xFF),
                                    255};
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(shown[i], colour[i], 40) << "channel " << i;
    EXPECT_NE(shown, THUMBNAIL_WHITE_TEXEL);
}

// The stored picture of the project's scene as drawn, fitted as the picture above; none without
// one that decodes.
ThumbnailImage storedPicture(const GUID& clip, const GUID& project) {
    return thumbnailrender::loadImage(ProjectPaths::pathForClipThumbnail(clip, project));
}

// A white picture written where the scene's is stored, as a picture drawn before an edit is
// written after it (its memory given back): the file is newer than the clip but shows nothing.
void storeAWhitePictureNewerThanTheClip(const GUID& clip, const GUID& project) {
    ASSERT_TRUE(
        writeFileAtomically(ProjectPaths::pathForClipThumbnail(clip, project), test::solidPNG(600, 450, {255, 255, 255, 255})));
}

// The project's picture where the ink layer's pixel (16, 24) of the 128 × 96 canvas lands.
std::array<int, 4> inkSpot(const ThumbnailImage& picture) {
    const double scale = picture ? double(picture->width()) / 128 : 0;
    return AnimationEditorThumbnailsTest::texel(picture, int64_t(16 * scale), int64_t(24 * scale));
}

// Leaving the project with a picture neither in memory nor fresh on disk (a white one written
// after the paint): the picture is rendered, not taken from the file.
TEST_F(AnimationEditorThumbnailsTest, TheProjectThumbnailOfAClipInMemoryIsNotTakenFromANewerFile) {
    painted(*drawing, "ink", 5, {0, 0, 64, 48});
    ed().setNeedsRefresh(RefreshFlags::addLayer);
    ed().refresh();
    ThumbnailManager& m = thumbnails();
    m.cancelAndReleaseAll();
    engine->resourceManager()->clearCache(ResourceType::clipThumbnail);
    engine->resourceManager()->waitForAllResourceSaveTasks();
    storeAWhitePictureNewerThanTheClip(clip().id(), project->id());

    ThumbnailImage picture;
    const ClipThumbnailHandle key = ClipThumbnail::handle(clip().id(), project->id());
    m.clipThumbnails.requestThumbnail(
        key, [&](const ThumbnailManager::ClipThumbnails::Update& u) { picture = u.thumbnail->image(); }, m);
    std::erase(m.clipThumbnails.thumbnailsToCheckForRefresh, key);
    const dispatch::MainTask refresh = m.updateClipThumbnail(key);
    ASSERT_TRUE(testkit::drainUntil([&] { return refresh.isDone(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(picture);
    EXPECT_NE(inkSpot(picture), THUMBNAIL_WHITE_TEXEL) << "the layer shows, not the file's white";
    m.clipThumbnails.releaseAll(m);
}

// The clip an imported picture becomes (a hidden background, then the picture's layer, one node
// in all) shows the picture, on its card and in the picture drawn after a save.
TEST_F(AnimationEditorThumbnailsTest, TheClipOfAnImportedPictureShowsThePicture) {
    PixelPointer<BGRAPixel> pixels(32, 24, BGRAPixel{20, 200, 40, 255});
    const std::shared_ptr<AnimationClip> made = Import::makeImageLayer(pixels, "Picture", *engine, *project, 24);
    ASSERT_TRUE(made);
    const std::array<int, 4> green{20, 200, 40, 255};
    const auto middleOf = [](const ThumbnailImage& picture) {
        return picture ? texel(picture, picture->width() / 2, picture->pixels().height / 2) : std::array<int, 4>{};
    };

    ThumbnailManager& m = thumbnails();
    ThumbnailImage picture;
    const ClipThumbnailHandle key = ClipThumbnail::handle(made->id(), project->id());
    m.clipThumbnails.requestThumbnail(
        key, [&](const ThumbnailManager::ClipThumbnails::Update& u) { picture = u.thumbnail->image(); }, m);
    std::erase(m.clipThumbnails.thumbnailsToCheckForRefresh, key);
    const dispatch::MainTask refresh = m.updateClipThumbnail(key);
    ASSERT_TRUE(testkit::drainUntil([&] { return refresh.isDone(); }, std::chrono::seconds(30)));
    EXPECT_EQ(middleOf(picture), green) << "the card's picture";

    made->setLastModifiedDate(Date{Date::now().timeIntervalSince1970 + 1});
    EXPECT_TRUE(drawClipThumbnailAfterSave(m, key));
    engine->resourceManager()->waitForAllResourceSaveTasks();
    EXPECT_EQ(middleOf(storedPicture(made->id(), project->id())), green) << "the picture stored after a save";
}

// After a save (as a quit saves), the project's picture is drawn at once and stored when the one
// in memory is missing or older than the clip, whatever the stored file's date; a current one is
// left as it is.
TEST_F(AnimationEditorThumbnailsTest, TheProjectPictureDrawnAfterASaveIsStoredWhenTheOneInMemoryIsNotCurrent) {
    painted(*drawing, "ink", 5, {0, 0, 64, 48});
    ed().setNeedsRefresh(RefreshFlags::addLayer);
    ed().refresh();
    const LayerImage ink = imageOf(GUID("ink"));
    const uint32_t expected = ink.at({16, 24});
    const std::array<int, 4> inkColour{int(expected & 0xFF), int((expected >> 8) & 0xFF), int((expected >> 16) & 0xFF),
                                       255};
    ThumbnailManager& m = thumbnails();
    ResourceManager& resources = *engine->resourceManager();
    const GUID scene = clip().id();
    const ClipThumbnailHandle key = ClipThumbnail::handle(scene, project->id());
    const auto drawAfterASave = [&] {
        EXPECT_TRUE(editor().trySave());
        const bool drawn = drawClipThumbnailAfterSave(m, key);
        resources.waitForAllResourceSaveTasks();
        return drawn;
    };
    const auto expectInkStored = [&] {
        const ThumbnailImage stored = storedPicture(scene, project->id());
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->width(), 600);
        const std::array<int, 4> shown = inkSpot(stored);
        for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(shown[i], inkColour[i], 40) << "channel " << i;
    };

    ASSERT_TRUE(drawAfterASave()) << "no picture yet";
    expectInkStored();
    EXPECT_FALSE(drawAfterASave()) << "the picture in memory is current";

    struct Case {
        const char* label;
        std::function<void()> before;
    };
    const Case redrawn[] = {
        {"the picture in memory let go, the stored one newer than the clip but white",
         [&] {
             resources.clearCache(ResourceType::clipThumbnail);
             resources.waitForAllResourceSaveTasks();
             storeAWhitePictureNewerThanTheClip(scene, project->id());
         }},
        {"an edit after the picture", [&] { clip().setLastModifiedDate(Date{Date::now().timeIntervalSince1970 + 1}); }},
    };
    for (const Case& c : redrawn) {
        SCOPED_TRACE(c.label);
        c.before();
        EXPECT_TRUE(drawAfterASave());
        expectInkStored();
        EXPECT_FALSE(drawAfterASave()) << "current again";
    }

    EXPECT_FALSE(drawClipThumbnailAfterSave(m, ClipThumbnail::handle(scene, project->id(), 0))) << "a marker's";
    EXPECT_FALSE(drawClipThumbnailAfterSave(m, ClipThumbnail::handle(GUID("no such clip"), project->id())));
}

// The package of the project exported while it is open holds the picture its card shows of the
// project as saved: not the one an earlier leave stored (drawn before the paint, written after
// it, so newer than the clip), nor none where no leave stored one yet.
TEST_F(AnimationEditorThumbnailsTest, ThePackageOfTheOpenProjectHoldsItsPictureAsSaved) {
    painted(*drawing, "ink", 5, {0, 0, 64, 48});
    ed().setNeedsRefresh(RefreshFlags::addLayer);
    ed().refresh();
    const uint32_t expected = imageOf(GUID("ink")).at({16, 24});
    const std::array<int, 4> inkColour{int(expected & 0xFF), int((expected >> 8) & 0xFF), int((expected >> 16) & 0xFF),
                                       255};
    ResourceManager& resources = *engine->resourceManager();
    const GUID scene = clip().id();
    const std::filesystem::path stored = ProjectPaths::pathForClipThumbnail(scene, project->id());
    testing::TempDirectory out;
    struct Row {
        const char* stored;
        bool white;
    };
    for (const Row& row : {Row{"no picture stored yet", false}, Row{"a white one an earlier leave stored", true}}) {
        SCOPED_TRACE(row.stored);
        resources.clearCache(ResourceType::clipThumbnail);
        resources.waitForAllResourceSaveTasks();
        std::filesystem::remove(stored);
        if (row.white) storeAWhitePictureNewerThanTheClip(scene, project->id());

        const std::filesystem::path archive = out.path() / (std::string(row.white ? "white" : "none") + ".fmproj");
        const auto progress = std::make_shared<Progress>();
        const auto result = std::make_shared<ExportResult>(Error::general("not run"));
        const dispatch::MainTask exporting =
            exportProject(project, std::nullopt, nullptr, engine, progress, archive, result);
        ASSERT_TRUE(testkit::drainUntil([&] { return exporting.isDone(); }, std::chrono::seconds(60)));
        ASSERT_TRUE(result->ok());
        const std::string entry = project->id().text() + "/Thumbnails/" + scene.text() + ".png";
        const std::filesystem::path unpacked = out.path() / "unpacked";
        std::filesystem::remove_all(unpacked);
        ASSERT_EQ(test::runShell("unzip -q -o " + test::shellQuoted(archive.string()) + " -d " +
                                 test::shellQuoted(unpacked.string())),
                  0);
        const ThumbnailImage packed = thumbnailrender::loadImage(unpacked / entry);
        ASSERT_TRUE(packed) << "the package holds the picture";
        const std::array<int, 4> shown = inkSpot(packed);
        for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(shown[i], inkColour[i], 40) << "channel " << i;
    }
}

}  // namespace
}  // namespace pemlark
