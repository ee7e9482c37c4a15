/*
 * Checks the camera layer's defaults, its bounds over time, the darkening and outline it draws
 * while editing, and its stored record. Most tests set up a camera on a stage, request the render
 * data for a frame, and then query bounds or render with that data. Camera fields that affect the
 * evaluated data are set before the request. The render tests compare the queue as a short text of
 * node names in drawing order. The record test needs no stage and works on the encoder and decoder
 * directly.
 */
#include "engine/foundation/Localization.hpp"
#include "engine/model/layers/KeyframePropertyRef.hpp"
#include "engine/render/ColorEffectNodes.hpp"
#include "engine/render/OverlayNodes.hpp"
#include "tests/testkit/KindsTestSupport.hpp"

#include <gtest/gtest.h>

namespace pemlark::camera_layer_test {
namespace {

using test::g;
using KC = KeyframeChannel;
using RD = CameraLayer::RenderData;

// The base class is constructed before its members, so addTop can already be used in this
// initializer.
struct CameraStage : test::KindsStage {
    std::shared_ptr<CameraLayer> camera = addTop(std::make_shared<CameraLayer>(g("C")));
};

TEST(CameraLayer, NewCameraAndChannels) {
    CameraStage s;
    const CameraLayer& c = *s.camera;
    EXPECT_EQ(c.name, localized("layer.camera.short"));
    EXPECT_EQ(c.name, "Camera");
    EXPECT_EQ(c.resolution, (Resolution{1, 1}));
    EXPECT_EQ(c.transform.position, (Float2{0, 0}));
    // The pivot is present and zero, not absent; the stored form writes it too.
    EXPECT_EQ(c.transform.pivot, (std::optional<Float2>(Float2{0, 0})));
    EXPECT_EQ(c.outsideDarkening, 0.5f);
    auto set = s.request(1);
    BoundsQueryContext query = s.boundsContext(*set);
    // The local bounds start at the origin and have the size of the resolution.
    EXPECT_EQ(c.calculateBounds(query), Rect(0, 0, 1, 1));
    EXPECT_EQ(c.getChannelsForTimeline(), (std::vector<KC>{KC::channel("pos"), KC::channel("rot"), KC::channel("s")}));
    // The timeline lists the grouped channels, yet a single component such as "x" still has a
    // property reference.
    EXPECT_TRUE(c.getKeyframePropertyRef(KC::channel("x")));
    EXPECT_FALSE(c.getKeyframePropertyRef(KC::channel("op")));
    EXPECT_FALSE(c.getChannelName(KC::channel("pos")));
}

TEST(CameraLayer, UpdateAndWorldBounds) {
    CameraStage s;
    s.camera->resolution = {1920, 1080};
    s.camera->transform.position = {100, 50};
    s.camera->keyframes = KeyframeData{};
    // The keys lie at frames 0 and 10, while request counts from 1. Request 1 reads frame 0 and
    // gives 50; request 6 reads frame 5 and gives 50 + 100 * 5 / 10 = 100.
    s.camera->keyframes->set(KC::channel("y"), test::linearChannel({0, 10}, KeyframeValues{std::vector<float>{50, 150}}));
    auto first = s.request(1);
    BoundsQueryContext query = s.boundsContext(*first);
    EXPECT_EQ(s.camera->calculateBoundsInWorldSpace(query, std::nullopt), Rect(100, 50, 1920, 1080));
    // The extra transform is applied on top of the world bounds, so a scale of 2 doubles the
    // position as well as the size.
    EXPECT_EQ(s.camera->calculateBoundsInWorldSpace(query, AffineTransform{2, 0, 0, 2, 0, 0}),
              Rect(200, 100, 3840, 2160));
    EXPECT_EQ(s.camera->getCurrentTransform(*first).position, (Float2{100, 50}));

    auto later = s.request(6);
    EXPECT_EQ(s.camera->getLocalToParent(*later), (AffineTransform{1, 0, 0, 1, 100, 100}));
    // Replaces the parent's transform in the render data by hand. Its shift of -100 cancels the
    // camera's x of 100, while the animated y of 100 stays.
    later->withRenderTransforms(s.camera->id(), [](RenderTransforms& t) { t.parentToWorld = AffineTransform{1, 0, 0, 1, -100, 0}; });
    BoundsQueryContext moved = s.boundsContext(*later);
    EXPECT_EQ(s.camera->calculateBoundsInWorldSpace(moved, std::nullopt), Rect(0, 100, 1920, 1080));
}

// The outline needs editing mode, overlays switched on, a visible camera and no enclosing symbol.
// The darkening needs all of that and also real-time playback or the camera's own setting.
TEST(CameraLayer, OverlayNodes) {
    struct Case {
        const char* label;
        RenderMode mode;
        bool overlays, inSymbol, realtime, always, visible;
        std::string nodes;
    };
    // The rows for export, symbols and overlays also turn on both reasons to darken, to show that
    // these conditions win over them.
    const Case cases[] = {
        {"editing", RenderMode::editing, true, false, false, false, true, "line"},
        {"real-time playback darkens", RenderMode::editing, true, false, true, false, true, "cameraDarken line"},
        {"always darken", RenderMode::editing, true, false, false, true, true, "cameraDarken line"},
        {"export", RenderMode::export_, true, false, true, true, true, ""},
        {"inside a symbol", RenderMode::editing, true, true, true, true, true, ""},
        {"no overlays", RenderMode::editing, false, false, true, true, true, ""},
        {"hidden", RenderMode::editing, true, false, false, false, false, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        CameraStage s;
        s.camera->visible = k.visible;
        s.camera->alwaysDarkenOutside = k.always;
        auto set = s.request(1);
        auto render = s.renderContext(*set, 1, k.mode);
        // These switches belong to the render context and not to the evaluated data, so they can
        // be set after the request.
        render.animation->renderVisualizationOverlays = k.overlays;
        render.animation->inSymbol = k.inSymbol;
        render.context.realtimePlayback = k.realtime;
        RenderQueue queue;
        s.camera->render(render.context, nullptr, queue);
        EXPECT_EQ(test::nodeShape(queue.nodes), k.nodes);
    }

    // Without an animation render context the camera draws nothing.
    CameraStage s;
    auto set = s.request(1);
    LayerRenderContext bare;
    // The render data is supplied, so an empty queue is not due to its absence.
    bare.renderData = set.get();
    RenderQueue queue;
    s.camera->render(bare, nullptr, queue);
    EXPECT_TRUE(queue.nodes.empty());
}

// The lines are given in the camera's own units and scaled by the view matrix afterwards, so their
// width has to be divided by the camera's scale to look the same on screen.
TEST(CameraLayer, OutlineKeepsItsThicknessOnScreen) {
    struct Case {
        const char* label;
        Float2 scale;
        float lineWidth;
        bool singular;
    };
    // Scale 2 gives a width of 1 / 2 = 0.5. At scale 0 the float division yields infinity, and the
    // test expects that value as it is.
    const Case cases[] = {
        {"scale 1", {1, 1}, 1, false},
        {"scale 2 halves the width", {2, 2}, 0.5f, false},
        {"scale 0: darkening keeps the matrix itself", {0, 0}, 2 / 0.0f, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        CameraStage s;
        s.camera->resolution = {40, 30};
        s.camera->transform.scale = k.scale;
        s.camera->outsideDarkening = 0.25f;
        s.camera->alwaysDarkenOutside = true;
        auto set = s.request(1);
        auto render = s.renderContext(*set, 1);
        render.animation->renderVisualizationOverlays = true;
        // The view only shifts and the projection only scales, so a node that mixed up the two
        // matrices would fail below.
        render.context.viewMat = {1, 0, 0, 1, 3, 4};
        render.context.projMat = {2, 0, 0, 2, 0, 0};
        RenderQueue queue;
        s.camera->render(render.context, nullptr, queue);
        ASSERT_EQ(test::nodeShape(queue.nodes), "cameraDarken line");
        // The camera's scale followed by the view's shift of (3, 4); the camera itself sits at the
        // origin.
        const AffineTransform m{k.scale.x, 0, 0, k.scale.y, 3, 4};
        const auto& darken = queue.nodes[0].as<CameraDarkenNode>();
        // A scale of 0 leaves a matrix without an inverse, so the node is expected to carry the
        // matrix itself.
        EXPECT_EQ(darken.screenToCamera, k.singular ? m : m.inverted());
        EXPECT_EQ(darken.cameraWidth, 40);
        EXPECT_EQ(darken.cameraHeight, 30);
        // Black, with outsideDarkening as the alpha.
        EXPECT_EQ(darken.color, (RGBAColor{0, 0, 0, 0.25f}));
        const auto& outline = queue.nodes[1].as<LineNode>();
        EXPECT_EQ(outline.view, m);
        EXPECT_EQ(outline.projection, render.context.projMat);
        EXPECT_EQ(outline.color, RGBColor::black);
        EXPECT_EQ(outline.alpha, 1);
        EXPECT_EQ(outline.aaWeight, 1);
        EXPECT_EQ(outline.invertColorWeight, 0);
        // A closed loop around the 40 by 30 frame, where each side starts at the end of the one
        // before.
        const std::vector<std::pair<Float2, Float2>> sides{
            {{0, 0}, {40, 0}}, {{40, 0}, {40, 30}}, {{40, 30}, {0, 30}}, {{0, 30}, {0, 0}}};
        ASSERT_EQ(outline.lines.size(), sides.size());
        for (size_t i = 0; i < sides.size(); ++i) {
            EXPECT_EQ(outline.lines[i].start, sides[i].first);
            EXPECT_EQ(outline.lines[i].end, sides[i].second);
            EXPECT_FLOAT_EQ(outline.lines[i].width, k.lineWidth);
        }
    }
}

TEST(CameraLayer, StoredForm) {
    CameraLayer camera(g("C"));
    // Transform and resolution are written even at their defaults, because the decoder rejects a
    // record without them. The darkening settings and the parallax offset are left out while they
    // have their default values.
    EXPECT_EQ(test::ownKeysOf(camera), R"("v":2,"tf":{"p":[0.0,0.0],"pv":[0.0,0.0]},"re":{"w":1,"h":1})");
    writeRecordForCheck("layer", camera.toJson());
    camera.resolution = {1920, 1080};
    camera.outsideDarkening = 0.8f;
    camera.alwaysDarkenOutside = true;
    camera.baseParallaxOffset = {3, -4};
    camera.name = "Main";
    auto back = getLayerClass(LayerType::camera).decode(camera.toJson());
    ASSERT_TRUE(back) << back.error().message;
    const auto& c = static_cast<const CameraLayer&>(**back);
    EXPECT_EQ(c.name, "Main") << "a decoded camera keeps its stored name";
    EXPECT_EQ(c.resolution, camera.resolution);
    EXPECT_EQ(c.outsideDarkening, 0.8f);
    EXPECT_TRUE(c.alwaysDarkenOutside);
    EXPECT_EQ(c.baseParallaxOffset, (Float2{3, -4}));
    // Encoding the decoded camera again must give the same text, which also covers fields not
    // compared one by one above.
    EXPECT_EQ(c.toJson().dump(), camera.toJson().dump());

    struct Case {
        const char* label;
        std::string keys;
        std::optional<ErrorCode> error;
    };
    // The codes tell the failures apart: a missing required key is notFound, a value of the wrong
    // type is invalid. In the version 1 row the transform key is present but empty and still gives
    // notFound.
    const Case cases[] = {
        {"required keys only", R"("v":2,"tf":{"p":[0,0]},"re":{"w":8,"h":6})", std::nullopt},
        {"no resolution", R"("v":2,"tf":{"p":[0,0]})", ErrorCode::notFound},
        {"no transform", R"("v":2,"re":{"w":8,"h":6})", ErrorCode::notFound},
        {"no version", R"("tf":{"p":[0,0]},"re":{"w":8,"h":6})", ErrorCode::notFound},
        {"newer version", R"("v":3,"tf":{"p":[0,0]},"re":{"w":8,"h":6})", ErrorCode::unsupportedVersion},
        {"current transform under version 1", R"("v":1,"tf":{},"re":{"w":8,"h":6})", ErrorCode::notFound},
        {"darkening of the wrong type", R"("v":2,"tf":{"p":[0,0]},"re":{"w":8,"h":6},"oD":"dark")",
         ErrorCode::invalid},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        const auto decoded = test::decodeKindExpecting<CameraLayer>(LayerType::camera, k.keys, k.error);
        // Rows that expect an error end here, since they have no camera to look at.
        if (!decoded) continue;
        const CameraLayer& d = *decoded;
        // These values are shared by every row that decodes, so a new one has to use 8 by 6 and
        // leave the optional keys out.
        EXPECT_EQ(d.resolution, (Resolution{8, 6}));
        EXPECT_EQ(d.outsideDarkening, 0.5f);
        EXPECT_FALSE(d.alwaysDarkenOutside);
        EXPECT_EQ(d.baseParallaxOffset, (Float2{0, 0}));
        EXPECT_EQ(d.name, "") << "the stored name, not the localised one";
    }
}

}  // namespace
}  // namespace pemlark::camera_layer_test
