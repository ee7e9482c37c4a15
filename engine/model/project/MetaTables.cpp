/*
 * Turns the rows of the two key/value tables into records and back, and gives the typed reads and
 * the one update the project code builds on. row() and fromRow() mirror each other by column name,
 * so a renamed column has to change in both and in the shared table layout. A column that cannot
 * be read as its type fails fromRow with the error of that accessor.
 */
#include "engine/model/project/MetaTables.hpp"

#include "platform/db/Record.hpp"

namespace pemlark {
namespace {

db::TableDefinition keyValueTable(std::string_view name, db::ColumnType valueType) {
    return db::TableDefinition{std::string(name),
                               {{"key", db::ColumnType::text, true, true}, {"value", valueType, false, true}}};
}

}  // namespace

db::Row MetaIRecord::row() const { return db::Row(std::string(TABLE)).set("key", key).set("value", value); }

Result<MetaIRecord> MetaIRecord::fromRow(const db::Row& row) {
    auto key = row.text("key");
    if (!key) return key.error();
    auto value = row.integer("value");
    if (!value) return value.error();
    return MetaIRecord{std::move(*key), *value};
}

const db::TableDefinition& MetaIRecord::table() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const db::TableDefinition definition = keyValueTable(TABLE, db::ColumnType::integer);
    return definition;
}

db::Row MetaDRecord::row() const { return db::Row(std::string(TABLE)).set("key", key).set("value", value); }

Result<MetaDRecord> MetaDRecord::fromRow(const db::Row& row) {
    auto key = row.text("key");
    if (!key) return key.error();
    auto value = row.blob("value");
    if (!value) return value.error();
    return MetaDRecord{std::move(*key), std::move(*value)};
}

const db::TableDefinition& MetaDRecord::table() {
    static const db::TableDefinition definition = keyValueTable(TABLE, db::ColumnType::blob);
    return definition;
}

Result<std::optional<MetaIRecord>> fetchMetaInt(db::Database& database, std::string_view key) {
    // The list holds one value for the one key column; no matching row is an empty optional, not
    // an error.
    return db::fetchOne<MetaIRecord>(database, {db::Value(std::string(key))});
}

Result<std::optional<MetaDRecord>> fetchMetaBlob(db::Database& database, std::string_view key) {
    return db::fetchOne<MetaDRecord>(database, {db::Value(std::string(key))});
}

Status updateMetaDRecord(db::Database& database, std::string_view key, db::Blob value) {
    return db::update(database, MetaDRecord{std::string(key), std::move(value)}, db::Conflict::replace);
}

}  // namespace pemlark
