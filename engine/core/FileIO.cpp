/*
 * Resolves the program's folders, wraps the fs layer's file operations and turns free text into
 * file names. Folder paths are worked out once and kept for the run, most of them below
 * documentsDir or the user's data and cache folders. Writes, moves and deletes take a
 * FileCoordination lock for as long as the call lasts, then hand over to fs or the atomic writer;
 * the safe replaces are built from move, copy and deleteFile. Paths are stripped of a trailing
 * separator before an item is copied, moved or deleted, so that they name the item itself.
 */
#include "engine/core/FileIO.hpp"
#include "engine/foundation/PrintLine.hpp"

#include "engine/foundation/Logger.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/foundation/FileSystem.hpp"
#include "platform/foundation/ProcessTemporaryFolder.hpp"
#include "platform/foundation/UserDirectories.hpp"
#include "platform/system/Bundle.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <system_error>

namespace pemlark::FileIO {
namespace {

// The longest file name the file systems take.
constexpr size_t MAX_NAME_BYTES = 255;

// A trailing separator alone decides, without asking the disk, so "a/b/" is a folder path even
// when nothing exists there. An empty path is not caught by that test and goes to fileInfo.
bool isFolderPath(const std::filesystem::path& url) {
    if (!url.empty() && !url.has_filename()) return true;
    const Result<fs::FileInfo> info = fs::fileInfo(url);
    return info && info->kind == fs::FileKind::directory;
}

// url without a trailing separator, so that its parent is the folder that holds it.
std::filesystem::path withoutTrailingSeparator(const std::filesystem::path& url) {
    // "a/b/" has an empty file name and its parent_path is "a/b", which is the result wanted. A
    // root such as "/" has no relative part and is kept, as there is nothing to strip it to.
    if (url.has_filename() || !url.has_relative_path()) return url;
    return url.parent_path();
}

}  // namespace

const std::filesystem::path& documentsDir() {
    // The variable is read once, at the first call; changing it later has no effect. Set but
    // empty, it counts as unset. The folders derived below are fixed in the same way.
    static const std::filesystem::path dir = [] {
        if (const char* custom = std::getenv("PEMLARK_DOCUMENTS_DIR"); custom && *custom)
            return std::filesystem::path(custom);
        return userDataDirectory() / "flickmoth";
    }();
    return dir;
}

const std::filesystem::path& fontsDir() {
    static const std::filesystem::path dir = documentsDir() / "Fonts";
    return dir;
}

const std::filesystem::path& logsDir() {
    static const std::filesystem::path dir = documentsDir() / "Logs";
    return dir;
}

const std::filesystem::path& logFileURL() {
    static const std::filesystem::path url = logsDir() / "Log.txt";
    return url;
}

// The result is used as a single path component, so a separator or a parent reference must not get
// through. Dots are allowed as characters, which is why "." and any ".." are refused separately:
// "a.b" is kept, "a..b" gives the default.
std::string appSupportFolderName(const std::optional<std::string>& bundleIdentifier) {
    const auto allowed = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '-';
    };
    if (!bundleIdentifier || bundleIdentifier->empty() || bundleIdentifier->size() > MAX_NAME_BYTES ||
        !std::all_of(bundleIdentifier->begin(), bundleIdentifier->end(), allowed) ||
        bundleIdentifier->find("..") != std::string::npos || *bundleIdentifier == ".")
        return std::string(Logger::DEFAULT_SUBSYSTEM);
    return *bundleIdentifier;
}

const std::filesystem::path& appSupportDir() {
    static const std::filesystem::path dir = userDataDirectory() / appSupportFolderName(Bundle::main().identifier());
    return dir;
}

const std::filesystem::path& cachesDir() {
    static const std::filesystem::path dir = userCacheDirectory() / appSupportFolderName(Bundle::main().identifier());
    return dir;
}

const std::filesystem::path& temporaryRootDir() { return ProcessTemporaryFolder::sharedParent(); }

const std::filesystem::path& tempDir() { return ProcessTemporaryFolder::ofProcess(); }

const std::filesystem::path& workDir() {
    static const std::filesystem::path& dir = [&]() -> const std::filesystem::path& {
        // The parent has to be set before workOfProcess is called, as that is what makes the
        // folder. The initialiser runs once, so this order holds for every caller of workDir.
        ProcessTemporaryFolder::setWorkParent(documentsDir() / ".work");
        return ProcessTemporaryFolder::workOfProcess();
    }();
    return dir;
}

