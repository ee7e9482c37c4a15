// The live brush preview on a real brush, resource manager and renderer: its size conversions
// (saturated, never 0), the value it writes under the dab and leaves alone while typed over,
// typed values, a new surface when the canvas's size changes, every brush field as before each
// render (seeded over brush states, with and without a dual brush), and the dab as wide as the brush's own stamp of that size.
#include "engine/toolkit/popovers/BrushPreviewPopover.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/CanvasEngine.hpp"
#include "engine/canvas/GizmoHandleImage.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/toolkit/inputs/TextInputs.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/gpu/PixelConversion.hpp"
#include "platform/ui/controls/MetalView.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/BrushTestSupport.hpp"
#include "tests/toolkit/BrushPreviewEngine.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/toolkit/ToolkitTestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <random>

namespace pemlark {
namespace {

using brush_test::BrushFixture;

using PreviewEngine = test::BrushPreviewEngine;

// The widest row of the dab, in pixels whose alpha passes half of the texture's largest.
int64_t dabWidth(const Texture& texture) {
    // The texture is read back to the CPU, so rendering into it must have finished. frames() waits
    // for that before the tests measure.
    const std::vector<std::byte> bytes = Texture::getPixelData(texture, std::nullopt, 0);
    const Int2 size = texture.size();
    const size_t bpp = gpu::bytesPerPixel(texture.pixelFormat());
    const auto alpha = [&](int64_t x, int64_t y) {
        // Texels are addressed as tightly packed rows. With 4 bytes per texel and a width of 200,
        // the texel (3, 2) starts at byte (2 * 200 + 3) * 4 = 1612.
        return gpu::readTexel(texture.pixelFormat(), bytes.data() + size_t(y * size.x + x) * bpp).a;
    };
    // The threshold is relative to the strongest pixel, so a faint dab measures as wide as an
    // opaque one of the same shape.
    float most = 0;
    for (int64_t y = 0; y < size.y; ++y)
        for (int64_t x = 0; x < size.x; ++x) most = std::max(most, alpha(x, y));
    // A blank texture measures 0, which is how the tests tell that nothing was drawn.
    if (most == 0) return 0;
    int64_t widest = 0;
    for (int64_t y = 0; y < size.y; ++y) {
        int64_t row = 0;
        // This counts the pixels above the threshold in the row, not the distance between the
        // outermost ones, so a hole in the dab would make it narrower.
        for (int64_t x = 0; x < size.x; ++x) row += alpha(x, y) > most / 2;
        widest = std::max(widest, row);
    }
    return widest;
}

TEST(BrushPreviewSizes, SaturateNeverReachZeroAndTakeNaNAsOne) {
    struct Case {
        const char* label;
        double scale, size;
        int64_t expected;
    };
    // The plain cases are products cut to whole pixels: 0.5 * 41 = 20.5 gives 20. Results below
    // one pixel are lifted to 1, as with 0.05 * 10 = 0.5 and -3 * 10 = -30. The huge ones have to
    // be caught before the conversion, because casting an out-of-range double or a NaN to an
    // integer is undefined in C++.
    const Case cases[] = {
        {"a tenth of 10 at 0.05 zoom", 0.05, 10, 1},
        {"as drawn at 2x", 2, 35, 70},
        {"truncated", 0.5, 41, 20},
        {"beyond the integer range", 1e300, 10, std::numeric_limits<int64_t>::max()},
        {"infinite", std::numeric_limits<double>::infinity(), 10, std::numeric_limits<int64_t>::max()},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), 10, 1},
        {"negative", -3, 10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(BrushPreviewPopover::scaledSize(c.scale, c.size), c.expected);
    }
    EXPECT_EQ(BrushPreviewPopover::strengthModeSize(200), 140) << "70 % of the canvas's width";
    // 70 % of 401 is 280.7, so this case shows that the fraction is dropped and not rounded up to
    // 281.
    EXPECT_EQ(BrushPreviewPopover::strengthModeSize(401), 280);
}

TEST(BrushPreviewSettings, OneStampWithoutChanceOrPressure) {
    // Each field set below differs from what the preview wants, so a field that previewSettings()
    // forgot to reset would show up in the checks. flow is the control: it has to come through
    // unchanged.
    BrushSettings s = brush_test::plainSettings();
    s.blendMode = BlendMode::multiply;
    s.stampCount = 4;
    s.scatter = 0.5f;
    s.sizePressureControl = 0.7f;
    s.hueJitter = 0.3f;
    s.randomBaseRotation = true;
    s.cleanAfterStroke = false;
    s.flow = 0.4f;
    // The flag tells a primary brush from a dual one. With true the blend mode becomes normal;
    // with false it stays as it was.
    const BrushSettings primary = BrushPreviewPopover::previewSettings(s, true);
    EXPECT_EQ(primary.blendMode, BlendMode::normal);
    EXPECT_EQ(primary.stampCount, 1);
    EXPECT_EQ(primary.scatter, 0);
    EXPECT_EQ(primary.sizePressureControl, 0);
    EXPECT_EQ(primary.hueJitter, 0);
    EXPECT_FALSE(primary.randomBaseRotation);
    EXPECT_TRUE(primary.cleanAfterStroke);
    EXPECT_EQ(primary.flow, 0.4f) << "other fields unchanged";
    EXPECT_EQ(BrushPreviewPopover::previewSettings(s, false).blendMode, BlendMode::multiply) << "a dual brush keeps it";
}

// Each test gets its own preview, already wired to an engine and a plain brush of size 40 but with
// its view not yet loaded. A test changes the fields it cares about, calls show() to load and lay
// out the view, and then steps time with frames() before it looks at the surface.
class BrushPreview : public ::testing::Test {
protected:
    void SetUp() override {
        CanvasEngine::IS_TESTING = true;
        // Work that an earlier test left on the main queue runs here, before this test's objects
        // exist.
        dispatch::drainMainQueue();
        test::useProgramLook();
        engine = std::make_shared<PreviewEngine>(fx);
        window = std::make_shared<ui::Window>(graphics::Size{300, 300}, 1);
        brush = fx.brush(brush_test::plainSettings());
        preview->brushSize = 40;
        // Deliberately not a whole percentage: 50.5 % has to appear as 50% in the label while the
        // field itself keeps 0.505.
        preview->brushStrength = 0.505f;
        preview->engine = engine;
        preview->brush = brush;
    }
    void TearDown() override {
        // The check keeps tear-down from asking for a view that the test never showed.
        if (preview->isViewLoaded()) preview->view()->removeFromSuperview();
        // The preview goes before the queues are drained, so work queued up to its destruction
        // still runs while the engine, window and resource manager are alive.
        preview.reset();
        testkit::drainAll();
        CanvasEngine::IS_TESTING = false;
    }
    void show() {
        // The 200 by 200 view gives a canvas surface of 200 by 200 pixels in this window. The
        // widths expected in the tests rest on that.
        preview->view()->setFrame({{0, 0}, {200, 200}});
        window->addSubview(preview->view());
        window->layoutIfNeeded();
        frames();
    }
    // A few display refreshes: the canvas's 30 Hz timer renders on them.
    void frames(int count = 4) {
        // One step is a 60 Hz refresh. Four of them make about 66.7 ms, two periods of the 30 Hz
        // timer; three make 50 ms, still more than the one period of 33.3 ms that a render needs.
        for (int i = 0; i < count; ++i) testkit::advanceAndDrain(clock, std::chrono::nanoseconds(16'666'667));
        // The empty task waits for the rendering thread to get through what was queued before it.
        // Only then is there a last command buffer worth waiting for, so these two lines can't
        // change places.
        Threads::sync(Threads::rendering(), [] {});
        fx.renderer->waitForLastCommandBuffer();
    }
    std::shared_ptr<Texture> surfaceTexture() {
        // There is no surface until the canvas has been set up, and the result is null then. Tests
        // that dereference it directly rely on show() having run with an engine.
        const auto& s = preview->surface();
        return s ? fx.manager->getCapturedResource(*s) : nullptr;
    }
    std::string label() { return preview->label()->text(); }

