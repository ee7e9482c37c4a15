#pragma once
// The common entry for reading and writing stored JSON documents, and the version check that
// every versioned document runs first. All operations are stateless and safe from any thread.
//
// Versioned decoders read "v" first:
//     PEMLARK_TRY(Serialization::checkVersion(version, CURRENT_VERSION));
#include "platform/foundation/Result.hpp"
#include "platform/json/Codec.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace pemlark {

// Errors of loading: `general` carries its message, `unsupportedVersion` a document newer than
// this program.
struct SerializationError {
    static Error general(std::string message) { return Error::general(std::move(message)); }
    static Error unsupportedVersion(int64_t version, int64_t maxVersion);
};

class Serialization {
public:
    // Passes when version <= maxVersion; otherwise fails with ErrorCode::unsupportedVersion and
    // the message "Unsupported version: v > m". Nothing is logged: the caller that handles it does.
    static Status checkVersion(int64_t version, int64_t maxVersion);

    // Decodes T from a whole file. A missing or unreadable file fails with the general error
    // "Failed to load file!"; decoding errors pass through unchanged.
    template <class T>
    static Result<T> load(const std::filesystem::path& path) {
        auto value = readJsonFile(path);
        if (!value) return value.error();
        return json::decode<T>(*value);
    }

    // Decodes T from bytes.
    template <class T>
    static Result<T> load(std::span<const std::byte> data) {
        auto value = parseJson(data);
        if (!value) return value.error();
        return json::decode<T>(*value);
    }

    // Encodes a value as compact JSON bytes, keys in declared order.
    template <class T>
    static Result<std::vector<std::byte>> save(const T& value) {
        return toBytes(json::encode(value));
    }

    // Decodes a layer of class L (through L::fromJson) and hands it back shared. L::fromJson may
    // give the layer as a shared_ptr, a unique_ptr or a movable value.
    template <class L>
    static Result<std::shared_ptr<L>> loadLayer(std::span<const std::byte> data) {
        auto value = parseJson(data);
        if (!value) return value.error();
        auto layer = L::fromJson(*value);
        if (!layer) return layer.error();
        using Decoded = std::remove_cvref_t<decltype(*layer)>;
        if constexpr (std::is_same_v<Decoded, std::shared_ptr<L>>) {
            return std::move(*layer);
        } else if constexpr (std::is_same_v<Decoded, std::unique_ptr<L>>) {
            return std::shared_ptr<L>(std::move(*layer));
        } else {
            return std::make_shared<L>(std::move(*layer));
        }
    }

    // The untyped halves of the operations above.
    static Result<json::Value> readJsonFile(const std::filesystem::path& path);
    static Result<json::Value> parseJson(std::span<const std::byte> data);
    static Result<json::Value> parseJson(std::span<const std::byte> data, const json::ParseLimits& limits);
    static Result<std::vector<std::byte>> toBytes(const json::Value& value);
};

}  // namespace pemlark
