// libFuzzer target: file kinds sniffed from fuzzed content, with an extension picked by the first
// byte. The answer depends on the bytes alone, and empty data is never a kind.
#include "fuzz/FuzzSupport.hpp"

#include "engine/storage/MimeType.hpp"

using namespace pemlark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr const char* NAME = "mime_sniff";
    fuzz::Input in{data, size};
    const uint8_t pick = in.byte();
    const std::span<const std::byte> content = in.rest();
    std::optional<std::string_view> extension;
    if (pick < mime::CASE_COUNT) extension = mime::fileExtension(mime::allCases()[pick]);
    if (pick == 0xFF) extension = "xyz";

    const std::optional<MimeType> type = mime::sniff(content, extension);
    fuzz::require(type == mime::sniff(content, extension), NAME, "a second look differs");
    if (content.empty()) fuzz::require(!type, NAME, "empty data has a kind");
    const std::optional<MimeType> bare = mime::sniff(content, std::nullopt);
    // A kind found by content alone stays whatever the extension, but for the m4a/mp4 brands.
    if (bare && type != bare)
        fuzz::require(*bare == MimeType::mp4 && type == MimeType::m4a, NAME, "the extension overrode the content");
    return 0;
}
