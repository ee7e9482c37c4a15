// Project files brought in: real packages of a saved project zipped as the app zips them, hostile
// archives built by python3's zipfile, into the library or merged into the open project;
// sqlite3's integrity check and a fresh read of the merged project.
#include "engine/core/EngineTextureFile.hpp"
#include "engine/core/FileIO.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/import/ProjectFileImport.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/audio/AudioClipLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/storage/AnimationClipLoader.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/ProjectSaves.hpp"
#include "engine/storage/ResourceImportContext.hpp"
#include "engine/storage/Zip.hpp"
#include "tests/io/ExportTestSupport.hpp"
#include "tests/testkit/FaultyFileSystem.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <random>
#include <set>

namespace pemlark::exporttest {
namespace {

using librarytest::passesIntegrityCheck;
using librarytest::sqlite;

// Width and height of every texture these tests make. At four bytes a pixel a buffer is 8 * 8 * 4
// = 256 bytes, and patternPixels, decodedTexture and addPixels all have to agree on that size
// because textures are compared byte for byte.
constexpr int64_t SIDE = 8;

// The pixels depend on the text alone, so a test can compute again what a texture must hold
// instead of keeping its bytes. The seed folds in one character at a time and wraps as unsigned:
// "T1" gives (7 * 31 + 84) * 31 + 49 = 9380 and "T2" gives 9381, so the two textures get different
// noise.
std::vector<std::byte> patternPixels(const std::string& seedText) {
    std::vector<std::byte> pixels(size_t(SIDE * SIDE * 4));
    uint32_t seed = 7;
    for (const char c : seedText) seed = seed * 31 + uint8_t(c);
    std::mt19937 random(seed);
    // Steps one pixel at a time: three random channel bytes, then a fourth byte fixed at 255, so
    // no pixel is transparent.
    for (size_t i = 0; i < pixels.size(); i += 4) {
        for (size_t c = 0; c < 3; ++c) pixels[i + c] = std::byte(random() % 256);
        pixels[i + 3] = std::byte(255);
    }
    return pixels;
}

// Gives nothing both when the file cannot be read and when it does not decode into an 8 by 8 bgra8
// buffer. Callers therefore only tell usable pixels from no pixels, not why they failed.
std::optional<std::vector<std::byte>> decodedTexture(const std::filesystem::path& file) {
    const auto bytes = FileIO::readFile(file);
    if (!bytes) return std::nullopt;
    std::vector<std::byte> pixels(size_t(SIDE * SIDE * 4));
    const gpu::PixelFormat format = mtlPixelFormat(TexturePixelFormat::bgra8);
    // The target only borrows the buffer: the read writes straight into pixels, which has to keep
    // its size and place until the read is done.
    const PMTXPixelTarget into{pixels.data(), int64_t(pixels.size()), SIDE, SIDE, format, 0};
    if (readEngineTextureFile(*bytes, into) != PMTXReadOutcome::decoded) return std::nullopt;
    return pixels;
}

// Paths relative to the folder, so two listings of it can be compared as sets. Directories are
// left out: an empty result means that no file is there, not that no folder is. A folder that does
// not exist also gives an empty set, since the error code ends the loop where the other
// constructor would throw.
std::set<std::string> filesBelow(const std::filesystem::path& folder) {
    std::set<std::string> out;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (!it->is_directory()) out.insert(std::filesystem::relative(it->path(), folder).string());
    return out;
}

// Turns a registry's unordered handles into an ordered set of ids, which the tests compare, search
// and count.
template <class Handle>
std::set<GUID> idsOf(const std::unordered_set<Handle>& handles) {
    std::set<GUID> ids;
    for (const Handle& handle : handles) {
        // A clip handle has its id as a field, the other handles as a method. The choice has to be
        // made at compile time, because the branch not taken would not compile for the given type.
        if constexpr (std::is_same_v<Handle, AnimationClipHandle>)
            ids.insert(handle.id);
        else
            ids.insert(handle.id());
    }
    return ids;
}

// Builds a small project with known contents and packs it. Most tests call makeProject, then
// package, then bring the archive back and compare with what they noted before. Scenes, layers and
// files made by the helpers belong to the one open project of the fixture.
class ProjectImportTest : public ExportFixture {
protected:
    // This and folder() go through the open project, so neither can be called once a test has
    // reset it.
    ProjectResources& resources() const { return *project->resources(); }
    std::filesystem::path folder() const { return ProjectPaths::projectFolderPath(project->id()); }

