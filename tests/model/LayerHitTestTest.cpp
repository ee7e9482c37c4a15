// Each kind's hit test where the layer is drawn. The rectangle a kind is hit on (a pixel layer's
// content area, a vector's or a path's box, a text's layout, what a symbol's clip shows, a
// transform layer's rectangle, and a group's or an animation layer's member) is placed by a turned
// and scaled parent group, turned by a bone, moved by a perspective, warp or mesh effect, turned by
// a spin, flipped, or turned and scaled by the layer's own transform. Across the box round the
// drawn rectangle and the place it stood at, the point is on the layer exactly where the drawn
// rectangle holds it, through the door picking uses (the hit test with the layer's effects).
// Squashed by a scale of 0 (in one axis, keyed through 0, in both, in a turned group, blurred),
// the rectangle is drawn as a segment or a point: the layer is hit on that segment only, and
// nowhere when it is a point, across the whole canvas.
#include "engine/core/Font.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/values/AnimationDrawing.hpp"

#include "tests/testkit/KindsTestSupport.hpp"
#include "tests/testkit/ResourcesTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>

namespace pemlark::layer_hit_test_test {
namespace {

using test::g;
using test::rectanglePath;
using KC = KeyframeChannel;

constexpr float EIGHTH_TURN = std::numbers::pi_v<float> / 4;
const Float2 PLACE{150, 120};  // where each layer's origin is put
const Rect SHAPE(0, 0, 200, 40);  // the rectangle each kind is made with, in its own space

Transform placedAt(Float2 position, float rotation = 0, Float2 scale = {1, 1}) {
    Transform t;
    t.position = position;
    t.rotation = rotation;
    t.scale = scale;
    t.pivot = Float2{0, 0};
    t.autoUpdatePivot = false;
    return t;
}

AffineTransform translation(Float2 by) { return AffineTransform{1, 0, 0, 1, by.x, by.y}; }

std::shared_ptr<VectorLayer> rectangleLayer(const char* id) {
    auto v = std::make_shared<VectorLayer>(g(id));
    VectorLayerShape shape;
    shape.path = rectanglePath(SHAPE);
    shape.fill = Fill::color({0, 0, 0, 1});
    v->shapes = {shape};
    return v;
}

void keyFloat(BaseLayer& layer, const KC& channel, float value) {
    if (!layer.keyframes) layer.keyframes = KeyframeData{};
    KeyframeChannelData data;
    data.insertKeyframe(0, EasingCurve::linear(), KeyframeSingleValue{value}, 0);
    layer.keyframes->set(channel, std::move(data));
}

// The clip with its caches, fonts for text layouts and the project's registry for pixel layers.
struct HitStage : test::KindsStage {
    std::shared_ptr<ResourceManager> fonts = ResourceManager::make();
    std::shared_ptr<ProjectResources> resources = std::make_shared<ProjectResources>();
    std::shared_ptr<AnimationClip> inner = makeClip("inner", 24);

