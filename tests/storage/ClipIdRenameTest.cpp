// A stored project whose clip ids name no file, made by hand as older saves left them (a movie's
// clip as "<video id>/<id>", its database in a folder of that name): it opens with the clip under
// a valid id, its data and every reference kept, saves, and opens again the same.
#include "engine/core/FileIO.hpp"
#include "engine/core/ProjectConfig.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/storage/AnimationClipLoader.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/ProjectSaves.hpp"
#include "engine/storage/ResourceImportContext.hpp"
#include "tests/testkit/LibraryTestSupport.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace pemlark {
namespace {

class ClipIdRenameTest : public librarytest::LibraryFixture {
protected:
    // A saved project whose scene shows the clip of the id through a symbol layer; the clip (one
    // layer named "kept") is listed in the registry, in a folder, selected, and written by hand
    // where its id leads below the clips folder. Gives the project's id and its scene's.
    std::pair<GUID, GUID> storeProjectHolding(const GUID& clipId) {
        const std::shared_ptr<Project> project = library().createProject(
            ProjectConfig{"Held", {64, 48}, 24, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8}, std::nullopt,
            true, services());
        const AnimationClipHandle scene = project->scenes().front();
        const auto resources = std::dynamic_pointer_cast<ProjectResources>(project->resources());
        const auto clip = clips().get(scene, project->id(), nullptr);
        if (!resources || !clip) {
            ADD_FAILURE() << "the new project's scene";
            return {};
        }
        auto symbol = std::make_shared<SymbolLayer>(AnimationClipHandle{clipId}, GUID("symbol"));
        clip->layers.add(symbol);
        clip->data.animationLayerOrder.push_back(symbol->id());
        clip->markLayerAsAdded(symbol->id());

        const std::shared_ptr<AnimationClip> held = AnimationClipManager::makeClip(clipId, "Movie", 24, {64, 48}, true, false);
        auto layer = std::make_shared<StandardAnimationLayer>(GUID("kept"));
        layer->name = "kept";
        held->layers.add(layer);
        held->data.animationLayerOrder.push_back(layer->id());
        const std::filesystem::path file = ProjectPaths::pathForAnimation(clipId, project->id());
        std::filesystem::create_directories(file.parent_path());
        EXPECT_TRUE(AnimationClipLoader::save(*held, file));

        resources->add(AnimationClipHandle{clipId});
        const GUID folder = resources->folders.createFolder("Movies");
        resources->folders.add(clipId, folder);
        project->mutableEditState().selectedClip = clipId;
        EXPECT_TRUE(ProjectSaves::save(*project, services()));
        library().closeProject(*project, services());
        return {project->id(), scene.id};
    }
    // The project read afresh by a new engine and opened.
    std::shared_ptr<Project> reopen(const GUID& id) {
        engine = Engine::make();
        library().loadProjects();
        const std::shared_ptr<Project> project = library().getProject(id);
        if (project) library().openProject(project, services());
        return project;
    }
};

TEST_F(ClipIdRenameTest, AMoviesClipStoredUnderASeparatorOpensUnderAValidIdWithItsDataAndSaves) {
    const GUID video("1C3B0D22-7E0A-4F55-9B8F-58A2C0F0E111");
    const GUID held(video.text() + "/" + "9F1E2D3C-4B5A-4C6D-8E7F-001122334455");
    const GUID renamed(video.text() + "_" + "9F1E2D3C-4B5A-4C6D-8E7F-001122334455");
    const auto [projectId, sceneId] = storeProjectHolding(held);
    const std::filesystem::path oldFile = ProjectPaths::pathForAnimation(held, projectId);
    ASSERT_TRUE(std::filesystem::exists(oldFile)) << "the fixture's nested clip file";

    for (const char* pass : {"opened the first time", "opened again"}) {
        SCOPED_TRACE(pass);
        const std::shared_ptr<Project> project = reopen(projectId);
        ASSERT_TRUE(project);
        const auto resources = std::dynamic_pointer_cast<ProjectResources>(project->resources());
        ASSERT_TRUE(resources);
        const auto handles = resources->animations.value();
        EXPECT_TRUE(handles.contains(AnimationClipHandle{renamed}));
        EXPECT_FALSE(handles.contains(AnimationClipHandle{held}));
        EXPECT_EQ(project->editState().selectedClip, renamed);
        const auto folder = resources->folders.parentFolders.find(renamed);
        ASSERT_NE(folder, resources->folders.parentFolders.end()) << "still in its folder";
        EXPECT_EQ(resources->folders.getFolder(folder->second)->name, "Movies");

        const auto clip = clips().get(AnimationClipHandle{renamed}, projectId, nullptr);
        ASSERT_TRUE(clip) << "the clip's data moved with it";
        ASSERT_TRUE(clip->layers[GUID("kept")]);
        EXPECT_EQ(clip->layers[GUID("kept")]->name, "kept");
        const auto scene = clips().get(AnimationClipHandle{sceneId}, projectId, nullptr);
        ASSERT_TRUE(scene);
        const auto* symbol = layerAs<SymbolLayer>(scene->layers[GUID("symbol")].get());
        ASSERT_TRUE(symbol);
        EXPECT_EQ(symbol->clip.id, renamed) << "the scene shows it under its new id";

        EXPECT_TRUE(std::filesystem::exists(ProjectPaths::pathForAnimation(renamed, projectId)));
        EXPECT_FALSE(std::filesystem::exists(oldFile)) << "the old file went once the new one was saved";
        EXPECT_FALSE(std::filesystem::exists(oldFile.parent_path())) << "and the folder its id made";
        const Status saved = ProjectSaves::save(*project, services());
        EXPECT_TRUE(saved) << saved.error().message;
        library().closeProject(*project, services());
    }
}

// An id that leads out of the clips folder is given a valid one, but nothing outside the folder
// is read or removed.
TEST_F(ClipIdRenameTest, AnIdLeadingOutOfTheClipsFolderReadsAndRemovesNothingThere) {
    const GUID held("../../outside");
    const std::shared_ptr<Project> made = library().createProject(
        ProjectConfig{"Out", {64, 48}, 24, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8}, std::nullopt, true,
        services());
    const GUID projectId = made->id();
    const auto resources = std::dynamic_pointer_cast<ProjectResources>(made->resources());
    ASSERT_TRUE(resources);
    resources->add(AnimationClipHandle{held});
    ASSERT_TRUE(ProjectSaves::save(*made, services()));
    library().closeProject(*made, services());
    // Where the id leads: beside the project's package.
    const std::filesystem::path outside = ProjectPaths::pathForAnimation(held, projectId).lexically_normal();
    std::filesystem::create_directories(outside.parent_path());
    std::ofstream(outside) << "not a clip";

    const std::shared_ptr<Project> project = reopen(projectId);
    ASSERT_TRUE(project);
    const auto reopened = std::dynamic_pointer_cast<ProjectResources>(project->resources());
    ASSERT_TRUE(reopened);
    for (const AnimationClipHandle& handle : reopened->animations.value())
        EXPECT_TRUE(FileIO::fileNameForId(handle.id.text())) << handle.id.text();
    EXPECT_FALSE(reopened->animations.value().contains(AnimationClipHandle{held}));
    EXPECT_TRUE(std::filesystem::exists(outside)) << "the file outside is left alone";
    const Status saved = ProjectSaves::save(*project, services());
    EXPECT_TRUE(saved) << saved.error().message;
}

// The same stored project copied before it is ever opened, as a duplicate and as a merge into an
// open project: each copy gives the clip a plain fresh id and keeps its data and the scene's symbol.
TEST_F(ClipIdRenameTest, AStoredClipUnderASeparatorIsCopiedWithItsDataByADuplicateAndAMerge) {
    const GUID held("1C3B0D22-7E0A-4F55-9B8F-58A2C0F0E111/9F1E2D3C-4B5A-4C6D-8E7F-001122334455");
    const auto [projectId, sceneId] = storeProjectHolding(held);
    const std::filesystem::path package = ProjectPaths::projectFolderPath(projectId);
    // The copy's clip with the layer "kept", and the id its scene's symbol layer shows.
    const auto expectClipKept = [&](const Project& copy, const std::unordered_set<GUID>& before) {
        const auto resources = std::dynamic_pointer_cast<ProjectResources>(copy.resources());
        ASSERT_TRUE(resources);
        std::optional<GUID> kept, shown;
        for (const AnimationClipHandle& handle : resources->animations.value()) {
            if (before.contains(handle.id)) continue;
            EXPECT_TRUE(FileIO::fileNameForId(handle.id.text())) << handle.id.text();
            const auto clip = clips().get(handle, copy.id(), nullptr);
            ASSERT_TRUE(clip) << handle.id.text();
            for (const auto& [id, layer] : clip->layers) {
                if (layer->name == "kept") kept = handle.id;
                if (const auto* symbol = layerAs<SymbolLayer>(layer.get())) shown = symbol->clip.id;
            }
        }
        ASSERT_TRUE(kept) << "the clip's data came with it";
        EXPECT_EQ(shown, kept) << "the copied scene shows the copied clip";
    };

    {
        SCOPED_TRACE("a duplicate");
        const Result<GUID> copy = duplication().duplicateProject(package, nullptr, false);
        ASSERT_TRUE(copy) << copy.error().message;
        engine = Engine::make();
        library().loadProjects();
        const std::shared_ptr<Project> project = library().getProject(*copy);
        ASSERT_TRUE(project);
        expectClipKept(*project, {});
        EXPECT_FALSE(std::filesystem::exists(ProjectPaths::projectFolderPath(*copy) / "Animations" / held.text().substr(0, 36)))
            << "no folder of the old id in the copy";
    }
    {
        SCOPED_TRACE("a merge");
        auto source = Project::loadFromOutside(package / "data", ProjectResources::registryFactory());
        ASSERT_TRUE(source) << source.error().message;
        const std::shared_ptr<Project> into = library().createProject(
            ProjectConfig{"Into", {64, 48}, 24, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8}, std::nullopt,
            true, services());
        std::unordered_set<GUID> before;
        for (const AnimationClipHandle& handle : into->resources()->animations.value()) before.insert(handle.id);
        const auto merged = importProjectContents(**source, package, *into, std::nullopt);
        ASSERT_TRUE(merged) << merged.error().message;
        EXPECT_TRUE(merged->missingFiles.empty()) << merged->missingFiles.front();
        ASSERT_TRUE(ProjectSaves::save(*into, services()));
        expectClipKept(*into, before);
    }
}

}  // namespace
}  // namespace pemlark
