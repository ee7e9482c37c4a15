// Still pictures into the open project: a pixel layer limited to and centred on the current clip,
// or a symbol clip of the picture's own size (at most 4096 x 4096) with a hidden background and
// one image layer; bytes that are no picture and a cancelled decode change nothing.
#include "engine/core/Preferences.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/import/Import.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/background/BackgroundLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "platform/image/Image.hpp"
#include "tests/editor/AnimationEditorTestSupport.hpp"
#include "tests/testkit/ErrorTestSupport.hpp"
#include "tests/testkit/MainQueue.hpp"

#include <gtest/gtest.h>

namespace pemlark {
namespace {

// Makes PNG bytes of the given size with each channel byte set to 0xC0, so a picture is told apart
// by its size alone. If the encoding fails, the expectation is recorded and an empty vector
// returned, which lets the helper be used inside an expression.
std::vector<std::byte> importPicture(int64_t width, int64_t height) {
    image::Image picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.assign(size_t(width * height * 4), std::byte{0xC0});
    Result<std::vector<std::byte>> png = image::encodePNG(picture);
    EXPECT_TRUE(png);
    return png ? std::move(*png) : std::vector<std::byte>{};
}

// Runs each import against the clip that open() sets up, through the same asynchronous entry point
// for both kinds of result; the preference set by asSymbol decides which kind comes out.
class ImageImport : public test::AnimationEditorFixture {
protected:
    void SetUp() override {
        AnimationEditorFixture::SetUp();
        open();
    }
    // Reads the settings, changes one flag and writes them back, so the other import settings stay
    // as they were. Call it before imported(), since the import takes no argument for this choice.
    void asSymbol(bool on) {
        Preferences::GeneralImportSettings settings = engine->preferences()->importSettings();
        settings.importImageAsSymbol = on;
        engine->preferences()->setImportSettings(settings);
    }
    // What the completion handed over, plus the state of the progress at that moment. An outcome
    // with neither result nor error means that the completion did not come.
    struct Outcome {
        std::optional<ImportedImageSuccessResult> result;
        std::optional<Error> error;
        bool rangePopped = false;
    };
    Outcome imported(std::vector<std::byte> bytes, std::optional<std::string> name, bool addToClip,
                     const ImportOptions& options = {}, bool cancel = false) {
        auto progress = std::make_shared<Progress>();
        // The cancel is set before the import starts, so the test does not depend on how fast a
        // picture decodes.
        if (cancel) progress->cancel();
        std::optional<Outcome> outcome;
        Import::importImage(std::move(bytes), std::move(name), addToClip, screen->editor, nullptr, progress, options,
                            [&](std::optional<ImportedImageSuccessResult> result, std::optional<Error> error) {
                                // The range stack is read inside the completion, not after the
                                // wait: a range popped just after the completion would otherwise
                                // go unnoticed.
                                outcome = Outcome{std::move(result), error, progress->localRangeStack().empty()};
                            });
        // The completion arrives through the main queue, so the queue has to be drained here until
        // it has run.
        EXPECT_TRUE(testkit::drainUntil([&] { return outcome.has_value(); }));
        return outcome.value_or(Outcome{});
    }
    [[nodiscard]] size_t clipCount() const { return project->resources()->animations.value().size(); }
};

TEST_F(ImageImport, APictureBecomesAPixelLayerCentredOnTheClip) {
    asSymbol(false);
    // The clip is 128 x 96: a small picture keeps its size, a large one is fitted into the clip.
    struct Case {
        const char* label;
        Int2 picture;
        IntRect area;
    };
    // The leftover space is halved and rounded down: (128 - 101) / 2 gives 13 and (96 - 51) / 2
    // gives 22. The wide picture is scaled by 128 / 400 to 128 x 32, which leaves (96 - 32) / 2 =
    // 32 above it.
    const Case cases[] = {
        {"smaller than the clip", {101, 51}, {13, 22, 101, 51}},
        {"wider than the clip", {400, 100}, {0, 32, 128, 32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Counted anew for each case, because both cases import into the same clip and the steps
        // of the first stay on the stack.
        const size_t steps = screen->history->undoStack().size();
        const size_t clips = clipCount();
        const Outcome outcome = imported(importPicture(c.picture.x, c.picture.y), std::nullopt, true);
        ASSERT_FALSE(outcome.error);
        ASSERT_TRUE(outcome.result && outcome.result->pixelLayer);
        EXPECT_TRUE(outcome.rangePopped);
        const auto layer = layerAs<PixelLayer>(clip().layers[*outcome.result->pixelLayer]);
        ASSERT_TRUE(layer);
        EXPECT_EQ(layer->name, "") << "no name given";
        const std::optional<SharedTexture> texture = layer->getTexture(*project->resources());
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->contentArea, c.area);
        EXPECT_EQ(screen->history->undoStack().size(), steps + 1) << "one undoable step";
        EXPECT_EQ(HistoryManager::getEditName(screen->history->undoStack().back()), "action.import_asset");
        EXPECT_EQ(clipCount(), clips) << "no clip is made";
    }
}

TEST_F(ImageImport, APictureBecomesASymbolClipOfItsOwnSize) {
    asSymbol(true);
    const size_t clips = clipCount();
    const size_t layers = clip().layers.count();
    // Beyond 4096: fitted to 4096 x 2048. Not added to the clip, yet registered.
    const Outcome outcome = imported(importPicture(5000, 2500), std::nullopt, false);
    // The scale is 4096 / 5000 = 0.8192, which takes the height from 2500 to 2048 and keeps the
    // proportions.
    ASSERT_FALSE(outcome.error);
    ASSERT_TRUE(outcome.result && outcome.result->animationClip);
    EXPECT_EQ(clipCount(), clips + 1);
    EXPECT_EQ(clip().layers.count(), layers) << "no symbol layer without addToClip";
    const std::shared_ptr<AnimationClip> made = engine->animationClips()->get(*outcome.result->animationClip, project->id());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->name(), "Unnamed");
    EXPECT_EQ(made->resolution, (Resolution{4096, 2048}));
    // The picture brings no frame rate of its own; the new clip takes that of the clip being
    // edited.
    EXPECT_EQ(made->data.fps, clip().data.fps);
    ASSERT_EQ(made->data.animationLayerOrder.size(), 2u);
    const auto background = layerAs<BackgroundLayer>(made->layers[made->data.animationLayerOrder[0]]);
    ASSERT_TRUE(background) << "the background first";
    EXPECT_FALSE(background->visible);
    const auto imageLayer = layerAs<StandardAnimationLayer>(made->layers[made->data.animationLayerOrder[1]]);
    ASSERT_TRUE(imageLayer);
    ASSERT_EQ(imageLayer->drawings.size(), 1u);
    const auto drawing = made->getDrawing(imageLayer->drawings.front());
    ASSERT_TRUE(drawing);
    // Start and end are both inclusive, so 1 to 1 is a drawing one frame long.
    EXPECT_EQ(drawing->start, 1);
    EXPECT_EQ(drawing->end, 1);
    ASSERT_EQ(drawing->layers.size(), 1u);
    const auto pixels = layerAs<PixelLayer>(made->layers[drawing->layers.front()]);
    ASSERT_TRUE(pixels);
    // The link runs both ways: the drawing lists the pixel layer, and the layer names its drawing.
    EXPECT_EQ(pixels->drawingId, drawing->id());
    const std::optional<SharedTexture> texture = pixels->getTexture(*project->resources());
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->contentArea, (IntRect{0, 0, 4096, 2048}));

