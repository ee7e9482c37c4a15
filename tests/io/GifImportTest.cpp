// Animated GIFs as symbol clips at 100 frames per second: drawings timed by the stored delays,
// one pixel layer per frame (a repeated frame sharing the texture before it), insertion and filing
// as asked; bytes that are no GIF, and a cancel at any frame, leave nothing in the project; frames
// beyond the decode bound cover the clip; frames whose fitted textures pass the budget are refused.
#include "engine/editor/ProjectAutosave.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/import/GifImporter.hpp"
#include "engine/io/import/Import.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/storage/AnimationClipLoader.hpp"
#include "engine/storage/ProjectHolds.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/ProjectSaves.hpp"
#include "platform/image/GifSource.hpp"
#include "tests/editor/AnimationEditorTestSupport.hpp"
#include "tests/testkit/ErrorTestSupport.hpp"
#include "tests/testkit/ImageTestFiles.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <gif_lib.h>

namespace pemlark {
namespace {

// One entry stands for one frame, and trailing fields may be left out: {5} is a delay of five
// hundredths with the default colour, {1, 0} a delay of one with colour 0, and {std::nullopt} a
// frame with neither.
struct TestFrame {
    std::optional<int> delay;  // hundredths; none: no control block
    // The default differs from frame to frame: frame 4 gets colour 0 again, but after colour 3.
    // Neighbours are therefore equal only where a test gives them the same colour.
    std::optional<int> colour;  // 0 to 3; none: the frame's index modulo 4
};

// A width x height GIF of one full-screen frame per entry, each a different colour unless given.
std::vector<std::byte> gifBytes(int width, int height, const std::vector<TestFrame>& frames) {
    // giflib writes to a named file here, so the GIF takes a detour through a temporary directory
    // and is read back into memory before the directory goes out of scope.
    testing::TempDirectory temp;
    const std::filesystem::path path = temp.path() / "test.gif";
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    EXPECT_NE(gif, nullptr);
    // EXPECT_NE records the failure but carries on, so this return keeps a null handle from the
    // calls below; callers then get no bytes.
    if (!gif) return {};
    // GifMakeMapObject takes a count that is a power of two. Four entries need two bits a pixel,
    // which is the 2 passed to EGifPutScreenDesc as colour resolution.
    GifColorType colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    // Must come before EGifPutScreenDesc, which writes the signature: control blocks belong to
    // GIF89a.
    EGifSetGifVersion(gif, true);
    EXPECT_EQ(EGifPutScreenDesc(gif, width, height, 2, 0, map), GIF_OK);
    std::vector<GifPixelType> row(static_cast<size_t>(width));
    for (size_t i = 0; i < frames.size(); ++i) {
        // A graphics control block applies to the image that follows it, so it is written before
        // the image descriptor. Without a delay the block is left out altogether, which is a
        // different case from a delay of 0.
        if (frames[i].delay) {
            GraphicsControlBlock control{};
            control.DelayTime = *frames[i].delay;
            // A zeroed block would name colour index 0 as transparent, and the frames of colour 0
            // would lose their pixels.
            control.TransparentColor = NO_TRANSPARENT_COLOR;
            GifByteType extension[4];
            const size_t length = EGifGCBToExtension(&control, extension);
            EXPECT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension), GIF_OK);
        }
        // Each image covers the whole screen and has no colour table of its own, so its indices
        // refer to the shared map.
        EXPECT_EQ(EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr), GIF_OK);
        std::fill(row.begin(), row.end(), GifPixelType(frames[i].colour.value_or(int(i % 4))));
        for (int y = 0; y < height; ++y) EXPECT_EQ(EGifPutLine(gif, row.data(), width), GIF_OK);
    }
    // Closing writes the trailer byte and flushes the file, so it has to happen before the file is
    // read below.
    EXPECT_EQ(EGifCloseFile(gif, &error), GIF_OK);
    // giflib took its own copy of the map with the screen descriptor; this one still belongs to
    // the function.
    GifFreeMapObject(map);
    std::ifstream in(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto* p = reinterpret_cast<const std::byte*>(text.data());
    return {p, p + text.size()};
}

