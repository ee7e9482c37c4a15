/*
 * Finds the file of an icon by name, size and scale in the icon themes under a list of base
 * directories. A lookup goes through the named theme and its ancestors depth first, then hicolor,
 * then loose files in the bases, and stops at the first theme that has the icon in any size. Each
 * theme's index is parsed when first asked for and kept, misses included, for the life of the
 * object, so pointers to parsed themes stay valid. One mutex guards those parsed themes, another
 * the process's current theme.
 */
#include "platform/ui/core/IconTheme.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace pemlark::ui {
namespace {

// Also drops a carriage return at the end, so that files with CRLF line ends read the same.
std::string trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return std::string(s);
}

std::vector<std::string> splitList(std::string_view s) {
    std::vector<std::string> out;
    size_t start = 0;
    // The start may equal the size after a trailing comma; the empty item this gives is dropped
    // like any other. "a, ,b," gives "a" and "b".
    while (start <= s.size()) {
        const size_t comma = s.find(',', start);
        const std::string item = trim(s.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (!item.empty()) out.push_back(item);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return out;
}

// The groups of a desktop-entry style file: group name to key to value.
std::map<std::string, std::map<std::string, std::string>> readIni(const std::filesystem::path& file) {
    // A file that cannot be opened gives no groups, which callers treat like one that lacks the
    // setting. A key repeated in a group keeps its last value.
    std::map<std::string, std::map<std::string, std::string>> groups;
    std::ifstream in(file);
    std::string line, group;
    while (std::getline(in, line)) {
        const std::string t = trim(line);
        if (t.empty() || t[0] == '#') continue;
        if (t.front() == '[' && t.back() == ']') {
            group = t.substr(1, t.size() - 2);
            // Makes the group exist even when no key follows, so that find() sees it.
            groups[group];
            continue;
        }
        const size_t eq = t.find('=');
        // Splits at the first equals sign, so a value may contain more of them. Lines before the
        // first group header are ignored.
        if (eq == std::string::npos || group.empty()) continue;
        groups[group][trim(std::string_view(t).substr(0, eq))] = trim(std::string_view(t).substr(eq + 1));
    }
    return groups;
}

int intOr(const std::map<std::string, std::string>& g, const char* key, int fallback) {
    const auto it = g.find(key);
    if (it == g.end()) return fallback;
    char* end = nullptr;
    const long v = std::strtol(it->second.c_str(), &end, 10);
    // Leading digits are enough: "48px" gives 48, while "big" gives the fallback. The clamp leaves
    // room to add or subtract two such values, as a size and its threshold are, without
    // overflowing an int.
    return end == it->second.c_str() ? fallback : int(std::clamp<long>(v, INT_MIN / 4, INT_MAX / 4));
}

}  // namespace

// What is known of one theme name. Empty roots mark a name that is no theme, so that the miss is
// remembered as well.
struct IconTheme::Theme {
    enum class Type { fixed, scalable, threshold };
    struct Directory {
        std::string path;
        int size = 0, scale = 1, minSize = 0, maxSize = 0, threshold = 2;
        Type type = Type::threshold;
    };
    std::string name;
    std::vector<std::filesystem::path> roots;  // the theme's folder in each base that has it
    std::vector<std::string> parents;
    std::vector<Directory> directories;

    // Whether a directory serves the size exactly. The scale must be equal, whatever the pixel
    // count: with size 48 and threshold 2, sizes 46 to 50 match, at that directory's scale only.
    [[nodiscard]] static bool matchesSize(const Directory& d, int size, int scale) {
        if (d.scale != scale) return false;
        switch (d.type) {
        case Type::fixed: return d.size == size;
        case Type::scalable: return d.minSize <= size && size <= d.maxSize;
        case Type::threshold: return d.size - d.threshold <= size && size <= d.size + d.threshold;
        }
        return false;
    }
    // How far a directory is from the request in pixels, with the scale multiplied in; 0 inside
    // its range. A fixed 24 at scale 2 is 0 away from 48 at scale 1, though matchesSize() refuses
    // it. A threshold directory of 48 ± 2 is 14 away from 64, counted from its edge at 50.
    [[nodiscard]] static int sizeDistance(const Directory& d, int size, int scale) {
        const int s = size * scale;
        switch (d.type) {
        case Type::fixed: return std::abs(d.size * d.scale - s);
        case Type::scalable:
            if (s < d.minSize * d.scale) return d.minSize * d.scale - s;
            if (s > d.maxSize * d.scale) return s - d.maxSize * d.scale;
            return 0;
        case Type::threshold:
            if (s < (d.size - d.threshold) * d.scale) return (d.size - d.threshold) * d.scale - s;
            if (s > (d.size + d.threshold) * d.scale) return s - (d.size + d.threshold) * d.scale;
            return 0;
        }
        return INT_MAX;
    }
};

IconTheme::IconTheme(std::string name, std::vector<std::filesystem::path> baseDirectories)
    : mName(std::move(name)), mBases(std::move(baseDirectories)) {}

IconTheme::~IconTheme() = default;

// The order is the priority: the user's folders come before the system's. With only HOME set, the
// list is .local/share/icons and .icons in the home folder, then /usr/local/share/icons,
// /usr/share/icons and /usr/share/pixmaps.
std::vector<std::filesystem::path> IconTheme::standardBaseDirectories() {
    std::vector<std::filesystem::path> out;
    const char* home = std::getenv("HOME");
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && *dataHome) out.emplace_back(std::filesystem::path(dataHome) / "icons");
    else if (home && *home) out.emplace_back(std::filesystem::path(home) / ".local/share/icons");
    if (home && *home) out.emplace_back(std::filesystem::path(home) / ".icons");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    const std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    size_t start = 0;
    while (start <= list.size()) {
        const size_t colon = list.find(':', start);
        const std::string dir = list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!dir.empty()) out.emplace_back(std::filesystem::path(dir) / "icons");
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    out.emplace_back("/usr/share/pixmaps");
    return out;
}

