#pragma once
// Declarations of the dispatch layer's types, for headers that only name them.

namespace pemlark::dispatch {

class MainTask;

}  // namespace pemlark::dispatch
