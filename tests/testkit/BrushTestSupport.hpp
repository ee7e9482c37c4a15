#pragma once
// A brush on a real resource manager with real textures and a renderer on the software GPU: the
// brush library's textures as a list (round shapes of white, opaque white grains), symmetry guides
// and pencil samples.
#include "engine/brush/Brush.hpp"
#include "engine/brush/BrushSettingsContainer.hpp"
#include "engine/brush/BrushTextureLibrary.hpp"
#include "engine/brush/SingleBrushContext.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/core/Threads.hpp"
#include "engine/foundation/SeededRandom.hpp"
#include "engine/gpu/BufferHeap.hpp"
#include "engine/gpu/GPUTexturePool.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/Renderer.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "tests/testkit/MainQueue.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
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
    ListTextureLibrary() {
        add(GUID(Brush::FALLBACK_SHAPE_TEXTURE), BrushTextureType::shape, 64);
        add(GUID(Brush::FALLBACK_GRAIN_TEXTURE), BrushTextureType::grain, 64);
        add(SHAPE_ID, BrushTextureType::shape, 32);
        add(GRAIN_ID, BrushTextureType::grain, 32);
        add(OTHER_SHAPE_ID, BrushTextureType::shape, 16);
    }
    void add(GUID id, BrushTextureType type, int64_t side) {
        BrushTexture t;
        t.id = std::move(id);
        t.name = t.id.text();
        t.type = type;
        t.resolution = Resolution{side, side};
        textures.push_back(t);
    }
    void remove(const GUID& id) {
        std::erase_if(textures, [&](const BrushTexture& t) { return t.id == id; });
    }
    [[nodiscard]] std::optional<BrushTexture> getBrushTexture(const GUID& id, std::optional<int64_t>) const override {
        for (const BrushTexture& t : textures)
            if (t.id == id) return t;
        return std::nullopt;
    }
    std::vector<BrushTexture> textures;
};

// The symmetry guide in the mode over a canvas of the size.
inline GuidesAndRulerState symmetryGuide(SymmetryDrawingGuideMode mode, Float2 canvasSize = {200, 200}) {
    GuidesAndRulerState state(canvasSize);
    state.guidesEnabled = true;
    state.guideType = DrawingGuideType::symmetry;
    state.guideSettings[size_t(DrawingGuideType::symmetry)].symmetryMode = mode;
    return state;
}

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
        const float t = count == 1 ? 0.0f : static_cast<float>(i) / static_cast<float>(count - 1);
        out.push_back(pencilAt(from + (to - from) * t, startTime + i / 240.0, force));
    }
    return out;
}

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

// Plain settings of the mode whose stroke opacity runs from 0.2 to 0.8 with the strength.
inline BrushSettings relativeOpacitySettings(BrushMode mode, bool autoFill) {
    BrushSettings s = plainSettings();
    s.brushMode = mode;
    s.autoFill = autoFill;
    s.minRelativeOpacity = 0.2f;
    s.maxRelativeOpacity = 0.8f;
    return s;
}

// Premultiplied white of a disc filling a side × side square, anti-aliased over one pixel, as
// bgra8 bytes.
inline std::vector<std::byte> roundShapeBytes(int64_t side) {
    std::vector<std::byte> bytes(size_t(side * side * 4));
    const float r = float(side) / 2;
    for (int64_t y = 0; y < side; ++y)
        for (int64_t x = 0; x < side; ++x) {
            const float d = std::hypot(float(x) + 0.5f - r, float(y) + 0.5f - r);
            const auto v = std::byte(uint8_t(std::lround(std::clamp(r - d + 0.5f, 0.0f, 1.0f) * 255)));
            std::byte* p = bytes.data() + size_t((y * side + x) * 4);
            p[0] = p[1] = p[2] = p[3] = v;
        }
    return bytes;
}

struct BrushFixture {
    std::shared_ptr<ResourceManager> manager;
    std::shared_ptr<Renderer> renderer = std::make_shared<Renderer>(Threads::rendering(), GraphicsDevice::shared());
    std::shared_ptr<ListTextureLibrary> library = std::make_shared<ListTextureLibrary>();
    std::vector<std::shared_ptr<Texture>> surfaces;
    std::vector<std::shared_ptr<BrushSettingsContainer>> documents;

