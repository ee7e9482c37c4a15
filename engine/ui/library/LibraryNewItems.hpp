#pragma once
// The library screen's new projects and clips: the configuration screen, presented for a new
// project (created in the open folder and handed to the client) or a new clip of the open project
// (the tab goes to clips; the open clip's settings preset), which the editor's screen then edits.
// Owned by its screen, which outlives it; main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pemlark {

class LibraryViewController;
class ProjectConfigurationViewController;
struct ProjectConfig;

class LibraryNewItems final {
public:
    explicit LibraryNewItems(LibraryViewController& screen) : mScreen(screen) {}

    // The configuration screen (not presented): full screen in a compact width, else a form
    // sheet of radius 10; the preset, else the most recent configuration, else the screen's own,
    // always named "default_name.unnamed".
    [[nodiscard]] std::shared_ptr<ProjectConfigurationViewController> makeConfigurationScreen(
        std::optional<std::string> title, std::optional<ProjectConfig> config,
        std::function<void(const ProjectConfig&)> onConfigurationSelected);
    // Presents the configuration screen for a new project; asked while a screen it presented is
    // still closing (New Project pressed right after a Cancel), the presentation waits for it.
    void configureNewProject();
    void configureNewClip();
    void createProject(const ProjectConfig& config);
    void createClip(const ProjectConfig& config);
    // The configuration screen presented last, while it lives.
    [[nodiscard]] std::shared_ptr<ProjectConfigurationViewController> presentedConfiguration() const {
        return mPresentedConfiguration.lock();
    }

private:
    LibraryViewController& mScreen;
    std::weak_ptr<ProjectConfigurationViewController> mPresentedConfiguration;
};

}  // namespace pemlark
