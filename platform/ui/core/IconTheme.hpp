#pragma once
// Freedesktop icon themes: a theme's index.theme names
// its directories (each of a size and scale, fixed, scalable within limits or within a threshold)
// and the themes it inherits; an icon is looked up by name, size and scale in the theme, its
// parents, "hicolor" and the unthemed pixmaps, the exact size first, else the nearest. The
// desktop's theme is GTK's setting (settings.ini), else Adwaita, searched in $XDG_DATA_HOME,
// ~/.icons, $XDG_DATA_DIRS and /usr/share/pixmaps. Any thread; a theme is immutable.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pemlark::ui {

// The files a lookup accepts: any, only SVGs (GTK's FORCE_SVG: drawn sharp at any scale), or
// only bitmaps (for a program that cannot draw SVGs).
enum class IconFiles : uint8_t { any, svgOnly, bitmapsOnly };

class IconTheme {
public:
    // The theme of the name, found in the base directories (each holding themes as folders).
    IconTheme(std::string name, std::vector<std::filesystem::path> baseDirectories);
    ~IconTheme();
    IconTheme(const IconTheme&) = delete;
    IconTheme& operator=(const IconTheme&) = delete;

    // The theme named images come from: the desktop's, read on first use, unless one was set.
    [[nodiscard]] static std::shared_ptr<const IconTheme> current();
    // Sets the theme of named images (null returns to the desktop's); named images already made stay.
    static void setCurrent(std::shared_ptr<const IconTheme> theme);
    // The icon base directories, in lookup order: $XDG_DATA_HOME/icons, ~/.icons,
    // $XDG_DATA_DIRS/icons, /usr/share/pixmaps.
    [[nodiscard]] static std::vector<std::filesystem::path> standardBaseDirectories();
    // The theme GTK is set to (GTK 3's or 4's settings.ini), else "Adwaita".
    [[nodiscard]] static std::string desktopThemeName();

    [[nodiscard]] const std::string& name() const { return mName; }
    // The theme, then the themes it inherits, depth first, each once, "hicolor" last.
    [[nodiscard]] std::vector<std::string> inheritance() const;

    // The file of the icon for size pixels at scale (png, svg or xpm, and GTK's ".symbolic.png"
    // for a name ending in "-symbolic"); none when no theme has it.
    [[nodiscard]] std::optional<std::filesystem::path> lookup(std::string_view icon, int size, int scale = 1,
                                                              IconFiles files = IconFiles::any) const;

private:
    struct Theme;
    const Theme* theme(const std::string& name) const;
    std::optional<std::filesystem::path> findHelper(std::string_view icon, int size, int scale, IconFiles files,
                                                    const std::string& name, std::vector<std::string>& visited) const;
    std::optional<std::filesystem::path> lookupIn(const Theme& theme, std::string_view icon, int size, int scale,
                                                  IconFiles files) const;

    std::string mName;
    std::vector<std::filesystem::path> mBases;
    mutable std::vector<std::unique_ptr<Theme>> mThemes;  // read on first use
};

}  // namespace pemlark::ui