    // A pixel layer on top of the clip showing the texture, a real texture file of the package.
    std::shared_ptr<PixelLayer> addPixels(AnimationClip& clip, const std::string& texture,
                                          std::optional<SharedTexture::Owner> sharingWith = std::nullopt) {
        auto layer = std::make_shared<PixelLayer>(GUID());
        // A new layer is entered in three places: the clip's layers, the order list, where the end
        // is the top, and the marks of added layers. addSymbol does the same.
        clip.layers.add(layer);
        clip.data.animationLayerOrder.push_back(layer->id());
        clip.markLayerAsAdded(layer->id());
        // The id is made from the readable name, so two calls with "T1" speak of the same texture,
        // and its file can be found again by that name.
        const SharedTexture shared{TextureHandle(GUID(texture), {SIDE, SIDE}, TexturePixelFormat::bgra8),
                                   IntRect{0, 0, SIDE, SIDE}};
        // The first layer of a texture passes no owner to share with. Each later one names a layer
        // already registered for the same texture, as makeProject does with first->owner().
        resources().addSharedOwner(shared, sharingWith, layer->owner());
        // A second call for the same name writes the file again with the same bytes, since the
        // pattern depends only on the name.
        const std::filesystem::path file = ProjectPaths::pathForTexture(GUID(texture), project->id());
        std::filesystem::create_directories(file.parent_path());
        const auto encoded = encodePMTX(patternPixels(texture), SIDE, SIDE, mtlPixelFormat(TexturePixelFormat::bgra8));
        // The helper returns a layer, so it cannot use ASSERT, which returns nothing. The failure
        // is recorded here, and the test on the next line keeps an empty result from being
        // dereferenced.
        EXPECT_TRUE(encoded);
        if (encoded) EXPECT_TRUE(FileIO::safeWrite(*encoded, file));
        return layer;
    }

    // Only the id of the shown clip is stored, and nothing here looks at how the clips show each
    // other. The random test can therefore make a clip that shows itself, or two that show one
    // another.
    std::shared_ptr<SymbolLayer> addSymbol(AnimationClip& clip, const GUID& of) {
        auto symbol = std::make_shared<SymbolLayer>(AnimationClipHandle{of});
        clip.layers.add(symbol);
        clip.data.animationLayerOrder.push_back(symbol->id());
        clip.markLayerAsAdded(symbol->id());
        return symbol;
    }

    // Scene A: two pixel layers sharing T1, a symbol of B, the sound "voice". Scene B: a pixel
    // layer of T2, inside the folder "Parts".
    void makeProject() {
        a = scene(0);
        auto first = addPixels(*a, "T1");
        addPixels(*a, "T1", first->owner());
        b = addScene("B");
        addPixels(*b, "T2");
        // The symbol stores B's id, so B has to exist before A can show it.
        addSymbol(*a, b->id());
        addSound(*a, "voice", 1, 24, 0.2);
        parts = resources().folders.createFolder("Parts");
        // B is filed in a folder and A stays at the top level. The test with a target folder
        // relies on this difference.
        resources().folders.add(b->id(), parts);
    }

    // The project saved and zipped as one top-level folder named by its id.
    std::filesystem::path package(const std::string& name) {
        // The zip is made from the folder on disk, so the open project has to be saved first.
        // Changes made after this call are not in the archive, which some tests use to make
        // project and package differ.
        EXPECT_TRUE(ProjectSaves::save(*project, services()));
        const std::filesystem::path out = test::engineTestRoot() / "packages" / name;
        std::filesystem::create_directories(out.parent_path());
        EXPECT_TRUE(Zip::zip(folder(), out, false, nullptr).ok());
        return out;
    }

    // Runs python3 on the script with the arguments; its exit status.
    static int python(const std::string& script, const std::vector<std::string>& arguments) {
        // Every call writes the same script file, so runs must follow one another. The stream is a
        // temporary that closes at the end of its statement, so the whole script is on disk before
        // python3 starts.
        const std::filesystem::path file = test::engineTestRoot() / "script.py";
        std::ofstream(file) << script;
        std::string command = "python3 " + quoted(file);
        for (const std::string& argument : arguments) command += " " + test::shellQuoted(argument);
        const Shell ran = shell(command);
        // A failed run is reported with its output, and the status is still returned so that the
        // caller can stop the test.
        EXPECT_EQ(ran.status, 0) << ran.output;
        return ran.status;
    }

