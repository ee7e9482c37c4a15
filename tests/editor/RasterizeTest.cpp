// Rasterizing: a layer replaced by a pixel layer of the same pixels, and timeline layers turned
// into one frame-by-frame layer of pixel layers behind the progress screen. Pixels are compared
// with renders of the whole clip on the software GPU, before and after.
#include "engine/core/EasingCurve.hpp"
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/editor/commands/Effects.hpp"
#include "engine/editor/commands/Rasterize.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/keyframes/KeyframeValue.hpp"
#include "engine/model/layers/BaseLayer+Properties.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/toolkit/alerts/ProgressViewController.hpp"
#include "platform/dispatch/MainTask.hpp"
#include "tests/testkit/FrameCompareSupport.hpp"
#include "tests/editor/PixelTextureTestSupport.hpp"
#include "tests/testkit/MainQueue.hpp"

#include <algorithm>
#include <unordered_set>
#include <limits>

namespace pemlark::test {
namespace {

// Runs the rasterize commands on a small clip and compares what the clip shows before and after.
// The usual path is to add vector squares straight to the model, render the frames, run the
// command, then check the new pixel layers, the hidden or deleted sources and the undo stack.
// Timeline rasterization is a task that finishes on the main queue, so those tests drain the queue
// before reading a result. The new timeline layer is found through the selection, so it has to be
// fetched before the selection changes.
constexpr uint32_t RASTERIZE_RED = 0xFFFF0000u;  // BGRA words: the square shapes' fill

// Shared base of the tests: SetUp leaves "paint" selected at frame 1, and the helpers add shapes,
// render, count pixels and find results. The tests rely on that selection when they add squares
// without naming a drawing, or clear the selected layers.
class RasterizeFixture : public PixelTextureFixture {
protected:
    void SetUp() override {
        PixelTextureFixture::SetUp();
        // The frame-by-frame layer selected at its first drawing: that drawing is the one edited.
        selectLayer(editor(), GUID("paint"), true);
        editor().setCurrentFrame(1);
    }

    // The whole clip at the frame, as the CPU reads it back (one BGRA word per pixel).
    std::vector<uint32_t> renderClip(int64_t frame) { return renderClipFrame(*engine, editor(), frame); }
    [[nodiscard]] Int2 clipSize() const { return {clip().resolution.width, clip().resolution.height}; }

    // Pixels whose channels differ by more than one step.
    static int64_t differingPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        // Images of different sizes cannot be matched pixel by pixel, so they yield the largest
        // possible count and fail the checks that expect 0 or a small bound.
        if (a.size() != b.size()) return std::numeric_limits<int64_t>::max();
        int64_t n = 0;
        for (size_t i = 0; i < a.size(); ++i)
            for (int shift = 0; shift < 32; shift += 8) {
                // The channels are cast to int before subtracting because unsigned values would
                // wrap below zero. A channel of 0x10 against 0x11 passes as a rounding step, 0x10
                // against 0x12 does not.
                const int d = int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF);
                if (d > 1 || d < -1) {
                    // Leaving the channel loop at the first mismatch keeps the result a count of
                    // pixels: one that differs in all four channels still adds 1.
                    ++n;
                    break;
                }
            }
        return n;
    }
    static int64_t countOf(const std::vector<uint32_t>& pixels, uint32_t value) {
        return std::count(pixels.begin(), pixels.end(), value);
    }

