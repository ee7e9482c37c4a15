// Picture files as the frames of one new frame-by-frame layer: file-browser order, one drawing per
// readable picture fitted into the clip and centred, SVG frames imported into their drawing; the
// last unreadable picture's error reported with the layer (a picture past the decoder's limits told
// as such); a cancel keeps the frames made, and one undo takes back the whole import.
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/foundation/QuantityText.hpp"
#include "engine/io/import/Import.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "platform/image/Image.hpp"
#include "tests/editor/AnimationEditorTestSupport.hpp"
#include "tests/testkit/ErrorTestSupport.hpp"
#include "tests/testkit/ImageTestFiles.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace pemlark {
namespace {

class ImageSequenceImport : public test::AnimationEditorFixture {
protected:
    void SetUp() override {
        AnimationEditorFixture::SetUp();
        open();  // a 128 x 96 clip
    }
    // Writes a PNG of one flat value into the temporary directory. Should the encoding fail, the
    // expectation is recorded and the file is written empty.
    std::filesystem::path picture(const std::string& name, int64_t width, int64_t height) {
        image::Image image;
        image.width = width;
        image.height = height;
        image.pixels.assign(size_t(width * height * 4), std::byte{0x80});
        Result<std::vector<std::byte>> png = image::encodePNG(image);
        EXPECT_TRUE(png);
        return file(name, png ? std::string(reinterpret_cast<const char*>(png->data()), png->size()) : "");
    }
    // The stream is closed when the function returns, so the contents are on disk before an import
    // opens the path. A name used twice overwrites the earlier file.
    std::filesystem::path file(const std::string& name, const std::string& contents) {
        const std::filesystem::path path = temp.path() / name;
        std::ofstream out(path, std::ios::binary);
        out << contents;
        return path;
    }
    // Result and error are not alternatives here: an import that skipped a picture or was
    // cancelled reports its layer and an error together.
    struct Outcome {
        std::optional<ImportResult> result;
        std::optional<Error> error;
    };
    // Cancelled once the layer holds cancelAfter drawings, when given.
    Outcome imported(std::vector<std::filesystem::path> urls, std::optional<size_t> cancelAfter = std::nullopt) {
        auto progress = std::make_shared<Progress>();
        std::optional<Outcome> outcome;
        // Zero is handled before the call, so the import meets the cancel from its very start;
        // larger counts need a running import and are handled after it.
        if (cancelAfter && *cancelAfter == 0) progress->cancel();
        Import::importImageSequenceWithLoadingScreen(std::move(urls), screen->editor, nullptr, progress,
                                                     [&](std::optional<ImportResult> result, std::optional<Error> error) {
                                                         outcome = Outcome{std::move(result), error};
                                                     });
        if (cancelAfter && *cancelAfter > 0) {
            EXPECT_TRUE(testkit::drainUntil([&] {
                const auto layer = sequenceLayer();
                // The wait also ends when the import has already completed, since a layer that
                // never reaches the count would otherwise hold the test until the drain gives up.
                return outcome || (layer && layer->drawings.size() >= *cancelAfter);
            }));
            progress->cancel();
        }
        EXPECT_TRUE(testkit::drainUntil([&] { return outcome.has_value(); }));
        // Checked for each import, so success, failure and cancel must all leave the progress
        // without an open range.
        EXPECT_TRUE(progress->localRangeStack().empty());
        return outcome.value_or(Outcome{});
    }
    // The layer the running or last import made: the selected one.
    [[nodiscard]] std::shared_ptr<StandardAnimationLayer> sequenceLayer() {
        // Relies on the import selecting the layer it makes. Null when nothing is selected or the
        // selected layer is of another type.
        const std::optional<GUID>& selected = screen->editor->editState().selectedAnimationLayer;
        return selected ? layerAs<StandardAnimationLayer>(clip().layers[*selected]) : nullptr;
    }
    struct Frame {
        int64_t start, end;
        IntRect area;
    };
    // Lists the drawings in the layer's own order. A drawing without exactly one layer is recorded
    // as a failure, and a frame whose layer has no pixels, such as an SVG's group, gets an empty
    // area.
    [[nodiscard]] std::vector<Frame> frames(const StandardAnimationLayer& layer) {
        std::vector<Frame> out;
        for (const GUID& id : layer.drawings) {
            const auto drawing = clip().getDrawing(id);
            EXPECT_TRUE(drawing && drawing->layers.size() == 1);
            if (!drawing || drawing->layers.empty()) continue;
            const auto pixels = layerAs<PixelLayer>(clip().layers[drawing->layers.front()]);
            const std::optional<SharedTexture> texture = pixels ? pixels->getTexture(*project->resources()) : std::nullopt;
            out.push_back({drawing->start, drawing->end, texture ? texture->contentArea : IntRect{}});
        }
        return out;
    }
    testing::TempDirectory temp;
};

TEST_F(ImageSequenceImport, PicturesBecomeFramesInFileBrowserOrder) {
    // Noted before the import to show that its one-frame drawings leave the user's default
    // duration as it was.
    const int64_t duration = screen->editor->perClipEditState().defaultDrawingDuration;
    const size_t steps = screen->history->undoStack().size();
    // Told apart by their fitted sizes: frame1 is 40 x 20, frame2 256 x 192, frame10 100 x 100.
    const Outcome outcome = imported({picture("frame10.png", 100, 100), picture("frame2.png", 256, 192),
                                      picture("frame1.png", 40, 20)});
    ASSERT_TRUE(outcome.result);
    EXPECT_FALSE(outcome.error);
    const auto layer = sequenceLayer();
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->id(), outcome.result->id);
    EXPECT_EQ(layer->name, localized("layer.semantic_name.image_sequence"));
    // The files were handed over as 10, 2, 1. Sorting by plain characters would put frame10 before
    // frame2, so the areas below also prove that the numbers in the names are compared as numbers.
    const std::vector<Frame> made = frames(*layer);
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made[0].start, 1);
    EXPECT_EQ(made[0].end, 1);
    // The smaller of 128 / 40 = 3.2 and 96 / 20 = 4.8 is the scale: 40 x 20 becomes 128 x 64, with
    // (96 - 64) / 2 = 16 above it. Unlike a single picture's import, a small frame is enlarged.
    EXPECT_EQ(made[0].area, (IntRect{0, 16, 128, 64})) << "frame1, scaled up to fit and centred";
    EXPECT_EQ(made[1].start, 2);
    EXPECT_EQ(made[1].area, (IntRect{0, 0, 128, 96})) << "frame2, scaled down";
    EXPECT_EQ(made[2].start, 3);
    // Here the height limits: 96 / 100 makes it 96 x 96, with (128 - 96) / 2 = 16 at the left.
    EXPECT_EQ(made[2].area, (IntRect{16, 0, 96, 96})) << "frame10, scaled up to fit";
    EXPECT_EQ(screen->editor->perClipEditState().defaultDrawingDuration, duration);
    ASSERT_EQ(screen->history->undoStack().size(), steps + 1);
    EXPECT_EQ(HistoryManager::getEditName(screen->history->undoStack().back()), "action.add_layer");
}

