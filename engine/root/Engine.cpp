// Construction and teardown, the registrations with the resource manager, the folders, the cache
// and the device-dependent figures. The built-in textures are in Engine+BuiltInTextures.cpp, the
// error log in Engine+ErrorLog.cpp, the shared library and fonts in Engine+SharedLibrary.cpp.
#include "engine/root/Engine.hpp"

#include "engine/editor/toolhost/Editor.hpp"

#include "engine/brush/BrushCollection.hpp"
#include "engine/brush/BrushLibrary.hpp"
#include "engine/brush/BrushManager.hpp"
#include "engine/brush/BrushSettingsContainer.hpp"
#include "engine/brush/ColorPaletteManager.hpp"
#include "engine/core/ColorPalette.hpp"
#include "engine/core/FileIO.hpp"
#include "engine/core/Font.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/core/Threads.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/gpu/BufferHeap.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/media/AudioChunk.hpp"
#include "engine/media/AudioClip.hpp"
#include "engine/media/VideoClipLoader.hpp"
#include "engine/media/VideoFrameLoader.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"
#include "engine/render/GPUVectorBufferManager.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/root/EnginePersistentPathResolver.hpp"
#include "engine/root/EngineProjectLibraryServices.hpp"
#include "engine/root/EngineSvgRasterizer.hpp"
#include "engine/root/EngineThumbnailServices.hpp"
#include "engine/storage/AnimationClipLoader.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/thumbnails/ThumbnailLoaders.hpp"
#include "engine/thumbnails/ThumbnailManager.hpp"
#include "engine/tools/StandardToolFactory.hpp"
#include "engine/ui/editor/EditorViewController.hpp"
#include "engine/ui/timeline/TimelineViewController.hpp"
#include "platform/foundation/AvailableMemory.hpp"
#include "platform/ui/core/Image.hpp"


