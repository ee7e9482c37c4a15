#pragma once
// The contexts a Brush strokes with: the primary brush, the dual brush when the document has one,
// and a pair of copies per symmetry copy of the stroke, each holding its shape and grain
// textures captured in the resource manager. A part of its Brush, made and owned by it (the brush
// outlives it); main thread only, as the brush.
#include "engine/brush/BrushSettings.hpp"
#include "engine/brush/Forward.hpp"
#include "engine/gpu/TextureHandle.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pemlark {

class BrushStroke;

struct BrushSymmetryPair {
    std::shared_ptr<SingleBrushContext> primary;
    std::shared_ptr<SingleBrushContext> secondary;  // may be null
};

class BrushContexts {
public:
    explicit BrushContexts(Brush& brush) : mBrush(brush) {}
    BrushContexts(const BrushContexts&) = delete;
    BrushContexts& operator=(const BrushContexts&) = delete;

    // The primary and dual contexts from the document, their textures captured; the load of the
    // primary contexts is the document's (none for smudge).
    void make();
    // Gives back every context's textures.
    void releaseAll();
    // A context's stroke, shape, grain, atlas and colour textures, given back and forgotten.
    void releaseTextures(SingleBrushContext& context);
    // As many symmetry pairs as wanted: new ones copy the main pair's settings and textures.
    void matchSymmetryCopies(size_t wanted);
    // The overrides when set, else the document's settings, into every context.
    void applySettings(const std::optional<BrushSettings>& settingsOverride,
                       const std::optional<BrushSettings>& dualSettingsOverride);
    // The document's textures or dual-brush presence differ from the contexts'.
    [[nodiscard]] bool needsReload() const;

    [[nodiscard]] const std::shared_ptr<SingleBrushContext>& primaryBrush() const { return mPrimaryBrush; }
    [[nodiscard]] const std::shared_ptr<SingleBrushContext>& secondaryBrush() const { return mSecondaryBrush; }
    [[nodiscard]] const std::vector<BrushSymmetryPair>& symmetryBrushes() const { return mSymmetryBrushes; }
    // Primary, secondary, then each symmetry pair's primary and secondary.
    [[nodiscard]] const std::vector<std::shared_ptr<SingleBrushContext>>& brushes() const { return mBrushes; }
    // 0: the primary context's stroke; k ≥ 1: the primary stroke of symmetry copy k − 1.
    [[nodiscard]] std::shared_ptr<BrushStroke> getPrimaryBrushStroke(int64_t index) const;
    // The source whose stroke a symmetry copy takes; null for a copy without one.
    [[nodiscard]] SingleBrushContext* symmetrySource(const SingleBrushContext& copy) const;

private:
    // A context's shape and grain textures, captured; the settings are repaired in place when a
    // texture falls back.
    std::pair<TextureHandle, TextureHandle> obtainTextures(BrushSettings& settings, bool primary);
    void rebuildBrushes();

    Brush& mBrush;
    std::shared_ptr<SingleBrushContext> mPrimaryBrush;
    std::shared_ptr<SingleBrushContext> mSecondaryBrush;
    std::vector<BrushSymmetryPair> mSymmetryBrushes;
    std::vector<std::shared_ptr<SingleBrushContext>> mBrushes;
};

}  // namespace pemlark