// Fixture whose tests each start with an open project. Its helpers run an import to its end and
// look into the clip it made; tests compare counts and clip sets taken before and after, so they
// don't depend on what the project already holds.
class GifImport : public test::AnimationEditorFixture {
protected:
    void SetUp() override {
        AnimationEditorFixture::SetUp();
        open();
    }
    // What the importer's callback delivered, along with whether it was called before load()
    // returned. An Outcome with neither clip nor error means that the callback never ran.
    struct Outcome {
        std::optional<GUID> clip;
        std::optional<Error> error;
        bool beforeReturn = false;
        std::vector<ImportNote> notes;
    };
    // Turns the asynchronous import into a plain call: it starts the load, then runs the main
    // queue until the callback has filled the outcome. A missing name is passed on as missing, so
    // the importer picks its own.
    Outcome loaded(const std::vector<std::byte>& bytes, bool addToClip, const std::shared_ptr<Progress>& progress,
                   std::optional<std::string> name = std::nullopt) {
        std::optional<Outcome> outcome;
        GifImporter::load(std::move(name), bytes, addToClip, screen->editor, progress,
                          [&](std::optional<GUID> clip, std::optional<Error> error, std::vector<ImportNote> notes) {
                              outcome = Outcome{clip, error, false, std::move(notes)};
                          });
        // Taken before the queue is drained, since afterwards a callback made inside load() could
        // not be told from a queued one.
        const bool early = outcome.has_value();
        EXPECT_TRUE(testkit::drainUntil([&] { return outcome.has_value(); }));
        if (outcome) outcome->beforeReturn = early;
        return outcome.value_or(Outcome{});
    }
    // A set, so that snapshots compare without regard to order and a new clip can be found as the
    // handle missing from the earlier one.
    [[nodiscard]] std::unordered_set<AnimationClipHandle> clips() const {
        const auto& all = project->resources()->animations.value();
        return {all.begin(), all.end()};
    }
    // Gives the first standard animation layer in the clip's order, or null if it has none. The
    // ids are resolved through the clip's own layers.
    [[nodiscard]] std::shared_ptr<StandardAnimationLayer> animationLayer(const AnimationClip& made) const {
        for (const GUID& id : made.data.animationLayerOrder)
            if (auto layer = layerAs<StandardAnimationLayer>(made.layers[id])) return layer;
        return nullptr;
    }
    // How many texture owners are pixel layers of the clip.
    [[nodiscard]] size_t ownersIn(const AnimationClip& made) const {
        // Owners are counted, not textures: one texture shared by three layers of the clip adds
        // three. The clip's layers decide what belongs to it, so this also works for a clip that
        // has left the project but is still held by the caller.
        size_t count = 0;
        for (const auto& [texture, owners] : project->resources()->getOwnersPerSharedTexture())
            for (const SharedTexture::Owner& owner : owners)
                if (made.layers[owner.layer]) ++count;
        return count;
    }
};

