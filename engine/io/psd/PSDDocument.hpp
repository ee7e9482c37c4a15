#pragma once
// The model of one read layered image document: its header, image resources, layer records with
// their tagged blocks, and where its merged image lies in the caller's bytes.
#include "engine/foundation/Color.hpp"
#include "engine/foundation/Transform.hpp"
#include "engine/geometry/Fill.hpp"
#include "engine/geometry/PathStroke.hpp"
#include "platform/foundation/Result.hpp"
#include "engine/io/psd/Descriptor.hpp"
#include "engine/io/psd/TextEngineData.hpp"
#include "engine/model/values/Path.hpp"
#include "engine/render/TextDescriptor.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace pemlark::psd {

enum class PSDColorMode : uint16_t {
    bitmap = 0,
    grayscale = 1,
    indexed = 2,
    rgb = 3,
    cmyk = 4,
    multichannel = 7,
    duotone = 8,
    lab = 9,
};
[[nodiscard]] std::optional<PSDColorMode> psdColorModeFromRaw(uint16_t raw);

enum class PSDCompression : uint16_t { raw = 0, rle = 1, zipWithoutPrediction = 2, zipWithPrediction = 3 };

enum class PSDBlendMode : uint32_t {
    passThrough = 0x70617373,   // "pass"
    normal = 0x6E6F726D,        // "norm"
    dissolve = 0x64697373,      // "diss"
    darken = 0x6461726B,        // "dark"
    multiply = 0x6D756C20,      // "mul "
    colorBurn = 0x69646976,     // "idiv"
    linearBurn = 0x6C62726E,    // "lbrn"
    darkerColor = 0x646B436C,   // "dkCl"
    lighten = 0x6C697465,       // "lite"
    screen = 0x7363726E,        // "scrn"
    colorDodge = 0x64697620,    // "div "
    linearDodge = 0x6C646467,   // "lddg"
    lighterColor = 0x6C67436C,  // "lgCl"
    overlay = 0x6F766572,       // "over"
    softLight = 0x734C6974,     // "sLit"
    hardLight = 0x684C6974,     // "hLit"
    vividLight = 0x764C6974,    // "vLit"
    linearLight = 0x6C4C6974,   // "lLit"
    pinLight = 0x704C6974,      // "pLit"
    hardMix = 0x684D6978,       // "hMix"
    difference = 0x64696666,    // "diff"
    exclusion = 0x736D7564,     // "smud"
    subtract = 0x66737562,      // "fsub"
    divide = 0x66646976,        // "fdiv"
    hue = 0x68756520,           // "hue "
    saturation = 0x73617420,    // "sat "
    color = 0x636F6C72,         // "colr"
    luminosity = 0x6C756D20,    // "lum "
};
[[nodiscard]] std::optional<PSDBlendMode> psdBlendModeFromRaw(uint32_t raw);

// The value of a reader: the read value, or why the document cannot be read.
template <class T>
using ResultOrError = Result<T>;

struct SectionDivider {
    enum class DividerType : uint32_t { anyOtherLayerType = 0, openFolder = 1, closedFolder = 2, boundingSectionDivider = 3 };
    enum class DividerSubType : uint32_t { normal = 0, sceneGroup = 1 };
    DividerType type = DividerType::anyOtherLayerType;
    DividerSubType subType = DividerSubType::normal;
    // The key the block carries; a folder's own blend mode, over its record's. None for a block
    // of its type only.
    std::optional<PSDBlendMode> blendMode = PSDBlendMode::normal;
    bool operator==(const SectionDivider&) const = default;
};

struct PSDProtectedSettings {
    uint32_t rawValue = 0;
    bool operator==(const PSDProtectedSettings&) const = default;
};

struct HueSaturation {
    int16_t hue = 0, saturation = 0, lightness = 0;
    bool operator==(const HueSaturation&) const = default;
};

