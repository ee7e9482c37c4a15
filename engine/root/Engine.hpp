#pragma once
// The root object of the engine library: owns the preferences and the resource manager with its
// loaders, memory pools and path resolvers, keeps the built-in textures captured and records the
// errors of the running app. The app shell makes exactly one with make() at launch and keeps it
// until the process ends. Main thread, except logError(), which any thread may call.
#include "engine/brush/Forward.hpp"
#include "engine/core/EffectRenderQuality.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/foundation/Atomic.hpp"
#include "engine/gpu/TextureAtlas.hpp"
#include "engine/gpu/TextureHandle.hpp"
#include "engine/thumbnails/Forward.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/foundation/Result.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark {

class AnimationClipManager;
class EngineProjectLibraryServices;
class EngineThumbnailServices;
class GPUVectorBufferManager;
class Preferences;
class ProjectLibraryServices;
class ProjectManager;
class RenderDataSetManager;
class Renderer;
class ResourceManager;
class ToolFactory;

class Engine : public ScreensEngine, public std::enable_shared_from_this<Engine> {
    struct Passkey {};

public:
    // The slices of UI_TEXTURE_ATLAS(), in the order of the atlas image.
    enum class UITextureAtlasKey : int64_t {
        handle = 0,
        pathControlHandle = 1,
        motionPathControlHandle = 2,
        motionPathTweenedPosition = 3,
        gradientHandle = 4,
        pivotHandle = 5,
        cropCornerHandle = 6,
        cropEdgeHandle = 7,
    };

    // The gizmo handle images: "com.vantorel.pemlark.ui_textures", 154 × 100, bgra8, read from
    // the bundle's "Textures/ui_atlas.png". Built on first use.
    static const TextureHandle& UI_TEXTURE_ATLAS_HANDLE();
    // The slices of that texture with their quads. Built on first use, after the handle; its
    // buffers come from the shared device.
    static const TextureAtlas<UITextureAtlasKey>& UI_TEXTURE_ATLAS();
    // The 32 × 1 texture that anti-aliased lines sample. A new id and no size until an Engine is
    // made, which sets the handle of its texture.
    static Atomic<TextureHandle>& LINE_FILTERS_HANDLE();
    // IS_TESTING (read by the canvas) comes from CanvasEngine; nothing here turns it on.
    // False while an Engine is alive; true once one has been torn down.
    static inline std::atomic<bool> IS_DEINITIALIZING{false};
    // "Fonts", "Logs" and "Logs/Log.txt" in the documents folder; each worked out once.
    static const std::filesystem::path& fontDir();
    static const std::filesystem::path& logDir();
    static const std::filesystem::path& logFileURL();

    // Builds the engine: default preferences, the resource manager with every loader, pool and
    // resolver, and the built-in textures. A UI atlas that the manager cannot produce as a
    // texture ends the program.
    static std::shared_ptr<Engine> make();
    explicit Engine(Passkey);
    // Waits for the renders already queued and their command buffers, then for the resource
    // manager's unloading tasks, then marks the teardown.
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Replaced once by loadSharedLibrary(); holders of the old object keep it alive.
    [[nodiscard]] std::shared_ptr<Preferences> preferences() const override { return mPreferences; }
    [[nodiscard]] const std::shared_ptr<ResourceManager>& resourceManager() const override {
        return mResourceManager;
    }
    // The one renderer, on the rendering queue and the shared device.
    [[nodiscard]] const std::shared_ptr<Renderer>& renderer() const override { return mRenderer; }
    // The stored vertex data of vector shapes drawn on the GPU; its heaps count as type 20.
    [[nodiscard]] const std::shared_ptr<GPUVectorBufferManager>& gpuVectorBuffers() const override {
        return mGPUVectorBuffers;
    }
    // The cache of render data sets and the geometry that outlives them; its users serialise access.
    [[nodiscard]] const std::shared_ptr<RenderDataSetManager>& renderDataSets() const override {
        return mRenderDataSets;
    }
    // The clips of the open project, read from and written to the clip databases of its package.
    [[nodiscard]] const std::shared_ptr<AnimationClipManager>& animationClips() const override {
        return mAnimationClips;
    }
    // The libraries shared among the managers (the brush library) and the brush library's
    // manager, which resolves the files of brushes, collections and brush textures.
    [[nodiscard]] const std::shared_ptr<SharedLibrary>& sharedLibrary() const { return mSharedLibrary; }
    [[nodiscard]] const std::shared_ptr<BrushManager>& brushManager() const override { return mBrushManager; }
    // The palette library on disk; it resolves the files of palettes.
    [[nodiscard]] const std::shared_ptr<ColorPaletteManager>& colorPaletteManager() const override {
        return mColorPaletteManager;
    }
    // The projects library with the history textures of the open project; it resolves the files
    // of project resources.
    [[nodiscard]] const std::shared_ptr<ProjectManager>& projectManager() const override { return mProjectManager; }
    [[nodiscard]] const std::shared_ptr<ThumbnailManager>& thumbnailManager() const override { return mThumbnailManager; }
    // The engine as the projects library's operations take it.
    [[nodiscard]] ProjectLibraryServices& projectLibraryServices() const override;
    // The editor screen of engine/ui.
    [[nodiscard]] std::shared_ptr<EditorScreen> makeEditorScreen(
        std::weak_ptr<Editor> editor, std::optional<graphics::Rect> initialViewFrame) override;
    // What the editor screens it makes build their timeline panel with (none: no panel).
    EditorScreen::TimelineFactory timelineFactory = defaultTimelineFactory();
    // Timeline panels that reach this engine.
    [[nodiscard]] EditorScreen::TimelineFactory defaultTimelineFactory();
    // The tools area's factory, which fills every Editor's tool table.
    [[nodiscard]] const ToolFactory& toolFactory() const override { return *mToolFactory; }
    // One line per error logged since launch; only grows.
    [[nodiscard]] Atomic<std::vector<std::string>>& errorOutputBuffer() const { return *mErrorOutputBuffer; }
    // The last change of the window's size; the construction time at first.
    [[nodiscard]] Date lastWindowSizeChangeDate() const override { return mLastWindowSizeChangeDate; }
    void setLastWindowSizeChangeDate(Date date) { mLastWindowSizeChangeDate = date; }
    // The handle slice of UI_TEXTURE_ATLAS().
    [[nodiscard]] std::optional<GizmoHandleImage> gizmoHandleImage(GizmoHandleImageKey key) const override;
    using CanvasEngine::gizmoHandleImage;

