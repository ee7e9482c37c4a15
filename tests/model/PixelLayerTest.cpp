/*
 * Checks PixelLayer without a GPU: its stored record, channels, evaluation into render data,
 * bounds and hits, warping by bones, the composite node it queues, and clearing its texture with
 * undo. PixelLayerScene ties a clip, a texture registry and a render data set together around one
 * layer. A test changes the layer, calls update to evaluate it, may then add bones with skin or a
 * parent with placeUnder, and reads bounds or rendered nodes. Skinning has to come after update,
 * which drops it. Queued nodes are inspected, not drawn.
 */
#include "engine/model/layers/pixel/PixelLayer.hpp"

#include "engine/foundation/SelectionIDRenderContext.hpp"
#include "engine/foundation/Shared.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/KeyframePropertyRef.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/SkinningData.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "platform/json/Codec.hpp"
#include "tests/testkit/RecordCheck.hpp"
#include "tests/testkit/ResourcesTestSupport.hpp"
#include "tests/testkit/TestJson.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace pemlark::pixel_layer_test {
namespace {

using test::g;
using test::keysOf;
using test::parsed;
using KC = KeyframeChannel;
using Op = PropertyModificationOperation;
using V = KeyframeSingleValue;

// A pixel layer "P" in a clip, the project's registry and a render data set at frame 1.
struct PixelLayerScene {
    // Members are initialized in the order they are declared, so clip must stay above set, whose
    // initializer reads clip->id().
    std::shared_ptr<AnimationClip> clip = std::make_shared<AnimationClip>(g("clip"));
    std::shared_ptr<ProjectResources> resources = std::make_shared<ProjectResources>();
    RenderDataSet set{clip->id(), 1, false, std::nullopt, true};
    std::shared_ptr<PixelLayer> layer = std::make_shared<PixelLayer>(g("P"));

    PixelLayerScene() { clip->layers.add(layer); }

