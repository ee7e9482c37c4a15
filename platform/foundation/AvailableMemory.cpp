/*
 * Estimates how many bytes can still be allocated from two readings: the system-wide figure in
 * meminfo and the smallest room left under the memory cgroups around the process. The cgroup side
 * parses the process's membership list, turns a path into a chain of directories and takes the
 * minimum of limit minus usage along it. A file that is missing or malformed gives nullopt instead
 * of an error, so that reading drops out of the minimum.
 */
#include "platform/foundation/AvailableMemory.hpp"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace pemlark {
namespace {

namespace memfs = std::filesystem;

// cgroup v1 writes "no limit" as a huge page-aligned number (0x7FFFFFFFFFFFF000 on 64-bit).
constexpr uint64_t V1_UNLIMITED_FROM = uint64_t{1} << 62;

std::optional<std::string> readSmallFile(const memfs::path& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::string text;
    char buffer[4096];
    // The last, short read sets the stream's fail state but still delivers bytes, so gcount() has
    // to be tested as well or the tail of the file would be lost.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<size_t>(in.gcount()));
        if (text.size() > (1u << 20)) break;  // these files are a few lines long
    }
    return text;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

std::optional<uint64_t> parseUnsigned(std::string_view s) {
    s = trimmed(s);
    uint64_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The whole trimmed text must be one number: "12 34" stops early at the space, "-1" has no
    // leading digit, and a value beyond 64 bits sets ec. Each gives nullopt.
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
    return value;
}

// A limit file: "max" (v2) or a v1 number at or above V1_UNLIMITED_FROM means none.
std::optional<uint64_t> readLimit(const memfs::path& path) {
    auto text = readSmallFile(path);
    if (!text || trimmed(*text) == "max") return std::nullopt;
    auto value = parseUnsigned(*text);
    if (!value || *value >= V1_UNLIMITED_FROM) return std::nullopt;
    return value;
}

std::optional<uint64_t> readUsage(const memfs::path& path) {
    auto text = readSmallFile(path);
    if (!text) return std::nullopt;
    return parseUnsigned(*text);
}

bool isDirectory(const memfs::path& p) {
    std::error_code ec;
    // The error_code overload does not throw; a path that cannot be examined counts as no
    // directory.
    return memfs::is_directory(p, ec);
}

bool pathExists(const memfs::path& p) {
    std::error_code ec;
    return memfs::exists(p, ec);
}

// The tightest (limit - usage) over the cgroup at `relative` under `root` and its ancestors up to
// `root`; nullopt when none of them has a limit. A cgroup path that is not visible (another
// namespace) is read at the root.
std::optional<uint64_t> headroom(const memfs::path& root, std::string_view relative, const char* limitName,
                                 const char* usageName) {
    std::vector<memfs::path> levels{root};
    // "/a/b" yields root, root/a and root/a/b. relative_path() drops the leading slash, since
    // appending an absolute path would replace root instead of extending it.
    for (const auto& part : memfs::path(relative).relative_path()) {
        // A path with ".." could lead out of root, so only root itself is then read.
        if (part == ".." || part == ".") {
            levels.resize(1);
            break;
        }
        if (part.empty()) continue;
        levels.push_back(levels.back() / part);
    }
    if (!isDirectory(levels.back())) levels.resize(1);

    std::optional<uint64_t> best;
    for (const auto& dir : levels) {
        auto limit = readLimit(dir / limitName);
        if (!limit) continue;
        // Without a readable usage the full limit counts as room.
        const uint64_t usage = readUsage(dir / usageName).value_or(0);
        // Usage can exceed a limit, and the unsigned subtraction would then wrap to a huge value:
        // limit 100 with usage 120 must give 0.
        const uint64_t room = usage >= *limit ? 0 : *limit - usage;
        // An ancestor can be tighter than the process's own group: 400 left in the child but 100
        // left in its parent gives 100.
        best = best ? std::min(*best, room) : room;
    }
    return best;
}

std::optional<uint64_t> cgroupHeadroom(const MemorySources& sources) {
    auto text = readSmallFile(sources.processCgroups);
    if (!text) return std::nullopt;

    std::optional<uint64_t> best;
    // Folds one hierarchy's room into the minimum; a hierarchy without a limit leaves it
    // unchanged. In a hybrid setup both v1 and v2 lines can contribute.
    const auto take = [&](std::optional<uint64_t> room) {
        if (room) best = best ? std::min(*best, *room) : *room;
    };
    std::istringstream lines(*text);
    std::string line;
    while (std::getline(lines, line)) {
        // "hierarchy-id:controller-list:path"
        const size_t first = line.find(':');
        if (first == std::string::npos) continue;
        const size_t second = line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string_view controllers = std::string_view(line).substr(first + 1, second - first - 1);
        // Only the first two colons separate fields, so a path that itself contains a colon stays
        // whole.
        const std::string_view path = std::string_view(line).substr(second + 1);

        // The v2 entry has the form "0::/path": hierarchy 0 with an empty controller list.
        if (line.compare(0, first, "0") == 0 && controllers.empty()) {
            // v2: the unified hierarchy is at the mount itself, or below it in a hybrid setup.
            for (const memfs::path& root : {sources.cgroupMount, sources.cgroupMount / "unified"}) {
                // A v2 hierarchy has cgroup.controllers at its root, which tells it from a v1
                // mount. The first root that has the file is used.
                if (pathExists(root / "cgroup.controllers")) {
                    take(headroom(root, path, "memory.max", "memory.current"));
                    break;
                }
            }
            continue;
        }
        std::string_view rest = controllers;
        while (!rest.empty()) {
            const size_t comma = rest.find(',');
            const std::string_view name = rest.substr(0, comma);
            // Names are compared whole, one between each pair of commas: "cpu,memory" is tried as
            // "cpu", then as "memory".
            if (name == "memory") {
                take(headroom(sources.cgroupMount / "memory", path, "memory.limit_in_bytes",
                              "memory.usage_in_bytes"));
                break;
            }
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }
    return best;
}

std::optional<uint64_t> systemAvailable(const memfs::path& meminfo) {
    auto text = readSmallFile(meminfo);
    if (!text) return std::nullopt;
    std::optional<uint64_t> available, free;
    std::istringstream lines(*text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string_view key = std::string_view(line).substr(0, colon);
        std::string_view value = trimmed(std::string_view(line).substr(colon + 1));
        uint64_t scale = 1;
        // "2048 kB" becomes 2048 with scale 1024, so 2097152 bytes. A value without the suffix is
        // taken as bytes.
        if (value.size() > 2 && value.substr(value.size() - 2) == "kB") {
            value = trimmed(value.substr(0, value.size() - 2));
            scale = 1024;
        }
        auto number = parseUnsigned(value);
        // Skips a line whose product would overflow 64 bits, along with lines that hold no plain
        // number.
        if (!number || *number > UINT64_MAX / scale) continue;
        if (key == "MemAvailable") available = *number * scale;
        else if (key == "MemFree") free = *number * scale;
    }
    // MemFree is only the fallback: it leaves out cache the kernel could reclaim, so it tends to
    // understate what is available.
    return available ? available : free;
}

}  // namespace

uint64_t availableMemory() { return availableMemory(MemorySources{}); }

uint64_t availableMemory(const MemorySources& sources) {
    const auto system = systemAvailable(sources.meminfo);
    const auto limited = cgroupHeadroom(sources);
    // A cgroup limit may be larger than what the machine has left, so the system figure caps it
    // when known.
    if (limited) return system ? std::min(*limited, *system) : *limited;
    return system.value_or(0);
}

uint64_t memoryPageSize() {
    const long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? uint64_t(size) : uint64_t(0);
}

uint64_t physicalMemory() {
    // The static's initializer runs once, even when several threads make the first call together.
    // sysconf reports failure as -1, which the sign tests turn into 0.
    static const uint64_t bytes = [] {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGESIZE);
        return pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : uint64_t(0);
    }();
    return bytes;
}

void returnFreePages() { (void)malloc_trim(0); }

}  // namespace pemlark
