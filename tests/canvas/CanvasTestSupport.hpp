#pragma once
// A canvas on a headless window: a real renderer and resource manager behind a small engine, a
// stepped clock whose refreshes drive the render timers, frames executed synchronously, a delegate
// that draws discs at world positions and an edit history that writes down what it is asked.
#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/EditHistory.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/render/OverlayNodes.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/gpu/PixelConversion.hpp"
#include "platform/ui/controls/MetalView.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/CanvasView.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/RendererTestSupport.hpp"
#include "tests/testkit/TestCanvasEngine.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pemlark::test {

// Writes down each call as a letter, b(egin) e(nd) r(ollback), into calls or a log it shares.
class TestEditHistory final : public EditHistory {
public:
    std::string calls;
    std::string* log = &calls;
    int64_t depth = 0;
    void beginEdits() override {
        *log += 'b';
        ++depth;
    }
    void endEdits() override {
        *log += 'e';
        if (depth > 0) --depth;
    }
    [[nodiscard]] bool hasCurrentEditContext() const override { return depth > 0; }
    void rollbackCurrentEdits(int64_t, bool) override { *log += 'r'; }
};

// Draws an opaque disc at each world point, through the canvas's projection and jittered view.
class DiscDelegate final : public CanvasDelegate {
public:
    std::weak_ptr<Canvas> canvas;
    std::vector<Float2> worldPoints;
    float radius = 4;  // world units
    RGBAColor color{RGBColor(1, 1, 1), 1};
    bool needsAA = true;
    bool tssa = true;
    std::shared_ptr<EditHistory> history;
    int renders = 0;
    int frames = 0;
    int fits = 0;
    int overlays = 0;
    std::function<void(RenderQueue&)> onRender;
    std::vector<AffineTransform> viewMats;

    void renderPreDisplay(RenderQueue&) override { ++frames; }
    CanvasDelegateRenderResultInfo render(RenderQueue& queue) override {
        ++renders;
        const auto c = canvas.lock();
        if (!c) return {};
        viewMats.push_back(c->viewMat());
        if (!worldPoints.empty()) {
            std::vector<PerCircleData> circles;
            for (const Float2 p : worldPoints) {
                PerCircleData circle;
                circle.position = {p.x, p.y};
                circle.radius = radius;
                circles.push_back(circle);
            }
            queue.push(CircleNode(c->projectionMat() * c->viewMat(), std::move(circles), color));
        }
        if (onRender) onRender(queue);
        return {needsAA};
    }
    // The kind of the blit into the drawable: the last node before the overlays.
    std::vector<RenderNodeType> blits;
    std::function<void(RenderQueue&)> onOverlays;
    void renderTemporaryOverlays(RenderQueue& queue) override {
        ++overlays;
        if (!queue.nodes.empty()) blits.push_back(queue.nodes.back().type());
        if (onOverlays) onOverlays(queue);
    }
    void fitCanvasToVisibleArea(Canvas&) override { ++fits; }
    bool tssaEnabled() override { return tssa; }
    std::shared_ptr<EditHistory> editHistory() override { return history; }
};

// Level 0 of a texture as straight floats, row after row.
inline std::vector<std::array<float, 4>> rgbaPixels(const Texture& texture) {
    const std::vector<std::byte> bytes = Texture::getPixelData(texture, std::nullopt, 0);
    const gpu::PixelFormat format = texture.pixelFormat();
    const size_t bpp = gpu::bytesPerPixel(format);
    std::vector<std::array<float, 4>> out(bytes.size() / bpp);
    for (size_t i = 0; i < out.size(); ++i) {
        const gpu::Rgba c = gpu::readTexel(format, bytes.data() + i * bpp);
        out[i] = {c.r, c.g, c.b, c.a};
    }
    return out;
}

class CanvasFixture : public ::testing::Test {
protected:
    static constexpr double POINTS_W = 64, POINTS_H = 48, SCALE = 2;

    void SetUp() override {
        CanvasEngine::IS_TESTING = true;
        dispatch::drainMainQueue();
        window = std::make_shared<ui::Window>(graphics::Size{POINTS_W, POINTS_H}, SCALE);
        view = test::addCanvasView(*window, {POINTS_W, POINTS_H});
        canvas = Canvas::make(view, engine, options());
        delegate->canvas = canvas;
        canvas->setDelegate(delegate);
    }
    void TearDown() override {
        canvas.reset();
        dispatch::drainMainQueue();
        CanvasEngine::IS_TESTING = false;
    }
    virtual Canvas::Options options() const { return {}; }

    // Media-clock seconds now.
    [[nodiscard]] static double now() { return std::chrono::duration<double>(dispatch::now()).count(); }
    // Steps the clock by whole 60 Hz refreshes and runs what became due.
    void refresh(int refreshes = 1) {
        for (int i = 0; i < refreshes; ++i) {
            testkit::advanceAndDrain(clock, std::chrono::nanoseconds(16'666'667));
        }
    }
    void wait(double seconds) {
        testkit::advanceAndDrainSeconds(clock, seconds);
    }

    dispatch::ManualClock clock;
    std::shared_ptr<TestCanvasEngine> engine = std::make_shared<TestCanvasEngine>();
    std::shared_ptr<DiscDelegate> delegate = std::make_shared<DiscDelegate>();
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::MetalView> view;
    std::shared_ptr<Canvas> canvas;
};

}  // namespace pemlark::test