    // Registers the texture under layer->owner(), the key by which the layer finds it; without
    // this call the layer has nothing to measure or draw.
    SharedTexture giveTexture(IntRect area, const char* id = "tex") {
        const SharedTexture texture = test::sharedNamed(id, area);
        resources->addSharedOwner(texture, std::nullopt, layer->owner());
        return texture;
    }
    // The context reads the scene as it is when queried, so a test can take it once and ask again
    // after each change. It holds a plain pointer to the registry and must not outlive the scene.
    BoundsQueryContext bounds() {
        BoundsQueryContext context(*clip, set, g("project"));
        context.projectResources = resources.get();
        return context;
    }
    // Holds plain pointers to the scene's render data and registry; a test sets the matrices,
    // flags and selection on its own copy.
    LayerRenderContext renderContext() {
        LayerRenderContext context;
        context.renderData = &set;
        context.projectResources = resources.get();
        return context;
    }
    // Evaluates the stored layer at this frame into set. Changes to the layer's transform or
    // opacity show in bounds and nodes after this call.
    void update(int64_t frame) {
        LayerUpdateContext context(frame, std::nullopt, {}, 0, set, {}, std::nullopt, false, g("project"), clip);
        context.resources = resources;
        layer->update(context);
    }
    // Hands over the bones for frame 1 without evaluating the layer, so the tests call update
    // first. The layer's texture must be registered or set by now for a grid to be made here.
    void skin(const SkinningData& skinning) {
        LayerUpdateContext context(1, std::nullopt, {}, 0, set, {}, std::nullopt, false, g("project"), clip);
        context.resources = resources;
        layer->updateSkinning(context, skinning);
    }
    // Writes the parent's placement straight into the render data, so a test gets a layer under a
    // scaled or moved parent without building one. withAllRenderData is needed because the
    // transforms lie beside the layer's own data.
    void placeUnder(AffineTransform parentToWorld) {
        set.withAllRenderData<PixelLayer::RenderData>(layer->id(), [&](auto& all) {
            all.transforms.parentToWorld = parentToWorld;
        });
    }
    // Gathers the nodes in a vector of their own, since the queue ends with the call. Reading each
    // node as a CompositeNode relies on the layer queueing no other kind.
    std::vector<CompositeNode> render(const LayerRenderContext& context,
                                      const LayerRenderOverrideContext* overrides = nullptr) {
        RenderQueue queue;
        layer->render(context, overrides, queue);
        std::vector<CompositeNode> nodes;
        for (const AnyRenderNode& node : queue.nodes) nodes.push_back(node.as<CompositeNode>());
        return nodes;
    }
};

// Frames and values pair up by index and must have the same length. The easings are sized before
// frames is moved from. They are linear, so the expected values can be worked out as plain
// fractions.
KeyframeChannelData pixelLayerFloatKeys(std::vector<int64_t> frames, std::vector<float> values) {
    std::vector<EasingCurve> easings(frames.size(), EasingCurve::linear());
    return KeyframeChannelData{std::move(frames), std::move(easings), KeyframeValues{std::move(values)}};
}

// The parse result is dereferenced unchecked, so the text must be a valid ISO 8601 date.
Date pixelLayerDate(const char* text) { return *Date::fromISO8601(text); }

TEST(PixelLayer, NewLayerWritesOnlyItsStructuralKeys) {
    PixelLayer layer(g("P"));
    EXPECT_EQ(layer.opacity, 1);
    EXPECT_EQ(layer.blendMode, BlendMode::normal);
    EXPECT_FALSE(layer.alphaLock);
    EXPECT_EQ(layer.transform.pivot, Float2{});
    EXPECT_TRUE(layer.transform.autoUpdatePivot);
    EXPECT_EQ(layer.transform.scale, (Float2{1, 1}));
    EXPECT_FALSE(layer.temporaryTexture);
    EXPECT_EQ(layer.type(), LayerType::pixel);
    layer.name = "Ink";
    EXPECT_EQ(layer.description(), "PixelLayer Ink - P");

    // Both dates are written to the record, so they are fixed to keep its text the same on each
    // run. The keys are easy to mix up: "LD" holds lastModifiedDate and "lMD" holds
    // lastContentModifiedDate.
    layer.lastModifiedDate = pixelLayerDate("2026-01-02T03:04:05Z");
    layer.lastContentModifiedDate = pixelLayerDate("2025-06-07T08:09:10Z");
    const json::Value record = layer.toJson();
    // Opacity, blend mode and alpha lock are at their defaults and write no key, but "tf" is there
    // with zero position and pivot, because the reader requires it.
    EXPECT_EQ(record.dump(), R"({"V":3,"Id":"P","Na":"Ink","LD":"2026-01-02T03:04:05Z","v":4,"tf":{"p":[0.0,0.0],)"
                             R"("pv":[0.0,0.0]},"lMD":"2025-06-07T08:09:10Z"})");
    writeRecordForCheck("layer", record);
    auto back = getLayerClass(LayerType::pixel).decode(record);
    ASSERT_TRUE(back) << back.error().message;
    // Comparing the text once more after decoding shows that reading filled in no value that would
    // then be written.
    EXPECT_EQ((*back)->toJson().dump(), record.dump());
}

TEST(PixelLayer, StoredFormWritesChangedValuesAndRestoresMissingOnes) {
    PixelLayer layer(g("P"));
    layer.opacity = 0.5f;
    layer.blendMode = BlendMode::multiply;
    layer.alphaLock = true;
    layer.transform.position = {3, 4};
    layer.transform.rotation = 0.25f;
    layer.lastContentModifiedDate = pixelLayerDate("2025-06-07T08:09:10Z");
    // Set so that both directions are tried: the record must not carry it, and decoding must clear
    // one that the reading layer already holds.
    layer.temporaryTexture = PixelLayer::TemporaryTexture{test::sharedNamed("tmp"), {0, 0, 2, 2}, true};
    const json::Value record = layer.toJson();
    for (const char* key : {"v", "op", "bM", "tf", "aL", "lMD"}) EXPECT_TRUE(record.contains(key)) << key;
    EXPECT_EQ(*record.find("bM"), json::Value(static_cast<int64_t>(BlendMode::multiply)));
    writeRecordForCheck("layer", record);

    // Decodes into an existing layer with another id and a temporary texture, so the checks show
    // values being replaced and not just a fresh layer being filled.
    auto read = std::make_shared<PixelLayer>(g("other"));
    read->temporaryTexture = layer.temporaryTexture;
    ASSERT_TRUE(read->decode(record));
    EXPECT_EQ(read->opacity, 0.5f);
    EXPECT_EQ(read->blendMode, BlendMode::multiply);
    EXPECT_TRUE(read->alphaLock);
    EXPECT_EQ(read->transform.position, (Float2{3, 4}));
    EXPECT_EQ(read->lastContentModifiedDate, layer.lastContentModifiedDate);
    EXPECT_FALSE(read->temporaryTexture);  // never stored

    // A record without the optional keys gives their new-layer values back.
    ASSERT_TRUE(read->decode(parsed(R"({"V":3,"Id":"P","Na":"n","LD":"2026-01-02T03:04:05Z","v":4,)"
                                    R"("tf":{"p":[0.0,0.0]},"lMD":"2025-06-07T08:09:10Z"})")));
    // The layer still holds 0.5, multiply and the lock from the first decode, so these pass only
    // if decode resets the values whose keys are absent.
    EXPECT_EQ(read->opacity, 1);
    EXPECT_EQ(read->blendMode, BlendMode::normal);
    EXPECT_FALSE(read->alphaLock);
}

TEST(PixelLayer, DamagedAndForeignRecordsFailWithTheirErrors) {
    // The common start has no closing brace; each tail adds its own keys and closes the record.
    const std::string base = R"({"V":3,"Id":"P","Na":"n","LD":"2026-01-02T03:04:05Z")";
    const std::string tf = R"("tf":{"p":[0.0,0.0]})";
    const std::string date = R"("lMD":"2025-06-07T08:09:10Z")";
    struct Case {
        const char* label;
        std::string tail;
        ErrorCode code;
    };
    // The codes fall in three groups. A version above the known ones is unsupportedVersion, a
    // required key that is absent is notFound, and a key with a wrong type or an unknown mode is
    // invalid. Version 3 is still read, but it needs its opacity in keyframed form, so without
    // that it fails as notFound and not as unsupported.
    const Case cases[] = {
        {"version 5", R"(,"v":5,)" + tf + "," + date + "}", ErrorCode::unsupportedVersion},
        {"version 3 without its keyframed opacity", R"(,"v":3,)" + tf + "," + date + "}", ErrorCode::notFound},
        {"no v", "," + tf + "," + date + "}", ErrorCode::notFound},
        {"no tf", R"(,"v":4,)" + date + "}", ErrorCode::notFound},
        {"no lMD", R"(,"v":4,)" + tf + "}", ErrorCode::notFound},
        {"op not a number", R"(,"v":4,"op":"half",)" + tf + "," + date + "}", ErrorCode::invalid},
        {"bM naming no mode", R"(,"v":4,"bM":99,)" + tf + "," + date + "}", ErrorCode::invalid},
        {"aL not a Boolean", R"(,"v":4,"aL":1,)" + tf + "," + date + "}", ErrorCode::invalid},
        {"tf not a transform", R"(,"v":4,"tf":[],)" + date + "}", ErrorCode::invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto layer = getLayerClass(LayerType::pixel).decode(parsed(base + c.tail));
        ASSERT_FALSE(layer);
        EXPECT_EQ(layer.error().code, c.code) << layer.error().message;
    }
}

TEST(PixelLayer, ChannelsReferencesAndNames) {
    PixelLayer layer(g("P"));
    EXPECT_EQ(layer.getChannelsForTimeline(),
              (std::vector<KC>{KC::channel("pos"), KC::channel("rot"), KC::channel("s"), KC::channel("op")}));
    const auto op = layer.getKeyframePropertyRef(KC::channel("op"));
    ASSERT_TRUE(op);
    EXPECT_EQ(op->getValueType(), KeyframeValueType::float_);
    // A write through the reference is limited to 0 and 1: 2 is stored as 1, and -1 as 0.
    // Modifiers on the render data, tested further down, have no such limits.
    op->setValue(layer, {2.0f});
    EXPECT_EQ(layer.opacity, 1);  // clamped to its limits on the layer
    op->setValue(layer, {-1.0f});
    EXPECT_EQ(layer.opacity, 0);
    for (const char* name : {"pos", "x", "y", "rot", "sX", "sY"})
        EXPECT_TRUE(layer.getKeyframePropertyRef(KC::channel(name))) << name;
    // "s" is listed for the timeline but stands for both "sX" and "sY", so no single property
    // answers to it. An index channel is not the plain "op" channel either, even with the same
    // name.
    EXPECT_FALSE(layer.getKeyframePropertyRef(KC::channel("s")));
    EXPECT_FALSE(layer.getKeyframePropertyRef(KC::indexChannel("op", 0)));
    EXPECT_EQ(layer.getChannelName(KC::channel("op")), "Opacity");
    EXPECT_EQ(layer.getChannelName(KC::channel("rot")), std::nullopt);
}

TEST(PixelLayer, UpdateEvaluatesTheLayerAtTheFrame) {
    PixelLayerScene scene;
    PixelLayer& layer = *scene.layer;
    layer.opacity = 0.3f;
    layer.blendMode = BlendMode::screen;
    layer.transform.position = {1, 2};
    scene.update(1);
    scene.set.withRenderData<PixelLayer::RenderData>(layer.id(), [](PixelLayer::RenderData& d) {
        EXPECT_EQ(d.opacity, 0.3f);
        EXPECT_EQ(d.blendMode, BlendMode::screen);
        EXPECT_EQ(d.transform.position, (Float2{1, 2}));
        // Leaves skinning data behind for the next update to drop, which is checked after it.
        d.skinningData.emplace();
    });
    // "op" keys win over the stored opacity; an empty "op" channel does not.
    layer.keyframes = KeyframeData{};
    // A channel without keys has no value to give, so the stored 0.3 must come through instead of
    // zero.
    layer.keyframes->set(KC::channel("op"), KeyframeChannelData{});
    layer.keyframes->set(KC::channel("x"), pixelLayerFloatKeys({0, 10}, {0, 100}));
    // Keys at 0 and 10 give 50 at frame 6, not 60: update's frames count from 1 and the keys from
    // 0, so frame 6 is read at 5, halfway.
    scene.update(6);
    scene.set.withRenderData<PixelLayer::RenderData>(layer.id(), [](PixelLayer::RenderData& d) {
        EXPECT_EQ(d.opacity, 0.3f);
        EXPECT_FLOAT_EQ(d.transform.position.x, 50);
        EXPECT_FALSE(d.skinningData);  // dropped by every update
    });
    layer.keyframes->set(KC::channel("op"), pixelLayerFloatKeys({0, 10}, {0, 1}));
    scene.update(6);
    // Same position as before, halfway between the keys 0 and 1. The opacity is read from the
    // render data, which is where the keyed value goes.
    EXPECT_FLOAT_EQ(layer.getCurrentOpacity(scene.set), 0.5f);
    EXPECT_EQ(layer.opacity, 0.3f);  // the stored layer is not touched
}

TEST(PixelLayer, ModifiersChangeItsFloatsInTheRenderDataOnly) {
    PixelLayerScene scene;
    const PixelLayer& layer = *scene.layer;
    struct Case {
        const char* label;
        KC channel;
        V value;
        Op op;
        float opacity;
        Float2 position;
        Float2 scale;
    };
    const PathControlPoint moved{{7, 8}, {}, {}};
    // Each row starts from fresh render data with opacity 1 and scale (1, 1): adding 0.5 gives
    // 1.5, and multiplying by the int 3 gives 3. A value that is no number, a colour or a control
    // point, changes nothing, and neither does a channel without a property. "s" has no reference
    // of its own, yet multiplying it by 2 reaches both axes.
    const Case cases[] = {
        {"add beyond the opacity's limits stays unclamped", KC::channel("op"), {0.5f}, Op::add, 1.5f, {}, {1, 1}},
        {"multiply by an int", KC::channel("op"), {int64_t{3}}, Op::multiply, 3, {}, {1, 1}},
        {"replace by an int", KC::channel("op"), {int64_t{0}}, Op::replace, 0, {}, {1, 1}},
        {"a colour on a float leaves it", KC::channel("op"), {RGBColor{1, 0, 0}}, Op::add, 1, {}, {1, 1}},
        {"the scale group is its two channels", KC::channel("s"), {2.0f}, Op::multiply, 1, {}, {2, 2}},
        {"floats only: a position replaces nothing", KC::channel("pos"), {moved}, Op::replace, 1, {}, {1, 1}},
        {"x is a float", KC::channel("x"), {4.0f}, Op::add, 1, {4, 0}, {1, 1}},
        {"no reference", KC::channel("nothing"), {4.0f}, Op::replace, 1, {}, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The modifiers work on what is already in the render data, so without this reset each row
        // would build on the one before.
        scene.set.withRenderData<PixelLayer::RenderData>(layer.id(), [](auto& d) { d = PixelLayer::RenderData{}; });
        LayerUpdateContext context(1, std::nullopt, {}, 0, scene.set, {}, std::nullopt, false, g("project"), scene.clip);
        // The layer hands the callback a modify function bound to this context's render data; the
        // layer is const here and cannot take the change itself.
        layer.withPropertyModificationContext(context,
                                              [&](const PropertyModifier& modify) { modify(c.channel, c.value, c.op); });
        scene.set.withRenderData<PixelLayer::RenderData>(layer.id(), [&](PixelLayer::RenderData& d) {
            EXPECT_FLOAT_EQ(d.opacity, c.opacity);
            EXPECT_EQ(d.transform.position, c.position);
            EXPECT_EQ(d.transform.scale, c.scale);
        });
    }
    PixelLayer::RenderData direct;
    // The static form needs no scene or context: it works on whatever render data it is given and
    // reads the layer alongside.
    PixelLayer::applyPropertyModificationToRenderData(KC::channel("op"), {0.25f}, Op::multiply, layer, direct);
    EXPECT_EQ(direct.opacity, 0.25f);
    EXPECT_EQ(layer.opacity, 1);
}

// A layer of the animation-layer kind that is not a StandardAnimationLayer.
class StandInAnimationLayer final : public KindLayer<LayerType::standard> {
public:
    // Carries the same layer type as a StandardAnimationLayer, so looking at the type alone would
    // take one for the other.
    explicit StandInAnimationLayer(GUID id) : KindLayer(std::move(id)) {}
};

TEST(PixelLayer, AlphaLockOfItsOwnOrOfItsStandardAnimationLayer) {
    PixelLayerScene scene;
    AnimationClip& clip = *scene.clip;
    auto animation = std::make_shared<StandardAnimationLayer>(g("A"));
    clip.layers.add(animation);
    clip.layers.add(std::make_shared<StandInAnimationLayer>(g("S")));
    auto drawing = std::make_shared<AnimationDrawing>(g("D"), g("A"), 1, 5);
    clip.drawings.add(drawing);
    PixelLayer& layer = *scene.layer;
    // This links the layer to its drawing. The drawing's layerId then names the animation layer,
    // so the rows change the owner by changing the drawing.
    layer.drawingId = g("D");

    struct Case {
        const char* label;
        bool own;
        bool animationLocked;
        std::optional<GUID> drawingOwner;
        bool withClip;
        bool expected;
    };
    // A layer is locked by its own flag or by that of the StandardAnimationLayer owning its
    // drawing. The second way needs the clip to look the owner up, so without a clip, without an
    // owner or with an unknown one, only the layer's own flag is left. Owner "S" is found but is
    // of another class and so has no lock to give.
    const Case cases[] = {
        {"unlocked inside a locked animation layer", false, true, g("A"), true, true},
        {"own lock inside an unlocked one", true, false, g("A"), true, true},
        {"both off", false, false, g("A"), true, false},
        {"no clip", false, true, g("A"), false, false},
        {"owner not of the class itself", false, true, g("S"), true, false},
        {"owner missing from the clip", false, true, g("gone"), true, false},
        {"no owner", false, true, std::nullopt, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        layer.alphaLock = c.own;
        animation->alphaLock = c.animationLocked;
        drawing->layerId = c.drawingOwner;
        const AnimationClip* given = c.withClip ? &clip : nullptr;
        // The member finds the owner through the drawing in the clip, while the static form is
        // told the owner; both must agree on each row.
        EXPECT_EQ(layer.isAlphaLocked(given), c.expected);
        EXPECT_EQ(PixelLayer::isAlphaLocked(&layer, c.drawingOwner, given), c.expected);
    }
    animation->alphaLock = true;
    // A null layer is allowed: there is no flag of its own to read, and the owner alone decides.
    EXPECT_TRUE(PixelLayer::isAlphaLocked(nullptr, g("A"), &clip));
    EXPECT_FALSE(PixelLayer::isAlphaLocked(nullptr, std::nullopt, &clip));
    EXPECT_FALSE(PixelLayer::isAlphaLocked(nullptr, g("S"), &clip));
}

TEST(PixelLayer, ModifiedSurfaceDatesTheLayerAndMarksItInTheClip) {
    PixelLayerScene scene;
    const Date when = pixelLayerDate("2026-03-04T05:06:07Z");
    // The clip may be null: both dates are still set, but no clip is told to refresh the layer.
    scene.layer->didModifySurface(when, nullptr);
    EXPECT_EQ(scene.layer->lastContentModifiedDate, when);
    EXPECT_EQ(scene.layer->lastModifiedDate, when);
    EXPECT_FALSE(scene.clip->refreshFlags.layersUpdatedSinceLastRefresh.contains(g("P")));
    scene.layer->didModifySurface(when, scene.clip.get());
    EXPECT_TRUE(scene.clip->refreshFlags.layersUpdatedSinceLastRefresh.contains(g("P")));
}

TEST(PixelLayer, BoundsFollowTheContentArea) {
    PixelLayerScene scene;
    BoundsQueryContext context = scene.bounds();
    PixelLayer& layer = *scene.layer;
    // Without a texture: nothing to measure or hit.
    EXPECT_EQ(layer.calculateBounds(context), Rect::zero);
    // World bounds say "none" with nullopt, where the layer-space bounds above fall back to
    // Rect::zero.
    EXPECT_EQ(layer.calculateBoundsInWorldSpace(context, std::nullopt), std::nullopt);
    EXPECT_FALSE(layer.isPointInside({0, 0}, context));

    scene.giveTexture({10, 20, 100, 50});
    EXPECT_EQ(layer.calculateBounds(context), Rect(10, 20, 100, 50));
    EXPECT_EQ(layer.calculateBoundsInWorldSpace(context, std::nullopt), Rect(10, 20, 100, 50));
    layer.transform.position = {5, 5};
    scene.update(1);
    EXPECT_EQ(layer.calculateBounds(context), Rect(10, 20, 100, 50));  // layer space
    // The layer's position is added to the area: (10 + 5, 20 + 5).
    EXPECT_EQ(layer.calculateBoundsInWorldSpace(context, std::nullopt), Rect(15, 25, 100, 50));
    scene.placeUnder(AffineTransform{2, 0, 0, 2, 0, 0});
    // The layer's own transform comes first, then the parent's, then the one given: x is (10 + 5)
    // * 2 - 1 = 29, y is (20 + 5) * 2 = 50, and the size doubles.
    EXPECT_EQ(layer.calculateBoundsInWorldSpace(context, AffineTransform{1, 0, 0, 1, -1, 0}), Rect(29, 50, 200, 100));

    // The temporary texture's own rectangle stands for the bounds; the hit test ignores it.
    layer.temporaryTexture = PixelLayer::TemporaryTexture{test::sharedNamed("tmp", {0, 0, 4, 4}), {1, 2, 3, 4}, false};
    EXPECT_EQ(layer.calculateBounds(context), Rect(1, 2, 3, 4));
    BoundsQueryContext noRegistry(*scene.clip, scene.set, g("project"));
    // The temporary texture is held by the layer itself, so its bounds need no registry.
    EXPECT_EQ(layer.calculateBounds(noRegistry), Rect(1, 2, 3, 4));
    // World point (50, 70) is halved by the parent's scale to (25, 35) and loses the position (5,
    // 5), giving (20, 30), inside the registered area. Without a registry there is no such area
    // and the same point misses.
    EXPECT_TRUE(layer.isPointInside({50, 70}, context));  // layer point (20, 30)
    EXPECT_FALSE(layer.isPointInside({50, 70}, noRegistry));
    // Works out to layer point (1.5, 2.5), which lies in the temporary rectangle (1, 2, 3, 4) but
    // left of and above the registered one.
    EXPECT_FALSE(layer.isPointInside({2 * (1 + 5) + 1, 2 * (2 + 5) + 1}, context));  // inside the temporary area
}

TEST(PixelLayer, HitTestCountsTheWholeContentRectangle) {
    PixelLayerScene scene;
    BoundsQueryContext context = scene.bounds();
    PixelLayer& layer = *scene.layer;
    scene.giveTexture({10, 20, 100, 50});
    layer.transform.position = {5, 5};
    scene.update(1);
    struct Case {
        const char* label;
        Float2 point;
        bool inside;
    };
    // The position puts the area at x 15 to 115 and y 25 to 75. All four edges count as inside, so
    // 115 hits and 115.01 misses. Pixels are not read, so transparency plays no part.
    const Case cases[] = {
        {"left top corner", {15, 25}, true},
        {"right edge", {115, 40}, true},
        {"bottom edge", {60, 75}, true},
        {"bottom right corner", {115, 75}, true},
        {"a transparent pixel counts", {16, 26}, true},
        {"just right of it", {115.01f, 40}, false},
        {"just below it", {60, 75.01f}, false},
        {"left of it", {14.99f, 40}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(layer.isPointInside(c.point, context), c.inside);
    }
    // A temporary texture changes nothing.
    layer.temporaryTexture = PixelLayer::TemporaryTexture{test::sharedNamed("tmp"), {500, 500, 10, 10}, true};
    EXPECT_TRUE(layer.isPointInside({115, 75}, context));
    EXPECT_FALSE(layer.isPointInside({505, 505}, context));
    // The bones' warp grid moves the area where it is drawn, and where it is hit: half its width
    // to the right.
    scene.set.withRenderData<PixelLayer::RenderData>(layer.id(), [](PixelLayer::RenderData& d) {
        d.skinningData.emplace();
        d.skinningData->warpOffsets = WarpTransformOffsets::identityGrid(4, 4);
        // Offsets are fractions of the area, so 0.5 of the width of 100 moves it by 50, to x 65 to
        // 165. That is why 20 now misses, 160 hits and 170 misses.
        for (Float2& offset : d.skinningData->warpOffsets.offsets) offset = {0.5f, 0};
    });
    for (const Case& c : {Case{"the left end, left behind", {20, 50}, false}, Case{"past the right end", {160, 50}, true},
                          Case{"past the moved right end", {170, 50}, false}}) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(layer.isPointInside(c.point, context), c.inside);
    }
}

// A rig of one bone from (0, 0) to (100, 0) in skinning space (= world space), posed by matrix.
SkinningData pixelLayerOneBoneRig(AffineTransform matrix, std::unordered_set<GUID> boundLayers = {}) {
    // The bind pose and the skinning matrices go together by index, one matrix for each bone. With
    // no bound layers the bone acts on the test's layer; with some, just on those named. The
    // longest bone scale is set to the length of the single bone, 100.
    SkinningData rig;
    Bone bone;
    bone.bindPose = BonePose{{0, 0}, 0, 100};
    bone.boundLayers = std::move(boundLayers);
    rig.bindPose = {bone};
    rig.skinningMatrices = {matrix};
    rig.longestBindPoseBoneScale = 100;
    return rig;
}

TEST(PixelLayer, SkinningMakesAWarpGridOverTheContentArea) {
    PixelLayerScene scene;
    PixelLayer& layer = *scene.layer;
    BoundsQueryContext context = scene.bounds();
    const SkinningData shifted = pixelLayerOneBoneRig(AffineTransform{1, 0, 0, 1, 10, 5});

    // No texture: no grid.
    scene.update(1);
    // The bones alone make no grid: its offsets are measured against a content area, and no
    // texture gives one yet.
    scene.skin(shifted);
    EXPECT_FALSE(layer.hasSkinningData(scene.set));

    // A bone bound to another layer reaches nothing here: a grid of zero offsets.
    scene.giveTexture({0, 0, 100, 50});
    scene.skin(pixelLayerOneBoneRig(AffineTransform{1, 0, 0, 1, 10, 5}, {g("other")}));
    scene.set.withRenderData<PixelLayer::RenderData>(layer.id(), [](PixelLayer::RenderData& d) {
        // A failed ASSERT leaves only the lambda, not the test, so the checks after it still run.
        // It keeps the empty optional from being read below.
        ASSERT_TRUE(d.skinningData);
        const WarpTransformOffsets& w = d.skinningData->warpOffsets;
        EXPECT_EQ(w.width, 4);
        EXPECT_EQ(w.height, 4);
        // The grid is 4 x 4, hence 16 entries. A grid is made even though nothing moves, so having
        // skinning data does not mean that the layer is deformed.
        EXPECT_EQ(w.offsets, std::vector<Float2>(16));
        EXPECT_EQ(w.zOffsets, std::vector<float>(16, 0));
        EXPECT_EQ(w.hasCustomZOffset, std::vector<bool>(16, false));
    });
    EXPECT_EQ(layer.calculateBounds(context), Rect(0, 0, 100, 50));

    // A bone that moves by (10, 5) moves every grid point with it, as fractions of the area.
    scene.skin(shifted);
    scene.set.withRenderData<PixelLayer::RenderData>(layer.id(), [](PixelLayer::RenderData& d) {
        ASSERT_TRUE(d.skinningData);
        // The shift is divided by the size of the area: 10 / 100 and 5 / 50 both give 0.1.
        for (const Float2 offset : d.skinningData->warpOffsets.offsets) {
            EXPECT_NEAR(offset.x, 0.1f, 1e-5f);
            EXPECT_NEAR(offset.y, 0.1f, 1e-5f);
        }
    });
    // With each grid point moved alike, the bounds shift by (10, 5) and keep their width.
    const Rect warped = layer.calculateBounds(context);
    EXPECT_NEAR(warped.origin.x, 10, 1e-3);
    EXPECT_NEAR(warped.origin.y, 5, 1e-3);
    EXPECT_NEAR(warped.size.x, 100, 1e-3);

    // The layer's own placement is undone: offsets stay in layer space.
    layer.transform.scale = {2, 2};
    // The new scale has to reach the render data first, and update drops the old grid on the way,
    // so skin must run again after it.
    scene.update(1);
    scene.skin(shifted);
    scene.set.withRenderData<PixelLayer::RenderData>(layer.id(), [](PixelLayer::RenderData& d) {
        ASSERT_TRUE(d.skinningData);
        // The bone's shift of (10, 5) in the world is (5, 2.5) in a layer scaled by 2, and 5 / 100
        // and 2.5 / 50 are both 0.05. Entry 5 is an inner point of the grid.
        EXPECT_NEAR(d.skinningData->warpOffsets.offsets[5].x, 0.05f, 1e-5f);
        EXPECT_NEAR(d.skinningData->warpOffsets.offsets[5].y, 0.05f, 1e-5f);
    });
}

// A tool shows a temporary texture over an area of its own (the brush's surface spans the whole
// layer): the bones' grid of the composite spans that texture, made by the update when it was set
// then and for it at the render when it came after, with or without a registered texture; the
// bounds move with the bones. A grid over the registered texture's area stretched over the larger
// one moved its pixels by the area's ratio, and without a registered texture there was none.
TEST(PixelLayer, ATemporaryTextureIsWarpedByAGridOverItsOwnArea) {
    struct Case {
        const char* label;
        bool registered;
        bool setBeforeTheUpdate;
    };
    const Case cases[] = {
        {"set before the update, over a texture", true, true},
        {"set after the update, over a texture", true, false},
        {"set before the update, no texture", false, true},
        {"set after the update, no texture", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PixelLayerScene scene;
        PixelLayer& layer = *scene.layer;
        if (c.registered) scene.giveTexture({0, 0, 100, 50});
        // There are two rectangles here. The texture itself covers 400 x 200, which the drawn grid
        // must span, while the content area beside it, (20, 10, 100, 50), is the one that the
        // bounds report.
        const PixelLayer::TemporaryTexture surface{test::sharedNamed("surface", {0, 0, 400, 200}), {20, 10, 100, 50}};
        if (c.setBeforeTheUpdate) layer.temporaryTexture = surface;
        scene.update(1);
        scene.skin(pixelLayerOneBoneRig(AffineTransform{1, 0, 0, 1, 10, 5}));
        // For the rows that set it late this is where the surface first appears, after the bones;
        // for the others it assigns the same value again. Update and skin are not called again, so
        // the render has to supply a grid that fits.
        layer.temporaryTexture = surface;
        const std::vector<CompositeNode> nodes = scene.render(scene.renderContext());
        ASSERT_EQ(nodes.size(), 1u);
        ASSERT_TRUE(nodes[0].warpOffsets) << "the bones warp what is drawn";
        for (const Float2 offset : nodes[0].warpOffsets->offsets) {
            EXPECT_NEAR(offset.x, 10.0f / 400, 1e-5f) << "(10, 5) of the surface's 400 x 200";
            EXPECT_NEAR(offset.y, 5.0f / 200, 1e-5f);
        }
        BoundsQueryContext context = scene.bounds();
        const Rect bounds = layer.calculateBounds(context);
        // The content area's origin (20, 10) plus the bones' shift (10, 5); its size stays as it
        // was.
        EXPECT_NEAR(bounds.origin.x, 30, 1e-3) << "the reported area moved by the bones";
        EXPECT_NEAR(bounds.origin.y, 15, 1e-3);
        EXPECT_NEAR(bounds.size.x, 100, 1e-3);
        // Let go: the registered texture's own grid again, or nothing drawn.
        layer.temporaryTexture.reset();
        const std::vector<CompositeNode> after = scene.render(scene.renderContext());
        // The grid for the surface must not linger once the surface is gone: the registered
        // texture gets 10 / 100 and not 10 / 400. Without a registered texture there is nothing
        // left to draw.
        ASSERT_EQ(after.size(), c.registered ? 1u : 0u);
        if (c.registered) {
            ASSERT_TRUE(after[0].warpOffsets);
            EXPECT_NEAR(after[0].warpOffsets->offsets[5].x, 10.0f / 100, 1e-5f);
        }
    }
}

TEST(PixelLayer, AnEmptyContentAreaGetsNoWarpGrid) {
    // One area has no width and the other no height. Offsets are fractions of the area's size, so
    // a grid here would mean dividing by zero.
    for (const IntRect area : {IntRect{0, 0, 0, 50}, IntRect{3, 4, 40, 0}}) {
        SCOPED_TRACE(area.description());
        PixelLayerScene scene;
        scene.giveTexture(area);
        scene.update(1);
        scene.skin(pixelLayerOneBoneRig(AffineTransform{1, 0, 0, 1, 10, 5}));
        EXPECT_FALSE(scene.layer->hasSkinningData(scene.set));
        BoundsQueryContext context = scene.bounds();
        const Rect bounds = scene.layer->calculateBounds(context);
        // A NaN from such a division would spread through every later transform without failing on
        // its own, so it is looked for directly.
        EXPECT_FALSE(std::isnan(bounds.origin.x) || std::isnan(bounds.size.y));
    }
}

TEST(PixelLayer, RendersOneCompositeOfItsTexture) {
    PixelLayerScene scene;
    PixelLayer& layer = *scene.layer;
    LayerRenderContext context = scene.renderContext();
    EXPECT_TRUE(scene.render(context).empty());  // no texture, no temporary texture

    const SharedTexture texture = scene.giveTexture({10, 20, 30, 40});
    layer.opacity = 0.6f;
    layer.blendMode = BlendMode::screen;
    layer.transform.position = {1, 2};
    scene.update(1);
    scene.placeUnder(AffineTransform{2, 0, 0, 2, 0, 0});
    context.viewMat = AffineTransform{0.5f, 0, 0, 0.5f, 3, 0};
    context.projMat = AffineTransform{0.1f, 0, 0, -0.1f, -1, 1};
    std::vector<CompositeNode> nodes = scene.render(context);
    ASSERT_EQ(nodes.size(), 1u);
    const CompositeNode& node = nodes[0];
    // The rightmost matrix applies first: the layer's position, then the parent's scale, then the
    // view.
    const AffineTransform layerToView = context.viewMat * AffineTransform{2, 0, 0, 2, 0, 0} *
                                        AffineTransform{1, 0, 0, 1, 1, 2};
    // The last factor stretches the unit quad over the content area, 30 x 40 at (10, 20), which is
    // how one shared quad can serve layers of any size.
    EXPECT_EQ(node.mvp, (context.projMat * layerToView * AffineTransform{30, 0, 0, 40, 10, 20}));
    ASSERT_TRUE(node.texture.textureHandle());
    EXPECT_EQ(*node.texture.textureHandle(), texture.texture);
    // Compares addresses: the node must point at the library's shared quad and not at a copy.
    EXPECT_EQ(node.geometry.get(), &GeometryLib::quad());
    EXPECT_EQ(node.opacity, 0.6f);
    EXPECT_EQ(node.blendMode, BlendMode::screen);
    EXPECT_EQ(node.aaMode, AAMode::quadEdgeAA);
    EXPECT_EQ(node.textureFiltering, TextureFilteringMode::linearMinNearestMag);
    // A plain render leaves all the optional parts of the node unset; the tests below switch on
    // the selection tint and the warp grid.
    EXPECT_FALSE(node.tint || node.selectionIdRendering || node.alphaLock || node.linearBlend);
    EXPECT_FALSE(node.warpOffsets || node.mesh || node.maskTexture || node.clipArea || node.effects);
    EXPECT_FALSE(node.releaseTextureAfterEncode);

    // Overrides replace, they do not multiply.
    LayerRenderOverrideContext opacityOnly{0.25f, std::nullopt};
    // Multiplying would give 0.25 * 0.6 = 0.15. The blend mode left as nullopt keeps the layer's
    // own.
    nodes = scene.render(context, &opacityOnly);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].opacity, 0.25f);
    EXPECT_EQ(nodes[0].blendMode, BlendMode::screen);
    LayerRenderOverrideContext both{1.0f, BlendMode::multiply};
    nodes = scene.render(context, &both);
    EXPECT_EQ(nodes[0].opacity, 1);
    EXPECT_EQ(nodes[0].blendMode, BlendMode::multiply);

    // Hidden: only a render that ignores visibility draws it.
    layer.visible = false;
    EXPECT_TRUE(scene.render(context).empty());
    // Stays on for the rest of the test, since the layer remains hidden and the renders below
    // would come out empty without it.
    context.ignoreVisibilityState = true;
    EXPECT_EQ(scene.render(context).size(), 1u);

    // A temporary texture is drawn in place of the registered one, over its own content area.
    layer.temporaryTexture = PixelLayer::TemporaryTexture{test::sharedNamed("tmp", {0, 0, 5, 6}), {9, 9, 9, 9}, true};
    nodes = scene.render(context);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].texture.textureHandle()->id(), g("tmp"));
    // The quad is placed by the texture's own area, 5 x 6 at the origin, not by the (9, 9, 9, 9)
    // given beside it.
    EXPECT_EQ(nodes[0].mvp, (context.projMat * layerToView * AffineTransform{5, 0, 0, 6, 0, 0}));
    // The temporary texture comes from the layer, so it is drawn even with no registry to look in.
    context.projectResources = nullptr;
    EXPECT_EQ(scene.render(context).size(), 1u);
}

TEST(PixelLayer, FilteringFollowsTheLayerPixelSizeInTheView) {
    struct Case {
        float scale;
        float rotation;
        bool preferNearest;
        TextureFilteringMode expected;
    };
    // Up to scale 1 the filter is linearMinNearestMag, above 1 and up to 2 it is linear, and
    // beyond 2 nearest; preferNearest overrides them all. The rotated rows need the length of the
    // matrix's axes: 2.01 turned by 60 degrees has only 1.005 on the diagonal but is still
    // nearest, and 1.5 turned by 90 degrees has about 0 there.
    const Case cases[] = {
        {1, 0, false, TextureFilteringMode::linearMinNearestMag},
        {0.5f, 0, false, TextureFilteringMode::linearMinNearestMag},
        {1.5f, 0, false, TextureFilteringMode::linear},
        {2, 0, false, TextureFilteringMode::linear},
        {2.01f, 0, false, TextureFilteringMode::nearest},
        {2.01f, std::numbers::pi_v<float> / 3, false, TextureFilteringMode::nearest},
        {1.5f, std::numbers::pi_v<float> / 2, false, TextureFilteringMode::linear},
        {1, 0, true, TextureFilteringMode::nearest},
        {1.5f, 0, true, TextureFilteringMode::nearest},
    };
    PixelLayerScene scene;
    scene.giveTexture({0, 0, 8, 8});
    scene.update(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.scale << " " << c.rotation << " " << c.preferNearest);
        LayerRenderContext context = scene.renderContext();
        const float cs = std::cos(c.rotation) * c.scale, sn = std::sin(c.rotation) * c.scale;
        context.viewMat = AffineTransform{cs, -sn, sn, cs, 0, 0};
        context.preferNearestNeighborSampling = c.preferNearest;
        const std::vector<CompositeNode> nodes = scene.render(context);
        ASSERT_EQ(nodes.size(), 1u);
        EXPECT_EQ(nodes[0].textureFiltering, c.expected);
    }
}

