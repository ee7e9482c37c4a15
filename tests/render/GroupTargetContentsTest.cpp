// A group's temporary target starts with undefined contents (its switch does not clear): the
// clear node that opens it covers the group's area, and the group is composited from that area
// only. Rendered from a pool of temporaries left full of an opaque colour, groups bounded to
// part of the target draw the same pixels as on fresh textures.
#include "tests/render/CompositeTestSupport.hpp"

#include "engine/render/TargetNodes.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pemlark::group_target_contents_test {
namespace {

using test::Bgra;

// Wider than a tile (128), so that a bounded group's area leaves parts of its target untouched.
constexpr Int2 GROUP_TARGET_SIZE{320, 64};
constexpr Bgra POISON{255, 0, 255, 255};

// A composite of the texture onto the pixel rectangle (x, y, w, h).
CompositeNode compositeAt(const Texture& texture, int64_t x, int64_t y, int64_t w, int64_t h) {
    CompositeNode c = test::fullComposite(texture);
    const float sx = 2.0f / float(GROUP_TARGET_SIZE.x), sy = 2.0f / float(GROUP_TARGET_SIZE.y);
    c.mvp = AffineTransform(sx * float(w), 0, 0, -sy * float(h), -1 + sx * float(x), 1 - sy * float(y));
    c.textureFiltering = TextureFilteringMode::nearest;
    return c;
}

// The clip-space rectangle of the pixel rectangle (x, y, w, h), y up.
Rect clipOf(int64_t x, int64_t y, int64_t w, int64_t h) {
    const float sx = 2.0f / float(GROUP_TARGET_SIZE.x), sy = 2.0f / float(GROUP_TARGET_SIZE.y);
    return Rect(-1 + sx * float(x), 1 - sy * float(y + h), sx * float(w), sy * float(h));
}

RenderTarget backdrop(test::CompositeFixture& f) {
    return RenderTarget(f.bgraTexture(GROUP_TARGET_SIZE, [](int64_t x, int64_t y) {
        return Bgra{uint8_t(x % 251), uint8_t(y * 4), 90, uint8_t(x < 160 ? 255 : 128)};
    }), gpu::LoadAction::load);
}

std::vector<AnyRenderNode> segment(const RenderTarget& target, std::vector<AnyRenderNode> nodes) {
    std::vector<AnyRenderNode> out{BeginDisplaySegmentNode(std::make_shared<RenderTarget>(target))};
    out.insert(out.end(), nodes.begin(), nodes.end());
    out.push_back(EndDisplaySegmentNode());
    return out;
}

// Three nested groups, each covering the whole target with the opaque colour: three temporaries
// of the target's size go back to the pool full of it.
void poisonThePool(test::CompositeFixture& f, const std::shared_ptr<Texture>& poison) {
    const RenderTarget target = f.target(GROUP_TARGET_SIZE);
    CompositeGroupNode inner({test::fullComposite(*poison)});
    inner.optimizable = false;
    CompositeGroupNode middle({test::fullComposite(*poison), inner});
    middle.optimizable = false;
    CompositeGroupNode outer({middle, test::fullComposite(*poison)});
    outer.optimizable = false;
    f.render(target, segment(target, {outer}));
    // A released temporary reaches the pool from its unloading task, which runs apart from the render.
    f.manager->waitForAllResourceSaveTasks();
}

// Groups bounded by the producer to parts of the target (one nested in another, one starting
// mid-tile), with blend modes that read what is beneath, over a backdrop.
std::vector<Bgra> renderBoundedGroups(test::CompositeFixture& f) {
    const auto half = f.solid({8, 8}, Bgra{0, 80, 160, 128});
    const auto checks = f.bgraTexture({8, 8}, [](int64_t x, int64_t y) {
        return (x + y) % 2 ? Bgra{200, 40, 90, 230} : Bgra{0, 0, 0, 0};
    });
    const auto white = f.solid({8, 8}, Bgra{255, 255, 255, 255});

    CompositeGroupNode nested({compositeAt(*white, 212, 20, 30, 20)});
    nested.clipBounds = clipOf(212, 20, 30, 20);
    nested.blendMode = BlendMode::screen;
    nested.opacity = 0.75f;
    nested.optimizable = false;
    CompositeGroupNode outer({compositeAt(*checks, 200, 10, 60, 40), nested});
    outer.clipBounds = clipOf(200, 10, 60, 40);
    outer.blendMode = BlendMode::multiply;
    outer.opacity = 0.5f;
    outer.optimizable = false;
    CompositeGroupNode left({compositeAt(*half, 30, 5, 40, 50)});
    left.clipBounds = clipOf(30, 5, 40, 50);
    left.blendMode = BlendMode::difference;
    left.optimizable = false;

    const RenderTarget target = backdrop(f);
    f.render(target, segment(target, {outer, left}));
    return test::bgraPixels(*target.texture);
}

TEST(GroupTargetContents, BoundedGroupsReadOnlyWhatTheirTargetsHadWritten) {
    test::CompositeFixture fresh;
    const std::vector<Bgra> expected = renderBoundedGroups(fresh);

    test::CompositeFixture reused;
    const auto poison = reused.solid({8, 8}, POISON);
    poisonThePool(reused, poison);
    {
        // The pool hands the poisoned textures out again, their contents as they were left.
        const RenderTarget main = reused.target(GROUP_TARGET_SIZE);
        auto handle = std::make_shared<SizedFutureTextureHandle>(GROUP_TARGET_SIZE, TexturePixelFormat::bgra8);
        std::shared_ptr<Texture> taken;
        RenderQueue queue;
        queue.push(CreateTempTargetNode(handle));
        queue.push(test::ProbeNode([&](RenderContext&) {
            taken = std::static_pointer_cast<Texture>(reused.manager->getCapturedResource(*handle->resolvedHandle()));
        }));
        queue.push(ReleaseTempTargetNode(handle));
        reused.renderer->render(queue.graph(), main, RenderMode::export_, false);
        reused.renderer->waitForLastCommandBuffer();
        reused.manager->waitForAllResourceSaveTasks();
        ASSERT_TRUE(taken);
        EXPECT_EQ(test::bgraPixels(*taken)[0], POISON) << "a temporary from the pool keeps what was drawn into it";
    }
    poisonThePool(reused, poison);
    const std::vector<Bgra> actual = renderBoundedGroups(reused);

    ASSERT_EQ(actual.size(), expected.size());
    size_t differing = 0;
    for (size_t i = 0; i < actual.size(); ++i)
        if (actual[i] != expected[i] && differing++ < 5)
            ADD_FAILURE() << "pixel " << int64_t(i) % GROUP_TARGET_SIZE.x << ", " << int64_t(i) / GROUP_TARGET_SIZE.x;
    EXPECT_EQ(differing, 0u) << "pixels that read the previous contents of a group's target";
}

}  // namespace
}  // namespace pemlark::group_target_contents_test