    // Members are destroyed in reverse order, so the fixture that owns the manager and renderer
    // has to stay first: it then outlives the engine, window, brush and preview declared after it.
    BrushFixture fx;
    dispatch::ManualClock clock;
    std::shared_ptr<PreviewEngine> engine;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<Brush> brush;
    std::shared_ptr<BrushPreviewPopover> preview = std::make_shared<BrushPreviewPopover>();
};

TEST_F(BrushPreview, WithoutAnEngineTheViewStaysEmpty) {
    // The engine is taken away before show() loads the view, since this is about loading without
    // one, not about losing it later.
    preview->engine.reset();
    show();
    EXPECT_FALSE(preview->canvas());
    EXPECT_FALSE(preview->surface());
    EXPECT_TRUE(preview->view()->subviews().empty());
}

TEST_F(BrushPreview, SizeModeWritesTheSizeAndDrawsAtTheCanvasScaleNeverBelowOnePixel) {
    // 10 * 0.05 is half a pixel, which would truncate to 0 and draw nothing. The dab has to be
    // drawn at size 1 instead, while the label still gives the brush's 10px and not the scaled
    // size.
    preview->brushSize = 10;
    preview->worldToCanvasScale = 0.05f;
    show();
    ASSERT_TRUE(preview->canvas());
    EXPECT_EQ(preview->preferredContentSize(), (graphics::Size{200, 200}));
    EXPECT_EQ(label(), "10px");
    const auto surface = surfaceTexture();
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->size(), (Int2{200, 200})) << "the canvas's pixel size";
    const int64_t width = dabWidth(*surface);
    EXPECT_GE(width, 1) << "a dab of size 1, never 0";
    // The bound leaves room for the soft edge of a one-pixel dab, which can spread into
    // neighbouring pixels.
    EXPECT_LE(width, 3);
    EXPECT_EQ(preview->brushSize, 10) << "the brush's own size afterwards";
}