TEST(PixelLayer, SelectionIdsAndTheWarpGridReachTheNode) {
    PixelLayerScene scene;
    scene.giveTexture({0, 0, 8, 8});
    scene.update(1);
    LayerRenderContext context = scene.renderContext();
    SelectionIDRenderContext selection;
    (void)selection.nextColor(g("earlier"));
    // Another id has already taken the first colour, so the layer must be given the next one and
    // not a fixed value.
    context.selectionRenderContext = &selection;
    std::vector<CompositeNode> nodes = scene.render(context);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_TRUE(nodes[0].selectionIdRendering);
    // The colour encodes the place in ids(): the layer comes second, at index 1, which appears as
    // 1/255 in blue.
    EXPECT_EQ(nodes[0].tint, (RGBColor{0, 0, 1.0f / 255}));
    EXPECT_EQ(selection.ids(), (std::vector<GUID>{g("earlier"), g("P")}));

    // With a warp grid the node carries it and the render asks for screen-space smoothing.
    context.selectionRenderContext = nullptr;
    // The render gets the context as const, so it reports back through this shared flag. It must
    // stay false while there is no grid, or each plain layer would ask for the smoothing.
    context.needsScreenSpaceAA = std::make_shared<Shared<bool>>(false);
    nodes = scene.render(context);
    EXPECT_FALSE(context.needsScreenSpaceAA->value());
    scene.skin(pixelLayerOneBoneRig(AffineTransform{1, 0, 0, 1, 1, 0}));
    nodes = scene.render(context);
    ASSERT_EQ(nodes.size(), 1u);
    ASSERT_TRUE(nodes[0].warpOffsets);
    EXPECT_EQ(nodes[0].warpOffsets->offsets.size(), 16u);
    EXPECT_TRUE(context.needsScreenSpaceAA->value());
}