    // Without a drawing given, the square goes into the fixture's own drawing, the first one of
    // "paint".
    std::shared_ptr<VectorLayer> square(const std::string& id, Rect r, AnimationDrawing* in = nullptr) {
        return addSquare(clip(), in ? *in : *drawing, id, r);
    }
    int alertsDuring(const std::function<void()>& body) {
        int alerts = 0;
        // The observer writes to a local through a reference, so it has to be removed before this
        // function returns. Only alerts raised while body() runs are counted, not ones posted
        // later from the queue.
        const auto remove = Alert::notifications().on(std::string(Alert::ALERTS_DISABLED_NOTIFICATION), [&] { ++alerts; });
        body();
        remove();
        return alerts;
    }
    // Keeps the drawing's layer order. An id with no layer, or with a layer of another type, casts
    // to null and is left out, so a size of 1 says there is exactly one pixel layer but not that
    // the drawing holds nothing else.
    [[nodiscard]] std::vector<std::shared_ptr<PixelLayer>> pixelLayersOf(const AnimationDrawing& d) const {
        std::vector<std::shared_ptr<PixelLayer>> out;
        for (const GUID& id : d.layers)
            if (auto p = std::dynamic_pointer_cast<PixelLayer>(clip().layers[id])) out.push_back(p);
        return out;
    }
    // Drives the asynchronous edit to its end on the main queue.
    void finishAsyncEdit() {
        // The screen slides out on the clock meanwhile.
        testkit::drainUntil([&] {
            // The finished edit is recognised by its task being gone. Until then each poll waits a
            // sixtieth of a second, so that the screen's transition, which runs on the clock, can
            // go on as well.
            if (!editor().currentAsyncEditTask()) return true;
            wait(1.0 / 60);
            return false;
        });
        ASSERT_FALSE(editor().currentAsyncEditTask()) << "the asynchronous edit did not end";
    }
    // The frame-by-frame layer the animation-layer rasterization added: the selected one.
    [[nodiscard]] std::shared_ptr<StandardAnimationLayer> rasterizedTimeline() const {
        // Null when no timeline layer is selected, or when the selected one is not a
        // frame-by-frame layer; callers assert on the result before using it.
        const auto& id = state().selectedAnimationLayer;
        return id ? std::dynamic_pointer_cast<StandardAnimationLayer>(clip().layers[*id]) : nullptr;
    }
};

TEST_F(RasterizeFixture, AVectorLayerBecomesASelectedPixelLayerOfTheSamePixelsInOneUndoStep) {
    const auto source = square("shape", Rect(10, 8, 20, 16));
    source->name = "Shape";
    const auto below = square("below", Rect(60, 40, 8, 8));
    std::swap(drawing->layers[0], drawing->layers[1]);  // "below" at the bottom, the source above
    const std::vector<uint32_t> before = renderClip(1);
    // The squares do not overlap and lie on whole pixels, so their areas simply add up: 320 + 64 =
    // 384 red pixels. This proves that the reference render shows both before anything is compared
    // with it.
    ASSERT_EQ(countOf(before, RASTERIZE_RED), 20 * 16 + 8 * 8);
    // Taken after the setup, so that the later steps + 1 measures the command alone.
    const size_t steps = history().undoStack().size();

    rasterizeLayer(editor(), {source->id()});

    ASSERT_FALSE(clip().layers[source->id()]) << "the source is deleted";
    ASSERT_EQ(drawing->layers.size(), 2u);
    EXPECT_EQ(drawing->layers[0], below->id()) << "the new layer takes the source's place";
    const auto rasterized = std::dynamic_pointer_cast<PixelLayer>(clip().layers[drawing->layers[1]]);
    ASSERT_TRUE(rasterized);
    EXPECT_EQ(rasterized->name, "Shape");
    EXPECT_EQ(ed().selectedLayer(), rasterized->id());
    const LayerImage image = imageOf(rasterized->id());
    EXPECT_EQ(image.area, IntRect(10, 8, 20, 16)) << "cropped to the visible pixels";
    // 320 red pixels in a 20 by 16 area means that the cropped image is filled completely, with no
    // transparent edge left over.
    EXPECT_EQ(countOf(image.pixels, RASTERIZE_RED), 20 * 16);
    EXPECT_EQ(differingPixels(renderClip(1), before), 0);
    ASSERT_EQ(history().undoStack().size(), steps + 1);
    EXPECT_EQ(HistoryManager::getEditName(history().undoStack().back()), "action.rasterize_layer");

    // The ImageMagick check of the frame: the absolute count of differing pixels is 0.
    if (const auto differing = imageMagickDifferingPixels(before, renderClip(1), clipSize())) {
        EXPECT_EQ(*differing, 0);
    }

    (void)history().undo();
    ASSERT_TRUE(clip().layers[source->id()]) << "undo brings the source back";
    EXPECT_FALSE(clip().layers[rasterized->id()]);
    // The full list is compared, not just its members: undo has to put the source back above
    // "below", where it was before the command.
    EXPECT_EQ(clip().drawings[GUID("paint.1")]->layers, (std::vector<GUID>{below->id(), source->id()}));
    EXPECT_EQ(differingPixels(renderClip(1), before), 0);

    (void)history().redo();
    EXPECT_FALSE(clip().layers[source->id()]);
    ASSERT_TRUE(clip().layers[rasterized->id()]);
    // The image read before the undo serves as the reference, and this comparison allows no
    // rounding step, unlike the frame comparison that follows.
    EXPECT_EQ(imageOf(rasterized->id()), image) << "redo gives the pixels back";
    EXPECT_EQ(differingPixels(renderClip(1), before), 0);
}

