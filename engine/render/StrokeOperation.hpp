#pragma once
// The outline of the current target's opaque content, drawn in place: inside its edge, centred
// on it or outside it. Thin strokes take two separable passes through a one- or two-channel
// float texture; wide ones (from STROKE_JUMP_FLOODING_WIDTH on) jump flooding: a seed pass, a
// logarithmic series of flood passes between two textures, and a resolve onto the target.
#include "engine/foundation/Color.hpp"
#include "engine/geometry/PathStroke.hpp"
#include "engine/render/RenderNode.hpp"
#include "engine/render/RenderOperation.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace pemlark {

class RenderPipelineState;

struct StrokeNode final : RenderNodeOf<StrokeNode, RenderNodeType::stroke> {
    float width = 0;  // target pixels
    StrokeAlignment alignment = StrokeAlignment::center;
    RGBAColor color;
    bool antialias = true;
    StrokeNode(float w, StrokeAlignment a, RGBAColor c, bool aa) : width(w), alignment(a), color(c), antialias(aa) {}
};

class StrokeOperation final : public RenderOperation {
public:
    enum class StrokeRenderApproach : uint8_t { default_, jumpFlooding };

    struct PSOKey {
        bool firstPass = false;
        StrokeAlignment alignment = StrokeAlignment::center;
        bool antialias = false;
        bool operator==(const PSOKey&) const = default;
        [[nodiscard]] size_t hash() const { return size_t(firstPass) | size_t(alignment) << 1 | size_t(antialias) << 3; }
    };
    struct JFAPSOKey {
        enum class JFAStage : uint8_t { initialization = 0, jumpFlood = 1, resolve = 2 };
        JFAStage stage = JFAStage::initialization;
        StrokeAlignment alignment = StrokeAlignment::center;
        bool antialias = false;
        bool operator==(const JFAPSOKey&) const = default;
        [[nodiscard]] size_t hash() const { return size_t(stage) | size_t(alignment) << 2 | size_t(antialias) << 4; }
    };
    struct KeyHash {
        size_t operator()(const PSOKey& k) const { return k.hash(); }
        size_t operator()(const JFAPSOKey& k) const { return k.hash(); }
    };

    // Widths from which jump flooding is chosen.
    static constexpr float STROKE_JUMP_FLOODING_WIDTH = 45;
    // Overrides the choice for every stroke when set (rendering queue only).
    static std::optional<StrokeRenderApproach> forcedRenderApproach;

    // The approach for a width, forcedRenderApproach first.
    [[nodiscard]] static StrokeRenderApproach approachFor(float width);

    // The jump-flooding schedule of a width: the initial step and the flood steps after it;
    // none for a width that is not positive and finite.
    struct FloodSchedule {
        int64_t initialStep = 1;
        std::vector<int64_t> floodSteps;
        // The flooded seeds end in the first ping-pong texture (else in the second).
        [[nodiscard]] bool resultInFirst() const { return floodSteps.size() % 2 == 0; }
    };
    [[nodiscard]] static std::optional<FloodSchedule> floodSchedule(float width);

    void render(const AnyRenderNode& node, RenderContext& context) override;

    [[nodiscard]] size_t pipelineStateCount() const { return mPipelineStates.size(); }
    [[nodiscard]] size_t jfaPipelineStateCount() const { return mJfaPipelineStates.size(); }

private:
    void renderTwoPass(const StrokeNode& node, RenderContext& context);
    void renderJumpFlooding(const StrokeNode& node, RenderContext& context);
    const RenderPipelineState& pipelineState(PSOKey key, RenderContext& context);
    const RenderPipelineState& jfaPipelineState(JFAPSOKey key, RenderContext& context);

    std::unordered_map<PSOKey, std::shared_ptr<RenderPipelineState>, KeyHash> mPipelineStates;
    std::unordered_map<JFAPSOKey, std::shared_ptr<RenderPipelineState>, KeyHash> mJfaPipelineStates;
};

}  // namespace pemlark
