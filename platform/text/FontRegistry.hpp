#pragma once
// Fonts the program brings or the user adds, made available to every text layout of this
// process (not to other programs). Registrations last until the process ends. Main thread.
#include <filesystem>
#include <string>
#include <vector>

namespace pemlark::text {

// One face a font file holds, as the font's own tables name it.
struct FontFileFace {
    std::string family;          // the first family name
    std::string style;           // the first style name ("Bold Italic")
    std::string postScriptName;  // empty when the face has none
    bool operator==(const FontFileFace&) const = default;
};

struct FontRegistry {
    FontRegistry() = delete;

    // The faces of the file, in the file's order; empty when the file is missing, unreadable or
    // holds no font FreeType can read (a renamed text or image, a truncated font).
    [[nodiscard]] static std::vector<FontFileFace> facesInFile(const std::filesystem::path& file);
    // Registers every font in the file; false when it is no file or holds no font that can be read.
    static bool registerFontsForProcess(const std::filesystem::path& file);
};

}  // namespace pemlark::text
