/*
 * Moves JSON between files, bytes and json::Value, reporting failures through Result or Status.
 * File input is read whole into memory before parsing, while byte input is parsed through a view.
 * Output is checked for non-finite numbers before any text is written.
 */
#include "engine/foundation/Serialization.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

namespace pemlark {
namespace {

constexpr const char* LOAD_FAILED = "Failed to load file!";

// Lets unique_ptr close the file on every return path; unique_ptr skips the deleter for a null
// pointer.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// JSON has no text for NaN or infinity; a document holding one cannot be written faithfully.
bool allNumbersFinite(const json::Value& value) {
    // Recurses through arrays and objects and stops at the first bad number, so one NaN deep
    // inside rejects the whole document.
    switch (value.kind()) {
        case json::Kind::float32:
        case json::Kind::float64: {
            auto d = value.toDouble();
            return d.ok() && std::isfinite(*d);
        }
        case json::Kind::array:
            for (const auto& e : value.elements())
                if (!allNumbersFinite(e)) return false;
            return true;
        case json::Kind::object:
            for (const auto& [key, member] : value.members())
                if (!allNumbersFinite(member)) return false;
            return true;
        // The other kinds hold no floating-point number, so they pass.
        default:
            return true;
    }
}

}  // namespace

Error SerializationError::unsupportedVersion(int64_t version, int64_t maxVersion) {
    return Error::unsupportedVersion("Unsupported version: " + std::to_string(version) + " > " +
                                     std::to_string(maxVersion));
}

Status Serialization::checkVersion(int64_t version, int64_t maxVersion) {
    // Older and equal versions pass; version 7 against a maximum of 5 fails with "Unsupported
    // version: 7 > 5".
    if (version <= maxVersion) return {};
    return SerializationError::unsupportedVersion(version, maxVersion);
}

Result<json::Value> Serialization::readJsonFile(const std::filesystem::path& path) {
    std::error_code ec;
    // The error_code overload reports a failed lookup as false instead of throwing. Directories
    // are turned away here too.
    if (!std::filesystem::is_regular_file(path, ec)) return SerializationError::general(LOAD_FAILED);

    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return SerializationError::general(LOAD_FAILED);
    std::string text;
    char buffer[64 * 1024];
    for (;;) {
        const size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
        text.append(buffer, n);
        // A short read means end of file or an error, which ferror tells apart after the loop. A
        // file of exactly 64 KiB takes a second read that returns 0.
        if (n < sizeof buffer) break;
    }
    if (std::ferror(file.get())) return SerializationError::general(LOAD_FAILED);
    return json::parse(text);
}

Result<json::Value> Serialization::parseJson(std::span<const std::byte> data) {
    return parseJson(data, json::ParseLimits());
}

Result<json::Value> Serialization::parseJson(std::span<const std::byte> data, const json::ParseLimits& limits) {
    // The view copies nothing, so data must stay alive during the parse.
    return json::parse(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), limits);
}

Result<std::vector<std::byte>> Serialization::toBytes(const json::Value& value) {
    if (!allNumbersFinite(value))
        return Error::invalid("Serialization: a number to encode is NaN or infinite");
    // Room for a typical record, so that the text rarely grows while it is written.
    std::string text;
    text.reserve(256);
    value.dumpTo(text);
    std::vector<std::byte> bytes(text.size());
    std::memcpy(bytes.data(), text.data(), text.size());
    return bytes;
}

}  // namespace pemlark
