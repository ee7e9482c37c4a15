// What a group layer draws over the paper beneath it, through the Renderer on the software GPU: a
// group of a blend mode other than pass-through is one image, its children composited on their
// own and the result laid over the paper with the group's blend mode and opacity; a pass-through
// group at full opacity lets its children blend straight with the paper. Each group of the table
// is drawn as a drawing draws its layers and compared with those two steps done apart.
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/layers/LayerRenderUtils.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "tests/render/CompositeTestSupport.hpp"
#include "tests/testkit/PixelLayerStage.hpp"
#include "tests/testkit/RenderingTestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace pemlark::group_compositing_test {
namespace {

using test::Bgra;

constexpr Int2 GROUP_FRAME{16, 8};

// Straight colour and alpha of a child's pixel.
struct Straight {
    int r = 0, g = 0, b = 0, a = 255;
};

// A paper layer over the left three quarters of the frame and a group above it, in one clip with
// the pixel layers' textures registered as the project's.
struct GroupScene {
    test::CompositeFixture fixture;
    test::RenderingScene scene;
    ProjectResources resources;
    std::shared_ptr<PixelLayer> paper;
    std::shared_ptr<GroupLayer> group = scene.add<GroupLayer>("G");

    GroupScene() {
        scene.context.projectResources = &resources;
        scene.context.resourceManager = fixture.manager.get();
        scene.context.projMat = AffineTransform{2.0f / float(GROUP_FRAME.x), 0, 0, -2.0f / float(GROUP_FRAME.y), -1, 1};
        scene.context.viewProjection = scene.context.projMat;
        paper = pixelLayer("paper", IntRect(0, 0, 12, 8), [](int64_t x, int64_t y) {
            return Straight{int(40 + 15 * x), int(200 - 20 * y), 90, 255};
        });
    }

    // A pixel layer of the pixels over the area (frame pixels).
    std::shared_ptr<PixelLayer> pixelLayer(const char* name, IntRect area,
                                           const std::function<Straight(int64_t, int64_t)>& pixel) {
        auto layer = scene.add<PixelLayer>(name);
        const std::shared_ptr<Texture> texture = fixture.texture(area.size);
        std::vector<std::byte> bytes;
        for (int64_t y = 0; y < area.size.y; ++y)
            for (int64_t x = 0; x < area.size.x; ++x) {
                const Straight p = pixel(x, y);
                const auto premultiplied = [&](int c) { return std::byte(uint8_t((c * p.a + 127) / 255)); };
                bytes.insert(bytes.end(), {premultiplied(p.b), premultiplied(p.g), premultiplied(p.r), std::byte(p.a)});
            }
        Texture::write(bytes, *texture, std::nullopt, 0);
        resources.addSharedOwner(SharedTexture{texture->handle(), area}, std::nullopt, layer->owner());
        return layer;
    }

    // The layers' render data at frame 1, as the clip's update makes it.
    void update() {
        LayerUpdateContext context(1, std::nullopt, AudioOutputSettings{}, 0, *scene.set, {}, std::nullopt, true,
                                   GUID("project"), scene.clip);
        paper->update(context);
        group->update(context);
    }

    // The frame cleared to transparent black with what the closure records drawn into it.
    std::vector<Bgra> frame(const std::function<void(RenderQueue&)>& draw) {
        const RenderTarget target = fixture.target(GROUP_FRAME);
        RenderQueue queue;
        queue.push(BeginDisplaySegmentNode(std::make_shared<RenderTarget>(target)));
        queue.push(ClearColorNode(RGBAColor{0, 0, 0, 0}));
        draw(queue);
        queue.push(EndDisplaySegmentNode());
        fixture.renderer->render(queue.graph(), target, RenderMode::editing, false);
        fixture.renderer->waitForLastCommandBuffer();
        return test::bgraPixels(*target.texture);
    }

    // The paper and the group, as a drawing draws its layers.
    std::vector<Bgra> drawn() {
        const std::vector<GUID> layers{paper->id(), group->id()};
        return frame([&](RenderQueue& queue) { LayerRenderUtils::renderMasked(layers, scene.context, nullptr, queue); });
    }

