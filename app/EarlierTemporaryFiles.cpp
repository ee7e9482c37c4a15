#include "app/EarlierTemporaryFiles.hpp"

#include "platform/foundation/FileSystem.hpp"

#include <array>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace pemlark {
namespace {

// What the earlier versions kept in the shared folder, every name of theirs.
constexpr std::array<std::string_view, 10> EARLIER_FOLDERS{
    "AudioImport", "AudioRecording", "BrushImport", "ClipboardData", "ExportPreview",
    "Exports",     "HistoryData",    "Import",      "ProjectDuplication", "ProjectImport"};

// The socket flag of a listening socket in the kernel's table (__SO_ACCEPTCON).
constexpr unsigned long LISTENING = 0x10000;

// The paths of the UNIX sockets listened on, as they were bound; none when the table cannot be read.
std::optional<std::vector<std::filesystem::path>> listenedSockets() {
    std::ifstream table("/proc/net/unix");
    std::string line;
    if (!table || !std::getline(table, line)) return std::nullopt;
    std::vector<std::filesystem::path> paths;
    while (std::getline(table, line)) {
        // "Num RefCount Protocol Flags Type St Inode Path", the path missing for an unnamed one.
        std::istringstream fields(line);
        std::string slot, references, protocol, flags, type, state, inode;
        if (!(fields >> slot >> references >> protocol >> flags >> type >> state >> inode)) continue;
        std::string path;
        std::getline(fields, path);
        if (path.size() < 2 || path[0] != ' ' || path[1] != '/') continue;  // unnamed or abstract
        // A path through /proc/self is the binding process's own view of its folder: a socket of
        // a version whose path was too long for an address. Earlier versions bound real paths.
        if (path.starts_with(" /proc/")) continue;
        if ((std::strtoul(flags.c_str(), nullptr, 16) & LISTENING) == 0) continue;
        paths.emplace_back(path.substr(1));
    }
    return paths;
}

// Whether a program other than the one on ownSocket listens on a socket in the folder.
bool othersListenIn(const std::filesystem::path& folder, const std::filesystem::path& ownSocket) {
    const std::optional<std::vector<std::filesystem::path>> listened = listenedSockets();
    if (!listened) return true;
    for (const std::filesystem::path& socket : *listened) {
        if (socket == ownSocket) continue;
        std::error_code ec;
        // The folder, however it is spelled (its socket file may have been removed under it).
        if (socket.parent_path() == folder || std::filesystem::equivalent(socket.parent_path(), folder, ec)) return true;
    }
    return false;
}

}  // namespace

size_t removeEarlierSharedTemporaryFiles(const std::filesystem::path& sharedParent,
                                         const std::filesystem::path& ownSocket) {
    std::vector<std::filesystem::path> found;
    for (const std::string_view name : EARLIER_FOLDERS) {
        const std::filesystem::path path = sharedParent / name;
        if (fs::itemExists(path)) found.push_back(path);
    }
    if (found.empty() || othersListenIn(sharedParent, ownSocket)) return 0;
    size_t removed = 0;
    for (const std::filesystem::path& path : found)
        if (fs::removeItem(path)) ++removed;
    return removed;
}

}  // namespace pemlark
