// Project packages checked from outside: unzip and python3's zipfile list the archive, sqlite3
// reads a partial package's database; and the subset a partial package is cut to.
#include "engine/core/FileIO.hpp"
#include "engine/editor/commands/ResourceSubset.hpp"
#include "engine/io/export/ExportFiles.hpp"
#include "engine/io/export/ProjectExporter.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "tests/io/ExportTestSupport.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

namespace pemlark::exporttest {
namespace {

std::set<std::string> archiveEntries(const std::filesystem::path& archive) {
    const Shell tested = shell("unzip -t " + quoted(archive));
    EXPECT_EQ(tested.status, 0) << tested.output;
    const Shell listed =
        shell("python3 -c 'import sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); print(\"\\n\".join(z.namelist()))' " +
              quoted(archive));
    EXPECT_EQ(listed.status, 0) << listed.output;
    std::set<std::string> names;
    std::istringstream lines(listed.output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) names.insert(line);
    return names;
}

class ProjectExportTest : public ExportFixture {
protected:
    ProjectResources& resources() const { return *project->resources(); }

    // A pixel layer on top of the clip showing the texture (a stand-in file in the package).
    std::shared_ptr<PixelLayer> addPixels(AnimationClip& clip, const std::string& id, const std::string& texture,
                                          std::optional<SharedTexture::Owner> sharingWith = std::nullopt) {
        auto layer = std::make_shared<PixelLayer>(GUID(id));
        clip.layers.add(layer);
        clip.data.animationLayerOrder.push_back(layer->id());
        clip.markLayerAsAdded(layer->id());
        const SharedTexture shared{TextureHandle(GUID(texture), {8, 8}, TexturePixelFormat::bgra8), IntRect{0, 0, 8, 8}};
        resources().addSharedOwner(shared, sharingWith, layer->owner());
        const std::filesystem::path file = ProjectPaths::pathForTexture(GUID(texture), project->id());
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << "texture " << texture;
        return layer;
    }

    // Scene A: two pixel layers sharing T1, a symbol of B, the sound "voice". B: a pixel layer of
    // T2. Scene C: a pixel layer of T3 and the sound "other".
    void makeProject() {
        a = scene(0);
        auto first = addPixels(*a, "pa", "T1");
        addPixels(*a, "pa2", "T1", first->owner());
        b = addScene("B");
        addPixels(*b, "pb", "T2");
        auto symbol = std::make_shared<SymbolLayer>(AnimationClipHandle{b->id()}, GUID("sym"));
        a->layers.add(symbol);
        a->data.animationLayerOrder.push_back(symbol->id());
        a->markLayerAsAdded(symbol->id());
        addSound(*a, "voice", 1, 24, 0.2);
        c = addScene("C");
        addPixels(*c, "pc", "T3");
        addSound(*c, "other", 1, 24, 0.2);
    }