    // The same two steps apart: the group's children alone on a cleared target, laid over the
    // paper with the group's blend mode and opacity; or, for a pass-through group at full
    // opacity, the children drawn straight over the paper.
    std::vector<Bgra> expected() {
        const auto paperAlone = [&](RenderQueue& queue) { LayerRenderUtils::render(*paper, scene.context, nullptr, queue); };
        const auto children = [&](RenderQueue& queue) {
            LayerRenderUtils::renderMasked(group->children, scene.context, nullptr, queue);
        };
        if (group->blendMode == BlendMode::passthrough && group->opacity == 1) {
            return frame([&](RenderQueue& queue) {
                paperAlone(queue);
                children(queue);
            });
        }
        const std::vector<Bgra> alone = frame(children);
        const auto image =
            fixture.bgraTexture(GROUP_FRAME, [&](int64_t x, int64_t y) { return alone[size_t(y * GROUP_FRAME.x + x)]; });
        return frame([&](RenderQueue& queue) {
            paperAlone(queue);
            CompositeNode composite = test::fullComposite(*image);
            composite.textureFiltering = TextureFilteringMode::nearest;
            composite.blendMode = group->blendMode == BlendMode::passthrough ? BlendMode::normal : group->blendMode;
            composite.opacity = group->opacity;
            queue.push(std::move(composite));
        });
    }
};

// The group's children, bottom first.
struct ChildSpec {
    BlendMode mode = BlendMode::normal;
    float opacity = 1;
    bool clippedAbove = false;  // a clipping layer above it masks a layer to it
    bool effect = false;        // it darkens through an adjustments effect
};

struct GroupCase {
    const char* label;
    BlendMode groupMode;
    float groupOpacity;
    std::vector<ChildSpec> children;
};

const GroupCase GROUP_CASES[] = {
    {"normal, one normal child", BlendMode::normal, 1, {{}}},
    {"normal, one multiply child", BlendMode::normal, 1, {{BlendMode::multiply}}},
    {"normal, one screen child", BlendMode::normal, 1, {{BlendMode::screen}}},
    {"normal, one difference child", BlendMode::normal, 1, {{BlendMode::difference}}},
    {"normal, one translucent multiply child", BlendMode::normal, 1, {{BlendMode::multiply, 0.6f}}},
    {"normal at half opacity, one normal child", BlendMode::normal, 0.5f, {{}}},
    {"normal at half opacity, one multiply child", BlendMode::normal, 0.5f, {{BlendMode::multiply}}},
    {"normal, two children: normal under multiply", BlendMode::normal, 1, {{}, {BlendMode::multiply}}},
    {"normal, two children: screen under difference", BlendMode::normal, 1,
     {{BlendMode::screen}, {BlendMode::difference}}},
    {"normal, a multiply child masking a layer", BlendMode::normal, 1, {{BlendMode::multiply, 1, true}}},
    {"normal, a multiply child with an effect", BlendMode::normal, 1, {{BlendMode::multiply, 1, false, true}}},
    {"screen, one multiply child", BlendMode::screen, 1, {{BlendMode::multiply}}},
    {"pass-through, one normal child", BlendMode::passthrough, 1, {{}}},
    {"pass-through, one multiply child", BlendMode::passthrough, 1, {{BlendMode::multiply}}},
    {"pass-through, one difference child", BlendMode::passthrough, 1, {{BlendMode::difference}}},
    {"pass-through at half opacity, one multiply child", BlendMode::passthrough, 0.5f, {{BlendMode::multiply}}},
    {"pass-through, two children: normal under screen", BlendMode::passthrough, 1, {{}, {BlendMode::screen}}},
    {"pass-through, a multiply child masking a layer", BlendMode::passthrough, 1, {{BlendMode::multiply, 1, true}}},
    {"pass-through, a multiply child with an effect", BlendMode::passthrough, 1,
     {{BlendMode::multiply, 1, false, true}}},
};

TEST(GroupCompositing, AGroupIsItsChildrenCompositedOnTheirOwnThenLaidOverThePaper) {
    for (const GroupCase& c : GROUP_CASES) {
        SCOPED_TRACE(c.label);
        GroupScene s;
        s.group->blendMode = c.groupMode;
        s.group->opacity = c.groupOpacity;
        std::vector<std::pair<std::shared_ptr<BaseLayer>, float>> adjusted;
        for (size_t i = 0; i < c.children.size(); ++i) {
            const ChildSpec& spec = c.children[i];
            const std::string name = "child " + std::to_string(i);
            // Translucent in a checker, over part of the paper and part of the clear frame.
            const auto child = s.pixelLayer(name.c_str(), IntRect(2 + 4 * int64_t(i), 1, 10, 6), [i](int64_t x, int64_t y) {
                return (x + y) % 2 ? Straight{200, 60 + 40 * int(i), 220, 160} : Straight{30, 180, 120 - 50 * int(i), 230};
            });
            child->blendMode = spec.mode;
            child->opacity = spec.opacity;
            s.group->children.push_back(child->id());
            if (spec.clippedAbove) {
                const std::string clippedName = name + " clipped";
                const auto clipped = s.pixelLayer(clippedName.c_str(), IntRect(0, 3, 9, 4), [](int64_t x, int64_t) {
                    return Straight{int(250 - 20 * x), 240, 10, 255};
                });
                clipped->maskingData.clipping = true;
                s.group->children.push_back(clipped->id());
            }
            if (spec.effect) {
                auto adjustments = s.scene.addEffect<AdjustmentsEffect>(*child, (name + " adjustments").c_str());
                adjusted.emplace_back(adjustments, -0.4f);
            }
        }
        s.update();
        for (const auto& [effect, brightness] : adjusted)
            s.scene.set->withRenderData<AdjustmentsEffect::RenderData>(effect->id(),
                                                                        [b = brightness](auto& d) { d.brightness = b; });
        const std::vector<Bgra> drawn = s.drawn();
        const std::vector<Bgra> expected = s.expected();
        ASSERT_EQ(drawn.size(), expected.size());
        EXPECT_LE(test::largestDifference(drawn, expected), 1);
        // The case draws something of its children: the frame is not the paper alone.
        const std::vector<Bgra> paperOnly = s.frame(
            [&](RenderQueue& queue) { LayerRenderUtils::render(*s.paper, s.scene.context, nullptr, queue); });
        EXPECT_GT(test::largestDifference(drawn, paperOnly), 20);
    }
}

}  // namespace
}  // namespace pemlark::group_compositing_test
