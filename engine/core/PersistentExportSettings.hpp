#pragma once
// The stored export choices: those that apply to every project, kept in the preferences between
// exports, and those of one project, kept in its edit state.
#include "engine/core/PSDOptions.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/Resolution.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

#include <cstdint>
#include <optional>

namespace pemlark {

// The tab the export screen opens on.
enum class ExportTab : int64_t { video = 0, gif = 1, image = 2, imageSequence = 3, psd = 4, project = 5 };
enum class ExportVideoFileType : int64_t { mp4 = 0, mov = 1 };
// Raw value 3 belongs to no case.
enum class ExportImageFileType : int64_t { png = 0, jpeg = 1, tiff = 2, bmp = 4, tga = 5 };
enum class ExportResamplingBehaviour : int64_t { standard = 0, nearest = 1, nearestWithSharpVectors = 2 };
enum class ExportAntialiasingQuality : int64_t { best = 0, high = 1, medium = 2, low = 3, none = 4 };
enum class ExportVideoCodec : int64_t { h264 = 0, h265 = 1, proRes4444 = 2 };

[[nodiscard]] std::optional<ExportTab> exportTabFromRaw(int64_t raw);
[[nodiscard]] std::optional<ExportVideoFileType> exportVideoFileTypeFromRaw(int64_t raw);
[[nodiscard]] std::optional<ExportImageFileType> exportImageFileTypeFromRaw(int64_t raw);
[[nodiscard]] std::optional<ExportResamplingBehaviour> exportResamplingBehaviourFromRaw(int64_t raw);
[[nodiscard]] std::optional<ExportAntialiasingQuality> exportAntialiasingQualityFromRaw(int64_t raw);
[[nodiscard]] std::optional<ExportVideoCodec> exportVideoCodecFromRaw(int64_t raw);

struct PersistentExportSettings {
    ExportTab exportTab = ExportTab::video;
    ExportVideoFileType videoFileType = ExportVideoFileType::mp4;
    ExportImageFileType imageFileType = ExportImageFileType::png;
    float jpegQuality = 1.0f;
    int64_t gifBitDepth = 16;
    float gifAlphaThreshold = 0.5f;
    bool ditheringEnabled = true;
    ExportResamplingBehaviour renderBehaviour = ExportResamplingBehaviour::standard;
    ExportAntialiasingQuality aaQuality = ExportAntialiasingQuality::high;
    bool exportDrawingSequences = false;
    PSDExportOptions psdExportOptions;

    bool operator==(const PersistentExportSettings&) const = default;

    // Version 1: "eT", "vFT", "iFT", "jQ", "gBD", "dE" and "psd" always; "aT", "rB", "aQ", "eDS"
    // only when not at their defaults.
    [[nodiscard]] json::Value toJson() const;
    static Result<PersistentExportSettings> fromJson(const json::Value& value);
};

// The choices of one project; every field absent until the export screen writes it.
struct PerProjectExportSettings {
    std::optional<Resolution> resolution;      // "re"
    std::optional<GUID> clipIdForResolution;   // "cI": the clip resolution was chosen for
    std::optional<bool> includeAudio;          // "iA"
    std::optional<bool> includeTransparency;   // "iT"
    std::optional<ExportVideoCodec> videoCodec;  // "vC"

    bool operator==(const PerProjectExportSettings&) const = default;

    // Version 1: "re", "cI", "iA" and "iT" always (null when absent), "vC" only when set.
    [[nodiscard]] json::Value toJson() const;
    // "re", "cI" and "iA" are required keys (null allowed); "iT" and "vC" may be missing.
    static Result<PerProjectExportSettings> fromJson(const json::Value& value);
};

}  // namespace pemlark