std::string IconTheme::desktopThemeName() {
    const char* home = std::getenv("HOME");
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    const std::filesystem::path config = configHome && *configHome ? std::filesystem::path(configHome)
                                         : home && *home           ? std::filesystem::path(home) / ".config"
                                                                   : std::filesystem::path();
    if (!config.empty())
        for (const char* gtk : {"gtk-4.0", "gtk-3.0"}) {
            // The GTK 4 settings win over those of GTK 3. A missing file, group or name just moves
            // on to the next.
            const auto groups = readIni(config / gtk / "settings.ini");
            const auto g = groups.find("Settings");
            if (g == groups.end()) continue;
            const auto it = g->second.find("gtk-icon-theme-name");
            if (it != g->second.end() && !it->second.empty()) return it->second;
        }
    return "Adwaita";
}

namespace {
// Shared by all IconTheme objects, and separate from the lock of the current theme.
std::mutex& themesMutex() {
    static std::mutex m;
    return m;
}
std::mutex& currentMutex() {
    static std::mutex m;
    return m;
}
// The slot itself, by reference: touch it only with currentMutex() held.
std::shared_ptr<const IconTheme>& currentTheme() {
    static std::shared_ptr<const IconTheme> theme;
    return theme;
}

// The file names an icon may have, in the order they are tried.
std::vector<std::string> fileNames(std::string_view icon, IconFiles files) {
    if (files == IconFiles::svgOnly) return {std::string(icon) + ".svg"};
    std::vector<std::string> out{std::string(icon) + ".png", std::string(icon) + ".svg", std::string(icon) + ".xpm"};
    // Takes out the SVG, which is the second entry, and leaves PNG before XPM.
    if (files == IconFiles::bitmapsOnly) out.erase(out.begin() + 1);
    // Symbolic icons may also be stored as bitmaps with a double ending: "go-up-symbolic" is tried
    // last as "go-up-symbolic.symbolic.png".
    constexpr std::string_view SYMBOLIC = "-symbolic";
    if (icon.size() > SYMBOLIC.size() && icon.substr(icon.size() - SYMBOLIC.size()) == SYMBOLIC)
        out.push_back(std::string(icon) + ".symbolic.png");
    return out;
}
}  // namespace

