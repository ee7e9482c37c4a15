#pragma once
// What each kind of export is asked to write: the settings the export screen fills for one run,
// the text forms of the file types, and whether a kind keeps transparency. Plain values.
#include "engine/core/PSDOptions.hpp"
#include "engine/core/PersistentExportSettings.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/Resolution.hpp"
#include "engine/foundation/StringInitializable.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pemlark {

class ProjectResources;

enum class ExportClipRange : uint8_t { currentClip, allScenes };

// "MP4", "MOV"; the extension is the text in lower case.
[[nodiscard]] std::string_view toString(ExportVideoFileType type);
[[nodiscard]] std::string_view fileExtension(ExportVideoFileType type);
// "PNG", "JPEG", "TIFF", "BMP", "TGA"; the extension is the text in lower case.
[[nodiscard]] std::string_view toString(ExportImageFileType type);
[[nodiscard]] std::string_view fileExtension(ExportImageFileType type);
// The localisation keys of the codecs, quality levels and resampling behaviours.
[[nodiscard]] std::string_view localizationKey(ExportVideoCodec codec);
[[nodiscard]] std::string_view localizationKey(ExportAntialiasingQuality quality);
[[nodiscard]] std::string_view localizationKey(ExportResamplingBehaviour behaviour);

template <>
struct StringConversion<ExportVideoFileType> {
    // The case whose text is exactly the text (case-sensitive).
    static std::optional<ExportVideoFileType> fromString(std::string_view text);
    static std::optional<ExportVideoFileType> parseFromString(std::string_view text) { return fromString(text); }
};
template <>
struct StringConversion<ExportImageFileType> {
    static std::optional<ExportImageFileType> fromString(std::string_view text);
    static std::optional<ExportImageFileType> parseFromString(std::string_view text) { return fromString(text); }
};

// png, tiff and tga keep alpha; jpeg and bmp are painted on white.
[[nodiscard]] bool imageFileTypeSupportsAlpha(ExportImageFileType type);

struct VideoExportSettings {
    std::string name;
    ExportVideoFileType fileType = ExportVideoFileType::mp4;
    ExportClipRange range = ExportClipRange::currentClip;
    int64_t firstFrame = 1, lastFrame = 1;  // 1-based, inclusive, in the range's timeline
    Resolution resolution;
    ExportResamplingBehaviour resampling = ExportResamplingBehaviour::standard;
    float fps = 24;  // clamped to 1...60 by the exporter
    bool includeAudio = false;
    bool includeAlpha = false;
    ExportVideoCodec codec = ExportVideoCodec::h264;
    ExportAntialiasingQuality aaQuality = ExportAntialiasingQuality::high;

    // A MOV with alpha asked for, on a device that writes HEVC with alpha or ProRes 4444.
    [[nodiscard]] bool supportsAlpha() const;
};

struct GifExportSettings {
    std::string name;
    ExportClipRange range = ExportClipRange::currentClip;
    int64_t firstFrame = 1, lastFrame = 1;
    Resolution resolution;
    ExportResamplingBehaviour resampling = ExportResamplingBehaviour::standard;
    float fps = 24;
    int64_t bitDepth = 16;
    bool dithering = true;
    float alphaThreshold = 0.5f;  // 0 to 1
    ExportAntialiasingQuality aaQuality = ExportAntialiasingQuality::high;

    [[nodiscard]] bool supportsAlpha() const { return false; }
};

struct ImageExportSettings {
    std::string name;
    ExportImageFileType fileType = ExportImageFileType::png;
    ExportClipRange range = ExportClipRange::currentClip;
    int64_t frame = 1;  // absolute, in the range's timeline
    Resolution resolution;
    ExportResamplingBehaviour resampling = ExportResamplingBehaviour::standard;
    float jpegQuality = 1;  // 0 to 1
    ExportAntialiasingQuality aaQuality = ExportAntialiasingQuality::high;

    [[nodiscard]] bool supportsAlpha() const { return imageFileTypeSupportsAlpha(fileType); }
};

struct ImageSequenceExportSettings {
    std::string name;
    ExportImageFileType fileType = ExportImageFileType::png;
    ExportClipRange range = ExportClipRange::currentClip;
    int64_t firstFrame = 1, lastFrame = 1;
    Resolution resolution;
    ExportResamplingBehaviour resampling = ExportResamplingBehaviour::standard;
    float jpegQuality = 1;
    bool exportDrawingSequences = false;
    ExportAntialiasingQuality aaQuality = ExportAntialiasingQuality::high;

    [[nodiscard]] bool supportsAlpha() const { return imageFileTypeSupportsAlpha(fileType); }
};

struct PSDExportSettings {
    std::string name;
    ExportClipRange range = ExportClipRange::currentClip;
    int64_t firstFrame = 1, lastFrame = 1;
    int64_t frameForStaticExport = 1;
    PSDExportOptions psdExportOptions;
    ExportAntialiasingQuality aaQuality = ExportAntialiasingQuality::high;

    [[nodiscard]] bool supportsAlpha() const { return true; }
};

struct ProjectExportSettings {
    GUID projectId;
    std::string name;
    // None: the whole project.
    std::shared_ptr<ProjectResources> resourceSubset;
    std::optional<ExportResamplingBehaviour> previewResampling;

    [[nodiscard]] bool supportsAlpha() const { return false; }
};

// What every settings struct offers.
template <class S>
concept IExportSettings = requires(const S& settings) {
    { settings.supportsAlpha() } -> std::same_as<bool>;
};

}  // namespace pemlark
