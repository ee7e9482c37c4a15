/*
 * Checks how Engine is put together and taken apart: make connects one ResourceManager with its
 * loaders, memory pools, path resolver, renderer and caches, and the tests follow those links from
 * outside. clearCache is expected to empty the GPU shape and render data caches even while an
 * entry is still held. Destroying an engine lets a queued render finish and sets the process-wide
 * IS_DEINITIALIZING flag, so a test that destroys a second engine lowers the flag again for the
 * fixture's own. Failed resource writes travel from the manager's save tasks to the engine's error
 * log. The plain TEST cases at the end cover functions that need no engine object.
 */
#include "tests/testkit/EngineTestSupport.hpp"

#include "engine/brush/BrushCollection.hpp"
#include "engine/brush/BrushSettingsContainer.hpp"
#include "engine/core/Font.hpp"
#include "engine/gpu/BufferHeap.hpp"
#include "engine/gpu/GPUTexturePool.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/media/AudioChunk.hpp"
#include "engine/media/AudioClip.hpp"
#include "engine/media/VideoClip.hpp"
#include "engine/media/VideoClipLoader.hpp"
#include "engine/media/VideoFrameLoader.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"
#include "engine/render/GPUVectorBufferManager.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/render/TargetNodes.hpp"
#include "engine/root/EnginePersistentPathResolver.hpp"
#include "engine/thumbnails/ThumbnailEngine.hpp"
#include "engine/thumbnails/ThumbnailManager.hpp"
#include "platform/system/Bundle.hpp"
#include "platform/ui/core/Image.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <set>

