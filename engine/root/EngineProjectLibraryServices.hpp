#pragma once
// The Engine as the projects library sees it. Owned by the Engine, whose managers it hands out;
// the project manager holds it weakly. Main thread, except logError().
#include "engine/storage/ProjectLibraryServices.hpp"

namespace pemlark {

class Engine;

class EngineProjectLibraryServices final : public ProjectLibraryServices {
public:
    // engine owns this object and outlives it.
    explicit EngineProjectLibraryServices(Engine& engine) : mEngine(engine) {}

    ResourceManager& resourceManager() override;
    AnimationClipManager& animationClips() override;
    Preferences& preferences() override;
    void clearCache() override;
    void logError(const Error& error) override;
    Status saveSharedLibraries() override;

private:
    Engine& mEngine;
};

}  // namespace pemlark