namespace pemlark {

// Creation has two steps because weak_from_this works only once a shared pointer owns the engine.
// The constructor builds the parts; setUp then adds the loaders, resolvers and built-in textures,
// without which the resource manager has nothing from the engine to load with.
std::shared_ptr<Engine> Engine::make() {
    auto engine = std::make_shared<Engine>(Passkey{});
    engine->setUp();
    return engine;
}

Engine::Engine(Passkey)
    : mPreferences(std::make_shared<Preferences>()),
      mAnimationClips(std::make_shared<AnimationClipManager>(AnimationClipLoader::projectLibraryStore())),
      mErrorOutputBuffer(std::make_shared<Atomic<std::vector<std::string>>>()),
      mLastWindowSizeChangeDate(Date::now()) {
    // Lowered before any part is built and raised again as the last step of the destructor's body.
    IS_DEINITIALIZING.store(false);
    (void)GraphicsDevice::shared();  // a machine without a GPU device ends here
    // Named images drawn from SVGs use the engine's reader.
    ui::installSvgRasterizer(std::make_shared<EngineSvgRasterizer>());
    // Comes before the renderer and the thumbnail services, which are both handed this manager.
    mResourceManager = ResourceManager::make();
    // Failed writes of resources are worth keeping in the log file.
    mResourceManager->setErrorHandler([weak = std::weak_ptr(mErrorOutputBuffer)](const Error& error) {
        // The handler holds the buffer weakly and does not capture the engine, so it may outlive
        // the engine: an error that arrives after the buffer is gone is dropped.
        if (const auto buffer = weak.lock()) recordError(*buffer, error);
    });
    mRenderer = std::make_shared<Renderer>(Threads::rendering(), GraphicsDevice::shared());
    mRenderer->setResourceManager(mResourceManager);
    // Shared by the renderer, the budget pool added in registerLoaders, and clearCache.
    mGPUVectorBuffers = std::make_shared<GPUVectorBufferManager>();
    mRenderer->setGPUVectorBuffers(mGPUVectorBuffers);
    mRenderDataSets = std::make_shared<RenderDataSetManager>();
    // One library object stands behind both managers below, so brushes and palettes work on the
    // same shared data.
    mSharedLibrary = std::make_shared<SharedLibrary>();
    mBrushManager = std::make_shared<BrushManager>(mSharedLibrary);
    mColorPaletteManager = std::make_shared<ColorPaletteManager>(mSharedLibrary);
    // Palette files kept aside, and palettes not saved over, go into the error log.
    mColorPaletteManager->setErrorLog([weak = std::weak_ptr(mErrorOutputBuffer)](const Error& error) {
        if (const auto buffer = weak.lock()) recordError(*buffer, error);
    });
    mProjectManager = std::make_shared<ProjectManager>();
    // Receives a reference to an engine still under construction: the thumbnail manager, the
    // thumbnail services and the tool factory are not set yet at this point.
    mProjectLibraryServices = std::make_shared<EngineProjectLibraryServices>(*this);
    mProjectManager->setEngine(mProjectLibraryServices);
    mThumbnailManager = ThumbnailManager::make();
    // Every part listed here must already exist, which fixes its place after the managers above.
    // The preferences passed are the defaults; loadSharedLibrary may replace that object and then
    // hands the new one over through setPreferences.
    mThumbnailServices = std::make_shared<EngineThumbnailServices>(
        EngineThumbnailServices::Parts{mResourceManager, mRenderer, mRenderDataSets, mAnimationClips, mProjectManager,
                                       mBrushManager},
        mPreferences);
    mThumbnailManager->setEngine(mThumbnailServices);
    mToolFactory = std::make_unique<StandardToolFactory>(mBrushManager);
}

// Winds the work down from its source to its end: thumbnail refreshes, then queued rendering, then
// the GPU, then unloading. The members are still alive throughout the body and are destroyed only
// after it, so work that uses them has to finish here.
Engine::~Engine() {
    // A thumbnail refresh in flight stops at its next step, keeping until then the parts it
    // works with.
    mThumbnailManager->engineEnded();
    // The completions of renders give their captures back to the manager.
    Threads::sync(mRenderer->executionQueue(), [] {});
    // Follows the queue sync, so that rendering work queued earlier has had its turn to submit
    // before the last command buffer is waited for.
    mRenderer->waitForLastCommandBuffer();
    {
        // The lock lasts until the end of this block and so covers the whole wait.
        ResourceManager::MapLock lock(*mResourceManager);
        mResourceManager->waitForAllUnloadingTasks();
    }
    IS_DEINITIALIZING.store(true);
}

// The order matters: loaders first, then the resolvers, and last the textures that need both.
void Engine::setUp() {
    registerLoaders();
    // The project manager's before the engine's own.
    mResourceManager->addResolver(mProjectManager->sharedLibrary());
    mResourceManager->addResolver(mBrushManager);
    mResourceManager->addResolver(mColorPaletteManager);
    mResourceManager->addResolver(std::make_shared<EnginePersistentPathResolver>());
    // Loads the atlas through the manager at once, so the texture loader and the path resolver
    // must already be registered.
    setUpBuiltInTextures();
}

// The texture loader and the video clip loader are each created once and passed to the loaders
// that depend on them. A second instance would separate those loaders from the registered one.
void Engine::registerLoaders() {
    GraphicsDevice& device = GraphicsDevice::shared();
    auto textureLoader = std::make_shared<TextureLoader>(device);
    std::shared_ptr<VideoClipLoader> videoClipLoader = VideoClipLoader::make();

    // In this order: the pools follow the loaders that bring them (texture pool, buffer-heap pool).
    ResourceManager& manager = *mResourceManager;
    manager.registerLoader(textureLoader);
    manager.registerLoader(std::make_shared<AudioClipLoader>());
    manager.registerLoader(videoClipLoader);
    // Audio chunks are given the video clip loader as well, the same object that is registered
    // above.
    manager.registerLoader(std::make_shared<AudioChunkLoader>(videoClipLoader));
    // A video frame needs both its clip and a texture to land in, hence the two loaders.
    manager.registerLoader(std::make_shared<VideoFrameLoader>(textureLoader, videoClipLoader));
    manager.registerLoader(std::make_shared<BufferHeapLoader>(device));
    manager.registerLoader(std::make_shared<FontLoader>());
    manager.registerLoader(std::make_shared<ColorPaletteLoader>());
    manager.registerLoader(std::make_shared<BrushCollectionLoader>());
    manager.registerLoader(std::make_shared<BrushSettingsLoader>());
    manager.registerLoader(std::make_shared<BrushThumbnailLoader>());
    manager.registerLoader(std::make_shared<AudioLayerSegmentThumbnailLoader>());
    manager.registerLoader(std::make_shared<ClipThumbnailLoader>());
    manager.registerLoader(std::make_shared<DrawingThumbnailImageLoader>());
    manager.registerLoader(std::make_shared<LayerThumbnailLoader>());
    manager.registerLoader(std::make_shared<BrushTextureThumbnailLoader>());
    // Vertex heaps of GPU vector shapes count against the budget like any resource.
    manager.addPool(std::make_shared<GPUVectorBufferManager::DummyResourcePool>(mGPUVectorBuffers));
}

const std::filesystem::path& Engine::fontDir() { return FileIO::fontsDir(); }

const std::filesystem::path& Engine::logDir() { return FileIO::logsDir(); }

const std::filesystem::path& Engine::logFileURL() { return FileIO::logFileURL(); }

ProjectLibraryServices& Engine::projectLibraryServices() const { return *mProjectLibraryServices; }

// Returns a factory that builds a timeline for the animation editor it is called with. It holds a
// plain pointer to the engine, so it must not be called after the engine is gone.
EditorScreen::TimelineFactory Engine::defaultTimelineFactory() {
    // The engine outlives every editor screen, and so every copy of the factory.
    return [this](AnimationEditor& animationEditor) -> std::shared_ptr<TimelineScreen> {
        auto timeline = std::make_shared<TimelineViewController>();
        // Both references are weak, so a timeline keeps neither the animation editor nor the
        // engine alive. They are taken when the factory is called, not when it is made.
        timeline->inject(animationEditor.weak_from_this(), {}, weak_from_this());
        return timeline;
    };
}

std::shared_ptr<EditorScreen> Engine::makeEditorScreen(std::weak_ptr<Editor> editor,
                                                       std::optional<graphics::Rect> initialViewFrame) {
    // Locked before the weak pointer is moved away below. The strong reference also keeps the
    // editor alive while its options are read; if the editor is already gone, the screen is still
    // made, with no custom toolbar group.
    const std::shared_ptr<Editor> shown = editor.lock();
    auto screen = std::make_shared<EditorViewController>(editor, initialViewFrame);
    screen->inject(std::move(editor), weak_from_this(), shown ? shown->options().customToolbarGroup : nullptr,
                   initialViewFrame);
    // Assigned after inject, so the screen has the engine's factory only from here on.
    screen->timelineFactory = timelineFactory;
    return screen;
}

void Engine::copyDefaultResourcesToDisk() {
    ColorPaletteManager::copyDefaultColorPaletteResourcesToDisk();
    BrushManager::copyDefaultBrushResourcesToDisk();
    ProjectLibrary::copyDefaultProjectsToDisk();
}

void Engine::clearCache() {
    mResourceManager->clearCache(std::nullopt);
    // The vector heaps have their own manager but count against the resource budget through the
    // pool added in registerLoaders, so the resource manager is passed along.
    mGPUVectorBuffers->removeAll(*mResourceManager);
    mRenderDataSets->clearCache();
}

// The result never falls below the reserve, even for zero or negative input, and it has no jump at
// the threshold. With a reserve of 500, 900 gives 500, 1000 gives 500 and 1200 gives 700.
int64_t Engine::calculateResourceBudgetFor(int64_t availableMemory) {
    // Compared before subtracting, so that no input overflows.
    if (availableMemory <= 2 * RESOURCE_BUDGET_RESERVE)
        return RESOURCE_BUDGET_RESERVE;
    return availableMemory - RESOURCE_BUDGET_RESERVE;
}

// Uses this machine's memory; the overload below decides from its argument alone, so it can be
// called with any figure.
std::vector<EffectRenderQuality> Engine::getAvailableEffectRenderQualityOptions() const {
    return getAvailableEffectRenderQualityOptions(physicalMemory());
}

std::vector<EffectRenderQuality> Engine::getAvailableEffectRenderQualityOptions(uint64_t physicalMemory) {
    std::vector<EffectRenderQuality> options{EffectRenderQuality::low, EffectRenderQuality::medium,
                                             EffectRenderQuality::high};
    // Strictly more than the minimum is required: a machine with exactly that amount gets three
    // options. Ultra goes last, which keeps the list in rising quality.
    if (physicalMemory > ULTRA_QUALITY_MIN_PHYSICAL_MEMORY)
        options.push_back(EffectRenderQuality::ultra);
    return options;
}

}  // namespace pemlark
