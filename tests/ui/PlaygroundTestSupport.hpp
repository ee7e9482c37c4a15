/*
 * Runs a playground in a test without a screen and checks its picture against one drawn by other
 * programs. A test derived from the fixture calls show(), then refresh() for the frames it wants.
 * The resulting texture goes to a PNG file, the same shapes go out as SVG text for rsvg-convert,
 * and differingPixels counts where the two pictures disagree. The comparison runs shell commands,
 * so playgroundToolsAvailable is to be asked first. CanvasEngine::IS_TESTING is shared by the
 * whole process, so it is raised for each test and lowered after it.
 */
#pragma once
// The playgrounds on a headless window: a real renderer behind a small engine, frames executed
// synchronously, a stepped clock; and the outside picture of a scene: its shapes as SVG, drawn by
// rsvg-convert and compared with ImageMagick.
#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/CanvasEngine.hpp"
#include "engine/geometry/VectorShape.hpp"
#include "engine/gpu/Texture.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/image/Image.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/TestCanvasEngine.hpp"
#include "tests/testkit/TestShell.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace pemlark::test {

class PlaygroundFixture : public ::testing::Test {
protected:
    static constexpr double WIDTH = 480, HEIGHT = 270;

    void SetUp() override {
        CanvasEngine::IS_TESTING = true;
        // Runs what earlier code left on the main queue before this test's window exists.
        dispatch::drainMainQueue();
        window = std::make_shared<ui::Window>(graphics::Size{WIDTH, HEIGHT}, 1);
        window->makeKey();
    }
    void TearDown() override {
        // The playground goes first, then the window, and the drain comes last, so that work
        // queued by their teardown still finds the engine, the clock and the testing flag in
        // place.
        window->setRootViewController(nullptr);
        window.reset();
        dispatch::drainMainQueue();
        CanvasEngine::IS_TESTING = false;
    }
    // Shown as the window's root: the view loads at the window's size.
    template <class P>
    std::shared_ptr<P> show(std::shared_ptr<P> playground) {
        // Making the playground the root loads its view, so the engine must be set before that.
        playground->engine = engine;
        window->setRootViewController(playground);
        return playground;
    }
    void refresh(int refreshes = 1) {
        // One refresh is a sixtieth of a second, rounded to the nanosecond; three of them move the
        // clock by 50,000,001 ns. The queue is drained at each step, so frames are not run
        // together.
        for (int i = 0; i < refreshes; ++i) testkit::advanceAndDrain(clock, std::chrono::nanoseconds(16'666'667));
    }

    dispatch::ManualClock clock;
    std::shared_ptr<TestCanvasEngine> engine = std::make_shared<TestCanvasEngine>();
    std::shared_ptr<ui::Window> window;
};

// The shapes' fills as SVG drawn through the transform (aliased, as the GPU samples pixel
// centres), on a transparent page of the size.
inline std::string playgroundSceneSVG(const std::vector<VectorShape>& shapes, const AffineTransform& t, Int2 size,
                                      bool evenOdd) {
    std::ostringstream svg;
    // Nine significant digits carry a 32-bit float exactly; the stream's default of six would
    // shift some points.
    svg.precision(9);
    // SVG reads matrix(a b c d e f) by columns, with x' = a*x + c*y + e. The transform has x' =
    // a*x + b*y + tx, so its b and c change places here; written in plain order, a rotation would
    // turn the other way.
    svg << "<svg xmlns='http://www.w3.org/2000/svg' width='" << size.x << "' height='" << size.y << "'>"
        << "<g shape-rendering='crispEdges' transform='matrix(" << t.a << ' ' << t.c << ' ' << t.b << ' ' << t.d << ' '
        << t.tx << ' ' << t.ty << ")'>";
    for (const VectorShape& shape : shapes) {
        const RGBAColor* c = shape.fill ? shape.fill->asColor() : nullptr;
        // Shapes without a fill, or with one that is not a plain colour, are left out of the SVG.
        if (!c) continue;
        svg << "<path fill-rule='" << (evenOdd ? "evenodd" : "nonzero") << "' fill='rgb(" << int(c->rgb.rI()) << ','
            << int(c->rgb.gI()) << ',' << int(c->rgb.bI()) << ")' d='";
        for (const VectorPathCommand& command : shape.path.commands)
            std::visit(
                [&](const auto& v) {
                    using C = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<C, VectorPathCommand::MoveTo>)
                        svg << 'M' << v.point.x << ' ' << v.point.y << ' ';
                    else if constexpr (std::is_same_v<C, VectorPathCommand::LineTo>)
                        svg << 'L' << v.point.x << ' ' << v.point.y << ' ';
                    else if constexpr (std::is_same_v<C, VectorPathCommand::CurveTo>)
                        svg << 'C' << v.c1.x << ' ' << v.c1.y << ' ' << v.c2.x << ' ' << v.c2.y << ' ' << v.point.x
                            << ' ' << v.point.y << ' ';
                    else if constexpr (std::is_same_v<C, VectorPathCommand::QuadCurveTo>)
                        svg << 'Q' << v.c.x << ' ' << v.c.y << ' ' << v.point.x << ' ' << v.point.y << ' ';
                    else if constexpr (std::is_same_v<C, VectorPathCommand::ClosePath>)
                        svg << "Z ";
                },
                command.value);
        svg << "'/>";
    }
    svg << "</g></svg>";
    return svg.str();
}

inline bool playgroundToolsAvailable() {
    return runShell("command -v rsvg-convert") == 0 && runShell("command -v compare") == 0 &&
           runShell("command -v convert") == 0;
}

// The texture as a PNG file.
inline void writePlaygroundPNG(const Texture& texture, const std::filesystem::path& path) {
    image::Image picture;
    picture.width = texture.descriptor().size.x;
    picture.height = texture.descriptor().size.y;
    picture.pixelOrder = image::PixelOrder::bgra;
    picture.pixels = Texture::getPixelData(texture, std::nullopt, 0);
    const auto png = image::encodePNG(picture);
    // A failed assertion returns from this helper only, so the caller goes on unless it checks for
    // the fatal failure itself.
    ASSERT_TRUE(png.ok());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
}

// Pixels of the two pictures, each laid on black, that differ by more than the fuzz (percent of
// the channel range); none when a tool fails.
inline std::optional<int64_t> differingPixels(const std::filesystem::path& a, const std::filesystem::path& b,
                                              int fuzzPercent, std::string* log) {
    // The flattened copy lies beside its source, a.png giving a-flat.png, so the two pictures need
    // different stems when they share a directory.
    const std::string fa = (a.parent_path() / (a.stem().string() + "-flat.png")).string();
    const std::string fb = (b.parent_path() / (b.stem().string() + "-flat.png")).string();
    for (const auto& [in, out] : {std::pair{a.string(), fa}, std::pair{b.string(), fb}})
        if (runShell("convert " + shellQuoted(in) + " -background black -flatten " + shellQuoted(out), log) != 0)
            return std::nullopt;
    std::string out;
    // The exit status is not used, because compare also returns non-zero for pictures that merely
    // differ; the number it prints is the result.
    runShell("compare -metric AE -fuzz " + std::to_string(fuzzPercent) + "% " + shellQuoted(fa) + " " + shellQuoted(fb) +
                 " null:",
             &out);
    if (log) *log = out;
    try {
        // Read as a double because ImageMagick may print a large count with an exponent:
        // 1.0368e+06 read as an integer would give 1. Text without a number makes stod throw,
        // which becomes no result.
        return int64_t(std::stod(out));
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace pemlark::test
