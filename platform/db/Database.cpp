/*
 * Wraps one SQLite connection: runs SQL with bound values, returns rows, and builds the statements
 * that read, insert, update and delete rows by table and primary key. Queries go through walk(),
 * which gets a compiled statement from prepare() and cached(), steps it and hands each row to a
 * callback; fetching all rows or just the first is a callback on top of that. Inserts have a path
 * of their own that binds values without copying them. The connection keeps compiled statements by
 * their text, insert shapes that point to them, and primary keys by table. A compiled statement
 * serves one run at a time.
 */
#include "platform/db/Database.hpp"

#include "platform/db/FileCallsVfs.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <limits>

namespace pemlark::db {

namespace {

// An SQL identifier in double quotes, inner quotes doubled.
std::string quoted(std::string_view name) {
    std::string out = "\"";
    for (const char c : name) {
        // A name such as a"b comes out as "a""b", so a quote inside a name does not end the
        // identifier early.
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string_view typeName(ColumnType type) {
    switch (type) {
    case ColumnType::text: return "TEXT";
    case ColumnType::integer: return "INTEGER";
    case ColumnType::datetime: return "DATETIME";
    case ColumnType::blob: return "BLOB";
    }
    return "BLOB";
}

std::string_view conflictClause(Conflict conflict) {
    switch (conflict) {
    case Conflict::none: return "";
    case Conflict::replace: return " OR REPLACE";
    case Conflict::ignore: return " OR IGNORE";
    }
    return "";
}

Error recordError(std::string message) { return Error(ErrorCode::record, std::move(message)); }

}  // namespace

// The error of the connection's last failure: the library's message (message when given) and
// extended code, with the statement that failed; a refusal of its files ends with the system's
// reason, as the file layers' errors do.
static Error databaseError(sqlite3* handle, int code, std::string_view sql, const char* message = nullptr) {
    int extended = code;
    std::string text;
    if (handle) {
        // The connection's extended code is used only if it belongs to code, that is, if the low
        // bytes agree: 266, a failed read, has the low byte 10, the general I/O error. Otherwise
        // the connection remembers some other failure and code stands as it is.
        const int last = sqlite3_extended_errcode(handle);
        if ((last & 0xff) == (code & 0xff))
            extended = last;
        text = message ? message : sqlite3_errmsg(handle);
    } else {
        text = message ? message : sqlite3_errstr(code);
    }
    text += fileRefusalWords(extended);
    return Error(ErrorCode::database, std::move(text), extended, std::string(sql));
}

// Owns one compiled statement. Finalizing a null handle does nothing, so one that failed to
// compile can be destroyed as well.
struct Database::Statement {
    sqlite3_stmt* handle = nullptr;
    std::string sql;
    ~Statement() { sqlite3_finalize(handle); }
};

// A single key column is marked in its own definition, several in a clause at the end, because SQL
// allows only one PRIMARY KEY per table. A table t with the key columns a (text) and b (integer)
// gives CREATE TABLE "t" ("a" TEXT, "b" INTEGER, PRIMARY KEY ("a", "b")).
std::string TableDefinition::createStatement() const {
    size_t keyCount = 0;
    for (const auto& column : columns)
        keyCount += column.primaryKey;
    std::string sql = "CREATE TABLE " + quoted(name) + " (";
    bool first = true;
    for (const auto& column : columns) {
        if (!first)
            sql += ", ";
        first = false;
        sql += quoted(column.name) + " " + std::string(typeName(column.type));
        // In SQLite a lone INTEGER PRIMARY KEY column becomes another name for the row id.
        if (column.primaryKey && keyCount == 1)
            sql += " PRIMARY KEY";
        if (column.notNull)
            sql += " NOT NULL";
    }
    if (keyCount > 1) {
        sql += ", PRIMARY KEY (";
        bool firstKey = true;
        for (const auto& column : columns)
            if (column.primaryKey) {
                if (!firstKey)
                    sql += ", ";
                firstKey = false;
                sql += quoted(column.name);
            }
        sql += ")";
    }
    sql += ")";
    return sql;
}

Database::Database(sqlite3* handle) : mHandle(handle) {}

Database::~Database() {
    // The shapes go before the statements they point to, and the statements before their
    // connection.
    mInsertShapes.clear();
    mStatements.clear();
    if (mHandle)
        sqlite3_close_v2(mHandle);
}

// Closes the connection and, unlike the destructor, reports a failure. The cached statements go
// first, since sqlite3_close refuses while any statement is left. The handle is null afterwards
// either way, so the destructor does not close it a second time.
Result<int> Database::closeHandle() {
    mInsertShapes.clear();
    mStatements.clear();
    const int code = sqlite3_close(mHandle);
    if (code != SQLITE_OK) {
        // Built before the handle is given up, as the message is read from the connection.
        Error error = databaseError(mHandle, code, "");
        sqlite3_close_v2(mHandle);  // finishes the close once the connection is free
        mHandle = nullptr;
        return error;
    }
    mHandle = nullptr;
    return code;
}

// Text and blobs are copied unless the caller keeps them until the statement is reset.
static int bindValue(sqlite3_stmt* statement, int index, const Value& value,
                     sqlite3_destructor_type keep = SQLITE_TRANSIENT) {
    if (std::holds_alternative<std::monostate>(value))
        return sqlite3_bind_null(statement, index);
    if (const auto* i = std::get_if<int64_t>(&value))
        return sqlite3_bind_int64(statement, index, *i);
    if (const auto* r = std::get_if<double>(&value))
        return sqlite3_bind_double(statement, index, *r);
    if (const auto* t = std::get_if<std::string>(&value))
        return sqlite3_bind_text64(statement, index, t->data(), t->size(), keep, SQLITE_UTF8);
    const auto& b = std::get<Blob>(value);
    // SQLite binds NULL for a null data pointer whatever the length, so an empty blob passes a
    // non-null pointer with length 0 and stays a blob.
    return sqlite3_bind_blob64(statement, index, b.empty() ? "" : static_cast<const void*>(b.data()), b.size(), keep);
}

// Finds the statement by its exact text and compiles it on first use. The lookup itself leaves an
// empty slot for a new text, so each failing path below erases it again and only compiled
// statements remain. The result stays valid until the caches are cleared, when the connection
// closes.
Result<Database::Statement*> Database::cached(std::string_view sql) {
    auto& slot = mStatements[std::string(sql)];
    // Busy means that it has returned a row and was neither finished nor reset, for instance when
    // a row callback runs the same SQL again. Resetting it here would restart the outer walk.
    if (slot && sqlite3_stmt_busy(slot->handle))
        return Error(ErrorCode::database, "statement is already running", SQLITE_MISUSE, std::string(sql));
    if (slot)
        return slot.get();
    auto statement = std::make_unique<Statement>();
    statement->sql = sql;
    const char* tail = nullptr;
    forgetFileRefusal();
    const int code = sqlite3_prepare_v3(mHandle, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                        &statement->handle, &tail);
    if (code != SQLITE_OK) {
        mStatements.erase(std::string(sql));
        return databaseError(mHandle, code, sql);
    }
    // Text holding only blanks or comments compiles without an error but yields no statement.
    if (!statement->handle) {
        mStatements.erase(std::string(sql));
        return Error(ErrorCode::database, "no statement in the text", SQLITE_MISUSE, std::string(sql));
    }
    // One statement only: text after it would otherwise never run.
    const std::string_view rest = sql.substr(static_cast<size_t>(tail - sql.data()));
    // tail points behind the first statement: "SELECT 1;" leaves nothing and passes, "SELECT 1;
    // SELECT 2" leaves the second one and is refused.
    if (rest.find_first_not_of(" \t\r\n;") != std::string_view::npos) {
        mStatements.erase(std::string(sql));
        return Error(ErrorCode::database, "more than one statement in the text", SQLITE_MISUSE, std::string(sql));
    }
    slot = std::move(statement);
    return slot.get();
}

Result<Database::Statement*> Database::prepare(std::string_view sql, std::span<const Value> arguments) {
    auto statement = cached(sql);
    if (!statement)
        return statement.error();
    sqlite3_stmt* handle = (*statement)->handle;
    // SQLite refuses to bind values to a statement in mid-run, and bindings outlive a reset, so
    // both are cleared before the new values go in.
    sqlite3_reset(handle);
    sqlite3_clear_bindings(handle);
    // SQLite would read a parameter without a value as NULL and say nothing, so the numbers have
    // to match exactly.
    if (static_cast<int>(arguments.size()) != sqlite3_bind_parameter_count(handle))
        return Error(ErrorCode::database,
                     std::to_string(arguments.size()) + " values for " +
                         std::to_string(sqlite3_bind_parameter_count(handle)) + " parameters",
                     SQLITE_RANGE, std::string(sql));
    for (size_t i = 0; i < arguments.size(); ++i)
        if (const int code = bindValue(handle, static_cast<int>(i + 1), arguments[i]); code != SQLITE_OK)
            return databaseError(mHandle, code, sql);
    return *statement;
}

static Value columnValue(sqlite3_stmt* statement, int index) {
    switch (sqlite3_column_type(statement, index)) {
    case SQLITE_INTEGER: return Value(static_cast<int64_t>(sqlite3_column_int64(statement, index)));
    case SQLITE_FLOAT: return Value(sqlite3_column_double(statement, index));
    case SQLITE_TEXT: {
        // The pointer is fetched before the length, the order SQLite asks for. The length rather
        // than a terminating zero ends the value, so zero bytes inside it survive.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
        return Value(std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(statement, index))));
    }
    case SQLITE_BLOB: {
        // For a blob of length 0 SQLite returns a null pointer, which becomes an empty Blob and
        // not a null value.
        const auto* bytes = static_cast<const std::byte*>(sqlite3_column_blob(statement, index));
        const auto size = static_cast<size_t>(sqlite3_column_bytes(statement, index));
        return Value(bytes ? Blob(bytes, bytes + size) : Blob());
    }
    default: return Value();
    }
}

Status Database::forEachRow(std::string_view sql, std::span<const Value> arguments,
                            const std::function<Status(const Row&)>& visit) {
    return walk(sql, arguments, "", visit);
}

// Runs the statement to its end, giving visit one row at a time; an error from visit stops the
// walk and becomes its result. The table name only labels the rows and has no effect on the SQL.
// For SQL that returns no rows the first step does all the work and visit is not called.
Status Database::walk(std::string_view sql, std::span<const Value> arguments, std::string_view table,
                      const std::function<Status(const Row&)>& visit) {
    auto prepared = prepare(sql, arguments);
    if (!prepared)
        return prepared.error();
    sqlite3_stmt* handle = (*prepared)->handle;
    // Leaves the statement reset (and its read lock released) however the walk ends.
    struct Reset {
        sqlite3_stmt* handle;
        ~Reset() { sqlite3_reset(handle); }
    } reset{handle};
    const int count = sqlite3_column_count(handle);
    std::vector<std::string> names;
    names.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        names.emplace_back(sqlite3_column_name(handle, i));
    const std::string tableName(table);
    for (;;) {
        forgetFileRefusal();
        const int code = sqlite3_step(handle);
        if (code == SQLITE_DONE)
            return {};
        if (code != SQLITE_ROW)
            return databaseError(mHandle, code, sql);
        Row row(tableName);
        for (int i = 0; i < count; ++i)
            row.set(names[static_cast<size_t>(i)], columnValue(handle, i));
        PEMLARK_TRY(visit(row));
    }
}

Status Database::execute(std::string_view sql, std::span<const Value> arguments) {
    // Without arguments the text may hold several statements; with them walk() accepts exactly
    // one, and its rows are dropped.
    if (arguments.empty()) {
        // Every statement of the text; one-off, so nothing is cached.
        std::string text(sql);
        // SQLite allocates the message, so it is given back through sqlite3_free, once
        // databaseError has copied it.
        char* message = nullptr;
        forgetFileRefusal();
        const int code = sqlite3_exec(mHandle, text.c_str(), nullptr, nullptr, &message);
        if (code != SQLITE_OK) {
            Error error = databaseError(mHandle, code, sql, message);
            sqlite3_free(message);
            return error;
        }
        return {};
    }
    return walk(sql, arguments, "", [](const Row&) { return Status(); });
}

Result<std::vector<Row>> Database::fetchRows(std::string_view sql, std::span<const Value> arguments) {
    return allRows(sql, arguments, "");
}

Result<std::optional<Row>> Database::fetchRow(std::string_view sql, std::span<const Value> arguments) {
    return firstRow(sql, arguments, "");
}

Result<std::vector<Row>> Database::allRows(std::string_view sql, std::span<const Value> arguments,
                                           std::string_view table) {
    std::vector<Row> rows;
    PEMLARK_TRY(walk(sql, arguments, table, [&](const Row& row) {
        rows.push_back(row);
        return Status();
    }));
    return rows;
}

Result<std::optional<Row>> Database::firstRow(std::string_view sql, std::span<const Value> arguments,
                                              std::string_view table) {
    // The callback returns an error merely to stop the walk after one row, so a failed status
    // counts only if no row was taken. No row and no error gives an empty optional.
    std::optional<Row> first;
    const Status status = walk(sql, arguments, table, [&](const Row& row) -> Status {
        first = row;
        return Error(ErrorCode::cancelled, "the first row is enough");
    });
    if (!status && !first)
        return status.error();
    return first;
}

Status Database::create(const TableDefinition& table) {
    // A table created again under an old name may have another key, so the remembered one is
    // dropped.
    mPrimaryKeys.erase(table.name);
    return execute(table.createStatement());
}

Result<bool> Database::tableExists(std::string_view table) {
    const Value name{std::string(table)};
    // Only entries of type table count, so a view of that name gives false.
    auto row = fetchRow("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", {&name, 1});
    if (!row)
        return row.error();
    return row->has_value();
}

Result<std::vector<ColumnInfo>> Database::columns(std::string_view table) {
    const Value name{std::string(table)};
    auto rows = fetchRows("SELECT name, type, \"notnull\", pk FROM pragma_table_info(?)", {&name, 1});
    if (!rows)
        return rows.error();
    if (rows->empty())
        return Error(ErrorCode::database, "no such table: " + std::string(table), SQLITE_ERROR,
                     "PRAGMA table_info(" + quoted(table) + ")");
    std::vector<ColumnInfo> columns;
    for (const Row& row : *rows) {
        ColumnInfo info;
        info.name = row.text("name").valueOr(std::string());
        info.type = row.text("type").valueOr(std::string());
        info.notNull = row.integer("notnull").valueOr(0) != 0;
        // 0 for a column outside the key, otherwise its place within the key, counted from 1.
        info.primaryKeyIndex = static_cast<int32_t>(row.integer("pk").valueOr(0));
        columns.push_back(std::move(info));
    }
    return columns;
}

// Read from the schema on first use and then remembered by table name. Failures are not
// remembered, so a later call asks the schema again.
Result<std::vector<std::string>> Database::primaryKey(std::string_view table) {
    if (const auto found = mPrimaryKeys.find(std::string(table)); found != mPrimaryKeys.end())
        return found->second;
    auto columnList = columns(table);
    if (!columnList)
        return columnList.error();
    std::vector<const ColumnInfo*> keyColumns;
    for (const auto& column : *columnList)
        if (column.primaryKeyIndex > 0)
            keyColumns.push_back(&column);
    if (keyColumns.empty())
        return recordError("table \"" + std::string(table) + "\" has no primary key");
    // Key order can differ from column order: PRIMARY KEY (b, a) on the columns a, b numbers b as
    // 1 and a as 2, which gives b, a. Callers of fetchOne() pass their values in this order.
    std::sort(keyColumns.begin(), keyColumns.end(),
              [](const ColumnInfo* a, const ColumnInfo* b) { return a->primaryKeyIndex < b->primaryKeyIndex; });
    std::vector<std::string> key;
    for (const ColumnInfo* column : keyColumns)
        key.push_back(column->name);
    mPrimaryKeys.emplace(std::string(table), key);
    return key;
}

Result<std::vector<Row>> Database::fetchAll(std::string_view table) {
    return allRows("SELECT * FROM " + quoted(table), {}, table);
}

// Takes one value per key column, in the order primaryKey() gives. For the key b, a the SQL ends
// in WHERE "b" = ? AND "a" = ?. A null value finds no row, because in SQL a comparison with NULL
// is never true.
Result<std::optional<Row>> Database::fetchOne(std::string_view table, std::span<const Value> key) {
    auto keyColumns = primaryKey(table);
    if (!keyColumns)
        return keyColumns.error();
    if (key.size() != keyColumns->size())
        return recordError("table \"" + std::string(table) + "\" has a key of " + std::to_string(keyColumns->size()) +
                           " columns, not " + std::to_string(key.size()));
    std::string sql = "SELECT * FROM " + quoted(table) + " WHERE ";
    for (size_t i = 0; i < keyColumns->size(); ++i)
        sql += (i ? " AND " : "") + quoted((*keyColumns)[i]) + " = ?";
    return firstRow(sql, key, table);
}

// An insert's statement by the table, the conflict handling and the row's column names in order.
struct Database::InsertShape {
    std::string table;
    Conflict conflict = Conflict::none;
    std::vector<std::string> columns;
    // Owned by mStatements; the shapes are cleared before it is, so the pointer cannot dangle.
    Statement* statement = nullptr;

