#pragma once
// The brush tool as the brush editor's preview pad reaches it: the inputs of the last stroke, the
// brush it drew with, its seeded random source, and the switches the pad sets. BrushTool
// implements it; the editor's tool table hands it out. Main thread only.
#include "engine/brush/BrushInputPath.hpp"
#include "engine/brush/BrushSettings.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace pemlark {

class SeededRandom;

class BrushToolForBrushEditor {
public:
    struct StrokeBrush {
        int64_t size = 50;
        float strength = 1;
        BrushMode mode = BrushMode::pixel;
    };

    virtual ~BrushToolForBrushEditor() = default;
    [[nodiscard]] virtual const BrushInputPath& lastStrokeInputs() const = 0;
    // None while the tool has no brush.
    [[nodiscard]] virtual std::optional<StrokeBrush> strokeBrush() const = 0;
    [[nodiscard]] virtual const std::shared_ptr<SeededRandom>& brushRNG() const = 0;
    virtual void setBrushRNG(std::shared_ptr<SeededRandom> rng) = 0;
    // Off: the tool adds no layer of its own for a stroke.
    virtual void setAllowVectorLayerCreation(bool allow) = 0;
    virtual void cancelCurrentStroke() = 0;
    // Whether the pixel sub-tool is the one in use.
    [[nodiscard]] virtual bool drawsPixels() const = 0;
};

}  // namespace pemlark
