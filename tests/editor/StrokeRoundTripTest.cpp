// A brush stroke on a real project, as the app makes it: the built-in round brush paints pencil
// samples into a pixel layer's texture on the software GPU, the pixel edit is recorded in its
// own undo step, undone, and the project is saved, closed and opened again in a fresh Engine.
#include "tests/testkit/DefaultBrushes.hpp"
#include "tests/editor/PixelTextureTestSupport.hpp"

#include "engine/brush/Brush.hpp"
#include "engine/brush/BrushManager.hpp"
#include "engine/brush/BrushServices.hpp"
#include "engine/brush/BrushSettingsContainer.hpp"
#include "engine/brush/BrushStrokeRenderer.hpp"
#include "engine/core/BrushHandles.hpp"
#include "engine/editor/toolhost/EditorCopyOnWrite.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/root/Engine.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace pemlark {
namespace {

constexpr IntRect INK_AREA{0, 0, 96, 64};
constexpr uint32_t OPAQUE_WHITE = 0xFFFFFFFFu;
constexpr Float2 STROKE_FROM{12, 20}, STROKE_TO{84, 44};

class StrokeRoundTripTest : public test::PixelTextureFixture {
protected:
    void SetUp() override {
        PixelTextureFixture::SetUp();
        loadBrushes();
    }
    // The built-in brushes and their textures in the Engine's brush library.
    void loadBrushes() const {
        test::loadDefaultBrushes(*engine->brushManager());
    }

    // The round brush's stroke along the line, in black, committed into the layer's texture, and
    // its pixel edit recorded as one undo step: the region is the whole layer, whose old pixels
    // are the record's old content.
    void drawStroke(PixelLayer& layer) {
        HistoryManager& h = history();
        h.beginEdits();
        h.setEditName("action.brush_stroke");
        copyOnWriteIfShared(ed(), std::make_shared<CopyOnWriteAction>(layer.id()), true);
        const test::LayerImage before = imageOf(layer.id());
        ASSERT_EQ(before.area, INK_AREA);
        const TextureHandle old = texture(before.area.size, before.pixels);

        const auto settings = manager().tryGetAndCapture(
            std::make_shared<BrushSettingsHandle>(GUID("pemlark.brush.basic_round")), false);
        ASSERT_TRUE(settings) << "the built-in round brush";
        const std::shared_ptr<Brush> brush =
            Brush::make(settings, BrushServices{engine->resourceManager(), engine->preferences(), engine->brushManager()});
        manager().release(*settings);
        BrushStrokeSetup setup;
        setup.size = 8;
        setup.primaryColor = RGBColor::black;
        setup.strength = 1;

        const TextureHandle surface = textureOf(layer)->texture;
        std::vector<PencilInput> inputs;
        for (int i = 0; i < 60; ++i) {
            PencilInput input;
            input.position = STROKE_FROM + (STROKE_TO - STROKE_FROM) * (float(i) / 59);
            input.timestamp = i / 240.0;
            input.force = 0.5f;
            input.type = ui::TouchType::pencil;
            inputs.push_back(input);
        }
        brush->beginStroke(surface, setup);
        (void)brush->addInputs(PencilInputSet{inputs, std::nullopt});
        RenderQueue queue;
        brush->strokeRenderer().renderBrushStroke(queue);
        (void)brush->endStroke(queue);
        const auto target = manager().tryGetAndCapture(std::make_shared<TextureHandle>(surface), false);
        ASSERT_TRUE(target);
        engine->renderer()->render(queue.graph(), RenderTarget(target, gpu::LoadAction::load), RenderMode::editing,
                                   false);
        engine->renderer()->waitForLastCommandBuffer();
        target->setLastModifiedDate(Date::now());
        manager().release(*target);
        layer.didModifySurface(Date::now(), &clip());

        h.appendAction(std::make_shared<PixelLayerTextureEditAction>("action.brush_stroke", layer, before.area,
                                                                     before.area, before.area, old, before.area));
        h.endEdits();
    }

    // How many pixels are dark, and whether every dark one lies near the stroke's line.
    struct Ink {
        int64_t dark = 0;
        bool onlyNearTheLine = true;
    };
    static Ink inkOf(const test::LayerImage& image) {
        Ink ink;
        const Float2 d = STROKE_TO - STROKE_FROM;
        for (int64_t y = 0; y < image.area.size.y; ++y)
            for (int64_t x = 0; x < image.area.size.x; ++x) {
                const uint32_t p = image.at({x, y});
                if ((p & 0xFF) > 128) continue;  // blue byte of BGRA: light
                ++ink.dark;
                const Float2 q = Float2{float(x) + 0.5f, float(y) + 0.5f} - STROKE_FROM;
                const float t = std::clamp((q.x * d.x + q.y * d.y) / (d.x * d.x + d.y * d.y), 0.0f, 1.0f);
                const Float2 off = q - d * t;
                if (std::hypot(off.x, off.y) > 8) ink.onlyNearTheLine = false;
            }
        return ink;
    }
    [[nodiscard]] std::shared_ptr<PixelLayer> inkLayer() const {
        return std::dynamic_pointer_cast<PixelLayer>(clip().layers[GUID("ink")]);
    }
};

TEST_F(StrokeRoundTripTest, AStrokeUndoneBeforeSavingIsGoneWhenTheProjectIsOpenedAgain) {
    const auto layer = pixelLayer("ink", filled(INK_AREA, [](Int2) { return OPAQUE_WHITE; }));
    const test::LayerImage blank = imageOf(layer->id());

    drawStroke(*layer);
    const test::LayerImage painted = imageOf(layer->id());
    const Ink ink = inkOf(painted);
    EXPECT_GT(ink.dark, 200) << "the stroke paints along its line";
    EXPECT_TRUE(ink.onlyNearTheLine);
    ASSERT_EQ(history().undoStack().size(), 1u);

    pemlark::undo(ed());
    EXPECT_EQ(imageOf(layer->id()), blank);
    pemlark::redo(ed());
    EXPECT_EQ(imageOf(layer->id()), painted);
    pemlark::undo(ed());
    EXPECT_EQ(imageOf(layer->id()), blank);

    reopen();
    open();
    ASSERT_TRUE(inkLayer()) << "the layer is saved with its clip";
    EXPECT_EQ(imageOf(GUID("ink")), blank);
    EXPECT_TRUE(history().undoStack().empty());
}

TEST_F(StrokeRoundTripTest, AStrokeKeptIsSavedAndOpensAgainWithItsPixels) {
    const auto layer = pixelLayer("ink", filled(INK_AREA, [](Int2) { return OPAQUE_WHITE; }));
    drawStroke(*layer);
    const test::LayerImage painted = imageOf(layer->id());
    ASSERT_GT(inkOf(painted).dark, 200);

    reopen();
    open();
    ASSERT_TRUE(inkLayer());
    EXPECT_EQ(imageOf(GUID("ink")), painted);
    // A stroke drawn in the reopened project undoes back to the saved pixels.
    loadBrushes();
    drawStroke(*inkLayer());
    EXPECT_NE(imageOf(GUID("ink")), painted);
    pemlark::undo(ed());
    EXPECT_EQ(imageOf(GUID("ink")), painted);
}

}  // namespace
}  // namespace pemlark
