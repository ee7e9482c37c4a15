#pragma once
// The Engine as the thumbnail manager sees it. Owned by the Engine, which outlives it; the
// manager holds it weakly. Main thread.
#include "engine/thumbnails/ThumbnailEngine.hpp"

namespace pemlark {

class Engine;

class EngineThumbnailServices final : public ThumbnailEngine {
public:
    // engine owns this object and outlives it.
    explicit EngineThumbnailServices(Engine& engine) : mEngine(engine) {}

    [[nodiscard]] const std::shared_ptr<ResourceManager>& resourceManager() const override;
    [[nodiscard]] const std::shared_ptr<Renderer>& renderer() const override;
    [[nodiscard]] const std::shared_ptr<RenderDataSetManager>& renderDataSets() const override;
    [[nodiscard]] const std::shared_ptr<AnimationClipManager>& animationClips() const override;
    [[nodiscard]] const std::shared_ptr<ProjectManager>& projectManager() const override;
    [[nodiscard]] std::filesystem::path brushTexturesDir() const override;
    [[nodiscard]] std::filesystem::path brushTextureThumbnailsDir() const override;
    [[nodiscard]] std::optional<std::filesystem::path> brushThumbnailFile(const BrushThumbnailHandle& handle) const override;
    [[nodiscard]] std::shared_ptr<image::Image> drawBrushThumbnail(const std::shared_ptr<Resource>& brush, Int2 size,
                                                                   uint64_t seed) const override;

private:
    Engine& mEngine;
};

}  // namespace pemlark
