#include "engine/render/RenderOperation.hpp"

namespace pemlark {

// The composite family is not drawn yet: its slots stay empty.
void registerCompositeOperations(RenderOperationTable& table) { (void)table; }

}  // namespace pemlark