struct MetadataItem {
    struct TimelineLayerData {
        uint32_t key = 0;
        Descriptor descriptor;
        bool operator==(const TimelineLayerData&) const = default;
    };
    struct Other {
        bool operator==(const Other&) const = default;
    };
    std::variant<TimelineLayerData, Other> value;
    bool operator==(const MetadataItem&) const = default;
};

struct Metadata {
    std::vector<MetadataItem> items;
    bool operator==(const Metadata&) const = default;
};

struct VectorMaskSetting {
    enum class CombineMode : uint8_t { exclude = 0, combine = 1, subtract = 2, intersect = 3 };
    struct Knot {
        std::pair<float, float> inControl, knotControl, outControl;
        bool operator==(const Knot&) const = default;
    };
    struct Subpath {
        bool closed = false;
        std::optional<CombineMode> combineMode;
        std::vector<Knot> knots;
        bool operator==(const Subpath&) const = default;
    };
    std::vector<Subpath> subpaths;
    bool operator==(const VectorMaskSetting&) const = default;
};

struct TypeToolInfo {
    float xx = 0, xy = 0, yx = 0, yy = 0, tx = 0, ty = 0;
    float left = 0, top = 0, right = 0, bottom = 0;
    Descriptor textData;
    Descriptor warpData;
    bool operator==(const TypeToolInfo&) const = default;
};

struct VectorStrokeContentData {
    uint32_t key = 0;
    Descriptor descriptor;
    bool operator==(const VectorStrokeContentData&) const = default;
};

struct PSDInfo;
// One file of a linked-file block: embedded, external or an alias. An embedded document is read
// as a document of its own, pointing into the same bytes.
struct LinkedLayer {
    std::string uniqueId;
    std::string fileType;  // four characters, "8BPS" say
    std::string originalFilename;
    std::optional<Descriptor> openParametersDescriptor;
    std::optional<Descriptor> linkedFileParametersDescriptor;  // external files only
    std::shared_ptr<const PSDInfo> nestedPSD;
    std::optional<std::string> childDocumentID;
    std::optional<double> assetModTime;
    std::optional<uint8_t> assetLockedState;
    std::optional<std::vector<uint8_t>> rawFileBytes;
    bool operator==(const LinkedLayer&) const = default;
};

enum class PlacedLayerType : uint32_t { unknown = 0, vector = 1, raster = 2, imageStack = 3 };

// A "PlLd" block, in file order.
struct PlacedLayer {
    uint32_t type = 0;
    std::string uniqueID;
    int64_t pageNumber = 0;
    int64_t totalPages = 0;
    uint32_t antiAliasPolicy = 0;
    PlacedLayerType placedLayerType = PlacedLayerType::unknown;
    std::array<double, 8> transformation{};  // the four corners as x, y pairs
    Descriptor warpDescriptor;
    bool operator==(const PlacedLayer&) const = default;
};

// Old-style layer effects ("lrFX"): what is present, and the drop shadow's record.
struct ColorSpaceColor {
    uint16_t colorSpace = 0;
    struct Components {
        uint16_t r = 0, g = 0, b = 0, a = 0;
        bool operator==(const Components&) const = default;
    } color;
    bool operator==(const ColorSpaceColor&) const = default;
};
struct EffectsLayerItem {
    struct CommonState {
        int64_t version = 0;
        bool visible = true;
        bool operator==(const CommonState&) const = default;
    };
    struct DropShadow {
        int64_t blurValueInPixels = 0;
        float intensityPercent = 0;
        float angleInDegrees = 0;
        int64_t distanceInPixels = 0;
        ColorSpaceColor color;
        PSDBlendMode blendMode = PSDBlendMode::normal;
        bool enabled = false;
        bool useThisAngleInAllLayerEffects = false;
        float opacityAsPercent = 0;
        ColorSpaceColor nativeColor;  // 51-byte records only; else all zero
        bool operator==(const DropShadow&) const = default;
    };
    enum class Kind : uint8_t { commonState, dropShadow, innerShadow, outerGlow, innerGlow, bevel, solidFill };
    Kind kind = Kind::commonState;
    CommonState commonState;
    DropShadow dropShadow;
    bool operator==(const EffectsLayerItem&) const = default;
};
struct EffectsLayer {
    std::vector<EffectsLayerItem> effects;
    bool operator==(const EffectsLayer&) const = default;
};