    HitStage() {
        fonts->registerLoader(std::make_shared<FontLoader>());
        services.resources = fonts.get();
        services.projectResources = resources;
        // What the symbols show: the rectangle, at the top of their clip.
        addTop(rectangleLayer("inner.rectangle"), inner.get());
    }
    // The layer put into the clip: at the top, or as the last child of a group.
    template <class L>
    std::shared_ptr<L> put(std::shared_ptr<L> layer, GroupLayer* group = nullptr) {
        if (!group) return addTop(std::move(layer));
        clip->layers.add(layer);
        layer->parentGroupId = group->id();
        group->children.push_back(layer->id());
        return layer;
    }
    // An effect of the layer, in the clip.
    template <class E>
    std::shared_ptr<E> attach(BaseLayer& target, std::shared_ptr<E> effect) {
        clip->layers.add(effect);
        effect->effectTargetId = target.id();
        if (!target.effects) target.effects = std::vector<GUID>{};
        target.effects->push_back(effect->id());
        return effect;
    }
    // The clip's set at a frame, evaluated afresh.
    std::shared_ptr<RenderDataSet> evaluate(int64_t frame) {
        auto set = sets.get(RenderDataSetHandle{clip->id(), frame, false, std::nullopt, true});
        sets.setNeedsUpdate(*set, nullptr);
        set->updateIfNecessary(services, test::KINDS_PROJECT, {}, std::nullopt);
        return set;
    }
    BoundsQueryContext query(RenderDataSet& set) {
        BoundsQueryContext b = boundsContext(set);
        b.projectResources = resources.get();
        return b;
    }
};

BaseLayer& itself(HitStage&, BaseLayer& layer) { return layer; }

// A kind: the layer made in the stage (in the group when one is given) with its origin at PLACE,
// the layer whose own transform its situations change (for the animation layer its member), and
// whether bones, render effects and modifiers reach it.
struct Kind {
    const char* name;
    std::function<std::shared_ptr<BaseLayer>(HitStage&, GroupLayer*)> make;
    std::function<BaseLayer&(HitStage&, BaseLayer&)> owner = itself;
    bool skinned = true;
    bool drawn = true;
    bool modified = true;
};

Transform& transformOf(BaseLayer& layer) {
    if (auto* l = layerAs<PixelLayer>(&layer)) return l->transform;
    if (auto* l = layerAs<VectorLayer>(&layer)) return l->transform;
    if (auto* l = layerAs<PathLayer>(&layer)) return l->transform;
    if (auto* l = layerAs<TextLayer>(&layer)) return l->transform;
    if (auto* l = layerAs<SymbolLayer>(&layer)) return l->transform;
    if (auto* l = layerAs<TransformLayer>(&layer)) return l->transform;
    return layerAs<GroupLayer>(&layer)->transform;
}

std::vector<Kind> kinds() {
    return {
        {"pixel",
         [](HitStage& s, GroupLayer* group) -> std::shared_ptr<BaseLayer> {
             auto p = s.put(std::make_shared<PixelLayer>(g("layer")), group);
             s.resources->addSharedOwner(test::sharedNamed("texture", IntRect(0, 0, 200, 40)), std::nullopt, p->owner());
             p->transform = placedAt(PLACE);
             return p;
         }},
        {"vector",
         [](HitStage& s, GroupLayer* group) -> std::shared_ptr<BaseLayer> {
             auto v = s.put(rectangleLayer("layer"), group);
             v->transform = placedAt(PLACE);
             return v;
         }},
        {"path",
         [](HitStage& s, GroupLayer* group) -> std::shared_ptr<BaseLayer> {
             auto p = s.put(std::make_shared<PathLayer>(g("layer")), group);
             p->path = rectanglePath(SHAPE);
             p->fill = Fill::color({0, 0, 0, 1});
             p->transform = placedAt(PLACE);
             return p;
         }},
        {"text",
         [](HitStage& s, GroupLayer* group) -> std::shared_ptr<BaseLayer> {
             auto t = s.put(std::make_shared<TextLayer>(g("layer")), group);
             t->text = "A line hit where it is drawn";
             t->fontSize = 40;
             t->transform = placedAt(PLACE);
             return t;
         }},
        {"symbol",
         [](HitStage& s, GroupLayer* group) -> std::shared_ptr<BaseLayer> {
             auto symbol = s.put(std::make_shared<SymbolLayer>(s.inner->getHandle(), g("layer")), group);
             symbol->transform = placedAt(PLACE);
             return symbol;
         }},
        {"transform",
         [](HitStage& s, GroupLayer* group) -> std::shared_ptr<BaseLayer> {
             auto t = s.put(std::make_shared<TransformLayer>(g("layer")), group);
             t->contentBounds = SHAPE;
             t->transform = placedAt(PLACE);
             return t;
         },
         itself, false, false},
        {"group",
         [](HitStage& s, GroupLayer* group) -> std::shared_ptr<BaseLayer> {
             auto own = s.put(std::make_shared<GroupLayer>(g("layer")), group);
             own->transform = placedAt(PLACE);
             auto member = s.put(rectangleLayer("member"), own.get());
             member->transform = placedAt({0, 0});
             return own;
         }},
        {"animation layer",
         [](HitStage& s, GroupLayer* group) -> std::shared_ptr<BaseLayer> {
             auto layer = s.put(std::make_shared<StandardAnimationLayer>(g("layer")), group);
             auto drawing = std::make_shared<AnimationDrawing>(g("drawing"), layer->id(), 1, 10);
             auto member = rectangleLayer("member");
             member->transform = placedAt(PLACE);
             drawing->add(*member);
             s.clip->layers.add(member);
             s.clip->drawings.add(drawing);
             layer->drawings.push_back(drawing->id());
             return layer;
         },
         [](HitStage& s, BaseLayer&) -> BaseLayer& { return *s.clip->layers[g("member")]; },
         true, true, false},
    };
}

// What a situation did: the map the kind's rectangle is drawn with (from its own space to the
// world) in the set it is then evaluated in; none where the situation does not apply to the kind.
using Drawn = std::optional<std::function<AffineTransform(RenderDataSet&)>>;

// The map, whatever the set.
Drawn fixed(AffineTransform m) {
    return [m](RenderDataSet&) { return m; };
}

// A situation set up in the stage around the layer, whose rectangle (in its own space) and
// placement (own space to world) were measured before.
using Apply = std::function<Drawn(HitStage&, const Kind&, BaseLayer&, const Rect&, const AffineTransform&)>;

// A situation applied to the layer, evaluated at `frame`.
struct Situation {
    const char* name;
    int64_t frame;
    Apply apply;
    bool inGroup = false;  // the layer is made inside a turned and scaled group
};

// The own transform of the kind's owner set to t: the map its rectangle is then drawn with, from
// the placement measured before (own space to world, or to the group for a layer in one).
AffineTransform becomes(HitStage& s, const Kind& kind, BaseLayer& layer, const AffineTransform& placed,
                        const Transform& t) {
    Transform& own = transformOf(kind.owner(s, layer));
    const AffineTransform before = own.getAffineTransform();
    own = t;
    return own.getAffineTransform() * before.inverted() * placed;
}

Apply ownTransformBecomes(Transform t) {
    return [t](HitStage& s, const Kind& kind, BaseLayer& layer, const Rect&, const AffineTransform& placed) -> Drawn {
        return fixed(becomes(s, kind, layer, placed, t));
    };
}

std::shared_ptr<GroupLayer> turnedGroup(HitStage& s) {
    auto group = s.addTop(std::make_shared<GroupLayer>(g("parent")));
    group->transform = placedAt({320, 60}, EIGHTH_TURN, {1.5f, 0.75f});
    return group;
}

std::vector<Situation> situations() {
    return {
        {"a turned and scaled parent group", 1,
         [](HitStage&, const Kind&, BaseLayer&, const Rect&, const AffineTransform& placed) -> Drawn {
             return fixed(placedAt({320, 60}, EIGHTH_TURN, {1.5f, 0.75f}).getAffineTransform() * placed);
         },
         true},
        {"a bone turns it an eighth", 1,
         [](HitStage& s, const Kind& kind, BaseLayer& layer, const Rect&, const AffineTransform& placed) -> Drawn {
             if (!kind.skinned) return std::nullopt;
             auto rig = s.attach(layer, std::make_shared<BoneEffect>(g("rig")));
             // Rooted at PLACE, in the layer's own space.
             const Float2 root = placed.inverted() * PLACE;
             Bone bone;
             bone.bindPose = {root, 0, 100};
             rig->bones = {bone};
             keyFloat(*rig, BoneEffect::Channels::ROT(0), EIGHTH_TURN);
             return fixed(placed * translation(root) * placedAt({0, 0}, EIGHTH_TURN).getAffineTransform() *
                          translation(-root));
         }},
        {"a perspective effect moves it half its width", 1,
         [](HitStage& s, const Kind& kind, BaseLayer& layer, const Rect& r, const AffineTransform& placed) -> Drawn {
             if (!kind.drawn) return std::nullopt;
             auto perspective = s.attach(layer, std::make_shared<PerspectiveEffect>(g("perspective")));
             for (int64_t i = 0; i < 4; ++i) perspective->perspective[i] = {0.5f, 0};
             return fixed(placed * translation({r.size.x / 2, 0}));
         }},
        {"a warp effect moves it half its height", 1,
         [](HitStage& s, const Kind& kind, BaseLayer& layer, const Rect& r, const AffineTransform& placed) -> Drawn {
             if (!kind.drawn) return std::nullopt;
             auto warp = s.attach(layer, std::make_shared<WarpEffect>(g("warp")));
             for (Float2& offset : warp->warp.offsets) offset = {0, 0.5f};
             return fixed(placed * translation({0, r.size.y / 2}));
         }},
        {"a mesh effect moves it by half its size", 1,
         [](HitStage& s, const Kind& kind, BaseLayer& layer, const Rect& r, const AffineTransform& placed) -> Drawn {
             if (!kind.drawn) return std::nullopt;
             auto mesh = s.attach(layer, std::make_shared<MeshEffect>(g("mesh")));
             const Float2 shift = r.size * 0.5f;
             mesh->controlPoints = {r.origin, r.origin + Float2{r.size.x, 0}, r.origin + Float2{0, r.size.y},
                                    r.origin + r.size};
             mesh->indices = {0, 1, 2, 1, 3, 2};
             for (int64_t i = 0; i < 4; ++i) {
                 const Float2 at = mesh->controlPoints[size_t(i)] + shift;
                 keyFloat(*mesh, KC::indexChannel("cx", i), at.x);
                 keyFloat(*mesh, KC::indexChannel("cy", i), at.y);
             }
             return fixed(placed * translation(shift));
         }},
        // A turn a second at 24 frames a second: an eighth by local frame 3, added to the
        // layer's rotation.
        {"a spin turns it", 4,
         [](HitStage& s, const Kind& kind, BaseLayer& layer, const Rect&, const AffineTransform&) -> Drawn {
             if (!kind.modified) return std::nullopt;
             auto spin = s.attach(layer, std::make_shared<SpinEffect>(g("spin")));
             return [spin](RenderDataSet& set) {
                 const float turn =
                     set.withRenderData<SpinEffect::RenderData>(spin->id(), [](auto& d) { return d.rotationOffset; });
                 EXPECT_NEAR(std::abs(turn), EIGHTH_TURN, 1e-4f);
                 return placedAt(PLACE, turn).getAffineTransform();
             };
         }},
        {"flipped", 1, ownTransformBecomes(placedAt(PLACE, 0, {-1, 1}))},
        {"its own transform turns and scales it", 1, ownTransformBecomes(placedAt(PLACE, EIGHTH_TURN, {1.5f, 0.75f}))},
        // Scale x keyed 1 at frame 1 and -1 at frame 11, linear: 0 at frame 6.
        {"the middle frame of a keyed flip squashes it across", 6,
         [](HitStage& s, const Kind& kind, BaseLayer& layer, const Rect&, const AffineTransform& placed) -> Drawn {
             BaseLayer& owner = kind.owner(s, layer);
             test::keyFlipAcross(owner);
             const Transform& t = transformOf(owner);
             return fixed(placedAt(t.position, t.rotation, {0, t.scale.y}).getAffineTransform() *
                          t.getAffineTransform().inverted() * placed);
         }},
        {"a scale y of 0 squashes it flat", 1, ownTransformBecomes(placedAt(PLACE, 0, {1, 0}))},
        {"a scale of 0 squashes it to a point", 1, ownTransformBecomes(placedAt(PLACE, 0, {0, 0}))},
        {"in a turned and scaled group a scale x of 0 squashes it onto a slanted line", 1,
         [](HitStage& s, const Kind& kind, BaseLayer& layer, const Rect&, const AffineTransform& placed) -> Drawn {
             return fixed(placedAt({320, 60}, EIGHTH_TURN, {1.5f, 0.75f}).getAffineTransform() *
                          becomes(s, kind, layer, placed, placedAt(PLACE, EIGHTH_TURN, {0, 1})));
         },
         true},
        {"blurred, a scale x of 0 squashes it across", 1,
         [](HitStage& s, const Kind& kind, BaseLayer& layer, const Rect&, const AffineTransform& placed) -> Drawn {
             if (!kind.drawn) return std::nullopt;
             s.attach(layer, std::make_shared<GaussianBlurEffect>(g("blur")));
             return fixed(becomes(s, kind, layer, placed, placedAt(PLACE, 0, {0, 1})));
         }},
    };
}

// A point hit otherwise than expected, told for the first three.
struct HitCount {
    int wrong = 0;
    void expect(BoundsQueryContext& query, const BaseLayer& layer, Float2 p, bool expected) {
        const bool hit = isPointInsideWithEffects(query, layer, p);
        if (hit == expected) return;
        if (++wrong <= 3) ADD_FAILURE() << (hit ? "hit beside it at " : "missed it at ") << p.x << ", " << p.y;
    }
};

// Each of the 41 × 41 points spread over the area.
template <class F>
void forGrid(const Rect& area, F&& body) {
    for (int i = 0; i <= 40; ++i)
        for (int j = 0; j <= 40; ++j) body(area.origin + area.size * Float2{float(i) / 40, float(j) / 40});
}

// Drawn through an inverse: hit on the drawn rectangle and beside it nowhere, over the area.
void expectHitOnTheRectangle(BoundsQueryContext& query, const BaseLayer& layer, const Rect& r, const Rect& area,
                             const AffineTransform& toOwn) {
    HitCount count;
    int on = 0;
    forGrid(area, [&](Float2 p) {
        const Float2 q = toOwn * p;
        // A point within a unit of the drawn edge is left out.
        if (r.inset(-1).contains(q) && !r.inset(1).contains(q)) return;
        on += r.contains(q);
        count.expect(query, layer, p, r.contains(q));
    });
    EXPECT_EQ(count.wrong, 0) << "points hit otherwise than the drawn rectangle holds them";
    EXPECT_GT(on, 20) << "points on the drawn rectangle";
}

struct Segment {
    Float2 from, to;
};

// What a map without an inverse draws the rectangle as: the segment between the farthest two of
// its corners' images (a point when they coincide).
Segment squashedImage(const Rect& r, const AffineTransform& m) {
    const Float2 corners[4] = {m * r.origin, m * Float2{r.maxX(), r.minY()}, m * r.maxPoint(), m * Float2{r.minX(), r.maxY()}};
    Segment longest{corners[0], corners[0]};
    for (const Float2& a : corners)
        for (const Float2& b : corners)
            if (distance(a, b) > distance(longest.from, longest.to)) longest = {a, b};
    return longest;
}

float distanceToSegment(Float2 p, const Segment& s) {
    const Float2 d = s.to - s.from;
    const float l2 = dot(d, d);
    const float t = l2 > 0 ? std::clamp(dot(p - s.from, d) / l2, 0.0f, 1.0f) : 0;
    return distance(p, s.from + d * t);
}

// Squashed to a segment: hit on it only; to a point: nowhere. Beside it over the area and across
// the whole canvas (a point within a unit of it left out), at points of the rectangle drawn on it,
// and on its line beyond its ends.
void expectHitOnlyOnTheSquashedRectangle(BoundsQueryContext& query, const BaseLayer& layer, const Rect& r,
                                         const Rect& area, const AffineTransform& drawn) {
    const Segment drawnAs = squashedImage(r, drawn);
    const bool toAPoint = distance(drawnAs.from, drawnAs.to) < 1e-3f;
    HitCount count;
    for (const Rect& over : {area, Rect(-2000, -2000, 4000, 4000)})
        forGrid(over, [&](Float2 p) {
            if (distanceToSegment(p, drawnAs) > 1) count.expect(query, layer, p, false);
        });
    for (const float f : {0.25f, 0.5f, 0.75f}) count.expect(query, layer, drawn * (r.origin + r.size * f), !toAPoint);
    if (!toAPoint)
        for (const float f : {-1.0f, 2.0f}) count.expect(query, layer, drawnAs.from + (drawnAs.to - drawnAs.from) * f, false);
    EXPECT_EQ(count.wrong, 0) << "points hit otherwise than the squashed rectangle is drawn";
}

TEST(LayerHitTest, EachKindIsHitWhereItsRectangleIsDrawn) {
    int cases = 0;
    for (const Kind& kind : kinds()) {
        for (const Situation& situation : situations()) {
            SCOPED_TRACE(std::string(kind.name) + ", " + situation.name);
            HitStage s;
            const std::shared_ptr<GroupLayer> parent = situation.inGroup ? turnedGroup(s) : nullptr;
            const std::shared_ptr<BaseLayer> layer = kind.make(s, parent.get());
            // The rectangle it is hit on, in its own space, and where it stands in the world
            // (the animation layer's own space is the world's), before the situation.
            auto before = s.evaluate(1);
            BoundsQueryContext measure = s.query(*before);
            const Rect r = layer->calculateBounds(measure);
            ASSERT_GT(r.size.x, 0);
            ASSERT_GT(r.size.y, 0);
            const AffineTransform placed = situation.inGroup ? layer->getLocalToParent(*before)
                                                             : layer->getLocalToWorld(*before);
            const Drawn applied = situation.apply(s, kind, *layer, r, placed);
            if (!applied) continue;
            ++cases;
            auto set = s.evaluate(situation.frame);
            BoundsQueryContext query = s.query(*set);
            const AffineTransform drawn = (*applied)(*set);

            // Over the box round the drawn rectangle and the place it stood at.
            const Rect area = r.aabbAfterTransform(drawn).unionWith(r.aabbAfterTransform(placed)).inset(-10);
            if (const std::optional<AffineTransform> toOwn = drawn.inverse())
                expectHitOnTheRectangle(query, *layer, r, area, *toOwn);
            else
                expectHitOnlyOnTheSquashedRectangle(query, *layer, r, area, drawn);
        }
    }
    // Every kind in every situation but those that do not reach it: bones, effects, spins and a
    // blur a transform layer, and spins an animation layer.
    EXPECT_EQ(cases, 8 * 13 - 5 - 1);
}

}  // namespace
}  // namespace pemlark::layer_hit_test_test
