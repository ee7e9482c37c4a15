// Each kind's hit test where the layer is drawn. The rectangle a kind is hit on (a pixel layer's
// content area, a vector's or a path's box, a text's layout, what a symbol's clip shows, a
// transform layer's rectangle, and a group's or an animation layer's member) is placed by a turned
// and scaled parent group, turned by a bone, moved by a perspective, warp or mesh effect, turned by
// a spin, flipped, or turned and scaled by the layer's own transform. Across the box round the
// drawn rectangle and the place it stood at, the point is on the layer exactly where the drawn
// rectangle holds it, through the door picking uses (the hit test with the layer's effects).
#include "engine/core/Font.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/values/AnimationDrawing.hpp"

#include "tests/testkit/KindsTestSupport.hpp"
#include "tests/testkit/ResourcesTestSupport.hpp"

#include <gtest/gtest.h>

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

// A kind: the layer made in the stage (in the group when one is given) with its origin at PLACE,
// the transform its own situations change (for the animation layer its member's), and whether
// bones, render effects and modifiers reach it.
struct Kind {
    const char* name;
    std::function<std::shared_ptr<BaseLayer>(HitStage&, GroupLayer*)> make;
    std::function<Transform&(HitStage&, BaseLayer&)> transform;
    bool skinned = true;
    bool drawn = true;
    bool modified = true;
};

template <class L>
Transform& ownTransform(HitStage&, BaseLayer& layer) {
    return static_cast<L&>(layer).transform;
}

std::vector<Kind> kinds() {
    return {
        {"pixel",
         [](HitStage& s, GroupLayer* group) -> std::shared_ptr<BaseLayer> {
             auto p = s.put(std::make_shared<PixelLayer>(g("layer")), group);
             s.resources->addSharedOwner(test::sharedNamed("texture", IntRect(0, 0, 200, 40)), std::nullopt, p->owner());
             p->transform = placedAt(PLACE);
             return p;
         },
         ownTransform<PixelLayer>},
        {"vector",
         [](HitStage& s, GroupLayer* group) -> std::shared_ptr<BaseLayer> {
             auto v = s.put(rectangleLayer("layer"), group);
             v->transform = placedAt(PLACE);
             return v;
         },
         ownTransform<VectorLayer>},
        {"path",
         [](HitStage& s, GroupLayer* group) -> std::shared_ptr<BaseLayer> {
             auto p = s.put(std::make_shared<PathLayer>(g("layer")), group);
             p->path = rectanglePath(SHAPE);
             p->fill = Fill::color({0, 0, 0, 1});
             p->transform = placedAt(PLACE);
             return p;
         },
         ownTransform<PathLayer>},
        {"text",
         [](HitStage& s, GroupLayer* group) -> std::shared_ptr<BaseLayer> {
             auto t = s.put(std::make_shared<TextLayer>(g("layer")), group);
             t->text = "A line hit where it is drawn";
             t->fontSize = 40;
             t->transform = placedAt(PLACE);
             return t;
         },
         ownTransform<TextLayer>},
        {"symbol",
         [](HitStage& s, GroupLayer* group) -> std::shared_ptr<BaseLayer> {
             auto symbol = s.put(std::make_shared<SymbolLayer>(s.inner->getHandle(), g("layer")), group);
             symbol->transform = placedAt(PLACE);
             return symbol;
         },
         ownTransform<SymbolLayer>},
        {"transform",
         [](HitStage& s, GroupLayer* group) -> std::shared_ptr<BaseLayer> {
             auto t = s.put(std::make_shared<TransformLayer>(g("layer")), group);
             t->contentBounds = SHAPE;
             t->transform = placedAt(PLACE);
             return t;
         },
         ownTransform<TransformLayer>, false, false},
        {"group",
         [](HitStage& s, GroupLayer* group) -> std::shared_ptr<BaseLayer> {
             auto own = s.put(std::make_shared<GroupLayer>(g("layer")), group);
             own->transform = placedAt(PLACE);
             auto member = s.put(rectangleLayer("member"), own.get());
             member->transform = placedAt({0, 0});
             return own;
         },
         ownTransform<GroupLayer>},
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
         [](HitStage& s, BaseLayer&) -> Transform& {
             return static_cast<VectorLayer&>(*s.clip->layers[g("member")]).transform;
         },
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
// placement (own space to world) were measured before; evaluated at `frame`.
struct Situation {
    const char* name;
    int64_t frame;
    std::function<Drawn(HitStage&, const Kind&, BaseLayer&, const Rect&, const AffineTransform&)> apply;
    bool inGroup = false;  // the layer is made inside a turned and scaled group
};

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
        {"flipped", 1,
         [](HitStage& s, const Kind& kind, BaseLayer& layer, const Rect&, const AffineTransform& placed) -> Drawn {
             Transform& t = kind.transform(s, layer);
             const AffineTransform before = t.getAffineTransform();
             t = placedAt(PLACE, 0, {-1, 1});
             return fixed(t.getAffineTransform() * before.inverted() * placed);
         }},
        {"its own transform turns and scales it", 1,
         [](HitStage& s, const Kind& kind, BaseLayer& layer, const Rect&, const AffineTransform& placed) -> Drawn {
             Transform& t = kind.transform(s, layer);
             const AffineTransform before = t.getAffineTransform();
             t = placedAt(PLACE, EIGHTH_TURN, {1.5f, 0.75f});
             return fixed(t.getAffineTransform() * before.inverted() * placed);
         }},
    };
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
            const AffineTransform toOwn = drawn.inverted();
            int on = 0, wrong = 0;
            for (int i = 0; i <= 40; ++i) {
                for (int j = 0; j <= 40; ++j) {
                    const Float2 p = area.origin + area.size * Float2{float(i) / 40, float(j) / 40};
                    const Float2 q = toOwn * p;
                    // A point within a unit of the drawn edge is left out.
                    if (r.inset(-1).contains(q) && !r.inset(1).contains(q)) continue;
                    const bool expected = r.contains(q);
                    const bool hit = isPointInsideWithEffects(query, *layer, p);
                    on += expected;
                    if (hit != expected) {
                        ++wrong;
                        if (wrong <= 3) ADD_FAILURE() << (hit ? "hit beside it at " : "missed it at ") << p.x << ", " << p.y;
                    }
                }
            }
            EXPECT_EQ(wrong, 0) << "points hit otherwise than the drawn rectangle holds them";
            EXPECT_GT(on, 20) << "points on the drawn rectangle";
        }
    }
    // Every kind in every situation but those that do not reach it: bones, effects and spins a
    // transform layer, and spins an animation layer.
    EXPECT_EQ(cases, 8 * 8 - 4 - 1);
}

}  // namespace
}  // namespace pemlark::layer_hit_test_test
