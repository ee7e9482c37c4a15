#pragma once
// The rows of the registry's five tables in the project database.
#include "platform/db/Forward.hpp"
#include "platform/db/Value.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace pemlark {

// "res_anim_clips": "id".
struct AnimationClipHandleRecord {
    static constexpr std::string_view TABLE = "res_anim_clips";
    std::string id;

    [[nodiscard]] db::Row row() const;
    static Result<AnimationClipHandleRecord> fromRow(const db::Row& row);
    static const db::TableDefinition& table();
    bool operator==(const AnimationClipHandleRecord&) const = default;
};

// "res_video_clips": "id".
struct VideoClipHandleRecord {
    static constexpr std::string_view TABLE = "res_video_clips";
    std::string id;

    [[nodiscard]] db::Row row() const;
    static Result<VideoClipHandleRecord> fromRow(const db::Row& row);
    static const db::TableDefinition& table();
    bool operator==(const VideoClipHandleRecord&) const = default;
};

// "res_audio_clips": "id", "fileType". The column is declared INTEGER but holds the file type's
// text ("wav", "mp3", "m4a", "flac", "aiff"), which SQLite keeps as text.
struct AudioClipHandleRecord {
    static constexpr std::string_view TABLE = "res_audio_clips";
    std::string id;
    std::string fileType;

    [[nodiscard]] db::Row row() const;
    static Result<AudioClipHandleRecord> fromRow(const db::Row& row);
    static const db::TableDefinition& table();
    bool operator==(const AudioClipHandleRecord&) const = default;
};

// "res_shared_textures": one owner's use of a texture, keyed by ("ownerId", "ownerType"):
// the texture's id and pixel size, the owner's content area.
struct SharedTextureRecord {
    static constexpr std::string_view TABLE = "res_shared_textures";
    std::string ownerId;
    int64_t ownerType = 0;
    std::string textureId;
    int64_t width = 0, height = 0;
    int64_t x = 0, y = 0, w = 0, h = 0;

    [[nodiscard]] db::Row row() const&;
    // The same, the texts moved into the row.
    [[nodiscard]] db::Row row() &&;
    static Result<SharedTextureRecord> fromRow(const db::Row& row);
    static const db::TableDefinition& table();
    bool operator==(const SharedTextureRecord&) const = default;
};

// "res_shared_owners": an owner's place ("index", from 0) in the owner list of a texture.
struct SharedTextureOwnersRecord {
    static constexpr std::string_view TABLE = "res_shared_owners";
    std::string ownerId;
    int64_t ownerType = 0;
    std::string textureId;
    int64_t index = 0;

    [[nodiscard]] db::Row row() const&;
    // The same, the texts moved into the row.
    [[nodiscard]] db::Row row() &&;
    static Result<SharedTextureOwnersRecord> fromRow(const db::Row& row);
    static const db::TableDefinition& table();
    bool operator==(const SharedTextureOwnersRecord&) const = default;
};

}  // namespace pemlark
