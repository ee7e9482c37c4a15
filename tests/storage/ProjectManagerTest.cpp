/*
 * Runs the project library against real files: listing, creating, opening, saving, renaming and
 * deleting projects, and resolving resource handles to paths. Packages are first written to disk
 * and then found by loadProjects, which also sorts out damaged and misnamed folders. openProject
 * and closeProject switch the one open project, and with it the path lookup, the cached clips and
 * the history folder. Tests that must prove something reached the disk drop the engine, make a new
 * one and list again, since the library's state in memory goes with the engine.
 */
#include "engine/core/ExternalSettings.hpp"
#include "engine/core/FileIO.hpp"
#include "engine/core/FontHandle.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/ProjectConfig.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/core/ThumbnailHandles.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/storage/AnimationClipLoader.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/storage/ProjectLibraryServices.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/ProjectSaves.hpp"
#include "tests/testkit/LibraryTestSupport.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace pemlark {
namespace {

using librarytest::sqlite;

// A project with an empty registry, written into the package folder of the given name.
std::shared_ptr<Project> managerPackage(const char* folder, const char* id, const char* name, double openedAt) {
    // The folder name and the id stored inside are separate arguments, so a test can make a
    // package whose folder does not match its id.
    auto project = std::make_shared<Project>(GUID(id), name, 24, Resolution{64, 64}, TexturePixelFormat::bgra8,
                                             ProjectResources::registryFactory().makeEmpty());
    project->setLastOpenedDate(Date{openedAt});
    EXPECT_TRUE(project->save(ProjectPaths::rootProjectsDir() / folder / "data"));
    return project;
}

std::shared_ptr<ProjectResources> managerResources(const Project& project) {
    return project.resources();
}

std::vector<std::string> managerListedIds(const ProjectLibrary& library) {
    // Keeps the order of the list, which the tests check along with its content.
    std::vector<std::string> ids;
    for (const auto& project : library.projects.value().sortedProjects) ids.push_back(project->id().text());
    return ids;
}

class ProjectManagerTest : public librarytest::LibraryFixture {
protected:
    ProjectConfig config(SmartSetupWorkflow workflow = SmartSetupWorkflow::traditional) {
        // The name "Film" also decides the backup folder's name, which the renaming test relies
        // on.
        return ProjectConfig{"Film", {320, 240}, 12, workflow, TexturePixelFormat::bgra8};
    }
    void list(std::shared_ptr<Project> project) {
        // Adds the project in memory only. No package is written, which is enough for tests that
        // only ask for paths.
        library().projects.update([&](ProjectLibrary::ProjectsCollection& all) { all.append(std::move(project)); });
    }
};

TEST(ProjectsCollection, AppendInsertRemoveAndSort) {
    auto make = [](const char* id, double opened) {
        auto p = std::make_shared<Project>(GUID(id), id, 24, Resolution{8, 8}, TexturePixelFormat::bgra8, nullptr);
        p->setLastOpenedDate(Date{opened});
        return p;
    };
    ProjectLibrary::ProjectsCollection list;
    list.append(make("A", 1));
    list.append(make("B", 3));
    list.insert(make("C", 2), 0);
    // Index 3 equals the current size, so this appends: C, A, B, then the second A. The list holds
    // four entries but the map three, because both A's share one key.
    list.insert(make("A", 3), 3);  // the same id twice
    ASSERT_EQ(list.sortedProjects.size(), 4u);
    EXPECT_EQ(list.projectsById.size(), 3u);
    list.sort();
    std::string order;
    for (const auto& p : list.sortedProjects) order += p->id().text();
    // The dates are B 3, second A 3, C 2 and first A 1. B stood before the second A when sorting
    // began, so the sort has to be stable to give this order.
    EXPECT_EQ(order, "BACA") << "latest first; B and the second A keep their order";
    list.remove(GUID("A"));
    // Both entries with the id A go, leaving B and C.
    EXPECT_EQ(list.sortedProjects.size(), 2u);
    EXPECT_FALSE(list.projectsById.contains(GUID("A")));
    // Two entries are left, so index 2 would still append and 3 lies past the end. The death test
    // runs the call in a child process, so this one goes on.
    EXPECT_DEATH(list.insert(make("D", 0), 3), "insertion index");
}

TEST_F(ProjectManagerTest, TheResolverNamesTheFilesOfListedAndOpenProjects) {
    auto a = std::make_shared<Project>(GUID("PA"), "A", 24, Resolution{8, 8}, TexturePixelFormat::bgra8,
                                       ProjectResources::registryFactory().makeEmpty());
    auto b = std::make_shared<Project>(GUID("PB"), "B", 24, Resolution{8, 8}, TexturePixelFormat::bgra8,
                                       ProjectResources::registryFactory().makeEmpty());
    // Registered here as 4x4 bgra8 and asked for below as 1x1 rgba16. The lookup has to go by kind
    // and id, not by the handle's other properties. The audio clip does the same with wav and mp3.
    managerResources(*a)->textures.update([](auto& set) { set.insert(TextureHandle(GUID("TA"), {4, 4}, TexturePixelFormat::bgra8)); });
    managerResources(*b)->textures.update([](auto& set) { set.insert(TextureHandle(GUID("TB"), {4, 4}, TexturePixelFormat::bgra8)); });
    // TA now belongs to both projects, so the answer shows which one was asked first: A by list
    // order, or B once it is open.
    managerResources(*b)->textures.update([](auto& set) { set.insert(TextureHandle(GUID("TA"), {4, 4}, TexturePixelFormat::bgra8)); });
    managerResources(*a)->add(AudioClipHandle(GUID("AU"), AudioFileType::wav));
    managerResources(*a)->add(VideoClipHandle(GUID("VI")));
    managerResources(*a)->add(AnimationClipHandle{GUID("CL")});
    list(a);
    list(b);
    // Belongs to the library itself and to no project, so it resolves to the history folder in
    // both states.
    library().add(TextureHandle(GUID("TH"), {4, 4}, TexturePixelFormat::bgra8));

    const std::string documents = (FileIO::documentsDir() / "Projects" / "").string();
    const std::string caches = (FileIO::cachesDir() / "").string();
    const std::string history = ProjectPaths::tempHistoryDir().string();
    struct Case {
        const char* label;
        std::shared_ptr<ResourceHandle> handle;
        std::optional<std::string> closed;  // no project open
        std::optional<std::string> bOpen;   // project B open
    };
    // With no project open, the listed projects are searched in order. With B open, only B is
    // searched, so the audio, video and clip thumbnail held by A have no path. Layer and drawing
    // thumbnails carry their project's id, so the open project makes no difference, but that
    // project must be listed, which PZ is not. Ids such as ../TA or a/b contain a separator and
    // give no path, since joined to a folder they would name a file elsewhere.
    const Case cases[] = {
        {"texture of the first listed holder", std::make_shared<TextureHandle>(GUID("TA"), Int2{1, 1}, TexturePixelFormat::rgba16),
         documents + "PA/Textures/TA", documents + "PB/Textures/TA"},
        {"texture of another project", std::make_shared<TextureHandle>(GUID("TB"), Int2{1, 1}, TexturePixelFormat::bgra8),
         documents + "PB/Textures/TB", documents + "PB/Textures/TB"},
        {"history texture", std::make_shared<TextureHandle>(GUID("TH"), Int2{1, 1}, TexturePixelFormat::bgra8),
         history + "TH", history + "TH"},
        {"texture of nobody", std::make_shared<TextureHandle>(GUID("TX"), Int2{1, 1}, TexturePixelFormat::bgra8),
         std::nullopt, std::nullopt},
        {"audio clip", std::make_shared<AudioClipHandle>(GUID("AU"), AudioFileType::mp3), documents + "PA/Audio/AU",
         std::nullopt},
        {"video clip", std::make_shared<VideoClipHandle>(GUID("VI")), documents + "PA/Videos/VI", std::nullopt},
        {"clip thumbnail", std::make_shared<ClipThumbnailHandle>(GUID("CL"), GUID("PA"), GUID("CL-thumb"), std::nullopt),
         documents + "PA/Thumbnails/CL.png", std::nullopt},
        {"marker thumbnail", std::make_shared<ClipThumbnailHandle>(GUID("CL"), GUID("PA"), GUID("CL-thumb-mrk-4"), 4),
         std::nullopt, std::nullopt},
        {"layer thumbnail", std::make_shared<LayerThumbnailHandle>(GUID("PA"), GUID("CL"), GUID("L"), GUID("L-thumb")),
         caches + "PA/Thumbnails/Layers/L.png", caches + "PA/Thumbnails/Layers/L.png"},
        {"layer thumbnail of an unlisted project",
         std::make_shared<LayerThumbnailHandle>(GUID("PZ"), GUID("CL"), GUID("L"), GUID("L-thumb")), std::nullopt,
         std::nullopt},
        {"drawing thumbnail",
         std::make_shared<DrawingThumbnailImageHandle>(GUID("PB"), GUID("CL"), GUID("D"), -2, GUID("D-tmbimg--2")),
         caches + "PB/Thumbnails/Drawings/D-fr-2.png", caches + "PB/Thumbnails/Drawings/D-fr-2.png"},
        {"another kind", std::make_shared<FontHandle>("Helvetica"), std::nullopt, std::nullopt},
        {"an id that is a path", std::make_shared<TextureHandle>(GUID("../TA"), Int2{1, 1}, TexturePixelFormat::bgra8),
         std::nullopt, std::nullopt},
        {"a layer id that is a path",
         std::make_shared<LayerThumbnailHandle>(GUID("PA"), GUID("CL"), GUID("a/b"), GUID("x")), std::nullopt,
         std::nullopt},
    };
    const auto pathText = [](const std::optional<std::filesystem::path>& path) {
        return path ? std::optional<std::string>(path->string()) : std::nullopt;
    };
    // The closed state has to come first, because B stays open once opened. TH survives that step,
    // as no earlier project has to be closed, which would clear the history textures.
    for (bool open : {false, true}) {
        if (open) library().openProject(b, services());
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.label) + (open ? ", B open" : ", none open"));
            const auto read = library().persistentReadPathForResource(*c.handle);
            EXPECT_EQ(pathText(read), open ? c.bOpen : c.closed);
            // A texture of a package is written where the project's next save takes it from.
            std::optional<std::string> written = pathText(read);
            // Only texture paths inside a package change: PA/Textures/TA is written to
            // PA/.pending/1/Textures/TA. The 10 is the length of "/Textures/". For the other
            // handles, including those with no path, reading and writing must agree.
            if (written && written->starts_with(documents) && written->find("/Textures/") != std::string::npos)
                written->replace(written->find("/Textures/"), 10, "/.pending/1/Textures/");
            EXPECT_EQ(pathText(library().persistentWritePathForResource(*c.handle)), written);
            EXPECT_EQ(pathText(engine->resourceManager()->persistentReadPath(*c.handle)), pathText(read))
                << "the engine asks the library";
        }
    }
    library().remove(TextureHandle(GUID("TH"), {4, 4}, TexturePixelFormat::bgra8));
    // No project holds TH either, so once the library forgets it nothing resolves it.
    EXPECT_FALSE(library().persistentReadPathForResource(TextureHandle(GUID("TH"), {1, 1}, TexturePixelFormat::bgra8)));
}