namespace pemlark::test {
namespace {

using Key = Engine::UITextureAtlasKey;

TEST_F(EngineFixture, RegistersTheLoadersAtTheirTypesAndThePoolsInOrder) {
    const std::shared_ptr<ResourceManager>& manager = engine->resourceManager();
    ASSERT_TRUE(manager);

    // The cast gives null both for an empty slot and for a loader of another class, so one check
    // covers the two.
    const auto textures = std::dynamic_pointer_cast<TextureLoader>(manager->getLoader(ResourceType::texture));
    const auto videoClips = std::dynamic_pointer_cast<VideoClipLoader>(manager->getLoader(ResourceType::videoClip));
    const auto chunks = std::dynamic_pointer_cast<AudioChunkLoader>(manager->getLoader(ResourceType::audioChunk));
    const auto frames = std::dynamic_pointer_cast<VideoFrameLoader>(manager->getLoader(ResourceType::videoFrame));
    const auto heaps = std::dynamic_pointer_cast<BufferHeapLoader>(manager->getLoader(ResourceType::bufferHeap));
    ASSERT_TRUE(textures);
    EXPECT_TRUE(std::dynamic_pointer_cast<AudioClipLoader>(manager->getLoader(ResourceType::audioClip)));
    ASSERT_TRUE(videoClips);
    ASSERT_TRUE(chunks);
    ASSERT_TRUE(frames);
    ASSERT_TRUE(heaps);
    EXPECT_TRUE(std::dynamic_pointer_cast<FontLoader>(manager->getLoader(ResourceType::font)));
    EXPECT_TRUE(std::dynamic_pointer_cast<BrushCollectionLoader>(manager->getLoader(ResourceType::brushCollection)));
    EXPECT_TRUE(std::dynamic_pointer_cast<BrushSettingsLoader>(manager->getLoader(ResourceType::brush)));
    // The audio of video clips and the frames go through the one registered video clip loader.
    EXPECT_EQ(chunks->videoClipLoader(), videoClips);
    EXPECT_EQ(frames->videoClipLoader(), videoClips);

    // Sixteen types have a loader. The loop below goes through the whole table, so a loader added
    // to the engine or taken away must be changed here too.
    const std::set<ResourceType> registered{ResourceType::texture,    ResourceType::audioClip,
                                            ResourceType::videoClip,  ResourceType::audioChunk,
                                            ResourceType::videoFrame, ResourceType::bufferHeap,
                                            ResourceType::font,       ResourceType::brushCollection,
                                            ResourceType::brush,        ResourceType::colorPalette,
                                            // the six thumbnail kinds
                                            ResourceType::layerThumbnail, ResourceType::drawingThumbnailImage,
                                            ResourceType::clipThumbnail, ResourceType::audioLayerSegmentThumbnail,
                                            ResourceType::brushTextureThumbnail, ResourceType::brushThumbnail};
    for (int64_t raw = 0; raw < RESOURCE_TYPE_TABLE_SIZE; ++raw) {
        SCOPED_TRACE(raw);
        const auto type = static_cast<ResourceType>(raw);
        const std::shared_ptr<ResourceLoader> loader = manager->getLoader(type);
        EXPECT_EQ(loader != nullptr, registered.contains(type));
        if (!loader)
            continue;
        // The table slot and the loader's own type must agree, and the loader must point back to
        // the manager that holds it.
        EXPECT_EQ(loader->type(), type);
        EXPECT_EQ(loader->resourceManager(), manager);
    }

    const auto& pools = manager->memoryPools();
    // The size is asserted first because the next lines index the pools; the order checked is
    // textures, buffer heaps, vector heaps.
    ASSERT_EQ(pools.size(), 3u);
    EXPECT_EQ(pools[0], textures->gpuTexturePool());
    EXPECT_EQ(pools[1], heaps->gpuBufferHeapPool());
    EXPECT_EQ(pools[2]->resourceType(), ResourceType::vectorHeap);
}

TEST_F(EngineFixture, ClearCacheDropsStoredGPUVectorShapes) {
    GPUVectorBufferManager& buffers = *engine->gpuVectorBuffers();
    Atomic<SPool<GPUVectorTempBuffers>> temps{SPool<GPUVectorTempBuffers>(1, [] { return GPUVectorTempBuffers{}; })};
    // A triangle with corners (0,0), (4,0) and (0,4), filled with opaque red.
    const VectorShape shape{VectorPath{{VectorPathCommand::moveTo({0, 0}), VectorPathCommand::lineTo({4, 0}),
                                        VectorPathCommand::lineTo({0, 4})}},
                            Fill::color({1, 0, 0, 1}), std::nullopt};
    const auto built = buffers.buildShapeGPUData(shape, std::nullopt, true, false, temps, *engine->resourceManager(),
                                                 GraphicsDevice::shared());
    ASSERT_TRUE(built);
    ResourceManager& manager = *engine->resourceManager();
    // Building one small shape takes up a whole heap buffer, so usage is the buffer length and not
    // the size of the triangle.
    EXPECT_EQ(manager.memoryUsage(ResourceType::vectorHeap), GPUVectorBufferManager::HEAP_BUFFER_LENGTH);
    // Still captured by a render in flight: the pools keep it, clearCache drops it all the same.
    engine->clearCache();
    // The heap itself goes, not just the entry in it, so usage falls to zero and the shape can no
    // longer be looked up.
    EXPECT_EQ(buffers.heapCount(), 0);
    EXPECT_EQ(manager.memoryUsage(ResourceType::vectorHeap), 0);
    EXPECT_FALSE(buffers.getCachedHandle(shape));
    const Handle<GPUVectorBufferEntry> handles[] = {built->handle};
    buffers.release(handles);  // a stale handle: nothing happens
}

TEST_F(EngineFixture, ClearCacheEmptiesTheRenderDataSetCache) {
    RenderDataSetManager& sets = *engine->renderDataSets();
    ASSERT_TRUE(engine->animationClips());
    const RenderDataSetHandle held{GUID("clip-a"), 3};
    // kept holds this set beyond the clear, while the result for clip-b on the next line is
    // discarded at once.
    std::shared_ptr<RenderDataSet> kept = sets.get(held);
    (void)sets.get(RenderDataSetHandle{GUID("clip-b"), 1});
    sets.pathLayerDataEntries().set(GUID("path"), {});
    EXPECT_EQ(sets.values().count(), 2);
    engine->clearCache();
    EXPECT_EQ(sets.values().count(), 0);
    EXPECT_EQ(sets.pathLayerDataEntries().count(), 0);
    // A set still held comes back from the next get, all dirty.
    kept->needsUpdate = false;
    // The cache counted zero sets after the clear, yet the same object comes back and not a fresh
    // one. Its flag was lowered after the clear, so it is this get that raises it again.
    EXPECT_EQ(sets.get(held), kept);
    EXPECT_TRUE(kept->needsUpdate);
}

TEST_F(EngineFixture, StartsWithDefaultsAndMarksItsTeardown) {
    // The dates taken before and after bracket the call, so the test holds without knowing the
    // exact moment of creation.
    const Date before = Date::now();
    std::shared_ptr<Engine> second = Engine::make();
    const Date after = Date::now();
    EXPECT_GE(second->lastWindowSizeChangeDate(), before);
    EXPECT_LE(second->lastWindowSizeChangeDate(), after);
    second->setLastWindowSizeChangeDate(Date{12.5});
    EXPECT_EQ(second->lastWindowSizeChangeDate(), Date{12.5});

    EXPECT_TRUE(second->errorOutputBuffer().value().empty());
    EXPECT_EQ(second->preferences()->toJson(), Preferences().toJson());
    EXPECT_FALSE(Engine::IS_TESTING.load());
    // The thumbnail manager reaches the engine's resource manager.
    ASSERT_TRUE(second->thumbnailManager());
    ASSERT_TRUE(second->thumbnailManager()->engine());
    EXPECT_EQ(second->thumbnailManager()->engine()->resourceManager(), second->resourceManager());

    EXPECT_FALSE(Engine::IS_DEINITIALIZING.load());
    // Giving up this reference destroys the engine right away, which the flag on the next line
    // shows.
    second.reset();
    EXPECT_TRUE(Engine::IS_DEINITIALIZING.load());
    Engine::IS_DEINITIALIZING.store(false);  // the fixture's engine is still alive
}

// The interface's SVG icons are drawn by the engine's reader, which the Engine installs.
TEST_F(EngineFixture, InstallsTheSvgRasterizerOfNamedImages) {
    const auto rasterizer = ui::svgRasterizer();
    ASSERT_TRUE(rasterizer);
    const std::string svg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="8"><rect width="16" height="8" fill="#000"/></svg>)svg";
    // The span points into svg, which has to outlive the calls that read it.
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(svg.data()), svg.size());
    const auto size = rasterizer->documentSize(bytes);
    ASSERT_TRUE(size);
    EXPECT_DOUBLE_EQ(size->width, 16);
    // A 16 by 8 image at scale 2 gives 32 by 16 pixels.
    const auto pixels = rasterizer->rasterize(bytes, {16, 8}, 2);
    ASSERT_TRUE(pixels.ok());
    EXPECT_EQ(pixels->width, 32);
    EXPECT_EQ(pixels->height, 16);
    // Black fill leaves the colour bytes at 0, as empty pixels would have them, so the alpha byte
    // is the one that shows the rectangle was drawn.
    EXPECT_EQ(uint8_t(pixels->pixels[3]), 255);
}