TEST(PixelLayer, ClearingMovesTheTextureToTheHistoryAndUndoBringsItBack) {
    PixelLayerScene scene;
    PixelLayer& layer = *scene.layer;
    ProjectResources& resources = *scene.resources;
    EXPECT_EQ(layer.clearTexture(resources), std::nullopt);  // nothing to clear

    const SharedTexture texture = scene.giveTexture({10, 20, 100, 50});
    // Clearing deletes no pixels: it moves the registry entry from the layer to a history owner,
    // and the returned record holds the texture and that owner for the undo.
    const std::optional<PixelLayer::ClearedTexture> cleared = layer.clearTexture(resources);
    ASSERT_TRUE(cleared);
    EXPECT_EQ(cleared->sharedTexture, texture);
    EXPECT_EQ(cleared->historyOwner.type, SharedTexture::Owner::OwnerType::history);
    const std::string& token = cleared->historyOwner.layer.text();
    ASSERT_GT(token.size(), 3u);
    // The history owner's id is the layer's id, "##" and 36 more characters that differ from clear
    // to clear, so several clears of one layer can stand in the history together.
    EXPECT_EQ(token.substr(0, 3), "P##");
    EXPECT_EQ(token.size(), 3u + 36u);
    EXPECT_EQ(layer.getTexture(resources), std::nullopt);
    EXPECT_EQ(resources.sharedTextures.value().at(cleared->historyOwner), texture);
    EXPECT_TRUE(resources.textures.value().contains(texture.texture));
    // The history owner still counts as an owner, so the texture must not be queued for deletion.
    EXPECT_TRUE(resources.texturesToDelete.empty());
    test::expectRegistryInvariants(resources);
    // A cleared layer renders nothing and has no world bounds.
    BoundsQueryContext bounds = scene.bounds();
    EXPECT_TRUE(scene.render(scene.renderContext()).empty());
    EXPECT_EQ(layer.calculateBoundsInWorldSpace(bounds, std::nullopt), std::nullopt);

    // Undo gives the texture back to the layer and also removes the history owner. If that stayed,
    // the texture would count as shared and isUniquelyOwned below would be false.
    layer.restoreClearedTexture(resources, *cleared);
    EXPECT_EQ(layer.getTexture(resources), texture);
    EXPECT_FALSE(resources.sharedTextures.value().contains(cleared->historyOwner));
    EXPECT_TRUE(resources.isUniquelyOwned(texture));
    test::expectRegistryInvariants(resources);

    // Redo clears again, under a token of its own.
    const std::optional<PixelLayer::ClearedTexture> again = layer.clearTexture(resources);
    ASSERT_TRUE(again);
    // Were the owner reused, the entry of one clear would replace that of another in the map of
    // shared textures.
    EXPECT_NE(again->historyOwner, cleared->historyOwner);
    EXPECT_EQ(again->historyOwner.layer.text().substr(0, 3), "P##");
    test::expectRegistryInvariants(resources);
}

