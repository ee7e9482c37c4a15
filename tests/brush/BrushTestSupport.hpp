/*
 * Gives brush tests a working environment, samples to feed it and a log to check. BrushFixture
 * sets up the manager and its loaders and files a pooled texture under the id of each library
 * entry, so ids found through the library resolve to real textures. Its brush() wraps settings in
 * a captured document and makes a Brush whose RecordingRenderer writes to the fixture's log.
 * drawStroke then feeds samples through beginStroke, addInputs and endStroke. What the fixture
 * captures it also lists, and its destructor releases those lists, so a test must not release them
 * itself.
 */
#pragma once
// A brush on a real resource manager with real textures: the brush library's textures as a list,
// a renderer that records what the stroke engine asks of it (the GPU side is tested on its own),
// and pencil samples.
#include "engine/brush/Brush.hpp"
#include "engine/brush/BrushSettingsContainer.hpp"
#include "engine/brush/BrushStrokeRenderer.hpp"
#include "engine/brush/BrushTextureLibrary.hpp"
#include "engine/brush/SingleBrushContext.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/foundation/SeededRandom.hpp"
#include "engine/gpu/GPUTexturePool.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/render/RenderQueue.hpp"
#include "platform/dispatch/Dispatch.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace pemlark::brush_test {

inline const GUID SHAPE_ID{"TEST-SHAPE"};
inline const GUID GRAIN_ID{"TEST-GRAIN"};
inline const GUID OTHER_SHAPE_ID{"TEST-SHAPE-2"};

// The brush library's textures: the two built-in fallbacks and whatever a test adds.
class ListTextureLibrary final : public BrushTextureLibrary {
public:
    // BrushFixture makes textures for the entries present when it is constructed, so the ids
    // plainSettings uses have to be among these.
    ListTextureLibrary() {
        add(GUID(Brush::FALLBACK_SHAPE_TEXTURE), BrushTextureType::shape, 64);
        add(GUID(Brush::FALLBACK_GRAIN_TEXTURE), BrushTextureType::grain, 64);
        add(SHAPE_ID, BrushTextureType::shape, 32);
        add(GRAIN_ID, BrushTextureType::grain, 32);
        add(OTHER_SHAPE_ID, BrushTextureType::shape, 16);
    }
    // Extends the list and nothing more: an entry added once the fixture exists has no texture
    // filed with the manager. Duplicates are accepted, and lookups find the first.
    void add(GUID id, BrushTextureType type, int64_t side) {
        BrushTexture t;
        t.id = std::move(id);
        // Reads the id from t, since the parameter has been moved from.
        t.name = t.id.text();
        t.type = type;
        t.resolution = Resolution{side, side};
        textures.push_back(t);
    }
    // Takes the entry out of the library's answers; a texture the fixture has already filed stays
    // with the manager.
    void remove(const GUID& id) {
        std::erase_if(textures, [&](const BrushTexture& t) { return t.id == id; });
    }
    // The second argument is ignored, so an entry is returned at its listed resolution whatever is
    // asked for. An unknown id gives nullopt.
    [[nodiscard]] std::optional<BrushTexture> getBrushTexture(const GUID& id, std::optional<int64_t>) const override {
        for (const BrushTexture& t : textures)
            if (t.id == id) return t;
        return std::nullopt;
    }
    std::vector<BrushTexture> textures;
};

// Stores the surface's id and not the texture, so the log does not keep a surface alive.
struct RecordedCommit {
    IntRect region;
    BlendMode blendMode = BlendMode::normal;
    GUID surface;
};

// Records the stroke engine's calls; marks are drawn at their own size (an atlas without padding).
class RecordingRenderer final : public BrushStrokeRenderer {
public:
    // Lives outside the renderer and is shared with the fixture, so a test can still read it after
    // the brush is gone.
    struct Log {
        int64_t atlasUpdates = 0;
        int64_t atlasEnsures = 0;
        int64_t renders = 0;
        std::vector<RecordedCommit> commits;
        int64_t hoverOutlines = 0;
        std::optional<BrushMark> lastOutline;
    };
    explicit RecordingRenderer(std::shared_ptr<Log> log, std::shared_ptr<ResourceManager> manager)
        : mLog(std::move(log)), mManager(std::move(manager)) {}