    // Unloads every cached resource (without waiting for the unloading tasks), empties the
    // memory pools and drops every stored GPU vector shape.
    void clearCache();
    // Reads the palette library and captures its palettes, then reads the preferences file (an
    // unreadable or undecodable one leaves the defaults), registers the user's fonts, applies the
    // theme and the touch radius limit, then reads the brush library file. Called once, when the
    // start screen's view first loads.
    void loadSharedLibrary() override;
    // Writes the palette library file, the brush library file and the preferences file, each also
    // when one before fails; the error holds each failure's reason (the first failure's code).
    Status saveSharedLibrary();
    // Copies the default palettes the user lacks, installs and updates the built-in brushes, then
    // the default projects.
    void copyDefaultResourcesToDisk();

    // Records "<date>: <message> <error details>", printed and appended to errorOutputBuffer().
    void logError(const Error& error) override;
    // Replaces the log file with every line logged since launch, a blank line between entries;
    // with nothing logged the file is left alone. A failed write is printed; the lines stay.
    void saveErrorLogsIfNecessary();
    // Creates fontDir() when missing and registers every file below it for the process; files
    // that hold no font are skipped silently.
    void registerFonts();

    // The resource manager's memory limit for that much available process memory:
    // availableMemory − 500,000,000, at least 500,000,000 (bytes).
    [[nodiscard]] static int64_t calculateResourceBudgetFor(int64_t availableMemory);
    // low, medium and high, and ultra on a device with more than 3,500,000,000 bytes of physical
    // memory.
    [[nodiscard]] std::vector<EffectRenderQuality> getAvailableEffectRenderQualityOptions() const override;
    [[nodiscard]] static std::vector<EffectRenderQuality> getAvailableEffectRenderQualityOptions(
        uint64_t physicalMemory);

    static constexpr int64_t RESOURCE_BUDGET_RESERVE = 500'000'000;
    static constexpr uint64_t ULTRA_QUALITY_MIN_PHYSICAL_MEMORY = 3'500'000'000;

private:
    // The registrations and the built-in textures, once the Engine is shared.
    void setUp();
    void registerLoaders();
    void setUpBuiltInTextures();
    // One line into the buffer and onto the standard output.
    static void recordError(Atomic<std::vector<std::string>>& buffer, const Error& error);

    std::shared_ptr<Preferences> mPreferences;
    std::shared_ptr<ResourceManager> mResourceManager;
    std::shared_ptr<Renderer> mRenderer;
    std::shared_ptr<GPUVectorBufferManager> mGPUVectorBuffers;
    std::shared_ptr<RenderDataSetManager> mRenderDataSets;
    std::shared_ptr<AnimationClipManager> mAnimationClips;
    std::shared_ptr<SharedLibrary> mSharedLibrary;
    std::shared_ptr<BrushManager> mBrushManager;
    std::shared_ptr<ColorPaletteManager> mColorPaletteManager;
    std::shared_ptr<ProjectManager> mProjectManager;
    // What the project manager reaches of the engine, held weakly there.
    std::shared_ptr<EngineProjectLibraryServices> mProjectLibraryServices;
    std::shared_ptr<ThumbnailManager> mThumbnailManager;
    std::shared_ptr<EngineThumbnailServices> mThumbnailServices;
    std::unique_ptr<ToolFactory> mToolFactory;
    // Shared with the resource manager's error handler, which holds it weakly.
    std::shared_ptr<Atomic<std::vector<std::string>>> mErrorOutputBuffer;
    Date mLastWindowSizeChangeDate;
};

// A key from its raw value; none outside 0...7.
[[nodiscard]] std::optional<Engine::UITextureAtlasKey> uiTextureAtlasKeyFromRaw(int64_t raw);

}  // namespace pemlark