TEST_F(RasterizeFixture, RefusedLayersChangeNothingAndRecordNothing) {
    struct Case {
        const char* label;
        // The layer is made inside the loop, not while the table is built. Otherwise the last case
        // would hide "paint" before the first case ran, and the refusals expected to be silent
        // would be tested under a hidden timeline layer.
        std::function<GUID()> make;
        int alerts;
    };
    const std::vector<Case> cases{
        {"already a pixel layer", [&] { return pixelLayer("pixels", filled({0, 0, 4, 4}, [](Int2) { return RASTERIZE_RED; }))->id(); }, 0},
        {"missing", [] { return GUID("nowhere"); }, 0},
        {"hidden", [&] { auto l = square("hidden", Rect(0, 0, 4, 4)); l->visible = false; return l->id(); }, 1},
        {"locked", [&] { auto l = square("locked", Rect(0, 0, 4, 4)); l->locked = true; return l->id(); }, 1},
        {"hidden timeline layer", [&] { clip().layers[GUID("paint")]->visible = false; return square("under hidden", Rect(0, 0, 4, 4))->id(); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // make() runs before the counts are taken because it usually adds a layer itself. Layers
        // of earlier cases stay in the clip, so the checks compare with fresh counts and not with
        // fixed numbers.
        const GUID id = c.make();
        const size_t steps = history().undoStack().size();
        const size_t layers = clip().layers.count();
        EXPECT_EQ(alertsDuring([&] { rasterizeLayer(editor(), {id}); }), c.alerts);
        EXPECT_EQ(history().undoStack().size(), steps);
        EXPECT_EQ(clip().layers.count(), layers);
        // Undoes what the hidden timeline case did, so that a case added after it starts with a
        // visible "paint".
        clip().layers[GUID("paint")]->visible = true;
    }
}

TEST_F(RasterizeFixture, EffectsMoveLiveToTheNewLayerAndComeBackWithUndo) {
    const auto source = square("shape", Rect(10, 8, 20, 16));
    const auto shadow = addEffect(editor(), LayerType::dropShadowEffect, *source);
    const auto blur = addEffect(editor(), LayerType::gaussianBlurEffect, *source);
    ASSERT_TRUE(shadow && blur);
    // The order matters as well as the ids: the shadow was added first, and the vector comparisons
    // below fail if the two change places.
    const std::vector<GUID> effects{shadow->id(), blur->id()};
    ASSERT_EQ(source->effects, effects);

    rasterizeLayer(editor(), {source->id()});

    const auto rasterized = std::dynamic_pointer_cast<PixelLayer>(clip().layers[drawing->layers.back()]);
    ASSERT_TRUE(rasterized);
    EXPECT_EQ(rasterized->effects, effects);
    // The link runs both ways: the layer lists its effects and each effect names its target. Both
    // sides must move to the new id, or the effects would still point at the deleted source.
    EXPECT_EQ(clip().layers[shadow->id()]->effectTargetId, rasterized->id());
    EXPECT_EQ(clip().layers[blur->id()]->effectTargetId, rasterized->id());
    EXPECT_EQ(imageOf(rasterized->id()).area, IntRect(10, 8, 20, 16)) << "drawn without its effects";

    (void)history().undo();
    const auto restored = clip().layers[source->id()];
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->effects, effects);
    // The effects kept their ids throughout, so undo has to turn their targets back to the source
    // as well as restore the source's list.
    EXPECT_EQ(clip().layers[shadow->id()]->effectTargetId, source->id());
    EXPECT_EQ(clip().layers[blur->id()]->effectTargetId, source->id());
}

TEST_F(RasterizeFixture, RasterizingEffectsBakesThemIntoThePixels) {
    const auto source = square("shape", Rect(40, 30, 20, 16));
    // Asked before and after the blur is added, so the answer is seen to depend on the effect,
    // with the layer itself unchanged.
    EXPECT_FALSE(canRasterizeEffectsOn(editor(), *source)) << "no effects";
    const auto blur = addEffect(editor(), LayerType::gaussianBlurEffect, *source);
    ASSERT_TRUE(blur);
    ASSERT_TRUE(canRasterizeEffectsOn(editor(), *source));
    // Rendered with the blur in place, since that is the look the baked pixels have to reproduce.
    const std::vector<uint32_t> before = renderClip(1);

    rasterizeEffects(editor(), source->id());

    EXPECT_FALSE(clip().layers[source->id()]);
    EXPECT_FALSE(clip().layers[blur->id()]) << "the effect goes with its layer";
    const auto rasterized = std::dynamic_pointer_cast<PixelLayer>(clip().layers[drawing->layers.back()]);
    ASSERT_TRUE(rasterized);
    // The effects list is optional, so both a missing list and an empty one count as having no
    // effects.
    EXPECT_FALSE(rasterized->effects && !rasterized->effects->empty());
    const IntRect area = imageOf(rasterized->id()).area;
    // At least the shape: the blur's own drawing, when there is one, spreads it further.
    EXPECT_TRUE(area.size.x >= 20 && area.size.y >= 16) << area.description();
    // Baked effects are allowed a small deviation, one pixel in twenty of the result's area. For
    // an area of just the shape that is 20 * 16 / 20 = 16 pixels, and a blur that spreads further
    // raises the bound with it.
    EXPECT_LE(differingPixels(renderClip(1), before), area.size.x * area.size.y / 20);
    EXPECT_EQ(HistoryManager::getEditName(history().undoStack().back()), "action.rasterize_effects");
}

TEST_F(RasterizeFixture, AnimationLayersBecomeOneSingleFrameDrawingPerFrameWithTheSourcesHidden) {
    // Frames 1–2 show one square, 3–4 another; a second timeline layer overlaps from frame 2 to 6.
    drawing->end = 2;
    // Start and end are both inclusive: the first drawing was cut to end at 2 so that this one can
    // take frames 3 and 4 without overlapping it.
    const auto second = addDrawing(clip(), static_cast<StandardAnimationLayer&>(*clip().layers[GUID("paint")]),
                                   "paint.3", 3, 4);
    square("a", Rect(4, 4, 16, 16));
    square("b", Rect(80, 50, 12, 10), second.get());
    // Together the two layers cover frames 1 to 6: "paint" alone at 1, both from 2 to 4, "top"
    // alone at 5 and 6. That is why six drawings are expected below.
    const auto top = addTimelineLayer(clip(), "top", {{2, 6}});
    // Blue over the red square where they overlap: the top layer is drawn last.
    square("c", Rect(10, 10, 30, 6), clip().drawings[GUID("top.2")].get())->shapes[0].fill = Fill::color({0, 0, 1, 1});
    std::vector<std::vector<uint32_t>> before;
    for (int64_t f = 1; f <= 6; ++f) before.push_back(renderClip(f));
    // Index 1 is frame 2, and the pixel is x 12, y 12, inside both the red square (4 to 20 each
    // way) and the blue bar (x 10 to 40, y 10 to 16). It shows that the stacking order is visible
    // in the reference.
    ASSERT_EQ(before[1][size_t(12 * clipSize().x + 12)], 0xFF0000FFu) << "blue covers red at frame 2";
    const size_t steps = history().undoStack().size();
    const size_t timelineLayers = clip().data.animationLayerOrder.size();

    auto task = rasterizeAnimationLayers(editor(), {GUID("paint"), GUID("top")}, std::make_shared<Progress>());
    // The task advances through work on the main queue, so the test has to drain that queue until
    // it reports done; reading the result earlier would find no finished layer.
    testkit::drainUntil([&] { return task.isDone(); });
    ASSERT_TRUE(task.isDone());

    const auto result = rasterizedTimeline();
    ASSERT_TRUE(result);
    // The number in the name is the count of timeline layers from before the command, so it has to
    // be read before the new layer joins the order.
    EXPECT_EQ(result->name, "Layer " + std::to_string(timelineLayers));
    EXPECT_FALSE(clip().layers[GUID("paint")]->visible);
    EXPECT_FALSE(top->visible);
    ASSERT_EQ(result->drawings.size(), 6u);
    for (int64_t f = 1; f <= 6; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        // Drawings are listed in frame order from index 0, so frame f is at f - 1. Start and end
        // both equal to f make it a single-frame drawing.
        const auto d = clip().getDrawing(result->drawings[size_t(f - 1)]);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->start, f);
        EXPECT_EQ(d->end, f);
        ASSERT_EQ(pixelLayersOf(*d).size(), 1u);
        const std::vector<uint32_t> frame = renderClip(f);
        EXPECT_EQ(differingPixels(frame, before[size_t(f - 1)]), 0);
        if (const auto differing = imageMagickDifferingPixels(before[size_t(f - 1)], frame, clipSize()))
            EXPECT_EQ(*differing, 0);
    }
    // Hiding two layers and adding a third with six drawings still makes one history entry, so the
    // single undo below takes all of it back.
    ASSERT_EQ(history().undoStack().size(), steps + 1);
    EXPECT_EQ(HistoryManager::getEditName(history().undoStack().back()), "action.rasterize_layer");

    (void)history().undo();
    EXPECT_FALSE(clip().layers[result->id()]);
    EXPECT_TRUE(clip().layers[GUID("paint")]->visible);
    EXPECT_TRUE(top->visible);
    for (int64_t f = 1; f <= 6; ++f) EXPECT_EQ(differingPixels(renderClip(f), before[size_t(f - 1)]), 0) << f;
}