    // Counts the request and draws nothing: the context is left without an atlas from here.
    void updateShapeAtlas(const Brush&, SingleBrushContext&) override { ++mLog->atlasUpdates; }
    void ensureShapeAtlas(const Brush&, SingleBrushContext&) override { ++mLog->atlasEnsures; }
    [[nodiscard]] Float2 markGeometrySize(const SingleBrushContext&, const BrushMark& mark) const override {
        return mark.size;
    }
    void renderBrushStroke(Brush&, RenderQueue&) override { ++mLog->renders; }
    // Gives back the surface hold at once, as the commit's release node would when it runs.
    void commitStroke(Brush&, RenderQueue&, const std::shared_ptr<Texture>& surface, const IntRect& region,
                      const TextureHandle& surfaceHandle, BlendMode blendMode) override {
        mLog->commits.push_back({region, blendMode, surface->id()});
        // The manager is passed to the renderer for this call; without it the hold would outlast
        // the stroke and raise what captures() reports.
        mManager->release(surfaceHandle);
    }
    void renderBrushSurfaceForDisplay(Brush&, RenderQueue&, const TextureHandle&, const AffineTransform&,
                                      const AffineTransform&, const AffineTransform&, float, BlendMode,
                                      TextureFilteringMode) override {}
    void pushSurfaceDisplayNodes(Brush&, const BrushMark& mark, RenderQueue&, const AffineTransform&,
                                 float) override {
        // The count covers all calls, while lastOutline keeps the newest mark and stays empty
        // until the first one.
        ++mLog->hoverOutlines;
        mLog->lastOutline = mark;
    }

private:
    std::shared_ptr<Log> mLog;
    std::shared_ptr<ResourceManager> mManager;
};

// The position and the screen position are the same, as in a view without zoom or offset. The
// altitude is a quarter turn in radians, an upright pencil.
inline PencilInput pencilAt(Float2 p, double timestamp, float force = 0.5f) {
    PencilInput input;
    input.position = p;
    input.screenPosition = p;
    input.force = force;
    input.altitude = 1.5707963f;
    input.type = ui::TouchType::pencil;
    input.timestamp = timestamp;
    return input;
}

// Samples along a straight line, 240 a second.
inline std::vector<PencilInput> straightLine(Float2 from, Float2 to, int count, double startTime = 0,
                                             float force = 0.5f) {
    std::vector<PencilInput> out;
    for (int i = 0; i < count; ++i) {
        // Both ends are included: five samples from x = 0 to 8 stand at 0, 2, 4, 6 and 8. A single
        // sample sits at the start, which avoids dividing 0 by 0.
        const float t = count == 1 ? 0.0f : static_cast<float>(i) / static_cast<float>(count - 1);
        out.push_back(pencilAt(from + (to - from) * t, startTime + i / 240.0, force));
    }
    return out;
}

// Leaving out the second argument means no prediction at all, which is distinct from an empty list
// of predicted samples.
inline PencilInputSet setOf(std::vector<PencilInput> inputs,
                            std::optional<std::vector<PencilInput>> predicted = std::nullopt) {
    return {std::move(inputs), std::move(predicted)};
}

// Settings with no smoothing and none of the dynamics, so marks follow the inputs exactly.
inline BrushSettings plainSettings() {
    BrushSettings s(SHAPE_ID, GRAIN_ID);
    s.smoothing = 0;
    s.pixelPerfect = false;
    s.antiAliasing = false;
    return s;
}

struct BrushFixture {
    std::shared_ptr<ResourceManager> manager;
    // Initialized before the constructor's body runs, which walks its entries.
    std::shared_ptr<ListTextureLibrary> library = std::make_shared<ListTextureLibrary>();
    std::shared_ptr<RecordingRenderer::Log> log = std::make_shared<RecordingRenderer::Log>();
    // Each entry stands for one capture, which the destructor gives back.
    std::vector<std::shared_ptr<Texture>> surfaces;
    std::vector<std::shared_ptr<BrushSettingsContainer>> documents;

