#include "engine/render/RenderOperation.hpp"

namespace pemlark {

void registerBlitOperations(RenderOperationTable& table) { (void)table; }

}  // namespace pemlark