TEST_F(ProjectManagerTest, ListingFindsPackagesAndSortsOutDamagedAndMisnamedFolders) {
    EXPECT_FALSE(library().hasListedProjects());
    const auto old = managerPackage("OLD", "OLD", "Old", 100);
    managerPackage("NEW", "NEW", "New", 300);
    managerPackage("X", "MOVED", "Misnamed", 200);  // no folder MOVED: moved there
    managerPackage("Y", "OLD", "Claims OLD", 50);    // OLD is taken: replaced by a copy under fresh ids
    // Joined to the projects folder, this id would lead out of it. The package therefore counts as
    // damaged under its folder name, Z.
    managerPackage("Z", "../up", "Bad id", 50);
    managerPackage("BLOCKED", "TARGET", "Cannot move", 50);
    // The package in BLOCKED claims the id TARGET and would have to move there, but a plain file
    // holds that name.
    std::ofstream(ProjectPaths::rootProjectsDir() / "TARGET") << "a file where the folder would go";
    std::filesystem::create_directories(ProjectPaths::rootProjectsDir() / "EMPTY");
    std::filesystem::create_directories(ProjectPaths::rootProjectsDir() / "BROKEN");
    std::ofstream(ProjectPaths::rootProjectsDir() / "BROKEN" / "data") << "not a database";
    std::ofstream(ProjectPaths::rootProjectsDir() / "loose file") << "ignored";

    const GUID folderId = library().folders.update([](Folders& tree) {
        const GUID folderId = tree.createFolder("Folder");
        // NEW is a good package, EMPTY a folder without data, and GONE has nothing on disk. Only
        // the last may vanish from the tree.
        for (const char* item : {"NEW", "EMPTY", "GONE"}) tree.add(GUID(item), folderId);
        return folderId;
    });
    // Stores the tree before listing, because loadProjects works with the library database too.
    ASSERT_TRUE(library().saveProjectsLibraryMetadata());

    library().loadProjects();
    EXPECT_TRUE(library().hasListedProjects());
    const std::vector<std::string> listed = managerListedIds(library());
    ASSERT_EQ(listed.size(), 4u);
    // Sorted by opened date: 300, 200, 100. The copy, opened at 50, comes last, and its id is new,
    // so it has to be taken from the list.
    EXPECT_EQ(std::vector<std::string>(listed.begin(), listed.begin() + 3), (std::vector<std::string>{"NEW", "MOVED", "OLD"}));
    EXPECT_TRUE(FileIO::fileExists(ProjectPaths::projectFolderPath(GUID("MOVED")) / "data"));
    EXPECT_FALSE(FileIO::fileExists(ProjectPaths::rootProjectsDir() / "X"));
    const auto copy = library().getProject(GUID(listed[3]));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->name(), "Claims OLD");
    EXPECT_TRUE(FileIO::fileExists(ProjectPaths::projectFolderPath(copy->id()) / "data"));
    EXPECT_FALSE(FileIO::fileExists(ProjectPaths::rootProjectsDir() / "Y")) << "replaced by its copy";
    // Damaged packages go by their folder names. BLOCKED is therefore expected here and not
    // TARGET, the id it claims.
    for (const char* damaged : {"EMPTY", "BROKEN", "Z", "BLOCKED"}) {
        SCOPED_TRACE(damaged);
        EXPECT_TRUE(library().isCorruptedProject(GUID(damaged)));
    }
    // The loose files TARGET and "loose file" are not folders and do not count, and neither do X
    // and Y, which were repaired.
    EXPECT_EQ(library().corruptedProjects.value().size(), 4u);
    EXPECT_FALSE(library().isCorruptedProject(GUID("NEW")));
    EXPECT_TRUE(FileIO::fileExists(ProjectPaths::rootProjectsDir() / "BROKEN" / "data._recover"));
    const Folders tree = library().folders.value();
    const Folder* folder = tree.getFolder(folderId);
    ASSERT_TRUE(folder);
    // A damaged project keeps its place in its folder, so EMPTY stays beside NEW.
    EXPECT_EQ(folder->children, (std::unordered_set<GUID>{GUID("NEW"), GUID("EMPTY")})) << "unknown items go";

    // Listing again reads no database of a folder already listed.
    const auto listedOld = library().getProject(GUID("OLD"));
    // If the second listing read this file again, OLD would turn up as damaged. The same project
    // object is expected back instead.
    std::ofstream(ProjectPaths::projectFolderPath(GUID("OLD")) / "data", std::ios::trunc) << "damaged meanwhile";
    library().loadProjects();
    EXPECT_EQ(library().getProject(GUID("OLD")), listedOld);
    EXPECT_FALSE(library().isCorruptedProject(GUID("OLD")));
}