TEST_F(GifImport, FramesBecomeDrawingsTimedByTheirDelays) {
    struct Case {
        const char* label;
        std::vector<TestFrame> frames;
        // The first and last frame of each drawing, both inclusive and counted from 1.
        std::vector<std::pair<int64_t, int64_t>> spans;
    };
    // At 100 frames per second a hundredth is one frame, and a delay of 0 or none still takes one.
    // Each drawing starts right after the one before: delays 5, 10 and 2 end at 5, 5 + 10 = 15 and
    // 15 + 2 = 17.
    const Case cases[] = {
        {"one frame of a tenth of a second", {{10}}, {{1, 10}}},
        {"five, ten and two hundredths", {{5}, {10}, {2}}, {{1, 5}, {6, 15}, {16, 17}}},
        {"zero and one hundredth are one frame, 29 stays 29", {{0}, {1}, {29}}, {{1, 1}, {2, 2}, {3, 31}}},
        {"no control block is one frame", {{std::nullopt}, {3}}, {{1, 1}, {2, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The snapshots are taken anew for each case, because the clips of earlier cases stay in
        // the project.
        const size_t steps = screen->history->undoStack().size();
        const size_t layers = clip().layers.count();
        const auto before = clips();
        const Outcome outcome = loaded(gifBytes(12, 8, c.frames), false, std::make_shared<Progress>());
        ASSERT_FALSE(outcome.error);
        ASSERT_TRUE(outcome.clip);
        // Even a GIF of a single frame reports through the queue, unlike refused bytes, which
        // report inside the call.
        EXPECT_FALSE(outcome.beforeReturn);
        EXPECT_EQ(clips().size(), before.size() + 1);
        EXPECT_TRUE(clips().contains(AnimationClipHandle{*outcome.clip}));
        EXPECT_EQ(screen->history->undoStack().size(), steps) << "addToClip false changes the current clip not";
        EXPECT_EQ(clip().layers.count(), layers);

        const std::shared_ptr<AnimationClip> made = engine->animationClips()->getIfLoaded(AnimationClipHandle{*outcome.clip});
        ASSERT_TRUE(made);
        // The name used when the caller gives none, as loaded() does here.
        EXPECT_EQ(made->name(), "Unnamed");
        EXPECT_EQ(made->data.fps, 100);
        EXPECT_EQ(made->resolution, (Resolution{12, 8}));
        const auto layer = animationLayer(*made);
        ASSERT_TRUE(layer);
        ASSERT_EQ(layer->drawings.size(), c.spans.size());
        for (size_t i = 0; i < c.spans.size(); ++i) {
            SCOPED_TRACE("drawing " + std::to_string(i));
            const auto drawing = made->getDrawing(layer->drawings[i]);
            ASSERT_TRUE(drawing);
            EXPECT_EQ(drawing->start, c.spans[i].first);
            EXPECT_EQ(drawing->end, c.spans[i].second);
            // Checked with ASSERT because front() below needs a layer to be there.
            ASSERT_EQ(drawing->layers.size(), 1u);
            const auto pixels = layerAs<PixelLayer>(made->layers[drawing->layers.front()]);
            ASSERT_TRUE(pixels);
            EXPECT_EQ(pixels->drawingId, drawing->id()) << "the layer finds its drawing";
            const std::optional<SharedTexture> texture = pixels->getTexture(*project->resources());
            ASSERT_TRUE(texture);
            EXPECT_EQ(texture->contentArea, (IntRect{0, 0, 12, 8}));
            // Half of 12 x 8 is (6, 4). With position and pivot both there and a scale of 1, the
            // texture lies on the clip exactly, neither shifted nor resized.
            EXPECT_EQ(pixels->transform.position, (Float2{6, 4}));
            EXPECT_EQ(pixels->transform.pivot, (Float2{6, 4}));
            EXPECT_EQ(pixels->transform.scale, (Float2{1, 1}));
        }
    }
}

TEST_F(GifImport, InsertedAsASymbolAndFiledIntoTheFolder) {
    const GUID folder = project->resources()->folders.createFolder(std::string("GIFs"));
    const size_t steps = screen->history->undoStack().size();
    ImportOptions options;
    options.folderId = folder;
    // The outer optional tells that the callback ran, the inner one carries its error. Success is
    // an outer value holding an empty inner one, so waiting tests the outer and the result is read
    // through *outcome.
    std::optional<std::optional<Error>> outcome;
    Import::importGif(gifBytes(6, 4, {{4}, {4}}), std::string("Wave"), true, screen->editor, nullptr,
                      std::make_shared<Progress>(), options,
                      [&](std::optional<Error> error) { outcome = error; });
    ASSERT_TRUE(testkit::drainUntil([&] { return outcome.has_value(); }));
    EXPECT_FALSE(*outcome);
    // Making the clip and inserting its symbol layer together cost the user a single undo step.
    ASSERT_EQ(screen->history->undoStack().size(), steps + 1);
    EXPECT_EQ(HistoryManager::getEditName(screen->history->undoStack().back()), "action.insert_symbol");
    std::optional<AnimationClipHandle> shown;
    for (const auto& [id, layer] : clip().layers)
        if (const auto symbol = layerAs<SymbolLayer>(layer)) shown = symbol->clip;
    ASSERT_TRUE(shown) << "a symbol layer shows the new clip";
    EXPECT_EQ(engine->animationClips()->getIfLoaded(*shown)->name(), "Wave");
    const auto& parents = project->resources()->folders.parentFolders;
    // Asserted first, as at() throws for a clip that was not filed.
    ASSERT_TRUE(parents.contains(shown->id));
    EXPECT_EQ(parents.at(shown->id), folder);
}

TEST_F(GifImport, TheEntryPointFilesTheClipAndReportsOnlyTheError) {
    testing::TempDirectory temp;
    const std::filesystem::path file = temp.path() / "Spinner.gif";
    {
        // The inner block ends the stream's life, so the file is flushed and closed before the
        // import opens it.
        const std::vector<std::byte> bytes = gifBytes(6, 4, {{4}, {4}});
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    ImportOptions options;
    // No symbol layer is inserted, so the new clip has to be found by comparing the project's
    // clips with those from before.
    options.addToCurrentClip = false;
    options.folderId = project->resources()->folders.createFolder(std::string("GIFs"));
    const auto before = clips();
    // Empty until the callback runs; afterwards it holds both arguments, either of which may
    // itself be empty.
    std::optional<std::pair<std::optional<ImportResult>, std::optional<Error>>> outcome;
    Import::importFile(file, engine, screen->editor, nullptr, options, std::make_shared<Progress>(),
                       [&](std::optional<ImportResult> result, std::optional<Error> error) {
                           outcome.emplace(std::move(result), error);
                       });
    ASSERT_TRUE(testkit::drainUntil([&] { return outcome.has_value(); }));
    EXPECT_FALSE(outcome->first) << "no result, only the error";
    EXPECT_FALSE(outcome->second);
    std::optional<AnimationClipHandle> made;
    for (const AnimationClipHandle& handle : clips())
        if (!before.contains(handle)) made = handle;
    ASSERT_TRUE(made);
    // With no name passed in, the clip is called after the file, without its extension.
    EXPECT_EQ(engine->animationClips()->getIfLoaded(*made)->name(), "Spinner");
    EXPECT_EQ(project->resources()->folders.parentFolders.at(made->id), *options.folderId);
}

// An autosave asked while a GIF of several batches imports waits: nothing of the half-made clip
// is written, and however often it was asked, one save once the import is in the project writes
// the clip whole, every frame's pixel layer in it.
TEST_F(GifImport, AnAutosaveAskedDuringTheImportSavesTheWholeClipOnceItHasEnded) {
    testing::TempDirectory temp;
    const std::filesystem::path file = temp.path() / "Many.gif";
    constexpr int64_t FRAMES = 300;
    {
        const std::vector<std::byte> bytes = test::gifOfOnePixelFrames(10, FRAMES);
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    ProjectAutosave autosave(screen->editContext);
    ImportOptions options;
    options.addToCurrentClip = false;
    const auto before = clips();
    // The baseline for counting saves: it must stay as it is during the import and rise by exactly
    // one afterwards.
    const int64_t generation = ProjectSaves::savedGeneration(project->id());
    std::optional<std::optional<Error>> outcome;
    Import::importFile(file, engine, screen->editor, nullptr, options, std::make_shared<Progress>(),
                       [&](std::optional<ImportResult>, std::optional<Error> error) { outcome = error; });
    std::optional<AnimationClipHandle> made;
    // The clip is in the project as soon as importFile returns, before the queue has run. That
    // gives its id, and so the path of its file, while the import is still under way.
    for (const AnimationClipHandle& handle : clips())
        if (!before.contains(handle)) made = handle;
    ASSERT_TRUE(made);
    const std::filesystem::path clipFile = ProjectPaths::pathForAnimation(made->id, project->id());
    int askedWhileHeld = 0;
    // The condition doubles as a probe: each time drainUntil evaluates it, it asks for another
    // autosave and checks that nothing was written.
    const bool ended = testkit::drainUntil([&] {
        // Tested first, because once the import has reported, the waiting save may run and the
        // checks below no longer hold.
        if (outcome) return true;
        if (screen->editContext->holds->isHeld()) {
            autosave.tick();
            ++askedWhileHeld;
            EXPECT_TRUE(autosave.isWaiting());
        }
        EXPECT_EQ(ProjectSaves::savedGeneration(project->id()), generation) << "no save while it imports";
        EXPECT_FALSE(std::filesystem::exists(ProjectSaves::currentPath(clipFile, project->id())));
        return false;
    });
    ASSERT_TRUE(ended);
    // The streamed message is evaluated only when the assertion fails, so an empty error is not
    // dereferenced here. The same goes for damage.front() further down.
    ASSERT_FALSE(*outcome) << (*outcome)->message;
    // Guards against an empty pass: without a single request made during the hold, the test would
    // prove nothing about waiting.
    EXPECT_GE(askedWhileHeld, 1);
    ASSERT_TRUE(testkit::drainUntil([&] { return !autosave.isWaiting(); }));
    // Runs whatever is still queued, so that a second save would show in the count below.
    testkit::drainAll();
    EXPECT_EQ(ProjectSaves::savedGeneration(project->id()), generation + 1) << "one save, however often asked";
    // Counts the layers in the file on disk, not in the clip in memory, which would be whole even
    // if the save had come too early.
    const Result<AnimationClipLoader::PixelLayerCensus> saved =
        AnimationClipLoader::pixelLayerCensus(ProjectSaves::currentPath(clipFile, project->id()));
    ASSERT_TRUE(saved) << saved.error().message;
    EXPECT_TRUE(saved->damage.empty()) << saved->damage.front();
    EXPECT_EQ(int64_t(saved->pixelLayers.size()), FRAMES);
}

// A GIF damaged or cut off comes in with the frames read before the damage, and a note that says
// how many; an intact one has no note.
TEST_F(GifImport, ADamagedGifKeepsItsFirstFramesAndSaysHowManyCameIn) {
    const std::vector<std::byte> whole = gifBytes(12, 8, {{4}, {4}, {4}, {4}});
    // The size of the file up to the end of each frame: the trailer is the last byte.
    const std::vector<std::byte> two = gifBytes(12, 8, {{4}, {4}});
    struct Case {
        const char* label;
        std::vector<std::byte> bytes;
        int64_t drawings;
        std::optional<std::string> note;
    };
    // Both files begin with the same two frames, so two.size() - 1 is where the third starts in
    // whole. Twenty bytes more take in its control block (8), its image descriptor (10) and two
    // bytes of image data, which are the code size and a block length, but none of its pixels.
    std::vector<std::byte> cut(whole.begin(), whole.begin() + std::ptrdiff_t(two.size() - 1 + 20));
    // Here all four frames can be read, yet the missing trailer alone is enough for the note.
    std::vector<std::byte> noTrailer(whole.begin(), whole.end() - 1);
    const Case cases[] = {
        {"intact", whole, 4, std::nullopt},
        {"cut inside the third frame", cut, 2, formatted(localized("alert.info.import.note.damaged_gif"), "2")},
        {"no trailer", noTrailer, 4, formatted(localized("alert.info.import.note.damaged_gif"), "4")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Outcome outcome = loaded(c.bytes, false, std::make_shared<Progress>());
        ASSERT_TRUE(outcome.clip) << (outcome.error ? outcome.error->message : "");
        const auto made = engine->animationClips()->getIfLoaded(AnimationClipHandle{*outcome.clip});
        ASSERT_TRUE(made);
        EXPECT_EQ(made->drawings.count(), c.drawings);
        // An intact file is done here; the checks below read the first note.
        if (!c.note) {
            EXPECT_TRUE(outcome.notes.empty());
            continue;
        }
        ASSERT_EQ(outcome.notes.size(), 1u);
        EXPECT_EQ(outcome.notes.front().userMessage, *c.note);
    }
}

TEST_F(GifImport, BytesThatAreNoGifLeaveNoClip) {
    const std::vector<std::byte> gif = gifBytes(6, 4, {{4}});
    // 6 bytes of signature and 7 of screen descriptor make 13, and four colours of three bytes
    // make 12.
    std::vector<std::byte> noFrame(gif.begin(), gif.begin() + 13 + 12);  // header, screen, colour table
    // The trailer, so that the file ends properly and lacks nothing but an image.
    noFrame.push_back(std::byte{0x3B});
    std::vector<std::byte> emptyScreen = gif;
    // The width is the 16-bit number right after the six-byte signature; the height stays 4.
    emptyScreen[6] = emptyScreen[7] = std::byte{0};  // width 0
    const std::string text = "GIF89a but no more";
    const auto* p = reinterpret_cast<const std::byte*>(text.data());
    const std::pair<const char*, std::vector<std::byte>> cases[] = {
        {"text", {p, p + text.size()}},
        {"no frame", noFrame},
        {"a screen of width 0", emptyScreen},
    };
    for (const auto& [label, bytes] : cases) {
        SCOPED_TRACE(label);
        const auto before = clips();
        auto progress = std::make_shared<Progress>();
        const Outcome outcome = loaded(bytes, true, progress);
        EXPECT_EQ(codeOf(outcome.error), ErrorCode::unsupportedFileType);
        EXPECT_FALSE(outcome.clip);
        // Such bytes are refused inside the call, before anything is queued or any clip is
        // registered.
        EXPECT_TRUE(outcome.beforeReturn);
        // The early way out must also close the progress ranges it opened, or the caller's
        // progress would stay nested.
        EXPECT_TRUE(progress->localRangeStack().empty());
        EXPECT_EQ(clips(), before);
    }
}

TEST_F(GifImport, ACancelAtAnyFrameTakesEverythingBack) {
    const std::vector<std::byte> bytes = gifBytes(6, 4, {{2}, {2}, {2}, {2}});
    // Cancelled before the import, after two drawings, and after the last one was made.
    for (const size_t cancelAt : {size_t(0), size_t(2), size_t(4)}) {
        SCOPED_TRACE("cancelled at drawing " + std::to_string(cancelAt));
        const auto before = clips();
        const size_t cached = engine->animationClips()->cachedClips().size();
        const size_t steps = screen->history->undoStack().size();
        auto progress = std::make_shared<Progress>();
        // Cancelled before load() is called, yet the import still starts and registers its clip;
        // the cancel is reported later through the queue.
        if (cancelAt == 0) progress->cancel();
        std::optional<Outcome> outcome;
        GifImporter::load(std::nullopt, bytes, true, screen->editor, progress,
                          [&](std::optional<GUID> made, std::optional<Error> error, std::vector<ImportNote> notes) {
                              outcome = Outcome{made, error, false, std::move(notes)};
                          });
        // The clip is registered at once; find it.
        std::shared_ptr<AnimationClip> made;
        for (const AnimationClipHandle& handle : clips())
            if (!before.contains(handle)) made = engine->animationClips()->getIfLoaded(handle);
        ASSERT_TRUE(made);
        ASSERT_EQ(made->drawings.count(), 1) << "frame 0 is always taken";
        if (cancelAt > 0) {
            // Also stops when the import has ended, so that an early end fails the next assertion
            // at once.
            ASSERT_TRUE(testkit::drainUntil([&] { return size_t(made->drawings.count()) >= cancelAt || outcome; }));
            // At cancelAt 4 every drawing exists but nothing has been reported yet, so a cancel
            // must still undo the whole import.
            ASSERT_FALSE(outcome);
            progress->cancel();
        }
        ASSERT_TRUE(testkit::drainUntil([&] { return outcome.has_value(); }));
        EXPECT_EQ(codeOf(outcome->error), ErrorCode::cancelled);
        EXPECT_FALSE(outcome->clip);
        EXPECT_EQ(clips(), before);
        EXPECT_EQ(engine->animationClips()->cachedClips().size(), cached) << "the clip left the clip cache";
        // The test's own pointer keeps the removed clip alive, so its layer ids can still be
        // matched against the texture owners.
        EXPECT_EQ(ownersIn(*made), 0u) << "every frame texture was let go";
        EXPECT_EQ(screen->history->undoStack().size(), steps);
    }
}

TEST_F(GifImport, AFrameRepeatingTheOneBeforeSharesItsTexture) {
    // Each entry is a delay and a colour, so the colours run 0, 0, 2, 2, 2, 0.
    const Outcome outcome =
        loaded(gifBytes(6, 4, {{1, 0}, {1, 0}, {1, 2}, {1, 2}, {1, 2}, {1, 0}}), false, std::make_shared<Progress>());
    ASSERT_TRUE(outcome.clip);
    EXPECT_TRUE(outcome.notes.empty());
    const std::shared_ptr<AnimationClip> made = engine->animationClips()->getIfLoaded(AnimationClipHandle{*outcome.clip});
    ASSERT_TRUE(made);
    std::vector<TextureHandle> textures;
    for (const GUID& id : animationLayer(*made)->drawings) {
        const auto drawing = made->getDrawing(id);
        ASSERT_EQ(drawing->layers.size(), 1u);
        const auto pixels = layerAs<PixelLayer>(made->layers[drawing->layers.front()]);
        const std::optional<SharedTexture> texture = pixels->getTexture(*project->resources());
        ASSERT_TRUE(texture);
        textures.push_back(texture->texture);
    }
    ASSERT_EQ(textures.size(), 6u);
    // Runs of the same pixels share; a colour seen before, but not just before, has its own.
    EXPECT_EQ(textures[1], textures[0]);
    EXPECT_NE(textures[2], textures[1]);
    EXPECT_EQ(textures[3], textures[2]);
    EXPECT_EQ(textures[4], textures[2]);
    EXPECT_NE(textures[5], textures[4]);
    EXPECT_NE(textures[5], textures[0]);
    // Three textures with 2, 3 and 1 owners: sharing a texture still registers every layer as an
    // owner of its own.
    EXPECT_EQ(ownersIn(*made), 6u);
}

// Every frame counts at its fitted size in the project's format, however few will be decoded.
TEST_F(GifImport, FramesPastTheBudgetAreRefusedFromTheRecords) {
    const std::vector<std::byte> bytes = gifBytes(5000, 8, {{1}, {1}, {1}});
    // The source is opened but no frame is asked of it: the check works from the sizes recorded in
    // the file.
    Result<image::GifSource> source = image::GifSource::open(bytes);
    ASSERT_TRUE(source);
    // 8 x 4096 / 5000 is 6.55, which becomes 7 rows. One frame is then 114,688 bytes and three are
    // 344,064.
    const int64_t fitted = 4096 * 7 * 4;  // a frame of 5000 x 8 fitted inside 4096 x 4096, four bytes a pixel
    struct Case {
        const char* label;
        int64_t budget;
        TexturePixelFormat format;
        bool refused;
    };
    // The budget is inclusive: a total equal to it passes, one byte less is refused. At eight
    // bytes a pixel the same frames need 688,128 bytes, twice the budget given.
    const Case cases[] = {
        {"three fitted frames, exactly the budget", 3 * fitted, TexturePixelFormat::bgra8, false},
        {"one byte short", 3 * fitted - 1, TexturePixelFormat::bgra8, true},
        {"eight bytes a pixel", 3 * fitted, TexturePixelFormat::rgba16, true},
        {"room for none", 0, TexturePixelFormat::bgra8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::optional<Error> refused = GifImporter::checkFramesFitBudget(*source, c.budget, c.format);
        ASSERT_EQ(refused.has_value(), c.refused);
        if (refused) {
            EXPECT_EQ(refused->code, ErrorCode::pastLimit);
            EXPECT_NE(refused->message.find("3 frames of 4096 x 7"), std::string::npos) << refused->message;
        }
    }
}

TEST_F(GifImport, FramesBeyondTheDecodeBoundCoverTheClip) {
    const Outcome outcome = loaded(gifBytes(5000, 8, {{3}}), false, std::make_shared<Progress>());
    ASSERT_TRUE(outcome.clip);
    const std::shared_ptr<AnimationClip> made = engine->animationClips()->getIfLoaded(AnimationClipHandle{*outcome.clip});
    ASSERT_TRUE(made);
    EXPECT_EQ(made->resolution, (Resolution{5000, 8})) << "the clip keeps the GIF's size";
    const auto drawing = made->getDrawing(animationLayer(*made)->drawings.front());
    const auto pixels = layerAs<PixelLayer>(made->layers[drawing->layers.front()]);
    const std::optional<SharedTexture> texture = pixels->getTexture(*project->resources());
    ASSERT_TRUE(texture);
    const IntRect area = texture->contentArea;
    EXPECT_EQ(area.size.x, 4096);
    // The height shrinks along with the width, by a rounded amount, so the two axes need slightly
    // different scales to fill the clip.
    EXPECT_LT(area.size.y, 8);
    // The fitted texture, scaled about its centre, lands on the whole clip.
    const AffineTransform m = pixels->transform.getAffineTransform();
    // No translation is left over, so the texture's top left corner falls on the clip's origin.
    // The scaled sizes below then place the opposite corner.
    EXPECT_FLOAT_EQ(m.tx, 0.0f);
    EXPECT_FLOAT_EQ(m.ty, 0.0f);
    // The horizontal scale is 5000 / 4096, about 1.2207; for a content height of 7 the vertical
    // one is 8 / 7, about 1.1429.
    EXPECT_FLOAT_EQ(m.a * float(area.size.x), 5000.0f);
    EXPECT_FLOAT_EQ(m.d * float(area.size.y), 8.0f);
}

}  // namespace
}  // namespace pemlark
