#pragma once
// The editor's configuration that outlives a project: the active tool, both colours, snapping and
// the options of every tool, as values with their short-key stored forms. The preferences keep
// one; the editor builds it from its tools and hands it back to them.
#include "engine/core/BrushHandles.hpp"
#include "engine/core/ToolType.hpp"
#include "engine/foundation/Color.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/geometry/PathStroke.hpp"
#include "engine/geometry/VectorFillMode.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

namespace pemlark {

// The vector fill option of the fill tool (VectorFillMode) is stored as its raw integer; the
// stroke enumerations are the vector shapes' own.

struct TransformToolState {
    enum class ResizingFilter : int64_t { nearestNeighbor = 0, bilinear = 1 };

    bool showMotionPath = true;                          // "sMP"
    ResizingFilter resizingFilter = ResizingFilter::bilinear;  // "rF"
    bool createSelectionWithSecondToolTap = true;        // "cS"
    bool smartPixelEditModeSwitching = true;             // "sPE"

    bool operator==(const TransformToolState&) const = default;
    [[nodiscard]] json::Value toJson() const;
    static Result<TransformToolState> fromJson(const json::Value& value);
};

struct SelectionToolState {
    enum class SelectionMode : int64_t { freehand = 0, rect = 1, ellipse = 2 };

    bool subtractNewAreas = false;                         // "sA"
    SelectionMode selectionMode = SelectionMode::freehand;  // "sM"
    bool manuallyCloseSelection = true;                    // "mC"

    bool operator==(const SelectionToolState&) const = default;
    [[nodiscard]] json::Value toJson() const;
    static Result<SelectionToolState> fromJson(const json::Value& value);
};

// The brush, eraser and smudge tools each keep one.
struct BrushToolState {
    struct PerBrushInfo {
        int64_t size = 40;   // "sz"
        float strength = 1;  // "st"

        bool operator==(const PerBrushInfo&) const = default;
        [[nodiscard]] json::Value toJson() const;
        static Result<PerBrushInfo> fromJson(const json::Value& value);
    };

    // The brush manager's fallback collection and brush.
    BrushCollectionHandle selectedBrushCollection{GUID("pemlark.brushes.painting")};  // "sC"
    BrushSettingsHandle selectedBrush{GUID("pemlark.brush.basic_round")};             // "sB"
    // Size and strength per brush id; stored under "bI" as a flat array of id, info, id, info...
    std::unordered_map<GUID, PerBrushInfo> brushInfo;
    bool showCursor = false;                    // "cE"
    bool eraseOnlySelectedPathLayers = false;   // "eSP"
    bool smudgeOnlySelectedPathLayers = false;  // "sSP"

    BrushToolState() = default;
    BrushToolState(std::string collectionId, std::string brushId)
        : selectedBrushCollection(GUID(std::move(collectionId))), selectedBrush(GUID(std::move(brushId))) {}

    bool operator==(const BrushToolState&) const = default;
    [[nodiscard]] json::Value toJson() const;
    static Result<BrushToolState> fromJson(const json::Value& value);
};

struct FillToolState {
    enum class SamplingMode : int64_t { selectedLayer = 0, allLayers = 1 };
    enum class BlendMode : int64_t { automatic = 0, inFront = 1, behind = 2, erase = 3 };

    SamplingMode samplingMode = SamplingMode::selectedLayer;  // "sM"
    BlendMode blendMode = BlendMode::automatic;                // "bM"
    uint8_t threshold = 90;                                    // "th", required
    int64_t expandRadius = 0;                                  // "eR"
    bool antialias = true;                                     // "aA"
    int64_t blurRadius = 0;                                    // "bR"
    bool smartRecolor = true;                                  // "sE", required
    bool closeGaps = false;                                    // "cG"
    int64_t maxGapSize = 40;                                   // "gS"
    VectorFillMode vectorFillMode = VectorFillMode::recolorConnectedShapes;  // "vFM"
    bool mergeVectorFillShapes = true;                         // "mVFS"

    bool operator==(const FillToolState&) const = default;
    [[nodiscard]] json::Value toJson() const;
    static Result<FillToolState> fromJson(const json::Value& value);
};

struct PathToolState {
    enum class DrawMode : int64_t { freehand = 0, ellipse = 1, rect = 2, roundedRect = 3 };
    // Stored directly in the path tool's object.
    struct PathStyle {
        bool stroked = true;                                    // "st"
        bool filled = false;                                    // "fl"
        float strokeWidth = 40;                                 // "sW"
        StrokeAlignment strokeAlignment = StrokeAlignment::center;  // "sA"
        LineCapStyle capStyle = LineCapStyle::butt;             // "cS"
        LineJoinStyle joinStyle = LineJoinStyle::miter;         // "jS"

        bool operator==(const PathStyle&) const = default;
    };

    DrawMode mode = DrawMode::freehand;  // "md", required
    PathStyle defaultPathStyle;
    bool addSubpathsInFreehandMode = false;  // "aSP"
    bool createVectorGroups = false;         // "cVG"

    bool operator==(const PathToolState&) const = default;
    [[nodiscard]] json::Value toJson() const;
    static Result<PathToolState> fromJson(const json::Value& value);
};

// No version; every key optional.
struct BoneToolState {
    enum class EditMode : int64_t { addBones = 0, transform = 1 };

    EditMode editMode = EditMode::addBones;   // "eM"
    bool positionEditingEnabled = true;       // "pEE"
    bool scaleEditingEnabled = false;         // "sEE"
    bool selectClosestBoneWhenDragging = true;  // "sCB"

    bool operator==(const BoneToolState&) const = default;
    [[nodiscard]] json::Value toJson() const;
    static Result<BoneToolState> fromJson(const json::Value& value);
};

// No version; "eM" optional.
struct MeshToolState {
    enum class EditMode : int64_t { add = 0, cut = 1, transform = 2 };

    EditMode editMode = EditMode::add;

    bool operator==(const MeshToolState&) const = default;
    [[nodiscard]] json::Value toJson() const;
    static Result<MeshToolState> fromJson(const json::Value& value);
};

// Never stored.
struct ToolboxToolState {
    bool optionsExpanded = true;

    bool operator==(const ToolboxToolState&) const = default;
};

struct EditorState {
    std::optional<ToolType> selectedTool = ToolType::brush;  // "sT"; null when no tool
    RGBColor primaryColor;                                  // "pC"
    RGBColor secondaryColor;                                // "sC"
    bool snappingEnabled = true;                            // "snE", from version 3
    TransformToolState transformToolState;                  // "trS"
    SelectionToolState selectionToolState;                  // "slS"
    BrushToolState brushToolState{"pemlark.brushes.painting", "pemlark.brush.dynamic_size_round"};  // "brS"
    BrushToolState eraserToolState{"pemlark.brushes.painting", "pemlark.brush.basic_round"};        // "erS"
    BrushToolState smudgeToolState{"pemlark.brushes.airbrush", "pemlark.brush.airbrush_hard"};      // "smS"
    FillToolState fillToolState;                            // "flS"
    PathToolState pathToolState;                            // "paS", from version 2
    BoneToolState boneToolState;                            // "boS", optional
    MeshToolState meshToolState;                            // "meS", optional
    ToolboxToolState toolboxToolState;                      // never stored

    static const EditorState& defaultState();

    bool operator==(const EditorState&) const = default;
    // Version 3.
    [[nodiscard]] json::Value toJson() const;
    // Version 1 has neither "paS" nor "snE", version 2 no "snE"; the toolbox state is the default
    // after every read.
    static Result<EditorState> fromJson(const json::Value& value);
};

}  // namespace pemlark
