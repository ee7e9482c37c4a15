#pragma once
// The Engine as the thumbnail manager sees it. Made and held by the Engine; the manager holds it
// weakly and forgets it when the engine ends. It shares the engine's parts it hands out, so a
// refresh in flight when the engine ends keeps what it works with until it stops. Main thread,
// except drawBrushThumbnail().
#include "engine/foundation/Atomic.hpp"
#include "engine/thumbnails/ThumbnailEngine.hpp"

#include <memory>
#include <utility>

namespace pemlark {

class BrushManager;
class Preferences;

class EngineThumbnailServices final : public ThumbnailEngine {
public:
    struct Parts {
        std::shared_ptr<ResourceManager> resources;
        std::shared_ptr<Renderer> renderer;
        std::shared_ptr<RenderDataSetManager> renderDataSets;
        std::shared_ptr<AnimationClipManager> animationClips;
        std::shared_ptr<ProjectManager> projectManager;
        std::shared_ptr<BrushManager> brushManager;
    };
    EngineThumbnailServices(Parts parts, std::shared_ptr<const Preferences> preferences)
        : mParts(std::move(parts)), mPreferences(std::move(preferences)) {}

    // The preferences brushes are drawn with, once the engine has replaced its own.
    void setPreferences(std::shared_ptr<const Preferences> preferences) { mPreferences.set(std::move(preferences)); }

    [[nodiscard]] const std::shared_ptr<ResourceManager>& resourceManager() const override { return mParts.resources; }
    [[nodiscard]] const std::shared_ptr<Renderer>& renderer() const override { return mParts.renderer; }
    [[nodiscard]] const std::shared_ptr<RenderDataSetManager>& renderDataSets() const override {
        return mParts.renderDataSets;
    }
    [[nodiscard]] const std::shared_ptr<AnimationClipManager>& animationClips() const override {
        return mParts.animationClips;
    }
    [[nodiscard]] const std::shared_ptr<ProjectManager>& projectManager() const override { return mParts.projectManager; }
    [[nodiscard]] std::filesystem::path brushTexturesDir() const override;
    [[nodiscard]] std::filesystem::path brushTextureThumbnailsDir() const override;
    [[nodiscard]] std::optional<std::filesystem::path> brushThumbnailFile(const BrushThumbnailHandle& handle) const override;
    [[nodiscard]] std::shared_ptr<image::Image> drawBrushThumbnail(const std::shared_ptr<Resource>& brush, Int2 size,
                                                                   uint64_t seed) const override;

private:
    Parts mParts;
    Atomic<std::shared_ptr<const Preferences>> mPreferences;
};

}  // namespace pemlark