    // Added to the clip: one symbol layer, one step, filed into the folder asked for.
    const size_t steps = screen->history->undoStack().size();
    ImportOptions options;
    // The folder is made after the steps were counted, so the count of one more step below also
    // shows that making it adds none.
    options.folderId = project->resources()->folders.createFolder(std::string("Pictures"));
    const Outcome inserted = imported(importPicture(40, 30), std::string("Logo"), true, options);
    ASSERT_TRUE(inserted.result && inserted.result->animationClip);
    EXPECT_EQ(screen->history->undoStack().size(), steps + 1);
    bool shown = false;
    // The import returns the new clip's id but not the symbol layer's, so the layer is found by
    // searching the current clip for one that refers to that clip.
    for (const auto& [id, layer] : clip().layers)
        if (const auto symbol = layerAs<SymbolLayer>(layer); symbol && symbol->clip == *inserted.result->animationClip)
            shown = true;
    EXPECT_TRUE(shown) << "a symbol layer shows the new clip";
    EXPECT_EQ(engine->animationClips()->get(*inserted.result->animationClip, project->id())->name(), "Logo");
    const auto& parents = project->resources()->folders.parentFolders;
    // Checked first because at() throws on a key that is absent.
    ASSERT_TRUE(parents.contains(inserted.result->animationClip->id));
    EXPECT_EQ(parents.at(inserted.result->animationClip->id), *options.folderId);
}

TEST_F(ImageImport, BytesThatAreNoPictureAndACancelChangeNothing) {
    for (bool symbol : {false, true}) {
        SCOPED_TRACE(symbol ? "as a symbol" : "as a pixel layer");
        asSymbol(symbol);
        const size_t steps = screen->history->undoStack().size();
        const size_t clips = clipCount();
        const size_t layers = clip().layers.count();
        const std::string text = "no picture";
        const auto* p = reinterpret_cast<const std::byte*>(text.data());
        Outcome outcome = imported(std::vector<std::byte>(p, p + text.size()), std::nullopt, true);
        EXPECT_EQ(codeOf(outcome.error), ErrorCode::imageFailed);
        EXPECT_FALSE(outcome.result);
        // The picture here is a readable one, so the cancel alone can account for the error.
        outcome = imported(importPicture(20, 10), std::nullopt, true, {}, /*cancel*/ true);
        EXPECT_EQ(codeOf(outcome.error), ErrorCode::cancelled);
        EXPECT_TRUE(outcome.rangePopped) << "the range is popped before the completion";
        // Compared after both attempts, so a step, clip or layer left behind by either one shows.
        EXPECT_EQ(screen->history->undoStack().size(), steps);
        EXPECT_EQ(clipCount(), clips);
        EXPECT_EQ(clip().layers.count(), layers);
    }
}

}  // namespace
}  // namespace pemlark