    BrushFixture() {
        (void)dispatch::drainMainQueue();
        manager = ResourceManager::make();
        manager->setAvailableMemoryQuery([] { return uint64_t(1) << 40; });
        auto textureLoader = std::make_shared<TextureLoader>(GraphicsDevice::shared());
        manager->registerLoader(textureLoader);
        manager->registerLoader(std::make_shared<BrushSettingsLoader>());
        manager->registerLoader(std::make_shared<BufferHeapLoader>(GraphicsDevice::shared()));
        renderer->setResourceManager(manager);
        // The library's textures, filed as the brush library files them.
        for (const BrushTexture& t : library->textures) {
            const TextureHandle h = t.textureHandle();
            TextureDescriptor d = TextureDescriptor::create(h.size(), h.pixelFormat());
            const std::optional<int64_t> reserved = textureLoader->gpuTexturePool()->reserve(d);
            if (!reserved) continue;
            auto texture = std::make_shared<Texture>(t.id, textureLoader->gpuTexturePool()->get(*reserved));
            if (t.type == BrushTextureType::shape) {
                Texture::write(roundShapeBytes(h.size().x), *texture, std::nullopt, 0);
            } else {
                Texture::write(std::vector<std::byte>(size_t(h.size().x * h.size().y * 4), std::byte{255}), *texture,
                               std::nullopt, 0);
            }
            manager->insertAndCapture(texture);
            surfaces.push_back(texture);
        }
    }
    ~BrushFixture() {
        Threads::sync(Threads::rendering(), [] {});
        renderer->waitForLastCommandBuffer();
        for (const auto& s : surfaces) manager->release(*s);
        for (const auto& d : documents) manager->release(*d);
        manager->waitForAllResourceSaveTasks();
        testkit::drainAll();
    }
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
    std::shared_ptr<Brush> brush(const std::shared_ptr<BrushSettingsContainer>& d) { return Brush::make(d, services()); }
    std::shared_ptr<Brush> brush(BrushSettings settings, std::optional<BrushSettings> dual = std::nullopt) {
        return brush(document(std::move(settings), std::move(dual)));
    }
    TextureHandle surface(Int2 size = {256, 256}) {
        auto t = getAndCaptureTexture(*manager, TextureDescriptor::create(size, TexturePixelFormat::bgra8));
        surfaces.push_back(t);
        return t->handle();
    }
    uint32_t captures(const GUID& id) const { return manager->captureCount(id).value_or(0); }
    // A texture the fixture made or filed.
    std::shared_ptr<Texture> texture(const GUID& id) const {
        for (const auto& s : surfaces)
            if (s->id() == id) return s;
        return nullptr;
    }
    // Runs the queue's nodes into the target (loaded) and waits for the GPU; the queue is emptied.
    void run(RenderQueue& queue, const TextureHandle& target) {
        const std::shared_ptr<Texture> texture = manager->getCapturedResource(target);
        renderer->render(queue.graph(), RenderTarget(texture, gpu::LoadAction::load), RenderMode::editing, false);
        renderer->waitForLastCommandBuffer();
        queue.nodes.clear();
    }
};

// Appends count marks of side `side` to the context's stroke, the k-th of the stroke at from +
// k·step, opaque black, with wet-mix values for a wet stroke: exact marks for what renders them.
inline void placeMarks(SingleBrushContext& context, size_t count, Float2 from = {20, 40}, Float2 step = {2, 0},
                       float side = 10) {
    BrushStroke& stroke = *context.stroke;
    for (size_t i = 0; i < count; ++i) {
        BrushMark mark;
        mark.position = from + step * float(stroke.marks.size());
        mark.size = {side, side};
        mark.color = {0, 0, 0, 1};
        stroke.marks.push_back(mark);
        if (stroke.wetMixed) stroke.wetMixMarks.push_back({0.5f, 0.7f, 0.6f});
    }
}

// Draws a whole stroke with the setup: begin, one event per chunk of inputs (with the given
// prediction per event), end; what the end records goes into ended when given.
inline Rect drawStroke(Brush& brush, const BrushStrokeSetup& setup, const std::optional<TextureHandle>& surface,
                       std::span<const PencilInput> inputs, size_t perEvent = 4, bool predict = false,
                       RenderQueue* ended = nullptr) {
    brush.beginStroke(surface, setup);
    for (size_t i = 0; i < inputs.size(); i += perEvent) {
        const size_t end = std::min(inputs.size(), i + perEvent);
        std::vector<PencilInput> chunk(inputs.begin() + static_cast<std::ptrdiff_t>(i),
                                       inputs.begin() + static_cast<std::ptrdiff_t>(end));
        std::optional<std::vector<PencilInput>> predicted;
        if (predict) {
            const PencilInput& lastInput = chunk.back();
            predicted = std::vector<PencilInput>{pencilAt(lastInput.position + Float2(7, 3), lastInput.timestamp + 0.01),
                                                 pencilAt(lastInput.position + Float2(15, -4), lastInput.timestamp + 0.02)};
        }
        (void)brush.addInputs(setOf(std::move(chunk), std::move(predicted)));
    }
    RenderQueue queue;
    return brush.endStroke(ended ? *ended : queue);
}

// The same with the setup's defaults.
inline Rect drawStroke(Brush& brush, const std::optional<TextureHandle>& surface, std::span<const PencilInput> inputs,
                       size_t perEvent = 4, bool predict = false, RenderQueue* ended = nullptr) {
    return drawStroke(brush, BrushStrokeSetup{}, surface, inputs, perEvent, predict, ended);
}

}  // namespace pemlark::brush_test