// path must be relative: appending an absolute path with operator/ drops documentsDir and yields
// that path alone.
std::filesystem::path documentURL(std::string_view path, bool isDirectory) {
    std::filesystem::path url = documentsDir() / std::filesystem::path(path);
    // Appending an empty component adds the separator, "Fonts" becoming "Fonts/"; a path that
    // already ends with one is left alone.
    if (isDirectory && url.has_filename()) url /= "";
    return url;
}

bool fileExists(const std::filesystem::path& url) {
    std::error_code ec;
    // The error_code overload turns a failed query into false instead of an exception.
    return std::filesystem::exists(url, ec);
}

// A file is judged by the folder that holds it, whether or not the file exists yet; its own
// permissions are not looked at. A bare name such as "a.txt" has an empty parent and is judged by
// the current folder.
bool isWritable(const std::filesystem::path& url) {
    if (isFolderPath(url)) return fs::isWritableFolder(url);
    const std::filesystem::path parent = withoutTrailingSeparator(url).parent_path();
    return fs::isWritableFolder(parent.empty() ? std::filesystem::path(".") : parent);
}

std::vector<std::filesystem::path> getURLs(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> urls;
    const Result<std::vector<std::string>> names = fs::listFolder(dir);
    if (!names) return urls;
    urls.reserve(names->size());
    for (const std::string& name : *names) urls.push_back(dir / name);
    return urls;
}

// Each pass lists one level and gathers the next. With a file a, a folder b holding c, and an
// empty folder d, the first pass yields a and d (b as well when asked) and the second yields c. An
// unreadable folder lists as empty, so it is reported like d.
std::vector<std::filesystem::path> getURLsRecursive(const std::filesystem::path& dir, bool includeNonEmptyDirectories) {
    std::vector<std::filesystem::path> urls;
    std::vector<std::filesystem::path> level = getURLs(dir);
    while (!level.empty()) {
        std::vector<std::filesystem::path> next;
        for (const std::filesystem::path& url : level) {
            const Result<fs::FileInfo> info = fs::fileInfo(url);
            bool listedSomething = false;
            if (info && info->kind == fs::FileKind::directory) {
                std::vector<std::filesystem::path> inside = getURLs(url);
                listedSomething = !inside.empty();
                for (std::filesystem::path& entry : inside) next.push_back(std::move(entry));
            }
            if (!listedSomething || includeNonEmptyDirectories) urls.push_back(url);
        }
        level = std::move(next);
    }
    return urls;
}

std::optional<Date> lastModifiedDate(const std::filesystem::path& url) {
    const Result<fs::FileInfo> info = fs::fileInfo(url);
    if (!info) return std::nullopt;
    return info->modified;
}

void setLastModifiedDateToNow(const std::filesystem::path& url) {
    if (Status status = fs::touch(url); !status)
        Logger::shared().error("Error updating last modified date of file: " + status.error().message);
}

int64_t getFileSize(const std::filesystem::path& url) {
    const Result<fs::FileInfo> info = fs::fileInfo(url);
    if (!info || info->kind != fs::FileKind::regular) return 0;
    // Capped before the cast, since a larger unsigned value would come out negative.
    return static_cast<int64_t>(std::min<uint64_t>(info->allocatedSize, INT64_MAX));
}

// Walks the tree with a queue instead of recursion, so depth costs no stack. An entry whose
// information cannot be read adds nothing and does not stop the sum.
uint64_t getSizeOfDirectory(const std::filesystem::path& url) {
    uint64_t total = 0;
    std::deque<std::filesystem::path> folders{url};
    while (!folders.empty()) {
        // Moved out first, because pop_front destroys the element.
        const std::filesystem::path folder = std::move(folders.front());
        folders.pop_front();
        for (const std::filesystem::path& entry : getURLs(folder)) {
            const Result<fs::FileInfo> info = fs::fileInfo(entry);
            if (!info) continue;
            if (info->kind == fs::FileKind::regular) total += info->allocatedSize;
            if (info->kind == fs::FileKind::directory) folders.push_back(entry);
        }
    }
    return total;
}

