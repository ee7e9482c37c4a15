// The preferences file: its place, loading (with damaged files kept aside) and saving.
#include "engine/core/Preferences.hpp"
#include "engine/foundation/PrintLine.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/core/UnreadableFile.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/foundation/Serialization.hpp"
#include "platform/foundation/FileCoordination.hpp"

#include <cstdio>
#include <string>
#include <system_error>

namespace pemlark {
namespace {

// The next save would replace a file the reader rejects, so it is kept under another name first.
void keepUnreadableFile(const std::filesystem::path& url, const Error& reason) {
    const std::string problem = "Preferences could not be read (" + reason.message + ")";
    auto moved = moveUnreadableFileAside(url);
    if (moved)
        Logger::shared().error(problem + "; the file was moved to " + moved->string() + " and the defaults are used");
    else
        Logger::shared().error(problem + "; " + moved.error().message + "; the defaults are used");
}

}  // namespace

const std::filesystem::path& Preferences::fileURL() {
    static const std::filesystem::path url = FileIO::appSupportDir() / "preferences";
    return url;
}

void Preferences::load(const LoadHandler& onSuccessfulLoad) { load(fileURL(), onSuccessfulLoad); }

void Preferences::load(const std::filesystem::path& url, const LoadHandler& onSuccessfulLoad) {
    std::error_code ec;
    if (!std::filesystem::exists(url, ec)) return;
    auto bytes = readFileCoordinated(url);
    if (!bytes) return;
    auto document = Serialization::parseJson(*bytes);
    if (document && document->isNull()) return;
    if (!document) {
        keepUnreadableFile(url, document.error());
        return;
    }
    auto preferences = fromJson(*document);
    if (!preferences) {
        keepUnreadableFile(url, preferences.error());
        return;
    }
    onSuccessfulLoad(std::move(*preferences));
}

Status Preferences::save(const Preferences& preferences) { return save(preferences, fileURL()); }

Status Preferences::save(const Preferences& preferences, const std::filesystem::path& url) {
    auto bytes = Serialization::toBytes(preferences.toJson());
    if (!bytes) {
        printLine("Preferences failed to save");
        return bytes.error();
    }
    return FileIO::safeWrite(*bytes, url);
}

}  // namespace pemlark