TEST_F(ProjectManagerTest, ACreatedProjectIsListedFirstWrittenAndPlaced) {
    // The opened date lies far ahead of the present, so sorting by date would put EARLIER first.
    // The new project must lead the list all the same.
    managerPackage("EARLIER", "EARLIER", "Earlier", 1e12);
    library().loadProjects();
    OnionSkin onionSkin;
    // Set apart from the default, so the check below shows that a new project takes its onion skin
    // from the preferences.
    onionSkin.before = 2;
    engine->preferences()->setOnionSkin(onionSkin);
    const GUID folder = library().folders.update([](Folders& tree) { return tree.createFolder("Films"); });

    const auto project = library().createProject(config(SmartSetupWorkflow::keyframing), folder, true, services());
    ASSERT_TRUE(project);
    EXPECT_EQ(managerListedIds(library()).front(), project->id().text());
    EXPECT_EQ(project->name(), "Film");
    EXPECT_EQ(project->resolution(), (Resolution{320, 240}));
    EXPECT_EQ(project->editState().onionSkin, onionSkin);
    ASSERT_EQ(project->scenes().size(), 1u);
    const GUID scene = project->scenes()[0].id;
    EXPECT_EQ(project->editState().perClipState.at(scene), perClipEditState(SmartSetupWorkflow::keyframing, 12));
    // The line above compares with the result of perClipEditState. This fixed number also catches
    // a change inside that function.
    EXPECT_EQ(project->editState().perClipState.at(scene).defaultDrawingDuration, 60);
    EXPECT_TRUE(library().folders.value().getFolder(folder)->children.contains(project->id()));

    const std::filesystem::path package = ProjectPaths::projectFolderPath(project->id());
    EXPECT_TRUE(FileIO::fileExists(package / "data"));
    EXPECT_TRUE(std::filesystem::is_directory(package / "Videos"));
    const std::filesystem::path clipFile = ProjectPaths::pathForAnimation(scene, project->id());
    // A scene's id is also the name of its clip file, and each clip is an SQLite database of its
    // own, separate from the project's data.
    EXPECT_TRUE(librarytest::passesIntegrityCheck(clipFile));
    EXPECT_EQ(sqlite(clipFile, "SELECT count(*) FROM layers;"), "2\n");

    // A fresh engine lists and reads it back.
    engine.reset();
    // The old engine is gone before this one is made, so what is found below was read from disk.
    engine = Engine::make();
    library().loadProjects();
    const auto listed = library().getProject(project->id());
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->editState(), project->editState());
    const auto clip = clips().get(project->scenes()[0], project->id());
    ASSERT_TRUE(clip);
    // Matches the two layer rows counted in the clip file before the restart.
    EXPECT_EQ(clip->layers.count(), 2);
    // The folder existed only in memory, as saveProjectsLibraryMetadata was not called here. The
    // placement is lost with the engine.
    EXPECT_FALSE(library().folders.value().getFolder(folder)) << "the full save writes no library database";
}