std::optional<std::vector<std::byte>> readFile(const std::filesystem::path& url) {
    Result<std::vector<std::byte>> bytes = fs::readWholeFile(url);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

Result<std::vector<std::byte>> readFileWithError(const std::filesystem::path& url) { return fs::readWholeFile(url); }

std::optional<std::string> readTextFile(const std::filesystem::path& url) {
    const Result<std::vector<std::byte>> bytes = fs::readWholeFile(url);
    if (!bytes) return std::nullopt;
    return fs::decodeText(*bytes);
}

// The lock covers both making the folders and the write. The outcome of making the folders is
// dropped on purpose: the caller gets the status of the write, which cannot succeed without its
// folder.
Status safeWrite(std::span<const std::byte> data, const std::filesystem::path& url) {
    FileCoordination coordination(url);
    (void)createAllIntermediateDirectories(url);
    return writeFileAtomically(url, data);
}

// The lock taken here spans the folder creation and the writer's start, and ends when this
// returns.
Result<AtomicFileWriter> beginSafeWrite(const std::filesystem::path& url) {
    FileCoordination coordination(url);
    (void)createAllIntermediateDirectories(url);
    return AtomicFileWriter::begin(url);
}

void safeWriteOrCrashOnFailure(std::span<const std::byte> data, const std::filesystem::path& url) {
    if (Status status = safeWrite(data, url); !status) fatalError(status.error().message);
}

// The trailing separator decides what is made: "a/b/c.txt" makes "a/b", "a/b/" makes "a/b" itself,
// but "a/b" is read as a file path and makes only "a". A bare file name needs no folder and
// succeeds.
Status createAllIntermediateDirectories(const std::filesystem::path& url) {
    if (fs::itemExists(url)) return {};
    const std::filesystem::path folder = url.has_filename() ? url.parent_path() : url;
    if (folder.empty()) return {};
    return createDirectory(folder);
}

Status createDirectory(const std::filesystem::path& url) { return fs::makeFolders(url); }

Status copy(const std::filesystem::path& from, const std::filesystem::path& to) {
    return fs::copyItem(withoutTrailingSeparator(from), withoutTrailingSeparator(to));
}

Status move(const std::filesystem::path& from, const std::filesystem::path& to) {
    // One object takes both locks in its fixed order, so that moving a to b and b to a on two
    // threads cannot leave each holding one lock and waiting for the other.
    FileCoordination coordination(from, to);
    return fs::moveItem(withoutTrailingSeparator(from), withoutTrailingSeparator(to));
}

Status deleteDirectory(const std::filesystem::path& url) { return deleteFile(url); }

Status deleteFile(const std::filesystem::path& url) {
    FileCoordination coordination(url);
    return deleteFileUncoordinated(url);
}

Status deleteFileUncoordinated(const std::filesystem::path& url) { return fs::removeItem(withoutTrailingSeparator(url)); }

namespace {

// Sets the old item aside, runs transfer (copy or move), then removes the old item or puts it
// back. With nothing at the destination it is a plain transfer.
Status safeReplace(const std::filesystem::path& from, const std::filesystem::path& to, const char* extension,
                   Status (*transfer)(const std::filesystem::path&, const std::filesystem::path&)) {
    // Stripped first because replace_extension on "dir/" would give a name inside the folder
    // instead of beside it.
    const std::filesystem::path destination = withoutTrailingSeparator(to);
    if (!fs::itemExists(destination)) return transfer(from, destination);
    std::filesystem::path temporary = destination;
    // Replaces the extension rather than adding one: "pic.png" is set aside as "pic.cptmp" in the
    // same folder.
    temporary.replace_extension(extension);
    Status setAside = move(destination, temporary);
    if (!setAside) return setAside;
    Status transferred = transfer(from, destination);
    if (transferred) {
        // The new item is already in place, so a failure to remove the old one is only logged and
        // the call still succeeds.
        printIfFailed(deleteFile(temporary));
        return transferred;
    }
    // Put back only while the destination is free, as move refuses an existing one. A failure here
    // is logged, and the caller still gets the transfer's error, which tells why the replace
    // failed.
    if (fs::itemExists(temporary) && !fs::itemExists(destination)) printIfFailed(move(temporary, destination));
    return transferred;
}

}  // namespace

Status safeCopyAndReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    return safeReplace(from, to, "cptmp", &copy);
}

Status safeMoveAndReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    return safeReplace(from, to, "mvtmp", &move);
}

void printIfFailed(const Status& status) {
    if (!status) Logger::shared().error(status.error().message);
}

// Only builds the path; whether the resource exists is not checked.
std::optional<std::filesystem::path> resourceURL(std::string_view name, const Bundle& bundle) {
    if (bundle.resourcePath().empty()) return std::nullopt;
    return bundle.resourcePath() / std::filesystem::path(name);
}

