#pragma once
// Declarations of the database layer's types, for headers that only name them.

namespace pemlark::db {

class Database;
class DatabaseQueue;
class Row;
struct TableDefinition;

}  // namespace pemlark::db
