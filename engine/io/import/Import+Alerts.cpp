// The alerts of an import's outcome: one for an error, one per note.
#include "engine/io/import/Import.hpp"

#include "engine/core/WriteFailure.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/storage/MimeType.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "platform/ui/window/AlertController.hpp"

#include <cctype>
#include <optional>
#include <string>

namespace pemlark {
namespace {

// The layered document's refusals: their own title, the refused channel count or bit depth
// carried in libraryCode. None for the other codes.
std::optional<std::string> psdMessage(const Error& error) {
    switch (error.code) {
        case ErrorCode::unsupportedChannelCount:
            return formatted(localized("alert.error.failed_import.psd.unsupported_channel_count"),
                             std::to_string(error.libraryCode));
        case ErrorCode::unsupportedBitDepth:
            return formatted(localized("alert.error.failed_import.psd.unsupported_bit_depth"),
                             std::to_string(error.libraryCode));
        case ErrorCode::unsupportedColorMode: return localized("alert.error.failed_import.psd.unsupported_color_mode");
        case ErrorCode::unsupportedCompression:
            return localized("alert.error.failed_import.psd.unsupported_image_data_compression");
        default: return std::nullopt;
    }
}

// The message key under the generic title; empty for any other code, which the alert tells by
// the system's reason (failureReason).
std::string_view messageKey(ErrorCode code) {
    switch (code) {
        case ErrorCode::unsupportedFileType:
        case ErrorCode::imageFailed: return "alert.error.failed_import.unsupported_or_corrupted";
        case ErrorCode::unsupportedVideoResolution: return "alert.error.failed_import.unsupported_video_resolution";
        case ErrorCode::io: return "alert.error.failed_import.read_failed";
        case ErrorCode::videoHasNoAudio: return "alert.error.failed_import.video_no_audio_track";
        default: return {};
    }
}

// The name a refused kind goes by (libraryCode holds the kind's number).
std::string refusedKindName(int32_t kind) {
    for (const MimeType type : mime::allCases()) {
        if (int32_t(type) != kind) continue;
        switch (type) {
            case MimeType::ogg: return "Ogg";
            case MimeType::opus: return "Opus";
            case MimeType::mkv: return "Matroska";
            case MimeType::mpg: return "MPEG";
            default: {
                std::string name(mime::fileExtension(type));
                for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
                return name;
            }
        }
    }
    return "?";
}

}  // namespace

void Import::handleImportError(const Error& error, ui::ViewController* over) {
    // The user asked for it.
    if (error.code == ErrorCode::cancelled) return;
    Logger::shared().error("The import failed: " + error.message);
    // With no project open the kinds that go into one are not taken: say where they go.
    if (error.code == ErrorCode::missingEditor) {
        Alert::info(localized("alert.error.failed_import.title"), localized("alert.error.failed_import.needs_project"),
                    std::nullopt, over);
        return;
    }
    if (error.code == ErrorCode::refusedFileKind) {
        Alert::info(localized("alert.error.failed_import.title"),
                    formatted(localized("alert.error.failed_import.refused_kind"), refusedKindName(error.libraryCode)),
                    std::nullopt, over);
        return;
    }
    if (const std::optional<std::string> psd = psdMessage(error)) {
        Alert::info(localized("alert.error.failed_import.psd.title"), *psd, std::nullopt, over);
        return;
    }
    if (error.code == ErrorCode::missingPermission) {
        // This system has no settings page to send the user to: the confirm action only closes.
        Alert::info(localized("alert.error.failed_import.title"),
                    localized("alert.info.missing_permission_for_selection.message"),
                    localized("alert.info.photos_permission_settings.confirm"), "alert.cancel", over,
                    ui::AlertActionStyle::default_, ui::AlertActionStyle::cancel, [] {});
        return;
    }
    // A refusal that is not damage says its reason, under its reader's title when it has one; a
    // limit without one says it passes a limit.
    if (!error.userMessage.empty() || error.code == ErrorCode::pastLimit) {
        Alert::info(error.userTitle.empty() ? localized("alert.error.failed_import.title") : error.userTitle,
                    error.userMessage.empty() ? localized("alert.error.failed_import.past_limit") : error.userMessage,
                    std::nullopt, over);
        return;
    }
    const std::string_view key = messageKey(error.code);
    Alert::info(localized("alert.error.failed_import.title"),
                key.empty() ? formatted(localized("alert.error.failed_import.unknown"), failureReason(error)) : localized(key),
                std::nullopt, over);
}

void Import::handleImportNotes(const std::optional<std::vector<ImportNote>>& notes, ui::ViewController* over) {
    if (!notes) return;
    for (const ImportNote& note : *notes)
        Alert::info(localized("alert.info.import.note"), note.userMessage, std::nullopt, over);
}

}  // namespace pemlark