// One tagged block of a layer record or of the document.
struct AdditionalLayerInfo {
    enum class Kind : uint8_t {
        fillOpacity,
        protectedSettings,
        unicodeName,
        sectionDivider,
        typeTool,
        solidColor,
        gradientFill,
        hueSaturation,
        contentGeneratorExtraData,
        vectorMask,
        vectorOriginationData,
        layerId,
        metadata,
        vectorStroke,
        vectorStrokeContentData,
        objectBasedEffect,
        effectsLayer,
        placedLayer,
        placedLayerNew,
        smartObjectLayer,
        linkedLayer,
        animationEffects,
        referencePoint,
        textEngineData,
        other,
        layerInfo,
    };
    Kind kind = Kind::other;
    // The payload, by kind: a number (fillOpacity, layerId, protectedSettings' flags, other's key),
    // a text (unicodeName), a descriptor (the descriptor kinds) or a structure of its own.
    double number = 0;
    std::string text;
    Descriptor descriptor;
    SectionDivider sectionDivider;
    TypeToolInfo typeTool;
    HueSaturation hueSaturation;
    VectorMaskSetting vectorMask;
    Metadata metadata;
    uint32_t key = 0;  // vectorStrokeContentData's key; other's key
    std::pair<double, double> referencePoint;
    TextEngineData textEngineData;  // the document-wide text engine block
    std::vector<LinkedLayer> linkedLayers;
    PlacedLayer placedLayer;
    EffectsLayer effectsLayer;

    bool operator==(const AdditionalLayerInfo&) const = default;
    [[nodiscard]] PSDProtectedSettings protectedSettings() const { return {uint32_t(number)}; }
};

// What a text layer's type tool block becomes: one style for the whole layer.
struct PSDTextLayerProperties {
    std::string text;  // line ends as line feeds
    std::optional<std::string> font;
    std::optional<float> fontSize;  // pixels
    std::optional<RGBAColor> color;
    std::optional<RGBAColor> strokeColor;
    float strokeWidth = 0;  // pixels
    TextAlignment alignment = TextAlignment::left;
    std::optional<float> lineSpacing;    // a factor of the font's line height
    std::optional<float> letterSpacing;  // ems
    std::optional<float> lineBreakWidth; // pixels
    bool operator==(const PSDTextLayerProperties&) const = default;
};
// What a vector mask of a shape layer becomes, with its fill and stroke blocks.
struct PSDVectorShapeProperties {
    std::optional<Path> path;  // document pixels
    std::optional<Fill> fill;
    std::optional<Fill> strokeColor;
    std::optional<float> strokeWidth;  // document pixels
    std::optional<LineJoinStyle> joinStyle;
    std::optional<LineCapStyle> capStyle;
    std::optional<StrokeAlignment> strokeAlignment;
    bool operator==(const PSDVectorShapeProperties&) const = default;
};
struct PSDPlacedLayerProperties {
    std::string id;
    std::array<std::pair<float, float>, 4> corners{};  // top left, top right, bottom right, bottom left
    std::optional<std::vector<Descriptor>> smartFilters;
    bool operator==(const PSDPlacedLayerProperties&) const = default;
};
struct PSDLayerType {
    struct Text {
        PSDTextLayerProperties properties;
        bool operator==(const Text&) const = default;
    };
    struct Vector {
        PSDVectorShapeProperties properties;
        bool operator==(const Vector&) const = default;
    };
    struct Placed {
        PSDPlacedLayerProperties properties;
        bool operator==(const Placed&) const = default;
    };
    struct Linked {
        std::vector<LinkedLayer> layers;
        bool operator==(const Linked&) const = default;
    };
    struct Folder {
        bool open = false;
        bool operator==(const Folder&) const = default;
    };
    struct Raster {
        bool operator==(const Raster&) const = default;
    };
    struct FolderEnd {
        bool operator==(const FolderEnd&) const = default;
    };
    std::variant<Text, Vector, Placed, Linked, Folder, Raster, FolderEnd> value = Raster{};
    bool operator==(const PSDLayerType&) const = default;
    template <class T>
    [[nodiscard]] bool is() const {
        return std::holds_alternative<T>(value);
    }
};