TEST_F(ProjectManagerTest, OpeningAndClosing) {
    const auto a = library().createProject(config(), std::nullopt, false, services());
    const auto b = library().createProject(config(), std::nullopt, false, services());
    // Gives a the older date, so finding it first after opening shows that opening renews its
    // place in the list.
    a->setLastOpenedDate(Date{1});
    b->setLastOpenedDate(Date{2});
    engine->preferences()->setFlipCanvasX(true);
    engine->preferences()->setFlipCanvasY(true);
    // A leftover from an earlier session: opening must empty the history folder but leave the
    // folder itself in place.
    std::filesystem::create_directories(ProjectPaths::tempHistoryDir() / "stale");

    library().openProject(a, services());
    EXPECT_EQ(library().openedProject(), a);
    EXPECT_EQ(managerListedIds(library()).front(), a->id().text());
    EXPECT_FALSE(engine->preferences()->flipCanvasX());
    EXPECT_FALSE(engine->preferences()->flipCanvasY());
    EXPECT_TRUE(std::filesystem::is_directory(ProjectPaths::tempHistoryDir()));
    EXPECT_TRUE(std::filesystem::is_empty(ProjectPaths::tempHistoryDir()));

    // Loads the clip into the cache, so the later checks can tell whether closing a project drops
    // it.
    ASSERT_TRUE(clips().get(a->scenes()[0], a->id()));
    library().add(TextureHandle(GUID("H"), {1, 1}, TexturePixelFormat::bgra8));
    library().closeProject(*b, services());  // not the open one
    // Closing b, which is not open, must leave the open project and its cached clip alone.
    EXPECT_EQ(library().openedProject(), a);
    EXPECT_TRUE(clips().isCached(a->scenes()[0]));

    library().openProject(b, services());  // closes a first
    EXPECT_EQ(library().openedProject(), b);
    EXPECT_FALSE(clips().isCached(a->scenes()[0]));
    // The texture H was added while a was open. Closing a forgets it, so one project's history
    // does not reach the next.
    EXPECT_TRUE(library().historyTextures.value().empty());
    library().closeProject(*b, services());
    EXPECT_FALSE(library().openedProject());
    // Closing removes the folder altogether, where opening leaves it empty.
    EXPECT_FALSE(FileIO::fileExists(ProjectPaths::tempHistoryDir()));
}

