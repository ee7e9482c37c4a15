#pragma once
// What the animation editor and its tool host reach of the Engine: its managers, the projects
// library's services and the backup reminder. The Engine implements it and outlives every
// editor. Main thread.
#include "engine/foundation/GUID.hpp"

#include <memory>

namespace pemlark {

class AnimationClipManager;
class AnimationEditor;
class CanvasEngine;
class GPUVectorBufferManager;
class Preferences;
class ProjectLibraryServices;
class ProjectManager;
class RenderDataSetManager;
class Renderer;
class ResourceManager;

class EditorEngine {
public:
    virtual ~EditorEngine() = default;

    [[nodiscard]] virtual std::shared_ptr<Preferences> preferences() const = 0;
    [[nodiscard]] virtual const std::shared_ptr<ResourceManager>& resourceManager() const = 0;
    [[nodiscard]] virtual const std::shared_ptr<Renderer>& renderer() const = 0;
    [[nodiscard]] virtual const std::shared_ptr<RenderDataSetManager>& renderDataSets() const = 0;
    [[nodiscard]] virtual const std::shared_ptr<AnimationClipManager>& animationClips() const = 0;
    [[nodiscard]] virtual const std::shared_ptr<ProjectManager>& projectManager() const = 0;
    [[nodiscard]] virtual const std::shared_ptr<GPUVectorBufferManager>& gpuVectorBuffers() const = 0;
    [[nodiscard]] virtual ProjectLibraryServices& projectLibraryServices() const = 0;
    // Shows the backup reminder in the editor when the project has been open long enough since
    // the last one; the projects library decides. Nothing by default.
    virtual void showBackupNotificationIfNeeded(const GUID& projectId, AnimationEditor& editor) {
        (void)projectId, (void)editor;
    }
};

}  // namespace pemlark
