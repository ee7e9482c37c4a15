// libFuzzer target: a brush pack read from any bytes into a scratch library: header, look-ahead,
// tips and patterns stored as textures, and every preset mapped onto brush settings. A failed or
// cancelled read leaves no texture and no file; a read that succeeds stores one texture per record.
#include "fuzz/FuzzSupport.hpp"

#include "engine/io/import/ABRPack.hpp"
#include "engine/storage/StreamReader.hpp"

using namespace pemlark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto textures = fuzz::scratchFolder() / "abr" / "Textures";
    std::error_code ec;
    std::filesystem::remove_all(textures, ec);
    StreamReader reader(BigEndianPointerStream(data, int64_t(size)));
    const auto header = abr::readPackHeader(reader);
    if (!header.value)
        return 0;
    const auto scan = abr::scanSections(reader);
    fuzz::require(reader.nextByte == 4, "abr", "the look-ahead puts the read position back");
    if (!scan.value)
        return 0;
    Atomic<BrushLibrary> library;
    const auto ids = abr::readPackTextures(reader, header.value->subVersion, library, textures, {});
    if (!ids.value) {
        fuzz::require(library.value().textures.empty(), "abr", "a failed read leaves no texture");
        fuzz::require(!std::filesystem::exists(textures) || std::filesystem::is_empty(textures), "abr",
                      "a failed read leaves no file");
        return 0;
    }
    fuzz::require(int64_t(library.value().textures.size()) == scan.value->recordCount, "abr",
                  "one texture per record");
    if (scan.value->presets) {
        const BrushLibrary snapshot = library.value();
        for (const abr::Item& preset : *scan.value->presets) {
            BrushSettings settings = abr::presetDefaults();
            (void)abr::applyDescriptor(*preset.as<abr::Dictionary>(), settings, *ids.value, snapshot);
            (void)abr::dualBrush(*preset.as<abr::Dictionary>(), settings, *ids.value, snapshot);
        }
    }
    abr::removeTextures(*ids.value, library, textures);
    return 0;
}
