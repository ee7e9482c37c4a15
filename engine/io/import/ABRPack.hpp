#pragma once
// The layout of a brush pack: the header (version 6, 7 or 10; sub-version 1 or 2), its "8BIM"
// blocks, the look-ahead over the tip, pattern and preset blocks, and the reading of every tip
// and pattern into library textures. An error or a cancel after textures were stored takes them
// out of the library again, files included.
#include "engine/io/import/ABRPresets.hpp"
#include "engine/io/psd/PSDStrings.hpp"

#include <filesystem>
#include <functional>

namespace pemlark::abr {

struct PackHeader {
    uint16_t version = 0;
    uint16_t subVersion = 0;
};
// From the start of the stream: `corrupted` below 21 bytes, `unsupportedVersion` for other versions.
[[nodiscard]] Read<PackHeader> readPackHeader(StreamReader& reader);

// Walks the blocks from the read position to the one with key: true with the position at its
// length field; false with the position unchanged.
[[nodiscard]] bool findSection(StreamReader& reader, uint32_t key);

struct PackScan {
    int64_t recordCount = 0;      // tips and patterns
    std::optional<List> presets;  // none without a "desc" block or with no preset in it
};
// The look-ahead from the read position (right after the header), which it puts back.
[[nodiscard]] Read<PackScan> scanSections(StreamReader& reader);

// Reads every tip ("samp") and pattern ("patt") record into textures of library, files in
// texturesDir; the map from record ids to texture ids. isCancelled is asked before each record,
// afterRecord told after each one stored. A cancel gives no value and no error; a cancel or an
// error removes the textures stored.
[[nodiscard]] Read<TextureIds> readPackTextures(StreamReader& reader, uint16_t subVersion,
                                                Atomic<BrushLibrary>& library,
                                                const std::filesystem::path& texturesDir,
                                                const std::function<bool()>& isCancelled,
                                                const std::function<void()>& afterRecord = {});

// Takes the textures of the map out of the library and deletes their files.
void removeTextures(const TextureIds& textures, Atomic<BrushLibrary>& library,
                    const std::filesystem::path& texturesDir);

}  // namespace pemlark::abr