TEST_F(ImageSequenceImport, UnreadablePicturesAreSkippedAndTheLastErrorReported) {
    const std::vector<std::byte> wide = test::pngClaiming(70'000, 1);
    const std::string claiming(reinterpret_cast<const char*>(wide.data()), wide.size());
    // The starts are those of the drawings expected in the layer, and the error is the one
    // expected from the last picture that failed.
    struct Case {
        const char* label;
        std::vector<std::filesystem::path> urls;
        std::vector<int64_t> starts;
        std::optional<ErrorCode> error;
    };
    // A picture keeps the frame of its place in the list, so an unreadable one leaves a gap: a1
    // and a3 start at 1 and 3, not 1 and 2. The second and third cases fail in opposite orders,
    // which shows that the last error wins whatever its kind. With no files, a layer without
    // drawings is still made.
    const std::vector<Case> cases = {
        {"the second is no picture",
         {picture("a1.png", 8, 8), file("a2.png", "not a picture"), picture("a3.png", 8, 8)},
         {1, 3},
         ErrorCode::imageFailed},
        {"a missing file, then one that is no picture",
         {temp.path() / "b1.png", file("b2.jpg", "still no picture"), picture("b3.png", 8, 8)},
         {3},
         ErrorCode::imageFailed},
        {"a file that is no picture, then a missing one",
         {file("c1.png", "nothing"), temp.path() / "c2.png"},
         {},
         ErrorCode::io},
        {"a picture 70,000 pixels wide, past the decoder's limits",
         {picture("d1.png", 8, 8), file("d2.png", claiming)},
         {1},
         ErrorCode::pastLimit},
        {"no files", {}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Outcome outcome = imported(c.urls);
        ASSERT_TRUE(outcome.result) << "the layer is reported with the error";
        EXPECT_EQ(codeOf(outcome.error), c.error);
        if (c.error == ErrorCode::pastLimit) {
            // Told as a single picture's import tells it.
            EXPECT_EQ(outcome.error->userMessage,
                      formatted(formatted(localized("alert.error.failed_import.picture_past_limits"),
                                          countText(image::MAX_SIDE)),
                                countText(image::MAX_PIXEL_COUNT / 1'000'000)));
        }
        const auto layer = sequenceLayer();
        ASSERT_TRUE(layer);
        // Earlier cases leave their layers in the clip, so the ids are compared to make sure that
        // the frames read below belong to this import.
        EXPECT_EQ(layer->id(), outcome.result->id);
        std::vector<int64_t> starts;
        for (const Frame& f : frames(*layer)) starts.push_back(f.start);
        EXPECT_EQ(starts, c.starts);
    }
}

TEST_F(ImageSequenceImport, SVGFilesAreImportedIntoTheirFrame) {
    const Outcome outcome =
        imported({picture("s1.png", 8, 8),
                  file("s2.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='20'>"
                                 "<rect width='10' height='10' fill='red'/></svg>")});
    ASSERT_TRUE(outcome.result);
    EXPECT_FALSE(outcome.error);
    const auto layer = layerAs<StandardAnimationLayer>(clip().layers[outcome.result->id.value_or(GUID())]);
    ASSERT_TRUE(layer);
    ASSERT_EQ(layer->drawings.size(), 2u);
    const auto second = clip().getDrawing(layer->drawings[1]);
    ASSERT_TRUE(second);
    // An SVG takes the next frame in the sequence just as a picture does, though its drawing holds
    // a group instead of a pixel layer.
    EXPECT_EQ(second->start, 2);
    ASSERT_EQ(second->layers.size(), 1u);
    const auto group = layerAs<GroupLayer>(clip().layers[second->layers.front()]);
    ASSERT_TRUE(group) << "the SVG's group in the frame's drawing";
    // The group is named after the file, without its extension.
    EXPECT_EQ(group->name, "s2");
}

TEST_F(ImageSequenceImport, ACancelKeepsTheFramesMadeAndOneUndoTakesAllBack) {
    const int64_t duration = screen->editor->perClipEditState().defaultDrawingDuration;
    std::vector<std::filesystem::path> urls;
    // Five files leave some over even after the latest cancel: at 3 drawings, plus one in flight,
    // at most 4 are placed, so a cancel that was ignored would show.
    for (int i = 1; i <= 5; ++i) urls.push_back(picture("f" + std::to_string(i) + ".png", 8, 8));
    for (const size_t cancelAfter : {size_t(0), size_t(1), size_t(3)}) {
        SCOPED_TRACE("cancelled after " + std::to_string(cancelAfter) + " frames");
        const size_t steps = screen->history->undoStack().size();
        // Taken anew each round, as a full picture of the clip's stored records, so that leftovers
        // of any kind show after the undo, not just a layer.
        const std::map<std::string, std::string> before = test::storedClipRecords(clip());
        const Outcome outcome = imported(urls, cancelAfter);
        EXPECT_EQ(codeOf(outcome.error), ErrorCode::cancelled);
        ASSERT_TRUE(outcome.result);
        const auto layer = layerAs<StandardAnimationLayer>(clip().layers[outcome.result->id.value_or(GUID())]);
        ASSERT_TRUE(layer);
        // The file in flight when the cancel came is still placed.
        EXPECT_GE(layer->drawings.size(), cancelAfter);
        // Cancelled after 1 drawing, the layer may hold 1 or 2; cancelled before the start, 0 or
        // 1.
        EXPECT_LE(layer->drawings.size(), cancelAfter + 1);
        EXPECT_EQ(screen->editor->perClipEditState().defaultDrawingDuration, duration);
        // One step is recorded even when the cancel came before the first frame, because the layer
        // itself was made.
        ASSERT_EQ(screen->history->undoStack().size(), steps + 1);
        // The undo comes after the checks on the layer, since it takes that layer away; it also
        // gives the next round the clip it started from.
        screen->history->undo();
        EXPECT_EQ(test::storedClipRecords(clip()), before) << "one undo removes the whole import";
    }
}

}  // namespace
}  // namespace pemlark
