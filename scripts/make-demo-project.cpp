// Writes the built-in demo project into resources/Projects/, made as the program makes a new
// project. Built and run by scripts/make-demo-project against the release library.
#include "engine/core/FileIO.hpp"
#include "engine/core/ProjectConfig.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/root/Engine.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/ProjectSaves.hpp"

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv) {
    using namespace pemlark;
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-demo-project <resources folder>\n");
        return 2;
    }
    const std::filesystem::path target = std::filesystem::path(argv[1]) / "Projects" / ProjectPaths::demoProjectId.text();
    const std::shared_ptr<Engine> engine = Engine::make();
    ProjectLibrary& library = engine->projectManager()->library();
    const ProjectConfig config{"Demo", {1920, 1080}, 24, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8};
    const std::shared_ptr<Project> project = library.createProject(config, std::nullopt, true, engine->projectLibraryServices());
    if (!project) return 1;

    // The same project under the demo's id: every clip is written whole into the new package.
    const GUID madeAs = project->id();
    project->setId(ProjectPaths::demoProjectId);
    for (const AnimationClipHandle& scene : project->scenes())
        if (const auto clip = engine->animationClips()->get(scene, madeAs)) clip->setLastPersistedDate(std::nullopt);
    if (!ProjectSaves::save(*project, engine->projectLibraryServices())) return 1;

    std::error_code ec;
    std::filesystem::remove_all(target, ec);
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy(ProjectPaths::projectFolderPath(ProjectPaths::demoProjectId), target,
                          std::filesystem::copy_options::recursive, ec);
    if (ec) {
        std::fprintf(stderr, "cannot copy the package: %s\n", ec.message().c_str());
        return 1;
    }
    std::printf("%s\n", target.c_str());
    return 0;
}
