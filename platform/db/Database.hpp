#pragma once
// One open SQLite connection: statements with bound values, table definitions, and the fetches,
// inserts, updates and deletes of rows by their table's primary key. Values are always bound
// parameters; table and column names are quoted identifiers from our own definitions. Reached
// only through a DatabaseQueue, on the thread that runs the queue's operation.
#include "platform/db/Value.hpp"

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;

namespace pemlark::db {

enum class ColumnType { text, integer, datetime, blob };

struct ColumnDefinition {
    std::string name;
    ColumnType type = ColumnType::text;
    bool primaryKey = false;  // several columns marked make one composite key, in column order
    bool notNull = false;
};

struct TableDefinition {
    std::string name;
    std::vector<ColumnDefinition> columns;

    // "CREATE TABLE "name" (...)": a plain create-table statement.
    [[nodiscard]] std::string createStatement() const;
};

// A column of a stored table as the database describes it.
struct ColumnInfo {
    std::string name;
    std::string type;      // the declared type, as written
    bool notNull = false;
    int32_t primaryKeyIndex = 0;  // 1-based place in the primary key, 0 when not part of it
    bool operator==(const ColumnInfo&) const = default;
};

// How an insert or update meets a row that breaks a uniqueness constraint: the table's own
// handling (the statement fails), replace the old row, or leave it and skip the new one.
enum class Conflict { none, replace, ignore };

class Database {
public:
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs every statement of sql (bound arguments go to a single statement).
    Status execute(std::string_view sql, std::span<const Value> arguments = {});
    Result<std::vector<Row>> fetchRows(std::string_view sql, std::span<const Value> arguments = {});
    // The first row, or none.
    Result<std::optional<Row>> fetchRow(std::string_view sql, std::span<const Value> arguments = {});
    // A cursor: visits the rows one at a time; a failure of visit stops the walk and is returned.
    Status forEachRow(std::string_view sql, std::span<const Value> arguments,
                      const std::function<Status(const Row&)>& visit);

    Status create(const TableDefinition& table);
    Result<bool> tableExists(std::string_view table);
    // The table's columns in order; a missing table is a database error.
    Result<std::vector<ColumnInfo>> columns(std::string_view table);

    Result<std::vector<Row>> fetchAll(std::string_view table);
    // The row whose primary key holds key (one value per key column, in key order), or none.
    Result<std::optional<Row>> fetchOne(std::string_view table, std::span<const Value> key);
    // Rows of one table with the same columns and conflict handling reuse one prepared statement,
    // kept as long as the connection.
    Status insert(std::string_view table, const Row& row, Conflict conflict = Conflict::none);
    // Sets every column of row on the stored row with row's primary key; no such row is a record
    // error and changes nothing.
    Status update(std::string_view table, const Row& row, Conflict conflict = Conflict::none);
    // Deletes the row with row's primary key: true when there was one.
    Result<bool> deleteRow(std::string_view table, const Row& row);
    Status deleteAll(std::string_view table);

    // Rebuilds the file without its free pages; outside any transaction.
    Status vacuum();
    // Rows changed by the last insert, update or delete.
    [[nodiscard]] int64_t changes() const;
    // The longest string, blob or row the connection reads or makes, in bytes: a longer one fails
    // its statement before it is read into memory. Gives the limit that held before.
    int64_t setLengthLimit(int64_t bytes);

    struct Statement;

private:
    struct InsertShape;
    friend class DatabaseQueue;
    explicit Database(sqlite3* handle);
    Result<Statement*> prepare(std::string_view sql, std::span<const Value> arguments);
    // The cached statement of sql, prepared on first use; not reset.
    Result<Statement*> cached(std::string_view sql);
    Result<Statement*> insertStatement(std::string_view table, const Row& row, Conflict conflict);
    Result<std::vector<std::string>> primaryKey(std::string_view table);
    // The row walks; table names the rows' table in their record errors.
    Status walk(std::string_view sql, std::span<const Value> arguments, std::string_view table,
                const std::function<Status(const Row&)>& visit);
    Result<std::vector<Row>> allRows(std::string_view sql, std::span<const Value> arguments, std::string_view table);
    Result<std::optional<Row>> firstRow(std::string_view sql, std::span<const Value> arguments,
                                        std::string_view table);
    Result<int> closeHandle();  // the library's result code of the close

    sqlite3* mHandle = nullptr;
    std::unordered_map<std::string, std::unique_ptr<Statement>> mStatements;
    std::unordered_map<std::string, std::vector<std::string>> mPrimaryKeys;
    // Point into mStatements: cleared with it.
    std::vector<std::unique_ptr<InsertShape>> mInsertShapes;
};

}  // namespace pemlark::db