    [[nodiscard]] bool matches(std::string_view otherTable, const Row& row, Conflict otherConflict) const {
        if (conflict != otherConflict || table != otherTable || columns.size() != row.columns().size())
            return false;
        // Names are compared by position, as values are bound by position: the same columns in
        // another order need a shape of their own.
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i] != row.columns()[i].first)
                return false;
        return true;
    }
};

// A repeated insert finds its statement by comparing names, without building the SQL text again. A
// new shape is stored only once its statement has compiled, so a failed one leaves no trace.
Result<Database::Statement*> Database::insertStatement(std::string_view table, const Row& row, Conflict conflict) {
    for (const auto& shape : mInsertShapes)
        if (shape->matches(table, row, conflict)) {
            // A known shape bypasses cached(), so the check for a running statement is made here
            // as well.
            if (sqlite3_stmt_busy(shape->statement->handle))
                return Error(ErrorCode::database, "statement is already running", SQLITE_MISUSE, shape->statement->sql);
            return shape->statement;
        }
    std::string sql = "INSERT" + std::string(conflictClause(conflict)) + " INTO " + quoted(table) + " (";
    std::string placeholders;
    auto shape = std::make_unique<InsertShape>();
    shape->table = table;
    shape->conflict = conflict;
    for (const auto& [name, value] : row.columns()) {
        if (!shape->columns.empty()) {
            sql += ", ";
            placeholders += ", ";
        }
        sql += quoted(name);
        placeholders += "?";
        shape->columns.push_back(name);
    }
    sql += ") VALUES (" + placeholders + ")";
    auto statement = cached(sql);
    if (!statement)
        return statement.error();
    shape->statement = *statement;
    mInsertShapes.push_back(std::move(shape));
    return *statement;
}

