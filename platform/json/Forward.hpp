#pragma once
// Declarations of the JSON layer's types for headers that only name them.

namespace pemlark::json {

class Value;

}  // namespace pemlark::json
