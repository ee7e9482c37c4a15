#pragma once
// The user's choices for reading and writing layered image documents: the import options kept in
// the preferences and the export options kept in the stored export choices. Each writes only the
// fields that differ from their defaults.
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace pemlark {

struct PSDImportOptions {
    enum class ContentImportMode : uint8_t { layers = 0, image = 1 };
    enum class ResolutionLimitStrategy : uint8_t { downscale = 0, clip = 1 };

    ContentImportMode contentImportMode = ContentImportMode::layers;                    // "cI"
    ResolutionLimitStrategy resolutionLimitStrategy = ResolutionLimitStrategy::downscale;  // "rL"
    bool importLayerLockedState = false;                                               // "iL"
    bool importTextAsPixelLayer = false;                                               // "iTaP"

    bool operator==(const PSDImportOptions&) const = default;

    [[nodiscard]] json::Value toJson() const;
    // Missing keys take their defaults; a stored "iSaP" is ignored.
    static Result<PSDImportOptions> fromJson(const json::Value& value);
};

enum class PSDExportMode : uint8_t { singleFrame = 0, frameTimeline = 1, videoTimeline = 2, psdSequence = 3 };
enum class PSDExportEffectsBehaviour : uint8_t { rasterize = 0, ignore = 1 };
[[nodiscard]] std::optional<PSDExportMode> psdExportModeFromRaw(int64_t raw);
[[nodiscard]] std::optional<PSDExportEffectsBehaviour> psdExportEffectsBehaviourFromRaw(int64_t raw);
// The cases in the order the export screen lists them, and the keys of their texts.
[[nodiscard]] const std::vector<PSDExportMode>& allPSDExportModes();
[[nodiscard]] const std::vector<PSDExportEffectsBehaviour>& allPSDExportEffectsBehaviours();
[[nodiscard]] std::string_view localizationKey(PSDExportMode mode);
[[nodiscard]] std::string_view localizationKey(PSDExportEffectsBehaviour behaviour);

struct PSDExportOptions {
    PSDExportMode mode = PSDExportMode::singleFrame;                                 // "m"
    PSDExportEffectsBehaviour effectsBehaviour = PSDExportEffectsBehaviour::rasterize;  // "eB"
    bool rasterizeVectorShapes = false;                                             // "rV"
    bool rasterizeTextLayers = false;                                               // "rT"
    bool alwaysExportAnimationLayersAsGroups = false;                               // "aLG"

    bool operator==(const PSDExportOptions&) const = default;

    [[nodiscard]] json::Value toJson() const;
    static Result<PSDExportOptions> fromJson(const json::Value& value);
};

}  // namespace pemlark
