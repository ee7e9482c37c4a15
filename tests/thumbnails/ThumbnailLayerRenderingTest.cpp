// Layer thumbnails: the layer alone, fitted, kept while not older, dropped when empty, read from
// its stored picture, and not told to a row scrolled away.
#include "tests/thumbnails/ThumbnailRenderingTestSupport.hpp"

#include "engine/gpu/Geometry.hpp"
#include "engine/model/layers/effects/DropShadowEffect.hpp"

#include <gtest/gtest.h>

#include <array>

namespace pemlark::thumbnailrenderingtest {
namespace {

// Three refreshes of one key run in turn: the first has to draw although the box is hidden, the
// second has to answer from the entry, and the third has to draw again once the layer's date has
// moved on.
TEST_F(LayerThumbnails, AHiddenLayerIsRenderedFittedAndKeptWhileItsDateIsNotLater) {
    box->visible = false;
    ThumbnailImage picture;
    ASSERT_NO_FATAL_FAILURE(refreshRendered(key, picture));
    EXPECT_EQ(picture->width(), 80);
    EXPECT_EQ(picture->height(), 20);
    // The box fills its bounds: every pixel is its red (BGRA).
    const auto& pixels = picture->pixels().pixels;
    // Four bytes make a pixel, so i + 2 is red, i + 3 alpha and i blue, and i / 4 in a failure
    // message is the pixel's index. A single background pixel along an edge would fail here, so
    // the loop checks the fit as well as the colour.
    for (size_t i = 0; i < pixels.size(); i += 4) {
        ASSERT_EQ(std::to_integer<int>(pixels[i + 2]), 255) << i / 4;
        ASSERT_EQ(std::to_integer<int>(pixels[i + 3]), 255) << i / 4;
        ASSERT_EQ(std::to_integer<int>(pixels[i]), 0) << i / 4;
    }
    EXPECT_EQ(box->drawnWith.back().renderData->frame(), 3);  // the drawing's first frame
    EXPECT_TRUE(box->drawnWith.back().ignoreVisibilityState);

    // Nothing changed: the entry's picture is kept, nothing drawn.
    const size_t draws = box->drawnWith.size();
    refresh(key);
    EXPECT_EQ(heard->states.back(), OnUpdateState::refreshThumbnailAlreadyCaptured);
    EXPECT_EQ(heardThumbnail(1)->image(), picture);
    EXPECT_EQ(box->drawnWith.size(), draws);

    // A later change of the layer draws it again.
    box->lastModifiedDate = Date{Date::now().timeIntervalSince1970 + 5};
    refresh(key);
    EXPECT_EQ(heard->states.back(), OnUpdateState::refreshThumbnailRendered);
    EXPECT_GT(box->drawnWith.size(), draws);
}

// A hidden layer with an effect is drawn through it, as without one: its picture is the box, not
// an empty one.
TEST_F(LayerThumbnails, AHiddenLayerWithAnEffectIsRenderedThroughIt) {
    auto shadow = std::make_shared<DropShadowEffect>(GUID("shadow"));
    // With no blur, no offset and full opacity the shadow lies exactly under the box, so the
    // sampled pixel stays the box's red.
    shadow->radius = 0;
    shadow->offset = {0, 0};
    shadow->opacity = 1;
    shadow->effectTargetId = box->id();
    box->effects = std::vector<GUID>{shadow->id()};
    clip->layers.add(shadow);
    box->visible = false;
    ThumbnailImage picture;
    ASSERT_NO_FATAL_FAILURE(refreshRendered(key, picture));
    const auto& pixels = picture->pixels().pixels;
    ASSERT_FALSE(pixels.empty());
    // Dividing by 8 before multiplying by 4 keeps the index on the first byte of a pixel: 80 x 20
    // pixels are 6,400 bytes, which gives byte 3,200, pixel 800, where row 10 starts.
    const size_t middle = (pixels.size() / 8) * 4;
    EXPECT_EQ(std::to_integer<int>(pixels[middle + 2]), 255);
    EXPECT_EQ(std::to_integer<int>(pixels[middle + 3]), 255);
    EXPECT_TRUE(box->drawnWith.back().ignoreVisibilityState);
}

// A box drawn as a composite of a solid texture in its blend mode and opacity, as pixel layers
// draw, unless the render overrides them.
class BlendedBoxLayer final : public test::BoxLayer {
public:
    BlendedBoxLayer(GUID id, Rect b, TextureHandle texture)
        : BoxLayer(std::move(id), LayerType::pixel, b), mTexture(std::move(texture)) {}
    [[nodiscard]] std::optional<Rect> calculateBoundsInWorldSpace(
        BoundsQueryContext& context, const std::optional<AffineTransform>& concatenatedWith) const override {
        // The local rectangle goes through the layer's world transform first and the caller's
        // second, and the enclosing box is taken last. renderData must not be null here.
        return bounds.aabbAfterTransform(concatenatedWith * getLocalToWorld(*context.renderData));
    }
    void render(const LayerRenderContext& context, const LayerRenderOverrideContext* overrides,
                RenderQueue& queue) const override {
        // The aliasing constructor with an empty owner makes a shared_ptr that neither counts nor
        // deletes the quad, so the quad has to outlive the queue. The transform stretches it over
        // the bounds: for {20, 0, 20, 20} it takes (0, 0) to (20, 0) and (1, 1) to (40, 20).
        CompositeNode composite(std::shared_ptr<const Geometry<CompositeVertex>>(std::shared_ptr<void>(), &GeometryLib::quad()),
                                context.viewProjection *
                                    AffineTransform{bounds.size.x, 0, 0, bounds.size.y, bounds.origin.x, bounds.origin.y},
                                mTexture);
        // Blend mode and opacity fall back separately: an override that sets one of them leaves
        // the other to the layer, and a null override context leaves both.
        composite.blendMode = overrides && overrides->blendMode ? *overrides->blendMode : blendMode;
        composite.opacity = overrides && overrides->opacity ? *overrides->opacity : opacity;
        queue.push(std::move(composite));
    }

private:
    TextureHandle mTexture;
};

// The picture shows the layer without its own opacity and blend mode; a pass-through group's
// children still blend with each other: yellow paper under a cyan multiply box is green.
TEST_F(LayerThumbnails, AGroupsChildrenKeepTheirBlendModesInItsPicture) {
    // Fills a 4 x 4 texture with 16 opaque pixels of one colour. It comes back captured, which is
    // why the test releases both textures at its end.
    const auto solid = [&](uint8_t b, uint8_t g, uint8_t r) {
        auto t = getAndCaptureTexture(resources(), TextureDescriptor::create({4, 4}, TexturePixelFormat::bgra8));
        std::vector<std::byte> bytes;
        for (int i = 0; i < 16; ++i) bytes.insert(bytes.end(), {std::byte(b), std::byte(g), std::byte(r), std::byte(255)});
        Texture::write(bytes, *t, std::nullopt, 0);
        return t;
    };
    const auto yellow = solid(0, 255, 255), cyan = solid(255, 255, 0);
    // The paper spans x 0 to 40 and the ink x 20 to 40, so the left half shows paper alone and the
    // right half shows the blend. Together they are 40 x 20, which the picture shows at twice the
    // size, 80 x 40.
    auto paper = std::make_shared<BlendedBoxLayer>(GUID("paper"), Rect{0, 0, 40, 20}, yellow->handle());
    paper->blendMode = BlendMode::normal;
    paper->opacity = 1;
    auto ink = std::make_shared<BlendedBoxLayer>(GUID("ink"), Rect{20, 0, 20, 20}, cyan->handle());
    ink->blendMode = BlendMode::multiply;
    ink->opacity = 1;
    auto group = std::make_shared<GroupLayer>(GUID("group"));
    group->blendMode = BlendMode::passthrough;
    group->opacity = 0.5f;
    // The order counts: the ink has to be drawn after the paper, since a normal paper drawn last
    // would cover it and leave the right half yellow.
    group->children = {paper->id(), ink->id()};
    group->drawingId = GUID("group-drawing");
    clip->drawings.add(std::make_shared<AnimationDrawing>(*group->drawingId, group->id(), 3, 5));
    for (const auto& layer : std::vector<std::shared_ptr<BaseLayer>>{paper, ink, group}) clip->layers.add(layer);
    for (const BlendMode mode : {BlendMode::passthrough, BlendMode::normal}) {
        SCOPED_TRACE(mode == BlendMode::passthrough ? "pass-through at half opacity" : "normal");
        group->blendMode = mode;
        group->opacity = mode == BlendMode::passthrough ? 0.5f : 1.0f;
        // The second round's date is 10 s ahead and the first's 5 s, so the group counts as
        // changed again and the first round's picture is not kept.
        group->lastModifiedDate = Date{Date::now().timeIntervalSince1970 + (mode == BlendMode::normal ? 10 : 5)};
        const LayerThumbnailHandle k = LayerThumbnail::handle(group->id(), clip->id(), project->id());
        heard->states.clear();
        heard->thumbnails.clear();
        manager->layerThumbnails.requestThumbnail(k, thumbnailtest::listener<ThumbnailManager::LayerThumbnails>(heard),
                                                  *manager);
        // In the second round the group already has a picture, and the request can answer with it
        // at once. Clearing here leaves just what the refresh itself reports.
        heard->states.clear();
        heard->thumbnails.clear();
        ThumbnailImage picture;
        ASSERT_NO_FATAL_FAILURE(refreshRendered(k, picture));
        ASSERT_EQ(picture->width(), 80);
        ASSERT_EQ(picture->height(), 40);
        const auto& pixels = picture->pixels().pixels;
        // Rows follow each other without a gap, so (60, 20) is pixel 20 * 80 + 60 = 1,660 and
        // starts at byte 6,640. At twice the size it shows the group's x 30, inside the ink; x 20
        // shows the group's x 10, outside it.
        const auto pixel = [&](int64_t x, int64_t y) {
            const size_t i = size_t(y * picture->width() + x) * 4;
            return std::array<int, 4>{std::to_integer<int>(pixels[i]), std::to_integer<int>(pixels[i + 1]),
                                      std::to_integer<int>(pixels[i + 2]), std::to_integer<int>(pixels[i + 3])};
        };
        EXPECT_EQ(pixel(20, 20), (std::array<int, 4>{0, 255, 255, 255})) << "the paper alone, at full opacity";
        // Multiplying channel by channel, yellow (0, 255, 255) and cyan (255, 255, 0) leave 255 in
        // green alone.
        EXPECT_EQ(pixel(60, 20), (std::array<int, 4>{0, 255, 0, 255})) << "the ink multiplied into the paper";
    }
    resources().release(*yellow);
    resources().release(*cyan);
}

TEST_F(LayerThumbnails, LayersWithoutADrawingOrLeftOutOfTheClipGetNoCallback) {
    // Without a drawing the refresh makes no resource for the key, which the last check of the
    // test reads from the resource manager.
    box->drawingId.reset();
    refresh(key);
    const LayerThumbnailHandle gone = LayerThumbnail::handle(GUID("gone"), clip->id(), project->id());
    manager->layerThumbnails.requestThumbnail(gone, thumbnailtest::listener<ThumbnailManager::LayerThumbnails>(heard),
                                              *manager);
    heard->states.clear();
    refresh(gone);
    EXPECT_TRUE(heard->states.empty());
    EXPECT_FALSE(resources().isResourceLoaded(key));
}

TEST_F(LayerThumbnails, EmptyLayersAndPlaceholdersDropTheirPicture) {
    struct Case {
        const char* label;
        Rect bounds;
        LayerType kind;
        bool hadPicture;
        OnUpdateState state;
        // False for the placeholders, whose date after the refresh is left unchecked.
        bool lastModifiedIsLayerDate;
    };
    // "Too thin to show" has an area but no visible height: fitted to the 80 pixels of width the
    // other pictures have, 1000 x 5 comes to 0.4 of a pixel.
    const Case cases[] = {
        {"no content", {5, 5, 0, 0}, LayerType::pixel, true, OnUpdateState::refreshThumbnailRendered, true},
        {"zero height", {5, 5, 100, 0}, LayerType::pixel, true, OnUpdateState::refreshThumbnailRendered, true},
        {"too thin to show", {0, 0, 1000, 5}, LayerType::pixel, true, OnUpdateState::refreshThumbnailRendered, true},
        {"off to infinity", {0, 0, std::numeric_limits<float>::infinity(), 5}, LayerType::pixel, true,
         OnUpdateState::refreshThumbnailRendered, true},
        {"placeholder with a picture", {0, 0, 50, 50}, LayerType::placeholder, true,
         OnUpdateState::refreshThumbnailRendered, false},
        {"placeholder without", {0, 0, 50, 50}, LayerType::placeholder, false, OnUpdateState::refreshThumbnailCached,
         false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string name = "layer" + std::to_string(n++);
        auto layer = std::make_shared<test::BoxLayer>(GUID(name), c.kind, c.bounds);
        layer->drawingId = GUID(name + "-d");
        clip->drawings.add(std::make_shared<AnimationDrawing>(*layer->drawingId, layer->id(), 1, 1));
        clip->layers.add(layer);
        layer->lastModifiedDate = Date{1000};
        const LayerThumbnailHandle k = LayerThumbnail::handle(layer->id(), clip->id(), project->id());
        // Made before the request and held until after the refresh, so the refresh finds this very
        // resource; the pointer comparison below would fail if it made another.
        auto thumbnail = ThumbnailManager::createThumbnailResource<LayerThumbnail>(resources(), k);
        if (c.hadPicture) thumbnail->setImage(thumbnailtest::solidImage(4, 4, 1, 2, 3));
        thumbnail->setLastModifiedDate(Date{500});  // stale
        heard->states.clear();
        heard->thumbnails.clear();
        manager->layerThumbnails.requestThumbnail(k, thumbnailtest::listener<ThumbnailManager::LayerThumbnails>(heard),
                                                  *manager);
        heard->states.clear();
        heard->thumbnails.clear();
        refresh(k);
        resources().release(*thumbnail);
        ASSERT_EQ(heard->states.size(), 1u);
        EXPECT_EQ(heard->thumbnails[0], thumbnail);
        EXPECT_EQ(heard->states[0], c.state);
        EXPECT_FALSE(thumbnail->image());
        if (c.lastModifiedIsLayerDate) {
            EXPECT_EQ(thumbnail->lastModifiedDate(), Date{1000});
        }
        // The picture is dropped on the bounds or the kind of the layer, without a trial render.
        EXPECT_TRUE(layer->drawnWith.empty());
    }
}

TEST_F(LayerThumbnails, AStoredPictureNotOlderThanTheClipIsLoadedInsteadOfRendering) {
    // The stored picture is green and the box is red, so the green byte tells which of them ended
    // up in the thumbnail.
    const auto png = thumbnailtest::solidImage(80, 20, 0, 255, 0)->encodePNG();
    ASSERT_TRUE(png);
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older ? "older than the clip" : "newer than the clip");
        // Each round has a box of its own, so the second cannot be answered from the first one's
        // thumbnail.
        const auto layer = addBox(older ? "stale" : "fresh", Rect{0, 0, 100, 25});
        const LayerThumbnailHandle k = LayerThumbnail::handle(layer->id(), clip->id(), project->id());
        const std::filesystem::path file = ProjectPaths::pathForLayerThumbnail(k.layerId, k.projectId);
        std::filesystem::create_directories(file.parent_path());
        {
            // The stream closes at the end of this block, so the bytes are in the file before the
            // refresh looks for it.
            std::ofstream out(file, std::ios::binary);
            out.write(reinterpret_cast<const char*>(png.value().data()), std::streamsize(png.value().size()));
        }
        // The clip changed 10 s after the file, or 10 s before it.
        clip->setLastModifiedDate(Date{Date::now().timeIntervalSince1970 + (older ? 10 : -10)});
        manager->layerThumbnails.requestThumbnail(k, thumbnailtest::listener<ThumbnailManager::LayerThumbnails>(heard),
                                                  *manager);
        heard->states.clear();
        heard->thumbnails.clear();
        refresh(k);
        // A loaded picture is reported as rendered too; the checks below, not the state, tell the
        // two ways apart.
        ASSERT_EQ(heard->states, (std::vector<OnUpdateState>{OnUpdateState::refreshThumbnailRendered}));
        const auto thumbnail = heardThumbnail();
        ASSERT_TRUE(thumbnail->image());
        const int green = std::to_integer<int>(thumbnail->image()->pixels().pixels[1]);
        EXPECT_EQ(green, older ? 0 : 255);
        EXPECT_EQ(layer->drawnWith.empty(), !older);
        // A picture read from the file brings a persisted date with it, while one just drawn has
        // none yet.
        EXPECT_EQ(thumbnail->lastPersistedDate().has_value(), !older);
    }
}

TEST_F(LayerThumbnails, ARowScrolledAwayDuringTheRenderHearsNothing) {
    const dispatch::MainTask task = manager->updateLayerThumbnail(key);
    ASSERT_FALSE(task.isDone());  // making the resource in the background
    // An empty pass takes the key out of the active ones while its update is still under way. The
    // update then has to run to its end, tell nobody and still clear thumbnailIdBeingRefreshed.
    manager->layerThumbnails.beginDefiningActiveThumbnails();
    manager->endDefiningActiveLayerThumbnails();
    ASSERT_TRUE(thumbnailtest::drainManagerUntil([&] { return task.isDone(); }));
    EXPECT_TRUE(heard->states.empty());
    EXPECT_FALSE(manager->thumbnailIdBeingRefreshed);
}

}  // namespace
}  // namespace pemlark::thumbnailrenderingtest