TEST_F(RasterizeFixture, AKeyframedLayerIsRasterizedAsItFadesFrameByFrame) {
    const auto moving = square("moving", Rect(10, 10, 12, 12));
    moving->keyframes = KeyframeData{};
    KeyframeChannelData opacity;
    opacity.insertKeyframe(0, EasingCurve::linear(), KeyframeSingleValue{0.25f}, 0);
    // Linear from 0.25 to 1 over three frames is a rise of 0.25 a frame, so no two of the four
    // frames have the same opacity.
    opacity.insertKeyframe(3, EasingCurve::linear(), KeyframeSingleValue{1.0f}, 1);
    moving->keyframes->set(KeyframeChannel::channel("op"), std::move(opacity));
    // The keyframes were written straight into the model and not through a command, so the clip is
    // told of the change by hand before it is rendered.
    clip().markLayerAsUpdated(moving->id());
    std::vector<std::vector<uint32_t>> before;
    for (int64_t f = 1; f <= 4; ++f) before.push_back(renderClip(f));
    // If the first and last frame looked the same, repeating one image for all frames would pass
    // the comparisons below.
    ASSERT_NE(differingPixels(before[0], before[3]), 0) << "the layer fades in";

    auto task = rasterizeAnimationLayers(editor(), {GUID("paint")}, std::make_shared<Progress>());
    testkit::drainUntil([&] { return task.isDone(); });
    const auto result = rasterizedTimeline();
    ASSERT_TRUE(result);
    ASSERT_EQ(result->drawings.size(), 4u);
    for (int64_t f = 1; f <= 4; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        const auto layers = pixelLayersOf(*clip().getDrawing(result->drawings[size_t(f - 1)]));
        ASSERT_EQ(layers.size(), 1u);
        // Fading changes the alpha but not the extent, so even the faintest frame is cropped to
        // the same 12 by 12 square.
        EXPECT_EQ(imageOf(layers[0]->id()).area, IntRect(10, 10, 12, 12));
        EXPECT_EQ(differingPixels(renderClip(f), before[size_t(f - 1)]), 0);
    }
}