TEST(PixelLayer, ClearingASharedTextureKeepsTheOtherOwners) {
    PixelLayerScene scene;
    PixelLayer& layer = *scene.layer;
    ProjectResources& resources = *scene.resources;
    const SharedTexture texture = scene.giveTexture({0, 0, 8, 8});
    // Adds a second owner to the same texture, as a copied layer would have, so clearing one layer
    // must leave the other's claim alone.
    resources.addSharedOwner(texture, layer.owner(), test::layerOwner("copy"));
    const std::optional<PixelLayer::ClearedTexture> cleared = layer.clearTexture(resources);
    ASSERT_TRUE(cleared);
    // The layer's entry is gone and the history owner stands at the end, behind "copy". Undo swaps
    // it for the layer in the same way, so the layer ends up last and the first order of owners
    // does not come back.
    EXPECT_EQ(resources.sharedTextureOwners.at(texture.id()),
              (std::vector<SharedTexture::Owner>{test::layerOwner("copy"), cleared->historyOwner}));
    test::expectRegistryInvariants(resources);
    layer.restoreClearedTexture(resources, *cleared);
    EXPECT_EQ(resources.sharedTextureOwners.at(texture.id()),
              (std::vector<SharedTexture::Owner>{test::layerOwner("copy"), layer.owner()}));
    test::expectRegistryInvariants(resources);
}

