#pragma once
// The two key/value tables of a project database: "meta_i" holds version numbers, "meta_d" the
// bytes of JSON documents. The clip and library databases keep their version row in a "meta_i"
// of the same layout. No operation handles an error itself: every database error, a missing row
// on update among them, goes to the caller.
#include "platform/db/Forward.hpp"
#include "platform/db/Value.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pemlark {

struct MetaIRecord {
    static constexpr std::string_view TABLE = "meta_i";
    std::string key;
    int64_t value = 0;

    [[nodiscard]] db::Row row() const;
    static Result<MetaIRecord> fromRow(const db::Row& row);
    static const db::TableDefinition& table();
    bool operator==(const MetaIRecord&) const = default;
};

struct MetaDRecord {
    static constexpr std::string_view TABLE = "meta_d";
    std::string key;
    db::Blob value;

    [[nodiscard]] db::Row row() const;
    static Result<MetaDRecord> fromRow(const db::Row& row);
    static const db::TableDefinition& table();
    bool operator==(const MetaDRecord&) const = default;
};

// The row of key, or none when there is none.
Result<std::optional<MetaIRecord>> fetchMetaInt(db::Database& database, std::string_view key);
Result<std::optional<MetaDRecord>> fetchMetaBlob(db::Database& database, std::string_view key);
// Updates the existing "meta_d" row of key (both columns, conflict replace); no such row is a
// record error and inserts nothing.
Status updateMetaDRecord(db::Database& database, std::string_view key, db::Blob value);

}  // namespace pemlark
