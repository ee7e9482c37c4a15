// Random graphs of nested groups, masks and display segments render the same when the optimiser
// folds and flattens groups as when every group is drawn through a temporary target.
#include "tests/render/CompositeTestSupport.hpp"

#include "engine/render/MaskNodes.hpp"
#include "engine/render/TargetNodes.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace pemlark::display_segment_property_test {
namespace {

using test::Bgra;

// Draws seeded random graphs twice, once with groups left to the optimiser and once with each
// group forced through a temporary target, and compares the pixels. PropertyGraphBuilder grows the
// node list recursively from a single random stream; renderPropertyGraph wraps that list in a
// segment on a fresh target, renders it and reads back the main and nested segment targets. The
// comparison holds only if both builds draw the same random numbers in the same order, so the
// force flag must not influence a draw.
constexpr int64_t SIDE = 32;

// Builds one random graph; the same seed gives the same graph, with every group forced through
// a temporary target when `forceTemporaries`.
class PropertyGraphBuilder {
public:
    PropertyGraphBuilder(test::CompositeFixture& fixture, uint32_t seed, bool forceTemporaries)
        : mFixture(fixture), mRandom(seed), mForce(forceTemporaries) {
        const Bgra colors[] = {{0, 0, 200, 200}, {40, 160, 20, 255}, {120, 60, 10, 128}, {255, 255, 255, 255},
                               {10, 20, 30, 64}};
        for (const Bgra& c : colors) mTextures.push_back(fixture.solid({8, 8}, c));
        mTextures.push_back(fixture.bgraTexture({8, 8}, [](int64_t x, int64_t y) {
            return (x + y) % 2 ? Bgra{200, 40, 90, 230} : Bgra{0, 0, 0, 0};
        }));
        mTextures.push_back(fixture.bgraTexture({8, 8}, [](int64_t x, int64_t) {
            return x < 4 ? Bgra{255, 255, 255, 255} : Bgra{30, 30, 30, 90};
        }));
    }

    std::vector<AnyRenderNode> nodes(int depth, bool inMask) {
        std::vector<AnyRenderNode> out;
        const int count = pick(1, 4);
        for (int n = 0; n < count; ++n) {
            // Recursion ends at depth 3, where only composites are made. Above that, kinds 0 to 4
            // give a composite, 5 to 7 a group, 8 a mask and 9 a display segment; directly inside
            // a mask 8 gives a segment too. The count starts at 1, so no group, mask or segment is
            // empty.
            const int kind = depth >= 3 ? 0 : pick(0, 9);
            if (kind <= 4) {
                out.push_back(composite());
            } else if (kind <= 7) {
                out.push_back(group(depth));
            } else if (kind == 8 && !inMask) {
                out.push_back(BeginDefiningMaskNode(pick(0, 3) == 0, pick(0, 2) == 0));
                // Only direct children are barred from opening another mask: groups and segments
                // below pass false again.
                append(out, nodes(depth + 1, true));
                out.push_back(BeginMaskingNode());
                append(out, nodes(depth + 1, true));
                out.push_back(EndMaskingNode());
            } else {
                // A segment of its own target, then that target composited here.
                auto texture = mFixture.solid({SIDE, SIDE}, Bgra{0, 0, 0, 0});
                // Stored before the recursion, so an outer segment precedes those nested in it;
                // both builds give the same order, which lets the test pair them by index.
                segmentTargets.push_back(texture);
                out.push_back(BeginDisplaySegmentNode(std::make_shared<RenderTarget>(texture, gpu::LoadAction::load)));
                append(out, nodes(depth + 1, false));
                out.push_back(EndDisplaySegmentNode());
                CompositeNode shown = test::fullComposite(*texture);
                shown.opacity = 0.5f;
                out.push_back(std::move(shown));
            }
        }
        return out;
    }

    std::vector<std::shared_ptr<Texture>> segmentTargets;

private:
    // Both ends are inclusive. The distribution's algorithm is left to the standard library, so a
    // seed is sure to give the same graph only with the same library.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(mRandom); }
    float opacity() {
        static constexpr float OPACITIES[] = {1, 1, 1, 0.75f, 0.5f, 0.25f};
        return OPACITIES[pick(0, 5)];
    }
    BlendMode mode() {
        static constexpr BlendMode MODES[] = {BlendMode::normal, BlendMode::normal, BlendMode::normal,
                                              BlendMode::multiply, BlendMode::screen, BlendMode::add,
                                              BlendMode::overlay,  BlendMode::difference};
        return MODES[pick(0, 7)];
    }
    static void append(std::vector<AnyRenderNode>& out, const std::vector<AnyRenderNode>& more) {
        out.insert(out.end(), more.begin(), more.end());
    }

