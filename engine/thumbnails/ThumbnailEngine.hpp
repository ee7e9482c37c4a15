#pragma once
// What the thumbnail manager reaches above its own area, through interfaces it declares: the
// engine's services (the Engine implements them; the manager holds them weakly and forgets them
// when the engine ends, while a refresh in flight holds them, and the parts they hand out, until
// it stops), and the animation editor of the open project (which registers itself with the
// manager while it edits). Main thread.
#include "engine/foundation/Int2.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace pemlark {

namespace image {
struct Image;
}

class AnimationClip;
class AnimationClipManager;
class BrushThumbnailHandle;
class Resource;
class Project;
class RenderDataSet;
class ProjectManager;
class RenderDataSetManager;
class Renderer;
class ResourceManager;
struct RenderDataServices;

class ThumbnailEngine {
public:
    virtual ~ThumbnailEngine() = default;

    [[nodiscard]] virtual const std::shared_ptr<ResourceManager>& resourceManager() const = 0;
    [[nodiscard]] virtual const std::shared_ptr<Renderer>& renderer() const = 0;
    [[nodiscard]] virtual const std::shared_ptr<RenderDataSetManager>& renderDataSets() const = 0;
    [[nodiscard]] virtual const std::shared_ptr<AnimationClipManager>& animationClips() const = 0;
    [[nodiscard]] virtual const std::shared_ptr<ProjectManager>& projectManager() const = 0;
    // The brush library's folders of texture images and of stored texture thumbnails.
    [[nodiscard]] virtual std::filesystem::path brushTexturesDir() const = 0;
    [[nodiscard]] virtual std::filesystem::path brushTextureThumbnailsDir() const = 0;
    // The brush library's stored picture of a brush thumbnail; none for an id that is not one
    // plain file name.
    [[nodiscard]] virtual std::optional<std::filesystem::path> brushThumbnailFile(const BrushThumbnailHandle& handle) const = 0;
    // The brush (a captured resource of the brush library) drawn along the library's thumbnail
    // stroke into size with the seed; none when it is no brush or the picture cannot be read back.
    // Any thread but the renderer's queue, which it waits on.
    [[nodiscard]] virtual std::shared_ptr<image::Image> drawBrushThumbnail(const std::shared_ptr<Resource>& brush,
                                                                           Int2 size, uint64_t seed) const = 0;
};

class ThumbnailEditor {
public:
    virtual ~ThumbnailEditor() = default;

    [[nodiscard]] virtual std::shared_ptr<Project> project() const = 0;
    [[nodiscard]] virtual std::shared_ptr<AnimationClip> currentClip() const = 0;
    // The render data of the open clip at the editor's frame; none without an open clip.
    [[nodiscard]] virtual std::shared_ptr<RenderDataSet> currentRenderData() const = 0;
    // What updating the open project's render data sets reaches.
    [[nodiscard]] virtual const RenderDataServices& renderDataServices() const = 0;
    // Whether the open clip plays back.
    [[nodiscard]] virtual bool isPlaying() const = 0;
};

}  // namespace pemlark
