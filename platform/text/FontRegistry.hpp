#pragma once
// Fonts the program brings or the user adds, made available to every text layout of this
// process (not to other programs). Registrations last until the process ends. Main thread.
#include <filesystem>

namespace pemlark::text {

struct FontRegistry {
    FontRegistry() = delete;

    // Registers every font in the file; false when the file holds no font that can be read.
    static bool registerFontsForProcess(const std::filesystem::path& file);
};

}  // namespace pemlark::text