TEST_F(ProjectManagerTest, SavingWritesThePackageAndReportsAFailedStep) {
    const auto project = library().createProject(config(), std::nullopt, true, services());
    // A missing folder of the package must be made again by the next save.
    std::filesystem::remove_all(ProjectPaths::projectFolderPath(project->id()) / "Videos");
    EXPECT_TRUE(ProjectSaves::save(*project, services()));
    EXPECT_TRUE(std::filesystem::is_directory(ProjectPaths::projectFolderPath(project->id()) / "Videos"));
    // A project save writes the preferences file as well.
    EXPECT_TRUE(FileIO::fileExists(Preferences::fileURL()));

    // A project database that refuses the write: the save goes through every step and says so.
    const std::filesystem::path data = ProjectPaths::projectFolderPath(project->id()) / "data";
    // Updates of meta_d in the project's database now abort. The clip's database is a separate
    // file without this trigger, so its write can still succeed.
    sqlite(data, "CREATE TRIGGER refuse BEFORE UPDATE ON meta_d BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    // Expects the clip to be loaded still from creating the project. The new modified date gives
    // it a change to write.
    const auto clip = clips().getIfLoaded(project->scenes()[0]);
    clip->setLastModifiedDate(Date::now());
    EXPECT_FALSE(ProjectSaves::save(*project, services()));
    // One failed step makes the result false but does not stop the steps that follow.
    EXPECT_FALSE(clip->hasChangesSincePersisted()) << "the clip was written all the same";
    EXPECT_FALSE(engine->errorOutputBuffer().value().empty());
}

TEST_F(ProjectManagerTest, DeletingAProjectKeepsItsBackupsFreshAndHidesTheDemo) {
    const auto project = library().createProject(config(), std::nullopt, false, services());
    const GUID id = project->id();
    const std::filesystem::path backups = ProjectPaths::projectBackupFolderPath(id, project->name());
    std::filesystem::create_directories(backups);
    std::ofstream(backups / "1.fmproj") << "zip";
    // Set back by 40 days, so a time renewed by the delete cannot be mistaken for the old one.
    std::filesystem::last_write_time(backups / "1.fmproj", std::filesystem::file_time_type::clock::now() -
                                                                std::chrono::hours(24 * 40));
    std::filesystem::create_directories(ProjectPaths::cacheFolderPath(id) / "Thumbnails");
    const GUID folder = library().folders.update([&](Folders& tree) {
        const GUID folder = tree.createFolder("F");
        tree.add(id, folder);
        return folder;
    });
    // Five seconds of slack, so a file time coarser than the clock does not fail the comparison.
    const auto before = std::filesystem::file_time_type::clock::now() - std::chrono::seconds(5);

    // Takes away the package, the list entry, the caches and the place in the folder tree. The
    // backups stay, and their time is renewed.
    library().deleteProject(id);
    EXPECT_FALSE(FileIO::fileExists(ProjectPaths::projectFolderPath(id)));
    EXPECT_FALSE(library().getProject(id));
    EXPECT_FALSE(FileIO::fileExists(ProjectPaths::cacheFolderPath(id)));
    EXPECT_FALSE(library().folders.value().getFolder(folder)->children.contains(id));
    ASSERT_TRUE(FileIO::fileExists(backups / "1.fmproj"));
    EXPECT_GT(std::filesystem::last_write_time(backups / "1.fmproj"), before);
    // Deleting an ordinary project must not set this flag; only the demo does, further below.
    EXPECT_FALSE(ExternalSettings::Recovery::hideDemoProject());

    // A damaged package goes too; its backups are found by their id.
    std::filesystem::create_directories(ProjectPaths::rootProjectsDir() / "DAMAGED");
    // The damaged package has no readable name, so the text before the suffix is arbitrary and the
    // id in parentheses must be enough.
    const std::filesystem::path damagedBackups = ProjectPaths::rootBackupDir() / "Whatever (DAMAGED)";
    std::filesystem::create_directories(damagedBackups);
    std::ofstream(damagedBackups / "2.fmproj") << "zip";
    std::filesystem::last_write_time(damagedBackups / "2.fmproj", std::filesystem::file_time_type::clock::now() -
                                                                      std::chrono::hours(24 * 40));
    // The folder holds no data file, so this listing marks it as damaged, which the delete below
    // starts from.
    library().loadProjects();
    ASSERT_TRUE(library().isCorruptedProject(GUID("DAMAGED")));
    library().deleteProject(GUID("DAMAGED"));
    EXPECT_FALSE(library().isCorruptedProject(GUID("DAMAGED")));
    EXPECT_FALSE(FileIO::fileExists(ProjectPaths::rootProjectsDir() / "DAMAGED"));
    EXPECT_GT(std::filesystem::last_write_time(damagedBackups / "2.fmproj"), before);

    // Ids that are no folder names delete nothing.
    library().deleteProject(GUID(".."));
    library().deleteProject(GUID(""));
    // As a folder name ".." would lead from the projects folder to its parent, and deleting that
    // would take the whole library along.
    EXPECT_TRUE(FileIO::fileExists(ProjectPaths::rootProjectsDir()));

    ProjectLibrary::copyDefaultProjectsToDisk();
    ASSERT_TRUE(FileIO::fileExists(ProjectPaths::projectFolderPath(ProjectPaths::demoProjectId) / "data"));
    library().loadProjects();
    ASSERT_TRUE(library().getProject(ProjectPaths::demoProjectId));
    library().deleteProject(ProjectPaths::demoProjectId);
    // The flag outlives the package. Without it the next copyDefaultProjectsToDisk would bring the
    // deleted demo back.
    EXPECT_TRUE(ExternalSettings::Recovery::hideDemoProject());
    ProjectLibrary::copyDefaultProjectsToDisk();
    EXPECT_FALSE(FileIO::fileExists(ProjectPaths::projectFolderPath(ProjectPaths::demoProjectId)));
    // The setting is not part of the engine, so it is put back by hand for tests that need the
    // demo installed.
    ExternalSettings::Recovery::setHideDemoProject(false);
}

TEST_F(ProjectManagerTest, TheDemoProjectIsInstalledOnceAndOpens) {
    // Goes through the engine's own start step, which must install the demo along with the other
    // default resources.
    engine->copyDefaultResourcesToDisk();
    const std::filesystem::path demo = ProjectPaths::projectFolderPath(ProjectPaths::demoProjectId);
    ASSERT_TRUE(FileIO::fileExists(demo / "data"));
    // A file the demo does not ship with. If the folder were replaced, the marker would be gone.
    std::ofstream(demo / "marker") << "kept";
    ProjectLibrary::copyDefaultProjectsToDisk();
    EXPECT_TRUE(FileIO::fileExists(demo / "marker")) << "an installed demo is not copied again";

    library().loadProjects();
    const auto project = library().getProject(ProjectPaths::demoProjectId);
    ASSERT_TRUE(project);
    library().openProject(project, services());
    // An empty scene list would let the loop below pass without checking a clip.
    ASSERT_FALSE(project->scenes().empty());
    for (const AnimationClipHandle& scene : project->scenes()) EXPECT_TRUE(clips().get(scene, project->id()));
    library().closeProject(*project, services());
}

TEST_F(ProjectManagerTest, RenamingMovesTheBackupFolderOnlyToAFreeName) {
    const auto project = library().createProject(config(), std::nullopt, false, services());
    const GUID id = project->id();
    // Uses the name given by config(), so this is the folder the first rename has to move.
    std::filesystem::create_directories(ProjectPaths::projectBackupFolderPath(id, "Film"));
    library().renameProject(id, "Second");
    EXPECT_EQ(project->name(), "Second");
    EXPECT_TRUE(FileIO::fileExists(ProjectPaths::projectBackupFolderPath(id, "Second")));
    EXPECT_FALSE(FileIO::fileExists(ProjectPaths::projectBackupFolderPath(id, "Film")));

    // The target exists already. The project still takes its new name, but its backups stay under
    // the old one rather than mixing with that folder.
    std::filesystem::create_directories(ProjectPaths::projectBackupFolderPath(id, "Third"));
    library().renameProject(id, "Third");
    EXPECT_TRUE(FileIO::fileExists(ProjectPaths::projectBackupFolderPath(id, "Second"))) << "the target was taken";

    engine.reset();
    // A new engine knows only what is on disk, so the name it lists must have been stored by
    // renameProject.
    engine = Engine::make();
    library().loadProjects();
    EXPECT_EQ(library().getProject(id)->name(), "Third") << "the rename was saved";
    // An id that is not listed must be ignored; it is enough that the call returns.
    library().renameProject(GUID("UNLISTED"), "Nothing");
}

}  // namespace
}  // namespace pemlark
