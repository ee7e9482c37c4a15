#include "engine/io/import/ImportAccount.hpp"

#include "engine/core/WriteFailure.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/storage/MimeType.hpp"

#include <cctype>
#include <string_view>

namespace pemlark {
namespace {

// Sets a file's name off under its reason.
constexpr std::string_view FILE_BULLET = "\u2022 ";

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

// The group of reason in groups, made at its end when it is new.
ImportAccountGroup& groupOf(std::vector<ImportAccountGroup>& groups, const std::string& reason) {
    for (ImportAccountGroup& group : groups)
        if (group.reason == reason) return group;
    return groups.emplace_back(ImportAccountGroup{reason, {}});
}

}  // namespace

std::optional<ImportErrorText> importErrorText(const Error& error) {
    const std::string failed = localized("alert.error.failed_import.title");
    switch (error.code) {
        case ErrorCode::cancelled: return std::nullopt;
        // With no project open the kinds that go into one are not taken: say where they go.
        case ErrorCode::missingEditor: return ImportErrorText{failed, localized("alert.error.failed_import.needs_project")};
        case ErrorCode::refusedFileKind:
            return ImportErrorText{failed, formatted(localized("alert.error.failed_import.refused_kind"),
                                                     refusedKindName(error.libraryCode))};
        case ErrorCode::missingPermission:
            return ImportErrorText{failed, localized("alert.info.missing_permission_for_selection.message")};
        default: break;
    }
    if (const std::optional<std::string> psd = psdMessage(error))
        return ImportErrorText{localized("alert.error.failed_import.psd.title"), *psd};
    // A refusal that is not damage says its reason, under its reader's title when it has one; a
    // limit without one says it passes a limit.
    if (!error.userMessage.empty() || error.code == ErrorCode::pastLimit)
        return ImportErrorText{error.userTitle.empty() ? failed : error.userTitle,
                               error.userMessage.empty() ? localized("alert.error.failed_import.past_limit")
                                                         : error.userMessage};
    const std::string_view key = messageKey(error.code);
    // A failure with no sentence of its own gives the system's reason.
    return ImportErrorText{failed, key.empty() ? formatted(localized("alert.error.failed_import.unknown"), failureReason(error))
                                               : localized(key)};
}

std::string shownFileName(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    std::string shown;
    shown.reserve(name.size());
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) shown += "\xEF\xBF\xBD";
        else shown += c;
    }
    return shown;
}

ImportAccount ImportAccount::of(std::span<const AssetImportResult> results) {
    ImportAccount account;
    account.files = results.size();
    for (const AssetImportResult& r : results) {
        const std::string name = shownFileName(r.url);
        if (!r.error) {
            ++account.imported;
            if (r.notes)
                for (const ImportNote& note : *r.notes) groupOf(account.noted, note.userMessage).files.push_back(name);
            continue;
        }
        if (r.error->code == ErrorCode::cancelled) account.cancelled = true;
        const std::optional<ImportErrorText> text = importErrorText(*r.error);
        const std::string reason = text ? text->message : localized("alert.import.batch.cancelled_file");
        // A reason without a sentence of its own goes by its title.
        groupOf(account.notImported, reason.empty() && text ? text->title : reason).files.push_back(name);
    }
    return account;
}

std::string ImportAccount::title() const {
    if (cancelled) return localized("alert.import.batch.cancelled");
    if (imported == 0) return localized("alert.error.failed_import.title");
    if (!notImported.empty()) return localized("alert.import.batch.not_all_imported");
    return localized("alert.info.successful_import");
}

std::string ImportAccount::message(size_t maxNamedFiles) const {
    std::string text =
        formatted(formatted(localized("alert.import.batch.count"), std::to_string(imported)), std::to_string(files));
    size_t named = 0, left = 0;
    const auto list = [&](std::string_view headingKey, const std::vector<ImportAccountGroup>& groups) {
        if (groups.empty()) return;
        if (named < maxNamedFiles) text += "\n\n" + localized(headingKey);
        for (const ImportAccountGroup& group : groups) {
            if (named >= maxNamedFiles) {
                left += group.files.size();
                continue;
            }
            text += "\n" + group.reason;
            for (const std::string& file : group.files) {
                if (named >= maxNamedFiles) {
                    ++left;
                    continue;
                }
                text += "\n" + std::string(FILE_BULLET) + file;
                ++named;
            }
        }
    };
    list("alert.import.batch.not_imported", notImported);
    list("alert.import.batch.noted", noted);
    if (left > 0) text += "\n\n" + formatted(localized("alert.import.batch.more_files"), std::to_string(left));
    return text;
}

}  // namespace pemlark
