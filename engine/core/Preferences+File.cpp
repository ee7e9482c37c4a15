// The preferences file: its place, loading (with damaged files kept aside) and saving.
#include "engine/core/Preferences.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/core/UnreadableFile.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/foundation/Serialization.hpp"
#include "platform/foundation/FileCoordination.hpp"

#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <system_error>

namespace pemlark {
namespace {

// Files that exist but could not be read in this run (a read error, not a missing file): no save
// replaces them until a load reads them.
class UnreadInThisRun {
public:
    // Paths are compared as normalized text, so "a/./b" and "a/b" are one entry. The disk is not
    // consulted, and symbolic links are not followed.
    void add(const std::filesystem::path& url) {
        std::lock_guard lock(mMutex);
        mPaths.insert(url.lexically_normal().string());
    }
    void remove(const std::filesystem::path& url) {
        std::lock_guard lock(mMutex);
        mPaths.erase(url.lexically_normal().string());
    }
    [[nodiscard]] bool contains(const std::filesystem::path& url) {
        std::lock_guard lock(mMutex);
        return mPaths.contains(url.lexically_normal().string());
    }

private:
    std::mutex mMutex;
    std::set<std::string> mPaths;
};

// One set for the whole process, shared by load, which fills and clears it, and save, which asks
// it.
UnreadInThisRun& unreadInThisRun() {
    static UnreadInThisRun paths;
    return paths;
}

void noteReadFailure(const std::filesystem::path& url, const std::string& reason) {
    unreadInThisRun().add(url);
    Logger::shared().error("Preferences could not be read (" + reason +
                           "); the defaults are used and the file is not saved over until it is read");
}

// The next save would replace a file the reader rejects, so it is kept under another name first.
void keepUnreadableFile(const std::filesystem::path& url, const Error& reason) {
    const std::string problem = "Preferences could not be read (" + reason.message + ")";
    // Once the file is moved its old path is free, so later saves need no block. If the move fails
    // the file is still in place, and marking the path keeps save from replacing it.
    auto moved = moveUnreadableFileAside(url);
    if (moved) {
        Logger::shared().error(problem + "; the file was moved to " + moved->string() + " and the defaults are used");
    } else {
        unreadInThisRun().add(url);
        Logger::shared().error(problem + "; " + moved.error().message +
                               "; the defaults are used and the file is not saved over");
    }
}

}  // namespace

const std::filesystem::path& Preferences::fileURL() {
    static const std::filesystem::path url = FileIO::appSupportDir() / "preferences";
    return url;
}

void Preferences::load(const LoadHandler& onSuccessfulLoad) { load(fileURL(), onSuccessfulLoad); }

// The handler runs only when a complete set of preferences was read. In every other case load
// returns without calling it, and the caller goes on with the values it has.
void Preferences::load(const std::filesystem::path& url, const LoadHandler& onSuccessfulLoad) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(url, ec);
    // Must come before the test of ec: status may set ec for a missing file too, and a first run
    // would then count as a read failure and block saving.
    if (status.type() == std::filesystem::file_type::not_found) {
        unreadInThisRun().remove(url);
        return;
    }
    if (ec) {
        noteReadFailure(url, url.string() + ": " + ec.message());
        return;
    }
    auto bytes = readFileCoordinated(url);
    if (!bytes) {
        // The file can disappear between the status check and the read; that counts as missing,
        // not as a failure.
        if (bytes.error().code == ErrorCode::notFound) {
            unreadInThisRun().remove(url);
            return;
        }
        noteReadFailure(url, bytes.error().message);
        return;
    }
    // The bytes are in hand, so an earlier block is lifted before parsing. A rejected document may
    // set it again through keepUnreadableFile.
    unreadInThisRun().remove(url);
    auto document = Serialization::parseJson(*bytes);
    // A JSON null holds no settings: the file stays where it is and the next save may replace it.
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
    if (unreadInThisRun().contains(url)) {
        return Error::io("Preferences were not saved: " + url.string() +
                         " could not be read in this run and would be lost");
    }
    // Encoding is finished before the file is touched, so an encoding error leaves the stored
    // preferences as they were.
    auto bytes = Serialization::toBytes(preferences.toJson());
    if (!bytes)
        return Error(bytes.error().code, "Preferences were not saved to " + url.string() + ": " + bytes.error().message);
    return FileIO::safeWrite(*bytes, url);
}

}  // namespace pemlark
