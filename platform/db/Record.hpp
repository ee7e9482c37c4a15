#pragma once
// Records: value types coded to and from the rows of the table they name. A record has
// `static constexpr std::string_view TABLE`, `Row row() const` (its column names are its field
// names) and `static Result<R> fromRow(const Row&)`. These forward to Database's row operations.
#include "platform/db/Database.hpp"

#include <concepts>
#include <initializer_list>

namespace pemlark::db {

template <class R>
concept Record = requires(const R& record, const Row& row) {
    { R::TABLE } -> std::convertible_to<std::string_view>;
    { record.row() } -> std::same_as<Row>;
    { R::fromRow(row) } -> std::same_as<Result<R>>;
};

template <Record R>
Result<std::vector<R>> fetchAll(Database& database) {
    auto rows = database.fetchAll(R::TABLE);
    if (!rows)
        return rows.error();
    std::vector<R> records;
    records.reserve(rows->size());
    for (const Row& row : *rows) {
        auto record = R::fromRow(row);
        if (!record)
            return record.error();
        records.push_back(std::move(*record));
    }
    return records;
}

template <Record R>
Result<std::optional<R>> fetchOne(Database& database, std::initializer_list<Value> key) {
    auto row = database.fetchOne(R::TABLE, std::span<const Value>(key.begin(), key.size()));
    if (!row)
        return row.error();
    if (!*row)
        return std::optional<R>();
    auto record = R::fromRow(**row);
    if (!record)
        return record.error();
    return std::optional<R>(std::move(*record));
}

template <Record R>
Status insert(Database& database, const R& record, Conflict conflict = Conflict::none) {
    return database.insert(R::TABLE, record.row(), conflict);
}

template <Record R>
Status update(Database& database, const R& record, Conflict conflict = Conflict::none) {
    return database.update(R::TABLE, record.row(), conflict);
}

template <Record R>
Result<bool> deleteRecord(Database& database, const R& record) {
    return database.deleteRow(R::TABLE, record.row());
}

template <Record R>
Status deleteAll(Database& database) {
    return database.deleteAll(R::TABLE);
}

}  // namespace pemlark::db
