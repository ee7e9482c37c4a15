/*
 * Tells the kind of a file from its leading bytes and falls back on the caller's extension when no
 * signature fits. sniff runs an ordered list of signature tests in which the first match wins, so
 * a narrow test has to stand before a broader one that accepts the same bytes. The tests read
 * through a bounds-checked view, so short data fails a test instead of being read past its end.
 * Extensions and kinds are matched through one table indexed by the enum's value.
 */
#include "engine/storage/MimeType.hpp"

#include "platform/json/Json.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

namespace pemlark::mime {
namespace {

// Indexed by MimeType's value, so the order must follow the enum: heif is 21 and entry 21 is
// "heic". A kind added in the middle of one has to go in the same place in the other.
constexpr std::array<std::string_view, CASE_COUNT> EXTENSIONS = {
    "aiff", "avi", "bmp", "flac", "gif", "jpg", "m4a", "m4v", "mkv", "mov", "mp3", "mp4",
    "mpg",  "opus", "ogg", "pdf", "png", "psd", "tif", "wav", "wmv", "heic", "json",
};

// The brands after "ftyp" that make an MPEG-4 file.
constexpr std::array<std::string_view, 19> MP4_BRANDS = {
    "mp41", "mp42", "isom", "iso2", "avc1", "mmp4", "mp71", "MSNV", "NDAS", "NDSC",
    "NDSH", "NDSM", "NDSP", "NDSS", "NDXC", "NDXH", "NDXM", "NDXP", "NDXS",
};

// A view that does not own its bytes: the data must outlive it. at checks its range, while
// operator[] does not, so callers test size() first.
class Bytes {
public:
    explicit Bytes(std::span<const std::byte> data) : mData(data) {}
    [[nodiscard]] size_t size() const { return mData.size(); }
    [[nodiscard]] uint8_t operator[](size_t i) const { return uint8_t(mData[i]); }
    // Whether the data holds these bytes at offset.
    [[nodiscard]] bool at(size_t offset, std::string_view bytes) const {
        // The offset is compared first because the unsigned subtraction would otherwise wrap: with
        // 3 bytes and offset 8, 3 - 8 becomes a huge number.
        if (offset > mData.size() || bytes.size() > mData.size() - offset) return false;
        // Both sides are cast because char may be signed, where a literal 0xFF would compare as
        // -1.
        for (size_t i = 0; i < bytes.size(); ++i)
            if (uint8_t(mData[offset + i]) != uint8_t(bytes[i])) return false;
        return true;
    }

private:
    std::span<const std::byte> mData;
};

bool isMatroska(const Bytes& b) {
    // The size floor keeps the scan in range without a check per step: p ends at 4098 and reads p
    // + 1. Shorter data is refused even when its first four bytes match.
    if (!b.at(0, "\x1A\x45\xDF\xA3") || b.size() < 4101) return false;
    for (size_t p = 4; p <= 4098; ++p) {
        // The first 42 82 pair decides, with no further search. The name is expected after the
        // pair and one more byte: a pair at 24 puts it at 27.
        if (b[p] == 0x42 && b[p + 1] == 0x82) return b.at(p + 3, "matroska");
    }
    return false;
}

bool isMp3AfterZeros(const Bytes& b) {
    if (b.size() == 0 || b[0] != 0) return false;
    size_t i = 0;
    while (i < b.size() && b[i] == 0) ++i;
    // Data of zeros alone ends here, before b[i] would read past the end.
    if (i == b.size()) return false;
    // For 00 00 FF FB, i is 2 and FB is at least E0, so it matches.
    return b.at(i, "ID3") || (b[i] == 0xFF && i + 1 < b.size() && b[i + 1] >= 0xE0);
}

bool isJsonDocument(std::span<const std::byte> data) {
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    // Only text that could open an object or an array is parsed.
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos || (text[first] != '{' && text[first] != '[')) return false;
    // The whole text must parse, so a document cut short is not taken for JSON.
    const Result<json::Value> value = json::parse(text);
    return value && (value->isObject() || value->isArray());
}

std::optional<MimeType> bySignature(std::span<const std::byte> data, std::optional<std::string_view> extension) {
    const Bytes b(data);
    if (b.at(0, "\xFF\xD8\xFF")) return MimeType::jpeg;
    if (b.at(0, "RIFF") && b.at(8, "AVI")) return MimeType::avi;
    if (b.at(0, "BM")) return MimeType::bmp;
    if (b.at(0, "fLaC")) return MimeType::flac;
    if (b.at(0, "GIF")) return MimeType::gif;
    // Stands before the boxed test below, which would call a heic file with a first box of 0x18 or
    // 0x20 bytes an mp4.
    if (b.at(4, "ftyp") && (b.at(8, "heic") || b.at(8, "heix") || b.at(8, "mif1"))) return MimeType::heif;
    if (b.at(0, "M4A ") || b.at(4, "ftypM4A")) return MimeType::m4a;
    // The length is given because a string_view made from the bare literal would end at its first
    // zero. The literal is split so that the f of "ftyp" is not read as another hex digit of \x1C.
    if (b.at(0, std::string_view("\0\0\0\x1C" "ftyp", 8)) && (b.at(8, "M4V") || b.at(8, "m4v"))) return MimeType::m4v;
    const bool brand = b.at(4, "ftyp") && std::any_of(MP4_BRANDS.begin(), MP4_BRANDS.end(),
                                                       [&](std::string_view name) { return b.at(8, name); });
    const bool boxed = b.size() >= 4 && b.at(0, std::string_view("\0\0\0", 3)) && (b[3] == 0x18 || b[3] == 0x20) &&
                       b.at(4, "ftyp");
    // The extension matters here alone among the signatures: the same container is m4a or mp4
    // depending on the file's name.
    if (brand || boxed || b.at(0, "3gp5")) return extension && *extension == "m4a" ? MimeType::m4a : MimeType::mp4;
    if (isMatroska(b)) return MimeType::mkv;
    // Reached only when the brand is not in MP4_BRANDS: a 0x14 box with "isom" has already
    // returned mp4.
    if (b.at(0, std::string_view("\0\0\0\x14" "ftyp", 8))) return MimeType::mov;
    if (b.at(0, "ID3")) return MimeType::mp3;
    if (b.size() >= 2 && b[0] == 0xFF && b[1] >= 0xE0) return MimeType::mp3;
    if (isMp3AfterZeros(b)) return MimeType::mp3;
    if (b.at(0, "FORM") && b.at(8, "AIFF")) return MimeType::aiff;
    if (b.size() >= 4 && b.at(0, std::string_view("\0\0\x01", 3)) && b[3] >= 0xB0 && b[3] <= 0xBF) return MimeType::mpg;
    // An Opus stream in Ogg also begins with "OggS", so it must be tested before the plain ogg
    // line.
    if (b.at(28, "OpusHead")) return MimeType::opus;
    if (b.at(0, "OggS")) return MimeType::ogg;
    if (b.at(0, "%PDF")) return MimeType::pdf;
    if (b.at(0, "\x89PNG")) return MimeType::png;
    if (b.at(0, "8BPS")) return MimeType::psd;
    if (b.at(0, std::string_view("II*\0", 4)) || b.at(0, std::string_view("MM\0*", 4))) return MimeType::tiff;
    if (b.at(0, "RIFF") && b.at(8, "WAVE")) return MimeType::wav;
    if (b.at(0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9")) return MimeType::wmv;
    // Last because it may parse the whole content, where the other tests compare bytes.
    if (isJsonDocument(data)) return MimeType::json;
    return std::nullopt;
}

}  // namespace

const std::array<MimeType, CASE_COUNT>& allCases() {
    static constexpr std::array<MimeType, CASE_COUNT> CASES = [] {
        // The cast from an index relies on the enumerators running from 0 without gaps.
        std::array<MimeType, CASE_COUNT> cases{};
        for (size_t i = 0; i < CASE_COUNT; ++i) cases[i] = MimeType(i);
        return cases;
    }();
    return CASES;
}

std::string_view fileExtension(MimeType type) { return EXTENSIONS[size_t(type)]; }

std::optional<MimeType> fromFileExtension(std::string_view extension) {
    for (MimeType type : allCases())
        if (fileExtension(type) == extension) return type;
    return std::nullopt;
}

std::optional<MimeType> sniff(std::span<const std::byte> data, std::optional<std::string_view> extension) {
    if (data.empty()) return std::nullopt;
    // Content wins over the name: PNG bytes with the extension "jpg" give png.
    if (std::optional<MimeType> type = bySignature(data, extension)) return type;
    if (extension) return fromFileExtension(*extension);
    return std::nullopt;
}

}  // namespace pemlark::mime
