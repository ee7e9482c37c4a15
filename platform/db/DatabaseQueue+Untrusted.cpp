/*
 * Limits a connection to a file from outside, then holds its contents to a list of expected tables
 * and indexes. The limits go on the bare handle before the schema is first read: defensive mode,
 * no trust in the schema, and a progress handler that counts down a step budget. The check
 * follows, reading sqlite_master first and running quick_check only when every entry is expected.
 * Its queries spend from that same budget, which nothing here refills.
 */
#include "platform/db/DatabaseQueue+Private.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>

namespace pemlark::db {

namespace {

// Virtual-machine steps between two calls of the progress handler.
constexpr int STEPS_PER_CALL = 1000;

// The count is tested before it is spent: a callsLeft of 2 passes two calls and interrupts at the
// third. It then stays at 0, so a later statement is interrupted at its first call.
int spendSteps(void* context) {
    auto* budget = static_cast<StepBudget*>(context);
    if (budget->callsLeft <= 0)
        return 1;  // interrupts the statement
    --budget->callsLeft;
    return 0;
}

bool contains(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Whether sql begins with the words of prefix, case and runs of white space aside.
bool beginsWith(std::string_view sql, std::string_view prefix) {
    // prefix must be in upper case, as only the characters of sql are folded. One space in prefix
    // takes a whole run in sql: "create  table" with two spaces matches "CREATE TABLE" and leaves
    // at on 13.
    size_t at = 0;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (prefix[i] == ' ') {
            if (at >= sql.size() || !std::isspace(static_cast<unsigned char>(sql[at])))
                return false;
            while (at < sql.size() && std::isspace(static_cast<unsigned char>(sql[at])))
                ++at;
            continue;
        }
        if (at >= sql.size() || std::toupper(static_cast<unsigned char>(sql[at])) != prefix[i])
            return false;
        ++at;
    }
    return true;
}

Error refused(std::string what) {
    return Error(ErrorCode::invalid, "the database holds " + std::move(what) + ", which a package never has");
}

}  // namespace

// An error leaves the handle open for the caller to close. The returned budget must outlive the
// connection, since SQLite holds only a bare pointer to it.
Result<std::unique_ptr<StepBudget>> DatabaseQueue::guardConnection(sqlite3* handle,
                                                                                  const UntrustedFile& file) {
    int set = 0;
    if (const int code = sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, &set); code != SQLITE_OK || !set)
        return Error(ErrorCode::database, "defensive mode is refused", code, "");
    if (const int code = sqlite3_db_config(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &set); code != SQLITE_OK || set)
        return Error(ErrorCode::database, "distrusting the schema is refused", code, "");
    auto budget = std::make_unique<StepBudget>();
    // Rounded down, but at least one call: 2500 steps give 2 calls, 999 give 1.
    budget->callsLeft = std::max<int64_t>(file.stepBudget / STEPS_PER_CALL, 1);
    sqlite3_progress_handler(handle, STEPS_PER_CALL, spendSteps, budget.get());
    return budget;
}

Status DatabaseQueue::checkUntrusted(Database& database, const UntrustedFile& file) {
    auto rows = database.fetchRows("SELECT type, name, tbl_name, sql FROM sqlite_master");
    if (!rows)
        return rows.error();
    for (const Row& row : *rows) {
        const std::string type = row.text("type").valueOr(std::string());
        const std::string name = row.text("name").valueOr(std::string());
        const std::string table = row.text("tbl_name").valueOr(std::string());
        const Value* sqlValue = row.find("sql");
        const auto* sql = sqlValue ? std::get_if<std::string>(sqlValue) : nullptr;
        if (type == "table") {
            if (!contains(file.tables, name))
                return refused("the table \"" + name + "\"");
            // sqlite_master lists virtual tables as type table too; only their text, CREATE
            // VIRTUAL TABLE, tells them apart.
            if (!sql || !beginsWith(*sql, "CREATE TABLE"))
                return refused("\"" + name + "\" as a virtual table");
        } else if (type == "index") {
            // An index of a UNIQUE or PRIMARY KEY clause has no text of its own.
            const bool ownKey = !sql && name.starts_with("sqlite_autoindex_");
            if ((!ownKey && !contains(file.indexes, name)) || !contains(file.tables, table))
                return refused("the index \"" + name + "\"");
        } else {
            // Views and triggers end here, whatever their names.
            return refused("the " + type + " \"" + name + "\"");
        }
    }
    auto findings = database.fetchRows("PRAGMA quick_check");
    if (!findings)
        return findings.error();
    const std::string finding =
        findings->empty() ? std::string("no answer") : findings->front().text("quick_check").valueOr(std::string());
    // A whole file gives exactly one row, "ok"; otherwise the rows are faults, and the first goes
    // into the error.
    if (findings->size() != 1 || finding != "ok")
        return Error(ErrorCode::database, "the database is damaged: " + finding, SQLITE_CORRUPT, "PRAGMA quick_check");
    return {};
}

}  // namespace pemlark::db