// The Engine's renderer reaches the Engine's resource manager; tearing the Engine down with a
// render still queued lets the render finish and give its temporaries back first.
TEST_F(EngineFixture, ItsRendererDrawsWithItsResourcesAndFinishesBeforeTeardown) {
    std::shared_ptr<Engine> second = Engine::make();
    // This reference keeps the manager alive independently of the engine that is torn down below.
    const std::shared_ptr<ResourceManager> manager = second->resourceManager();
    auto target = getAndCaptureTexture(*manager, TextureDescriptor::create({8, 8}, TexturePixelFormat::bgra8));
    auto temp = std::make_shared<SizedFutureTextureHandle>(Int2{4, 4}, TexturePixelFormat::bgra8);
    RenderQueue queue;
    // Clears the target to green, then makes and gives back a temporary texture, so the render has
    // a resource to return to the manager.
    queue.push({ClearColorNode(RGBAColor(RGBColor(0, 1, 0), 1)), CreateTempTargetNode(temp),
                ReleaseTempTargetNode(temp)});
    bool completed = false;
    // The callback writes to a local by reference, so it must have run before this scope ends; the
    // check after the reset depends on teardown waiting for it.
    second->renderer()->render(queue.graph(), RenderTarget(target, gpu::LoadAction::load), RenderMode::editing, true,
                               [&](const Renderer::RenderCompletionInfo&) { completed = true; });
    // drawn keeps the texture object readable after the capture is released and target is emptied.
    const std::shared_ptr<Texture> drawn = target;
    manager->release(*target);
    target.reset();
    second.reset();
    EXPECT_TRUE(completed);
    // bgra8 stores blue, green, red, alpha, so byte 1 is green and byte 2 is red.
    const auto pixels = Texture::getPixelData(*drawn, std::nullopt, 0);
    EXPECT_EQ(int(pixels[1]), 255);
    EXPECT_EQ(int(pixels[2]), 0);
    Engine::IS_DEINITIALIZING.store(false);  // the fixture's engine is still alive
}

