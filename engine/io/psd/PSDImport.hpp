#pragma once
// A read layered image document turned into the animation model: into the open clip as one undo
// step "action.import_psd", into a new clip of a project, or into a new project of the library.
// The document first becomes a drawing structure (animation layers, drawings over frame ranges,
// the records each drawing shows); then its layers, drawings and content layers are made.
// Main thread: the conversion touches the model, the history and the editor directly.
#include "engine/core/PSDOptions.hpp"
#include "engine/foundation/GUID.hpp"
#include "platform/foundation/Result.hpp"
#include "engine/io/psd/PSDDocument.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/render/BlendMode.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace pemlark {
class AnimationEditor;
class EditorEngine;
class Progress;
class Project;

namespace psd {

struct PSDImportResultSuccess {
    // How layer pixels were adapted to the clip's canvas; one value per import, the last write wins.
    enum class EmployedResolutionAdjustmentStrategy : uint8_t { none = 0, clipped = 1, downscaled = 2 };

    std::optional<GUID> newProjectId;
    std::optional<GUID> newClipId;
    std::optional<GUID> lastDrawingId;  // the drawing with the greatest end, the first of equals
    EmployedResolutionAdjustmentStrategy employedResolutionAdjustmentStrategy =
        EmployedResolutionAdjustmentStrategy::none;
    bool fileWasMissingRequestedImageData = false;
};

using PSDImportResult = std::variant<PSDImportResultSuccess, Error>;

// Shared by every conversion of one top-level import; the caller makes it with both fields absent.
struct PSDImportContext {
    std::optional<std::string> psdName;
    std::optional<GUID> nestedClipsFolderID;
};

// Blend modes of records as the model's; dissolve, which the model lacks, is normal.
[[nodiscard]] BlendMode blendModeOf(PSDBlendMode mode);

// The frame rate the document asks for: its timeline's, or 50 or 15 for frame animation (50 when
// any frame has a delay); none for a still document.
[[nodiscard]] std::optional<float> documentFrameRate(const PSDInfo& info);

struct PSDImportDrawingStructure {
    struct PSDImportDrawingLayer {
        int64_t psdLayerIndex = 0;
        std::optional<float> opacity;
        std::optional<Float2> offset;
        std::optional<bool> visibilityOverride;
        std::optional<KeyframeChannelData> positionKeyframes;  // "pos"
        std::optional<KeyframeChannelData> rotationKeyframes;  // "rot", radians
        std::optional<KeyframeChannelData> scaleXKeyframes;    // "sX"
        std::optional<KeyframeChannelData> scaleYKeyframes;    // "sY"
        std::optional<KeyframeChannelData> opacityKeyframes;   // "op"
        bool operator==(const PSDImportDrawingLayer&) const = default;
    };
    struct PSDImportDrawing {
        int64_t start = 1, end = 1;  // clip frames, inclusive
        std::vector<PSDImportDrawingLayer> layers;  // bottom first
        bool operator==(const PSDImportDrawing&) const = default;
    };
    struct PSDImportAnimationLayer {
        enum class Mode : uint8_t { standard = 0, groupStart = 1, groupEnd = 2 };
        Mode mode = Mode::standard;
        std::optional<GUID> existingLayerId;
        std::optional<int64_t> psdLayerIndex;
        std::vector<PSDImportDrawing> drawings;
        bool operator==(const PSDImportAnimationLayer&) const = default;
    };
    std::vector<PSDImportAnimationLayer> animationLayers;  // bottom first
};

// The structure of a document with frame animation ("FrIn" a list) at the clip's frame rate;
// none when the document has none.
[[nodiscard]] std::optional<PSDImportDrawingStructure> frameAnimationStructure(const PSDInfo& info, float fps);

// The structure of a document with a video timeline at the clip's frame rate: top-level layers
// and ordinary groups as animation layers, a scene group's children as drawings of one layer,
// tracks as keyframes scaled by scale; none without a timeline.
[[nodiscard]] std::optional<PSDImportDrawingStructure> videoTimelineStructure(const PSDInfo& info, float fps,
                                                                              float scale);

// Clears what points into the bytes the document was read from: the place of its merged image,
// in it and in the documents embedded in it (the embedded ones are copied to be changed). The
// conversion reads none of it; the bytes may go afterwards.
void forgetFileBytes(PSDInfo& info);

// The document's conversion. With an editor it goes into the editor's current clip as one undo
// step; else with a project into a new clip of it; else into a new project, saved, whose clips
// and textures leave memory. saveWhenDone is false only for nested documents.
[[nodiscard]] PSDImportResult importIntoProject(const PSDInfo& info, AnimationEditor* editor,
                                                const std::shared_ptr<Project>& project, EditorEngine& engine,
                                                Progress* progress, const PSDImportOptions& options,
                                                PSDImportContext& context, bool saveWhenDone);
// The same, taking the document: each record's decoded planes go once its texture holds them, so
// that the planes and the textures made of them are not all held at once.
[[nodiscard]] PSDImportResult importIntoProject(PSDInfo&& info, AnimationEditor* editor,
                                                const std::shared_ptr<Project>& project, EditorEngine& engine,
                                                Progress* progress, const PSDImportOptions& options,
                                                PSDImportContext& context, bool saveWhenDone);

}  // namespace psd
}  // namespace pemlark