// A frame that draws what the frame before drew takes a copy of that frame's pixels, in a
// texture of its own; a layer that its group moves from frame to frame is rendered at each.
TEST_F(RasterizeFixture, FramesThatDrawAlikeTakeCopiesAndMovedOnesAreRenderedAgain) {
    // "paint" shows one slanted triangle over frames 1–4: anti-aliased, so rendered 17 times.
    const auto triangle = addSquare(clip(), *drawing, "triangle");
    VectorLayerShape slanted = squareShape(Rect(0, 0, 1, 1));
    // The corners span x 10 to 70 and y 8 to 60, which gives the 60 by 52 area expected from the
    // rasterized frames.
    slanted.path.subpaths[0].controlPoints = {{{10, 8}, {}, {}}, {{70, 20}, {}, {}}, {{24, 60}, {}, {}}};
    triangle->shapes.push_back(slanted);
    // "carried" sits in a group keyed to move it right by 6 units a frame.
    const auto carried = addTimelineLayer(clip(), "carried", {{1, 4}});
    square("carried square", Rect(4, 64, 10, 8), clip().drawings[GUID("carried.1")].get());
    auto carrier = std::make_shared<GroupLayer>(GUID("carrier"));
    carrier->children = {carried->id()};
    carried->parentGroupId = carrier->id();
    clip().layers.add(carrier);
    // The group takes over the row of "carried", which is then reached through the group's
    // children and not listed a second time at the top level.
    std::replace(clip().data.animationLayerOrder.begin(), clip().data.animationLayerOrder.end(), carried->id(),
                 carrier->id());
    clip().markLayerAsAdded(carrier->id());
    KeyframeChannelData x;
    x.insertKeyframe(0, EasingCurve::linear(), KeyframeSingleValue{0.0f}, 0);
    // 18 units over three frames is 6 a frame, with key 0 falling on frame 1. The square that
    // starts at x 4 is therefore at 4, 10, 16 and 22 on frames 1 to 4.
    x.insertKeyframe(3, EasingCurve::linear(), KeyframeSingleValue{18.0f}, 1);
    carrier->keyframes = KeyframeData{};
    carrier->keyframes->set(KeyframeChannel::channel("x"), std::move(x));
    std::vector<std::vector<uint32_t>> before;
    for (int64_t f = 1; f <= 4; ++f) before.push_back(renderClip(f));

    const auto rasterize = [&](const GUID& layer) {
        auto task = rasterizeAnimationLayers(editor(), {layer}, std::make_shared<Progress>());
        for (int i = 0; i < 10000 && !task.isDone(); ++i) dispatch::drainMainQueue();
        const auto result = rasterizedTimeline();
        std::vector<std::shared_ptr<PixelLayer>> frames;
        // A frame whose drawing does not hold exactly one pixel layer is skipped, so the callers'
        // check for four entries also covers that rule.
        if (result)
            for (const GUID& d : result->drawings)
                if (const auto layers = pixelLayersOf(*clip().getDrawing(d)); layers.size() == 1) frames.push_back(layers[0]);
        return frames;
    };

    const auto still = rasterize(GUID("paint"));
    ASSERT_EQ(still.size(), 4u);
    const LayerImage first = imageOf(still[0]->id());
    // Guards the comparisons that follow: four empty images would be equal to each other too.
    ASSERT_TRUE(hasPixels(first.area));
    EXPECT_EQ(first.area, IntRect(10, 8, 60, 52));
    std::unordered_set<GUID> textures;
    for (const auto& layer : still) {
        const LayerImage image = imageOf(layer->id());
        EXPECT_EQ(image.area, first.area);
        // Compared exactly, without the one-step tolerance, because a copy has to carry the same
        // words.
        EXPECT_EQ(image.pixels, first.pixels);
        // The set merges repeated ids, so its size falls below 4 as soon as two frames share a
        // texture.
        textures.insert(textureOf(*layer)->texture.id());
    }
    EXPECT_EQ(textures.size(), 4u) << "each frame owns its texture";
    (void)history().undo();
    for (int64_t f = 1; f <= 4; ++f) EXPECT_EQ(differingPixels(renderClip(f), before[size_t(f - 1)]), 0) << f;

    // Each frame's pixels where the group had carried the square by then.
    const auto moved = rasterize(carried->id());
    ASSERT_EQ(moved.size(), 4u);
    for (int64_t f = 1; f <= 4; ++f)
        EXPECT_EQ(imageOf(moved[size_t(f - 1)]->id()).area, IntRect(4 + 6 * (f - 1), 64, 10, 8)) << "frame " << f;
}