    std::shared_ptr<AnimationClip> a, b, c;
};

TEST_F(ProjectExportTest, TheWholeProjectUnzipsToOneFolderNamedByItsId) {
    project->setName("My/Film");
    const ProjectExporter exporter(ProjectExportSettings{project->id(), "My/Film", nullptr, std::nullopt});
    const ExportResult result = run(exporter, context(clipsContext({1})));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(*result, exportsDirectory() / "My_Film.fmproj");
    const std::string top = project->id().text() + "/";
    const std::set<std::string> names = archiveEntries(*result);
    EXPECT_TRUE(names.contains(top + "data"));
    EXPECT_TRUE(names.contains(top + "Animations/" + scene(0)->id().text() + ".fmanim"));
    for (const std::string& name : names) EXPECT_TRUE(name.starts_with(top)) << name;
    EXPECT_FLOAT_EQ(progress->value(), 1);
    // Again: the archive is replaced.
    const ExportResult again = run(exporter, context(clipsContext({1})));
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(archiveEntries(*again), names);
    expectProgressWithinUnitRange();
}

TEST_F(ProjectExportTest, APartialPackageHoldsOnlyTheSubsetAndNoScenes) {
    makeProject();
    const std::vector<AnyProjectResourceHandle> chosen{{AnimationClipHandle{a->id()}}};
    const std::shared_ptr<ProjectResources> subset = exportResourceSubset(chosen, {}, *project, clips());
    // A texture outside the subset whose id climbs out of the working copy names no file to delete.
    resources().textures.update(
        [](auto& set) { set.insert(TextureHandle(GUID("../../Outside"), {8, 8}, TexturePixelFormat::bgra8)); });
    const std::filesystem::path outside = exportsDirectory() / "Outside";
    std::filesystem::create_directories(exportsDirectory());
    std::ofstream(outside) << "not the package's";
    const ProjectExporter exporter(ProjectExportSettings{project->id(), "Part", subset, std::nullopt});
    const ExportResult result = run(exporter, context(clipsContext({1})));
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(std::filesystem::exists(outside));
    EXPECT_EQ(result->filename(), "Part.fmproj");
    const std::string top = project->id().text() + "/";
    const std::set<std::string> names = archiveEntries(*result);
    const auto has = [&](const std::string& path) { return names.contains(top + path); };
    EXPECT_TRUE(has("Animations/" + a->id().text() + ".fmanim"));
    EXPECT_TRUE(has("Animations/" + b->id().text() + ".fmanim"));
    EXPECT_FALSE(has("Animations/" + c->id().text() + ".fmanim"));
    EXPECT_TRUE(has("Textures/T1") && has("Textures/T2"));
    EXPECT_FALSE(has("Textures/T3"));
    EXPECT_TRUE(has("Audio/voice") && has("Audio/voice.wav"));
    EXPECT_FALSE(has("Audio/other") || has("Audio/other.wav"));

    const std::filesystem::path unpacked = exportsDirectory() / "unpacked";
    ASSERT_EQ(shell("unzip -q -o " + quoted(*result) + " -d " + quoted(unpacked)).status, 0);
    const std::filesystem::path data = unpacked / project->id().text() / "data";
    EXPECT_EQ(librarytest::sqlite(data, "SELECT count(*) FROM scenes;"), "0\n");
    EXPECT_EQ(librarytest::sqlite(data, "SELECT json_extract(value, '$.na') FROM meta_d WHERE key = 'me';"), "Part\n");
    EXPECT_EQ(librarytest::sqlite(data, "SELECT count(*) FROM res_anim_clips;"), "2\n");
    EXPECT_TRUE(librarytest::passesIntegrityCheck(data));
    // The live project is untouched: still three scenes and its own name.
    EXPECT_EQ(project->scenes().size(), 3u);
    EXPECT_EQ(project->name(), "Film");
}

TEST_F(ProjectExportTest, TheSubsetTakesEachClipOnceWithWhatItShowsAndPrunesFolders) {
    makeProject();
    // The same clip twice and a texture named directly: as if the clip were named once.
    const std::vector<AnyProjectResourceHandle> chosen{
        {AnimationClipHandle{a->id()}},
        {AnimationClipHandle{a->id()}},
        {std::make_shared<TextureHandle>(GUID("T3"), Int2{8, 8}, TexturePixelFormat::bgra8)}};
    // A chosen folder holding a sub-folder and the clip C, which is not in the subset.
    Folders& folders = resources().folders;
    const GUID outer = folders.createFolder("Outer");
    const GUID inner = folders.createFolder("Inner", outer);
    folders.add(c->id(), outer);
    const std::vector<GUID> chosenFolders{outer, GUID("no such folder")};
    const std::shared_ptr<ProjectResources> subset = exportResourceSubset(chosen, chosenFolders, *project, clips());

    std::set<std::string> animations, textures;
    for (const AnimationClipHandle& h : subset->animations.value()) animations.insert(h.id.text());
    for (const TextureHandle& t : subset->textures.value()) textures.insert(t.id().text());
    EXPECT_EQ(animations, (std::set<std::string>{a->id().text(), b->id().text()}));
    EXPECT_EQ(textures, (std::set<std::string>{"T1", "T2"}));
    EXPECT_EQ(subset->audioClips.value().size(), 1u);
    // Both layers own T1, each once.
    const ProjectResources::OwnerLists owners = subset->getOwnersPerSharedTexture();
    ASSERT_TRUE(owners.contains(GUID("T1")));
    std::vector<std::string> ownerIds;
    for (const SharedTexture::Owner& owner : owners.at(GUID("T1"))) ownerIds.push_back(owner.layer.text());
    std::sort(ownerIds.begin(), ownerIds.end());
    EXPECT_EQ(ownerIds, (std::vector<std::string>{"pa", "pa2"}));
    // Both folders are there; the clip outside the subset is no child any more.
    ASSERT_NE(subset->folders.getFolder(outer), nullptr);
    ASSERT_NE(subset->folders.getFolder(inner), nullptr);
    EXPECT_EQ(subset->folders.getFolder(outer)->children, (std::unordered_set<GUID>{inner}));
    // The project keeps its folders as they were.
    EXPECT_TRUE(resources().folders.getFolder(outer)->children.contains(c->id()));
}

TEST_F(ProjectExportTest, ADamagedPackageIsZippedAsItLiesButCannotBeCutToASubset) {
    const GUID id = project->id();
    const std::filesystem::path package = ProjectPaths::projectFolderPath(id);
    std::ofstream(package / "data", std::ios::trunc) << "not a database";
    const auto damaged = std::make_shared<ExportResult>(Error::general("the export did not finish"));
    const dispatch::MainTask zipping = exportCorruptedProject(id, progress, damaged);
    while (!zipping.isDone()) dispatch::drainMainQueue();
    ASSERT_TRUE(damaged->ok());
    EXPECT_EQ(**damaged, exportsDirectory() / (id.text() + ".fmproj"));
    EXPECT_TRUE(archiveEntries(**damaged).contains(id.text() + "/data"));
    const Shell content = shell("unzip -p " + quoted(**damaged) + " " + quoted(std::filesystem::path(id.text() + "/data")));
    EXPECT_EQ(content.output, "not a database");
    EXPECT_FLOAT_EQ(progress->value(), 1);

    // A folder where the database's journal goes makes it unreadable, in the package and in its
    // copy: no partial package, and nothing under its name.
    std::filesystem::create_directories(package / "data-journal" / "blocked");
    progress->setValue(0);
    const std::vector<AnyProjectResourceHandle> chosen{{AnimationClipHandle{scene(0)->id()}}};
    const std::shared_ptr<ProjectResources> subset = exportResourceSubset(chosen, {}, *project, clips());
    const ExportResult partial = run(ProjectExporter(ProjectExportSettings{id, "Part", subset, std::nullopt}),
                                     context(clipsContext({1})));
    ASSERT_FALSE(partial);
    EXPECT_EQ(partial.error().code, ErrorCode::writeFailed);
    EXPECT_FALSE(std::filesystem::exists(exportsDirectory() / "Part.fmproj"));
    EXPECT_FLOAT_EQ(progress->value(), 1);
}

}  // namespace
}  // namespace pemlark::exporttest