std::shared_ptr<const IconTheme> IconTheme::current() {
    std::lock_guard lock(currentMutex());
    // Made under the lock, so that threads asking at the same time get one theme and the settings
    // are read once.
    if (!currentTheme()) currentTheme() = std::make_shared<const IconTheme>(desktopThemeName(), standardBaseDirectories());
    return currentTheme();
}

// Setting null makes the next current() read the desktop's settings anew. Those who hold the old
// theme keep it alive.
void IconTheme::setCurrent(std::shared_ptr<const IconTheme> theme) {
    std::lock_guard lock(currentMutex());
    currentTheme() = std::move(theme);
}

const IconTheme::Theme* IconTheme::theme(const std::string& name) const {
    // Held while the index is read from disk, so a name is parsed once. The mutex is not
    // recursive: nothing below may call theme() again.
    std::lock_guard lock(themesMutex());
    for (const auto& t : mThemes)
        if (t->name == name) return t->roots.empty() ? nullptr : t.get();
    auto t = std::make_unique<Theme>();
    t->name = name;
    bool indexed = false;
    for (const auto& base : mBases) {
        const auto root = base / name;
        std::error_code ec;
        // The error code overload makes a folder that cannot be examined count as absent instead
        // of throwing.
        if (!std::filesystem::is_directory(root, ec)) continue;
        // A folder counts even without an index of its own, so a user's folder can add icons to a
        // theme whose index lies in a later base.
        t->roots.push_back(root);
        if (indexed || !std::filesystem::exists(root / "index.theme", ec)) continue;
        // The first index.theme found describes the theme.
        indexed = true;
        const auto groups = readIni(root / "index.theme");
        const auto head = groups.find("Icon Theme");
        if (head == groups.end()) continue;
        const auto get = [&](const char* key) {
            const auto it = head->second.find(key);
            return it == head->second.end() ? std::string() : it->second;
        };
        t->parents = splitList(get("Inherits"));
        std::vector<std::string> dirs = splitList(get("Directories"));
        for (const std::string& d : splitList(get("ScaledDirectories")))
            if (std::find(dirs.begin(), dirs.end(), d) == dirs.end()) dirs.push_back(d);
        for (const std::string& d : dirs) {
            const auto g = groups.find(d);
            if (g == groups.end()) continue;
            Theme::Directory dir;
            dir.path = d;
            dir.size = intOr(g->second, "Size", 0);
            // A directory without a positive size is left out, since the matching below rests on
            // it.
            if (dir.size <= 0) continue;
            dir.scale = std::max(1, intOr(g->second, "Scale", 1));
            // A scalable directory that gives no range serves just its own size.
            dir.minSize = intOr(g->second, "MinSize", dir.size);
            dir.maxSize = intOr(g->second, "MaxSize", dir.size);
            dir.threshold = intOr(g->second, "Threshold", 2);
            const auto type = g->second.find("Type");
            const std::string tv = type == g->second.end() ? "Threshold" : type->second;
            dir.type = tv == "Fixed" ? Theme::Type::fixed : tv == "Scalable" ? Theme::Type::scalable : Theme::Type::threshold;
            t->directories.push_back(dir);
        }
    }
    // Folders without any index do not make a theme. Clearing the roots sets the mark that the
    // cache check above and the return below test.
    if (!indexed) t->roots.clear();  // not a theme
    mThemes.push_back(std::move(t));
    return mThemes.back()->roots.empty() ? nullptr : mThemes.back().get();
}

