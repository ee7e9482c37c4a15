#pragma once
// The kinds of file brought in from outside that the engine recognises, their extensions, and the
// kind of a file found from its leading bytes. Plain values; no state.
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace pemlark {

enum class MimeType {
    aiff,
    avi,
    bmp,
    flac,
    gif,
    jpeg,
    m4a,
    m4v,
    mkv,
    mov,
    mp3,
    mp4,
    mpg,
    opus,
    ogg,
    pdf,
    png,
    psd,
    tiff,
    wav,
    wmv,
    heif,
    json,
};

namespace mime {

inline constexpr size_t CASE_COUNT = 23;
// Every case in declaration order.
[[nodiscard]] const std::array<MimeType, CASE_COUNT>& allCases();
// The case's extension without a dot ("jpg" for jpeg, "tif" for tiff, "heic" for heif).
[[nodiscard]] std::string_view fileExtension(MimeType type);
// The first case whose extension equals extension exactly (case-sensitive, no dot).
[[nodiscard]] std::optional<MimeType> fromFileExtension(std::string_view extension);
// The kind of a file's whole content by its signature, else by its extension; nothing for empty
// data.
[[nodiscard]] std::optional<MimeType> sniff(std::span<const std::byte> data, std::optional<std::string_view> fileExtension);

}  // namespace mime
}  // namespace pemlark