TEST_F(RasterizeFixture, AFrameShowingNothingKeepsAPixelLayerWithoutTexture) {
    drawing->start = 0;  // content from frame 0: the range starts at frame 1
    drawing->end = 3;
    square("corner", Rect(100, 70, 8, 8));
    // The drawing now covers frames 0 and 1, and the empty one added next takes 2 and 3. Since the
    // range starts at 1, the result has three drawings and not four.
    clip().drawings[GUID("paint.1")]->end = 1;
    addDrawing(clip(), static_cast<StandardAnimationLayer&>(*clip().layers[GUID("paint")]), "paint.empty", 2, 3);

    auto task = rasterizeAnimationLayers(editor(), {GUID("paint")}, std::make_shared<Progress>());
    testkit::drainUntil([&] { return task.isDone(); });
    const auto result = rasterizedTimeline();
    ASSERT_TRUE(result);
    ASSERT_EQ(result->drawings.size(), 3u);
    EXPECT_EQ(clip().getDrawing(result->drawings[0])->start, 1);
    const auto first = pixelLayersOf(*clip().getDrawing(result->drawings[0]));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(imageOf(first[0]->id()).area, IntRect(100, 70, 8, 8));
    const auto empty = pixelLayersOf(*clip().getDrawing(result->drawings[1]));
    ASSERT_EQ(empty.size(), 1u);
    // The pixel layer is there but has no texture, so a blank frame keeps the same structure as
    // the others and code that reads it must accept the missing texture.
    EXPECT_FALSE(textureOf(*empty[0]));
}

