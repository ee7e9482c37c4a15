/*
 * Maps the export enums to display text, file extensions and localisation keys, parses the file
 * types back from their text, and decides whether transparency is kept. Parsing compares against
 * toString, so the two directions share one spelling. The mappings are plain lookups without
 * state; only the video alpha check depends on something outside its settings, the encoder support
 * reported by VideoExporter.
 */
#include "engine/io/export/ExportSettings.hpp"

#include "engine/io/export/VideoExporter.hpp"

#include <array>

namespace pemlark {

// Every value other than mp4 counts as MOV here and in fileExtension, so a further file type needs
// its own case in both.
std::string_view toString(ExportVideoFileType type) { return type == ExportVideoFileType::mp4 ? "MP4" : "MOV"; }
std::string_view fileExtension(ExportVideoFileType type) { return type == ExportVideoFileType::mp4 ? "mp4" : "mov"; }

std::string_view toString(ExportImageFileType type) {
    switch (type) {
    case ExportImageFileType::png: return "PNG";
    case ExportImageFileType::jpeg: return "JPEG";
    case ExportImageFileType::tiff: return "TIFF";
    case ExportImageFileType::bmp: return "BMP";
    case ExportImageFileType::tga: return "TGA";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer. With no
    // default label in the switch, compilers can warn about an enumerator left out.
    return "PNG";
}

std::string_view fileExtension(ExportImageFileType type) {
    switch (type) {
    case ExportImageFileType::png: return "png";
    case ExportImageFileType::jpeg: return "jpeg";
    case ExportImageFileType::tiff: return "tiff";
    case ExportImageFileType::bmp: return "bmp";
    case ExportImageFileType::tga: return "tga";
    }
    return "png";
}

std::string_view localizationKey(ExportVideoCodec codec) {
    switch (codec) {
    case ExportVideoCodec::h264: return "export.codec.h264";
    case ExportVideoCodec::h265: return "export.codec.hevc";
    case ExportVideoCodec::proRes4444: return "export.codec.prores";
    }
    return "export.codec.h264";
}

std::string_view localizationKey(ExportAntialiasingQuality quality) {
    switch (quality) {
    case ExportAntialiasingQuality::best: return "export.aa_quality.best";
    case ExportAntialiasingQuality::high: return "export.aa_quality.high";
    case ExportAntialiasingQuality::medium: return "export.aa_quality.medium";
    case ExportAntialiasingQuality::low: return "export.aa_quality.low";
    case ExportAntialiasingQuality::none: return "export.aa_quality.none";
    }
    // The fallback is high, the quality the settings structs start with, not the last case of the
    // switch.
    return "export.aa_quality.high";
}

std::string_view localizationKey(ExportResamplingBehaviour behaviour) {
    switch (behaviour) {
    case ExportResamplingBehaviour::standard: return "export.resolution.render_behaviour.standard";
    case ExportResamplingBehaviour::nearest: return "export.resolution.render_behaviour.nearest";
    case ExportResamplingBehaviour::nearestWithSharpVectors:
        return "export.resolution.render_behaviour.nearest_sharp_vectors";
    }
    return "export.resolution.render_behaviour.standard";
}

// The candidates are listed by hand: a type missing from the list has a text but can't be read
// back from it. "MP4" gives mp4, while "mp4" gives none.
std::optional<ExportVideoFileType> StringConversion<ExportVideoFileType>::fromString(std::string_view text) {
    for (const ExportVideoFileType type : {ExportVideoFileType::mp4, ExportVideoFileType::mov})
        if (toString(type) == text) return type;
    return std::nullopt;
}

// Only the exact toString text matches, so "JPEG" is accepted and "JPG" is not.
std::optional<ExportImageFileType> StringConversion<ExportImageFileType>::fromString(std::string_view text) {
    for (const ExportImageFileType type : {ExportImageFileType::png, ExportImageFileType::jpeg, ExportImageFileType::tiff,
                                           ExportImageFileType::bmp, ExportImageFileType::tga})
        if (toString(type) == text) return type;
    return std::nullopt;
}

// Names the types that keep alpha, so a type added later counts as opaque until it is listed.
bool imageFileTypeSupportsAlpha(ExportImageFileType type) {
    return type == ExportImageFileType::png || type == ExportImageFileType::tiff || type == ExportImageFileType::tga;
}

// The cheap settings are tested first, so an mp4 answers false without asking about encoders, even
// with includeAlpha set. For a mov with alpha, support for either encoder is enough.
bool VideoExportSettings::supportsAlpha() const {
    return fileType == ExportVideoFileType::mov && includeAlpha &&
           (VideoExporter::isHEVCWithAlphaExportSupported() || VideoExporter::isProRes4444ExportSupported());
}

}  // namespace pemlark