std::optional<std::filesystem::path> resourceDirectoryURL(std::string_view name, const Bundle& bundle) {
    std::optional<std::filesystem::path> url = resourceURL(name, bundle);
    if (url && url->has_filename()) *url /= "";
    return url;
}

namespace {

// Prints url at the given depth and its entries one level deeper. Without recursive, sub-folders
// are left out entirely, not even named.
void printTree(const std::filesystem::path& url, bool recursive, int depth) {
    const std::string indent(size_t(depth) * 4, ' ');
    if (!isFolderPath(url)) {
        printLine(indent + withoutTrailingSeparator(url).filename().string());
        return;
    }
    printLine(indent + withoutTrailingSeparator(url).filename().string() + "/");
    for (const std::filesystem::path& entry : getURLs(url)) {
        if (isFolderPath(entry)) {
            if (recursive) printTree(entry, recursive, depth + 1);
        } else {
            printLine(std::string(size_t(depth + 1) * 4, ' ') + entry.filename().string());
        }
    }
}

}  // namespace

void debug_print_bundle_resources(const std::filesystem::path& url, bool recursive) { printTree(url, recursive, 0); }

Result<std::string> fileNameForId(std::string_view id) {
    const auto refuse = [&](const char* why) {
        // Quotes at most the first 64 bytes, so an overlong id cannot swell the message.
        return Error::invalid("the id \"" + std::string(id.substr(0, 64)) + "\" cannot name a file: " + why);
    };
    if (id.empty()) return refuse("it is empty");
    if (id == "." || id == "..") return refuse("it names a folder");
    if (id.find('/') != std::string_view::npos) return refuse("it holds a path separator");
    if (id.find('\0') != std::string_view::npos) return refuse("it holds a NUL byte");
    if (id.size() > MAX_NAME_BYTES) return refuse("it is longer than 255 bytes");
    return std::string(id);
}

namespace {

// sanitized without its cut: "_" for nothing, "." or "..".
std::string sanitizedWhole(std::string_view filename) {
    constexpr std::string_view SEPARATORS = "\\/<>:\"|?*";
    std::string out;
    std::string piece;
    // Ends a piece. Empty pieces add nothing, so runs of separators and those at either end leave
    // no "_": "/a//b:" becomes "a_b".
    auto flush = [&] {
        if (piece.empty()) return;
        if (!out.empty()) out.push_back('_');
        out += piece;
        piece.clear();
    };
    for (char c : filename) {
        // Dropped without ending the piece, so text on both sides of a NUL joins up.
        if (c == '\0') continue;
        if (SEPARATORS.find(c) != std::string_view::npos)
            flush();
        else
            piece.push_back(c);
    }
    // The last piece has no separator after it to flush it.
    flush();
    if (out.empty() || out == "." || out == "..") return "_";
    return out;
}

}  // namespace

std::string sanitized(std::string_view filename) { return fs::fitName(sanitizedWhole(filename), {}, MAX_NAME_BYTES); }

size_t fileNameLimit(const std::filesystem::path& folder) { return fs::fileNameLimit(folder); }

std::string fittedFileName(std::string_view name, std::string_view suffix, size_t limit) {
    std::string whole(name);
    whole.append(suffix);
    // Sanitised together so that the joint is treated like any other text: "a/" with ".png" gives
    // "a_.png".
    const std::string file = sanitizedWhole(whole);
    // The suffix still ends the sanitised text, unless nothing but "_" is left of it.
    const bool suffixed = !suffix.empty() && file.ends_with(suffix);
    // Only the stem may be cut, so the extension survives. "photo/1" with ".png" and limit 8
    // becomes "photo_1.png"; the stem "photo_1" is cut to 4 bytes, giving "phot.png".
    const std::string_view stem = std::string_view(file).substr(0, suffixed ? file.size() - suffix.size() : file.size());
    std::string fitted = fs::fitName(stem, suffixed ? suffix : std::string_view(), limit);
    // Checked again after the cut, which can produce a reserved name anew: "..a" without a suffix,
    // at limit 2, is cut to "..".
    if (fitted.empty() || fitted == "." || fitted == "..") return "_";
    return fitted;
}

std::string fittedFileName(std::string_view name, std::string_view suffix, const std::filesystem::path& folder) {
    return fittedFileName(name, suffix, fileNameLimit(folder));
}

}  // namespace pemlark::FileIO
