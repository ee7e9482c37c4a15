// The alerts of an import's outcome: one for an error, one per note, and one account for the end
// of a batch of files.
#include "engine/io/import/Import.hpp"

#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/io/import/ImportAccount.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "platform/ui/window/AlertController.hpp"

#include <optional>
#include <string>

namespace pemlark {

void Import::handleImportError(const Error& error, ui::ViewController* over,
                               const std::optional<std::filesystem::path>& file) {
    const std::optional<ImportErrorText> text = importErrorText(error);
    // The user asked for it.
    if (!text) return;
    Logger::shared().error("The import failed: " + error.message);
    // Which file it was, when the caller knows: several may have been handed over.
    std::string message = text->message;
    if (file) message = message.empty() ? shownFileName(*file) : shownFileName(*file) + ": " + message;
    if (error.code == ErrorCode::missingPermission) {
        // This system has no settings page to send the user to: the confirm action only closes.
        Alert::info(text->title, std::move(message), localized("alert.info.photos_permission_settings.confirm"),
                    "alert.cancel", over, ui::AlertActionStyle::default_, ui::AlertActionStyle::cancel, [] {});
        return;
    }
    Alert::info(text->title, std::move(message), std::nullopt, over);
}

void Import::handleImportNotes(const std::optional<std::vector<ImportNote>>& notes, ui::ViewController* over) {
    if (!notes) return;
    for (const ImportNote& note : *notes)
        Alert::info(localized("alert.info.import.note"), note.userMessage, std::nullopt, over);
}

bool Import::handleImportResults(const std::vector<AssetImportResult>& results, ui::ViewController* over) {
    if (results.size() == 1) {
        const AssetImportResult& only = results.front();
        if (only.error) {
            handleImportError(*only.error, over, only.url);
            return false;
        }
        if (!only.notes || only.notes->empty()) return true;
        handleImportNotes(only.notes, over);
        return false;
    }
    const ImportAccount account = ImportAccount::of(results);
    if (account.allCameIn() && !account.cancelled) return true;
    for (const AssetImportResult& r : results)
        if (r.error && r.error->code != ErrorCode::cancelled)
            Logger::shared().error("The import of " + r.url.string() + " failed: " + r.error->message);
    Alert::list(account.title(), account.message(), over);
    return false;
}

}  // namespace pemlark
