#pragma once
// SQLite's files through the file-system seam (platform/foundation/FileCalls.hpp): the writes,
// truncations, removals and folder changes of SQLite's own file layer are routed to the installed
// FileCalls, and its flushes are asked of them first. Every connection of DatabaseQueue opens
// through it. Any thread. The layer keeps, for each thread, the system's reason of the last of
// those calls that failed: SQLite's own codes do not carry it (a journal that cannot be made on a
// full disk is "unable to open database file").
#include <string>

namespace pemlark::db {

// The name of the file layer to open databases with; the routing is set up on the first call.
[[nodiscard]] const char* fileCallsVfsName();

// Forgets the reason kept on this thread, as a database's operation begins.
void forgetFileRefusal();
// For a failure of a database's files (its result code an I/O error, a file that cannot be opened,
// a full disk or a file it cannot write), the system's reason of the last call that failed on this
// thread since forgetFileRefusal, as the file layers end their errors ("disk I/O error: No space
// left on device"); empty for another failure or when no call failed.
[[nodiscard]] std::string fileRefusalWords(int code);

}  // namespace pemlark::db
