#pragma once
// The generated scene of the vector rendering playground: 100 shapes from a Mersenne twister of a
// fixed seed (the same scene on every run), and the 17 screen-space offsets of its jittered
// accumulation. Plain values; any thread.
#include "engine/foundation/Simd.hpp"
#include "engine/geometry/VectorShape.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace pemlark {

enum class PlaygroundSceneContentsType : uint8_t { heart, randomShapes, edgeCases, strokes, coincidentEdges };

inline constexpr int64_t PLAYGROUND_SHAPE_COUNT = 100;
inline constexpr uint64_t PLAYGROUND_SCENE_SEED = 34567890498765;
// Accumulation steps: the unjittered render and sixteen on a circle of half a pixel.
inline constexpr int64_t PLAYGROUND_AA_STEPS = 17;

// The scene's shapes, in drawing order.
[[nodiscard]] std::vector<VectorShape> buildPlaygroundScene(PlaygroundSceneContentsType type,
                                                            int64_t shapeCount = PLAYGROUND_SHAPE_COUNT);

// (0, 0) first, then (cos θ, sin θ) · 0.5 for θ = i/16 · 2π in an unseeded random order.
[[nodiscard]] std::array<Float2, PLAYGROUND_AA_STEPS> playgroundAAOffsets();

}  // namespace pemlark
