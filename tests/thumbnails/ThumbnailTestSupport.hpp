#pragma once
// Shared by the thumbnail tests: an Engine test (the user's folders redirected, a fresh Engine)
// with a listed project, pictures to fill thumbnails with, and the outside checks of the PNG
// files the resource manager writes.
#include "engine/model/project/Project.hpp"
#include "engine/model/renderdata/RenderDataServices.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/thumbnails/ThumbnailsData.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "engine/thumbnails/ThumbnailEngine.hpp"
#include "engine/render/RenderTimer.hpp"
#include "engine/thumbnails/ThumbnailManager.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/thumbnails/ThumbnailResources.hpp"
#include "platform/image/SharedImage.hpp"
#include "tests/testkit/EngineTestSupport.hpp"
#include "tests/testkit/MainQueue.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace pemlark::thumbnailtest {

// A width × height picture of one premultiplied BGRA colour.
ThumbnailImage solidImage(int64_t width, int64_t height, uint8_t b, uint8_t g, uint8_t r, uint8_t a = 255);

// pngcheck's and ImageMagick identify's verdicts on a file; identify's size as "W×H" in size.
::testing::AssertionResult isValidPNG(const std::filesystem::path& file, std::string* size = nullptr);

// The editor as the thumbnail manager sees it: a project, its open clip, the render data services
// of the engine for that project, and whether it plays.
class StandInEditor final : public ThumbnailEditor {
public:
    StandInEditor() = default;
    StandInEditor(const Engine& engine, std::shared_ptr<Project> project, std::shared_ptr<AnimationClip> clip);
    [[nodiscard]] std::shared_ptr<Project> project() const override { return openProject; }
    [[nodiscard]] std::shared_ptr<AnimationClip> currentClip() const override { return clip; }
    [[nodiscard]] std::shared_ptr<RenderDataSet> currentRenderData() const override { return renderData; }
    [[nodiscard]] const RenderDataServices& renderDataServices() const override { return services; }
    [[nodiscard]] bool isPlaying() const override { return playing; }
    std::shared_ptr<Project> openProject;
    std::shared_ptr<AnimationClip> clip;
    RenderDataServices services;
    std::shared_ptr<RenderDataSet> renderData;
    bool playing = false;
};

// Drains the main queue until done() holds; false after ten seconds.
inline bool drainManagerUntil(const std::function<bool()>& done) {
    return testkit::drainUntil(done, std::chrono::seconds(10));
}

// What the callbacks of one key heard.
struct Heard {
    std::vector<OnUpdateState> states;
    std::vector<std::shared_ptr<Resource>> thumbnails;
    template <class Update>
    void operator()(const Update& update) {
        states.push_back(update.updateState);
        thumbnails.push_back(update.thumbnail);
    }
};

template <class Data>
typename Data::Callback listener(std::shared_ptr<Heard> heard) {
    return [heard](const typename Data::Update& update) { (*heard)(update); };
}

struct ThumbnailsFixture : test::EngineFixture {
    [[nodiscard]] ResourceManager& resources() const { return *engine->resourceManager(); }
    [[nodiscard]] ProjectLibrary& library() const { return engine->projectManager()->library(); }
    // A new 320 × 240 project at 12 fps, listed and written, with one empty scene.
    std::shared_ptr<Project> makeProject(int32_t width = 320, int32_t height = 240);
    // Waits for the resource manager's writes in flight.
    void waitForWrites() const;
};

// The engine's thumbnail manager run by the test on this thread, the main one, its frame timer
// stopped; the derived fixture releases it.
struct ManagerFixtureBase : ThumbnailsFixture {
    std::shared_ptr<ThumbnailManager> manager;

    void SetUp() override {
        ThumbnailsFixture::SetUp();
        dispatch::drainMainQueue();  // this thread is the main thread from here on
        manager = engine->thumbnailManager();
        manager->frameTimer()->invalidate();
    }
};

}  // namespace pemlark::thumbnailtest
