#pragma once
// SQLite's files through the file-system seam (platform/foundation/FileCalls.hpp): the writes,
// truncations, removals and folder changes of SQLite's own file layer are routed to the installed
// FileCalls, and its flushes are asked of them first. Every connection of DatabaseQueue opens
// through it. Any thread.

namespace pemlark::db {

// The name of the file layer to open databases with; the routing is set up on the first call.
[[nodiscard]] const char* fileCallsVfsName();

}  // namespace pemlark::db
