#include "engine/core/FileIO.hpp"
#include "engine/foundation/PrintLine.hpp"

#include "engine/foundation/Logger.hpp"
#include "platform/foundation/FileCoordination.hpp"
#include "platform/system/Bundle.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <system_error>

namespace pemlark::FileIO {
namespace {

// The longest file name the file systems take.
constexpr size_t MAX_NAME_BYTES = 255;

std::filesystem::path userDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return xdg;
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".local" / "share";
    std::error_code ec;
    return std::filesystem::temp_directory_path(ec);
}

}  // namespace

const std::filesystem::path& documentsDir() {
    static const std::filesystem::path dir = [] {
        if (const char* custom = std::getenv("PEMLARK_DOCUMENTS_DIR"); custom && *custom)
            return std::filesystem::path(custom);
        return userDataDir() / "flickmoth" / "Documents";
    }();
    return dir;
}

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
    static const std::filesystem::path dir = userDataDir() / appSupportFolderName(Bundle::main().identifier());
    return dir;
}

const std::filesystem::path& tempDir() {
    static const std::filesystem::path dir = [] {
        std::error_code ec;
        std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        if (ec) base = "/tmp";
        return base / "flickmoth";
    }();
    return dir;
}

Status safeWrite(std::span<const std::byte> data, const std::filesystem::path& url) {
    Status status = writeFileAtomically(url, data);
    if (!status) printLine(status.error().message);
    return status;
}

bool createAllIntermediateDirectories(const std::filesystem::path& url) {
    std::error_code ec;
    if (std::filesystem::exists(url, ec)) return true;
    const std::filesystem::path folder = url.has_filename() ? url.parent_path() : url;
    if (folder.empty()) return true;
    std::filesystem::create_directories(folder, ec);
    return !ec;
}

bool createDirectory(const std::filesystem::path& url) {
    std::error_code ec;
    if (std::filesystem::create_directory(url, ec)) return true;
    if (!ec && std::filesystem::is_directory(url, ec)) return true;
    printLine("cannot create the folder " + url.string() + ": " + (ec ? ec.message() : "something else is there"));
    return false;
}

std::vector<std::filesystem::path> getURLsRecursive(const std::filesystem::path& dir, bool includeNonEmptyDirectories) {
    std::vector<std::filesystem::path> urls;
    std::error_code ec;
    std::filesystem::recursive_directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::filesystem::directory_entry& entry = *it;
        std::error_code entryError;
        if (entry.is_directory(entryError) && !entry.is_symlink(entryError)) {
            const bool empty = std::filesystem::is_empty(entry.path(), entryError);
            if (!empty && !includeNonEmptyDirectories) continue;
        }
        urls.push_back(entry.path());
    }
    std::sort(urls.begin(), urls.end());
    return urls;
}

bool deleteDirectory(const std::filesystem::path& url) {
    FileCoordination coordination(url);
    std::error_code ec;
    std::filesystem::remove_all(url, ec);
    if (ec) printLine("cannot delete the folder " + url.string() + ": " + ec.message());
    return !ec;
}

bool deleteFile(const std::filesystem::path& url) {
    FileCoordination coordination(url);
    std::error_code ec;
    const bool removed = std::filesystem::remove(url, ec);
    if (ec || !removed) printLine("cannot delete " + url.string() + ": " + (ec ? ec.message() : "no such file"));
    return !ec && removed;
}

Result<std::string> fileNameForId(std::string_view id) {
    const auto refuse = [&](const char* why) {
        return Error::invalid("the id \"" + std::string(id.substr(0, 64)) + "\" cannot name a file: " + why);
    };
    if (id.empty()) return refuse("it is empty");
    if (id == "." || id == "..") return refuse("it names a folder");
    if (id.find('/') != std::string_view::npos) return refuse("it holds a path separator");
    if (id.find('\0') != std::string_view::npos) return refuse("it holds a NUL byte");
    if (id.size() > MAX_NAME_BYTES) return refuse("it is longer than 255 bytes");
    return std::string(id);
}

std::string sanitized(std::string_view filename) {
    constexpr std::string_view SEPARATORS = "\\/<>:\"|?*";
    std::string out;
    std::string piece;
    auto flush = [&] {
        if (piece.empty()) return;
        if (!out.empty()) out.push_back('_');
        out += piece;
        piece.clear();
    };
    for (char c : filename) {
        if (c == '\0') continue;
        if (SEPARATORS.find(c) != std::string_view::npos)
            flush();
        else
            piece.push_back(c);
    }
    flush();
    if (out.empty() || out == "." || out == "..") return "_";
    if (out.size() > MAX_NAME_BYTES) {
        // Cut at a character boundary: never inside a UTF-8 sequence.
        size_t end = MAX_NAME_BYTES;
        while (end > 0 && (uint8_t(out[end]) & 0xC0) == 0x80) --end;
        out.resize(end);
    }
    return out;
}

}  // namespace pemlark::FileIO
