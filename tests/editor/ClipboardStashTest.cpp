// Keeping the clipboard when its project closes and pasting it into another project: real
// projects of the library, their clip databases and texture files, the stash folder on disk.
#include "engine/core/EngineTextureFile.hpp"
#include "engine/core/FileIO.hpp"
#include "engine/editor/clipboard/Clipboard.hpp"
#include "engine/editor/commands/Copy.hpp"
#include "engine/editor/commands/Paste.hpp"
#include "engine/editor/commands/Stash.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/storage/AnimationClipLoader.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "platform/gpu/PixelConversion.hpp"
#include "tests/editor/PixelTextureTestSupport.hpp"
#include "tests/testkit/FaultyFileSystem.hpp"
#include "tests/testkit/TestShell.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace pemlark {
namespace {

namespace fs = std::filesystem;
using Owner = SharedTexture::Owner;
using OwnerType = SharedTexture::Owner::OwnerType;

// Runs the sqlite3 command-line tool on the database and returns what it prints. The text keeps
// its closing newline, so callers compare with "ok\n", not "ok". A non-zero exit fails the test
// with the output as message, but the function still returns.
std::string stashSqlite(const fs::path& database, const std::string& command) {
    std::string output;
    EXPECT_EQ(test::runShell("sqlite3 " + test::shellQuoted(database.string()) + " " + test::shellQuoted(command), &output),
              0)
        << output;
    return output;
}

// Counts the regular files at any depth; folders themselves do not count. A missing folder gives 0
// rather than an exception, so an expected 0 covers both an emptied folder and a removed one.
size_t filesIn(const fs::path& folder) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) return 0;
    size_t n = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) ++n;
    return n;
}

// The tests run in phases that swap the fixture's project: makeContent fills the first one, a copy
// command fills the clipboard, closeWithStash closes screen and project, and openOther puts a
// second project in their place. After that project, screen and drawing all mean the second
// project, so anything needed from the first has to be read before.
class ClipboardStashTest : public test::PixelTextureFixture {
protected:
    void SetUp() override {
        PixelTextureFixture::SetUp();
        selectPaintDrawing();
        // The stash lives on the engine, not on a screen. It is dropped here so that the checks
        // for "no stash" start from none.
        engine->stashedClipboard.reset();
    }

    // Looked up through the current screen on each call. A reference taken here belongs to that
    // screen's edit context, so it must not be kept across closeScreen or makeScreen.
    [[nodiscard]] Clipboard& clipboard() const { return screen->editContext->clipboard; }
    [[nodiscard]] static const fs::path& stash() { return ProjectPaths::tempClipboardDir(); }

    // In the open project: a pixel layer "p", and a symbol layer "s" of the clip "inner" whose
    // pixel layer "ip" shows its own image; everything saved.
    void makeContent() {
        // 5 by 4 pixels placed at (2, 3), against 3 by 3 at the origin for the inner image, so
        // neither can pass for the other in a comparison.
        original = filled(IntRect{{2, 3}, {5, 4}}, [](Int2 p) { return paintColour(p, 7); });
        innerImage = filled(IntRect{{0, 0}, {3, 3}}, [](Int2 p) { return paintColour(p, 9); });
        pixelLayer("p", original);
        auto inner = engine->animationClips()->createAnimationClip(GUID("inner"), "Inner", 12, {64, 64}, false, false);
        resources().add(inner->getHandle());
        auto row = addTimelineLayer(*inner, "innerRow", {{1, 4}});
        auto innerDrawing = inner->drawings[GUID("innerRow.1")];
        auto ip = std::make_shared<PixelLayer>(GUID("ip"));
        innerDrawing->add(*ip);
        inner->layers.add(ip);
        inner->markLayerAsAdded(ip->id());
        resources().addSharedOwner(upload(innerImage), std::nullopt, ip->owner());
        auto symbol = std::make_shared<SymbolLayer>(inner->getHandle(), GUID("s"));
        drawing->add(*symbol);
        clip().layers.add(symbol);
        clip().markLayerAsAdded(symbol->id());
        ASSERT_TRUE(editor().saveUnsavedChanges());
    }