TEST_F(BrushPreview, StrengthModeWritesTheTruncatedPercentage) {
    preview->previewMode = BrushPreviewPopover::PreviewMode::strength;
    show();
    EXPECT_EQ(label(), "50%");
    EXPECT_EQ(preview->brushStrength, 0.505f);
    // The brush size is still 40 here, so a width near 140 also shows that this mode takes the
    // dab's size from the canvas and not from the brush.
    EXPECT_NEAR(double(dabWidth(*surfaceTexture())), 140, 3) << "70 % of the 200-pixel canvas";
}

TEST_F(BrushPreview, TheDabIsAsWideAsTheBrushsOwnStampOfThatSize) {
    for (const int64_t size : {int64_t(12), int64_t(40), int64_t(90)}) {
        SCOPED_TRACE(size);
        preview->brushSize = size;
        // The view is shown on the first pass. Later sizes reach the same running preview through
        // its next renders, as they would while a slider moves.
        if (!preview->isViewLoaded()) show();
        frames();
        const int64_t previewed = dabWidth(*surfaceTexture());

        // The reference brush gets the settings the preview would use, so the two dabs can differ
        // in size handling but not in jitter or scatter.
        auto own = fx.brush(BrushPreviewPopover::previewSettings(brush_test::plainSettings(), true));
        BrushStrokeSetup setup;
        setup.size = size;
        setup.primaryColor = RGBColor::white;
        const TextureHandle target = fx.surface({200, 200});
        PencilInput at;
        at.force = 1;
        at.altitude = 1;
        // A single point in the middle of the target. Even the largest stamp, 90 wide, spans about
        // 55 to 145 and isn't cut off by the 200-pixel edge.
        at.position = at.screenPosition = {100, 100};
        at.type = ui::TouchType::direct;
        RenderQueue queue;
        brush_test::drawStroke(*own, setup, target, std::vector<PencilInput>{at}, 4, false, &queue);
        fx.run(queue, target);
        const int64_t stamped = dabWidth(*fx.texture(target.id()));
        EXPECT_NEAR(double(previewed), double(stamped), 2) << "previewed " << previewed << ", stamped " << stamped;
        // Two blank textures would both measure 0 and pass the comparison above, so the reference
        // has to have a width of its own.
        EXPECT_GT(stamped, size / 2);
    }
}

TEST_F(BrushPreview, TheValueIsLeftAloneWhileItIsTypedOver) {
    // The handler comes first and the recognizer is updated after it. The label is expected to
    // accept taps from then on.
    preview->onValueChanged = [](float) {};
    preview->updateTapRecognizer();
    show();
    EXPECT_EQ(label(), "40px");
    EXPECT_TRUE(preview->label()->isUserInteractionEnabled());
    ASSERT_TRUE(preview->label()->becomeFirstResponder());
    ASSERT_TRUE(preview->label()->isEditing());
    // A half-typed number. A render that wrote the label now would replace it under the user's
    // fingers, and the changed size below gives the renders something new to write.
    preview->label()->setText("2");
    preview->brushSize = 55;
    frames();
    EXPECT_EQ(label(), "2");
    preview->label()->resignFirstResponder();
    frames();
    // The handler ignores what was typed, so the 2 never reaches brushSize and the label returns
    // to the current 55.
    EXPECT_EQ(label(), "55px");
}