TEST_F(EngineFixture, FoldersLieInTheDocumentsFolder) {
    EXPECT_EQ(Engine::fontDir(), FileIO::documentsDir() / "Fonts");
    EXPECT_EQ(Engine::logDir(), FileIO::documentsDir() / "Logs");
    EXPECT_EQ(Engine::logFileURL(), FileIO::documentsDir() / "Logs" / "Log.txt");
}

TEST_F(EngineFixture, ResolverKnowsOnlyTheAtlasAndNeverWrites) {
    const EnginePersistentPathResolver resolver;
    const TextureHandle& atlas = Engine::UI_TEXTURE_ATLAS_HANDLE();
    const std::filesystem::path expected = Bundle::main().resourcePath() / "Textures" / "ui_atlas.png";
    EXPECT_EQ(resolver.persistentReadPathForResource(atlas), expected);
    EXPECT_TRUE(std::filesystem::is_regular_file(expected));
    // The id decides, whatever the size of the handle.
    EXPECT_EQ(resolver.persistentReadPathForResource(TextureHandle(atlas.id(), {1, 1}, TexturePixelFormat::rgba16)),
              expected);
    // A texture handle with another id gets no path, and neither does a handle of another resource
    // kind.
    const TextureHandle other(GUID(), {154, 100}, TexturePixelFormat::bgra8);
    EXPECT_EQ(resolver.persistentReadPathForResource(other), std::nullopt);
    EXPECT_EQ(resolver.persistentReadPathForResource(VideoClipHandle(GUID())), std::nullopt);
    // There is no write path even for the atlas, which lies among the application's bundled
    // resources.
    EXPECT_EQ(resolver.persistentWritePathForResource(atlas), std::nullopt);
    EXPECT_EQ(resolver.persistentWritePathForResource(other), std::nullopt);

    // The engine's manager asks it.
    EXPECT_EQ(engine->resourceManager()->persistentReadPath(atlas), expected);
    EXPECT_EQ(engine->resourceManager()->persistentWritePath(atlas), std::nullopt);
}

// Writes fail where a folder should be but a file is.
class BlockedResolver final : public PersistentResourcePathResolver {
public:
    BlockedResolver(GUID id, std::filesystem::path path) : mId(std::move(id)), mPath(std::move(path)) {}
    [[nodiscard]] std::optional<std::filesystem::path> persistentReadPathForResource(
        const ResourceHandle& handle) const override {
        (void)handle;
        // Without a read path the resolver takes part in saving alone.
        return std::nullopt;
    }
    [[nodiscard]] std::optional<std::filesystem::path> persistentWritePathForResource(
        const ResourceHandle& handle) const override {
        // Resources other than the chosen one get no path from here, so their saving is not
        // disturbed.
        if (handle.id() != mId)
            return std::nullopt;
        return mPath;
    }

private:
    GUID mId;
    std::filesystem::path mPath;
};