// The theme and its ancestors, each once, parents in their listed order and hicolor held back to
// the end. If A inherits B, hicolor and C, and B inherits D, the result is A, B, D, C, hicolor.
std::vector<std::string> IconTheme::inheritance() const {
    std::vector<std::string> out;
    std::vector<std::string> stack{mName};
    const auto visit = [&](const auto& self, const std::string& name) -> void {
        // The result doubles as the list of visited names, so themes that inherit each other do
        // not recurse for ever.
        if (std::find(out.begin(), out.end(), name) != out.end()) return;
        const Theme* t = theme(name);
        if (!t) return;
        out.push_back(name);
        for (const std::string& p : t->parents)
            if (p != "hicolor") self(self, p);
    };
    visit(visit, mName);
    if (std::find(out.begin(), out.end(), "hicolor") == out.end() && theme("hicolor")) out.push_back("hicolor");
    return out;
}

// Looks in one theme in two passes: first the directories that match the size, then the closest of
// all. Within a directory, an earlier base wins over a later one, and then the earlier file name.
std::optional<std::filesystem::path> IconTheme::lookupIn(const Theme& t, std::string_view icon, int size, int scale,
                                                        IconFiles files) const {
    const std::vector<std::string> names = fileNames(icon, files);
    std::error_code ec;
    for (const auto& d : t.directories) {
        if (!Theme::matchesSize(d, size, scale)) continue;
        for (const auto& root : t.roots)
            for (const std::string& fileName : names) {
                const auto file = root / d.path / fileName;
                if (std::filesystem::is_regular_file(file, ec)) return file;
            }
    }
    std::optional<std::filesystem::path> closest;
    int best = INT_MAX;
    for (const auto& d : t.directories) {
        const int distance = Theme::sizeDistance(d, size, scale);
        // On a tie the directory listed first stays: between fixed 32 and 64, a request for 48 is
        // 16 away from both.
        if (distance >= best) continue;
        for (const auto& root : t.roots)
            for (const std::string& fileName : names) {
                const auto file = root / d.path / fileName;
                // Once a file is found, best equals this distance, so the other roots and names of
                // the directory no longer replace it.
                if (distance < best && std::filesystem::is_regular_file(file, ec)) {
                    closest = file;
                    best = distance;
                }
            }
    }
    return closest;
}

// Searches a theme wholly before its parents, so its closest size wins over an exact match in a
// parent. The visited names end cycles and keep a theme reached by two paths from being searched
// twice.
std::optional<std::filesystem::path> IconTheme::findHelper(std::string_view icon, int size, int scale, IconFiles files,
                                                          const std::string& name, std::vector<std::string>& visited) const {
    if (std::find(visited.begin(), visited.end(), name) != visited.end()) return std::nullopt;
    visited.push_back(name);
    const Theme* t = theme(name);
    if (!t) return std::nullopt;
    if (auto found = lookupIn(*t, icon, size, scale, files)) return found;
    for (const std::string& parent : t->parents)
        if (auto found = findHelper(icon, size, scale, files, parent, visited)) return found;
    return std::nullopt;
}

std::optional<std::filesystem::path> IconTheme::lookup(std::string_view icon, int size, int scale, IconFiles files) const {
    // A slash would make the name a path; an absolute one would even replace the theme's folder
    // when joined to it.
    if (icon.empty() || icon.find('/') != std::string_view::npos) return std::nullopt;
    size = std::max(1, size);
    scale = std::max(1, scale);
    std::vector<std::string> visited;
    if (auto found = findHelper(icon, size, scale, files, mName, visited)) return found;
    // Shares the visited names, so hicolor is not searched again if the theme already inherits it.
    if (auto found = findHelper(icon, size, scale, files, "hicolor", visited)) return found;
    // Unthemed icons, straight in a base directory.
    std::error_code ec;
    // Size and scale play no part here: the first file in the order of the bases is taken.
    for (const auto& base : mBases)
        for (const std::string& fileName : fileNames(icon, files)) {
            const auto file = base / fileName;
            if (std::filesystem::is_regular_file(file, ec)) return file;
        }
    return std::nullopt;
}

}  // namespace pemlark::ui
