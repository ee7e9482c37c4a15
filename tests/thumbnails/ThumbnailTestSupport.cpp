#include "tests/thumbnails/ThumbnailTestSupport.hpp"

#include "engine/core/ProjectConfig.hpp"
#include "engine/storage/ProjectLibraryServices.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/media/AudioManager.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/root/Engine.hpp"
#include "tests/testkit/TestShell.hpp"

#include <vector>

namespace pemlark::thumbnailtest {

ThumbnailImage solidImage(int64_t width, int64_t height, uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
    image::Image pixels;
    pixels.width = width;
    pixels.height = height;
    pixels.pixels.reserve(size_t(width * height * 4));
    // The four bytes are stored as given, with nothing multiplied by a, so a translucent colour
    // has to arrive already premultiplied.
    for (int64_t i = 0; i < width * height; ++i)
        for (const uint8_t v : {b, g, r, a}) pixels.pixels.push_back(std::byte{v});
    return image::SharedImage::make(std::move(pixels));
}

::testing::AssertionResult isValidPNG(const std::filesystem::path& file, std::string* size) {
    std::string output;
    if (test::runShell("pngcheck -q " + test::shellQuoted(file.string()), &output) != 0)
        return ::testing::AssertionFailure() << "pngcheck refuses " << file << ": " << output;
    if (test::runShell("identify -format '%m %wx%h' " + test::shellQuoted(file.string()), &output) != 0)
        return ::testing::AssertionFailure() << "identify refuses " << file << ": " << output;
    // identify prints for example PNG 7x5; the four leading characters are checked and then cut
    // off, which leaves 7x5.
    if (output.rfind("PNG ", 0) != 0) return ::testing::AssertionFailure() << "identify reads " << output;
    if (size) *size = output.substr(4);
    return ::testing::AssertionSuccess();
}

StandInEditor::StandInEditor(const Engine& engine, std::shared_ptr<Project> project, std::shared_ptr<AnimationClip> openClip)
    : openProject(std::move(project)), clip(std::move(openClip)) {
    // Plain pointers into the engine, which therefore has to outlive this editor.
    services.animationClips = engine.animationClips().get();
    services.renderDataSets = engine.renderDataSets().get();
    services.audioOutputSettings = AudioManager::shared()->outputSettings();
    services.resources = engine.resourceManager().get();
    // Reads the member, because the parameter has been moved from.
    if (openProject) services.projectResources = openProject->resources();
    services.gpuVectorBuffers = engine.gpuVectorBuffers();
}

std::shared_ptr<Project> ThumbnailsFixture::makeProject(int32_t width, int32_t height) {
    const ProjectConfig config{"Film", {width, height}, 12, SmartSetupWorkflow::traditional,
                               TexturePixelFormat::bgra8};
    auto project = library().createProject(config, std::nullopt, false, engine->projectLibraryServices());
    // EXPECT, because a fatal ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(project);
    return project;
}

void ThumbnailsFixture::waitForWrites() const {
    resources().waitForAllResourceSaveTasks();
}

}  // namespace pemlark::thumbnailtest
