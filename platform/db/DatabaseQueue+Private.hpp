#pragma once
// Shared by DatabaseQueue's files only.
#include "platform/db/DatabaseQueue.hpp"

namespace pemlark::db {

// What is left of an untrusted connection's step budget, in progress-handler calls.
struct StepBudget {
    int64_t callsLeft = 0;
};

}  // namespace pemlark::db
