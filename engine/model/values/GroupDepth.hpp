#pragma once
// How deeply groups may nest: the one bound that the readers of layer trees (layered documents,
// a project's clips) refuse past and that every walk of a tree stops at, so that no walk's
// recursion outgrows a thread's stack.
#include <cstdint>

namespace pemlark {

// Groups inside groups, counted from the top level: a layer sits inside at most this many. No
// writer of layered documents nests nearly as deep.
inline constexpr int64_t MAX_GROUP_DEPTH = 256;

}  // namespace pemlark
