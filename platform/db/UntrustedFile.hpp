#pragma once
// How a database file from outside (one inside a package someone handed us) is opened: read only,
// with SQLite's defensive mode on and schema functions distrusted, its schema holding only the
// tables and indexes the reader names (no views, triggers or virtual tables), every statement of
// the connection drawing on one budget of virtual-machine steps, and the file passing SQLite's
// quick check. A file that fails any of these fails the open.
#include <cstdint>
#include <string>
#include <vector>

namespace pemlark::db {

struct UntrustedFile {
    std::vector<std::string> tables;   // the tables the schema may hold
    std::vector<std::string> indexes;  // its named indexes; a table's own unique-key indexes always pass
    // Virtual-machine steps the connection may run over its whole life; past them a statement is
    // interrupted (SQLITE_INTERRUPT).
    int64_t stepBudget = 1'000'000'000;
};

}  // namespace pemlark::db