    // A texture on a random pixel-aligned rectangle, or over the whole target.
    CompositeNode composite() {
        const auto& texture = *mTextures[size_t(pick(0, int(mTextures.size()) - 1))];
        CompositeNode c = test::fullComposite(texture);
        if (pick(0, 2) != 0) {
            const int x0 = pick(0, SIDE - 4), y0 = pick(0, SIDE - 4);
            // Sizes stop at the target's edge: x0 = 28 leaves only w = 4.
            const int w = pick(4, SIDE - x0), h = pick(4, SIDE - y0);
            const float s = 2.0f / SIDE;
            // Maps the unit quad to clip space with y flipped. With x0 = 8 and w = 16, s is
            // 0.0625, so x runs from -0.5 to 0.5, which is pixels 8 to 24 of 32.
            c.mvp = AffineTransform(s * float(w), 0, 0, -s * float(h), -1 + s * float(x0), 1 - s * float(y0));
        }
        c.textureFiltering = TextureFilteringMode::nearest;
        c.opacity = opacity();
        c.blendMode = mode();
        return c;
    }

    CompositeGroupNode group(int depth) {
        CompositeGroupNode g(nodes(depth + 1, false));
        if (pick(0, 1) == 0) {
            g.opacity = opacity();
            g.blendMode = mode();
        }
        // The sole difference between the two builds; it is set without a draw, so the random
        // streams stay in step.
        g.optimizable = !mForce;
        return g;
    }

    test::CompositeFixture& mFixture;
    std::mt19937 mRandom;
    bool mForce;
    std::vector<std::shared_ptr<Texture>> mTextures;
};

struct PropertyRender {
    std::vector<test::Bgra> target;
    std::vector<std::vector<test::Bgra>> segments;
};

PropertyRender renderPropertyGraph(test::CompositeFixture& f, uint32_t seed, bool force) {
    PropertyGraphBuilder builder(f, seed, force);
    // Opaque on the left, translucent at top right and clear at bottom right, so blending meets
    // three kinds of backdrop.
    const RenderTarget target(f.bgraTexture({SIDE, SIDE}, [](int64_t x, int64_t y) {
        return x < SIDE / 2 ? Bgra{60, 120, 180, 255} : y < SIDE / 2 ? Bgra{50, 10, 0, 100} : Bgra{0, 0, 0, 0};
    }), gpu::LoadAction::load);
    std::vector<AnyRenderNode> nodes{BeginDisplaySegmentNode(std::make_shared<RenderTarget>(target))};
    for (const AnyRenderNode& n : builder.nodes(0, false)) nodes.push_back(n);
    nodes.push_back(EndDisplaySegmentNode());
    f.render(target, std::move(nodes));
    PropertyRender out{test::bgraPixels(*target.texture), {}};
    for (const auto& t : builder.segmentTargets) out.segments.push_back(test::bgraPixels(*t));
    return out;
}

// A fatal assertion ends only this helper, so the caller goes on to the other targets. One step
// per channel is tolerated. Index 70 is reported as pixel 6, 2.
void expectPropertyPixelsNear(const std::vector<test::Bgra>& optimised, const std::vector<test::Bgra>& forced) {
    ASSERT_EQ(optimised.size(), forced.size());
    for (size_t i = 0; i < optimised.size(); ++i)
        for (size_t c = 0; c < 4; ++c)
            ASSERT_NEAR(int(optimised[i][c]), int(forced[i][c]), 1)
                << "pixel " << int64_t(i) % SIDE << ", " << int64_t(i) / SIDE << " channel " << c;
}

TEST(DisplaySegmentProperty, OptimisedGraphsRenderAsGroupsThroughTargets) {
    test::CompositeFixture f;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const PropertyRender optimised = renderPropertyGraph(f, seed, false);
        const PropertyRender forced = renderPropertyGraph(f, seed, true);
        expectPropertyPixelsNear(optimised.target, forced.target);
        // Ends the test on a mismatch, as the loop below indexes both lists with one counter.
        ASSERT_EQ(optimised.segments.size(), forced.segments.size());
        for (size_t s = 0; s < optimised.segments.size(); ++s) {
            SCOPED_TRACE("nested segment " + std::to_string(s));
            expectPropertyPixelsNear(optimised.segments[s], forced.segments[s]);
        }
    }
}

}  // namespace
}  // namespace pemlark::display_segment_property_test