    // Filled by makeProject and null until then. The random test builds its own clips and does not
    // use them.
    std::shared_ptr<AnimationClip> a, b;
    GUID parts;
};

TEST_F(ProjectImportTest, AProjectFileBecomesALibraryProjectKeepingItsIdThenACopy) {
    makeProject();
    const std::filesystem::path file = package("Film.fmproj");
    const GUID original = project->id();
    // The id has to be free for the first import to keep it. The project is closed, the test lets
    // go of it and only then is it deleted. If its folder were still there, the test would stop at
    // the check below.
    library().closeProject(*project, services());
    project.reset();
    library().deleteProject(original);
    ASSERT_FALSE(std::filesystem::exists(ProjectPaths::projectFolderPath(original)));

    // Drops the values published so far, so that only those of this import are looked at.
    published->clear();
    const Result<GUID> first = importProjectFile(manager(), file, progress.get());
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ(*first, original);
    // The progress passes the unpacking's steps in order.
    size_t step = 0;
    // Looks for the three values in this order and ignores whatever lies between them. Published
    // values 0.2, 0.5, 0.8, 0.9 bring step to 3, while 0.8, 0.2, 0.9 leave it at 1. The tolerance
    // takes up float rounding, and step < 3 keeps the index inside the array.
    const float steps[] = {0.2f, 0.8f, 0.9f};
    for (const float value : *published)
        if (step < 3 && std::abs(value - steps[step]) < 1e-4f) ++step;
    EXPECT_EQ(step, 3u);
    expectProgressWithinUnitRange();
    EXPECT_TRUE(passesIntegrityCheck(ProjectPaths::projectFolderPath(original) / "data"));
    // The same file again, now with its id taken by the first import: the copy gets another id and
    // keeps the name.
    const Result<GUID> second = importProjectFile(manager(), file, nullptr);
    ASSERT_TRUE(second) << second.error().message;
    EXPECT_NE(*second, original);
    const auto listed = library().projects.value().projectsById;
    ASSERT_TRUE(listed.contains(original));
    ASSERT_TRUE(listed.contains(*second));
    EXPECT_EQ(listed.at(*second)->name(), listed.at(original)->name());
    // Each scratch folder went with its import.
    EXPECT_TRUE(filesBelow(ProjectPaths::tempProjectImportDir()).empty());
}

// The unpacking's folder without room: the import says that folder is full, not that the file is
// damaged, and leaves nothing there.
TEST_F(ProjectImportTest, AnUnpackingThatFindsNoRoomIsToldAsAFullFolder) {
    makeProject();
    const std::filesystem::path file = package("Film.fmproj");
    // Needs a value before the block below assigns the real one. Its general code could not pass
    // for the writeFailed expected later.
    Result<GUID> imported = Error::general("not run");
    {
        // The full disk lasts only for this block. The archive was written before it, and the
        // checks after it see the ordinary file system again.
        testkit::FaultyFileSystem full(testkit::FaultyFileSystem::fullUnder(ProjectPaths::tempProjectImportDir()));
        imported = importProjectFile(manager(), file, nullptr);
    }
    ASSERT_FALSE(imported);
    EXPECT_EQ(imported.error().code, ErrorCode::writeFailed) << imported.error().message;
    // The technical message names the archive that was being imported, while the user message
    // below speaks of the disk and not of the archive.
    EXPECT_NE(imported.error().message.find(file.string()), std::string::npos) << imported.error().message;
    // The unpacking's folder is the program's work: told as the disk.
    EXPECT_EQ(imported.error().userMessage,
              "There is no room left on the disk: " + localized("import.failed.file.project") + " could not be written.");
    EXPECT_TRUE(filesBelow(ProjectPaths::tempProjectImportDir()).empty());
}

// An unpacking cancelled (the progress screen's Cancel, or a stop as the program ends): the
// import is cancelled, not refused as a damaged file, and leaves nothing in the library or the
// scratch folder.
TEST_F(ProjectImportTest, ACancelledUnpackingIsACancelAndLeavesNothing) {
    makeProject();
    const std::filesystem::path file = package("Film.fmproj");
    const size_t listed = library().projects.value().projectsById.size();
    // Cancelled before the import begins, so the outcome does not depend on timing.
    progress->cancel();
    const Result<GUID> imported = importProjectFile(manager(), file, progress.get());
    ASSERT_FALSE(imported);
    EXPECT_EQ(imported.error().code, ErrorCode::cancelled) << imported.error().message;
    EXPECT_EQ(library().projects.value().projectsById.size(), listed);
    EXPECT_TRUE(filesBelow(ProjectPaths::tempProjectImportDir()).empty());
}

TEST_F(ProjectImportTest, AMergeBringsEverythingUnderFreshIdsAndTwiceGivesTwoSets) {
    makeProject();
    const std::filesystem::path file = package("Film.fmproj");
    // Noted after the project was packed, so these sets and counts are also what the package
    // holds. Each merge should add exactly that much again.
    const std::set<GUID> clipsBefore = idsOf(resources().animations.value());
    const std::set<GUID> audioBefore = idsOf(resources().audioClips.value());
    const size_t scenesBefore = project->scenes().size();
    std::vector<std::set<GUID>> merges;
    for (int round = 0; round < 2; ++round) {
        // Each round unpacks the archive anew and merges its own unpacked package, as two separate
        // imports by a user would.
        auto unpacked = ProjectPackage::unpack(file, nullptr);
        ASSERT_TRUE(unpacked) << unpacked.error().message;
        // Taken again in each round, so that added holds only the clips of this merge and not
        // those of the round before.
        const std::set<GUID> before = idsOf(resources().animations.value());
        const auto merged = mergeProjectPackage(**unpacked, *project, std::nullopt);
        ASSERT_TRUE(merged) << merged.error().message;
        // A merge that succeeds may still carry a note about files it could not find. Here nothing
        // lacks, so there must be none. The note is streamed only when the expectation fails,
        // which is when there is one to read.
        EXPECT_FALSE(*merged) << **merged;
        std::set<GUID> added;
        for (const GUID& id : idsOf(resources().animations.value()))
            if (!before.contains(id)) added.insert(id);
        EXPECT_EQ(added.size(), clipsBefore.size());
        merges.push_back(added);
    }
    for (const GUID& id : merges[0]) {
        EXPECT_FALSE(merges[1].contains(id));
        EXPECT_FALSE(clipsBefore.contains(id));
    }
    // One original set and two merged ones make three times the count, for the sounds as for the
    // scenes below.
    EXPECT_EQ(resources().audioClips.value().size(), 3 * audioBefore.size());
    // Same size and rate: the scenes came along, twice.
    EXPECT_EQ(project->scenes().size(), 3 * scenesBefore);
    // The folder came along twice, each copy holding its own copy of B.
    EXPECT_EQ(resources().folders.folders.size(), 3u);

    // Each merged copy of A: its symbol shows that merge's B; its two pixel layers share one new
    // texture (two owners, the second registered after the first), whose file decodes as T1.
    const auto owners = resources().sharedTextures.value();
    // The clips are read from their files before the project is saved again, so these checks hold
    // only if the merge itself wrote them.
    for (const std::set<GUID>& merge : merges) {
        for (const GUID& id : merge) {
            const auto clip = AnimationClipLoader::load(folder() / "Animations" / (id.text() + ".fmanim"));
            ASSERT_TRUE(clip) << id.text();
            std::set<GUID> textures;
            size_t pixelLayers = 0;
            for (const auto& [layerId, layer] : clip->layers) {
                // The symbol must point inside its own merge. A reference left on the original B,
                // or on the B of the other merge, fails here.
                if (auto* symbol = layerAs<SymbolLayer>(layer.get())) EXPECT_TRUE(merge.contains(symbol->clip.id));
                if (auto* audio = layerAs<AudioClipLayer>(layer.get())) {
                    ASSERT_TRUE(audio->audioClip);
                    // The sound must be a new one and also be registered: the first check catches
                    // a reference kept to the old sound, the second a new id that nothing stands
                    // behind.
                    EXPECT_FALSE(audioBefore.contains(audio->audioClip->id()));
                    EXPECT_TRUE(idsOf(resources().audioClips.value()).contains(audio->audioClip->id()));
                }
                if (layer->type() != LayerType::pixel) continue;
                ++pixelLayers;
                // Textures are looked up by the layer that owns them, so a merged layer needs an
                // entry under its own new id.
                const auto found = owners.find(SharedTexture::Owner{SharedTexture::Owner::OwnerType::layer, layerId});
                ASSERT_NE(found, owners.end());
                textures.insert(found->second.id());
                const auto pixels = decodedTexture(ProjectPaths::pathForTexture(found->second.id(), project->id()));
                ASSERT_TRUE(pixels);
                // The loop does not know whether this clip is a copy of A or of B, so either
                // pattern will do. It still shows that the pixels came through unchanged.
                EXPECT_TRUE(*pixels == patternPixels("T1") || *pixels == patternPixels("T2"));
            }
            // A was made with two layers of T1. Their ids gathered in a set must leave one, or the
            // merge has split the shared texture in two.
            if (pixelLayers == 2) EXPECT_EQ(textures.size(), 1u);
        }
    }

    // Saved, the merged project passes sqlite3's check and a fresh read gives the same project.
    ASSERT_TRUE(ProjectSaves::save(*project, services()));
    EXPECT_TRUE(passesIntegrityCheck(folder() / "data"));
    const auto reread = Project::load(folder() / "data", nullptr, ProjectResources::registryFactory());
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->scenes(), project->scenes());
    EXPECT_EQ(idsOf(reread->resources()->animations.value()), idsOf(resources().animations.value()));
    // Compares the number of layer entries, not of textures: a texture shared by two layers counts
    // twice.
    EXPECT_EQ(reread->resources()->sharedTextures.value().size(), owners.size());
}

TEST_F(ProjectImportTest, AMergeWithATargetFolderFilesTheTopLevelThereAndKeepsFoldersWhole) {
    makeProject();
    const std::filesystem::path file = package("Film.fmproj");
    // Made after the packing, so the package does not contain this folder and cannot bring a
    // second one.
    const GUID target = resources().folders.createFolder("Imported");
    auto unpacked = ProjectPackage::unpack(file, nullptr);
    ASSERT_TRUE(unpacked) << unpacked.error().message;
    const std::set<GUID> before = idsOf(resources().animations.value());
    ASSERT_TRUE(mergeProjectPackage(**unpacked, *project, target));
    const Folders& folders = resources().folders;
    const Folder* into = folders.getFolder(target);
    ASSERT_TRUE(into);
    size_t clipsInside = 0, foldersInside = 0;
    for (const GUID& child : into->children) {
        // Children are bare ids that may stand for a folder or something else, so the folder
        // lookup comes first. A child that is neither a folder nor a newly added clip is passed
        // over.
        if (const Folder* copy = folders.getFolder(child)) {
            ++foldersInside;
            EXPECT_EQ(copy->name, "Parts");
            ASSERT_EQ(copy->children.size(), 1u);
            // The copied folder must hold the merged B, not the one that was in the project
            // already.
            EXPECT_FALSE(before.contains(*copy->children.begin()));
        } else if (!before.contains(child) && idsOf(resources().animations.value()).contains(child)) {
            ++clipsInside;
        }
    }
    EXPECT_EQ(foldersInside, 1u);
    EXPECT_EQ(clipsInside, 1u);  // A; B stays in the copy of its folder
}

TEST_F(ProjectImportTest, AnotherSizeAddsNoScenesButEveryClip) {
    makeProject();
    const std::filesystem::path file = package("Film.fmproj");
    // Changed after the packing, so the package still has the former rate. The differing rate is
    // what keeps its scenes out here.
    project->setFps(12);
    const size_t scenes = project->scenes().size();
    const size_t clipCount = resources().animations.value().size();
    auto unpacked = ProjectPackage::unpack(file, nullptr);
    ASSERT_TRUE(unpacked);
    ASSERT_TRUE(mergeProjectPackage(**unpacked, *project, std::nullopt));
    EXPECT_EQ(project->scenes().size(), scenes);
    // The clips behind those scenes still arrive, so their number doubles although the number of
    // scenes stays.
    EXPECT_EQ(resources().animations.value().size(), 2 * clipCount);
}

TEST_F(ProjectImportTest, FilesThePackageLacksAreNamedInOneNoteAndTheMergeStays) {
    makeProject();
    ASSERT_TRUE(ProjectSaves::save(*project, services()));
    // The damage is done to a copy of the saved folder, so the open project stays whole. The copy
    // keeps the id as its name, since the archive's top-level folder is named after it.
    const std::filesystem::path copy = test::engineTestRoot() / "lacking" / project->id().text();
    std::filesystem::create_directories(copy.parent_path());
    std::filesystem::copy(folder(), copy, std::filesystem::copy_options::recursive);
    std::filesystem::remove(copy / "Textures" / "T1");
    // A clip database holding a view is refused by the untrusted open: the clip counts as lacking.
    const std::string viewed = "Animations/" + b->id().text() + ".fmanim";
    (void)sqlite(copy / viewed, "CREATE VIEW v AS SELECT 1;");
    const std::filesystem::path file = test::engineTestRoot() / "Lacking.fmproj";
    ASSERT_TRUE(Zip::zip(copy, file, false, nullptr).ok());
    const size_t clipCount = resources().animations.value().size();

    auto unpacked = ProjectPackage::unpack(file, nullptr);
    ASSERT_TRUE(unpacked) << unpacked.error().message;
    const auto merged = mergeProjectPackage(**unpacked, *project, std::nullopt);
    ASSERT_TRUE(merged) << merged.error().message;
    ASSERT_TRUE(*merged);
    EXPECT_NE((*merged)->find("Textures/T1"), std::string::npos) << **merged;
    EXPECT_NE((*merged)->find(viewed), std::string::npos) << **merged;
    EXPECT_EQ((*merged)->find("Textures/T2"), std::string::npos) << **merged << ": B's texture is not asked for";
    // Every clip of the package is added except the unreadable B: with two clips in the project
    // the merge leaves 2 * 2 - 1 = 3.
    EXPECT_EQ(resources().animations.value().size(), 2 * clipCount - 1);
}

TEST_F(ProjectImportTest, AFailedWriteOfAMergeChangesNothing) {
    makeProject();
    const std::filesystem::path file = package("Film.fmproj");
    // Listed after package has saved the project, so that the files written by that save are part
    // of the comparison.
    const std::set<std::string> filesBefore = filesBelow(folder());
    const size_t clipCount = resources().animations.value().size();
    const size_t ownerCount = resources().sharedTextures.value().size();
    // The clips cannot be written: a plain file stands where their folder is.
    const std::filesystem::path animations = folder() / "Animations";
    // Next to the project folder and not inside it, so the set-aside clips do not show up in its
    // listing.
    const std::filesystem::path aside = folder().parent_path() / "aside";
    std::filesystem::rename(animations, aside);
    std::ofstream(animations) << "in the way";

    auto unpacked = ProjectPackage::unpack(file, nullptr);
    ASSERT_TRUE(unpacked);
    const auto merged = mergeProjectPackage(**unpacked, *project, std::nullopt);
    EXPECT_FALSE(merged);
    // The failed merge must leave the open project's own records alone as well, not just its
    // files.
    EXPECT_EQ(resources().animations.value().size(), clipCount);
    EXPECT_EQ(resources().sharedTextures.value().size(), ownerCount);
    // The plain file has to go first, since a directory cannot be renamed onto it. With the clips
    // back in place, the comparison of the whole listing shows any texture, sound or clip that the
    // failed merge left behind.
    std::filesystem::remove(animations);
    std::filesystem::rename(aside, animations);
    EXPECT_EQ(filesBelow(folder()), filesBefore);
}

// A project or clip database handed in that cannot be read gives the error that refused it, with
// its code, naming the file.
TEST_F(ProjectImportTest, RefusedDatabasesGiveTheirCodeAndName) {
    makeProject();
    ASSERT_TRUE(ProjectSaves::save(*project, services()));
    const std::filesystem::path work = test::engineTestRoot() / "refused";
    std::filesystem::create_directories(work);
    const std::filesystem::path clipFile = ProjectPaths::pathForAnimation(a->id(), project->id());
    // Garbage over every page after the first: the schema reads, the quick check does not pass.
    const auto damage = [](const std::filesystem::path& file) {
        const auto size = std::filesystem::file_size(file);
        // ASSERT leaves only this lambda, not the test. It makes sure that there is something
        // after the first 4096 bytes to overwrite.
        ASSERT_GT(size, 4096u);
        // Opened for reading and writing so that the file is not emptied. The loop overwrites from
        // byte 4096 up to the old end, which keeps the first page and the length as they were.
        std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
        bytes.seekp(4096);
        for (auto at = uintmax_t(4096); at < size; ++at) bytes.put(char(at * 131 % 251));
    };
    // The clip flag chooses both the file that is copied and the loader that must refuse it, so
    // the same way of spoiling serves projects and clips.
    struct Case {
        const char* label;
        bool clip;
        std::function<void(const std::filesystem::path&)> spoil;
        ErrorCode code;
    };
    // The copy keeps its own tables and gains one that does not belong there, which is enough to
    // be refused as invalid.
    const auto foreign = [](const std::filesystem::path& file) { (void)sqlite(file, "CREATE TABLE notes (id TEXT);"); };
    // Only the stored version changes and the rest of the database stays as saved, so the refusal
    // is about the version alone.
    const auto newer = [](const std::filesystem::path& file) {
        (void)sqlite(file, "UPDATE meta_i SET value = 99 WHERE key = 'v';");
    };
    const Case cases[] = {
        {"a damaged project", false, damage, ErrorCode::database},
        {"a foreign SQLite file as a project", false, foreign, ErrorCode::invalid},
        {"a project of a newer version", false, newer, ErrorCode::unsupportedVersion},
        {"a project file of neither form", false,
         [](const std::filesystem::path& file) { std::ofstream(file, std::ios::trunc) << "{not json"; }, ErrorCode::invalid},
        {"a damaged clip", true, damage, ErrorCode::database},
        {"a foreign SQLite file as a clip", true, foreign, ErrorCode::invalid},
        {"a clip of a newer version", true, newer, ErrorCode::unsupportedVersion},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::filesystem::path file = work / (c.clip ? "clip.fmanim" : "data");
        // The cases share two file names, and copy_file fails when its target exists. Removing the
        // file first lets each case start from an unspoiled copy.
        std::filesystem::remove(file);
        std::filesystem::copy_file(c.clip ? clipFile : folder() / "data", file);
        c.spoil(file);
        // Declared outside the branches because the two loaders give results of different types;
        // only the error is common to both.
        Error error;
        if (c.clip) {
            const auto read = AnimationClipLoader::loadFromOutside(file);
            ASSERT_FALSE(read);
            error = read.error();
        } else {
            const auto read = Project::loadFromOutside(file, ProjectResources::registryFactory());
            ASSERT_FALSE(read);
            error = read.error();
        }
        EXPECT_EQ(error.code, c.code) << error.message;
        EXPECT_NE(error.message.find(file.string()), std::string::npos) << error.message;
    }
}

// A project file of a later version is no damage: its refusal keeps its code and tells the user
// the version its database says beside the latest this program reads (only that a part is of a
// later version, where the database itself is not); nothing comes into the library.
TEST_F(ProjectImportTest, AProjectFileOfALaterVersionIsRefusedNamingTheVersion) {
    makeProject();
    ASSERT_TRUE(ProjectSaves::save(*project, services()));
    const std::string top = project->id().text();
    const std::filesystem::path work = test::engineTestRoot() / "later";
    // The text has two places to fill: the first call puts in the version found, the second the
    // latest version that can be read, here 1.
    const auto versions = [](const std::string& version) {
        return formatted(formatted(localized("alert.error.failed_import.project_later_version"), version), "1");
    };
    struct Case {
        const char* label;
        const char* sql;
        std::string told;
    };
    // The second version does not fit in 32 bits but does in a signed 64-bit number, so the
    // message shows whether it is told in full. The last case leaves the database's version alone
    // and raises only the one in the metadata, so the user gets the sentence without numbers.
    const Case cases[] = {
        {"its database of version 2", "UPDATE meta_i SET value = 2 WHERE key = 'v';", versions("2")},
        {"its database of version 10^18", "UPDATE meta_i SET value = 1000000000000000000 WHERE key = 'v';",
         versions("1000000000000000000")},
        {"its metadata of version 2", "UPDATE meta_d SET value = CAST('{\"v\":2}' AS BLOB) WHERE key = 'me';",
         localized("alert.error.failed_import.project_part_of_later_version")},
    };
    const size_t listedBefore = library().projects.value().projectsById.size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts from an empty work folder, with neither the altered database nor the
        // archive of the case before. The package holds nothing but the data file.
        std::filesystem::remove_all(work);
        std::filesystem::create_directories(work / top);
        std::filesystem::copy_file(folder() / "data", work / top / "data");
        (void)sqlite(work / top / "data", c.sql);
        const std::filesystem::path archive = work / "Later.fmproj";
        ASSERT_TRUE(Zip::zip(work / top, archive, false, nullptr).ok());
        const Result<GUID> imported = importProjectFile(manager(), archive, nullptr);
        ASSERT_FALSE(imported);
        EXPECT_EQ(imported.error().code, ErrorCode::unsupportedVersion) << imported.error().message;
        EXPECT_EQ(imported.error().userMessage, c.told);
        EXPECT_NE(imported.error().message.find(archive.string()), std::string::npos) << imported.error().message;
        // The technical message has to keep the reason of the refusal beside the archive's path,
        // apart from the translated sentence in userMessage.
        EXPECT_NE(imported.error().message.find("Unsupported version: "), std::string::npos) << imported.error().message;
        EXPECT_TRUE(filesBelow(ProjectPaths::tempProjectImportDir()).empty());
        EXPECT_EQ(library().projects.value().projectsById.size(), listedBefore);
    }
}