TEST_F(RasterizeFixture, SelectionsWithoutRasterizableLayersChangeNothing) {
    square("a", Rect(4, 4, 16, 16));
    auto audio = addTimelineLayer(clip(), "audio", {{1, 4}});
    // The layer has a drawing over frames 1 to 4 like the others; this flag is what sets it apart
    // from a layer that can be rasterized.
    audio->isAudioLayer = true;
    const size_t steps = history().undoStack().size();
    const size_t layers = clip().layers.count();
    const auto progress = std::make_shared<Progress>();
    auto task = rasterizeAnimationLayers(editor(), {GUID("audio"), GUID("nowhere")}, progress);
    testkit::drainUntil([&] { return task.isDone(); });
    EXPECT_TRUE(task.isDone());
    EXPECT_EQ(history().undoStack().size(), steps);
    EXPECT_EQ(clip().layers.count(), layers);
    // The progress reaches 1 although nothing was done, so whoever watches it sees the work end.
    EXPECT_EQ(progress->globalValue(), 1);
}

TEST_F(RasterizeFixture, AGroupAndItsChildAreRasterizedOnce) {
    auto group = std::make_shared<GroupLayer>(GUID("group"));
    clip().layers.add(group);
    auto& order = clip().data.animationLayerOrder;
    // "paint" moves from the top-level order into the group. The group's child list and the
    // child's parent id are set together because they describe the same link from both ends.
    std::erase(order, GUID("paint"));
    order.push_back(group->id());
    group->children.push_back(GUID("paint"));
    clip().layers[GUID("paint")]->parentGroupId = group->id();
    clip().markLayerAsAdded(group->id());
    square("a", Rect(4, 4, 16, 16));
    const std::vector<uint32_t> before = renderClip(1);

    // The selection names the group and also its child, which the group already brings along.
    auto task = rasterizeAnimationLayers(editor(), {group->id(), GUID("paint")}, std::make_shared<Progress>());
    testkit::drainUntil([&] { return task.isDone(); });
    const auto result = rasterizedTimeline();
    ASSERT_TRUE(result);
    EXPECT_FALSE(group->visible);
    EXPECT_TRUE(clip().layers[GUID("paint")]->visible) << "the child is covered by its group, not hidden itself";
    EXPECT_EQ(differingPixels(renderClip(1), before), 0);
}