    // Closes the open project as the editor screen does, stashing its clipboard.
    bool closeWithStash() {
        // Copied by value while the screen still exists, because clipboard() reads through it. The
        // copy shares the entries, so they live on after the edit context is gone.
        const Clipboard kept = clipboard();
        (void)editor().saveUnsavedChanges();
        closeScreen();
        // Stashing runs between closing the screen and closing the project, since it works on the
        // project that the copies came from. The result is returned only after closeProject, so a
        // failed stash closes the project just the same.
        const bool stashed = stashClipboard(*project, kept, *engine);
        library().closeProject(*project, services());
        return stashed;
    }
    // Creates and opens another project, taking the stashed clipboard, with its editor open on a
    // drawing of a frame-by-frame layer.
    void openOther(TexturePixelFormat format = TexturePixelFormat::bgra8) {
        project = library().createProject(
            ProjectConfig{"Other", {128, 96}, 12, SmartSetupWorkflow::traditional, format}, std::nullopt, true,
            services());
        ASSERT_TRUE(project);
        library().openProject(project, services());
        makeScreen();
        // Hands the engine's stash to the new screen's edit context, so it has to follow
        // makeScreen.
        takeStashedClipboard(*screen->editContext, *engine);
        open();
        addTimelineLayer(clip(), "row", {{1, 4}});
        // Without this the fixture's drawing would still be the first project's, and drawingLayers
        // and pasted would look there.
        drawing = clip().drawings[GUID("row.1")];
        state().selectedAnimationLayer = GUID("row");
        state().selectedDrawing = drawing->id();
        state().selectedDrawingLayer.reset();
    }
    [[nodiscard]] std::vector<std::shared_ptr<BaseLayer>> drawingLayers() const {
        std::vector<std::shared_ptr<BaseLayer>> out;
        for (const GUID& id : drawing->layers) out.push_back(clip().layers[id]);
        return out;
    }
    template <class T>
    [[nodiscard]] std::shared_ptr<T> pasted() const {
        // Gives the first layer of the wanted type in the drawing's order, or null when there is
        // none. After two pastes it still returns just one.
        for (const auto& layer : drawingLayers())
            if (auto found = std::dynamic_pointer_cast<T>(layer)) return found;
        return nullptr;
    }

    test::LayerImage original;
    test::LayerImage innerImage;
};

TEST_F(ClipboardStashTest, AClipboardCopiedInOneProjectIsPastedIntoAnotherAndOutlivesTheFirst) {
    makeContent();
    copyContentLayers(editor(), {GUID("p"), GUID("s")});
    const GUID first = project->id();
    ASSERT_TRUE(closeWithStash());

    // The stash: its database and the files the copies need.
    ASSERT_TRUE(engine->stashedClipboard);
    EXPECT_FALSE(engine->stashedClipboard->isStashed);
    EXPECT_EQ(stashSqlite(stash() / "data", "PRAGMA integrity_check;"), "ok\n");
    EXPECT_TRUE(fs::exists(stash() / "Animations" / "inner.fmanim"));
    EXPECT_EQ(filesIn(stash() / "Textures"), 2u) << "the copied layer's texture and the inner clip's";

    openOther();
    ASSERT_TRUE(clipboard().isStashed);
    ASSERT_TRUE(canPasteContentLayers(editor()));
    const size_t steps = history().undoStack().size();
    pasteContentLayers(editor());
    // Importing the clip and adding both layers make one step of the history, so a single undo
    // covers the entire paste.
    ASSERT_EQ(history().undoStack().size(), steps + 1);
    EXPECT_EQ(history().undoStack().back().localizationKey, "action.paste_layer");

    const auto symbol = pasted<SymbolLayer>();
    const auto pixels = pasted<PixelLayer>();
    ASSERT_TRUE(symbol && pixels);
    const GUID importedClip = symbol->clip.id;
    EXPECT_NE(importedClip, GUID("inner")) << "the clip is imported under a new id";
    EXPECT_TRUE(resources().animations.value().contains(symbol->clip));
    EXPECT_EQ(imageOf(pixels->id()), original);

    // A second paste imports another copy of the clip, its layers under ids of their own.
    pasteContentLayers(editor());
    std::vector<GUID> symbolClips;
    for (const auto& layer : drawingLayers())
        if (const auto s = std::dynamic_pointer_cast<SymbolLayer>(layer)) symbolClips.push_back(s->clip.id);
    ASSERT_EQ(symbolClips.size(), 2u);
    EXPECT_NE(symbolClips[0], symbolClips[1]);

    // Saved, the first project deleted, reopened: the pasted content stands on its own.
    const GUID pixelId = pixels->id();
    reopen();
    // Deleted before open(), so whatever is read from disk below cannot come from the first
    // project's folder.
    library().deleteProject(first);
    ASSERT_FALSE(fs::exists(ProjectPaths::projectFolderPath(first)));
    open();
    EXPECT_EQ(stashSqlite(ProjectPaths::projectFolderPath(project->id()) / "data", "PRAGMA integrity_check;"),
              "ok\n");
    EXPECT_EQ(imageOf(pixelId), original);
    const auto inner = engine->animationClips()->get(AnimationClipHandle{importedClip}, project->id());
    ASSERT_TRUE(inner);
    // Guards the loop: with no pixel layer in the imported clip, its checks would not run and the
    // test would pass without comparing a pixel.
    bool innerShown = false;
    for (const auto& [id, layer] : inner->layers)
        if (layer->type() == LayerType::pixel) {
            EXPECT_NE(id, GUID("ip"));
            EXPECT_EQ(imageOf(id), innerImage) << "the inner clip's pixel layer keeps its pixels";
            innerShown = true;
        }
    EXPECT_TRUE(innerShown);
}

