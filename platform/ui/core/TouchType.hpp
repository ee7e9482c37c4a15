#pragma once
// The kind of touch a sample comes from, with the raw values stored and sent by the platform.
#include <cstdint>

namespace pemlark::ui {

enum class TouchType : int64_t { direct = 0, indirect = 1, pencil = 2, indirectPointer = 3 };

}  // namespace pemlark::ui