// An editor that opened after the clear let go of the history owner: the undo still gives the
// layer its pixels back, and they are not deleted with the project's next cleanup.
TEST(PixelLayer, UndoingAClearAfterTheHistoryOwnerWentKeepsThePixels) {
    PixelLayerScene scene;
    PixelLayer& layer = *scene.layer;
    ProjectResources& resources = *scene.resources;
    const SharedTexture texture = scene.giveTexture({0, 0, 8, 8});
    const std::optional<PixelLayer::ClearedTexture> cleared = layer.clearTexture(resources);
    ASSERT_TRUE(cleared);
    // Lets go of the history owner, the only one left after the clear, so the texture now counts
    // as unowned and waits to be deleted.
    resources.cleanupOwnershipsLeakedByClipboardAndHistory();
    EXPECT_EQ(resources.texturesToDelete, (std::unordered_set<TextureHandle>{texture.texture}));
    // The registry no longer knows the history owner, so the texture has to come from the cleared
    // record itself. Registering it again must also take it off the deletion list, or the layer
    // would lose its pixels later.
    layer.restoreClearedTexture(resources, *cleared);
    EXPECT_EQ(layer.getTexture(resources), texture);
    EXPECT_TRUE(resources.texturesToDelete.empty());
    EXPECT_TRUE(resources.textures.value().contains(texture.texture));
    test::expectRegistryInvariants(resources);
}

}  // namespace
}  // namespace pemlark::pixel_layer_test