// In the other project the pasted layer goes right after the selected one, beside it in its own
// group or drawing: a selected group or pixel layer does not take it in.
TEST_F(ClipboardStashTest, ALayerPastedIntoAnotherProjectLandsBesideTheSelectedLayer) {
    struct Case {
        const char* selected;
        std::optional<GUID> parent;  // none: the drawing's top level
        std::vector<GUID> siblings;  // the parent's list after the paste, the pasted layer as "+"
    };
    // A pasted layer gets its id during the paste, so the expected lists name it "+" and the real
    // id is swapped for that mark before comparing.
    const GUID pastedMark("+");
    const std::vector<Case> cases{
        {"a", std::nullopt, {GUID("a"), pastedMark, GUID("g")}},
        {"g", std::nullopt, {GUID("a"), GUID("g"), pastedMark}},
        {"c", GUID("g"), {GUID("c"), pastedMark, GUID("d")}},
    };
    makeContent();
    copyContentLayers(editor(), {GUID("p")});
    ASSERT_TRUE(closeWithStash());
    openOther();
    pixelLayer("a");
    pixelLayer("c");
    pixelLayer("d");
    group("g", {GUID("c"), GUID("d")});
    // Undo puts back a drawing and a group of its own: they are looked up each time.
    const GUID target = drawing->id();
    // The return type is deduced as a plain value, so callers get a copy and can rewrite ids in it
    // without touching the drawing or the group.
    const auto layersOf = [&](const std::optional<GUID>& parent) {
        if (!parent) return clip().getDrawing(target)->layers;
        return layerAs<GroupLayer>(clip().layers[*parent])->children;
    };
    ASSERT_EQ(layersOf(std::nullopt), (std::vector<GUID>{GUID("a"), GUID("g")}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        state().selectedDrawingLayer = GUID(c.selected);
        ASSERT_TRUE(canPasteContentLayers(editor()));
        pasteContentLayers(editor());
        const auto pastedId = ed().selectedLayer();
        ASSERT_TRUE(pastedId);
        const auto pasted = clip().layers[*pastedId];
        ASSERT_TRUE(pasted);
        EXPECT_EQ(pasted->parentGroupId, c.parent);
        EXPECT_EQ(pasted->drawingId, target);
        std::vector<GUID> siblings = layersOf(c.parent);
        std::replace(siblings.begin(), siblings.end(), *pastedId, pastedMark);
        EXPECT_EQ(siblings, c.siblings);
        EXPECT_EQ(imageOf(*pastedId), original);
        pemlark::undo(ed());
        EXPECT_EQ(layersOf(std::nullopt), (std::vector<GUID>{GUID("a"), GUID("g")}));
        EXPECT_EQ(layersOf(GUID("g")), (std::vector<GUID>{GUID("c"), GUID("d")}));
    }
}

TEST_F(ClipboardStashTest, UndoMarksTheImportDeletedRedoUnmarksAndDroppingTheUndoneStepRemovesIt) {
    makeContent();
    copyContentLayers(editor(), {GUID("s")});
    ASSERT_TRUE(closeWithStash());
    openOther();
    pasteContentLayers(editor());
    // The handle is taken by value now, because after the undo the drawing no longer has the
    // symbol layer to ask.
    const AnimationClipHandle imported = pasted<SymbolLayer>()->clip;
    pemlark::undo(ed());
    EXPECT_TRUE(resources().isMarkedAsDeleted(imported));
    pemlark::redo(ed());
    EXPECT_FALSE(resources().isMarkedAsDeleted(imported));
    // Puts the step on the undone side again. Resetting the history then drops a step whose import
    // is marked as deleted, and that is when the clip leaves the animations; until then a redo
    // could still bring it back.
    pemlark::undo(ed());
    history().reset();
    EXPECT_FALSE(resources().animations.value().contains(imported)) << "the dropped step removes the clip";
}

TEST_F(ClipboardStashTest, NothingIsStashedForAnEmptyClipboardOrOneCarriedInAlready) {
    fs::create_directories(stash());
    // The marker shows that the folder was left alone: a stash that began by clearing the folder
    // would remove it.
    const fs::path marker = stash() / "marker";
    std::ofstream(marker) << "x";
    Clipboard carried;
    carried.copiedEasing = std::make_shared<CopiedEasing>();
    // The easing makes this clipboard non-empty, so the flag is the only reason for it to be
    // skipped.
    carried.isStashed = true;
    for (const Clipboard& c : {Clipboard{}, carried}) {
        // Having nothing to do counts as success: true here does not mean that a stash exists, as
        // the null stashedClipboard shows.
        EXPECT_TRUE(stashClipboard(*project, c, *engine));
        EXPECT_TRUE(fs::exists(marker));
        EXPECT_FALSE(engine->stashedClipboard);
    }
}

// An entry that is present but lists no keyframes still counts as content. It needs no textures or
// clips, so the folder holds a single file, the database.
TEST_F(ClipboardStashTest, KeyframesAloneStashOnlyTheDatabase) {
    Clipboard keyframes;
    keyframes.copiedKeyframes = std::make_shared<CopiedKeyframes>();
    ASSERT_TRUE(stashClipboard(*project, keyframes, *engine));
    ASSERT_TRUE(engine->stashedClipboard);
    EXPECT_EQ(filesIn(stash()), 1u);
    EXPECT_TRUE(fs::exists(stash() / "data"));
}

TEST_F(ClipboardStashTest, AStashLackingAFileIsNoneAndAnImportLackingOneCopiesAndPastesNothing) {
    makeContent();
    copyContentLayers(editor(), {GUID("p"), GUID("s")});
    const Clipboard kept = clipboard();
    // The clip's file is gone from the project: no stash is left.
    const fs::path clipFile = ProjectPaths::pathForAnimation(GUID("inner"), project->id());
    const fs::path aside = clipFile.string() + ".aside";
    fs::rename(clipFile, aside);
    // The loader might otherwise answer from memory and not notice that the file has moved.
    engine->animationClips()->removeCached(AnimationClipHandle{GUID("inner")});
    EXPECT_FALSE(stashClipboard(*project, kept, *engine));
    EXPECT_FALSE(engine->stashedClipboard);
    EXPECT_EQ(filesIn(stash()), 0u);
    fs::rename(aside, clipFile);

    ASSERT_TRUE(closeWithStash());
    // A texture file goes missing from the stash before the paste.
    fs::remove(*fs::directory_iterator(stash() / "Textures"));
    openOther();
    const fs::path folder = ProjectPaths::projectFolderPath(project->id());
    // Counted once the new project exists, so a difference afterwards comes from the paste. Two
    // textures were stashed and one was removed; directory order decides which, and the paste must
    // fail whichever it is.
    const size_t filesBefore = filesIn(folder);
    const size_t layersBefore = drawing->layers.size();
    pasteContentLayers(editor());
    EXPECT_EQ(drawing->layers.size(), layersBefore) << "nothing is pasted";
    EXPECT_EQ(filesIn(folder), filesBefore) << "what was copied is removed";
    EXPECT_EQ(resources().animations.value().size(), 1u) << "no clip is registered";
}

TEST_F(ClipboardStashTest, AReadOnlyStashFolderLeavesNoStashAndTheProjectIntact) {
    makeContent();
    copyContentLayers(editor(), {GUID("p")});
    const Clipboard kept = clipboard();
    fs::path folder = stash();
    // A path that ends in a slash has no filename, and its parent_path is the same folder without
    // the slash: "/x/clip/" gives "/x/clip". Without this step the next parent_path would name the
    // stash folder instead of the one above it.
    if (!folder.has_filename()) folder = folder.parent_path();
    fs::create_directories(folder);
    const fs::path temporary = folder.parent_path();
    const fs::path projectFolder = ProjectPaths::projectFolderPath(project->id());
    const size_t files = filesIn(projectFolder);
    // Declared outside the block because the fault lasts only as long as readOnly; the checks then
    // run on the normal file system.
    bool stashed = false;
    {
        // A read-only folder through the file-system seam: permissions do not bind root.
        const testkit::FaultyFileSystem readOnly(testkit::FaultyFileSystem::failingUnder(temporary, EROFS));
        stashed = stashClipboard(*project, kept, *engine);
    }
    EXPECT_FALSE(stashed);
    EXPECT_FALSE(engine->stashedClipboard);
    EXPECT_EQ(filesIn(projectFolder), files);
    EXPECT_EQ(stashSqlite(projectFolder / "data", "PRAGMA integrity_check;"), "ok\n");
    EXPECT_EQ(imageOf(GUID("p")), original) << "the project keeps its content";
}

TEST_F(ClipboardStashTest, TexturesOfAnotherPixelFormatAreConvertedOnImport) {
    makeContent();
    copyContentLayers(editor(), {GUID("p")});
    ASSERT_TRUE(closeWithStash());
    openOther(TexturePixelFormat::rgba16);
    pasteContentLayers(editor());
    const auto pixels = pasted<PixelLayer>();
    ASSERT_TRUE(pixels);
    const auto texture = textureOf(*pixels);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->texture.pixelFormat(), TexturePixelFormat::rgba16);
    const auto file = FileIO::readFile(ProjectPaths::pathForTexture(texture->id(), project->id()));
    ASSERT_TRUE(file);
    const Int2 size = original.area.size;
    // Four half-float channels per pixel: 5 * 4 * 4 gives 80 values, and at 2 bytes each the
    // target is told 160 bytes.
    std::vector<uint16_t> halves(size_t(size.x * size.y * 4));
    const PMTXPixelTarget into{reinterpret_cast<std::byte*>(halves.data()), int64_t(halves.size() * 2), size.x, size.y,
                               gpu::PixelFormat::rgba16Float, 0};
    ASSERT_EQ(readEngineTextureFile(*file, into), PMTXReadOutcome::decoded);
    // Room for one row split into four planes, as only the first row is converted. For a width of
    // 5 the planes start at 0, 5, 10 and 15.
    std::vector<float> planes(size_t(size.x) * 4);
    float* const channels[4] = {planes.data(), planes.data() + size.x, planes.data() + 2 * size.x,
                                planes.data() + 3 * size.x};
    gpu::convertRowToPlanes(gpu::PixelFormat::rgba16Float, reinterpret_cast<std::byte*>(halves.data()), size_t(size.x),
                            channels);
    // The source pixel packs blue in the lowest byte and red in the third, hence the shift by 16.
    // One 8-bit step is about 0.0039, so a tolerance of 0.001 accepts half-float rounding but not
    // a neighbouring colour value.
    const uint32_t bgra = original.pixels[0];
    EXPECT_NEAR(channels[0][0], float((bgra >> 16) & 0xFF) / 255.0f, 1e-3) << "red";
    EXPECT_NEAR(channels[2][0], float(bgra & 0xFF) / 255.0f, 1e-3) << "blue";
    EXPECT_NEAR(channels[3][0], 1.0f, 1e-3);
}

}  // namespace
}  // namespace pemlark