// Hostile archives: each refused as an unsupported file, nothing written outside the scratch
// folder, nothing added to the library.
TEST_F(ProjectImportTest, HostileArchivesAreRefusedAndWriteNothingOutside) {
    makeProject();
    ASSERT_TRUE(ProjectSaves::save(*project, services()));
    const std::string top = project->id().text();
    const std::filesystem::path data = folder() / "data";
    const std::filesystem::path work = test::engineTestRoot() / "hostile";
    std::filesystem::create_directories(work);
    // A database whose clip id climbs out, one with a trigger: both refused before any write.
    const std::filesystem::path climbing = work / "climbing.db", triggered = work / "triggered.db";
    // Both are copies of the saved database with one thing changed, so that the change is the only
    // ground for refusing them.
    std::filesystem::copy_file(data, climbing);
    std::filesystem::copy_file(data, triggered);
    (void)sqlite(climbing, "UPDATE res_anim_clips SET id = '../../escaped' WHERE id = (SELECT id FROM res_anim_clips LIMIT 1);");
    (void)sqlite(triggered, "CREATE TRIGGER t AFTER INSERT ON scenes BEGIN DELETE FROM scenes; END;");

    // One script builds every archive. Each kind first stores the database where a real package
    // has it and then adds its one bad entry. Kinds without a branch of their own, such as
    // climbing, triggered and notadb, get only that entry, and there the database itself is at
    // fault. The deep kind asks for 2100 nested folders, a path of over 4200 characters.
    const std::string script = R"(
import sys, zipfile, stat
kind, out, top, data = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
z = zipfile.ZipFile(out, 'w')
body = open(data, 'rb').read()
if kind == 'dotdot':
    z.writestr(top + '/data', body); z.writestr('../escaped', b'x')
elif kind == 'absolute':
    info = zipfile.ZipInfo(top + '/data'); z.writestr(info, body)
    info = zipfile.ZipInfo('x'); info.filename = '/tmp/escaped-absolute'; z.writestr(info, b'x')
elif kind == 'link':
    z.writestr(top + '/data', body)
    info = zipfile.ZipInfo(top + '/Textures/T1'); info.create_system = 3
    info.external_attr = (stat.S_IFLNK | 0o777) << 16; z.writestr(info, '/etc/passwd')
elif kind == 'two':
    z.writestr(top + '/data', body); z.writestr('second/data', body)
elif kind == 'deep':
    z.writestr(top + '/data', body); z.writestr(top + '/' + 'g/' * 2100 + 'x', b'x')
else:
    z.writestr(top + '/data', body)
z.close()
)";
    // The kind goes to the script and also names the archive, and database is the file packed as
    // data. Only the deep case gives says, a text its message must contain.
    struct Case {
        const char* kind;
        std::filesystem::path database;
        std::string says = "";
    };
    const size_t listedBefore = library().projects.value().projectsById.size();
    for (const Case& c : {Case{"dotdot", data}, Case{"absolute", data}, Case{"link", data}, Case{"two", data},
                          Case{"climbing", climbing}, Case{"triggered", triggered}, Case{"notadb", work / "script.txt"},
                          // Folders nested deeper than a name the system takes: none of them made.
                          Case{"deep", data, std::string("cannot make the folder ") + ProjectPaths::tempProjectImportDir().string()}}) {
        SCOPED_TRACE(c.kind);
        // Written just before the packing, since the script reads the file. The other databases
        // are there before the loop starts.
        if (std::string(c.kind) == "notadb") std::ofstream(c.database) << "not a project";
        const std::filesystem::path archive = work / (std::string(c.kind) + ".fmproj");
        // Stops the test when the archive was not built, because refusing a file that does not
        // exist would prove nothing.
        ASSERT_EQ(python(script, {c.kind, archive.string(), top, c.database.string()}), 0);
        const Result<GUID> imported = importProjectFile(manager(), archive, nullptr);
        ASSERT_FALSE(imported);
        EXPECT_EQ(imported.error().code, ErrorCode::unsupported) << imported.error().message;
        EXPECT_NE(imported.error().message.find(c.says), std::string::npos) << imported.error().message;
        // A merge starts from this call and not from importProjectFile, so it has to refuse the
        // same archive by itself.
        auto unpacked = ProjectPackage::unpack(archive, nullptr);
        EXPECT_FALSE(unpacked);
        // Looks at the places a climbing or absolute name could have reached: the test root, the
        // folder around the scratch folder and /tmp.
        EXPECT_FALSE(std::filesystem::exists(test::engineTestRoot() / "escaped"));
        EXPECT_FALSE(std::filesystem::exists(ProjectPaths::tempProjectImportDir().parent_path() / "escaped"));
        EXPECT_FALSE(std::filesystem::exists("/tmp/escaped-absolute"));
        EXPECT_TRUE(filesBelow(ProjectPaths::tempProjectImportDir()).empty());
        EXPECT_EQ(library().projects.value().projectsById.size(), listedBefore);
    }
}