TEST_F(EngineFixture, FailedResourceWritesReachTheErrorLog) {
    ResourceManager& manager = *engine->resourceManager();
    const std::shared_ptr<Texture> texture =
        getAndCaptureTexture(manager, TextureDescriptor::create({4, 4}, TexturePixelFormat::bgra8));
    const std::filesystem::path blocker = FileIO::documentsDir() / "blocker";
    writeText(blocker, "a file, not a folder");
    // The path treats the file blocker as a folder, so nothing can be created below it.
    manager.addResolver(std::make_shared<BlockedResolver>(texture->id(), blocker / "texture"));

    testing::internal::CaptureStdout();
    manager.saveLoadedResources();
    // Saving runs in tasks, so the wait must come before the capture ends and the buffer is read;
    // otherwise the error could arrive too late.
    manager.waitForAllResourceSaveTasks();
    const std::string printed = testing::internal::GetCapturedStdout();

    const std::vector<std::string> lines = engine->errorOutputBuffer().value();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Failed to write resource " + texture->id().text()), std::string::npos) << lines[0];
    EXPECT_NE(printed.find(lines[0]), std::string::npos);
    // Pairs with the capture made by getAndCaptureTexture above.
    manager.release(*texture);
}

// One row of the budget table: the memory available in bytes and the budget expected from it.
struct BudgetCase {
    const char* label;
    int64_t available;
    int64_t budget;
};
// The budget is the available memory less 500,000,000, but at least 500,000,000: 2,000,000,000
// gives 1,500,000,000, while 600,000,000 would leave 100,000,000 and is raised. The lowest value
// checks that the subtraction does not wrap round to a huge budget.
const BudgetCase BUDGET_CASES[] = {
    {"little memory", 600'000'000, 500'000'000},
    {"two gigabytes", 2'000'000'000, 1'500'000'000},
    {"at the floor", 1'000'000'000, 500'000'000},
    {"just above the floor", 1'000'000'001, 500'000'001},
    {"nothing", 0, 500'000'000},
    {"negative", -1, 500'000'000},
    {"lowest", std::numeric_limits<int64_t>::min(), 500'000'000},
    {"highest", std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max() - 500'000'000},
};

TEST(Engine, ResourceBudget) {
    for (const BudgetCase& c : BUDGET_CASES) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Engine::calculateResourceBudgetFor(c.available), c.budget);
    }
}

TEST(Engine, EffectRenderQualitiesFollowPhysicalMemory) {
    using Q = EffectRenderQuality;
    const std::vector<Q> base{Q::low, Q::medium, Q::high};
    const std::vector<Q> all{Q::low, Q::medium, Q::high, Q::ultra};
    EXPECT_EQ(Engine::getAvailableEffectRenderQualityOptions(0), base);
    EXPECT_EQ(Engine::getAvailableEffectRenderQualityOptions(3'500'000'000), base);
    // The limit is exclusive: exactly 3,500,000,000 bytes still gives three qualities, and one
    // byte more adds ultra.
    EXPECT_EQ(Engine::getAvailableEffectRenderQualityOptions(3'500'000'001), all);
    EXPECT_EQ(Engine::getAvailableEffectRenderQualityOptions(std::numeric_limits<uint64_t>::max()), all);
}

TEST(Engine, AtlasKeysFromRawValues) {
    // The keys take 0 to 7 without gaps; -1 and 8 are the nearest values outside, and the least
    // Int lies far outside.
    const std::pair<int64_t, std::optional<Key>> cases[] = {
        {-1, std::nullopt},
        {0, Key::handle},
        {1, Key::pathControlHandle},
        {2, Key::motionPathControlHandle},
        {3, Key::motionPathTweenedPosition},
        {4, Key::gradientHandle},
        {5, Key::pivotHandle},
        {6, Key::cropCornerHandle},
        {7, Key::cropEdgeHandle},
        {8, std::nullopt},
        {std::numeric_limits<int64_t>::min(), std::nullopt},
    };
    for (const auto& [raw, key] : cases) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(uiTextureAtlasKeyFromRaw(raw), key);
        // A key must turn back into the raw number it came from.
        if (key) {
            EXPECT_EQ(static_cast<int64_t>(*key), raw);
        }
    }
}

}  // namespace
}  // namespace pemlark::test