TEST_F(RasterizeFixture, TheNewLayerLiesDirectlyAboveTheTopMostRasterizedLayer) {
    // Timeline rows bottom first: whatever the clip starts with, then paint, mid and top; the
    // group "box" holds low and high.
    square("a", Rect(4, 4, 16, 16));
    addTimelineLayer(clip(), "mid", {{1, 2}});
    addTimelineLayer(clip(), "top", {{1, 2}});
    const auto low = addTimelineLayer(clip(), "low", {{1, 2}});
    const auto high = addTimelineLayer(clip(), "high", {{1, 2}});
    auto box = std::make_shared<GroupLayer>(GUID("box"));
    clip().layers.add(box);
    auto& order = clip().data.animationLayerOrder;
    std::erase(order, low->id());
    std::erase(order, high->id());
    order.insert(order.begin(), box->id());
    box->children = {low->id(), high->id()};
    low->parentGroupId = high->parentGroupId = box->id();
    clip().markLayerAsAdded(box->id());
    // A copy, whereas order stays a reference to the clip's live list; after each undo the two are
    // compared.
    const std::vector<GUID> rows = order;

    struct Case {
        const char* name;
        std::unordered_set<GUID> layers;
        std::vector<GUID>* list;  // the group's children when none
        GUID below;
    };
    const Case cases[] = {
        {"one row under others", {GUID("paint")}, &order, GUID("paint")},
        {"two rows: above the upper", {GUID("paint"), GUID("mid")}, &order, GUID("mid")},
        {"the top row", {GUID("top")}, &order, GUID("top")},
        {"the lower child of a group", {low->id()}, nullptr, low->id()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = rasterizeAnimationLayers(editor(), c.layers, std::make_shared<Progress>());
        testkit::drainUntil([&] { return task.isDone(); });
        const auto result = rasterizedTimeline();
        ASSERT_TRUE(result);
        // The group is looked up by id again after the command, and its children are read from
        // what the clip holds at that point.
        const auto group = std::dynamic_pointer_cast<GroupLayer>(clip().layers[GUID("box")]);
        ASSERT_TRUE(group);
        const std::vector<GUID>& list = c.list ? *c.list : group->children;
        const auto at = std::find(list.begin(), list.end(), c.below);
        ASSERT_NE(at, list.end());
        // Checked before the next element is read. It matters most for "top", which ends the list
        // unless the new layer was placed behind it.
        ASSERT_NE(at + 1, list.end());
        EXPECT_EQ(*(at + 1), result->id());
        (void)history().undo();
        // Besides testing undo, this gives the next case the same starting rows.
        EXPECT_EQ(order, rows);
        const auto restored = std::dynamic_pointer_cast<GroupLayer>(clip().layers[GUID("box")]);
        ASSERT_TRUE(restored);
        EXPECT_EQ(restored->children, (std::vector<GUID>{low->id(), high->id()}));
    }
}

TEST_F(RasterizeFixture, TheProgressScreenRunsOneAsynchronousEditAtATime) {
    square("a", Rect(4, 4, 16, 16));
    const size_t timelineLayers = clip().data.animationLayerOrder.size();
    rasterizeAnimationLayersWithProgressScreen(editor(), {{GUID("paint")}});
    // The edit starts once the screen has slid in, which may take a display frame past the
    // transition's length.
    wait(ui::ViewController::TRANSITION_DURATION);
    ASSERT_TRUE(waitUntil([&] { return editor().currentAsyncEditTask() != nullptr; }));
    const auto progressScreen = std::dynamic_pointer_cast<ProgressViewController>(screen->host->presentedViewController());
    ASSERT_TRUE(progressScreen);
    EXPECT_EQ(progressScreen->taskName(), "Rasterizing layers");
    // The screen does not dismiss itself on reaching the end, yet it has to be gone once the edit
    // is over, which is checked after finishAsyncEdit().
    EXPECT_FALSE(progressScreen->autoDismiss);
    EXPECT_FALSE(progressScreen->canCancel());

    // The second request comes while the first edit is still running. It must be dropped and not
    // queued: the same screen stays up, and the timeline ends with one more layer, not two.
    rasterizeAnimationLayersWithProgressScreen(editor(), {{GUID("paint")}});
    EXPECT_EQ(screen->host->presentedViewController(), progressScreen) << "no second screen";

    finishAsyncEdit();
    EXPECT_FALSE(screen->host->presentedViewController()) << "the screen is dismissed";
    // The test's own shared pointer keeps the dismissed screen alive, so its last value can still
    // be read.
    EXPECT_EQ(progressScreen->shownValue(), 1);
    const auto result = rasterizedTimeline();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->drawings.size(), 4u);
    EXPECT_EQ(clip().data.animationLayerOrder.size(), timelineLayers + 1) << "the ignored request made no second layer";
}

TEST_F(RasterizeFixture, ClearingSelectedAnimationLayersEmptiesTheirDrawings) {
    square("a", Rect(4, 4, 16, 16));
    auto other = addTimelineLayer(clip(), "other", {{1, 2}});
    square("b", Rect(30, 30, 4, 4), clip().drawings[GUID("other.1")].get());
    // The command takes its layers from the editor's selection: "paint" is the primary one from
    // SetUp, and "other" is added here as a secondary one.
    state().secondarySelectedAnimationLayers = {other->id()};

    clearSelectedAnimationLayers(editor());

    EXPECT_TRUE(drawing->layers.empty());
    EXPECT_TRUE(clip().drawings[GUID("other.1")]->layers.empty());
    EXPECT_TRUE(clip().layers[GUID("paint")] && clip().layers[other->id()]) << "the layers stay";
    (void)history().undo();
    // Undo brings back the drawing's list with the square's original id, so the same layer is
    // referenced again and not a replacement.
    EXPECT_EQ(clip().drawings[GUID("paint.1")]->layers, std::vector<GUID>{GUID("a")});
}

}  // namespace
}  // namespace pemlark::test