// Seeded: a random project (clips showing each other through symbols, pixel layers sharing
// textures) merged twice into another gets disjoint ids, and every reference of every merged clip
// resolves to something the open project holds.
TEST_F(ProjectImportTest, ARandomProjectMergedTwiceGetsDisjointIdsWithEveryReferenceResolved) {
    // The three seeds work on the same open project, which is not emptied between them. Later
    // seeds therefore pack and merge what the earlier ones made and merged.
    for (const uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::vector<std::shared_ptr<AnimationClip>> made{scene(0)};
        // Two to five clips, and below one to four layers added to each, about half of them
        // symbols.
        const int clipCount = 2 + int(random() % 4);
        for (int i = 1; i < clipCount; ++i) made.push_back(addScene("S" + std::to_string(i)));
        std::vector<std::string> textureNames;
        // Remembers the layer that first used each texture, so that every later layer of the same
        // texture can be registered as sharing with it.
        std::map<std::string, SharedTexture::Owner> firstOwner;
        for (auto& clip : made) {
            const int layers = 1 + int(random() % 4);
            for (int l = 0; l < layers; ++l) {
                if (random() % 2) {
                    addSymbol(*clip, made[random() % made.size()]->id());
                    continue;
                }
                // Three names for up to twenty layers, so sharing is common. The seed is part of
                // the name, as in "R1-0", because firstOwner starts empty for each seed and would
                // not know the owners of an earlier one.
                const std::string texture = "R" + std::to_string(seed) + "-" + std::to_string(random() % 3);
                const auto known = firstOwner.find(texture);
                auto layer = addPixels(*clip, texture,
                                       known == firstOwner.end() ? std::nullopt : std::optional(known->second));
                if (known == firstOwner.end()) firstOwner.emplace(texture, layer->owner());
            }
        }
        const std::filesystem::path file = package("Random" + std::to_string(seed) + ".fmproj");
        // Every clip and texture id the project holds before the merges. The ids that the merges
        // bring are added as they are met, so one set covers both rounds.
        std::set<GUID> seen = idsOf(resources().animations.value());
        for (const auto& [owner, shared] : resources().sharedTextures.value()) seen.insert(shared.id());
        for (int round = 0; round < 2; ++round) {
            auto unpacked = ProjectPackage::unpack(file, nullptr);
            ASSERT_TRUE(unpacked) << unpacked.error().message;
            const std::set<GUID> clipsBefore = idsOf(resources().animations.value());
            ASSERT_TRUE(mergeProjectPackage(**unpacked, *project, std::nullopt));
            const std::set<GUID> clipsNow = idsOf(resources().animations.value());
            const auto owners = resources().sharedTextures.value();
            for (const GUID& id : clipsNow) {
                if (clipsBefore.contains(id)) continue;
                // insert reports false for an id already in the set, so this one line both checks
                // and records it.
                EXPECT_TRUE(seen.insert(id).second) << "clip id met before: " << id.text();
                const auto clip = AnimationClipLoader::load(folder() / "Animations" / (id.text() + ".fmanim"));
                ASSERT_TRUE(clip);
                for (const auto& [layerId, layer] : clip->layers) {
                    if (auto* symbol = layerAs<SymbolLayer>(layer.get())) {
                        // The target must be in the project now and must not have been there
                        // before this merge, which together mean that it came with this very
                        // merge.
                        EXPECT_TRUE(clipsNow.contains(symbol->clip.id));
                        EXPECT_FALSE(clipsBefore.contains(symbol->clip.id));
                    }
                    if (layer->type() != LayerType::pixel) continue;
                    const auto found =
                        owners.find(SharedTexture::Owner{SharedTexture::Owner::OwnerType::layer, layerId});
                    ASSERT_NE(found, owners.end());
                    // Asks only that the file exists and decodes. The merged texture has a new id,
                    // which no longer tells the name its pattern was made from.
                    EXPECT_TRUE(
                        decodedTexture(ProjectPaths::pathForTexture(found->second.id(), project->id())));
                }
            }
            std::set<GUID> newTextures;
            for (const auto& [owner, shared] : owners) newTextures.insert(shared.id());
            // Records the ids that the merges gave out; those made here begin with R and are in
            // the set already. The result is ignored because owners lists the whole project, so
            // textures of an earlier round come by again.
            for (const GUID& texture : newTextures)
                if (!texture.text().starts_with("R")) (void)seen.insert(texture);
        }
        // Saved once both rounds are done, so the integrity check reads a database that holds the
        // original and both merged sets.
        ASSERT_TRUE(ProjectSaves::save(*project, services()));
        EXPECT_TRUE(passesIntegrityCheck(folder() / "data"));
    }
}

}  // namespace
}  // namespace pemlark::exporttest
