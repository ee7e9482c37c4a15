// The alerts of an import's outcome: one for an error, one per note.
#include "engine/io/import/Import.hpp"

#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "platform/ui/window/AlertController.hpp"

#include <string>

namespace pemlark {
namespace {

std::string psdMessage(const PSDImportError& reason) {
    switch (reason.kind) {
        case PSDImportError::Kind::unsupportedChannelCount:
            return formatted(localized("alert.error.failed_import.psd.unsupported_channel_count"),
                             std::to_string(reason.value));
        case PSDImportError::Kind::unsupportedBitDepth:
            return formatted(localized("alert.error.failed_import.psd.unsupported_bit_depth"),
                             std::to_string(reason.value));
        case PSDImportError::Kind::unsupportedColorMode:
            return localized("alert.error.failed_import.psd.unsupported_color_mode");
        case PSDImportError::Kind::unsupportedImageDataCompression:
            return localized("alert.error.failed_import.psd.unsupported_image_data_compression");
    }
    return {};
}

// The message key under the generic title; empty for miscellaneous.
std::string_view messageKey(ImportError::Kind kind) {
    switch (kind) {
        case ImportError::Kind::unsupportedFileType:
        case ImportError::Kind::pixelDecodeError: return "alert.error.failed_import.unsupported_or_corrupted";
        case ImportError::Kind::unsupportedVideoResolution: return "alert.error.failed_import.unsupported_video_resolution";
        case ImportError::Kind::readFailed: return "alert.error.failed_import.read_failed";
        case ImportError::Kind::iCloudNotDownloaded: return "alert.error.failed_import.icloud_needs_download";
        case ImportError::Kind::videoHasNoAudio: return "alert.error.failed_import.video_no_audio_track";
        default: return {};
    }
}

}  // namespace

void Import::handleImportError(const ImportError& error, ui::ViewController* over) {
    switch (error.kind) {
        case ImportError::Kind::importCancelled:
        case ImportError::Kind::missingEditor:
            // The user asked for it, or the caller gave no editor: nothing to tell.
            return;
        case ImportError::Kind::psdError:
            Alert::info(localized("alert.error.failed_import.psd.title"), psdMessage(error.psd), std::nullopt, over);
            return;
        case ImportError::Kind::missingPermission:
            // This system has no settings page to send the user to: the confirm action only closes.
            Alert::info(localized("alert.error.failed_import.title"),
                        localized("alert.info.missing_permission_for_selection.message"),
                        localized("alert.info.photos_permission_settings.confirm"), "alert.cancel", over,
                        ui::AlertActionStyle::default_, ui::AlertActionStyle::cancel, [] {});
            return;
        default: {
            const std::string_view key = messageKey(error.kind);
            Alert::info(localized("alert.error.failed_import.title"), key.empty() ? std::string() : localized(key),
                        std::nullopt, over);
            return;
        }
    }
}

void Import::handleImportNotes(const std::optional<std::vector<ImportNote>>& notes, ui::ViewController* over) {
    if (!notes) return;
    for (const ImportNote& note : *notes)
        Alert::info(localized("alert.info.import.note"), note.userMessage, std::nullopt, over);
}

}  // namespace pemlark