Status Database::insert(std::string_view table, const Row& row, Conflict conflict) {
    if (row.columns().empty())
        return recordError("a row for \"" + std::string(table) + "\" has no columns");
    auto statement = insertStatement(table, row, conflict);
    if (!statement)
        return statement.error();
    sqlite3_stmt* handle = (*statement)->handle;
    // The values are bound in place: the statement is done with them, and lets go of them, before
    // this returns.
    struct Done {
        sqlite3_stmt* handle;
        // Runs on each return from here on, after any error has been read from the connection.
        // Clearing the bindings matters as much as the reset: the cached statement outlives row
        // and would otherwise keep pointers into it.
        ~Done() {
            sqlite3_reset(handle);
            sqlite3_clear_bindings(handle);
        }
    } done{handle};
    for (size_t i = 0; i < row.columns().size(); ++i)
        if (const int code = bindValue(handle, static_cast<int>(i + 1), row.columns()[i].second, SQLITE_STATIC);
            code != SQLITE_OK)
            return databaseError(mHandle, code, (*statement)->sql);
    forgetFileRefusal();
    const int code = sqlite3_step(handle);
    if (code != SQLITE_DONE && code != SQLITE_ROW)
        return databaseError(mHandle, code, (*statement)->sql);
    return {};
}

// The values of the table's key columns in row, for a WHERE clause; a missing one is a record error,
// and so is the key columns' own failure.
static Result<std::vector<Value>> keyValues(std::string_view table, const Result<std::vector<std::string>>& keyColumns,
                                            const Row& row, std::string& where) {
    if (!keyColumns)
        return keyColumns.error();
    // Extends where while collecting, so the question marks and the values keep the same order:
    // the key columns a and b append WHERE "a" = ? AND "b" = ?, with a space in front.
    std::vector<Value> values;
    for (const auto& column : *keyColumns) {
        const Value* value = row.find(column);
        if (!value)
            return recordError("a row for \"" + std::string(table) + "\" lacks its key column \"" + column + "\"");
        where += (values.empty() ? " WHERE " : " AND ") + quoted(column) + " = ?";
        values.push_back(*value);
    }
    return values;
}

