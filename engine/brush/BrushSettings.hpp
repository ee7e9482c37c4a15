#pragma once
// The complete description of one brush: how a stroke becomes marks and how each mark is
// stamped, blended, textured, coloured and wetted, plus the options of the vector modes. A plain
// value, copied whole. Stored as keys of the brush document's object (encodeFields and
// decodeFields); reading clamps ranged values and upgrades older versions.
#include "engine/core/BrushSmoothingSettings.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/Resolution.hpp"
#include "engine/geometry/PathStroke.hpp"
#include "engine/render/BlendMode.hpp"
#include "engine/render/BrushMark.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace pemlark {

class TextureHandle;

enum class BrushMode : int64_t { pixel = 0, vectorShape = 1, vectorStroke = 2 };
[[nodiscard]] std::optional<BrushMode> brushModeFromRaw(int64_t raw);
[[nodiscard]] constexpr bool isVector(BrushMode mode) { return mode != BrushMode::pixel; }

[[nodiscard]] std::optional<GrainRenderingMode> grainRenderingModeFromRaw(int64_t raw);

enum class BrushTextureType : int64_t { shape = 0, grain = 1 };
[[nodiscard]] std::optional<BrushTextureType> brushTextureTypeFromRaw(int64_t raw);

struct BrushSettings {
    static constexpr const char* DEFAULT_SHAPE_TEXTURE = "pemlark.brush_texture.shape.round";
    static constexpr const char* DEFAULT_GRAIN_TEXTURE = "pemlark.brush_texture.solid_white";

    // General
    std::string name = "Unnamed";
    float tiltControlThresholdInRadians = 0.384f;
    bool rollRelativeToStartOfStroke = false;
    BrushMode brushMode = BrushMode::pixel;
    float spacing = 0.1f;
    float smoothing = 0.1f;
    BrushSmoothingSettings smoothingOptions;
    float fallOff = 0;
    bool antiAliasing = true;
    bool pixelPerfect = true;
    BlendMode blendMode = BlendMode::normal;
    bool linearBlend = false;
    bool linearInterpolation = false;  // never stored
    bool drawBehind = false;
    bool autoFill = false;
    // Shape
    GUID shapeTexture;
    bool shapeInverted = false;
    bool shapeFlipX = false;
    bool shapeFlipY = false;
    // Grain
    GUID grainTexture;
    bool grainInverted = false;
    GrainRenderingMode grainRenderingMode = GrainRenderingMode::perStamp;
    BlendMode grainBlendMode = BlendMode::multiply;
    float grainMovement = 1;
    float grainScale = 1;
    float grainBrightness = 0;
    float grainContrast = 0;
    float grainDepth = 1;
    float grainDepthJitter = 0;
    float grainDepthPressureControl = 0;
    float grainDepthTiltControl = 0;
    float grainDepthSpeedControl = 0;
    // Scatter and stamp count
    float scatter = 0;
    bool scatterAllDirections = true;
    float scatterPressureControl = 0;
    int64_t stampCount = 1;
    float stampCountJitter = 0;
    float stampCountPressureControl = 0;
    // Size
    float sizeJitter = 0;
    float sizePressureControl = 0;
    float sizeTiltControl = 0;
    float sizeSpeedControl = 0;
    float sizeRollControl = 0;
    bool sizeCompression = false;
    bool sizeTiltControlOnlyHorizontalStretch = false;
    bool sizeTiltControlShift = false;
    int64_t minSize = 1;
    int64_t maxSize = 512;
    float relativeDefaultSize = 0.25f;
    float relativeDualBrushSize = 1;
    // Flow and opacity
    float flow = 1;
    float flowPressureControl = 0;
    float opacityJitter = 0;
    float opacityPressureControl = 0;
    float flowTiltControl = 0;
    float flowSpeedControl = 0;
    float flowRollControl = 0;
    float flowGradationTiltControl = 0;
    float bleedPressureControl = 0;  // never stored
    float debugA = 0;                // development tuning values, never stored
    float debugB = 0;
    float debugC = 0;
    float debugD = 0;
    float bleedTiltControl = 0;
    float minRelativeOpacity = 0;
    float maxRelativeOpacity = 1;
    // Rotation
    float rotationJitter = 0;
    float baseRotation = 0;
    bool randomBaseRotation = false;
    float rotationBehaviour = 0;
    float rotationRollControl = 0;
    // Wet mix
    float wetness = 0;
    float wetnessPressureControl = 0;
    float wetnessJitter = 0;
    float load = 1;
    float attack = 0.5f;
    float attackPressureControl = 0;
    float attackTiltControl = 0;
    float attackRollControl = 0;
    float attackJitter = 0;
    bool cleanAfterStroke = true;
    bool loadAfterStroke = true;
    // Colour dynamics
    float primarySecondaryJitter = 0;
    float primarySecondaryPressureControl = 0;
    float hueJitter = 0;
    float saturationJitter = 0;
    float brightnessJitter = 0;
    // Vector modes
    float vectorSmoothing = 0.05f;
    LineCapStyle vectorLineCap = LineCapStyle::round;
    LineJoinStyle vectorLineJoin = LineJoinStyle::round;

    BrushSettings(GUID shapeTexture_, GUID grainTexture_)
        : shapeTexture(std::move(shapeTexture_)), grainTexture(std::move(grainTexture_)) {}

    bool operator==(const BrushSettings&) const = default;

    [[nodiscard]] bool hasColorDynamics() const {
        return primarySecondaryJitter > 0 || primarySecondaryPressureControl != 0 || hueJitter > 0 ||
               saturationJitter > 0 || brightnessJitter > 0;
    }

    // Reads the fields from one object of a brush document of the given version, starting from
    // the defaults with the default shape and grain: "name" is required, other keys optional
    // (null keeps the default); ranged values are clamped; a wrong type or an unknown case
    // fails the whole read.
    static Result<BrushSettings> decodeFields(const json::Value& object, int64_t version);
    // Writes the stored fields into object, leaving out those whose keys are written only when
    // they differ from their defaults.
    void encodeFields(json::Value& object) const;
};

// An image of the brush library that brushes name by id as their shape or grain.
// Stored form: {"v": 1, "id": id, "name": name, "ty": type, "rs": resolution}.
struct BrushTexture {
    GUID id;
    std::string name;
    BrushTextureType type = BrushTextureType::shape;
    Resolution resolution;

    bool operator==(const BrushTexture&) const = default;

    // The mipmapped bgra8 texture of the image.
    [[nodiscard]] TextureHandle textureHandle() const;

    [[nodiscard]] json::Value toJson() const;
    static Result<BrushTexture> fromJson(const json::Value& value);
};

}  // namespace pemlark
