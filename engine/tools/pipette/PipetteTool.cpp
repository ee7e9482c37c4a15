#include "engine/tools/pipette/PipetteTool.hpp"

namespace pemlark {

void PipetteTool::setState(PipetteToolState state) { storeState(mState, std::move(state)); }

}  // namespace pemlark