struct LayerRecord {
    enum class ChannelId : int16_t {
        red = 0,
        green = 1,
        blue = 2,
        transparencyMask = -1,
        userSuppliedMask = -2,
        realUserSuppliedMask = -3,
    };
    // A channel's decoded bytes, shared by every copy of its record.
    struct ChannelData {
        std::optional<std::vector<uint8_t>> bytes;
    };
    struct Channel {
        ChannelId id = ChannelId::red;
        int64_t dataLength = 0;
        std::shared_ptr<ChannelData> data;
    };
    struct Mask {
        int64_t top = 0, left = 0, bottom = 0, right = 0;
        uint8_t defaultColor = 0;
        bool inverted = false;
        uint8_t userMaskDensity = 0;
        double userMaskFeather = 0;
        uint8_t vectorMaskDensity = 0;
        double vectorMaskFeather = 0;
        bool operator==(const Mask&) const = default;
    };

    PSDLayerType type;
    int64_t top = 0, left = 0, bottom = 0, right = 0;
    Transform transform;
    int64_t channelCount = 0;
    std::vector<Channel> channels;
    PSDBlendMode blendMode = PSDBlendMode::normal;
    float opacity = 1.0f;
    float fillOpacity = 1.0f;
    bool clipping = false;
    bool visible = true;
    bool locked = false;
    bool alphaLock = false;
    bool isAdjustmentLayer = false;
    bool pixelDataIsIrrelevantToAppearance = false;
    std::optional<int64_t> correspondingFolderCloseDividerLayerIndex;
    std::string name;
    std::optional<Mask> mask;
    std::vector<AdditionalLayerInfo> additionalLayerInfo;

    static LayerRecord makeDefault() { return {}; }
};

struct PSDVersionInfo {
    int64_t version = 0;
    bool hasRealMergedImageData = true;
    std::string writerName;
    std::string readerName;
    int64_t fileVersion = 0;
};

// One image resource block as read.
struct ImageResourceBlock {
    enum class Kind : uint8_t {
        resolution,
        globalLightingAngle,
        versionInfo,
        timelineInfo,
        frameByFrameAnimationData,
        onionSkins,
        layerIdSeed,
        unknownResourceBlock,
    };
    Kind kind = Kind::unknownResourceBlock;
    float value = 0;  // ppi, or the angle in radians
    PSDVersionInfo versionInfo;
    Descriptor descriptor;
    uint32_t layerIdSeed = 0;
};

struct PSDInfo {
    struct ImageData {
        PSDCompression compression = PSDCompression::raw;
        const uint8_t* offset = nullptr;  // into the caller's bytes
        int64_t length = 0;
    };

    std::string fileName;
    int64_t channelCount = 0;
    int64_t height = 0;
    int64_t width = 0;
    int64_t bitsPerChannel = 0;
    PSDColorMode colorMode = PSDColorMode::rgb;
    float pixelPerInch = 72.0f;
    float globalLightingAngle = 0.52359873f;
    std::optional<Descriptor> timelineInfo;
    std::optional<Descriptor> onionSkinInfo;
    std::optional<Descriptor> frameByFrameAnimationData;
    std::vector<LayerRecord> layers;
    std::vector<AdditionalLayerInfo> additionalLayerInfo;
    bool hasMergedImageData = true;
    std::optional<ImageData> imageData;
};

// Image resource ids, by their place among the 94 known ones; 94 for any other.
[[nodiscard]] int mapResourceId(uint16_t id);

}  // namespace pemlark::psd