    BrushFixture() {
        (void)dispatch::drainMainQueue();
        manager = ResourceManager::make();
        // Reports 1 TiB free whatever the machine has, so the results do not depend on its memory.
        // The cast comes before the shift because an int is too narrow for 40 places.
        manager->setAvailableMemoryQuery([] { return uint64_t(1) << 40; });
        auto textureLoader = std::make_shared<TextureLoader>(GraphicsDevice::shared());
        manager->registerLoader(textureLoader);
        manager->registerLoader(std::make_shared<BrushSettingsLoader>());
        // The library's textures, filed as the brush library files them.
        for (const BrushTexture& t : library->textures) {
            const TextureHandle h = t.textureHandle();
            TextureDescriptor d = TextureDescriptor::create(h.size(), h.pixelFormat());
            // The pool may refuse. That entry then stays in the library without a texture behind
            // it.
            const std::optional<int64_t> reserved = textureLoader->gpuTexturePool()->reserve(d);
            if (!reserved) continue;
            // Uses the library's id and not a new one, so that handles from the library find this
            // texture.
            auto texture = std::make_shared<Texture>(t.id, textureLoader->gpuTexturePool()->get(*reserved));
            manager->insertAndCapture(texture);
            surfaces.push_back(texture);
        }
    }
    ~BrushFixture() {
        for (const auto& s : surfaces) manager->release(*s);
        for (const auto& d : documents) manager->release(*d);
        manager->waitForAllResourceSaveTasks();
        // Drains until a pass finds nothing, since a task that runs may queue another. This comes
        // after the save tasks, which may leave work on the main queue.
        while (dispatch::drainMainQueue() > 0) {
        }
    }
    // A copy would release every hold a second time.
    BrushFixture(const BrushFixture&) = delete;
    BrushFixture& operator=(const BrushFixture&) = delete;

    std::shared_ptr<BrushSettingsContainer> document(BrushSettings settings,
                                                     std::optional<BrushSettings> dual = std::nullopt) {
        auto d = std::make_shared<BrushSettingsContainer>(GUID(), std::move(settings), std::move(dual));
        manager->insertAndCapture(d);
        documents.push_back(d);
        return d;
    }
    BrushServices services() const { return {manager, nullptr, library}; }
    std::shared_ptr<Brush> brush(const std::shared_ptr<BrushSettingsContainer>& d) {
        // Each brush gets its own renderer, but all of them write to one log, so counts add up
        // over the brushes of a fixture.
        return Brush::make(d, services(), std::make_unique<RecordingRenderer>(log, manager));
    }
    std::shared_ptr<Brush> brush(BrushSettings settings, std::optional<BrushSettings> dual = std::nullopt) {
        return brush(document(std::move(settings), std::move(dual)));
    }
    // The texture starts with one capture, the fixture's, so a test that checks for leftover holds
    // expects 1 and not 0.
    TextureHandle surface(Int2 size = {256, 256}) {
        auto t = getAndCaptureTexture(*manager, TextureDescriptor::create(size, TexturePixelFormat::bgra8));
        surfaces.push_back(t);
        return t->handle();
    }
    // An id the manager does not know reads as 0, the same as one without captures.
    uint32_t captures(const GUID& id) const { return manager->captureCount(id).value_or(0); }
};

// Draws a whole stroke: begin, one event per chunk of inputs (with the given prediction per
// event), end.
inline Rect drawStroke(Brush& brush, const std::optional<TextureHandle>& surface, std::span<const PencilInput> inputs,
                       size_t perEvent = 4, bool predict = false) {
    brush.beginStroke(surface, {});
    // perEvent must be above 0, or the loop would not advance.
    for (size_t i = 0; i < inputs.size(); i += perEvent) {
        // The last event takes what is left: ten inputs at four per event go in as 4, 4 and 2.
        const size_t end = std::min(inputs.size(), i + perEvent);
        std::vector<PencilInput> chunk(inputs.begin() + static_cast<std::ptrdiff_t>(i),
                                       inputs.begin() + static_cast<std::ptrdiff_t>(end));
        std::optional<std::vector<PencilInput>> predicted;
        if (predict) {
            // Refers into the chunk, so the prediction has to be built before the chunk is moved
            // into the event.
            const PencilInput& lastInput = chunk.back();
            predicted = std::vector<PencilInput>{pencilAt(lastInput.position + Float2(7, 3), lastInput.timestamp + 0.01),
                                                 pencilAt(lastInput.position + Float2(15, -4), lastInput.timestamp + 0.02)};
        }
        (void)brush.addInputs(setOf(std::move(chunk), std::move(predicted)));
    }
    // Dropped without being run. The recording renderer has by then logged the commit and released
    // the surface, so no node is needed for that.
    RenderQueue queue;
    return brush.endStroke(queue);
}

}  // namespace pemlark::brush_test
