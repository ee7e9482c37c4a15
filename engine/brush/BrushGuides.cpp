#include "engine/brush/BrushGuides.hpp"

namespace pemlark {

namespace {

class NoGuideLimit final : public BrushGuideLimit {
public:
    [[nodiscard]] bool isNone() const override { return true; }
    [[nodiscard]] Float2 remapPosition(Float2 position) const override { return position; }
};

class NoBrushGuides final : public BrushGuides {
public:
    [[nodiscard]] std::optional<std::shared_ptr<const BrushGuideLimit>> rulerDirectionLimit(
        const GuidesAndRulerState&, std::span<const PencilInput> inputs, const AffineTransform&,
        const AffineTransform&) const override {
        // Without inputs the question stays open, so the answer is nullopt; from the first input
        // on it is decided, as the free limit. A caller must keep the two apart.
        if (inputs.empty()) return std::nullopt;
        return noLimit();
    }
    [[nodiscard]] std::shared_ptr<const BrushGuideLimit> guideDirectionLimit(const GuidesAndRulerState&,
                                                                             std::span<const PencilInput>,
                                                                             const AffineTransform&) const override {
        return noLimit();
    }
    [[nodiscard]] AffineTransform symmetryTransform(const GuidesAndRulerState&, int64_t,
                                                    const AffineTransform&) const override {
        return AffineTransform::identity;
    }
};

}  // namespace

const std::shared_ptr<const BrushGuides>& BrushGuides::none() {
    static const std::shared_ptr<const BrushGuides> guides = std::make_shared<NoBrushGuides>();
    return guides;
}

const std::shared_ptr<const BrushGuideLimit>& BrushGuides::noLimit() {
    static const std::shared_ptr<const BrushGuideLimit> limit = std::make_shared<NoGuideLimit>();
    return limit;
}

}  // namespace pemlark