TEST_F(BrushPreview, TypedTextBecomesAValueOnlyWhenItIsAFiniteNumber) {
    std::vector<float> got;
    preview->onValueChanged = [&](float v) { got.push_back(v); };
    struct Case {
        BrushPreviewPopover::PreviewMode mode;
        const char* text;
        std::optional<float> value;
    };
    using M = BrushPreviewPopover::PreviewMode;
    // The unit is stripped from the end, even when repeated, and must belong to the current mode:
    // 50px is refused for a strength. A leading space is refused too. Words such as inf, and
    // 1e400, which is too large for a float, are no finite numbers. A strength is reported in
    // percent, so 50% gives 50 and not 0.5.
    const Case cases[] = {
        {M::size, "25px", 25},     {M::size, "25", 25},     {M::size, "12.5pxpx", 12.5f}, {M::size, "abc", {}},
        {M::size, " 25px", {}},    {M::size, "inf", {}},    {M::size, "nan", {}},        {M::size, "1e400", {}},
        {M::strength, "50%", 50}, {M::strength, "50px", {}}, {M::size, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        got.clear();
        preview->previewMode = c.mode;
        preview->onInputValueChanged(c.text);
        if (c.value) {
            // An ASSERT, because got[0] below would read past the end of an empty vector.
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0], *c.value);
        } else {
            EXPECT_TRUE(got.empty());
        }
    }
    preview->onValueChanged = nullptr;
    preview->onInputValueChanged("25px");  // no handler: nothing to call
}

TEST_F(BrushPreview, ACanvasOfAnotherSizeGetsANewSurfaceBeforeTheDab) {
    show();
    // The identifier is copied, because the surface it comes from is replaced below.
    const GUID first = preview->surface()->id();
    preview->canvas()->view()->setFrame({{0, 0}, {120, 100}});
    window->layoutIfNeeded();
    frames();
    ASSERT_TRUE(preview->surface());
    EXPECT_NE(preview->surface()->id(), first);
    EXPECT_EQ(preview->surface()->size(), preview->canvas()->renderSize().size);
    EXPECT_EQ(surfaceTexture()->size(), (Int2{120, 100}));
    // A manager that no longer knows the identifier and one that counts no captures both mean that
    // the old surface was released.
    EXPECT_FALSE(fx.manager->captureCount(first).value_or(0)) << "the old one is given back";
    EXPECT_GT(dabWidth(*surfaceTexture()), 20);
}

TEST_F(BrushPreview, EveryRenderLeavesTheBrushAsItWas) {
    BrushSettings dual = brush_test::plainSettings();
    dual.relativeDualBrushSize = 0.5f;
    const std::shared_ptr<Brush> plain = brush, withDual = fx.brush(brush_test::plainSettings(), dual);
    show();
    // The fixed seed makes a failing round repeatable with the same standard library. The
    // distributions may give other values with a different one.
    std::mt19937 random(20261219);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        // Odd rounds use the brush with a dual brush, even rounds the plain one, so the preview
        // also has to cope with its brush being swapped between renders.
        brush = round % 2 ? withDual : plain;
        preview->brush = brush;
        const auto unit = [&] { return std::uniform_real_distribution<float>(0, 1)(random); };
        preview->brushSize = std::uniform_int_distribution<int64_t>(1, 300)(random);
        preview->brushStrength = unit();
        // The scale runs from 0.1 to 3.1, so a size of 300 can ask for a dab of 930 pixels, far
        // wider than the canvas.
        preview->worldToCanvasScale = 0.1f + 3 * unit();
        preview->previewMode = random() % 2 ? BrushPreviewPopover::PreviewMode::size : BrushPreviewPopover::PreviewMode::strength;
        const int64_t size = preview->brushSize;
        const float strength = preview->brushStrength;
        frames(3);
        EXPECT_EQ(preview->brushSize, size);
        EXPECT_EQ(preview->brushStrength, strength);
        // No preview setting is left in the brush's contexts: its owner's next stroke draws with
        // the document's.
        const BrushSettingsContainer& document = *brush->settingsContainer();
        EXPECT_EQ(brush->primaryBrush()->settings, document.settingsValue());
        // A plain brush has no secondary context, and the dual settings are dereferenced only when
        // there is one.
        if (brush->contexts().secondaryBrush()) EXPECT_EQ(brush->contexts().secondaryBrush()->settings, *document.dualBrushSettingsValue());
        EXPECT_FALSE(brush->duringStroke());
    }
}

TEST_F(BrushPreview, ABrushInAStrokeIsNotTouched) {
    show();
    const TextureHandle target = fx.surface({200, 200});
    // The stroke is open before the preview's next renders. Borrowing the brush now would swap
    // settings under its owner, so the preview has to leave both the stroke and its own size
    // alone.
    brush->beginStroke(target, {});
    preview->brushSize = 33;
    frames();
    EXPECT_TRUE(brush->duringStroke());
    EXPECT_EQ(preview->brushSize, 33);
    // The stroke is closed so that the brush isn't torn down in the middle of it. The queue is
    // dropped without being run, since its drawing doesn't matter here.
    RenderQueue queue;
    (void)brush->endStroke(queue);
}

}  // namespace
}  // namespace pemlark