Status Database::update(std::string_view table, const Row& row, Conflict conflict) {
    std::string where;
    auto keys = keyValues(table, primaryKey(table), row, where);
    if (!keys)
        return keys.error();
    std::string sql = "UPDATE" + std::string(conflictClause(conflict)) + " " + quoted(table) + " SET ";
    std::vector<Value> values;
    // SET names every column of the row, the key included, and the key's values follow once more
    // for the WHERE clause. A row with id 1 and name x gives SET "id" = ?, "name" = ? WHERE "id" =
    // ? with the values 1, x, 1.
    for (const auto& [name, value] : row.columns()) {
        if (!values.empty())
            sql += ", ";
        sql += quoted(name) + " = ?";
        values.push_back(value);
    }
    sql += where;
    values.insert(values.end(), keys->begin(), keys->end());
    PEMLARK_TRY(execute(sql, values));
    // To SQLite an update that matches nothing is no error, so the count has to be asked for. A
    // matched row counts even if its values stay the same.
    if (changes() == 0)
        return recordError("no row of \"" + std::string(table) + "\" has the record's key: record not found");
    return {};
}

// Looks only at the key columns of row. If no row has that key the result is false, not an error
// as in update().
Result<bool> Database::deleteRow(std::string_view table, const Row& row) {
    std::string where;
    auto keys = keyValues(table, primaryKey(table), row, where);
    if (!keys)
        return keys.error();
    PEMLARK_TRY(execute("DELETE FROM " + quoted(table) + where, *keys));
    return changes() > 0;
}

Status Database::deleteAll(std::string_view table) { return execute("DELETE FROM " + quoted(table)); }

// SQLite refuses this while a transaction is open on the connection.
Status Database::vacuum() { return execute("VACUUM"); }

// Returns the previous limit. SQLite takes a negative limit as a mere question and changes
// nothing, hence the floor of 1. A request for 5,000,000,000 becomes 2,147,483,647 to fit an int,
// and SQLite lowers it further to its own built-in maximum.
int64_t Database::setLengthLimit(int64_t bytes) {
    const int clamped = int(std::clamp<int64_t>(bytes, 1, std::numeric_limits<int>::max()));
    return sqlite3_limit(mHandle, SQLITE_LIMIT_LENGTH, clamped);
}

// Rows changed by the last completed INSERT, UPDATE or DELETE on this connection, so it has to be
// read before another one runs. Changes made by triggers are not counted.
int64_t Database::changes() const { return sqlite3_changes64(mHandle); }

}  // namespace pemlark::db
